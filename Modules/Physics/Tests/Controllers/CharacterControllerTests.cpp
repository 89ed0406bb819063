// CharacterController on the real engine layer: creation from the settings and the invalid
// description's diagnostics, moves over a small test level (ground, wall, child and ignored
// colliders) with flags, vertical speed, velocity and the transform placed by the centre, the
// hits scripts hear, SimpleMove, teleports, root motion, the setters' rules and the stored form.
#include "Modules/Physics/Controllers/CharacterController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/RootMotionMessage.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Controllers/ControllerHitReport.h"
#include "Modules/Physics/Manager/ControllerManager.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Modules/Physics/Tests/Fixtures/PhysicsTestTime.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);
constexpr float kSkin = 0.001f;
// A controller added by code (radius 0.5 without a renderer, height 2, skin 0.08) resting on
// y = 0: its centre.
constexpr float kRestCentre = 1.0f + 0.08f + kSkin;

int CountOf(const std::string& log, const std::string& word)
{
    int count = 0;
    for (size_t at = log.find(word); at != std::string::npos; at = log.find(word, at + word.size()))
        ++count;
    return count;
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class CharacterControllerTest : public test::ColliderTest
{
protected:
    void SetUp() override
    {
        test::ColliderTest::SetUp();
        test::TakeScriptLog();
    }
    // A static box of the size centred at the position.
    BoxCollider* Box(const char* name, const Vector3f& position, const Vector3f& size, GameObject* parent = nullptr)
    {
        GameObject* node = Node(name, parent);
        Place(*node, position, kIdentity, Vector3f(1, 1, 1));
        BoxCollider* box = Add<BoxCollider>(*node);
        box->SetSize(size);
        return box;
    }
    // The ground: its top at y = 0.
    BoxCollider* Ground() { return Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40)); }
    CharacterController* Controller(const char* name, const Vector3f& position, const char* script = nullptr)
    {
        GameObject* node = Node(name);
        Place(*node, position, kIdentity, Vector3f(1, 1, 1));
        if (script != nullptr)
        {
            MonoClass* klass =
                g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kPhysicsTestScriptsSlot), "", script);
            EXPECT_NE(klass, nullptr) << script;
            test::AddScriptComponent(scripts, node, klass);
        }
        return Add<CharacterController>(*node);
    }

    test::TestObjects scripts;
};

// The engine controller made from the defaults: the capsule, its shape naming the component in
// the scene with the layer in its filter words, the bounds; scaling changes the capsule only.
TEST_F(CharacterControllerTest, CreationMakesTheCapsuleFromTheSettings)
{
    ASSERT_NE(GetControllerManager(), nullptr);
    CharacterController* controller = Controller("Walker", Vector3f(1, 2, 3));
    controller->GetGameObject().SetLayer(8);
    physx::PxCapsuleController* engine = controller->GetController();
    ASSERT_NE(engine, nullptr);
    EXPECT_FLOAT_EQ(engine->getRadius(), 0.5f);
    EXPECT_FLOAT_EQ(engine->getHeight(), 1.0f);
    EXPECT_FLOAT_EQ(engine->getContactOffset(), 0.08f);
    EXPECT_FLOAT_EQ(engine->getStepOffset(), 0.3f);
    EXPECT_NEAR(engine->getSlopeLimit(), std::cos(3.1415927f / 4.0f), 1e-6f);
    EXPECT_EQ(engine->getClimbingMode(), physx::PxCapsuleClimbingMode::eCONSTRAINED);
    EXPECT_EQ(engine->getNonWalkableMode(), physx::PxControllerNonWalkableMode::ePREVENT_CLIMBING);
    EXPECT_TRUE(engine->getPreciseSweeps());
    EXPECT_EQ(engine->getUserData(), controller);
    EXPECT_EQ(engine->getPosition().y, 2.0);
    physx::PxShape* shape = controller->GetShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->userData, controller);
    EXPECT_EQ(shape->getQueryFilterData().word0 & 0xFFu, 8u);
    EXPECT_EQ(Collider::ColliderFromFilterWords(shape->getQueryFilterData().word1, shape->getQueryFilterData().word3), controller);
    EXPECT_EQ(shape->getActor()->getScene(), GetPhysicsScene());
    EXPECT_EQ(controller->GetAttachedRigidbody(), nullptr);
    physx::PxMaterial* first = nullptr;
    GetPhysicsSDK()->getMaterials(&first, 1, 0);
    physx::PxMaterial* used = nullptr;
    shape->getMaterials(&used, 1);
    EXPECT_EQ(used, first);
    AABB bounds = controller->GetBounds();
    EXPECT_EQ(bounds.m_Center, Vector3f(1, 2, 3));
    EXPECT_NEAR(bounds.m_Extent.y, 1.0f, 1e-6f);
    EXPECT_NEAR(bounds.m_Extent.x, 0.5f, 1e-6f);

    // Scale (2, 2.5, 1.2): r = 2 x 0.5, L = 2 x 2.5 - 2 r; the stored sizes stay.
    controller->GetGameObject().QueryTransform()->SetLocalScale(Vector3f(2, 2.5f, 1.2f));
    manager->SyncTransforms();
    EXPECT_NEAR(engine->getRadius(), 1.0f, 1e-6f);
    EXPECT_NEAR(engine->getHeight(), 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ(controller->GetRadius(), 0.5f);
    bounds = controller->GetBounds();
    EXPECT_NEAR(bounds.m_Extent.x, 1.0f, 1e-6f);
    EXPECT_NEAR(bounds.m_Extent.y, 2.5f, 1e-6f);

    // Never a trigger.
    test::LogCapture capture;
    controller->SetIsTrigger(true);
    EXPECT_FALSE(controller->GetIsTrigger());
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0], "A Character Controller cannot be a trigger.");

    DestroyObjectImmediate(&controller->GetGameObject());
    roots.clear();
    EXPECT_EQ(GetControllerManager()->getNbControllers(), 0u);
}

