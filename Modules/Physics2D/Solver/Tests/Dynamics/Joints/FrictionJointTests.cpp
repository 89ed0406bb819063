// The friction joint: its force and torque limits (0 gives none), the limit of an impulse too
// short to normalise, limits changed on a sleeping pair, no position work, its dump, and a
// sliding, spinning box beside Box2D 2.4.1.
#include <gtest/gtest.h>

#include <string>

#include "Modules/Physics2D/Solver/Dynamics/Joints/FrictionJoint.h"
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

// A unit box (mass 1, inertia 1/6) at (2, 0), held by friction at its centre to a static floor.
struct Puck
{
    Puck(float maxForce, float maxTorque, b2Vec2 velocity = b2Vec2(3.0f, 4.0f), float spin = 2.0f)
        : world(b2Vec2(0.0f, 0.0f))
    {
        floor = world.Body(b2_staticBody);
        box = world.Body(b2_dynamicBody, b2Vec2(2.0f, 0.0f));
        TestWorld::Attach(box, test::Box(0.5f, 0.5f));
        box->SetLinearVelocity(velocity);
        box->SetAngularVelocity(spin);
        b2FrictionJointDef def;
        def.Initialize(floor, box, b2Vec2(2.0f, 0.0f));
        def.maxForce = maxForce;
        def.maxTorque = maxTorque;
        joint = static_cast<b2FrictionJoint*>(world->CreateJoint(&def));
    }
    TestWorld world;
    b2Body* floor;
    b2Body* box;
    b2FrictionJoint* joint;
};

TEST(Physics2DFrictionJoint, LimitsBoundTheImpulsesOfOneIteration)
{
    struct Row
    {
        const char* name;
        float maxForce, maxTorque;
        // The box's velocity and spin after one iteration, worked by hand: the limits in one
        // step are maxForce / 60 and maxTorque / 60, the box's mass 1 and inertia 1/6.
        b2Vec2 velocity;
        float spin;
    };
    const Row rows[] = {
        {"no force, no torque", 0.0f, 0.0f, b2Vec2(3.0f, 4.0f), 2.0f},
        {"torque only", 0.0f, 1000.0f, b2Vec2(3.0f, 4.0f), 0.0f},
        {"force only", 1000.0f, 0.0f, b2Vec2(0.0f, 0.0f), 2.0f},
        // An impulse of length 5 cut to 1 along (0.6, 0.8); a torque impulse of 1/3 cut to 1/60.
        {"both limited", 60.0f, 1.0f, b2Vec2(2.4f, 3.2f), 2.0f - 6.0f / 60.0f},
    };
    for (const Row& row : rows)
    {
        Puck puck(row.maxForce, row.maxTorque);
        SolverPair pair(puck.floor, puck.box);
        puck.joint->InitVelocityConstraints(pair.data);
        puck.joint->SolveVelocityConstraints(pair.data);
        EXPECT_NEAR(pair.velocities[1].v.x, row.velocity.x, 1e-5f) << row.name;
        EXPECT_NEAR(pair.velocities[1].v.y, row.velocity.y, 1e-5f) << row.name;
        EXPECT_NEAR(pair.velocities[1].w, row.spin, 1e-5f) << row.name;
        if (row.maxForce == 0.0f)
        {
            EXPECT_EQ(puck.joint->m_linearImpulse, b2Vec2(0.0f, 0.0f)) << row.name;
        }
        if (row.maxTorque == 0.0f)
        {
            EXPECT_EQ(puck.joint->m_angularImpulse, 0.0f) << row.name;
        }
        // Friction makes no position correction and never holds the island back.
        pair.positions[1].c.Set(5.0f, 5.0f);
        EXPECT_TRUE(puck.joint->SolvePositionConstraints(pair.data)) << row.name;
        EXPECT_EQ(pair.positions[1].c, b2Vec2(5.0f, 5.0f)) << row.name;
    }
}

TEST(Physics2DFrictionJoint, ImpulseTooShortToNormaliseIsScaledByTheLimitAsItStands)
{
    // An impulse of length 5e-8, below b2_epsilon, against a limit of 1e-8: the direction is
    // not normalised, so the result is the impulse times the limit, far below the limit.
    Puck puck(6e-7f, 0.0f, b2Vec2(3e-8f, 4e-8f), 0.0f);
    SolverPair pair(puck.floor, puck.box);
    puck.joint->InitVelocityConstraints(pair.data);
    puck.joint->SolveVelocityConstraints(pair.data);
    const float limit = (1.0f / 60.0f) * 6e-7f;
    EXPECT_FLOAT_EQ(puck.joint->m_linearImpulse.x, -3e-8f * limit);
    EXPECT_FLOAT_EQ(puck.joint->m_linearImpulse.y, -4e-8f * limit);
    // Above b2_epsilon the same cut normalises: length exactly the limit.
    Puck longer(60.0f, 0.0f, b2Vec2(3.0f, 4.0f), 0.0f);
    SolverPair pair2(longer.floor, longer.box);
    longer.joint->InitVelocityConstraints(pair2.data);
    longer.joint->SolveVelocityConstraints(pair2.data);
    EXPECT_FLOAT_EQ(longer.joint->m_linearImpulse.Length(), 1.0f);
}

