// Scripts ask the navigation mesh through the module's calls: the hit queries with and without
// filters equal the manager's answers and the closed forms on a flat floor, paths follow the
// costs the calls give (the project's, or at most 32 of the script's), corners keep to their
// array rules, and a path without its native path throws "(null)".
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Modules/AI/Bindings/AIBindingFunctions.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Manager/Tests/Support/NavMeshDataFixture.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshPath.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/Settings/NavMeshProjectSettings.h"
#include "Modules/AI/Tests/Bindings/ScriptCalls.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::QueryScript;
using test::ScriptArguments;

// One tile of 6 × 6 one-unit quads over x, z in [0, 6] at height 0; the quads of the row z in
// [2, 3] are area 3 (flags 8), the others area 0.
std::vector<uint8_t> FloorWithAnArea3Row()
{
    test::GridTileShape shape;
    shape.divisions = 6;
    test::TileBlobDescription description = test::MakeGridTile(shape);
    for (size_t p = 0; p < description.polygons.size(); ++p)
        if (p % 6 == 2)
        {
            description.polygons[p].area = 3;
            description.polygons[p].flags = 8;
        }
    return test::WriteTileBlob(description);
}

class ScriptQueries : public testing::Test
{
protected:
    void SetUp() override
    {
        manager = GetNavigationManager();
        ASSERT_NE(manager, nullptr);
        NavMeshData* data = assets.Make();
        data->GetNavMeshTiles().emplace_back();
        test::SetTileBytes(data->GetNavMeshTiles().back(), FloorWithAnArea3Row());
        surface = manager->AddNavMeshData(data);
        ASSERT_NE(surface, 0);
    }
    void TearDown() override
    {
        manager->RemoveNavMeshData(surface);
        if (longSurface != 0)
            manager->RemoveNavMeshData(longSurface);
        project.reset();
    }
    // Project settings of our own in the manager slot for the test's length.
    NavMeshProjectSettings& Project()
    {
        if (project == nullptr)
            project = std::make_unique<test::ScopedProjectSettings>();
        return **project;
    }
    // 17 tiles of 12 × 12 half-unit quads along x at z in [60, 66]: a path along them crosses
    // more than 200 polygons.
    void AddLongFloor()
    {
        NavMeshData* data = assets.Make();
        for (int x = 0; x < 17; ++x)
        {
            test::GridTileShape shape;
            shape.tileX = x;
            shape.tileY = 10;
            shape.divisions = 12;
            data->GetNavMeshTiles().emplace_back();
            test::SetTileBytes(data->GetNavMeshTiles().back(), test::WriteTileBlob(test::MakeGridTile(shape)));
        }
        longSurface = manager->AddNavMeshData(data);
        ASSERT_NE(longSurface, 0);
    }
    // The manager's own corners of a path with the filter.
    std::vector<Vector3f> NativeCorners(const Vector3f& source, const Vector3f& target, const PathFilter& filter, int* status = nullptr,
                                        int32_t* polygons = nullptr)
    {
        NavMeshPath path;
        const int32_t n = manager->CalculatePolygonPath(path, source, target, filter);
        std::vector<Vector3f> corners(size_t(n) + 2);
        corners.resize(size_t(manager->CalculatePathCorners(corners.data(), int32_t(corners.size()), path)));
        if (status != nullptr)
            *status = int(path.status);
        if (polygons != nullptr)
            *polygons = n;
        return corners;
    }

    test::ScopedScriptingManager scripting;
    test::DataAssets assets;
    NavigationManager* manager = nullptr;
    int32_t surface = 0;
    int32_t longSurface = 0;
    std::unique_ptr<test::ScopedProjectSettings> project;
};

PathFilter Filter(int32_t areaMask, int32_t agentTypeID)
{
    PathFilter filter;
    filter.includeMask = uint32_t(areaMask);
    filter.agentTypeID = agentTypeID;
    return filter;
}

