// Rows of the walks and neighbourhood queries on small hand-made grids whose answers follow from
// the geometry: a 2 × 2 tile has quads of 3 × 3 (index 0 at x 0..3, z 0..3, 1 above it in z, 2
// beside it in x, 3 diagonal), wound (0,0) (0,3) (3,3) (3,0).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <set>

#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

void ExpectPoint(const Vector3f& got, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

TEST(SurfaceRaycast, RowsOfEndsWallsAndRefusedNeighbours)
{
    GridTileShape shape;
    shape.secondFlag = 1u << 1; // quad 1 carries flag 2
    TestMesh test;
    const PolygonRef base = test.AddGrid(shape);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 64);
    PathFilter filter;
    filter.includeMask = 1;
    filter.areaCost[0] = 2.5f;
    struct Row
    {
        Vector3f from, to;
        float t;
        Vector3f normal;
        PolygonRef lastRef, nextRef;
        std::vector<PolygonRef> path;
        float cost;
    };
    const Row rows[] = {
        // The end inside the start polygon: the whole length at its area cost.
        {{0.5f, 0, 0.5f}, {2.5f, 0, 2.0f}, 1.0f, {0, 0, 0}, base | 0, base | 0, {base | 0}, 2.5f * 2.5f},
        // Through quad 2 to the border at z = 0 of the tile: a third of the way down.
        {{1.5f, 0, 1.5f}, {1.5f, 0, -3.0f}, 1.0f / 3.0f, {0, 0, 1}, base | 0, 0, {base | 0}, 4.5f * 2.5f / 3.0f},
        {{1.5f, 0, 1.5f}, {7.5f, 0, 1.5f}, 0.75f, {-1, 0, 0}, base | 2, 0, {base | 0, base | 2}, 6.0f * 2.5f * 0.75f},
        // Quad 1 refused by the filter: the ray stops on the edge at z = 3 and names it.
        {{1.5f, 0, 1.5f}, {1.5f, 0, 5.0f}, 1.5f / 3.5f, {0, 0, -1}, base | 0, base | 1, {base | 0}, 1.5f * 2.5f},
    };
    for (const Row& row : rows)
    {
        RaycastResult result;
        PolygonRef path[8];
        int count = -1;
        EXPECT_EQ(query.SurfaceRaycast(base, row.from, row.to, filter, result, path, &count, 8), kNavMeshStatusSuccess);
        EXPECT_NEAR(result.t, row.t, 1e-6f);
        ExpectPoint(result.normal, row.normal, 1e-6f);
        EXPECT_EQ(result.lastRef, row.lastRef);
        EXPECT_EQ(result.nextRef, row.nextRef);
        EXPECT_EQ(std::vector<PolygonRef>(path, path + count), row.path);
        EXPECT_NEAR(result.pathCost, row.cost, 1e-5f);
    }
    // Start refs without a tile: none, and one of an older generation.
    for (const PolygonRef stale : {PolygonRef(0), base + (PolygonRef(1) << 48)})
    {
        RaycastResult result;
        result.t = 7.0f;
        int count = 5;
        EXPECT_EQ(query.SurfaceRaycast(stale, {1, 0, 1}, {2, 0, 2}, filter, result, nullptr, &count, 0),
                  kNavMeshStatusFailure | kNavMeshBadArgument);
        EXPECT_EQ(result.t, 0.0f);
        EXPECT_EQ(count, 0);
    }
}

TEST(SurfaceRaycast, AShortPathBufferTruncatesThePathButNotTheWalk)
{
    GridTileShape shape;
    shape.divisions = 6; // quads of 1 × 1
    TestMesh test;
    const PolygonRef base = test.AddGrid(shape);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 64);
    PathFilter filter;
    filter.areaCost[0] = 3.0f;
    RaycastResult result;
    PolygonRef path[2];
    int count = 0;
    // Along z = 0.5 from x 0.5 to x 8: crosses the six quads of row j = 0 (indices 0, 6, ..., 30).
    const NavMeshStatus status = query.SurfaceRaycast(base, {0.5f, 0, 0.5f}, {8.0f, 0, 0.5f}, filter, result, path, &count, 2);
    EXPECT_EQ(status, kNavMeshStatusSuccess | kNavMeshBufferFull);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(path[0], base | 0);
    EXPECT_EQ(path[1], base | 6);
    EXPECT_EQ(result.lastRef, base | 30);
    EXPECT_EQ(result.nextRef, 0u);
    EXPECT_NEAR(result.t, 5.5f / 7.5f, 1e-6f);
    EXPECT_NEAR(result.pathCost, 7.5f * 3.0f * (5.5f / 7.5f), 1e-5f);
}

