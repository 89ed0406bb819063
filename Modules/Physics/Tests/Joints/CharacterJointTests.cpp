// The character joint on the real engine: the six-axis block its build and setters leave (the
// Reset limits, clamps, locks, contact distances, the pair's restitution from the last setter,
// projection, the swing axis's frame), a ragdoll arm resting on its swing limit, and a ball
// pendulum swinging with the period of ODE's ball joint.

#include "Modules/Physics/Joints/CharacterJoint.h"

#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Modules/Physics/Tests/Fixtures/PendulumPeriods.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kStep = 0.005f;

class CharacterJointTest : public test::ColliderTest
{
protected:
    CharacterJoint* Limb(const char* name, const Vector3f& position, float mass = 1.0f, float radius = 0.1f, bool gravity = false)
    {
        GameObject* node = Node(name);
        Place(*node, position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        Add<SphereCollider>(*node)->SetRadius(radius);
        Rigidbody* body = Add<Rigidbody>(*node);
        body->SetMass(mass);
        body->SetAngularDrag(0.0f);
        body->SetUseGravity(gravity);
        return Add<CharacterJoint>(*node);
    }
    static physx::PxD6Joint& Scene(CharacterJoint& joint) { return *joint.GetPhysicsJoint()->is<physx::PxD6Joint>(); }
};

TEST_F(CharacterJointTest, TheSixAxisBlockFollowsBuildAndSetters)
{
    namespace PxD6Axis = physx::PxD6Axis;
    namespace PxD6Motion = physx::PxD6Motion;
    CharacterJoint* joint = Limb("Limb", Vector3f(0, 1, 0));
    ASSERT_NE(joint->GetPhysicsJoint(), nullptr);
    physx::PxD6Joint& d6 = Scene(*joint);
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(d6.getMotion(static_cast<PxD6Axis::Enum>(axis)), axis < 3 ? PxD6Motion::eLOCKED : PxD6Motion::eLIMITED) << axis;
    // The Reset values: twist -20 to 70, swings 40, no bounce or contact distance: 0.2 radians.
    EXPECT_FLOAT_EQ(d6.getTwistLimit().lower, -0.34906587f);
    EXPECT_FLOAT_EQ(d6.getTwistLimit().upper, 1.2217305f);
    EXPECT_FLOAT_EQ(d6.getTwistLimit().contactDistance, 0.2f);
    EXPECT_FLOAT_EQ(d6.getSwingLimit().yAngle, 0.69813174f);
    EXPECT_FLOAT_EQ(d6.getSwingLimit().zAngle, 0.69813174f);
    EXPECT_FLOAT_EQ(d6.getSwingLimit().contactDistance, 0.2f);
    EXPECT_FLOAT_EQ(d6.getProjectionLinearTolerance(), 0.1f);
    EXPECT_FLOAT_EQ(d6.getProjectionAngularTolerance(), 3.1415927f);
    EXPECT_TRUE(d6.getConstraintFlags().isSet(physx::PxConstraintFlag::eVISUALIZATION));
    EXPECT_FALSE(d6.getConstraintFlags().isSet(physx::PxConstraintFlag::ePROJECTION));
    // The bounce threshold is the scene's own; nothing here sets it.
    const float threshold = d6.getTwistLimit().bounceThreshold;

    // Low 100 over high 70: low 70, equal ends, the twist locked.
    joint->SetLowTwistLimit(SoftJointLimit{100.0f, 0.0f, 0.0f});
    EXPECT_EQ(joint->GetLowTwistLimit().limit, 70.0f);
    EXPECT_EQ(d6.getTwistLimit().lower, d6.getTwistLimit().upper);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED);
    // Back to -20, then high 200: 177, limited again.
    joint->SetLowTwistLimit(SoftJointLimit{-20.0f, 0.0f, 0.0f});
    joint->SetHighTwistLimit(SoftJointLimit{200.0f, 0.0f, 0.0f});
    EXPECT_EQ(joint->GetHighTwistLimit().limit, 177.0f);
    EXPECT_FLOAT_EQ(d6.getTwistLimit().upper, 3.0892329f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLIMITED);
    // Bounciness 2 is stored as 1 and takes the smallest contact distance; the twist angles pass
    // with their own sign.
    joint->SetHighTwistLimit(SoftJointLimit{30.0f, 2.0f, 10.0f});
    EXPECT_EQ(joint->GetHighTwistLimit().bounciness, 1.0f);
    EXPECT_EQ(d6.getTwistLimit().restitution, 1.0f);
    EXPECT_EQ(d6.getTwistLimit().contactDistance, 1e-5f);
    EXPECT_FLOAT_EQ(d6.getTwistLimit().upper, 0.5235988f);
    EXPECT_EQ(d6.getTwistLimit().bounceThreshold, threshold);

