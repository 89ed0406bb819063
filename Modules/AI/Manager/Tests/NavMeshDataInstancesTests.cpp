// The manager's navigation data instances: additions (each its own surface, the placement
// checked), scenes sharing one instance, the load messages and what a failed load leaves, the
// default extents, generated links and owners, run-time build refreshes matched by blob
// identity, the carving tile swaps and the order of the carving calls around an addition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"
#include "Modules/AI/Manager/NavMeshCarving.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Manager/Tests/Double/ComponentCallsDouble.h"
#include "Modules/AI/Manager/Tests/Support/NavMeshDataFixture.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Strings = std::vector<std::string>;

// Visits the mesh's whole tile capacity, since a slot can be empty. A null header marks a slot
// with no tile, so the count follows additions and removals at once.
int LiveTiles(const NavMesh& mesh)
{
    int count = 0;
    for (uint32_t i = 0; i < mesh.GetTileCapacity(); ++i)
        count += mesh.GetTile(int(i))->header != nullptr ? 1 : 0;
    return count;
}

// Returns the ids in the order the manager keeps its instances, unsorted, so a test can check that
// order as well as the ids.
std::vector<int32_t> Surfaces(const NavigationManager& manager)
{
    std::vector<int32_t> ids;
    for (const NavMeshDataInstance& instance : manager.GetDataInstances())
        ids.push_back(instance.surfaceID);
    return ids;
}

// Copies the captured messages in order, so that one comparison with a list fails on an extra
// message as well as on a missing or wrong one.
Strings ErrorTexts(const test::LogCapture& capture)
{
    Strings texts;
    for (const std::string& message : capture.Messages())
        texts.push_back(message);
    return texts;
}

// Fixture with a manager of its own and one registered agent. The agent's calls end up in the log
// of the doubles, and TakeLog hands that log over and empties it, so each check sees what happened
// since the previous take.
class DataInstances : public testing::Test
{
protected:
    DataInstances()
    {
        doubles.manager = &manager;
        // One agent and one link component registered: their calls count the notifications.
        manager.RegisterAgent(doubles.AgentPointer(0), doubles.agents[0].managerIndex);
        // Drops whatever the registration itself logged, so a test body starts from an empty log.
        doubles.TakeLog();
    }

    // The member order matters: the doubles are built before the manager and destroyed after it,
    // so the registered agent outlives the manager that points to it.
    test::ComponentCallsDouble doubles;
    NavigationManager manager;
    test::DataAssets assets;
};

// Adds one asset of two tiles twice, then removes the two instances one after the other. Tile
// count, surface count and agent calls are followed until the mesh itself is gone.
TEST_F(DataInstances, EachAdditionIsAnInstanceOfItsOwnAndTheMeshGoesWithTheLast)
{
    NavMeshData* data = assets.Make({0, 1});
    const int32_t first = manager.AddNavMeshData(data);
    const int32_t second = manager.AddNavMeshDataTransformed(data, Vector3f(100, 0, 0), Quaternionf::identity());
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_NE(first, second);
    // The expected list is sorted, so the instances must lie in ascending surface id, whichever of
    // the two ids is the smaller one.
    EXPECT_EQ(Surfaces(manager), (std::vector<int32_t>{std::min(first, second), std::max(first, second)}));
    // Two tiles for each of two instances, 2 * 2 = 4: the second addition shares no tile with the
    // first.
    EXPECT_EQ(LiveTiles(*manager.m_NavMesh), 4);
    EXPECT_TRUE(manager.IsValidDataHandle(first));
    dynamic_array<int32_t> found(kMemTempAlloc);
    // Both instances in the manager come from this asset, so collecting by asset must give the
    // full list in the same order.
    manager.CollectDataInstances(data, found);
    EXPECT_EQ(std::vector<int32_t>(found.begin(), found.end()), Surfaces(manager));
    // Making the mesh starts from a clean one; each addition then tells every agent once.
    EXPECT_EQ(doubles.TakeLog(), (Strings{"destroy agent 0", "create agent 0", "create agent 0"}));
    // The mesh reads the asset's bytes in place.
    const NavMeshTile* tile = manager.m_NavMesh->TileOfRef(manager.FindDataInstance(first)->tileRefs[1]);
    ASSERT_NE(tile, nullptr);
    // The refs of an instance run parallel to the tile elements of its asset, so entry 1 must lead
    // to the bytes of element 1.
    EXPECT_EQ(tile->data, data->GetNavMeshTiles()[1].m_MeshData.data());

    // Removal tells nobody.
    manager.RemoveNavMeshData(first);
    EXPECT_FALSE(manager.IsValidDataHandle(first));
    // Of the 4 tiles the 2 of the first instance are gone. The second instance reads the same
    // asset and must not be touched.
    EXPECT_EQ(LiveTiles(*manager.m_NavMesh), 2);
    EXPECT_EQ(manager.m_NavMesh->GetSurfaceCount(), 1);
    manager.RemoveNavMeshData(first); // unknown now: nothing
    manager.RemoveNavMeshData(second);
    // With the last instance gone and no link component registered, the mesh goes too. The agent
    // hears of that as a destroy, the one entry in the log for three removals.
    EXPECT_FALSE(manager.HasNavMesh());
    EXPECT_EQ(doubles.TakeLog(), (Strings{"destroy agent 0"}));
}

