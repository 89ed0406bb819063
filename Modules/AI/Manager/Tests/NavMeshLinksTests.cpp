// Script links behind versioned handles, owners of data, links and polygons, the link
// operations of link components and agents, and the mesh as triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Manager/Tests/Support/NavMeshDataFixture.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A link from x = 1 to x = 3 in its local space. The area is a parameter because it decides the
// flag bit, and area 1 makes the manager refuse the link.
NavMeshLinkParams LinkAlongX(int32_t area = 0)
{
    NavMeshLinkParams params;
    params.startPosition = Vector3f(1, 0, 0);
    params.endPosition = Vector3f(3, 0, 0);
    params.area = area;
    params.agentTypeID = -1;
    return params;
}

// A handle is the version in the upper 16 bits and the slot index in the lower 16. Removing a link
// retires its version, so an old handle does not match the link that reuses the slot.
TEST(NavMeshLinks, HandlesCarryTheSlotAndItsVersion)
{
    NavigationManager manager;
    const int32_t first = manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity());
    // Version 1 in slot 0. Versions start at 1, so the first handle differs from 0, which means no
    // link.
    EXPECT_EQ(first, 0x10000);
    EXPECT_TRUE(manager.IsValidLinkHandle(first));
    // One link already gives four slots. The remaining three are filled further down without the
    // count growing.
    EXPECT_EQ(manager.GetLinkSlotCount(), 4u);
    EXPECT_NE(manager.GetLinkSlot(first)->connection, 0u);
    manager.RemoveLink(first);
    EXPECT_FALSE(manager.IsValidLinkHandle(first));
    const int32_t again = manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity());
    // The same slot 0, now in version 2.
    EXPECT_EQ(again, 0x20000);
    // Handle 0 and the stale handle are refused without effect.
    EXPECT_FALSE(manager.IsValidLinkHandle(0));
    manager.RemoveLink(0);
    manager.RemoveLink(first);
    // The stale handle names the same slot as the live one, so removing by it must stop at the
    // version and leave the new link alone.
    EXPECT_TRUE(manager.IsValidLinkHandle(again));
    // Slots come in index order, freed ones last-freed first.
    const int32_t second = manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity());
    const int32_t third = manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity());
    EXPECT_EQ(second, 0x10001);
    EXPECT_EQ(third, 0x10002);
    manager.RemoveLink(second);
    manager.RemoveLink(third);
    // Slot 2 was freed last and is handed out first, as 0x20002. Slot 1 follows as 0x20001.
    EXPECT_EQ(manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity()), 0x20002);
    EXPECT_EQ(manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity()), 0x20001);
    // The not-walkable area takes no slot.
    EXPECT_EQ(manager.AddLink(LinkAlongX(1), Vector3f(0, 0, 0), Quaternionf::identity()), 0);
    // Slot 3 in version 1: had the refused link taken a slot, this handle would be a different
    // one.
    EXPECT_EQ(manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity()), 0x10003);
    EXPECT_EQ(manager.GetLinkSlotCount(), 4u);
}

// Reuses a single slot until its 16-bit version runs out.
TEST(NavMeshLinks, VersionsWrapFrom65535ToOne)
{
    NavigationManager manager;
    int32_t handle = manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity());
    // The first handle has version 1 and each round adds one, so 65534 rounds end at version
    // 65535.
    for (int i = 0; i < 65534; ++i)
    {
        manager.RemoveLink(handle);
        handle = manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity());
    }
    // Compared as unsigned, because a version with its top bit set makes the signed handle
    // negative.
    EXPECT_EQ(uint32_t(handle), 0xFFFF0000u);
    manager.RemoveLink(handle);
    // The version after 65535 is 1 and not 0. Version 0 in slot 0 would give handle 0, which
    // cannot be told from no link.
    EXPECT_EQ(manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity()), 0x10000);
}

