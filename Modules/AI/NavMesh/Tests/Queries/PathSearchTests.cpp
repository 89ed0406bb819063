/*
 * Checks path queries from the search itself to the corner points of the straightened path. Search
 * drives a query through begin, step, end and copy, and CornersOf turns a corridor of polygon refs
 * into corners; both return plain structs for the tests to compare. Expected values come from
 * hand-laid grids, from Detour run on the same tile shapes and from a Python model fed with a text
 * dump of the mesh. A polygon ref is made by OR-ing a polygon index into the base ref of its tile,
 * and indices skip the holes of a grid.
 */
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "Modules/AI/NavMesh/Mesh/NavMeshPath.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// One status for each stage, because flags differ between them: a partial path, for instance,
// shows in the end and copy statuses while the step status is plain success. stepStatus keeps the
// result of the begin call when no step was needed.
struct SearchResult
{
    NavMeshStatus stepStatus = 0;
    NavMeshStatus endStatus = 0;
    NavMeshStatus copyStatus = 0;
    std::vector<PolygonRef> corridor;
};

// Runs the stages in the order the query needs and skips none after a failure, so a failed begin
// still fills the later statuses. slice is the iteration budget of one step and must be above 0: a
// budget of 0 expands nothing and leaves the search in progress, so the loop would not end.
SearchResult Search(NavMeshPathQuery& query, PolygonRef start, PolygonRef goal, const Vector3f& from, const Vector3f& to,
                    const PathFilter& filter, int slice = 65535)
{
    SearchResult result;
    result.stepStatus = query.BeginPathSearch(start, goal, from, to, filter);
    while ((result.stepStatus & kNavMeshStatusInProgress) != 0)
        result.stepStatus = query.StepPathSearch(slice, nullptr);
    int length = 0;
    result.endStatus = query.EndPathSearch(length);
    // One more than the path: a buffer exactly as long reports buffer-full after its last write.
    std::vector<PolygonRef> refs(static_cast<size_t>(length + 1));
    int count = 0;
    // The buffer has at least one slot even when length is 0, which matters because a capacity of
    // 0 is refused as a bad parameter.
    result.copyStatus = query.CopySearchPath(refs.data(), count, int(refs.size()));
    refs.resize(size_t(count));
    result.corridor = refs;
    return result;
}

// Builds a two-way link of zero width with flags 1; tests that need another kind change the
// returned struct. A negative costOverride leaves the price to the area's cost, while 0 or more
// replaces it.
OffMeshLinkParams Link(const Vector3f& start, const Vector3f& end, float costOverride, uint8_t area)
{
    OffMeshLinkParams params{};
    params.start = start;
    params.end = end;
    params.up = Vector3f(0, 1, 0);
    params.costOverride = costOverride;
    params.bidirectional = 1;
    params.flags = 1;
    params.area = area;
    return params;
}

TEST(PathSearch, StartEqualToGoalIsDoneAtBegin)
{
    TestMesh test;
    const PolygonRef base = test.AddGrid(GridTileShape());
    NavMeshPathQuery query;
    ASSERT_EQ(query.SetupChecked(&test.mesh, 64), kNavMeshStatusSuccess);
    PathFilter filter;
    // Success comes back without the in-progress bit, so no step is needed, yet the end and copy
    // calls still work and give a corridor of one polygon.
    EXPECT_EQ(query.BeginPathSearch(base, base, Vector3f(1, 0, 1), Vector3f(2, 0, 2), filter), kNavMeshStatusSuccess);
    EXPECT_EQ(query.GetMainPool()->GetUsed(), 0) << "the pool is not touched";
    int length = 0;
    EXPECT_EQ(query.EndPathSearch(length), kNavMeshStatusSuccess);
    EXPECT_EQ(length, 1);
    PolygonRef refs[4];
    int count = 0;
    EXPECT_EQ(query.CopySearchPath(refs, count, 4), kNavMeshStatusSuccess);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(refs[0], base);
    // Bad refs, a filtered start and a query without its pools.
    EXPECT_EQ(query.BeginPathSearch(0, base, Vector3f(), Vector3f(), filter), 0x80000008u);
    // The default grid has four polygons, 0 to 3, so index 30 names none of them and counts as a
    // bad parameter, just like ref 0.
    EXPECT_EQ(query.BeginPathSearch(base | 30, base, Vector3f(), Vector3f(), filter), 0x80000008u);
    // A mask of 0 accepts no polygon. The refs are valid here, so the filtered start gives plain
    // failure and not the bad-parameter status.
    PathFilter none;
    none.includeMask = 0;
    EXPECT_EQ(query.BeginPathSearch(base, base | 1, Vector3f(), Vector3f(), none), 0x80000000u);
    NavMeshPathQuery bare;
    // With a node count of 0 the begin call reports a status of its own, and a step fails because
    // no search was started.
    bare.Setup(&test.mesh, 0);
    EXPECT_EQ(bare.BeginPathSearch(base, base | 1, Vector3f(), Vector3f(), filter), 0x80000004u);
    EXPECT_EQ(bare.StepPathSearch(10, nullptr), 0x80000000u);
}

TEST(PathSearch, AnUnreachableGoalGivesAPartialPathToTheNearestPolygon)
{
    TestMesh test;
    GridTileShape near;
    near.divisions = 3;
    GridTileShape far;
    far.tileX = 2; // a gap of one tile
    const PolygonRef a = test.AddGrid(near);
    const PolygonRef b = test.AddGrid(far);
    NavMeshPathQuery query;
    // Nine polygons can be reached from the start, far fewer than 256 nodes, so the partial result
    // comes from the gap and not from a pool that ran out.
    query.Setup(&test.mesh, 256);
    PathFilter filter;
    const SearchResult result = Search(query, a | 0, b | 0, Vector3f(1, 0, 1), Vector3f(13, 0, 1), filter);
    EXPECT_EQ(result.stepStatus, kNavMeshStatusSuccess);
    EXPECT_EQ(result.endStatus, kNavMeshStatusSuccess | kNavMeshPartial);
    EXPECT_EQ(result.copyStatus, kNavMeshStatusSuccess | kNavMeshPartial);
    ASSERT_FALSE(result.corridor.empty());
    EXPECT_EQ(result.corridor.front(), a | 0);
    // Index 6 is column 2 times 3 divisions plus row 0. That quad covers x 4..6 and z 0..2, so no
    // other in the tile is closer to the goal at (13, 0, 1).
    EXPECT_EQ(result.corridor.back(), a | 6) << "quad (2, 0), the nearest to the goal";
}

