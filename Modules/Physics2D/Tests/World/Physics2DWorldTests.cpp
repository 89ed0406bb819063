// The one 2D world in the player's frame: the module's registration, the world's creation, the
// fixed step at position 46 against the solver stepped directly, the refusals, the write-back
// by depth, interpolation and extrapolation at position 52 against a NumPy model, the gravity
// setter, a registration failure of the change systems and the scene-unload reset.
#include "Modules/Physics2D/World/Physics2DWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Modules/Physics2D/Physics2DInterface.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/Settings/Physics2DSettingsHooks.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{

// The NumPy model's numbers for the given arguments.
std::vector<double> PoseModel(const std::string& arguments)
{
    std::istringstream output(
        test::CommandOutput("/usr/bin/python3 " MORIX_PHYSICS2D_FIXTURES "/PoseModel.py " + arguments + " 2>&1"));
    std::vector<double> values;
    for (double value; output >> value;)
        values.push_back(value);
    return values;
}

std::string Numbers(std::initializer_list<double> values)
{
    std::string text;
    char buffer[40];
    for (double value : values)
    {
        std::snprintf(buffer, sizeof(buffer), " %.17g", value);
        text += buffer;
    }
    return text;
}

void EmptyPositionCallback() {}

size_t CountEntries(const CallbackList<void()>& list, void (*function)())
{
    size_t count = 0;
    for (uint32_t index = 0; index < list.GetCount(); ++index)
    {
        CallbackListBase::Entry entry;
        if (list.ReadEntry(index, entry) && entry.function == reinterpret_cast<CallbackListBase::AnyFunction>(function))
            ++count;
    }
    return count;
}

// Outside the frame world's table: what start-up left.
TEST(Physics2DModule, StartUpRegisteredTheClassesTheCallbacksAndTheWorld)
{
    for (const auto& [name, classID] : {std::pair<const char*, int32_t>{"Physics2DSettings", 19}, {"Rigidbody2D", 50}})
    {
        const TypeRecord* type = GetTypeRegistry().FindTypeByName(name, false);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_EQ(type->classID, classID);
        EXPECT_STREQ(type->module, "Physics2D");
    }
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    EXPECT_EQ(CountEntries(lists.moduleInitialize, &CreatePhysics2DModuleWorld), 1u);
    EXPECT_EQ(CountEntries(lists.moduleRegisterBindings, &RegisterPhysics2DModuleBindings), 1u);
    EXPECT_EQ(CountEntries(lists.moduleCleanup, &DestroyPhysics2DModuleWorld), 1u);
    EXPECT_EQ(CountEntries(GetEngineCallbacks().sceneObjectsDestroyed, &Physics2DWorld::ResetWorldIfEmpty), 1u);

    ASSERT_NE(GetPhysics2DWorld(), nullptr);
    EXPECT_EQ(GetPhysics2DInterface(), &GetPhysics2DWorldInterface());
    EXPECT_NE(GetPhysics2DWorld()->GetSolverWorld(), nullptr);
    EXPECT_EQ(GetPlayerLoopTable().positions[kPlayerLoopPhysics2DFixedUpdate], &Physics2DFixedUpdate);
    EXPECT_EQ(GetPlayerLoopTable().positions[kPlayerLoopPhysics2DInterpolation], &Physics2DPostFixedUpdate);
}

// The settings' class start and the module's initialise list may come in either order: the
// second makes the solver world. Clean-up undoes each, leaving others' frame positions alone.
TEST(Physics2DModule, TheWorldObjectAndTheSolverWorldComeAndGoInEitherOrder)
{
    PlayerLoopCallback* positions = GetPlayerLoopTable().positions;
    // The world object goes (the solver world inside it with it) and comes back with one.
    DestroyPhysics2DModuleWorld();
    EXPECT_EQ(GetPhysics2DWorld(), nullptr);
    EXPECT_EQ(GetPhysics2DInterface(), nullptr);
    CreatePhysics2DModuleWorld();
    ASSERT_NE(GetPhysics2DWorld(), nullptr);
    EXPECT_EQ(GetPhysics2DInterface(), &GetPhysics2DWorldInterface());
    EXPECT_NE(GetPhysics2DWorld()->GetSolverWorld(), nullptr) << "the class had asked for it";

    // The class clean-up: no solver world, no frame positions; a new world object has none either.
    CleanupPhysics2DWorld();
    EXPECT_EQ(GetPhysics2DWorld()->GetSolverWorld(), nullptr);
    EXPECT_EQ(GetPhysics2DWorld()->GetTransformSystem(Physics2DWorld::kSystemBodyPosition), -1);
    EXPECT_EQ(positions[kPlayerLoopPhysics2DFixedUpdate], nullptr);
    EXPECT_EQ(positions[kPlayerLoopPhysics2DInterpolation], nullptr);
    DestroyPhysics2DModuleWorld();
    CreatePhysics2DModuleWorld();
    EXPECT_EQ(GetPhysics2DWorld()->GetSolverWorld(), nullptr);
    EXPECT_TRUE(GetPhysics2DWorld()->IsWorldEmpty());

    // Another module's callback at position 52 stays through the clean-up.
    InitializePhysics2DWorld();
    EXPECT_NE(GetPhysics2DWorld()->GetSolverWorld(), nullptr);
    EXPECT_EQ(positions[kPlayerLoopPhysics2DFixedUpdate], &Physics2DFixedUpdate);
    positions[kPlayerLoopPhysics2DInterpolation] = &EmptyPositionCallback;
    CleanupPhysics2DWorld();
    EXPECT_EQ(positions[kPlayerLoopPhysics2DInterpolation], &EmptyPositionCallback);
    InitializePhysics2DWorld();
    EXPECT_EQ(positions[kPlayerLoopPhysics2DInterpolation], &Physics2DPostFixedUpdate);
}

