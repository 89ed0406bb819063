// The hinge joint on the real engine: which scene joint it holds as the spring and motor switch
// (kinds, carried frames, the kept reference rotation), the limit pair, drive and spring the
// setters push, the angle and speed read-backs against a SciPy model, and hinges that turn
// under a motor, settle on a spring, stop at a limit and swing as ODE's hinge does.

#include "Modules/Physics/Joints/HingeJoint.h"

#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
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
constexpr physx::PxU16 kD6Type = 261;
constexpr physx::PxU16 kRevoluteType = 257;

class HingeJointTest : public test::ColliderTest
{
protected:
    // A ball at the position, without gravity unless asked, hinged to the world (or to the
    // connected body when given) about the axis through its centre.
    HingeJoint* Hinged(const char* name, const Vector3f& position, const Quaternionf& rotation = Quaternionf(0, 0, 0, 1), float mass = 1.0f,
                       float radius = 0.1f, bool gravity = false)
    {
        GameObject* node = Node(name);
        Place(*node, position, rotation, Vector3f(1, 1, 1));
        Add<SphereCollider>(*node)->SetRadius(radius);
        Rigidbody* body = Add<Rigidbody>(*node);
        body->SetMass(mass);
        body->SetAngularDrag(0.0f);
        body->SetUseGravity(gravity);
        return Add<HingeJoint>(*node);
    }
    Rigidbody* Body(const char* name, const Vector3f& position, const Quaternionf& rotation)
    {
        GameObject* node = Node(name);
        Place(*node, position, rotation, Vector3f(1, 1, 1));
        Add<SphereCollider>(*node)->SetRadius(0.1f);
        Rigidbody* body = Add<Rigidbody>(*node);
        body->SetUseGravity(false);
        return body;
    }
    static Rigidbody& BodyOf(Joint& joint) { return *joint.GetGameObject().QueryComponent<Rigidbody>(); }
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            manager->Simulate(kStep);
    }
    void DestroyAll()
    {
        for (GameObject* root : roots)
            DestroyObjectImmediate(root);
        roots.clear();
    }
};

bool SamePose(const physx::PxTransform& a, const physx::PxTransform& b) { return a.p == b.p && a.q == b.q; }

