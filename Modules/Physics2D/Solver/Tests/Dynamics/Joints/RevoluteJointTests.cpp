// The revolute joint: its edge rows on the solver arrays, the setters' wake rule, reactions, its
// dump, and a pendulum, a motor and a limit beside Box2D 2.4.1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Modules/Physics2D/Solver/Dynamics/Joints/RevoluteJoint.h"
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

// Turns degrees into radians: 3 degrees are about 0.052, 30 degrees about 0.524.
constexpr float kDegree = b2_pi / 180.0f;

// A bar hinged at the world origin: the pivot body is static unless asked otherwise.
struct Hinge
{
    // barAt is the bar's centre while the hinge stays at the origin, so (1, 0) puts the hinge at
    // (-1, 0) in the bar's own frame, and (0, 0) hinges it at its centre.
    explicit Hinge(b2Vec2 barAt, b2BodyType pivotType = b2_staticBody)
    {
        pivot = world.Body(pivotType);
        // The circle gives the pivot mass and inertia in the tests that make it dynamic.
        TestWorld::Attach(pivot, test::Circle(0.1f));
        bar = world.Body(b2_dynamicBody, barAt);
        TestWorld::Attach(bar, test::Box(0.5f, 0.125f));
        // Reads the bodies' present positions and angles, so it comes after both are placed. Later
        // changes to def hold as long as they precede Create().
        def.Initialize(pivot, bar, b2Vec2(0.0f, 0.0f));
    }
    b2RevoluteJoint* Create() { return static_cast<b2RevoluteJoint*>(world->CreateJoint(&def)); }
    TestWorld world;
    b2Body* pivot;
    b2Body* bar;
    b2RevoluteJointDef def;
};

TEST(Physics2DRevoluteJoint, WithoutInertiaOnlyThePointActs)
{
    Hinge hinge(b2Vec2(1.0f, 0.0f), b2_dynamicBody);
    // Both bodies must lose their rotation: one with inertia left would still give the motor and
    // the limit something to act on.
    hinge.pivot->SetFixedRotation(true);
    hinge.bar->SetFixedRotation(true);
    hinge.def.enableMotor = true;
    hinge.def.motorSpeed = 3.0f;
    hinge.def.maxMotorTorque = 100.0f;
    hinge.def.enableLimit = true;
    // The joint's angle is 0, below this lower limit, so the limit would be active if the bodies
    // could turn.
    hinge.def.lowerAngle = 0.1f;
    hinge.def.upperAngle = 0.5f;
    b2RevoluteJoint* joint = hinge.Create();
    // A leftover from an earlier step. The set-up has to clear it, or warm starting would go on
    // applying a motor that has nothing to turn.
    joint->m_motorImpulse = 2.0f;
    hinge.bar->SetLinearVelocity(b2Vec2(0.0f, 1.0f));
    SolverPair pair(hinge.pivot, hinge.bar);
    joint->InitVelocityConstraints(pair.data);
    EXPECT_EQ(joint->m_motorImpulse, 0.0f);
    // The limit is switched off by the set-up even though it is enabled and violated, so the
    // solver is left with the two rows of the point.
    EXPECT_EQ(joint->m_limitState, e_inactiveLimit);
    joint->SolveVelocityConstraints(pair.data);
    EXPECT_EQ(joint->m_motorImpulse, 0.0f);
    // Neither the motor's target speed of 3 nor the pull at the offset anchor may turn a body
    // whose inverse inertia is 0.
    EXPECT_EQ(pair.velocities[1].w, 0.0f);
    // The point row still holds the anchors together: both move as one.
    EXPECT_NEAR(pair.velocities[0].v.y, pair.velocities[1].v.y, 1e-6f);
}

