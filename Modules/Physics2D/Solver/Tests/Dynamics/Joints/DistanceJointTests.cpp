// The distance joint: its edge rows on the solver arrays, the tuning value read at each
// correction, its dump, and rigid and spring scenes beside Box2D 2.4.1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Modules/Physics2D/Solver/Dynamics/Joints/DistanceJoint.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/Joints/SolverPair.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TwoWorlds.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::kDt;
using test::PeerLimits;
using test::Piece;
using test::SolverPair;
using test::TestWorld;
using test::TwoWorlds;

// A static body at the origin joined to a bob at its own centre, so the joint's length is the
// bob's distance from the origin. A frequency of 0 makes a rigid rod, any higher one a spring. The
// pointers belong to the world member and die with it.
struct Pendulum
{
    Pendulum(b2Vec2 bobAt, float frequencyHz = 0.0f)
    {
        ground = world.Body(b2_staticBody);
        bob = world.Body(b2_dynamicBody, bobAt);
        TestWorld::Attach(bob, test::Circle(0.25f));
        b2DistanceJointDef def;
        // Initialize takes the rest length from the distance between the anchors, so the joint
        // starts unstretched until a test calls SetLength.
        def.Initialize(ground, bob, b2Vec2(0.0f, 0.0f), bobAt);
        def.frequencyHz = frequencyHz;
        def.dampingRatio = 0.5f;
        joint = static_cast<b2DistanceJoint*>(world->CreateJoint(&def));
    }
    TestWorld world;
    b2Body* ground;
    b2Body* bob;
    b2DistanceJoint* joint;
};

TEST(Physics2DDistanceJoint, EdgeRowsOnTheSolverArrays)
{
    struct Row
    {
        const char* name;
        b2Vec2 bobAt;
        // The rest length set after Initialize.
        float length;
        float frequencyHz;
        b2Vec2 bobVelocity;
        bool impulse;
        bool positionsMove;
    };
    const Row rows[] = {
        // Anchors 0.004 apart give no direction: no impulse (the position pass still
        // pushes along its own fresh direction).
        {"coincident anchors", b2Vec2(0.004f, 0.0f), 1.0f, 0.0f, b2Vec2(3.0f, 1.0f), false, true},
        {"stretched rod", b2Vec2(1.5f, 0.0f), 1.0f, 0.0f, b2Vec2(3.0f, 1.0f), true, true},
        // A spring converges at once and corrects no position.
        {"stretched spring", b2Vec2(1.5f, 0.0f), 1.0f, 2.0f, b2Vec2(3.0f, 1.0f), true, false},
    };
    for (const Row& row : rows)
    {
        Pendulum scene(row.bobAt, row.frequencyHz);
        scene.joint->SetLength(row.length);
        scene.bob->SetLinearVelocity(row.bobVelocity);
        // Built after the velocity is set, because the solver arrays must start from it. Index 1
        // is the bob. The joint works on these arrays alone, with no world step.
        SolverPair pair(scene.ground, scene.bob);
        const b2Position before = pair.positions[1];
        // Must run before either solve: it works out the direction, masses and softness that they
        // read.
        scene.joint->InitVelocityConstraints(pair.data);
        scene.joint->SolveVelocityConstraints(pair.data);
        EXPECT_EQ(scene.joint->m_impulse != 0.0f, row.impulse) << row.name;
        if (!row.impulse)
        {
            EXPECT_EQ(pair.velocities[1].v, row.bobVelocity) << row.name;
            EXPECT_EQ(pair.velocities[1].w, 0.0f) << row.name;
        }
        // The rigid rows are off by 0.004 - 1 = -0.996 and 1.5 - 1 = 0.5, both far beyond the
        // slop, so one pass moves the bob and still reports no convergence.
        const bool converged = scene.joint->SolvePositionConstraints(pair.data);
        EXPECT_EQ(pair.positions[1].c != before.c, row.positionsMove) << row.name;
        EXPECT_EQ(converged, !row.positionsMove) << row.name;
    }
}

