// The prismatic joint: its edge rows on the solver arrays, the tuning value read at each
// correction, the setters' wake rule, its dump, and a slide and a limit beside Box2D 2.4.1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Modules/Physics2D/Solver/Dynamics/Joints/PrismaticJoint.h"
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

// A block sliding from the origin along an axis of a base body.
struct Slider
{
    // The base is static by default; tests that need both bodies to move or sleep ask for a
    // dynamic one. Both centres start at the origin, so the translation begins at 0.
    explicit Slider(b2Vec2 axis, b2BodyType baseType = b2_staticBody)
    {
        base = world.Body(baseType, b2Vec2(0.0f, 0.0f));
        // The base has a shape as well, which gives it mass and inertia when it is dynamic.
        TestWorld::Attach(base, test::Box(0.5f, 0.5f));
        block = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        TestWorld::Attach(block, test::Box(0.25f, 0.25f));
        // Takes the anchors, the axis and the reference angle from where the bodies stand now, so
        // they must be placed first. Limits and motor are left for each test to set before
        // Create().
        def.Initialize(base, block, b2Vec2(0.0f, 0.0f), axis);
    }
    b2PrismaticJoint* Create() { return static_cast<b2PrismaticJoint*>(world->CreateJoint(&def)); }
    TestWorld world;
    b2Body* base;
    b2Body* block;
    b2PrismaticJointDef def;
};

TEST(Physics2DPrismaticJoint, DefaultsAndDump)
{
    const b2PrismaticJointDef defaults;
    // The type matters beyond the default: the cast in Create() relies on the world building a
    // prismatic joint from it.
    EXPECT_EQ(defaults.type, e_prismaticJoint);
    EXPECT_EQ(defaults.localAxisA, b2Vec2(1.0f, 0.0f));
    EXPECT_EQ(defaults.referenceAngle, 0.0f);
    // An axis of length 2, so that the dump can show it scaled to 1.
    Slider slider(b2Vec2(0.0f, 2.0f));
    // The dump names bodies by these indices. They are set by hand, and in reverse order, so that
    // swapping the two bodies would show in the text.
    slider.base->m_islandIndex = 1;
    slider.block->m_islandIndex = 0;
    slider.def.enableLimit = true;
    slider.def.lowerTranslation = -1.0f;
    slider.def.upperTranslation = 0.5f;
    slider.def.enableMotor = true;
    // The numbers are exact binary fractions and print without a tail; 0.1f would come out as
    // 1.000000014901161e-01.
    slider.def.motorSpeed = 0.25f;
    slider.def.maxMotorForce = 8.0f;
    b2PrismaticJoint* joint = slider.Create();
    // Printed as the joint's own place in the last line, joints[2].
    joint->m_index = 2;
    testing::internal::CaptureStdout();
    joint->Dump();
    // The axis prints normalised.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  b2PrismaticJointDef jd;\n"
                                                      "  jd.bodyA = bodies[1];\n"
                                                      "  jd.bodyB = bodies[0];\n"
                                                      "  jd.collideConnected = bool(0);\n"
                                                      "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                                      "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                                      "  jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
                                                      "  jd.referenceAngle = 0.000000000000000e+00f;\n"
                                                      "  jd.enableLimit = bool(1);\n"
                                                      "  jd.lowerTranslation = -1.000000000000000e+00f;\n"
                                                      "  jd.upperTranslation = 5.000000000000000e-01f;\n"
                                                      "  jd.enableMotor = bool(1);\n"
                                                      "  jd.motorSpeed = 2.500000000000000e-01f;\n"
                                                      "  jd.maxMotorForce = 8.000000000000000e+00f;\n"
                                                      "  joints[2] = m_world->CreateJoint(&jd);\n");
}

TEST(Physics2DPrismaticJoint, FixedRotationStillSolvesThePerpendicularRow)
{
    Slider slider(b2Vec2(1.0f, 0.0f), b2_dynamicBody);
    // With rotation fixed on both bodies the inverse inertias sum to 0, which would leave the
    // angular row with a zero on the diagonal and the matrix without an inverse.
    slider.base->SetFixedRotation(true);
    slider.block->SetFixedRotation(true);
    b2PrismaticJoint* joint = slider.Create();
    // Two along the axis and three across it, so that the kept and the constrained parts can be
    // told apart.
    slider.block->SetLinearVelocity(b2Vec2(2.0f, 3.0f));
    SolverPair pair(slider.base, slider.block);
    joint->InitVelocityConstraints(pair.data);
    // The zero sum is replaced by 1, which keeps the matrix solvable. The angular impulse that
    // results turns nothing, as both inverse inertias are 0.
    EXPECT_EQ(joint->m_K.ey.y, 1.0f);
    joint->SolveVelocityConstraints(pair.data);
    // Across the axis both move together; along it the block keeps its own speed.
    EXPECT_NEAR(pair.velocities[0].v.y, pair.velocities[1].v.y, 1e-6f);
    // With neither limit nor motor nothing acts along the axis. Across it the masses 1 and 0.25
    // share the momentum: 3 · 0.25 / 1.25 = 0.6 for both.
    EXPECT_NEAR(pair.velocities[1].v.x, 2.0f, 1e-6f);
    EXPECT_TRUE(std::isfinite(pair.velocities[1].w));
}