TEST(SurfaceRaycast, ARayAlongASharedEdgeEnds)
{
    TestMesh test;
    const PolygonRef base = test.AddGrid(GridTileShape());
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 64);
    PathFilter filter;
    // Exactly on x = 3, the edge quads 0 and 2 (and 1 and 3) share.
    for (const float endZ : {2.0f, 5.5f, 9.0f})
    {
        RaycastResult result;
        PolygonRef path[64];
        int count = 0;
        const NavMeshStatus status = query.SurfaceRaycast(base, {3.0f, 0, 0.5f}, {3.0f, 0, endZ}, filter, result, path, &count, 64);
        EXPECT_EQ(status, kNavMeshStatusSuccess);
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 8);
        EXPECT_GE(result.t, 0.0f);
        EXPECT_LE(result.t, 1.0f);
        EXPECT_NE(result.lastRef, 0u);
    }
}

TEST(SurfaceRaycast, TwoPolygonsLinkedBackAndForthWithoutProgressEndTheWalk)
{
    // A hostile tile: two copies of one square, each the other's neighbour through the edge at
    // z = 3. The ray leaves one through that edge into the other at the same t, and back again.
    TileBlobDescription d;
    d.vertices = {{0, 0, 0}, {0, 0, 3}, {3, 0, 3}, {3, 0, 0}};
    TileBlobPolygon a;
    a.vertices = {0, 1, 2, 3};
    a.neighbours = {0, 2, 0, 0};
    a.triangles = {{0, 1, 2}, {0, 2, 3}};
    TileBlobPolygon b = a;
    b.neighbours = {0, 1, 0, 0};
    d.polygons = {a, b};
    d.boundsMin = Vector3f(0, 0, 0);
    d.boundsMax = Vector3f(3, 0, 3);
    d.quantisation = 2.0f;
    TestMesh test;
    const PolygonRef base = test.Add(WriteTileBlob(d));
    ASSERT_NE(base, 0u);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 64);
    PathFilter filter;
    RaycastResult result;
    PolygonRef path[8];
    int count = 0;
    EXPECT_EQ(query.SurfaceRaycast(base | 0, {1.5f, 0, 1.5f}, {1.5f, 0, 4.5f}, filter, result, path, &count, 8), kNavMeshStatusSuccess);
    EXPECT_EQ(std::vector<PolygonRef>(path, path + count), (std::vector<PolygonRef>{base | 0, base | 1}));
    EXPECT_NEAR(result.t, 0.5f, 1e-6f);
    EXPECT_EQ(result.lastRef, base | 1);
    EXPECT_EQ(result.nextRef, base | 0);
    ExpectPoint(result.normal, Vector3f(0, 0, 0), 0.0f);
}

