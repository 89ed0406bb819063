// The mouse joint: the slowest spring standing in for frequency 0, the softness floor of a body
// without mass, the 2 per cent spin loss at each set-up, the force cap in every iteration, which
// setters wake, the origin shift, its one dump line, and a box pulled to a target beside Box2D
// 2.4.1.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Modules/Physics2D/Solver/Dynamics/Joints/MouseJoint.h"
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

// The step in double precision, so that the expected values carry no single-precision error of
// their own; the joint under test works in float.
constexpr double kH = 1.0 / 60.0;

// A unit box (mass 1) at the origin pulled at its centre towards (3, 4) from a static ground.
struct Grab
{
    explicit Grab(b2BodyType type = b2_dynamicBody) : world(b2Vec2(0.0f, 0.0f))
    {
        ground = world.Body(b2_staticBody, b2Vec2(0.0f, -10.0f));
        box = world.Body(type);
        TestWorld::Attach(box, test::Box(0.5f, 0.5f));
        def.bodyA = ground;
        def.bodyB = box;
        def.target.Set(3.0f, 4.0f);
        def.maxForce = 1000.0f;
        def.frequencyHz = 5.0f;
        def.dampingRatio = 0.7f;
    }
    // The def is read at this call, so a test changes its fields first. The cast holds because def
    // is a mouse joint def.
    b2MouseJoint* Create() { return static_cast<b2MouseJoint*>(world->CreateJoint(&def)); }
    TestWorld world;
    b2Body* ground;
    b2Body* box;
    b2MouseJointDef def;
};

// The spring's softness worked in double precision from the frequency, ratio and mass.
double Gamma(double frequencyHz, double ratio, double mass)
{
    // At 5 Hz, ratio 0.7 and mass 1: omega = 31.42, d = 43.98 and k = 986.96, so gamma = 1 /
    // ((43.98 + 16.45) / 60), about 0.993.
    const double omega = 2.0 * 3.14159265358979 * frequencyHz;
    const double d = 2.0 * mass * ratio * omega;
    const double k = mass * omega * omega;
    return 1.0 / (kH * (d + kH * k));
}

TEST(Physics2DMouseJoint, SpringRowsOfTheSetUp)
{
    struct Row
    {
        const char* name;
        float frequencyHz;
        double expectedGamma;
    };
    // At 0.0001 Hz d is only 0.00088, so gamma comes to about 68,000. The last four rows must all
    // land on this one value.
    const double slowest = Gamma(0.0001, 0.7, 1.0);
    const Row rows[] = {
        {"5 Hz", 5.0f, Gamma(5.0, 0.7, 1.0)},
        {"frequency 0 is the slowest spring", 0.0f, slowest},
        {"below the slowest", 0.00005f, slowest},
        {"negative frequency likewise", -3.0f, slowest},
        {"not a number likewise", std::numeric_limits<float>::quiet_NaN(), slowest},
    };
    // Each row gets a fresh world, so that no impulse or softness carries over from the row
    // before.
    for (const Row& row : rows)
    {
        Grab grab;
        grab.def.frequencyHz = row.frequencyHz;
        b2MouseJoint* joint = grab.Create();
        SolverPair pair(grab.ground, grab.box);
        joint->InitVelocityConstraints(pair.data);
        // The tolerance is relative because gamma runs from about 1 to 68,000 over the rows; no
        // single absolute bound would fit both ends.
        EXPECT_NEAR(joint->m_gamma, row.expectedGamma, 1e-4 * row.expectedGamma) << row.name;
        // beta = h·k·gamma: the part of the error the spring removes per step.
        const double omega = 2.0 * 3.14159265358979 * (row.frequencyHz == 5.0f ? 5.0 : 0.0001);
        // With mass 1 the stiffness k is omega squared. At 5 Hz beta = 16.45 · 0.993, about 16.3;
        // for the slowest spring it is about 0.00045.
        EXPECT_NEAR(joint->m_beta, kH * omega * omega * row.expectedGamma, 1e-4 * kH * omega * omega * row.expectedGamma) << row.name;
        // The error is anchor minus target, (0, 0) - (3, 4), hence the minus signs. At 5 Hz the
        // product is about -49, where floats lie further apart than 1e-6, so the match has to be
        // exact.
        EXPECT_NEAR(joint->m_C.x, joint->m_beta * -3.0f, 1e-6f) << row.name;
        EXPECT_NEAR(joint->m_C.y, joint->m_beta * -4.0f, 1e-6f) << row.name;
    }
}

