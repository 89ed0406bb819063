// The edge routines against their double-precision model on a table of cases
// (Tests/Fixtures/edge_model.py), and the chain rows: a box across a joint takes the segments'
// face normal, and a circle in a chain's inner corner gets no point from the second edge.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Tests/ModelOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
b2Vec2 V(const std::vector<double>& v, size_t at) { return b2Vec2(float(v[at]), float(v[at + 1])); }

b2Transform Pose(const std::vector<double>& v, size_t at)
{
    b2Transform xf;
    xf.Set(V(v, at), float(v[at + 2]));
    return xf;
}

b2EdgeShape Edge(const std::vector<double>& v)
{
    b2EdgeShape edge;
    edge.m_vertex0 = V(v, 0);
    edge.m_vertex1 = V(v, 2);
    edge.m_vertex2 = V(v, 4);
    edge.m_vertex3 = V(v, 6);
    edge.m_hasVertex0 = v[8] != 0.0;
    edge.m_hasVertex3 = v[9] != 0.0;
    edge.m_radius = float(v[10]);
    return edge;
}

void ExpectModel(const b2Manifold& manifold, const std::vector<double>& v, size_t at, size_t line)
{
    const int32_t count = int32_t(v[at]);
    ASSERT_EQ(manifold.pointCount, count) << "case " << line;
    if (count == 0)
        return;
    EXPECT_EQ(int32_t(manifold.type), int32_t(v[at + 1])) << "case " << line;
    EXPECT_NEAR(manifold.localNormal.x, v[at + 2], 1e-5) << "case " << line;
    EXPECT_NEAR(manifold.localNormal.y, v[at + 3], 1e-5) << "case " << line;
    EXPECT_NEAR(manifold.localPoint.x, v[at + 4], 1e-5) << "case " << line;
    EXPECT_NEAR(manifold.localPoint.y, v[at + 5], 1e-5) << "case " << line;
    for (int32_t i = 0; i < count; ++i)
    {
        const size_t p = at + 6 + 6 * size_t(i);
        EXPECT_NEAR(manifold.points[i].localPoint.x, v[p], 1e-5) << "case " << line << " point " << i;
        EXPECT_NEAR(manifold.points[i].localPoint.y, v[p + 1], 1e-5) << "case " << line << " point " << i;
        const b2ContactFeature cf = manifold.points[i].id.cf;
        EXPECT_EQ(cf.indexA, int32_t(v[p + 2])) << "case " << line << " point " << i;
        EXPECT_EQ(cf.indexB, int32_t(v[p + 3])) << "case " << line << " point " << i;
        EXPECT_EQ(cf.typeA, int32_t(v[p + 4])) << "case " << line << " point " << i;
        EXPECT_EQ(cf.typeB, int32_t(v[p + 5])) << "case " << line << " point " << i;
    }
}

TEST(SolverEdgeModel, EdgeRoutinesMatchTheModel)
{
    const std::vector<test::ModelRow> rows = test::RunModel("edge_model.py");
    int32_t polygons = 0, circles = 0, faceB = 0;
    for (size_t line = 0; line < rows.size(); ++line)
    {
        const std::vector<double>& v = rows[line].values;
        const b2EdgeShape edge = Edge(v);
        const b2Transform xfA = Pose(v, 11);
        b2Manifold manifold;
        if (rows[line].name == "ep")
        {
            ASSERT_EQ(v.size(), 53u);
            const int32_t count = int32_t(v[14]);
            b2Vec2 points[8];
            for (int32_t i = 0; i < count; ++i)
                points[i] = V(v, 15 + 2 * size_t(i));
            b2PolygonShape polygon;
            polygon.Set(points, count);
            ASSERT_EQ(polygon.m_count, count);
            // The model orders the vertices as the polygon does.
            for (int32_t i = 0; i < count; ++i)
                ASSERT_EQ(polygon.m_vertices[i], points[i]) << "case " << line;
            polygon.m_radius = float(v[31]);
            b2CollideEdgeAndPolygon(&manifold, &edge, xfA, &polygon, Pose(v, 32));
            ExpectModel(manifold, v, 35, line);
            ++polygons;
            faceB += manifold.pointCount > 0 && manifold.type == b2Manifold::e_faceB ? 1 : 0;
        }
        else
        {
            ASSERT_EQ(rows[line].name, "ec");
            ASSERT_EQ(v.size(), 38u);
            b2CircleShape circle;
            circle.m_p = V(v, 14);
            circle.m_radius = float(v[16]);
            b2CollideEdgeAndCircle(&manifold, &edge, xfA, &circle, Pose(v, 17));
            ExpectModel(manifold, v, 20, line);
            ++circles;
        }
    }
    EXPECT_GT(polygons, 300);
    EXPECT_GT(circles, 50);
    EXPECT_GT(faceB, 10);
}

b2Transform At(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

TEST(SolverEdgeModel, ChainJointsAndCorners)
{
    // A flat chain of two segments; a box resting across their joint at x = 0.
    const b2Vec2 points[3] = {b2Vec2(-2.0f, 0.0f), b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f)};
    b2ChainShape chain;
    chain.CreateChain(points, 3);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (int32_t child = 0; child < 2; ++child)
    {
        b2EdgeShape edge;
        chain.GetChildEdge(&edge, child);
        b2Manifold manifold;
        // Sunk 0.05, nearly all of it past the joint: its side face 0.01 past the segment's end
        // separates less than its bottom does, so only the ghost's limits keep that sideways
        // normal out.
        b2CollideEdgeAndPolygon(&manifold, &edge, At(0.0f, 0.0f), &box, At(0.49f - float(child) * 0.98f, 0.45f));
        ASSERT_GT(manifold.pointCount, 0) << "child " << child;
        b2WorldManifold world;
        world.Initialize(&manifold, At(0.0f, 0.0f), edge.m_radius, At(0.49f - float(child) * 0.98f, 0.45f), box.m_radius);
        EXPECT_NEAR(world.separations[0], -0.05f - edge.m_radius - box.m_radius, 1e-5f);
        EXPECT_NEAR(world.normal.x, 0.0f, 1e-6f) << "child " << child;
        EXPECT_NEAR(world.normal.y, 1.0f, 1e-6f) << "child " << child;
    }

    // A chain turning up by 90 degrees at (0, 0): a circle in the inner corner touches the first
    // segment's face and the second's start vertex, which the first segment owns.
    const b2Vec2 corner[3] = {b2Vec2(-2.0f, 0.0f), b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 2.0f)};
    b2ChainShape bent;
    bent.CreateChain(corner, 3);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2EdgeShape second;
    bent.GetChildEdge(&second, 1);
    ASSERT_TRUE(second.m_hasVertex0);
    b2Manifold manifold;
    // Below the second segment's start (region A of it), inside the corner's quadrant.
    b2CollideEdgeAndCircle(&manifold, &second, At(0.0f, 0.0f), &circle, At(-0.3f, -0.3f));
    EXPECT_EQ(manifold.pointCount, 0);
    // The first segment takes it, from its face.
    b2EdgeShape first;
    bent.GetChildEdge(&first, 0);
    b2CollideEdgeAndCircle(&manifold, &first, At(0.0f, 0.0f), &circle, At(-0.3f, -0.3f));
    EXPECT_EQ(manifold.pointCount, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