TEST(Physics2DPrismaticJoint, ZeroAxisConstrainsNothingAlongOrAcross)
{
    Slider slider(b2Vec2(0.0f, 0.0f));
    b2PrismaticJoint* joint = slider.Create();
    // A zero vector cannot be normalised and must stay zero instead of turning into not-a-number.
    EXPECT_EQ(joint->GetLocalAxisA(), b2Vec2(0.0f, 0.0f));
    slider.block->SetLinearVelocity(b2Vec2(2.0f, 3.0f));
    SolverPair pair(slider.base, slider.block);
    joint->InitVelocityConstraints(pair.data);
    joint->SolveVelocityConstraints(pair.data);
    // The perpendicular is made from the axis and is zero too, so whatever impulse the rows find
    // is multiplied by zero. The velocity stays exactly as it was, in both directions.
    EXPECT_EQ(pair.velocities[1].v, b2Vec2(2.0f, 3.0f));
}

TEST(Physics2DPrismaticJoint, NearlyEqualLimitsHoldTheLowerWithCorrectionsReadFromTheTuningValue)
{
    struct Row
    {
        float maxCorrection;
        float expected;
    };
    // Translation 1.0 against limits 0.5 and 0.505: an error of 0.5, corrected per iteration by
    // at most the tuning value as it stands at that iteration.
    const Row rows[] = {{0.2f, 0.2f}, {0.4f, 0.4f}, {0.8f, 0.5f}};
    Slider slider(b2Vec2(1.0f, 0.0f));
    slider.def.enableLimit = true;
    // The limits are 0.005 apart, close enough to count as one position, and the joint then holds
    // the lower.
    slider.def.lowerTranslation = 0.5f;
    slider.def.upperTranslation = 0.505f;
    b2PrismaticJoint* joint = slider.Create();
    // Moved only after the joint was made, so the anchors still belong to the origin and the
    // translation now reads 1.0.
    slider.block->SetTransform(b2Vec2(1.0f, 0.0f), 0.0f);
    for (const Row& row : rows)
    {
        // A writable global, set after the joint was created: a value cached at creation would
        // fail the later rows.
        b2_maxLinearCorrection = row.maxCorrection;
        // A fresh pair for each row starts again from translation 1.0; the correction of the row
        // before stays in its own arrays.
        SolverPair pair(slider.base, slider.block);
        joint->InitVelocityConstraints(pair.data);
        EXPECT_EQ(joint->m_limitState, e_equalLimits);
        joint->SolvePositionConstraints(pair.data);
        // The static base cannot move, so the block takes the whole correction: 0.2 and 0.4 are
        // cut by the tuning value, while at 0.8 the full error of 0.5 goes at once.
        EXPECT_NEAR(1.0f - pair.positions[1].c.x, row.expected, 1e-5f) << row.maxCorrection;
    }
    // The tuning values are shared by the whole program and must be put back for later tests. The
    // checks above are EXPECT and not ASSERT, so a failed one still reaches this line.
    b2ResetTuningValues();
}

