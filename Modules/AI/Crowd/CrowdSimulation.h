#pragma once
// CrowdSimulation: the one container of every navigation agent and every moving obstacle that
// takes part in local steering. Members live in flat slot arrays and are named by salted
// CrowdHandles (CrowdHandle.h); a slot freed is pushed onto its free list and reused first, and
// its salt moves on so that the old handle never resolves again. The arrays double (from at
// least 1 slot) when no slot is free and never shrink: growth may move every record, so callers
// keep handles, never pointers, across calls that add members.
//
// Each agent keeps its own query filter, parameters and corridor; the crowd places agents with
// its own query inside a box of (20 r, 15 r, 20 r) around the point. The path search slot, the
// request queue and the neighbour grid are records here; their operations come with the update.
//
// Bad input is answered neutrally: an unresolved handle makes a getter answer null, 0 or false
// and a setter do nothing; an area index outside 0-31 or a preset index outside 0-4 does
// nothing, and an avoidance type above 4 reads preset 4.
//
// Threads: main thread between updates; the update's jobs use the 16 worker queries, one each.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/AI/Crowd/CrowdAgent.h"
#include "Modules/AI/Crowd/CrowdHandle.h"
#include "Modules/AI/Crowd/CrowdPipeline.h"
#include "Modules/AI/Crowd/NeighbourGrid.h"
#include "Modules/AI/Crowd/PathSearchSlot.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"

namespace morix
{
class NavMesh;
class HeightMeshQuery;

using QueryFilter = PathFilter;

// The distance left along the corners from the position: to the target without corners,
// infinity when the last corner is not the end, else the 3D polyline's length.
float ComputeRemainingDistance(const Vector3f& position, const Vector3f& target, const Vector3f* corners, const uint8_t* flags, int count);

class CrowdSimulation
{
public:
    static constexpr int kWorkerQueryCount = 16;
    static constexpr int kWorkerQueryNodes = 500;
    static constexpr int kCrowdQueryMaxNodes = 512;
    static constexpr int kPathGrowth = 32;
    static constexpr float kDefaultAvoidancePredictionTime = 2.0f;
    static constexpr int32_t kDefaultPathfindingIterationsPerFrame = 100;

    CrowdSimulation();
    ~CrowdSimulation();
    CrowdSimulation(const CrowdSimulation&) = delete;
    CrowdSimulation& operator=(const CrowdSimulation&) = delete;

    // Lifecycle.
    bool Init(int32_t count);
    bool InitQueries(const NavMesh* mesh, const HeightMeshQuery* heightQuery, int32_t maxNodes);
    void Purge();
    // Frees every query (the mesh they name is going away); InitQueries makes them again.
    void ReleaseQueries();
    bool ResizeAgents(int32_t count);
    bool ResizeObstacles(int32_t count);
    bool ReserveAgents(int32_t count);
    bool ReserveObstacles(int32_t count);
    void RecreateNeighbourGrid();
    void SetAvoidancePreset(int index, const AvoidancePreset& preset);
    const AvoidancePreset& GetAvoidancePreset(int index) const;

    // Agents.
    CrowdHandle AddAgent(const Vector3f& position, uint32_t areaMask, int32_t agentTypeID, const CrowdAgentParams& params);
    void RemoveAgent(CrowdHandle handle);
    CrowdAgent* GetAgent(CrowdHandle handle);
    const CrowdAgent* GetAgent(CrowdHandle handle) const;
    CrowdAgent* LookupAgent(CrowdHandle handle, int32_t* slot);
    CrowdHandle GetAgentHandle(const CrowdAgent& agent) const;
    void SetAgentParams(CrowdHandle handle, const CrowdAgentParams& params);
    void UpdateAgentFilter(CrowdHandle handle, uint32_t areaMask, int32_t agentTypeID);
    void SetAgentAreaCost(CrowdHandle handle, int area, float cost);
    void SetAgentAreaCostForAgent(CrowdAgent& agent, int area, float cost);
    void SetAgentAreaCosts(CrowdHandle handle, const float* costs, int32_t count);
    void SetAreaCostForAllAgents(int area, float cost);
    const QueryFilter* GetAgentFilter(CrowdHandle handle) const;
    const QueryFilter* GetAgentFilterForAgent(const CrowdAgent& agent) const;
    NavMeshStatus FindAgentPolygon(const CrowdAgent& agent, const Vector3f& point, PolygonRef& polygon, Vector3f& nearest) const;
    void SetAgentVelocity(CrowdHandle handle, const Vector3f& velocity);
    void SetAgentStopped(CrowdHandle handle, bool stopped);
    bool IsAgentStopped(CrowdHandle handle) const;
    void InvalidateAgentPath(CrowdAgent& agent);
    // The preset an agent's avoidance type selects (a type above 4 reads the last one).
    const AvoidancePreset& GetAgentAvoidancePreset(const CrowdAgent& agent) const;