TEST_F(ScriptQueries, SampledPositionsWithAndWithoutFilters)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* label;
        Vector3f point;
        float maxDistance;
        int32_t agentTypeID; // -2: the call without a filter
        int32_t mask;
        bool found;
        Vector3f position;
        float distance;
        uint32_t hitMask;
    };
    // 1.5 above the floor; the nearest area-3 point from there is 1.5 across and 1.5 down.
    const Row rows[] = {
        {"too far below", {2.5f, 1.5f, 0.5f}, 1.0f, -2, -1, false, {inf, inf, inf}, inf, 0},
        {"straight below", {2.5f, 1.5f, 0.5f}, 2.0f, -2, -1, true, {2.5f, 0.0f, 0.5f}, 1.5f, 1},
        {"no area admitted", {2.5f, 1.5f, 0.5f}, 2.0f, -2, 0, false, {inf, inf, inf}, inf, 0},
        {"area 3 out of reach", {2.5f, 1.5f, 0.5f}, 2.0f, -1, 8, false, {inf, inf, inf}, inf, 0},
        {"area 3 in reach", {2.5f, 1.5f, 0.5f}, 2.5f, -1, 8, true, {2.5f, 0.0f, 2.0f}, std::sqrt(4.5f), 8},
        {"every agent type", {2.5f, 1.5f, 0.5f}, 2.0f, -1, -1, true, {2.5f, 0.0f, 0.5f}, 1.5f, 1},
        {"an agent type without surfaces", {2.5f, 1.5f, 0.5f}, 2.0f, 7, -1, false, {inf, inf, inf}, inf, 0},
    };
    for (const Row& row : rows)
    {
        test::LogCapture log;
        ScriptArguments arguments;
        arguments.V(row.point).F(row.maxDistance);
        if (row.agentTypeID != -2)
            arguments.I(row.agentTypeID);
        arguments.I(row.mask);
        const test::ScriptHit script = test::ParseScriptHit(QueryScript(row.agentTypeID == -2 ? "Sample" : "SampleFilter", arguments));
        NavMeshQueryHit native{};
        const bool found =
            manager->SamplePosition(native, row.point, Filter(row.mask, row.agentTypeID == -2 ? -1 : row.agentTypeID), row.maxDistance);
        test::ExpectSameHit(script, found, native, row.label);
        EXPECT_EQ(script.found, row.found) << row.label;
        EXPECT_EQ(script.hit.hit, row.found ? 1 : 0) << row.label;
        if (row.found)
        {
            EXPECT_NEAR(Magnitude(script.hit.position - row.position), 0.0f, 1e-5f) << row.label;
            EXPECT_NEAR(script.hit.distance, row.distance, 1e-5f) << row.label;
        }
        else
        {
            EXPECT_EQ(script.hit.position, row.position) << row.label;
            EXPECT_EQ(script.hit.distance, row.distance) << row.label;
        }
        EXPECT_EQ(script.hit.mask, row.hitMask) << row.label;
        EXPECT_TRUE(log.Messages().empty()) << row.label; // the sampled position names no agent type
    }
}