    // Swing 1 of 0 stays 0: a quarter turn in the cone and swing 1 locked; 1 is stored as 3.
    joint->SetSwing1Limit(SoftJointLimit{0.0f, 0.0f, 0.0f});
    EXPECT_EQ(joint->GetSwing1Limit().limit, 0.0f);
    EXPECT_EQ(d6.getSwingLimit().yAngle, 1.5707964f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eSWING1), PxD6Motion::eLOCKED);
    joint->SetSwing1Limit(SoftJointLimit{1.0f, 0.0f, 0.0f});
    EXPECT_EQ(joint->GetSwing1Limit().limit, 3.0f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eSWING1), PxD6Motion::eLIMITED);
    EXPECT_FLOAT_EQ(d6.getSwingLimit().yAngle, 0.05235988f);
    // Swing 2 of 200: 177; its contact distance from its own 20 degrees.
    joint->SetSwing2Limit(SoftJointLimit{200.0f, 0.0f, 20.0f});
    EXPECT_EQ(joint->GetSwing2Limit().limit, 177.0f);
    EXPECT_FLOAT_EQ(d6.getSwingLimit().zAngle, 3.0892329f);
    EXPECT_FLOAT_EQ(d6.getSwingLimit().contactDistance, 0.34906587f);
    // The swing spring leaves the cone's contact distance.
    joint->SetSwingLimitSpring(SoftJointLimitSpring{50.0f, -1.0f});
    EXPECT_EQ(d6.getSwingLimit().stiffness, 50.0f);
    EXPECT_EQ(d6.getSwingLimit().damping, 0.0f);
    EXPECT_FLOAT_EQ(d6.getSwingLimit().contactDistance, 0.34906587f);

    // Projection: the angle within [0, 180], the distance up to the largest float in the setter.
    struct AngleRow
    {
        float set, stored;
    };
    for (const AngleRow& row : {AngleRow{270.0f, 180.0f}, AngleRow{-5.0f, 0.0f}, AngleRow{90.0f, 90.0f}})
    {
        joint->SetProjectionAngle(row.set);
        EXPECT_EQ(joint->GetProjectionAngle(), row.stored) << row.set;
    }
    EXPECT_FLOAT_EQ(d6.getProjectionAngularTolerance(), 1.5707964f);
    joint->SetProjectionDistance(3.4028235e38f);
    EXPECT_EQ(joint->GetProjectionDistance(), 3.4028235e38f);
    EXPECT_EQ(d6.getProjectionLinearTolerance(), 3.4028235e38f);
    joint->CheckConsistency();
    EXPECT_EQ(joint->GetProjectionDistance(), 3.4028233e38f) << "the check's bound is one step lower";
    joint->SetEnableProjection(true);
    EXPECT_TRUE(d6.getConstraintFlags().isSet(physx::PxConstraintFlag::ePROJECTION));
}

// A build runs the high twist setter after the low one (the pair's restitution is the high
// limit's) and the twist spring setter last (the contact distance from the low limit's own).
TEST_F(CharacterJointTest, ABuildTakesRestitutionFromTheHighLimitAndContactDistanceFromTheLow)
{
    CharacterJoint* joint = Limb("Limb", Vector3f(0, 1, 0));
    joint->GetGameObject().SetActive(false);
    ASSERT_EQ(joint->GetPhysicsJoint(), nullptr);
    struct Row
    {
        float lowBounce, highBounce, lowContact, highContact;
        float restitution, contactDistance;
    };
    for (const Row& row : {Row{0.3f, 0.6f, 0.0f, 0.0f, 0.6f, 1e-5f}, Row{0.0f, 0.0f, 30.0f, 0.0f, 0.0f, 0.5235988f},
                           Row{0.0f, 0.0f, 0.0f, 30.0f, 0.0f, 0.2f}})
    {
        joint->GetGameObject().SetActive(false);
        joint->SetLowTwistLimit(SoftJointLimit{-20.0f, row.lowBounce, row.lowContact});
        joint->SetHighTwistLimit(SoftJointLimit{70.0f, row.highBounce, row.highContact});
        joint->GetGameObject().SetActive(true);
        ASSERT_NE(joint->GetPhysicsJoint(), nullptr);
        const physx::PxJointAngularLimitPair pair = Scene(*joint).getTwistLimit();
        EXPECT_EQ(pair.restitution, row.restitution) << row.lowContact;
        EXPECT_FLOAT_EQ(pair.contactDistance, row.contactDistance) << row.lowContact;
    }
}

