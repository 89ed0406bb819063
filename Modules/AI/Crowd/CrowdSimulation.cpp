/*
 * Stores the crowd's members, hands out and resolves their handles, and keeps each agent's filter,
 * path state and queue entry consistent as members come, change and go. Agents, filters and link
 * traversals sit in parallel arrays sharing one slot number, so a handle resolved once by
 * LookupAgent reaches all three. Free slots form a linked list threaded through the records
 * themselves, and a list head equal to the capacity means that no slot is free. Init has to run
 * before InitQueries, because it purges the queries, and AddAgent returns 0 until both have done
 * their work.
 */
#include "Modules/AI/Crowd/CrowdSimulation.h"

#include <cmath>

#include "Foundation/Containers/SortedArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Geometry/ObstacleShapes.h"
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace
{
// Init writes this into every avoidance preset; it stays in force until SetAvoidancePreset
// replaces it.
constexpr AvoidancePreset kPresetZero{0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3};

bool IsFinitePoint(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool AreaInRange(int area) { return area >= 0 && area < kPathFilterAreaCount; }

// Twice the capacity, at least 1, without passing what an int32 slot index can hold.
int32_t DoubledCapacity(int32_t capacity)
{
    // Doubling 0 gives 0, so an empty crowd could never grow without this case.
    if (capacity <= 0)
        return 1;
    // The test comes before the multiplication because signed overflow is undefined. A capacity of
    // 1073741823 still doubles to 2147483646, while 1073741824 would overflow and gives INT32_MAX
    // instead.
    return capacity > INT32_MAX / 2 ? INT32_MAX : capacity * 2;
}

// The result is either a query whose setup succeeded or null. The caller owns it and frees it with
// DeleteQuery.
NavMeshPathQuery* MakeQuery(const NavMesh* mesh, int nodes)
{
    NavMeshPathQuery* query = MORIX_NEW(NavMeshPathQuery, kMemAI, kMemAI);
    if (query == nullptr)
        return nullptr;
    // A query that failed its setup is deleted here, so callers need only a null test to know
    // whether they can use one.
    if (NavMeshStatusFailed(query->SetupChecked(mesh, nodes)))
    {
        MORIX_DELETE(query, kMemAI);
        return nullptr;
    }
    return query;
}

// Takes the pointer by reference so that it can null the caller's copy; a second call on the same
// member then does nothing.
void DeleteQuery(NavMeshPathQuery*& query)
{
    if (query != nullptr)
        MORIX_DELETE(query, kMemAI);
    query = nullptr;
}
} // namespace

CrowdSimulation::CrowdSimulation() = default;

CrowdSimulation::~CrowdSimulation() { Purge(); }

void CrowdSimulation::ReleaseQueries()
{
    // The height query is borrowed from the caller of InitQueries, so it is forgotten here and not
    // deleted.
    m_HeightQuery = nullptr;
    DeleteQuery(m_Query);
    for (NavMeshPathQuery*& query : m_Queries)
        DeleteQuery(query);
    m_PathSearch.ReleaseQuery();
}

// Returns the crowd to its empty state. Owned pointers are nulled as they are freed, so it can run
// repeatedly: from Init, from the destructor, or on a crowd that was never set up. The avoidance
// presets are not touched here; Init resets them.
void CrowdSimulation::Purge()
{
    if (m_DefaultFilter != nullptr)
        MORIX_DELETE(m_DefaultFilter, kMemAI);
    m_DefaultFilter = nullptr;
    for (CrowdAgent& agent : m_Agents)
        agent.corridor = AgentCorridor();
    if (m_NeighbourGrid != nullptr)
        MORIX_DELETE(m_NeighbourGrid, kMemAI);
    m_NeighbourGrid = nullptr;
    ReleaseQueries();
    m_Agents.clear();
    m_Traversals.clear();
    m_Filters.clear();
    m_Obstacles.clear();
    m_PathRequestQueue.clear();
    m_ActiveAgents.clear();
    m_ActiveObstacles.clear();
    m_OccupiedLinks.clear();
    // With head and capacity both 0 the free list reads as empty, which is the state ResizeAgents
    // and ResizeObstacles need to build their lists from slot 0.
    m_AgentCapacity = m_FreeAgentHead = m_ActiveAgentCount = 0;
    m_ObstacleCapacity = m_FreeObstacleHead = m_ActiveObstacleCount = 0;
    m_PathRequestCount = 0;
    m_ActiveSearchId = 0;
    m_PathSearch.Cancel();
}

// Discards whatever the crowd held before looking at the count, so a call with 0 or less returns
// false but still leaves the crowd empty and the presets reset.
bool CrowdSimulation::Init(int32_t count)
{
    Purge();
    for (AvoidancePreset& preset : m_AvoidancePresets)
        preset = kPresetZero;
    if (count <= 0)
        return false;
    m_DefaultFilter = MORIX_NEW(QueryFilter, kMemAI);
    if (m_DefaultFilter == nullptr)
        return false;
    // AddAgent overwrites the mask and the agent type in its copy of this filter, so only the area
    // costs set here carry over to agents.
    m_DefaultFilter->includeMask = 0xFFFFFFFFu;
    m_DefaultFilter->agentTypeID = -1;
    // Both capacities are 0 at this point. The neighbour grid is built once per call, the second
    // time for both kinds of member: with a count of 4 its pool is 32 after the agents and 64
    // after the obstacles.
    if (!ResizeAgents(count) || !ResizeObstacles(count))
        return false;
    return m_PathBuffer.reserve(kPathGrowth);
}

bool CrowdSimulation::InitQueries(const NavMesh* mesh, const HeightMeshQuery* heightQuery, int32_t maxNodes)
{
    ReleaseQueries();
    // Ownership stays with the caller, so the height query must outlive its use here, until
    // ReleaseQueries or another InitQueries drops it.
    m_HeightQuery = heightQuery;
    const bool searchMade = m_PathSearch.Init(kPathGrowth, maxNodes, mesh);
    // The crowd's own query takes the smaller of the two limits: a maxNodes of 2000 gives 512, one
    // of 300 gives 300.
    m_Query = MakeQuery(mesh, maxNodes < kCrowdQueryMaxNodes ? maxNodes : kCrowdQueryMaxNodes);
    // The workers' queries only speed the update's jobs up; they are not a condition.
    for (NavMeshPathQuery*& query : m_Queries)
        query = MakeQuery(mesh, kWorkerQueryNodes);
    // A false result does not undo anything: the queries that could be made stay in place until
    // ReleaseQueries.
    return searchMade && m_Query != nullptr;
}

// Grows the parallel agent arrays together and links the new slots into the free list. A count at
// or below the capacity changes nothing and counts as success.
bool CrowdSimulation::ResizeAgents(int32_t count)
{
    if (count <= m_AgentCapacity)
        return true;
    const size_t n = size_t(count);
    m_Agents.resize(n);
    m_PathRequestQueue.resize(n);
    m_Filters.resize(n);
    m_Traversals.resize(n);
    m_ActiveAgents.resize(n);
    // An array that did not reach the wanted size means the growth failed. The capacity and the
    // free head have not moved yet, so lookups and the free list still cover only the old slots.
    if (m_Agents.size() != n || m_PathRequestQueue.size() != n || m_Filters.size() != n || m_Traversals.size() != n ||
        m_ActiveAgents.size() != n)
        return false;
    for (int32_t i = m_AgentCapacity; i < count; ++i)
    {
        CrowdAgent& agent = m_Agents[size_t(i)];
        agent.agentFlags = 0;
        // While a slot is free, neighbourCount holds the index of the next free slot. Growing from
        // 2 to 4 gives slot 2 the value 3 and slot 3 the value 4, which equals the new capacity
        // and so ends the list.
        agent.neighbourCount = i + 1;
        agent.salt = 1;
        m_Traversals[size_t(i)] = OffMeshTraversal{};
    }
    // Growth only happens with no slot free, so the new slots continue the free list.
    m_FreeAgentHead = m_AgentCapacity;
    // The free head has to take the old capacity before this line replaces it, and the grid built
    // next reads the new one.
    m_AgentCapacity = count;
    // Growth succeeds even when no larger grid can be made, since the result of this step is not
    // part of the answer.
    RecreateNeighbourGrid();
    return true;
}

// Works as ResizeAgents does, except that obstacles have a nextFree field of their own for the
// list.
bool CrowdSimulation::ResizeObstacles(int32_t count)
{
    if (count <= m_ObstacleCapacity)
        return true;
    const size_t n = size_t(count);
    m_Obstacles.resize(n);
    m_ActiveObstacles.resize(n);
    if (m_Obstacles.size() != n || m_ActiveObstacles.size() != n)
        return false;
    for (int32_t i = m_ObstacleCapacity; i < count; ++i)
    {
        CrowdObstacle& obstacle = m_Obstacles[size_t(i)];
        obstacle = CrowdObstacle{};
        // The shape doubles as the in-use mark: CollectActiveObstacles skips a slot only when its
        // shape is this value.
        obstacle.shape = kCrowdObstacleFree;
        obstacle.nextFree = i + 1;
        obstacle.salt = 1;
    }
    m_FreeObstacleHead = m_ObstacleCapacity;
    m_ObstacleCapacity = count;
    RecreateNeighbourGrid();
    return true;
}

bool CrowdSimulation::ReserveAgents(int32_t count) { return m_AgentCapacity >= count || ResizeAgents(count); }

bool CrowdSimulation::ReserveObstacles(int32_t count) { return m_ObstacleCapacity >= count || ResizeObstacles(count); }

// Builds and initialises the replacement completely before the old grid is deleted, so a failure
// at any step leaves m_NeighbourGrid as it was.
void CrowdSimulation::RecreateNeighbourGrid()
{
    NeighbourGrid* grid = MORIX_NEW(NeighbourGrid, kMemAI);
    if (grid == nullptr)
        return;
    // The sum is done in 64 bits because two large int32 capacities times 8 would overflow. 100
    // agents and 50 obstacles give a pool of 1200.
    const int64_t poolSize = 8 * (int64_t(m_AgentCapacity) + int64_t(m_ObstacleCapacity));
    if (poolSize > INT32_MAX || !grid->Init(int(poolSize)))
    {
        // The old grid stays: too small for the new members, but whole.
        MORIX_DELETE(grid, kMemAI);
        return;
    }
    if (m_NeighbourGrid != nullptr)
        MORIX_DELETE(m_NeighbourGrid, kMemAI);
    m_NeighbourGrid = grid;
}

void CrowdSimulation::SetAvoidancePreset(int index, const AvoidancePreset& preset)
{
    // Writing refuses a bad index, where GetAvoidancePreset clamps it; clamping here would
    // overwrite a preset the caller did not name.
    if (index < 0 || index >= kAvoidancePresetCount)
    {
        MORIX_LOG_ERROR("Avoidance preset index %d is outside 0 to %d", index, kAvoidancePresetCount - 1);
        return;
    }
    m_AvoidancePresets[index] = preset;
}

// Any index yields a usable preset: -3 reads entry 0, and 7 reads entry 4, the last.
const AvoidancePreset& CrowdSimulation::GetAvoidancePreset(int index) const
{
    if (index < 0)
        return m_AvoidancePresets[0];
    return m_AvoidancePresets[index < kAvoidancePresetCount ? index : kAvoidancePresetCount - 1];
}

const AvoidancePreset& CrowdSimulation::GetAgentAvoidancePreset(const CrowdAgent& agent) const
{
    // The type comes from stored component data: a value past the table reads its last entry.
    return GetAvoidancePreset(agent.params.obstacleAvoidanceType);
}

NavMeshStatus CrowdSimulation::PlaceOnMesh(const QueryFilter& filter, float radius, const Vector3f& point, PolygonRef& polygon,
                                           Vector3f& nearest) const
{
    // Both outputs are set before the first check, so a failed call leaves polygon 0 and the point
    // as it was given. UpdateAgentFilter uses those values without looking at the status.
    polygon = 0;
    nearest = point;
    if (m_Query == nullptr || m_Query->GetMesh() == nullptr)
        return kNavMeshStatusFailure;
    if (!IsFinitePoint(point))
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    // The search box grows with the agent: a radius of 0.5 gives (10, 7.5, 10).
    const Vector3f box(20.0f * radius, 15.0f * radius, 20.0f * radius);
    m_Query->LocateNearestPolygon(point, box, filter, &polygon, &nearest);
    // Polygon 0 stands for no polygon, so the reference alone decides between success and failure.
    return polygon != 0 ? kNavMeshStatusSuccess : kNavMeshStatusFailure;
}

// Searches with the agent's own filter and radius, so two agents asking about one point may get
// different polygons.
NavMeshStatus CrowdSimulation::FindAgentPolygon(const CrowdAgent& agent, const Vector3f& point, PolygonRef& polygon,
                                                Vector3f& nearest) const
{
    return PlaceOnMesh(m_Filters[size_t(SlotOf(agent))], agent.params.radius, point, polygon, nearest);
}

// Returns 0 on failure. Each check that can fail comes before the slot is taken off the free list,
// so a refused agent never costs a slot.
CrowdHandle CrowdSimulation::AddAgent(const Vector3f& position, uint32_t areaMask, int32_t agentTypeID, const CrowdAgentParams& params)
{
    if (m_Query == nullptr || m_Query->GetMesh() == nullptr || m_DefaultFilter == nullptr)
        return 0;
    if (!IsFinitePoint(position))
    {
        MORIX_LOG_ERROR("A crowd agent cannot be placed at a position that is not finite");
        return 0;
    }
    // Starting from the default filter gives the new agent the area costs that
    // SetAreaCostForAllAgents set before it was added.
    QueryFilter filter = *m_DefaultFilter;
    filter.includeMask = areaMask;
    filter.agentTypeID = agentTypeID;
    PolygonRef polygon = 0;
    Vector3f nearest;
    if (NavMeshStatusFailed(PlaceOnMesh(filter, params.radius, position, polygon, nearest)))
        return 0;
    if (m_HeightQuery != nullptr)
        m_HeightQuery->GetHeight(nearest);
    if (m_FreeAgentHead == m_AgentCapacity && !ResizeAgents(DoubledCapacity(m_AgentCapacity)))
        return 0;
    if (m_FreeAgentHead >= m_AgentCapacity)
        return 0;
    const int32_t slot = m_FreeAgentHead;
    // The reference is taken only after the possible growth above, because ResizeAgents may move
    // the whole array.
    CrowdAgent& agent = m_Agents[size_t(slot)];
    // neighbourCount still holds the next free slot here. It must be read before it is zeroed
    // below for its use as a real count, or the rest of the free list would be lost.
    m_FreeAgentHead = agent.neighbourCount;
    m_Filters[size_t(slot)] = filter;
    agent.corridor.SetMesh(m_Query->GetMesh());
    agent.corridor.Reset(polygon, nearest);
    agent.boundary.Reset();
    agent.neighbourCount = 0;
    agent.cornerCount = 0;
    agent.displacement = agent.desiredVelocity = agent.velocity = agent.newVelocity = agent.measuredVelocity = Vector3f::zero;
    agent.topologyTimer = 0.0f;
    agent.desiredSpeed = 0.0f;
    agent.position = nearest;
    agent.requestedTarget = nearest;
    agent.remainingDistance = -1.0f;
    agent.state = kAgentIdle;
    agent.targetPolygon = 0;
    agent.requestState = kRequestNone;
    // A plain assignment, not an OR, so a stopped flag left by the slot's previous agent does not
    // pass to the new one.
    agent.agentFlags = kAgentActive;
    agent.params = params;
    return MakeCrowdHandle(kCrowdAgent, uint32_t(slot), agent.salt);
}

// Resolves a handle by kind, index and salt, in that order. The slot is written only on success,
// so a caller's initial -1 survives a failure.
CrowdAgent* CrowdSimulation::LookupAgent(CrowdHandle handle, int32_t* slot)
{
    // The kind test keeps an obstacle's handle from naming the agent at the same index, and bits
    // 52 and up must be zero.
    if (CrowdHandleKindOf(handle) != kCrowdAgent || (handle >> 52) != 0)
        return nullptr;
    const uint32_t index = CrowdHandleIndex(handle);
    if (index >= uint32_t(m_AgentCapacity))
        return nullptr;
    CrowdAgent& agent = m_Agents[index];
    // A handle carries only 16 bits of salt, so the record's salt is cut to the same width: a
    // stored 0x10002 is compared as 2.
    if (CrowdHandleSalt(handle) != (agent.salt & 0xFFFFu))
        return nullptr;
    if (slot != nullptr)
        *slot = int32_t(index);
    return &agent;
}

CrowdAgent* CrowdSimulation::GetAgent(CrowdHandle handle) { return LookupAgent(handle, nullptr); }

const CrowdAgent* CrowdSimulation::GetAgent(CrowdHandle handle) const
{
    // The cast only shares the lookup code: LookupAgent writes nothing to the crowd, and the
    // result is const again on return.
    return const_cast<CrowdSimulation*>(this)->LookupAgent(handle, nullptr);
}

// The slot comes from the record's address within m_Agents, so the argument must be the stored
// record itself, not a copy.
CrowdHandle CrowdSimulation::GetAgentHandle(const CrowdAgent& agent) const
{
    return MakeCrowdHandle(kCrowdAgent, uint32_t(SlotOf(agent)), agent.salt);
}

// Undoes everything that refers to the slot: the occupied link, the path, the queued request and
// any running search. Only then does the salt change, which retires the handle.
void CrowdSimulation::RemoveAgent(CrowdHandle handle)
{
    int32_t slot = -1;
    CrowdAgent* agent = LookupAgent(handle, &slot);
    if (agent == nullptr)
        return;
    OffMeshTraversal& traversal = m_Traversals[size_t(slot)];
    if (traversal.link != 0)
    {
        // Without this, IsLinkOccupied would go on reporting the link for an agent that no longer
        // exists.
        EraseSorted(m_OccupiedLinks, traversal.link);
        traversal.link = 0;
        agent->state = kAgentWalking;
        agent->remainingDistance = -1.0f;
    }
    agent->agentFlags = uint8_t(agent->agentFlags & ~kAgentActive);
    agent->corridor.ClearPath();
    // Pushes the slot onto the front of the free list. With the head at 5, removing slot 2 makes
    // slot 2 point to 5 and the head 2, so the next AddAgent reuses slot 2.
    agent->neighbourCount = m_FreeAgentHead;
    m_FreeAgentHead = slot;
    if (agent->requestState != kRequestNone)
    {
        for (int32_t i = 0; i < m_PathRequestCount; ++i)
        {
            if (m_PathRequestQueue[size_t(i)] != slot)
                continue;
            // The queue and the search know agents by slot, so a search left running could deliver
            // its path to whichever agent takes this slot next.
            if (agent->requestState == kRequestSearching)
            {
                m_PathSearch.Cancel();
                m_ActiveSearchId = 0;
            }
            // Closes the gap by shifting, which keeps the waiting order: removing slot 7 from 4,
            // 7, 2 leaves 4, 2.
            for (int32_t j = i + 1; j < m_PathRequestCount; ++j)
                m_PathRequestQueue[size_t(j - 1)] = m_PathRequestQueue[size_t(j)];
            --m_PathRequestCount;
            break;
        }
        agent->requestState = kRequestNone;
    }
    agent->agentFlags = uint8_t(agent->agentFlags & ~kAgentRequestPending);
    // From here on the old handle fails the salt test. This also stops a second RemoveAgent with
    // the same handle, which would push the slot onto the free list twice.
    agent->salt = NextCrowdSalt(agent->salt);
}

void CrowdSimulation::SetAgentParams(CrowdHandle handle, const CrowdAgentParams& params)
{
    if (CrowdAgent* agent = GetAgent(handle))
        agent->params = params;
}

void CrowdSimulation::ApplyStalenessRule(CrowdAgent& agent)
{
    // The corridor is marked only when it holds a route a change could affect: corners, more than
    // one polygon, or a partial path. An agent resting on a single polygon with a complete path is
    // left alone.
    if (agent.cornerCount > 0 || agent.corridor.GetPathCount() > 1 || agent.corridor.IsPartial())
        agent.corridor.SetStale(true);
    // A search under way began before the change, so its result is invalidated by id as well;
    // marking the corridor alone would not reach it.
    if (agent.requestState == kRequestSearching)
        m_PathSearch.InvalidateResult(m_ActiveSearchId);
}

void CrowdSimulation::InvalidateAgentPath(CrowdAgent& agent) { ApplyStalenessRule(agent); }

void CrowdSimulation::UpdateAgentFilter(CrowdHandle handle, uint32_t areaMask, int32_t agentTypeID)
{
    int32_t slot = -1;
    CrowdAgent* agent = LookupAgent(handle, &slot);
    if (agent == nullptr)
        return;
    QueryFilter& filter = m_Filters[size_t(slot)];
    // With the agent type unchanged the path is kept and at most marked stale. A new type falls
    // through to the full reset below, since the agent has to be placed again under the new
    // filter.
    if (filter.agentTypeID == agentTypeID)
    {
        if (filter.includeMask != areaMask)
        {
            filter.includeMask = areaMask;
            ApplyStalenessRule(*agent);
        }
        return;
    }
    filter.agentTypeID = agentTypeID;
    filter.includeMask = areaMask;
    PolygonRef polygon = 0;
    Vector3f nearest;
    PlaceOnMesh(filter, agent->params.radius, agent->position, polygon, nearest);
    // When no polygon was found, this resets the corridor to polygon 0 at the agent's own
    // position.
    agent->corridor.Reset(polygon, nearest);
    // Comes after the reset so that the path counts as invalid whatever the placement found; the
    // agent then stays idle with no route from the old type.
    agent->corridor.SetValid(false);
    agent->state = kAgentIdle;
    agent->remainingDistance = -1.0f;
}

// Setting a cost the filter already has does nothing, so repeating the same call does not keep
// marking the path stale.
void CrowdSimulation::SetAgentAreaCostForAgent(CrowdAgent& agent, int area, float cost)
{
    if (!AreaInRange(area))
    {
        MORIX_LOG_ERROR("Navigation area index %d is outside 0 to %d", area, kPathFilterAreaCount - 1);
        return;
    }
    QueryFilter& filter = m_Filters[size_t(SlotOf(agent))];
    // != on purpose: a NaN never equals anything, so it always counts as a change.
    if (filter.areaCost[area] != cost)
    {
        filter.areaCost[area] = cost;
        ApplyStalenessRule(agent);
    }
}

void CrowdSimulation::SetAgentAreaCost(CrowdHandle handle, int area, float cost)
{
    if (CrowdAgent* agent = GetAgent(handle))
        SetAgentAreaCostForAgent(*agent, area, cost);
}

void CrowdSimulation::SetAgentAreaCosts(CrowdHandle handle, const float* costs, int32_t count)
{
    int32_t slot = -1;
    if (LookupAgent(handle, &slot) == nullptr || costs == nullptr || count < 1)
        return;
    // Surplus entries are ignored and a short array leaves the rest unchanged: a count of 40
    // copies 32 costs, a count of 3 changes only areas 0 to 2.
    const int32_t n = count < kPathFilterAreaCount ? count : kPathFilterAreaCount;
    for (int32_t i = 0; i < n; ++i)
        m_Filters[size_t(slot)].areaCost[i] = costs[i];
}

void CrowdSimulation::SetAreaCostForAllAgents(int area, float cost)
{
    if (!AreaInRange(area))
    {
        MORIX_LOG_ERROR("Navigation area index %d is outside 0 to %d", area, kPathFilterAreaCount - 1);
        return;
    }
    // Updating the default filter as well makes agents added later start with the same cost.
    if (m_DefaultFilter != nullptr)
        m_DefaultFilter->areaCost[area] = cost;
    // Free slots are skipped; AddAgent overwrites their filter when it takes them.
    for (CrowdAgent& agent : m_Agents)
        if ((agent.agentFlags & kAgentActive) != 0)
            SetAgentAreaCostForAgent(agent, area, cost);
}

const QueryFilter* CrowdSimulation::GetAgentFilter(CrowdHandle handle) const
{
    const CrowdAgent* agent = GetAgent(handle);
    return agent != nullptr ? GetAgentFilterForAgent(*agent) : nullptr;
}

// The pointer leads into m_Filters, so growth of the agent arrays or Purge can leave it dangling;
// fetch it again after adding agents.
const QueryFilter* CrowdSimulation::GetAgentFilterForAgent(const CrowdAgent& agent) const { return &m_Filters[size_t(SlotOf(agent))]; }

void CrowdSimulation::SetAgentVelocity(CrowdHandle handle, const Vector3f& velocity)
{
    if (CrowdAgent* agent = GetAgent(handle))
        agent->velocity = velocity;
}

void CrowdSimulation::SetAgentStopped(CrowdHandle handle, bool stopped)
{
    if (CrowdAgent* agent = GetAgent(handle))
        agent->agentFlags = stopped ? uint8_t(agent->agentFlags | kAgentStopped) : uint8_t(agent->agentFlags & ~kAgentStopped);
}

bool CrowdSimulation::IsAgentStopped(CrowdHandle handle) const
{
    const CrowdAgent* agent = GetAgent(handle);
    return agent != nullptr && (agent->agentFlags & kAgentStopped) != 0;
}

bool CrowdSimulation::IsLinkOccupied(PolygonRef link) const { return ContainsSorted(m_OccupiedLinks, link); }

CrowdHandle CrowdSimulation::AddObstacle()
{
    if (m_FreeObstacleHead == m_ObstacleCapacity && !ResizeObstacles(DoubledCapacity(m_ObstacleCapacity)))
        return 0;
    if (m_FreeObstacleHead >= m_ObstacleCapacity)
        return 0;
    const int32_t slot = m_FreeObstacleHead;
    CrowdObstacle& obstacle = m_Obstacles[size_t(slot)];
    m_FreeObstacleHead = obstacle.nextFree;
    // The salt is saved across the reset below, which would otherwise restore the record's default
    // and let handles to earlier obstacles in this slot match again. The next free index is read
    // first for the same reason.
    const uint32_t salt = obstacle.salt;
    obstacle = CrowdObstacle{};
    obstacle.salt = salt;
    // Any shape other than free puts the slot in use, so the obstacle counts as active at once,
    // even before SetObstacleCapsule or SetObstacleBox gives it a size.
    obstacle.shape = kCrowdObstacleCapsule;
    return MakeCrowdHandle(kCrowdObstacle, uint32_t(slot), salt);
}

CrowdObstacle* CrowdSimulation::GetObstacle(CrowdHandle handle)
{
    if (CrowdHandleKindOf(handle) != kCrowdObstacle || (handle >> 52) != 0)
        return nullptr;
    const uint32_t index = CrowdHandleIndex(handle);
    if (index >= uint32_t(m_ObstacleCapacity))
        return nullptr;
    CrowdObstacle& obstacle = m_Obstacles[index];
    return CrowdHandleSalt(handle) == (obstacle.salt & 0xFFFFu) ? &obstacle : nullptr;
}

const CrowdObstacle* CrowdSimulation::GetObstacle(CrowdHandle handle) const
{
    return const_cast<CrowdSimulation*>(this)->GetObstacle(handle);
}

CrowdHandle CrowdSimulation::GetObstacleHandle(const CrowdObstacle& obstacle) const
{
    return MakeCrowdHandle(kCrowdObstacle, uint32_t(&obstacle - m_Obstacles.data()), obstacle.salt);
}

void CrowdSimulation::RemoveObstacle(CrowdHandle handle)
{
    CrowdObstacle* obstacle = GetObstacle(handle);
    if (obstacle == nullptr)
        return;
    // The index needs no check of its own, because GetObstacle has just accepted this handle.
    const int32_t slot = int32_t(CrowdHandleIndex(handle));
    obstacle->shape = kCrowdObstacleFree;
    // The new salt makes the removed handle fail in GetObstacle, so a repeated removal cannot link
    // the slot into the free list twice.
    obstacle->salt = NextCrowdSalt(obstacle->salt);
    obstacle->nextFree = m_FreeObstacleHead;
    m_FreeObstacleHead = slot;
}

// Leaves worldExtents alone, since the extents depend on size and axes and not on where the
// obstacle is.
void CrowdSimulation::SetObstacleMotion(CrowdHandle handle, const Vector3f& position, const Vector3f& velocity)
{
    if (CrowdObstacle* obstacle = GetObstacle(handle))
    {
        obstacle->position = position;
        obstacle->velocity = velocity;
    }
}

void CrowdSimulation::SetObstacleCapsule(CrowdHandle handle, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY,
                                         const Vector3f& axisZ)
{
    CrowdObstacle* obstacle = GetObstacle(handle);
    if (obstacle == nullptr)
        return;
    obstacle->shape = kCrowdObstacleCapsule;
    obstacle->size = size;
    obstacle->axisX = axisX;
    obstacle->axisY = axisY;
    obstacle->axisZ = axisZ;
    // The extents are derived from the size and axes stored above, so a change to those fields
    // elsewhere must recompute them too.
    obstacle->worldExtents = CapsuleWorldExtents(size, axisX, axisY, axisZ);
}

// Also turns an existing capsule into a box: shape, size, axes and extents are all rewritten, so
// nothing of the earlier shape remains.
void CrowdSimulation::SetObstacleBox(CrowdHandle handle, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY,
                                     const Vector3f& axisZ)
{
    CrowdObstacle* obstacle = GetObstacle(handle);
    if (obstacle == nullptr)
        return;
    obstacle->shape = kCrowdObstacleBox;
    obstacle->size = size;
    obstacle->axisX = axisX;
    obstacle->axisY = axisY;
    obstacle->axisZ = axisZ;
    obstacle->worldExtents = BoxWorldExtents(size, axisX, axisY, axisZ);
}

// Packs the slots in use to the front of m_ActiveObstacles in ascending order: with slots 0, 2 and
// 3 in use the list starts 0, 2, 3 and the count is 3. The list is as long as the capacity, so it
// cannot overrun. Entries past the count are leftovers, and obstacles added or removed later show
// only after the next call.
void CrowdSimulation::CollectActiveObstacles()
{
    int32_t count = 0;
    for (int32_t i = 0; i < m_ObstacleCapacity; ++i)
        if (m_Obstacles[size_t(i)].shape != kCrowdObstacleFree)
            m_ActiveObstacles[size_t(count++)] = i;
    m_ActiveObstacleCount = count;
}
} // namespace morix
