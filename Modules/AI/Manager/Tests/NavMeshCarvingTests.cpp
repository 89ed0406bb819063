// The carving scheduler as the manager drives it through a frame: records per standing carving
// obstacle, tiles planned from the obstacles' old and new areas, cut on the workers and swapped
// in at the next navigation update, baked tiles given back, and tiles that follow from the set
// of shapes alone. Expected tiles come from a plain model of the planning (every shape whose box
// meets the tile's grown world box, sorted) cut on the test's own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/NavMeshCarving.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Manager/Tests/Double/ComponentCallsDouble.h"
#include "Modules/AI/Manager/Tests/Support/NavMeshDataFixture.h"
#include "Modules/AI/NavMesh/Carving/CarveTile.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// An upright box standing on the grid tiles (floor at y 0).
CarveShape BoxShape(float x, float z, float half = 0.6f)
{
    CarveShape shape;
    shape.shape = 1;
    shape.center = Vector3f(x, 0.3f, z);
    shape.extents = Vector3f(half, 1.0f, half);
    shape.axisX = Vector3f(1, 0, 0);
    shape.axisY = Vector3f(0, 1, 0);
    shape.axisZ = Vector3f(0, 0, 1);
    shape.boundsMin = shape.center - shape.extents;
    shape.boundsMax = shape.center + shape.extents;
    return shape;
}

class Carving : public testing::Test
{
protected:
    Carving() { doubles.manager = &manager; }

    // A standing carving obstacle with a shape; each call is a change the scheduler must see.
    void Stand(int i, const CarveShape& shape)
    {
        test::ObstacleRecord& o = doubles.obstacles[i];
        o.readout.carve = true;
        o.readout.moving = 0;
        o.carveShape = shape;
        ++o.carveVersion;
        if (o.managerIndex == -1)
            manager.RegisterObstacle(doubles.ObstaclePointer(i), o.managerIndex);
    }
    // The frame's two steps in order: obstacles and planning (63), then the next update (57).
    void Frame()
    {
        manager.UpdateObstacles();
        manager.m_Carving->UpdateCarving();
        manager.m_Carving->ScheduleCarving();
        manager.Update();
    }
    const NavMeshTile* Loaded(int32_t surface, int tile) const
    {
        const NavMeshDataInstance* instance = manager.FindDataInstance(surface);
        if (instance == nullptr || instance->tileRefs[size_t(tile)] == 0)
            return nullptr;
        return manager.m_NavMesh->TileOfRef(instance->tileRefs[size_t(tile)]);
    }
    bool IsBaked(int32_t surface, int tile) const
    {
        const NavMeshTile* loaded = Loaded(surface, tile);
        return loaded != nullptr &&
               loaded->data == manager.FindDataInstance(surface)->data->GetNavMeshTiles()[size_t(tile)].m_MeshData.data();
    }
    // The tile the model expects: every shape over the tile's world box (grown by 1.415 r and up
    // by the height), sorted, cut here. Empty when nothing is cut.
    std::vector<uint8_t> ModelTile(int32_t surface, int tile, std::vector<CarveShape> shapes, int& status) const
    {
        const NavMeshData& data = *manager.FindDataInstance(surface)->data;
        const NavMeshBuildSettings& settings = data.GetNavMeshBuildSettings();
        const dynamic_array<uint8_t>& blob = data.GetNavMeshTiles()[size_t(tile)].m_MeshData;
        NavMeshTileHeader header;
        std::memcpy(&header, blob.data(), sizeof(header));
        Vector3f position;
        Quaternionf rotation;
        manager.m_NavMesh->GetSurfaceTransform(surface, position, rotation);
        const float d = 1.415f * settings.agentRadius;
        // The tests place instances by translation only.
        const Vector3f lo = header.boundsMin + position - Vector3f(d, 0, d);
        const Vector3f hi = header.boundsMax + position + Vector3f(d, settings.agentHeight, d);
        std::vector<CarveShape> over;
        for (const CarveShape& s : shapes)
            if (!(s.boundsMin.x > hi.x || s.boundsMin.y > hi.y || s.boundsMin.z > hi.z || lo.x > s.boundsMax.x || lo.y > s.boundsMax.y ||
                  lo.z > s.boundsMax.z))
                over.push_back(s);
        std::sort(over.begin(), over.end(), &CompareCarveShapes);
        uint8_t* out = nullptr;
        int32_t size = 0;
        status = CarveTile(&out, &size, blob.data(), int32_t(blob.size()), over.data(), int32_t(over.size()), settings.agentHeight,
                           settings.agentRadius, settings.cellSize / 64.0f, position, rotation);
        std::vector<uint8_t> bytes(out, out + size);
        if (out != nullptr)
            MORIX_FREE(kMemAI, out);
        return bytes;
    }
    std::vector<uint8_t> LoadedBytes(int32_t surface, int tile) const
    {
        const NavMeshTile* loaded = Loaded(surface, tile);
        return loaded != nullptr ? std::vector<uint8_t>(loaded->data, loaded->data + loaded->dataSize) : std::vector<uint8_t>();
    }