// The world object is published as the interface the class list installed; without one it is
// published as nothing, and its destruction takes back only what it published.
TEST(Physics2DModule, TheWorldObjectIsPublishedAsTheInstalledInterface)
{
    struct Restore
    {
        ~Restore()
        {
            SetPhysics2DWorldPublishedInterface(&GetPhysics2DWorldInterface());
            DestroyPhysics2DModuleWorld();
            CreatePhysics2DModuleWorld();
        }
    } restore;
    DestroyPhysics2DModuleWorld();
    SetPhysics2DWorldPublishedInterface(nullptr);
    CreatePhysics2DModuleWorld();
    ASSERT_NE(GetPhysics2DWorld(), nullptr);
    EXPECT_EQ(GetPhysics2DInterface(), nullptr);
    // Another module's interface set meanwhile stays through the world's destruction.
    const Physics2DModuleInterface other{};
    SetPhysics2DInterface(&other);
    DestroyPhysics2DModuleWorld();
    EXPECT_EQ(GetPhysics2DInterface(), &other);
    SetPhysics2DInterface(nullptr);
    SetPhysics2DWorldPublishedInterface(&GetPhysics2DWorldInterface());
    CreatePhysics2DModuleWorld();
    EXPECT_EQ(GetPhysics2DInterface(), &GetPhysics2DWorldInterface());
}

// The scene fixture's fresh world and settings, with bodies made on game objects of their own.
class Physics2DWorldTest : public test::Physics2DSceneTest
{
protected:
    Rigidbody2D* MakeBody(const char* name, const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity(),
                          Transform* parent = nullptr)
    {
        GameObject* gameObject = MakeGameObject(name, position, rotation, parent);
        return static_cast<Rigidbody2D*>(AddComponent(*gameObject, Rigidbody2D::GetStaticTypeRecord()));
    }
};

TEST_F(Physics2DWorldTest, TheWorldHasAnAsleepStaticGroundBodyAndItsChangeSystems)
{
    b2World* solver = world->GetSolverWorld();
    ASSERT_NE(solver, nullptr);
    EXPECT_EQ(solver->GetGravity().y, -9.81f) << "the settings' awakening set the real gravity";
    b2Body* ground = world->GetGroundBody();
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(solver->GetBodyCount(), 1);
    EXPECT_EQ(ground->GetType(), b2_staticBody);
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_NE(ground->m_flags & b2Body::e_startAsleepFlag, 0);
    EXPECT_EQ(ground->GetUserData(), nullptr);
    EXPECT_EQ(ground->GetPosition().x, 0.0f);
    EXPECT_TRUE(world->IsWorldEmpty());

    // The five systems take the kinds position, rotation, scale, animated and all three.
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const auto bit = [&](Physics2DWorld::TransformSystem system) {
        const int32_t index = world->GetTransformSystem(system);
        EXPECT_NE(index, -1);
        return uint64_t(1) << index;
    };
    const uint64_t ours = bit(Physics2DWorld::kSystemBodyPosition) | bit(Physics2DWorld::kSystemBodyRotation) |
                          bit(Physics2DWorld::kSystemBodyScale) | bit(Physics2DWorld::kSystemBodyAnimated) |
                          bit(Physics2DWorld::kSystemCollider);
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangePosition) & ours,
              bit(Physics2DWorld::kSystemBodyPosition) | bit(Physics2DWorld::kSystemCollider));
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangeRotation) & ours,
              bit(Physics2DWorld::kSystemBodyRotation) | bit(Physics2DWorld::kSystemCollider));
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangeScale) & ours,
              bit(Physics2DWorld::kSystemBodyScale) | bit(Physics2DWorld::kSystemCollider));
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangeAnimation) & ours, bit(Physics2DWorld::kSystemBodyAnimated));
    EXPECT_NE(world->GetHierarchySystem(Physics2DWorld::kHierarchySystemRigidbody), -1);
    EXPECT_NE(world->GetHierarchySystem(Physics2DWorld::kHierarchySystemCollider), -1);
}

