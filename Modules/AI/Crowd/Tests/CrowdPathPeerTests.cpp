// The paths the crowd's request queue installs beside Detour 1.5.1's findPath on the same tiles:
// a one-lane maze over three tiles (one way through, so ties cannot part the two searches) and an
// island tile the maze never reaches. Detour is given the start and end polygons itself.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Three tiles of 6 × 6 one-unit quads along x: rows z = 0, 2 and 4 open, row 1 open only at
// x = 17, row 3 only at x = 0, row 5 closed; and one more tile at tile x 4, away from the rest.
struct MazeWorld
{
    MazeWorld()
    {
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
        detour = std::make_unique<DetourGridQuery>(shapes, 0.5f, true, 4096);
        for (const GridTileShape& shape : shapes)
            bases[{shape.tileX, shape.tileY}] = mesh.AddGrid(shape);
        EXPECT_TRUE(crowd.Init(16));
        EXPECT_TRUE(crowd.InitQueries(&mesh.mesh, nullptr, 4096));
        params.radius = 0.25f;
    }
    std::vector<int> Triple(PolygonRef ref) const
    {
        const NavMeshTile* tile = mesh.mesh.TileOfRef(ref);
        return {tile->header->tileX, tile->header->tileY, int(GetRefPolygonIndex(ref))};
    }
    std::vector<PolygonRef> Refs(const std::vector<int>& triples) const
    {
        std::vector<PolygonRef> refs;
        for (size_t k = 0; k + 2 < triples.size(); k += 3)
            refs.push_back(bases.at({triples[k], triples[k + 1]}) | PolygonRef(triples[k + 2]));
        return refs;
    }

    std::vector<GridTileShape> shapes;
    std::unique_ptr<DetourGridQuery> detour;
    std::map<std::pair<int, int>, PolygonRef> bases;
    TestMesh mesh;
    CrowdSimulation crowd;
    CrowdAgentParams params;
};

struct MazeCase
{
    Vector3f start;
    Vector3f destination;
    bool reachable;
    size_t polygons; // the count of quads along the one lane, counted by hand
};

TEST(CrowdPathRequestsPeer, InstalledPathsEqualDetourFindPathThroughAOneLaneMaze)
{
    MazeWorld world;
    const MazeCase cases[] = {
        {{0.5f, 0, 0.5f}, {0.5f, 0, 4.5f}, true, 18 + 1 + 18 + 1 + 1},   // the whole lane
        {{17.5f, 0, 4.5f}, {3.5f, 0, 0.5f}, true, 18 + 1 + 18 + 1 + 15}, // against the lane's order
        {{6.5f, 0, 0.5f}, {11.5f, 0, 0.5f}, true, 6},                    // along one row, over a tile border
        {{5.5f, 0, 2.5f}, {12.5f, 0, 0.5f}, true, 13 + 1 + 6},           // round the bend at x 17
        {{2.5f, 0, 4.5f}, {2.5f, 0, 4.5f}, true, 1},                     // already there
        {{0.5f, 0, 0.5f}, {27.5f, 0, 2.5f}, false, 18 + 1 + 1},          // the island: to the lane's quad nearest it
    };
    std::vector<CrowdHandle> agents;
    for (const MazeCase& c : cases)
    {
        agents.push_back(world.crowd.AddAgent(c.start, 0xFFFFFFFFu, -1, world.params));
        ASSERT_NE(agents.back(), 0u);
        ASSERT_TRUE(world.crowd.RequestMoveTarget(agents.back(), c.destination));
    }
    world.crowd.pathfindingIterationsPerFrame = 25; // the long searches span updates
    for (int update = 0; update < 1000 && world.crowd.GetPathRequestCount() > 0; ++update)
        world.crowd.ProcessPathRequests();
    ASSERT_EQ(world.crowd.GetPathRequestCount(), 0);

    for (size_t i = 0; i < agents.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "case " << i);
        const CrowdAgent& agent = *world.crowd.GetAgent(agents[i]);
        ASSERT_EQ(agent.requestState, kRequestNone);
        const PolygonRef start = agent.corridor.GetFirstPolygon();
        // targetPolygon stays 0 when the target only moved within the corridor's last polygon.
        const PolygonRef end = agent.targetPolygon != 0 ? agent.targetPolygon : agent.corridor.GetLastPolygon();
        ASSERT_NE(start, 0u);
        ASSERT_NE(end, 0u);
        const std::vector<int> s = world.Triple(start), e = world.Triple(end);
        const Vector3f from = agent.corridor.GetPosition(), to = cases[i].destination; // on the floor already
        const DetourGridQuery::PathAnswer answer = world.detour->FindPath(s[0], s[1], s[2], e[0], e[1], e[2], &from.x, &to.x);
        ASSERT_TRUE(answer.found);
        const std::vector<PolygonRef> expected = world.Refs(answer.corridor);
        const std::vector<PolygonRef> installed(agent.corridor.GetPath(), agent.corridor.GetPath() + agent.corridor.GetPathCount());
        EXPECT_EQ(installed, expected);
        EXPECT_EQ(installed.size(), cases[i].polygons);
        EXPECT_EQ(answer.partial, !cases[i].reachable);
        EXPECT_EQ(agent.corridor.IsPartial(), !cases[i].reachable);
        EXPECT_TRUE(agent.corridor.IsValid());
        EXPECT_FALSE(agent.corridor.IsStale());
        if (cases[i].reachable)
        {
            EXPECT_EQ(agent.corridor.GetLastPolygon(), end);
            EXPECT_NEAR(agent.corridor.GetTarget().x, cases[i].destination.x, 1e-5f);
            EXPECT_NEAR(agent.corridor.GetTarget().z, cases[i].destination.z, 1e-5f);
        }
        else
        {
            // Quad (17, 2), entered at (17.5, 2), is the lane's nearest to (27.5, 2.5); its
            // closest point to it is (18, 2.5).
            EXPECT_NEAR(agent.corridor.GetTarget().x, 18.0f, 1e-5f);
            EXPECT_NEAR(agent.corridor.GetTarget().z, 2.5f, 1e-5f);
        }
    }
}
} // namespace MORIX_TEST_LOCAL