    test::ComponentCallsDouble doubles;
    NavigationManager manager;
    test::DataAssets assets;
};

TEST_F(Carving, TheManagerMakesTheSchedulerWithTheMeshAndStandingCarversGetRecords)
{
    EXPECT_EQ(manager.m_Carving, nullptr);
    Stand(0, BoxShape(3, 3));
    ASSERT_NE(manager.m_Carving, nullptr) << "registering an obstacle makes the mesh and the scheduler";
    manager.UpdateObstacles();
    EXPECT_EQ(manager.GetObstacles()[0].carveHandle, 0);
    const CarveRecord& record = manager.m_Carving->GetRecords()[0];
    EXPECT_EQ(record.version, 0xFFFFFFFFu) << "a new record has every version bit set";
    EXPECT_FALSE(record.hasCarvedArea);
    // A moving carver and one that stops carving give their records back.
    doubles.obstacles[0].readout.moving = 1;
    manager.UpdateObstacles();
    EXPECT_EQ(manager.GetObstacles()[0].carveHandle, -1);
    EXPECT_TRUE(manager.m_Carving->GetDirtyAreas().empty()) << "a record never planned leaves no dirty area";
    doubles.obstacles[0].readout.moving = 0;
    manager.UpdateObstacles();
    manager.m_Carving->UpdateCarving();
    manager.m_Carving->ApplyCarving();
    doubles.obstacles[0].readout.carve = false;
    manager.UpdateObstacles();
    ASSERT_EQ(manager.m_Carving->GetDirtyAreas().size(), 1u) << "a planned record leaves its area dirty";
    EXPECT_EQ(manager.m_Carving->GetDirtyAreas()[0].min, BoxShape(3, 3).boundsMin);
    EXPECT_EQ(manager.m_Carving->GetDirtyAreas()[0].max, BoxShape(3, 3).boundsMax);
}

TEST_F(Carving, RecordsAreReusedLastFreedFirst)
{
    NavMeshCarving carving(&manager);
    const int32_t a = carving.AddObstacle(doubles.ObstaclePointer(0));
    const int32_t b = carving.AddObstacle(doubles.ObstaclePointer(1));
    const int32_t c = carving.AddObstacle(doubles.ObstaclePointer(2));
    EXPECT_EQ(std::vector<int32_t>({a, b, c}), std::vector<int32_t>({0, 1, 2}));
    int32_t ha = a, hc = c;
    carving.RemoveObstacle(ha);
    carving.RemoveObstacle(hc);
    EXPECT_EQ(ha, -1);
    EXPECT_EQ(hc, -1);
    EXPECT_EQ(carving.AddObstacle(doubles.ObstaclePointer(3)), 2);
    EXPECT_EQ(carving.AddObstacle(doubles.ObstaclePointer(4)), 0);
    EXPECT_EQ(carving.AddObstacle(doubles.ObstaclePointer(5)), 3);
    int32_t stale = 7;
    carving.RemoveObstacle(stale); // names no record: nothing
    EXPECT_EQ(stale, -1);
    EXPECT_EQ(carving.GetRecords()[0].obstacle, reinterpret_cast<NavMeshObstacle*>(&doubles.obstacles[4]));
}