TEST_F(Physics2DWorldTest, AGroundOnlyWorldDoesNotStepAndSimulateRefusesWithWarnings)
{
    for (int frame = 0; frame < 5; ++frame)
        RunFrame();
    EXPECT_EQ(world->GetLastStepLength(), 0.0f);

    struct Case
    {
        bool autoSimulation;
        bool withBody;
        float step;
        bool result;
        const char* warning;
    };
    const Case cases[] = {
        {true, false, 0.02f, false,
         "Physics2D.Simulate(...) was called but auto simulation is active.  You should disable auto simulation first before calling "
         "this function therefore the simulation was not run."},
        // An empty world answers true before the step length is looked at.
        {false, false, 0.02f, true, nullptr},
        {false, false, -0.5f, true, nullptr},
        {true, true, 0.02f, false,
         "Physics2D.Simulate(...) was called but auto simulation is active.  You should disable auto simulation first before calling "
         "this function therefore the simulation was not run."},
        {false, true, -0.5f, false,
         "Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run."},
    };
    Rigidbody2D* body = nullptr;
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.warning != nullptr ? entry.warning : "no warning");
        if (entry.withBody && body == nullptr)
            body = MakeBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
        settings->SetAutoSimulation(entry.autoSimulation);
        test::LogCapture log;
        EXPECT_EQ(world->Simulate(entry.step), entry.result);
        const std::vector<test::CapturedRecord> records = log.Records();
        if (entry.warning == nullptr)
            EXPECT_TRUE(records.empty());
        else
        {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].message, entry.warning);
            EXPECT_EQ(records[0].type, kLogTypeWarning);
            EXPECT_EQ(records[0].instanceID, 0);
        }
        EXPECT_EQ(world->GetLastStepLength(), 0.0f) << "no step ran";
    }
    settings->SetAutoSimulation(false);
    EXPECT_TRUE(world->Simulate(0.03f));
    EXPECT_EQ(world->GetLastStepLength(), 0.03f);
    EXPECT_FALSE(world->IsInStep());
}

