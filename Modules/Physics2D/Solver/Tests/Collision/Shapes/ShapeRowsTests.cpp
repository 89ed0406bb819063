// The shapes' set-up, bounds, point tests and ray casts on hand-computed cases.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Tests/ModelOutput.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks set-up, bounds, point tests, rays, mass, cloning and validity of the shapes against
// values worked out by hand. Many tests walk a table of rows, where a text field, if there is one,
// names the failing case in the message. Identity supplies the pose for tests in which local and
// world coordinates should coincide. The segment distance test differs from the others: its
// expected values come from a Python model that is run during the test. The chain test also
// compares the live allocation count before and after, so its shapes must be destroyed before the
// last check.
b2Transform Identity()
{
    b2Transform xf;
    xf.SetIdentity();
    return xf;
}

// Pins the numeric ends of the type enum and the default radii: a new circle starts at 0, while
// the other four kinds start with a skin of 0.01.
TEST(SolverShapes, NewShapesAndTypeNumbers)
{
    EXPECT_EQ(int(b2Shape::e_circle), 0);
    EXPECT_EQ(int(b2Shape::e_capsule), 4);
    const b2CircleShape circle;
    EXPECT_EQ(circle.m_radius, 0.0f);
    const b2EdgeShape edge;
    const b2PolygonShape polygon;
    const b2ChainShape chain;
    const b2CapsuleShape capsule;
    // This array and the next are matched by index, so an entry must be added to both at the same
    // place.
    const b2Shape* skinned[] = {&edge, &polygon, &chain, &capsule};
    const b2Shape::Type types[] = {b2Shape::e_edge, b2Shape::e_polygon, b2Shape::e_chain, b2Shape::e_capsule};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(skinned[i]->m_radius, 0.01f);
        EXPECT_EQ(skinned[i]->GetType(), types[i]);
    }
}

TEST(SolverShapes, AABBRadiusIsTheExcessOverTheSkin)
{
    struct Row
    {
        float radius;
        float aabbRadius;
    };
    // A radius above the 0.01 skin counts with the skin taken off, so 0.11 gives 0.1. At or below
    // the skin the radius counts whole: 0.01 stays 0.01 instead of dropping to 0.
    const Row rows[] = {{0.01f, 0.01f}, {0.11f, 0.1f}, {0.005f, 0.005f}};
    for (const Row& row : rows)
    {
        b2PolygonShape box;
        box.SetAsBox(1.0f, 1.0f);
        box.m_radius = row.radius;
        EXPECT_NEAR(box.GetAABBRadius(), row.aabbRadius, 1e-7f);
        b2AABB aabb;
        // With the last argument true the box grows by the AABB radius: for radius 0.11 the lower
        // x is -1.1 and the upper y is 1.1.
        box.ComputeAABB(&aabb, Identity(), 0, true);
        EXPECT_NEAR(aabb.lowerBound.x, -1.0f - row.aabbRadius, 1e-6f);
        EXPECT_NEAR(aabb.upperBound.y, 1.0f + row.aabbRadius, 1e-6f);
        // With false the bounds are those of the bare vertices, whatever the radius, so they can
        // be compared exactly.
        box.ComputeAABB(&aabb, Identity(), 0, false);
        EXPECT_EQ(aabb.lowerBound, b2Vec2(-1.0f, -1.0f));
        EXPECT_EQ(aabb.upperBound, b2Vec2(1.0f, 1.0f));

        b2EdgeShape edge;
        edge.m_radius = row.radius;
        EXPECT_NEAR(edge.GetAABBRadius(), row.aabbRadius, 1e-7f);
        b2CapsuleShape capsule;
        capsule.m_radius = row.radius;
        // A capsule's radius is part of its geometry and not a skin, so nothing is subtracted and
        // 0.11 stays 0.11.
        EXPECT_EQ(capsule.GetAABBRadius(), row.radius);
    }
}

