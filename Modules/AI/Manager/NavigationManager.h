#pragma once
// The one owner of navigation's run-time state: the tiled mesh with its shared query and height
// query (made on first need, dropped when nothing uses them), the added navigation data, and the
// registries of the three component kinds that take part (agents, obstacles, off-mesh link
// components). It runs the module's two frame steps: the navigation update at frame position 57
// and the obstacle update at 63.
//
// The mesh objects exist after an obstacle or a link component registered, navigation data was
// added or a script link was made, and are thrown away when no data, no link component and no
// off-mesh connection remain; agents and obstacles alone never hold them. The three mesh
// pointers are all present or all null.
//
// A registered component keeps its place in its list in an index cell of its own (-1 while not
// registered); removal moves the last entry into the freed place and corrects its cell.
//
// The crowd is made with the first mesh and kept until the manager goes; the obstacle pass keeps
// a crowd obstacle for every obstacle that does not carve or moves. The carving scheduler is
// made with the first mesh and kept until the manager goes; a standing carving obstacle holds
// a record in it.
//
// Threads: main thread only; no locks.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Modules/AI/Manager/NavigationComponentCalls.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
class NavMesh;
class NavMeshPathQuery;
class HeightMeshQuery;
class CrowdSimulation;
class NavMeshCarving;
class NavMeshData;
class NavMeshPath;
struct NavMeshTileData;
struct PathFilter;
struct NavMeshBuildSettings;

// A scene whose settings named navigation data: the data, the scene and the instance it uses (0
// when adding it failed). Scenes naming the same data share one instance.
struct SceneDataEntry
{
    NavMeshData* data = nullptr;
    int32_t sceneHandle = 0;
    int32_t surfaceID = 0;
};

// One added navigation data, under the surface ID the mesh gave it: the reference of the tile
// loaded from each tile element (0 for an empty or removed tile), the links made from its
// generated links, and its owner's instance ID (0 for none).
struct NavMeshDataInstance
{
    static constexpr bool kTriviallyRelocatable = true;
    int32_t surfaceID = 0;
    NavMeshData* data = nullptr;
    dynamic_array<PolygonRef> tileRefs{kMemAI};
    dynamic_array<PolygonRef> linkRefs{kMemAI};
    int32_t owner = 0;
};

// A tile's local box, for the carving scheduler's planning.
struct TileBoundsEntry
{
    Vector3f boundsMin;
    Vector3f boundsMax;
    int32_t surfaceID = 0;
    int32_t tileIndex = 0;
};

// A script's link: two points in the frame of the given pose, cost (negative: the area's),
// both ways when bidirectional is not 0, width, area and agent type.
struct NavMeshLinkParams
{
    Vector3f startPosition;
    Vector3f endPosition;
    float costModifier = -1.0f;
    int32_t bidirectional = 1;
    float width = 0.0f;
    int32_t area = 0;
    int32_t agentTypeID = 0;
};

// A slot of the script link table: its version (1 to 65535), the next free slot while free (-1
// at the end, 0 while in use) and the link's connection in the mesh (0 for none).
struct NavMeshLinkSlot
{
    uint32_t version = 1;
    int32_t nextFree = -1;
    PolygonRef connection = 0;
};

// The record of the hit queries, nine 32-bit words as the script side reads them.
struct NavMeshQueryHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    uint32_t mask;
    int32_t hit;
};
static_assert(sizeof(NavMeshQueryHit) == 36, "the hit record is nine words");

// The whole mesh as triangles: one area per triangle, three indices per triangle, world-space
// vertices (a vertex shared by polygons comes once per polygon, on that polygon's surface).
struct NavMeshTriangulationData
{
    dynamic_array<int32_t> areas{kMemDynamicArray};
    dynamic_array<int32_t> indices{kMemDynamicArray};
    dynamic_array<Vector3f> vertices{kMemDynamicArray};
};