// The world's body against a solver world of the same settings stepped directly: equal bits.
TEST_F(Physics2DWorldTest, ABodyFallsForOneSecondOfFixedStepsAsTheSolverSteppedDirectly)
{
    settings->SetGravity(Vector2f(0.5f, -20.0f));
    settings->SetVelocityIterations(6);
    Rigidbody2D* body = MakeBody("Falling", Vector3f(1.0f, 10.0f, 3.0f));
    ASSERT_NE(body->GetBody(), nullptr);
    EXPECT_FALSE(world->IsWorldEmpty());

    b2World reference(b2Vec2(0.5f, -20.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = b2Vec2(1.0f, 10.0f);
    b2Body* peer = reference.CreateBody(&def);
    peer->ResetMassData();

    double lastStepTime = -1.0;
    for (int step = 0; step < 50; ++step)
    {
        RunFrame();
        ASSERT_NE(world->GetLastStepTime(), lastStepTime) << "one step per frame";
        lastStepTime = world->GetLastStepTime();
        reference.Step(kFixedStep, 6, 3);
        const Vector3f position = TransformOf(body).GetPosition();
        ASSERT_EQ(position.x, peer->GetPosition().x) << step;
        ASSERT_EQ(position.y, peer->GetPosition().y) << step;
        ASSERT_EQ(position.z, 3.0f);
    }
    EXPECT_NEAR(lastStepTime, 0.98, 1e-6);
    EXPECT_LT(TransformOf(body).GetPosition().y, 0.0f);
}

TEST_F(Physics2DWorldTest, ATiltAboutXIsKeptAndOnlyTheTwistFollowsTheBody)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    const float half = 0.5f * 30.0f * kPhysics2DDegreesToRadians;
    const Quaternionf tilt(std::sin(half), 0.0f, 0.0f, std::cos(half));
    Rigidbody2D* body = MakeBody("Tilted", Vector3f(0.0f, 0.0f, 0.0f), tilt);
    body->GetBody()->SetAngularVelocity(2.0f);
    for (int step = 0; step < 10; ++step)
        RunFrame();
    const float angle = body->GetBody()->GetAngle();
    EXPECT_GT(angle, 0.3f);
    const Quaternionf written = TransformOf(body).GetRotation();
    const std::vector<double> expected = PoseModel("twist" + Numbers({angle, tilt.x, tilt.y, tilt.z, tilt.w}));
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_NEAR(written.x, expected[0], 1e-6);
    EXPECT_NEAR(written.y, expected[1], 1e-6);
    EXPECT_NEAR(written.z, expected[2], 1e-6);
    EXPECT_NEAR(written.w, expected[3], 1e-6);
}

TEST_F(Physics2DWorldTest, InterpolationBlendsThePosesOfTheLastTwoSteps)
{
    Rigidbody2D* body = MakeBody("Interpolated", Vector3f(0.0f, 5.0f, 0.0f));
    body->SetInterpolation(kRigidbodyInterpolation2DInterpolate);
    RunFrame();
    RunFrame();
    RunFrame();
    // The next frame lands 0.013 s after its step: t = 0.65.
    const Vector3f previous = body->GetPreviousPose().position;
    RunFrameAt(0.005 + 3 * static_cast<double>(kFixedStep) + 0.013);
    ASSERT_TRUE(body->IsInterpolationValid());
    const Vector3f before = body->GetPreviousPose().position;
    const Vector3f current = body->GetCurrentPose().position;
    EXPECT_NE(before.y, previous.y) << "the last step saved the pose";
    EXPECT_EQ(current.y, body->GetBody()->GetPosition().y);
    const std::vector<double> expected = PoseModel("interpolate" + Numbers({before.x, before.y, current.x, current.y, time->GetCurrentTime(),
                                                                            world->GetLastStepTime(), world->GetLastStepLength()}));
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_NEAR(expected[2], 0.65, 1e-4);
    const Vector3f written = TransformOf(body).GetPosition();
    EXPECT_EQ(written.x, static_cast<float>(expected[0]));
    EXPECT_EQ(written.y, static_cast<float>(expected[1]));
    EXPECT_EQ(body->GetLastWrittenPose().position.y, written.y);

    // The interpolation's own write is not taken for a move: the next step continues the fall.
    b2World reference(b2Vec2(0.0f, -9.81f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = b2Vec2(0.0f, 5.0f);
    b2Body* peer = reference.CreateBody(&def);
    peer->ResetMassData();
    for (int step = 0; step < 5; ++step)
        reference.Step(kFixedStep, 8, 3);
    RunFrameAt(0.005 + 4 * static_cast<double>(kFixedStep));
    EXPECT_EQ(body->GetBody()->GetPosition().y, peer->GetPosition().y);
}

TEST_F(Physics2DWorldTest, ExtrapolationMovesOnByTheVelocities)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    Rigidbody2D* body = MakeBody("Extrapolated", Vector3f(1.0f, 2.0f, 0.5f));
    body->SetInterpolation(kRigidbodyInterpolation2DExtrapolate);
    // Undamped, so that the turn after the last step is the set speed's.
    body->SetAngularDrag(0.0f);
    body->GetBody()->SetLinearVelocity(b2Vec2(3.0f, -1.0f));
    body->GetBody()->SetAngularVelocity(90.0f * kPhysics2DDegreesToRadians);
    RunFrame();
    RunFrame();
    // 0.01 s after the last step: 0.9 degrees further about z.
    RunFrameAt(0.005 + 2 * static_cast<double>(kFixedStep) + 0.01);
    const RigidbodyPose2D& current = body->GetCurrentPose();
    const Vector2f velocity = body->GetVelocity();
    const std::vector<double> expected = PoseModel(
        "extrapolate" + Numbers({current.position.x, current.position.y, velocity.x, velocity.y, body->GetAngularVelocity(),
                                 current.rotation.x, current.rotation.y, current.rotation.z, current.rotation.w, time->GetCurrentTime(),
                                 world->GetLastStepTime()}));
    ASSERT_EQ(expected.size(), 6u);
    const Transform& transform = TransformOf(body);
    EXPECT_NEAR(transform.GetPosition().x, expected[0], 1e-6);
    EXPECT_NEAR(transform.GetPosition().y, expected[1], 1e-6);
    EXPECT_EQ(transform.GetPosition().z, 0.5f);
    const Quaternionf rotation = transform.GetRotation();
    EXPECT_NEAR(rotation.z, expected[4], 1e-6);
    EXPECT_NEAR(rotation.w, expected[5], 1e-6);
    // The turn beyond the step's pose is 0.9 degrees.
    const float turned = ZAngleOfRotation(rotation) - ZAngleOfRotation(current.rotation);
    EXPECT_NEAR(turned * kPhysics2DRadiansToDegrees, 0.9f, 2e-3f);
}

// 70 nested bodies: one per bucket down to 62, the seven deepest share the last, in the order
// they joined; each step writes parents first.
TEST_F(Physics2DWorldTest, DepthsBeyondTheBucketsShareTheLastInTheOrderAdded)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    std::vector<Rigidbody2D*> chain;
    Transform* parent = nullptr;
    for (int depth = 0; depth < 70; ++depth)
    {
        chain.push_back(MakeBody("Link", Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity(), parent));
        parent = &TransformOf(chain.back());
    }
    for (int depth = 0; depth < 63; ++depth)
    {
        const IntrusiveList<Rigidbody2DListNode>& bucket = world->GetDepthBucket(depth);
        ASSERT_EQ(bucket.CountEntries(), 1u) << depth;
        EXPECT_EQ(bucket.First()->rigidbody, chain[static_cast<size_t>(depth)]);
    }
    std::vector<Rigidbody2D*> last;
    const IntrusiveList<Rigidbody2DListNode>& deepest = world->GetDepthBucket(63);
    for (const Rigidbody2DListNode* node = deepest.First(); node != deepest.End(); node = node->next)
        last.push_back(node->rigidbody);
    EXPECT_EQ(last, std::vector<Rigidbody2D*>(chain.begin() + 63, chain.end()));
    EXPECT_EQ(chain[69]->GetParentRigidbody(), chain[68]);

    // Each body moves one unit in x per step; parents are written before their children, so every
    // child's world x is its own body's x.
    for (Rigidbody2D* link : chain)
        link->GetBody()->SetLinearVelocity(b2Vec2(1.0f / kFixedStep, 0.0f));
    RunFrame();
    for (size_t depth = 0; depth < chain.size(); ++depth)
        ASSERT_FLOAT_EQ(TransformOf(chain[depth]).GetPosition().x, chain[depth]->GetBody()->GetPosition().x) << depth;
}

TEST_F(Physics2DWorldTest, WithEveryChangeSystemTakenTheWorldStillSteps)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    world->DestroyWorld();
    std::vector<int32_t> taken;
    for (int32_t system = dispatch.RegisterSystem(kTransformChangePosition); system != -1;
         system = dispatch.RegisterSystem(kTransformChangePosition))
        taken.push_back(system);
    {
        test::LogCapture log;
        world->CreateWorld(Vector2f(0.0f, -9.81f));
        EXPECT_TRUE(log.Contains("Only up to 64 systems are supported in TransformChangeDispatch"));
    }
    for (int system = 0; system < Physics2DWorld::kTransformSystemCount; ++system)
        EXPECT_EQ(world->GetTransformSystem(static_cast<Physics2DWorld::TransformSystem>(system)), -1);
    Rigidbody2D* body = MakeBody("Body", Vector3f(0.0f, 1.0f, 0.0f));
    for (int frame = 0; frame < 3; ++frame)
        RunFrame();
    EXPECT_LT(TransformOf(body).GetPosition().y, 1.0f);
    EXPECT_EQ(TransformOf(body).GetPosition().y, body->GetBody()->GetPosition().y);
    for (int32_t& system : taken)
        dispatch.UnregisterSystem(system);
}