TEST(SurfaceRaycast, APartialBorderLinkPassesOnlyWithinItsRange)
{
    // Tile 1 (x 6..12) in quads of 1 with the border quads at z 1..2 missing: the border edge of
    // quad 2 of tile 0 (x = 6, z 0..3) links over z 0..1 and 2..3 only.
    TestMesh test;
    const PolygonRef left = test.AddGrid(GridTileShape());
    GridTileShape right;
    right.tileX = 1;
    right.divisions = 6;
    right.holes = 1u << 1;
    const PolygonRef rightBase = test.AddGrid(right);
    ASSERT_NE(rightBase, 0u);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 64);
    PathFilter filter;
    struct Row
    {
        float z;
        float t;
        PolygonRef nextRef;
        Vector3f normal;
    };
    const Row rows[] = {
        {0.5f, 1.0f, rightBase | 0, {0, 0, 0}}, // inside the link over z 0..1 (quad j 0 is polygon 0)
        {2.5f, 1.0f, rightBase | 1, {0, 0, 0}}, // the link over z 2..3 (quad j 2 is polygon 1)
        {1.5f, 0.75f, 0, {-1, 0, 0}},           // the gap: a wall at x = 6
    };
    for (const Row& row : rows)
    {
        RaycastResult result;
        PolygonRef path[8];
        int count = 0;
        query.SurfaceRaycast(left | 2, {4.5f, 0, row.z}, {6.5f, 0, row.z}, filter, result, path, &count, 8);
        EXPECT_NEAR(result.t, row.t, 1e-6f) << row.z;
        EXPECT_EQ(result.nextRef, row.nextRef) << row.z;
        EXPECT_EQ(result.lastRef, row.t == 1.0f ? row.nextRef : (left | 2)) << row.z;
        ExpectPoint(result.normal, row.normal, 1e-6f);
    }
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
TEST(SlideAlongSurface, RowsOfReachedAndWalledTargets)
{
    GridTileShape shape;
    shape.holes = 1u << 1; // the quad over x 0..3, z 3..6 missing: 1 is x 3..6, z 0..3 and 2 the diagonal quad
    TestMesh test;
    const PolygonRef base = test.AddGrid(shape);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 0);
    PathFilter filter;
    struct Row
    {
        Vector3f from, to, expected;
        std::vector<PolygonRef> visited;
    };
    const Row rows[] = {
        // Reached through quad 1 into quad 2, at the target's own height.
        {{1.5f, 0, 1.5f}, {4.5f, 0.7f, 4.5f}, {4.5f, 0.7f, 4.5f}, {base | 0, base | 1, base | 2}},
        // Behind the tile's border at z = 0: the nearest point of that wall.
        {{1.5f, 0, 1.5f}, {1.5f, 0.4f, -1.0f}, {1.5f, 0, 0}, {base | 0}},
        // Into the hole: quad 0's edge at z = 3 stops the move.
        {{1.0f, 0, 2.5f}, {1.2f, 0.2f, 3.4f}, {1.2f, 0, 3.0f}, {base | 0}},
        // A short move over the edge at x = 3 into quad 1.
        {{2.9f, 0, 1.0f}, {3.2f, 0, 1.1f}, {3.2f, 0, 1.1f}, {base | 0, base | 1}},
    };
    for (const Row& row : rows)
    {
        Vector3f result;
        PolygonRef visited[8];
        int count = -1;
        EXPECT_EQ(query.SlideAlongSurface(base | 0, row.from, row.to, filter, result, visited, count, 8), kNavMeshStatusSuccess);
        ExpectPoint(result, row.expected);
        EXPECT_EQ(std::vector<PolygonRef>(visited, visited + count), row.visited);
    }
}

TEST(SlideAlongSurface, ARefusedNeighbourIsAWallAndRefusedStartsFail)
{
    // Quad 2 (x 3..6, z 0..3) refused by the filter.
    GridTileShape shape;
    shape.secondFlag = 1u << 2;
    TestMesh test;
    const PolygonRef base = test.AddGrid(shape);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 0);
    PathFilter filter;
    filter.includeMask = 1;
    Vector3f result;
    PolygonRef visited[8];
    int count = 0;
    // Towards (3.4, 2.8) over quad 2: the circle (centre (3, 2.7), radius 0.413) takes in quad 1
    // over z = 3 and quad 3 beside it; quad 3's edge to the refused quad (0.2 from the target)
    // beats quad 0's (0.4).
    EXPECT_EQ(query.SlideAlongSurface(base | 0, {2.6f, 0, 2.6f}, {3.4f, 0, 2.8f}, filter, result, visited, count, 8),
              kNavMeshStatusSuccess);
    ExpectPoint(result, Vector3f(3.4f, 0, 3.0f));
    EXPECT_EQ(std::vector<PolygonRef>(visited, visited + count), (std::vector<PolygonRef>{base | 0, base | 1, base | 3}));
    // A small move stays in quad 0 and stops on its edge to the refused quad.
    EXPECT_EQ(query.SlideAlongSurface(base | 0, {2.5f, 0, 1.0f}, {3.3f, 0, 1.2f}, filter, result, visited, count, 8),
              kNavMeshStatusSuccess);
    ExpectPoint(result, Vector3f(3.0f, 0, 1.2f));
    EXPECT_EQ(std::vector<PolygonRef>(visited, visited + count), std::vector<PolygonRef>{base | 0});
    // A start the filter refuses.
    count = 5;
    EXPECT_EQ(query.SlideAlongSurface(base | 2, {4.5f, 0, 1.5f}, {5.0f, 0, 1.5f}, filter, result, visited, count, 8),
              kNavMeshStatusFailure);
    EXPECT_EQ(count, 0);
    // Refs that name nothing.
    EXPECT_EQ(query.SlideAlongSurface(0, {1, 0, 1}, {2, 0, 2}, filter, result, visited, count, 8),
              kNavMeshStatusFailure | kNavMeshBadArgument);
    EXPECT_EQ(query.SlideAlongSurface(base | 9, {1, 0, 1}, {2, 0, 2}, filter, result, visited, count, 8),
              kNavMeshStatusFailure | kNavMeshBadArgument);
}

