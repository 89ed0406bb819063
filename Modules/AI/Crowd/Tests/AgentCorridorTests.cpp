// The agent corridor: reset, path installation, corner finding, surface moves, the two path
// start repairs (against DetourCrowd's on random lists) and link crossing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Modules/AI/Crowd/AgentCorridor.h"
#include "Modules/AI/Crowd/Tests/Peer/DetourCorridorPeer.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"

namespace morix
{
namespace
{
using Refs = std::vector<PolygonRef>;

// One 6-unit tile of four 3-unit quads on y = 0, with its query.
struct CorridorFloor
{
    // The query and the corridor are given the address of the mesh member, so a CorridorFloor has
    // to stay where it was built and must not be copied or moved.
    CorridorFloor()
    {
        base = mesh.AddGrid(test::GridTileShape());
        query.Setup(&mesh.mesh, 2048);
        corridor.SetMesh(&mesh.mesh);
    }
    // Looks up the quad under a point. The tests use coordinates 1 and 4, at least 1 unit from the
    // quad edges at 0, 3 and 6, so a box reaching 0.5 sideways touches one quad and the answer is
    // unambiguous. The ref starts at 0, which stands for no polygon.
    PolygonRef At(const Vector3f& point) const
    {
        PolygonRef ref = 0;
        Vector3f nearest;
        query.LocateNearestPolygon(point, Vector3f(0.5f, 2.0f, 0.5f), filter, &ref, &nearest);
        return ref;
    }
    Refs Path() const { return Refs(corridor.GetPath(), corridor.GetPath() + corridor.GetPathCount()); }