// A link's ends are given in local space and stored in world space, and its up axis turns with the
// rotation but ignores the position.
TEST(NavMeshLinks, ThePoseMovesTheEndsAndTurnsTheUpAxis)
{
    NavigationManager manager;
    // Sine and cosine of 45 degrees, half of the 90 degrees turned, as a quaternion needs them.
    const float s = std::sqrt(0.5f);
    // 90 degrees about y at (10, 0, 0): (x, y, z) goes to (10 + z, y, -x).
    const int32_t handle = manager.AddLink(LinkAlongX(3), Vector3f(10, 0, 0), Quaternionf(0, s, 0, s));
    const OffMeshLinkEntry* entry = manager.m_NavMesh->GetOffMeshLinkEntry(manager.GetLinkSlot(handle)->connection);
    ASSERT_NE(entry, nullptr);
    // The local ends (1, 0, 0) and (3, 0, 0) have z = 0, so both land at x = 10, with z = -1 and z
    // = -3.
    const Vector3f expected[2] = {Vector3f(10, 0, -1), Vector3f(10, 0, -3)};
    for (int e = 0; e < 2; ++e)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(entry->ends[e].position[a], expected[e][a], 1e-6f);
    // A turn about y leaves the up axis where it was, which is why the second link below tilts
    // about x.
    EXPECT_NEAR(entry->up.x, 0.0f, 1e-6f);
    EXPECT_NEAR(entry->up.y, 1.0f, 1e-6f);
    EXPECT_NEAR(entry->up.z, 0.0f, 1e-6f);
    // Area 3 gives the flag bit 1 << 3 = 8.
    EXPECT_EQ(entry->flags, 8u);
    EXPECT_EQ(entry->area, 3);
    // 90 degrees about x turns up onto (0, 0, 1).
    const int32_t tilted = manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf(s, 0, 0, s));
    const OffMeshLinkEntry* tiltedEntry = manager.m_NavMesh->GetOffMeshLinkEntry(manager.GetLinkSlot(tilted)->connection);
    ASSERT_NE(tiltedEntry, nullptr);
    EXPECT_NEAR(tiltedEntry->up.y, 0.0f, 1e-6f);
    EXPECT_NEAR(tiltedEntry->up.z, 1.0f, 1e-6f);
}

// The slot index has 16 bits in the handle, so 65536 links fill the range from 0 to 65535.
TEST(NavMeshLinks, AtMost65536LinksExistAtATime)
{
    NavigationManager manager;
    std::vector<int32_t> handles;
    for (int i = 0; i < 65536; ++i)
        handles.push_back(manager.AddLink(LinkAlongX(), Vector3f(float(i % 200), 0, float(i / 200)), Quaternionf::identity()));
    // Version 1 in slot 65535, the highest index a handle can carry.
    EXPECT_EQ(handles.back(), int32_t(0x1FFFF));
    test::LogCapture capture;
    EXPECT_EQ(manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity()), 0);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Failed to allocate NavMeshLink. Exceeding maximum count of 65535"});
    manager.RemoveLink(handles[123]);
    // Freeing one link makes room for one again: slot 123 is 0x7B and comes back in version 2.
    EXPECT_EQ(manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity()), 0x2007B);
    // Still the one message from the refusal. The successful addition logs nothing.
    EXPECT_EQ(capture.Messages().size(), 1u);
}