// A step offset above 2 r + L logs why and makes nothing (a slope limit past 90 is named
// only then); a slope limit past 90 alone still makes a controller.
TEST_F(CharacterControllerTest, AnInvalidDescriptionLogsAndMakesNothing)
{
    GameObject* node = Node("Short");
    // Height 2 at scale 0.75 with radius 0.5: L = 1.5 - 1 = 0.5, so 2 r + L = 1.5 < the step
    // offset 1.75.
    Place(*node, Vector3f(0, 5, 0), kIdentity, Vector3f(1, 0.75f, 1));
    test::LogCapture capture;
    CharacterController* controller = Add<CharacterController>(*node);
    controller->SetStepOffset(1.75f);
    ASSERT_NE(controller->GetController(), nullptr) << "the step offset alone goes to the engine";
    controller->SetSlopeLimit(100.0f);
    EXPECT_EQ(controller->GetController(), nullptr);
    std::vector<std::string> messages = capture.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Slope Limit must be smaller than 90 degrees.");
    EXPECT_EQ(messages[1], "Step Offset must be less or equal to 0.5 + 0.5 * 2");
    EXPECT_EQ(controller->GetShape(), nullptr);
    EXPECT_EQ(controller->Move(Vector3f(1, 0, 0)), 0);

    controller->SetStepOffset(0.3f);
    capture.Clear();
    // The setter alone makes none without a controller; a re-enable does.
    controller->SetSlopeLimit(100.0f);
    EXPECT_EQ(controller->GetController(), nullptr);
    controller->SetEnabled(false);
    controller->SetEnabled(true);
    ASSERT_NE(controller->GetController(), nullptr) << "the cosine is floored at 0";
    EXPECT_EQ(controller->GetController()->getSlopeLimit(), 0.0f);
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(CharacterControllerTest, SettersClampAndApply)
{
    CharacterController* controller = Controller("Walker", Vector3f(0, 2, 0));
    test::LogCapture capture;
    controller->SetStepOffset(-1.0f);
    EXPECT_EQ(controller->GetStepOffset(), 0.0f);
    controller->SetStepOffset(2.5f);
    EXPECT_EQ(controller->GetStepOffset(), 2.0f);
    EXPECT_EQ(controller->GetController()->getStepOffset(), 2.0f);
    const std::vector<std::string> messages = capture.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Step offset can't be negative");
    EXPECT_EQ(messages[1], "Step offset can't be greater than the height of the character controller");
    controller->SetMinMoveDistance(-2.0f);
    EXPECT_EQ(controller->GetMinMoveDistance(), 0.0f);
    controller->SetSkinWidth(0.05f);
    EXPECT_FLOAT_EQ(controller->GetController()->getContactOffset(), 0.05f);
    controller->SetRadius(0.5f);
    controller->SetHeight(3.0f);
    EXPECT_FLOAT_EQ(controller->GetController()->getRadius(), 0.5f);
    EXPECT_FLOAT_EQ(controller->GetController()->getHeight(), 2.0f);
    controller->SetCenter(Vector3f(0, 1, 0));
    EXPECT_EQ(controller->GetController()->getPosition().y, 3.0);
    controller->SetDetectCollisions(false);
    EXPECT_NE(controller->GetShape()->getSimulationFilterData().word2 & kColliderFilterCollisionsOff, 0u);
    controller->SetEnableOverlapRecovery(false);
    EXPECT_FALSE(GetControllerManager()->getOverlapRecoveryModule());
    controller->SetEnableOverlapRecovery(true);
    EXPECT_TRUE(GetControllerManager()->getOverlapRecoveryModule());
}

// Falling onto the ground: flag 4 on landing with the vertical speed reset, the velocity from
// the move and the inverse delta, the transform placed by the centre; the first move passes
// elapsed time 0, the next the fixed time between them.
TEST_F(CharacterControllerTest, MovesLandAndPlaceTheTransformByTheCentre)
{
    test::PhysicsTestTime time;
    Ground();
    CharacterController* controller = Controller("Walker", Vector3f(0, 3, 0));
    controller->SetCenter(Vector3f(0, 0.5f, 0));
    // The first frame's fixed step runs at time 0; the moves start at 0.02.
    time.Frame();
    time.Frame();
    EXPECT_EQ(controller->Move(Vector3f(0, -0.5f, 0)), 0);
    EXPECT_EQ(controller->GetController()->getLastElapsedTime(), 0.0f);
    ExpectNear(controller->GetVelocity(), Vector3f(0, -0.5f * 50.0f, 0));
    EXPECT_NEAR(controller->GetGameObject().QueryTransform()->GetPosition().y, 2.5f, 1e-5f);
    time.Frame();
    // The body of the fall: the controller's vertical speed from SimpleMove stays negative until
    // the landing.
    controller->SimpleMove(Vector3f(0, 0, 0));
    EXPECT_LT(controller->GetVerticalSpeed(), 0.0f);
    EXPECT_NEAR(controller->GetController()->getLastElapsedTime(), 0.02f, 1e-6f);
    time.Frame();
    EXPECT_EQ(controller->Move(Vector3f(0, -5.0f, 0)), kCollisionFlagsBelow);
    EXPECT_TRUE(controller->IsGrounded());
    EXPECT_EQ(controller->GetVerticalSpeed(), 0.0f);
    EXPECT_NEAR(controller->GetController()->getPosition().y, kRestCentre, 2e-3);
    EXPECT_NEAR(controller->GetGameObject().QueryTransform()->GetPosition().y, kRestCentre - 0.5f, 2e-3f);
}

// Walking into a wall: the script hears the wall (collider, point on its face, normal, the move's
// direction and length, the controller) and the ground; without a handler nothing is recorded.
TEST_F(CharacterControllerTest, HitsReachTheScriptOnlyWithAHandler)
{
    test::ScopedScriptingManager scripting;
    test::PhysicsTestTime time;
    Ground();
    Box("Wall", Vector3f(2.5f, 2, 0), Vector3f(1, 4, 4));
    CharacterController* controller = Controller("Walker", Vector3f(0, kRestCentre, 0), "ControllerHitLogScript");
    time.Frame();
    const uint8_t flags = controller->Move(Vector3f(3, 0, 0));
    EXPECT_EQ(flags, kCollisionFlagsSides | kCollisionFlagsBelow);
    const std::string log = test::TakeScriptLog();
    EXPECT_EQ(CountOf(log, "Walker.hit Wall p=2.000,"), 1) << log;
    EXPECT_EQ(CountOf(log, " n=-1.000,"), 1) << log;
    EXPECT_EQ(CountOf(log, " d=1.000,0.000,0.000 l=3.000 c=Walker;"), 1) << log;
    EXPECT_GE(CountOf(log, "Walker.hit Ground"), 1) << log;
    EXPECT_NEAR(controller->GetController()->getPosition().x, 2.0f - 0.5f - 0.08f - kSkin, 2e-3);

    // The report's rule: a controller whose game object does not listen records nothing.
    CharacterController* quiet = Controller("Quiet", Vector3f(-5, kRestCentre, 0));
    physx::PxControllerShapeHit hit;
    hit.shape = controller->GetShape();
    hit.length = 1.0f;
    for (CharacterController* mover : {quiet, controller})
    {
        hit.controller = mover->GetController();
        GetControllerHitReport().onShapeHit(hit);
    }
    EXPECT_EQ(GetControllerHitReport().PendingCount(), 1u);
    dynamic_array<ControllerHitRecord> taken(kMemTempAlloc);
    GetControllerHitReport().TakeRecords(taken);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].collider, controller);
    EXPECT_EQ(GetControllerHitReport().PendingCount(), 0u);
}

