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

template<void (*Job)(CrowdJobData*, uint32_t)>
void Phase(void* data, uint32_t jobIndex)
{
    Job(static_cast<CrowdJobData*>(data), jobIndex);
}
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

    RunPhase(Phase<PathValidityJob>, data, jobCount);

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

    RunPhase(Phase<NeighbourJob>, data, jobCount);
    // Steering and planning read other agents from a copy, so that no result depends on when
    // another job moves its own agents.
    data.snapshot = crowd.TakeAgentSnapshot();
    if (data.snapshot == nullptr)
        return;
    RunPhase(Phase<SteeringJob>, data, jobCount);
    data.snapshot = crowd.TakeAgentSnapshot();
    RunPhase(Phase<AvoidanceJob>, data, jobCount);
    ApplyCollisionPush(context);
    RunPhase(Phase<MoveAlongSurfaceJob>, data, jobCount);
    TriggerOffMeshLinks(agentSet, crowd, deltaTime);
    TraverseOffMeshLinks(context, agentSet, crowd, deltaTime);
    RunPhase(Phase<MeasureVelocityJob>, data, jobCount);
}

void MeasureVelocityJob(CrowdJobData* data, uint32_t jobIndex)
{
    const CrowdJobRange& range = data->ranges[jobIndex];
    for (int32_t i = 0; i < range.count; ++i)
    {
        CrowdAgent& agent = range.agents[range.first[i]];
        // A zero step (never given by the frame) measures no motion rather than dividing by zero.
        agent.measuredVelocity = data->deltaTime != 0.0f ? (agent.position - agent.measuredVelocity) / data->deltaTime : Vector3f::zero;
    }
}
} // namespace morix