// Links live in the manager's slots and not in the mesh, so a handle outlasts the mesh and has to
// be removable without one.
TEST(NavMeshLinks, RemovingALinkWithoutAMeshFreesItsSlot)
{
    NavigationManager manager;
    const int32_t handle = manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity());
    // Drops the mesh and its connections while the slot stays taken.
    manager.CleanupNavMesh();
    ASSERT_FALSE(manager.HasNavMesh());
    // A setting made while there is no mesh. It is read back after the removal to see that it was
    // kept.
    manager.SetPathfindingIterationsPerFrame(7);
    EXPECT_TRUE(manager.IsValidLinkHandle(handle));
    manager.RemoveLink(handle);
    EXPECT_FALSE(manager.IsValidLinkHandle(handle));
    EXPECT_EQ(manager.GetPathfindingIterationsPerFrame(), 7);
    // The freed slot comes back with the next version.
    EXPECT_EQ(manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity()), 0x20000);
    manager.CleanupNavMesh();
    // A handle comes even when no mesh can take the connection.
    manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity()); // makes the mesh again
    EXPECT_TRUE(manager.HasNavMesh());
}

// Owners can be asked for by data handle, by link handle or by polygon. The test checks that the
// three agree and that unknown or removed things read as 0.
TEST(NavMeshLinks, OwnersOfDataLinksAndPolygons)
{
    test::DataAssets assets;
    NavigationManager manager;
    NavMeshData* data = assets.Make({0});
    NavMeshData* other = assets.Make({1});
    const int32_t owned = manager.AddNavMeshData(data);
    const int32_t ownerless = manager.AddNavMeshData(other);
    ASSERT_TRUE(manager.SetDataOwner(owned, 555));
    // Setting the lowest bit of the tile's ref names another polygon of the same tile. The owner
    // belongs to the surface, so the polygon makes no difference.
    const PolygonRef ownedPolygon = manager.FindDataInstance(owned)->tileRefs[0] | 1;
    const PolygonRef ownerlessPolygon = manager.FindDataInstance(ownerless)->tileRefs[0];
    EXPECT_EQ(manager.GetPolygonOwner(ownedPolygon), 555);
    EXPECT_EQ(manager.GetPolygonOwner(ownerlessPolygon), 0);
    EXPECT_EQ(manager.GetPolygonOwner(0), 0);

    const int32_t link = manager.AddLink(LinkAlongX(), Vector3f(0, 0, 0), Quaternionf::identity());
    EXPECT_EQ(manager.GetLinkOwner(link), 0);
    EXPECT_TRUE(manager.SetLinkOwner(link, 77));
    EXPECT_EQ(manager.GetLinkOwner(link), 77);
    // A link's connection has a ref of the same kind as a polygon, so the polygon query must also
    // find the link's owner.
    EXPECT_EQ(manager.GetPolygonOwner(manager.GetLinkSlot(link)->connection), 77);
    EXPECT_FALSE(manager.SetLinkOwner(0, 5));
    EXPECT_EQ(manager.GetLinkOwner(0), 0);

    // A removed surface: no owner, and setting one is refused.
    manager.RemoveNavMeshData(owned);
    EXPECT_FALSE(manager.SetDataOwner(owned, 1));
    EXPECT_EQ(manager.GetDataOwner(owned), 0);
    EXPECT_FALSE(manager.IsValidDataHandle(owned));
    // The ref was taken while the surface was loaded. Now that it is stale it must read as having
    // no owner.
    EXPECT_EQ(manager.GetPolygonOwner(ownedPolygon), 0);
}