// The kind of scene joint across the spring and motor switches: revolute with neither or with
// the motor, six-axis with the spring alone.
TEST_F(HingeJointTest, TheSceneJointsKindFollowsSpringAndMotor)
{
    HingeJoint* hinge = Hinged("Hinge", Vector3f(0, 1, 0));
    hinge->SetAxis(Vector3f(0, 0, 1));
    EXPECT_EQ(hinge->GetPhysicsJoint()->getConcreteType(), kRevoluteType);

    // Both switches on from a set-up: a revolute joint with the motor driving.
    hinge->SetMotor(JointMotor{90.0f, 10.0f, 1});
    hinge->SetUseSpring(true);
    EXPECT_EQ(hinge->GetPhysicsJoint()->getConcreteType(), kD6Type) << "the spring alone is a six-axis joint";
    hinge->SetUseMotor(true);
    physx::PxRevoluteJoint* revolute = hinge->GetPhysicsJoint()->is<physx::PxRevoluteJoint>();
    ASSERT_NE(revolute, nullptr) << "the motor wins";
    EXPECT_TRUE(hinge->GetUseSpring());
    EXPECT_FALSE(hinge->GetSpringInEffect());
    EXPECT_TRUE(revolute->getRevoluteJointFlags().isSet(physx::PxRevoluteJointFlag::eDRIVE_ENABLED));
    EXPECT_TRUE(revolute->getRevoluteJointFlags().isSet(physx::PxRevoluteJointFlag::eDRIVE_FREESPIN));
    EXPECT_FLOAT_EQ(revolute->getDriveVelocity(), -1.5707964f) << "negated, in radians";
    EXPECT_EQ(revolute->getDriveForceLimit(), 10.0f);

    // A rebuild as a whole set-up gives the same kind.
    hinge->SetConnectedBody(0);
    EXPECT_EQ(hinge->GetPhysicsJoint()->getConcreteType(), kRevoluteType);

    // Motor off with the spring on: back to a six-axis joint, frames carried over, the twist free,
    // linear axes and swings locked, the spring as the twist drive.
    const physx::PxTransform frame0 = hinge->GetPhysicsJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    const physx::PxTransform frame1 = hinge->GetPhysicsJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1);
    hinge->SetSpring(JointSpring{20.0f, -2.0f, 270.0f});
    EXPECT_EQ(hinge->GetSpring().damper, 0.0f);
    EXPECT_EQ(hinge->GetSpring().targetPosition, 180.0f);
    hinge->SetUseMotor(false);
    physx::PxD6Joint* d6 = hinge->GetPhysicsJoint()->is<physx::PxD6Joint>();
    ASSERT_NE(d6, nullptr);
    EXPECT_TRUE(SamePose(d6->getLocalPose(physx::PxJointActorIndex::eACTOR0), frame0));
    EXPECT_TRUE(SamePose(d6->getLocalPose(physx::PxJointActorIndex::eACTOR1), frame1));
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(d6->getMotion(static_cast<physx::PxD6Axis::Enum>(axis)),
                  axis == physx::PxD6Axis::eTWIST ? physx::PxD6Motion::eFREE : physx::PxD6Motion::eLOCKED)
            << axis;
    const physx::PxD6JointDrive drive = d6->getDrive(physx::PxD6Drive::eTWIST);
    EXPECT_EQ(drive.stiffness, 20.0f);
    EXPECT_EQ(drive.damping, 0.0f);
    EXPECT_EQ(drive.forceLimit, 3.4028235e38f);
    EXPECT_EQ(drive.flags, physx::PxD6JointDriveFlags());
    // Half of minus 180 degrees about the twist axis: (sin, 0, 0, cos) of -pi / 2.
    const physx::PxQuat target = d6->getDrivePosition().q;
    EXPECT_FLOAT_EQ(target.x, -1.0f);
    EXPECT_NEAR(target.w, 0.0f, 1e-7f);

    // Motor on over the six-axis spring joint: a revolute joint on the same frames; off again:
    // six-axis.
    hinge->SetUseMotor(true);
    ASSERT_EQ(hinge->GetPhysicsJoint()->getConcreteType(), kRevoluteType);
    EXPECT_TRUE(SamePose(hinge->GetPhysicsJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0), frame0));
    EXPECT_TRUE(SamePose(hinge->GetPhysicsJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1), frame1));
    hinge->SetUseMotor(false);
    d6 = hinge->GetPhysicsJoint()->is<physx::PxD6Joint>();
    ASSERT_NE(d6, nullptr);

    // The motor's values on a six-axis joint change nothing there.
    hinge->SetMotor(JointMotor{30.0f, 5.0f, 0});
    EXPECT_EQ(hinge->GetMotor().targetVelocity, 30.0f);
    EXPECT_EQ(d6->getDrive(physx::PxD6Drive::eTWIST).stiffness, 20.0f);
    physx::PxVec3 linear, angular;
    d6->getDriveVelocity(linear, angular);
    EXPECT_EQ(angular, physx::PxVec3(0, 0, 0));

    // Spring off with the motor off: still six-axis, the twist drive zeroed.
    hinge->SetUseSpring(false);
    ASSERT_EQ(hinge->GetPhysicsJoint(), d6) << "both off: the joint keeps its kind";
    EXPECT_EQ(d6->getDrive(physx::PxD6Drive::eTWIST).stiffness, 0.0f);
    EXPECT_EQ(d6->getDrive(physx::PxD6Drive::eTWIST).damping, 0.0f);
    EXPECT_EQ(d6->getDrive(physx::PxD6Drive::eTWIST).forceLimit, 3.4028235e38f);

    // Motor on from there: revolute with the stored motor values.
    hinge->SetUseMotor(true);
    revolute = hinge->GetPhysicsJoint()->is<physx::PxRevoluteJoint>();
    ASSERT_NE(revolute, nullptr);
    EXPECT_FLOAT_EQ(revolute->getDriveVelocity(), -0.5235988f);
    EXPECT_FALSE(revolute->getRevoluteJointFlags().isSet(physx::PxRevoluteJointFlag::eDRIVE_FREESPIN));
    // Motor off, spring off: revolute stays, the drive flag cleared.
    hinge->SetUseMotor(false);
    ASSERT_EQ(hinge->GetPhysicsJoint(), revolute);
    EXPECT_FALSE(revolute->getRevoluteJointFlags().isSet(physx::PxRevoluteJointFlag::eDRIVE_ENABLED));
}

