// Destinations, the request queue and its one search slot, and the topology re-search, on
// floors of grid tiles of 1-unit quads.
#include <gtest/gtest.h>

#include <climits>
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

// Tiles of 6 × 6 one-unit quads at the given tile coordinates.
struct RequestFloor
{
    // The default tiles make a floor of 18 by 12 units, x 0 to 18 and z 0 to 12. The nodes
    // argument goes to InitQueries, so a test can pass a small number to make the search run out
    // of room.
    explicit RequestFloor(const std::vector<std::pair<int, int>>& tiles = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}},
                          int nodes = 4096)
    {
        for (const auto& [x, y] : tiles)
        {
            test::GridTileShape shape;
            shape.tileX = x;
            shape.tileY = y;
            shape.divisions = 6;
            EXPECT_NE(mesh.AddGrid(shape), 0u);
        }
        // The 4 is not a limit on agents: the ten-agent test adds ten on this floor and expects a
        // handle for each.
        EXPECT_TRUE(crowd.Init(4));
        EXPECT_TRUE(crowd.InitQueries(&mesh.mesh, nullptr, nodes));
        params.radius = 0.25f;
    }
    CrowdHandle Add(const Vector3f& position) { return crowd.AddAgent(position, 0xFFFFFFFFu, -1, params); }
    // The handle must belong to a live agent, because the pointer GetAgent returns is dereferenced
    // without a check.
    CrowdAgent& Agent(CrowdHandle handle) { return *crowd.GetAgent(handle); }
    Refs Path(CrowdHandle handle)
    {
        // The list is copied out of the corridor, so a caller can keep it and compare it after
        // later updates have replaced the path.
        const AgentCorridor& corridor = Agent(handle).corridor;
        return Refs(corridor.GetPath(), corridor.GetPath() + corridor.GetPathCount());
    }
    // The whole search on a query of its own, as the slot's result should be.
    Refs DirectSearch(CrowdHandle handle, const Vector3f& destination)
    {
        // A separate query leaves the crowd's own search state alone, so this can be called while
        // requests are waiting in the queue.
        NavMeshPathQuery query;
        query.Setup(&mesh.mesh, 4096);
        const QueryFilter& filter = *crowd.GetAgentFilter(handle);
        PolygonRef end = 0;
        Vector3f point;
        query.LocateNearestPolygon(destination, Vector3f(5, 3.75f, 5), filter, &end, &point);
        const CrowdAgent& agent = Agent(handle);
        // The search begins at the corridor's first polygon and position rather than at the point
        // the agent was added with, so it has the same start as the queued request, provided the
        // agent has not moved in between.
        query.BeginPathSearch(agent.corridor.GetFirstPolygon(), end, agent.corridor.GetPosition(), point, filter);
        query.StepPathSearch(INT_MAX, nullptr);
        int length = 0;
        query.EndPathSearch(length);
        // There is room for at least one polygon, so the buffer is never empty even if the search
        // ends with length 0; the count written by CopySearchPath then trims it.
        Refs refs(size_t(length > 0 ? length : 1));
        int count = 0;
        query.CopySearchPath(refs.data(), count, int(refs.size()));
        refs.resize(size_t(count));
        return refs;
    }

    // The crowd holds a pointer to this mesh. Members are destroyed in reverse order of
    // declaration, so the mesh has to stay declared before the crowd to outlive it.
    test::TestMesh mesh;
    CrowdSimulation crowd;
    CrowdAgentParams params;
};