TEST(Physics2DPrismaticJoint, SettersWakeAsTheRevolutesDo)
{
    struct Row
    {
        const char* name;
        void (*set)(b2PrismaticJoint*);
        bool wakes;
        bool keepsLimitImpulse;
    };
    // The limit setters compare first and do nothing when the values are the same. The motor flag
    // wakes the bodies even when it is set to what it already was, and no motor setter touches the
    // limit impulse.
    const Row rows[] = {
        {"same limit flag", [](b2PrismaticJoint* j) { j->EnableLimit(true); }, false, true},
        {"other limit flag", [](b2PrismaticJoint* j) { j->EnableLimit(false); }, true, false},
        {"same limits", [](b2PrismaticJoint* j) { j->SetLimits(0.0f, 1.0f); }, false, true},
        {"other lower limit", [](b2PrismaticJoint* j) { j->SetLimits(-0.1f, 1.0f); }, true, false},
        {"same motor flag", [](b2PrismaticJoint* j) { j->EnableMotor(false); }, true, true},
        {"motor force", [](b2PrismaticJoint* j) { j->SetMaxMotorForce(3.0f); }, true, true},
    };
    for (const Row& row : rows)
    {
        Slider slider(b2Vec2(1.0f, 0.0f), b2_dynamicBody);
        slider.def.enableLimit = true;
        slider.def.lowerTranslation = 0.0f;
        slider.def.upperTranslation = 1.0f;
        b2PrismaticJoint* joint = slider.Create();
        // The limit's share of the impulse is in z. A known value is planted so that clearing it
        // can be seen.
        joint->m_impulse.z = 4.0f;
        slider.base->SetAwake(false);
        slider.block->SetAwake(false);
        row.set(joint);
        // Both bodies are checked, which is why the base is dynamic here.
        EXPECT_EQ(slider.block->IsAwake(), row.wakes) << row.name;
        EXPECT_EQ(slider.base->IsAwake(), row.wakes) << row.name;
        EXPECT_EQ(joint->m_impulse.z == 4.0f, row.keepsLimitImpulse) << row.name;
    }
}

// A block on a static base, sliding from the origin along a 45-degree axis, in both worlds.
struct PeerSlider
{
    explicit PeerSlider(const peer::PrismaticJointRecord& record)
    {
        Piece base;
        base.type = b2_staticBody;
        base.position = b2Vec2(0.0f, 0.0f);
        // Added first, so the base has index 0 and the block index 1, matching the first two
        // fields of the record.
        worlds.Add(base);
        Piece block;
        block.size = b2Vec2(0.25f, 0.25f);
        worlds.Add(block);
        b2PrismaticJointDef def;
        // The anchor is the origin on this side, as it is in both callers' records. The motor
        // fields are not carried over; both callers leave the motor off.
        def.Initialize(worlds.bodies[0], worlds.bodies[1], b2Vec2(0.0f, 0.0f), b2Vec2(record.axis.x, record.axis.y));
        def.enableLimit = record.enableLimit;
        def.lowerTranslation = record.lowerTranslation;
        def.upperTranslation = record.upperTranslation;
        joint = static_cast<b2PrismaticJoint*>(worlds.ours.CreateJoint(&def));
        worlds.peer.AddPrismaticJoint(record);
        axis = b2Vec2(record.axis.x, record.axis.y);
        // Needed by PeerTranslation: with (1, -1) unscaled the projection would read 1.414 times
        // too long.
        axis.Normalize();
    }
    float PeerTranslation() const
    {
        // The peer's translation is the block's position projected on the axis. That holds because
        // the base stays unturned at the origin and the block is anchored at its centre.
        const peer::Vec p = worlds.peer.State(1).position;
        return p.x * axis.x + p.y * axis.y;
    }
    TwoWorlds worlds;
    b2PrismaticJoint* joint;
    b2Vec2 axis;
};

TEST(Physics2DPrismaticJointPeer, SlideUnderGravityMatchesThePeerEveryStep)
{
    PeerLimits limits;
    // The block and base overlap: collision between joined bodies is off on both sides.
    PeerSlider slider(peer::PrismaticJointRecord{0, 1, {0.0f, 0.0f}, {1.0f, -1.0f}, false, 0.0f, 0.0f, false, 0.0f, 0.0f});
    // The axis points down to the right, so gravity alone drives the slide. Comparing every step
    // shows where a drift begins, not just that there is one.
    for (int32_t step = 0; step < 60; ++step)
    {
        slider.worlds.Step();
        EXPECT_NEAR(slider.joint->GetJointTranslation(), slider.PeerTranslation(), 1e-4f) << step;
    }
}

TEST(Physics2DPrismaticJointPeer, LimitHoldsTheBlockWhereThePeersRests)
{
    PeerLimits limits;
    PeerSlider slider(peer::PrismaticJointRecord{0, 1, {0.0f, 0.0f}, {1.0f, -1.0f}, true, 0.0f, 1.0f, false, 0.0f, 0.0f});
    // The block reaches the limit a little past half a second; the rest of the two seconds lets it
    // settle.
    for (int32_t step = 0; step < 120; ++step)
        slider.worlds.Step();
    EXPECT_NEAR(slider.joint->GetJointTranslation(), slider.PeerTranslation(), 0.01f);
    // Also checked against the limit itself, as agreement with the peer alone would not show that
    // either block stopped there.
    EXPECT_NEAR(slider.joint->GetJointTranslation(), 1.0f, 0.01f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