// A handler that switches the controller off stops the dispatch: one hit heard of the move's
// several, and the move's flags are not kept.
TEST_F(CharacterControllerTest, DisablingTheControllerInAHitStopsTheDispatch)
{
    test::ScopedScriptingManager scripting;
    RegisterPhysicsBindings();
    Ground();
    Box("Wall", Vector3f(1.5f, 2, 0), Vector3f(1, 4, 4));
    CharacterController* controller = Controller("Walker", Vector3f(0, kRestCentre, 0), "DisableControllerInHitScript");
    EXPECT_EQ(controller->Move(Vector3f(2, 0, 0)), kCollisionFlagsSides | kCollisionFlagsBelow);
    EXPECT_EQ(CountOf(test::TakeScriptLog(), "Walker.hit;"), 1);
    EXPECT_FALSE(controller->GetEnabled());
    EXPECT_EQ(controller->GetController(), nullptr);
    EXPECT_EQ(controller->GetCollisionFlags(), 0);
}

// Colliders of the controller's own hierarchy, on a layer the matrix keeps apart, or ignored
// by the controller, do not block it; a plain box does.
TEST_F(CharacterControllerTest, OwnChildrenIgnoredLayersAndPairsDoNotBlock)
{
    Ground();
    CharacterController* controller = Controller("Walker", Vector3f(0, kRestCentre, 0));
    Box("Child", Vector3f(1.2f, 1, 0), Vector3f(0.5f, 2, 2), &controller->GetGameObject());
    BoxCollider* layered = Box("Layered", Vector3f(2.4f, 1, 0), Vector3f(0.5f, 2, 2));
    layered->GetGameObject().SetLayer(9);
    manager->IgnoreLayerCollision(0, 9, true);
    BoxCollider* ignored = Box("Ignored", Vector3f(3.6f, 1, 0), Vector3f(0.5f, 2, 2));
    controller->IgnoreCollision(*ignored, true);
    Box("Blocker", Vector3f(5.0f, 1, 0), Vector3f(0.5f, 2, 2));
    EXPECT_EQ(controller->Move(Vector3f(6, 0, 0)), kCollisionFlagsSides | kCollisionFlagsBelow);
    EXPECT_NEAR(controller->GetController()->getPosition().x, 4.75f - 0.58f - kSkin, 2e-3);
}