    // Destinations (CrowdAgentRequests.cpp): false when the destination is not finite (nothing
    // changes) or has no polygon within the agent's search box.
    bool RequestMoveTarget(CrowdHandle handle, const Vector3f& destination);
    bool RequestMoveTargetForAgent(CrowdAgent& agent, const Vector3f& destination);
    // An explicit path from start to end; one the agent cannot join leaves it idle with no valid
    // path. A negative count, a null array with a positive count or a non-finite point does
    // nothing.
    void SetAgentPath(CrowdHandle handle, const Vector3f& start, const Vector3f& end, const PolygonRef* polygons, int32_t count,
                      bool partial);
    void ResetAgentPath(CrowdHandle handle);
    // The agent moved along the surface towards the point (a non-finite point does nothing);
    // MoveAgentOnWorker uses its worker's query and touches neither the queue, the link set nor
    // the search slot.
    void MoveAgent(CrowdHandle handle, const Vector3f& point);
    void MoveAgentOnWorker(CrowdHandle handle, int worker, const Vector3f& point);
    void CompleteOffMeshLink(CrowdHandle handle);
    void FinishOffMeshLink(CrowdAgent& agent, bool placeAtEnd);
    void OccupyLink(PolygonRef link) { InsertSortedUniqueLink(link); }
    OffMeshTraversal* GetAgentTraversal(CrowdHandle handle);
    void SetAgentTraversalLink(CrowdHandle handle, PolygonRef link);
    bool HasPath(CrowdHandle handle) const;
    bool HasPathForAgent(const CrowdAgent& agent) const;
    float GetRemainingDistance(CrowdHandle handle) const;
    Vector3f GetDestination(CrowdHandle handle) const;
    Vector3f GetSteeringTarget(CrowdHandle handle) const;
    Vector3f GetAgentUpVector(CrowdHandle handle) const;

    // One step of the whole crowd (CrowdUpdate.cpp): the active agents and the links they cross
    // gathered, then, with at least one active agent, the obstacles and the update pipeline.
    void Update(float deltaTime);
    // The read-only view of the crowd that the pipeline's jobs receive.
    CrowdUpdateContext MakeUpdateContext();
    // The gathered lists (steps 1-2 of the update): the active agents in slot order and the set
    // of links agents are crossing.
    void CollectActiveAgents();
    int32_t GetActiveAgentCount() const { return m_ActiveAgentCount; }
    const int32_t* GetActiveAgents() const { return m_ActiveAgents.data(); }
    // The update's path passes (CrowdPathRequests.cpp): the queue worked off within
    // pathfindingIterationsPerFrame iterations, and one walking agent's local re-search.
    void ProcessPathRequests();
    void UpdateTopologyOptimization(float deltaTime);
    // The neighbour grid refilled with every active member: the cell size from the mean swept
    // size (each axis at least 1, (1, 1) without members), then each member's swept rectangle.
    void UpdateNeighbourGrid();
    void ComputeGridCellSize(NeighbourGrid& grid, int32_t agentCount, int32_t obstacleCount) const;
    void FillNeighbourGrid(NeighbourGrid& grid, int32_t agentCount, int32_t obstacleCount) const;
    // The active agents' position, velocity and priority copied by slot for a phase that reads
    // other agents while jobs move their own; null when the copy's room cannot be made.
    const CrowdAgentSnapshot* TakeAgentSnapshot();

    // Obstacles.
    CrowdHandle AddObstacle();
    void RemoveObstacle(CrowdHandle handle);
    CrowdObstacle* GetObstacle(CrowdHandle handle);
    const CrowdObstacle* GetObstacle(CrowdHandle handle) const;
    CrowdHandle GetObstacleHandle(const CrowdObstacle& obstacle) const;
    void SetObstacleMotion(CrowdHandle handle, const Vector3f& position, const Vector3f& velocity);
    void SetObstacleCapsule(CrowdHandle handle, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ);
    void SetObstacleBox(CrowdHandle handle, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ);
    void CollectActiveObstacles();

    bool IsLinkOccupied(PolygonRef link) const;