TEST(PathSearchSlot, IdsBusySlotsAndUncollectedResults)
{
    RequestFloor floor;
    PathSearchSlot& slot = floor.crowd.GetPathSearch();
    const PathFilter filter;
    NavMeshPathQuery probe;
    probe.Setup(&floor.mesh.mesh, 64);
    PolygonRef a = 0, b = 0;
    Vector3f pa, pb;
    probe.LocateNearestPolygon(Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 1, 0.5f), filter, &a, &pa);
    probe.LocateNearestPolygon(Vector3f(3.5f, 0, 0.5f), Vector3f(0.5f, 1, 0.5f), filter, &b, &pb);
    // Starting the counter at -1 makes the next step land on 0. That value cannot be an id, since
    // Request returns it for a busy slot and requestId holds it when the slot is free.
    slot.nextRequestId = -1;
    EXPECT_EQ(slot.Request(a, b, pa, pb, filter), -1);
    EXPECT_EQ(slot.Request(a, b, pa, pb, filter), 0) << "busy";
    EXPECT_EQ(slot.GetStatus(-1), 0u) << "nothing starts before the update";
    // An id the slot does not hold reads as a failure, which differs from the 0 of a request that
    // is held but not yet started.
    EXPECT_EQ(slot.GetStatus(5), kNavMeshStatusFailure);
    int used = 0;
    slot.Update(1000, used);
    EXPECT_GT(used, 0);
    EXPECT_EQ(slot.GetStatus(-1), kNavMeshStatusSuccess);
    // The ends are the quads at x 0 and x 3 of the same row, so the path is quads 0, 1, 2 and 3.
    EXPECT_EQ(slot.GetPathCount(-1), 4);
    // Left unread: kept for two more checks, gone on the third.
    slot.Update(1000, used);
    slot.Update(1000, used);
    EXPECT_EQ(slot.GetStatus(-1), kNavMeshStatusSuccess);
    // This is the third update since the one that finished the search. It drops the result, so the
    // old id now fails and the slot is free for the next request.
    slot.Update(1000, used);
    EXPECT_EQ(slot.GetStatus(-1), kNavMeshStatusFailure);
    EXPECT_EQ(slot.requestId, 0);
    EXPECT_EQ(slot.Request(a, b, pa, pb, filter), 1) << "0 is skipped after -1";
    slot.Update(1000, used);
    PolygonRef out[8];
    int count = 0;
    Vector3f end;
    uint32_t version = 7;
    // Asking with the wrong id fails without using up the result, as the next call with id 1 still
    // gets it.
    EXPECT_EQ(slot.TakeResult(2, out, count, end, version, 8), kNavMeshStatusFailure);
    // The path has four polygons and the maximum is 3, so the far end is cut off and the copy
    // still begins at the start polygon.
    EXPECT_EQ(slot.TakeResult(1, out, count, end, version, 3), kNavMeshStatusSuccess);
    EXPECT_EQ(count, 3) << "at most the maximum";
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(version, floor.mesh.mesh.GetChangeCounter());
    EXPECT_EQ(slot.requestId, 0) << "taken results free the slot";
}

