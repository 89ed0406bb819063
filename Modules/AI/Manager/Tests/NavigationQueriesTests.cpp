// The manager's queries on a loaded one-lane maze (the crowd peer's world, added as navigation
// data): polygon paths and corners equal to Detour 1.5.1's findPath and findStraightPath,
// raycasts equal to its raycast, the rows of the sampled position, the nearest edge, the agent
// type lookups, the paths left alone by bad input, the settings and non-finite input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Manager/Tests/Support/NavMeshDataFixture.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshPath.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GridTileShape;

// Three tiles of 6 × 6 one-unit quads along x: rows z = 0, 2 and 4 open, row 1 open only at
// x = 17, row 3 only at x = 0, row 5 closed; and an island tile at tile x 4.
std::vector<GridTileShape> MazeShapes()
{
    std::vector<GridTileShape> shapes;
    for (int x = 0; x < 3; ++x)
    {
        GridTileShape shape;
        shape.tileX = x;
        shape.divisions = 6;
        for (int i = 0; i < 6; ++i)
        {
            const int column = x * 6 + i;
            if (column != 17)
                shape.holes |= uint64_t(1) << (i * 6 + 1);
            if (column != 0)
                shape.holes |= uint64_t(1) << (i * 6 + 3);
            shape.holes |= uint64_t(1) << (i * 6 + 5);
        }
        shapes.push_back(shape);
    }
    GridTileShape island;
    island.tileX = 4;
    island.divisions = 6;
    shapes.push_back(island);
    return shapes;
}

class NavigationQueries : public testing::Test
{
protected:
    NavigationQueries() : shapes(MazeShapes()), detour(shapes, 0.5f, true, 4096)
    {
        data = assets.Make();
        for (const GridTileShape& shape : shapes)
        {
            data->GetNavMeshTiles().emplace_back();
            test::SetTileBytes(data->GetNavMeshTiles().back(), test::WriteTileBlob(test::MakeGridTile(shape)));
        }
        surface = manager.AddNavMeshData(data);
        filter.agentTypeID = -1;
    }
    std::vector<int> Triple(PolygonRef ref) const
    {
        const NavMeshTile* tile = manager.m_NavMesh->TileOfRef(ref);
        return {tile->header->tileX, tile->header->tileY, int(GetRefPolygonIndex(ref))};
    }
    std::vector<int> Triples(const NavMeshPath& path) const
    {
        std::vector<int> out;
        for (const PolygonRef ref : path.GetPolygons())
            for (int v : Triple(ref))
                out.push_back(v);
        return out;
    }

    std::vector<GridTileShape> shapes;
    test::DetourGridQuery detour;
    test::DataAssets assets;
    NavMeshData* data = nullptr;
    NavigationManager manager;
    int32_t surface = 0;
    PathFilter filter;
};

void ExpectFailureRecord(const NavMeshQueryHit& hit)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(hit.position, Vector3f(inf, inf, inf));
    EXPECT_EQ(hit.normal, Vector3f(0, 0, 0));
    EXPECT_EQ(hit.distance, inf);
    EXPECT_EQ(hit.mask, 0u);
    EXPECT_EQ(hit.hit, 0);
}

