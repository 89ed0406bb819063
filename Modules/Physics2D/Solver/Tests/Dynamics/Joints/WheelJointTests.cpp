// The wheel joint: which impulses a step warm-starts, the position correction against the
// set-up's mass, a negative motor maximum, the joint angle, its dump, and a sprung, driven wheel
// beside Box2D 2.4.1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Modules/Physics2D/Solver/Dynamics/Joints/WheelJoint.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/Joints/SolverPair.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TwoWorlds.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::PeerLimits;
using test::Piece;
using test::SolverPair;
using test::TestWorld;
using test::TwoWorlds;

// A wheel hung from a chassis at the origin on a vertical axis through its centre.
struct Suspension
{
    // The chassis is static, so in the solver arrays only the wheel can move, and then only if its
    // type is dynamic. The two angles turn the bodies about their own origins before the joint is
    // defined. The wheel's centre stays at (0, -1) whatever its angle.
    explicit Suspension(b2BodyType wheelType = b2_dynamicBody, float chassisAngle = 0.0f, float wheelAngle = 0.0f)
    {
        chassis = world.Body(b2_staticBody);
        chassis->SetTransform(b2Vec2(0.0f, 0.0f), chassisAngle);
        wheel = world.Body(wheelType, b2Vec2(0.0f, -1.0f));
        wheel->SetTransform(b2Vec2(0.0f, -1.0f), wheelAngle);
        TestWorld::Attach(wheel, test::Circle(0.5f));
        // Runs after both transforms are set, because it turns the world anchor and axis into the
        // bodies' local frames. With the default angles that gives (0, -1) on the chassis and (0,
        // 0) on the wheel.
        def.Initialize(chassis, wheel, b2Vec2(0.0f, -1.0f), b2Vec2(0.0f, 1.0f));
    }
    // Reads the definition at the moment of the call, so a test makes its changes to def first.
    b2WheelJoint* Create() { return static_cast<b2WheelJoint*>(world->CreateJoint(&def)); }
    TestWorld world;
    b2Body* chassis;
    b2Body* wheel;
    b2WheelJointDef def;
};

TEST(Physics2DWheelJoint, WarmStartsOnlyWithASpringOrAMotor)
{
    struct Row
    {
        const char* name;
        float frequencyHz;
        bool motor;
        bool warmStarting;
        // The impulses after the set-up: line, spring, motor.
        float impulse, spring, motorImpulse;
    };
    // Stored impulses go in as 1, 2 and 3, so each expected number shows which one was kept.
    // Without spring and motor even the line impulse is dropped, although the step asks for warm
    // starting. With the spring alone, the motor's 3 is cleared and the other two stay.
    const Row rows[] = {
        {"neither spring nor motor", 0.0f, false, true, 0.0f, 0.0f, 0.0f}, {"spring, motor off", 4.0f, false, true, 1.0f, 2.0f, 0.0f},
        {"motor, no spring", 0.0f, true, true, 1.0f, 0.0f, 3.0f},          {"both", 4.0f, true, true, 1.0f, 2.0f, 3.0f},
        {"both, warm starting off", 4.0f, true, false, 0.0f, 0.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        Suspension suspension;
        suspension.def.frequencyHz = row.frequencyHz;
        suspension.def.dampingRatio = 0.7f;
        suspension.def.enableMotor = row.motor;
        suspension.def.maxMotorTorque = 10.0f;
        b2WheelJoint* joint = suspension.Create();
        joint->m_impulse = 1.0f;
        joint->m_springImpulse = 2.0f;
        joint->m_motorImpulse = 3.0f;
        // The pair's step has a time-step ratio of 1, so an impulse that is kept comes through
        // unscaled and can be compared exactly.
        SolverPair pair(suspension.chassis, suspension.wheel, 1.0f / 60.0f, row.warmStarting);
        joint->InitVelocityConstraints(pair.data);
        EXPECT_EQ(joint->m_impulse, row.impulse) << row.name;
        EXPECT_EQ(joint->m_springImpulse, row.spring) << row.name;
        EXPECT_EQ(joint->m_motorImpulse, row.motorImpulse) << row.name;
    }
}

TEST(Physics2DWheelJoint, PositionCorrectionDividesByTheSetUpsMass)
{
    // The dynamic wheel has an inverse mass to divide by; with two static bodies the joint's mass
    // term is zero and the correction must leave the wheel at 0.1.
    for (const b2BodyType wheelType : {b2_dynamicBody, b2_staticBody})
    {
        Suspension suspension(wheelType);
        b2WheelJoint* joint = suspension.Create();
        // 0.1 off the line across the axis.
        suspension.wheel->SetTransform(b2Vec2(0.1f, -1.0f), 0.0f);
        // Built after the wheel is moved, since it copies the poses when constructed.
        SolverPair pair(suspension.chassis, suspension.wheel);
        joint->InitVelocityConstraints(pair.data);
        const bool converged = joint->SolvePositionConstraints(pair.data);
        const float expected = wheelType == b2_dynamicBody ? 0.0f : 0.1f;
        EXPECT_NEAR(pair.positions[1].c.x, expected, 1e-6f) << wheelType;
        // A division by the zero mass would give an infinite impulse, and that times a zero
        // inverse inertia is NaN, which would show here.
        EXPECT_TRUE(std::isfinite(pair.positions[1].a)) << wheelType;
        // The result reports the error found before the correction: 0.1 is beyond the linear slop,
        // so even the dynamic wheel, by now back on the line, returns false.
        EXPECT_FALSE(converged) << wheelType;
    }
}

TEST(Physics2DWheelJoint, NegativeMotorMaximumGivesNoMotorImpulse)
{
    Suspension suspension;
    suspension.def.enableMotor = true;
    suspension.def.motorSpeed = 5.0f;
    // Over a step of 1/60 this makes a largest impulse of about -0.083. Clamping between minus and
    // plus that value swaps the bounds, and b2Clamp would then return +0.083 instead of 0.
    suspension.def.maxMotorTorque = -5.0f;
    b2WheelJoint* joint = suspension.Create();
    SolverPair pair(suspension.chassis, suspension.wheel);
    // The same pair serves all three passes, so any impulse or spin from one would carry into the
    // next.
    for (int32_t step = 0; step < 3; ++step)
    {
        joint->InitVelocityConstraints(pair.data);
        joint->SolveVelocityConstraints(pair.data);
        EXPECT_EQ(joint->m_motorImpulse, 0.0f) << step;
        EXPECT_EQ(pair.velocities[1].w, 0.0f) << step;
    }
}

TEST(Physics2DWheelJoint, JointAngleHasNoRestAngle)
{
    Suspension suspension(b2_dynamicBody, 0.25f, 1.0f);
    b2WheelJoint* joint = suspension.Create();
    // 1.0 - 0.25: the angle the bodies had when joined is not subtracted, so a new joint need not
    // read 0.
    EXPECT_FLOAT_EQ(joint->GetJointAngle(), 0.75f);
}

TEST(Physics2DWheelJoint, DefaultsAndDump)
{
    const b2WheelJointDef defaults;
    EXPECT_EQ(defaults.type, e_wheelJoint);
    EXPECT_EQ(defaults.localAxisA, b2Vec2(1.0f, 0.0f));
    Suspension suspension;
    // The dump names bodies by island index, so the indices are set by hand here.
    suspension.chassis->m_islandIndex = 0;
    suspension.wheel->m_islandIndex = 1;
    suspension.def.collideConnected = true;
    suspension.def.enableMotor = true;
    suspension.def.motorSpeed = -2.0f;
    suspension.def.maxMotorTorque = 20.0f;
    suspension.def.frequencyHz = 4.0f;
    suspension.def.dampingRatio = 0.75f;
    b2WheelJoint* joint = suspension.Create();
    // The numbers set above are exact in binary, so the 15 printed decimals can be compared as
    // text.
    testing::internal::CaptureStdout();
    joint->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  b2WheelJointDef jd;\n"
                                                      "  jd.bodyA = bodies[0];\n"
                                                      "  jd.bodyB = bodies[1];\n"
                                                      "  jd.collideConnected = bool(1);\n"
                                                      "  jd.localAnchorA.Set(0.000000000000000e+00f, -1.000000000000000e+00f);\n"
                                                      "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                                      "  jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
                                                      "  jd.enableMotor = bool(1);\n"
                                                      "  jd.motorSpeed = -2.000000000000000e+00f;\n"
                                                      "  jd.maxMotorTorque = 2.000000000000000e+01f;\n"
                                                      "  jd.frequencyHz = 4.000000000000000e+00f;\n"
                                                      "  jd.dampingRatio = 7.500000000000000e-01f;\n"
                                                      "  joints[0] = m_world->CreateJoint(&jd);\n");
}