TEST_F(Physics2DWorldTest, GravityWakesSleepingDynamicBodiesUnlessZero)
{
    Rigidbody2D* dynamicBody = MakeBody("Dynamic", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* weightless = MakeBody("Weightless", Vector3f(2.0f, 0.0f, 0.0f));
    weightless->SetGravityScale(0.0f);
    Rigidbody2D* kinematic = MakeBody("Kinematic", Vector3f(4.0f, 0.0f, 0.0f));
    kinematic->SetBodyType(kRigidbodyType2DKinematic);
    struct Case
    {
        Vector2f gravity;
        bool wakesDynamic;
    };
    const Case cases[] = {{Vector2f(0.0f, 0.0f), false}, {Vector2f(0.0f, -9.81f), true}, {Vector2f(0.0f, -9.81f), true}, {Vector2f(-0.0f, 0.0f), false}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.gravity.y);
        for (Rigidbody2D* body : {dynamicBody, weightless, kinematic})
            body->GetBody()->SetAwake(false);
        settings->SetGravity(entry.gravity);
        EXPECT_EQ(settings->GetGravity(), entry.gravity);
        EXPECT_EQ(world->GetSolverWorld()->GetGravity().y, entry.gravity.y);
        EXPECT_EQ(dynamicBody->GetBody()->IsAwake(), entry.wakesDynamic);
        EXPECT_FALSE(weightless->GetBody()->IsAwake());
        EXPECT_FALSE(kinematic->GetBody()->IsAwake());
    }
}