// Polygon and chain accept a point within the radius less the 0.01 skin; the edge accepts it
// within the full radius. Radius 0.03 separates them: a point 0.025 beyond the end lies inside the
// edge's 0.03 but outside the 0.02 left to the other two.
TEST(SolverShapes, PointTestsUseFullOrExcessRadius)
{
    struct Row
    {
        const char* what;
        float radius;
        b2Vec2 point;
        bool polygonInside; // unit box
        bool edgeInside;    // segment (-1, 0)-(1, 0)
        bool chainInside;   // the same segment as a chain
    };
    // The thin row at 0.005 from the segment shows that a chain at skin radius has no reach,
    // although GetAABBRadius reports 0.01 for that radius on other shapes. The point on the
    // segment still counts, so zero distance is inside. In the corner row the point is about 0.099
    // from the box corner, just within 0.1, but more than 1 from the segment.
    const Row rows[] = {
        {"0.05 outside a face, rounding 0.1", 0.11f, b2Vec2(1.05f, 0.0f), true, true, true},
        {"0.05 outside a face, thin", 0.01f, b2Vec2(1.05f, 0.0f), false, false, false},
        {"0.025 beyond the end, edge radius 0.03", 0.03f, b2Vec2(1.025f, 0.0f), false, true, false},
        {"0.005 from the segment, thin", 0.01f, b2Vec2(0.0f, 0.005f), true, true, false},
        {"on the segment", 0.01f, b2Vec2(0.5f, 0.0f), true, true, true},
        {"0.08 from the segment, rounding 0.1", 0.11f, b2Vec2(0.0f, 0.08f), true, true, true},
        {"corner region, 0.1 diagonal", 0.11f, b2Vec2(1.07f, 1.07f), true, false, false},
    };
    // Edge and chain are built from the same two points, so a differing answer comes from the
    // point test and not from the geometry.
    const b2Vec2 chainPoints[] = {b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f)};
    for (const Row& row : rows)
    {
        b2PolygonShape box;
        box.SetAsBox(1.0f, 1.0f);
        box.m_radius = row.radius;
        b2EdgeShape edge;
        edge.Set(chainPoints[0], chainPoints[1]);
        edge.m_radius = row.radius;
        b2ChainShape chain;
        chain.CreateChain(chainPoints, 2);
        chain.m_radius = row.radius;
        EXPECT_EQ(box.TestPoint(Identity(), row.point), row.polygonInside) << row.what;
        EXPECT_EQ(edge.TestPoint(Identity(), row.point), row.edgeInside) << row.what;
        EXPECT_EQ(chain.TestPoint(Identity(), row.point), row.chainInside) << row.what;
    }
}

TEST(SolverShapes, CapsuleRays)
{
    // A horizontal capsule from (−1, 0) to (1, 0), radius 0.5, moved to (10, 0).
    b2CapsuleShape capsule;
    // The arguments are the radius and the distance between the cap centres. The caps add to that
    // length, so this capsule is 3 long in all, from -1.5 to 1.5.
    capsule.SetHorizontal(0.5f, 2.0f);
    EXPECT_EQ(capsule.m_vertex1, b2Vec2(-1.0f, 0.0f));
    EXPECT_EQ(capsule.m_vertex2, b2Vec2(1.0f, 0.0f));
    b2Transform xf;
    xf.Set(b2Vec2(10.0f, 0.0f), 0.0f);
    struct Row
    {
        const char* what;
        b2Vec2 p1, p2;
        bool hit;
        float fraction;
        b2Vec2 normal;
    };
    // The moved capsule covers x from 8.5 to 11.5 and y from -0.5 to 0.5. The downward ray travels
    // 2 of its 5 units to y = 0.5, fraction 0.4; the upward one 2 of 2.5, fraction 0.8. Along the
    // axis a ray from 14 reaches 11.5 after 2.5 of 8 units, fraction 0.3125. A ray that starts
    // inside reports no hit.
    const Row rows[] = {
        {"from inside", b2Vec2(10.0f, 0.0f), b2Vec2(10.0f, 5.0f), false, 0.0f, b2Vec2(0, 0)},
        {"down onto the upper side", b2Vec2(10.5f, 2.5f), b2Vec2(10.5f, -2.5f), true, 0.4f, b2Vec2(0.0f, 1.0f)},
        {"up onto the lower side", b2Vec2(9.5f, -2.5f), b2Vec2(9.5f, 0.0f), true, 0.8f, b2Vec2(0.0f, -1.0f)},
        {"along the axis from the right", b2Vec2(14.0f, 0.0f), b2Vec2(6.0f, 0.0f), true, 0.3125f, b2Vec2(1.0f, 0.0f)},
        {"along the axis from the left", b2Vec2(6.0f, 0.0f), b2Vec2(14.0f, 0.0f), true, 0.3125f, b2Vec2(-1.0f, 0.0f)},
        {"short of the capsule", b2Vec2(14.0f, 0.0f), b2Vec2(12.0f, 0.0f), false, 0.0f, b2Vec2(0, 0)},
        {"past the side", b2Vec2(12.0f, 2.0f), b2Vec2(12.0f, -2.0f), false, 0.0f, b2Vec2(0, 0)},
    };
    for (const Row& row : rows)
    {
        b2RayCastOutput output{};
        const bool hit = capsule.RayCast(&output, b2RayCastInput{row.p1, row.p2, 1.0f}, xf, 0);
        ASSERT_EQ(hit, row.hit) << row.what;
        // Fraction and normal in the rows without a hit are fillers and must not be compared.
        if (!hit)
            continue;
        EXPECT_NEAR(output.fraction, row.fraction, 1e-6f) << row.what;
        EXPECT_NEAR(output.normal.x, row.normal.x, 1e-6f) << row.what;
        EXPECT_NEAR(output.normal.y, row.normal.y, 1e-6f) << row.what;
    }
}