// What the manager asks of the project's navigation settings above it: the first build settings
// of an agent type, null when there are none. None installed: every lookup finds none.
struct NavigationSettingsCalls
{
    const NavMeshBuildSettings* (*FindBuildSettings)(int32_t agentTypeID) = nullptr;
};
void SetNavigationSettingsCalls(const NavigationSettingsCalls* calls);
const NavigationSettingsCalls* GetNavigationSettingsCalls();

class NavigationManager
{
public:
    static constexpr float kDefaultAvoidancePredictionTime = 2.0f;
    static constexpr int32_t kDefaultPathfindingIterationsPerFrame = 100;
    static constexpr int kQueryNodeCount = 4096;

    NavigationManager();
    ~NavigationManager();
    NavigationManager(const NavigationManager&) = delete;
    NavigationManager& operator=(const NavigationManager&) = delete;

    // The mesh objects. CreateNavMesh logs "Creating NavMesh failed: '%s'" with the step that
    // failed and leaves none; callers test HasNavMesh.
    void CreateNavMesh();
    void CleanupNavMesh();
    void CleanupNavMeshIfUnused();
    bool HasNavMesh() const { return m_NavMesh != nullptr; }
    // Makes the crowd when there is none (capacity 4, the five avoidance presets), gives it the
    // two settings and its queries over the mesh; false when it cannot be made.
    bool InitializeCrowd();

    void Update();
    void UpdateObstacles();

    // Registration. The index cell receives the component's place; a component whose cell is
    // not -1 is registered already and is refused (a second entry would dangle after its
    // removal). Unregistering a cell of -1 or past the list does nothing.
    void RegisterAgent(NavMeshAgent* agent, int32_t& index);
    void UnregisterAgent(int32_t& index);
    void RegisterObstacle(NavMeshObstacle* obstacle, int32_t& index);
    void UnregisterObstacle(int32_t& index);
    void RegisterOffMeshLink(OffMeshLink* link, int32_t& index);
    void UnregisterOffMeshLink(int32_t& index);

    // Navigation data instances (NavMeshDataInstances.cpp). Adding gives the new surface ID, 0
    // on failure (null data, no mesh, a tile refused, a non-finite or zero placement); every
    // addition is an instance of its own. Every change first waits for the carving jobs.
    int32_t AddNavMeshData(NavMeshData* data);
    int32_t AddNavMeshDataTransformed(NavMeshData* data, const Vector3f& position, const Quaternionf& rotation);
    void RemoveNavMeshData(int32_t surfaceID);
    bool IsValidDataHandle(int32_t surfaceID) const { return FindDataInstance(surfaceID) != nullptr; }
    bool SetDataOwner(int32_t surfaceID, int32_t owner);
    int32_t GetDataOwner(int32_t surfaceID) const;
    void CollectDataInstances(const NavMeshData* data, dynamic_array<int32_t>& out) const;
    void RemoveDataInstancesOf(const NavMeshData* data);
    void RemoveTiles(int32_t surfaceID, const dynamic_array<int32_t>& tileIndices);
    // After a run-time build rewrote the data's tile array: tiles whose blob survived keep their
    // reference, the others leave, and the changed elements are loaded.
    void UpdateDataTiles(int32_t surfaceID, const NavMeshBuildSettings& settings, const dynamic_array<int32_t>& changed);
    // Workers call these two while carving jobs run: they only read. Null for an unknown surface
    // or a tile index past the data's tiles.
    const NavMeshTileData* GetTileData(int32_t surfaceID, int32_t tileIndex) const;
    const NavMeshBuildSettings* GetSurfaceBuildSettings(int32_t surfaceID) const;
    void CollectTileBounds(dynamic_array<TileBoundsEntry>& out) const;
    // The carving scheduler's tile swaps. ReplaceTile takes the blob (label AI): the mesh owns it
    // from then on, or it is freed here when refused.
    void RemoveTile(int32_t surfaceID, int32_t tileIndex);
    void RestoreTile(int32_t surfaceID, int32_t tileIndex);
    void ReplaceTile(int32_t surfaceID, int32_t tileIndex, uint8_t* blob, int32_t size);
    int32_t GetDataInstanceCount() const { return static_cast<int32_t>(m_DataInstances.size()); }
    // The data of the instance at a place in surface-ID order, null outside the list.
    NavMeshData* GetDataInstanceData(int32_t index) const;
    const NavMeshDataInstance* FindDataInstance(int32_t surfaceID) const;

