// Where agents are told to go: a destination is placed on the mesh and either moves the target
// of a fresh corridor that already ends in its polygon, or puts the agent into the path request
// queue, once.
#include "Modules/AI/Crowd/CrowdSimulation.h"

#include <cmath>
#include <limits>

#include "Foundation/Containers/SortedArray.h"
#include "Foundation/Logging/Log.h"
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace
{
// True only when all three components are ordinary numbers: one NaN or infinity rejects the whole
// vector.
bool IsFiniteVector(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

// Sums the straight legs from the position through the corners. The target matters only when there
// are no corners. From (0,0,0) over corners (3,0,0) and (3,0,4), the last one flagged as the end,
// the result is 3 + 4 = 7.
float ComputeRemainingDistance(const Vector3f& position, const Vector3f& target, const Vector3f* corners, const uint8_t* flags, int count)
{
    if (count <= 0)
        return Magnitude(target - position);
    // Without the end flag the corner list stops short of the path's end, so the sum would be too
    // small; infinity says the length is not known yet.
    if ((flags[count - 1] & kAgentCornerEnd) == 0)
        return std::numeric_limits<float>::infinity();
    float length = Magnitude(corners[0] - position);
    for (int i = 1; i < count; ++i)
        length += Magnitude(corners[i] - corners[i - 1]);
    return length;
}

// The list has to stay sorted and free of duplicates, because LeaveLink takes links out with
// EraseSorted.
void CrowdSimulation::InsertSortedUniqueLink(PolygonRef link) { InsertSortedUnique(m_OccupiedLinks, link); }

// Gives the link up for other agents. The link is erased from the occupied list before it is set
// to 0, since its value is the key to look for. The other traversal fields stay as they are, and
// FinishOffMeshLink still reads linkEnd afterwards.
void CrowdSimulation::LeaveLink(int32_t slot)
{
    OffMeshTraversal& traversal = m_Traversals[size_t(slot)];
    EraseSorted(m_OccupiedLinks, traversal.link);
    traversal.link = 0;
}

// Appends the agent at the queue's tail. The caller must make sure that the slot has no entry yet,
// as nothing here looks for one; RequestMoveTargetForAgent does so by switching on requestState
// first.
void CrowdSimulation::Enqueue(int32_t slot, PolygonRef polygon, const Vector3f& point)
{
    CrowdAgent& agent = m_Agents[size_t(slot)];
    if (size_t(m_PathRequestCount) >= m_PathRequestQueue.size())
        return; // cannot happen: the queue is as long as the slots and holds each agent once
    m_PathRequestQueue[size_t(m_PathRequestCount++)] = slot;
    agent.requestState = kRequestQueued;
    agent.agentFlags = uint8_t(agent.agentFlags | kAgentRequestPending);
    agent.targetPolygon = polygon;
    agent.targetOnMesh = point;
}

// False for a handle that no longer resolves, as well as for a destination that is refused or
// cannot be placed on the mesh.
bool CrowdSimulation::RequestMoveTarget(CrowdHandle handle, const Vector3f& destination)
{
    CrowdAgent* agent = GetAgent(handle);
    return agent != nullptr && RequestMoveTargetForAgent(*agent, destination);
}

// Places the destination on the mesh, then lets requestState decide: a waiting agent keeps its
// turn, a searching one restarts only for a different polygon, and an agent without a request
// tries to move its corridor's target before it queues. True means that the destination was taken,
// not that a path exists.
bool CrowdSimulation::RequestMoveTargetForAgent(CrowdAgent& record, const Vector3f& destination)
{
    const int32_t slot = SlotOf(record);
    CrowdAgent* agent = &record;
    // Stored, a non-finite destination would be asked for again by every later re-plan.
    if (!std::isfinite(destination.x) || !std::isfinite(destination.y) || !std::isfinite(destination.z))
    {
        MORIX_LOG_ERROR("A navigation destination must be finite");
        return false;
    }
    // Stored before the placement is tried, so a destination that fails now is still there when
    // RunCrowdUpdate repeats the request for a lost path.
    agent->requestedTarget = destination;
    agent->agentFlags = uint8_t(agent->agentFlags | kAgentHasDestination);
    PolygonRef polygon = 0;
    Vector3f point;
    if (NavMeshStatusFailed(PlaceOnMesh(m_Filters[size_t(slot)], agent->params.radius, destination, polygon, point)))
    {
        agent->targetPolygon = 0;
        return false;
    }
    // An agent in the middle of a link keeps its state, so a new destination does not break off
    // the crossing.
    if (agent->state != kAgentOnOffMeshLink)
        agent->state = kAgentWalking;
    switch (agent->requestState)
    {
        // No second entry is needed: ProcessPathRequests places requestedTarget afresh when this
        // agent's turn comes, so the search uses the latest destination.
        case kRequestQueued: agent->targetPolygon = polygon; return true;
        case kRequestSearching:
            if (polygon == agent->targetPolygon)
                return true;
            // Only the queue head searches: its entry goes, and the agent joins the tail again.
            m_PathSearch.Cancel();
            // 0 stands for no search; the cancelled id must not be asked for a result later.
            m_ActiveSearchId = 0;
            // With the queue 5, 2, 7 and a new polygon for agent 5, the others move up to 2, 7 and
            // Enqueue then makes it 2, 7, 5. Taking the old entry out first keeps each agent in
            // the queue once.
            if (m_PathRequestCount > 0 && m_PathRequestQueue[0] == slot)
            {
                for (int32_t j = 1; j < m_PathRequestCount; ++j)
                    m_PathRequestQueue[size_t(j - 1)] = m_PathRequestQueue[size_t(j)];
                --m_PathRequestCount;
            }
            Enqueue(slot, polygon, point);
            return true;
        default:
            // An invalid path is searched again even when it already ends in the target polygon.
            if (agent->corridor.IsValid() && agent->corridor.MoveTargetInLastPolygon(polygon, point))
            {
                // A negative value marks the distance as unknown, so GetRemainingDistance works it
                // out from the corridor again.
                agent->remainingDistance = -1.0f;
                return true;
            }
            Enqueue(slot, polygon, point);
            return true;
    }
}

// Gives the agent a ready-made polygon path instead of a search. The path is joined at the agent's
// current polygon if it contains it, otherwise by walking from the path's start to the agent. If
// neither works, the agent is left idle on an invalid one-polygon corridor.
void CrowdSimulation::SetAgentPath(CrowdHandle handle, const Vector3f& start, const Vector3f& end, const PolygonRef* polygons,
                                   int32_t count, bool partial)
{
    int32_t slot = -1;
    CrowdAgent* agent = LookupAgent(handle, &slot);
    if (agent == nullptr || m_Query == nullptr || count < 0 || (polygons == nullptr && count > 0))
        return;
    if (!IsFiniteVector(start) || !IsFiniteVector(end))
    {
        MORIX_LOG_ERROR("An agent path must have finite end points");
        return;
    }
    const QueryFilter& filter = m_Filters[size_t(slot)];
    AgentCorridor& corridor = agent->corridor;
    // An agent on a link is taken off it first, and its corridor is rooted anew at the mesh place
    // found for its position, so that the path is compared with where the agent is now.
    if (m_Traversals[size_t(slot)].link != 0)
    {
        LeaveLink(slot);
        PolygonRef polygon = 0;
        Vector3f nearest;
        PlaceOnMesh(filter, agent->params.radius, agent->position, polygon, nearest);
        corridor.Reset(polygon, nearest);
        corridor.SetValid(false);
        agent->state = kAgentIdle;
        agent->remainingDistance = -1.0f;
    }
    const PolygonRef first = corridor.GetFirstPolygon();
    agent->cornerCount = 0;
    // Run after SetPath, because the corners are read from the new corridor. The end is also
    // stored as the requested target, which is what a later re-plan asks for.
    auto accept = [&] {
        FindAgentCorners(*agent);
        agent->state = kAgentWalking;
        agent->remainingDistance = -1.0f;
        agent->requestedTarget = end;
        agent->targetOnMesh = end;
    };
    bool accepted = false;
    if (count > 0)
    {
        // The agent's polygon is looked up in the path and everything before it is dropped: on C
        // with the path A, B, C, D, k is 2 and the corridor receives C, D. An agent without a
        // polygon takes the path from its first entry.
        int32_t k = -1;
        if (first == 0)
            k = 0;
        else
            for (int32_t i = 0; i < count && k < 0; ++i)
                if (polygons[i] == first)
                    k = i;
        if (k >= 0)
        {
            // Each polygon from k on must share a flag bit with the filter's include mask; a
            // single one that does not turns the whole path down.
            bool passes = true;
            for (int32_t i = k; i < count && passes; ++i)
                passes = (m_Query->GetMesh()->GetRefFlags(polygons[i]) & filter.includeMask) != 0;
            if (passes)
            {
                corridor.SetPath(end, *m_Query, polygons + k, count - k, partial);
                accept();
                return;
            }
        }
        else
        {
            // Rooted at the path's start and walked to the agent: joined when it arrives on f.
            corridor.Reset(polygons[0], start);
            corridor.SetPath(end, *m_Query, polygons, count, partial);
            corridor.MovePosition(agent->position, *m_Query, filter);
            if (corridor.GetFirstPolygon() == first)
            {
                accept();
                accepted = true;
            }
        }
    }
    if (accepted)
        return;
    // Reached for an empty path and for one that was turned down. Marking the corridor invalid
    // keeps RequestMoveTargetForAgent from reusing it, so the next request goes through a search.
    corridor.Reset(first, agent->position);
    corridor.SetValid(false);
    agent->state = kAgentIdle;
    agent->remainingDistance = -1.0f;
}

// Refreshes the stored corners. Only the first cornerCount entries mean anything; without a query
// the count becomes 0.
void CrowdSimulation::FindAgentCorners(CrowdAgent& agent)
{
    int count = 0;
    if (m_Query != nullptr)
        agent.corridor.FindCorners(agent.cornerPositions, agent.cornerFlags, agent.cornerPolygons, count, kAgentMaxCorners, *m_Query);
    agent.cornerCount = count;
}

// Drops path, destination and link, and leaves the agent idle where it stands, on a corridor cut
// back to its first polygon.
void CrowdSimulation::ResetAgentPath(CrowdHandle handle)
{
    int32_t slot = -1;
    CrowdAgent* agent = LookupAgent(handle, &slot);
    if (agent == nullptr)
        return;
    if (m_Traversals[size_t(slot)].link != 0)
    {
        LeaveLink(slot);
        agent->state = kAgentWalking;
        agent->remainingDistance = -1.0f;
    }
    // The queue entry itself stays. ProcessPathRequests removes it when it finds the flag gone,
    // and cancels the search if this agent was the one searching.
    agent->agentFlags = uint8_t(agent->agentFlags & ~kAgentRequestPending);
    agent->cornerCount = 0;
    agent->corridor.Reset(agent->corridor.GetFirstPolygon(), agent->position);
    agent->state = kAgentIdle;
    agent->remainingDistance = -1.0f;
    agent->desiredVelocity = Vector3f::zero;
    agent->requestedTarget = agent->position;
    agent->agentFlags = uint8_t(agent->agentFlags & ~(kAgentStopped | kAgentHasDestination | kAgentRepathRequested));
    agent->targetPolygon = 0;
}

// Shared by the main-thread and worker moves, which differ only in the query they pass in. A point
// that is not finite is ignored.
void CrowdSimulation::MoveAgentWith(CrowdAgent& agent, NavMeshPathQuery* query, const Vector3f& point)
{
    if (!IsFiniteVector(point))
        return;
    const int32_t slot = SlotOf(agent);
    // On a link the point is taken as it is, with no corridor or height involved.
    if (m_Traversals[size_t(slot)].link != 0)
    {
        agent.remainingDistance = -1.0f;
        agent.position = point;
        return;
    }
    if (query == nullptr)
        return;
    agent.corridor.MovePosition(point, *query, m_Filters[size_t(slot)]);
    // The corridor decides where the agent ends up, which need not be the point asked for.
    agent.position = agent.corridor.GetPosition();
    if (m_HeightQuery != nullptr)
        m_HeightQuery->GetHeight(agent.position);
    agent.remainingDistance = -1.0f;
    // An idle agent has no path to keep, so its corridor is cut to the polygon it now stands on
    // instead of growing with each move.
    if (agent.state == kAgentIdle)
    {
        agent.corridor.Reset(agent.corridor.GetFirstPolygon(), agent.position);
        agent.cornerCount = 0;
    }
}

// Uses the query of worker 0, so it must not run alongside a job that works with that query.
void CrowdSimulation::MoveAgent(CrowdHandle handle, const Vector3f& point)
{
    if (CrowdAgent* agent = GetAgent(handle))
        MoveAgentWith(*agent, m_Queries[0], point);
}

void CrowdSimulation::MoveAgentOnWorker(CrowdHandle handle, int worker, const Vector3f& point)
{
    if (worker < 0 || worker >= kWorkerQueryCount)
        return;
    if (CrowdAgent* agent = GetAgent(handle))
        MoveAgentWith(*agent, m_Queries[worker], point);
}

// Does nothing for an agent that is on no link, so calling it twice is harmless.
void CrowdSimulation::FinishOffMeshLink(CrowdAgent& agent, bool placeAtEnd)
{
    const int32_t slot = SlotOf(agent);
    OffMeshTraversal& traversal = m_Traversals[size_t(slot)];
    if (traversal.link == 0)
        return;
    LeaveLink(slot);
    agent.state = kAgentWalking;
    agent.remainingDistance = -1.0f;
    if (placeAtEnd)
        agent.position = traversal.linkEnd;
}

void CrowdSimulation::CompleteOffMeshLink(CrowdHandle handle)
{
    if (CrowdAgent* agent = GetAgent(handle))
        FinishOffMeshLink(*agent, true);
}

// Null only for a handle that does not resolve. An agent on no link still gets its record, with
// link 0.
OffMeshTraversal* CrowdSimulation::GetAgentTraversal(CrowdHandle handle)
{
    int32_t slot = -1;
    return LookupAgent(handle, &slot) != nullptr ? &m_Traversals[size_t(slot)] : nullptr;
}

// Writes the record only; CollectActiveAgents builds the occupied list from these records.
void CrowdSimulation::SetAgentTraversalLink(CrowdHandle handle, PolygonRef link)
{
    if (OffMeshTraversal* traversal = GetAgentTraversal(handle))
        traversal->link = link;
}

// A corridor of one polygon without corners does not count as a path, but being on a link does.
bool CrowdSimulation::HasPathForAgent(const CrowdAgent& agent) const
{
    if (agent.cornerCount > 0 || agent.corridor.GetPathCount() > 1)
        return true;
    return m_Traversals[size_t(SlotOf(agent))].link != 0;
}

bool CrowdSimulation::HasPath(CrowdHandle handle) const
{
    const CrowdAgent* agent = GetAgent(handle);
    return agent != nullptr && HasPathForAgent(*agent);
}

// Returns the stored distance if it is not negative, otherwise computes one without storing it.
// Infinity means unknown: on a link, without a query, or when the corners are partial.
float CrowdSimulation::GetRemainingDistance(CrowdHandle handle) const
{
    const CrowdAgent* agent = GetAgent(handle);
    if (agent == nullptr)
        return 0.0f;
    if (agent->remainingDistance >= 0.0f)
        return agent->remainingDistance;
    if (m_Traversals[size_t(SlotOf(*agent))].link != 0)
        return std::numeric_limits<float>::infinity();
    Vector3f corners[kAgentMaxCorners];
    uint8_t flags[kAgentMaxCorners];
    PolygonRef polygons[kAgentMaxCorners];
    int count = 0;
    if (m_Query == nullptr)
        return std::numeric_limits<float>::infinity();
    const NavMeshStatus status = agent->corridor.FindCorners(corners, flags, polygons, count, kAgentMaxCorners, *m_Query);
    if ((status & kNavMeshPartial) != 0)
        return std::numeric_limits<float>::infinity();
    return ComputeRemainingDistance(agent->position, agent->corridor.GetTarget(), corners, flags, count);
}

Vector3f CrowdSimulation::GetDestination(CrowdHandle handle) const
{
    const CrowdAgent* agent = GetAgent(handle);
    if (agent == nullptr)
        return Vector3f::zero;
    // While a request is pending the corridor does not lead to the new goal yet, as it is held at
    // the agent's own position during the search.
    return (agent->agentFlags & kAgentRequestPending) != 0 ? agent->targetOnMesh : agent->corridor.GetTarget();
}

// The point to head for next: the far end of a link being crossed, else the first corner, else the
// corridor's target.
Vector3f CrowdSimulation::GetSteeringTarget(CrowdHandle handle) const
{
    const CrowdAgent* agent = GetAgent(handle);
    if (agent == nullptr)
        return Vector3f::zero;
    const OffMeshTraversal& traversal = m_Traversals[size_t(SlotOf(*agent))];
    if (traversal.link != 0)
        return traversal.linkEnd;
    return agent->cornerCount == 0 ? agent->corridor.GetTarget() : agent->cornerPositions[0];
}

// Falls back to the world's up axis whenever no polygon or surface direction is available.
Vector3f CrowdSimulation::GetAgentUpVector(CrowdHandle handle) const
{
    const CrowdAgent* agent = GetAgent(handle);
    if (agent == nullptr || m_Query == nullptr)
        return Vector3f(0, 1, 0);
    const PolygonRef link = m_Traversals[size_t(SlotOf(*agent))].link;
    const PolygonRef polygon = link != 0 ? link : agent->corridor.GetFirstPolygon();
    Vector3f up(0, 1, 0);
    if (polygon == 0 || NavMeshStatusFailed(m_Query->GetSurfaceUp(polygon, up)))
        return Vector3f(0, 1, 0);
    return up;
}
} // namespace morix