TEST(SolverShapes, ThinEdgeOfARotatedBody)
{
    // The edge (−1, 0)-(1, 0) on a body turned a quarter at (2, 0) is the world segment x = 2.
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    b2Transform xf;
    // The quarter turn takes a local point (s, 0) to the world point (2, s), so the segment runs
    // from y = -1 to y = 1 and both rays at y = 0.5 cross it.
    xf.Set(b2Vec2(2.0f, 0.0f), 0.5f * b2_pi);
    b2RayCastOutput output{};
    // The ray runs from x = 0 to x = 4 and meets x = 2 halfway. The normal faces back towards the
    // start of the ray, which is why it is -1 here and 1 for the reversed ray.
    ASSERT_TRUE(edge.RayCast(&output, b2RayCastInput{b2Vec2(0.0f, 0.5f), b2Vec2(4.0f, 0.5f), 1.0f}, xf, 0));
    EXPECT_NEAR(output.fraction, 0.5f, 1e-6f);
    EXPECT_NEAR(output.normal.x, -1.0f, 1e-6f);
    EXPECT_NEAR(output.normal.y, 0.0f, 1e-6f);
    // From the other side the normal turns round.
    ASSERT_TRUE(edge.RayCast(&output, b2RayCastInput{b2Vec2(4.0f, 0.5f), b2Vec2(0.0f, 0.5f), 1.0f}, xf, 0));
    EXPECT_NEAR(output.normal.x, 1.0f, 1e-6f);
    // The crossing lies beyond maxFraction.
    EXPECT_FALSE(edge.RayCast(&output, b2RayCastInput{b2Vec2(0.0f, 0.5f), b2Vec2(4.0f, 0.5f), 0.4f}, xf, 0));
}