// Two controllers block each other unless the matrix keeps their layers apart or they ignore
// each other as colliders.
TEST_F(CharacterControllerTest, ControllersBlockEachOtherByTheirLayersAndPairs)
{
    Ground();
    CharacterController* walker = Controller("Walker", Vector3f(0, kRestCentre, 0));
    CharacterController* other = Controller("Other", Vector3f(2, kRestCentre, 0));
    walker->GetGameObject().SetLayer(8);
    other->GetGameObject().SetLayer(9);
    const float touching = 2.0f - 2.0f * 0.5f - 0.08f - kSkin;
    struct Row
    {
        const char* name;
        bool layersApart;
        bool pairIgnored;
        bool blocked;
    };
    for (const Row& row :
         {Row{"plain", false, false, true}, Row{"layers apart", true, false, false}, Row{"pair ignored", false, true, false}})
    {
        SCOPED_TRACE(row.name);
        manager->IgnoreLayerCollision(8, 9, row.layersApart);
        walker->IgnoreCollision(*other, row.pairIgnored);
        walker->GetGameObject().QueryTransform()->SetPosition(Vector3f(0, kRestCentre, 0));
        walker->Move(Vector3f(3, 0, 0));
        EXPECT_NEAR(walker->GetController()->getPosition().x, row.blocked ? touching : 3.0f, 2e-3);
    }
}

