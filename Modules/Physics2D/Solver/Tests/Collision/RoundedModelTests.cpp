// Rounded boxes against the gap between their rounded outlines, computed in double precision
// (Tests/Fixtures/rounded_model.py).
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Tests/ModelOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(SolverRoundedModel, RoundedBoxesMatchTheirOutlines)
{
    const std::vector<test::ModelRow> rows = test::RunModel("rounded_model.py");
    ASSERT_EQ(rows.size(), 2000u);
    int32_t overlapping = 0, faceToVertex = 0, apart = 0;
    for (size_t line = 0; line < rows.size(); ++line)
    {
        const std::vector<double>& v = rows[line].values;
        ASSERT_EQ(v.size(), 13u);
        b2PolygonShape a, b;
        a.SetAsBox(float(v[0]), float(v[1]));
        a.m_radius = float(v[2]);
        b.SetAsBox(float(v[4]), float(v[5]));
        b.m_radius = float(v[6]);
        b2Transform xfA, xfB;
        xfA.Set(b2Vec2(0.0f, 0.0f), float(v[3]));
        xfB.Set(b2Vec2(float(v[7]), float(v[8])), float(v[9]));
        const double gap = v[10], satGap = v[11];
        const bool faceVertex = v[12] != 0.0;

        b2Manifold manifold;
        b2CollideRoundedPolygons(&manifold, &a, xfA, &b, xfB);
        float deepest = b2_maxFloat;
        if (manifold.pointCount > 0)
        {
            b2WorldManifold world;
            world.Initialize(&manifold, xfA, a.m_radius, xfB, b.m_radius);
            for (int32_t i = 0; i < manifold.pointCount; ++i)
                deepest = b2Min(deepest, world.separations[i]);
            // Never deeper than the axis of least penetration allows, but for the 0.0005 by which
            // A's face may stay the reference while B's separates a little more.
            EXPECT_GE(deepest, satGap - 0.1 * b2_linearSlop - 1e-4) << "case " << line;
        }
        if (gap < -1e-4)
        {
            // The outlines overlap: a contact at least as deep as they are.
            ++overlapping;
            ASSERT_GT(manifold.pointCount, 0) << "case " << line;
            EXPECT_LE(deepest, gap + 1e-4) << "case " << line;
        }
        if (faceVertex && gap < -1e-4)
        {
            // A vertex against a face: the contact's depth is the outlines' own.
            ++faceToVertex;
            EXPECT_NEAR(deepest, gap, 1e-4) << "case " << line;
        }
        if (faceVertex && gap > 1e-4)
        {
            ++apart;
            EXPECT_EQ(manifold.pointCount, 0) << "case " << line;
        }
    }
    EXPECT_GT(overlapping, 500);
    EXPECT_GT(faceToVertex, 50);
    EXPECT_GT(apart, 300);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
