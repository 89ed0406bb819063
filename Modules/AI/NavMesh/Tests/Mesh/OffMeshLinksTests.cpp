/*
 * Exercises off-mesh links, the connections that join two points or two segments of the mesh. A
 * link has two ends, each attached to the polygons near it; polygons hold links to the link's ref,
 * and the link holds links to the polygons it reaches. The cases follow both lists while links and
 * tiles are added and removed in either order, since each side has to be updated when the other
 * goes away. They also cover one-way links, wide links whose ends span several polygons, slot
 * reuse and the change counter.
 */
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// A link of width 0, so each end is a point and not a segment. The flags 1 and area 2 are read
// back through the link's ref further down, and -1 is the stored form of a cost override that is
// not set.
OffMeshLinkParams PointLink(const Vector3f& start, const Vector3f& end, uint8_t bidirectional = 1)
{
    OffMeshLinkParams params{};
    params.start = start;
    params.end = end;
    params.up = Vector3f(0, 1, 0);
    params.width = 0.0f;
    params.costOverride = -1.0f;
    params.bidirectional = bidirectional;
    params.flags = 1;
    params.area = 2;
    params.linkType = 0;
    params.userId = 77;
    params.agentTypeID = 0;
    return params;
}

// Works for either side: the owner may be a tile polygon or an off-mesh link. It answers only
// whether a link exists, so a doubled link would not show here.
bool HasLinkTo(const NavMesh& mesh, PolygonRef owner, PolygonRef target)
{
    for (const LinkRecord& link : LinksOf(mesh, owner))
        if (link.target == target)
            return true;
    return false;
}

// The polygons (of any tile) linked to the link ref, both directions.
int LinksInto(const NavMesh& mesh, PolygonRef link)
{
    int count = 0;
    for (uint32_t t = 0; t < mesh.GetTileCapacity(); ++t)
    {
        const NavMeshTile* tile = mesh.GetTile(int(t));
        // A free slot in the tile table has no header, and its polygon count cannot be read.
        if (tile->header == nullptr)
            continue;
        // Reads the polygons' own lists, not the link's. A polygon counts once even if it held
        // several links to the same ref.
        for (int p = 0; p < tile->header->polygonCount; ++p)
            count += HasLinkTo(mesh, mesh.TileBaseRef(tile) | PolygonRef(p), link) ? 1 : 0;
    }
    return count;
}

TEST(OffMeshLinks, ADetachedEndAttachesWhenATileArrivesUnderIt)
{
    TestMesh test;
    const PolygonRef left = test.AddGrid(GridTileShape());
    // The tile covers x from 0 to 6, so the start at 6.6 has nothing within reach yet. The link is
    // still created and keeps its detached end.
    const PolygonRef link = test.mesh.AddOffMeshLink(PointLink(Vector3f(6.6f, 0, 1), Vector3f(1, 0, 1)), 0.5f, 0.4f);
    ASSERT_NE(link, 0u);
    EXPECT_TRUE(test.mesh.HasOffMeshConnections());
    const OffMeshLinkEntry* entry = test.mesh.GetOffMeshLinkEntry(link);
    EXPECT_EQ(entry->ends[0].attachment, 0u) << "0.6 from the nearest polygon with radius 0.5";
    EXPECT_EQ(entry->ends[1].attachment, left | 0);
    EXPECT_EQ(entry->ends[1].segmentA, Vector3f(1, 0, 1));
    GridTileShape right;
    right.tileX = 1;
    // The new tile covers x from 6 to 12, and its polygon 0 lies under (6.6, 0, 1). Adding the
    // tile has to look through the existing links for ends it can attach.
    const PolygonRef under = test.AddGrid(right);
    entry = test.mesh.GetOffMeshLinkEntry(link);
    EXPECT_EQ(entry->ends[0].attachment, under | 0);
    EXPECT_EQ(entry->ends[0].segmentA, Vector3f(6.6f, 0, 1));
    EXPECT_TRUE(HasLinkTo(test.mesh, under | 0, link));
    EXPECT_TRUE(HasLinkTo(test.mesh, link, under | 0));
    EXPECT_EQ(LinksOf(test.mesh, link).size(), 2u);
    // The polygon's link to the link names end 0, side 0xFF, no range.
    for (const LinkRecord& record : LinksOf(test.mesh, under | 0))
        if (record.target == link)
            EXPECT_EQ(record, (LinkRecord{link, 0, 0xFF, 0, 0}));
}

