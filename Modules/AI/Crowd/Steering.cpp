// Phase 3 of the crowd update: corners and the remaining distance, cheaper shortcuts, the desired
// speed with stopping distance, braking and arrival, and separation from neighbours.
#include <cmath>

#include "Modules/AI/Crowd/CrowdPipeline.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"

namespace morix
{
namespace
{
// The square of 0.01 units: a corner closer than that counts as reached and gives no direction for
// a shortcut.
constexpr float kCornerReachedSq = 0.0001f;
// Neighbours push from up to this many radii away.
constexpr float kSeparationRange = 2.5f;
constexpr float kSeparationWeight = 0.7f;

// The path cost of a straight walk along the surface; 0 when the walk cannot start.
float RaycastCost(const NavMeshPathQuery& query, PolygonRef start, const Vector3f& from, const Vector3f& to, const PathFilter& filter)
{
    RaycastResult result;
    if (NavMeshStatusFailed(query.SurfaceRaycast(start, from, to, filter, result, nullptr, nullptr, 0)))
        return 0.0f;
    return result.pathCost;
}

// 0.5 for equal priority, 1 against a more important agent, 0 against a less important one.
float PriorityWeight(uint8_t own, uint8_t other) { return other == own ? 0.5f : (other > own ? 1.0f : 0.0f); }

// Refreshes the corners and then tries to shorten the corridor. A lone corner is aimed at
// directly; with two or more, the straight walk to the second corner must cost less than the walk
// by way of the first.
void FindCornersAndShortcut(CrowdAgent& agent, const NavMeshPathQuery& query, const PathFilter& filter)
{
    AgentCorridor& corridor = agent.corridor;
    int count = 0;
    const NavMeshStatus status =
        corridor.FindCorners(agent.cornerPositions, agent.cornerFlags, agent.cornerPolygons, count, kAgentMaxCorners, query);
    agent.cornerCount = count;
    agent.remainingDistance =
        ComputeRemainingDistance(agent.position, corridor.GetTarget(), agent.cornerPositions, agent.cornerFlags, count);
    if (count == 0)
        return;
    const Vector3f& from = corridor.GetPosition();
    if (count == 1)
    {
        if ((status & kNavMeshPartial) != 0)
        {
            // PathValidityJob sees the invalid corridor in a later update and asks for a new path
            // if the agent has a destination and repaths by itself.
            corridor.SetValid(false);
            return;
        }
        if (SqrMagnitude(agent.cornerPositions[0] - from) < kCornerReachedSq)
            return;
        corridor.OptimizePathVisibility(agent.cornerPositions[0], query, filter);
        return;
    }
    if (SqrMagnitude(agent.cornerPositions[1] - from) < kCornerReachedSq)
        return;
    // A walk that cannot start costs 0, so it also ends at the test below and makes no shortcut.
    const float a = RaycastCost(query, corridor.GetFirstPolygon(), from, agent.cornerPositions[1], filter);
    if (a < 1.0f)
        return; // the other two walks cannot change that
    const float b = RaycastCost(query, corridor.GetFirstPolygon(), from, agent.cornerPositions[0], filter);
    const float c = RaycastCost(query, agent.cornerPolygons[0], agent.cornerPositions[0], agent.cornerPositions[1], filter);
    // With legs of b = 3 and c = 4, a direct cost of 5 leads to the shortcut, while 7 keeps the
    // corridor as it is.
    if (a >= b + c)
        return;
    corridor.OptimizePathVisibility(agent.cornerPositions[1], query, filter);
}

// Sets the desired speed and velocity from the corners found just before. Other agents are read
// only through the snapshot, so the result does not depend on which of them have been steered
// already.
void SteerAgent(CrowdAgent& agent, int32_t slot, const CrowdJobData& data)
{
    agent.agentFlags = uint8_t(agent.agentFlags & ~kAgentArriving);
    if (agent.state != kAgentWalking)
    {
        agent.desiredSpeed = 0.0f;
        agent.desiredVelocity = Vector3f::zero;
        return;
    }
    AgentCorridor& corridor = agent.corridor;
    const CrowdAgentParams& params = agent.params;
    Vector3f direction = Vector3f::zero;
    if (agent.cornerCount > 0)
        direction = agent.cornerPositions[0] - agent.position;
    else if (corridor.GetPathCount() > 0)
        direction = corridor.GetTarget() - agent.position;
    const float length = Magnitude(direction);
    // A zero length leaves the direction at zero instead of dividing by it.
    if (length > 0.0f)
        direction = direction / length;

    float speed = (agent.agentFlags & kAgentStopped) != 0 ? 0.0f : params.maxSpeed;
    // The comparison is strict, so a stopping distance of 0 does not halt an agent that has 0 left
    // to go.
    if (params.stoppingDistance > agent.remainingDistance && (agent.cornerCount > 0 || corridor.GetPathCount() > 1))
        speed = 0.0f;
    if ((params.updateFlags & kAutoBraking) != 0)
    {
        const float s = Magnitude(agent.velocity);
        const float step = data.deltaTime * s;
        const float twoRadii = 2.0f * params.radius;
        const float d1 = DistanceToPathEnd(agent, twoRadii);
        // Arrival: this step would reach the end. d1 is capped at two radii, so a step longer than
        // that asks again with the step as the cap. With radius 0.5, speed 3.5 and a 0.02 s update
        // the step is 0.07, and an end 0.05 away is snapped to.
        if ((step + 0.0001f > d1 && twoRadii > d1) || (step > twoRadii && step > DistanceToPathEnd(agent, step)))
        {
            speed = 0.0f;
            corridor.SnapToTarget();
            agent.velocity = Vector3f::zero;
            agent.position = corridor.GetPosition();
            // The agent has jumped to the target, so walls collected around its old place no
            // longer fit.
            agent.boundary.Reset();
            agent.agentFlags = uint8_t(agent.agentFlags | kAgentArriving);
        }
        else if (twoRadii > d1 && twoRadii * s > params.maxSpeed * d1)
        {
            // Slows at the constant rate s * s / (2 * d1) that would bring the agent to rest at
            // the end. With s = 3.5, d1 = 0.3 and 0.02 s this gives about 3.09. The arrival test
            // has failed, so d1 exceeds the step: the divisor is not 0 and the cut stays below
            // half of s.
            speed = s - s * s * data.deltaTime / (2.0f * d1);
            agent.boundary.Reset();
            agent.agentFlags = uint8_t(agent.agentFlags | kAgentArriving);
        }
    }
    agent.desiredSpeed = speed;

    // Separation from the listed agents, read from the copy taken before this phase.
    Vector3f velocity = direction * speed;
    const float range = kSeparationRange * params.radius;
    Vector3f push = Vector3f::zero;
    float count = 0.0f;
    for (int k = 0; k < agent.neighbourCount; ++k)
    {
        const CrowdHandle handle = agent.neighbours[k].handle;
        if (CrowdHandleKindOf(handle) != kCrowdAgent)
            continue;
        const uint32_t other = CrowdHandleIndex(handle);
        // The index is checked before it is used on the snapshot, and the agent does not push
        // itself.
        if (other >= uint32_t(data.context.agentCapacity) || int32_t(other) == slot)
            continue;
        const CrowdAgentSnapshot& neighbour = data.snapshot[other];
        const Vector3f diff = agent.position - neighbour.position;
        const float distanceSq = SqrMagnitude(diff);
        // Agents at almost the same spot give no usable direction and would divide by nearly 0.
        if (distanceSq < 0.00001f || distanceSq > range * range)
            continue;
        const float distance = std::sqrt(distanceSq);
        const float ratio = distance / range;
        // Doubled so that equal priorities weigh 1. At half the range the push is then 0.7 * (1 -
        // 0.25) = 0.525; against a higher priority number it is 1.05, against a lower one 0.
        const float k2 = 2.0f * PriorityWeight(params.priority, neighbour.priority);
        count += 1.0f;
        push = push + diff * (k2 * kSeparationWeight * (1.0f - ratio * ratio) / distance);
    }
    if (count > 0.0001f)
    {
        // The average push is added, so a crowd does not push harder just by its number. At speed
        // 0 the limit below scales the result to zero, so a halted agent is not pushed away. At
        // speed 3, a length of 4 becomes 4 * 9 / 16 = 2.25.
        velocity = velocity + push / count;
        const float lengthSq = SqrMagnitude(velocity);
        // The squared ratio, as the motion's tuning has it: the result is shorter than the speed.
        if (lengthSq > speed * speed)
            velocity = velocity * (speed * speed / lengthSq);
    }
    agent.desiredVelocity = velocity;
}
} // namespace

// A straight-line distance capped at limit. When the last listed corner is not the path's end, the
// end lies beyond the list and the limit itself is returned, which callers read as not near.
float DistanceToPathEnd(const CrowdAgent& agent, float limit)
{
    float distance;
    if (agent.cornerCount == 0)
        distance = Magnitude(agent.corridor.GetTarget() - agent.position);
    else if ((agent.cornerFlags[agent.cornerCount - 1] & kAgentCornerEnd) != 0)
        distance = Magnitude(agent.cornerPositions[agent.cornerCount - 1] - agent.position);
    else
        return limit;
    return distance < limit ? distance : limit;
}

void SteeringJob(CrowdJobData* data, uint32_t jobIndex)
{
    const CrowdJobRange& range = data->ranges[jobIndex];
    const NavMeshPathQuery* query = data->queries[jobIndex];
    // Without a query the corners stay as they were, and the agents are still steered by them
    // below.
    if (query != nullptr)
        for (int32_t i = 0; i < range.count; ++i)
        {
            const int32_t slot = range.first[i];
            CrowdAgent& agent = range.agents[slot];
            if (agent.state == kAgentWalking)
                FindCornersAndShortcut(agent, *query, data->context.filters[slot]);
        }
    for (int32_t i = 0; i < range.count; ++i)
        SteerAgent(range.agents[range.first[i]], range.first[i], *data);
}
} // namespace morix