    // The scenes' data: a null data registers nothing; a scene naming data another scene uses
    // shares its instance; the instance goes with the last scene naming it.
    void AddSceneNavMeshData(int32_t sceneHandle, NavMeshData* data);
    void RemoveSceneNavMeshData(int32_t sceneHandle);
    void RemapSceneHandle(int32_t oldSceneHandle, int32_t newSceneHandle);
    const dynamic_array<SceneDataEntry>& GetSceneData() const { return m_SceneData; }

    // Script links (NavMeshLinks.cpp): a handle is slot | version << 16, given even when the mesh
    // refused the connection; 0 for area 1 or when 65536 links are in use.
    int32_t AddLink(const NavMeshLinkParams& params, const Vector3f& position, const Quaternionf& rotation);
    void RemoveLink(int32_t handle);
    bool IsValidLinkHandle(int32_t handle) const;
    int32_t GetLinkOwner(int32_t handle) const;
    bool SetLinkOwner(int32_t handle, int32_t owner);
    uint32_t GetLinkSlotCount() const { return uint32_t(m_LinkSlots.size()); }
    const NavMeshLinkSlot* GetLinkSlot(int32_t handle) const;
    // The owner of a polygon (its instance's) or of a link (its user ID); 0 for none.
    int32_t GetPolygonOwner(PolygonRef ref) const;

    // The links of link components and agents.
    PolygonRef AddOffMeshLink(const Vector3f& start, const Vector3f& end, int32_t userID, bool bidirectional, uint8_t area,
                              int32_t agentTypeID);
    void RemoveOffMeshLink(PolygonRef ref);
    void SetOffMeshLinkCostModifier(PolygonRef ref, float cost);
    void SetOffMeshLinkActive(PolygonRef ref, bool active);
    bool GetOffMeshLinkEndPoints(PolygonRef ref, Vector3f& start, Vector3f& end) const;
    bool IsOffMeshLinkOccupied(PolygonRef ref) const;

    // Search boxes of an agent type: (radius, height, radius) for queries, (radius, climb, radius)
    // for links, from its first build settings; otherwise the defaults, and for an ID other than
    // -1 the error "NavMeshBuildSettings for agent type ID: %d wasn't found" on every call.
    Vector3f GetQueryExtents(int32_t agentTypeID) const;
    Vector3f GetLinkQueryExtents(int32_t agentTypeID) const;

