// Where agents are told to go: a destination is placed on the mesh and either moves the target
// of a fresh corridor that already ends in its polygon, or puts the agent into the path request
// queue, once.
#include "Modules/AI/Crowd/CrowdSimulation.h"

#include <cmath>

#include "Foundation/Logging/Log.h"

namespace morix
{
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

bool CrowdSimulation::RequestMoveTarget(CrowdHandle handle, const Vector3f& destination)
{
    int32_t slot = -1;
    CrowdAgent* agent = LookupAgent(handle, &slot);
    if (agent == nullptr)
        return false;
    // Stored, a non-finite destination would be asked for again by every later re-plan.
    if (!std::isfinite(destination.x) || !std::isfinite(destination.y) || !std::isfinite(destination.z))
    {
        MORIX_LOG_ERROR("A navigation destination must be finite");
        return false;
    }
    agent->requestedTarget = destination;
    agent->agentFlags = uint8_t(agent->agentFlags | kAgentHasDestination);
    PolygonRef polygon = 0;
    Vector3f point;
    if (NavMeshStatusFailed(PlaceOnMesh(m_Filters[size_t(slot)], agent->params.radius, destination, polygon, point)))
    {
        agent->targetPolygon = 0;
        return false;
    }
    if (agent->state != kAgentOnOffMeshLink)
        agent->state = kAgentWalking;
    switch (agent->requestState)
    {
        case kRequestQueued: agent->targetPolygon = polygon; return true;
        case kRequestSearching:
            if (polygon == agent->targetPolygon)
                return true;
            // Only the queue head searches: its entry goes, and the agent joins the tail again.
            m_PathSearch.Cancel();
            m_ActiveSearchId = 0;
            if (m_PathRequestCount > 0 && m_PathRequestQueue[0] == slot)
            {
                for (int32_t j = 1; j < m_PathRequestCount; ++j)
                    m_PathRequestQueue[size_t(j - 1)] = m_PathRequestQueue[size_t(j)];
                --m_PathRequestCount;
            }
            Enqueue(slot, polygon, point);
            return true;
        default:
            if (agent->corridor.MoveTargetInLastPolygon(polygon, point))
            {
                agent->remainingDistance = -1.0f;
                return true;
            }
            Enqueue(slot, polygon, point);
            return true;
    }
}
} // namespace morix