TEST(Physics2DDistanceJoint, RaisingTheMaximumCorrectionBetweenStepsEnlargesTheNextCorrection)
{
    // With the rest length of 1 set next, the error is 3 - 1 = 2. That exceeds both limits tried,
    // so the limit alone decides how far the bob moves.
    Pendulum scene(b2Vec2(3.0f, 0.0f));
    scene.joint->SetLength(1.0f);
    float corrections[2];
    for (int32_t i = 0; i < 2; ++i)
    {
        if (i == 1)
            b2_maxLinearCorrection = 0.5f;
        // The body itself never moves, so a new pair starts again from x = 3 and both corrections
        // face the same error.
        SolverPair pair(scene.ground, scene.bob);
        scene.joint->InitVelocityConstraints(pair.data);
        const float before = pair.positions[1].c.x;
        scene.joint->SolvePositionConstraints(pair.data);
        // The bob is pulled towards the origin, so x falls and the difference is positive.
        corrections[i] = before - pair.positions[1].c.x;
    }
    // The tuning value is global, so it is put back before the checks to keep it from reaching
    // later tests.
    b2ResetTuningValues();
    // The ground is static: the bob takes the whole clamped correction.
    EXPECT_NEAR(corrections[0], 0.2f, 1e-6f);
    EXPECT_NEAR(corrections[1], 0.5f, 1e-6f);
}

TEST(Physics2DDistanceJoint, DumpPrintsItsDef)
{
    TestWorld world;
    b2Body* a = world.Body(b2_staticBody);
    b2Body* b = world.Body(b2_dynamicBody, b2Vec2(2.0f, 0.0f));
    // Dump names bodies by this index. Two different values show that each body is printed in its
    // own place.
    a->m_islandIndex = 4;
    b->m_islandIndex = 9;
    b2DistanceJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    // The numbers in this def are exact in binary, so the 15 printed decimals show no rounding and
    // the text can be compared whole.
    def.localAnchorA.Set(0.5f, -1.0f);
    def.localAnchorB.Set(0.25f, 2.0f);
    def.length = 3.0f;
    def.frequencyHz = 2.0f;
    def.dampingRatio = 0.5f;
    for (const bool collide : {false, true})
    {
        def.collideConnected = collide;
        b2Joint* joint = world->CreateJoint(&def);
        // Set by hand after creation, since Dump prints it as the slot in joints[].
        joint->m_index = 3;
        testing::internal::CaptureStdout();
        joint->Dump();
        const std::string text = testing::internal::GetCapturedStdout();
        const std::string expected = std::string("  b2DistanceJointDef jd;\n"
                                                 "  jd.bodyA = bodies[4];\n"
                                                 "  jd.bodyB = bodies[9];\n"
                                                 "  jd.collideConnected = bool(") +
                                     (collide ? "1" : "0") +
                                     ");\n"
                                     "  jd.localAnchorA.Set(5.000000000000000e-01f, -1.000000000000000e+00f);\n"
                                     "  jd.localAnchorB.Set(2.500000000000000e-01f, 2.000000000000000e+00f);\n"
                                     "  jd.length = 3.000000000000000e+00f;\n"
                                     "  jd.frequencyHz = 2.000000000000000e+00f;\n"
                                     "  jd.dampingRatio = 5.000000000000000e-01f;\n"
                                     "  joints[3] = m_world->CreateJoint(&jd);\n";
        EXPECT_EQ(text, expected);
        world->DestroyJoint(joint);
    }
}

// A bob on a joint to a static pivot, in both worlds.
struct PeerPendulum
{
    // Builds the same joint in both worlds. The minimum and maximum lengths go only to the peer,
    // as our joint has a single rest length; the caller picks them so that both joints behave
    // alike.
    PeerPendulum(b2Vec2 bobAt, float length, float minLength, float maxLength, float frequencyHz, float dampingRatio, b2Vec2 gravity)
        : worlds(gravity)
    {
        Piece pivot;
        pivot.type = b2_staticBody;
        pivot.circle = true;
        pivot.size = b2Vec2(0.1f, 0.1f);
        // The order of adding matters: the pivot becomes index 0 and the bob index 1 in both
        // worlds, and the peer's record refers to them by those numbers.
        worlds.Add(pivot);
        Piece bob;
        bob.circle = true;
        bob.size = b2Vec2(0.25f, 0.25f);
        bob.position = bobAt;
        worlds.Add(bob);

        b2DistanceJointDef def;
        def.Initialize(worlds.bodies[0], worlds.bodies[1], b2Vec2(0.0f, 0.0f), bobAt);
        // Replaces the length Initialize measured, so a scene can start stretched: a bob at 3 with
        // a length of 2 starts 1 too long.
        def.length = length;
        def.frequencyHz = frequencyHz;
        def.dampingRatio = dampingRatio;
        worlds.ours.CreateJoint(&def);
        peer::DistanceJointRecord record{0,         1,         {0.0f, 0.0f}, test::ToPeer(bobAt), length,
                                         minLength, maxLength, frequencyHz,  dampingRatio,        false};
        worlds.peer.AddDistanceJoint(record);
    }
    // The pivot's anchor is the origin and the bob's is its centre, so the distance from the
    // origin is the joint's current length.
    float OurLength() const { return worlds.bodies[1]->GetPosition().Length(); }
    float PeerLength() const
    {
        const peer::Vec p = worlds.peer.State(1).position;
        return std::sqrt(p.x * p.x + p.y * p.y);
    }
    TwoWorlds worlds;
};

