// The configurable and fixed joints on the real engine: the D6 block as the scene joint holds it
// after each setter (clamps, locks for zero limits, contact distances, the cone, the twist
// range, drive modes, projection, targets), and bodies that swing, slide, drive, hold and break
// through whole simulation steps, the break reaching scripts as "OnJointBreak".

#include "Modules/Physics/Joints/ConfigurableJoint.h"

#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Joints/FixedJoint.h"
#include "Modules/Physics/Simulation/PhysicsSimulation.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Modules/Physics/Tests/Fixtures/PendulumPeriods.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kStep = 0.02f;
// The pendulum's step: the 1% of its period is about one step of 0.02 s.
constexpr float kFineStep = 0.005f;

class ConfigurableJointTest : public test::ColliderTest
{
protected:
    void SetUp() override
    {
        test::ColliderTest::SetUp();
        test::TakeScriptLog();
    }
    void TearDown() override
    {
        test::ColliderTest::TearDown();
        ClearTriggerPairs();
    }
    // A ball of the mass and radius at the position, held by a joint to the world.
    template<class T>
    T* Held(const char* name, const Vector3f& position, float mass = 1.0f, float radius = 0.1f, const char* script = nullptr)
    {
        GameObject* node = Node(name);
        Place(*node, position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        if (script != nullptr)
            test::AddScriptComponent(scripts, node, test::ScriptClass(script));
        Add<SphereCollider>(*node)->SetRadius(radius);
        Rigidbody* body = Add<Rigidbody>(*node);
        body->SetMass(mass);
        body->SetAngularDrag(0.0f);
        return Add<T>(*node);
    }
    static physx::PxD6Joint& Scene(ConfigurableJoint& joint) { return *joint.GetPhysicsJoint()->is<physx::PxD6Joint>(); }
    static Rigidbody& BodyOf(Joint& joint) { return *joint.GetGameObject().QueryComponent<Rigidbody>(); }
    test::TestObjects scripts;
};

// The six-axis joint's motions, limits and drives after each setter, one setter at a time.
TEST_F(ConfigurableJointTest, TheD6BlockFollowsTheSetters)
{
    namespace PxD6Axis = physx::PxD6Axis;
    namespace PxD6Motion = physx::PxD6Motion;
    ConfigurableJoint* joint = Held<ConfigurableJoint>("Joint", Vector3f(0, 0, 0));
    physx::PxD6Joint& d6 = Scene(*joint);
    EXPECT_EQ(d6.getConcreteType(), 261);
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(d6.getMotion(static_cast<PxD6Axis::Enum>(axis)), PxD6Motion::eFREE) << axis;

    // A limited linear axis with limit 0 locks; 0.0005 is stored as 0.001 and stays limited.
    joint->SetXMotion(kJointMotionLimited);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eX), PxD6Motion::eLOCKED);
    joint->SetLinearLimit(SoftJointLimit{0.0005f, 0.0f, 0.0f});
    EXPECT_EQ(joint->GetLinearLimit().limit, 0.001f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eX), PxD6Motion::eLIMITED);
    EXPECT_EQ(d6.getLinearLimit().value, 0.001f);

    struct ContactRow
    {
        float bounciness, contactDistance, expected;
    };
    for (const ContactRow& row : {ContactRow{0.5f, 0.3f, 1e-5f}, ContactRow{0.0f, 0.05f, 0.2f}, ContactRow{0.0f, 0.5f, 0.5f}})
    {
        joint->SetLinearLimitSpring(SoftJointLimitSpring{40.0f, -3.0f});
        joint->SetLinearLimit(SoftJointLimit{1.0f, row.bounciness, row.contactDistance});
        const physx::PxJointLinearLimit limit = d6.getLinearLimit();
        EXPECT_EQ(limit.contactDistance, row.expected) << row.bounciness << " " << row.contactDistance;
        EXPECT_EQ(limit.restitution, row.bounciness);
        EXPECT_EQ(limit.stiffness, 40.0f);
        EXPECT_EQ(limit.damping, 0.0f) << "a negative damper is stored as 0";
        EXPECT_EQ(limit.bounceThreshold, 0.0f);
    }

    // Y limit 0 and Z limit 30 with both limited: the cone is (pi / 2, 30 degrees), swing 1 locked.
    joint->SetAngularYMotion(kJointMotionLimited);
    joint->SetAngularZMotion(kJointMotionLimited);
    joint->SetAngularYLimit(SoftJointLimit{0.0f, 0.0f, 0.0f});
    joint->SetAngularZLimit(SoftJointLimit{30.0f, 0.0f, 0.0f});
    EXPECT_EQ(d6.getSwingLimit().yAngle, 1.5707964f);
    EXPECT_EQ(d6.getSwingLimit().zAngle, 0.5235988f);
    EXPECT_EQ(d6.getSwingLimit().bounceThreshold, 0.5f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eSWING1), PxD6Motion::eLOCKED);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eSWING2), PxD6Motion::eLIMITED);
    struct SwingRow
    {
        float set, stored;
    };
    for (const SwingRow& row : {SwingRow{2.0f, 3.0f}, SwingRow{200.0f, 177.0f}, SwingRow{0.0f, 0.0f}, SwingRow{45.0f, 45.0f}})
    {
        joint->SetAngularYLimit(SoftJointLimit{row.set, 0.0f, 0.0f});
        EXPECT_EQ(joint->GetAngularYLimit().limit, row.stored) << row.set;
    }

    // Low 50 over high 20 gives 20; high 10 then stays 20; twist ±20 with a low contact distance
    // of 30 degrees takes the smaller of the range and that distance.
    joint->SetAngularXMotion(kJointMotionLimited);
    joint->SetHighAngularXLimit(SoftJointLimit{20.0f, 0.0f, 0.0f});
    joint->SetLowAngularXLimit(SoftJointLimit{50.0f, 0.0f, 0.0f});
    EXPECT_EQ(joint->GetLowAngularXLimit().limit, 20.0f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED) << "equal low and high limits lock the twist";
    joint->SetHighAngularXLimit(SoftJointLimit{10.0f, 0.0f, 0.0f});
    EXPECT_EQ(joint->GetHighAngularXLimit().limit, 20.0f);
    joint->SetLowAngularXLimit(SoftJointLimit{-20.0f, 0.0f, 30.0f});
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLIMITED);
    EXPECT_FLOAT_EQ(d6.getTwistLimit().lower, -0.34906585f);
    EXPECT_FLOAT_EQ(d6.getTwistLimit().upper, 0.34906585f);
    EXPECT_FLOAT_EQ(d6.getTwistLimit().contactDistance, 0.5235988f);

    // Rotation drive mode 1 sets the slerp drive only; back to 0 sets twist and swing and leaves
    // the slerp drive as the joint holds it.
    joint->SetAngularXDrive(JointDrive{10.0f, 1.0f, 5.0f});
    EXPECT_EQ(d6.getDrive(physx::PxD6Drive::eTWIST).stiffness, 10.0f);
    joint->SetRotationDriveMode(kRotationDriveSlerp);
    joint->SetSlerpDrive(JointDrive{30.0f, 3.0f, 7.0f});
    joint->SetAngularXDrive(JointDrive{20.0f, 2.0f, 5.0f});
    EXPECT_EQ(d6.getDrive(physx::PxD6Drive::eSLERP).stiffness, 30.0f);
    EXPECT_EQ(d6.getDrive(physx::PxD6Drive::eTWIST).stiffness, 10.0f) << "out of mode: not pushed";
    joint->SetRotationDriveMode(kRotationDriveXAndYZ);
    joint->SetSlerpDrive(JointDrive{50.0f, 3.0f, 7.0f});
    EXPECT_EQ(d6.getDrive(physx::PxD6Drive::eTWIST).stiffness, 20.0f);
    EXPECT_EQ(d6.getDrive(physx::PxD6Drive::eSLERP).stiffness, 30.0f);
    EXPECT_FALSE(d6.getDrive(physx::PxD6Drive::eSLERP).flags.isSet(physx::PxD6JointDriveFlag::eACCELERATION));

    // A drive keeps the largest float from Reset; a setter stores one step below it.
    EXPECT_EQ(joint->GetXDrive().maximumForce, 3.4028235e38f);
    joint->SetXDrive(JointDrive{1.0f, 1.0f, 3.4028235e38f});
    EXPECT_EQ(joint->GetXDrive().maximumForce, 3.4028233e38f);

    // Projection: mode 1 on, mode 2 off; the angle goes over in radians.
    joint->SetProjectionMode(kJointProjectionPositionAndRotation);
    EXPECT_TRUE(d6.getConstraintFlags().isSet(physx::PxConstraintFlag::ePROJECTION));
    joint->SetProjectionMode(static_cast<JointProjectionMode>(2));
    EXPECT_FALSE(d6.getConstraintFlags().isSet(physx::PxConstraintFlag::ePROJECTION));
    joint->SetProjectionAngle(200.0f);
    EXPECT_EQ(joint->GetProjectionAngle(), 180.0f);
    EXPECT_FLOAT_EQ(d6.getProjectionAngularTolerance(), 3.1415927f);
    EXPECT_FLOAT_EQ(d6.getProjectionLinearTolerance(), 0.1f);

    // Targets go alone: a non-finite rotation is the identity, the position replaces only the
    // position.
    joint->SetTargetRotation(Quaternionf(0.0f, std::nanf(""), 0.0f, 1.0f));
    EXPECT_EQ(joint->GetTargetRotation(), Quaternionf(0, 0, 0, 1));
    joint->SetTargetRotation(Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    joint->SetTargetPosition(Vector3f(1, 2, 3));
    joint->SetTargetAngularVelocity(Vector3f(0, 0, 4));
    joint->SetTargetVelocity(Vector3f(5, 0, 0));
    EXPECT_EQ(d6.getDrivePosition().p, physx::PxVec3(1, 2, 3));
    EXPECT_FLOAT_EQ(d6.getDrivePosition().q.z, 0.70710677f);
    physx::PxVec3 linear, angular;
    d6.getDriveVelocity(linear, angular);
    EXPECT_EQ(linear, physx::PxVec3(5, 0, 0));
    EXPECT_EQ(angular, physx::PxVec3(0, 0, 4));
}

