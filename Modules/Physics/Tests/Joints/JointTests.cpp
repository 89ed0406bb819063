// The joint base on the real engine: the two local frames against an independent NumPy model,
// the base's settings as the scene joint holds them, the connected body's rules, reset and
// consistency, release and rebuild.

#include "Modules/Physics/Joints/Joint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>

#include "Foundation/Strings/Formatting.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Joints/ConfigurableJoint.h"
#include "Modules/Physics/Joints/FixedJoint.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Pose
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

class JointTest : public test::ColliderTest
{
protected:
    // A body without gravity at the pose.
    Rigidbody* Body(const char* name, const Pose& pose)
    {
        GameObject* node = Node(name);
        Place(*node, pose.position, pose.rotation, pose.scale);
        Rigidbody* body = Add<Rigidbody>(*node);
        body->SetUseGravity(false);
        return body;
    }
};

Quaternionf Turn(float x, float y, float z, float degrees)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    const float half = degrees * 3.14159265f / 360.0f;
    const float s = std::sin(half) / length;
    return Quaternionf(x * s, y * s, z * s, std::cos(half));
}

void ExpectFrameNear(const physx::PxTransform& frame, const double* expected, const char* which)
{
    SCOPED_TRACE(which);
    constexpr double kTolerance = 1e-6;
    EXPECT_NEAR(frame.p.x, expected[0], kTolerance);
    EXPECT_NEAR(frame.p.y, expected[1], kTolerance);
    EXPECT_NEAR(frame.p.z, expected[2], kTolerance);
    // q and -q are one rotation.
    const double dot = frame.q.x * expected[3] + frame.q.y * expected[4] + frame.q.z * expected[5] + frame.q.w * expected[6];
    const double sign = dot < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(frame.q.x * sign, expected[3], kTolerance);
    EXPECT_NEAR(frame.q.y * sign, expected[4], kTolerance);
    EXPECT_NEAR(frame.q.z * sign, expected[5], kTolerance);
    EXPECT_NEAR(frame.q.w * sign, expected[6], kTolerance);
}

std::string PoseText(const Pose& pose)
{
    return FormatString("%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g ", pose.position.x, pose.position.y, pose.position.z,
                        pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w, pose.scale.x, pose.scale.y, pose.scale.z)
        .c_str();
}

std::string VectorText(const Vector3f& v) { return FormatString("%.9g %.9g %.9g ", v.x, v.y, v.z).c_str(); }