// The limit pair the scene gets, on both kinds.
TEST_F(HingeJointTest, LimitsReachTheSceneNegatedClampedAndWithTheirContactDistance)
{
    HingeJoint* hinge = Hinged("Hinge", Vector3f(0, 1, 0));
    physx::PxRevoluteJoint* revolute = hinge->GetPhysicsJoint()->is<physx::PxRevoluteJoint>();
    ASSERT_NE(revolute, nullptr);

    // Use limits after a set-up without them: the flag only, the pair as the joint held it.
    const physx::PxJointAngularLimitPair before = revolute->getLimit();
    hinge->SetUseLimits(true);
    EXPECT_TRUE(revolute->getRevoluteJointFlags().isSet(physx::PxRevoluteJointFlag::eLIMIT_ENABLED));
    EXPECT_EQ(revolute->getLimit().lower, before.lower);
    EXPECT_EQ(revolute->getLimit().upper, before.upper);

    struct Row
    {
        JointLimits set;
        float storedMin, storedMax;
        float lower, upper, contactDistance;
    };
    const Row rows[] = {
        // min 30 and max -30 are stored ascending; the scene gets lower -max, upper -min.
        {JointLimits{30.0f, -30.0f, 0.0f, 0.2f, 0.0f}, -30.0f, 30.0f, -0.5235988f, 0.5235988f, 0.2f},
        // Beyond ±177 reaches the scene as ±177 and stays stored.
        {JointLimits{-200.0f, 200.0f, 0.0f, 0.2f, 0.0f}, -200.0f, 200.0f, -3.0892329f, 3.0892329f, 0.2f},
        // Bounciness: the smallest contact distance whatever is given.
        {JointLimits{-10.0f, 40.0f, 0.5f, 0.2f, 30.0f}, -10.0f, 40.0f, -0.69813174f, 0.17453294f, 1e-5f},
        // One degree without bounciness: at least 0.2 radians.
        {JointLimits{-10.0f, 40.0f, 0.0f, 0.2f, 1.0f}, -10.0f, 40.0f, -0.69813174f, 0.17453294f, 0.2f},
        // Twenty degrees without bounciness: its own value in radians.
        {JointLimits{-40.0f, 40.0f, 0.0f, 0.2f, 20.0f}, -40.0f, 40.0f, -0.69813174f, 0.69813174f, 0.34906587f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.set.min);
        hinge->SetLimits(row.set);
        EXPECT_EQ(hinge->GetLimits().min, row.storedMin);
        EXPECT_EQ(hinge->GetLimits().max, row.storedMax);
        const physx::PxJointAngularLimitPair pair = revolute->getLimit();
        EXPECT_FLOAT_EQ(pair.lower, row.lower);
        EXPECT_FLOAT_EQ(pair.upper, row.upper);
        EXPECT_FLOAT_EQ(pair.contactDistance, row.contactDistance);
        EXPECT_EQ(pair.restitution, row.set.bounciness);
        EXPECT_EQ(pair.bounceThreshold, 0.2f);
        EXPECT_EQ(pair.stiffness, 0.0f);
    }

    // Equal ends: the revolute joint takes the pair; the six-axis joint locks its twist, and
    // frees it when the limits go off.
    hinge->SetLimits(JointLimits{15.0f, 15.0f, 0.0f, 0.2f, 0.0f});
    EXPECT_EQ(revolute->getLimit().lower, revolute->getLimit().upper);
    hinge->SetUseSpring(true);
    physx::PxD6Joint* d6 = hinge->GetPhysicsJoint()->is<physx::PxD6Joint>();
    ASSERT_NE(d6, nullptr);
    EXPECT_EQ(d6->getMotion(physx::PxD6Axis::eTWIST), physx::PxD6Motion::eLOCKED);
    EXPECT_FLOAT_EQ(d6->getTwistLimit().lower, -0.2617994f);
    hinge->SetLimits(JointLimits{-15.0f, 15.0f, 0.0f, 0.2f, 0.0f});
    EXPECT_EQ(d6->getMotion(physx::PxD6Axis::eTWIST), physx::PxD6Motion::eLIMITED);
    hinge->SetUseLimits(false);
    EXPECT_EQ(d6->getMotion(physx::PxD6Axis::eTWIST), physx::PxD6Motion::eFREE);
}