TEST(SlideAlongSurface, LongSlidesAreBoundedByTheSmallPoolAndShortBuffersAreFull)
{
    std::vector<GridTileShape> shapes;
    TestMesh test;
    PolygonRef first = 0;
    for (int x = 0; x < 3; ++x)
    {
        for (int y = 0; y < 3; ++y)
        {
            GridTileShape shape;
            shape.tileX = x;
            shape.tileY = y;
            shape.divisions = 6;
            const PolygonRef base = test.AddGrid(shape);
            if (x == 0 && y == 0)
                first = base;
        }
    }
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 0);
    PathFilter filter;
    Vector3f result;
    PolygonRef visited[64];
    int count = 0;
    // Corner to corner across 324 quads: the 64 nodes run out long before the target.
    EXPECT_EQ(query.SlideAlongSurface(first | 0, {0.5f, 0, 0.5f}, {17.5f, 0, 17.5f}, filter, result, visited, count, 64),
              kNavMeshStatusSuccess);
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 64);
    EXPECT_EQ(visited[0], first | 0);
    EXPECT_GT(std::hypot(result.x - 17.5f, result.z - 17.5f), 10.0f);
    // A buffer of 1 for a chain of 3: full, the result still computed.
    EXPECT_EQ(query.SlideAlongSurface(first | 0, {0.5f, 0, 0.5f}, {2.5f, 0.3f, 0.5f}, filter, result, visited, count, 1),
              kNavMeshStatusSuccess | kNavMeshBufferFull);
    EXPECT_EQ(count, 1);
    ExpectPoint(result, Vector3f(2.5f, 0.3f, 0.5f));
    // No room at all: nothing written, full, the result still computed.
    visited[0] = 77;
    EXPECT_EQ(query.SlideAlongSurface(first | 0, {0.5f, 0, 0.5f}, {2.5f, 0.3f, 0.5f}, filter, result, visited, count, 0),
              kNavMeshStatusSuccess | kNavMeshBufferFull);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(visited[0], 77u);
    ExpectPoint(result, Vector3f(2.5f, 0.3f, 0.5f));
}

TEST(NearestWall, RowsOfDistancesPointsAndNormals)
{
    TestMesh test;
    const PolygonRef base = test.AddGrid(GridTileShape());
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 64);
    PathFilter filter;
    struct Row
    {
        Vector3f centre;
        float distance;
        Vector3f point, normal;
    };
    const Row rows[] = {
        {{1.5f, 0, 0.5f}, 0.5f, {1.5f, 0, 0}, {0, 0, 1}}, // the border at z = 0, normal towards the centre
        {{1.5f, 0, 0.0f}, 0.0f, {1.5f, 0, 0}, {0, 0, 1}}, // on the wall: the wall's own inward normal
        {{1.5f, 0, 1.5f}, 1.5f, {0, 0, 1.5f}, {1, 0, 0}}, // z = 0 and x = 0 equally far: the later edge (x = 0)
        {{2.0f, 0, 2.5f}, 2.0f, {0, 0, 2.5f}, {1, 0, 0}}, // quad 1's walls are farther
    };
    for (const Row& row : rows)
    {
        float distance = -1.0f;
        Vector3f point, normal;
        uint32_t flags = 0;
        EXPECT_EQ(query.NearestWall(base | 0, row.centre, filter, distance, point, normal, &flags), kNavMeshStatusSuccess);
        EXPECT_NEAR(distance, row.distance, 1e-6f);
        ExpectPoint(point, row.point, 1e-6f);
        ExpectPoint(normal, row.normal, 1e-6f);
        EXPECT_EQ(flags, 1u);
    }
}