// Both local frames read back from the scene joint against the NumPy model: the base's normal
// from the anchor (zero axis, anchor on the axis, zero anchor), the configurable joint's
// secondary axis, world-space axes, swapped bodies, a connected anchor kept or auto-configured,
// with and without a connected body, rotated and scaled bodies.
TEST_F(JointTest, BothFramesMatchTheIndependentModel)
{
    struct Row
    {
        const char* name;
        bool configurable, swap, worldSpace, autoConfigure, connected;
        Pose own, other;
        Vector3f anchor, axis, secondaryAxis, connectedAnchor;
    };
    const Pose plain{Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)};
    const Pose turned{Vector3f(1, 2, 3), Turn(1, 2, 0.5f, 40), Vector3f(1, 1, 1)};
    const Pose scaled{Vector3f(-2, 1, 0.5f), Turn(0, 1, 1, 70), Vector3f(2, 0.5f, 3)};
    const Pose otherScaled{Vector3f(3, -1, 2), Turn(1, 0, 1, -25), Vector3f(0.5f, 4, 1.5f)};
    const Vector3f zero(0, 0, 0);
    const Row rows[] = {
        {"world, top anchor", false, false, false, true, false, turned, plain, Vector3f(0, 0.5f, 0), Vector3f(1, 0, 0), zero, zero},
        {"connected, scaled", false, false, false, true, true, scaled, otherScaled, Vector3f(0.3f, -0.2f, 1), Vector3f(0, 2, 1), zero, zero},
        {"zero axis", false, false, false, true, true, turned, otherScaled, Vector3f(0, 1, 1), Vector3f(0, 0, 0), zero, zero},
        {"anchor on the axis", false, false, false, true, false, scaled, plain, Vector3f(2, 0, 0), Vector3f(1, 0, 0), zero, zero},
        {"zero anchor, axis near Z", false, false, false, true, true, turned, scaled, zero, Vector3f(0.1f, 0.2f, 1), zero, zero},
        {"secondary axis", true, false, false, true, true, scaled, otherScaled, Vector3f(0.5f, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 0.2f, 1),
         zero},
        {"swapped", true, true, false, true, true, turned, otherScaled, Vector3f(0, 0.5f, 0.25f), Vector3f(0, 0, 1), Vector3f(1, 0, 0), zero},
        {"swapped to the world", true, true, false, true, false, turned, plain, Vector3f(0, 0.5f, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
         zero},
        {"world space axes", true, false, true, true, true, scaled, turned, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), zero},
        {"connected anchor kept", true, false, false, false, true, turned, otherScaled, Vector3f(0, 0.5f, 0), Vector3f(1, 0, 0),
         Vector3f(0, 1, 0), Vector3f(0.25f, 0.1f, -0.5f)},
        {"world anchor kept", false, false, false, false, false, scaled, plain, Vector3f(0, 0.5f, 0), Vector3f(1, 0, 0), zero,
         Vector3f(4, 5, 6)},
    };
    std::string input;
    for (const Row& row : rows)
        input += std::string(row.configurable ? "1 " : "0 ") + (row.swap ? "1 " : "0 ") + (row.worldSpace ? "1 " : "0 ") +
                 (row.autoConfigure ? "1 " : "0 ") + (row.connected ? "1 " : "0 ") + PoseText(row.own) + PoseText(row.other) +
                 VectorText(row.anchor) + VectorText(row.axis) + VectorText(row.secondaryAxis) + VectorText(row.connectedAnchor) + "\n";
    const std::string path = testing::TempDir() + "joint_frame_rows.txt";
    {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(input.c_str(), file);
        std::fclose(file);
    }
    std::istringstream expected(
        test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_JOINT_FRAMES_REFERENCE_SCRIPT + " < " + path));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        double values[17];
        for (double& value : values)
            expected >> value;
        ASSERT_FALSE(expected.fail());
        Rigidbody* own = Body("Own", row.own);
        Rigidbody* other = row.connected ? Body("Other", row.other) : nullptr;
        Joint* joint = row.configurable ? static_cast<Joint*>(Add<ConfigurableJoint>(own->GetGameObject()))
                                        : static_cast<Joint*>(Add<FixedJoint>(own->GetGameObject()));
        ASSERT_NE(joint->GetPhysicsJoint(), nullptr);
        if (row.configurable)
        {
            ConfigurableJoint* configurable = static_cast<ConfigurableJoint*>(joint);
            configurable->SetSwapBodies(row.swap);
            configurable->SetConfiguredInWorldSpace(row.worldSpace);
            configurable->SetSecondaryAxis(row.secondaryAxis);
        }
        joint->SetConnectedBody(other != nullptr ? other->GetInstanceID() : 0);
        // Each setter writes only its part of the frames (the base's rotation depends on the
        // anchor): the axis goes last.
        joint->SetAutoConfigureConnectedAnchor(row.autoConfigure);
        joint->SetAnchor(row.anchor);
        if (!row.autoConfigure)
            joint->SetConnectedAnchor(row.connectedAnchor);
        joint->SetAxis(row.axis);

        physx::PxJoint* scene = joint->GetPhysicsJoint();
        physx::PxRigidActor* actors[2] = {nullptr, nullptr};
        scene->getActors(actors[0], actors[1]);
        EXPECT_EQ(actors[row.swap ? 1 : 0], own->GetActor());
        EXPECT_EQ(actors[row.swap ? 0 : 1], other != nullptr ? static_cast<physx::PxRigidActor*>(other->GetActor()) : nullptr);
        ExpectFrameNear(scene->getLocalPose(physx::PxJointActorIndex::eACTOR0), values, "frame 0");
        ExpectFrameNear(scene->getLocalPose(physx::PxJointActorIndex::eACTOR1), values + 7, "frame 1");
        EXPECT_NEAR(joint->GetConnectedAnchor().x, values[14], 1e-5);
        EXPECT_NEAR(joint->GetConnectedAnchor().y, values[15], 1e-5);
        EXPECT_NEAR(joint->GetConnectedAnchor().z, values[16], 1e-5);
        for (GameObject* root : roots)
            DestroyObjectImmediate(root);
        roots.clear();
    }
}

