/*
 * Checks the path query's setup, its point queries on polygons and off-mesh links, and its stepped
 * search. Meshes are built from GridTileShape grids, and a polygon is named by the tile's base ref
 * with the polygon index in its low bits. Expected answers come from Detour on the same shapes,
 * from a Python model fed the same geometry as text, from a double-precision rotation of an
 * unturned mesh, or from numbers that follow from the layout. The search test instead compares
 * three queries over one mesh that differ only in allocator and step budget. Random inputs use
 * fixed seeds, so a failing row number can be found again.
 */
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/Tests/Fixtures/CountingTestHeap.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Fails allocations on demand: a ration of n lets n more blocks through and then answers null,
// while a negative ration sets no limit. The blocks come from a counting heap, so a test can also
// see whether a query gave back what it took.
class RationedHeap final : public AllocatorBase
{
public:
    RationedHeap() : AllocatorBase("TEST_QUERY_RATIONED_HEAP") {}
    void* Allocate(size_t size, size_t alignment) override
    {
        if (m_Ration == 0)
            return nullptr;
        // Only a positive ration counts down. The unlimited value -1 must stay as it is, since
        // counting it would lose its meaning as a fixed marker.
        if (m_Ration > 0)
            --m_Ration;
        return m_Heap.Allocate(size, alignment);
    }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void* block) override { m_Heap.Deallocate(block); }
    bool Contains(const void* pointer) const override { return m_Heap.Contains(pointer); }
    size_t GetBlockSize(const void* block) const override { return m_Heap.GetBlockSize(block); }
    void SetRation(int blocks) { m_Ration = blocks; }
    size_t LiveBlocks() const { return m_Heap.LiveBlocks(); }

private:
    CountingTestHeap m_Heap;
    int m_Ration = -1;
};

// Compares component by component, so that a failure names the axis; the row is printed to tell
// which case of a loop it was.
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance, int row)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << row;
    EXPECT_NEAR(a.y, b.y, tolerance) << row;
    EXPECT_NEAR(a.z, b.z, tolerance) << row;
}

// Covers the pool sizes first and then the cleanup after refused blocks. The small pool is there
// for any node count, even a refused one, while the main pool and the open list exist only for a
// count that is accepted and above zero.
TEST(NavMeshPathQuerySetup, SizesItsPoolsAndReportsWhatItCouldNotMake)
{
    NavMesh mesh;
    struct Row
    {
        int maxNodes;
        NavMeshStatus status;
        bool main;
        int buckets;
    };
    // The bucket counts fit one bucket for four nodes: 4 gives 1, 9 gives 2 and 4096 gives 1024,
    // with 1 node still getting one bucket. Zero nodes is a success without a main pool, whereas
    // 65535 is refused.
    const Row rows[] = {{0, kNavMeshStatusSuccess, false, 0},      {1, kNavMeshStatusSuccess, true, 1},
                        {4, kNavMeshStatusSuccess, true, 1},       {9, kNavMeshStatusSuccess, true, 2},
                        {4096, kNavMeshStatusSuccess, true, 1024}, {65535, 0x80000008u, false, 0}};
    for (const Row& row : rows)
    {
        NavMeshPathQuery query;
        EXPECT_EQ(query.SetupChecked(&mesh, row.maxNodes), row.status) << row.maxNodes;
        ASSERT_NE(query.GetSmallPool(), nullptr);
        EXPECT_EQ(query.GetSmallPool()->GetMaxNodes(), 64);
        EXPECT_EQ(query.GetSmallPool()->GetHashSize(), 32);
        EXPECT_EQ(query.GetMainPool() != nullptr, row.main) << row.maxNodes;
        EXPECT_EQ(query.GetOpenList() != nullptr, row.main) << row.maxNodes;
        if (row.main)
        {
            EXPECT_EQ(query.GetMainPool()->GetHashSize(), row.buckets) << row.maxNodes;
        }
        // Asked before any search has run, and also in the rows that have no main pool, so the
        // call has to cope with that pool being null.
        EXPECT_FALSE(query.IsRefClosed(1));
    }
    // A failed allocation leaves that pointer and the following ones null: each pool takes four
    // blocks (itself and its three arrays), the open list two.
    RationedHeap heap;
    const MemoryLabel label = GetMemorySystem().AddCustomAllocator(&heap);
    const struct
    {
        // The number of blocks granted before the heap refuses. With 3 the small pool lacks its
        // last array and stays null; with 7 the same happens to the main pool; with 9 the open
        // list has one of its two blocks and is dropped as well.
        int ration;
        bool small, main, open;
    } failures[] = {{0, false, false, false}, {3, false, false, false}, {4, true, false, false}, {7, true, false, false},
                    {8, true, true, false},   {9, true, true, false},   {10, true, true, true}};
    for (const auto& failure : failures)
    {
        {
            // The query lives in an inner block so that its destructor has run before the live
            // blocks are counted. A count of 0 then shows that half-made pools returned their
            // blocks too.
            NavMeshPathQuery query(label);
            heap.SetRation(failure.ration);
            const NavMeshStatus status = query.SetupChecked(&mesh, 64);
            // The limit is lifted as soon as setup returns, so the ration covers setup's own
            // allocations and nothing after them.
            heap.SetRation(-1);
            EXPECT_EQ(status, failure.open ? kNavMeshStatusSuccess : 0x80000004u) << failure.ration;
            EXPECT_EQ(query.GetSmallPool() != nullptr, failure.small) << failure.ration;
            EXPECT_EQ(query.GetMainPool() != nullptr, failure.main) << failure.ration;
            EXPECT_EQ(query.GetOpenList() != nullptr, failure.open) << failure.ration;
        }
        EXPECT_EQ(heap.LiveBlocks(), 0u) << failure.ration;
    }
    // The label goes only after the queries that allocate through it are gone, because their
    // destructors still free into this heap.
    GetMemorySystem().RemoveCustomAllocator(label);
}

