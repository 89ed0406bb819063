// The motor joint: the correction factor steering by the errors measured at set-up, which
// setters wake the bodies, no position work, its anchors and dump, and a box driven to an offset
// beside Box2D 2.4.1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Modules/Physics2D/Solver/Dynamics/Joints/MotorJoint.h"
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

// Checks a motor joint at three depths: single solver calls on a SolverPair, whole steps of a
// small world, and a run beside the peer engine. Drive holds a world, two bodies and a def that a
// test edits before calling Create, since the joint is made from the def as it stands then. Later
// changes go through the joint's setters. The joint works on velocities alone, so its effect is
// read from speeds after one solve or step and from poses only after many steps.
constexpr float kQuarterTurn = 0.5f * b2_pi;

// A unit box (mass 1) at the origin, driven from a body A at the origin to (2, 1) and a quarter
// turn.
struct Drive
{
    // Gravity is off, so any motion comes from the joint. Body A is static unless a test needs to
    // see it sleep and wake.
    explicit Drive(b2BodyType typeA = b2_staticBody) : world(b2Vec2(0.0f, 0.0f))
    {
        a = world.Body(typeA);
        if (typeA == b2_dynamicBody)
            TestWorld::Attach(a, test::Box(0.5f, 0.5f));
        b = world.Body(b2_dynamicBody);
        TestWorld::Attach(b, test::Box(0.5f, 0.5f));
        // Initialize fills the offsets from the current poses, so the targets must be set after
        // it.
        def.Initialize(a, b);
        def.linearOffset.Set(2.0f, 1.0f);
        def.angularOffset = kQuarterTurn;
        def.maxForce = 1000.0f;
        def.maxTorque = 1000.0f;
    }
    // The world owns the joint, so it lives no longer than this rig.
    b2MotorJoint* Create() { return static_cast<b2MotorJoint*>(world->CreateJoint(&def)); }
    TestWorld world;
    b2Body* a;
    b2Body* b;
    b2MotorJointDef def;
};

TEST(Physics2DMotorJoint, CorrectionFactorSetsTheSpeedTowardsTheOffset)
{
    for (const float factor : {0.3f, 1.0f, 0.0f})
    {
        Drive drive;
        drive.def.correctionFactor = factor;
        // The rig's 1000 would cut the impulse here: at factor 1 the box needs a speed of about
        // 134 in 1/60 s, some 8050 N on mass 1.
        drive.def.maxForce = 1e5f;
        drive.def.maxTorque = 1e5f;
        b2MotorJoint* joint = drive.Create();
        // Solver data for the two bodies without a world step, so each solver call can be checked
        // alone; B is at index 1.
        SolverPair pair(drive.a, drive.b);
        joint->InitVelocityConstraints(pair.data);
        // The error is where B is minus where it should be: (0, 0) - (2, 1). B then has to move
        // against its sign.
        EXPECT_FLOAT_EQ(joint->m_linearError.x, -2.0f);
        EXPECT_FLOAT_EQ(joint->m_linearError.y, -1.0f);
        EXPECT_FLOAT_EQ(joint->m_angularError, -kQuarterTurn);
        joint->SolveVelocityConstraints(pair.data);
        // One iteration with room to spare: the speed that removes factor × error in a step.
        EXPECT_NEAR(pair.velocities[1].v.x, 60.0f * factor * 2.0f, 1e-3f) << factor;
        // For factor 0.3 the speeds are 36 along x, 18 along y and about 28.3 in rotation; factor
        // 0 leaves the box at rest despite the same errors.
        EXPECT_NEAR(pair.velocities[1].v.y, 60.0f * factor * 1.0f, 1e-3f) << factor;
        EXPECT_NEAR(pair.velocities[1].w, 60.0f * factor * kQuarterTurn, 1e-3f) << factor;
        // The box is still 2 and 1 units off its target, yet the position pass reports success and
        // must not move it.
        EXPECT_TRUE(joint->SolvePositionConstraints(pair.data)) << factor;
        EXPECT_EQ(pair.positions[1].c, b2Vec2(0.0f, 0.0f)) << factor;
    }
}

