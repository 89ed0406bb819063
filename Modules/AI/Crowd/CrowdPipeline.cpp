// The crowd update's order: ranges computed once, the phases over them each submitted and
// waited for, and the main-thread steps in between.
#include "Modules/AI/Crowd/CrowdPipeline.h"

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"

namespace morix
{
namespace
{
constexpr int32_t kAgentsPerJob = 10;
constexpr int32_t kJobsPerThread = 4;

void RunPhase(JobForEachFunction function, CrowdJobData& data, int32_t jobCount)
{
    JobGroupHandle jobs;
    jobs.SubmitIterationsOrRunHere(function, &data, uint32_t(jobCount), nullptr, kJobFlagStartAtOnce);
    SyncJobGroup(jobs);
}

void NeighbourPhase(void* data, uint32_t jobIndex) { NeighbourJob(static_cast<CrowdJobData*>(data), jobIndex); }
} // namespace

int32_t ComputeCrowdJobCount(int32_t activeAgentCount, int32_t workerCount)
{
    const int32_t threads = workerCount + 1;
    if (threads <= 1)
        return 1;
    int32_t count = (activeAgentCount - 1) / kAgentsPerJob + 1;
    count = count < kCrowdMaxJobs ? count : kCrowdMaxJobs;
    count = count < kJobsPerThread * threads ? count : kJobsPerThread * threads;
    return count < 1 ? 1 : count;
}

int32_t ComputeCrowdJobCount(int32_t activeAgentCount) { return ComputeCrowdJobCount(activeAgentCount, GetJobWorkerCount()); }

void PartitionCrowdJobs(const CrowdAgentSet& agentSet, CrowdJobRange* ranges, int32_t jobCount)
{
    int32_t remaining = agentSet.activeAgentCount;
    int32_t start = 0;
    for (int32_t i = 0; i < jobCount; ++i)
    {
        const int32_t count = remaining / (jobCount - i);
        ranges[i] = CrowdJobRange{agentSet.agents, agentSet.traversals, agentSet.activeAgents + start, count};
        start += count;
        remaining -= count;
    }
}

void RunCrowdUpdate(const CrowdUpdateContext& context, const CrowdAgentSet& agentSet, CrowdSimulation& crowd, float deltaTime)
{
    CrowdJobData data{};
    const int32_t jobCount = ComputeCrowdJobCount(agentSet.activeAgentCount);
    PartitionCrowdJobs(agentSet, data.ranges, jobCount);
    for (int i = 0; i < kCrowdMaxJobs; ++i)
        data.queries[i] = crowd.GetWorkerQuery(i);
    data.context = context;
    data.crowd = &crowd;
    data.deltaTime = deltaTime;

    // Agents whose path was found lost ask for their destination again, before the queue runs.
    for (int32_t i = 0; i < agentSet.activeAgentCount; ++i)
    {
        const int32_t slot = agentSet.activeAgents[i];
        CrowdAgent& agent = agentSet.agents[slot];
        if ((agent.agentFlags & kAgentRepathRequested) == 0)
            continue;
        crowd.RequestMoveTarget(MakeCrowdHandle(kCrowdAgent, uint32_t(slot), agent.salt), agent.requestedTarget);
        agent.agentFlags = uint8_t(agent.agentFlags & ~kAgentRepathRequested);
    }
    crowd.ProcessPathRequests();
    crowd.UpdateTopologyOptimization(deltaTime);
    crowd.UpdateNeighbourGrid();

    RunPhase(NeighbourPhase, data, jobCount);
}
} // namespace morix