TEST_F(NavigationQueries, PathsAndCornersEqualDetourThroughTheOneLaneMaze)
{
    ASSERT_NE(surface, 0);
    struct Case
    {
        Vector3f start;
        Vector3f target;
        int status;
        size_t polygons; // counted by hand along the lane
    };
    const Case cases[] = {
        {{0.5f, 0, 0.5f}, {0.5f, 0, 4.5f}, 0, 18 + 1 + 18 + 1 + 1},
        {{17.5f, 0, 4.5f}, {3.5f, 0, 0.5f}, 0, 18 + 1 + 18 + 1 + 15},
        {{6.5f, 0, 0.5f}, {11.5f, 0, 0.5f}, 0, 6},
        {{5.5f, 0, 2.5f}, {12.5f, 0, 0.5f}, 0, 13 + 1 + 6},
        {{2.5f, 0, 4.5f}, {2.7f, 0, 4.2f}, 0, 1},
        {{0.5f, 0, 0.5f}, {27.5f, 0, 2.5f}, 1, 18 + 1 + 1}, // the island: partial
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "to " << c.target.x << " " << c.target.z);
        NavMeshPath path;
        const int32_t n = manager.CalculatePolygonPath(path, c.start, c.target, filter);
        ASSERT_EQ(size_t(n), c.polygons);
        EXPECT_EQ(int(path.status), c.status);
        EXPECT_EQ(path.stamp, manager.m_NavMesh->GetChangeCounter());
        // Detour from the same end polygons and snapped points: the same corridor, the same corners.
        const std::vector<int> s = Triple(path.GetPolygons()[0]);
        // A partial search ends where it got to; Detour is asked for the island's polygon.
        PolygonRef goal = 0;
        Vector3f goalPoint;
        manager.m_Query->LocateNearestPolygon(c.target, manager.m_DefaultQueryExtents, filter, &goal, &goalPoint);
        const std::vector<int> e = Triple(goal);
        const test::DetourGridQuery::PathAnswer answer =
            detour.FindPath(s[0], s[1], s[2], e[0], e[1], e[2], &path.startPosition.x, &goalPoint.x);
        ASSERT_TRUE(answer.found);
        EXPECT_EQ(Triples(path), answer.corridor);
        EXPECT_EQ(answer.partial, c.status == 1);
        if (c.status == 1)
        {
            // The last lane quad's point closest to the island's snapped target.
            EXPECT_NEAR(path.endPosition.x, 18.0f, 1e-5f);
            EXPECT_NEAR(path.endPosition.z, 2.5f, 1e-5f);
            continue;
        }
        Vector3f corners[256];
        const int32_t count = manager.CalculatePathCorners(corners, 256, path);
        ASSERT_EQ(size_t(count) * 3, answer.corners.size());
        for (int32_t k = 0; k < count; ++k)
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(corners[k][a], answer.corners[size_t(k) * 3 + size_t(a)], 1e-4f) << k;
        // A capacity past the stack scratch takes temporary memory and gives the same corners.
        std::vector<Vector3f> many(3000);
        ASSERT_EQ(manager.CalculatePathCorners(many.data(), 3000, path), count);
        for (int32_t k = 0; k < count; ++k)
            EXPECT_EQ(many[size_t(k)], corners[k]);
    }
}

TEST_F(NavigationQueries, RaycastsEqualDetourAndReportTheirMasks)
{
    struct Case
    {
        Vector3f start;
        Vector3f target;
        bool blocked;
    };
    const Case cases[] = {
        {{0.5f, 0, 0.5f}, {16.5f, 0, 0.7f}, false},   // along the lane, over tile borders
        {{0.5f, 0, 0.5f}, {4.5f, 0, 2.5f}, true},     // into the closed part of row 1
        {{17.5f, 0, 0.5f}, {17.5f, 0, 4.5f}, true},   // up through the opening into the wall of row 3
        {{3.2f, 0, 4.5f}, {3.2f, 0, 7.0f}, true},     // out of the mesh through the closed row
        {{6.5f, 0.3f, 0.5f}, {9.5f, 0, 0.5f}, false}, // from above the floor: distance from the source
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.start.x << " " << c.start.z);
        NavMeshQueryHit hit;
        EXPECT_EQ(manager.Raycast(hit, c.start, c.target, filter), c.blocked);
        EXPECT_EQ(hit.hit, c.blocked ? 1 : 0);
        PolygonRef start = 0;
        Vector3f startPoint;
        manager.m_Query->LocateNearestPolygon(c.start, manager.m_DefaultQueryExtents, filter, &start, &startPoint);
        const std::vector<int> s = Triple(start);
        const test::DetourGridQuery::SurfaceAnswer answer = detour.Raycast(s[0], s[1], s[2], &startPoint.x, &c.target.x, 0xFFFF);
        ASSERT_TRUE(answer.ok);
        const float t = answer.t;
        const Vector3f expected = startPoint * (1.0f - t) + c.target * t;
        EXPECT_NEAR(hit.position.x, expected.x, 1e-5f);
        EXPECT_NEAR(hit.position.z, expected.z, 1e-5f);
        EXPECT_NEAR(hit.position.y, 0.0f, 1e-5f); // moved onto the floor
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(hit.normal[a], answer.normal[a], 1e-5f);
        EXPECT_NEAR(hit.distance, Magnitude(hit.position - c.start), 1e-6f);
        // A wall of the mesh has nothing beyond it; a reached end gives the end polygon's flags.
        EXPECT_EQ(hit.mask, c.blocked ? 0u : 1u);
    }
}