TEST(OffMeshLinks, AOneWayLinkIsEnteredOnlyAtItsStart)
{
    TestMesh test;
    const PolygonRef base = test.AddGrid(GridTileShape());
    // The start lies in polygon 0 (x and z from 0 to 3), the end in polygon 3 (both from 3 to 6).
    // One-way shows only in the polygon lists: polygon 3 gets no link to enter by, while the link
    // itself still lists both polygons.
    const PolygonRef link = test.mesh.AddOffMeshLink(PointLink(Vector3f(1, 0, 1), Vector3f(5, 0, 5), 0), 0.5f, 0.4f);
    EXPECT_TRUE(HasLinkTo(test.mesh, base | 0, link));
    EXPECT_FALSE(HasLinkTo(test.mesh, base | 3, link));
    EXPECT_TRUE(HasLinkTo(test.mesh, link, base | 0));
    EXPECT_TRUE(HasLinkTo(test.mesh, link, base | 3));
    Vector3f start, end;
    EXPECT_EQ(test.mesh.GetOffMeshLinkEndpoints(base | 0, link, start, end), kNavMeshStatusSuccess);
    EXPECT_EQ(start, Vector3f(1, 0, 1));
    EXPECT_EQ(end, Vector3f(5, 0, 5));
    // Going by the link's own list, the call also accepts the polygon at the exit, and then swaps
    // the points so that the start is the one next to the polygon passed in.
    EXPECT_EQ(test.mesh.GetOffMeshLinkEndpoints(base | 3, link, start, end), kNavMeshStatusSuccess) << "the link reaches end 1";
    EXPECT_EQ(start, Vector3f(5, 0, 5));
    EXPECT_EQ(test.mesh.GetOffMeshLinkEndpoints(base | 1, link, start, end), kNavMeshStatusFailure);
    // A ground polygon passed as the link is an invalid ref and gives another status than a
    // polygon that the link does not touch.
    EXPECT_EQ(test.mesh.GetOffMeshLinkEndpoints(base | 0, base | 1, start, end), 0x80000008u);
    // Removing the tile detaches both ends, the one-way end too.
    ASSERT_EQ(test.mesh.RemoveTile(base, test.surface, nullptr, nullptr), kNavMeshStatusSuccess);
    // Polygon 3 has no link back, so following the links of the removed polygons would miss end 1;
    // the link's own attachments have to be looked at. The link stays alive with no ends attached.
    const OffMeshLinkEntry* entry = test.mesh.GetOffMeshLinkEntry(link);
    EXPECT_EQ(entry->ends[0].attachment, 0u);
    EXPECT_EQ(entry->ends[1].attachment, 0u);
    EXPECT_TRUE(LinksOf(test.mesh, link).empty());
}