TEST(Physics2DMotorJoint, SettersWakeBothBodiesOnlyForANewTarget)
{
    struct Row
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*set)(b2MotorJoint* joint);
        bool wakes;
        // The value read back afterwards.
        float (*read)(const b2MotorJoint* joint);
        float expected;
    };
    // The "same" rows repeat the targets set by Drive. The y-only row would fail if the setter
    // compared x alone.
    const Row rows[] = {
        {"same linear offset", [](b2MotorJoint* j) { j->SetLinearOffset(b2Vec2(2.0f, 1.0f)); }, false,
         [](const b2MotorJoint* j) { return j->GetLinearOffset().y; }, 1.0f},
        {"new linear offset, y only", [](b2MotorJoint* j) { j->SetLinearOffset(b2Vec2(2.0f, 3.0f)); }, true,
         [](const b2MotorJoint* j) { return j->GetLinearOffset().y; }, 3.0f},
        {"same angular offset", [](b2MotorJoint* j) { j->SetAngularOffset(kQuarterTurn); }, false,
         [](const b2MotorJoint* j) { return j->GetAngularOffset(); }, kQuarterTurn},
        {"new angular offset", [](b2MotorJoint* j) { j->SetAngularOffset(1.0f); }, true,
         [](const b2MotorJoint* j) { return j->GetAngularOffset(); }, 1.0f},
        {"max force", [](b2MotorJoint* j) { j->SetMaxForce(7.0f); }, false, [](const b2MotorJoint* j) { return j->GetMaxForce(); }, 7.0f},
        {"max torque", [](b2MotorJoint* j) { j->SetMaxTorque(8.0f); }, false, [](const b2MotorJoint* j) { return j->GetMaxTorque(); },
         8.0f},
        {"correction factor", [](b2MotorJoint* j) { j->SetCorrectionFactor(0.5f); }, false,
         [](const b2MotorJoint* j) { return j->GetCorrectionFactor(); }, 0.5f},
    };
    for (const Row& row : rows)
    {
        // Body A is dynamic so that its waking can be seen, and a new rig for each row keeps one
        // row's waking out of the next.
        Drive drive(b2_dynamicBody);
        b2MotorJoint* joint = drive.Create();
        drive.a->SetAwake(false);
        drive.b->SetAwake(false);
        row.set(joint);
        EXPECT_EQ(drive.a->IsAwake(), row.wakes) << row.name;
        EXPECT_EQ(drive.b->IsAwake(), row.wakes) << row.name;
        EXPECT_EQ(row.read(joint), row.expected) << row.name;
    }
}

TEST(Physics2DMotorJoint, MaxForceSetWhileAsleepActsOnceAwake)
{
    Drive drive;
    drive.def.correctionFactor = 1.0f;
    b2MotorJoint* joint = drive.Create();
    drive.b->SetAwake(false);
    // The new limits must be stored without waking the box; the step after the explicit wake then
    // uses them.
    joint->SetMaxForce(6.0f);
    joint->SetMaxTorque(0.0f);
    EXPECT_FALSE(drive.b->IsAwake());
    drive.b->SetAwake(true);
    drive.world->Step(1.0f / 60.0f, 8, 3);
    // The impulse is cut to 6 N for 1/60 s along (2, 1) on mass 1.
    const b2Vec2 v = drive.b->GetLinearVelocity();
    // The limit holds for the sum over the 8 iterations, not for each one, so the speed is 6 / 60
    // = 0.1 and not 0.8.
    EXPECT_NEAR(v.Length(), 0.1f, 1e-5f);
    EXPECT_NEAR(v.x, 2.0f * v.y, 1e-5f);
    // A torque limit of 0 clamps the angular impulse to nothing, although the box is a quarter
    // turn off.
    EXPECT_EQ(drive.b->GetAngularVelocity(), 0.0f);
}

