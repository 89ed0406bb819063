/*
 * Steps b2Rope through a small table of named cases and compares the final vertices with the rows
 * printed by a model script. A second test covers an empty rope, a step of zero, repeated
 * initialisation, drawing and extreme rest angles. Both copy a case from the shared table and
 * build a definition that points into that copy. Both also require the solver's live allocation
 * count to return to its starting value once the ropes are gone.
 */
#include "Modules/Physics2D/Solver/Rope/Rope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Modules/Physics2D/Solver/Common/Draw.h"
#include "Modules/Physics2D/Solver/Tests/ModelOutput.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The table fills this by position, so the field order matters. masses needs one entry per point,
// because DefOf takes the count from points alone; angle is used only when setAngle is true.
struct RopeCase
{
    std::vector<b2Vec2> points;
    std::vector<float> masses;
    b2Vec2 gravity;
    float damping, k2, k3;
    float h;
    int32_t iterations;
    bool setAngle;
    float angle;
};

// The cases of Tests/Fixtures/rope_model.py, 100 steps each.
const std::map<std::string, RopeCase>& Cases()
{
    static const std::map<std::string, RopeCase> cases = {
        {"hanging",
         {{b2Vec2(0, 0), b2Vec2(0.5f, 0), b2Vec2(1, 0), b2Vec2(1.5f, 0), b2Vec2(2, 0)},
          {0, 1, 1, 1, 2},
          b2Vec2(0, -10),
          2.0f,
          1.0f,
          0.1f,
          1.0f / 60.0f,
          8,
          false,
          0.0f}},
        {"straight", {{b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0)}, {0, 1, 1}, b2Vec2(2, 0), 0.0f, 1.0f, 0.1f, 1.0f / 60.0f, 4, false, 0.0f}},
        {"bent",
         {{b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0.5f), b2Vec2(3, 0)},
          {0, 1, 1, 1},
          b2Vec2(0, 0),
          0.2f,
          0.8f,
          0.5f,
          1.0f / 30.0f,
          6,
          true,
          0.3f}},
    };
    return cases;
}

// The definition borrows the vectors' storage, so the case must outlive its use by Initialize. The
// non-const reference also keeps a temporary or an entry of the const table from being passed.
b2RopeDef DefOf(RopeCase& c)
{
    b2RopeDef def;
    def.vertices = c.points.data();
    def.count = int32_t(c.points.size());
    def.masses = c.masses.data();
    def.gravity = c.gravity;
    def.damping = c.damping;
    def.k2 = c.k2;
    def.k3 = c.k3;
    return def;
}

TEST(SolverRope, StepsMatchTheModel)
{
    const std::vector<test::ModelRow> rows = test::RunModel("rope_model.py");
    ASSERT_EQ(rows.size(), 3u) << "the NumPy model printed nothing";
    // The table of cases is built once and stays: before the count is read.
    ASSERT_EQ(Cases().size(), 3u);
    const int64_t before = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D);
    for (const test::ModelRow& row : rows)
    {
        const std::string& name = row.name;
        // Checked before at(), which would throw on an unknown name.
        ASSERT_EQ(Cases().count(name), 1u) << name;
        RopeCase c = Cases().at(name);
        // Each row holds x and y in turn, so 5 points need 10 values; the check guards the
        // indexing by 2 * i below.
        ASSERT_EQ(row.values.size(), 2 * c.points.size()) << name;
        b2Rope rope;
        const b2RopeDef def = DefOf(c);
        rope.Initialize(&def);
        if (c.setAngle)
            rope.SetAngle(c.angle);
        for (int i = 0; i < 100; ++i)
            rope.Step(c.h, c.iterations);
        ASSERT_EQ(rope.GetVertexCount(), int32_t(c.points.size()));
        for (int32_t i = 0; i < rope.GetVertexCount(); ++i)
        {
            // An absolute tolerance: near a coordinate of 2 it allows about forty float steps of
            // rounding difference.
            EXPECT_NEAR(rope.GetVertices()[i].x, row.values[2 * i], 1e-5) << name << " point " << i;
            EXPECT_NEAR(rope.GetVertices()[i].y, row.values[2 * i + 1], 1e-5) << name << " point " << i;
        }
        if (name == "hanging")
        {
            // Compared exactly, since even a tiny drift under gravity would mean the point is not
            // fixed.
            EXPECT_EQ(rope.GetVertices()[0], b2Vec2(0, 0)) << "a point of mass 0 stays";
        }
        if (name == "straight")
        {
            // Points and gravity all lie along x, so no rounding may push a vertex sideways.
            for (int32_t i = 0; i < 3; ++i)
                EXPECT_EQ(rope.GetVertices()[i].y, 0.0f);
        }
    }
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D), before);
}