    // Queries (NavigationQueries.cpp), on the shared query object; neutral answers and no message
    // for a missing mesh, an input off the mesh or non-finite input.
    bool Raycast(NavMeshQueryHit& hit, const Vector3f& source, const Vector3f& target, const PathFilter& filter);
    bool FindClosestEdge(NavMeshQueryHit& hit, const Vector3f& source, const PathFilter& filter);
    bool SamplePosition(NavMeshQueryHit& hit, const Vector3f& source, const PathFilter& filter, float maxDistance);
    int32_t CalculatePolygonPath(NavMeshPath& path, const Vector3f& source, const Vector3f& target, const PathFilter& filter);
    int32_t CalculatePathCorners(Vector3f* corners, int32_t capacity, const NavMeshPath& path) const;
    void SetAvoidancePredictionTime(float seconds);
    void SetPathfindingIterationsPerFrame(int32_t count);
    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    int32_t GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }

    // The mesh as triangles (NavMeshTriangulation.cpp); the arrays are freed and refilled.
    void Triangulate(NavMeshTriangulationData& out) const;

    // Every agent, then every link component, in list order: the mesh has changed.
    void NotifyNavMeshChanged();
    void SetAreaCost(int area, float cost);

    // Made in place by the registration (a record assembled on the stack and then copied into
    // the list costs a store-forwarding stall per registration).
    struct AgentEntry
    {
        AgentEntry(NavMeshAgent* a, int32_t* i) : agent(a), index(i) {}
        NavMeshAgent* agent;
        int32_t* index;
    };
    struct ObstacleEntry
    {
        ObstacleEntry(NavMeshObstacle* o, int32_t* i) : obstacle(o), index(i) {}
        NavMeshObstacle* obstacle;
        int32_t* index;
        int32_t carveHandle = -1; // its record in the carving scheduler, -1 for none
        uint64_t crowdHandle = 0; // its crowd obstacle, 0 for none
    };
    struct LinkEntry
    {
        LinkEntry(OffMeshLink* l, int32_t* i) : link(l), index(i) {}
        OffMeshLink* link;
        int32_t* index;
    };
    const dynamic_array<AgentEntry>& GetAgents() const { return m_Agents; }
    const dynamic_array<ObstacleEntry>& GetObstacles() const { return m_Obstacles; }
    const dynamic_array<LinkEntry>& GetOffMeshLinks() const { return m_OffMeshLinks; }
    const dynamic_array<NavMeshDataInstance>& GetDataInstances() const { return m_DataInstances; }

    float m_AvoidancePredictionTime = kDefaultAvoidancePredictionTime;
    int32_t m_PathfindingIterationsPerFrame = kDefaultPathfindingIterationsPerFrame;
    Vector3f m_DefaultQueryExtents{0.5f, 2.0f, 0.5f};
    Vector3f m_DefaultLinkExtents{0.5f, 0.4f, 0.5f};

    NavMesh* m_NavMesh = nullptr;
    NavMeshPathQuery* m_Query = nullptr;
    HeightMeshQuery* m_HeightQuery = nullptr;
    CrowdSimulation* m_Crowd = nullptr;
    NavMeshCarving* m_Carving = nullptr;

private:
    int32_t LoadNavMeshData(NavMeshData& data, const Vector3f& position, const Quaternionf& rotation);
    NavMeshDataInstance* FindInstance(int32_t surfaceID);
    // The carving steps around a change of instances; each does nothing without the scheduler.
    void ApplyCarving();
    void CarveSurface(int32_t surfaceID);

    template<class Entry, class Component>
    static bool Append(dynamic_array<Entry>& list, Component* component, int32_t& index);
    template<class Entry>
    static void RemoveEntry(dynamic_array<Entry>& list, int32_t& index);

    dynamic_array<AgentEntry> m_Agents{kMemDynamicArray};
    dynamic_array<ObstacleEntry> m_Obstacles{kMemDynamicArray};
    dynamic_array<LinkEntry> m_OffMeshLinks{kMemDynamicArray};
    dynamic_array<NavMeshDataInstance> m_DataInstances{kMemAI};
    dynamic_array<SceneDataEntry> m_SceneData{kMemDynamicArray};
    int32_t m_LinkFreeHead = -1;
    dynamic_array<NavMeshLinkSlot> m_LinkSlots{kMemAI};
};

// The one instance: made by the navigation settings' class initialisation, destroyed by its
// clean-up. Creation fills frame positions 57 and 63; destruction clears each while it still
// holds ours.
void CreateNavigationManager();
void DestroyNavigationManager();
NavigationManager* GetNavigationManager();
void NavigationUpdate();
void NavigationObstacleUpdate();

// The steps of CreateNavMesh that can fail, in order.
enum NavMeshCreationStep : int32_t
{
    kNavMeshCreateNone = 0,
    kNavMeshCreateMesh,
    kNavMeshCreateQuery,
    kNavMeshCreateHeightQuery,
    kNavMeshCreateCrowd,
};
#if MORIX_TEST_FAULTS
// Tests only: the step that fails as an allocation would (none by default).
void SetNavMeshCreationFailureForTests(NavMeshCreationStep step);
#endif
} // namespace morix
