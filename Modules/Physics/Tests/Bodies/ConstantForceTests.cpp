// ConstantForce: its fixed-update pass pushes its own game object's body with the four vectors
// (against an independent NumPy integration over 50 steps), logs the error on every pass
// without a body, wakes nothing with zero vectors, and stores 48 bytes after Behaviour's.
#include "Modules/Physics/Bodies/ConstantForce.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ColliderTest;

// Seconds per pass; FixedPass simulates with it and the reference script receives the same value,
// so both integrate the same step.
constexpr float kStep = 0.02f;

void FixedPass(PhysicsManager& manager)
{
    // The component pushes first and the simulation steps second, so each step consumes the forces
    // queued just before it. Swapped, the first step would run with no push and the body would lag
    // the reference by one step.
    GetFixedUpdateList()->ExecuteUpdate(0);
    manager.Simulate(kStep);
}

TEST_F(ColliderTest, ConstantForcePushesItsBodyAsTheIntegrationSays)
{
    const Vector3f start(1.0f, 2.0f, 3.0f);
    // A turn of 45 degrees about z (0.3827 is sin 22.5, 0.9239 is cos 22.5). Without a turn, the
    // relative and world vectors would start out along the same axes, and mixing them up would be
    // harder to notice.
    const Quaternionf turned(0.0f, 0.0f, 0.38268343f, 0.9238795f);
    GameObject* top = Node("Pushed");
    Place(*top, start, turned, Vector3f(1, 1, 1));
    Add<SphereCollider>(*top);
    ConstantForce* push = Add<ConstantForce>(*top);
    Rigidbody* body = top->QueryComponent<Rigidbody>();
    ASSERT_NE(body, nullptr) << "the body comes with the component";
    ASSERT_TRUE(push->IsInFixedUpdateList());
    // Gravity and both drags are switched off because the script is given no values for them.
    body->SetUseGravity(false);
    body->SetDrag(0.0f);
    body->SetAngularDrag(0.0f);
    body->SetMass(2.0f);
    // Equal moments on all three axes let the script take a single inertia number, the 0.4 written
    // into its input below; change both together.
    body->SetInertiaTensor(Vector3f(0.4f, 0.4f, 0.4f));
    // With the mass centre at the body's origin, the forces add no torque and the pose position is
    // also the position of the mass centre.
    body->SetCenterOfMass(Vector3f(0, 0, 0));
    push->SetForce(Vector3f(1.0f, -0.5f, 0.25f));
    push->SetRelativeForce(Vector3f(0.0f, 0.75f, -0.5f));
    push->SetTorque(Vector3f(0.02f, 0.0f, 0.03f));
    push->SetRelativeTorque(Vector3f(0.0f, 0.04f, 0.0f));
    constexpr int kSteps = 50;
    for (int i = 0; i < kSteps; ++i)
        FixedPass(*manager);

    std::ostringstream input;
    // Nine significant digits are enough to carry any float through text unchanged.
    input.precision(9);
    const auto put = [&input](const Vector3f& v) { input << v.x << " " << v.y << " " << v.z << " "; };
    // The order is fixed: mass, inertia, position, rotation as x y z w, the four vectors, step,
    // step count. That makes 23 numbers, sent as one quoted argument.
    input << body->GetStoredMass() << " 0.4 ";
    put(start);
    input << turned.x << " " << turned.y << " " << turned.z << " " << turned.w << " ";
    put(push->GetForce());
    put(push->GetRelativeForce());
    put(push->GetTorque());
    put(push->GetRelativeTorque());
    input << kStep << " " << kSteps;
    std::istringstream output(test::CommandOutput("/usr/bin/python3 " MORIX_CONSTANT_FORCE_REFERENCE_SCRIPT " \"" + input.str() + "\""));
    std::vector<double> e;
    double value = 0.0;
    while (output >> value)
        e.push_back(value);
    // Three each for position, velocity and angular velocity, then four for the rotation. Parsing
    // stops at the first word that is not a number, so a failed script run ends here instead of
    // indexing past the end of e.
    ASSERT_EQ(e.size(), 13u);
    const physx::PxTransform pose = body->GetActor()->getGlobalPose();
    const physx::PxVec3 v = body->GetActor()->getLinearVelocity();
    const physx::PxVec3 w = body->GetActor()->getAngularVelocity();
    EXPECT_NEAR(pose.p.x, e[0], 1e-3);
    EXPECT_NEAR(pose.p.y, e[1], 1e-3);
    EXPECT_NEAR(pose.p.z, e[2], 1e-3);
    EXPECT_NEAR(v.x, e[3], 1e-3);
    EXPECT_NEAR(v.y, e[4], 1e-3);
    EXPECT_NEAR(v.z, e[5], 1e-3);
    EXPECT_NEAR(w.x, e[6], 1e-3);
    EXPECT_NEAR(w.y, e[7], 1e-3);
    EXPECT_NEAR(w.z, e[8], 1e-3);
    // The position passed as expected is the pose's own, so this call compares only the rotation;
    // position was checked above.
    test::ExpectPoseNear(pose, Vector3f(pose.p.x, pose.p.y, pose.p.z), Quaternionf(e[9], e[10], e[11], e[12]), 1e-3f);

    // Disabled, it leaves the list and pushes no more.
    push->SetEnabled(false);
    EXPECT_FALSE(push->IsInFixedUpdateList());
    // With no gravity or drag the velocity now stays constant. The world force has length 1.146
    // and the relative one 0.901, so one more push would change it by at least 0.245 / 2 * 0.02 =
    // 0.0024, far above the tolerance.
    const physx::PxVec3 before = body->GetActor()->getLinearVelocity();
    FixedPass(*manager);
    EXPECT_NEAR((body->GetActor()->getLinearVelocity() - before).magnitude(), 0.0f, 1e-5f);
}