TEST(Physics2DMouseJoint, BodyWithoutMassStaysFinite)
{
    // A kinematic box: mass 0, inverse mass 0; the floor makes hk = b2_epsilon·h.
    Grab grab(b2_kinematicBody);
    b2MouseJoint* joint = grab.Create();
    // An assertion that stops the test: with any mass the expected softness below would be the
    // wrong one.
    ASSERT_EQ(grab.box->GetMass(), 0.0f);
    SolverPair pair(grab.ground, grab.box);
    joint->InitVelocityConstraints(pair.data);
    const double expected = 1.0 / (kH * kH * double(b2_epsilon));
    EXPECT_TRUE(std::isfinite(joint->m_gamma));
    EXPECT_NEAR(joint->m_gamma, expected, 1e-4 * expected);
    // The floor cancels out: beta = hk · gamma = (b2_epsilon · h) / (h · h · b2_epsilon) = 1 / h =
    // 60.
    EXPECT_NEAR(joint->m_beta, 60.0f, 1e-3f);
    joint->SolveVelocityConstraints(pair.data);
    EXPECT_TRUE(std::isfinite(joint->m_impulse.x));
    EXPECT_TRUE(std::isfinite(joint->m_impulse.y));
    // With an inverse mass of 0 even a finite impulse must leave the velocity exactly as it was.
    EXPECT_EQ(pair.velocities[1].v, b2Vec2(0.0f, 0.0f));
}

TEST(Physics2DMouseJoint, EverySetUpTakesTwoPerCentOfTheSpin)
{
    // The spin loss must not depend on warm starting, while the stored impulse must be applied
    // only with it; hence both settings.
    for (const bool warmStarting : {true, false})
    {
        Grab grab;
        b2MouseJoint* joint = grab.Create();
        grab.box->SetAngularVelocity(5.0f);
        // Stands for an impulse left by an earlier step. On mass 1 it adds 0.5 to the speed along
        // x when warm starting is on.
        joint->m_impulse.Set(0.5f, 0.0f);
        SolverPair pair(grab.ground, grab.box, 1.0f / 60.0f, warmStarting);
        joint->InitVelocityConstraints(pair.data);
        // Pulled at its centre: the warm start pushes without turning.
        EXPECT_FLOAT_EQ(pair.velocities[1].w, 4.9f) << warmStarting;
        EXPECT_FLOAT_EQ(pair.velocities[1].v.x, warmStarting ? 0.5f : 0.0f) << warmStarting;
        // A second set-up on the same arrays takes its 2 per cent again: 5 · 0.98 = 4.9, then 4.9
        // · 0.98 = 4.802. Repeating the call is therefore not neutral.
        joint->InitVelocityConstraints(pair.data);
        EXPECT_FLOAT_EQ(pair.velocities[1].w, 4.9f * 0.98f) << warmStarting;
    }
}

TEST(Physics2DMouseJoint, ImpulseStaysWithinTheForceInEveryIteration)
{
    for (const float maxForce : {30.0f, 6.0f, 0.0f})
    {
        Grab grab;
        grab.def.maxForce = maxForce;
        // Off the centre, so that the pull couples pushing with turning and the cap is tried on
        // the full two-by-two system.
        grab.def.localAnchorB.Set(0.5f, 0.25f);
        grab.def.target.Set(30.0f, 40.0f);
        b2MouseJoint* joint = grab.Create();
        SolverPair pair(grab.ground, grab.box);
        joint->InitVelocityConstraints(pair.data);
        // The cap is an impulse, force times step: 30 gives 0.5, 6 gives 0.1 and 0 gives 0.
        const float cap = (1.0f / 60.0f) * maxForce;
        for (int32_t iteration = 0; iteration < 8; ++iteration)
        {
            joint->SolveVelocityConstraints(pair.data);
            // Checked after each iteration because the cap applies to the accumulated impulse, not
            // just to its final value. The factor leaves room for rounding; at a cap of 0 it
            // leaves none.
            EXPECT_LE(joint->m_impulse.Length(), cap * (1.0f + 1e-6f)) << maxForce << " " << iteration;
        }
        // A far target pulls at the cap.
        EXPECT_NEAR(joint->m_impulse.Length(), cap, 1e-6f) << maxForce;
        EXPECT_NEAR(joint->GetReactionForce(60.0f).Length(), maxForce, 1e-4f * (maxForce + 1.0f)) << maxForce;
        // The joint reports no torque of its own, although this off-centre pull does turn the box.
        EXPECT_EQ(joint->GetReactionTorque(60.0f), 0.0f) << maxForce;
        // The target is still some 50 away, yet the call reports success: the spring works through
        // velocities alone and leaves no position error to iterate on.
        EXPECT_TRUE(joint->SolvePositionConstraints(pair.data)) << maxForce;
    }
}