// Nine tiles in a 3 x 3 square on one common slope. The divisions run 1, 2, 3, 4 and start over,
// so tiles that share a border have different divisions: index 5 is tile (2, 1) with 2 divisions,
// next to index 4 with 1.
std::vector<GridTileShape> SlopedGrid()
{
    std::vector<GridTileShape> shapes;
    for (int index = 0; index < 9; ++index)
    {
        GridTileShape shape;
        shape.tileX = index % 3;
        shape.tileY = index / 3;
        shape.divisions = 1 + index % 4;
        shape.slopeX = 0.04f;
        shape.slopeZ = -0.02f;
        shape.cellHeight = 0.01f;
        shapes.push_back(shape);
    }
    return shapes;
}

// The boundary point and the surface height against Detour on the same tiles: 10,000 random
// points beside and over random polygons.
TEST(NavMeshPathQueryPoints, BoundaryPointsAndHeightsEqualDetours)
{
    const std::vector<GridTileShape> shapes = SlopedGrid();
    DetourGridQuery detour(shapes, 0.5f, true);
    ASSERT_TRUE(detour.IsValid());
    TestMesh test;
    // Kept in the order of the shapes, so one index t picks the same tile in both meshes: its ref
    // here and its tile coordinates for Detour.
    std::vector<PolygonRef> bases;
    for (const GridTileShape& shape : shapes)
        bases.push_back(test.AddGrid(shape));
    NavMeshPathQuery query;
    ASSERT_EQ(query.SetupChecked(&test.mesh, 256), kNavMeshStatusSuccess);
    std::mt19937 random(107);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 10000; ++i)
    {
        const size_t t = random() % shapes.size();
        const NavMeshTile* tile = test.mesh.TileOfRef(bases[t]);
        const int polygon = int(random() % uint32_t(tile->header->polygonCount));
        const PolygonRef ref = bases[t] | PolygonRef(polygon);
        Vector3f vertices[6];
        const int n = test.mesh.GetPolygonShape(ref, vertices, nullptr, 0);
        // Over the polygon: a convex combination of its corners, kept off the detail edges.
        float w[6], sum = 0;
        // The 0.05 keeps each weight above zero, so the point cannot fall on a corner or an edge
        // of the convex polygon. The weights are divided by their sum below, which makes them add
        // up to 1.
        for (int k = 0; k < n; ++k)
            sum += (w[k] = 0.05f + unit(random));
        Vector3f inside(0, 0, 0);
        for (int k = 0; k < n; ++k)
            inside += vertices[k] * (w[k] / sum);
        float ours = 0, theirs = 0;
        ASSERT_EQ(query.HeightOnRef(ref, inside, ours), kNavMeshStatusSuccess);
        // The address of x stands for a float[3], which relies on Vector3f holding x, y and z next
        // to each other. The boundary call below writes its answer through the same layout.
        ASSERT_TRUE(detour.GetPolyHeight(shapes[t].tileX, shapes[t].tileY, polygon, &inside.x, &theirs));
        EXPECT_NEAR(ours, theirs, 1e-5f) << i;
        // Beside it: up to two metres out, at any height.
        const Vector3f beside(inside.x + unit(random) * 8 - 4, unit(random) * 2 - 1, inside.z + unit(random) * 8 - 4);
        // The shifts run from -4 to 4 along x and z from a point inside, so a point can still lie
        // over the polygon. Both cases of the boundary query are therefore compared with Detour.
        Vector3f boundary, expected;
        ASSERT_EQ(query.NearestBoundaryPoint(ref, beside, boundary), kNavMeshStatusSuccess);
        ASSERT_TRUE(detour.ClosestPointOnPolyBoundary(shapes[t].tileX, shapes[t].tileY, polygon, &beside.x, &expected.x));
        EXPECT_NEAR(boundary.x, expected.x, 1e-5f) << i;
        EXPECT_NEAR(boundary.y, expected.y, 1e-5f) << i;
        EXPECT_NEAR(boundary.z, expected.z, 1e-5f) << i;
    }
}

