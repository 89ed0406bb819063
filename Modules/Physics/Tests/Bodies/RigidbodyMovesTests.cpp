// A body's velocities, pose setters, kinematic moves, solver and sleep settings, body sweeps,
// root motion (against an independent NumPy model of one step) and the module interface's
// body slots.
#include "Modules/Physics/Bodies/Rigidbody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/RootMotionMessage.h"
#include "Modules/Physics/Bodies/RigidbodyBookkeeping.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Modules/Physics/Tests/Fixtures/PhysicsTestTime.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ColliderTest;

// Drives bodies through their public calls and checks the outcome twice over: through the getters
// and on the physics actor underneath. Most cases read the result straight after the call. The
// kinematic and root motion cases also advance the manager by this one step length, which is
// handed to the reference model too, so both sides integrate over the same time. The fixture's
// scene, manager and root objects are shared by the bodies of a test, so cases that build several
// bodies must place them apart or destroy them in turn.
constexpr float kStep = 0.02f;
// Components run x, y, z, w, so the real part comes last.
const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

// The tolerance is absolute and applies to each component separately. The default suits values of
// a few units that were set directly; results of a simulated step are compared with a looser one.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class RigidbodyMovesTest : public ColliderTest
{
protected:
    // Both drags are zeroed because a reset body has an angular drag of 0.05, which would damp
    // velocities during a step. Gravity stays on, so a test that needs it off must say so. The
    // unit scale leaves the box with edges of length 1, which the sweep distances rely on.
    Rigidbody* MakeBody(const char* name, const Vector3f& position = Vector3f(0, 0, 0), const Quaternionf& rotation = kIdentity)
    {
        GameObject* top = Node(name);
        Place(*top, position, rotation, Vector3f(1, 1, 1));
        Add<BoxCollider>(*top);
        Rigidbody* body = Add<Rigidbody>(*top);
        body->SetDrag(0.0f);
        body->SetAngularDrag(0.0f);
        return body;
    }
};

// The velocity setters zero the components of frozen axes (world X, Y, Z by bits 2, 4, 8 and
// 16, 32, 64).
TEST_F(RigidbodyMovesTest, VelocitySettersDropFrozenComponents)
{
    struct Row
    {
        const char* name;
        int32_t constraints;
        Vector3f linear;
        Vector3f angular;
    };
    // Each row gives what must be read back after setting (1, 2, 3) and (0.5, -0.25, 0.75). With
    // positions X and Z frozen, for example, the linear velocity becomes (0, 2, 0) while the
    // angular one is untouched.
    const Row rows[] = {
        {"none", 0, {1, 2, 3}, {0.5f, -0.25f, 0.75f}},
        {"position Y", kRigidbodyFreezePositionY, {1, 0, 3}, {0.5f, -0.25f, 0.75f}},
        {"positions X and Z", kRigidbodyFreezePositionX | kRigidbodyFreezePositionZ, {0, 2, 0}, {0.5f, -0.25f, 0.75f}},
        {"rotation Z", kRigidbodyFreezeRotationZ, {1, 2, 3}, {0.5f, -0.25f, 0}},
        {"all", kRigidbodyFreezeAll, {0, 0, 0}, {0, 0, 0}},
    };
    Rigidbody* body = MakeBody("Body");
    body->SetUseGravity(false);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The constraints go in before the velocities, because the setters cut against the
        // constraints in force when they are called.
        body->SetConstraints(row.constraints);
        // Put to sleep first, so that the later sleep check shows whether a velocity setter woke
        // the body. In the row that freezes everything both setters end up with zero, and the body
        // must stay asleep.
        body->Sleep();
        body->SetVelocity(Vector3f(1, 2, 3));
        body->SetAngularVelocity(Vector3f(0.5f, -0.25f, 0.75f));
        EXPECT_EQ(body->GetVelocity(), row.linear);
        EXPECT_EQ(body->GetAngularVelocity(), row.angular);
        // Zero velocities wake nothing.
        EXPECT_EQ(body->IsSleeping(), row.constraints == kRigidbodyFreezeAll);
    }
    // Old settings answer fixed values and take nothing.
    body->SetSleepVelocity(3.0f);
    body->SetSleepAngularVelocity(3.0f);
    body->SetUseConeFriction(true);
    EXPECT_EQ(body->GetSleepVelocity(), 0.0f);
    EXPECT_EQ(body->GetSleepAngularVelocity(), 0.0f);
    EXPECT_FALSE(body->GetUseConeFriction());
}