TEST(OffMeshLinks, AWideLinkOverABorderCoversBothPolygons)
{
    TestMesh test;
    const PolygonRef base = test.AddGrid(GridTileShape());
    OffMeshLinkParams params = PointLink(Vector3f(3, 0, 1), Vector3f(3, 0, 5));
    params.width = 2.0f;
    const PolygonRef link = test.mesh.AddOffMeshLink(params, 0.5f, 0.4f);
    const OffMeshLinkEntry* entry = test.mesh.GetOffMeshLinkEntry(link);
    EXPECT_EQ(entry->right, Vector3f(1, 0, 0));
    // Half the width to each side of x = 3 along the right vector gives 2 to 4. The far segment
    // starts at x = 4, so a position t on one end corresponds to 1 - t on the other.
    EXPECT_EQ(entry->ends[0].segmentA, Vector3f(2, 0, 1));
    EXPECT_EQ(entry->ends[0].segmentB, Vector3f(4, 0, 1));
    EXPECT_EQ(entry->ends[1].segmentA, Vector3f(4, 0, 5)) << "the far end's segment runs the other way";
    EXPECT_EQ(entry->boundsMin, Vector3f(2, 0, 1));
    EXPECT_EQ(entry->boundsMax, Vector3f(4, 0, 5));
    std::vector<LinkRecord> start;
    for (const LinkRecord& record : LinksOf(test.mesh, link))
        if (record.edge == 0)
            start.push_back(record);
    // The order of the link list is not part of what is checked, so the records are put in order
    // along the segment first.
    std::sort(start.begin(), start.end(), [](const LinkRecord& a, const LinkRecord& b) { return a.rangeMin < b.rangeMin; });
    // Ranges are fractions of the segment in 255ths. The quads meet at x = 3, halfway from 2 to 4:
    // 0.5 × 255 = 127.5 is cut to 127, where one range ends and the next begins.
    EXPECT_EQ(start, (std::vector<LinkRecord>{{base | 0, 0, 0xFF, 0, 127}, {base | 2, 0, 0xFF, 127, 255}}));
    // Crossing from polygon 0 to polygon 3 (the far end's x > 3 half): the entry point stays in
    // the entered range, the exit in the left one.
    Vector3f from, to;
    // The position x = 3.5 is t = (3.5 - 2) / 2 = 0.75, but polygon 0 ends at 127 / 255, so the
    // entry is pulled back to about 2.996. The exit uses the unclamped t: 4 - 2 × 0.25 = 3.5,
    // which is inside polygon 3.
    EXPECT_EQ(test.mesh.GetOffMeshLinkCrossing(base | 0, link, base | 3, Vector3f(3.5f, 0, 1), from, to), kNavMeshStatusSuccess);
    EXPECT_NEAR(from.x, 2.0f + 2.0f * 127.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(to.x, 3.5f, 1e-5f) << "1 - t = 0.25 along the far segment from x = 4";
    // Addition binds tighter than the OR, so the target is polygon 100 of the tile, which the link
    // does not reach.
    EXPECT_EQ(test.mesh.GetOffMeshLinkCrossing(base | 0, link, base | 0 + 100, Vector3f(3, 0, 1), from, to), kNavMeshStatusFailure);
}

TEST(OffMeshLinks, RemovedRefsStopResolvingAndSlotsAreReused)
{
    TestMesh test;
    test.AddGrid(GridTileShape());
    std::vector<PolygonRef> links;
    for (int i = 0; i < 5; ++i)
        links.push_back(test.mesh.AddOffMeshLink(PointLink(Vector3f(1, 0, 1), Vector3f(5, 0, 5)), 0.5f, 0.4f));
    EXPECT_EQ(test.mesh.GetOffMeshLinkCapacity(), 8u) << "4 slots, then 8 at the fifth";
    const PolygonRef removed = links[2];
    ASSERT_EQ(test.mesh.RemoveOffMeshLink(removed), kNavMeshStatusSuccess);
    EXPECT_EQ(test.mesh.GetOffMeshLinkEntry(removed), nullptr);
    EXPECT_EQ(test.mesh.RemoveOffMeshLink(removed), 0x80000008u);
    EXPECT_EQ(LinksInto(test.mesh, removed), 0);
    const PolygonRef again = test.mesh.AddOffMeshLink(PointLink(Vector3f(1, 0, 1), Vector3f(5, 0, 5)), 0.5f, 0.4f);
    // The freed slot is taken before the unused slots 5 to 7. Old and new ref share the index and
    // differ only in generation, which is what keeps the old one dead.
    EXPECT_EQ(GetRefPolygonIndex(again), GetRefPolygonIndex(removed));
    EXPECT_NE(GetRefGeneration(again), GetRefGeneration(removed));
    EXPECT_FALSE(test.mesh.IsLiveRef(removed));
    EXPECT_EQ(test.mesh.GetRefFlags(again), 1u);
    EXPECT_EQ(test.mesh.GetRefArea(again), 2u);
    // The active list holds the newest first.
    EXPECT_EQ(test.mesh.OffMeshLinkRefOf(test.mesh.FirstOffMeshLinkEntry()), again);
    int active = 0;
    for (const OffMeshLinkEntry* entry = test.mesh.FirstOffMeshLinkEntry(); entry != nullptr; entry = test.mesh.NextOffMeshLinkEntry(entry))
        ++active;
    EXPECT_EQ(active, 5);
}

TEST(OffMeshLinks, ALinkWhoseEndsMeetPointsAlongZ)
{
    TestMesh test;
    // There is no direction to normalise between equal points, so forward falls back to +z and
    // right follows from it as up × forward. No tile is loaded either; the link exists with both
    // ends detached.
    const PolygonRef link = test.mesh.AddOffMeshLink(PointLink(Vector3f(1, 0, 1), Vector3f(1, 0, 1)), 0.5f, 0.4f);
    const OffMeshLinkEntry* entry = test.mesh.GetOffMeshLinkEntry(link);
    EXPECT_EQ(entry->right, Vector3f(1, 0, 0));
    EXPECT_EQ(entry->forward, Vector3f(0, 0, 1));
}

TEST(OffMeshLinks, TheChangeCounterCountsLinkChangesButNotUserIds)
{
    TestMesh test;
    test.AddGrid(GridTileShape());
    uint32_t expected = test.mesh.GetChangeCounter();
    const PolygonRef link = test.mesh.AddOffMeshLink(PointLink(Vector3f(1, 0, 1), Vector3f(5, 0, 5)), 0.5f, 0.4f);
    // The macro evaluates each argument once, so the expected value rises by exactly one per
    // check. Starting from 1, the add and three edits bring it to 5 and the removal to 6.
    EXPECT_EQ(test.mesh.GetChangeCounter(), ++expected);
    EXPECT_EQ(test.mesh.SetOffMeshLinkCostOverride(link, -3.0f), kNavMeshStatusSuccess);
    // A negative override is stored as -1 whatever its size.
    EXPECT_EQ(test.mesh.GetOffMeshLinkEntry(link)->costOverride, -1.0f);
    EXPECT_EQ(test.mesh.GetChangeCounter(), ++expected);
    test.mesh.SetOffMeshLinkCostOverride(link, 2.5f);
    EXPECT_EQ(test.mesh.GetOffMeshLinkEntry(link)->costOverride, 2.5f);
    EXPECT_EQ(test.mesh.GetChangeCounter(), ++expected);
    test.mesh.SetOffMeshLinkFlags(link, 6);
    EXPECT_EQ(test.mesh.GetRefFlags(link), 6u);
    EXPECT_EQ(test.mesh.GetChangeCounter(), ++expected);
    uint32_t id = 0;
    EXPECT_EQ(test.mesh.SetOffMeshLinkUserId(link, 9), kNavMeshStatusSuccess);
    EXPECT_EQ(test.mesh.GetOffMeshLinkUserId(link, id), kNavMeshStatusSuccess);
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(test.mesh.GetChangeCounter(), expected);
    test.AddGrid(GridTileShape());
    EXPECT_EQ(test.mesh.GetChangeCounter(), expected) << "tiles leave it";
    test.mesh.RemoveOffMeshLink(link);
    EXPECT_EQ(test.mesh.GetChangeCounter(), ++expected);
    // A call that fails on a dead ref must leave the counter alone.
    EXPECT_EQ(test.mesh.SetOffMeshLinkFlags(link, 1), 0x80000008u);
    EXPECT_EQ(test.mesh.GetChangeCounter(), expected);
    EXPECT_FALSE(test.mesh.HasOffMeshConnections());
}

// A wide link from one tile to the next: removing the far tile drops that end's links both ways,
// adding it again relinks the link from scratch without doubling anything.
TEST(OffMeshLinks, AWideLinkFollowsItsTilesThroughRemovalAndReload)
{
    TestMesh test;
    test.AddGrid(GridTileShape());
    GridTileShape far;
    far.tileX = 1;
    const PolygonRef farBase = test.AddGrid(far);
    OffMeshLinkParams params = PointLink(Vector3f(2, 0, 3), Vector3f(8, 0, 3));
    params.width = 2.0f;
    const PolygonRef link = test.mesh.AddOffMeshLink(params, 0.5f, 0.4f);
    const std::vector<LinkRecord> before = LinksOf(test.mesh, link);
    const int intoBefore = LinksInto(test.mesh, link);
    ASSERT_EQ(before.size(), 4u) << "two polygons at each end (the segments cross z = 3)";
    ASSERT_EQ(test.mesh.RemoveTile(farBase, test.surface, nullptr, nullptr), kNavMeshStatusSuccess);
    for (const LinkRecord& record : LinksOf(test.mesh, link))
        EXPECT_EQ(record.edge, 0) << "only the near end's links stay";
    EXPECT_EQ(LinksOf(test.mesh, link).size(), 2u);
    // Two near polygons still point at the link, so the removal took away the far half of both
    // lists and nothing else.
    EXPECT_EQ(LinksInto(test.mesh, link), 2);
    EXPECT_EQ(test.mesh.GetOffMeshLinkEntry(link)->ends[1].attachment, 0u);
    const PolygonRef reloaded = test.AddGrid(far);
    std::vector<LinkRecord> after = LinksOf(test.mesh, link);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(LinksInto(test.mesh, link), intoBefore);
    // The reloaded tile has a new generation, so the attachment is compared with the new ref and
    // not with the one from before. Which of the end's two polygons it names is left open.
    EXPECT_EQ(GetRefTileIndex(test.mesh.GetOffMeshLinkEntry(link)->ends[1].attachment), GetRefTileIndex(reloaded));
    const int linksBefore = CountAllLinks(test.mesh);
    test.mesh.RemoveOffMeshLink(link);
    // The drop equals the polygons' links alone: four here, not eight, so CountAllLinks does not
    // include the link's own list.
    EXPECT_EQ(CountAllLinks(test.mesh), linksBefore - intoBefore);
}
} // namespace MORIX_TEST_LOCAL