// A connected body whose game object is inactive leaves the joint bound to the world; frame 1
// is then a world frame at the anchor's world point, so the joint holds the body where it is
// (a frame in the inactive body's space would pull it away).
TEST_F(JointTest, AnInactiveConnectedBodyBindsTheWorldWithAWorldFrame)
{
    Rigidbody* other = Body("Other", Pose{Vector3f(10, 0, 0), Turn(0, 0, 1, 90), Vector3f(1, 1, 1)});
    other->GetGameObject().SetActive(false);
    // As a loaded scene has it: the joint names the body before it is first built.
    GameObject* ownNode = Node("Own", nullptr, false);
    Place(*ownNode, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    Rigidbody* own = Add<Rigidbody>(*ownNode);
    FixedJoint* joint = Add<FixedJoint>(*ownNode);
    joint->SetConnectedBody(other->GetInstanceID());
    EXPECT_EQ(joint->GetPhysicsJoint(), nullptr);
    ownNode->SetActive(true);
    ASSERT_NE(joint->GetPhysicsJoint(), nullptr);
    physx::PxRigidActor* actors[2] = {nullptr, nullptr};
    joint->GetPhysicsJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[0], own->GetActor());
    EXPECT_EQ(actors[1], nullptr);
    const physx::PxTransform frame = joint->GetPhysicsJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1);
    // Through the inactive body's space and back, 10 units away.
    EXPECT_NEAR(frame.p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(frame.p.y, 2.0f, 1e-5f);
    EXPECT_NEAR(frame.p.z, 3.0f, 1e-5f);
    for (int n = 0; n < 50; ++n)
        manager->Simulate(0.02f);
    EXPECT_NEAR(ownNode->QueryTransform()->GetPosition().y, 2.0f, 1e-3f) << "held where it was built, under gravity";
    EXPECT_NEAR(ownNode->QueryTransform()->GetPosition().x, 1.0f, 1e-3f);
}

// The base settings as the scene joint holds them: break values (infinity reaches the scene as
// the largest float, a finite one unchanged), collision and visualisation flags, preprocessing
// with its response threshold, and the mass scales by actor index, also when swapped.
TEST_F(JointTest, CommonSettingsReachTheSceneJoint)
{
    Rigidbody* own = Body("Own", Pose{Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)});
    Rigidbody* other = Body("Other", Pose{Vector3f(2, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)});
    ConfigurableJoint* joint = Add<ConfigurableJoint>(own->GetGameObject());
    joint->SetConnectedBody(other->GetInstanceID());
    physx::PxJoint* scene = joint->GetPhysicsJoint();
    float force = 0, torque = 0;
    scene->getBreakForce(force, torque);
    EXPECT_EQ(force, 3.4028235e38f);
    EXPECT_EQ(torque, 3.4028235e38f);
    EXPECT_EQ(joint->GetBreakForce(), std::numeric_limits<float>::infinity());
    joint->SetBreakForce(250.0f);
    scene->getBreakForce(force, torque);
    EXPECT_EQ(force, 250.0f);
    EXPECT_EQ(torque, 3.4028235e38f);
    EXPECT_EQ(scene->userData, joint);
    EXPECT_FALSE(scene->getConstraintFlags().isSet(physx::PxConstraintFlag::eCOLLISION_ENABLED));
    EXPECT_TRUE(scene->getConstraintFlags().isSet(physx::PxConstraintFlag::eVISUALIZATION));
    joint->SetEnableCollision(true);
    EXPECT_TRUE(scene->getConstraintFlags().isSet(physx::PxConstraintFlag::eCOLLISION_ENABLED));
    EXPECT_FALSE(scene->getConstraintFlags().isSet(physx::PxConstraintFlag::eDISABLE_PREPROCESSING));
    EXPECT_EQ(scene->getConstraint()->getMinResponseThreshold(), 0.0f);
    joint->SetEnablePreprocessing(false);
    EXPECT_TRUE(scene->getConstraintFlags().isSet(physx::PxConstraintFlag::eDISABLE_PREPROCESSING));
    EXPECT_EQ(scene->getConstraint()->getMinResponseThreshold(), 1e-8f);

    joint->SetMassScale(2.0f);
    joint->SetConnectedMassScale(0.5f);
    joint->SetSwapBodies(true);
    physx::PxRigidActor* actors[2] = {nullptr, nullptr};
    scene->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[0], other->GetActor());
    EXPECT_EQ(actors[1], own->GetActor());
    EXPECT_EQ(scene->getInvMassScale0(), 2.0f) << "the own scale stays at index 0 when swapped";
    EXPECT_EQ(scene->getInvInertiaScale0(), 2.0f);
    EXPECT_EQ(scene->getInvMassScale1(), 0.5f);
    EXPECT_EQ(scene->getInvInertiaScale1(), 0.5f);
}