// Angle and speed against SciPy's rotations: random set-up poses, random later poses and angular
// velocities of both bodies (connected or world), a turn of half a revolution about the axis.
TEST_F(HingeJointTest, AngleAndSpeedMatchAnIndependentModel)
{
    std::mt19937 random(318);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto randomRotation = [&] {
        Quaternionf q(unit(random), unit(random), unit(random), unit(random));
        return Normalize(q);
    };
    const Vector3f axis(0.3f, -1.2f, 0.5f); // not normalised: used as stored
    for (bool connected : {true, false})
    {
        SCOPED_TRACE(connected);
        const Quaternionf qo0 = randomRotation(), qc0 = randomRotation();
        HingeJoint* hinge = Hinged("Own", Vector3f(0, 1, 0), qo0);
        Rigidbody* other = connected ? Body("Other", Vector3f(2, 1, 0), qc0) : nullptr;
        hinge->SetAxis(axis);
        if (other != nullptr)
            hinge->SetConnectedBody(other->GetInstanceID());
        EXPECT_NEAR(hinge->GetAngle(), 0.0f, 1e-4f) << "right after set-up";
        physx::PxRigidDynamic* ownActor = BodyOf(*hinge).GetActor();
        physx::PxRigidDynamic* otherActor = other != nullptr ? other->GetActor() : nullptr;

        std::ostringstream arguments;
        arguments.precision(9);
        arguments << axis.x << " " << axis.y << " " << axis.z;
        std::vector<float> angles, speeds;
        for (int i = 0; i < 12; ++i)
        {
            Quaternionf qo = randomRotation();
            Quaternionf qc = connected ? randomRotation() : Quaternionf(0, 0, 0, 1);
            if (i == 0)
            {
                // Half a turn of the own body about its axis in the world, the other one still.
                const Vector3f worldAxis = Normalize(RotateVectorByQuat(qo0, axis));
                qo = Quaternionf(worldAxis.x, worldAxis.y, worldAxis.z, 0.0f) * qo0;
                qc = connected ? qc0 : qc;
            }
            const Vector3f wo(unit(random) * 3, unit(random) * 3, unit(random) * 3);
            const Vector3f wc = connected ? Vector3f(unit(random) * 3, unit(random) * 3, unit(random) * 3) : Vector3f(0, 0, 0);
            ownActor->setGlobalPose(physx::PxTransform(physx::PxVec3(0, 1, 0), physx::PxQuat(qo.x, qo.y, qo.z, qo.w)));
            ownActor->setAngularVelocity(physx::PxVec3(wo.x, wo.y, wo.z));
            if (otherActor != nullptr)
            {
                otherActor->setGlobalPose(physx::PxTransform(physx::PxVec3(2, 1, 0), physx::PxQuat(qc.x, qc.y, qc.z, qc.w)));
                otherActor->setAngularVelocity(physx::PxVec3(wc.x, wc.y, wc.z));
            }
            angles.push_back(hinge->GetAngle());
            speeds.push_back(hinge->GetVelocity());
            for (const Quaternionf& q : {qo0, connected ? qc0 : Quaternionf(0, 0, 0, 1), qo, qc})
                arguments << " " << q.x << " " << q.y << " " << q.z << " " << q.w;
            for (const Vector3f& w : {wo, wc})
                arguments << " " << w.x << " " << w.y << " " << w.z;
        }
        std::istringstream expected(
            test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_JOINT_REFERENCE_SCRIPT + " readback " + arguments.str()));
        for (size_t i = 0; i < angles.size(); ++i)
        {
            double angle = 0, speed = 0;
            ASSERT_TRUE(expected >> angle >> speed);
            // Half a turn may come out as +180 in one and -180 in the other: compare on the circle.
            EXPECT_NEAR(std::remainder(double(angles[i]) - angle, 360.0), 0.0, 2e-3) << i << ": " << angles[i] << " against " << angle;
            EXPECT_NEAR(speeds[i], speed, 2e-3 * std::max(1.0, std::fabs(speed))) << i;
            EXPECT_GT(angles[i], -180.0f);
            EXPECT_LE(angles[i], 180.0f);
        }
        EXPECT_NEAR(std::fabs(angles[0]), 180.0f, 1e-3f) << "half a turn reads 180";
        DestroyAll();
    }
}

