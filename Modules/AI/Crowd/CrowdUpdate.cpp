// The crowd's update entry and the neighbour grid's sizing and filling.
#include <cmath>

#include "Modules/AI/Crowd/CrowdPipeline.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"

namespace morix
{
// The context copies the counts and holds raw pointers into the arrays, so it must be built after
// both active lists are collected, and it goes stale once one of those arrays is resized. Agents,
// filters and obstacles are indexed by slot; the active arrays list which slots are in use.
CrowdUpdateContext CrowdSimulation::MakeUpdateContext()
{
    CrowdUpdateContext context;
    context.heightQuery = m_HeightQuery;
    context.avoidancePresets = m_AvoidancePresets;
    context.neighbourGrid = m_NeighbourGrid;
    context.filters = m_Filters.data();
    context.agents = m_Agents.data();
    context.obstacles = m_Obstacles.data();
    context.activeAgents = m_ActiveAgents.data();
    context.activeObstacles = m_ActiveObstacles.data();
    context.activeAgentCount = m_ActiveAgentCount;
    context.activeObstacleCount = m_ActiveObstacleCount;
    context.avoidancePredictionTime = avoidancePredictionTime;
    context.agentCapacity = m_AgentCapacity;
    context.obstacleCapacity = m_ObstacleCapacity;
    return context;
}

void CrowdSimulation::Update(float deltaTime)
{
    CollectActiveAgents();
    // Obstacles alone are not simulated.
    if (m_ActiveAgentCount == 0)
        return;
    CollectActiveObstacles();
    const CrowdUpdateContext context = MakeUpdateContext();
    const CrowdAgentSet agentSet{m_Agents.data(), m_Traversals.data(), m_ActiveAgents.data(), m_ActiveAgentCount};
    RunCrowdUpdate(context, agentSet, *this, deltaTime);
}

// Copies position, velocity and priority of the active agents, so that avoidance can read its
// neighbours while other agents are already being moved. Entries are indexed by slot, like
// m_Agents, hence the full capacity; entries of inactive slots are not written here and must not
// be relied on. Returns null when the storage could not be brought to that size.
const CrowdAgentSnapshot* CrowdSimulation::TakeAgentSnapshot()
{
    if (m_Snapshot.size() != size_t(m_AgentCapacity))
        m_Snapshot.resize_uninitialized(size_t(m_AgentCapacity), true);
    if (m_Snapshot.size() != size_t(m_AgentCapacity))
        return nullptr;
    for (int32_t i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int32_t slot = m_ActiveAgents[size_t(i)];
        const CrowdAgent& agent = m_Agents[size_t(slot)];
        m_Snapshot[size_t(slot)] = CrowdAgentSnapshot{agent.position, agent.velocity, agent.params.priority};
    }
    return m_Snapshot.data();
}

void CrowdSimulation::UpdateNeighbourGrid()
{
    if (m_NeighbourGrid == nullptr)
        return;
    // Sizing must come first: it ends in a Reset, which would throw away items added before it.
    ComputeGridCellSize(*m_NeighbourGrid, m_ActiveAgentCount, m_ActiveObstacleCount);
    FillNeighbourGrid(*m_NeighbourGrid, m_ActiveAgentCount, m_ActiveObstacleCount);
}

// The cell size is the mean swept width of the members on each axis, so that a typical member
// covers few cells. With a horizon of 2, a resting agent of radius 0.5 adds 1 to x, and one moving
// at 2 along x adds 1 + 4 = 5; the mean gives cells 3 wide in x and 1 in z.
void CrowdSimulation::ComputeGridCellSize(NeighbourGrid& grid, int32_t agentCount, int32_t obstacleCount) const
{
    const float horizon = avoidancePredictionTime;
    // Without members the mean below would divide by zero; the grid is still reset, so old items
    // go.
    if (agentCount + obstacleCount <= 0)
    {
        grid.Reset(1.0f, 1.0f);
        return;
    }
    float sumX = 0.0f, sumZ = 0.0f;
    for (int32_t i = 0; i < agentCount; ++i)
    {
        const CrowdAgent& agent = m_Agents[size_t(m_ActiveAgents[size_t(i)])];
        sumX += 2.0f * agent.params.radius + std::fabs(agent.velocity.x) * horizon;
        sumZ += 2.0f * agent.params.radius + std::fabs(agent.velocity.z) * horizon;
    }
    for (int32_t i = 0; i < obstacleCount; ++i)
    {
        const CrowdObstacle& obstacle = m_Obstacles[size_t(m_ActiveObstacles[size_t(i)])];
        sumX += 2.0f * obstacle.worldExtents.x + std::fabs(obstacle.velocity.x) * horizon;
        sumZ += 2.0f * obstacle.worldExtents.z + std::fabs(obstacle.velocity.z) * horizon;
    }
    const float members = float(agentCount + obstacleCount);
    const float cellX = sumX / members, cellZ = sumZ / members;
    // Written so that a sum that is not a number also gives 1.
    grid.Reset(cellX >= 1.0f ? cellX : 1.0f, cellZ >= 1.0f ? cellZ : 1.0f);
}

void CrowdSimulation::FillNeighbourGrid(NeighbourGrid& grid, int32_t agentCount, int32_t obstacleCount) const
{
    const float horizon = avoidancePredictionTime;
    NeighbourRect rect;
    for (int32_t i = 0; i < agentCount; ++i)
    {
        const int32_t slot = m_ActiveAgents[size_t(i)];
        const CrowdAgent& agent = m_Agents[size_t(slot)];
        const float r = agent.params.radius;
        ComputeSweptBounds(rect, agent.position, agent.velocity, Vector3f(r, 0.0f, r), horizon);
        grid.AddItem(MakeCrowdHandle(kCrowdAgent, uint32_t(slot), agent.salt), rect);
    }
    // Obstacles follow the agents, so when the pool runs out they are the first to be left out.
    for (int32_t i = 0; i < obstacleCount; ++i)
    {
        const int32_t slot = m_ActiveObstacles[size_t(i)];
        const CrowdObstacle& obstacle = m_Obstacles[size_t(slot)];
        ComputeSweptBounds(rect, obstacle.position, obstacle.velocity, obstacle.worldExtents, horizon);
        grid.AddItem(MakeCrowdHandle(kCrowdObstacle, uint32_t(slot), obstacle.salt), rect);
    }
}
} // namespace morix