// Point velocity v + w x (p - centre of mass); the relative form's offset is in world axes,
// not turned with the body (here turned 90 degrees about Z).
TEST_F(RigidbodyMovesTest, PointVelocitiesAddTheTurnAboutTheCentreOfMass)
{
    Rigidbody* body = MakeBody("Body", Vector3f(1, 2, 3), Quaternionf(0.0f, 0.0f, 0.70710678f, 0.70710678f));
    body->SetUseGravity(false);
    // Puts the centre of mass at the body's origin, so in the world it lies at (1, 2, 3) and the
    // point (1, 3, 3) is (0, 1, 0) away from it.
    body->SetCenterOfMass(Vector3f(0, 0, 0));
    body->SetVelocity(Vector3f(1, 0, 0));
    body->SetAngularVelocity(Vector3f(0, 0, 2));
    // (0, 0, 2) x (0, 1, 0) = (-2, 0, 0).
    ExpectNear(body->GetPointVelocity(Vector3f(1, 3, 3)), Vector3f(-1, 0, 0));
    // The 90 degree turn makes a wrong frame visible: turned with the body, the offset (0, 1, 0)
    // would become (-1, 0, 0) and the answer (1, -2, 0) instead of (-1, 0, 0).
    ExpectNear(body->GetRelativePointVelocity(Vector3f(0, 1, 0)), Vector3f(-1, 0, 0));
    // (0, 0, 2) x (2, 0, 0) = (0, 4, 0).
    ExpectNear(body->GetRelativePointVelocity(Vector3f(2, 0, 0)), Vector3f(1, 4, 0));
}

// The engine takes the position and velocity counts in one call, so each setter has to read the
// other count and pass it back unchanged. The engine's counts are unsigned, so a negative value
// such as -3 must be clamped before it is converted, or it would turn into a huge number.
TEST_F(RigidbodyMovesTest, SolverCountsClampToOneTo255AndKeepTheOtherCount)
{
    Rigidbody* body = MakeBody("Body");
    body->GetActor()->setSolverIterationCounts(6, 2);
    struct Row
    {
        int32_t value;
        int32_t stored;
    };
    for (const Row& row : {Row{0, 1}, Row{-3, 1}, Row{300, 255}, Row{17, 17}})
    {
        SCOPED_TRACE(row.value);
        // Starts from two different known counts, so that a setter writing the wrong one, or the
        // same value to both, is noticed.
        body->GetActor()->setSolverIterationCounts(6, 2);
        body->SetSolverIterations(row.value);
        EXPECT_EQ(body->GetSolverIterations(), row.stored);
        EXPECT_EQ(body->GetSolverVelocityIterations(), 2);
        // Restores the pair before the second setter; otherwise the position count would still
        // hold the value stored above and the check for 6 would fail.
        body->GetActor()->setSolverIterationCounts(6, 2);
        body->SetSolverVelocityIterations(row.value);
        EXPECT_EQ(body->GetSolverVelocityIterations(), row.stored);
        EXPECT_EQ(body->GetSolverIterations(), 6);
    }
    // These values have exact binary forms, which allows comparing without a tolerance.
    body->SetSleepThreshold(0.25f);
    body->SetMaxAngularVelocity(12.0f);
    body->SetMaxDepenetrationVelocity(3.0f);
    EXPECT_EQ(body->GetSleepThreshold(), 0.25f);
    EXPECT_EQ(body->GetMaxAngularVelocity(), 12.0f);
    EXPECT_EQ(body->GetMaxDepenetrationVelocity(), 3.0f);
    body->Sleep();
    EXPECT_TRUE(body->IsSleeping());
    body->WakeUp();
    EXPECT_FALSE(body->IsSleeping());
}