// Without a scene joint both read-backs answer 0.
TEST_F(HingeJointTest, ReadBacksWithoutASceneJointAreZero)
{
    HingeJoint* hinge = Hinged("Hinge", Vector3f(0, 1, 0));
    BodyOf(*hinge).GetActor()->setAngularVelocity(physx::PxVec3(1, 0, 0));
    EXPECT_NE(hinge->GetVelocity(), 0.0f);
    hinge->GetGameObject().SetActive(false);
    EXPECT_EQ(hinge->GetPhysicsJoint(), nullptr);
    EXPECT_EQ(hinge->GetAngle(), 0.0f);
    EXPECT_EQ(hinge->GetVelocity(), 0.0f);
}

// The kind switch keeps the reference rotation: after turning the body, switching the spring on
// reads the same angle as before.
TEST_F(HingeJointTest, TheKindSwitchKeepsTheReferenceRotation)
{
    HingeJoint* hinge = Hinged("Hinge", Vector3f(0, 1, 0));
    hinge->SetAxis(Vector3f(0, 0, 1));
    const Quaternionf reference = hinge->GetReferenceRotation();
    // 60 degrees about Z, in the transform too (a rebuild takes the body's pose from there).
    hinge->GetGameObject().QueryTransform()->SetRotation(Quaternionf(0, 0, 0.5f, 0.8660254f));
    BodyOf(*hinge).GetActor()->setGlobalPose(physx::PxTransform(physx::PxVec3(0, 1, 0), physx::PxQuat(0, 0, 0.5f, 0.8660254f)));
    EXPECT_NEAR(hinge->GetAngle(), 60.0f, 1e-3f);
    hinge->SetUseSpring(true);
    ASSERT_EQ(hinge->GetPhysicsJoint()->getConcreteType(), kD6Type);
    EXPECT_EQ(hinge->GetReferenceRotation(), reference);
    EXPECT_NEAR(hinge->GetAngle(), 60.0f, 1e-3f);
}

// A motor under a force limit: the speed grows as torque over inertia (t F / I, the ball's
// inertia 0.4 m r^2 about its centre) and holds at the target (read back within 1%).
TEST_F(HingeJointTest, AMotorReachesItsTargetSpeedUnderItsForceLimit)
{
    const float mass = 1.0f, radius = 0.1f, force = 0.01f, target = 90.0f;
    HingeJoint* hinge = Hinged("Motor", Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), mass, radius);
    hinge->SetAxis(Vector3f(0, 0, 1));
    hinge->SetMotor(JointMotor{target, force, 0});
    hinge->SetUseMotor(true);
    const double inertia = 0.4 * mass * radius * radius;
    Run(40);
    const double accelerating = 40 * kStep * force / inertia * 180.0 / M_PI;
    EXPECT_NEAR(hinge->GetVelocity(), accelerating, 0.02 * accelerating) << "limited by the force";
    Run(400);
    EXPECT_NEAR(hinge->GetVelocity(), target, 0.01 * target);
    EXPECT_NEAR(BodyOf(*hinge).GetActor()->getAngularVelocity().z, target * M_PI / 180.0, 0.01 * target * M_PI / 180.0)
        << "the body turns positively about the axis";
}

// A spring: lightly damped it oscillates with NumPy's damped period 2 pi / sqrt(k / I - (c / 2I)^2)
// about its target (2%); heavily damped it settles on the target angle.
TEST_F(HingeJointTest, ASpringOscillatesAboutAndSettlesOnItsTarget)
{
    const float mass = 1.0f, radius = 0.5f;
    const double inertia = 0.4 * mass * radius * radius;
    struct Row
    {
        float spring, damper, target;
    };
    for (const Row& row : {Row{1.0f, 0.02f, 40.0f}, Row{4.0f, 1.0f, -60.0f}})
    {
        SCOPED_TRACE(row.damper);
        HingeJoint* hinge = Hinged("Spring", Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), mass, radius);
        hinge->SetAxis(Vector3f(0, 0, 1));
        hinge->SetSpring(JointSpring{row.spring, row.damper, row.target});
        hinge->SetUseSpring(true);
        std::vector<double> turns;
        float last = 0.0f;
        for (int i = 0; i < 2000; ++i)
        {
            manager->Simulate(kStep);
            const float speed = hinge->GetVelocity();
            if (i > 0 && last > 0 && speed <= 0)
                turns.push_back((i + last / (last - speed)) * kStep);
            last = speed;
        }
        if (row.damper < 0.1f)
        {
            char command[256];
            std::snprintf(command, sizeof(command), "/usr/bin/python3 %s damped %.9g %.9g %.9g", MORIX_JOINT_REFERENCE_SCRIPT, row.spring,
                          row.damper, inertia);
            const double expected = std::stod(test::CommandOutput(command));
            ASSERT_GE(turns.size(), 3u);
            const double period = (turns.back() - turns.front()) / (turns.size() - 1);
            EXPECT_NEAR(period, expected, 0.02 * expected);
        }
        else
            EXPECT_NEAR(hinge->GetAngle(), row.target, 0.5f);
        DestroyAll();
    }
}