TEST(Physics2DRevoluteJoint, LimitsCloserThanFourDegreesHoldTheLowerAngleWithClampedCorrections)
{
    struct Row
    {
        float lower, upper, angle;
        b2LimitState state;
        float correction;
    };
    // Taken from the tuning value, so the clamped rows follow it if it changes. It has to lie
    // between 0.05 and the errors of the 0.5 rows for the table to hold.
    const float maxCorrection = b2_maxAngularCorrection;
    // In the second row the angle 0.05 is inside the range 0 to 0.052 and is still drawn back to
    // 0, because limits this close act as one angle. In the third and fourth the error past 5
    // degrees is about 0.41, so the correction is cut to the maximum.
    const Row rows[] = {
        {0.0f, 3.0f * kDegree, 0.5f, e_equalLimits, -maxCorrection},
        {0.0f, 3.0f * kDegree, 0.05f, e_equalLimits, -0.05f},
        {-5.0f * kDegree, 5.0f * kDegree, -0.5f, e_atLowerLimit, maxCorrection},
        {-5.0f * kDegree, 5.0f * kDegree, 0.5f, e_atUpperLimit, -maxCorrection},
        {-5.0f * kDegree, 5.0f * kDegree, 0.0f, e_inactiveLimit, 0.0f},
    };
    for (const Row& row : rows)
    {
        // Pivot at the bar's centre, so that the point row turns nothing.
        Hinge hinge(b2Vec2(0.0f, 0.0f));
        // The def was initialised before this turn, with both bodies at angle 0, so the joint
        // angle equals row.angle.
        hinge.bar->SetTransform(b2Vec2(0.0f, 0.0f), row.angle);
        hinge.def.referenceAngle = 0.0f;
        hinge.def.enableLimit = true;
        hinge.def.lowerAngle = row.lower;
        hinge.def.upperAngle = row.upper;
        b2RevoluteJoint* joint = hinge.Create();
        SolverPair pair(hinge.pivot, hinge.bar);
        joint->InitVelocityConstraints(pair.data);
        EXPECT_EQ(joint->m_limitState, row.state) << row.angle;
        // One call only: a second would go on correcting the clamped rows and hide the size of a
        // single correction.
        joint->SolvePositionConstraints(pair.data);
        // The pivot is static, so the bar's change of angle is the whole correction. Its sign is
        // towards the limit: down from above, up from below.
        EXPECT_NEAR(pair.positions[1].a - row.angle, row.correction, 1e-5f) << row.angle;
    }
}

TEST(Physics2DRevoluteJoint, SettersWakeOnlyOnChangeAndClearTheLimitImpulse)
{
    struct Row
    {
        const char* name;
        void (*set)(b2RevoluteJoint*);
        bool wakes;
        bool keepsLimitImpulse;
    };
    // Setting the same limits or limit flag returns without effect, while setting the same motor
    // flag still wakes both bodies. A real change to the limits also clears the limit impulse,
    // which was built up against the old ones.
    const Row rows[] = {
        {"same limit flag", [](b2RevoluteJoint* j) { j->EnableLimit(true); }, false, true},
        {"other limit flag", [](b2RevoluteJoint* j) { j->EnableLimit(false); }, true, false},
        {"same limits", [](b2RevoluteJoint* j) { j->SetLimits(-0.5f, 0.5f); }, false, true},
        {"other upper limit", [](b2RevoluteJoint* j) { j->SetLimits(-0.5f, 0.6f); }, true, false},
        {"same motor flag", [](b2RevoluteJoint* j) { j->EnableMotor(false); }, true, true},
        {"motor speed", [](b2RevoluteJoint* j) { j->SetMotorSpeed(1.0f); }, true, true},
        {"motor torque", [](b2RevoluteJoint* j) { j->SetMaxMotorTorque(1.0f); }, true, true},
    };
    for (const Row& row : rows)
    {
        // A dynamic pivot, so that both bodies can be put to sleep and seen to wake.
        Hinge hinge(b2Vec2(1.0f, 0.0f), b2_dynamicBody);
        hinge.def.enableLimit = true;
        hinge.def.lowerAngle = -0.5f;
        hinge.def.upperAngle = 0.5f;
        b2RevoluteJoint* joint = hinge.Create();
        // The limit impulse is in z; x and y belong to the point. The value 4 is planted to show
        // whether a setter clears it.
        joint->m_impulse.z = 4.0f;
        hinge.pivot->SetAwake(false);
        hinge.bar->SetAwake(false);
        // The only call between falling asleep and the checks, so any waking comes from the
        // setter.
        row.set(joint);
        EXPECT_EQ(hinge.pivot->IsAwake(), row.wakes) << row.name;
        EXPECT_EQ(hinge.bar->IsAwake(), row.wakes) << row.name;
        EXPECT_EQ(joint->m_impulse.z == 4.0f, row.keepsLimitImpulse) << row.name;
    }
}