TEST(NearestWall, AnExhaustedPoolReportsWhatItReachedAndNoWallLeavesTheCentre)
{
    GridTileShape shape;
    shape.divisions = 3; // quad 4 (x 2..4, z 2..4) has a neighbour on every side
    TestMesh test;
    const PolygonRef base = test.AddGrid(shape);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 1);
    PathFilter filter;
    float distance = 0.0f;
    Vector3f point, normal;
    const Vector3f centre(3.0f, 0, 2.6f);
    EXPECT_EQ(query.NearestWall(base | 4, centre, filter, distance, point, normal, nullptr),
              kNavMeshStatusSuccess | kNavMeshNodesExhausted);
    EXPECT_EQ(distance, std::sqrt(3.4028235e38f));
    ExpectPoint(point, centre, 0.0f);
    ExpectPoint(normal, Vector3f(0, 0, 0), 0.0f);
    // Two nodes from quad 0 (x 0..2, z 0..2) at (1.9, 1): its wall at z = 0 (1.0 away) is found,
    // the neighbour over x = 2 takes the second node and the one over z = 2 (1.0 away) finds none.
    query.Setup(&test.mesh, 2);
    EXPECT_EQ(query.NearestWall(base | 0, {1.9f, 0, 1.0f}, filter, distance, point, normal, nullptr),
              kNavMeshStatusSuccess | kNavMeshNodesExhausted);
    EXPECT_NEAR(distance, 1.0f, 1e-6f);
    ExpectPoint(point, Vector3f(1.9f, 0, 0), 1e-6f);
    EXPECT_EQ(query.NearestWall(0, centre, filter, distance, point, normal, nullptr), kNavMeshStatusFailure | kNavMeshBadArgument);
}

TEST(GatherLocalPolygons, RowsOfRadiiAndRoom)
{
    TestMesh test;
    const PolygonRef base = test.AddGrid(GridTileShape());
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 0);
    PathFilter filter;
    PolygonRef refs[8], parents[8];
    int count = -1;
    EXPECT_EQ(query.GatherLocalPolygons(base | 0, {1.5f, 0, 1.5f}, 5.0f, filter, refs, parents, count, 0),
              kNavMeshStatusSuccess | kNavMeshBufferFull);
    EXPECT_EQ(count, 0);
    // The shared edges of quad 0 lie 1.5 from its centre.
    EXPECT_EQ(query.GatherLocalPolygons(base | 0, {1.5f, 0, 1.5f}, 1.4f, filter, refs, parents, count, 8), kNavMeshStatusSuccess);
    EXPECT_EQ(std::vector<PolygonRef>(refs, refs + count), std::vector<PolygonRef>{base | 0});
    EXPECT_EQ(query.GatherLocalPolygons(base | 0, {1.5f, 0, 1.5f}, 1.6f, filter, refs, parents, count, 8), kNavMeshStatusSuccess);
    EXPECT_EQ(std::set<PolygonRef>(refs, refs + count), (std::set<PolygonRef>{base | 0, base | 1, base | 2}));
    EXPECT_EQ(parents[0], 0u);
    EXPECT_EQ(parents[1], base | 0);
    EXPECT_EQ(parents[2], base | 0);
    // Quad 3 behind the edges at distance √4.5 ≈ 2.12 from the centre.
    EXPECT_EQ(query.GatherLocalPolygons(base | 0, {1.5f, 0, 1.5f}, 2.2f, filter, refs, parents, count, 3),
              kNavMeshStatusSuccess | kNavMeshBufferFull);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(query.GatherLocalPolygons(0, {1.5f, 0, 1.5f}, 2.2f, filter, refs, parents, count, 3),
              kNavMeshStatusFailure | kNavMeshBadArgument);
    EXPECT_EQ(count, 0);
}

// Six floats a segment; the edge at x = 6 of quad 2 of tile 0 runs from z 3 to z 0.
using Segment = std::array<float, 6>;

std::vector<Segment> SegmentsOf(const float* values, int count)
{
    std::vector<Segment> out;
    for (int k = 0; k < count; ++k)
        out.push_back(
            Segment{values[k * 6], values[k * 6 + 1], values[k * 6 + 2], values[k * 6 + 3], values[k * 6 + 4], values[k * 6 + 5]});
    return out;
}

void ExpectSegments(const std::vector<Segment>& got, const std::vector<Segment>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k)
        for (int axis = 0; axis < 6; ++axis)
            EXPECT_NEAR(got[k][size_t(axis)], expected[k][size_t(axis)], 1e-6f) << k << " " << axis;
}

