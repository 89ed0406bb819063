// Phase 4 of the crowd update (the step with the velocity from before its change, then the turn
// towards the new velocity within the acceleration limit) and the collision push that follows it.
#include <cmath>

#include "Modules/AI/Crowd/CrowdPipeline.h"
#include "Modules/AI/Crowd/VelocityPlanner.h"
#include "Modules/AI/Geometry/ObstacleShapes.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace
{
// Separating one pair can push an agent into another, so the push is repeated from the new
// positions.
constexpr int kPushPasses = 4;
// The share of an overlap removed per pass. An isolated pair of equal agents keeps 0.3 of its
// overlap after each pass: 0.2 becomes 0.06, then 0.018.
constexpr float kPushWeight = 0.7f;
// Below this distance the offset between two centres is too short to give a usable direction.
constexpr float kCoincidentDistance = 0.0001f;
constexpr float kCoincidentPush = 0.01f;

// Moves from towards to by at most maxStep.
Vector3f StepTowards(const Vector3f& from, const Vector3f& to, float maxStep)
{
    const Vector3f dv = to - from;
    const float lengthSq = SqrMagnitude(dv);
    // This also catches two equal vectors, which would otherwise divide by a zero length below.
    // For a longer way the difference is scaled down: from zero towards (3, 0, 4) with a maxStep
    // of 1 gives (0.6, 0, 0.8).
    if (lengthSq <= maxStep * maxStep)
        return to;
    return from + dv * (maxStep / std::sqrt(lengthSq));
}

// Moves the agent by one time step and then changes its velocity. Avoidance must have set
// newVelocity before this, and since position, velocity and desiredVelocity can change here,
// planning for other agents must not read those values live.
void Integrate(CrowdAgent& agent, float dt)
{
    // Despite the field's name, this stores the position from before the step. It is done ahead of
    // the link test, so agents on an off-mesh link get it too.
    agent.measuredVelocity = agent.position;
    if (agent.state == kAgentOnOffMeshLink)
        return;
    agent.position = agent.position + agent.velocity * dt;
    const float maxStep = agent.params.maxAcceleration * dt;
    if ((agent.agentFlags & kAgentArriving) != 0)
    {
        // An arriving agent follows desiredVelocity and ignores the planned newVelocity. Only the
        // speeds are compared: from (2, 0, 0), a desired (0, 0, 2) is no faster, so that turn is
        // taken at once without the acceleration limit.
        if (SqrMagnitude(agent.desiredVelocity) > SqrMagnitude(agent.velocity))
        {
            agent.velocity = StepTowards(agent.velocity, agent.desiredVelocity, maxStep);
            // All three velocities are set to what was actually reached, so none of them keeps a
            // speed the agent does not have yet.
            agent.desiredVelocity = agent.velocity;
            agent.newVelocity = agent.velocity;
        }
        else
        {
            // Slowing down is immediate.
            agent.velocity = agent.desiredVelocity;
            agent.newVelocity = agent.desiredVelocity;
        }
        return;
    }
    agent.velocity = StepTowards(agent.velocity, agent.newVelocity, maxStep);
}

// The rotation of the surface under the agent: its first polygon's tile, identity without one.
Quaternionf SurfaceRotation(const CrowdAgent& agent)
{
    const NavMesh* mesh = agent.corridor.GetMesh();
    const NavMeshTile* tile = mesh != nullptr ? mesh->TileOfRef(agent.corridor.GetFirstPolygon()) : nullptr;
    return tile != nullptr && tile->hasTransform != 0 ? tile->rotation : Quaternionf(0, 0, 0, 1);
}

// Works in the agent's own frame, with its base at the origin and its height along y, so the
// obstacle's centre and axes are all turned by the inverse surface rotation. A shape that is
// neither capsule nor box leaves the depth at 0, which the caller treats as no contact.
float ObstaclePenetration(const CrowdObstacle& obstacle, const CrowdAgent& agent, const Quaternionf& inverse)
{
    const Vector3f rel = inverse * (obstacle.position - agent.position);
    const Vector3f origin(0, 0, 0);
    float depth = 0.0f;
    if (obstacle.shape == kCrowdObstacleCapsule)
        CapsulePenetration(depth, rel, obstacle.size, inverse * obstacle.axisY, origin, agent.params.radius, 0.0f, agent.params.height);
    else if (obstacle.shape == kCrowdObstacleBox)
    {
        Vector3f corners[8];
        GetBoxCorners(rel, obstacle.size, inverse * obstacle.axisX, inverse * obstacle.axisY, inverse * obstacle.axisZ, corners);
        BoxPenetration(depth, corners, origin, agent.params.radius, 0.0f, agent.params.height);
    }
    return depth;
}

// Averages the pushes from all overlapping neighbours into agent.displacement and leaves the
// position alone; ApplyCollisionPush adds it later. Only members found by the neighbour phase are
// considered.
void ComputeDisplacement(CrowdAgent& agent, int32_t slot, const CrowdUpdateContext& context)
{
    agent.displacement = Vector3f::zero;
    float contacts = 0.0f;
    const Quaternionf rotation = SurfaceRotation(agent);
    // The conjugate equals the inverse only for a rotation of unit length.
    const Quaternionf inverse = Conjugate(rotation);
    for (int k = 0; k < agent.neighbourCount; ++k)
    {
        const CrowdHandle handle = agent.neighbours[k].handle;
        const uint32_t index = CrowdHandleIndex(handle);
        if (CrowdHandleKindOf(handle) == kCrowdAgent && index < uint32_t(context.agentCapacity))
        {
            const CrowdAgent& other = context.agents[index];
            Vector3f diff = agent.position - other.position;
            const float reach = agent.params.radius + other.params.radius;
            const float distanceSq = SqrMagnitude(diff);
            if (distanceSq > reach * reach)
                continue;
            const float distance = std::sqrt(distanceSq);
            float pen;
            if (distance < kCoincidentDistance)
            {
                // Split sideways, the two agents in opposite directions by their slots.
                const Vector3f& dv = agent.desiredVelocity;
                diff = int32_t(index) < slot ? Vector3f(-dv.z, 0, dv.x) : Vector3f(dv.z, 0, -dv.x);
                pen = kCoincidentPush;
            }
            else
            {
                const uint8_t own = agent.params.priority, theirs = other.params.priority;
                // Equal agents share the separation, while against a higher priority this agent
                // does all of it and against a lower one none.
                const float weight = theirs == own ? 0.5f : (theirs > own ? 1.0f : 0.0f);
                // Dividing by the distance here normalises diff, which is multiplied in below. Two
                // equal agents of radius 0.5 at distance 0.8 get 0.2 * 0.5 * 0.7 / 0.8 = 0.0875,
                // and times the offset of 0.8 each moves 0.07.
                pen = (reach - distance) * weight * kPushWeight / distance;
            }
            agent.displacement = agent.displacement + diff * pen;
            contacts += 1.0f;
        }
        else if (CrowdHandleKindOf(handle) == kCrowdObstacle && index < uint32_t(context.obstacleCapacity))
        {
            const CrowdObstacle& obstacle = context.obstacles[index];
            const float pen = ObstaclePenetration(obstacle, agent, inverse);
            // The negated test also skips a depth that is not a number.
            if (!(pen > 0.0f))
                continue;
            const Vector3f away = agent.position - obstacle.position;
            const float length = Magnitude(away);
            // At the obstacle's centre there is no outward direction, so the surface's own x axis
            // is used.
            const Vector3f direction = length > kCoincidentDistance ? away / length : rotation * Vector3f(1, 0, 0);
            // Obstacles are not moved by this push, so the agent takes the whole overlap and no
            // priority share applies.
            agent.displacement = agent.displacement + direction * (pen * kPushWeight);
            contacts += 1.0f;
        }
    }
    // The mean keeps an agent touched from several sides from being thrown by the sum of all
    // pushes.
    if (contacts > 0.0001f)
        agent.displacement = agent.displacement / contacts;
}
// A quaternion and its negative describe the same rotation, so either the difference or the sum
// being nearly zero counts as equal.
bool SameRotation(const Quaternionf& a, const Quaternionf& b)
{
    constexpr float kLimit = 0.00001f * 0.00001f;
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, dw = a.w - b.w;
    const float sx = a.x + b.x, sy = a.y + b.y, sz = a.z + b.z, sw = a.w + b.w;
    return dx * dx + dy * dy + dz * dz + dw * dw <= kLimit || sx * sx + sy * sy + sz * sz + sw * sw <= kLimit;
}

// The agent's surroundings entered into the planner, then the least-penalty velocity. Other
// agents' positions and velocities come from the copy taken before the phase.
void PlanVelocity(VelocityPlanner& planner, CrowdAgent& agent, int32_t slot, const CrowdJobData& data)
{
    const CrowdUpdateContext& context = data.context;
    const CrowdAgentParams& params = agent.params;
    const Quaternionf rotation = SurfaceRotation(agent);
    // One planner serves all agents of a job, so it is prepared anew for each agent before any
    // neighbour or wall is entered.
    planner.Prepare(agent.position, rotation, params.radius, params.height);
    const CrowdHandle self = MakeCrowdHandle(kCrowdAgent, uint32_t(slot), agent.salt);
    for (int k = 0; k < agent.neighbourCount; ++k)
    {
        const CrowdHandle handle = agent.neighbours[k].handle;
        const uint32_t index = CrowdHandleIndex(handle);
        if (CrowdHandleKindOf(handle) == kCrowdAgent && index < uint32_t(context.agentCapacity))
        {
            const CrowdAgent& other = context.agents[index];
            const CrowdAgentSnapshot& seen = data.snapshot[index];
            // Priority decides the share of the avoidance: half each when equal, all of it against
            // a higher priority, none against a lower one.
            float weight = seen.priority == params.priority ? 0.5f : (seen.priority > params.priority ? 1.0f : 0.0f);
            // An agent the other does not see takes the whole avoidance on itself.
            bool listed = false;
            // The other agent may lack this one because its list was full, because it does not
            // avoid at all, or because it ranks higher and skips lower priorities.
            for (int m = 0; m < other.neighbourCount && !listed; ++m)
                listed = other.neighbours[m].handle == self;
            if (!listed)
                weight = 1.0f;
            const Quaternionf otherRotation = SurfaceRotation(other);
            const Vector3f up = otherRotation * Vector3f(0, 1, 0);
            if (SameRotation(rotation, otherRotation))
            {
                // On equally rotated surfaces, agents whose heights do not overlap cannot meet and
                // are skipped. With a height of 2, another agent standing 2.5 above is left out.
                const float h = Dot(seen.position - agent.position, up);
                if (h > params.height || h < -other.params.height)
                    continue;
                planner.AddCircle(seen.position, seen.velocity, other.params.radius, weight);
            }
            else
            {
                // A circle only fits a shared plane, so an agent on a differently rotated surface
                // is entered as an upright capsule. Its position is at its base, hence the centre
                // raised by half the height.
                const float half = 0.5f * other.params.height;
                planner.AddCapsuleObstacle(seen.position + up * half, Vector3f(other.params.radius, half, other.params.radius), up,
                                           seen.velocity);
            }
        }
        else if (CrowdHandleKindOf(handle) == kCrowdObstacle && index < uint32_t(context.obstacleCapacity))
        {
            const CrowdObstacle& obstacle = context.obstacles[index];
            if (obstacle.shape == kCrowdObstacleCapsule)
                planner.AddCapsuleObstacle(obstacle.position, obstacle.size, obstacle.axisY, obstacle.velocity);
            else if (obstacle.shape == kCrowdObstacleBox)
                planner.AddBoxObstacle(obstacle.position, obstacle.size, obstacle.axisX, obstacle.axisY, obstacle.axisZ, obstacle.velocity);
        }
    }
    for (int k = 0; k < agent.boundary.segmentCount; ++k)
        planner.AddWallSegment(agent.boundary.segments[k].a, agent.boundary.segments[k].b);
    // Types past the last preset use the last one, which keeps the index inside the array.
    const int preset = params.obstacleAvoidanceType < kAvoidancePresetCount ? params.obstacleAvoidanceType : kAvoidancePresetCount - 1;
    Vector3f out;
    planner.SampleVelocity(out, agent.velocity, agent.desiredVelocity, context.avoidancePresets[preset], params.radius, params.height,
                           agent.desiredSpeed, context.avoidancePredictionTime);
    agent.newVelocity = out;
}
} // namespace