// Each sliced search must give the same path as one uninterrupted search, and the agents must
// finish in the order in which they asked.
TEST(CrowdPathRequests, TenAgentsAreServedInOrderWithinTheBudget)
{
    RequestFloor floor;
    std::vector<CrowdHandle> agents;
    for (int i = 0; i < 10; ++i)
    {
        // The z coordinate repeats after six agents, so agents 6 to 9 stand on the same spots as
        // agents 0 to 3, and requests from equal starts are covered too.
        agents.push_back(floor.Add(Vector3f(0.5f, 0, 0.5f + float(i % 6))));
        ASSERT_NE(agents.back(), 0u);
    }
    const Vector3f destination(17.5f, 0, 11.5f);
    for (CrowdHandle agent : agents)
        EXPECT_TRUE(floor.crowd.RequestMoveTarget(agent, destination));
    EXPECT_EQ(floor.crowd.GetPathRequestCount(), 10);
    std::vector<Refs> expected;
    // The expected paths are taken before the first update, while the corridors are still at their
    // starting polygons. Once a path is installed, its corridor no longer describes the state the
    // request was made in.
    for (CrowdHandle agent : agents)
        expected.push_back(floor.DirectSearch(agent, destination));
    floor.crowd.pathfindingIterationsPerFrame = 40;
    std::vector<int> served;
    bool headSpannedUpdates = false;
    // The cap of 400 updates ends the loop even if some agent is never served; the size check
    // after it then reports that.
    for (int update = 0; update < 400 && served.size() < agents.size(); ++update)
    {
        floor.crowd.ProcessPathRequests();
        for (size_t i = 0; i < agents.size(); ++i)
        {
            const CrowdAgent& agent = floor.Agent(agents[i]);
            const bool done = agent.requestState == kRequestNone && (agent.agentFlags & kAgentRequestPending) == 0;
            // Each agent is entered once, at the first update that finds it done. Agents that
            // finish in the same update are entered by index.
            if (done && std::find(served.begin(), served.end(), int(i)) == served.end())
                served.push_back(int(i));
            if (agent.requestState == kRequestSearching)
            {
                // The queue holds agent indices, not handles, hence the conversion. An agent stays
                // at the front for as long as its search runs.
                EXPECT_EQ(floor.crowd.GetPathRequestQueue()[0], int32_t(CrowdHandleIndex(agents[i]))) << "only the head searches";
                EXPECT_EQ(agent.corridor.GetPathCount(), 1) << "the agent holds its place while it waits";
                // Without this flag the two checks above could pass by never running, which would
                // happen if each search finished inside one update.
                headSpannedUpdates = true;
            }
        }
    }
    // This has to stop the test on failure, because the loop below indexes served up to 9.
    ASSERT_EQ(served.size(), agents.size());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(served[size_t(i)], i);
    EXPECT_TRUE(headSpannedUpdates) << "a search of this length takes several updates of 40";
    for (size_t i = 0; i < agents.size(); ++i)
    {
        const CrowdAgent& agent = floor.Agent(agents[i]);
        EXPECT_EQ(floor.Path(agents[i]), expected[i]) << "agent " << i;
        EXPECT_TRUE(agent.corridor.IsValid());
        EXPECT_FALSE(agent.corridor.IsPartial());
        EXPECT_FALSE(agent.corridor.IsStale());
        EXPECT_EQ(agent.corridor.GetLastPolygon(), agent.targetPolygon);
        EXPECT_NEAR(agent.corridor.GetTarget().x, destination.x, 1e-5f);
    }
}

TEST(CrowdPathRequests, AnIslandGivesAPartialPathEndingAtTheClosestPoint)
{
    // Row 0 and row 2, with nothing between them.
    RequestFloor floor({{0, 0}, {1, 0}, {0, 2}});
    const CrowdHandle agent = floor.Add(Vector3f(0.5f, 0, 0.5f));
    // The tiles at z 0 to 6 and z 12 to 18 leave a gap of six units. The destination lies on the
    // far side, in the quad at x 3, z 15.
    ASSERT_TRUE(floor.crowd.RequestMoveTarget(agent, Vector3f(3.5f, 0, 15.5f)));
    for (int update = 0; update < 50; ++update)
        floor.crowd.ProcessPathRequests();
    const CrowdAgent& a = floor.Agent(agent);
    ASSERT_EQ(a.requestState, kRequestNone);
    EXPECT_TRUE(a.corridor.IsValid());
    EXPECT_TRUE(a.corridor.IsPartial());
    // The corridor stops on the near side, so its last polygon differs from targetPolygon, whereas
    // a complete path ends on it.
    EXPECT_NE(a.corridor.GetLastPolygon(), a.targetPolygon);
    // The closest point of the last polygon reached: on the row-0 edge nearest the target.
    EXPECT_NEAR(a.corridor.GetTarget().z, 6.0f, 1e-5f);
    // The last quad's edge runs from x 3 to 4 at z 6, so the closest point keeps the destination's
    // own x.
    EXPECT_NEAR(a.corridor.GetTarget().x, 3.5f, 1e-5f);
}