TEST_F(Carving, AnObstacleMovingFromOneTileToTheNextCutsBothAndGivesTheFirstBack)
{
    NavMeshData* data = assets.Make({0, 1});
    const int32_t surface = manager.AddNavMeshData(data);
    ASSERT_NE(surface, 0);
    Stand(0, BoxShape(3, 3));
    Frame();
    EXPECT_FALSE(IsBaked(surface, 0)) << "tile A is cut";
    EXPECT_TRUE(IsBaked(surface, 1));
    int status = -1;
    EXPECT_EQ(LoadedBytes(surface, 0), ModelTile(surface, 0, {BoxShape(3, 3)}, status));
    EXPECT_EQ(status, kCarveTileCarved);

    Stand(0, BoxShape(9, 3));
    Frame();
    EXPECT_TRUE(IsBaked(surface, 0)) << "A is left by its old area and nothing else touches it";
    EXPECT_FALSE(IsBaked(surface, 1)) << "B is met by the new area";
    EXPECT_EQ(LoadedBytes(surface, 1), ModelTile(surface, 1, {BoxShape(9, 3)}, status));

    // Unchanged obstacles plan nothing: the loaded tiles stay as they are.
    const PolygonRef before = manager.FindDataInstance(surface)->tileRefs[1];
    Frame();
    EXPECT_EQ(manager.FindDataInstance(surface)->tileRefs[1], before);
    EXPECT_TRUE(manager.m_Carving->GetTileJobs().empty());
}

TEST_F(Carving, RemovingTheLastObstacleRestoresTheBakedTileAndABakedTileStaysAsItIs)
{
    NavMeshData* data = assets.Make({0, 1});
    const int32_t surface = manager.AddNavMeshData(data);
    Stand(0, BoxShape(3, 3));
    Stand(1, BoxShape(3.5f, 4));
    Frame();
    ASSERT_FALSE(IsBaked(surface, 0));
    manager.UnregisterObstacle(doubles.obstacles[0].managerIndex);
    Frame();
    EXPECT_FALSE(IsBaked(surface, 0)) << "the other obstacle still cuts it";
    int status = -1;
    EXPECT_EQ(LoadedBytes(surface, 0), ModelTile(surface, 0, {BoxShape(3.5f, 4)}, status));
    manager.UnregisterObstacle(doubles.obstacles[1].managerIndex);
    Frame();
    EXPECT_TRUE(IsBaked(surface, 0)) << "restored (status 1)";
    // Restoring a tile that is already baked keeps its reference.
    const PolygonRef baked = manager.FindDataInstance(surface)->tileRefs[0];
    manager.RestoreTile(surface, 0);
    EXPECT_EQ(manager.FindDataInstance(surface)->tileRefs[0], baked);
    EXPECT_TRUE(IsBaked(surface, 1));
}

TEST_F(Carving, AddingDataCutsOnlyItsOverlappedTilesBeforeTheCallReturns)
{
    NavMeshData* first = assets.Make({0, 1});
    const int32_t a = manager.AddNavMeshData(first);
    Stand(0, BoxShape(20, 3));
    Frame();
    EXPECT_TRUE(IsBaked(a, 0));
    EXPECT_TRUE(IsBaked(a, 1));
    const std::vector<PolygonRef> refsA(manager.FindDataInstance(a)->tileRefs.begin(), manager.FindDataInstance(a)->tileRefs.end());
    // The second data sits at x 12 to 24: its second tile (18 to 24 in the world) meets the box.
    NavMeshData* second = assets.Make({0, 1});
    const int32_t b = manager.AddNavMeshDataTransformed(second, Vector3f(12, 0, 0), Quaternionf::identity());
    ASSERT_NE(b, 0);
    EXPECT_TRUE(IsBaked(b, 0));
    EXPECT_FALSE(IsBaked(b, 1)) << "carved before the addition returned";
    int status = -1;
    EXPECT_EQ(LoadedBytes(b, 1), ModelTile(b, 1, {BoxShape(20, 3)}, status));
    EXPECT_EQ(std::vector<PolygonRef>(manager.FindDataInstance(a)->tileRefs.begin(), manager.FindDataInstance(a)->tileRefs.end()), refsA)
        << "the other instance's tiles are not touched";
}