TEST_F(ScriptQueries, RaycastsAndNearestEdgesWithAndWithoutFilters)
{
    struct Row
    {
        const char* label;
        const char* method; // Raycast, RaycastFilter, Edge, EdgeFilter
        Vector3f source;
        Vector3f target;
        int32_t agentTypeID;
        int32_t mask;
        bool result; // the call's answer: blocked, or an edge found
        Vector3f position;
        Vector3f normal;
        float distance;
        int messages; // "...agent type ID: 7 wasn't found"
    };
    const Row rows[] = {
        {"ends on the mesh", "Raycast", {0.5f, 0, 0.5f}, {3.5f, 0, 0.5f}, -1, -1, false, {3.5f, 0, 0.5f}, {0, 0, 0}, 3.0f, 0},
        {"against the border", "Raycast", {0.5f, 0, 0.5f}, {8.0f, 0, 0.5f}, -1, -1, true, {6.0f, 0, 0.5f}, {1, 0, 0}, 5.5f, 0},
        {"area 3 left out", "RaycastFilter", {0.5f, 0, 0.5f}, {0.5f, 0, 4.5f}, -1, 1, true, {0.5f, 0, 2.0f}, {0, 0, 1}, 1.5f, 0},
        {"area 3 admitted", "RaycastFilter", {0.5f, 0, 0.5f}, {0.5f, 0, 4.5f}, -1, -1, false, {0.5f, 0, 4.5f}, {0, 0, 0}, 4.0f, 0},
        {"agent type 7", "RaycastFilter", {0.5f, 0, 0.5f}, {3.5f, 0, 0.5f}, 7, -1, false, {}, {}, 0.0f, 1},
        {"nearest border", "Edge", {2.5f, 0, 0.5f}, {}, -1, -1, true, {2.5f, 0, 0.0f}, {0, 0, -1}, 0.5f, 0},
        {"area 3 as a wall", "EdgeFilter", {2.5f, 0, 1.6f}, {}, -1, 1, true, {2.5f, 0, 2.0f}, {0, 0, 1}, 0.4f, 0},
        {"edge for agent type 7", "EdgeFilter", {2.5f, 0, 1.6f}, {}, 7, -1, false, {}, {}, 0.0f, 1},
    };
    for (const Row& row : rows)
    {
        const std::string method = row.method;
        const bool raycast = method.rfind("Raycast", 0) == 0;
        const bool filtered = method.find("Filter") != std::string::npos;
        ScriptArguments arguments;
        arguments.V(row.source);
        if (raycast)
            arguments.V(row.target);
        if (filtered)
            arguments.I(row.agentTypeID);
        arguments.I(row.mask);
        test::LogCapture log;
        const test::ScriptHit script = test::ParseScriptHit(QueryScript(row.method, arguments));
        int named = 0;
        for (const std::string& message : log.Messages())
            named += message.find("NavMeshBuildSettings for agent type ID: 7 wasn't found") != std::string::npos ? 1 : 0;
        EXPECT_EQ(named, row.messages) << row.label;

        NavMeshQueryHit native{};
        const PathFilter filter = Filter(row.mask, filtered ? row.agentTypeID : -1);
        const bool found =
            raycast ? manager->Raycast(native, row.source, row.target, filter) : manager->FindClosestEdge(native, row.source, filter);
        test::ExpectSameHit(script, found, native, row.label);
        EXPECT_EQ(script.found, row.result) << row.label;
        if (row.messages != 0)
        {
            EXPECT_FALSE(std::isfinite(script.hit.distance)) << row.label; // no surface of that type: the failure record
            continue;
        }
        EXPECT_NEAR(Magnitude(script.hit.position - row.position), 0.0f, 1e-5f) << row.label;
        EXPECT_NEAR(script.hit.distance, row.distance, 1e-5f) << row.label;
        if (raycast)
        {
            EXPECT_EQ(script.hit.hit, row.result ? 1 : 0) << row.label;
            EXPECT_NEAR(std::fabs(Dot(script.hit.normal, row.normal)), Magnitude(row.normal), 1e-5f) << row.label;
        }
    }
}

TEST_F(ScriptQueries, PathsFollowTheCostsTheCallsGive)
{
    // Along the area-3 row, or around it through row 1 or 3 when area 3 costs 10.
    const Vector3f source(0.5f, 0.0f, 2.5f), target(5.5f, 0.0f, 2.5f);
    struct Row
    {
        const char* label;
        int costCount; // -1: the project's costs, area 3 set to area3Cost
        float area3Cost;
        size_t corners;
    };
    const Row rows[] = {
        {"project costs 1", -1, 1.0f, 2},      {"project cost 10", -1, 10.0f, 4}, {"3 costs leave area 3 at 1", 3, 10.0f, 2},
        {"4 costs reach area 3", 4, 10.0f, 4}, {"40 costs use 32", 40, 10.0f, 4}, {"40 costs of 1", 40, 1.0f, 2},
    };
    for (const Row& row : rows)
    {
        ScriptArguments arguments;
        arguments.V(source).V(target);
        PathFilter filter = Filter(-1, -1);
        test::ScriptPath script;
        if (row.costCount < 0)
        {
            Project().SetAreaCost(3, row.area3Cost);
            script = test::ParseScriptPath(QueryScript("Path", arguments.I(-1)));
            filter.areaCost[3] = row.area3Cost;
        }
        else
        {
            script = test::ParseScriptPath(QueryScript("PathCosts", arguments.I(row.costCount).F(row.area3Cost)));
            if (row.costCount > 3)
                filter.areaCost[3] = row.area3Cost;
        }
        int status = -1;
        const std::vector<Vector3f> native = NativeCorners(source, target, filter, &status);
        EXPECT_TRUE(script.found) << row.label;
        EXPECT_EQ(script.status, 0) << row.label;
        EXPECT_EQ(status, 0) << row.label;
        EXPECT_EQ(script.corners.size(), row.corners) << row.label;
        EXPECT_EQ(script.corners, native) << row.label;
        ASSERT_FALSE(script.corners.empty()) << row.label;
        EXPECT_EQ(script.corners.front(), source) << row.label;
        EXPECT_EQ(script.corners.back(), target) << row.label;
        if (row.corners == 4) // round the row: the two corners lie on its edge z = 2 or z = 3
        {
            EXPECT_TRUE(script.corners[1].z == 2.0f || script.corners[1].z == 3.0f) << row.label;
        }
    }
}