// Pins the hull that Set builds, including its vertex order: it starts at the point with the
// largest x, the smaller y breaking a tie, and goes round counter-clockwise. Points closer than
// the weld distance collapse into the earlier one. Fewer than three points, before or after
// welding, give a box instead of an error.
TEST(SolverShapes, PolygonSetRows)
{
    struct Row
    {
        const char* what;
        std::vector<b2Vec2> points;
        std::vector<b2Vec2> hull;
    };
    // The fallback box has half extents of 1 and starts at its lower left corner, not at the
    // largest x as a computed hull does.
    const std::vector<b2Vec2> unitBox = {b2Vec2(-1, -1), b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(-1, 1)};
    // In the nine-point row (5, 5) would become the first hull vertex if it were read. In the
    // welding row (1.002, 0) has the largest x but is dropped before the start is chosen, so the
    // hull begins at (1, 0).
    const Row rows[] = {
        {"an interior point", {b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(0.5f, 0.5f), b2Vec2(0, 2)}, {b2Vec2(2, 0), b2Vec2(0, 2), b2Vec2(0, 0)}},
        {"nine points: the ninth is not read",
         {b2Vec2(1, 0), b2Vec2(0, 1), b2Vec2(-1, 0), b2Vec2(0, -1), b2Vec2(0.1f, 0), b2Vec2(0, 0.1f), b2Vec2(-0.1f, 0), b2Vec2(0, -0.1f),
          b2Vec2(5, 5)},
         {b2Vec2(1, 0), b2Vec2(0, 1), b2Vec2(-1, 0), b2Vec2(0, -1)}},
        {"two points 0.002 apart: the first kept",
         {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1.002f, 0), b2Vec2(0, 1)},
         {b2Vec2(1, 0), b2Vec2(0, 1), b2Vec2(0, 0)}},
        {"equal largest x: the smaller y starts",
         {b2Vec2(1, 1), b2Vec2(-1, 0), b2Vec2(1, -1)},
         {b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(-1, 0)}},
        {"a point on an edge: the farther one wins",
         {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0), b2Vec2(0, 2)},
         {b2Vec2(2, 0), b2Vec2(0, 2), b2Vec2(0, 0)}},
        {"two points", {b2Vec2(0, 0), b2Vec2(1, 0)}, unitBox},
        {"three points, two welded", {b2Vec2(0, 0), b2Vec2(0.001f, 0), b2Vec2(0, 1)}, unitBox},
        {"collinear: a two-vertex hull", {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(3, 0)}, {b2Vec2(3, 0), b2Vec2(0, 0)}},
    };
    for (const Row& row : rows)
    {
        b2PolygonShape polygon;
        polygon.m_radius = 0.2f;
        polygon.Set(row.points.data(), int32_t(row.points.size()));
        // The radius was assigned before Set and must survive it, in the rows that fall back to
        // the box too.
        EXPECT_EQ(polygon.m_radius, 0.2f) << row.what;
        ASSERT_EQ(polygon.m_count, int32_t(row.hull.size())) << row.what;
        for (size_t i = 0; i < row.hull.size(); ++i)
            EXPECT_EQ(polygon.m_vertices[i], row.hull[i]) << row.what << " vertex " << i;
        // The collinear row has zero area, so a centroid or inertia formula that divides by the
        // area would give a NaN or infinity here.
        EXPECT_TRUE(std::isfinite(polygon.m_centroid.x) && std::isfinite(polygon.m_centroid.y)) << row.what;
        b2MassData massData;
        polygon.ComputeMass(&massData, 1.0f);
        EXPECT_TRUE(std::isfinite(massData.center.x) && std::isfinite(massData.I)) << row.what;
    }
    // The collinear hull has no area; its centroid is the middle of its ends.
    b2PolygonShape line;
    // The middle of the ends is (0 + 3) / 2 = 1.5; averaging the three input points would give
    // 1.33 instead.
    const b2Vec2 collinear[] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(3, 0)};
    line.Set(collinear, 3);
    EXPECT_EQ(line.m_centroid, b2Vec2(1.5f, 0.0f));
    b2MassData massData;
    line.ComputeMass(&massData, 2.0f);
    EXPECT_EQ(massData.area, 0.0f);
    EXPECT_EQ(massData.mass, 0.0f);
}

TEST(SolverShapes, SetAsBoxTurnedAndSetAsEdge)
{
    b2PolygonShape box;
    box.SetAsBox(2.0f, 1.0f, b2Vec2(5.0f, 0.0f), 0.5f * b2_pi);
    EXPECT_EQ(box.m_centroid, b2Vec2(5.0f, 0.0f));
    // (−2, −1) turned a quarter is (1, −2).
    EXPECT_NEAR(box.m_vertices[0].x, 6.0f, 1e-6f);
    // After the turn the centre (5, 0) is added to (1, -2), which gives (6, -2). Normals are
    // turned but not moved, so the bottom normal (0, -1) becomes (1, 0).
    EXPECT_NEAR(box.m_vertices[0].y, -2.0f, 1e-6f);
    EXPECT_NEAR(box.m_normals[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(box.m_normals[0].y, 0.0f, 1e-6f);

    b2PolygonShape edge;
    // The result is a polygon of two vertices. Its first normal points to the right of the
    // direction from first to second point, here +x for an upward edge, and the second is its
    // opposite.
    edge.SetAsEdge(b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 2.0f));
    EXPECT_EQ(edge.m_count, 2);
    EXPECT_EQ(edge.m_centroid, b2Vec2(0.0f, 1.0f));
    EXPECT_EQ(edge.m_normals[0], b2Vec2(1.0f, 0.0f));
    EXPECT_EQ(edge.m_normals[1], b2Vec2(-1.0f, 0.0f));
}

TEST(SolverShapes, CapsuleMassAndSetUps)
{
    b2CapsuleShape capsule;
    capsule.Set(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f), 0.5f);
    b2MassData massData;
    capsule.ComputeMass(&massData, 1.0f);
    // The middle part is 2 long and 1 wide, area 2, and the two half discs of radius 0.5 make one
    // disc of area π/4. With density 1 the mass is the same number.
    EXPECT_NEAR(massData.area, 2.0f + b2_pi / 4.0f, 1e-6f);
    EXPECT_NEAR(massData.mass, 2.0f + b2_pi / 4.0f, 1e-6f);
    // Rectangle 2·(0.25 + 4)/12 plus the caps (π/4)·(0.125 + 1).
    EXPECT_NEAR(massData.I, 2.0f * 4.25f / 12.0f + b2_pi / 4.0f * 1.125f, 1e-6f);

    // The arguments are centre, radius, distance between cap centres and angle. The lower centre
    // (0, -2) turns to (2, 0) and lands on (3, 2); the upper one lands on (-1, 2).
    capsule.SetVertical(b2Vec2(1.0f, 2.0f), 0.25f, 4.0f, 0.5f * b2_pi);
    EXPECT_NEAR(capsule.m_vertex1.x, 3.0f, 1e-6f);
    EXPECT_NEAR(capsule.m_vertex1.y, 2.0f, 1e-6f);
    EXPECT_NEAR(capsule.m_vertex2.x, -1.0f, 1e-6f);
    EXPECT_EQ(capsule.m_radius, 0.25f);
}