// Works with numbers read off the slope: height is 0.1 times x, so x = 1 gives 0.1, x = 2 gives
// 0.2 and x = 2.5 gives 0.25. The boundary query leaves a point over the polygon untouched, while
// the surface queries replace its height.
TEST(NavMeshPathQueryPoints, OverPointsKeepTheirHeightOnTheBoundaryAndSnapOnTheSurface)
{
    TestMesh test;
    GridTileShape shape;
    shape.slopeX = 0.1f;
    shape.cellHeight = 0.001f;
    const PolygonRef base = test.AddGrid(shape);
    NavMeshPathQuery query;
    // Zero nodes are enough here, since the point queries need neither the main pool nor the open
    // list.
    query.Setup(&test.mesh, 0);
    const Vector3f above(1, 5, 1);
    Vector3f point;
    EXPECT_EQ(query.NearestBoundaryPoint(base, above, point), kNavMeshStatusSuccess);
    EXPECT_EQ(point, above);
    EXPECT_EQ(query.NearestPointOnRef(base, above, point), kNavMeshStatusSuccess);
    EXPECT_NEAR(point.y, 0.1f, 1e-6f);
    // The start height of -3 must not matter: the snap keeps x and z and takes the height from the
    // surface, 0.1 x 2.
    EXPECT_EQ(query.SnapToSurface(point, base, Vector3f(2, -3, 2)), kNavMeshStatusSuccess);
    EXPECT_NEAR(point.y, 0.2f, 1e-6f);
    EXPECT_EQ(query.NearestPointOnRef(0, above, point), 0x80000008u);
    // The default grid is split into 2 x 2 quads, so index 9 names no polygon and must be refused
    // just as ref 0 is.
    EXPECT_EQ(query.NearestPointOnRef(base | 9, above, point), 0x80000008u);
    // A polygon without detail triangles is its own fan: the plane's height, not the largest float.
    TileBlobDescription bare = MakeGridTile(shape);
    bare.polygons[0].triangles.clear();
    TestMesh plain;
    const PolygonRef bareBase = plain.Add(WriteTileBlob(bare));
    NavMeshPathQuery bareQuery;
    bareQuery.Setup(&plain.mesh, 0);
    float height = 0;
    EXPECT_EQ(bareQuery.HeightOnRef(bareBase, Vector3f(2.5f, 0, 0.5f), height), kNavMeshStatusSuccess);
    EXPECT_NEAR(height, 0.25f, 1e-6f);
    EXPECT_EQ(bareQuery.SnapToSurface(point, bareBase, Vector3f(2.5f, 9, 0.5f)), kNavMeshStatusSuccess);
    EXPECT_NEAR(point.y, 0.25f, 1e-6f);
}

// A point over a lower floor far below it, beside an upper floor at its own height.
TEST(NavMeshPathQueryPoints, LocateNearestPolygonPrefersTheFloorBelowWhenItsPointIsInTheBox)
{
    TestMesh test;
    const int upper = test.mesh.AddSurface(1, GridSettings(), Vector3f(0, 0, 0), Quaternionf::identity());
    GridTileShape floor;
    GridTileShape ceiling;
    ceiling.baseY = 2.0f;
    ceiling.holes = 0x1; // quad (0, 0) open: the point at (1, 2, 1) is beside the upper floor
    const PolygonRef lower = test.AddGrid(floor);
    const PolygonRef high = test.AddGrid(ceiling, upper);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 0);
    PathFilter filter;
    struct Row
    {
        Vector3f half;
        PolygonRef ref;
        Vector3f point;
    };
    // The query stands at (1, 2, 1), inside the open quad. A half height of 3 spans y -1 to 5 and
    // takes in the floor at 0; a half height of 1 spans 1 to 3 and leaves it out. In the last row
    // z ends at 2.5, short of the upper floor's edge at 3.
    const Row rows[] = {
        {Vector3f(2, 3, 2), lower | 0, Vector3f(1, 0, 1)}, // the surface below is inside the box
        {Vector3f(4, 1, 4), high | 0, Vector3f(1, 2, 3)},  // too low a box: the beside candidate
        {Vector3f(1.5f, 1, 1.5f), 0, Vector3f(0, 0, 0)},   // neither point inside
    };
    for (const Row& row : rows)
    {
        // Both outputs start with values that no answer has. That shows ref being overwritten with
        // 0 when nothing is found, while the point keeps its 9s.
        PolygonRef ref = 77;
        Vector3f point(9, 9, 9);
        query.LocateNearestPolygon(Vector3f(1, 2, 1), row.half, filter, &ref, &point);
        EXPECT_EQ(ref, row.ref) << row.half.x;
        if (row.ref != 0)
            ExpectNear(point, row.point, 1e-5f, int(row.half.x));
        else
            EXPECT_EQ(point, Vector3f(9, 9, 9)) << "no point is written with ref 0";
    }
    // Equal beside distances: (3, 0, -1) is 1 from the shared corner of the lower floor's
    // polygons 0 and 2; the first one collected stays.
    PolygonRef ref = 0;
    Vector3f point;
    query.LocateNearestPolygon(Vector3f(3, 0, -1), Vector3f(1, 1, 1.5f), filter, &ref, &point);
    EXPECT_EQ(ref, lower | 0);
    ExpectNear(point, Vector3f(3, 0, 0), 1e-6f, 0);
    // A filter that excludes every flag finds nothing.
    filter.includeMask = 0;
    // The same call found the lower floor in the first row, so only the mask can explain the empty
    // answer. It also shows that the point may be left out by passing null.
    query.LocateNearestPolygon(Vector3f(1, 2, 1), Vector3f(2, 3, 2), filter, &ref, nullptr);
    EXPECT_EQ(ref, 0u);
}