TEST(Physics2DDistanceJointPeer, RigidRodKeepsTheSameLengthEveryStep)
{
    PeerLimits limits;
    // Box2D 2.4.1 makes a rigid rod of a minimum equal to the maximum.
    PeerPendulum scene(b2Vec2(3.0f, 1.0f), std::sqrt(10.0f), std::sqrt(10.0f), std::sqrt(10.0f), 0.0f, 0.0f, b2Vec2(0.0f, -10.0f));
    for (int32_t step = 0; step < 120; ++step)
    {
        scene.worlds.Step();
        // The length is held more tightly than the position, because a small lag along the arc
        // shifts the position but leaves the length unchanged.
        EXPECT_NEAR(scene.OurLength(), scene.PeerLength(), 1e-4f) << step;
        const peer::BodyState expected = scene.worlds.peer.State(1);
        EXPECT_NEAR(scene.worlds.bodies[1]->GetPosition().x, expected.position.x, 1e-3f) << step;
        EXPECT_NEAR(scene.worlds.bodies[1]->GetPosition().y, expected.position.y, 1e-3f) << step;
    }
}

// Times of the upward crossings of the rest length and the peaks' stretches.
struct Oscillation
{
    std::vector<float> crossings;
    std::vector<float> peaks;
};

void Track(Oscillation* oscillation, int32_t step, float previous, float stretch, float next)
{
    // Places the crossing between two samples by a straight line. With -0.3 before and 0.1 at step
    // 7 it gives 7 - 0.1 / 0.4 = 6.75. The signs differ, so the divisor is above zero.
    if (previous < 0.0f && stretch >= 0.0f)
        oscillation->crossings.push_back(float(step) - stretch / (stretch - previous));
    // Strict on the left and loose on the right, so a flat top counts once: in 0.2, 0.5, 0.5, 0.4
    // only the first 0.5 is taken. Humps below the rest length are left out.
    if (stretch > previous && stretch >= next && stretch > 0.0f)
        oscillation->peaks.push_back(stretch);
}

TEST(Physics2DDistanceJointPeer, SpringOscillatesWithThePeersPeriodAndDecay)
{
    PeerLimits limits;
    // Box2D 2.4.1 springs between a minimum and a maximum; both far away here.
    PeerPendulum scene(b2Vec2(3.0f, 0.0f), 2.0f, 0.0f, 100.0f, 2.0f, 0.5f, b2Vec2(0.0f, 0.0f));
    std::vector<float> ours, theirs;
    for (int32_t step = 0; step < 120; ++step)
    {
        scene.worlds.Step();
        // Stores the stretch, not the length: the rest length is 2, so zero marks a crossing.
        ours.push_back(scene.OurLength() - 2.0f);
        theirs.push_back(scene.PeerLength() - 2.0f);
    }
    Oscillation ourWave, peerWave;
    // Track needs a neighbour on each side, so the first and last samples serve only as
    // neighbours.
    for (size_t i = 1; i + 1 < ours.size(); ++i)
    {
        Track(&ourWave, int32_t(i), ours[i - 1], ours[i], ours[i + 1]);
        Track(&peerWave, int32_t(i), theirs[i - 1], theirs[i], theirs[i + 1]);
    }
    // The checks below read entries 0 and 1. The peer's counts are tested here and ours must equal
    // them, which makes both reads valid.
    ASSERT_GE(peerWave.crossings.size(), 2u);
    ASSERT_GE(peerWave.peaks.size(), 2u);
    ASSERT_EQ(ourWave.crossings.size(), peerWave.crossings.size());
    ASSERT_EQ(ourWave.peaks.size(), peerWave.peaks.size());
    // Two upward crossings in a row span one full period, counted in steps. Any fixed offset in
    // the step numbers cancels out.
    const float ourPeriod = ourWave.crossings[1] - ourWave.crossings[0];
    const float peerPeriod = peerWave.crossings[1] - peerWave.crossings[0];
    EXPECT_NEAR(ourPeriod, peerPeriod, 0.02f * peerPeriod);
    // The share of the stretch left after one period. A ratio compares the damping without
    // depending on the size of the first peak.
    const float ourDecay = ourWave.peaks[1] / ourWave.peaks[0];
    const float peerDecay = peerWave.peaks[1] / peerWave.peaks[0];
    EXPECT_NEAR(ourDecay, peerDecay, 0.02f * peerDecay);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
