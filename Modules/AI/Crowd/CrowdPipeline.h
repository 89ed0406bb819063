#pragma once
// The crowd's update pipeline: the active agents cut once into at most 16 consecutive ranges,
// data-parallel phases over those ranges on the job system, each submitted and waited for, with
// the main-thread steps in between. The records here live on the caller's stack for one update.
//
// Threads: RunCrowdUpdate on the main thread; a job function works on its own range with its own
// worker query and writes only its own agents.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Modules/AI/Crowd/CrowdAgent.h"
#include "Modules/AI/Crowd/NeighbourGrid.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"

namespace morix
{
class CrowdSimulation;
class HeightMeshQuery;

constexpr int kCrowdMaxJobs = 16;
constexpr int kCrowdNeighbourQueryMax = 64;

// Read-only for the whole update.
struct CrowdUpdateContext
{
    const HeightMeshQuery* heightQuery;
    const AvoidancePreset* avoidancePresets;
    const NeighbourGrid* neighbourGrid;
    const PathFilter* filters;
    CrowdAgent* agents;
    const CrowdObstacle* obstacles;
    const int32_t* activeAgents;
    const int32_t* activeObstacles;
    int32_t activeAgentCount;
    int32_t activeObstacleCount;
    float avoidancePredictionTime;
    // The slot counts, so that a handle read from the grid is checked before it is followed.
    int32_t agentCapacity;
    int32_t obstacleCapacity;
};

struct CrowdAgentSet
{
    CrowdAgent* agents;
    OffMeshTraversal* traversals;
    const int32_t* activeAgents;
    int32_t activeAgentCount;
};

struct CrowdJobRange
{
    CrowdAgent* agents;
    OffMeshTraversal* traversals;
    const int32_t* first;
    int32_t count;
};

// What the phases that move agents read of other agents, copied on the main thread before such
// a phase so that those reads never race with the writes other jobs make to their own agents.
struct CrowdAgentSnapshot
{
    Vector3f position;
    Vector3f velocity;
    uint8_t priority;
};

struct CrowdJobData
{
    CrowdJobRange ranges[kCrowdMaxJobs];
    NavMeshPathQuery* queries[kCrowdMaxJobs];
    CrowdUpdateContext context;
    CrowdSimulation* crowd;
    float deltaTime;
    const CrowdAgentSnapshot* snapshot; // indexed by slot
};

// At least 10 agents per job before a second one, at most 16 jobs and four per thread; one job
// without worker threads.
int32_t ComputeCrowdJobCount(int32_t activeAgentCount, int32_t workerCount);
int32_t ComputeCrowdJobCount(int32_t activeAgentCount);
// Consecutive ranges, the earlier ones taking the smaller share (25 in 3: 8, 8, 9).
void PartitionCrowdJobs(const CrowdAgentSet& agentSet, CrowdJobRange* ranges, int32_t jobCount);
void RunCrowdUpdate(const CrowdUpdateContext& context, const CrowdAgentSet& agentSet, CrowdSimulation& crowd, float deltaTime);

// The rectangle a member sweeps over time with the given half sizes (y of halfExtents unused).
void ComputeSweptBounds(NeighbourRect& out, const Vector3f& position, const Vector3f& velocity, const Vector3f& halfExtents, float time);
// The agent's eight soonest neighbours (agents at least as important, and obstacles) by time to
// contact, ascending; equal times keep the grid's order.
void CollectNeighbourObstacles(CrowdAgent& agent, const CrowdUpdateContext& context);
// Phase 2: neighbours, then the wall boundaries of the range's avoiding agents.
void NeighbourJob(CrowdJobData* data, uint32_t jobIndex);

// Phase 1 (PathValidity.cpp): true when the agent may keep its corridor, possibly repaired; the
// polygon and position to reset a lost agent to come out (polygon 0 when none is in reach).
bool CheckPathValidity(NavMeshPathQuery& query, CrowdAgent& agent, const PathFilter& filter, PolygonRef& polygon, Vector3f& position);
void PathValidityJob(CrowdJobData* data, uint32_t jobIndex);
// Phase 3 (Steering.cpp): corners, shortcuts, desired speed with braking, separation.
float DistanceToPathEnd(const CrowdAgent& agent, float limit);
void SteeringJob(CrowdJobData* data, uint32_t jobIndex);
// Phase 4 (Integration.cpp): the new velocity, then the step within the acceleration limit.
void AvoidanceJob(CrowdJobData* data, uint32_t jobIndex);
// Between phases 4 and 5, main thread: four passes pushing overlapping agents apart and out of
// obstacles.
void ApplyCollisionPush(const CrowdUpdateContext& context);
// Phase 5 (SurfaceMove.cpp): corridors moved to the integrated positions, corners, heights.
void MoveAlongSurfaceJob(CrowdJobData* data, uint32_t jobIndex);
// Between phases 5 and 6, main thread, in list order: agents at a free link start go onto the
// link, then agents on a link with automatic traversal move over it and step off at its end.
void TriggerOffMeshLinks(const CrowdAgentSet& agentSet, CrowdSimulation& crowd, float deltaTime);
void TraverseOffMeshLinks(const CrowdUpdateContext& context, const CrowdAgentSet& agentSet, CrowdSimulation& crowd, float deltaTime);
// Phase 6: the velocity achieved over the whole update.
void MeasureVelocityJob(CrowdJobData* data, uint32_t jobIndex);
} // namespace morix