TEST(Physics2DMotorJoint, InitializeAnchorsDefaultsAndDump)
{
    Drive drive;
    drive.a->SetTransform(b2Vec2(1.0f, 1.0f), kQuarterTurn);
    drive.b->SetTransform(b2Vec2(1.0f, 3.0f), 1.0f);
    // Initialize runs again because the poses have changed since Drive called it.
    drive.def.Initialize(drive.a, drive.b);
    // (1, 3) seen from (1, 1) turned a quarter: two units along A's x axis.
    EXPECT_NEAR(drive.def.linearOffset.x, 2.0f, 1e-6f);
    EXPECT_NEAR(drive.def.linearOffset.y, 0.0f, 1e-6f);
    // The angle is B's minus A's, about -0.571 here, and is not wrapped or made positive.
    EXPECT_FLOAT_EQ(drive.def.angularOffset, 1.0f - kQuarterTurn);
    // These values are exact in binary, so the dump can be compared digit for digit.
    drive.def.linearOffset.Set(0.5f, -0.25f);
    drive.def.angularOffset = 0.125f;
    drive.def.maxForce = 10.0f;
    drive.def.maxTorque = 2.0f;
    drive.def.correctionFactor = 0.75f;
    drive.def.collideConnected = true;
    b2MotorJoint* joint = drive.Create();
    // The anchors are the bodies' origins.
    EXPECT_EQ(joint->GetAnchorA(), b2Vec2(1.0f, 1.0f));
    EXPECT_EQ(joint->GetAnchorB(), b2Vec2(1.0f, 3.0f));
    // Dump prints the island indices as body numbers; set by hand here, they become bodies[0] and
    // bodies[1].
    drive.a->m_islandIndex = 0;
    drive.b->m_islandIndex = 1;
    testing::internal::CaptureStdout();
    joint->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  b2MotorJointDef jd;\n"
                                                      "  jd.bodyA = bodies[0];\n"
                                                      "  jd.bodyB = bodies[1];\n"
                                                      "  jd.collideConnected = bool(1);\n"
                                                      "  jd.linearOffset.Set(5.000000000000000e-01f, -2.500000000000000e-01f);\n"
                                                      "  jd.angularOffset = 1.250000000000000e-01f;\n"
                                                      "  jd.maxForce = 1.000000000000000e+01f;\n"
                                                      "  jd.maxTorque = 2.000000000000000e+00f;\n"
                                                      "  jd.correctionFactor = 7.500000000000000e-01f;\n"
                                                      "  joints[0] = m_world->CreateJoint(&jd);\n");
}

TEST(Physics2DMotorJointPeer, DrivesABoxToItsOffsetAsThePeerDoes)
{
    PeerLimits limits;
    TwoWorlds worlds;
    // A turned base: the offset is in its frame.
    worlds.Add(test::Ground(b2Vec2(0.25f, 0.25f), b2Vec2(0.0f, 0.0f), 0.3f));
    Piece box;
    box.size = b2Vec2(0.5f, 0.25f);
    box.position = b2Vec2(0.5f, 0.0f);
    worlds.Add(box);
    b2MotorJointDef def;
    // Called for the bodies; the offsets it measures are replaced below.
    def.Initialize(worlds.bodies[0], worlds.bodies[1]);
    def.linearOffset.Set(2.0f, 1.0f);
    def.angularOffset = kQuarterTurn;
    def.maxForce = 20.0f;
    def.maxTorque = 5.0f;
    def.correctionFactor = 0.3f;
    worlds.ours.CreateJoint(&def);
    // The record repeats the def's numbers and must be kept equal to them. Its 0 and 1 are the
    // bodies in the order they were added.
    worlds.peer.AddMotorJoint(peer::MotorJointRecord{0, 1, {2.0f, 1.0f}, kQuarterTurn, 20.0f, 5.0f, 0.3f});
    for (int32_t step = 0; step < 120; ++step)
        worlds.Step();
    const peer::BodyState expected = worlds.peer.State(1);
    const b2Body* ours = worlds.bodies[1];
    // Near the target, which the peer reached too.
    const b2Vec2 target = b2Mul(b2Rot(0.3f), b2Vec2(2.0f, 1.0f));
    // The offset (2, 1) turned by 0.3 is about (1.615, 1.546), and the static base at the origin
    // adds nothing. These asserts come first so that two boxes that both stayed away from the
    // target cannot pass as agreeing.
    ASSERT_NEAR(expected.position.x, target.x, 0.1f);
    ASSERT_NEAR(expected.position.y, target.y, 0.1f);
    ASSERT_NEAR(expected.angle, 0.3f + kQuarterTurn, 0.1f);
    // The match with the peer is held a hundred times tighter than the distance to the target.
    EXPECT_NEAR(ours->GetPosition().x, expected.position.x, 1e-3f);
    EXPECT_NEAR(ours->GetPosition().y, expected.position.y, 1e-3f);
    EXPECT_NEAR(ours->GetAngle(), expected.angle, 1e-3f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