// Compares the two kinds of shared edge: within a tile the neighbours have the whole edge in
// common, while across a border a link covers only a stretch of it. Polygon indices run along z
// first, so polygons 0 and 1 of the right tile are the quads above the hole and meet at z = 3.
TEST(NavMeshPathQueryPoints, SharedEdgesFollowTheirLinkRanges)
{
    TestMesh test;
    GridTileShape left;
    left.divisions = 1;
    GridTileShape right;
    right.tileX = 1;
    right.divisions = 4;
    right.holes = 0x1; // quad (0, 0) out: the neighbours cover z 1.5 .. 6 of the left edge
    const PolygonRef a = test.AddGrid(left);
    const PolygonRef b = test.AddGrid(right);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 0);
    Vector3f l, r;
    // Inside a tile: the whole edge, from the polygon's vertex of the link's edge.
    EXPECT_EQ(query.GetSharedEdge(b | 0, b | 1, l, r), kNavMeshStatusSuccess);
    EXPECT_EQ(l, Vector3f(6, 0, 3));
    EXPECT_EQ(r, Vector3f(7.5f, 0, 3));
    // Across the border: the stretch of the link's range.
    for (const LinkRecord& link : LinksOf(test.mesh, a))
    {
        // Links with side 0xFF do not cross a tile border, so they have no stretch to check.
        if (link.side == 0xFF)
            continue;
        ASSERT_EQ(query.GetSharedEdge(a, link.target, l, r), kNavMeshStatusSuccess);
        // The edge runs from (6, 0, 6) to (6, 0, 0).
        const float t0 = float(link.rangeMin) / 255.0f, t1 = float(link.rangeMax) / 255.0f;
        // The range counts in 255ths from the edge's first end, where z is 6. A rangeMin of 51
        // would be t = 0.2 and z = 4.8. Reading the stored range back keeps the check independent
        // of how the link was rounded.
        EXPECT_NEAR(l.z, 6.0f * (1 - t0), 1e-5f);
        EXPECT_NEAR(r.z, 6.0f * (1 - t1), 1e-5f);
        // The left edge is met by three neighbours and a hole, so no link may span all of it. A
        // full range would pass the two checks above without testing the clipping.
        EXPECT_FALSE(link.rangeMin == 0 && link.rangeMax == 255);
    }
    // The right tile has 16 quads less one, so index 50 is past its last polygon and there is no
    // edge to answer.
    EXPECT_EQ(query.GetSharedEdge(a, b | (0 + 50), l, r), 0x80000008u);
}