TEST(PathSearch, IterationBudgetsSliceTheSearchWithoutChangingIt)
{
    TestMesh test;
    std::vector<PolygonRef> bases;
    for (int x = 0; x < 3; ++x)
    {
        GridTileShape shape;
        shape.tileX = x;
        shape.divisions = 4;
        // 0x6666 sets bits 1 and 2 in each group of four. With bit = column * 4 + row, that
        // removes rows 1 and 2 in all four columns, leaving rows 0 and 3 as two separate ways
        // across the tile.
        shape.holes = x == 1 ? 0x6666 : 0; // walls in the middle tile
        bases.push_back(test.AddGrid(shape));
    }
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 512);
    PathFilter filter;
    const Vector3f from(0.5f, 0, 0.5f), to(17.5f, 0, 5.5f);
    const SearchResult whole = Search(query, bases[0] | 0, bases[2] | 15, from, to, filter);
    ASSERT_EQ(whole.endStatus, kNavMeshStatusSuccess);
    ASSERT_GT(whole.corridor.size(), 6u);
    // The same query is reused for each budget, so this also shows that a new begin call starts
    // afresh. A slice of 1 returns to the caller after each expansion, which leaves the most
    // chances for state to be lost between steps.
    for (int slice : {1, 2, 3, 7, 64})
        EXPECT_EQ(Search(query, bases[0] | 0, bases[2] | 15, from, to, filter, slice).corridor, whole.corridor) << slice;
    // A budget of 0 expands nothing.
    ASSERT_EQ(query.BeginPathSearch(bases[0] | 0, bases[2] | 15, from, to, filter), kNavMeshStatusInProgress);
    // Starts at -1, so that reading 0 afterwards proves the step wrote it.
    int done = -1;
    EXPECT_EQ(query.StepPathSearch(0, &done), kNavMeshStatusInProgress);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(query.StepPathSearch(3, &done), kNavMeshStatusInProgress);
    EXPECT_EQ(done, 3);
    // A tile removed between two steps ends the search with plain failure: the middle tile when
    // one of its polygons is the next to be popped, and the start's own tile.
    for (int i = 0; i < 100 && GetRefTileIndex(query.GetOpenList()->At(0)->ref) != GetRefTileIndex(bases[1]); ++i)
        ASSERT_EQ(query.StepPathSearch(1, &done), kNavMeshStatusInProgress);
    // The loop above may also stop at its cap of 100, so this confirms that a polygon of the
    // middle tile really is next before that tile is removed.
    ASSERT_EQ(GetRefTileIndex(query.GetOpenList()->At(0)->ref), GetRefTileIndex(bases[1]));
    ASSERT_EQ(test.mesh.RemoveTile(bases[1], test.surface, nullptr, nullptr), kNavMeshStatusSuccess);
    EXPECT_EQ(query.StepPathSearch(100, &done), 0x80000000u);
    // The iteration that meets the stale ref is counted, although it fails.
    EXPECT_EQ(done, 1);
    // A nonzero start value shows that a failed end call resets the length to 0.
    int length = 5;
    EXPECT_EQ(query.EndPathSearch(length), 0x80000000u);
    EXPECT_EQ(length, 0);
    // The failed search does not block a new one: the start and goal tiles are still in the mesh,
    // so begin accepts both refs.
    ASSERT_EQ(query.BeginPathSearch(bases[0] | 0, bases[2] | 15, from, to, filter), kNavMeshStatusInProgress);
    ASSERT_EQ(test.mesh.RemoveTile(bases[0], test.surface, nullptr, nullptr), kNavMeshStatusSuccess);
    EXPECT_EQ(query.StepPathSearch(100, &done), 0x80000000u);
    // Here 0 and not 1: the missing start tile is noticed before any iteration is spent.
    EXPECT_EQ(done, 0);
}

TEST(PathSearch, NodesSitOnTheirEdgeClampedToFiveAndNinetyFivePercent)
{
    TestMesh test;
    const PolygonRef base = test.AddGrid(GridTileShape()); // polygon 0 (x 0..3, z 0..3) meets 1 at z = 3
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 64);
    PathFilter filter;
    // The start lies nearest to the edge at x = 0.01, which is 0.01 / 3 = 0.0033 of its length.
    // Raised to the lower limit of 0.05, that gives x = 0.05 * 3 = 0.15.
    Search(query, base | 0, base | 3, Vector3f(0.01f, 0, 0.5f), Vector3f(5, 0, 5), filter);
    const PathNode* node = query.GetMainPool()->Lookup(base | 1);
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(node->pos.x, 0.15f, 1e-6f) << "5 % of the edge from (0, 0, 3) to (3, 0, 3)";
    EXPECT_NEAR(node->pos.z, 3.0f, 1e-6f);
    // An edge of 0.005: the node takes its first end point.
    TileBlobDescription tile;
    // Vertices 2 and 3 form the short edge shared by the two quads, at x = 1 from z = 0.505 to z =
    // 0.5.
    tile.vertices = {Vector3f(0, 0, 0),    Vector3f(0, 0, 1), Vector3f(1, 0, 0.505f),
                     Vector3f(1, 0, 0.5f), Vector3f(2, 0, 1), Vector3f(2, 0, 0)};
    TileBlobPolygon left, right;
    left.vertices = {0, 1, 2, 3};
    // Slot k is the edge from vertex k to vertex k + 1. Neighbours are numbered from 1, with 0 for
    // none, so the 2 in slot 2 names the right quad, whose own ref still uses index 1.
    left.neighbours = {0, 0, 2, 0};
    left.triangles = {{0, 1, 2}, {0, 2, 3}};
    right.vertices = {3, 2, 4, 5};
    right.neighbours = {1, 0, 0, 0};
    right.triangles = {{0, 1, 2}, {0, 2, 3}};
    tile.polygons = {left, right};
    tile.boundsMax = Vector3f(2, 0, 1);
    TestMesh small;
    const PolygonRef pair = small.Add(WriteTileBlob(tile));
    ASSERT_NE(pair, 0u);
    NavMeshPathQuery narrow;
    narrow.Setup(&small.mesh, 16);
    const SearchResult result = Search(narrow, pair | 0, pair | 1, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 0.5f), filter);
    EXPECT_EQ(result.corridor, (std::vector<PolygonRef>{pair | 0, pair | 1}));
    // Seen from the left quad the edge runs from vertex 2 to vertex 3, so its first end point is
    // (1, 0, 0.505). The 5 % limit would have given a point slightly inside the edge.
    EXPECT_EQ(narrow.GetMainPool()->Lookup(pair | 1)->pos, Vector3f(1, 0, 0.505f));
}

