// Phase 1 of the crowd update: each agent still stands on a usable polygon and the next stretch
// of its path is usable, or a short broken stretch is repaired by a small local search, or the
// agent is reset and asks for a new path.
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Crowd/CrowdPipeline.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace
{
constexpr int kLookAhead = 8;
// Polygons searched past the first broken one for a usable polygon to rejoin.
constexpr int kRepairWindow = 21;
constexpr int kRepairIterations = 128;
constexpr int kRepairPolygons = 128;
constexpr int kShortRepair = 7;

// Flags are read only once the reference is known to be live.
bool Usable(const NavMesh& mesh, PolygonRef ref, uint32_t mask) { return mesh.IsLiveRef(ref) && (mesh.GetRefFlags(ref) & mask) != 0; }

// The box grows with the agent: a radius of 0.5 gives 10, 7.5 and 10.
Vector3f SearchBox(float radius) { return Vector3f(20.0f * radius, 15.0f * radius, 20.0f * radius); }
} // namespace

// Returns true when the corridor can stay, was repaired, or was reset for an idle agent. On false,
// polygon and position tell PathValidityJob where to reset the corridor, and polygon 0 means that
// no mesh was found near the agent.
bool CheckPathValidity(NavMeshPathQuery& query, CrowdAgent& agent, const PathFilter& filter, PolygonRef& polygon, Vector3f& position)
{
    AgentCorridor& corridor = agent.corridor;
    const NavMesh* mesh = query.GetMesh();
    const PolygonRef* path = corridor.GetPath();
    const int n = corridor.GetPathCount();
    const uint32_t mask = filter.includeMask;
    PolygonRef start = corridor.GetFirstPolygon();
    const Vector3f startPosition = agent.position;
    polygon = start;
    position = agent.position;
    if (mesh == nullptr)
        return false;
    const Vector3f box = SearchBox(agent.params.radius);

    if (!Usable(*mesh, start, mask))
    {
        PolygonRef found = 0;
        Vector3f nearest = agent.position;
        query.LocateNearestPolygon(agent.position, box, filter, &found, &nearest);
        if (found == 0)
        {
            polygon = 0;
            return false;
        }
        agent.position = nearest;
        polygon = found;
        position = nearest;
        // An idle agent follows no path, so a corridor of the one polygon under it is enough and
        // the look-ahead is skipped.
        if (agent.state == kAgentIdle)
        {
            corridor.Reset(found, nearest);
            return true;
        }
        start = found;
    }
    else if (agent.state == kAgentIdle)
    {
        corridor.Reset(start, agent.position);
        return true;
    }

    int i = 0;
    // Only the first eight polygons are checked in an update; a break farther on is met as the
    // agent advances.
    const int lookAhead = n < kLookAhead ? n : kLookAhead;
    while (i < lookAhead && Usable(*mesh, path[i], mask))
        ++i;
    if (i == lookAhead)
        return true;

    // Looks for the first usable polygon behind the break. With n = 40 and i = 3 the window ends
    // at e = 24, so polygons 4 to 23 are tried.
    const int e = i + kRepairWindow < n ? i + kRepairWindow : n;
    int j = i + 1;
    while (j < e && !Usable(*mesh, path[j], mask))
        ++j;
    PolygonRef goal = 0;
    Vector3f goalPoint = corridor.GetTarget();
    if (j < e)
        goal = path[j];
    else
    {
        // The window ended before the path did: the corridor stays when at least its first two
        // polygons are still usable.
        if (e < n)
            return i > 1;
        // The whole rest of the path is broken, so the repair heads for the usable polygon nearest
        // to the target, and goalPoint moves there too.
        query.LocateNearestPolygon(corridor.GetTarget(), box, filter, &goal, &goalPoint);
        if (goal == 0)
            return i > 1;
        // Makes the tail copy below add nothing, as the repair itself reaches the new goal.
        j = n - 1;
    }

    NavMeshStatus status = query.BeginPathSearch(start, goal, startPosition, goalPoint, filter);
    if (!NavMeshStatusFailed(status))
    {
        int done = 0;
        status = query.StepPathSearch(kRepairIterations, &done);
    }
    int found = 0;
    if (!NavMeshStatusFailed(status))
        status = query.EndPathSearch(found);
    // A partial result does not reach the goal, so the old tail could not be joined to it.
    if (NavMeshStatusFailed(status) || (status & kNavMeshPartial) != 0)
        return false;
    // Room for the longest repair plus the whole old path, so appending the tail cannot overrun
    // it.
    PolygonRef* repaired = static_cast<PolygonRef*>(MORIX_MALLOC(kMemTempAlloc, sizeof(PolygonRef) * size_t(kRepairPolygons + n)));
    if (repaired == nullptr)
        return false;
    int m = 0;
    if (NavMeshStatusFailed(query.CopySearchPath(repaired, m, kRepairPolygons)))
    {
        MORIX_FREE(kMemTempAlloc, repaired);
        return false;
    }
    // The repair already ends on path[j], so the tail starts one later. With n = 10 and polygons 3
    // and 4 broken, j is 5 and polygons 6 to 9 follow the repair.
    int k = m;
    for (int q = j + 1; q < n; ++q)
        repaired[k++] = path[q];
    // A short repaired path that no longer ends where the old one did gets a full re-plan.
    if (k <= kShortRepair && (agent.params.updateFlags & kAutoRepath) != 0 && k > 0 && repaired[k - 1] != path[n - 1])
        agent.agentFlags = uint8_t(agent.agentFlags | kAgentRepathRequested);
    corridor.SetPath(goalPoint, query, repaired, k, corridor.IsPartial());
    MORIX_FREE(kMemTempAlloc, repaired);
    return true;
}