// The joint's X axis on m_Axis and its Y axis on m_SwingAxis; a swing axis parallel to the axis
// gives the fallback perpendicular: for an axis along Z, (0, -1, 0).
TEST_F(CharacterJointTest, TheSwingAxisIsTheFramesYAxis)
{
    CharacterJoint* joint = Limb("Limb", Vector3f(0, 1, 0));
    struct Row
    {
        Vector3f axis, swing, x, y;
    };
    for (const Row& row : {Row{Vector3f(0, 0, 2), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
                           Row{Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
                           Row{Vector3f(0, 1, 0), Vector3f(0, 0, 3), Vector3f(0, 1, 0), Vector3f(0, 0, 1)}})
    {
        joint->SetAxis(row.axis);
        joint->SetSwingAxis(row.swing);
        const physx::PxQuat q = joint->GetPhysicsJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0).q;
        const physx::PxVec3 x = q.rotate(physx::PxVec3(1, 0, 0)), y = q.rotate(physx::PxVec3(0, 1, 0));
        EXPECT_NEAR(x.x, row.x.x, 1e-6f);
        EXPECT_NEAR(x.y, row.x.y, 1e-6f);
        EXPECT_NEAR(x.z, row.x.z, 1e-6f);
        EXPECT_NEAR(y.x, row.y.x, 1e-6f) << row.swing.x << row.swing.y << row.swing.z;
        EXPECT_NEAR(y.y, row.y.y, 1e-6f);
        EXPECT_NEAR(y.z, row.y.z, 1e-6f);
    }
}

// A ragdoll arm held out level along X (twist along the arm, swing axis up) falls about Z, the
// joint's swing 2, and rests on its 40 degree limit: pivot + (cos 40, -sin 40, 0).
TEST_F(CharacterJointTest, ARagdollArmRestsOnItsSwingLimit)
{
    const Vector3f pivot(0, 3, 0);
    CharacterJoint* joint = Limb("Arm", pivot + Vector3f(1, 0, 0), 1.0f, 0.1f, true);
    joint->SetAnchor(Vector3f(-1, 0, 0));
    joint->SetSwing2Limit(SoftJointLimit{40.0f, 0.0f, 0.0f});
    joint->SetSwing1Limit(SoftJointLimit{10.0f, 0.0f, 0.0f});
    float lowest = 10.0f;
    for (int i = 0; i < 600; ++i)
    {
        manager->Simulate(kStep);
        lowest = std::min(lowest, joint->GetGameObject().QueryTransform()->GetPosition().y);
    }
    const Vector3f p = joint->GetGameObject().QueryTransform()->GetPosition();
    const float radians = 40.0f * 3.14159265f / 180.0f;
    EXPECT_NEAR(p.x, pivot.x + std::cos(radians), 0.02f);
    EXPECT_NEAR(p.y, pivot.y - std::sin(radians), 0.02f);
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    // On the way it passes the limit by a few degrees at most (free it would hang straight down).
    EXPECT_GT(lowest, pivot.y - std::sin(45.0f * 3.14159265f / 180.0f)) << "it does not swing far past the limit";
}

// A ball pendulum on wide limits (twist ±177, swings 177): the period of the closed form
// 4 sqrt(I / (m g L)) K(sin^2(a / 2)) (SciPy) and of ODE's ball-joint pendulum, within 1%.
TEST_F(CharacterJointTest, ABallPendulumSwingsWithItsPeriod)
{
    const float length = 1.0f, amplitude = 0.5f, mass = 2.0f, radius = 0.1f;
    const Vector3f pivot(0, 3, 0);
    const Vector3f start = pivot + Vector3f(std::sin(amplitude), -std::cos(amplitude), 0) * length;
    CharacterJoint* joint = Limb("Ball", start, mass, radius, true);
    joint->SetAnchor(pivot - start);
    joint->SetLowTwistLimit(SoftJointLimit{-177.0f, 0.0f, 0.0f});
    joint->SetHighTwistLimit(SoftJointLimit{177.0f, 0.0f, 0.0f});
    joint->SetSwing1Limit(SoftJointLimit{177.0f, 0.0f, 0.0f});
    joint->SetSwing2Limit(SoftJointLimit{177.0f, 0.0f, 0.0f});
    Rigidbody& body = *joint->GetGameObject().QueryComponent<Rigidbody>();

    dInitODE();
    dWorldID world = dWorldCreate();
    dWorldSetGravity(world, 0, -9.81, 0);
    dBodyID peer = dBodyCreate(world);
    dMass peerMass;
    dMassSetSphereTotal(&peerMass, mass, radius);
    dBodySetMass(peer, &peerMass);
    dBodySetPosition(peer, start.x, start.y, start.z);
    dJointID ball = dJointCreateBall(world, nullptr);
    dJointAttach(ball, peer, nullptr);
    dJointSetBallAnchor(ball, pivot.x, pivot.y, pivot.z);

    const test::PendulumPeriods periods = test::MeasurePendulumPeriods(
        1600, kStep,
        [&] {
            manager->Simulate(kStep);
            dWorldStep(world, kStep);
        },
        [&] { return body.GetActor()->getLinearVelocity().x; }, peer);
    dWorldDestroy(world);
    dCloseODE();
    ASSERT_GE(periods.engineTurns, 3u);
    ASSERT_GE(periods.peerTurns, 3u);
    const double period = periods.engine;
    const double peerPeriod = periods.peer;
    const double expected = test::ClosedFormPendulumPeriod(mass, radius, length, amplitude);
    EXPECT_NEAR(period, expected, 0.01 * expected);
    EXPECT_NEAR(period, peerPeriod, 0.01 * peerPeriod);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