TEST_F(Carving, TilesFollowFromTheSetOfShapesWhateverTheRegistrationOrder)
{
    const CarveShape shapes[2] = {BoxShape(2.5f, 3, 0.5f), BoxShape(3.4f, 3.2f, 0.7f)};
    std::vector<uint8_t> tiles[2];
    for (int order = 0; order < 2; ++order)
    {
        test::ComponentCallsDouble localDoubles;
        NavigationManager local;
        localDoubles.manager = &local;
        test::DataAssets localAssets;
        const int32_t surface = local.AddNavMeshData(localAssets.Make({0}));
        for (int k = 0; k < 2; ++k)
        {
            const int i = order == 0 ? k : 1 - k;
            test::ObstacleRecord& o = localDoubles.obstacles[k];
            o.readout.carve = true;
            o.carveShape = shapes[i];
            o.carveVersion = 1;
            local.RegisterObstacle(localDoubles.ObstaclePointer(k), o.managerIndex);
        }
        local.UpdateObstacles();
        local.m_Carving->UpdateCarving();
        local.m_Carving->ScheduleCarving();
        local.m_Carving->ApplyCarving();
        const NavMeshTile* tile = local.m_NavMesh->TileOfRef(local.FindDataInstance(surface)->tileRefs[0]);
        ASSERT_NE(tile, nullptr);
        tiles[order].assign(tile->data, tile->data + tile->dataSize);
    }
    EXPECT_FALSE(tiles[0].empty());
    EXPECT_EQ(tiles[0], tiles[1]);
}

// The program runs without a job queue; these tests make one of their own for a while.
class WorkerQueue
{
public:
    explicit WorkerQueue(int32_t workers) : m_Made(!JobQueueExists())
    {
        if (m_Made)
            CreateJobQueue("Carving tests", "Worker Thread", workers);
    }
    ~WorkerQueue()
    {
        if (m_Made)
            DestroyJobQueue();
    }
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

private:
    bool m_Made;
};

TEST_F(Carving, ABatchOfManyTilesOnOneOrEightWorkersMatchesTheModelTileForTile)
{
    std::vector<int> xs;
    for (int x = 0; x < 64; ++x)
        xs.push_back(x);
    std::vector<std::vector<uint8_t>> runs[2];
    for (int run = 0; run < 2; ++run)
    {
        WorkerQueue queue(run == 0 ? 1 : 8);
        ASSERT_EQ(GetJobWorkerCount(), run == 0 ? 1 : 8);
        const int32_t surface = manager.AddNavMeshData(assets.Make(xs));
        std::mt19937 random(465);
        std::uniform_real_distribution<float> along(0.0f, 64.0f * 6.0f), across(0.8f, 5.2f), size(0.3f, 0.8f);
        // Twenty shapes over eight obstacles: each round of eight moves them all.
        for (int i = 0; i < 20; ++i)
        {
            Stand(i % 8, BoxShape(along(random), across(random), size(random)));
            if (i % 8 == 7 || i == 19)
                Frame();
        }
        std::vector<CarveShape> standing;
        for (int k = 0; k < 8; ++k)
            standing.push_back(doubles.obstacles[k].carveShape);
        int cut = 0;
        for (int tile = 0; tile < 64; ++tile)
        {
            int status = -1;
            const std::vector<uint8_t> expected = ModelTile(surface, tile, standing, status);
            runs[run].push_back(LoadedBytes(surface, tile));
            if (status == kCarveTileRestore)
                EXPECT_TRUE(IsBaked(surface, tile)) << tile;
            else
            {
                ASSERT_EQ(status, kCarveTileCarved) << tile;
                EXPECT_EQ(runs[run].back(), expected) << tile;
                ++cut;
            }
        }
        EXPECT_GT(cut, 4);
        manager.RemoveNavMeshData(surface);
    }
    EXPECT_EQ(runs[0], runs[1]) << "the same tiles on one worker and on eight";
}

