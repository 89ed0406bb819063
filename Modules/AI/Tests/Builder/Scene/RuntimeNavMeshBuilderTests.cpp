// Run-time rebuilds of navigation data: the synchronous update, the asynchronous operations on
// the builder's own thread (superseded, cancelled, progress), the result in every loaded
// instance, and data or instances going while a build runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Modules/AI/Building/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/NavigationComponentCalls.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Manager/Tests/Support/NavMeshDataFixture.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshPath.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Blobs = std::vector<std::vector<uint8_t>>;

NavMeshBuildSource Box(const Vector3f& centre, const Vector3f& size)
{
    NavMeshBuildSource source;
    source.transform.SetTranslate(centre);
    source.size = size;
    source.shape = kNavMeshBuildShapeBox;
    return source;
}

// 8 m tiles (32 cells of 0.25); the box covers [0, 16] on x and z: a 2 x 2 tile grid at least.
NavMeshBuildSettings Settings()
{
    NavMeshBuildSettings settings;
    settings.manualCellSize = 1;
    settings.cellSize = 0.25f;
    settings.manualTileSize = 1;
    settings.tileSize = 32;
    return settings;
}
const AABB kBounds(Vector3f(8, 1, 8), Vector3f(8, 2, 8));

std::vector<NavMeshBuildSource> Floor() { return {Box(Vector3f(8, 0, 8), Vector3f(16, 0.2f, 16))}; }
std::vector<NavMeshBuildSource> FloorAndBox()
{
    std::vector<NavMeshBuildSource> sources = Floor();
    sources.push_back(Box(Vector3f(4, 0.5f, 4), Vector3f(2, 1, 2)));
    return sources;
}

Blobs TileBlobs(const NavMeshData& data)
{
    Blobs blobs;
    for (const NavMeshTileData& tile : data.GetNavMeshTiles())
        blobs.emplace_back(tile.m_MeshData.begin(), tile.m_MeshData.end());
    return blobs;
}

bool SameBox(const AABB& a, const AABB& b) { return a.GetCenter() == b.GetCenter() && a.GetExtent() == b.GetExtent(); }

class RuntimeBuilds : public testing::Test
{
protected:
    RuntimeBuilds() : builder(&manager)
    {
        s_Current = &builder;
        m_Previous = GetNavigationComponentCalls();
        m_Calls.ForgetBuildData = [](const NavMeshData* data) { s_Current->CancelBuilds(data); };
        SetNavigationComponentCalls(&m_Calls);
    }
    ~RuntimeBuilds() override { SetNavigationComponentCalls(m_Previous); }

