// Scripts rebuild navigation data through the builder's internal calls: the synchronous update
// writes tiles at once, the asynchronous one over later frames with its completion event once;
// either way a path then crosses the tiles.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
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
class ScriptBuilds : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetNavigationManager(), nullptr);
        ASSERT_NE(GetRuntimeNavMeshBuilder(), nullptr);
        m_Calls.UpdateBuildOperations = [] { GetRuntimeNavMeshBuilder()->Update(); };
        m_Previous = GetNavigationComponentCalls();
        if (m_Previous == nullptr || m_Previous->UpdateBuildOperations == nullptr)
            SetNavigationComponentCalls(&m_Calls); // an earlier test's double took the module's record away
    }
    void TearDown() override
    {
        Script("Forget");
        for (int32_t surface : m_Added)
            GetNavigationManager()->RemoveNavMeshData(surface);
        SetNavigationComponentCalls(m_Previous);
    }
    std::string Script(const char* method, NavMeshData* data = nullptr)
    {
        std::vector<void*> arguments;
        if (data != nullptr)
            arguments.push_back(GetOrCreateManagedObject(data));
        return test::ResultText(test::CallScriptMethod(test::kAITestScriptsSlot, "", "NavMeshBuilderScripts", method, arguments));
    }
    NavMeshData* AddedData()
    {
        NavMeshData* data = assets.Make();
        m_Added.push_back(GetNavigationManager()->AddNavMeshData(data));
        EXPECT_NE(m_Added.back(), 0);
        return data;
    }
    // From one corner tile of the 2 x 2 grid to the opposite one: the status (0 complete) and
    // the polygon count.
    static std::pair<int, int32_t> CrossingPath()
    {
        NavMeshPath path;
        PathFilter filter;
        const int32_t polygons =
            GetNavigationManager()->CalculatePolygonPath(path, Vector3f(1.5f, 0.1f, 1.5f), Vector3f(14.5f, 0.1f, 14.5f), filter);
        return {int(path.status), polygons};
    }
    static void ExpectBuiltFromTheScript(const NavMeshData& data)
    {
        // The script's 8 m tiles (32 cells of 0.25) over [0, 16]: four tiles, and its box.
        EXPECT_EQ(data.GetNavMeshTiles().size(), 4u);
        EXPECT_EQ(data.GetNavMeshBuildSettings().tileSize, 32);
        EXPECT_EQ(data.GetNavMeshBuildSettings().cellSize, 0.25f);
        EXPECT_EQ(data.GetNavMeshBuildSettings().manualCellSize, 1);
        EXPECT_EQ(data.GetSourceBounds().GetCenter(), Vector3f(8, 1, 8));
        EXPECT_EQ(data.GetSourceBounds().GetExtent(), Vector3f(8, 2, 8));
    }

    // Frames until the script's operation is over (the builder thread and tile jobs run meanwhile).
    void RunUntilTheScriptsBuildIsDone()
    {
        for (int frame = 0; frame < 20000 && Script("AsyncState").rfind("done", 0) != 0; ++frame)
        {
            GetNavigationManager()->Update();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    test::ScopedScriptingManager scripting;
    test::DataAssets assets;
    NavigationComponentCalls m_Calls;
    const NavigationComponentCalls* m_Previous = nullptr;
    std::vector<int32_t> m_Added;
};

TEST_F(ScriptBuilds, TheScriptRecordsLieAsTheNativeOnes)
{
    const std::string expected =
        std::to_string(sizeof(NavMeshBuildSource)) + " " + std::to_string(sizeof(NavMeshBuildSettings)) + " " +
        std::to_string(offsetof(NavMeshBuildSource, size)) + " " + std::to_string(offsetof(NavMeshBuildSource, shape)) + " " +
        std::to_string(offsetof(NavMeshBuildSource, area)) + " " + std::to_string(offsetof(NavMeshBuildSource, sourceObjectID)) + " " +
        std::to_string(offsetof(NavMeshBuildSource, componentID)) + " " + std::to_string(offsetof(NavMeshBuildSettings, cellSize)) + " " +
        std::to_string(offsetof(NavMeshBuildSettings, tileSize)) + " " + std::to_string(offsetof(NavMeshBuildSettings, debug));
    EXPECT_EQ(expected, "92 56 64 76 80 84 88 36 44 52");
    EXPECT_EQ(Script("Layouts"), expected);
}

TEST_F(ScriptBuilds, ASynchronousUpdateFromAScriptBuildsTilesAPathCrosses)
{
    NavMeshData* data = AddedData();
    EXPECT_NE(CrossingPath().first, 0); // nothing to walk on yet
    EXPECT_EQ(Script("SyncBuild", data), "built");
    ExpectBuiltFromTheScript(*data);
    const std::pair<int, int32_t> path = CrossingPath();
    EXPECT_EQ(path.first, 0);
    EXPECT_GE(path.second, 2);
}

TEST_F(ScriptBuilds, AnAsynchronousUpdateCompletesOnALaterFrameWithItsEventOnce)
{
    NavMeshData* data = AddedData();
    EXPECT_EQ(Script("AsyncBuild", data), "started");
    EXPECT_TRUE(data->GetNavMeshTiles().empty()); // nothing applied before a frame completes it
    RunUntilTheScriptsBuildIsDone();
    EXPECT_EQ(Script("AsyncState"), "done 1 1.0");
    ExpectBuiltFromTheScript(*data);
    const std::pair<int, int32_t> path = CrossingPath();
    EXPECT_EQ(path.first, 0);
    EXPECT_GE(path.second, 2);
    // Later frames complete nothing again.
    GetNavigationManager()->Update();
    EXPECT_EQ(Script("AsyncState"), "done 1 1.0");
}
// A cancel from the script before any frame: the operation still completes once, at a later
// frame, and the data keeps its (empty) tiles and its old box.
TEST_F(ScriptBuilds, ACancelFromTheScriptCompletesTheBuildWithoutChangingTheData)
{
    NavMeshData* data = AddedData();
    const AABB before = data->GetSourceBounds();
    EXPECT_EQ(Script("AsyncBuild", data), "started");
    EXPECT_EQ(Script("Cancel", data), "cancelled");
    RunUntilTheScriptsBuildIsDone();
    GetNavigationManager()->Update();
    EXPECT_EQ(Script("AsyncState"), "done 1 1.0");
    EXPECT_TRUE(data->GetNavMeshTiles().empty());
    EXPECT_EQ(data->GetSourceBounds().GetCenter(), before.GetCenter());
    EXPECT_EQ(data->GetSourceBounds().GetExtent(), before.GetExtent());
    EXPECT_NE(CrossingPath().first, 0);
}
// Null data goes through to the builder: the update logs and refuses, the asynchronous one gives
// an operation over at once whose event has run once by the next frame, and nothing is built.
TEST_F(ScriptBuilds, WithoutDataTheScriptGetsALoggedNeutralResult)
{
    test::LogCapture capture;
    EXPECT_EQ(Script("SyncBuildWithoutData"), "refused");
    EXPECT_EQ(Script("AsyncBuildWithoutData"), "done at once");
    GetNavigationManager()->Update();
    EXPECT_EQ(Script("AsyncState"), "done 1 1.0");
    EXPECT_EQ(capture.Messages().size(), 2u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