TEST(Physics2DMouseJoint, OnlyTheTargetWakesAndOnlyBodyB)
{
    struct Row
    {
        const char* name;
        void (*set)(b2MouseJoint* joint);
        bool wakes;
    };
    const Row rows[] = {
        {"target", [](b2MouseJoint* j) { j->SetTarget(b2Vec2(1.0f, 1.0f)); }, true},
        {"max force", [](b2MouseJoint* j) { j->SetMaxForce(5.0f); }, false},
        {"frequency", [](b2MouseJoint* j) { j->SetFrequency(2.0f); }, false},
        {"damping ratio", [](b2MouseJoint* j) { j->SetDampingRatio(0.1f); }, false},
    };
    for (const Row& row : rows)
    {
        Grab grab;
        // Body A is a dynamic box here in place of the static ground, so that a setter waking it
        // by mistake would show.
        b2Body* other = grab.world.Body(b2_dynamicBody, b2Vec2(5.0f, 5.0f));
        TestWorld::Attach(other, test::Box(0.5f, 0.5f));
        grab.def.bodyA = other;
        b2MouseJoint* joint = grab.Create();
        // Put to sleep after the joint exists, which leaves the setter as the only call that could
        // wake either body before the checks.
        other->SetAwake(false);
        grab.box->SetAwake(false);
        row.set(joint);
        EXPECT_EQ(grab.box->IsAwake(), row.wakes) << row.name;
        EXPECT_FALSE(other->IsAwake()) << row.name;
    }
    // Anchor A is the target itself in world coordinates, not a point fixed to body A.
    Grab grab;
    b2MouseJoint* joint = grab.Create();
    joint->SetTarget(b2Vec2(1.0f, 2.0f));
    EXPECT_EQ(joint->GetTarget(), b2Vec2(1.0f, 2.0f));
    EXPECT_EQ(joint->GetAnchorA(), b2Vec2(1.0f, 2.0f));
}

TEST(Physics2DMouseJoint, OriginShiftMovesTheTargetAndTheDumpIsOneLine)
{
    Grab grab;
    b2MouseJoint* joint = grab.Create();
    // A shift subtracts the new origin from the target: (3, 4) - (1, -2) = (2, 6).
    grab.world->ShiftOrigin(b2Vec2(1.0f, -2.0f));
    EXPECT_EQ(joint->GetTarget(), b2Vec2(2.0f, 6.0f));
    testing::internal::CaptureStdout();
    joint->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mouse joint dumping is not supported.\n");
}

TEST(Physics2DMouseJointPeer, PullsABoxToItsTargetAsThePeerDoes)
{
    PeerLimits limits;
    TwoWorlds worlds;
    // The order of adding sets the index in both worlds: the ground is 0 and the box 1, as the
    // peer's joint record and State(1) expect.
    worlds.Add(test::Ground(b2Vec2(0.5f, 0.5f), b2Vec2(0.0f, -20.0f)));
    Piece box;
    box.size = b2Vec2(0.5f, 0.25f);
    box.position = b2Vec2(0.0f, 5.0f);
    worlds.Add(box);
    // Grabbed at a corner, so that the pull also turns it.
    const b2Vec2 grabAt(0.4f, 5.2f);
    const b2Vec2 target(3.0f, 6.0f);
    const float maxForce = 100.0f;
    b2MouseJointDef def;
    def.bodyA = worlds.bodies[0];
    def.bodyB = worlds.bodies[1];
    // The box is not turned yet, so this is (0.4, 5.2) - (0, 5) = (0.4, 0.2), just inside its
    // corner.
    def.localAnchorB = b2MulT(worlds.bodies[1]->GetTransform(), grabAt);
    def.target = target;
    def.maxForce = maxForce;
    def.frequencyHz = 5.0f;
    def.dampingRatio = 0.7f;
    b2MouseJoint* joint = static_cast<b2MouseJoint*>(worlds.ours.CreateJoint(&def));
    // 2.4.1 springs by stiffness and damping: b2LinearStiffness of the same values.
    worlds.peer.AddMouseJoint(peer::MouseJointRecord{0, 1, {grabAt.x, grabAt.y}, {target.x, target.y}, maxForce, 5.0f, 0.7f});
    for (int32_t step = 0; step < 60; ++step)
        worlds.Step();
    const peer::BodyState state = worlds.peer.State(1);
    // The peer's state is read as a centre and an angle, so its grabbed point is rebuilt from them
    // with the same local anchor.
    const b2Vec2 peerAnchor = b2Vec2(state.position.x, state.position.y) + b2Mul(b2Rot(state.angle), def.localAnchorB);
    const float expected = (peerAnchor - target).Length();
    const float ours = (joint->GetAnchorB() - target).Length();
    // The spring's sag under gravity (g / omega², about 0.01) is what is left after a second.
    ASSERT_GT(expected, 0.005f);
    // A relative bound: with a sag near 0.01 the two distances may differ by about 0.0002.
    EXPECT_NEAR(ours, expected, 0.02f * expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