// An off-mesh link has no area, so the queries answer with one of its two end points instead of a
// projection. A point at x = 1.5 is nearer the start and gets (1, 0, 1).
TEST(NavMeshPathQueryPoints, OffMeshLinksAnswerFromTheirEnds)
{
    TestMesh test;
    const PolygonRef base = test.AddGrid(GridTileShape());
    OffMeshLinkParams params{};
    params.start = Vector3f(1, 0, 1);
    params.end = Vector3f(5, 0, 5);
    params.up = Vector3f(0, 1, 0);
    params.costOverride = -1;
    params.bidirectional = 1;
    params.flags = 1;
    const PolygonRef link = test.mesh.AddOffMeshLink(params, 0.5f, 0.4f);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 0);
    Vector3f point;
    EXPECT_EQ(query.NearestPointOnRef(link, Vector3f(3, 0, 3), point), kNavMeshStatusSuccess);
    EXPECT_EQ(point, Vector3f(5, 0, 5)) << "the middle goes to end 1";
    EXPECT_EQ(query.NearestBoundaryPoint(link, Vector3f(1.5f, 0, 1), point), kNavMeshStatusSuccess);
    EXPECT_EQ(point, Vector3f(1, 0, 1));
    Vector3f up;
    EXPECT_EQ(query.GetSurfaceUp(link, up), kNavMeshStatusSuccess);
    EXPECT_EQ(up, Vector3f(0, 1, 0));
    Vector3f l, r;
    // The passage from a polygon onto a link is a single point, so left and right come back equal.
    EXPECT_EQ(query.GetSharedEdge(base | 0, link, l, r), kNavMeshStatusSuccess);
    EXPECT_EQ(l, Vector3f(1, 0, 1));
    EXPECT_EQ(r, Vector3f(1, 0, 1));
    // A detached end, and a link whose two points coincide.
    params.end = Vector3f(30, 0, 30);
    // The mesh has one tile of side 6, so an end at (30, 0, 30) finds no polygon to attach to. The
    // query then fails even for a point that sits exactly on the attached end.
    const PolygonRef loose = test.mesh.AddOffMeshLink(params, 0.5f, 0.4f);
    EXPECT_EQ(query.NearestPointOnRef(loose, Vector3f(1, 0, 1), point), 0x80000000u);
    params.start = params.end = Vector3f(2, 0.5f, 2);
    // With both points equal the link has length zero, and projecting onto it would divide zero by
    // zero. The finite checks catch the NaN this would give. The points were given at height 0.5
    // but the answer is 0, the height of the floor they attach to.
    const PolygonRef still = test.mesh.AddOffMeshLink(params, 0.5f, 0.6f);
    float height = -1;
    EXPECT_EQ(query.HeightOnRef(still, Vector3f(2, 0, 2), height), kNavMeshStatusSuccess);
    EXPECT_TRUE(std::isfinite(height));
    EXPECT_EQ(height, 0.0f) << "t = 0: the first point's height";
    EXPECT_EQ(query.SnapToSurface(point, still, Vector3f(2, 0, 2)), kNavMeshStatusSuccess);
    EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
    EXPECT_EQ(query.GetSurfaceUp(MakeOffMeshLinkRef(9, 3), up), 0x80000008u);
}

