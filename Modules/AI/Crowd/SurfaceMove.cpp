// Phase 5 of the crowd update: each corridor follows its agent to the integrated and pushed
// position along the surface, then corners, remaining distance and the exact height.
#include <limits>

#include "Modules/AI/Crowd/CrowdPipeline.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"

namespace morix
{
// Moves each corridor to its agent's new position and takes the result back, then refreshes what
// depends on it. Heights come in a second pass, which also runs when there is no query.
void MoveAlongSurfaceJob(CrowdJobData* data, uint32_t jobIndex)
{
    const CrowdJobRange& range = data->ranges[jobIndex];
    NavMeshPathQuery* query = data->queries[jobIndex];
    for (int32_t i = 0; i < range.count; ++i)
    {
        const int32_t slot = range.first[i];
        CrowdAgent& agent = range.agents[slot];
        if (agent.state == kAgentOnOffMeshLink)
        {
            // No corners are kept on a link, so there is nothing to measure; infinity stays above
            // any finite stopping distance.
            agent.remainingDistance = std::numeric_limits<float>::infinity();
            continue;
        }
        if (query == nullptr)
            continue;
        AgentCorridor& corridor = agent.corridor;
        corridor.MovePosition(agent.position, *query, data->context.filters[slot]);
        // The corridor has the last word, since its move along the surface may end short of the
        // requested point.
        agent.position = corridor.GetPosition();
        // An idle agent may have been pushed onto another polygon, so its corridor is cut back to
        // the one it now stands on.
        if (agent.state == kAgentIdle)
            corridor.Reset(corridor.GetFirstPolygon(), corridor.GetPosition());
        int count = 0;
        corridor.FindCorners(agent.cornerPositions, agent.cornerFlags, agent.cornerPolygons, count, kAgentMaxCorners, *query);
        agent.cornerCount = count;
        agent.remainingDistance =
            ComputeRemainingDistance(agent.position, corridor.GetTarget(), agent.cornerPositions, agent.cornerFlags, count);
    }
    const HeightMeshQuery* heights = data->context.heightQuery;
    if (heights == nullptr || !heights->HasSurfaces())
        return;
    // Height is corrected last, on the final surface position; agents on a link keep the height
    // the link gives them.
    for (int32_t i = 0; i < range.count; ++i)
    {
        CrowdAgent& agent = range.agents[range.first[i]];
        if (agent.state != kAgentOnOffMeshLink)
            heights->GetHeight(agent.position);
    }
}
} // namespace morix
