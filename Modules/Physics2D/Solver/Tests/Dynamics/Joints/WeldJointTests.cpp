// The weld joint: the rigid block and its two-by-two fall-back for bodies that cannot turn, the
// spring's angle left out of the position stage, the reference angle, its dump, and a rigid
// cantilever and a sprung weld beside Box2D 2.4.1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Modules/Physics2D/Solver/Dynamics/Joints/WeldJoint.h"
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

// A unit box (mass 1) centred at (1, 0), welded at the origin to a static base.
struct Bracket
{
    explicit Bracket(bool fixedRotation = false)
    {
        base = world.Body(b2_staticBody);
        box = world.Body(b2_dynamicBody, b2Vec2(1.0f, 0.0f));
        TestWorld::Attach(box, test::Box(0.5f, 0.5f));
        box->SetFixedRotation(fixedRotation);
        def.Initialize(base, box, b2Vec2(0.0f, 0.0f));
    }
    b2WeldJoint* Create() { return static_cast<b2WeldJoint*>(world->CreateJoint(&def)); }
    TestWorld world;
    b2Body* base;
    b2Body* box;
    b2WeldJointDef def;
};

TEST(Physics2DWeldJoint, VelocityRowsOnTheSolverArrays)
{
    struct Row
    {
        const char* name;
        bool fixedRotation;
        float frequencyHz;
        // The angular impulse is exactly 0 when neither body can turn.
        bool angularImpulseZero;
    };
    const Row rows[] = {
        {"rigid, neither body turns: the point alone", true, 0.0f, true},
        {"rigid, the box turns: the full block", false, 0.0f, false},
        {"spring on the angle", false, 5.0f, false},
    };
    for (const Row& row : rows)
    {
        Bracket bracket(row.fixedRotation);
        bracket.def.frequencyHz = row.frequencyHz;
        bracket.def.dampingRatio = 0.7f;
        b2WeldJoint* joint = bracket.Create();
        bracket.box->SetLinearVelocity(b2Vec2(1.0f, 2.0f));
        if (!row.fixedRotation)
            bracket.box->SetAngularVelocity(3.0f);
        SolverPair pair(bracket.base, bracket.box);
        joint->InitVelocityConstraints(pair.data);
        joint->SolveVelocityConstraints(pair.data);
        const b2Velocity& v = pair.velocities[1];
        // The anchor (at the box's left face) stops.
        const b2Vec2 anchorVelocity = v.v + b2Cross(v.w, b2Vec2(-1.0f, 0.0f));
        EXPECT_NEAR(anchorVelocity.x, 0.0f, 1e-5f) << row.name;
        EXPECT_NEAR(anchorVelocity.y, 0.0f, 1e-5f) << row.name;
        if (row.angularImpulseZero)
        {
            EXPECT_EQ(joint->m_impulse.z, 0.0f) << row.name;
            EXPECT_EQ(v.w, 0.0f) << row.name;
            EXPECT_NEAR(joint->m_impulse.x, -1.0f, 1e-5f) << row.name;
            EXPECT_NEAR(joint->m_impulse.y, -2.0f, 1e-5f) << row.name;
        }
        else
        {
            EXPECT_NE(joint->m_impulse.z, 0.0f) << row.name;
        }
        if (row.frequencyHz == 0.0f && !row.fixedRotation)
        {
            EXPECT_NEAR(v.w, 0.0f, 1e-5f) << row.name;
        }
    }
}