TEST_F(NavigationQueries, SamplePositionAndTheNearestEdge)
{
    NavMeshQueryHit hit;
    // 1.5 above the floor: out of reach of a cube of 1, found with 2, straight below.
    EXPECT_FALSE(manager.SamplePosition(hit, Vector3f(2.5f, 1.5f, 0.5f), filter, 1.0f));
    ExpectFailureRecord(hit);
    ASSERT_TRUE(manager.SamplePosition(hit, Vector3f(2.5f, 1.5f, 0.5f), filter, 2.0f));
    EXPECT_NEAR(hit.distance, 1.5f, 1e-6f);
    EXPECT_EQ(hit.position, Vector3f(2.5f, 0.0f, 0.5f));
    EXPECT_EQ(hit.normal, Vector3f(0, 0, 0));
    EXPECT_EQ(hit.mask, 1u);
    EXPECT_EQ(hit.hit, 1);
    // 0.3 from the lane's outer border: the wall point below it, the normal towards the point.
    ASSERT_TRUE(manager.FindClosestEdge(hit, Vector3f(8.5f, 0.0f, 0.3f), filter));
    EXPECT_NEAR(hit.distance, 0.3f, 1e-5f);
    EXPECT_NEAR(hit.position.x, 8.5f, 1e-5f);
    EXPECT_NEAR(hit.position.z, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.normal.z, 1.0f, 1e-5f);
    EXPECT_EQ(hit.hit, 1);
    // Off the mesh: the failure record, nothing logged.
    test::LogCapture capture;
    EXPECT_FALSE(manager.FindClosestEdge(hit, Vector3f(8.5f, 0.0f, 50.0f), filter));
    ExpectFailureRecord(hit);
    EXPECT_TRUE(capture.Messages().empty());
}

// Detour's nearest point on a single-layer floor: of the polygons its box query finds, the point
// over one (getPolyHeight) or else the closest boundary point, whichever is nearest.
bool DetourNearest(const test::DetourGridQuery& detour, const Vector3f& point, float distance, Vector3f& nearest)
{
    const Vector3f box(distance, distance, distance);
    bool found = false;
    float best = 0.0f;
    for (const test::DetourPolygonKey& key : detour.QueryPolygons(&point.x, &box.x))
    {
        Vector3f candidate = point;
        float height = 0.0f;
        if (detour.GetPolyHeight(key.tileX, key.tileY, key.polygon, &point.x, &height))
            candidate.y = height;
        else if (!detour.ClosestPointOnPolyBoundary(key.tileX, key.tileY, key.polygon, &point.x, &candidate.x))
            continue;
        const float d = Magnitude(candidate - point);
        if (!found || d < best)
        {
            found = true;
            best = d;
            nearest = candidate;
        }
    }
    return found;
}