// Scripts change the data while a batch runs on the workers: each change first lets the jobs
// finish and their tiles in, so no job reads a blob or instance that goes (ASan watches).
TEST_F(Carving, DataAddedAndRemovedWhileTheJobsRunWaitsForThem)
{
    WorkerQueue queue(8);
    std::vector<int> xs;
    for (int x = 0; x < 32; ++x)
        xs.push_back(x);
    const int32_t first = manager.AddNavMeshData(assets.Make(xs));
    // Long walls over three tiles each, so that the batch is still running when the data changes.
    for (int k = 0; k < 8; ++k)
    {
        CarveShape wall = BoxShape(9.0f + 24.0f * float(k), 3.0f);
        wall.extents.x = 8.0f;
        wall.boundsMin = wall.center - wall.extents;
        wall.boundsMax = wall.center + wall.extents;
        Stand(k, wall);
    }
    manager.UpdateObstacles();
    manager.m_Carving->UpdateCarving();
    manager.m_Carving->ScheduleCarving();
    ASSERT_FALSE(manager.m_Carving->GetTileJobs().empty());
    // An addition while the jobs run: the batch goes in first, then the new data is carved.
    const int32_t second = manager.AddNavMeshDataTransformed(assets.Make(xs), Vector3f(0, 0, 12), Quaternionf::identity());
    ASSERT_NE(second, 0);
    EXPECT_TRUE(manager.m_Carving->GetTileJobs().empty());
    for (int k = 0; k < 8; ++k)
        for (int tile = 4 * k; tile < 4 * k + 3; ++tile)
        {
            EXPECT_NE(Loaded(first, tile), nullptr) << tile << " is cut, not lost";
            EXPECT_FALSE(IsBaked(first, tile)) << tile;
        }
    // A new batch, then the first data goes while it runs.
    for (int k = 0; k < 8; ++k)
        Stand(k, BoxShape(9.0f + 24.0f * float(k), 3.0f));
    manager.UpdateObstacles();
    manager.m_Carving->UpdateCarving();
    manager.m_Carving->ScheduleCarving();
    manager.RemoveNavMeshData(first);
    EXPECT_FALSE(manager.IsValidDataHandle(first));
    manager.Update();
    // The second data lies beyond the boxes' reach: its tiles stay baked.
    for (int tile = 0; tile < 32; ++tile)
        EXPECT_TRUE(IsBaked(second, tile)) << tile;
    manager.RemoveNavMeshData(second);
}

TEST_F(Carving, ATileWhoseNewBlobCannotBeStoredStaysAndIsCutAgainNextTime)
{
    const int32_t surface = manager.AddNavMeshData(assets.Make({0, 1}));
    Stand(0, BoxShape(3, 3));
    FailNextCarvedBlobForTests();
    Frame();
    EXPECT_TRUE(IsBaked(surface, 0)) << "the loaded tile is kept";
    ASSERT_EQ(manager.m_Carving->GetDirtyAreas().size(), 1u) << "its area waits for the next planning";
    Frame();
    EXPECT_FALSE(IsBaked(surface, 0));
    int status = -1;
    EXPECT_EQ(LoadedBytes(surface, 0), ModelTile(surface, 0, {BoxShape(3, 3)}, status));
}