// Connecting the body to itself is refused with the error and the old body stays; the
// consistency check clears a stored self-connection silently and clamps the mass scales.
TEST_F(JointTest, TheOwnBodyCannotBeTheConnectedOne)
{
    Rigidbody* own = Body("Own", Pose{Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)});
    Rigidbody* other = Body("Other", Pose{Vector3f(2, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)});
    FixedJoint* joint = Add<FixedJoint>(own->GetGameObject());
    joint->SetConnectedBody(other->GetInstanceID());
    {
        test::LogCapture capture;
        joint->SetConnectedBody(own->GetInstanceID());
        ASSERT_EQ(capture.Messages().size(), 1u);
        EXPECT_EQ(capture.Messages()[0], "A joint can't connect the body to itself.");
    }
    EXPECT_EQ(joint->GetConnectedBodyID(), other->GetInstanceID());
    physx::PxRigidActor* actors[2] = {nullptr, nullptr};
    joint->GetPhysicsJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[1], other->GetActor()) << "rebuilt as it was";

    struct Row
    {
        float stored, expected;
    };
    const Row rows[] = {{-1.0f, 0.0f}, {std::nanf(""), 0.0f}, {2.5f, 2.5f}, {std::numeric_limits<float>::infinity(), 3.4028235e38f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.stored);
        test::LogCapture capture;
        FixedJoint* loaded = Add<FixedJoint>(*Node("Loaded"));
        test::HandWrittenBytes bytes;
        // m_GameObject, m_ConnectedBody (the own body), then the tail.
        bytes.Reference(0, 0).Reference(0, 0).Float(1.0f).Float(2.0f).UInt8(0).UInt8(1).Align().Float(row.stored).Float(row.stored);
        dynamic_array<uint8_t> stored;
        stored.assign(bytes.Get().data(), bytes.Get().data() + bytes.Get().size());
        ASSERT_EQ(test::ReadObjectBytes(stored, *loaded), stored.size());
        loaded->CheckConsistency();
        EXPECT_EQ(loaded->GetMassScale(), row.expected);
        EXPECT_EQ(loaded->GetConnectedMassScale(), row.expected);
        EXPECT_EQ(loaded->GetBreakForce(), 1.0f);
        EXPECT_EQ(loaded->GetBreakTorque(), 2.0f);
        EXPECT_TRUE(capture.Messages().empty());
    }
}