TEST(Physics2DWeldJoint, PositionRows)
{
    struct Row
    {
        const char* name;
        bool fixedRotation;
        float frequencyHz;
        float turn;
        b2Vec2 shift;
        bool converged;
        // The box's angle after one correction: unchanged, or back to 0.
        bool angleKept;
    };
    const Row rows[] = {
        // The spring owns the angle: an error of 0.5 rad is no position error.
        {"spring, turned only", false, 5.0f, 0.5f, b2Vec2(0.0f, 0.0f), true, true},
        {"rigid, turned only", false, 0.0f, 0.5f, b2Vec2(0.0f, 0.0f), false, false},
        {"spring, shifted", false, 5.0f, 0.0f, b2Vec2(0.0f, 0.1f), false, false},
        // Neither body turns: the angle is never corrected, but still reported.
        {"rigid fixed rotation, turned", true, 0.0f, 0.5f, b2Vec2(0.0f, 0.0f), false, true},
        {"rigid fixed rotation, aligned", true, 0.0f, 0.0f, b2Vec2(0.0f, 0.004f), true, true},
    };
    for (const Row& row : rows)
    {
        Bracket bracket(row.fixedRotation);
        bracket.def.frequencyHz = row.frequencyHz;
        b2WeldJoint* joint = bracket.Create();
        // The box turned about the joint's anchor and shifted, as an earlier step left it.
        const b2Rot q(row.turn);
        bracket.box->SetTransform(b2Mul(q, b2Vec2(1.0f, 0.0f)) + row.shift, row.turn);
        SolverPair pair(bracket.base, bracket.box);
        joint->InitVelocityConstraints(pair.data);
        const bool converged = joint->SolvePositionConstraints(pair.data);
        EXPECT_EQ(converged, row.converged) << row.name;
        if (row.angleKept && row.shift == b2Vec2(0.0f, 0.0f))
        {
            EXPECT_EQ(pair.positions[1].a, row.turn) << row.name;
        }
        if (!row.angleKept)
        {
            EXPECT_LT(std::fabs(pair.positions[1].a), std::fabs(row.turn) + std::fabs(row.shift.y)) << row.name;
        }
        // The anchor point is put back on the base's anchor.
        const b2Vec2 anchor = pair.positions[1].c + b2Mul(b2Rot(pair.positions[1].a), b2Vec2(-1.0f, 0.0f));
        // Exactly back when only turned; one linear step of the curved correction when shifted.
        if (row.frequencyHz > 0.0f || row.fixedRotation)
        {
            EXPECT_LT(anchor.Length(), 0.05f * row.shift.Length() + 1e-5f) << row.name;
        }
    }
}

TEST(Physics2DWeldJoint, ReferenceAngleDefaultsAndDump)
{
    const b2WeldJointDef defaults;
    EXPECT_EQ(defaults.type, e_weldJoint);
    EXPECT_EQ(defaults.frequencyHz, 0.0f);
    EXPECT_EQ(defaults.referenceAngle, 0.0f);
    Bracket bracket;
    bracket.base->SetTransform(b2Vec2(0.0f, 0.0f), 0.25f);
    bracket.box->SetTransform(b2Vec2(1.0f, 0.0f), 1.0f);
    bracket.def.Initialize(bracket.base, bracket.box, b2Vec2(0.0f, 0.0f));
    bracket.def.frequencyHz = 2.5f;
    bracket.def.dampingRatio = 0.5f;
    b2WeldJoint* joint = bracket.Create();
    EXPECT_FLOAT_EQ(joint->GetReferenceAngle(), 0.75f);
    bracket.def.referenceAngle = 0.125f;
    bracket.def.localAnchorB.Set(-1.0f, 0.5f);
    joint = bracket.Create();
    bracket.base->m_islandIndex = 1;
    bracket.box->m_islandIndex = 0;
    joint->m_index = 3;
    testing::internal::CaptureStdout();
    joint->Dump();
    // localAnchorA: the origin in a frame turned by 0.25 at the origin is (0, 0).
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  b2WeldJointDef jd;\n"
                                                      "  jd.bodyA = bodies[1];\n"
                                                      "  jd.bodyB = bodies[0];\n"
                                                      "  jd.collideConnected = bool(0);\n"
                                                      "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                                      "  jd.localAnchorB.Set(-1.000000000000000e+00f, 5.000000000000000e-01f);\n"
                                                      "  jd.referenceAngle = 1.250000000000000e-01f;\n"
                                                      "  jd.frequencyHz = 2.500000000000000e+00f;\n"
                                                      "  jd.dampingRatio = 5.000000000000000e-01f;\n"
                                                      "  joints[3] = m_world->CreateJoint(&jd);\n");
}