TEST(PathSearch, OffMeshLinksCostTheirOverrideOrTheirAreaAndDetachedOnesAreNeverEntered)
{
    // One price for the link and whether the corridor is then expected to contain it.
    struct Row
    {
        float costOverride;
        bool taken;
    };
    // The link leaps the 12-wide gap between polygons 0 and 2 of a single row; its area costs 100.
    for (const Row& row : {Row{-1.0f, false}, Row{0.0f, true}})
    {
        TestMesh test;
        GridTileShape shape;
        shape.divisions = 3;
        shape.holes = 0x0; // quads only along z = 0..2: polygons 0, 3, 6 in x
        const PolygonRef base = test.AddGrid(shape);
        // The grid has no holes, so walking 0, 3, 6 along x is open as the alternative. At -1 the
        // link pays the cost of area 2, set to 100 below, and loses to walking; at 0 the crossing
        // is free and the link wins.
        const PolygonRef link = test.mesh.AddOffMeshLink(Link(Vector3f(1, 0, 1), Vector3f(5, 0, 1), row.costOverride, 2), 0.5f, 0.4f);
        NavMeshPathQuery query;
        query.Setup(&test.mesh, 64);
        PathFilter filter;
        filter.areaCost[2] = 100.0f;
        const SearchResult result = Search(query, base | 0, base | 6, Vector3f(1, 0, 1), Vector3f(5, 0, 1), filter);
        EXPECT_EQ(std::find(result.corridor.begin(), result.corridor.end(), link) != result.corridor.end(), row.taken) << row.costOverride;
    }
    TestMesh test;
    const PolygonRef base = test.AddGrid(GridTileShape());
    // The far end at (40, 0, 40) lies off the 6 by 6 tile and so attaches to no polygon. The price
    // of 0 would make the link attractive if the search could enter it.
    const PolygonRef detached = test.mesh.AddOffMeshLink(Link(Vector3f(1, 0, 1), Vector3f(40, 0, 40), 0.0f, 0), 0.5f, 0.4f);
    ASSERT_EQ(test.mesh.GetOffMeshLinkEntry(detached)->ends[1].attachment, 0u);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 64);
    PathFilter filter;
    const SearchResult result = Search(query, base | 0, base | 3, Vector3f(1, 0, 1), Vector3f(5, 0, 5), filter);
    EXPECT_EQ(std::find(result.corridor.begin(), result.corridor.end(), detached), result.corridor.end());
    const PathNode* node = query.GetMainPool()->Lookup(detached);
    // The pool may or may not hold a record for the link. What counts is that it was neither
    // opened nor closed.
    EXPECT_TRUE(node == nullptr || (node->parentWord & (kPathNodeOpen | kPathNodeClosed)) == 0);
}

TEST(PathSearch, CopyFillsItsBufferAndSmallPoolsStillGiveAPath)
{
    TestMesh test;
    std::vector<PolygonRef> bases;
    for (int x = 0; x < 4; ++x)
    {
        GridTileShape shape;
        shape.tileX = x;
        shape.divisions = 4;
        bases.push_back(test.AddGrid(shape));
    }
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 1024);
    PathFilter filter;
    // Both points lie in row 0, so the shortest corridor is four columns in each of four tiles,
    // sixteen polygons. Index 12 is column 3 * 4 + row 0, the last one.
    const Vector3f from(0.5f, 0, 0.5f), to(23.5f, 0, 0.5f);
    ASSERT_EQ(query.BeginPathSearch(bases[0] | 0, bases[3] | 12, from, to, filter), kNavMeshStatusInProgress);
    query.StepPathSearch(65535, nullptr);
    int length = 0;
    ASSERT_EQ(query.EndPathSearch(length), kNavMeshStatusSuccess);
    PolygonRef refs[64];
    // Starts at -1 to show that even a refused copy writes the count.
    int count = -1;
    EXPECT_EQ(query.CopySearchPath(refs, count, 0), 0x80000008u) << "no room: refused, the search kept";
    EXPECT_EQ(count, 0);
    // Works only because the refused call above kept the result. The buffer takes the first
    // polygon from the start of the path and the status adds buffer-full.
    EXPECT_EQ(query.CopySearchPath(refs, count, 1), kNavMeshStatusSuccess | kNavMeshBufferFull);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(refs[0], bases[0] | 0);
    // Sixteen nodes on a corridor of sixteen polygons: nodes run out, the path is partial.
    NavMeshPathQuery small;
    small.Setup(&test.mesh, 16);
    // Quads beside the row take nodes as well, so a pool exactly as large as the corridor runs out
    // before the goal is reached.
    const SearchResult result = Search(small, bases[0] | 0, bases[3] | 12, from, to, filter);
    EXPECT_NE(result.stepStatus & kNavMeshNodesExhausted, 0u);
    EXPECT_EQ(result.endStatus & kNavMeshPartial, kNavMeshPartial);
    EXPECT_GT(result.corridor.size(), 2u);
    EXPECT_EQ(result.corridor.front(), bases[0] | 0);
}

// The corners of one path, index for index across the three vectors. In flags, 1 is the start, 2
// the end, 4 the entry of an off-mesh link and 0 any other corner. They are widened from bytes to
// int so that failures print as numbers.
struct Corners
{
    NavMeshStatus status;
    std::vector<Vector3f> points;
    std::vector<int> flags;
    std::vector<PolygonRef> refs;
};

// Needs no search beforehand: any list of refs can serve as the corridor, which lets tests pass
// broken or reversed ones. Keep maxCorners above the number of corners expected, because filling
// the last slot already sets buffer-full, and then the last corner can lack its end flag.
Corners CornersOf(const NavMeshPathQuery& query, const Vector3f& from, const Vector3f& to, const std::vector<PolygonRef>& path,
                  int maxCorners = 32)
{
    Corners out;
    std::vector<Vector3f> points(static_cast<size_t>(maxCorners));
    std::vector<uint8_t> flags(static_cast<size_t>(maxCorners));
    std::vector<PolygonRef> refs(static_cast<size_t>(maxCorners));
    // If the call left this at -1, the loop below would copy nothing and the result would stay
    // empty.
    int count = -1;
    out.status = query.ComputeCorners(from, to, path.data(), int(path.size()), points.data(), flags.data(), refs.data(), count, maxCorners);
    for (int i = 0; i < count; ++i)
    {
        out.points.push_back(points[size_t(i)]);
        out.flags.push_back(flags[size_t(i)]);
        out.refs.push_back(refs[size_t(i)]);
    }
    return out;
}