// SimpleMove on the ground moves at the speed over the frame's delta and keeps at most one
// frame of gravity; off the ground it falls with the speed it had when it left.
TEST_F(CharacterControllerTest, SimpleMoveWalksAndFalls)
{
    test::PhysicsTestTime time;
    Ground();
    CharacterController* controller = Controller("Walker", Vector3f(0, kRestCentre + 0.02f, 0));
    time.Frame();
    controller->Move(Vector3f(0, -0.1f, 0));
    ASSERT_TRUE(controller->IsGrounded());
    const float g = manager->GetGravity().y;
    for (int i = 0; i < 5; ++i)
    {
        time.Frame();
        EXPECT_TRUE(controller->SimpleMove(Vector3f(2, 7, 0)));
        EXPECT_EQ(controller->GetVerticalSpeed(), 0.0f);
    }
    EXPECT_NEAR(controller->GetController()->getPosition().x, 5 * 2 * 0.02f, 1e-3);
    EXPECT_NEAR(controller->GetController()->getPosition().y, kRestCentre, 2e-3);
    // Off a cliff: the ground is gone; the speed at leaving carries on while it falls.
    DestroyObjectImmediate(roots[0]);
    roots.erase(roots.begin());
    const double x0 = controller->GetController()->getPosition().x;
    const double y0 = controller->GetController()->getPosition().y;
    time.Frame();
    EXPECT_FALSE(controller->SimpleMove(Vector3f(2, 0, 0)));
    time.Frame();
    EXPECT_FALSE(controller->SimpleMove(Vector3f(-9, 0, 0)));
    EXPECT_NEAR(controller->GetVerticalSpeed(), 2 * g * 0.02f, 1e-5f);
    EXPECT_NEAR(controller->GetController()->getPosition().x, x0 + 2 * 2 * 0.02f, 1e-4);
    EXPECT_NEAR(controller->GetController()->getPosition().y, y0 + (g * 0.02f + 2 * g * 0.02f) * 0.02f, 1e-4);
}

// Moving the transform teleports the controller and ends its fall; a change within 1e-5 does
// not.
TEST_F(CharacterControllerTest, TeleportsFollowTheTransform)
{
    test::PhysicsTestTime time;
    CharacterController* controller = Controller("Walker", Vector3f(0, 10, 0));
    time.Frame();
    controller->SimpleMove(Vector3f(0, 0, 0));
    ASSERT_LT(controller->GetVerticalSpeed(), 0.0f);
    Transform* transform = controller->GetGameObject().QueryTransform();
    transform->SetPosition(transform->GetPosition() + Vector3f(0, 0, 5e-6f));
    manager->SyncTransforms();
    EXPECT_LT(controller->GetVerticalSpeed(), 0.0f);
    transform->SetPosition(Vector3f(4, 20, 0));
    manager->SyncTransforms();
    EXPECT_EQ(controller->GetController()->getPosition().x, 4.0);
    EXPECT_EQ(controller->GetController()->getPosition().y, 20.0);
    EXPECT_EQ(controller->GetVerticalSpeed(), 0.0f);
}

