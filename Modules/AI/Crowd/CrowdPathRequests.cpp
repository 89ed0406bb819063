// The crowd's path passes: the request queue worked off through the one search slot within the
// update's iteration budget, results joined to what the corridor became meanwhile, and the
// topology re-search of the walking agent that waited longest.
#include "Modules/AI/Crowd/CrowdSimulation.h"

#include <cstring>

#include "Foundation/Containers/SortedArray.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace
{
// An agent's timer must exceed this, not just reach it, before its corridor is searched again.
constexpr float kTopologyInterval = 0.5f;
} // namespace

// Rebuilds the active list in ascending slot order, and the occupied links from the traversals of
// active agents alone.
void CrowdSimulation::CollectActiveAgents()
{
    int32_t count = 0;
    m_OccupiedLinks.clear();
    for (int32_t i = 0; i < m_AgentCapacity; ++i)
    {
        if ((m_Agents[size_t(i)].agentFlags & kAgentActive) == 0)
            continue;
        m_ActiveAgents[size_t(count++)] = i;
        if (m_Traversals[size_t(i)].link != 0)
            InsertSortedUnique(m_OccupiedLinks, m_Traversals[size_t(i)].link);
    }
    m_ActiveAgentCount = count;
}

// Closes the gap so that the order of the rest is kept: removing entry 0 from 4, 9, 6 leaves 9, 6.
// The caller sets requestState itself and must not advance its index, which now names the next
// entry.
void CrowdSimulation::RemoveRequestAt(int32_t entry)
{
    CrowdAgent& agent = m_Agents[size_t(m_PathRequestQueue[size_t(entry)])];
    agent.agentFlags = uint8_t(agent.agentFlags & ~kAgentRequestPending);
    m_PathSearch.Cancel();
    m_ActiveSearchId = 0;
    for (int32_t j = entry + 1; j < m_PathRequestCount; ++j)
        m_PathRequestQueue[size_t(j - 1)] = m_PathRequestQueue[size_t(j)];
    --m_PathRequestCount;
}

// Joins the finished search to the corridor. The result must begin with the corridor's last
// polygon, the one the search started from; otherwise it is dropped and the corridor keeps its
// path.
void CrowdSimulation::InstallSearchResult(CrowdAgent& agent)
{
    const int32_t n = m_PathSearch.GetPathCount(m_ActiveSearchId);
    // The size is rounded up to a multiple of 32: a path of 33 polygons gives a buffer of 64.
    if (m_PathBuffer.size() < size_t(n))
        m_PathBuffer.resize_uninitialized((size_t(n) + 31u) / 32u * 32u);
    const NavMeshStatus searchStatus = m_PathSearch.GetStatus(m_ActiveSearchId);
    int count = 0;
    Vector3f endPoint;
    uint32_t version = 0;
    m_PathSearch.TakeResult(m_ActiveSearchId, m_PathBuffer.data(), count, endPoint, version, int(m_PathBuffer.size()));
    AgentCorridor& corridor = agent.corridor;
    // A search that ran out of nodes, or was made stale while it ran, is stale at once.
    corridor.SetMeshVersion(version);
    if (count <= 0)
        return;
    const int k = corridor.GetPathCount();
    if (k < 1 || m_PathBuffer[0] != corridor.GetLastPolygon())
        return;
    if (k > 1)
    {
        // The polygons the agent entered while the search ran go in front of the result.
        const int capacity = int(m_PathBuffer.size());
        const int shift = k - 1;
        // With the corridor C, B, A and the result A, X, Y, shift is 2 and the joined path is C,
        // B, A, X, Y. If the buffer is too short, the far end is cut: 31 polygons with shift 2 in
        // a buffer of 32 keep 30.
        const int kept = count + shift <= capacity ? count : capacity - shift;
        if (kept <= 0)
            return;
        // The result moves back first, since the copy after it overwrites the front; the two
        // ranges can overlap, hence memmove.
        std::memmove(m_PathBuffer.data() + shift, m_PathBuffer.data(), size_t(kept) * sizeof(PolygonRef));
        std::memcpy(m_PathBuffer.data(), corridor.GetPath(), size_t(shift) * sizeof(PolygonRef));
        count = kept + shift;
    }
    const bool partial = (searchStatus & kNavMeshPartial) != 0;
    Vector3f target = endPoint;
    // The path may end somewhere other than the wanted polygon, for instance after its tail was
    // cut. The target is then moved onto the polygon it does end in.
    if (m_PathBuffer[size_t(count - 1)] != agent.targetPolygon)
    {
        if (m_Query == nullptr || NavMeshStatusFailed(m_Query->NearestPointOnRef(m_PathBuffer[size_t(count - 1)], endPoint, target)))
            return;
    }
    corridor.SetPath(target, *m_Query, m_PathBuffer.data(), count, partial);
}