// An arm held out level falls under gravity onto the limit it turns towards and rests there:
// from +X it turns negatively (onto min -30), from -X positively (onto max 45).
TEST_F(HingeJointTest, ALimitStopsTheFallAtItsAngle)
{
    struct Row
    {
        float side, expected;
    };
    for (const Row& row : {Row{1.0f, -30.0f}, Row{-1.0f, 45.0f}})
    {
        SCOPED_TRACE(row.side);
        const Vector3f pivot(0, 3, 0);
        HingeJoint* hinge = Hinged("Arm", pivot + Vector3f(row.side, 0, 0), Quaternionf(0, 0, 0, 1), 1.0f, 0.1f, true);
        hinge->SetAxis(Vector3f(0, 0, 1));
        hinge->SetAnchor(Vector3f(-row.side, 0, 0));
        hinge->SetLimits(JointLimits{-30.0f, 45.0f, 0.0f, 0.2f, 0.0f});
        hinge->SetUseLimits(true);
        float furthest = 0.0f;
        for (int i = 0; i < 600; ++i)
        {
            manager->Simulate(kStep);
            furthest = row.side > 0 ? std::min(furthest, hinge->GetAngle()) : std::max(furthest, hinge->GetAngle());
        }
        EXPECT_NEAR(hinge->GetAngle(), row.expected, 1.0f);
        EXPECT_NEAR(furthest, row.expected, 2.0f) << "it does not pass the limit on the way";
        const Vector3f p = hinge->GetGameObject().QueryTransform()->GetPosition();
        const float radians = row.expected * 3.14159265f / 180.0f;
        EXPECT_NEAR(p.x, pivot.x + row.side * std::cos(radians), 0.02f);
        EXPECT_NEAR(p.y, pivot.y + row.side * std::sin(radians), 0.02f);
        DestroyAll();
    }
}

// A pendulum on a hinge about Z: the period of the closed form 4 sqrt(I / (m g L)) K(sin^2(a / 2))
// (SciPy's elliptic integral) and of ODE's hinge pendulum on the same ball and step, within 1%.
TEST_F(HingeJointTest, APendulumSwingsWithItsPeriod)
{
    const float length = 1.0f, amplitude = 0.5f, mass = 2.0f, radius = 0.1f;
    const Vector3f pivot(0, 3, 0);
    const Vector3f start = pivot + Vector3f(std::sin(amplitude), -std::cos(amplitude), 0) * length;
    HingeJoint* hinge = Hinged("Ball", start, Quaternionf(0, 0, 0, 1), mass, radius, true);
    hinge->SetAxis(Vector3f(0, 0, 1));
    hinge->SetAnchor(pivot - start);
    Rigidbody& body = BodyOf(*hinge);

    dInitODE();
    dWorldID world = dWorldCreate();
    dWorldSetGravity(world, 0, -9.81, 0);
    dBodyID peer = dBodyCreate(world);
    dMass peerMass;
    dMassSetSphereTotal(&peerMass, mass, radius);
    dBodySetMass(peer, &peerMass);
    dBodySetPosition(peer, start.x, start.y, start.z);
    dJointID joint = dJointCreateHinge(world, nullptr);
    dJointAttach(joint, peer, nullptr);
    dJointSetHingeAnchor(joint, pivot.x, pivot.y, pivot.z);
    dJointSetHingeAxis(joint, 0, 0, 1);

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
