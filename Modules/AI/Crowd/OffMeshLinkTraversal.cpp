// Step 10 of the crowd update, on the main thread: agents that reach a free link start are put on
// the link, and agents on a link are carried over it and let off onto the mesh at its end.
#include <cmath>

#include "Modules/AI/Crowd/CrowdPipeline.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"

namespace morix
{
namespace
{
// Taking a link near its start: closer than this many radii.
constexpr float kLinkTriggerRadii = 2.25f;
// The entry stage is this share of the link, at most the trigger distance.
constexpr float kLinkEntryShare = 0.15f;
// Carried over a link at twice the walking speed.
constexpr float kLinkSpeedFactor = 2.0f;

Vector3f Blend(const Vector3f& a, const Vector3f& b, float u) { return a * (1.0f - u) + b * u; }
} // namespace

void TriggerOffMeshLinks(const CrowdAgentSet& agentSet, CrowdSimulation& crowd, float deltaTime)
{
    const NavMeshPathQuery* query = crowd.GetQuery();
    for (int32_t i = 0; i < agentSet.activeAgentCount; ++i)
    {
        const int32_t slot = agentSet.activeAgents[i];
        CrowdAgent& agent = agentSet.agents[slot];
        if (agent.state == kAgentOnOffMeshLink)
            continue;
        bool triggers = false;
        if (agent.cornerCount > 0 && (agent.cornerFlags[agent.cornerCount - 1] & kAgentCornerOffMeshLink) != 0)
        {
            const float d2 = SqrMagnitude(agent.cornerPositions[agent.cornerCount - 1] - agent.position);
            const float reach = kLinkTriggerRadii * agent.params.radius;
            triggers = reach * reach > d2 || deltaTime * deltaTime * SqrMagnitude(agent.velocity) > d2;
        }
        if (!triggers)
        {
            if (agent.state == kAgentAtOffMeshLink)
                agent.state = kAgentWalking;
            continue;
        }
        agent.state = kAgentAtOffMeshLink;
        const int32_t last = agent.cornerCount - 1;
        const PolygonRef link = agent.cornerPolygons[last];
        if (crowd.IsLinkOccupied(link))
            continue;
        Vector3f start, end;
        if (query == nullptr || !agent.corridor.MoveOverOffMeshLink(link, agent.position, start, end, *query))
        {
            agent.corridor.SetValid(false);
            continue;
        }
        OffMeshTraversal& traversal = agentSet.traversals[slot];
        traversal.linkStart = agent.cornerPositions[last];
        traversal.linkEnd = end;
        crowd.OccupyLink(link);
        traversal.startPosition = agent.position;
        traversal.link = link;
        traversal.traversedDistance = 0.0f;
        traversal.linkLength = Magnitude(traversal.linkEnd - traversal.linkStart);
        agent.state = kAgentOnOffMeshLink;
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
    }
}

void TraverseOffMeshLinks(const CrowdUpdateContext& context, const CrowdAgentSet& agentSet, CrowdSimulation& crowd, float deltaTime)
{
    NavMeshPathQuery* query = crowd.GetMainQuery();
    for (int32_t i = 0; i < agentSet.activeAgentCount; ++i)
    {
        const int32_t slot = agentSet.activeAgents[i];
        CrowdAgent& agent = agentSet.agents[slot];
        OffMeshTraversal& traversal = agentSet.traversals[slot];
        // A stopped agent, or one left to scripts, stays where it is on its link.
        if ((agent.agentFlags & kAgentStopped) != 0 || traversal.link == 0 || (agent.params.updateFlags & kAutoTraverseOffMeshLink) == 0)
            continue;
        traversal.traversedDistance += kLinkSpeedFactor * agent.params.maxSpeed * deltaTime;
        const float length = traversal.linkLength;
        const float t = traversal.traversedDistance;
        const float entryReach = kLinkTriggerRadii * agent.params.radius;
        const float entry = kLinkEntryShare * length < entryReach ? kLinkEntryShare * length : entryReach;
        const float rest = length - entry;
        Vector3f direction;
        if (t < entry)
        {
            agent.position = Blend(traversal.startPosition, traversal.linkStart, t / entry);
            direction = traversal.linkStart - traversal.startPosition;
        }
        else if (t < length)
        {
            agent.position = Blend(traversal.linkStart, traversal.linkEnd, rest != 0.0f ? (t - entry) / rest : 1.0f);
            direction = traversal.linkEnd - traversal.linkStart;
        }
        else
        {
            crowd.FinishOffMeshLink(agent, false);
            // A little past the end: the surface move from there lands the agent on the mesh.
            const Vector3f past = Blend(traversal.linkStart, traversal.linkEnd, rest != 0.0f ? (t - entry) / rest : 1.0f);
            if (query != nullptr)
            {
                agent.corridor.MovePosition(past, *query, context.filters[slot]);
                agent.position = agent.corridor.GetPosition();
            }
            else
                agent.position = past;
            direction = agent.position - traversal.linkEnd;
        }
        const float lengthSquared = SqrMagnitude(direction);
        if (lengthSquared != 0.0f)
            direction = direction / std::sqrt(lengthSquared);
        agent.velocity = direction * agent.params.maxSpeed;
        agent.newVelocity = agent.velocity;
    }
}
} // namespace morix