// Works through the queue from its head, and each finished search leaves the rest of the budget to
// the next entry: of 100 iterations, a search that takes 30 leaves 70. An unfinished search stays
// queued and goes on in the next update.
void CrowdSimulation::ProcessPathRequests()
{
    int budget = pathfindingIterationsPerFrame > 0 ? pathfindingIterationsPerFrame : 0;
    int32_t i = 0;
    while (i < m_PathRequestCount)
    {
        const int32_t slot = m_PathRequestQueue[size_t(i)];
        CrowdAgent& agent = m_Agents[size_t(slot)];
        bool remove = false;
        // The agent was removed or its path reset since it queued, so the entry is dropped here.
        if ((agent.agentFlags & kAgentActive) == 0 || (agent.agentFlags & kAgentRequestPending) == 0)
        {
            if (agent.requestState == kRequestSearching)
            {
                m_PathSearch.Cancel();
                m_ActiveSearchId = 0;
            }
            agent.requestState = kRequestNone;
            remove = true;
        }
        if (!remove && agent.requestState == kRequestQueued)
        {
            const QueryFilter& filter = m_Filters[size_t(slot)];
            PolygonRef polygon = 0;
            Vector3f endPoint;
            // Placed again at this point because requestedTarget may have been replaced while the
            // agent waited.
            PlaceOnMesh(filter, agent.params.radius, agent.requestedTarget, polygon, endPoint);
            agent.targetPolygon = polygon;
            const PolygonRef start = agent.corridor.GetFirstPolygon();
            if (polygon != 0 && start != 0)
                m_ActiveSearchId = m_PathSearch.Request(start, polygon, agent.corridor.GetPosition(), endPoint, filter);
            if (polygon != 0 && start != 0 && m_ActiveSearchId != 0)
            {
                // The agent holds its place while the search runs.
                agent.requestState = kRequestSearching;
                const Vector3f position = agent.corridor.GetPosition();
                // InstallSearchResult relies on this: the corridor now ends in the search's start
                // polygon, where the result is joined on.
                agent.corridor.SetPath(position, *m_Query, &start, 1, false);
            }
            else
            {
                agent.requestState = kRequestNone;
                remove = true;
            }
        }
        // Not an else branch, so a search begun just above already gets its share of the budget in
        // this pass.
        if (!remove && agent.requestState == kRequestSearching)
        {
            int used = 0;
            m_PathSearch.Update(budget, used);
            budget -= used;
            const NavMeshStatus status = m_PathSearch.GetStatus(m_ActiveSearchId);
            if (NavMeshStatusFailed(status))
            {
                // Invalid, so that a repeated request searches again instead of reusing this
                // corridor.
                agent.corridor.SetValid(false);
                agent.requestState = kRequestNone;
                remove = true;
            }
            else if (NavMeshStatusSucceeded(status))
            {
                InstallSearchResult(agent);
                agent.requestState = kRequestNone;
                remove = true;
            }
        }
        if (remove)
            RemoveRequestAt(i);
        else
            ++i;
        // Tested after the entry, so the head is handled even with a budget of 0.
        if (budget <= 0)
            return;
    }
}

// Re-searches at most one corridor per call, that of the longest wait. With timers of 0.6, 0.9 and
// 0.5 the second agent is chosen and starts again from 0, while the others keep their time and so
// get their turn later.
void CrowdSimulation::UpdateTopologyOptimization(float deltaTime)
{
    CrowdAgent* chosen = nullptr;
    float largest = kTopologyInterval;
    for (int32_t k = 0; k < m_ActiveAgentCount; ++k)
    {
        CrowdAgent& agent = m_Agents[size_t(m_ActiveAgents[size_t(k)])];
        // Agents skipped here gather no time, but keep what they already have.
        if (agent.state != kAgentWalking || agent.corridor.GetPathCount() <= 2)
            continue;
        agent.topologyTimer += deltaTime;
        if (agent.topologyTimer > largest)
        {
            largest = agent.topologyTimer;
            chosen = &agent;
        }
    }
    if (chosen == nullptr || m_Query == nullptr)
        return;
    chosen->corridor.OptimizePathTopology(*m_Query, m_Filters[size_t(SlotOf(*chosen))]);
    chosen->topologyTimer = 0.0f;
}
} // namespace morix