    // Declared before the query and the corridor so that it is destroyed after them, as both work
    // on this mesh.
    test::TestMesh mesh;
    PolygonRef base = 0;
    NavMeshPathQuery query;
    PathFilter filter;
    AgentCorridor corridor;
};

// A corridor whose path is the given list (on an empty mesh: the refs are plain numbers).
struct ListCorridor
{
    // Installs the list through SetPath, the same way a real path arrives. The target is a filler
    // and the status is not looked at, because the merge tests read only the list of refs.
    explicit ListCorridor(const Refs& path)
    {
        query.Setup(&mesh, 64);
        corridor.SetMesh(&mesh);
        corridor.SetPath(Vector3f::zero, query, path.data(), int(path.size()), false);
    }
    Refs Path() const { return Refs(corridor.GetPath(), corridor.GetPath() + corridor.GetPathCount()); }
    NavMesh mesh;
    NavMeshPathQuery query;
    AgentCorridor corridor;
};

// A reset with a polygon makes a valid path of one entry at the given point. A reset with 0 still
// leaves one entry but clears the flags and ignores the point, so the agent keeps its old position
// and target.
TEST(AgentCorridor, ResetWithAndWithoutAPolygon)
{
    CorridorFloor floor;
    const PolygonRef a = floor.At(Vector3f(1, 0, 1));
    ASSERT_NE(a, 0u);
    floor.corridor.Reset(a, Vector3f(1, 0, 1));
    EXPECT_EQ(floor.Path(), Refs{a});
    EXPECT_EQ(floor.corridor.GetPathFlags(), kPathValid);
    EXPECT_FALSE(floor.corridor.IsStale());
    // Marked stale first, so that the last check shows the second reset clearing it.
    floor.corridor.SetStale(true);
    floor.corridor.Reset(0, Vector3f(5, 0, 5));
    // One entry holding 0, not an empty path: the braces build a vector with a single element.
    EXPECT_EQ(floor.Path(), Refs{0});
    EXPECT_EQ(floor.corridor.GetPathFlags(), 0);
    EXPECT_EQ(floor.corridor.GetPosition(), Vector3f(1, 0, 1)) << "position kept";
    EXPECT_EQ(floor.corridor.GetTarget(), Vector3f(1, 0, 1)) << "target kept";
    EXPECT_FALSE(floor.corridor.IsStale()) << "a reset confirms the mesh version";
}

// Staleness is a comparison of the version the corridor stored with the mesh's current one.
// SetStale(true) stores 0, which counts as stale by itself, and SetStale(false) takes up the
// current version again. While stale, moving the target is refused and changes nothing.
TEST(AgentCorridor, AStaleCorridorStaysStale)
{
    CorridorFloor floor;
    floor.corridor.Reset(floor.At(Vector3f(1, 0, 1)), Vector3f(1, 0, 1));
    floor.corridor.SetStale(true);
    EXPECT_EQ(floor.corridor.GetMeshVersion(), 0u);
    EXPECT_TRUE(floor.corridor.IsStale()) << "the mesh version has not moved, yet version 0 is stale";
    EXPECT_FALSE(floor.corridor.MoveTargetInLastPolygon(floor.corridor.GetLastPolygon(), Vector3f(2, 0, 2)));
    EXPECT_EQ(floor.corridor.GetTarget(), Vector3f(1, 0, 1));
    floor.corridor.SetStale(false);
    EXPECT_TRUE(floor.corridor.MoveTargetInLastPolygon(floor.corridor.GetLastPolygon(), Vector3f(2, 0, 2)));
    // The corridor is not touched here; only the mesh's counter moves, and the stored version no
    // longer matches it.
    floor.mesh.mesh.BumpChangeCounter();
    EXPECT_TRUE(floor.corridor.IsStale()) << "the mesh moved on";
}

TEST(AgentCorridor, SetPathReservesAndPlacesTheTarget)
{
    CorridorFloor floor;
    const PolygonRef a = floor.At(Vector3f(1, 0, 1)), b = floor.At(Vector3f(4, 0, 1));
    ASSERT_NE(a, b);
    const PolygonRef path[2] = {a, b};
    // The target is given 3 units above the floor, so the check below shows that it is brought
    // down to y = 0 and not just stored.
    EXPECT_TRUE(NavMeshStatusSucceeded(floor.corridor.SetPath(Vector3f(4, 3, 1), floor.query, path, 2, true)));
    EXPECT_EQ(floor.Path(), (Refs{a, b}));
    EXPECT_EQ(floor.corridor.GetTarget(), Vector3f(4, 0, 1)) << "on the last polygon's surface";
    EXPECT_EQ(floor.corridor.GetPathFlags(), kPathValid | kPathPartial);
    EXPECT_GE(floor.corridor.GetPathCapacity(), 32u) << "2 rounded up to 16, plus 16";
    // 17 entries round up to 32, and 16 more make 48. The same ref is repeated because only the
    // length of the path matters here.
    std::vector<PolygonRef> long17(17, a);
    ListCorridor list(long17);
    EXPECT_GE(list.corridor.GetPathCapacity(), 48u);
}

// Covers two rules of the pruning. Leading corners within 0.01 of the position in the plane are
// dropped, height ignored, until one is farther away or starts a link. Then everything after the
// first link start is cut off. In the third row the first corner goes by distance, the link start
// at the same point stays, and the corner behind it is cut, leaving index 1.
TEST(AgentCorridor, CornerPruningRows)
{
    const uint8_t link = kAgentCornerOffMeshLink;
    struct Row
    {
        const char* what;
        std::vector<Vector3f> positions;
        std::vector<uint8_t> flags;
        std::vector<int> kept; // indices of the input
    };
    const Vector3f p(1, 0, 1);
    const Row rows[] = {
        {"start and a corner 0.005 away, 2 higher", {p, {1.005f, 2, 1}}, {1, 2}, {}},
        {"the start dropped, the next kept", {p, {2, 0, 1}, {3, 0, 3}}, {1, 0, 2}, {1, 2}},
        {"a link start at distance 0 is kept", {p, p, {3, 0, 3}}, {1, link, 0}, {1}},
        {"a link start first is never dropped", {p, {4, 0, 4}}, {link, 2}, {0}},
        {"A, B (link), C gives A, B", {{2, 0, 1}, {3, 0, 1}, {4, 0, 1}}, {0, link, 2}, {0, 1}},
        {"0.011 away is kept", {{1.011f, 0, 1}}, {2}, {0}},
        {"two within, then a far one", {p, {1.0f, 0, 1.009f}, {2, 0, 2}}, {1, 0, 2}, {2}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::vector<Vector3f> positions = row.positions;
        std::vector<uint8_t> flags = row.flags;
        std::vector<PolygonRef> polygons;
        // Each corner gets its own number, so kept indices 1 and 2 must come back as 101 and 102.
        // That shows the polygons being shifted together with the positions and flags.
        for (size_t i = 0; i < positions.size(); ++i)
            polygons.push_back(PolygonRef(100 + i));
        // Works in place on the three arrays and returns how many entries at the front are still
        // valid, which is why the row's data was copied first.
        const int kept = PruneAgentCorners(positions.data(), flags.data(), polygons.data(), int(positions.size()), p);
        ASSERT_EQ(kept, int(row.kept.size()));
        for (int i = 0; i < kept; ++i)
        {
            EXPECT_EQ(positions[size_t(i)], row.positions[size_t(row.kept[size_t(i)])]);
            EXPECT_EQ(flags[size_t(i)], row.flags[size_t(row.kept[size_t(i)])]);
            EXPECT_EQ(polygons[size_t(i)], PolygonRef(100 + row.kept[size_t(i)]));
        }
    }
}

TEST(AgentCorridor, FindCornersOnTheFloor)
{
    CorridorFloor floor;
    const PolygonRef a = floor.At(Vector3f(1, 0, 1));
    floor.corridor.Reset(a, Vector3f(1, 0, 1));
    // The target 0.005 away and 2 higher: the corner is passed already.
    const PolygonRef one[1] = {a};
    floor.corridor.SetPath(Vector3f(1.005f, 2, 1), floor.query, one, 1, false);
    Vector3f positions[kAgentMaxCorners];
    uint8_t flags[kAgentMaxCorners];
    PolygonRef polygons[kAgentMaxCorners];
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int count = -1;
    EXPECT_EQ(floor.corridor.FindCorners(positions, flags, polygons, count, kAgentMaxCorners, floor.query), kNavMeshStatusSuccess);
    EXPECT_EQ(count, 0);
    // Straight across two quads: the end alone.
    const PolygonRef b = floor.At(Vector3f(4, 0, 1));
    const PolygonRef two[2] = {a, b};
    floor.corridor.SetPath(Vector3f(4, 0, 1), floor.query, two, 2, false);
    // The corridor still stands at (1, 0, 1), so the corner at the start has distance 0 and is
    // pruned, which leaves the end as the only one.
    floor.corridor.FindCorners(positions, flags, polygons, count, kAgentMaxCorners, floor.query);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(positions[0], Vector3f(4, 0, 1));
    EXPECT_EQ(flags[0] & kAgentCornerEnd, kAgentCornerEnd);
    EXPECT_EQ(polygons[0], b);
}

TEST(AgentCorridor, MovePositionWalksTheSurfaceAndRepairsTheStart)
{
    CorridorFloor floor;
    const PolygonRef a = floor.At(Vector3f(1, 0, 1)), b = floor.At(Vector3f(4, 0, 1)), c = floor.At(Vector3f(4, 0, 4));
    floor.corridor.Reset(a, Vector3f(1, 0, 1));
    const PolygonRef path[3] = {a, b, c};
    floor.corridor.SetPath(Vector3f(4, 0, 4), floor.query, path, 3, false);
    // The requested point differs from the position in height alone, so there is no way to go on
    // the surface and the height stays that of the floor.
    floor.corridor.MovePosition(Vector3f(1, 3, 1), floor.query, floor.filter);
    EXPECT_EQ(floor.corridor.GetPosition(), Vector3f(1, 0, 1)) << "a move straight up does nothing";
    EXPECT_EQ(floor.Path(), (Refs{a, b, c}));
    // The edge between a and b lies at x = 3, so this step crosses it. The path must then begin
    // with the polygon the agent stands in, and a is dropped.
    floor.corridor.MovePosition(Vector3f(3.5f, 0, 1), floor.query, floor.filter);
    EXPECT_NEAR(floor.corridor.GetPosition().x, 3.5f, 1e-5f);
    EXPECT_EQ(floor.Path(), (Refs{b, c})) << "the start moved into b";
    // Past the floor's edge the walk stops at the wall.
    floor.corridor.MovePosition(Vector3f(9, 0, 1), floor.query, floor.filter);
    // The floor ends at x = 6. The walk is cut short there, still inside b, so the path does not
    // change.
    EXPECT_NEAR(floor.corridor.GetPosition().x, 6.0f, 1e-4f);
    EXPECT_EQ(floor.Path(), (Refs{b, c}));
}

TEST(AgentCorridor, OptimisationsOnShortAndVisiblePaths)
{
    CorridorFloor floor;
    const PolygonRef a = floor.At(Vector3f(1, 0, 1)), b = floor.At(Vector3f(4, 0, 1)), c = floor.At(Vector3f(4, 0, 4)),
                     d = floor.At(Vector3f(1, 0, 4));
    floor.corridor.Reset(a, Vector3f(1, 0, 1));
    const PolygonRef two[2] = {a, b};
    floor.corridor.SetPath(Vector3f(4, 0, 1), floor.query, two, 2, false);
    // With two polygons there is nothing between start and end that a search could leave out, so
    // the call reports false and keeps the path.
    EXPECT_FALSE(floor.corridor.OptimizePathTopology(floor.query, floor.filter)) << "two polygons";
    EXPECT_EQ(floor.Path(), (Refs{a, b}));
    // A detour a, b, c, d to reach d beside a: the ray towards d shortens it to a, d.
    const PolygonRef around[4] = {a, b, c, d};
    // The agent is still at (1, 0, 1), so the ray to (1, 0, 4) runs along x = 1 and crosses
    // straight from a into d at z = 3. The path is installed anew before the second optimisation,
    // because the first has already shortened it.
    floor.corridor.SetPath(Vector3f(1, 0, 4), floor.query, around, 4, false);
    floor.corridor.OptimizePathVisibility(Vector3f(1, 0, 4), floor.query, floor.filter);
    EXPECT_EQ(floor.Path(), (Refs{a, d}));
    // The local search finds the same shortcut.
    floor.corridor.SetPath(Vector3f(1, 0, 4), floor.query, around, 4, false);
    EXPECT_TRUE(floor.corridor.OptimizePathTopology(floor.query, floor.filter));
    EXPECT_EQ(floor.Path(), (Refs{a, d}));
}

// Both repairs look for the polygon nearest the path's end that the list also holds. The shortcut
// puts the list up to that polygon in front of the rest: {a, x, d} meets {a, b, c, d, e} at d and
// gives a, x, d, e. The moved form puts what the list visited after it in front, in reverse: {b,
// c, f} meets {b, c, d} at c and gives f, c, d. With nothing shared the path stays.
TEST(AgentCorridor, MergeRows)
{
    const PolygonRef a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8, x = 9;
    struct Row
    {
        bool shortcut;
        Refs path, list, result;
        bool merged;
    };
    const Row rows[] = {
        {true, {a, b, c, d, e}, {a, x, d}, {a, x, d, e}, true},
        {true, {a, b, c}, {g, h}, {a, b, c}, false},
        {false, {b, c, d}, {b, c, f}, {f, c, d}, true},
        {false, {b, c, d}, {b, c}, {c, d}, true},
        {false, {b, c, d}, {g, h}, {b, c, d}, false},
        // Repeats: the first pair found from both ends wins (the latest visit of c).
        {false, {b, c, d}, {c, f, c, g}, {g, c, d}, true},
        {true, {a, b, c}, {a, x, b, h, b}, {a, x, b, h, b, c}, true},
        // Meeting the path only at the list's first entry keeps the path's start.
        {true, {a, b, c}, {c, x}, {a, b, c}, false},
        {true, {a, b, c}, {a, x}, {a, b, c}, true},
    };
    for (const Row& row : rows)
    {
        ListCorridor list(row.path);
        const bool merged = row.shortcut ? list.corridor.MergeStartShortcut(row.list.data(), int(row.list.size()))
                                         : list.corridor.MergeStartMoved(row.list.data(), int(row.list.size()));
        // The result does not simply say whether the path changed: the last row returns true with
        // the path as it was, since list and path already begin with the same polygon.
        EXPECT_EQ(merged, row.merged);
        EXPECT_EQ(list.Path(), row.result);
        EXPECT_GE(list.corridor.GetPathCapacity(), row.result.size());
    }
}

// Random paths and lists of distinct polygons from a small range, so that most pairs share
// some: both repairs give DetourCrowd's paths (given room for every result).
TEST(AgentCorridor, MergesMatchDetourOnRandomListsWithoutRepeats)
{
    std::mt19937 random(4591);
    // Shuffles the numbers 1 to 24 and keeps the first few, so no list holds a ref twice and 0
    // does not occur. A shared polygon then has one place in each list, and the choice between
    // repeated visits, pinned down in MergeRows, does not come into play.
    auto distinct = [&](int count) {
        std::vector<uint32_t> pool(24);
        for (uint32_t i = 0; i < 24; ++i)
            pool[i] = i + 1;
        std::shuffle(pool.begin(), pool.end(), random);
        pool.resize(size_t(count));
        return pool;
    };
    int changed = 0;
    for (int trial = 0; trial < 5000; ++trial)
    {
        const std::vector<uint32_t> path = distinct(1 + int(random() % 12));
        std::vector<uint32_t> list = distinct(1 + int(random() % 12));
        // Raycasts and moves start on the path's first polygon.
        if (trial % 2 == 0)
        {
            // Removed before it is put in front, so the list stays free of repeats. It can grow
            // from 12 to 13 entries this way.
            list.erase(std::remove(list.begin(), list.end(), path[0]), list.end());
            list.insert(list.begin(), path[0]);
        }
        // Two trials in three test the shortcut. As this goes by 3 and the forced start by 2, each
        // repair is tried with and without the shared first polygon.
        const bool shortcut = trial % 3 != 0;
        // A result has at most 12 entries from the list and 12 from the path, so 64 leaves Detour
        // room and nothing is truncated.
        const std::vector<uint32_t> expected =
            shortcut ? test::DetourMergeStartShortcut(path, list, 64) : test::DetourMergeStartMoved(path, list, 64);
        ListCorridor corridor(Refs(path.begin(), path.end()));
        const Refs refs(list.begin(), list.end());
        if (shortcut)
            corridor.corridor.MergeStartShortcut(refs.data(), int(refs.size()));
        else
            corridor.corridor.MergeStartMoved(refs.data(), int(refs.size()));
        ASSERT_EQ(corridor.Path(), Refs(expected.begin(), expected.end()))
            << "trial " << trial << (shortcut ? " shortcut" : " moved") << " path " << testing::PrintToString(path) << " list "
            << testing::PrintToString(list);
        // Lists that share nothing with the path leave it as it was, and agreement there proves
        // little, so only real changes are counted.
        changed += expected != path;
    }
    EXPECT_GT(changed, 1000) << "the lists must exercise real merges";
}

TEST(AgentCorridor, MovingOverALinkCutsThePath)
{
    CorridorFloor floor;
    const PolygonRef a = floor.At(Vector3f(1, 0, 1)), c = floor.At(Vector3f(4, 0, 4));
    // The empty braces give the fields that are not set below a defined value.
    OffMeshLinkParams params{};
    params.start = Vector3f(1, 0, 1);
    params.end = Vector3f(4, 0, 4);
    params.up = Vector3f(0, 1, 0);
    params.costOverride = -1.0f;
    params.bidirectional = 1;
    params.flags = 1;
    const PolygonRef link = floor.mesh.mesh.AddOffMeshLink(params, 0.5f, 0.4f);
    ASSERT_NE(link, 0u);
    floor.corridor.Reset(a, Vector3f(1, 0, 1));
    // The link stands in the path as an entry of its own, between the polygon it leaves and the
    // one it reaches.
    const PolygonRef path[3] = {a, link, c};
    floor.corridor.SetPath(Vector3f(4, 0, 4), floor.query, path, 3, false);
    Vector3f start, end;
    // The ref must be in the path with at least one entry after it, because crossing removes
    // everything up to and including the link. Both refused calls leave all three entries in
    // place.
    EXPECT_FALSE(floor.corridor.MoveOverOffMeshLink(link + 1000, Vector3f(1, 0, 1), start, end, floor.query)) << "not in the path";
    EXPECT_FALSE(floor.corridor.MoveOverOffMeshLink(c, Vector3f(1, 0, 1), start, end, floor.query)) << "the last entry";
    EXPECT_EQ(floor.corridor.GetPathCount(), 3);
    // Cuts a and the link from the front, fills in the two ends of the link and puts the
    // corridor's position at the far end, ready to go on in c.
    ASSERT_TRUE(floor.corridor.MoveOverOffMeshLink(link, Vector3f(1, 0, 1), start, end, floor.query));
    EXPECT_EQ(floor.Path(), Refs{c});
    EXPECT_NEAR(start.x, 1.0f, 1e-5f);
    EXPECT_NEAR(end.z, 4.0f, 1e-5f);
    EXPECT_EQ(floor.corridor.GetPosition(), end);

    // A link the mesh does not know: the cut stays, the position does not move.
    floor.corridor.Reset(a, Vector3f(1, 0, 1));
    // Flipping one bit gives a ref that differs from the real link, while its place in the path is
    // the same.
    const PolygonRef bogus = link ^ 0x10000u;
    const PolygonRef broken[3] = {a, bogus, c};
    floor.corridor.SetPath(Vector3f(4, 0, 4), floor.query, broken, 3, false);
    // Here false does not mean that nothing happened. The path is cut before the link's end points
    // are looked up, so a caller that gets false may be left with a shorter path and the old
    // position.
    EXPECT_FALSE(floor.corridor.MoveOverOffMeshLink(bogus, Vector3f(1, 0, 1), start, end, floor.query));
    EXPECT_EQ(floor.Path(), Refs{c});
    EXPECT_EQ(floor.corridor.GetPosition(), Vector3f(1, 0, 1));
}
} // namespace
} // namespace morix