// A refused placement returns surface id 0, the value that stands for no instance, and changes
// nothing in the manager.
TEST_F(DataInstances, APlacementThatIsNotFiniteOrAZeroRotationAddsNothing)
{
    NavMeshData* data = assets.Make({0});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        Vector3f position;
        Quaternionf rotation;
    };
    // NaN and infinity are tried in both the position and the rotation. The last row is finite
    // throughout, but a quaternion of zeros has no length and describes no rotation, so a test for
    // finite numbers alone would let it pass.
    const Row rows[] = {
        {Vector3f(nan, 0, 0), Quaternionf::identity()}, {Vector3f(0, 0, inf), Quaternionf::identity()},
        {Vector3f(0, 0, 0), Quaternionf(0, nan, 0, 1)}, {Vector3f(0, 0, 0), Quaternionf(0, 0, 0, -inf)},
        {Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 0)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(manager.AddNavMeshDataTransformed(data, row.position, row.rotation), 0);
    EXPECT_EQ(manager.AddNavMeshData(nullptr), 0);
    EXPECT_EQ(manager.GetDataInstanceCount(), 0);
    // The refused calls must not leave an empty mesh behind either.
    EXPECT_FALSE(manager.HasNavMesh());
}

// Follows one asset named by two scenes: the instance lives until the last scene entry that names
// it is removed.
TEST_F(DataInstances, ScenesNamingTheSameDataShareOneInstance)
{
    NavMeshData* data = assets.Make({0});
    NavMeshData* other = assets.Make({0});
    manager.AddSceneNavMeshData(1, data);
    manager.AddSceneNavMeshData(2, data);
    manager.AddSceneNavMeshData(3, other);
    manager.AddSceneNavMeshData(4, nullptr);
    // Four calls give three entries, because the scene with null data gets none. The three entries
    // name two assets, hence two instances.
    ASSERT_EQ(manager.GetSceneData().size(), 3u);
    EXPECT_EQ(manager.GetDataInstanceCount(), 2);
    EXPECT_EQ(manager.GetSceneData()[0].surfaceID, manager.GetSceneData()[1].surfaceID);
    const int32_t shared = manager.GetSceneData()[0].surfaceID;

    // Scene 2 still names the shared data, so unloading scene 1 takes away an entry but not the
    // instance.
    manager.RemoveSceneNavMeshData(1);
    EXPECT_TRUE(manager.IsValidDataHandle(shared));
    // Moves the entry of scene 2 to handle 9. From here the entry can be removed under 9 and no
    // longer under 2.
    manager.RemapSceneHandle(2, 9);
    manager.RemoveSceneNavMeshData(2); // no entry has that handle now
    EXPECT_TRUE(manager.IsValidDataHandle(shared));
    manager.RemoveSceneNavMeshData(9);
    EXPECT_FALSE(manager.IsValidDataHandle(shared));
    // What remains is the instance of the other asset, held by scene 3.
    EXPECT_EQ(manager.GetDataInstanceCount(), 1);
}

