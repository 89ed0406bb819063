// Phase 2 of the crowd update: each avoiding agent's soonest neighbours from the grid and its
// wall boundary.
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Modules/AI/Crowd/CrowdPipeline.h"

namespace morix
{
namespace
{
// A squared speed: the test needs a desired speed above 0.1, since a slower agent has no
// dependable heading.
constexpr float kBehindTestSpeedSq = 0.01f;
constexpr float kBoundaryRefreshFraction = 0.25f;

// Keeps the eight smallest times, ascending; a time equal to a kept one goes after it, so the
// order among equal times is the grid's (and never that of a job split).
void InsertNeighbour(CrowdNeighbour* list, int& count, CrowdHandle handle, float time)
{
    int at = count;
    while (at > 0 && list[at - 1].timeToContact > time)
        --at;
    // The list is full and all its times are at or below the new one, so the newcomer is dropped.
    if (at >= kCrowdMaxNeighbours)
        return;
    // In a full list the shift starts at the last entry and overwrites it. With times 1 and 3 and
    // a new 2, at is 1, the 3 moves to index 2 and the 2 takes its place.
    const int last = count < kCrowdMaxNeighbours ? count : kCrowdMaxNeighbours - 1;
    for (int k = last; k > at; --k)
        list[k] = list[k - 1];
    list[at] = CrowdNeighbour{handle, time};
    if (count < kCrowdMaxNeighbours)
        ++count;
}
} // namespace

// Covers the member's footprint at its position now, at its position after the given time, and in
// between. For x = 10, velocity -3, time 2 and half extent 0.5, the end is 4 and the range 3.5 to
// 10.5. Height plays no part.
void ComputeSweptBounds(NeighbourRect& out, const Vector3f& position, const Vector3f& velocity, const Vector3f& halfExtents, float time)
{
    const float ax = position.x + velocity.x * time;
    const float az = position.z + velocity.z * time;
    out.minX = (ax < position.x ? ax : position.x) - halfExtents.x;
    out.minZ = (az < position.z ? az : position.z) - halfExtents.z;
    out.maxX = (ax > position.x ? ax : position.x) + halfExtents.x;
    out.maxZ = (az > position.z ? az : position.z) + halfExtents.z;
}

// Rebuilds the agent's neighbour list from the grid, which must already hold this update's
// members. The agent must be an element of context.agents, because its slot is derived from its
// address.
void CollectNeighbourObstacles(CrowdAgent& agent, const CrowdUpdateContext& context)
{
    agent.neighbourCount = 0;
    if (context.neighbourGrid == nullptr)
        return;
    const float horizon = context.avoidancePredictionTime;
    const float radius = agent.params.radius;
    const float maxSpeed = agent.params.maxSpeed;
    // As far as the agent can get within the horizon. Members are registered with their own swept
    // bounds, so one that is outside this square but moving into it can still be found.
    const float range = maxSpeed * horizon + radius;
    const Vector3f& position = agent.position;
    const NeighbourRect rect{position.x - range, position.z - range, position.x + range, position.z + range};
    CrowdHandle handles[kCrowdNeighbourQueryMax];
    const int found = context.neighbourGrid->QueryItems(rect, handles, kCrowdNeighbourQueryMax);

    const Vector3f& desired = agent.desiredVelocity;
    const bool behindTest = Dot(desired, desired) > kBehindTestSpeedSq;
    const Vector3f heading = behindTest ? desired / Magnitude(desired) : Vector3f::zero;
    // Built from the same slot and salt as in FillNeighbourGrid, so the agent recognises its own
    // entry.
    const CrowdHandle self = MakeCrowdHandle(kCrowdAgent, uint32_t(&agent - context.agents), agent.salt);

    int count = 0;
    for (int i = 0; i < found; ++i)
    {
        const CrowdHandle handle = handles[i];
        const uint32_t index = CrowdHandleIndex(handle);
        Vector3f otherPosition, otherVelocity;
        float otherRadius;
        const CrowdHandleKind kind = CrowdHandleKindOf(handle);
        if (kind == kCrowdAgent)
        {
            if (handle == self || index >= uint32_t(context.agentCapacity))
                continue;
            const CrowdAgent& other = context.agents[index];
            // Lower priorities are ignored here; they are the ones that give way.
            if (other.params.priority < agent.params.priority)
                continue;
            otherPosition = other.position;
            otherVelocity = other.velocity;
            otherRadius = other.params.radius;
        }
        else if (kind == kCrowdObstacle)
        {
            if (index >= uint32_t(context.obstacleCapacity))
                continue;
            const CrowdObstacle& other = context.obstacles[index];
            otherPosition = other.position;
            otherVelocity = other.velocity;
            // The circle around the obstacle's horizontal bounds: extents of 3 and 4 give a radius
            // of 5.
            otherRadius = std::sqrt(other.worldExtents.x * other.worldExtents.x + other.worldExtents.z * other.worldExtents.z);
        }
        else
        {
            MORIX_LOG_ERROR("CollectNeighbourObstacles. Unknown neighbour type %i", int(kind));
            continue;
        }
        const Vector3f offset = otherPosition - position;
        // Skips members lying behind by more than both radii together, so one that still touches
        // the agent is kept.
        if (behindTest && Dot(offset, heading) < -(radius + otherRadius))
            continue;
        // A zero closing speed divides by zero: separated pairs go to +inf (dropped), overlapping
        // ones to -inf (kept first).
        const float time = (Magnitude(offset) - otherRadius - radius) / (Magnitude(otherVelocity) + maxSpeed);
        // The time assumes both head straight for each other, this agent at its maximum speed, so
        // it is a lower bound. At distance 10 with radii of 0.5 each and speeds of 1 and 2, it is
        // 9 / 3 = 3, which a horizon of 2.5 drops.
        if (time > horizon)
            continue;
        InsertNeighbour(agent.neighbours, count, handle, time);
    }
    agent.neighbourCount = count;
}

// Fills neighbour lists first and wall boundaries second, writing only to the agents of its own
// range. Both results are read later by the avoidance phase.
void NeighbourJob(CrowdJobData* data, uint32_t jobIndex)
{
    const CrowdJobRange& range = data->ranges[jobIndex];
    const CrowdUpdateContext& context = data->context;
    const float horizon = context.avoidancePredictionTime;
    for (int32_t i = 0; i < range.count; ++i)
    {
        CrowdAgent& agent = range.agents[range.first[i]];
        if (agent.state == kAgentOnOffMeshLink || (agent.params.updateFlags & kAvoidance) == 0)
            agent.neighbourCount = 0;
        else
            CollectNeighbourObstacles(agent, context);
    }
    // Each job index has its own query, so jobs running side by side do not share one.
    NavMeshPathQuery* query = data->queries[jobIndex];
    for (int32_t i = 0; i < range.count; ++i)
    {
        const int32_t slot = range.first[i];
        CrowdAgent& agent = range.agents[slot];
        if (agent.state == kAgentOnOffMeshLink || (agent.params.updateFlags & kAvoidance) == 0)
            continue;
        // Half the distance covered at full speed within the horizon, plus the radius. A horizon
        // of 2, a speed of 3 and a radius of 0.5 give 3.5, and the walls are then refreshed after
        // a move of more than 0.875.
        const float boundaryRange = horizon * agent.params.maxSpeed * 0.5f + agent.params.radius;
        // Near the end of the path (or a link's start) the walls are dropped.
        bool nearTestActive = true;
        Vector3f target = agent.corridor.GetTarget();
        if (agent.cornerCount > 0)
        {
            // An ordinary corner is merely a turn, so walls stay in use near it. With no corners
            // at all the corridor's target is tested instead.
            nearTestActive = (agent.cornerFlags[0] & (kAgentCornerEnd | kAgentCornerOffMeshLink)) != 0;
            target = agent.cornerPositions[0];
        }
        if (nearTestActive && Magnitude(target - agent.position) < boundaryRange)
        {
            agent.boundary.Reset();
            continue;
        }
        const PolygonRef first = agent.corridor.GetFirstPolygon();
        const Vector3f moved = agent.boundary.centre - agent.position;
        const float refreshDistance = kBoundaryRefreshFraction * boundaryRange;
        // The stored walls are kept while the agent stays on the same polygon and close to where
        // they were gathered, which saves a search on most small moves.
        if (agent.boundary.polygon != first || Dot(moved, moved) > refreshDistance * refreshDistance)
        {
            if (query == nullptr)
                agent.boundary.Reset();
            else
                agent.boundary.Update(first, agent.position, *query, context.filters[slot], boundaryRange);
        }
    }
}
} // namespace morix