// These calls work on the mesh's refs directly, without the slots and versions of script links.
TEST(NavMeshLinks, LinkOperationsOfComponentsAndAgents)
{
    NavigationManager manager;
    // Without a mesh this call returns 0 and makes none, unlike AddLink.
    EXPECT_EQ(manager.AddOffMeshLink(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 9, true, 3, -1), 0u); // no mesh
    manager.CreateNavMesh();
    const PolygonRef ref = manager.AddOffMeshLink(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 9, false, 3, -1);
    ASSERT_NE(ref, 0u);
    const OffMeshLinkEntry* entry = manager.m_NavMesh->GetOffMeshLinkEntry(ref);
    // Area 3 again gives 1 << 3 = 8.
    EXPECT_EQ(entry->flags, 8u);
    EXPECT_EQ(entry->costOverride, -1.0f);
    EXPECT_EQ(entry->width, 0.0f);
    EXPECT_EQ(entry->userId, 9u);
    EXPECT_EQ(entry->bidirectional, 0);
    EXPECT_EQ(manager.GetPolygonOwner(ref), 9);
    // Activating an active link keeps its flags; off and on again gives the area's bit.
    manager.m_NavMesh->SetOffMeshLinkFlags(ref, 0x18);
    manager.SetOffMeshLinkActive(ref, true);
    EXPECT_EQ(manager.m_NavMesh->GetOffMeshLinkEntry(ref)->flags, 0x18u);
    // An inactive link is one whose flags are 0, so the extra bit is lost here and activating can
    // restore no more than the area's bit.
    manager.SetOffMeshLinkActive(ref, false);
    EXPECT_EQ(manager.m_NavMesh->GetOffMeshLinkEntry(ref)->flags, 0u);
    manager.SetOffMeshLinkActive(ref, false);
    EXPECT_EQ(manager.m_NavMesh->GetOffMeshLinkEntry(ref)->flags, 0u);
    manager.SetOffMeshLinkActive(ref, true);
    EXPECT_EQ(manager.m_NavMesh->GetOffMeshLinkEntry(ref)->flags, 8u);
    manager.SetOffMeshLinkCostModifier(ref, 2.5f);
    EXPECT_EQ(manager.m_NavMesh->GetOffMeshLinkEntry(ref)->costOverride, 2.5f);
    manager.SetOffMeshLinkCostModifier(ref, -3.0f);
    // A negative cost is stored as -1, the value for no override, whatever number was given.
    EXPECT_EQ(manager.m_NavMesh->GetOffMeshLinkEntry(ref)->costOverride, -1.0f);
    Vector3f start, end;
    ASSERT_TRUE(manager.GetOffMeshLinkEndPoints(ref, start, end));
    EXPECT_EQ(start, Vector3f(0, 0, 0));
    EXPECT_EQ(end, Vector3f(1, 0, 0));
    EXPECT_FALSE(manager.IsOffMeshLinkOccupied(ref));
    manager.RemoveOffMeshLink(ref);
    EXPECT_FALSE(manager.GetOffMeshLinkEndPoints(ref, start, end));
    // An unknown link: flags and area read 0, nothing is set.
    manager.SetOffMeshLinkActive(ref, true);
    EXPECT_EQ(manager.m_NavMesh->GetOffMeshLinkEntry(ref), nullptr);
}

