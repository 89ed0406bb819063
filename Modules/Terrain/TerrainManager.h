#pragma once
// TerrainManager: the terrain module's one service object. It keeps the active Terrain
// components in order of addition (each once) and answers, through the module's interface
// record (TerrainModuleInterface, installed while it exists), what other subsystems ask of
// terrains: the per-camera terrain pass (TerrainCullPass.cpp), heights and patch geometry,
// height fields, bounds and materials, lightmap index moves, tree scene nodes and LOD
// registries, and new terrain game objects. Operation 23 hands the camera's cull the trees'
// scene nodes as a source of their own, with one prepared flag per node; a post-culling hook
// then prepares the visible LOD trees' wind.
//
// Main thread.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"

namespace morix
{
class GameObject;
class Mesh;
class Object;
class Terrain;
class TerrainData;
struct MeshSharedData;
struct NodeCullParameters;
struct ScriptableCullingParameters;

class TerrainManager
{
public:
    TerrainManager();
    ~TerrainManager();
    TerrainManager(const TerrainManager&) = delete;
    TerrainManager& operator=(const TerrainManager&) = delete;

    // A terrain already listed is not added again; one not listed is not removed.
    void AddTerrain(Terrain& terrain);
    void RemoveTerrain(Terrain& terrain);
    bool Contains(const Terrain& terrain) const;
    size_t GetTerrainCount() const { return m_Terrains.size(); }
    Terrain* GetTerrain(size_t index) const;
    // The first terrain, or null for an empty list.
    Terrain* GetFirstTerrain() const { return m_Terrains.empty() ? nullptr : GetTerrain(0); }
    Object* const* GetTerrainList(size_t& count) const;

    // The per-camera pass (TerrainCullPass.cpp).
    void CullAndRender(const ScriptableCullingParameters& camera, const NodeCullParameters& sceneCull);

    // Operation 4: false outside [0, 1] in u or v or for anything but a terrain data.
    static bool SampleHeight(Object* terrainData, const Vector3f& terrainPosition, const Vector3f& worldPosition, float& height);
    // Operation 5: 4^levels meshes.
    static bool CreatePatchMeshes(Object* terrainData, const Vector3f& terrainPosition, dynamic_array<Mesh*>& meshes);
    // Operation 6: the finest patches meeting the box.
    static bool CollectPatchGeometry(Object* terrainData, const Vector3f& terrainPosition, dynamic_array<MeshSharedData*>& blocks,
                                     const AABB& box);
    // Operation 8: every Terrain that exists and is not persistent, active or not.
    static void ResetLightmapIndices();
    // Operations 25 and 26.
    static void OffsetSceneLightmapIndices(const InstanceID* objects, size_t count, int32_t bakedOffset, int32_t realtimeOffset);
    void ShiftLightmapIndices(uint64_t baked, uint64_t realtime);
    // Operation 23: the trees' scene nodes of the terrains the camera has sets for.
    void CollectTreeSceneNodes(InstanceID camera, dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds);
    // Operation 24.
    void RegisterTreeLODGroupManagers(InstanceID camera, LODGroupRegistry** table, size_t tableSize);
    // Operation 27.
    static GameObject* CreateTerrainGameObject(TerrainData* terrainData);

    void ReleaseRenderingResources();
    // The tree nodes collected for one camera: the cull reads them until that camera collects
    // again, so each camera keeps its own arrays.
    struct TreeNodeLists
    {
        InstanceID camera = 0;
        dynamic_array<SceneNode> nodes{kMemTerrain};
        dynamic_array<AABB> bounds{kMemTerrain};
    };
    TreeNodeLists& TreeNodesFor(InstanceID camera);
    size_t GetTreeNodeListCount() const { return m_TreeNodes.size(); }
    const TerrainModuleInterface& GetInterface() const { return m_Interface; }
    dynamic_array<uint8_t>& GetPreparedFlags() { return m_PreparedFlags; }

private:
    TerrainModuleInterface m_Interface;
    dynamic_array<Object*> m_Terrains{kMemRenderer};
    dynamic_array<uint8_t> m_PreparedFlags{kMemTerrain};
    std::deque<TreeNodeLists> m_TreeNodes;
};

// The module's manager (null outside the module's lifetime).
TerrainManager* GetTerrainManager();
// Made and published by the module's initialisation, removed by its clean-up (which tolerates a
// missing manager and always leaves null).
void CreateTerrainManager();
void DestroyTerrainManager();
} // namespace morix