TEST(CrowdPathRequests, StaleDeliveriesAndABudgetOfZero)
{
    {
        // A pool of 8 nodes runs out: the path comes with version 0.
        RequestFloor floor({{0, 0}, {1, 0}, {2, 0}}, 8);
        const CrowdHandle agent = floor.Add(Vector3f(0.5f, 0, 0.5f));
        // The shortest way crosses 17 quads along x and 5 along z, 23 with the first, which 8
        // nodes cannot hold.
        ASSERT_TRUE(floor.crowd.RequestMoveTarget(agent, Vector3f(17.5f, 0, 5.5f)));
        for (int update = 0; update < 20; ++update)
            floor.crowd.ProcessPathRequests();
        const CrowdAgent& a = floor.Agent(agent);
        EXPECT_EQ(a.requestState, kRequestNone);
        // The part that was found is still installed, so the agent gets a path to follow although
        // it is marked stale.
        EXPECT_GT(a.corridor.GetPathCount(), 1);
        EXPECT_EQ(a.corridor.GetMeshVersion(), 0u);
        EXPECT_TRUE(a.corridor.IsStale());
    }
    {
        // An area cost changed while the search runs makes its delivery stale.
        RequestFloor floor;
        // At 5 iterations an update, a search over 17 quads along x and 11 along z is still
        // running after the two updates below, so the cost change falls in the middle of it.
        floor.crowd.pathfindingIterationsPerFrame = 5;
        const CrowdHandle agent = floor.Add(Vector3f(0.5f, 0, 0.5f));
        ASSERT_TRUE(floor.crowd.RequestMoveTarget(agent, Vector3f(17.5f, 0, 11.5f)));
        floor.crowd.ProcessPathRequests();
        floor.crowd.ProcessPathRequests();
        ASSERT_EQ(floor.Agent(agent).requestState, kRequestSearching);
        floor.crowd.SetAgentAreaCost(agent, 0, 2.0f);
        for (int update = 0; update < 400 && floor.Agent(agent).requestState != kRequestNone; ++update)
            floor.crowd.ProcessPathRequests();
        EXPECT_GT(floor.Agent(agent).corridor.GetPathCount(), 1);
        EXPECT_TRUE(floor.Agent(agent).corridor.IsStale());
    }
    {
        RequestFloor floor;
        floor.crowd.pathfindingIterationsPerFrame = 0;
        const CrowdHandle agent = floor.Add(Vector3f(0.5f, 0, 0.5f));
        ASSERT_TRUE(floor.crowd.RequestMoveTarget(agent, Vector3f(17.5f, 0, 11.5f)));
        for (int update = 0; update < 50; ++update)
            floor.crowd.ProcessPathRequests();
        // The request still leaves the queue's waiting state and takes the slot; only the stepping
        // needs budget.
        EXPECT_EQ(floor.Agent(agent).requestState, kRequestSearching) << "no search advances";
        EXPECT_EQ(floor.Path(agent).size(), 1u);
    }
}