TEST(SolverShapes, ChainsLoopsAndTheirChildren)
{
    // Taken before the inner scope opens. The shapes and the block allocator are destroyed at the
    // end of that scope, so the count after it must be back at this value.
    const int64_t before = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D);
    {
        const b2Vec2 square[] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1), b2Vec2(0, 1)};
        b2ChainShape loop;
        // A loop stores its first point again at the end, so 4 points become 5 vertices and 4
        // child edges. The neighbours across the seam are the last distinct point before vertex 0
        // and the second point after the closing vertex.
        loop.CreateLoop(square, 4);
        EXPECT_EQ(loop.m_count, 5);
        EXPECT_EQ(loop.GetChildCount(), 4);
        EXPECT_EQ(loop.m_vertices[4], square[0]);
        EXPECT_EQ(loop.m_prevVertex, square[3]);
        EXPECT_EQ(loop.m_nextVertex, square[1]);
        b2EdgeShape edge;
        loop.GetChildEdge(&edge, 0);
        EXPECT_TRUE(edge.m_hasVertex0);
        EXPECT_EQ(edge.m_vertex0, square[3]);
        // Child 3 runs from square[3] back to square[0], so the vertex after it is square[1],
        // across the seam.
        loop.GetChildEdge(&edge, 3);
        EXPECT_TRUE(edge.m_hasVertex3);
        EXPECT_EQ(edge.m_vertex3, square[1]);

        b2ChainShape open;
        open.CreateChain(square, 3);
        open.m_radius = 0.3f;
        EXPECT_EQ(open.GetChildCount(), 2);
        // The same edge object is filled again, so the flag that a loop child set for its previous
        // vertex has to be cleared here. An open chain has nothing before its first child.
        open.GetChildEdge(&edge, 0);
        EXPECT_FALSE(edge.m_hasVertex0);
        EXPECT_TRUE(edge.m_hasVertex3);
        EXPECT_EQ(edge.m_vertex3, square[2]);
        EXPECT_EQ(edge.m_radius, 0.3f);
        EXPECT_EQ(edge.GetType(), b2Shape::e_edge);
        open.GetChildEdge(&edge, 1);
        EXPECT_TRUE(edge.m_hasVertex0);
        EXPECT_FALSE(edge.m_hasVertex3);
        // Gives the last child a following vertex. Until now child 1 had none, and the edge is
        // fetched again to see the change.
        open.SetNextVertex(b2Vec2(7, 7));
        open.GetChildEdge(&edge, 1);
        EXPECT_TRUE(edge.m_hasVertex3);
        EXPECT_EQ(edge.m_vertex3, b2Vec2(7, 7));

        // Too few points leave a chain empty: no children, no array.
        struct Row
        {
            int32_t count;
            bool loop;
        };
        // An open chain needs at least two points and a loop at least three, which is why two
        // points fail for the loop.
        for (const Row& row : {Row{0, false}, Row{1, false}, Row{2, true}, Row{1, true}})
        {
            b2ChainShape empty;
            if (row.loop)
                empty.CreateLoop(square, row.count);
            else
                empty.CreateChain(square, row.count);
            EXPECT_EQ(empty.m_count, 0) << row.count;
            EXPECT_EQ(empty.GetChildCount(), 0) << row.count;
            EXPECT_EQ(empty.m_vertices, nullptr);
            // The point tested is the first input point, so a chain that had kept it could answer
            // true.
            EXPECT_FALSE(empty.TestPoint(Identity(), b2Vec2(0, 0)));
        }

        // A clone lives in the block allocator and owns a copy of the vertices.
        b2BlockAllocator allocator;
        b2Shape* clone = loop.Clone(&allocator);
        b2ChainShape* chainClone = static_cast<b2ChainShape*>(clone);
        ASSERT_EQ(chainClone->m_count, 5);
        EXPECT_NE(chainClone->m_vertices, loop.m_vertices);
        EXPECT_EQ(chainClone->m_vertices[2], square[2]);
        EXPECT_TRUE(chainClone->m_hasPrevVertex);
        // Clearing the original releases its vertices; the clone must still read its own
        // afterwards.
        loop.Clear();
        EXPECT_EQ(chainClone->m_vertices[3], square[3]);
        // The destructor comes first so that the clone can give up its vertex array; Free receives
        // just an address and a size. That size must be the size of the concrete class, not of
        // b2Shape.
        clone->~b2Shape();
        allocator.Free(clone, sizeof(b2ChainShape));

        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.25f);
        b2Shape* boxClone = box.Clone(&allocator);
        EXPECT_EQ(static_cast<b2PolygonShape*>(boxClone)->m_vertices[2], b2Vec2(0.5f, 0.25f));
        boxClone->~b2Shape();
        allocator.Free(boxClone, sizeof(b2PolygonShape));
    }
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D), before);
}