TEST(Physics2DFrictionJoint, LimitsSetOnASleepingPairWakeNothingAndActOnceAwake)
{
    Puck puck(0.0f, 0.0f, b2Vec2(0.0f, 0.0f), 0.0f);
    puck.box->SetAwake(false);
    puck.joint->SetMaxForce(30.0f);
    puck.joint->SetMaxTorque(2.0f);
    EXPECT_FALSE(puck.box->IsAwake());
    EXPECT_EQ(puck.joint->GetMaxForce(), 30.0f);
    EXPECT_EQ(puck.joint->GetMaxTorque(), 2.0f);
    puck.box->SetLinearVelocity(b2Vec2(6.0f, 0.0f));
    ASSERT_TRUE(puck.box->IsAwake());
    puck.world->Step(1.0f / 60.0f, 8, 3);
    // 30 N for 1/60 s on mass 1: 0.5 slower.
    EXPECT_NEAR(puck.box->GetLinearVelocity().x, 5.5f, 1e-5f);
    EXPECT_NEAR(puck.joint->GetReactionForce(60.0f).x, -30.0f, 1e-3f);
}

TEST(Physics2DFrictionJoint, DefaultsAndDump)
{
    const b2FrictionJointDef defaults;
    EXPECT_EQ(defaults.type, e_frictionJoint);
    EXPECT_EQ(defaults.maxForce, 0.0f);
    EXPECT_EQ(defaults.maxTorque, 0.0f);
    Puck puck(12.5f, 0.75f);
    puck.floor->m_islandIndex = 0;
    puck.box->m_islandIndex = 1;
    puck.joint->m_index = 2;
    testing::internal::CaptureStdout();
    puck.joint->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  b2FrictionJointDef jd;\n"
                                                      "  jd.bodyA = bodies[0];\n"
                                                      "  jd.bodyB = bodies[1];\n"
                                                      "  jd.collideConnected = bool(0);\n"
                                                      "  jd.localAnchorA.Set(2.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                                      "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                                      "  jd.maxForce = 1.250000000000000e+01f;\n"
                                                      "  jd.maxTorque = 7.500000000000000e-01f;\n"
                                                      "  joints[2] = m_world->CreateJoint(&jd);\n");
}

TEST(Physics2DFrictionJointPeer, SlidingSpinningBoxSlowsAsThePeers)
{
    PeerLimits limits;
    TwoWorlds worlds(b2Vec2(0.0f, 0.0f));
    worlds.Add(test::Ground(b2Vec2(0.5f, 0.5f), b2Vec2(0.0f, -10.0f)));
    Piece box;
    box.size = b2Vec2(0.5f, 0.25f);
    box.velocity = b2Vec2(3.0f, 1.0f);
    box.angularVelocity = 5.0f;
    worlds.Add(box);
    // Off the centre, so that the force also turns the box.
    b2FrictionJointDef def;
    def.Initialize(worlds.bodies[0], worlds.bodies[1], b2Vec2(0.25f, 0.1f));
    def.maxForce = 0.5f;
    def.maxTorque = 0.1f;
    worlds.ours.CreateJoint(&def);
    worlds.peer.AddFrictionJoint(peer::FrictionJointRecord{0, 1, {0.25f, 0.1f}, 0.5f, 0.1f});
    for (int32_t step = 0; step < 120; ++step)
    {
        worlds.Step();
        const peer::BodyState expected = worlds.peer.State(1);
        const b2Body* ours = worlds.bodies[1];
        ASSERT_NEAR(ours->GetLinearVelocity().x, expected.velocity.x, 1e-4f) << step;
        ASSERT_NEAR(ours->GetLinearVelocity().y, expected.velocity.y, 1e-4f) << step;
        ASSERT_NEAR(ours->GetAngularVelocity(), expected.angularVelocity, 1e-4f) << step;
    }
    // Still sliding at the end: the limits, not a stop, were compared.
    EXPECT_GT(worlds.peer.State(1).velocity.x, 0.5f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