// After a scene load's objects are destroyed, a world left empty is made again with the
// settings' gravity; one that still holds a body is kept.
TEST_F(Physics2DWorldTest, TheSceneUnloadResetRecreatesOnlyAnEmptyWorld)
{
    GameObject* holder = CreateGameObject("Holder", "Transform", nullptr);
    AddComponent(*holder, Rigidbody2D::GetStaticTypeRecord());
    settings->SetGravity(Vector2f(1.0f, -3.0f));
    b2World* before = world->GetSolverWorld();
    GetEngineCallbacks().sceneObjectsDestroyed.Invoke();
    EXPECT_EQ(world->GetSolverWorld(), before);

    DestroyObjectImmediate(holder);
    EXPECT_TRUE(world->IsWorldEmpty());
    // Rigidbody2D on the slot the unload leaves empty so the pointer cannot be reused unseen.
    const int32_t systemBefore = world->GetTransformSystem(Physics2DWorld::kSystemBodyPosition);
    GetEngineCallbacks().sceneObjectsDestroyed.Invoke();
    ASSERT_NE(world->GetSolverWorld(), nullptr);
    EXPECT_EQ(world->GetSolverWorld()->GetGravity().x, 1.0f);
    EXPECT_EQ(world->GetSolverWorld()->GetGravity().y, -3.0f);
    EXPECT_EQ(world->GetSolverWorld()->GetBodyCount(), 1);
    EXPECT_EQ(world->GetTransformSystem(Physics2DWorld::kSystemBodyPosition), systemBefore);
}

// Ignoring a layer pair re-filters the fixtures of the bodies whose game objects are on either
// layer; other contacts are left alone.
TEST_F(Physics2DWorldTest, IgnoringALayerPairRefiltersTheBodiesOnEitherLayer)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    struct Placed
    {
        int layer;
        float x;
    };
    const Placed placed[] = {{3, 0.0f}, {5, 0.5f}, {7, 10.0f}, {7, 10.5f}};
    std::vector<Rigidbody2D*> bodies;
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (const Placed& entry : placed)
    {
        Rigidbody2D* body = MakeBody("Box", Vector3f(entry.x, 0.0f, 0.0f));
        body->GetGameObject().SetLayer(entry.layer);
        body->GetBody()->CreateFixture(&box, 1.0f);
        bodies.push_back(body);
    }
    RunFrame();
    const auto contactOf = [&](Rigidbody2D* body) -> b2Contact* {
        b2ContactEdge* edge = body->GetBody()->GetContactList();
        return edge != nullptr ? edge->contact : nullptr;
    };
    b2Contact* ignored = contactOf(bodies[0]);
    b2Contact* kept = contactOf(bodies[2]);
    ASSERT_NE(ignored, nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(ignored->m_flags & b2Contact::e_filterFlag, 0u);
    ASSERT_EQ(kept->m_flags & b2Contact::e_filterFlag, 0u);
    settings->IgnoreLayerCollision(3, 5, true);
    EXPECT_NE(ignored->m_flags & b2Contact::e_filterFlag, 0u);
    EXPECT_EQ(kept->m_flags & b2Contact::e_filterFlag, 0u);
}

// The settings reach the world only through the record the world installs: without it the
// gravity and the layer matrix are stored and the solver world is left as it was; put back, the
// next change reaches the world again.
TEST_F(Physics2DWorldTest, WithoutTheWorldsRecordTheSettingsOnlyStore)
{
    const Physics2DSettingsHooks* installed = GetPhysics2DSettingsHooks();
    ASSERT_NE(installed, nullptr) << "the class list installs the world's record";
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    Rigidbody2D* bodies[2] = {MakeBody("Box", Vector3f(0.0f, 0.0f, 0.0f)), MakeBody("Box", Vector3f(0.5f, 0.0f, 0.0f))};
    bodies[0]->GetGameObject().SetLayer(3);
    bodies[1]->GetGameObject().SetLayer(5);
    for (Rigidbody2D* body : bodies)
        body->GetBody()->CreateFixture(&box, 1.0f);
    RunFrame();
    b2ContactEdge* edge = bodies[0]->GetBody()->GetContactList();
    ASSERT_NE(edge, nullptr);
    b2Contact* contact = edge->contact;
    ASSERT_EQ(contact->m_flags & b2Contact::e_filterFlag, 0u);

    struct Restore
    {
        const Physics2DSettingsHooks* hooks;
        ~Restore() { SetPhysics2DSettingsHooks(hooks); }
    } restore{installed};
    SetPhysics2DSettingsHooks(nullptr);
    settings->SetGravity(Vector2f(2.0f, -4.0f));
    settings->IgnoreLayerCollision(3, 5, true);
    EXPECT_EQ(settings->GetGravity(), Vector2f(2.0f, -4.0f));
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(3, 5));
    EXPECT_EQ(world->GetSolverWorld()->GetGravity().x, 0.0f);
    EXPECT_EQ(world->GetSolverWorld()->GetGravity().y, 0.0f);
    EXPECT_EQ(contact->m_flags & b2Contact::e_filterFlag, 0u) << "nothing refiltered";

    SetPhysics2DSettingsHooks(installed);
    settings->SetGravity(Vector2f(1.0f, -6.0f));
    settings->IgnoreLayerCollision(5, 3, true);
    EXPECT_EQ(world->GetSolverWorld()->GetGravity().x, 1.0f);
    EXPECT_EQ(world->GetSolverWorld()->GetGravity().y, -6.0f);
    EXPECT_NE(contact->m_flags & b2Contact::e_filterFlag, 0u);
}