TEST_F(ScriptQueries, CornerArraysOfOneNullNewAndClearedPaths)
{
    ScriptArguments arguments;
    arguments.V(Vector3f(0.5f, 0, 0.5f)).V(Vector3f(4.5f, 0, 0.5f));
    // Length 1 keeps its sentinel and gets 0; null gets 0; four get the two corners.
    EXPECT_EQ(QueryScript("CornersIntoOne", arguments), "0 7 8 9 0 2 0.5 0 0.5");
    // A new path: no corners, status 2, none into four; a computed one has 2, cleared 0, status 0.
    EXPECT_EQ(QueryScript("NewAndClearedPaths", arguments), "0 2 0 2 0 0");
}

TEST_F(ScriptQueries, CornersOfAPathOfMoreThan200PolygonsTakeTemporaryScratch)
{
    AddLongFloor();
    const Vector3f source(0.25f, 0.0f, 60.25f), target(101.75f, 0.0f, 60.25f);
    int status = -1;
    int32_t polygons = 0;
    const std::vector<Vector3f> native = NativeCorners(source, target, Filter(-1, -1), &status, &polygons);
    ASSERT_GE(polygons, 200);
    const int32_t before = GetCornerScratchAllocationsForTests();
    const test::ScriptPath script = test::ParseScriptPath(QueryScript("Path", ScriptArguments().V(source).V(target).I(-1)));
    EXPECT_EQ(GetCornerScratchAllocationsForTests(), before + 1); // 12 × 202 + 3 bytes pass the stack's 1,999
    EXPECT_EQ(script.status, 0);
    EXPECT_EQ(script.corners, native);
    EXPECT_EQ(script.corners.size(), 2u); // one straight lane

    // A short path keeps its scratch on the stack.
    QueryScript("Path", ScriptArguments().V(Vector3f(0.5f, 0, 0.5f)).V(Vector3f(4.5f, 0, 0.5f)).I(-1));
    EXPECT_EQ(GetCornerScratchAllocationsForTests(), before + 1);
}

TEST_F(ScriptQueries, APathWithoutItsNativePathThrowsNull)
{
    // Destroyed twice (a finalizer after a dispose) frees once; every call after throws "(null)".
    EXPECT_EQ(QueryScript("DestroyedPath"), "status:(null) path:(null) corners:(null) null");
}

TEST_F(ScriptQueries, TheCrowdSettingsAreClampedAsTheManagerStoresThem)
{
    EXPECT_EQ(QueryScript("CrowdSettings", ScriptArguments().F(-1.0f).I(-5)), "0 0");
    EXPECT_EQ(manager->GetAvoidancePredictionTime(), 0.0f);
    EXPECT_EQ(QueryScript("CrowdSettings", ScriptArguments().F(3.5f).I(250)), "3.5 250");
    EXPECT_EQ(manager->GetPathfindingIterationsPerFrame(), 250);
    manager->SetAvoidancePredictionTime(NavigationManager::kDefaultAvoidancePredictionTime);
    manager->SetPathfindingIterationsPerFrame(NavigationManager::kDefaultPathfindingIterationsPerFrame);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