TEST(Physics2DWheelJointPeer, SprungDrivenWheelSettlesAsThePeers)
{
    PeerLimits limits;
    TwoWorlds worlds;
    Piece chassis;
    chassis.type = b2_staticBody;
    chassis.size = b2Vec2(1.0f, 0.25f);
    chassis.position = b2Vec2(0.0f, 1.0f);
    // The order of adding fixes the indices: chassis 0 and wheel 1, used for the bodies here and
    // in the peer's record.
    worlds.Add(chassis);
    Piece wheel;
    wheel.circle = true;
    wheel.size = b2Vec2(0.5f, 0.5f);
    worlds.Add(wheel);
    b2WheelJointDef def;
    // The anchor is the wheel's own starting centre, so the spring rests at y = 0 and the wheel's
    // later y is the sag itself.
    def.Initialize(worlds.bodies[0], worlds.bodies[1], b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 1.0f));
    def.enableMotor = true;
    def.motorSpeed = 5.0f;
    def.maxMotorTorque = 100.0f;
    // 2.4.1 springs by stiffness and damping: b2LinearStiffness of the same frequency and ratio.
    def.frequencyHz = 4.0f;
    def.dampingRatio = 0.7f;
    b2WheelJoint* joint = static_cast<b2WheelJoint*>(worlds.ours.CreateJoint(&def));
    // Repeats the definition above value by value; a change to one side needs the same change to
    // the other.
    worlds.peer.AddWheelJoint(peer::WheelJointRecord{0, 1, {0.0f, 0.0f}, {0.0f, 1.0f}, true, 5.0f, 100.0f, 4.0f, 0.7f});
    for (int32_t step = 0; step < 120; ++step)
        worlds.Step();
    const peer::BodyState expected = worlds.peer.State(1);
    // The sag under its weight.
    ASSERT_LT(expected.position.y, -0.01f);
    // The sag of a spring given by frequency does not depend on the mass: it is g / (2π · 4)²,
    // about 0.016 for g = 10. The tolerance is 2% of the peer's sag, so the check above first
    // makes sure that there is one.
    EXPECT_NEAR(worlds.bodies[1]->GetPosition().y, expected.position.y, 0.02f * std::fabs(expected.position.y));
    // The chassis does not turn, so the joint's speed equals the wheel's own angular velocity, the
    // figure the peer gives.
    EXPECT_NEAR(joint->GetJointAngularSpeed(), expected.angularVelocity, 1e-3f);
    // Agreement alone could hide both wheels being slow; this ties the speed to the motor's
    // target.
    EXPECT_NEAR(joint->GetJointAngularSpeed(), 5.0f, 1e-3f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