// The interface's slots reach the world: forces at points, a body's velocity and type, and the
// automatic synchronisation switch; the slots whose parts are not built stay empty.
TEST_F(Physics2DWorldTest, TheInterfaceForwardsToTheWorld)
{
    const Physics2DModuleInterface* physics = GetPhysics2DInterface();
    ASSERT_EQ(physics, &GetPhysics2DWorldInterface());
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    Rigidbody2D* dynamicBody = MakeBody("Dynamic", Vector3f(1.0f, 2.0f, 0.0f));
    Rigidbody2D* kinematic = MakeBody("Kinematic", Vector3f(5.0f, 0.0f, 0.0f));
    kinematic->SetBodyType(kRigidbodyType2DKinematic);
    dynamicBody->GetBody()->SetAwake(false);

    dynamic_array<ForceAtPoint2D> forces(kMemTempAlloc);
    forces.push_back(ForceAtPoint2D{Vector3f(3.0f, 4.0f, 9.0f), Vector3f(2.0f, 2.0f, 7.0f), dynamicBody});
    forces.push_back(ForceAtPoint2D{Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), kinematic});
    forces.push_back(ForceAtPoint2D{Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), nullptr});
    physics->ApplyForcesAtPoints(forces);
    // (point - centre) x force = (1, 0) x (3, 4) = 4.
    EXPECT_TRUE(dynamicBody->GetBody()->IsAwake());
    EXPECT_EQ(dynamicBody->GetBody()->m_force.x, 3.0f);
    EXPECT_EQ(dynamicBody->GetBody()->m_force.y, 4.0f);
    EXPECT_EQ(dynamicBody->GetBody()->m_torque, 4.0f);
    EXPECT_EQ(kinematic->GetBody()->m_force.x, 0.0f);

    kinematic->GetBody()->SetLinearVelocity(b2Vec2(-2.0f, 0.5f));
    Vector2f velocity;
    physics->GetRigidbodyVelocity(velocity, *kinematic);
    EXPECT_EQ(velocity, Vector2f(-2.0f, 0.5f));
    EXPECT_TRUE(physics->IsRigidbodyKinematic(*kinematic));
    EXPECT_FALSE(physics->IsRigidbodyKinematic(*dynamicBody));

    EXPECT_TRUE(physics->GetAutoSyncTransforms());
    physics->SetAutoSyncTransforms(false);
    EXPECT_FALSE(settings->GetAutoSyncTransforms());
    // With automatic synchronisation off a moved transform stays out of the body until asked.
    TransformOf(dynamicBody).SetPositionAndRotation(Vector3f(7.0f, 2.0f, 0.0f), Quaternionf::identity());
    physics->SyncTransforms();
    EXPECT_EQ(dynamicBody->GetBody()->GetPosition().x, 1.0f);
    physics->SetAutoSyncTransforms(true);
    physics->SyncTransforms();
    EXPECT_EQ(dynamicBody->GetBody()->GetPosition().x, 7.0f);
    physics->EmptyHook();
    // Without an event there is no managed collision.
    ASSERT_NE(physics->CreateCollision2D, nullptr);
    EXPECT_EQ(physics->CreateCollision2D(nullptr), nullptr);
    // The particle slots lead to the particle collision and trigger tests.
    EXPECT_NE(physics->ParticleWorldCollision, nullptr);
    EXPECT_NE(physics->ParticleTriggerTest, nullptr);
}