// Works in two passes over the range: the first checks or resets each corridor, the second decides
// from the resulting corridors which agents need a new path. Agents on a link are left out of
// both, since the link traversal moves them.
void PathValidityJob(CrowdJobData* data, uint32_t jobIndex)
{
    const CrowdJobRange& range = data->ranges[jobIndex];
    NavMeshPathQuery* query = data->queries[jobIndex];
    if (query == nullptr)
        return;
    for (int32_t i = 0; i < range.count; ++i)
    {
        const int32_t slot = range.first[i];
        CrowdAgent& agent = range.agents[slot];
        if (agent.state == kAgentOnOffMeshLink)
            continue;
        PolygonRef polygon = 0;
        Vector3f position;
        if (CheckPathValidity(*query, agent, data->context.filters[slot], polygon, position))
            continue;
        // With a polygon underfoot the agent keeps a minimal corridor there; without one the
        // corridor has nothing to stand on.
        if (polygon != 0)
            agent.corridor.Reset(polygon, position);
        else
            agent.corridor.Invalidate();
        agent.agentFlags = uint8_t((agent.agentFlags | kAgentRepathRequested) & ~kAgentRequestPending);
        agent.boundary.Reset();
        // Corners and neighbours belong to the dropped path and place, and a count of 0 keeps
        // later phases from reading them.
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
        agent.targetPolygon = 0;
        agent.state = kAgentIdle;
        // Holds until the surface move computes the distance again.
        agent.remainingDistance = -1.0f;
        agent.desiredVelocity = Vector3f::zero;
    }
    for (int32_t i = 0; i < range.count; ++i)
    {
        CrowdAgent& agent = range.agents[range.first[i]];
        if (agent.state == kAgentOnOffMeshLink || (agent.agentFlags & kAgentHasDestination) == 0 ||
            (agent.params.updateFlags & kAutoRepath) == 0)
            continue;
        const AgentCorridor& corridor = agent.corridor;
        bool replan = !corridor.IsValid();
        // The corner count is tested before the first corner's flags, which are stale when there
        // are no corners.
        if (!replan && corridor.IsPartial() && corridor.IsStale() && agent.cornerCount > 0 && (agent.cornerFlags[0] & kAgentCornerEnd) != 0)
        {
            // A partial path whose end has been reached after the mesh changed.
            const float r = agent.params.radius;
            replan = SqrMagnitude(agent.cornerPositions[0] - agent.position) < r * r;
        }
        if (replan)
            agent.agentFlags = uint8_t(agent.agentFlags | kAgentRepathRequested);
    }
}
} // namespace morix