// The steps build on one another: the queue and the running search left by one block are the
// starting state of the next, so their order matters.
TEST(CrowdPathRequests, RequestRows)
{
    RequestFloor floor;
    const CrowdHandle a = floor.Add(Vector3f(0.5f, 0, 0.5f));
    const CrowdHandle b = floor.Add(Vector3f(1.5f, 0, 0.5f));
    // In the fresh one-polygon corridor's polygon: the target moves, no search.
    EXPECT_TRUE(floor.crowd.RequestMoveTarget(a, Vector3f(0.8f, 0, 0.3f)));
    EXPECT_EQ(floor.crowd.GetPathRequestCount(), 0);
    EXPECT_EQ(floor.Agent(a).corridor.GetTarget(), Vector3f(0.8f, 0, 0.3f));
    EXPECT_EQ(floor.Agent(a).state, kAgentWalking);
    // Two destinations before an update: one entry.
    EXPECT_TRUE(floor.crowd.RequestMoveTarget(a, Vector3f(9.5f, 0, 0.5f)));
    EXPECT_TRUE(floor.crowd.RequestMoveTarget(a, Vector3f(10.5f, 0, 0.5f)));
    EXPECT_EQ(floor.crowd.GetPathRequestCount(), 1);
    // This request waits behind the one of agent a, which gives the later re-queue something to
    // fall behind.
    EXPECT_TRUE(floor.crowd.RequestMoveTarget(b, Vector3f(4.5f, 0, 4.5f)));
    EXPECT_EQ(floor.crowd.GetPathRequestCount(), 2);
    // One iteration is enough to start the search for a but not to finish it, so the next requests
    // arrive while it is running.
    floor.crowd.pathfindingIterationsPerFrame = 1;
    floor.crowd.ProcessPathRequests();
    ASSERT_EQ(floor.Agent(a).requestState, kRequestSearching);
    const int32_t search = floor.crowd.GetActiveSearchId();
    // Another point of the same polygon keeps the search; another polygon re-queues at the tail.
    EXPECT_TRUE(floor.crowd.RequestMoveTarget(a, Vector3f(10.6f, 0, 0.6f)));
    EXPECT_EQ(floor.crowd.GetActiveSearchId(), search);
    // This point is in another tile, so the running search is dropped, the active id goes to 0 and
    // a loses its place at the front to b.
    EXPECT_TRUE(floor.crowd.RequestMoveTarget(a, Vector3f(12.5f, 0, 6.5f)));
    EXPECT_EQ(floor.crowd.GetActiveSearchId(), 0);
    ASSERT_EQ(floor.crowd.GetPathRequestCount(), 2);
    EXPECT_EQ(floor.crowd.GetPathRequestQueue()[0], int32_t(CrowdHandleIndex(b)));
    EXPECT_EQ(floor.crowd.GetPathRequestQueue()[1], int32_t(CrowdHandleIndex(a)));
    EXPECT_EQ(floor.Agent(a).requestState, kRequestQueued);

    // 100 radii off the mesh: false, but the destination is noted.
    const Vector3f far(0.5f, 0, -25.0f);
    // The flag is cleared by hand so that finding it set afterwards shows that the refused request
    // itself set it.
    floor.Agent(b).agentFlags = uint8_t(floor.Agent(b).agentFlags & ~kAgentHasDestination);
    EXPECT_FALSE(floor.crowd.RequestMoveTarget(b, far));
    EXPECT_EQ(floor.Agent(b).requestedTarget, far);
    EXPECT_NE(floor.Agent(b).agentFlags & kAgentHasDestination, 0);
    EXPECT_EQ(floor.Agent(b).targetPolygon, 0u);

    // Non-finite: false and nothing changes.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The capture has to exist before the calls below, since it is their messages that are looked
    // for.
    test::LogCapture log;
    EXPECT_FALSE(floor.crowd.RequestMoveTarget(b, Vector3f(nan, 0, 1)));
    EXPECT_FALSE(floor.crowd.RequestMoveTarget(b, Vector3f(1, 0, std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(log.Contains("must be finite"));
    EXPECT_EQ(floor.Agent(b).requestedTarget, far);
    const CrowdHandle gone = floor.Add(Vector3f(2.5f, 0, 2.5f));
    floor.crowd.RemoveAgent(gone);
    // The point (1, 0, 1) is on the floor, so the refusal comes from the handle and not from the
    // destination.
    EXPECT_FALSE(floor.crowd.RequestMoveTarget(gone, Vector3f(1, 0, 1))) << "a removed agent";
}

TEST(CrowdPathRequests, TheLongestWaitingWalkerIsReSearched)
{
    RequestFloor floor;
    std::vector<CrowdHandle> agents;
    for (int i = 0; i < 3; ++i)
        agents.push_back(floor.Add(Vector3f(0.5f, 0, 0.5f + float(i))));
    // A detour to the next quad along z: over along x, up, and back (the local search goes
    // straight there); the third agent has a two-polygon corridor.
    for (int i = 0; i < 3; ++i)
    {
        CrowdAgent& agent = floor.Agent(agents[size_t(i)]);
        const PolygonRef first = agent.corridor.GetFirstPolygon();
        // Polygon refs in a tile run along z first, six to a column, so adding 1 moves one quad
        // along z and adding 6 one quad along x. Both paths end at first + 1, where the target
        // passed to SetPath lies.
        const Refs longPath = {first, first + 6, first + 7, first + 1};
        const Refs shortPath = {first, first + 1};
        const Refs& path = i == 2 ? shortPath : longPath;
        agent.corridor.SetPath(Vector3f(0.5f, 0, 1.5f + float(i)), *floor.crowd.GetQuery(), path.data(), int(path.size()), false);
        agent.state = kAgentWalking;
    }
    floor.crowd.AgentAt(int32_t(CrowdHandleIndex(agents[0]))).topologyTimer = 0.2f;
    floor.crowd.AgentAt(int32_t(CrowdHandleIndex(agents[1]))).topologyTimer = 0.4f;
    // This is by far the longest wait, so if path length were not considered, this agent would be
    // picked ahead of the other two.
    floor.crowd.AgentAt(int32_t(CrowdHandleIndex(agents[2]))).topologyTimer = 5.0f;
    // The active list is gathered by hand here, before the optimization calls; its order also
    // settles ties between equal timers.
    floor.crowd.CollectActiveAgents();
    ASSERT_EQ(floor.crowd.GetActiveAgentCount(), 3);
    floor.crowd.UpdateTopologyOptimization(0.05f);
    EXPECT_FLOAT_EQ(floor.Agent(agents[0]).topologyTimer, 0.25f) << "0.45 is not above 0.5 either way";
    EXPECT_FLOAT_EQ(floor.Agent(agents[1]).topologyTimer, 0.45f);
    EXPECT_FLOAT_EQ(floor.Agent(agents[2]).topologyTimer, 5.0f) << "two polygons: never";
    // The timers reach 0.35 and 0.55. Only the second is above 0.5, so that agent is re-searched
    // and its timer returns to 0.
    floor.crowd.UpdateTopologyOptimization(0.1f);
    EXPECT_FLOAT_EQ(floor.Agent(agents[0]).topologyTimer, 0.35f);
    EXPECT_FLOAT_EQ(floor.Agent(agents[1]).topologyTimer, 0.0f) << "the largest above 0.5";
    const PolygonRef first = floor.Agent(agents[1]).corridor.GetFirstPolygon();
    EXPECT_EQ(floor.Path(agents[1]), (Refs{first, first + 1})) << "and its path was shortened";
    // The other walker has a detour of the same shape but was not chosen, so its four polygons
    // stay.
    EXPECT_EQ(floor.Path(agents[0]).size(), 4u);
    // Equal timers: the earlier agent in the list.
    {
        CrowdAgent& again = floor.Agent(agents[1]);
        const Refs detour = {first, first + 6, first + 7, first + 1};
        // The last call cut this corridor to two polygons, which would leave it out of the choice,
        // so it needs its detour back for a tie to happen.
        again.corridor.SetPath(Vector3f(0.5f, 0, 2.5f), *floor.crowd.GetQuery(), detour.data(), 4, false);
    }
    // With the step of 0.25 both timers come to exactly 1.0. These values have exact binary forms,
    // so rounding cannot break the tie.
    floor.Agent(agents[0]).topologyTimer = 0.75f;
    floor.Agent(agents[1]).topologyTimer = 0.75f;
    floor.crowd.UpdateTopologyOptimization(0.25f);
    EXPECT_FLOAT_EQ(floor.Agent(agents[0]).topologyTimer, 0.0f);
    // One agent is re-searched per call, so the one passed over keeps its whole wait.
    EXPECT_FLOAT_EQ(floor.Agent(agents[1]).topologyTimer, 1.0f);
}
} // namespace
} // namespace morix