TEST(Physics2DRevoluteJoint, ReactionTorqueIsTheLimitImpulseAlone)
{
    Hinge hinge(b2Vec2(1.0f, 0.0f));
    b2RevoluteJoint* joint = hinge.Create();
    // The impulses are written by hand and no solver runs, so the results depend on the getters
    // alone.
    joint->m_impulse = b2Vec3(1.0f, -2.0f, 0.5f);
    joint->m_motorImpulse = 7.0f;
    // Force is impulse times the inverse step: 1 · 60 = 60 and -2 · 60 = -120.
    EXPECT_EQ(joint->GetReactionForce(60.0f), b2Vec2(60.0f, -120.0f));
    // 0.5 · 60 = 30. With the motor's share added it would be 450; a caller who wants that asks
    // GetMotorTorque, which gives 7 · 60 = 420.
    EXPECT_EQ(joint->GetReactionTorque(60.0f), 30.0f);
    EXPECT_EQ(joint->GetMotorTorque(60.0f), 420.0f);
}

TEST(Physics2DRevoluteJoint, NegativeMotorMaximumGivesNoMotorImpulse)
{
    // With -5 the range from -maximum to maximum would be inside out, 5 to -5, and a plain clamp
    // would return one of its ends. It has to act like a maximum of 0.
    for (const float maxTorque : {-5.0f, 0.0f})
    {
        Hinge hinge(b2Vec2(1.0f, 0.0f));
        hinge.def.enableMotor = true;
        hinge.def.motorSpeed = 2.0f;
        hinge.def.maxMotorTorque = maxTorque;
        b2RevoluteJoint* joint = hinge.Create();
        SolverPair pair(hinge.pivot, hinge.bar);
        joint->InitVelocityConstraints(pair.data);
        joint->SolveVelocityConstraints(pair.data);
        EXPECT_EQ(joint->m_motorImpulse, 0.0f) << maxTorque;
        // Near and not equal, because the point row also works on the bar's spin and may leave a
        // rounding error.
        EXPECT_NEAR(pair.velocities[1].w, 0.0f, 1e-6f) << maxTorque;
    }
}

TEST(Physics2DRevoluteJoint, DumpPrintsItsDef)
{
    Hinge hinge(b2Vec2(1.0f, 0.0f));
    // The dump refers to bodies by these indices and to the joint by m_index, so the test sets all
    // three to get a fixed text.
    hinge.pivot->m_islandIndex = 0;
    hinge.bar->m_islandIndex = 1;
    hinge.def.collideConnected = true;
    hinge.def.enableLimit = true;
    hinge.def.lowerAngle = -0.5f;
    hinge.def.upperAngle = 0.25f;
    hinge.def.enableMotor = true;
    hinge.def.motorSpeed = 2.0f;
    hinge.def.maxMotorTorque = 10.0f;
    // Replaces the 0 that Initialize found, so that the printed line cannot pass on a default.
    // Like the other values it is an exact binary fraction and prints without a tail.
    hinge.def.referenceAngle = 0.125f;
    b2RevoluteJoint* joint = hinge.Create();
    joint->m_index = 5;
    testing::internal::CaptureStdout();
    joint->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  b2RevoluteJointDef jd;\n"
                                                      "  jd.bodyA = bodies[0];\n"
                                                      "  jd.bodyB = bodies[1];\n"
                                                      "  jd.collideConnected = bool(1);\n"
                                                      "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                                      "  jd.localAnchorB.Set(-1.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                                      "  jd.referenceAngle = 1.250000000000000e-01f;\n"
                                                      "  jd.enableLimit = bool(1);\n"
                                                      "  jd.lowerAngle = -5.000000000000000e-01f;\n"
                                                      "  jd.upperAngle = 2.500000000000000e-01f;\n"
                                                      "  jd.enableMotor = bool(1);\n"
                                                      "  jd.motorSpeed = 2.000000000000000e+00f;\n"
                                                      "  jd.maxMotorTorque = 1.000000000000000e+01f;\n"
                                                      "  joints[5] = m_world->CreateJoint(&jd);\n");
}