TEST_F(NavigationQueries, SampledPointsEqualTheNearestPointOfDetour)
{
    std::mt19937 random(458);
    std::uniform_real_distribution<float> x(-1.0f, 31.0f), z(-1.0f, 7.0f), y(-0.8f, 0.8f);
    const float distance = 0.9f;
    int found = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const Vector3f point(x(random), y(random), z(random));
        NavMeshQueryHit hit;
        const bool sampled = manager.SamplePosition(hit, point, filter, distance);
        Vector3f nearest;
        // A polygon in a corner of the cube may lie farther than the distance: no answer then.
        if (!DetourNearest(detour, point, distance, nearest) || Magnitude(nearest - point) > distance)
        {
            EXPECT_FALSE(sampled) << i;
            continue;
        }
        ASSERT_TRUE(sampled) << i;
        ++found;
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(hit.position[a], nearest[a], 1e-5f) << i;
        EXPECT_NEAR(hit.distance, Magnitude(nearest - point), 1e-5f) << i;
        EXPECT_EQ(hit.mask, 1u);
    }
    EXPECT_GT(found, 500);
}

TEST_F(NavigationQueries, AgentTypesWithoutSettingsAreNamedOnEveryCall)
{
    NavMeshQueryHit hit;
    {
        test::LogCapture capture;
        EXPECT_FALSE(manager.Raycast(hit, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), filter));
        EXPECT_TRUE(capture.Messages().empty());
        EXPECT_EQ(manager.GetQueryExtents(-1), manager.m_DefaultQueryExtents);
    }
    // A surface built for agent type 7, which the project does not know.
    NavMeshData* typeSeven = assets.Make();
    typeSeven->GetNavMeshTiles().emplace_back();
    test::SetTileBytes(typeSeven->GetNavMeshTiles()[0], test::GridBlob(6, 0, 7));
    NavMeshBuildSettings settings = typeSeven->GetNavMeshBuildSettings();
    settings.agentTypeID = 7;
    typeSeven->SetNavMeshBuildSettings(settings);
    ASSERT_NE(manager.AddNavMeshData(typeSeven), 0);
    PathFilter seven = filter;
    seven.agentTypeID = 7;
    test::LogCapture capture;
    // It still answers, with the default extents, on type 7's surfaces only.
    EXPECT_FALSE(manager.Raycast(hit, Vector3f(36.5f, 0, 0.5f), Vector3f(39.5f, 0, 0.5f), seven));
    EXPECT_EQ(hit.hit, 0);
    EXPECT_NEAR(hit.position.x, 39.5f, 1e-5f);
    EXPECT_FALSE(manager.Raycast(hit, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), seven));
    ExpectFailureRecord(hit);
    NavMeshPath path;
    EXPECT_EQ(manager.CalculatePolygonPath(path, Vector3f(36.5f, 0, 0.5f), Vector3f(38.5f, 0, 0.5f), seven), 1);
    const std::vector<std::string> expected(3, "NavMeshBuildSettings for agent type ID: 7 wasn't found");
    EXPECT_EQ(capture.Messages(), expected);
    // The cube of SamplePosition needs no lookup.
    EXPECT_TRUE(manager.SamplePosition(hit, Vector3f(36.5f, 0, 0.5f), seven, 1.0f));
    EXPECT_FALSE(manager.SamplePosition(hit, Vector3f(0.5f, 0, 0.5f), seven, 1.0f));
    EXPECT_EQ(capture.Messages(), expected);
}

