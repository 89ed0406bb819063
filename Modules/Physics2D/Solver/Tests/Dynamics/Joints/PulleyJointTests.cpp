// The pulley joint: the rope's constant, a side too close to its ground anchor to pull, the
// origin shift, its drawing and dump, and two boxes on a 1.5 pulley beside Box2D 2.4.1.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Modules/Physics2D/Solver/Dynamics/Joints/PulleyJoint.h"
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

// Two unit boxes at (-2, 0) and (2, 0) hung at their centres from ground anchors the given
// heights above them (exact in single precision).
struct Hoist
{
    Hoist(float belowA, float belowB, float ratio = 1.5f) : world(b2Vec2(0.0f, 0.0f))
    {
        a = world.Body(b2_dynamicBody, b2Vec2(-2.0f, 0.0f));
        b = world.Body(b2_dynamicBody, b2Vec2(2.0f, 0.0f));
        TestWorld::Attach(a, test::Box(0.5f, 0.5f));
        TestWorld::Attach(b, test::Box(0.5f, 0.5f));
        def.Initialize(a, b, b2Vec2(-2.0f, belowA), b2Vec2(2.0f, belowB), a->GetPosition(), b->GetPosition(), ratio);
    }
    b2PulleyJoint* Create() { return static_cast<b2PulleyJoint*>(world->CreateJoint(&def)); }
    TestWorld world;
    b2Body* a;
    b2Body* b;
    b2PulleyJointDef def;
};

TEST(Physics2DPulleyJoint, ConstantAndLengths)
{
    Hoist hoist(3.0f, 2.0f);
    EXPECT_FLOAT_EQ(hoist.def.lengthA, 3.0f);
    EXPECT_FLOAT_EQ(hoist.def.lengthB, 2.0f);
    b2PulleyJoint* joint = hoist.Create();
    EXPECT_FLOAT_EQ(joint->m_constant, 3.0f + 1.5f * 2.0f);
    EXPECT_EQ(joint->GetRatio(), 1.5f);
    hoist.a->SetTransform(b2Vec2(-2.0f, -2.0f), 0.0f);
    EXPECT_FLOAT_EQ(joint->GetCurrentLengthA(), 5.0f);
    // The rest lengths stay those of the def.
    EXPECT_FLOAT_EQ(joint->GetLengthA(), 3.0f);
    EXPECT_FLOAT_EQ(joint->GetCurrentLengthB(), 2.0f);
}

TEST(Physics2DPulleyJoint, SideTooCloseToItsGroundAnchorHasNoDirection)
{
    struct Row
    {
        const char* name;
        float belowA, belowB;
        bool pullsA, pullsB;
    };
    // The threshold is ten linear slops in single precision: 0.049999997, just below 0.05.
    const Row rows[] = {
        {"A 0.04 below: no direction", 0.04f, 2.0f, false, true},
        {"A 0.05 below: normalised", 0.05f, 2.0f, true, true},
        {"B 0.04 below: no direction", 2.0f, 0.04f, true, false},
        {"B 0.05 below: normalised", 2.0f, 0.05f, true, true},
    };
    for (const Row& row : rows)
    {
        Hoist hoist(row.belowA, row.belowB);
        b2PulleyJoint* joint = hoist.Create();
        // Both fall: the rope must take up the motion on each side that has a direction.
        hoist.a->SetLinearVelocity(b2Vec2(0.0f, -1.0f));
        hoist.b->SetLinearVelocity(b2Vec2(0.0f, -1.0f));
        SolverPair pair(hoist.a, hoist.b);
        joint->InitVelocityConstraints(pair.data);
        EXPECT_EQ(joint->m_uA.x, 0.0f) << row.name;
        EXPECT_NEAR(joint->m_uA.y, row.pullsA ? -1.0f : 0.0f, 1e-6f) << row.name;
        EXPECT_EQ(joint->m_uB.x, 0.0f) << row.name;
        EXPECT_NEAR(joint->m_uB.y, row.pullsB ? -1.0f : 0.0f, 1e-6f) << row.name;
        joint->SolveVelocityConstraints(pair.data);
        EXPECT_EQ(pair.velocities[0].v.y == -1.0f, !row.pullsA) << row.name;
        EXPECT_EQ(pair.velocities[1].v.y == -1.0f, !row.pullsB) << row.name;
        // With both directions one iteration keeps the rope's length: -uA·vA - ratio·uB·vB = 0. (A
        // side without one still counts its body's mass, so the other side takes only part.)
        const float Cdot = -b2Dot(joint->m_uA, pair.velocities[0].v) - 1.5f * b2Dot(joint->m_uB, pair.velocities[1].v);
        if (row.pullsA && row.pullsB)
        {
            EXPECT_NEAR(Cdot, 0.0f, 1e-5f) << row.name;
        }
    }
}

TEST(Physics2DPulleyJoint, PositionCorrectionRestoresTheConstant)
{
    Hoist hoist(3.0f, 2.0f);
    b2PulleyJoint* joint = hoist.Create();
    hoist.a->SetTransform(b2Vec2(-2.0f, 0.1f), 0.0f);
    SolverPair pair(hoist.a, hoist.b);
    joint->InitVelocityConstraints(pair.data);
    // 0.1 of slack: not converged, and one correction takes the rope back.
    EXPECT_FALSE(joint->SolvePositionConstraints(pair.data));
    const float lengthA = 3.0f - pair.positions[0].c.y;
    const float lengthB = 2.0f - pair.positions[1].c.y;
    EXPECT_NEAR(lengthA + 1.5f * lengthB, 6.0f, 1e-5f);
    EXPECT_TRUE(joint->SolvePositionConstraints(pair.data));
}