// Triangulation writes vertices, indices and one area per triangle. A polygon brings its own
// vertices even where it shares an edge.
TEST(NavMeshTriangulation, EachPolygonIsAFanOverItsOwnVertices)
{
    test::DataAssets assets;
    NavigationManager manager;
    NavMeshTriangulationData out;
    out.areas.push_back(5); // replaced by the call
    manager.Triangulate(out);
    EXPECT_TRUE(out.areas.empty() && out.indices.empty() && out.vertices.empty());

    // One quad of area 4.
    test::GridTileShape quad;
    // One division makes a tile with a single polygon, so the expected fan can be written down in
    // full.
    quad.divisions = 1;
    test::TileBlobDescription one = test::MakeGridTile(quad);
    one.polygons[0].area = 4;
    NavMeshData* quadData = assets.Make();
    quadData->GetNavMeshTiles().emplace_back();
    test::SetTileBytes(quadData->GetNavMeshTiles()[0], test::WriteTileBlob(one));
    const int32_t quadSurface = manager.AddNavMeshData(quadData);
    ASSERT_NE(quadSurface, 0);
    manager.Triangulate(out);
    // The fan starts at the polygon's first vertex: four corners give 4 - 2 = 2 triangles, which
    // is why area 4 is listed twice below.
    EXPECT_EQ(std::vector<int32_t>(out.indices.begin(), out.indices.end()), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(std::vector<int32_t>(out.areas.begin(), out.areas.end()), (std::vector<int32_t>{4, 4}));
    ASSERT_EQ(out.vertices.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(out.vertices[size_t(k)], one.vertices[one.polygons[0].vertices[size_t(k)]]) << k;
    // Removed so that the next output holds the two triangles alone.
    manager.RemoveNavMeshData(quadSurface);

    // Two triangles sharing an edge: six vertices, each triangle its own.
    test::TileBlobDescription two;
    // The corners of a 6 by 6 square, cut into two triangles along the line between vertices 0 and
    // 2.
    two.vertices = {Vector3f(0, 0, 0), Vector3f(0, 0, 6), Vector3f(6, 0, 6), Vector3f(6, 0, 0)};
    two.boundsMin = Vector3f(0, 0, 0);
    two.boundsMax = Vector3f(6, 1, 6);
    test::TileBlobPolygon a, b;
    a.vertices = {0, 1, 2};
    // One entry per edge. Those with 0x8000 lie on the tile's border. The others give the
    // neighbour's index plus one: the third edge here holds 2 for polygon 1, and the first edge of
    // the other triangle holds 1 for polygon 0.
    a.neighbours = {0x8000 | 0, 0x8000 | 2, 2};
    a.area = 2;
    b.vertices = {0, 2, 3};
    b.neighbours = {1, 0x8000 | 4, 0x8000 | 6};
    b.area = 6;
    two.polygons = {a, b};
    NavMeshData* pair = assets.Make();
    pair->GetNavMeshTiles().emplace_back();
    test::SetTileBytes(pair->GetNavMeshTiles()[0], test::WriteTileBlob(two));
    ASSERT_NE(manager.AddNavMeshData(pair), 0);
    manager.Triangulate(out);
    // Vertices 0 and 2 belong to both triangles and are written twice, so 3 + 3 = 6 and the second
    // triangle's indices start at 3.
    EXPECT_EQ(out.vertices.size(), 6u);
    EXPECT_EQ(std::vector<int32_t>(out.indices.begin(), out.indices.end()), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(std::vector<int32_t>(out.areas.begin(), out.areas.end()), (std::vector<int32_t>{2, 6}));
}

// Checks that the placement of the data is applied to the output, vertex by vertex.
TEST(NavMeshTriangulation, APlacedTileComesOutInWorldSpaceOnItsSurface)
{
    test::DataAssets assets;
    NavigationManager manager;
    test::GridTileShape sloped;
    // The slope makes the heights differ along x, so a wrong height cannot hide behind a flat
    // tile.
    sloped.slopeX = 0.2f;
    const test::TileBlobDescription description = test::MakeGridTile(sloped);
    NavMeshData* data = assets.Make();
    data->GetNavMeshTiles().emplace_back();
    test::SetTileBytes(data->GetNavMeshTiles()[0], test::WriteTileBlob(description));
    const float s = std::sqrt(0.5f);
    ASSERT_NE(manager.AddNavMeshDataTransformed(data, Vector3f(10, 1, 0), Quaternionf(0, s, 0, s)), 0);
    NavMeshTriangulationData out;
    manager.Triangulate(out);
    // Counts through the output while the loops walk the source polygons and their corners. The
    // two run in step because each polygon writes its own vertices in order.
    size_t next = 0;
    for (const test::TileBlobPolygon& polygon : description.polygons)
        for (const uint16_t index : polygon.vertices)
        {
            // 90 degrees about y, then the position: (x, y, z) goes to (10 + z, 1 + y, -x).
            const Vector3f v = description.vertices[index];
            const Vector3f expected(10.0f + v.z, 1.0f + v.y, -v.x);
            // Ends the test before the output is read past its end.
            ASSERT_LT(next, out.vertices.size());
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(out.vertices[next][a], expected[a], 1e-5f) << next;
            ++next;
        }
    // Catches surplus vertices, which the loop itself would never look at.
    EXPECT_EQ(next, out.vertices.size());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
