// The crowd update's job split (counts and consecutive ranges), the re-requests before the path
// passes, and results that do not depend on how many workers run the phases.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Modules/AI/Crowd/CrowdPipeline.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using test::GridTileShape;

// Checks the crowd update from three sides: the arithmetic that splits agents into jobs, the order
// in which one Update handles path requests, and results that must match under different worker
// counts. The split tests call their functions directly. The others build a PipelineFloor, which
// joins a tiled mesh to a crowd, write agent fields by hand and then call Update. RunScene plays
// one seeded scene for a given worker count and returns states, which the last test compares index
// by index. RunScene creates and destroys the job queue itself, so that test needs a program
// without one.
TEST(CrowdJobSplit, CountsFollowAgentsAndThreads)
{
    struct Row
    {
        int32_t agents;
        int32_t workers;
        int32_t jobs;
    };
    // threads = workers + 1; one job on one thread; else min((n - 1) / 10 + 1, 16, 4 threads).
    const Row rows[] = {{0, 0, 1},  {500, 0, 1}, {0, 4, 1},     {1, 4, 1},      {10, 4, 1},    {11, 7, 2},    {20, 1, 2},
                        {21, 1, 3}, {500, 1, 8}, {1000, 3, 16}, {1000, 15, 16}, {161, 15, 16}, {150, 15, 15}, {-5, 2, 1}};
    // 21 agents on 2 threads give 20 / 10 + 1 = 3 jobs, under both limits; 500 give 50 and are cut
    // to 4 * 2 = 8, and 161 on 16 threads give 17 and are cut to 16.
    for (const Row& row : rows)
        EXPECT_EQ(ComputeCrowdJobCount(row.agents, row.workers), row.jobs) << row.agents << " agents, " << row.workers << " workers";
}

// Each range gets count / jobs agents and the remainder is dealt out one each from the back. For 3
// agents in 4 ranges the share is 0 and the remainder 3, so the first range is empty and the other
// three hold one.
TEST(CrowdJobSplit, RangesAreConsecutiveWithTheLargerSharesLast)
{
    struct Row
    {
        int32_t agents;
        int32_t jobs;
        std::vector<int32_t> counts;
    };
    // 1000 / 16 is 62 with 8 left over, hence eight ranges of 62 and then eight of 63.
    std::vector<int32_t> thousand(8, 62);
    thousand.insert(thousand.end(), 8, 63);
    const Row rows[] = {{25, 3, {8, 8, 9}}, {11, 2, {5, 6}}, {1000, 16, thousand}, {7, 1, {7}}, {3, 4, {0, 1, 1, 1}}};
    for (const Row& row : rows)
    {
        std::vector<int32_t> active(size_t(row.agents));
        for (int32_t i = 0; i < row.agents; ++i)
            active[size_t(i)] = 3 * i;
        const CrowdAgentSet set{nullptr, nullptr, active.data(), row.agents};
        CrowdJobRange ranges[kCrowdMaxJobs] = {};
        PartitionCrowdJobs(set, ranges, row.jobs);
        // Walks the list as the ranges should: each must begin where the last one ended, and the
        // walk must finish one past the final agent, so none is skipped or handed out twice.
        const int32_t* next = active.data();
        for (int32_t j = 0; j < row.jobs; ++j)
        {
            EXPECT_EQ(ranges[j].count, row.counts[size_t(j)]) << row.agents << " in " << row.jobs << ", range " << j;
            EXPECT_EQ(ranges[j].first, next);
            next += ranges[j].count;
        }
        EXPECT_EQ(next, active.data() + row.agents);
    }
}

struct PipelineFloor
{
    PipelineFloor()
    {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
            {
                GridTileShape shape;
                shape.tileX = x;
                shape.tileY = y;
                shape.divisions = 3;
                shape.holes = (x + y) % 2 == 0 ? 0u : 1u << 4; // some middle quads out: walls
                EXPECT_NE(mesh.AddGrid(shape), 0u);
            }
        EXPECT_TRUE(crowd.Init(8));
        EXPECT_TRUE(crowd.InitQueries(&mesh.mesh, nullptr, 4096));
    }
    // Declared ahead of the crowd and so destroyed after it, because the crowd was given a pointer
    // to this mesh.
    test::TestMesh mesh;
    CrowdSimulation crowd;
};