    NavMeshBuildOperation* Async(NavMeshData* data, const std::vector<NavMeshBuildSource>& sources)
    {
        return UpdateNavMeshDataAsync(data, Settings(), sources.data(), sources.size(), kBounds, &builder);
    }
    // Frames until the operation is over (the builder thread and the tile jobs run meanwhile),
    // and one more: one cancelled before its job ran is done at once but completes there.
    void RunUntilDone(NavMeshBuildOperation* operation)
    {
        RunFrames(operation);
        builder.Update();
    }
    void RunFrames(NavMeshBuildOperation* operation)
    {
        for (int frame = 0; frame < 20000 && !operation->IsDone(); ++frame)
        {
            builder.Update();
            if (!operation->IsDone())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(operation->IsDone());
    }
    void Sync(NavMeshData* data, const std::vector<NavMeshBuildSource>& sources)
    {
        EXPECT_TRUE(UpdateNavMeshData(data, Settings(), sources.data(), sources.size(), kBounds, &manager));
    }

    static inline RuntimeNavMeshBuilder* s_Current = nullptr;
    NavigationManager manager;
    RuntimeNavMeshBuilder builder;
    test::DataAssets assets;
    NavigationComponentCalls m_Calls;
    const NavigationComponentCalls* m_Previous = nullptr;
};

TEST_F(RuntimeBuilds, ASynchronousBuildReachesEveryInstanceAndARepeatChangesNothing)
{
    NavMeshData* data = assets.Make();
    const int32_t here = manager.AddNavMeshData(data);
    const int32_t there = manager.AddNavMeshDataTransformed(data, Vector3f(100, 0, 0), Quaternionf::identity());
    ASSERT_NE(here, 0);
    ASSERT_NE(there, 0);
    Sync(data, Floor());
    const Blobs built = TileBlobs(*data);
    ASSERT_GE(built.size(), 4u);
    size_t nonEmpty = 0;
    for (const std::vector<uint8_t>& blob : built)
        nonEmpty += blob.empty() ? 0 : 1;
    EXPECT_EQ(nonEmpty, built.size());
    EXPECT_TRUE(SameBox(data->GetSourceBounds(), kBounds));
    EXPECT_EQ(data->GetNavMeshBuildSettings().tileSize, 32);
    EXPECT_EQ(data->GetNavMeshBuildSettings().cellSize, 0.25f);

    // Both placements answer a path from one corner tile to the opposite one.
    PathFilter filter;
    for (const Vector3f offset : {Vector3f(0, 0, 0), Vector3f(100, 0, 0)})
    {
        NavMeshPath path;
        const int32_t polygons =
            manager.CalculatePolygonPath(path, offset + Vector3f(1.5f, 0.1f, 1.5f), offset + Vector3f(14.5f, 0.1f, 14.5f), filter);
        EXPECT_GE(polygons, 2) << offset.x;
        EXPECT_EQ(int(path.status), 0) << offset.x;
    }

    // The same sources again: no tile changed, so the data is left as it is, bounds included.
    const AABB marker(Vector3f(-5, -5, -5), Vector3f(1, 1, 1));
    data->SetSourceBounds(marker);
    const uint8_t* firstBlob = data->GetNavMeshTiles()[0].m_MeshData.data();
    Sync(data, Floor());
    EXPECT_EQ(TileBlobs(*data), built);
    EXPECT_EQ(data->GetNavMeshTiles()[0].m_MeshData.data(), firstBlob);
    EXPECT_TRUE(SameBox(data->GetSourceBounds(), marker));

    // A box on the floor changes some tiles only; both instances still find their path.
    Sync(data, FloorAndBox());
    EXPECT_NE(TileBlobs(*data), built);
    EXPECT_TRUE(SameBox(data->GetSourceBounds(), kBounds));
    for (const Vector3f offset : {Vector3f(0, 0, 0), Vector3f(100, 0, 0)})
    {
        NavMeshPath path;
        EXPECT_GE(manager.CalculatePolygonPath(path, offset + Vector3f(14.5f, 0.1f, 1.5f), offset + Vector3f(14.5f, 0.1f, 14.5f), filter),
                  1);
        EXPECT_EQ(int(path.status), 0) << offset.x;
    }
}

TEST_F(RuntimeBuilds, WithoutDataTheCallsLogAndGiveANeutralResult)
{
    test::LogCapture capture;
    const std::vector<NavMeshBuildSource> sources = Floor();
    EXPECT_FALSE(UpdateNavMeshData(nullptr, Settings(), sources.data(), sources.size(), kBounds, &manager));
    NavMeshBuildOperation* operation = Async(nullptr, sources);
    ASSERT_NE(operation, nullptr);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(operation->GetReferenceCount(), 2); // the builder's until its completion step
    builder.Update();
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    EXPECT_EQ(builder.GetWorkerQueue(), nullptr);
    EXPECT_EQ(capture.Messages().size(), 2u);
    operation->Release();
}

TEST_F(RuntimeBuilds, TheSecondBuildOfOneFrameSupersedesTheFirst)
{
    EXPECT_EQ(builder.GetWorkerQueue(), nullptr); // made on first use only
    NavMeshData* data = assets.Make();
    const AABB marker(Vector3f(-5, -5, -5), Vector3f(1, 1, 1));
    data->SetSourceBounds(marker);
    NavMeshBuildOperation* first = Async(data, Floor());
    NavMeshBuildOperation* second = Async(data, {}); // nothing to build: changes nothing either
    RunUntilDone(first);
    RunUntilDone(second);
    EXPECT_TRUE(data->GetNavMeshTiles().empty());
    EXPECT_TRUE(SameBox(data->GetSourceBounds(), marker));
    EXPECT_EQ(first->GetReferenceCount(), 1);
    EXPECT_EQ(second->GetReferenceCount(), 1);
    first->Release();
    second->Release();

    // Superseded by a build that has work: the second's tiles arrive, as the synchronous build's.
    NavMeshData* reference = assets.Make();
    Sync(reference, FloorAndBox());
    first = Async(data, {});
    second = Async(data, FloorAndBox());
    RunUntilDone(second);
    RunUntilDone(first);
    EXPECT_EQ(TileBlobs(*data), TileBlobs(*reference));
    EXPECT_EQ(builder.GetPendingCount(), 0u);
    first->Release();
    second->Release();

    const JobWorkerQueue* queue = builder.GetWorkerQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_STREQ(queue->GetProfilerGroupName(), "NavMesh Builder");
    EXPECT_STREQ(queue->GetThreadName(), "Worker Thread");
    EXPECT_EQ(queue->GetWorkerCount(), 1);
    ASSERT_NE(queue->GetWorkerThread(0), nullptr);
    EXPECT_EQ(queue->GetWorkerThread(0)->GetPriority(), Thread::kBelowNormalPriority);
}

TEST_F(RuntimeBuilds, ACancelledBuildChangesNothingAndCompletesAtALaterUpdate)
{
    NavMeshData* data = assets.Make();
    Sync(data, Floor());
    const Blobs old = TileBlobs(*data);
    NavMeshBuildOperation* operation = Async(data, FloorAndBox());
    builder.CancelBuilds(data);
    EXPECT_FALSE(operation->IsDone() && operation->GetReferenceCount() == 1); // still the list's
    RunUntilDone(operation);
    EXPECT_EQ(TileBlobs(*data), old);
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    operation->Release();
}

TEST_F(RuntimeBuilds, ProgressIsZeroWithNothingToBuildUntilTheOperationIsOver)
{
    NavMeshData* data = assets.Make();
    NavMeshBuildOperation* operation = Async(data, {});
    EXPECT_EQ(operation->GetProgress(), 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(operation->GetProgress(), 0.0f); // prepared, no tile record: still 0
    RunUntilDone(operation);
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    operation->Release();
}

TEST_F(RuntimeBuilds, RemovingTheInstanceCancelsItsBuild)
{
    NavMeshData* data = assets.Make();
    const int32_t surface = manager.AddNavMeshData(data);
    Sync(data, Floor());
    const Blobs old = TileBlobs(*data);
    NavMeshBuildOperation* operation = Async(data, FloorAndBox());
    manager.RemoveNavMeshData(surface);
    RunUntilDone(operation);
    EXPECT_EQ(TileBlobs(*data), old);
    operation->Release();
}

// Builds that are cancelled, superseded or whose data goes at random frames: nothing is read after
// it is freed (the sanitizers watch) and every operation ends with only the caller's reference.
TEST_F(RuntimeBuilds, RandomCancelsAndDestroyedDataStaySafe)
{
    std::mt19937 random(474);
    std::vector<NavMeshData*> datas = {assets.Make(), assets.Make(), assets.Make()};
    std::vector<NavMeshBuildOperation*> operations;
    for (int step = 0; step < 200; ++step)
    {
        const size_t which = random() % datas.size();
        operations.push_back(Async(datas[which], (random() % 2) != 0 ? Floor() : FloorAndBox()));
        switch (random() % 5)
        {
            case 0: builder.CancelBuilds(datas[which]); break;
            case 1:
                // Going data leaves its builds first, as its pre-destroy hook does.
                builder.CancelBuilds(datas[which]);
                assets.Destroy(datas[which]);
                datas[which] = assets.Make();
                break;
            default: break;
        }
        builder.Update();
    }
    for (NavMeshBuildOperation* operation : operations)
    {
        RunUntilDone(operation);
        EXPECT_EQ(operation->GetReferenceCount(), 1);
        operation->Release();
    }
    EXPECT_EQ(builder.GetPendingCount(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The module's start made the player's builder; the navigation frame step reaches it through the
// component calls, which then complete a build whose data was never added anywhere.
TEST(RuntimeBuilderInThePlayer, TheModuleMakesTheBuilderAndTheFrameStepCompletesItsBuilds)
{
    RuntimeNavMeshBuilder* builder = GetRuntimeNavMeshBuilder();
    ASSERT_NE(builder, nullptr);
    NavigationComponentCalls calls;
    calls.UpdateBuildOperations = [] { GetRuntimeNavMeshBuilder()->Update(); };
    const NavigationComponentCalls* previous = GetNavigationComponentCalls();
    if (previous == nullptr || previous->UpdateBuildOperations == nullptr)
        SetNavigationComponentCalls(&calls); // a test double before this one took the module's record away
    test::DataAssets assets;
    NavMeshData* data = assets.Make();
    const std::vector<NavMeshBuildSource> sources = Floor();
    NavMeshBuildOperation* operation = UpdateNavMeshDataAsync(data, Settings(), sources.data(), sources.size(), kBounds);
    ASSERT_NE(GetNavigationManager(), nullptr);
    for (int frame = 0; frame < 20000 && operation->GetReferenceCount() > 1; ++frame)
    {
        GetNavigationManager()->Update();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    EXPECT_FALSE(data->GetNavMeshTiles().empty());
    EXPECT_TRUE(SameBox(data->GetSourceBounds(), kBounds));
    operation->Release();
    SetNavigationComponentCalls(previous);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