// Without a body of its own (a parent's does not count) every pass logs the error; zero
// vectors and a kinematic body take nothing and wake nothing.
TEST_F(ColliderTest, ConstantForceWithoutItsOwnBodyLogsEveryPass)
{
    GameObject* parent = Node("Parent");
    Add<SphereCollider>(*parent);
    Rigidbody* parentBody = Add<Rigidbody>(*parent);
    parentBody->SetUseGravity(false);
    GameObject* child = Node("Child", parent);
    // The first test gets its Rigidbody through Add, so this helper is used to leave the child
    // without one. AwakeFromLoad is then called by hand to put the component on the update list.
    ConstantForce* push = test::AddUnlistedComponent<ConstantForce>(*child);
    push->AwakeFromLoad(kAwakeModeDefault);
    ASSERT_TRUE(push->IsInFixedUpdateList());
    push->SetForce(Vector3f(5, 0, 0));
    test::LogCapture capture;
    for (int i = 0; i < 3; ++i)
        FixedPass(*manager);
    const std::vector<test::CapturedRecord> records = capture.Records();
    ASSERT_EQ(records.size(), 3u);
    for (const test::CapturedRecord& record : records)
    {
        EXPECT_EQ(record.message, "ConstantForce requires a Rigidbody component, but non is present.");
        EXPECT_EQ(record.instanceID, push->GetInstanceID());
    }
    EXPECT_EQ(parentBody->GetVelocity(), Vector3f(0, 0, 0));

    GameObject* quiet = Node("Quiet");
    Place(*quiet, Vector3f(10, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    Add<SphereCollider>(*quiet);
    Add<ConstantForce>(*quiet);
    Rigidbody* body = quiet->QueryComponent<Rigidbody>();
    body->SetUseGravity(false);
    // Its error on every pass would otherwise land in quietCapture, which must end up empty.
    DestroyObjectImmediate(push);
    body->Sleep();
    test::LogCapture quietCapture;
    FixedPass(*manager);
    EXPECT_TRUE(body->IsSleeping()) << "zero vectors wake nothing";
    // The force is nonzero now, so the zero velocity below comes from the body being kinematic.
    quiet->QueryComponent<ConstantForce>()->SetForce(Vector3f(1, 2, 3));
    body->SetIsKinematic(true);
    FixedPass(*manager);
    EXPECT_EQ(body->GetVelocity(), Vector3f(0, 0, 0));
    EXPECT_TRUE(quietCapture.Records().empty());
}

TEST_F(ColliderTest, ConstantForceStoresFourVectorsAfterBehaviour)
{
    // Produced without a game object, so the test calls Reset itself and must delete the object at
    // the end.
    ConstantForce* push = static_cast<ConstantForce*>(
        ProduceObject(nullptr, ConstantForce::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    push->Reset();
    test::HandWrittenBytes bytes;
    // The part before the vectors: a 12-byte null reference, then one byte padded to 4.
    bytes.Reference(0, 0).UInt8(1).Align();
    // Twelve different values, 0.5 to 6.0, so swapped vectors or components show up; all are exact
    // in binary, so EXPECT_EQ is fine.
    for (int i = 0; i < 12; ++i)
        bytes.Float(0.5f * static_cast<float>(i + 1));
    dynamic_array<uint8_t> stored;
    stored.assign(bytes.Get().data(), bytes.Get().data() + bytes.Get().size());
    ASSERT_EQ(stored.size(), 12u + 4u + 48u);
    EXPECT_EQ(test::ReadObjectBytes(stored, *push), stored.size());
    EXPECT_EQ(push->GetForce(), Vector3f(0.5f, 1.0f, 1.5f));
    EXPECT_EQ(push->GetRelativeForce(), Vector3f(2.0f, 2.5f, 3.0f));
    EXPECT_EQ(push->GetTorque(), Vector3f(3.5f, 4.0f, 4.5f));
    EXPECT_EQ(push->GetRelativeTorque(), Vector3f(5.0f, 5.5f, 6.0f));
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*push);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes.Get());
    push->Reset();
    EXPECT_EQ(push->GetRelativeTorque(), Vector3f(0, 0, 0));
    Object::Delete(push);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