// Unit length within 0.01 and finite, or the error and no change, for the setter and the move.
TEST_F(RigidbodyMovesTest, RotationsMustBeOfUnitLength)
{
    Rigidbody* body = MakeBody("Body");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* name;
        Quaternionf rotation;
        bool accepted;
    };
    // The limit applies to the distance of the length from 1: 1.005 is off by 0.005 and passes,
    // 1.02 is off by 0.02 and fails. NaN needs its own row because ordered comparisons with it are
    // false, so a test that merely asks whether the error exceeds the limit would let it through.
    const Row rows[] = {
        {"length 1.005", Quaternionf(0.0f, 0.0f, 0.0f, 1.005f), true},
        {"length 0.995", Quaternionf(0.0f, 0.995f, 0.0f, 0.0f), true},
        {"length 1.02", Quaternionf(0.0f, 0.0f, 0.0f, 1.02f), false},
        {"length 0.5", Quaternionf(0.0f, 0.5f, 0.0f, 0.0f), false},
        {"NaN", Quaternionf(nan, 0.0f, 0.0f, 1.0f), false},
        {"infinite", Quaternionf(0.0f, std::numeric_limits<float>::infinity(), 0.0f, 1.0f), false},
    };
    for (const Row& row : rows)
        for (const bool move : {false, true})
        {
            SCOPED_TRACE(std::string(row.name) + (move ? " moved" : " set"));
            // A turn of 45 degrees about Y, which differs from both accepted results, so a call
            // that silently did nothing would fail the checks below.
            const physx::PxQuat start(0.0f, 0.38268343f, 0.0f, 0.9238795f);
            body->GetActor()->setGlobalPose(physx::PxTransform(physx::PxVec3(0, 0, 0), start));
            // The pose is read back rather than taken from the constant, since the engine may
            // round or normalise what it is given and the refused case is compared exactly.
            const physx::PxQuat before = body->GetActor()->getGlobalPose().q;
            test::LogCapture capture;
            if (move)
                body->MoveRotation(row.rotation);
            else
                body->SetRotation(row.rotation);
            // No step is needed before reading: the body is dynamic, and for such a body the move
            // changes the pose at once, just as the setter does.
            const physx::PxQuat q = body->GetActor()->getGlobalPose().q;
            if (row.accepted)
            {
                EXPECT_TRUE(capture.Records().empty());
                // Absolute values are compared because q and -q are the same rotation. Each
                // divisor is the length of the accepted row that uses that component: 1.005 /
                // 1.005 gives w = 1 in the first row, 0.995 / 0.995 gives y = 1 in the second, and
                // the other component is 0 in both.
                EXPECT_NEAR(std::fabs(q.w), std::fabs(row.rotation.w) / 1.005f, 0.01f);
                EXPECT_NEAR(std::fabs(q.y), std::fabs(row.rotation.y) / 0.995f, 0.01f);
            }
            else
            {
                const std::vector<test::CapturedRecord> records = capture.Records();
                // Exactly one error per refused call; the assertion also guards the indexing that
                // follows.
                ASSERT_EQ(records.size(), 1u);
                EXPECT_EQ(records[0].message, "Rotation quaternions must be unit length.");
                EXPECT_EQ(records[0].instanceID, body->GetInstanceID());
                EXPECT_EQ(q, before);
            }
        }
}