TEST(SolverRope, ZeroStepAndConstructionAndDraw)
{
    ASSERT_EQ(Cases().size(), 3u);
    const int64_t before = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D);
    {
        b2Rope empty;
        EXPECT_EQ(empty.GetVertexCount(), 0);
        empty.Step(1.0f / 60.0f, 4);

        RopeCase c = Cases().at("hanging");
        const b2RopeDef def = DefOf(c);
        // Read after the case is copied, so that the difference counts only what Initialize
        // allocates.
        const int64_t withCase = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D);
        b2Rope rope;
        rope.Initialize(&def);
        // Six arrays, all from the solver's allocator.
        EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D), withCase + 6);
        // Positions must stay exactly equal despite the gravity of -10.
        rope.Step(0.0f, 8);
        for (size_t i = 0; i < c.points.size(); ++i)
            EXPECT_EQ(rope.GetVertices()[i], c.points[i]);
        // A second initialisation replaces the arrays.
        rope.Initialize(&def);
        // Still 6 and not 12: the first set must be freed.
        EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D), withCase + 6);

        // Records segments in call order; the other overrides are empty, so calls to them would go
        // unnoticed.
        struct SegmentDraw : b2Draw
        {
            void DrawPolygon(const b2Vec2*, int32_t, const b2Color&) override {}
            void DrawSolidPolygon(const b2Vec2*, int32_t, const b2Color&) override {}
            void DrawCircle(const b2Vec2&, float, const b2Color&) override {}
            void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override {}
            void DrawCapsule(const b2Vec2&, const b2Vec2&, float, const b2Color&) override {}
            void DrawSolidCapsule(const b2Vec2&, const b2Vec2&, float, const b2Color&) override {}
            void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override
            {
                segments.push_back({p1, p2});
                EXPECT_EQ(color.r, 0.4f);
                EXPECT_EQ(color.g, 0.5f);
                EXPECT_EQ(color.b, 0.7f);
            }
            void DrawTransform(const b2Transform&) override {}
            std::vector<std::pair<b2Vec2, b2Vec2>> segments;
        } draw;
        rope.Draw(&draw);
        // Five points give four segments. The last ends at the starting position (2, 0), as the
        // rope has not stepped since its second initialisation.
        ASSERT_EQ(draw.segments.size(), 4u);
        EXPECT_EQ(draw.segments[3].second, b2Vec2(2, 0));

        // A rest angle that is not finite bends nothing and ends.
        RopeCase bent = Cases().at("bent");
        b2Rope infinite;
        const b2RopeDef bentDef = DefOf(bent);
        infinite.Initialize(&bentDef);
        infinite.SetAngle(INFINITY);
        infinite.Step(1.0f / 30.0f, 2);
        // Finite, but so large that subtracting a full turn leaves the float unchanged; wrapping
        // the angle by repeated subtraction would never finish.
        infinite.SetAngle(1e30f);
        infinite.Step(1.0f / 30.0f, 2);
        EXPECT_TRUE(std::isfinite(infinite.GetVertices()[3].x));
    }
    // Read outside the block, after the ropes' destructors have run.
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D), before);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