    int32_t GetAgentCapacity() const { return m_AgentCapacity; }
    int32_t GetObstacleCapacity() const { return m_ObstacleCapacity; }
    int32_t GetFreeAgentHead() const { return m_FreeAgentHead; }
    int32_t GetFreeObstacleHead() const { return m_FreeObstacleHead; }
    int32_t GetActiveObstacleCount() const { return m_ActiveObstacleCount; }
    const int32_t* GetActiveObstacles() const { return m_ActiveObstacles.data(); }
    const QueryFilter* GetDefaultFilter() const { return m_DefaultFilter; }
    const NavMeshPathQuery* GetQuery() const { return m_Query; }
    NavMeshPathQuery* GetMainQuery() { return m_Query; }
    NavMeshPathQuery* GetWorkerQuery(int index) const { return m_Queries[index]; }
    const NeighbourGrid* GetNeighbourGrid() const { return m_NeighbourGrid; }
    const PathSearchSlot& GetPathSearch() const { return m_PathSearch; }
    PathSearchSlot& GetPathSearch() { return m_PathSearch; }
    const dynamic_array<int32_t>& GetPathRequestQueue() const { return m_PathRequestQueue; }
    int32_t GetPathRequestCount() const { return m_PathRequestCount; }
    int32_t GetActiveSearchId() const { return m_ActiveSearchId; }
    const dynamic_array<PolygonRef>& GetPathBuffer() const { return m_PathBuffer; }
    // Records at a slot, in use or free (tests and the update).
    CrowdAgent& AgentAt(int32_t slot) { return m_Agents[size_t(slot)]; }
    CrowdObstacle& ObstacleAt(int32_t slot) { return m_Obstacles[size_t(slot)]; }

    float avoidancePredictionTime = kDefaultAvoidancePredictionTime;
    int32_t pathfindingIterationsPerFrame = kDefaultPathfindingIterationsPerFrame;

private:
    NavMeshStatus PlaceOnMesh(const QueryFilter& filter, float radius, const Vector3f& point, PolygonRef& polygon, Vector3f& nearest) const;
    void ApplyStalenessRule(CrowdAgent& agent);
    void Enqueue(int32_t slot, PolygonRef polygon, const Vector3f& point);
    void InsertSortedUniqueLink(PolygonRef link);
    void LeaveLink(int32_t slot);
    void MoveAgentWith(CrowdAgent& agent, NavMeshPathQuery* query, const Vector3f& point);
    void FindAgentCorners(CrowdAgent& agent);
    void RemoveRequestAt(int32_t entry);
    void InstallSearchResult(CrowdAgent& agent);
    int32_t SlotOf(const CrowdAgent& agent) const { return int32_t(&agent - m_Agents.data()); }

    NavMeshPathQuery* m_Queries[kWorkerQueryCount] = {};
    int32_t m_AgentCapacity = 0;
    int32_t m_FreeAgentHead = 0;
    int32_t m_ActiveAgentCount = 0;
    int32_t m_ObstacleCapacity = 0;
    int32_t m_FreeObstacleHead = 0;
    int32_t m_ActiveObstacleCount = 0;
    QueryFilter* m_DefaultFilter = nullptr;
    dynamic_array<CrowdAgent> m_Agents{kMemAI};
    dynamic_array<OffMeshTraversal> m_Traversals{kMemAI};
    dynamic_array<QueryFilter> m_Filters{kMemAI};
    dynamic_array<PolygonRef> m_PathBuffer{kMemAI};
    dynamic_array<CrowdObstacle> m_Obstacles{kMemAI};
    dynamic_array<int32_t> m_PathRequestQueue{kMemAI};
    dynamic_array<int32_t> m_ActiveAgents{kMemAI};
    dynamic_array<int32_t> m_ActiveObstacles{kMemAI};
    dynamic_array<CrowdAgentSnapshot> m_Snapshot{kMemAI};
    PathSearchSlot m_PathSearch;
    AvoidancePreset m_AvoidancePresets[kAvoidancePresetCount] = {};
    NeighbourGrid* m_NeighbourGrid = nullptr;
    dynamic_array<PolygonRef> m_OccupiedLinks{kMemAI}; // sorted, no repeats
    int32_t m_ActiveSearchId = 0;
    int32_t m_PathRequestCount = 0;
    NavMeshPathQuery* m_Query = nullptr;
    const HeightMeshQuery* m_HeightQuery = nullptr;
};
} // namespace morix