TEST(PathCorners, OnePolygonAndStraightCorridors)
{
    TestMesh test;
    GridTileShape shape;
    shape.divisions = 3;
    const PolygonRef base = test.AddGrid(shape);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 64);
    Corners one = CornersOf(query, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 1.5f), {base});
    EXPECT_EQ(one.status, kNavMeshStatusSuccess);
    EXPECT_EQ(one.flags, (std::vector<int>{1, 2}));
    EXPECT_EQ(one.refs, (std::vector<PolygonRef>{base, base}));
    // Start and end coincide and collapse into one corner. It carries the end flag 2 and not 1 | 2
    // = 3.
    Corners same = CornersOf(query, Vector3f(1, 0, 1), Vector3f(1, 0, 1), {base});
    EXPECT_EQ(same.flags, (std::vector<int>{2})) << "one corner, the end flag exactly";
    // The line passes straight through the shared edges at x = 2 and x = 4, and crossing an edge
    // does not by itself make a corner.
    Corners straight = CornersOf(query, Vector3f(0.5f, 0, 1), Vector3f(5.5f, 0, 1), {base | 0, base | 3, base | 6});
    EXPECT_EQ(straight.points, (std::vector<Vector3f>{Vector3f(0.5f, 0, 1), Vector3f(5.5f, 0, 1)}));
    // Both corners fit exactly, and that still counts as full: the same path with 32 slots gives
    // flags 1, 2 and plain success.
    Corners full = CornersOf(query, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 1.5f), {base}, 2);
    EXPECT_EQ(full.status, kNavMeshStatusSuccess | kNavMeshBufferFull);
    EXPECT_EQ(full.flags, (std::vector<int>{1, 0})) << "the second corner keeps flag 0";
    // A path needs room for a start and an end, so a capacity of 1 is refused. The next line does
    // the same for a corridor that holds ref 0.
    EXPECT_EQ(CornersOf(query, Vector3f(), Vector3f(), {base}, 1).status, 0x80000008u);
    EXPECT_EQ(CornersOf(query, Vector3f(), Vector3f(), {0}).status, 0x80000008u);
}

// An L: along x in the bottom row, then up the right column; the bend is at the inner corner
// (4, 0, 2) of quad (2, 0)... walked both ways, the portals come in both windings.
TEST(PathCorners, TheFunnelBendsAtTheInnerCornerInBothDirections)
{
    TestMesh test;
    GridTileShape shape;
    shape.divisions = 3;
    // 0x1B sets bits 0, 1, 3 and 4. With bit = column * 3 + row, that removes the four quads
    // covering x 0..4 and z 0..4 and leaves an L along z 4..6 and x 4..6.
    shape.holes = 0x1B; // keep quads (0, 0), (1, 0), (2, 0), (2, 1), (2, 2)
    const PolygonRef base = test.AddGrid(shape);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 64);
    // Indices after the holes: (0, 2) = 0, (1, 2) = 1, (2, 0) = 2, (2, 1) = 3, (2, 2) = 4.
    const std::vector<PolygonRef> there = {base | 0, base | 1, base | 4, base | 3, base | 2};
    // The straight line between these points runs through (3, 0, 3), inside the removed block, so
    // the path has to go round the block's corner at (4, 0, 4).
    const Vector3f a(0.5f, 0, 5.5f), b(5.5f, 0, 0.5f);
    Corners forward = CornersOf(query, a, b, there);
    ASSERT_EQ(forward.status, kNavMeshStatusSuccess);
    EXPECT_EQ(forward.points, (std::vector<Vector3f>{a, Vector3f(4, 0, 4), b}));
    EXPECT_EQ(forward.flags, (std::vector<int>{1, 0, 2}));
    // Walking the corridor in reverse swaps the left and right ends of each shared edge, so a
    // funnel that assumed one winding would fail here.
    std::vector<PolygonRef> back(there.rbegin(), there.rend());
    Corners backward = CornersOf(query, b, a, back);
    EXPECT_EQ(backward.points, (std::vector<Vector3f>{b, Vector3f(4, 0, 4), a}));
    // An end exactly on the bend: the bend is not repeated.
    Corners onBend = CornersOf(query, a, Vector3f(4, 0, 4), {base | 0, base | 1, base | 4});
    EXPECT_EQ(onBend.points, (std::vector<Vector3f>{a, Vector3f(4, 0, 4)}));
    // The single point at (4, 0, 4) carries the end flag 2, not the 0 of a bend.
    EXPECT_EQ(onBend.flags, (std::vector<int>{1, 2}));
    // A broken corridor stops with the corners written so far and no count.
    Corners broken = CornersOf(query, a, b, {base | 0, base | 2});
    // Polygons 0 and 2 are the quads (0, 2) and (2, 0). They share no edge, so there is no portal
    // to pass through.
    EXPECT_EQ(broken.status, 0x80000008u);
}

TEST(PathCorners, ALinkCrossingGivesItsEntryAndExit)
{
    TestMesh test;
    const PolygonRef a = test.AddGrid(GridTileShape());
    GridTileShape far;
    far.tileX = 2;
    const PolygonRef b = test.AddGrid(far);
    // The tiles cover x 0..6 and x 12..18, so the link from x = 5 to x = 13 is the only connection
    // between them.
    const PolygonRef link = test.mesh.AddOffMeshLink(Link(Vector3f(5, 0, 1), Vector3f(13, 0, 1), -1.0f, 0), 0.5f, 0.4f);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 64);
    PathFilter filter;
    const SearchResult result = Search(query, a | 2, b | 0, Vector3f(4, 0, 1), Vector3f(14, 0, 1), filter);
    ASSERT_EQ(result.corridor, (std::vector<PolygonRef>{a | 2, link, b | 0}));
    Corners corners = CornersOf(query, Vector3f(4, 0, 1), Vector3f(14, 0, 1), result.corridor);
    ASSERT_EQ(corners.status, kNavMeshStatusSuccess);
    // Start, link entry, link exit, end. The entry carries flag 4 and the ref of the link, while
    // the exit has flag 0 and already names the polygon it lands on.
    EXPECT_EQ(corners.flags, (std::vector<int>{1, 4, 0, 2}));
    EXPECT_EQ(corners.refs, (std::vector<PolygonRef>{a | 2, link, b | 0, b | 0}));
    EXPECT_EQ(corners.points[1], Vector3f(5, 0, 1));
    EXPECT_EQ(corners.points[2], Vector3f(13, 0, 1));
}