// Plans for every agent of the range first and integrates afterwards. Agents of other ranges may
// be moving meanwhile, which is why PlanVelocity takes neighbours' positions and velocities from
// the snapshot; what it reads live from them, such as neighbour lists, is not written here.
void AvoidanceJob(CrowdJobData* data, uint32_t jobIndex)
{
    const CrowdJobRange& range = data->ranges[jobIndex];
    VelocityPlanner planner;
    planner.Reset();
    for (int32_t i = 0; i < range.count; ++i)
    {
        const int32_t slot = range.first[i];
        CrowdAgent& agent = range.agents[slot];
        if (agent.state == kAgentOnOffMeshLink)
            continue;
        // Without avoidance the desired velocity becomes the goal directly, still subject to the
        // acceleration limit in Integrate.
        if ((agent.params.updateFlags & kAvoidance) == 0)
            agent.newVelocity = agent.desiredVelocity;
        else
            PlanVelocity(planner, agent, slot, *data);
    }
    for (int32_t i = 0; i < range.count; ++i)
        Integrate(range.agents[range.first[i]], data->deltaTime);
}

// Runs on the positions left by integration and changes them in place. The neighbour lists are not
// rebuilt between passes, so a pair brought together by a push is separated only if it was already
// listed.
void ApplyCollisionPush(const CrowdUpdateContext& context)
{
    for (int pass = 0; pass < kPushPasses; ++pass)
    {
        // All displacements of a pass come from the positions at its start.
        for (int32_t i = 0; i < context.activeAgentCount; ++i)
        {
            const int32_t slot = context.activeAgents[i];
            CrowdAgent& agent = context.agents[slot];
            if (agent.state != kAgentOnOffMeshLink)
                ComputeDisplacement(agent, slot, context);
        }
        // Positions change only in this second loop, so the result does not depend on the order of
        // the active agents. Agents on an off-mesh link are not pushed, though others can still be
        // pushed away from them.
        for (int32_t i = 0; i < context.activeAgentCount; ++i)
        {
            CrowdAgent& agent = context.agents[context.activeAgents[i]];
            if (agent.state != kAgentOnOffMeshLink)
                agent.position = agent.position + agent.displacement;
        }
    }
}
} // namespace morix