TEST_F(NavigationQueries, BadInputLeavesThePathAsItWas)
{
    NavMeshPath path;
    ASSERT_EQ(manager.CalculatePolygonPath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(11.5f, 0, 0.5f), filter), 12);
    path.status = kNavMeshPathPartial; // a mark the failed calls must keep
    const uint32_t stamp = path.stamp;
    const std::vector<PolygonRef> polygons(path.GetPolygons().begin(), path.GetPolygons().end());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Vector3f bad[][2] = {
        {Vector3f(nan, 0, 0.5f), Vector3f(3.5f, 0, 0.5f)},
        {Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, inf, 0.5f)},
        {Vector3f(0.5f, 0, 0.5f), Vector3f(500.0f, 0, 500.0f)}, // far from any polygon
        {Vector3f(500.0f, 0, 500.0f), Vector3f(3.5f, 0, 0.5f)},
    };
    for (const auto& row : bad)
    {
        EXPECT_EQ(manager.CalculatePolygonPath(path, row[0], row[1], filter), 0);
        EXPECT_EQ(path.status, kNavMeshPathPartial);
        EXPECT_EQ(path.stamp, stamp);
        EXPECT_EQ(std::vector<PolygonRef>(path.GetPolygons().begin(), path.GetPolygons().end()), polygons);
        EXPECT_EQ(path.endPosition, Vector3f(11.5f, 0, 0.5f));
    }
    // Corners: a capacity below 2 (or negative) and a new path give 0.
    Vector3f corners[4];
    EXPECT_EQ(manager.CalculatePathCorners(corners, 1, path), 0);
    EXPECT_EQ(manager.CalculatePathCorners(corners, -3, path), 0);
    EXPECT_EQ(manager.CalculatePathCorners(corners, 4, NavMeshPath()), 0);
    EXPECT_EQ(manager.CalculatePathCorners(corners, 2, path), 2);
    // A reused path keeps its storage.
    const PolygonRef* storage = path.GetPolygons().data();
    EXPECT_EQ(manager.CalculatePolygonPath(path, Vector3f(6.5f, 0, 0.5f), Vector3f(11.5f, 0, 0.5f), filter), 6);
    EXPECT_EQ(path.GetPolygons().data(), storage);
    EXPECT_EQ(path.GetPolygons().capacity() % 32, 0u);
}

TEST_F(NavigationQueries, NonFiniteInputGivesTheFailureRecord)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    test::LogCapture capture;
    NavMeshQueryHit hit;
    EXPECT_FALSE(manager.Raycast(hit, Vector3f(nan, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), filter));
    ExpectFailureRecord(hit);
    EXPECT_FALSE(manager.Raycast(hit, Vector3f(0.5f, 0, 0.5f), Vector3f(inf, 0, 0.5f), filter));
    ExpectFailureRecord(hit);
    EXPECT_FALSE(manager.FindClosestEdge(hit, Vector3f(0.5f, -inf, 0.5f), filter));
    ExpectFailureRecord(hit);
    for (const float distance : {nan, -1.0f, inf})
    {
        EXPECT_FALSE(manager.SamplePosition(hit, Vector3f(0.5f, 0, 0.5f), filter, distance));
        ExpectFailureRecord(hit);
    }
    EXPECT_FALSE(manager.SamplePosition(hit, Vector3f(0.5f, nan, 0.5f), filter, 2.0f));
    ExpectFailureRecord(hit);
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(NavigationQueries, TheSettingsAreClampedCopiedIntoTheCrowdAndResetWithTheMesh)
{
    ASSERT_NE(manager.m_Crowd, nullptr);
    manager.SetPathfindingIterationsPerFrame(-5);
    manager.SetAvoidancePredictionTime(-1.0f);
    EXPECT_EQ(manager.GetPathfindingIterationsPerFrame(), 0);
    EXPECT_EQ(manager.GetAvoidancePredictionTime(), 0.0f);
    manager.SetAvoidancePredictionTime(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(manager.GetAvoidancePredictionTime(), 0.0f);
    manager.SetPathfindingIterationsPerFrame(37);
    manager.SetAvoidancePredictionTime(1.25f);
    EXPECT_EQ(manager.m_Crowd->pathfindingIterationsPerFrame, 37);
    EXPECT_EQ(manager.m_Crowd->avoidancePredictionTime, 1.25f);
    manager.RemoveNavMeshData(surface);
    ASSERT_FALSE(manager.HasNavMesh());
    EXPECT_EQ(manager.GetAvoidancePredictionTime(), 2.0f);
    EXPECT_EQ(manager.GetPathfindingIterationsPerFrame(), 100);
    // Without a mesh every query fails quietly.
    NavMeshQueryHit hit;
    EXPECT_FALSE(manager.SamplePosition(hit, Vector3f(0.5f, 0, 0.5f), filter, 2.0f));
    ExpectFailureRecord(hit);
    NavMeshPath path;
    EXPECT_EQ(manager.CalculatePolygonPath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), filter), 0);
    EXPECT_EQ(path.stamp, 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