TEST(Physics2DWeldJointPeer, RigidCantileverSagsAsThePeers)
{
    PeerLimits limits;
    TwoWorlds worlds;
    worlds.Add(test::Ground(b2Vec2(0.25f, 0.25f), b2Vec2(-0.25f, 0.0f)));
    // Two 2 × 0.2 boxes reaching out from the base's right face, the outer one ten times as dense.
    for (int32_t i = 0; i < 2; ++i)
    {
        Piece box;
        box.size = b2Vec2(1.0f, 0.1f);
        box.density = i == 0 ? 1.0f : 10.0f;
        box.position = b2Vec2(1.0f + 2.0f * float(i), 0.0f);
        worlds.Add(box);
    }
    for (int32_t i = 0; i < 2; ++i)
    {
        b2WeldJointDef def;
        def.Initialize(worlds.bodies[size_t(i)], worlds.bodies[size_t(i + 1)], b2Vec2(2.0f * float(i), 0.0f));
        ASSERT_NE(worlds.ours.CreateJoint(&def), nullptr);
        worlds.peer.AddWeldJoint(peer::WeldJointRecord{i, i + 1, {2.0f * float(i), 0.0f}, 0.0f, 0.0f});
    }
    for (int32_t step = 0; step < 120; ++step)
        worlds.Step();
    const peer::BodyState tipBody = worlds.peer.State(2);
    const b2Vec2 expected = b2Vec2(tipBody.position.x, tipBody.position.y) + b2Mul(b2Rot(tipBody.angle), b2Vec2(1.0f, 0.0f));
    const b2Vec2 tip = b2Mul(worlds.bodies[2]->GetTransform(), b2Vec2(1.0f, 0.0f));
    // The iterations leave a visible sag.
    ASSERT_LT(expected.y, -5e-3f);
    EXPECT_NEAR(tip.x, expected.x, 1e-3f);
    EXPECT_NEAR(tip.y, expected.y, 1e-3f);
}

// The angle's first peak, the time it comes back through 0 and the overshoot beyond.
struct Swing
{
    float peak = 0.0f;
    float peakTime = 0.0f;
    float crossingTime = 0.0f;
    float overshoot = 0.0f;
};

Swing Measure(const std::vector<float>& angles)
{
    Swing swing;
    size_t i = 0;
    for (; i < angles.size(); ++i)
    {
        if (angles[i] > swing.peak)
        {
            swing.peak = angles[i];
            swing.peakTime = float(i);
        }
        else if (swing.peak > 0.0f && angles[i] < 0.0f)
        {
            // Linear between the two steps around the crossing.
            swing.crossingTime = float(i - 1) + angles[i - 1] / (angles[i - 1] - angles[i]);
            break;
        }
    }
    for (; i < angles.size(); ++i)
        swing.overshoot = std::fmin(swing.overshoot, angles[i]);
    return swing;
}

TEST(Physics2DWeldJointPeer, SprungWeldSwingsAndDecaysAsThePeers)
{
    PeerLimits limits;
    TwoWorlds worlds(b2Vec2(0.0f, 0.0f));
    worlds.Add(test::Ground(b2Vec2(0.25f, 0.25f), b2Vec2(-0.25f, 0.0f)));
    Piece box;
    box.size = b2Vec2(0.5f, 0.125f);
    box.position = b2Vec2(0.5f, 0.0f);
    box.angularVelocity = 12.0f;
    worlds.Add(box);
    b2WeldJointDef def;
    def.Initialize(worlds.bodies[0], worlds.bodies[1], b2Vec2(0.0f, 0.0f));
    def.frequencyHz = 5.0f;
    def.dampingRatio = 0.7f;
    b2WeldJoint* joint = static_cast<b2WeldJoint*>(worlds.ours.CreateJoint(&def));
    // 2.4.1 springs by stiffness and damping: b2AngularStiffness of the same frequency and ratio.
    worlds.peer.AddWeldJoint(peer::WeldJointRecord{0, 1, {0.0f, 0.0f}, 5.0f, 0.7f});
    std::vector<float> ours, theirs;
    for (int32_t step = 0; step < 60; ++step)
    {
        worlds.Step();
        ours.push_back(worlds.bodies[1]->GetAngle() - joint->GetReferenceAngle());
        theirs.push_back(worlds.peer.State(1).angle);
    }
    const Swing a = Measure(ours);
    const Swing b = Measure(theirs);
    ASSERT_GT(b.peak, 0.05f);
    ASSERT_GT(b.crossingTime, b.peakTime);
    ASSERT_LT(b.overshoot, 0.0f);
    EXPECT_NEAR(a.peak, b.peak, 0.02f * b.peak);
    EXPECT_NEAR(a.crossingTime - a.peakTime, b.crossingTime - b.peakTime, 0.02f * (b.crossingTime - b.peakTime));
    EXPECT_NEAR(a.overshoot, b.overshoot, 0.02f * std::fabs(b.overshoot));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
