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
// a crowd obstacle for every obstacle that does not carve or moves. The carving scheduler joins
// through its own class; until then it stays null.
//
// Threads: main thread only; no locks.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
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

// A scene's navigation data: the scene handle it was loaded with and the data asset.
struct NavMeshSceneData
{
    int32_t sceneHandle = 0;
    InstanceID asset = 0;
};

// One added navigation data: its surface in the mesh and what it put there.
struct NavMeshDataInstance
{
    int32_t surfaceID = 0;
    int32_t dataInstanceID = 0;
    dynamic_array<PolygonRef> tileRefs{kMemAI};
    dynamic_array<PolygonRef> linkRefs{kMemAI};
};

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

    // The scenes' navigation data, one registration per scene load that named data. For now a
    // registration only records the pair; adding its data to the mesh joins with the data
    // class. RegisterSceneData ignores a null asset; ForgetSceneData drops every registration
    // of the handle (the others keep their order); RetagSceneData moves every registration of
    // the source handle to the destination's (a merge). GetDataInstanceAsset answers 0 for an
    // index outside the list.
    void RegisterSceneData(int32_t sceneHandle, InstanceID asset);
    void ForgetSceneData(int32_t sceneHandle);
    void RetagSceneData(int32_t sourceSceneHandle, int32_t destinationSceneHandle);
    int32_t GetDataInstanceCount() const { return static_cast<int32_t>(m_SceneData.size()); }
    InstanceID GetDataInstanceAsset(int32_t index) const;
    const dynamic_array<NavMeshSceneData>& GetSceneData() const { return m_SceneData; }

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
    dynamic_array<NavMeshDataInstance>& GetDataInstances() { return m_DataInstances; }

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
    template<class Entry, class Component>
    static bool Append(dynamic_array<Entry>& list, Component* component, int32_t& index);
    template<class Entry>
    static void RemoveEntry(dynamic_array<Entry>& list, int32_t& index);

    dynamic_array<AgentEntry> m_Agents{kMemDynamicArray};
    dynamic_array<ObstacleEntry> m_Obstacles{kMemDynamicArray};
    dynamic_array<LinkEntry> m_OffMeshLinks{kMemDynamicArray};
    dynamic_array<NavMeshDataInstance> m_DataInstances{kMemAI};
    dynamic_array<NavMeshSceneData> m_SceneData{kMemAI};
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