TEST(GetBoundarySegments, APartlyLinkedBorderEdgeAndARefusedInnerNeighbour)
{
    // Tile 1 in quads of 1 keeps only z 1..2 of its border column at x = 6..7 below z = 3, so the
    // border edge of quad 2 of tile 0 links over its middle third; quad 3 carries flag 2.
    GridTileShape leftShape;
    leftShape.secondFlag = 1u << 3;
    GridTileShape right;
    right.tileX = 1;
    right.divisions = 6;
    right.holes = (1u << 0) | (1u << 2);
    TestMesh test;
    const PolygonRef left = test.AddGrid(leftShape);
    const PolygonRef rightBase = test.AddGrid(right);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 0);
    PathFilter filter;
    filter.includeMask = 1;
    float values[16 * 6];
    PolygonRef refs[16];
    int count = 0;
    // Edges in the order 3, 0, 1, 2: (6,0)→(3,0) border without a neighbour tile, (3,0)→(3,3) to
    // quad 0, (3,3)→(6,3) to the refused quad 3, (6,3)→(6,0) the partly linked border.
    EXPECT_EQ(query.GetBoundarySegments(left | 2, filter, values, nullptr, count, 16), kNavMeshStatusSuccess);
    ExpectSegments(SegmentsOf(values, count), {{6, 0, 0, 3, 0, 0}, {3, 0, 3, 6, 0, 3}, {6, 0, 3, 6, 0, 2}, {6, 0, 1, 6, 0, 0}});
    EXPECT_EQ(query.GetBoundarySegments(left | 2, filter, values, refs, count, 16), kNavMeshStatusSuccess);
    ExpectSegments(
        SegmentsOf(values, count),
        {{6, 0, 0, 3, 0, 0}, {3, 0, 0, 3, 0, 3}, {3, 0, 3, 6, 0, 3}, {6, 0, 2, 6, 0, 1}, {6, 0, 3, 6, 0, 2}, {6, 0, 1, 6, 0, 0}});
    EXPECT_EQ(std::vector<PolygonRef>(refs, refs + count), (std::vector<PolygonRef>{0, left | 0, left | 3, rightBase | 0, 0, 0}));
    // Room for two: the rest dropped and reported.
    EXPECT_EQ(query.GetBoundarySegments(left | 2, filter, values, refs, count, 2), kNavMeshStatusSuccess | kNavMeshBufferFull);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(query.GetBoundarySegments(left | 9, filter, values, refs, count, 16), kNavMeshStatusFailure | kNavMeshBadArgument);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(query.GetBoundarySegments(MakeOffMeshLinkRef(1, 0), filter, values, refs, count, 16),
              kNavMeshStatusFailure | kNavMeshBadArgument);
    EXPECT_EQ(count, 2);
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
TEST(SurfaceQueries, ATransformedSurfaceAnswersAsTheIdentityLayoutTurned)
{
    const double ry = 40.0 * 3.14159265358979323846 / 360.0, rx = 8.0 * 3.14159265358979323846 / 360.0;
    const Quaternionf rotation(float(std::cos(ry) * std::sin(rx)), float(std::sin(ry) * std::cos(rx)), float(-std::sin(ry) * std::sin(rx)),
                               float(std::cos(ry) * std::cos(rx)));
    const Vector3f position(3, 2, -1);
    auto turn = [&](const Vector3f& p) { return rotation * p + position; };
    GridTileShape shape;
    shape.divisions = 3;
    shape.holes = 1u << 4;
    shape.secondFlag = 1u << 7;
    TestMesh plain, turned(position, rotation);
    const PolygonRef a = plain.AddGrid(shape);
    const PolygonRef b = turned.AddGrid(shape);
    NavMeshPathQuery plainQuery, turnedQuery;
    plainQuery.Setup(&plain.mesh, 256);
    turnedQuery.Setup(&turned.mesh, 256);
    PathFilter filter;
    filter.includeMask = 1;
    auto same = [&](PolygonRef ours, PolygonRef theirs) {
        return (ours == 0 && theirs == 0) || GetRefPolygonIndex(ours) == GetRefPolygonIndex(theirs);
    };
    std::mt19937 random(4511);
    std::uniform_real_distribution<float> coordinate(0.2f, 5.8f);
    for (int round = 0; round < 500; ++round)
    {
        const int polygon = int(random() % 7);
        Vector3f corners[6];
        plain.mesh.GetPolygonShape(a | PolygonRef(polygon), corners, nullptr, 0);
        const Vector3f from((corners[0].x + corners[2].x) * 0.5f + 0.3f, 0, (corners[0].z + corners[2].z) * 0.5f - 0.2f);
        const Vector3f to(coordinate(random), 0.2f, coordinate(random));

        RaycastResult plainHit, turnedHit;
        PolygonRef plainPath[32], turnedPath[32];
        int plainCount = 0, turnedCount = 0;
        plainQuery.SurfaceRaycast(a | PolygonRef(polygon), from, to, filter, plainHit, plainPath, &plainCount, 32);
        turnedQuery.SurfaceRaycast(b | PolygonRef(polygon), turn(from), turn(to), filter, turnedHit, turnedPath, &turnedCount, 32);
        EXPECT_NEAR(turnedHit.t, plainHit.t, 1e-5f) << round;
        ExpectPoint(turnedHit.normal, rotation * plainHit.normal);
        EXPECT_NEAR(turnedHit.pathCost, plainHit.pathCost, 1e-4f) << round;
        ASSERT_EQ(turnedCount, plainCount) << round;
        for (int k = 0; k < plainCount; ++k)
            EXPECT_TRUE(same(turnedPath[k], plainPath[k])) << round;
        EXPECT_TRUE(same(turnedHit.nextRef, plainHit.nextRef)) << round;

        Vector3f plainPos, turnedPos;
        PolygonRef plainVisited[32], turnedVisited[32];
        NavMeshStatus plainStatus =
            plainQuery.SlideAlongSurface(a | PolygonRef(polygon), from, to, filter, plainPos, plainVisited, plainCount, 32);
        NavMeshStatus turnedStatus =
            turnedQuery.SlideAlongSurface(b | PolygonRef(polygon), turn(from), turn(to), filter, turnedPos, turnedVisited, turnedCount, 32);
        EXPECT_EQ(turnedStatus, plainStatus);
        if (NavMeshStatusSucceeded(plainStatus))
        {
            ExpectPoint(turnedPos, turn(plainPos), 1e-4f);
            ASSERT_EQ(turnedCount, plainCount) << round;
            for (int k = 0; k < plainCount; ++k)
                EXPECT_TRUE(same(turnedVisited[k], plainVisited[k])) << round;
        }

        float plainDistance = 0, turnedDistance = 0;
        Vector3f plainPoint, turnedPoint, plainNormal, turnedNormal;
        plainQuery.NearestWall(a | PolygonRef(polygon), from, filter, plainDistance, plainPoint, plainNormal, nullptr);
        turnedQuery.NearestWall(b | PolygonRef(polygon), turn(from), filter, turnedDistance, turnedPoint, turnedNormal, nullptr);
        EXPECT_NEAR(turnedDistance, plainDistance, 1e-5f) << round;
        ExpectPoint(turnedPoint, turn(plainPoint), 1e-4f);
        ExpectPoint(turnedNormal, rotation * plainNormal);

        PolygonRef plainRefs[16], turnedRefs[16];
        plainQuery.GatherLocalPolygons(a | PolygonRef(polygon), from, 2.5f, filter, plainRefs, nullptr, plainCount, 16);
        turnedQuery.GatherLocalPolygons(b | PolygonRef(polygon), turn(from), 2.5f, filter, turnedRefs, nullptr, turnedCount, 16);
        ASSERT_EQ(turnedCount, plainCount) << round;
        for (int k = 0; k < plainCount; ++k)
            EXPECT_TRUE(same(turnedRefs[k], plainRefs[k])) << round;

        // Segments stay in the tile's own frame: the same numbers on both.
        float plainSegments[16 * 6], turnedSegments[16 * 6];
        plainQuery.GetBoundarySegments(a | PolygonRef(polygon), filter, plainSegments, nullptr, plainCount, 16);
        turnedQuery.GetBoundarySegments(b | PolygonRef(polygon), filter, turnedSegments, nullptr, turnedCount, 16);
        ASSERT_EQ(turnedCount, plainCount);
        for (int k = 0; k < plainCount * 6; ++k)
            EXPECT_EQ(turnedSegments[k], plainSegments[k]);
    }
}
} // namespace MORIX_TEST_LOCAL