// Reset puts the anchor at the top centre of the renderer's local bounds (the fixed joint keeps
// it at the origin); without a renderer it is zero.
TEST_F(JointTest, ResetPutsTheAnchorOnTopOfTheRendererBounds)
{
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    mesh->SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    GameObject* drawn = Node("Drawn");
    Add<MeshRenderer>(*drawn)->SetMeshID(mesh->GetInstanceID());
    EXPECT_EQ(Add<ConfigurableJoint>(*drawn)->GetAnchor(), Vector3f(0, 0.5f, 0));
    EXPECT_EQ(Add<FixedJoint>(*drawn)->GetAnchor(), Vector3f(0, 0, 0));
    EXPECT_EQ(Add<ConfigurableJoint>(*Node("Bare"))->GetAnchor(), Vector3f(0, 0, 0));
    DestroyObjectImmediate(roots[0]);
    roots.erase(roots.begin());
    DestroyObjectImmediate(mesh);
}

// Deactivation releases the scene joint and wakes both bodies; reactivation builds a new one
// with both frames written; destruction leaves no joint behind and the current forces read zero
// without one.
TEST_F(JointTest, DeactivationReleasesAndActivationRebuilds)
{
    Rigidbody* own = Body("Own", Pose{Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)});
    Rigidbody* other = Body("Other", Pose{Vector3f(2, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)});
    FixedJoint* joint = Add<FixedJoint>(own->GetGameObject());
    joint->SetConnectedBody(other->GetInstanceID());
    own->GetActor()->putToSleep();
    other->GetActor()->putToSleep();
    own->GetGameObject().SetActive(false);
    EXPECT_EQ(joint->GetPhysicsJoint(), nullptr);
    EXPECT_TRUE(joint->GetFramesPending());
    EXPECT_FALSE(other->GetActor()->isSleeping()) << "the connected body is woken";
    Vector3f force, torque;
    joint->GetCurrentForces(force, torque);
    EXPECT_EQ(force, Vector3f(0, 0, 0));
    EXPECT_EQ(torque, Vector3f(0, 0, 0));

    own->GetGameObject().SetActive(true);
    ASSERT_NE(joint->GetPhysicsJoint(), nullptr);
    EXPECT_FALSE(joint->GetFramesPending());
    const physx::PxTransform frame1 = joint->GetPhysicsJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1);
    EXPECT_NEAR(frame1.p.x, -2.0f, 1e-6f) << "the own origin seen from the connected body";
    DestroyObjectImmediate(joint);
}
// Moving the anchor of a live fixed joint moves frame 0 and, auto-configured, the connected anchor
// with it: the welded body does not jump, under gravity, over the steps after.
TEST_F(JointTest, MovingAFixedJointsAnchorKeepsTheBodyInPlace)
{
    Rigidbody* own = Body("Own", Pose{Vector3f(2, 3, 0), Turn(0, 0, 1, 30), Vector3f(1, 1, 1)});
    own->SetUseGravity(true);
    FixedJoint* joint = Add<FixedJoint>(own->GetGameObject());
    joint->SetAnchor(Vector3f(0, 1, 0));
    const physx::PxTransform frame0 = joint->GetPhysicsJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    EXPECT_NEAR(frame0.p.y, 1.0f, 1e-6f);
    const Vector3f worldAnchor = own->GetGameObject().QueryTransform()->TransformPoint(Vector3f(0, 1, 0));
    EXPECT_NEAR(joint->GetConnectedAnchor().x, worldAnchor.x, 1e-5f);
    EXPECT_NEAR(joint->GetConnectedAnchor().y, worldAnchor.y, 1e-5f);
    const physx::PxTransform frame1 = joint->GetPhysicsJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1);
    EXPECT_NEAR(frame1.p.x, worldAnchor.x, 1e-5f);
    EXPECT_NEAR(frame1.p.y, worldAnchor.y, 1e-5f);
    for (int n = 0; n < 30; ++n)
        manager->Simulate(0.02f);
    const Vector3f p = own->GetGameObject().QueryTransform()->GetPosition();
    EXPECT_NEAR(p.x, 2.0f, 1e-3f);
    EXPECT_NEAR(p.y, 3.0f, 1e-3f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