// Damages one tile element at a time and checks that the addition is undone as a whole: tiles,
// mesh surfaces and height query surfaces return to their former counts, and one message is
// logged.
TEST_F(DataInstances, AFailedLoadLogsItsTextAndLeavesNothingBehind)
{
    // A first instance keeps the mesh while the failing ones come and go.
    NavMeshData* good = assets.Make({5});
    ASSERT_NE(manager.AddNavMeshData(good), 0);
    // Removes the calls of the good addition from the log, so the check at the end of the test
    // covers the failed loads alone.
    doubles.TakeLog();
    struct Row
    {
        int element; // the tile element that fails
        int corrupt; // 0 magic, 1 version, 2 one byte short
        std::string text;
    };
    // Elements 2 and 3 have sound elements in front of them, so whatever was loaded before the
    // failure has to be taken out again. A wrong magic or version gives the format text, while the
    // short blob, whose header is intact, gives the text with the tile number.
    const Row rows[] = {
        {0, 0, "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {2, 1, "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {3, 2, "Loading NavMesh tile #3 failed. Error code: 80000000"},
    };
    for (const Row& row : rows)
    {
        NavMeshData* data = assets.Make({0, 1, 2, 3});
        // Starts from a sound blob for this element, so the one change below is the sole reason
        // for the failure.
        std::vector<uint8_t> bytes = test::GridBlob(row.element);
        if (row.corrupt == 0)
            bytes[0] ^= 0xFF;
        else if (row.corrupt == 1)
            bytes[4] = 15;
        else
            bytes.pop_back();
        test::SetTileBytes(data->GetNavMeshTiles()[size_t(row.element)], bytes);
        // Taken before the addition and compared after it. The height query keeps surfaces of its
        // own, so an undo that forgot them would show here and not in the mesh counts.
        const int tilesBefore = LiveTiles(*manager.m_NavMesh);
        const int surfacesBefore = manager.m_NavMesh->GetSurfaceCount();
        const int heightSurfacesBefore = manager.m_HeightQuery->GetSurfaceCount();
        test::LogCapture capture;
        EXPECT_EQ(manager.AddNavMeshData(data), 0);
        EXPECT_EQ(ErrorTexts(capture), Strings{row.text}) << row.element;
        EXPECT_EQ(LiveTiles(*manager.m_NavMesh), tilesBefore) << row.element;
        EXPECT_EQ(manager.m_NavMesh->GetSurfaceCount(), surfacesBefore) << row.element;
        EXPECT_EQ(manager.m_HeightQuery->GetSurfaceCount(), heightSurfacesBefore) << row.element;
        // The good instance is the one that remains, so a failed addition leaves no empty entry in
        // the instance list.
        EXPECT_EQ(manager.GetDataInstanceCount(), 1);
    }
    // A scene whose data fails keeps its entry with no instance; its unload removes nothing.
    NavMeshData* broken = assets.Make({0});
    // Eighty zero bytes carry no valid magic, so this load is bound to fail.
    test::SetTileBytes(broken->GetNavMeshTiles()[0], std::vector<uint8_t>(80, 0));
    {
        // Catches the error that this load logs. The block ends the capture before the checks that
        // follow.
        test::LogCapture capture;
        manager.AddSceneNavMeshData(7, broken);
    }
    ASSERT_EQ(manager.GetSceneData().size(), 1u);
    EXPECT_EQ(manager.GetSceneData()[0].surfaceID, 0);
    manager.RemoveSceneNavMeshData(7);
    EXPECT_EQ(manager.GetDataInstanceCount(), 1);
    // Failed loads tell nobody.
    EXPECT_TRUE(doubles.TakeLog().empty());
}

// The manager starts with fixed extents and takes over those of the data added last.
TEST_F(DataInstances, TheLastAddedDataSetsTheDefaultExtents)
{
    EXPECT_EQ(manager.m_DefaultQueryExtents, Vector3f(0.5f, 2.0f, 0.5f));
    EXPECT_EQ(manager.m_DefaultLinkExtents, Vector3f(0.5f, 0.4f, 0.5f));
    NavMeshData* data = assets.Make({0});
    // The settings are copied, changed and stored back, and this happens before the addition,
    // because the addition is what carries them into the manager.
    NavMeshBuildSettings settings = data->GetNavMeshBuildSettings();
    settings.agentRadius = 0.3f;
    settings.agentHeight = 1.8f;
    settings.agentClimb = 0.25f;
    data->SetNavMeshBuildSettings(settings);
    ASSERT_NE(manager.AddNavMeshData(data), 0);
    // Query extents are (radius, height, radius) and link extents are (radius, climb, radius).
    // With radius 0.3, height 1.8 and climb 0.25 that gives (0.3, 1.8, 0.3) here and (0.3, 0.25,
    // 0.3) on the next line.
    EXPECT_EQ(manager.m_DefaultQueryExtents, Vector3f(0.3f, 1.8f, 0.3f));
    EXPECT_EQ(manager.m_DefaultLinkExtents, Vector3f(0.3f, 0.25f, 0.3f));
}

// Links stored in the data become connections of the mesh when the data is added. The test checks
// how their fields are translated, how an owner reaches them, and that they go with the instance.
TEST_F(DataInstances, GeneratedLinksTakeTheDataAgentTypeAndTheOwner)
{
    NavMeshData* data = assets.Make({0});
    data->SetAgentTypeID(0);
    AutoOffMeshLinkData one;
    one.m_Start = Vector3f(1, 0, 1);
    one.m_End = Vector3f(4, 0, 4);
    one.m_Area = 3;
    one.m_LinkType = 2;
    one.m_LinkDirection = 1;
    one.m_Radius = 99.0f; // not used
    AutoOffMeshLinkData two = one;
    two.m_Area = 33; // an area past 31 keeps its byte; its flag bit wraps
    two.m_LinkDirection = 0;
    data->GetOffMeshLinks().push_back(one);
    data->GetOffMeshLinks().push_back(two);
    const int32_t id = manager.AddNavMeshData(data);
    ASSERT_NE(id, 0);
    const NavMeshDataInstance& instance = *manager.FindDataInstance(id);
    ASSERT_EQ(instance.linkRefs.size(), 2u);
    const OffMeshLinkEntry* first = manager.m_NavMesh->GetOffMeshLinkEntry(instance.linkRefs[0]);
    const OffMeshLinkEntry* second = manager.m_NavMesh->GetOffMeshLinkEntry(instance.linkRefs[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The flag word is the bit of the area: area 3 gives 1 << 3 = 8.
    EXPECT_EQ(first->flags, 8u);
    EXPECT_EQ(first->area, 3);
    EXPECT_EQ(first->linkType, 2);
    EXPECT_EQ(first->bidirectional, 1);
    // A cost override of -1 is what a link has when no cost of its own was set.
    EXPECT_EQ(first->costOverride, -1.0f);
    // The width stays 0 although the link data has a radius of 99.
    EXPECT_EQ(first->width, 0.0f);
    EXPECT_EQ(first->up, Vector3f(0, 1, 0));
    EXPECT_EQ(first->userId, 0u);
    // Area 33 wraps at 32 bits: 33 - 32 = 1, and 1 << 1 = 2.
    EXPECT_EQ(second->flags, 2u);
    EXPECT_EQ(second->bidirectional, 0);

    EXPECT_EQ(manager.GetDataOwner(id), 0);
    // Setting the owner of the data must also write it as user id into the links that are already
    // in the mesh, which the loop below reads back.
    EXPECT_TRUE(manager.SetDataOwner(id, 4321));
    EXPECT_EQ(manager.GetDataOwner(id), 4321);
    for (const PolygonRef ref : instance.linkRefs)
    {
        uint32_t user = 0;
        EXPECT_FALSE(NavMeshStatusFailed(manager.m_NavMesh->GetOffMeshLinkUserId(ref, user)));
        EXPECT_EQ(user, 4321u);
    }
    // An unknown surface is refused when an owner is set, and reads as owner 0, the same as a
    // surface that has none.
    EXPECT_FALSE(manager.SetDataOwner(id + 1000, 5));
    EXPECT_EQ(manager.GetDataOwner(id + 1000), 0);
    // The links leave with the instance.
    const std::vector<PolygonRef> links(instance.linkRefs.begin(), instance.linkRefs.end());
    manager.RegisterOffMeshLink(doubles.LinkPointer(0), doubles.links[0].managerIndex); // keeps the mesh
    // The refs were copied out beforehand because the instance behind the reference is gone after
    // this call.
    manager.RemoveNavMeshData(id);
    ASSERT_TRUE(manager.HasNavMesh());
    for (const PolygonRef ref : links)
        EXPECT_EQ(manager.m_NavMesh->GetOffMeshLinkEntry(ref), nullptr);
    // The registered component keeps the mesh alive but has put no connection into it, so none is
    // left at all.
    EXPECT_FALSE(manager.m_NavMesh->HasOffMeshConnections());
}

// Plays a run-time build that replaces the tile array of loaded data. Tiles are recognised by the
// address of their blob, so the test takes care which buffers are moved and which are new.
TEST_F(DataInstances, ARebuildKeepsTilesWhoseBlobSurvivedAndLoadsTheChangedOnes)
{
    NavMeshData* data = assets.Make({0, 1, 2});
    const int32_t id = manager.AddNavMeshData(data);
    ASSERT_NE(id, 0);
    const std::vector<PolygonRef> before(manager.FindDataInstance(id)->tileRefs.begin(), manager.FindDataInstance(id)->tileRefs.end());
    const uint8_t* blob0 = data->GetNavMeshTiles()[0].m_MeshData.data();
    const uint8_t* blob2 = data->GetNavMeshTiles()[2].m_MeshData.data();
    doubles.TakeLog();

    // Tiles 0 and 2 keep their bytes (moved, not copied), 1 gets new bytes, 3 is new.
    dynamic_array<NavMeshTileData> rewritten(kMemAI);
    // Four elements in place of three: the update has to lengthen the instance's list of refs as
    // well as replace entries in it.
    rewritten.resize(4);
    // A swap hands over the buffer itself, so its address stays the same. A copy would have a new
    // address and would no longer count as the same blob.
    rewritten[0].m_MeshData.swap(data->GetNavMeshTiles()[0].m_MeshData);
    test::SetTileBytes(rewritten[1], test::GridBlob(1));
    rewritten[2].m_MeshData.swap(data->GetNavMeshTiles()[2].m_MeshData);
    test::SetTileBytes(rewritten[3], test::GridBlob(3));
    // Kept alive until the mesh let go of it.
    dynamic_array<uint8_t> oldBlob1(kMemDynamicArray);
    // The mesh still reads the old bytes of tile 1 in place until the update takes that tile out,
    // so they must not be freed with the old array.
    oldBlob1.swap(data->GetNavMeshTiles()[1].m_MeshData);
    // From here the asset holds the new elements, while the mesh still has its three old tiles
    // until the update.
    data->GetNavMeshTiles().swap(rewritten);
    // Checks the setup and not the manager: if the swaps had not kept the addresses, the
    // comparison of refs further down would mean nothing.
    ASSERT_EQ(data->GetNavMeshTiles()[0].m_MeshData.data(), blob0);
    ASSERT_EQ(data->GetNavMeshTiles()[2].m_MeshData.data(), blob2);

    dynamic_array<int32_t> changed(kMemTempAlloc);
    changed.push_back(1);
    changed.push_back(3);
    // Stays active to the end of the test, so the last check covers both updates.
    test::LogCapture capture;
    manager.UpdateDataTiles(id, data->GetNavMeshBuildSettings(), changed);
    const dynamic_array<PolygonRef>& after = manager.FindDataInstance(id)->tileRefs;
    ASSERT_EQ(after.size(), 4u);
    // Equal refs mean that whoever holds a ref into tile 0 or 2 can go on using it across the
    // rebuild.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_NE(after[1], 0u);
    EXPECT_NE(after[3], 0u);
    // The old ref of tile 1 must be dead, so that it cannot lead to the tile that took its place.
    EXPECT_FALSE(manager.m_NavMesh->IsLiveRef(before[1]));
    EXPECT_EQ(manager.m_NavMesh->TileOfRef(after[1])->data, data->GetNavMeshTiles()[1].m_MeshData.data());
    EXPECT_EQ(LiveTiles(*manager.m_NavMesh), 4);
    // One call for the whole update, although two tiles went in and one came out.
    EXPECT_EQ(doubles.TakeLog(), (Strings{"create agent 0"}));

    // A changed element whose blob the mesh refuses stays 0, without a message.
    std::vector<uint8_t> bad = test::GridBlob(4);
    bad[0] ^= 0xFF;
    data->GetNavMeshTiles().emplace_back();
    test::SetTileBytes(data->GetNavMeshTiles()[4], bad);
    changed.clear();
    changed.push_back(4);
    manager.UpdateDataTiles(id, data->GetNavMeshBuildSettings(), changed);
    // A ref of 0 stands for an element without a tile. In an update one refused blob costs just
    // that element, whereas in an addition it undoes the whole instance and logs an error.
    EXPECT_EQ(manager.FindDataInstance(id)->tileRefs[4], 0u);
    EXPECT_EQ(manager.FindDataInstance(id)->tileRefs[0], before[0]);
    EXPECT_TRUE(capture.Messages().empty());
}

// Follows one tile through the steps of carving: baked, taken out, replaced by a carved blob, and
// restored. The address of the tile's bytes tells which blob the mesh is reading.
TEST_F(DataInstances, TileSwapsOfTheCarvingScheduler)
{
    NavMeshData* data = assets.Make({0, 1});
    const int32_t id = manager.AddNavMeshData(data);
    ASSERT_NE(id, 0);
    const PolygonRef baked = manager.FindDataInstance(id)->tileRefs[0];
    doubles.TakeLog();

    // Restoring a tile that reads its baked blob already changes nothing and tells nobody.
    manager.RestoreTile(id, 0);
    EXPECT_EQ(manager.FindDataInstance(id)->tileRefs[0], baked);
    EXPECT_TRUE(doubles.TakeLog().empty());

    // A carved blob replaces it, owned by the mesh from then on.
    manager.RemoveTile(id, 0);
    EXPECT_EQ(manager.FindDataInstance(id)->tileRefs[0], 0u);
    const std::vector<uint8_t> carved = test::GridBlob(0);
    // The call takes over the buffer, so it gets an allocation of its own and not the bytes of the
    // local vector.
    manager.ReplaceTile(id, 0, test::CopyBlobWithLabel(carved, kMemAI), int32_t(carved.size()));
    const PolygonRef replaced = manager.FindDataInstance(id)->tileRefs[0];
    ASSERT_NE(replaced, 0u);
    // A carved tile reads the buffer handed in and must leave the asset's baked bytes alone, since
    // the restore below needs them.
    EXPECT_NE(manager.m_NavMesh->TileOfRef(replaced)->data, data->GetNavMeshTiles()[0].m_MeshData.data());
    // One entry for two calls: taking the tile out tells nobody, putting the new one in does.
    EXPECT_EQ(doubles.TakeLog(), (Strings{"create agent 0"}));

    // Restoring takes the carved tile out and the baked one in again.
    manager.RestoreTile(id, 0);
    const PolygonRef restored = manager.FindDataInstance(id)->tileRefs[0];
    ASSERT_NE(restored, 0u);
    // The restored tile reads the asset's bytes in place again, as it did after the addition.
    EXPECT_EQ(manager.m_NavMesh->TileOfRef(restored)->data, data->GetNavMeshTiles()[0].m_MeshData.data());
    EXPECT_EQ(doubles.TakeLog(), (Strings{"create agent 0"}));

    // Blobs for an unknown surface and refused blobs are freed here (the leak check sees them).
    manager.ReplaceTile(id + 1000, 0, test::CopyBlobWithLabel(carved, kMemAI), int32_t(carved.size()));
    std::vector<uint8_t> refused = carved;
    refused[0] ^= 0xFF;
    // Empties element 1 first, so that the refused blob has to leave it at 0 and cannot fall back
    // to the baked tile.
    manager.RemoveTile(id, 1);
    manager.ReplaceTile(id, 1, test::CopyBlobWithLabel(refused, kMemAI), int32_t(refused.size()));
    EXPECT_EQ(manager.FindDataInstance(id)->tileRefs[1], 0u);
    // Nothing was put into the mesh by either call, so no agent is told.
    EXPECT_TRUE(doubles.TakeLog().empty());
}

// Covers the read access by surface and tile index: which indices are refused, and in which order
// the bounds of the tiles are listed.
TEST_F(DataInstances, TileDataBoundsAndSettingsForTheScheduler)
{
    NavMeshData* a = assets.Make({0, 1});
    NavMeshData* b = assets.Make({2});
    b->GetNavMeshTiles().emplace_back(); // an empty element is not listed
    const int32_t idA = manager.AddNavMeshData(a);
    const int32_t idB = manager.AddNavMeshData(b);
    // The list expected below has the tiles of the first asset in front, which follows from
    // ascending surface ids.
    ASSERT_LT(idA, idB);
    // The result is a pointer to the asset's own element and not a copy. Index 2 is one past the
    // last tile, and it gives null just as -1 and an unknown surface do.
    EXPECT_EQ(manager.GetTileData(idA, 1), &a->GetNavMeshTiles()[1]);
    EXPECT_EQ(manager.GetTileData(idA, 2), nullptr);
    EXPECT_EQ(manager.GetTileData(idA, -1), nullptr);
    EXPECT_EQ(manager.GetTileData(idB + 1000, 0), nullptr);
    EXPECT_EQ(manager.GetSurfaceBuildSettings(idB), &b->GetNavMeshBuildSettings());
    EXPECT_EQ(manager.GetSurfaceBuildSettings(idB + 1000), nullptr);

    dynamic_array<TileBoundsEntry> bounds(kMemTempAlloc);
    manager.CollectTileBounds(bounds);
    // Two tiles of the first asset and one of the second make 3. The empty element would have been
    // the fourth.
    ASSERT_EQ(bounds.size(), 3u);
    const std::pair<int32_t, int32_t> expected[] = {{idA, 0}, {idA, 1}, {idB, 0}};
    const int tileXs[] = {0, 1, 2};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(bounds[i].surfaceID, expected[i].first);
        EXPECT_EQ(bounds[i].tileIndex, expected[i].second);
        // A grid tile spans 12 cells of 0.5 along x from its tile x.
        EXPECT_FLOAT_EQ(bounds[i].boundsMin.x, 6.0f * float(tileXs[i]));
        // The entry at tile x 2 therefore runs from 6 * 2 = 12 to 6 * 3 = 18.
        EXPECT_FLOAT_EQ(bounds[i].boundsMax.x, 6.0f * float(tileXs[i] + 1));
    }
}

// Records the scheduler calls the manager makes, in order.
class RecordingCarving final : public NavMeshCarving
{
public:
    // The overrides write to the log and carve nothing, so the log shows purely what the manager
    // asks for and in which order.
    void ApplyCarving() override { log.push_back("apply"); }
    void UpdateCarving() override { log.push_back("update"); }
    void ScheduleCarving() override { log.push_back("schedule"); }
    // Adds the surface id to the text, so a test can tell which surface was meant.
    void RecarveSurface(int32_t surfaceID) override { log.push_back("recarve " + std::to_string(surfaceID)); }
    Strings log;
};

// Puts a recording scheduler in the manager's place for one test, and the manager's own back.
struct CarvingSwap
{
    // The initialiser saves the manager's present scheduler before the body overwrites the
    // pointer.
    CarvingSwap(NavigationManager& m, NavMeshCarving* stand) : manager(m), own(m.m_Carving) { manager.m_Carving = stand; }
    // The manager outlives the test body, while the recorder is a local of it. Without this step
    // the manager would be left with a pointer to a destroyed object.
    ~CarvingSwap() { manager.m_Carving = own; }
    NavigationManager& manager;
    // Remembered for the way back and never deleted here.
    NavMeshCarving* own;
};

TEST_F(DataInstances, AnAdditionWaitsForTheJobsAndIsCarvedBeforeItReturns)
{
    // Declared before the swap, so it is destroyed after the swap has put the manager's own
    // scheduler back.
    RecordingCarving carving;
    NavMeshData* data = assets.Make({0});
    // Makes the mesh before the recorder is in place, so whatever making one involves stays out of
    // the log.
    manager.CreateNavMesh();
    CarvingSwap swap(manager, &carving);
    const int32_t id = manager.AddNavMeshData(data);
    ASSERT_NE(id, 0);
    const std::string recarve = "recarve " + std::to_string(id);
    // The order is the point. Jobs are brought to an end by the applies before the new surface is
    // marked for carving, then update and schedule start the work, and the last apply finishes it,
    // so the caller gets a surface that is already carved.
    EXPECT_EQ(carving.log, (Strings{"apply", "apply", recarve, "update", "schedule", "apply"}));
    carving.log.clear();
    dynamic_array<int32_t> tiles(kMemTempAlloc);
    tiles.push_back(0);
    manager.RemoveTiles(id, tiles);
    // Removals also wait for the jobs, once per call, but ask for no new carving.
    EXPECT_EQ(carving.log, (Strings{"apply"}));
    carving.log.clear();
    manager.RemoveDataInstancesOf(data);
    EXPECT_EQ(carving.log, (Strings{"apply"}));
    EXPECT_EQ(manager.GetDataInstanceCount(), 0);
}

// Deleting the data object must clear the manager of it without a call from outside. This uses the
// global manager and not the fixture's, since the deletion is told of no manager.
TEST_F(DataInstances, DestroyingTheDataRemovesItsInstancesFromTheManager)
{
    NavigationManager* global = GetNavigationManager();
    ASSERT_NE(global, nullptr);
    Object* object = ProduceObject(nullptr, NavMeshData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    NavMeshData* data = static_cast<NavMeshData*>(object);
    // The object is filled by hand because the test deletes it itself, which it could not do with
    // one that the fixture's assets look after.
    data->GetNavMeshTiles().emplace_back();
    test::SetTileBytes(data->GetNavMeshTiles()[0], test::GridBlob(0));
    data->SetNavMeshBuildSettings(test::GridSettings());
    const int32_t id = global->AddNavMeshData(data);
    // The data is now known to the manager by handle and through scene 40, and the deletion has to
    // clear both.
    global->AddSceneNavMeshData(40, data);
    ASSERT_NE(id, 0);
    // The data pointer dangles after this, so the checks below use the id and the manager alone.
    Object::Delete(object);
    EXPECT_FALSE(global->IsValidDataHandle(id));
    EXPECT_TRUE(global->GetSceneData().empty());
    // A count of zero also relies on no earlier test leaving an instance in the global manager.
    EXPECT_EQ(global->GetDataInstanceCount(), 0);
}
// Fills the data field by field, writes it to bytes, checks the start of the byte layout by hand,
// and reads the bytes into a second object for comparison.
TEST_F(DataInstances, TheDataSurvivesItsStoredFormAndStartsWithItsTiles)
{
    NavMeshData* data = assets.Make({0, 1});
    NavMeshBuildSettings settings = data->GetNavMeshBuildSettings();
    settings.agentRadius = 0.3f;
    settings.agentTypeID = 5;
    data->SetNavMeshBuildSettings(settings);
    data->GetHeightmaps().push_back(HeightmapData{Vector3f(1, 2, 3), 0});
    // A reference into the array, used again near the end of the test. It stays valid because
    // nothing more is appended to this array.
    HeightMeshData& mesh = data->GetHeightMeshes().emplace_back();
    mesh.m_Vertices.push_back(Vector3f(0, 0, 0));
    mesh.m_Vertices.push_back(Vector3f(1, 0, 0));
    mesh.m_Vertices.push_back(Vector3f(0, 0, 1));
    for (int32_t i : {0, 1, 2})
        mesh.m_Indices.push_back(i);
    mesh.m_Nodes.push_back(HeightMeshBVNode{Vector3f(0, 0, 0), Vector3f(1, 0, 1), 0, 1});
    mesh.m_Bounds = AABB(Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, 0.5f));
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(1, 0, 1);
    link.m_End = Vector3f(2, 0, 2);
    link.m_Radius = 0.25f;
    link.m_LinkType = 3;
    link.m_Area = 4;
    link.m_LinkDirection = 1;
    data->GetOffMeshLinks().push_back(link);
    data->SetSourceBounds(AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    // A unit quaternion, 0.6 * 0.6 + 0.8 * 0.8 = 1, so it is a proper rotation.
    data->SetRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    data->SetPosition(Vector3f(7, 8, 9));
    data->SetAgentTypeID(5);

    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*data);
    // The empty name (length 0), then the tile count and the first blob's length and bytes.
    const dynamic_array<uint8_t>& first = data->GetNavMeshTiles()[0].m_MeshData;
    const std::vector<uint8_t> blob(first.begin(), first.end());
    // 12 is the size of three 32-bit words. The check comes first because the copy and the
    // comparison below would otherwise read past the end of short output.
    ASSERT_GT(bytes.size(), 12 + blob.size());
    int32_t words[3];
    std::memcpy(words, bytes.data(), sizeof(words));
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 2);
    EXPECT_EQ(words[2], int32_t(blob.size()));
    // The blob starts right after its length, at offset 12, with no padding between them.
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), bytes.begin() + 12));

    NavMeshData* back = assets.Make();
    // Reading must use up exactly what was written. A field that is written but not read, or the
    // reverse, shows up in this count.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *back), bytes.size());
    ASSERT_EQ(back->GetNavMeshTiles().size(), 2u);
    for (size_t t = 0; t < 2; ++t)
    {
        const dynamic_array<uint8_t>& a = data->GetNavMeshTiles()[t].m_MeshData;
        const dynamic_array<uint8_t>& b = back->GetNavMeshTiles()[t].m_MeshData;
        // The sizes are compared first, since the comparison of the bytes takes its length from
        // the first array and could run past a shorter second one.
        EXPECT_TRUE(a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin())) << t;
    }
    // Exact comparison is right here: the float is stored and read back, not computed again.
    EXPECT_EQ(back->GetNavMeshBuildSettings().agentRadius, 0.3f);
    EXPECT_EQ(back->GetNavMeshBuildSettings().agentTypeID, 5);
    ASSERT_EQ(back->GetHeightmaps().size(), 1u);
    EXPECT_EQ(back->GetHeightmaps()[0].position, Vector3f(1, 2, 3));
    ASSERT_EQ(back->GetHeightMeshes().size(), 1u);
    const HeightMeshData& readMesh = back->GetHeightMeshes()[0];
    EXPECT_EQ(readMesh.m_Vertices.size(), 3u);
    EXPECT_EQ(readMesh.m_Indices.size(), 3u);
    ASSERT_EQ(readMesh.m_Nodes.size(), 1u);
    EXPECT_EQ(readMesh.m_Nodes[0].max, Vector3f(1, 0, 1));
    EXPECT_EQ(readMesh.m_Nodes[0].n, 1);
    EXPECT_EQ(readMesh.m_Bounds, mesh.m_Bounds);
    ASSERT_EQ(back->GetOffMeshLinks().size(), 1u);
    EXPECT_EQ(back->GetOffMeshLinks()[0].m_End, Vector3f(2, 0, 2));
    EXPECT_EQ(back->GetOffMeshLinks()[0].m_LinkType, 3);
    EXPECT_EQ(back->GetOffMeshLinks()[0].m_Area, 4);
    EXPECT_EQ(back->GetOffMeshLinks()[0].m_LinkDirection, 1);
    EXPECT_EQ(back->GetSourceBounds(), data->GetSourceBounds());
    EXPECT_EQ(back->GetRotation().y, 0.6f);
    EXPECT_EQ(back->GetPosition(), Vector3f(7, 8, 9));
    EXPECT_EQ(back->GetAgentTypeID(), 5);
    // The read data loads like the written one.
    EXPECT_NE(manager.AddNavMeshData(back), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