// The validity check is stricter than Set: two points, welded points and collinear points make Set
// fall back or build a flat hull, but are refused here. A repeated neighbour is refused too,
// although the three distinct points left are the valid triangle of the first row.
TEST(SolverShapes, ValidPolygonRows)
{
    struct Row
    {
        const char* what;
        std::vector<b2Vec2> points;
        bool valid;
    };
    const Row rows[] = {
        {"triangle", {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(0, 1)}, true},
        {"two points", {b2Vec2(0, 0), b2Vec2(1, 0)}, false},
        {"nine points", std::vector<b2Vec2>(9, b2Vec2(0, 0)), false},
        {"welded to two", {b2Vec2(0, 0), b2Vec2(0.001f, 0), b2Vec2(1, 0)}, false},
        {"collinear", {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0)}, false},
        {"square", {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1), b2Vec2(0, 1)}, true},
        {"repeated neighbour", {b2Vec2(0, 0), b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(0, 1)}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(b2IsValidPolygon(row.points.data(), int32_t(row.points.size())), row.valid) << row.what;
}

TEST(SolverShapes, ClosestPointsBetweenSegmentsMatchBruteForce)
{
    const std::vector<test::ModelRow> rows = test::RunModel("segments_model.py");
    // A model that fails to print would leave the loop without rows and the test would pass, hence
    // the minimum.
    ASSERT_GE(rows.size(), 100u) << "the NumPy model printed nothing";
    for (const test::ModelRow& row : rows)
    {
        const std::vector<double>& v = row.values;
        ASSERT_EQ(v.size(), 9u);
        // A row holds the two ends of the first segment, the two ends of the second and then the
        // expected distance.
        const b2Vec2 p1{float(v[0]), float(v[1])}, q1{float(v[2]), float(v[3])};
        const b2Vec2 p2{float(v[4]), float(v[5])}, q2{float(v[6]), float(v[7])};
        b2Vec2 c1, c2;
        b2ClosestPointsBetweenSegments(&c1, &c2, p1, q1, p2, q2);
        // The distance is compared and not the points, because parallel segments can have many
        // equally close pairs.
        EXPECT_NEAR(b2Distance(c1, c2), v[8], 1e-5) << p1.x << " " << p1.y << " " << q1.x << " " << q1.y << " / " << p2.x << " " << p2.y;
        // Both points lie on their segments.
        EXPECT_LT(b2Distance(c1, b2ClosestPointOnSegment(c1, p1, q1)), 1e-5f);
        EXPECT_LT(b2Distance(c2, b2ClosestPointOnSegment(c2, p2, q2)), 1e-5f);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