TEST(NavMeshPath, ReservesInBlocksOf32AndCopiesBorrowedStorage)
{
    NavMeshPath path;
    EXPECT_EQ(path.status, kNavMeshPathInvalid);
    EXPECT_EQ(path.stamp, 0u);
    EXPECT_TRUE(path.GetPolygons().empty());
    // Zero and negative requests must not allocate.
    path.ReservePolygons(0);
    EXPECT_EQ(path.GetPolygons().capacity(), 0u);
    path.ReservePolygons(-5);
    EXPECT_EQ(path.GetPolygons().capacity(), 0u);
    // Requests round up to whole blocks: 1 becomes 32 and 33 becomes 64.
    path.ReservePolygons(1);
    EXPECT_EQ(path.GetPolygons().capacity(), 32u);
    path.ReservePolygons(33);
    EXPECT_EQ(path.GetPolygons().capacity(), 64u);
    PolygonRef borrowed[3] = {7, 8, 9};
    NavMeshPath other;
    // The path now points at the caller's array of three. Asking for ten makes it move to storage
    // of its own, one block of 32, with the three refs carried over.
    other.GetPolygons().WrapOutsideStorage(borrowed, 3);
    other.ReservePolygons(10);
    EXPECT_FALSE(other.GetPolygons().HasOutsideStorage());
    EXPECT_EQ(other.GetPolygons().capacity(), 32u);
    EXPECT_EQ(std::vector<PolygonRef>(other.GetPolygons().begin(), other.GetPolygons().end()), (std::vector<PolygonRef>{7, 8, 9}));
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
// A row of tiles whose quads form a comb: the spine along x at j = 0 and full columns at even i,
// so that every two polygons are joined by exactly one route (Detour's edge-midpoint nodes then
// find the same corridor).
std::vector<GridTileShape> CombTiles(int tiles, int divisions)
{
    std::vector<GridTileShape> shapes;
    for (int x = 0; x < tiles; ++x)
    {
        GridTileShape shape;
        shape.tileX = x;
        shape.divisions = divisions;
        shape.cells = 12;
        // Bit i * divisions + j stands for column i, row j. With 4 divisions, columns 1 and 3 lose
        // rows 1 to 3, which are bits 5 to 7 and 13 to 15, so ten quads remain. The 64-bit mask
        // limits divisions to 8.
        for (int i = 0; i < divisions; ++i)
            for (int j = 1; j < divisions; ++j)
                if (i % 2 == 1)
                    shape.holes |= uint64_t(1) << (i * divisions + j);
        shapes.push_back(shape);
    }
    return shapes;
}

TEST(PathSearch, CorridorsAndCornersEqualDetoursOnSingleRouteMazes)
{
    const std::vector<GridTileShape> shapes = CombTiles(3, 4);
    // Built from the same shapes as the mesh below, so that tile positions and polygon indices can
    // be compared directly.
    DetourGridQuery detour(shapes, 0.5f, true);
    ASSERT_TRUE(detour.IsValid());
    TestMesh test;
    std::vector<PolygonRef> bases;
    for (const GridTileShape& shape : shapes)
        bases.push_back(test.AddGrid(shape));
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 256);
    PathFilter filter;
    std::mt19937 random(450);
    // Fractions between 0.1 and 0.9 keep both points off the polygon edges, where two polygons
    // would claim them.
    std::uniform_real_distribution<float> inside(0.1f, 0.9f);
    int bends = 0;
    for (int round = 0; round < 300; ++round)
    {
        const int fromTile = int(random() % 3), toTile = int(random() % 3);
        // Counts come from the tile itself, because holes make them smaller than divisions
        // squared.
        const int fromPolygon = int(random() % uint32_t(test.mesh.TileOfRef(bases[size_t(fromTile)])->header->polygonCount));
        const int toPolygon = int(random() % uint32_t(test.mesh.TileOfRef(bases[size_t(toTile)])->header->polygonCount));
        const PolygonRef from = bases[size_t(fromTile)] | PolygonRef(fromPolygon), to = bases[size_t(toTile)] | PolygonRef(toPolygon);
        Vector3f fromCorners[6], toCorners[6];
        test.mesh.GetPolygonShape(from, fromCorners, nullptr, 0);
        test.mesh.GetPolygonShape(to, toCorners, nullptr, 0);
        // Corners 0 and 2 are diagonally opposite. The quads are aligned with the axes, so mixing
        // x and z separately stays inside the quad.
        const Vector3f start(fromCorners[0].x + (fromCorners[2].x - fromCorners[0].x) * inside(random), 0,
                             fromCorners[0].z + (fromCorners[2].z - fromCorners[0].z) * inside(random));
        const Vector3f end(toCorners[0].x + (toCorners[2].x - toCorners[0].x) * inside(random), 0,
                           toCorners[0].z + (toCorners[2].z - toCorners[0].z) * inside(random));
        const SearchResult ours = Search(query, from, to, start, end, filter);
        const DetourGridQuery::PathAnswer theirs = detour.FindPath(fromTile, 0, fromPolygon, toTile, 0, toPolygon, &start.x, &end.x);
        ASSERT_TRUE(theirs.found) << round;
        ASSERT_EQ(ours.endStatus, kNavMeshStatusSuccess) << round;
        // Detour's answer is a flat list with three values per polygon: the tile's x comes first
        // and the polygon index last. The middle value is not compared, since this row has a
        // single tile y.
        ASSERT_EQ(ours.corridor.size() * 3, theirs.corridor.size()) << round;
        for (size_t k = 0; k < ours.corridor.size(); ++k)
        {
            const NavMeshTile* tile = test.mesh.TileOfRef(ours.corridor[k]);
            EXPECT_EQ(tile->header->tileX, theirs.corridor[k * 3]) << round;
            EXPECT_EQ(int(GetRefPolygonIndex(ours.corridor[k])), theirs.corridor[k * 3 + 2]) << round;
        }
        const Corners corners = CornersOf(query, start, end, ours.corridor, 64);
        ASSERT_EQ(corners.status, kNavMeshStatusSuccess) << round;
        // Corners are flat as well, three floats per point, hence the factor of 3.
        ASSERT_EQ(corners.points.size() * 3, theirs.corners.size()) << round;
        for (size_t k = 0; k < corners.points.size(); ++k)
        {
            EXPECT_NEAR(corners.points[k].x, theirs.corners[k * 3], 1e-5f) << round;
            EXPECT_NEAR(corners.points[k].z, theirs.corners[k * 3 + 2], 1e-5f) << round;
            EXPECT_EQ(corners.flags[k], theirs.flags[k]) << round;
        }
        // Subtracts the start and the end corner, which leaves the turns. The total is checked
        // after the loop, so the test cannot pass on straight paths alone.
        bends += int(corners.points.size()) - 2;
    }
    EXPECT_GT(bends, 100) << "the mazes turn";
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
TEST(PathSearch, EndFromExistingRejoinsTheLastKnownPolygon)
{
    TestMesh test;
    GridTileShape shape;
    shape.divisions = 4;
    const PolygonRef base = test.AddGrid(shape);
    NavMeshPathQuery query;
    query.Setup(&test.mesh, 64);
    PathFilter filter;
    const SearchResult full = Search(query, base | 0, base | 12, Vector3f(0.5f, 0, 0.5f), Vector3f(5.5f, 0, 0.5f), filter);
    ASSERT_EQ(full.corridor, (std::vector<PolygonRef>{base | 0, base | 4, base | 8, base | 12}));
    // A follower already on 0 -> 4 -> 8 -> 99 (the last one unknown to the search) rejoins at 8.
    ASSERT_EQ(query.BeginPathSearch(base | 0, base | 12, Vector3f(0.5f, 0, 0.5f), Vector3f(5.5f, 0, 0.5f), filter),
              kNavMeshStatusInProgress);
    // Runs the search to its end first, so that polygons 0, 4 and 8 have nodes by the time the
    // existing corridor is matched against them.
    query.StepPathSearch(65535, nullptr);
    const PolygonRef existing[] = {base | 0, base | 4, base | 8, MakePolygonRef(1, 40, kPolygonRefGround, 0)};
    int length = 0;
    // An empty corridor is refused, but the search survives, as the next call shows.
    EXPECT_EQ(query.EndPathSearchFromExisting(length, existing, 0), kNavMeshStatusFailure);
    // The entry for tile 40 has no node, so the path ends at polygon 8, the last entry that has
    // one. That gives length 3 and plain success, although the goal, polygon 12, is not in the
    // path.
    EXPECT_EQ(query.EndPathSearchFromExisting(length, existing, 4), kNavMeshStatusSuccess);
    EXPECT_EQ(length, 3);
    PolygonRef refs[8];
    int count = 0;
    EXPECT_EQ(query.CopySearchPath(refs, count, 8), kNavMeshStatusSuccess);
    EXPECT_EQ(std::vector<PolygonRef>(refs, refs + count), (std::vector<PolygonRef>{base | 0, base | 4, base | 8}));
    // After Copy the state is zeroed: a second Copy fails.
    EXPECT_EQ(query.CopySearchPath(refs, count, 8), kNavMeshStatusFailure);
}

// Corners on a surface turned 30° about Y after 10° about X and moved: the identity layout's
// corners, turned and moved, within 1e-4.
TEST(PathCorners, TransformedSurfacesGiveTheTransformedCorners)
{
    // Dividing by 360 and not 180 gives the half angles a quaternion needs: 15° about Y and 5°
    // about X. The four components are the product of the Y and X rotations, in the order x, y, z,
    // w, which applies the X turn first.
    const double ry = 30.0 * 3.14159265358979323846 / 360.0, rx = 10.0 * 3.14159265358979323846 / 360.0;
    const Quaternionf rotation(float(std::cos(ry) * std::sin(rx)), float(std::sin(ry) * std::cos(rx)), float(-std::sin(ry) * std::sin(rx)),
                               float(std::cos(ry) * std::cos(rx)));
    const Vector3f position(3, 2, -1);
    GridTileShape shape;
    shape.divisions = 3;
    shape.holes = 0x1B;
    TestMesh plain, turned(position, rotation);
    const PolygonRef a = plain.AddGrid(shape);
    const PolygonRef b = turned.AddGrid(shape);
    NavMeshPathQuery plainQuery, turnedQuery;
    plainQuery.Setup(&plain.mesh, 64);
    turnedQuery.Setup(&turned.mesh, 64);
    const Vector3f from(0.5f, 0, 5.5f), to(5.5f, 0, 0.5f);
    // The same L-shaped corridor is written once per mesh, because polygon refs belong to the mesh
    // that issued them.
    const std::vector<PolygonRef> plainPath = {a | 0, a | 1, a | 4, a | 3, a | 2};
    const std::vector<PolygonRef> turnedPath = {b | 0, b | 1, b | 4, b | 3, b | 2};
    const Corners expected = CornersOf(plainQuery, from, to, plainPath);
    // Rotate first, then move, just as the surface is placed; the other order would put the points
    // off the turned mesh.
    const Corners got = CornersOf(turnedQuery, rotation * from + position, rotation * to + position, turnedPath);
    ASSERT_EQ(got.points.size(), expected.points.size());
    // Start, bend and end: with fewer corners the comparison would miss the turn at the inner
    // corner.
    ASSERT_EQ(got.points.size(), 3u);
    for (size_t k = 0; k < got.points.size(); ++k)
    {
        const Vector3f world = rotation * expected.points[k] + position;
        EXPECT_NEAR(got.points[k].x, world.x, 1e-4f) << k;
        EXPECT_NEAR(got.points[k].y, world.y, 1e-4f) << k;
        EXPECT_NEAR(got.points[k].z, world.z, 1e-4f) << k;
        EXPECT_EQ(got.flags[k], expected.flags[k]);
    }
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
// Random meshes of 2 to 9 tiles with holes: whether the goal is reached (complete or partial)
// agrees with Detour's findPath on every pair.
TEST(PathSearch, ReachabilityAgreesWithDetourOnRandomMeshes)
{
    // A fixed seed, so that a failure reported by mesh and pair number can be run again.
    std::mt19937 random(4509);
    int partial = 0, complete = 0;
    for (int mesh = 0; mesh < 12; ++mesh)
    {
        const int tiles = 2 + int(random() % 8);
        std::vector<GridTileShape> shapes;
        for (int t = 0; t < tiles; ++t)
        {
            GridTileShape shape;
            // Tiles fill rows of three, so tile 7 lands at (1, 2).
            shape.tileX = t % 3;
            shape.tileY = t / 3;
            // Neighbouring tiles may be divided differently, so an edge in one tile can meet parts
            // of several edges in the next.
            shape.divisions = 2 + int(random() % 3);
            // AND-ing two draws leaves each bit set with a chance of one in four. The mask keeps
            // divisions squared bits, for example bits 0 to 8 for 3 divisions.
            shape.holes = random() & random() & ((uint64_t(1) << (shape.divisions * shape.divisions)) - 1);
            // A tile with all its quads removed would have no polygon to pick below, so it is left
            // whole instead.
            if (shape.holes == (uint64_t(1) << (shape.divisions * shape.divisions)) - 1)
                shape.holes = 0;
            shapes.push_back(shape);
        }
        DetourGridQuery detour(shapes, 0.5f, true, 1024);
        ASSERT_TRUE(detour.IsValid());
        TestMesh test;
        std::vector<PolygonRef> bases;
        for (const GridTileShape& shape : shapes)
            bases.push_back(test.AddGrid(shape));
        NavMeshPathQuery query;
        // Nine tiles of at most sixteen quads make 144 polygons, so 1024 nodes cannot run out and
        // a partial path means the goal could not be reached.
        query.Setup(&test.mesh, 1024);
        PathFilter filter;
        for (int pair = 0; pair < 40; ++pair)
        {
            const int a = int(random() % uint32_t(tiles)), b = int(random() % uint32_t(tiles));
            const int pa = int(random() % uint32_t(test.mesh.TileOfRef(bases[size_t(a)])->header->polygonCount));
            const int pb = int(random() % uint32_t(test.mesh.TileOfRef(bases[size_t(b)])->header->polygonCount));
            Vector3f ca[6], cb[6];
            test.mesh.GetPolygonShape(bases[size_t(a)] | PolygonRef(pa), ca, nullptr, 0);
            test.mesh.GetPolygonShape(bases[size_t(b)] | PolygonRef(pb), cb, nullptr, 0);
            const Vector3f start = (ca[0] + ca[2]) * 0.5f, end = (cb[0] + cb[2]) * 0.5f;
            const SearchResult ours =
                Search(query, bases[size_t(a)] | PolygonRef(pa), bases[size_t(b)] | PolygonRef(pb), start, end, filter);
            const DetourGridQuery::PathAnswer theirs =
                detour.FindPath(shapes[size_t(a)].tileX, shapes[size_t(a)].tileY, pa, shapes[size_t(b)].tileX, shapes[size_t(b)].tileY, pb,
                                &start.x, &end.x);
            // Detour counts a partial path as found too, so this holds for unreachable goals as
            // well; the partial flag is what tells the two apart.
            ASSERT_TRUE(theirs.found);
            const bool oursPartial = (ours.endStatus & kNavMeshPartial) != 0;
            EXPECT_EQ(oursPartial, theirs.partial) << "mesh " << mesh << " pair " << pair;
            (oursPartial ? partial : complete) += 1;
        }
    }
    // Of 480 pairs, enough must fall on either side. Without this, agreement could mean that only
    // one outcome was tested.
    EXPECT_GT(partial, 20);
    EXPECT_GT(complete, 100);
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
// Random meshes of 2 to 9 tiles with random areas, area costs and off-mesh links in both
// directions, against a Python model of the search and the funnel written from their rules: the
// same corridors and statuses, corners within 1e-5 with the same flags and refs.
TEST(PathSearch, CorridorsAndCornersEqualThePythonModel)
{
    std::mt19937 random(1109);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int compared = 0, viaLinks = 0;
    for (int round = 0; round < 6; ++round)
    {
        TestMesh test;
        const int tiles = 2 + int(random() % 8);
        std::vector<PolygonRef> bases;
        for (int t = 0; t < tiles; ++t)
        {
            GridTileShape shape;
            shape.tileX = t % 3;
            shape.tileY = t / 3;
            shape.divisions = 2 + int(random() % 3);
            // Three draws AND-ed together leave one hole in eight on average.
            shape.holes = random() & random() & random() & ((uint64_t(1) << (shape.divisions * shape.divisions)) - 1);
            TileBlobDescription description = MakeGridTile(shape);
            // A tile that lost all its quads is replaced by one of default shape at the same
            // place, so each tile has polygons to search from.
            if (description.polygons.empty())
                description = MakeGridTile(GridTileShape{shape.tileX, shape.tileY});
            for (TileBlobPolygon& polygon : description.polygons)
                polygon.area = uint8_t(random() % 4);
            bases.push_back(test.Add(WriteTileBlob(description)));
        }
        std::vector<PolygonRef> links;
        for (int l = 0; l < 4; ++l)
        {
            // Both ends fall anywhere in the 18 by 18 area of a full 3 by 3 layout. With fewer
            // tiles or over a hole, an end may find no polygon, so detached links occur as well.
            // The first link is priced by its area, the others between 0 and 3.
            OffMeshLinkParams params =
                Link(Vector3f(unit(random) * 18, 0, unit(random) * 18), Vector3f(unit(random) * 18, 0, unit(random) * 18),
                     l == 0 ? -1.0f : unit(random) * 3.0f, uint8_t(random() % 4));
            // Links 1 and 3 work in both directions, 0 and 2 in one.
            params.bidirectional = uint8_t(l % 2);
            params.width = l == 2 ? 2.0f : 0.0f; // one wide link: its crossings lie inside its end segments
            links.push_back(test.mesh.AddOffMeshLink(params, 0.5f, 0.4f));
        }
        PathFilter filter;
        std::string input;
        char line[256];
        for (int area = 0; area < 4; ++area)
        {
            filter.areaCost[area] = 1.0f + float(area) * 0.73f + unit(random);
            std::snprintf(line, sizeof(line), "cost %d %.9g\n", area, filter.areaCost[area]);
            input += line;
        }
        std::map<PolygonRef, int> ids;
        std::vector<PolygonRef> refs;
        // Gives each ref a small number in order of first use, starting at 1, so the text sent to
        // the model holds no 64-bit refs. refs[id - 1] leads back, which the checks below depend
        // on.
        auto idOf = [&](PolygonRef ref) {
            auto found = ids.find(ref);
            if (found != ids.end())
                return found->second;
            refs.push_back(ref);
            return ids[ref] = int(refs.size());
        };
        // Polygons come first and links are appended later. The choice of search ends relies on
        // that order.
        std::vector<PolygonRef> all;
        for (PolygonRef base : bases)
            for (int p = 0; p < test.mesh.TileOfRef(base)->header->polygonCount; ++p)
                all.push_back(base | PolygonRef(p));
        for (PolygonRef ref : all)
        {
            Vector3f v[6];
            const int n = test.mesh.GetPolygonShape(ref, v, nullptr, 0);
            std::snprintf(line, sizeof(line), "poly %d %d %u %d", idOf(ref), int(test.mesh.GetRefArea(ref)), test.mesh.GetRefFlags(ref), n);
            input += line;
            // Vertices are added one by one, so line never has to hold a whole polygon; snprintf
            // would cut a longer text short without an error.
            for (int k = 0; k < n; ++k)
            {
                std::snprintf(line, sizeof(line), " %.9g %.9g %.9g", v[k].x, v[k].y, v[k].z);
                input += line;
            }
            input += "\n";
        }
        for (PolygonRef link : links)
        {
            const OffMeshLinkEntry* entry = test.mesh.GetOffMeshLinkEntry(link);
            std::snprintf(line, sizeof(line), "link %d %d %u %.9g", idOf(link), int(entry->area), entry->flags, entry->costOverride);
            input += line;
            for (const OffMeshLinkEnd& end : entry->ends)
            {
                // The model learns only whether this end is attached. Which polygon it is attached
                // to follows from the adjacency lines.
                std::snprintf(line, sizeof(line), " %.9g %.9g %.9g %.9g %.9g %.9g %d", end.segmentA.x, end.segmentA.y, end.segmentA.z,
                              end.segmentB.x, end.segmentB.y, end.segmentB.z, end.attachment != 0 ? 1 : 0);
                input += line;
            }
            input += "\n";
            all.push_back(link);
        }
        for (PolygonRef owner : all)
            for (const LinkRecord& record : LinksOf(test.mesh, owner))
            {
                // Adjacency is copied from the mesh, so the test compares the search and the
                // funnel and does not check how the mesh links its polygons.
                std::snprintf(line, sizeof(line), "adj %d %d %d %d %d %d\n", idOf(owner), idOf(record.target), record.edge, record.side,
                              record.rangeMin, record.rangeMax);
                input += line;
            }
        struct Pair
        {
            PolygonRef from, to;
            Vector3f start, end;
        };
        std::vector<Pair> pairs;
        for (int i = 0; i < 25; ++i)
        {
            Pair pair;
            // Leaves out the links at the tail of all, so that a path starts and ends on a ground
            // polygon.
            pair.from = all[random() % (all.size() - links.size())];
            pair.to = all[random() % (all.size() - links.size())];
            Vector3f a[6], b[6];
            test.mesh.GetPolygonShape(pair.from, a, nullptr, 0);
            test.mesh.GetPolygonShape(pair.to, b, nullptr, 0);
            // Both fractions lie between 0.2 and 0.8, well inside the quad. The end point uses
            // them in swapped roles.
            const float u = 0.2f + 0.6f * unit(random), w = 0.2f + 0.6f * unit(random);
            pair.start = Vector3f(a[0].x + (a[2].x - a[0].x) * u, 0, a[0].z + (a[2].z - a[0].z) * w);
            pair.end = Vector3f(b[0].x + (b[2].x - b[0].x) * w, 0, b[0].z + (b[2].z - b[0].z) * u);
            std::snprintf(line, sizeof(line), "search %d %d %.9g %.9g %.9g %.9g %.9g %.9g\n", idOf(pair.from), idOf(pair.to), pair.start.x,
                          pair.start.y, pair.start.z, pair.end.x, pair.end.y, pair.end.z);
            input += line;
            pairs.push_back(pair);
        }
        // One run answers a whole round: the mesh lines come first in the input and the 25
        // searches last. Each search returns two lines, the path and then its corners.
        const std::string output = RunPythonFixture(std::string(MORIX_AI_FIXTURES) + "/path_search_model.py", {}, input);
        std::istringstream lines(output);
        NavMeshPathQuery query;
        // At most 144 polygons and four links exist, so running out of nodes plays no part in the
        // comparison.
        query.Setup(&test.mesh, 2048);
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            std::string pathLine, cornerLine, word;
            // Prints the whole output if the script stopped early, since that may hold its error
            // text.
            ASSERT_TRUE(std::getline(lines, pathLine) && std::getline(lines, cornerLine)) << output;
            std::istringstream pathFields(pathLine);
            uint32_t status = 0;
            // The first word of the line is a label and is skipped. The polygon ids after the
            // status run to the end of the line, which ends the loop below.
            pathFields >> word >> status;
            std::vector<PolygonRef> expected;
            int id;
            while (pathFields >> id)
                expected.push_back(refs[size_t(id - 1)]);
            const SearchResult ours = Search(query, pairs[i].from, pairs[i].to, pairs[i].start, pairs[i].end, filter);
            // Stops the test on a mismatch, because corners of two different corridors cannot be
            // compared.
            ASSERT_EQ(ours.corridor, expected) << "round " << round << " pair " << i;
            EXPECT_EQ(ours.endStatus, status) << "round " << round << " pair " << i;
            const Corners corners = CornersOf(query, pairs[i].start, pairs[i].end, ours.corridor, 128);
            std::istringstream cornerFields(cornerLine);
            int count = 0;
            cornerFields >> word >> count;
            ASSERT_EQ(int(corners.points.size()), count) << "round " << round << " pair " << i;
            for (int k = 0; k < count; ++k)
            {
                Vector3f point;
                int flag, ref;
                // Five fields per corner: the point, its flag and the id of its polygon or link.
                cornerFields >> point.x >> point.y >> point.z >> flag >> ref;
                EXPECT_NEAR(corners.points[size_t(k)].x, point.x, 1e-5f) << round << "/" << i << "/" << k;
                EXPECT_NEAR(corners.points[size_t(k)].z, point.z, 1e-5f) << round << "/" << i << "/" << k;
                EXPECT_EQ(corners.flags[size_t(k)], flag) << round << "/" << i << "/" << k;
                EXPECT_EQ(corners.refs[size_t(k)], refs[size_t(ref - 1)]) << round << "/" << i << "/" << k;
            }
            ++compared;
            for (PolygonRef link : links)
                viaLinks += std::find(ours.corridor.begin(), ours.corridor.end(), link) != ours.corridor.end() ? 1 : 0;
        }
    }
    // Six rounds of 25 pairs, so no pair was skipped.
    EXPECT_EQ(compared, 150);
    EXPECT_GT(viaLinks, 5) << "some paths take the links";
}
} // namespace MORIX_TEST_LOCAL