// Rotations in double precision from their axis and angle, independent of the engine's.
struct DoubleRotation
{
    // Row by column, applied to column vectors: the vector is multiplied from the right.
    double m[3][3];
    // The axis-angle formula, which needs an axis of unit length. The sign is right-handed: 90
    // degrees about Y takes +z to +x.
    static DoubleRotation Axis(double x, double y, double z, double degrees)
    {
        const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
        return DoubleRotation{{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                               {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                               {t * x * z - s * y, t * y * z + s * x, t * z * z + c}}};
    }
    // Multiplies this matrix by the argument, so the argument's turn is applied first and this one
    // after it. Swapping the two gives a different rotation.
    DoubleRotation Then(const DoubleRotation& first) const
    {
        DoubleRotation out{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k)
                    out.m[r][c] += m[r][k] * first.m[k][c];
        return out;
    }
    // Sums in double and narrows to float only at the end, so the reference adds a single rounding
    // per component.
    Vector3f Apply(const Vector3f& v) const
    {
        return Vector3f(float(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z), float(m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z),
                        float(m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z));
    }
    Vector3f ApplyInverse(const Vector3f& v) const
    {
        return Vector3f(float(m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z), float(m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z),
                        float(m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z));
    }
};

// A surface turned 30° about Y after 10° about X and moved: each point query answers what the
// unturned layout answers for the point brought back, turned and moved again.
TEST(NavMeshPathQueryPoints, TransformedSurfacesAnswerTheTransformedLayout)
{
    // Quaternions take half the angle, hence the division by 360: these are 15 and 5 degrees in
    // radians.
    const double ry = 30.0 * 3.14159265358979323846 / 360.0, rx = 10.0 * 3.14159265358979323846 / 360.0;
    // q = qy(30°) × qx(10°)
    const Quaternionf qy(0, float(std::sin(ry)), 0, float(std::cos(ry))), qx(float(std::sin(rx)), 0, 0, float(std::cos(rx)));
    // The quaternion product written out. Most terms vanish because each factor has a single
    // non-zero imaginary part. It must describe the same turn as the matrix below, which is built
    // without it.
    const Quaternionf rotation(qy.w * qx.x, qy.y * qx.w, -qy.y * qx.x, qy.w * qx.w);
    const DoubleRotation turn = DoubleRotation::Axis(0, 1, 0, 30).Then(DoubleRotation::Axis(1, 0, 0, 10));
    const Vector3f position(12.5f, 3.0f, -7.25f);
    GridTileShape shape;
    shape.divisions = 3;
    shape.slopeX = 0.1f;
    shape.cellHeight = 0.001f;
    TestMesh plain, turned(position, rotation);
    const PolygonRef plainBase = plain.AddGrid(shape);
    const PolygonRef turnedBase = turned.AddGrid(shape);
    NavMeshPathQuery plainQuery, turnedQuery;
    plainQuery.Setup(&plain.mesh, 0);
    turnedQuery.Setup(&turned.mesh, 0);
    // Takes a point of the layout into the world: turn first, then move. The order matters, since
    // moving first would turn the offset as well.
    auto out = [&](const Vector3f& local) { return turn.Apply(local) + position; };
    std::mt19937 random(30);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 300; ++i)
    {
        // Three divisions give nine polygons, so any remainder of 9 is a valid index in both
        // meshes.
        const PolygonRef offset = PolygonRef(random() % 9);
        // x and z run from -1 to 7 while the tile covers 0 to 6, so points over a polygon, beside
        // it and outside the tile all occur.
        const Vector3f local(unit(random) * 8 - 1, unit(random) * 2 - 1, unit(random) * 8 - 1);
        const Vector3f world = out(local);
        Vector3f a, b;
        ASSERT_EQ(plainQuery.NearestPointOnRef(plainBase | offset, local, a), kNavMeshStatusSuccess);
        ASSERT_EQ(turnedQuery.NearestPointOnRef(turnedBase | offset, world, b), kNavMeshStatusSuccess);
        ExpectNear(b, out(a), 1e-4f, i);
        ASSERT_EQ(plainQuery.NearestBoundaryPoint(plainBase | offset, local, a), kNavMeshStatusSuccess);
        ASSERT_EQ(turnedQuery.NearestBoundaryPoint(turnedBase | offset, world, b), kNavMeshStatusSuccess);
        ExpectNear(b, out(a), 1e-4f, i);
        ASSERT_EQ(plainQuery.SnapToSurface(a, plainBase | offset, local), kNavMeshStatusSuccess);
        ASSERT_EQ(turnedQuery.SnapToSurface(b, turnedBase | offset, world), kNavMeshStatusSuccess);
        ExpectNear(b, out(a), 1e-4f, i);
    }
    Vector3f l0, r0, l1, r1;
    ASSERT_EQ(plainQuery.GetSharedEdge(plainBase | 0, plainBase | 1, l0, r0), kNavMeshStatusSuccess);
    ASSERT_EQ(turnedQuery.GetSharedEdge(turnedBase | 0, turnedBase | 1, l1, r1), kNavMeshStatusSuccess);
    // Left is compared with left and right with right, so a turned surface that swapped the two
    // ends would fail.
    ExpectNear(l1, out(l0), 1e-4f, -1);
    ExpectNear(r1, out(r0), 1e-4f, -1);
    Vector3f up;
    ASSERT_EQ(turnedQuery.GetSurfaceUp(turnedBase, up), kNavMeshStatusSuccess);
    ExpectNear(up, turn.Apply(Vector3f(0, 1, 0)), 1e-5f, -2);
    // The layout slopes by 0.1 along x, yet up is exactly (0, 1, 0): the answer is the surface's
    // own Y axis and not the normal of the polygon.
    ASSERT_EQ(plainQuery.GetSurfaceUp(plainBase, up), kNavMeshStatusSuccess);
    EXPECT_EQ(up, Vector3f(0, 1, 0));
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
// Two layers over one plan (a sloped floor, and a flat floor with holes 1.2 above it on a second
// surface) against a float64 model of the two-slot rule, polygons given in the walk's order.
TEST(NavMeshPathQueryPoints, LocateNearestPolygonAgreesWithTheTwoSlotModel)
{
    TestMesh test;
    const int upper = test.mesh.AddSurface(4, GridSettings(), Vector3f(0, 0, 0), Quaternionf::identity());
    std::string input;
    // The position in this list is the number written after "poly", and the model answers with
    // that number. The order must therefore match the text exactly, or answers would be checked
    // against the wrong polygon.
    std::vector<PolygonRef> refs;
    char line[256];
    for (int layer = 0; layer < 2; ++layer)
    {
        for (int x = 0; x < 2; ++x)
        {
            GridTileShape shape;
            shape.tileX = x;
            // The layers get opposite divisions, 2 and 3 below, 3 and 2 above, so polygon borders
            // of the two floors do not line up.
            shape.divisions = 2 + (x + layer) % 2;
            shape.slopeX = layer == 0 ? 0.07f : 0.0f;
            shape.slopeZ = layer == 0 ? 0.03f : 0.0f;
            shape.baseY = layer == 0 ? 0.0f : 1.2f;
            shape.cellHeight = 0.001f;
            shape.holes = layer == 1 ? 0x5 : 0;
            const PolygonRef base = test.AddGrid(shape, layer == 0 ? test.surface : upper);
            const NavMeshTile* tile = test.mesh.TileOfRef(base);
            for (int p = 0; p < tile->header->polygonCount; ++p)
            {
                const NavMeshPolygon& polygon = tile->polygons[p];
                std::snprintf(line, sizeof(line), "poly %zu %d", refs.size(), int(polygon.vertexCount));
                input += line;
                for (int k = 0; k < polygon.vertexCount; ++k)
                {
                    const Vector3f& v = tile->vertices[polygon.vertices[k]];
                    // Nine significant digits bring a float back exactly, so the model starts from
                    // the same values as the query.
                    std::snprintf(line, sizeof(line), " %.9g %.9g %.9g", v.x, v.y, v.z);
                    input += line;
                }
                input += "\n";
                const PolygonDetailRange& range = tile->detailRanges[p];
                for (int t = 0; t < range.triangleCount; ++t)
                {
                    input += "tri";
                    for (uint16_t index : tile->detailTriangles[range.triangleBase + t].indices)
                    {
                        // A detail index is read as a corner of the polygon. That holds as long as
                        // the grid's detail triangles use no vertices of their own.
                        const Vector3f& v = tile->vertices[polygon.vertices[index]];
                        std::snprintf(line, sizeof(line), " %.9g %.9g %.9g", v.x, v.y, v.z);
                        input += line;
                    }
                    input += "\n";
                }
                refs.push_back(base | PolygonRef(p));
            }
        }
    }
    std::mt19937 random(1072);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::pair<Vector3f, Vector3f>> queries;
    for (int i = 0; i < 800; ++i)
    {
        // The centres range from 1 outside the plan to 1 beyond its far side, in x over two tiles
        // of 6 and in z over one. Heights from -0.4 to 2 cover both floors.
        const Vector3f centre(unit(random) * 14 - 1, unit(random) * 2.4f - 0.4f, unit(random) * 8 - 1);
        const Vector3f half(0.3f + unit(random) * 1.5f, 0.2f + unit(random) * 1.2f, 0.3f + unit(random) * 1.5f);
        queries.emplace_back(centre, half);
        std::snprintf(line, sizeof(line), "query %.9g %.9g %.9g %.9g %.9g %.9g\n", centre.x, centre.y, centre.z, half.x, half.y, half.z);
        input += line;
    }
    const std::string output = RunPythonFixture(std::string(MORIX_AI_FIXTURES) + "/locate_nearest_model.py", {}, input);
    std::istringstream lines(output);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 0);
    PathFilter filter;
    int found = 0, over = 0;
    for (size_t i = 0; i < queries.size(); ++i)
    {
        std::string answer;
        // The model prints one line for each query in the order sent, so the lines are read in
        // step with the queries. The whole output is shown if they run out.
        ASSERT_TRUE(std::getline(lines, answer)) << output;
        PolygonRef ref = 0;
        Vector3f point(0, 0, 0);
        query.LocateNearestPolygon(queries[i].first, queries[i].second, filter, &ref, &point);
        if (answer == "none")
        {
            EXPECT_EQ(ref, 0u) << i;
            continue;
        }
        std::istringstream fields(answer);
        size_t index = 0;
        Vector3f expected;
        fields >> index >> expected.x >> expected.y >> expected.z;
        // Stops the test before a bad index from the text is used to read the list below.
        ASSERT_LT(index, refs.size());
        EXPECT_EQ(ref, refs[index]) << i;
        EXPECT_NEAR(point.x, expected.x, 1e-5f) << i;
        EXPECT_NEAR(point.y, expected.y, 1e-5f) << i;
        EXPECT_NEAR(point.z, expected.z, 1e-5f) << i;
        ++found;
        // Exact comparison is meant here: a point over a polygon is moved only in height, so x and
        // z come back bit for bit. A beside answer changes at least one of them.
        over += point.x == queries[i].first.x && point.z == queries[i].first.z ? 1 : 0;
    }
    // Guards against a run that passes because nearly nothing was found, or because only beside
    // answers came up.
    EXPECT_GT(found, 400);
    EXPECT_GT(over, 100) << "both slots answer";
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
// What two searches must agree on: the status, the corridor and the number of nodes taken from the
// open list.
struct SearchRecord
{
    NavMeshStatus status = 0;
    int pops = 0;
    std::vector<PolygonRef> corridor;
};

// Runs one search through its whole life: begin, step until it is no longer in progress, end,
// copy. The pops of the steps are added up, so a run in single steps can be compared with one in a
// single large step.
SearchRecord RunSearch(NavMeshPathQuery& query, PolygonRef from, PolygonRef to, const Vector3f& start, const Vector3f& end,
                       const PathFilter& filter, int budget)
{
    SearchRecord record;
    NavMeshStatus status = query.BeginPathSearch(from, to, start, end, filter);
    // A search that fails or finishes at the start is never stepped and keeps 0 pops.
    while ((status & kNavMeshStatusInProgress) != 0)
    {
        int done = 0;
        status = query.StepPathSearch(budget, &done);
        record.pops += done;
    }
    int length = 0;
    query.EndPathSearch(length);
    // At least one slot is kept, so the copy gets real storage and a capacity above zero even when
    // the length is 0.
    record.corridor.resize(size_t(std::max(length, 1)));
    int copied = 0;
    record.status = query.CopySearchPath(record.corridor.data(), copied, int(record.corridor.size()));
    // Cut to the number copied, so that comparing corridors never compares padding.
    record.corridor.resize(size_t(copied));
    return record;
}

// A polygon reached again takes the heuristic the search measured for it before. Without that
// store (its block refused), and stepping one pop at a time (a new generation each step), the
// searches give the same corridors, statuses and pops, over pairs that share their start polygon.
TEST(NavMeshPathQuerySearch, StoredHeuristicsLeaveTheSearchUnchanged)
{
    std::vector<GridTileShape> shapes;
    for (int index = 0; index < 9; ++index)
    {
        GridTileShape shape;
        shape.tileX = index % 3;
        shape.tileY = index / 3;
        // Each tile has 25 quads, less five or four by the hole mask. That makes 184 polygons in
        // all, well below the 512 nodes, while the holes force detours.
        shape.divisions = 5;
        shape.holes = index % 2 == 0 ? 0x0031880ull : 0x0000C60ull;
        shapes.push_back(shape);
    }
    TestMesh test;
    std::vector<PolygonRef> refs;
    for (const GridTileShape& shape : shapes)
    {
        const PolygonRef base = test.AddGrid(shape);
        for (int p = 0; p < test.mesh.TileOfRef(base)->header->polygonCount; ++p)
            refs.push_back(base | PolygonRef(p));
    }
    // These two live across all the pairs, so heuristics kept from one search can meet the next
    // one. That carry-over is what the comparison puts to the test.
    NavMeshPathQuery whole;
    NavMeshPathQuery stepped;
    ASSERT_EQ(whole.SetupChecked(&test.mesh, 512), kNavMeshStatusSuccess);
    ASSERT_EQ(stepped.SetupChecked(&test.mesh, 512), kNavMeshStatusSuccess);
    RationedHeap heap;
    const MemoryLabel label = GetMemorySystem().AddCustomAllocator(&heap);
    {
        NavMeshPathQuery bare(label);
        heap.SetRation(10); // the pools and the open list, not the store
        ASSERT_EQ(bare.SetupChecked(&test.mesh, 512), kNavMeshStatusSuccess);
        heap.SetRation(-1);
        // Setup reported success although the store's block was refused, and ten live blocks
        // confirm that this query runs without it.
        EXPECT_EQ(heap.LiveBlocks(), 10u);
        // The mean of the corners lies inside a convex polygon, so each search starts and ends
        // within the polygon it names.
        auto centre = [&](PolygonRef ref) {
            Vector3f v[6];
            const int n = test.mesh.GetPolygonShape(ref, v, nullptr, 0);
            Vector3f sum(0, 0, 0);
            for (int k = 0; k < n; ++k)
                sum += v[k];
            return sum / float(n);
        };
        std::mt19937 random(4311);
        PathFilter filter;
        int longSearches = 0;
        PolygonRef runStart = 0;
        for (int pair = 0; pair < 120; ++pair)
        {
            // Runs of four pairs from one start: the same polygons come to the same pool slots.
            if (pair % 4 == 0)
                runStart = refs[random() % refs.size()];
            const PolygonRef to = refs[random() % refs.size()];
            const Vector3f start = centre(runStart), end = centre(to);
            SCOPED_TRACE(testing::Message() << "pair " << pair);
            // The query without a store sets the reference for the other two. The budget of 65535
            // is far above the polygon count, while the last run stops after each pop.
            const SearchRecord reference = RunSearch(bare, runStart, to, start, end, filter, 65535);
            const SearchRecord stored = RunSearch(whole, runStart, to, start, end, filter, 65535);
            const SearchRecord oneByOne = RunSearch(stepped, runStart, to, start, end, filter, 1);
            EXPECT_EQ(stored.status, reference.status);
            EXPECT_EQ(stored.pops, reference.pops);
            EXPECT_EQ(stored.corridor, reference.corridor);
            EXPECT_EQ(oneByOne.status, reference.status);
            EXPECT_EQ(oneByOne.pops, reference.pops);
            EXPECT_EQ(oneByOne.corridor, reference.corridor);
            longSearches += reference.pops > 20 ? 1 : 0;
        }
        EXPECT_GT(longSearches, 30); // the pairs reach polygons more than once
    }
    EXPECT_EQ(heap.LiveBlocks(), 0u);
    GetMemorySystem().RemoveCustomAllocator(label);
}
} // namespace MORIX_TEST_LOCAL