// "OnAnimatorMoveBuiltin": the delta sideways, the vertical part blended with the fall by the
// gravity weight (clamped to 1), then the rotation; a disabled controller leaves it.
TEST_F(CharacterControllerTest, RootMotionMovesWithTheGravityWeight)
{
    test::PhysicsTestTime time;
    CharacterController* controller = Controller("Walker", Vector3f(0, 10, 0));
    time.Frame();
    const float g = manager->GetGravity().y;
    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.1f, 0.2f, -0.05f);
    motion.targetRotation = Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f);
    motion.gravityWeight = 1.5f;
    MessageData data{&pseudo_types::kRootMotionData, reinterpret_cast<intptr_t>(&motion), 0};
    controller->GetGameObject().SendMessage(kOnAnimatorMoveBuiltinMessage, data);
    EXPECT_TRUE(motion.applied);
    // w = 1: the fall alone, one frame of gravity.
    EXPECT_NEAR(controller->GetController()->getPosition().x, 0.1, 1e-5);
    EXPECT_NEAR(controller->GetController()->getPosition().y, 10.0 + g * 0.02f * 0.02f, 1e-5);
    EXPECT_NEAR(controller->GetGameObject().QueryTransform()->GetRotation().y, 0.38268343f, 1e-5f);
    motion.applied = false;
    motion.gravityWeight = 0.25f;
    const double y = controller->GetController()->getPosition().y;
    controller->GetGameObject().SendMessage(kOnAnimatorMoveBuiltinMessage, data);
    const float fall = 2 * g * 0.02f;
    EXPECT_NEAR(controller->GetController()->getPosition().y, y + fall * 0.02f * 0.25f + 0.2f * 0.75f, 1e-5);
    controller->SetEnabled(false);
    motion.applied = false;
    controller->GetGameObject().SendMessage(kOnAnimatorMoveBuiltinMessage, data);
    EXPECT_FALSE(motion.applied);
}

// Version 1 of the stored form: the Collider's part (material and trigger left out) and the
// six floats and centre, whose slope limit comes back within 45.
struct OldControllerLayout
{
    PPtr<GameObject> m_GameObject;
    bool m_Enabled = true;
    float m_Height = 3.0f, m_Radius = 0.6f, m_SlopeLimit = 70.0f, m_StepOffset = 0.4f, m_SkinWidth = 0.1f, m_MinMoveDistance = 0.0f;
    Vector3f m_Center{0.0f, 1.0f, 0.0f};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
        transfer.Transfer(m_StepOffset, "m_StepOffset");
        transfer.Transfer(m_SkinWidth, "m_SkinWidth");
        transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
        transfer.Transfer(m_Center, "m_Center");
    }
};

TEST_F(CharacterControllerTest, TheStoredFormReadsItsLayoutAndOldSlopeLimits)
{
    CharacterController* loose = static_cast<CharacterController*>(
        ProduceObject(nullptr, CharacterController::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    loose->Reset();
    test::HandWrittenBytes bytes;
    bytes.Reference(0, 0).Reference(0, 0).UInt8(0).UInt8(1).Align();
    bytes.Float(1.5f).Float(0.25f).Float(60.0f).Float(0.2f).Float(0.05f).Float(0.01f).Float(0.0f).Float(0.5f).Float(0.0f);
    dynamic_array<uint8_t> stored;
    stored.assign(bytes.Get().data(), bytes.Get().data() + bytes.Get().size());
    ASSERT_EQ(test::ReadObjectBytes(stored, *loose), stored.size());
    EXPECT_EQ(loose->GetHeight(), 1.5f);
    EXPECT_EQ(loose->GetRadius(), 0.25f);
    EXPECT_EQ(loose->GetSlopeLimit(), 60.0f) << "version 2 data keeps it";
    EXPECT_EQ(loose->GetStepOffset(), 0.2f);
    EXPECT_EQ(loose->GetSkinWidth(), 0.05f);
    EXPECT_EQ(loose->GetMinMoveDistance(), 0.01f);
    EXPECT_EQ(loose->GetCenter(), Vector3f(0.0f, 0.5f, 0.0f));
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*loose);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes.Get());
    TypeTree tree;
    test::BuildObjectTypeTree(*loose, tree);
    EXPECT_EQ(tree.Root().Node().version, 2);
    std::vector<test::NodeRow> nodes;
    test::Flatten(tree.Root(), 0, nodes);
    bool centre = false;
    for (const test::NodeRow& node : nodes)
        if (node.depth == 1 && node.name == "m_Center")
        {
            centre = true;
            EXPECT_NE(node.metaFlags & 0x200000u, 0u);
        }
    EXPECT_TRUE(centre);

    OldControllerLayout layout;
    test::StoredLayoutImage<OldControllerLayout> image(layout, "CharacterController");
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, *loose), image.bytes.size());
    EXPECT_EQ(loose->GetSlopeLimit(), 45.0f);
    EXPECT_EQ(loose->GetHeight(), 3.0f);
    EXPECT_EQ(loose->GetCenter(), Vector3f(0.0f, 1.0f, 0.0f));
    Object::Delete(loose);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
