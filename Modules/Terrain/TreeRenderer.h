#pragma once
// TreeRenderer: the trees of one terrain made drawable for one camera. Each instance of the
// terrain's TreeDatabase is sorted by its prototype's kind:
//
// - mesh trees (kind 1): one TreeMeshNode each, whose scene node the cell cull hands on to scene
//   culling when it keeps the tree as a mesh (TreeCells.h); far trees become billboards, batched
//   per cell or collected into one mesh per frame (TreeRendererRender.cpp);
// - LOD-group trees (kind 2): one LODTreeMeshNode per mesh renderer of the prototype's LOD group
//   and one LODTreeBillboardNode for its billboard, all handed to scene culling every frame,
//   with LOD selection by the renderer's own LOD group registry (one record per tree), SpeedTree
//   wind per tree at most once per frame, and explicit light probes;
// - anything else (kind 0, or a mesh or LOD group that does not resolve): not drawn (its entry
//   of the instance-to-node table is -1).
//
// A renderer built from a database without any prototype of nonzero kind stays empty: its
// database is null and every operation returns at once.
//
// The render nodes live in the renderer's TreeNodePool and are destroyed in place by
// ClearInstances; their scene nodes and world bounds sit in flat arrays that CollectSceneNodes
// copies in bulk. The LOD group registry refuses records past its limit with "Reaching maximum
// allowed number of LODGroups. Skipping.": those trees' nodes take group 0 and mask 0.
//
// Main thread only: construction, registration, rendering and collection run during camera
// rendering; nothing is locked.

#include <cstdint>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Plane.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"
#include "Modules/Terrain/TreeCells.h"
#include "Modules/Terrain/TreeRenderNodes.h"

namespace morix
{
class BillboardAsset;
class Light;
class Material;
class Mesh;
class SpeedTreeWindAsset;
class TreeDatabase;
class TreeImposters;
struct TreeInstance;
struct TreePrototypeData;

// One renderer of an LOD-group prototype: its LOD bit mask and its placement under the prefab.
// The renderer's material list is copied once here; every node of the renderer reads it.
struct TreeLODRendererEntry
{
    static constexpr bool kTriviallyRelocatable = true;

    InstanceID renderer = 0;
    Mesh* mesh = nullptr;
    Matrix4x4f localMatrix = Matrix4x4f::identity;
    uint32_t lodMask = 0;
    dynamic_array<InstanceID> materials{kMemTerrain};
};

struct TreePrototypeRenderData
{
    Mesh* mesh = nullptr;
    dynamic_array<TreeLODRendererEntry> lodRenderers{kMemTerrain};
    InstanceID windAssetID = 0;
    const SpeedTreeWindAsset* windAsset = nullptr;
    bool resolved = false;
    InstanceID billboardAssetID = 0;
    BillboardAsset* billboardAsset = nullptr;
};

// What Render reads of the camera.
struct TreeRenderCamera
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    // Euler angles in radians (pitch x, yaw y).
    float angleX = 0.0f;
    float angleY = 0.0f;
    uint64_t sceneCullingMask = kSceneNodeDefaultSceneMask;
    InstanceID cameraInstanceID = 0;
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    Vector3f forward = Vector3f(0.0f, 0.0f, 1.0f);
};

// The lights that touch the terrain, in the caller's order (null entries are skipped).
struct TreeRenderLights
{
    const Light* const* lights = nullptr;
    size_t count = 0;
};

// The bend rotation of a mesh tree and the wind it was made from.
struct TreeBend
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    Vector4f wind = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
};
// The wind manager's force on the box turned into the bend matrix (bend: fade × bend factor).
TreeBend ComputeTreeBend(const AABB& box, float bend, float time);
// The first four lights' directions and final colours as "_TerrainTreeLightDirections" and
// "_TerrainTreeLightColors" (the rest zero) in the global shader store.
void SetTreeLightGlobals(const TreeRenderLights& lights);
// The directions and colours SetTreeLightGlobals writes (four each).
void ComputeTreeLightArrays(const TreeRenderLights& lights, Vector4f directions[4], Vector4f colors[4]);
// The mesh drawn for one camera only, with a copy of the properties.
void DrawTreeMesh(Mesh* mesh, const Material* material, int32_t layer, uint64_t sceneCullingMask, InstanceID cameraID,
                  const ShaderPropertyStore& properties);

class TreeRenderer
{
public:
    static constexpr int32_t kLeafLimit = 500;
    // Bit 29 of a scene node's last word: culling passes over the node.
    static constexpr uint8_t kSkipFlag = kSceneNodeRemovalPending;
    static constexpr uint16_t kCarriedLightmapIndex = 0xFFFE;

    TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition, bool createBillboardMaterial);
    virtual ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // The virtual operations, in slot order after the destructors.
    virtual void Render(const TreeRenderCamera& camera, const TreeRenderLights& lights, int32_t layer, float treeDistance,
                        float billboardDistance, float crossFadeLength);
    // b2 and t2: the billboard and tree distances squared; billboards go to the list.
    virtual void CullCell(TreeCell* cell, const Plane* planes, dynamic_array<uint64_t>& billboards, const Vector3f& cameraPosition,
                          float b2, float t2);
    virtual void CreateBillboardMaterial();

    // The billboard batch of a leaf beyond the billboard distance, built when it has none.
    void ActivateCellBatch(TreeCell& cell, const TreeImposters* imposter);
    // The part of a cell walk every renderer shares: nothing for a missing cell or one beyond the
    // tree distance; an inner cell's children through CullCell, the far side of its plane first; a
    // leaf beyond the billboard distance, when in view, activated as a billboard batch of the
    // imposter (its trees sorted for the view zone). True for a leaf within the billboard
    // distance, which the caller culls tree by tree.
    bool WalkCell(TreeCell* cell, const Plane* planes, dynamic_array<uint64_t>& billboards, const Vector3f& cameraPosition, float b2,
                  float t2, const TreeImposters* imposter);
    // Four 32-byte vertices per listed tree, the bounds of their quads, and (writeIndices) the
    // triangles in list order.
    void BuildBillboardMesh(Mesh& mesh, const dynamic_array<uint64_t>& list, bool writeIndices, const TreeImposters* imposter) const;
    void DestroyBillboardBatches();
    void SetBillboardProperties(const TreeRenderCamera& camera, float treeDistanceSquared);
    void UpdateMeshTreeProperties(bool crossFade, bool useSquash, bool alphaFade, const Vector3f& squashNormal, float fadeLength,
                                  float billboardStart, float maxDistanceSquared, float fadeStart);

    void RebuildCells(int32_t leafLimit);
    // The database's last instance, just appended.
    void AddTreeInstance();
    // After one instance's scale, rotation or colour changed.
    void UpdateTreeInstance(int32_t index);
    void PrepareForRender();
    // Appends the culling input: the kept mesh trees, then every LOD-group node; then every
    // LOD tree's flags move into its previous flags.
    void CollectSceneNodes(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds);
    void UpdateLODSettings(int32_t layer);
    void SetLightProbeRange(int32_t first, int32_t count);
    // The tree's wind store (mesh or billboard set; null for none) and a word: bit 0 the wind
    // data present, the high 32 bits the bits of the tree's first accumulated value.
    ShaderPropertyStore* GetLODTreeWindProperties(int32_t index, bool billboard, uint64_t& word);
    void ClearInstances();
    void RegisterAllInstances();

    // For the terrain: its LOD bias multiplier and the registry's identity.
    void SetLODBiasMultiplier(float multiplier) { m_LODBiasMultiplier = multiplier; }
    float GetLODBiasMultiplier() const { return m_LODBiasMultiplier; }
    LODGroupRegistry& GetLODGroups() { return m_LODGroups; }
    const LODGroupRegistry& GetLODGroups() const { return m_LODGroups; }

    // Read access (tools and tests).
    TreeDatabase* GetDatabase() const { return m_Database; }
    int32_t GetLayer() const { return m_NodeOwner.layer; }
    const Vector3f& GetTerrainSize() const { return m_TerrainSize; }
    const Vector3f& GetTerrainPosition() const { return m_TerrainPosition; }
    TreeImposters* GetImposters() const { return m_Imposter; }
    Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    TreeCell* GetRootCell() const { return m_RootCell; }
    const dynamic_array<int32_t>& GetInstanceNodes() const { return m_InstanceNode; }
    const dynamic_array<SceneNode>& GetMeshTreeNodes() const { return m_MeshTreeNodes; }
    const dynamic_array<AABB>& GetMeshTreeBounds() const { return m_MeshTreeBounds; }
    const dynamic_array<SceneNode>& GetLODTreeNodes() const { return m_LODTreeNodes; }
    const dynamic_array<AABB>& GetLODTreeBounds() const { return m_LODTreeBounds; }
    dynamic_array<LODTreeInstance>& GetLODTrees() { return m_LODTrees; }
    const dynamic_array<LODTreeInstance>& GetLODTrees() const { return m_LODTrees; }
    const std::vector<TreePrototypeRenderData>& GetPrototypeRenderData() const { return m_PrototypeData; }
    dynamic_array<uint64_t>& GetVisibleMeshTrees() { return m_VisibleMeshTrees; }
    const TreeNodePool& GetNodePool() const { return m_NodePool; }
    bool IsRebuildPending() const { return m_RebuildPending; }
    const dynamic_array<TreeCell*>& GetActiveBatches() const { return m_ActiveBatches; }
    Mesh* GetBillboardMesh() const { return m_BillboardMesh; }
    const ShaderPropertyStore& GetBillboardProperties() const { return m_BillboardProperties; }
    // The billboards of the last render in draw order (tools and tests).
    const dynamic_array<uint64_t>& GetLastBillboards() const { return m_LastBillboards; }

    // World position of an instance and its prototype's bounds scaled by its width and height.
    Vector3f GetWorldPosition(const TreeInstance& instance) const;
    static AABB ScaledLocalBounds(const TreePrototypeData& prototype, const TreeInstance& instance);
    // max(height × prefab y, width × max(prefab x, prefab z)) × the group's size.
    static float LODWorldSize(const TreePrototypeData& prototype, const TreeInstance& instance, float groupSize);

