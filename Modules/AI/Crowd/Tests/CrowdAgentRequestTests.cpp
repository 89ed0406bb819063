// Explicit paths, resets, moves, link completion and the read-outs of an agent, on one tile of
// 6 × 6 one-unit quads with walls made of left-out quads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace
{
using Refs = std::vector<PolygonRef>;

// Bit i * 6 + j stands for quad (i, j), with i along x and j along z, and both j0 and j1 are
// included. Quads(1, 0, 4) sets bits 6 to 10: a wall one unit thick that leaves just the quad at j
// = 5 to pass through.
uint64_t Quads(int i, int j0, int j1)
{
    uint64_t bits = 0;
    for (int j = j0; j <= j1; ++j)
        bits |= uint64_t(1) << (i * 6 + j);
    return bits;
}

struct AgentFloor
{
    // holes and secondFlag are masks as made by Quads. The checks are EXPECT_ because gtest's
    // fatal ASSERT_ forms can't be used in a constructor, so a failed setup is reported and the
    // test body still runs.
    explicit AgentFloor(uint64_t holes = 0, uint64_t secondFlag = 0)
    {
        test::GridTileShape shape;
        shape.divisions = 6;
        shape.holes = holes;
        shape.secondFlag = secondFlag;
        base = mesh.AddGrid(shape);
        EXPECT_NE(base, 0u);
        EXPECT_TRUE(crowd.Init(4));
        EXPECT_TRUE(crowd.InitQueries(&mesh.mesh, nullptr, 4096));
        params.radius = 0.25f;
    }
    // The ref of quad (i, j) when no quad before it is left out.
    PolygonRef Quad(int i, int j) const { return base | PolygonRef(i * 6 + j); }
    CrowdHandle Add(const Vector3f& position, uint32_t mask = 0xFFFFFFFFu) { return crowd.AddAgent(position, mask, -1, params); }
    CrowdAgent& Agent(CrowdHandle handle) { return *crowd.GetAgent(handle); }
    // Copies the polygons out, so a list taken before some calls can be compared with the corridor
    // after them.
    Refs Path(CrowdHandle handle)
    {
        const AgentCorridor& corridor = Agent(handle).corridor;
        return Refs(corridor.GetPath(), corridor.GetPath() + corridor.GetPathCount());
    }
    // A path request may need several rounds to finish. The cap of 100 turns a request that never
    // ends into a failed check later on instead of a hang.
    void Serve()
    {
        for (int update = 0; update < 100 && crowd.GetPathRequestCount() > 0; ++update)
            crowd.ProcessPathRequests();
    }

    // The crowd is given this mesh's address in the constructor, so the mesh is declared first and
    // is destroyed after the crowd.
    test::TestMesh mesh;
    PolygonRef base = 0;
    CrowdSimulation crowd;
    CrowdAgentParams params;
};

// The rows share one agent and build on each other: a row that shows a path being dropped or kept
// first needs a longer path in place.
TEST(CrowdAgentRequests, ExplicitPathRows)
{
    AgentFloor floor(0, Quads(2, 3, 3)); // quad (2, 3) carries flag 2
    // Mask 1 has no bit in common with flag 2, so quad (2, 3) is closed to this agent.
    const CrowdHandle agent = floor.Add(Vector3f(1.5f, 0, 0.5f), 1u);
    ASSERT_EQ(floor.Agent(agent).corridor.GetFirstPolygon(), floor.Quad(1, 0));
    const Vector3f start(0.5f, 0, 0.5f), end(2.5f, 0, 0.5f);

    // The agent's polygon is in the path: the path from there on.
    const Refs through = {floor.Quad(0, 0), floor.Quad(1, 0), floor.Quad(2, 0)};
    floor.crowd.SetAgentPath(agent, start, end, through.data(), 3, false);
    EXPECT_EQ(floor.Path(agent), (Refs{floor.Quad(1, 0), floor.Quad(2, 0)}));
    EXPECT_EQ(floor.Agent(agent).state, kAgentWalking);
    EXPECT_EQ(floor.Agent(agent).requestedTarget, end);
    // Quads (1, 0) and (2, 0) lie in one straight row, so there is no bend and the one corner is
    // the end itself.
    EXPECT_EQ(floor.Agent(agent).cornerCount, 1);
    EXPECT_TRUE(floor.crowd.HasPath(agent));

    // Not in the path: rooted at its start and walked back to the agent.
    const Refs ahead = {floor.Quad(2, 0), floor.Quad(3, 0)};
    floor.crowd.SetAgentPath(agent, Vector3f(2.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), ahead.data(), 2, true);
    EXPECT_EQ(floor.Path(agent), (Refs{floor.Quad(1, 0), floor.Quad(2, 0), floor.Quad(3, 0)}));
    EXPECT_TRUE(floor.Agent(agent).corridor.IsPartial());
    // The start passed in was x = 2.5, but the agent stands at 1.5, and the corridor has to begin
    // where the agent is.
    EXPECT_NEAR(floor.Agent(agent).corridor.GetPosition().x, 1.5f, 1e-5f);

    // Through a polygon the mask excludes: refused whole.
    const Refs excluded = {floor.Quad(1, 0), floor.Quad(2, 0), floor.Quad(2, 1), floor.Quad(2, 2), floor.Quad(2, 3)};
    floor.crowd.SetAgentPath(agent, start, Vector3f(2.5f, 0, 3.5f), excluded.data(), 5, false);
    // The first four polygons are allowed, yet no part of the path is kept: the corridor falls
    // back to the polygon under the agent and is marked invalid.
    EXPECT_EQ(floor.Path(agent), Refs{floor.Quad(1, 0)});
    EXPECT_FALSE(floor.Agent(agent).corridor.IsValid());
    EXPECT_EQ(floor.Agent(agent).state, kAgentIdle);
    EXPECT_FALSE(floor.crowd.HasPath(agent));

    // Empty: idle at its position.
    floor.crowd.SetAgentPath(agent, start, end, through.data(), 3, false);
    // A null pointer is accepted together with a count of 0; with a count of 2, as further down,
    // it is bad input.
    floor.crowd.SetAgentPath(agent, start, end, nullptr, 0, false);
    EXPECT_EQ(floor.Path(agent), Refs{floor.Quad(1, 0)});
    EXPECT_EQ(floor.Agent(agent).state, kAgentIdle);
    EXPECT_EQ(floor.Agent(agent).corridor.GetPosition(), floor.Agent(agent).position);

    // Bad input changes nothing.
    floor.crowd.SetAgentPath(agent, start, end, through.data(), 3, false);
    // The two-quad path set just before makes an unwanted reset visible, since clearing would
    // leave one quad.
    const Refs before = floor.Path(agent);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    floor.crowd.SetAgentPath(agent, start, end, through.data(), -1, false);
    floor.crowd.SetAgentPath(agent, start, end, nullptr, 2, false);
    {
        test::LogCapture log;
        floor.crowd.SetAgentPath(agent, start, Vector3f(nan, 0, 0), through.data(), 3, false);
        EXPECT_TRUE(log.Contains("finite"));
    }
    floor.crowd.MoveAgent(agent, Vector3f(nan, 0, 0));
    // One infinite component, here y, is enough for the move to be refused, on the worker variant
    // too.
    floor.crowd.MoveAgentOnWorker(agent, 3, Vector3f(0, std::numeric_limits<float>::infinity(), 0));
    EXPECT_EQ(floor.Path(agent), before);
    EXPECT_EQ(floor.Agent(agent).position, Vector3f(1.5f, 0, 0.5f));
}

TEST(CrowdAgentRequests, ResetsMovesAndLinks)
{
    AgentFloor floor;
    const CrowdHandle agent = floor.Add(Vector3f(0.5f, 0, 0.5f));
    ASSERT_TRUE(floor.crowd.RequestMoveTarget(agent, Vector3f(4.5f, 0, 4.5f)));
    floor.Serve();
    floor.crowd.SetAgentStopped(agent, true);
    floor.crowd.ResetAgentPath(agent);
    CrowdAgent& a = floor.Agent(agent);
    EXPECT_FALSE(floor.crowd.IsAgentStopped(agent));
    EXPECT_EQ(a.agentFlags & (kAgentHasDestination | kAgentRepathRequested), 0);
    EXPECT_EQ(a.state, kAgentIdle);
    EXPECT_EQ(floor.Path(agent), Refs{floor.Quad(0, 0)});
    EXPECT_EQ(a.requestedTarget, a.position);

    // A move along the surface: the position follows, an idle agent is re-rooted.
    floor.crowd.MoveAgent(agent, Vector3f(2.5f, 0, 0.5f));
    EXPECT_NEAR(a.position.x, 2.5f, 1e-5f);
    // One call crosses from quad (0, 0) to (2, 0), and the idle agent's corridor becomes just the
    // quad it lands on, without the one it passed.
    EXPECT_EQ(floor.Path(agent), Refs{floor.Quad(2, 0)});
    floor.crowd.MoveAgentOnWorker(agent, 5, Vector3f(2.5f, 0, 1.5f));
    EXPECT_NEAR(a.position.z, 1.5f, 1e-5f);
    EXPECT_EQ(floor.Path(agent), Refs{floor.Quad(2, 1)});

    // Off a link, completing one does nothing; on one it leaves the set and places at the end.
    const Vector3f before = a.position;
    floor.crowd.CompleteOffMeshLink(agent);
    EXPECT_EQ(a.position, before);
    EXPECT_EQ(a.state, kAgentIdle);
    OffMeshTraversal* traversal = floor.crowd.GetAgentTraversal(agent);
    ASSERT_NE(traversal, nullptr);
    const PolygonRef link = PolygonRef(1) << 63 | 5u; // any value stands for a link here
    // Sets up by hand what an agent on a link has: its traversal holds the link, the set counts
    // the link as taken and linkEnd says where the agent comes out. Completion must undo the first
    // two and use the third.
    floor.crowd.SetAgentTraversalLink(agent, link);
    floor.crowd.OccupyLink(link);
    traversal->linkEnd = Vector3f(4.5f, 0, 4.5f);
    a.state = kAgentOnOffMeshLink;
    EXPECT_TRUE(floor.crowd.IsLinkOccupied(link));
    EXPECT_TRUE(floor.crowd.HasPath(agent));
    EXPECT_EQ(floor.crowd.GetSteeringTarget(agent), Vector3f(4.5f, 0, 4.5f));
    EXPECT_EQ(floor.crowd.GetRemainingDistance(agent), std::numeric_limits<float>::infinity());
    floor.crowd.MoveAgent(agent, Vector3f(3, 0.5f, 3));
    EXPECT_EQ(a.position, Vector3f(3, 0.5f, 3)) << "on a link a move only sets the position";
    floor.crowd.CompleteOffMeshLink(agent);
    EXPECT_FALSE(floor.crowd.IsLinkOccupied(link));
    EXPECT_EQ(traversal->link, 0u);
    EXPECT_EQ(a.state, kAgentWalking);
    EXPECT_EQ(a.position, Vector3f(4.5f, 0, 4.5f));
}

TEST(CrowdAgentRequests, ReadOuts)
{
    // A wall along x = 1..2 from z = 0 to 5: the way from (0.5, 0.5) to (2.5, 0.5) bends at
    // (1, 5) and (2, 5).
    AgentFloor floor(Quads(1, 0, 4));
    const CrowdHandle agent = floor.Add(Vector3f(0.5f, 0, 0.5f));
    EXPECT_EQ(floor.crowd.GetAgentUpVector(agent), Vector3f(0, 1, 0));
    // Handle 0 names no agent, and the read-outs answer it with fixed defaults: up along y,
    // distance 0 and the zero point.
    EXPECT_EQ(floor.crowd.GetAgentUpVector(0), Vector3f(0, 1, 0));
    EXPECT_EQ(floor.crowd.GetRemainingDistance(0), 0.0f);
    EXPECT_EQ(floor.crowd.GetDestination(0), Vector3f::zero);
    const Vector3f destination(2.5f, 0, 0.5f);
    ASSERT_TRUE(floor.crowd.RequestMoveTarget(agent, destination));
    EXPECT_EQ(floor.crowd.GetDestination(agent), destination) << "the placed point while pending";
    floor.Serve();
    EXPECT_EQ(floor.crowd.GetDestination(agent), floor.Agent(agent).corridor.GetTarget());
    // The raw straight path (start, two bends, end) fills four corners exactly; the end keeps
    // its flag.
    Vector3f corners[kAgentMaxCorners];
    uint8_t flags[kAgentMaxCorners];
    PolygonRef polygons[kAgentMaxCorners];
    int count = 0;
    floor.Agent(agent).corridor.FindCorners(corners, flags, polygons, count, kAgentMaxCorners, *floor.crowd.GetQuery());
    ASSERT_EQ(count, 3);
    EXPECT_EQ(corners[0], Vector3f(1, 0, 5));
    EXPECT_EQ(corners[1], Vector3f(2, 0, 5));
    EXPECT_EQ(flags[2], kAgentCornerEnd);
    // From (0.5, 0.5) to (1, 5) is sqrt(20.5) = 4.528, and the way down on the other side mirrors
    // it. With 1 across the wall's top the sum is 10.055.
    const double leg = std::sqrt(0.5 * 0.5 + 4.5 * 4.5);
    EXPECT_NEAR(floor.crowd.GetRemainingDistance(agent), float(2.0 * leg + 1.0), 1e-5f);
    EXPECT_EQ(floor.Agent(agent).cornerCount, 0) << "the read-out uses scratch corners";
    floor.Agent(agent).remainingDistance = 3.25f;
    EXPECT_EQ(floor.crowd.GetRemainingDistance(agent), 3.25f) << "a stored value wins";
    floor.Agent(agent).cornerCount = 1;
    floor.Agent(agent).cornerPositions[0] = Vector3f(1, 0, 5);
    EXPECT_EQ(floor.crowd.GetSteeringTarget(agent), Vector3f(1, 0, 5));

    // A second wall from z = 1 up at x = 3..4: more than four corners, the fourth is no end.
    AgentFloor comb(Quads(1, 0, 4) | Quads(3, 1, 5));
    const CrowdHandle walker = comb.Add(Vector3f(0.5f, 0, 0.5f));
    ASSERT_TRUE(comb.crowd.RequestMoveTarget(walker, Vector3f(5.5f, 0, 5.5f)));
    comb.Serve();
    ASSERT_GT(comb.Agent(walker).corridor.GetPathCount(), 8);
    // The bends are (1, 5), (2, 5), (3, 1) and (4, 1), so the end would be a fifth corner. With
    // the end out of reach the answer is infinity, not a sum that stops at the fourth corner.
    EXPECT_EQ(comb.crowd.GetRemainingDistance(walker), std::numeric_limits<float>::infinity());

    const Vector3f line[2] = {Vector3f(1, 0, 0), Vector3f(1, 2, 2)};
    const uint8_t ends[2] = {0, kAgentCornerEnd}, open[2] = {0, 0};
    // 1 along x, then sqrt(2 x 2 + 2 x 2) = 2.828 through y and z, 3.828 in all. The target (9, 9,
    // 9) must not count while there are corners.
    EXPECT_FLOAT_EQ(ComputeRemainingDistance(Vector3f(0, 0, 0), Vector3f(9, 9, 9), line, ends, 2), float(1.0 + std::sqrt(8.0)));
    EXPECT_EQ(ComputeRemainingDistance(Vector3f(0, 0, 0), Vector3f(9, 9, 9), line, open, 2), std::numeric_limits<float>::infinity());
    // Without corners the distance is the straight line to the target, height included: sqrt(3 x 3
    // + 4 x 4) = 5.
    EXPECT_FLOAT_EQ(ComputeRemainingDistance(Vector3f(0, 0, 0), Vector3f(0, 3, 4), line, ends, 0), 5.0f);
}
} // namespace
} // namespace morix