// A bar hinged at the origin to a static pivot, in both worlds.
struct PeerHinge
{
    // One record feeds both worlds, so a test states its limits and motor once. The hinge is at
    // the origin on this side, which the record's anchor has to match.
    explicit PeerHinge(const peer::RevoluteJointRecord& record)
    {
        Piece pivot;
        pivot.type = b2_staticBody;
        pivot.circle = true;
        pivot.size = b2Vec2(0.1f, 0.1f);
        // Added before the bar: the pivot must be index 0 and the bar index 1, as the records and
        // State(1) assume.
        worlds.Add(pivot);
        Piece bar;
        bar.size = b2Vec2(0.5f, 0.125f);
        bar.position = b2Vec2(1.0f, 0.0f);
        worlds.Add(bar);

        b2RevoluteJointDef def;
        // Both bodies are unturned here, so the reference angle is 0 and, with a static pivot, the
        // joint angle is the bar's own angle. The tests below compare the two directly.
        def.Initialize(worlds.bodies[0], worlds.bodies[1], b2Vec2(0.0f, 0.0f));
        def.enableLimit = record.enableLimit;
        def.lowerAngle = record.lowerAngle;
        def.upperAngle = record.upperAngle;
        def.enableMotor = record.enableMotor;
        def.motorSpeed = record.motorSpeed;
        def.maxMotorTorque = record.maxMotorTorque;
        joint = static_cast<b2RevoluteJoint*>(worlds.ours.CreateJoint(&def));
        worlds.peer.AddRevoluteJoint(record);
    }
    TwoWorlds worlds;
    b2RevoluteJoint* joint;
};

TEST(Physics2DRevoluteJointPeer, PendulumSwingsAsThePeers)
{
    PeerLimits limits;
    PeerHinge hinge(peer::RevoluteJointRecord{0, 1, {0.0f, 0.0f}, false, 0.0f, 0.0f, false, 0.0f, 0.0f});
    // Two seconds of free swing from the horizontal, compared at every step so that a growing
    // drift shows where it starts.
    for (int32_t step = 0; step < 120; ++step)
    {
        hinge.worlds.Step();
        EXPECT_NEAR(hinge.joint->GetJointAngle(), hinge.worlds.peer.State(1).angle, 1e-4f) << step;
    }
}

TEST(Physics2DRevoluteJointPeer, MotorReachesThePeersSpeed)
{
    PeerLimits limits;
    // Gravity turns the bar with about 2.5 (mass 0.25, arm 1), so a maximum torque of 1000 never
    // holds the motor back from its speed of 1.
    PeerHinge hinge(peer::RevoluteJointRecord{0, 1, {0.0f, 0.0f}, false, 0.0f, 0.0f, true, 1.0f, 1000.0f});
    for (int32_t step = 0; step < 30; ++step)
        hinge.worlds.Step();
    EXPECT_NEAR(hinge.joint->GetJointSpeed(), hinge.worlds.peer.State(1).angularVelocity, 1e-3f);
    // Checked against the motor speed too, as two worlds that both failed to turn would agree with
    // each other.
    EXPECT_NEAR(hinge.joint->GetJointSpeed(), 1.0f, 1e-2f);
}

TEST(Physics2DRevoluteJointPeer, LimitStopsTheSwingWhereThePeersDoes)
{
    PeerLimits limits;
    // Box2D 2.4.1 solves the two limits by separate impulses: the rest angles agree within the
    // angular slop, not exactly.
    PeerHinge hinge(peer::RevoluteJointRecord{0, 1, {0.0f, 0.0f}, true, -30.0f * kDegree, 30.0f * kDegree, false, 0.0f, 0.0f});
    // Four seconds, long enough for the bar to fall on the limit and come to rest.
    for (int32_t step = 0; step < 240; ++step)
        hinge.worlds.Step();
    EXPECT_NEAR(hinge.joint->GetJointAngle(), hinge.worlds.peer.State(1).angle, b2_angularSlop);
    // Gravity turns the bar clockwise from 0, so it is the lower limit that holds it, at about
    // -0.524 radians.
    EXPECT_NEAR(hinge.joint->GetJointAngle(), -30.0f * kDegree, b2_angularSlop);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