// A re-plan flagged before the update is re-requested with the agent's handle before the path
// requests run (so the same update installs it), and the flag is clear afterwards.
TEST(CrowdPipelineOrder, RepathRequestsRunBeforeThePathPasses)
{
    PipelineFloor floor;
    CrowdAgentParams params;
    const CrowdHandle handle = floor.crowd.AddAgent(Vector3f(1, 0, 1), 0xFFFFFFFFu, -1, params);
    ASSERT_NE(handle, 0u);
    CrowdAgent& agent = *floor.crowd.GetAgent(handle);
    // Written straight into the record instead of through a move request, so the path found after
    // Update can only stem from the flag.
    agent.requestedTarget = Vector3f(16, 0, 16);
    agent.agentFlags = uint8_t(agent.agentFlags | kAgentRepathRequested);
    floor.crowd.Update(1.0f / 60.0f);
    EXPECT_EQ(agent.agentFlags & kAgentRepathRequested, 0);
    EXPECT_EQ(floor.crowd.GetPathRequestCount(), 0) << "queued and worked off in the same update";
    EXPECT_TRUE(floor.crowd.HasPath(handle));
    EXPECT_EQ(agent.state, kAgentWalking);
    EXPECT_NEAR(agent.corridor.GetTarget().x, 16.0f, 1e-4f);
    EXPECT_NEAR(agent.corridor.GetTarget().z, 16.0f, 1e-4f);
}

struct AgentState
{
    std::vector<CrowdNeighbour> neighbours;
    std::vector<float> walls;
    // Exact float compare, in list order: a list built in another order counts as different. The
    // sizes are tested first because the loop indexes both lists with one length.
    bool operator==(const AgentState& other) const
    {
        if (neighbours.size() != other.neighbours.size() || walls != other.walls)
            return false;
        for (size_t i = 0; i < neighbours.size(); ++i)
            if (neighbours[i].handle != other.neighbours[i].handle || neighbours[i].timeToContact != other.neighbours[i].timeToContact)
                return false;
        return true;
    }
};

// 200 agents on walled floors, three updates: the neighbours and walls are the same whether no
// worker, one or eight run the jobs (1, 8 and 16 ranges).
std::vector<AgentState> RunScene(int workers)
{
    const bool made = workers > 0 && !JobQueueExists();
    if (made)
        CreateJobQueue("Job", "Worker Thread", workers);
    EXPECT_EQ(GetJobWorkerCount(), workers);
    std::vector<AgentState> states;
    {
        // Lives in an inner block so that the crowd is gone before the queue is destroyed.
        PipelineFloor floor;
        std::mt19937 random(462);
        std::uniform_real_distribution<float> place(0.2f, 17.8f), speed(-2.0f, 2.0f);
        std::vector<CrowdHandle> handles;
        for (int i = 0; i < 200; ++i)
        {
            CrowdAgentParams params;
            params.radius = 0.2f + 0.05f * float(i % 5);
            params.maxSpeed = 1.0f + float(i % 3);
            params.priority = uint8_t(40 + i % 3);
            params.updateFlags = kAvoidance;
            const CrowdHandle handle = floor.crowd.AddAgent(Vector3f(place(random), 0, place(random)), 0xFFFFFFFFu, -1, params);
            if (handle != 0)
            {
                handles.push_back(handle);
                CrowdAgent& agent = *floor.crowd.GetAgent(handle);
                agent.velocity = Vector3f(speed(random), 0, speed(random));
                agent.desiredVelocity = agent.velocity;
                agent.cornerCount = 1;
                agent.cornerFlags[0] = 0;
                agent.cornerPositions[0] = Vector3f(9, 0, 9);
            }
        }
        EXPECT_GT(handles.size(), 150u);
        for (int step = 0; step < 3; ++step)
        {
            floor.crowd.Update(1.0f / 60.0f);
            // Step by step in handle order, so an index means the same agent and update in every
            // run.
            for (CrowdHandle handle : handles)
            {
                const CrowdAgent& agent = *floor.crowd.GetAgent(handle);
                AgentState state;
                state.neighbours.assign(agent.neighbours, agent.neighbours + agent.neighbourCount);
                for (int k = 0; k < agent.boundary.segmentCount; ++k)
                {
                    const AgentBoundary::Segment& s = agent.boundary.segments[k];
                    state.walls.insert(state.walls.end(), {s.a.x, s.a.z, s.b.x, s.b.z, s.distanceSq});
                }
                states.push_back(state);
            }
        }
    }
    if (made)
        DestroyJobQueue();
    return states;
}

TEST(CrowdPipelineSplit, NeighbourPhaseIsTheSameForEveryWorkerCount)
{
    if (JobQueueExists())
        GTEST_SKIP() << "the program runs its own job queue";
    const std::vector<AgentState> none = RunScene(0);
    const std::vector<AgentState> one = RunScene(1);
    const std::vector<AgentState> eight = RunScene(8);
    ASSERT_EQ(none.size(), one.size());
    ASSERT_EQ(none.size(), eight.size());
    size_t listed = 0, walled = 0;
    for (size_t i = 0; i < none.size(); ++i)
    {
        EXPECT_TRUE(none[i] == one[i]) << "agent state " << i;
        EXPECT_TRUE(none[i] == eight[i]) << "agent state " << i;
        // Empty lists compare equal too, so these counts show that the scene really produced
        // neighbours and walls.
        listed += !none[i].neighbours.empty();
        walled += !none[i].walls.empty();
    }
    EXPECT_GT(listed, none.size() / 2);
    EXPECT_GT(walled, 0u);
}
} // namespace MORIX_TEST_LOCAL