// Kinematic: the setter and the move steer the target (reached at the step) and clear follows
// transform; outside the scene the move only clears it. Dynamic: the setter asks the
// interpolation to start afresh, the move does not.
TEST_F(RigidbodyMovesTest, KinematicMovesSteerTheTargetAndDynamicSettersResetInterpolation)
{
    // The step runs only with a dynamic body in the scene.
    Rigidbody* dynamic = MakeBody("Dynamic", Vector3f(0, -10, 0));
    dynamic->SetUseGravity(false);
    Rigidbody* body = MakeBody("Body", Vector3f(1, 0, 0));
    body->SetIsKinematic(true);
    // Set by hand so that the moves have something to clear.
    body->SetFollowsTransform(true);
    body->MovePosition(Vector3f(1, 2, 0));
    // The second move must build on the pending target rather than on the actor's current pose.
    // The body still stands at (1, 0, 0), so starting from there would lose the new position, and
    // the target checked below needs both parts.
    body->MoveRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
    EXPECT_FALSE(body->GetFollowsTransform());
    physx::PxTransform target;
    // The engine answers false when no target is pending, so this also proves that one was set.
    ASSERT_TRUE(body->GetActor()->getKinematicTarget(target));
    test::ExpectPoseNear(target, Vector3f(1, 2, 0), Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
    manager->Simulate(kStep);
    test::ExpectPoseNear(body->GetActor()->getGlobalPose(), Vector3f(1, 2, 0), Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
    ExpectNear(body->GetPosition(), Vector3f(1, 2, 0));

    body->SetFollowsTransform(true);
    // No step follows before the checks, so the setter must have placed the actor as well as set
    // its target.
    body->SetPosition(Vector3f(-3, 0, 0));
    EXPECT_FALSE(body->GetFollowsTransform());
    ASSERT_TRUE(body->GetActor()->getKinematicTarget(target));
    ExpectNear(Vector3f(target.p.x, target.p.y, target.p.z), Vector3f(-3, 0, 0));
    ExpectNear(Vector3f(body->GetActor()->getGlobalPose().p.x, 0, 0), Vector3f(-3, 0, 0));

    GameObject& gameObject = body->GetGameObject();
    gameObject.SetActive(false);
    ASSERT_FALSE(body->IsInScene());
    // Taken after the deactivation, because leaving the scene rebuilds the actor and an earlier
    // pointer would be stale. A kinematic target needs a scene, so the move below must leave this
    // pose exactly as it is.
    const physx::PxTransform before = body->GetActor()->getGlobalPose();
    body->SetFollowsTransform(true);
    body->MovePosition(Vector3f(5, 5, 5));
    EXPECT_FALSE(body->GetFollowsTransform());
    EXPECT_EQ(body->GetActor()->getGlobalPose().p, before.p);
    gameObject.SetActive(true);

    dynamic->SetInterpolation(kRigidbodyInterpolate);
    ASSERT_NE(dynamic->GetInterpolationInfo(), nullptr);
    // A new record starts with its reset mark at 1, so it is cleared here to show which of the two
    // calls raises it.
    dynamic->GetInterpolationInfo()->reset = 0;
    dynamic->MovePosition(Vector3f(0, 4, 0));
    EXPECT_EQ(dynamic->GetInterpolationInfo()->reset, 0);
    ExpectNear(dynamic->GetPosition(), Vector3f(0, 4, 0));
    dynamic->SetPosition(Vector3f(0, 6, 0));
    EXPECT_EQ(dynamic->GetInterpolationInfo()->reset, 1);
    ExpectNear(dynamic->GetPosition(), Vector3f(0, 6, 0));
}

// The body sweep takes its layer's row of the collision matrix: a box on an ignored layer is
// passed through.
TEST_F(RigidbodyMovesTest, SweepTestsUseTheLayersRowOfTheMatrix)
{
    Rigidbody* body = MakeBody("Body");
    body->SetUseGravity(false);
    body->GetGameObject().SetLayer(8);
    GameObject* near = Node("Near");
    GameObject* far = Node("Far");
    Place(*near, Vector3f(3, 0, 0), kIdentity, Vector3f(1, 1, 1));
    // With edges of length 1, the gap from the body at the origin is 3 - 0.5 - 0.5 = 2 to the near
    // box and 6 - 1 = 5 to the far one.
    Place(*far, Vector3f(6, 0, 0), kIdentity, Vector3f(1, 1, 1));
    near->SetLayer(9);
    BoxCollider* nearBox = Add<BoxCollider>(*near);
    BoxCollider* farBox = Add<BoxCollider>(*far);
    RaycastHit hit;
    ASSERT_TRUE(body->SweepTest(Vector3f(1, 0, 0), hit, 100.0f, kPhysicsTriggerUseSettings));
    EXPECT_EQ(hit.collider, nearBox);
    EXPECT_NEAR(hit.distance, 2.0f, 1e-3f);
    EXPECT_EQ(body->SweepTestAll(Vector3f(1, 0, 0), 100.0f, kPhysicsTriggerUseSettings).size(), 2u);
    // Changes the matrix without touching the body or the boxes, so the next sweep has to honour
    // the current matrix. The near box drops out and the far one becomes the closest hit.
    manager->IgnoreLayerCollision(8, 9, true);
    ASSERT_TRUE(body->SweepTest(Vector3f(1, 0, 0), hit, 100.0f, kPhysicsTriggerUseSettings));
    EXPECT_EQ(hit.collider, farBox);
    EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
    EXPECT_EQ(body->SweepTestAll(Vector3f(1, 0, 0), 100.0f, kPhysicsTriggerUseSettings).size(), 1u);
}

// Runs the model once over a file with one case per line and returns one row of numbers per output
// line. Blank lines are dropped, which the caller notices as a wrong row count.
std::vector<std::vector<double>> RunRootMotionReference(const std::string& input)
{
    test::TempFolder folder;
    const std::string path = folder.WriteFile("input", input);
    // The script path is joined to its neighbours at compile time, so the macro must expand to a
    // string literal.
    std::istringstream output(test::CommandOutput("/usr/bin/python3 " MORIX_ROOT_MOTION_REFERENCE_SCRIPT " " + path));
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(output, line))
    {
        std::istringstream values(line);
        std::vector<double> row;
        double value = 0.0;
        // Reading stops at the first token that is not a number, so a line that begins with text
        // yields an empty row and is dropped as well.
        while (values >> value)
            row.push_back(value);
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}

// "OnAnimatorMoveBuiltin" sent to kinematic and dynamic bodies with gravity weights 0, 0.5 and
// 1: the positions and velocities after one step against the model; the first body that
// applies the motion marks it applied, and applied motion moves nothing.
TEST_F(RigidbodyMovesTest, RootMotionMovesBodiesAsTheModelSays)
{
    test::PhysicsTestTime time;
    const Vector3f start(1.0f, 3.0f, -2.0f);
    // A turn of 45 degrees about Y; the motion's target below is 60 degrees about the same axis,
    // so the rotation has to change.
    const Quaternionf turned(0.0f, 0.38268343f, 0.0f, 0.9238795f);
    const Vector3f initialVelocity(0.5f, -1.5f, 0.25f);
    const Vector3f delta(0.06f, 0.02f, -0.04f);
    const Quaternionf target(0.0f, 0.5f, 0.0f, 0.8660254f);
    std::ostringstream input;
    // Nine significant digits are enough to carry a float through text without loss, so the model
    // starts from the same values as the engine.
    input.precision(9);
    // Results are gathered over the six cases and compared afterwards, so that the script runs
    // just once. The three lists share one index, which is also the input line's number.
    std::vector<Vector3f> positions, velocities;
    std::vector<std::string> names;
    for (const bool kinematic : {true, false})
        for (const float weight : {0.0f, 0.5f, 1.0f})
        {
            names.push_back(std::string(kinematic ? "kinematic" : "dynamic") + " weight " + std::to_string(weight));
            SCOPED_TRACE(names.back());
            // Gravity is left on, since the weight under test decides how much of it counts.
            Rigidbody* body = MakeBody("Body", start, turned);
            body->SetIsKinematic(kinematic);
            if (!kinematic)
                body->SetVelocity(initialVelocity);
            // Read back rather than assumed, because a kinematic body is given no initial velocity
            // and the model must see what the body really has.
            const Vector3f v0 = body->GetVelocity();
            const Vector3f g = manager->GetGravity();
            // One line of 23 numbers per case: kinematic flag, start position, start rotation,
            // velocity, delta, target rotation, weight, gravity and step length. The script relies
            // on this order, so both must change together.
            input << (kinematic ? 1 : 0) << " " << start.x << " " << start.y << " " << start.z << " " << turned.x << " " << turned.y << " "
                  << turned.z << " " << turned.w << " " << v0.x << " " << v0.y << " " << v0.z << " " << delta.x << " " << delta.y << " "
                  << delta.z << " " << target.x << " " << target.y << " " << target.z << " " << target.w << " " << weight << " " << g.x
                  << " " << g.y << " " << g.z << " " << kStep << "\n";
            RootMotionData motion;
            motion.deltaPosition = delta;
            motion.targetRotation = target;
            motion.gravityWeight = weight;
            MessageData data;
            data.parameterType = &pseudo_types::kRootMotionData;
            // The message carries the address of the local record, which lets the receiver write
            // its applied mark back. The record must therefore outlive both sends.
            data.value = reinterpret_cast<intptr_t>(&motion);
            body->GetGameObject().SendMessage(kOnAnimatorMoveBuiltinMessage, data);
            EXPECT_TRUE(motion.applied);
            manager->Simulate(kStep);
            positions.push_back(body->GetPosition());
            velocities.push_back(body->GetVelocity());
            // Checks the rotation against the target here; the position is only compared with the
            // body's own getter, and the model judges it after the loop.
            test::ExpectPoseNear(body->GetActor()->getGlobalPose(), positions.back(), target, 1e-4f);
            // Applied motion is left alone.
            const physx::PxTransform before = body->GetActor()->getGlobalPose();
            const physx::PxVec3 velocityBefore = body->GetActor()->getLinearVelocity();
            // Sends the same record again, now marked as applied. No step lies in between, so pose
            // and velocity can be compared exactly.
            body->GetGameObject().SendMessage(kOnAnimatorMoveBuiltinMessage, data);
            EXPECT_EQ(body->GetActor()->getGlobalPose().p, before.p);
            EXPECT_EQ(body->GetActor()->getLinearVelocity(), velocityBefore);
            // The next case starts at the same place, so this body must be gone first or the two
            // would overlap. Dropping the last root keeps the fixture from holding a pointer to a
            // destroyed object.
            DestroyObjectImmediate(&body->GetGameObject());
            roots.pop_back();
        }
    const std::vector<std::vector<double>> expected = RunRootMotionReference(input.str());
    // Stops here if the script failed or skipped a case, as the loop below indexes both lists
    // together.
    ASSERT_EQ(expected.size(), positions.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        // Each row holds the position followed by the velocity.
        ASSERT_EQ(expected[i].size(), 6u);
        ExpectNear(positions[i], Vector3f(expected[i][0], expected[i][1], expected[i][2]), 1e-4f);
        // A kinematic body's velocity after the step is the engine's own; only dynamic ones are
        // the model's.
        if (names[i].rfind("dynamic", 0) == 0)
            ExpectNear(velocities[i], Vector3f(expected[i][3], expected[i][4], expected[i][5]), 1e-3f);
    }
}

// Slots 3, 4 and 5 for legacy networking and particles: state through the body's setters and
// getters, velocity; other components are left alone.
TEST_F(RigidbodyMovesTest, TheInterfaceSlotsExchangeABodysState)
{
    // The interface has to be created before it is fetched.
    CreatePhysicsInterface();
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    ASSERT_NE(physics, nullptr);
    // The slots are function pointers, so they are checked before the first call through them.
    ASSERT_NE(physics->SetRigidbodyState, nullptr);
    ASSERT_NE(physics->GetRigidbodyState, nullptr);
    ASSERT_NE(physics->GetRigidbodyVelocity, nullptr);
    Rigidbody* body = MakeBody("Body");
    body->SetUseGravity(false);
    // A frozen axis shows that the slot goes through the body's velocity setter: (4, 5, 6) must
    // come back as (4, 5, 0). The freeze does not limit the pose, so the position keeps its z of
    // 3.
    body->SetConstraints(kRigidbodyFreezePositionZ);
    PhysicsRigidbodyState state;
    state.position = Vector3f(1, 2, 3);
    state.rotation = Quaternionf(0.0f, 0.0f, 0.70710678f, 0.70710678f);
    state.velocity = Vector3f(4, 5, 6);
    state.angularVelocity = Vector3f(0.1f, 0.2f, 0.3f);
    physics->SetRigidbodyState(*body, state);
    PhysicsRigidbodyState read;
    physics->GetRigidbodyState(*body, read);
    ExpectNear(read.position, state.position);
    EXPECT_NEAR(read.rotation.z, 0.70710678f, 1e-5f);
    EXPECT_NEAR(read.rotation.w, 0.70710678f, 1e-5f);
    EXPECT_EQ(read.velocity, Vector3f(4, 5, 0));
    ExpectNear(read.angularVelocity, state.angularVelocity);
    EXPECT_EQ(physics->GetRigidbodyVelocity(*body), Vector3f(4, 5, 0));
    // The slot accepts any component, so a collider is passed to check that something other than a
    // body answers zero.
    Component* box = body->GetGameObject().QueryComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(physics->GetRigidbodyVelocity(*box), Vector3f(0, 0, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