// A transform moved by the game reaches its body in the next step; the world's own writes do not
// come back as moves.
TEST_F(Physics2DWorldTest, MovedTransformsReachTheirBodiesInTheNextStep)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    Rigidbody2D* body = MakeBody("Moved", Vector3f(0.0f, 0.0f, 0.0f));
    body->GetBody()->SetLinearVelocity(b2Vec2(1.0f, 0.0f));
    RunFrame();
    const float afterStep = body->GetBody()->GetPosition().x;
    EXPECT_EQ(TransformOf(body).GetPosition().x, afterStep);
    const float half = 0.5f * 1.0f;
    TransformOf(body).SetPositionAndRotation(Vector3f(4.0f, -1.0f, 0.0f), Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
    RunFrame();
    // Moved to (4, -1) at angle 1, then one step at velocity 1.
    EXPECT_FLOAT_EQ(body->GetBody()->GetPosition().x, 4.0f + kFixedStep);
    EXPECT_EQ(body->GetBody()->GetPosition().y, -1.0f);
    EXPECT_FLOAT_EQ(body->GetBody()->GetAngle(), 1.0f);
}

// A kinematic child of an awake parent body is carried by its transform; once the parent sleeps
// the child's own body moves its transform.
TEST_F(Physics2DWorldTest, AKinematicChildFollowsItsTransformWhileItsParentIsAwake)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    Rigidbody2D* parent = MakeBody("Parent", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* child = MakeBody("Child", Vector3f(2.0f, 0.0f, 0.0f), Quaternionf::identity(), &TransformOf(parent));
    child->SetBodyType(kRigidbodyType2DKinematic);
    ASSERT_EQ(child->GetParentRigidbody(), parent);
    parent->GetBody()->SetLinearVelocity(b2Vec2(1.0f / kFixedStep, 0.0f));
    child->GetBody()->SetLinearVelocity(b2Vec2(0.0f, 1.0f / kFixedStep));
    RunFrame();
    // The parent moved one unit and took the child's transform along; the child's body was put
    // where its transform is, its own velocity undone.
    EXPECT_FLOAT_EQ(TransformOf(parent).GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(TransformOf(child).GetPosition().x, 3.0f);
    EXPECT_EQ(TransformOf(child).GetPosition().y, 0.0f);
    EXPECT_EQ(child->GetBody()->GetPosition().x, TransformOf(child).GetPosition().x);
    EXPECT_EQ(child->GetBody()->GetPosition().y, 0.0f);
    EXPECT_TRUE(child->GetBody()->IsAwake());

    parent->GetBody()->SetAwake(false);
    child->GetBody()->SetLinearVelocity(b2Vec2(0.0f, 1.0f / kFixedStep));
    RunFrame();
    EXPECT_FLOAT_EQ(TransformOf(child).GetPosition().y, 1.0f);
    EXPECT_EQ(TransformOf(child).GetPosition().y, child->GetBody()->GetPosition().y);
    EXPECT_FLOAT_EQ(TransformOf(parent).GetPosition().x, 1.0f);
}

// A body pose that is not finite never reaches its transform. The solver puts such a body to
// sleep with its pose, so a body of its own is not written at all; one written anyway (it has a
// parent rigidbody) is put back at the origin at rest first. Nothing is logged.
TEST_F(Physics2DWorldTest, ANonFiniteBodyPoseNeverReachesItsTransform)
{
    Rigidbody2D* alone = MakeBody("Alone", Vector3f(3.0f, 4.0f, 1.0f));
    Rigidbody2D* parent = MakeBody("Parent", Vector3f(-5.0f, 0.0f, 0.0f));
    Rigidbody2D* child = MakeBody("Child", Vector3f(-5.0f, 2.0f, 1.0f), Quaternionf::identity(), &TransformOf(parent));
    RunFrame();
    const Vector3f aloneBefore = TransformOf(alone).GetPosition();
    test::LogCapture log;
    for (Rigidbody2D* body : {alone, child})
    {
        body->GetBody()->SetTransform(b2Vec2(std::nanf(""), 4.0f), 0.0f);
        body->GetBody()->SetLinearVelocity(b2Vec2(5.0f, 0.0f));
    }
    RunFrame();
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(TransformOf(alone).GetPosition().x, aloneBefore.x);
    EXPECT_EQ(TransformOf(alone).GetPosition().y, aloneBefore.y);
    EXPECT_TRUE(alone->IsSleeping());

    const Vector3f written = TransformOf(child).GetPosition();
    EXPECT_EQ(written.x, 0.0f);
    EXPECT_EQ(written.y, 0.0f);
    EXPECT_EQ(written.z, 1.0f);
    EXPECT_EQ(child->GetBody()->GetPosition().x, 0.0f);
    EXPECT_EQ(child->GetBody()->GetLinearVelocity().x, 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