TEST(Physics2DPulleyJoint, OriginShiftDrawingAndDump)
{
    Hoist hoist(3.0f, 2.0f);
    hoist.def.collideConnected = true;
    b2PulleyJoint* joint = hoist.Create();
    hoist.world->ShiftOrigin(b2Vec2(1.0f, 2.0f));
    EXPECT_EQ(joint->GetGroundAnchorA(), b2Vec2(-3.0f, 1.0f));
    EXPECT_EQ(joint->GetGroundAnchorB(), b2Vec2(1.0f, 0.0f));

    struct SegmentDraw : b2Draw
    {
        void DrawPolygon(const b2Vec2*, int32_t, const b2Color&) override {}
        void DrawSolidPolygon(const b2Vec2*, int32_t, const b2Color&) override {}
        void DrawCircle(const b2Vec2&, float, const b2Color&) override {}
        void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override {}
        void DrawCapsule(const b2Vec2&, const b2Vec2&, float, const b2Color&) override {}
        void DrawSolidCapsule(const b2Vec2&, const b2Vec2&, float, const b2Color&) override {}
        void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color&) override { segments.push_back({p1, p2}); }
        void DrawTransform(const b2Transform&) override {}
        std::vector<std::pair<b2Vec2, b2Vec2>> segments;
    } draw;
    draw.SetFlags(e_jointBit);
    hoist.world->SetDebugDraw(&draw);
    hoist.world->DrawDebugData();
    // Ground to body on each side, then across the ground anchors.
    const std::vector<std::pair<b2Vec2, b2Vec2>> expected = {
        {b2Vec2(-3.0f, 1.0f), b2Vec2(-3.0f, -2.0f)},
        {b2Vec2(1.0f, 0.0f), b2Vec2(1.0f, -2.0f)},
        {b2Vec2(-3.0f, 1.0f), b2Vec2(1.0f, 0.0f)},
    };
    EXPECT_EQ(draw.segments, expected);
    hoist.world->SetDebugDraw(nullptr);

    hoist.a->m_islandIndex = 1;
    hoist.b->m_islandIndex = 0;
    joint->m_index = 4;
    testing::internal::CaptureStdout();
    joint->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  b2PulleyJointDef jd;\n"
                                                      "  jd.bodyA = bodies[1];\n"
                                                      "  jd.bodyB = bodies[0];\n"
                                                      "  jd.collideConnected = bool(1);\n"
                                                      "  jd.groundAnchorA.Set(-3.000000000000000e+00f, 1.000000000000000e+00f);\n"
                                                      "  jd.groundAnchorB.Set(1.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                                      "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                                      "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                                      "  jd.lengthA = 3.000000000000000e+00f;\n"
                                                      "  jd.lengthB = 2.000000000000000e+00f;\n"
                                                      "  jd.ratio = 1.500000000000000e+00f;\n"
                                                      "  joints[4] = m_world->CreateJoint(&jd);\n");
}

TEST(Physics2DPulleyJointPeer, TwoBoxesOnAPulleyMoveAsThePeers)
{
    PeerLimits limits;
    TwoWorlds worlds;
    Piece box;
    box.size = b2Vec2(0.5f, 0.5f);
    box.position = b2Vec2(-2.0f, 5.0f);
    worlds.Add(box);
    box.position = b2Vec2(2.0f, 5.0f);
    box.size = b2Vec2(0.4f, 0.4f);
    worlds.Add(box);
    // Hung off the centre of the top, so that the boxes also turn.
    const b2Vec2 groundA(-2.5f, 10.0f), groundB(2.0f, 10.0f);
    const b2Vec2 anchorA(-2.0f, 5.5f), anchorB(2.2f, 5.4f);
    b2PulleyJointDef def;
    def.Initialize(worlds.bodies[0], worlds.bodies[1], groundA, groundB, anchorA, anchorB, 1.5f);
    worlds.ours.CreateJoint(&def);
    worlds.peer.AddPulleyJoint(peer::PulleyJointRecord{0, 1, {groundA.x, groundA.y}, {groundB.x, groundB.y}, {anchorA.x, anchorA.y},
                                                       {anchorB.x, anchorB.y}, 1.5f});
    for (int32_t step = 0; step < 120; ++step)
    {
        worlds.Step();
        for (int32_t i = 0; i < 2; ++i)
        {
            const peer::BodyState expected = worlds.peer.State(i);
            const b2Body* ours = worlds.bodies[size_t(i)];
            ASSERT_NEAR(ours->GetPosition().x, expected.position.x, 1e-4f) << step << " " << i;
            ASSERT_NEAR(ours->GetPosition().y, expected.position.y, 1e-4f) << step << " " << i;
            ASSERT_NEAR(ours->GetAngle(), expected.angle, 1e-4f) << step << " " << i;
        }
    }
    // A fell and pulled B up by 1 / 1.5 of that.
    EXPECT_LT(worlds.peer.State(0).position.y, 3.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