protected:
    // Render's steps up to the cull: false when there is nothing to draw.
    bool BeginRender(const TreeRenderCamera& camera, int32_t layer, Plane planes[6]);
    // Batches of the last frame demoted, culled, the undrawn ones dropped.
    void CullAndRecycle(const Plane* planes, const Vector3f& cameraPosition, float b2, float t2);

    ShaderPropertyStore m_BillboardProperties{kMemTerrain};
    Material* m_BillboardMaterial = nullptr;
    TreeImposters* m_Imposter = nullptr;
    dynamic_array<uint64_t> m_VisibleMeshTrees{kMemTerrain};
    dynamic_array<uint64_t> m_LastBillboards{kMemTerrain};
    dynamic_array<TreeCell*> m_ActiveBatches{kMemTerrain};
    Mesh* m_BillboardMesh = nullptr;
    int32_t m_ColorSpace = -1;
    // What the nodes read of this renderer: itself and the layer.
    TreeNodeOwner m_NodeOwner;

private:
    void BuildPrototypeRenderData();
    void AddMeshTree(int32_t index);
    // What an LOD-group prototype resolves to, looked up once for all its trees of one pass.
    struct ResolvedLODPrototype;
    void ResolveLODPrototype(size_t prototype, ResolvedLODPrototype& out) const;
    void AddLODTree(int32_t index, const ResolvedLODPrototype& resolved);
    void ApplyLightProbeRange(TreeNode& node) const;
    SceneNode MakeSceneNode(TreeNode& node, uint32_t lodGroupIndex, uint8_t lodMask, bool skip) const;
    void RefreshWindAssets();
    void RefreshBillboardAssets();
    void RefreshMeshes();
    void DestroyNodes(dynamic_array<SceneNode>& nodes);

    TreeDatabase* m_Database = nullptr;
    Vector3f m_TerrainSize = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_TerrainPosition = Vector3f(0.0f, 0.0f, 0.0f);
    TreeCell* m_RootCell = nullptr;
    TreeNodePool m_NodePool{kMemTerrain};
    bool m_RebuildPending = false;
    dynamic_array<int32_t> m_InstanceNode{kMemTerrain};
    dynamic_array<SceneNode> m_MeshTreeNodes{kMemTerrain};
    dynamic_array<AABB> m_MeshTreeBounds{kMemTerrain};
    int32_t m_LightProbeFirst = -1;
    int32_t m_LightProbeCount = 0;
    LODGroupRegistry m_LODGroups{kMemTerrain};
    float m_LODBiasMultiplier = 1.0f;
    std::vector<TreePrototypeRenderData> m_PrototypeData;
    dynamic_array<LODTreeInstance> m_LODTrees{kMemTerrain};
    dynamic_array<SceneNode> m_LODTreeNodes{kMemTerrain};
    dynamic_array<AABB> m_LODTreeBounds{kMemTerrain};
};

// After culling (the terrain module registers it): for each listed node not yet prepared, the
// LOD tree's wind store becomes its shared properties (mesh nodes: wind present; billboard
// nodes: their wind value), then the node counts as prepared (one flag per scene node, indexed
// by the node). Only while playing.
void PrepareVisibleTreeNodes(const int32_t* visible, size_t count, const SceneNode* nodes, uint8_t* prepared);
} // namespace morix