// World-space axes ignore the body's rotation: frame 0's X axis in world space is m_Axis.
TEST_F(ConfigurableJointTest, WorldSpaceAxesIgnoreTheBodysRotation)
{
    ConfigurableJoint* joint = Held<ConfigurableJoint>("Joint", Vector3f(0, 0, 0));
    Transform& transform = *joint->GetGameObject().QueryTransform();
    transform.SetRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f));
    for (bool worldSpace : {false, true})
    {
        joint->SetConfiguredInWorldSpace(worldSpace);
        joint->SetAxis(Vector3f(0, 0, 1));
        const physx::PxTransform frame0 = joint->GetPhysicsJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0);
        // Frame 0's X axis in the body, then turned into the world by the body's rotation.
        const Quaternionf r = transform.GetRotation();
        const physx::PxVec3 world = physx::PxQuat(r.x, r.y, r.z, r.w).rotate(frame0.q.rotate(physx::PxVec3(1, 0, 0)));
        EXPECT_NEAR(world.x, worldSpace ? 0.0f : 0.70710677f, 1e-6f) << worldSpace;
        EXPECT_NEAR(world.z, worldSpace ? 1.0f : 0.70710677f, 1e-6f) << worldSpace;
    }
}

// A pendulum: linear axes locked, twist free about world Z, swings locked; a 2 kg ball of radius
// 0.1 on an arm swings with the period of the closed form 4 sqrt(I / (m g L)) K(sin^2(a / 2)),
// I = 0.4 m r^2 + m L^2 (SciPy's complete elliptic integral), and with the period of ODE's hinge
// pendulum on the same ball and step, each within 1%; the arm keeps its length.
TEST_F(ConfigurableJointTest, APendulumOnAFreeTwistSwingsWithItsPeriod)
{
    const float length = 1.0f, amplitude = 0.5f, mass = 2.0f, radius = 0.1f;
    const Vector3f pivot(0, 3, 0);
    const Vector3f start = pivot + Vector3f(std::sin(amplitude), -std::cos(amplitude), 0) * length;
    ConfigurableJoint* joint = Held<ConfigurableJoint>("Ball", start, mass, radius);
    joint->SetXMotion(kJointMotionLocked);
    joint->SetYMotion(kJointMotionLocked);
    joint->SetZMotion(kJointMotionLocked);
    joint->SetAngularYMotion(kJointMotionLocked);
    joint->SetAngularZMotion(kJointMotionLocked);
    joint->SetAxis(Vector3f(0, 0, 1));
    joint->SetAnchor(pivot - start);
    Rigidbody& body = BodyOf(*joint);

    dInitODE();
    dWorldID world = dWorldCreate();
    dWorldSetGravity(world, 0, -9.81, 0);
    dBodyID peer = dBodyCreate(world);
    dMass peerMass;
    dMassSetSphereTotal(&peerMass, mass, radius);
    dBodySetMass(peer, &peerMass);
    dBodySetPosition(peer, start.x, start.y, start.z);
    dJointID hinge = dJointCreateHinge(world, nullptr);
    dJointAttach(hinge, peer, nullptr);
    dJointSetHingeAnchor(hinge, pivot.x, pivot.y, pivot.z);
    dJointSetHingeAxis(hinge, 0, 0, 1);

    float maxStretch = 0.0f;
    const test::PendulumPeriods periods = test::MeasurePendulumPeriods(
        1600, kFineStep,
        [&] {
            manager->Simulate(kFineStep);
            dWorldStep(world, kFineStep);
            const Vector3f p = body.GetGameObject().QueryTransform()->GetPosition();
            maxStretch = std::max(maxStretch, std::fabs(Magnitude(p - pivot) - length));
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
    EXPECT_LT(maxStretch, 1e-2f);
}

// A slider along X limited to 0.5 stops a body pushed at 2 m/s there (the other axes locked); a
// limit of 0 on the limited axis locks it.
TEST_F(ConfigurableJointTest, ALimitedSliderStopsAtItsLimit)
{
    struct Row
    {
        float limit;
        float expectedX;
    };
    for (const Row& row : {Row{0.5f, 0.5f}, Row{0.0f, 0.0f}})
    {
        SCOPED_TRACE(row.limit);
        ConfigurableJoint* joint = Held<ConfigurableJoint>("Slider", Vector3f(0, 1, 0));
        BodyOf(*joint).SetUseGravity(false);
        joint->SetYMotion(kJointMotionLocked);
        joint->SetZMotion(kJointMotionLocked);
        joint->SetAngularXMotion(kJointMotionLocked);
        joint->SetAngularYMotion(kJointMotionLocked);
        joint->SetAngularZMotion(kJointMotionLocked);
        joint->SetXMotion(kJointMotionLimited);
        joint->SetLinearLimit(SoftJointLimit{row.limit, 0.0f, 0.0f});
        BodyOf(*joint).GetActor()->setLinearVelocity(physx::PxVec3(2, 0, 0));
        for (int i = 0; i < 60; ++i)
            manager->Simulate(kStep);
        const Vector3f p = joint->GetGameObject().QueryTransform()->GetPosition();
        EXPECT_NEAR(p.x, row.expectedX, 0.02f);
        EXPECT_NEAR(p.y, 1.0f, 1e-3f);
        for (GameObject* root : roots)
            DestroyObjectImmediate(root);
        roots.clear();
    }
}

// A position drive on X (the body is actor 0 and the world actor 1, so the world's frame is
// driven to the target in the body's frame) settles the body at start - target.
TEST_F(ConfigurableJointTest, APositionDriveSettlesOnItsTarget)
{
    ConfigurableJoint* joint = Held<ConfigurableJoint>("Driven", Vector3f(0, 1, 0));
    BodyOf(*joint).SetUseGravity(false);
    joint->SetYMotion(kJointMotionLocked);
    joint->SetZMotion(kJointMotionLocked);
    joint->SetAngularXMotion(kJointMotionLocked);
    joint->SetAngularYMotion(kJointMotionLocked);
    joint->SetAngularZMotion(kJointMotionLocked);
    joint->SetXDrive(JointDrive{200.0f, 30.0f, 1000.0f});
    joint->SetTargetPosition(Vector3f(0.4f, 0, 0));
    for (int i = 0; i < 300; ++i)
        manager->Simulate(kStep);
    EXPECT_NEAR(joint->GetGameObject().QueryTransform()->GetPosition().x, -0.4f, 1e-3f);
}

// A fixed joint to the world holds a body under gravity where it was built; with a connected
// body, both fall together keeping their offset.
TEST_F(ConfigurableJointTest, AFixedJointHoldsItsBody)
{
    FixedJoint* toWorld = Held<FixedJoint>("Held", Vector3f(0, 2, 0), 5.0f);
    FixedJoint* pair = Held<FixedJoint>("Pair", Vector3f(4, 2, 0), 1.0f);
    GameObject* partnerNode = Node("Partner");
    Place(*partnerNode, Vector3f(5, 2.5f, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    Add<SphereCollider>(*partnerNode)->SetRadius(0.1f);
    Rigidbody* partner = Add<Rigidbody>(*partnerNode);
    pair->SetConnectedBody(partner->GetInstanceID());
    for (int i = 0; i < 100; ++i)
        manager->Simulate(kStep);
    const Vector3f held = toWorld->GetGameObject().QueryTransform()->GetPosition();
    EXPECT_NEAR(held.x, 0.0f, 1e-3f);
    EXPECT_NEAR(held.y, 2.0f, 1e-3f);
    const Vector3f a = pair->GetGameObject().QueryTransform()->GetPosition();
    const Vector3f b = partnerNode->QueryTransform()->GetPosition();
    EXPECT_LT(a.y, 1.0f) << "the pair falls";
    EXPECT_NEAR(b.x - a.x, 1.0f, 1e-2f);
    EXPECT_NEAR(b.y - a.y, 0.5f, 1e-2f);
}

// A 10 kg body hung on a fixed joint of break force 50 breaks at the first step: the game
// object hears "OnJointBreak" with the force's length (m g = 98.1 N), then the joint is gone
// and the body falls. A break force of 200 holds.
TEST_F(ConfigurableJointTest, ABrokenJointTellsScriptsAndIsDestroyed)
{
    struct Row
    {
        float breakForce;
        bool breaks;
    };
    // The scripting manager matches the message's float to the script's parameter.
    test::ScopedScriptingManager scripting;
    for (const Row& row : {Row{50.0f, true}, Row{200.0f, false}})
    {
        SCOPED_TRACE(row.breakForce);
        FixedJoint* joint = Held<FixedJoint>("Load", Vector3f(0, 2, 0), 10.0f, 0.2f, "JointBreakLogScript");
        joint->SetBreakForce(row.breakForce);
        const InstanceID id = joint->GetInstanceID();
        GameObject& node = joint->GetGameObject();
        std::string log;
        for (int i = 0; i < 10; ++i)
        {
            manager->Simulate(kStep);
            log += test::TakeScriptLog();
        }
        EXPECT_TRUE(GetPendingJointBreaks().empty());
        if (row.breaks)
        {
            EXPECT_EQ(log, "Load.break 98.1");
            EXPECT_EQ(DereferenceInstanceID(id), nullptr) << "the joint is destroyed";
            EXPECT_LT(node.QueryTransform()->GetPosition().y, 1.9f) << "free, it falls";
        }
        else
        {
            EXPECT_EQ(log, "");
            EXPECT_NE(DereferenceInstanceID(id), nullptr);
            EXPECT_NEAR(node.QueryTransform()->GetPosition().y, 2.0f, 1e-3f);
        }
        for (GameObject* root : roots)
            DestroyObjectImmediate(root);
        roots.clear();
    }
}
// "OnJointBreak" runs with immediate destruction refused: a script destroying itself at once is
// told so and stays; the joint is destroyed after the message all the same.
TEST_F(ConfigurableJointTest, OnJointBreakRefusesImmediateDestruction)
{
    test::ScopedScriptingManager scripting;
    FixedJoint* joint = Held<FixedJoint>("Load", Vector3f(0, 2, 0), 10.0f, 0.2f, "DestroyInJointBreakScript");
    joint->SetBreakForce(1.0f);
    const InstanceID id = joint->GetInstanceID();
    GameObject& node = joint->GetGameObject();
    const int componentsBefore = node.GetComponentCount();
    test::LogCapture capture;
    manager->Simulate(kStep);
    EXPECT_EQ(test::TakeScriptLog(), "Load.break");
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_NE(capture.Messages()[0].find("Destroying components immediately is not permitted"), std::string::npos);
    EXPECT_EQ(DereferenceInstanceID(id), nullptr);
    EXPECT_EQ(node.GetComponentCount(), componentsBefore - 1) << "only the joint went";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
