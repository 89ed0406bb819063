// The rope joint: its edge rows on the solver arrays, the tuning value read at each correction,
// its defaults and dump, and a slack rope beside Box2D 2.4.1's distance joint with a maximum.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Modules/Physics2D/Solver/Dynamics/Joints/RopeJoint.h"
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

// A bob on a rope from a static pivot at the origin, both anchors at the centres.
struct Tether
{
    Tether(b2Vec2 bobAt, float maxLength)
    {
        pivot = world.Body(b2_staticBody);
        bob = world.Body(b2_dynamicBody, bobAt);
        TestWorld::Attach(bob, test::Circle(0.25f));
        b2RopeJointDef def;
        def.bodyA = pivot;
        def.bodyB = bob;
        def.localAnchorA.SetZero();
        def.localAnchorB.SetZero();
        def.maxLength = maxLength;
        joint = static_cast<b2RopeJoint*>(world->CreateJoint(&def));
    }
    TestWorld world;
    b2Body* pivot;
    b2Body* bob;
    b2RopeJoint* joint;
};

TEST(Physics2DRopeJoint, DefaultsAndDump)
{
    const b2RopeJointDef def;
    EXPECT_EQ(def.type, e_ropeJoint);
    EXPECT_EQ(def.localAnchorA, b2Vec2(-1.0f, 0.0f));
    EXPECT_EQ(def.localAnchorB, b2Vec2(1.0f, 0.0f));
    EXPECT_EQ(def.maxLength, 0.0f);
    Tether tether(b2Vec2(1.0f, 0.0f), 2.5f);
    tether.pivot->m_islandIndex = 2;
    tether.bob->m_islandIndex = 0;
    tether.joint->m_index = 1;
    testing::internal::CaptureStdout();
    tether.joint->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  b2RopeJointDef jd;\n"
                                                      "  jd.bodyA = bodies[2];\n"
                                                      "  jd.bodyB = bodies[0];\n"
                                                      "  jd.collideConnected = bool(0);\n"
                                                      "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                                      "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                                      "  jd.maxLength = 2.500000000000000e+00f;\n"
                                                      "  joints[1] = m_world->CreateJoint(&jd);\n");
}

TEST(Physics2DRopeJoint, EdgeRowsOnTheSolverArrays)
{
    struct Row
    {
        const char* name;
        float bobX;
        float speed;
        b2LimitState state;
        // The bob's speed after one velocity iteration.
        float speedAfter;
    };
    const Row rows[] = {
        // Anchors 0.004 apart: no direction, no impulse, velocities untouched at set-up.
        {"coincident anchors", 0.004f, 12.0f, e_inactiveLimit, 12.0f},
        // 1.0 of slack and 1/60 closed in the step: nothing to do.
        {"far from the limit", 1.0f, 1.0f, e_inactiveLimit, 1.0f},
        // 0.1 of slack closed by 0.2: the rope lets exactly the slack close.
        {"passing the limit within the step", 1.9f, 12.0f, e_inactiveLimit, 6.0f},
        {"past the limit", 2.5f, 1.0f, e_atUpperLimit, 0.0f},
        // Moving back towards the pivot, the rope never pushes.
        {"slack and closing", 1.9f, -3.0f, e_inactiveLimit, -3.0f},
    };
    for (const Row& row : rows)
    {
        Tether tether(b2Vec2(row.bobX, 0.0f), 2.0f);
        tether.bob->SetLinearVelocity(b2Vec2(row.speed, 0.0f));
        // A stored impulse the coincident row must drop before warm starting with it.
        if (row.bobX < 0.01f)
            tether.joint->m_impulse = -3.0f;
        SolverPair pair(tether.pivot, tether.bob);
        tether.joint->InitVelocityConstraints(pair.data);
        EXPECT_EQ(tether.joint->GetLimitState(), row.state) << row.name;
        EXPECT_EQ(pair.velocities[1].v.x, row.speed) << row.name;
        tether.joint->SolveVelocityConstraints(pair.data);
        EXPECT_NEAR(pair.velocities[1].v.x, row.speedAfter, 1e-4f) << row.name;
        EXPECT_LE(tether.joint->m_impulse, 0.0f) << row.name;
        EXPECT_EQ(tether.joint->m_impulse != 0.0f, row.speedAfter != row.speed) << row.name;
    }
}

TEST(Physics2DRopeJoint, RaisingTheMaximumCorrectionBetweenStepsEnlargesTheNextCorrection)
{
    Tether tether(b2Vec2(3.0f, 0.0f), 2.0f);
    float corrections[2];
    for (int32_t i = 0; i < 2; ++i)
    {
        if (i == 1)
            b2_maxLinearCorrection = 0.5f;
        SolverPair pair(tether.pivot, tether.bob);
        tether.joint->InitVelocityConstraints(pair.data);
        const float before = pair.positions[1].c.x;
        tether.joint->SolvePositionConstraints(pair.data);
        corrections[i] = before - pair.positions[1].c.x;
    }
    b2ResetTuningValues();
    EXPECT_NEAR(corrections[0], 0.2f, 1e-6f);
    EXPECT_NEAR(corrections[1], 0.5f, 1e-6f);
}

TEST(Physics2DRopeJointPeer, SlackRopeStopsTheFallAtThePeersLength)
{
    PeerLimits limits;
    TwoWorlds worlds;
    Piece pivot;
    pivot.type = b2_staticBody;
    pivot.circle = true;
    pivot.size = b2Vec2(0.1f, 0.1f);
    worlds.Add(pivot);
    Piece bob;
    bob.circle = true;
    bob.size = b2Vec2(0.25f, 0.25f);
    bob.position = b2Vec2(1.0f, 0.0f);
    worlds.Add(bob);
    b2RopeJointDef def;
    def.bodyA = worlds.bodies[0];
    def.bodyB = worlds.bodies[1];
    def.localAnchorA.SetZero();
    def.localAnchorB.SetZero();
    def.maxLength = 2.0f;
    worlds.ours.CreateJoint(&def);
    // Box2D 2.4.1 has no rope: its distance joint with a minimum of 0 and no spring is one.
    worlds.peer.AddDistanceJoint(peer::DistanceJointRecord{0, 1, {0.0f, 0.0f}, {1.0f, 0.0f}, 1.0f, 0.0f, 2.0f, 0.0f, 0.0f, false});
    float ourLongest = 0.0f, peerLongest = 0.0f;
    for (int32_t step = 0; step < 120; ++step)
    {
        worlds.Step();
        ourLongest = b2Max(ourLongest, worlds.bodies[1]->GetPosition().Length());
        const peer::Vec p = worlds.peer.State(1).position;
        peerLongest = b2Max(peerLongest, std::sqrt(p.x * p.x + p.y * p.y));
    }
    EXPECT_NEAR(ourLongest, peerLongest, 0.01f);
    EXPECT_NEAR(ourLongest, 2.0f, 0.01f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