TEST_F(Carving, ATileCutAwayWholeIsRemovedAndNotReplaced)
{
    const int32_t surface = manager.AddNavMeshData(assets.Make({0, 1}));
    CarveShape wide = BoxShape(3, 3);
    wide.extents = Vector3f(4, 1, 4);
    wide.boundsMin = wide.center - wide.extents;
    wide.boundsMax = wide.center + wide.extents;
    Stand(0, wide);
    Frame();
    EXPECT_EQ(manager.FindDataInstance(surface)->tileRefs[0], 0u);
    EXPECT_FALSE(IsBaked(surface, 1));
    manager.UnregisterObstacle(doubles.obstacles[0].managerIndex);
    Frame();
    EXPECT_TRUE(IsBaked(surface, 0)) << "given back when the obstacle goes";
    EXPECT_TRUE(IsBaked(surface, 1));
}

TEST_F(Carving, ThePlayersFrameStepsCarveThroughTheGlobalManager)
{
    NavigationManager* global = GetNavigationManager();
    ASSERT_NE(global, nullptr);
    test::ComponentCallsDouble frameDoubles;
    frameDoubles.manager = global;
    test::DataAssets frameAssets;
    const int32_t surface = global->AddNavMeshData(frameAssets.Make({0}));
    ASSERT_NE(surface, 0);
    test::ObstacleRecord& o = frameDoubles.obstacles[0];
    o.readout.carve = true;
    o.carveShape = BoxShape(3, 3);
    o.carveVersion = 1;
    global->RegisterObstacle(frameDoubles.ObstaclePointer(0), o.managerIndex);
    const dynamic_array<uint8_t>& baked = global->FindDataInstance(surface)->data->GetNavMeshTiles()[0].m_MeshData;
    NavigationObstacleUpdate(); // position 63: plan and start the jobs
    EXPECT_EQ(global->m_NavMesh->TileOfRef(global->FindDataInstance(surface)->tileRefs[0])->data, baked.data())
        << "nothing is swapped before the next navigation update";
    NavigationUpdate(); // position 57 of the next frame
    EXPECT_NE(global->m_NavMesh->TileOfRef(global->FindDataInstance(surface)->tileRefs[0])->data, baked.data());
    global->UnregisterObstacle(o.managerIndex);
    global->RemoveNavMeshData(surface);
    NavigationObstacleUpdate();
    NavigationUpdate();
}
TEST_F(Carving, ABuildThatRewritesTheTilesFirstLetsTheCarvingJobsFinish)
{
    NavigationManager* global = GetNavigationManager();
    ASSERT_NE(global, nullptr);
    test::ComponentCallsDouble frameDoubles;
    frameDoubles.manager = global;
    test::DataAssets frameAssets;
    NavMeshData* data = frameAssets.Make({0, 1});
    const int32_t surface = global->AddNavMeshData(data);
    test::ObstacleRecord& o = frameDoubles.obstacles[0];
    o.readout.carve = true;
    o.carveShape = BoxShape(3, 3);
    o.carveVersion = 1;
    global->RegisterObstacle(frameDoubles.ObstaclePointer(0), o.managerIndex);
    NavigationObstacleUpdate();
    ASSERT_EQ(global->m_Carving->GetTileJobs().size(), 1u) << "tile 0 is being cut on the workers";
    // The build frees tile 0's blob, which the job reads: the batch is applied first.
    dynamic_array<int32_t> removed(kMemTempAlloc), out(kMemTempAlloc);
    removed.push_back(0);
    dynamic_array<NavMeshTileData> added(kMemTempAlloc);
    data->UpdateTiles(removed, added, out);
    EXPECT_TRUE(global->m_Carving->GetTileJobs().empty());
    EXPECT_EQ(data->GetNavMeshTiles().size(), 1u);
    global->UnregisterObstacle(o.managerIndex);
    global->RemoveNavMeshData(surface);
    NavigationObstacleUpdate();
    NavigationUpdate();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
