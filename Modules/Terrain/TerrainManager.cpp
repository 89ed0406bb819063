/*
 * Keeps a list of terrains and answers other subsystems' requests about them through a record of
 * function pointers. The constructor fills the record with free functions and static methods; the
 * free functions check the object's type, then forward to the terrain or to the manager in
 * s_TerrainManager, with a neutral result when either is missing. For trees, a camera's nodes are
 * collected before the cull with one cleared flag per node, and a hook after the cull prepares the
 * visible ones. The record lives inside the manager, so it is published after construction and
 * withdrawn before deletion.
 */
#include "Modules/Terrain/TerrainManager.h"

#include <algorithm>
#include <cstdio>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainPatchGeometry.h"
#include "Modules/Terrain/TerrainQuadTree.h"
#include "Modules/Terrain/TreeRenderer.h"

namespace morix
{
namespace
{
// Set by CreateTerrainManager and cleared by DestroyTerrainManager. The record's entries are plain
// functions without a manager argument, so they reach the manager through this pointer and must
// test it for null.
TerrainManager* s_TerrainManager = nullptr;

// A null object and an object of another type both give null, so callers need one test for the two
// cases. The type check has to come first because static_cast verifies nothing.
TerrainData* AsTerrainDataObject(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(TerrainData::GetStaticTypeRecord()) ? static_cast<TerrainData*>(object) : nullptr;
}

// Takes a reference, so a null result can mean one thing here: the object is not a Terrain.
Terrain* AsTerrainObject(Object& object)
{
    return object.IsDerivedFrom(Terrain::GetStaticTypeRecord()) ? static_cast<Terrain*>(&object) : nullptr;
}

// Shared by CollectTreeSceneNodes and RegisterTreeLODGroupManagers, so that the nodes and the LOD
// registries come from the same terrains. The flag bit, the drawing switch and a distance above
// 0.001 must all hold; a tree distance of 0 therefore turns the trees off.
bool DrawsTrees(const Terrain& terrain)
{
    return (terrain.m_EditorRenderFlags & 2) != 0 && terrain.m_DrawTreesAndFoliage && terrain.m_TreeDistance > 0.001f;
}

// The finest patch's mesh for operation 5: positions, normals and UVs as a drawn patch has them,
// the full-sides strip, the patch's bounds.
Mesh* MakePatchMesh(TerrainData& data, TerrainQuadTree& tree, int32_t x, int32_t y)
{
    Object* object = ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    auto* mesh = static_cast<Mesh*>(object);
    if (mesh == nullptr)
        return nullptr;
    // Both calls come before any geometry is set, so the state they establish cannot replace the
    // patch's data.
    mesh->Reset();
    mesh->AwakeFromLoad(AwakeFromLoadMode(4));
    mesh->SetHideFlags(HideFlags(61));
    // The vertex count is a compile-time constant, so the arrays fit on the stack. They are
    // tightly packed, which is why the strides passed below are plain element sizes.
    Vector3f positions[kTerrainPatchVertexCount];
    Vector3f normals[kTerrainPatchVertexCount];
    Vector2f uvs[kTerrainPatchVertexCount];
    const Heightmap& heightmap = data.GetHeightmap();
    heightmap.GetPatchVerticesWithNeighbors(positions, sizeof(Vector3f), normals, sizeof(Vector3f), uvs, sizeof(Vector2f), x, y, 0, &tree);
    mesh->SetVertices(positions, kTerrainPatchVertexCount);
    mesh->SetNormals(normals, kTerrainPatchVertexCount);
    mesh->SetUVVector2(0, uvs, kTerrainPatchVertexCount);
    mesh->SetSubMeshCount(1, false);
    // The record is null while the index cache does not exist; the mesh then gets vertices but no
    // indices. Indices may be stored as a strip or as a plain list, so the topology must follow
    // the record's flag.
    if (const TerrainPatchIndexRecord* strip = GetTerrainPatchIndexRecord(kTerrainPatchEdgesFull))
        mesh->SetIndices(strip->indices, strip->count, 0, strip->isTriangleList ? kMeshTopologyTriangles : kMeshTopologyTriangleStrip, true,
                         0);
    mesh->RecalculateBounds();
    char name[256];
    // snprintf cuts a long name to 255 characters plus the terminator. Terrain data named Ground
    // gives "Ground[3][1]" for x 3 and y 1.
    std::snprintf(name, sizeof(name), "%s[%i][%i]", data.GetName(), x, y);
    mesh->SetName(name);
    return mesh;
}

// Operation 6's block: positions only, the full-sides strip, one sub-mesh over the node's bounds.
MeshSharedData* MakePatchBlock(const Heightmap& heightmap, const QuadTreeNode& node)
{
    MeshSharedData* block = CreateMeshSharedData(kMemVertexData);
    if (block == nullptr)
        return nullptr;
    // The channel mask holds the position bit alone. If the vertex data cannot be sized, the block
    // is returned before any index or sub-mesh is added to it.
    if (!block->vertexData.Resize(kTerrainPatchVertexCount, 1u << kShaderChannelVertex, 0, DefaultStreamLayout, DefaultChannelFormats))
        return block;
    // Positions are written straight into the block's vertex data, stepping by the channel's own
    // stride, so no temporary array is needed.
    heightmap.GetPatchPositions(node.x, node.y, 0, reinterpret_cast<Vector3f*>(block->vertexData.GetChannelDataPtr(kShaderChannelVertex)),
                                block->vertexData.GetChannelStride(kShaderChannelVertex));
    const TerrainPatchIndexRecord* strip = GetTerrainPatchIndexRecord(kTerrainPatchEdgesFull);
    // Without a record the count is 0: the index buffer stays empty and the sub-mesh covers no
    // indices.
    const uint32_t count = strip != nullptr ? strip->count : 0;
    // The buffer is sized in bytes, two per index, so 1536 indices take 3072 bytes. It is
    // uninitialised until the copy below fills all of it.
    block->indexBuffer.resize_uninitialized(size_t(count) * sizeof(uint16_t));
    if (count != 0)
        std::memcpy(block->indexBuffer.data(), strip->indices, size_t(count) * sizeof(uint16_t));
    SubMesh& sub = block->subMeshes.emplace_back();
    sub.firstByte = 0;
    sub.indexCount = count;
    sub.topology = strip != nullptr && strip->isTriangleList ? kMeshTopologyTriangles : kMeshTopologyTriangleStrip;
    sub.baseVertex = 0;
    sub.firstVertex = 0;
    sub.vertexCount = kTerrainPatchVertexCount;
    sub.localAABB = node.bounds;
    return block;
}

// The record's entries: the manager behind each.
void* OpGetHeightField(Object& terrainData)
{
    TerrainData* data = AsTerrainDataObject(&terrainData);
    return data != nullptr ? data->GetHeightmap().GetPhysicsHeightField() : nullptr;
}
// The const_cast is there because the type helper takes a mutable pointer; the data is used as
// const again straight away.
Vector3f OpGetTerrainSize(const Object& terrainData)
{
    const TerrainData* data = AsTerrainDataObject(const_cast<Object*>(&terrainData));
    return data != nullptr ? data->GetHeightmap().GetSize() : Vector3f(0.0f, 0.0f, 0.0f);
}
void OpCullTerrains(const ScriptableCullingParameters& camera, NodeCullParameters& sceneCull)
{
    if (s_TerrainManager != nullptr)
        s_TerrainManager->CullAndRender(camera, sceneCull);
}
// An object that is not a terrain is ignored, and so is a call made while no manager exists.
void OpAddTerrain(Object& object)
{
    if (Terrain* terrain = AsTerrainObject(object); terrain != nullptr && s_TerrainManager != nullptr)
        s_TerrainManager->AddTerrain(*terrain);
}
void OpRemoveTerrain(Object& object)
{
    if (Terrain* terrain = AsTerrainObject(object); terrain != nullptr && s_TerrainManager != nullptr)
        s_TerrainManager->RemoveTerrain(*terrain);
}
Object* OpGetFirstTerrain() { return s_TerrainManager != nullptr ? s_TerrainManager->GetFirstTerrain() : nullptr; }
// The count is zeroed first, so a null result comes with an empty count. The returned pointer is
// the manager's own storage, which adding or removing a terrain can move or reorder.
Object* const* OpGetTerrainList(size_t& count)
{
    count = 0;
    return s_TerrainManager != nullptr ? s_TerrainManager->GetTerrainList(count) : nullptr;
}
// Builds a managed array of terrains in list order. Without a manager its length is 0; a missing
// managed class or a failed allocation gives null, the latter because the loop condition also
// tests the array.
void* OpGetTerrainsArray()
{
    MonoClass* klass = GetManagedClassForNativeType(Terrain::GetStaticTypeRecord());
    if (klass == nullptr)
        return nullptr;
    const size_t count = s_TerrainManager != nullptr ? s_TerrainManager->GetTerrainCount() : 0;
    MonoArray* array = NewManagedArray(klass, sizeof(void*), count);
    for (size_t k = 0; array != nullptr && k < count; ++k)
        SetManagedArrayObjectElement(array, int32_t(k), GetOrCreateManagedObject(s_TerrainManager->GetTerrain(k)));
    return array;
}
void OpReleaseRenderingResources()
{
    if (s_TerrainManager != nullptr)
        s_TerrainManager->ReleaseRenderingResources();
}
void OpVisitCameraRenderers()
{
    // Visits every set and leaves it alone (the slot's contract).
    if (s_TerrainManager == nullptr)
        return;
    for (size_t k = 0; k < s_TerrainManager->GetTerrainCount(); ++k)
        for (size_t s = 0; s < s_TerrainManager->GetTerrain(k)->GetCameraRendererCount(); ++s)
            (void)s_TerrainManager->GetTerrain(k)->GetCameraRendererAt(s);
}
Material* OpGetBasemapMaterial(Object& object)
{
    Terrain* terrain = AsTerrainObject(object);
    return terrain != nullptr ? terrain->GetBaseMapMaterial() : nullptr;
}
// The name is resolved on the first call and kept in the static, so later calls just return its
// ID.
int32_t OpGetMainTexPropertyName()
{
    static FastPropertyName s_MainTex;
    if (!s_MainTex.IsValid())
        s_MainTex.SetName("_MainTex");
    return s_MainTex.GetId();
}
// Anything but a terrain gives a zero-sized box at the origin. The constructor uses this function
// for both of the record's bounds entries.
AABB OpGetTerrainBounds(Object& object)
{
    Terrain* terrain = AsTerrainObject(object);
    return terrain != nullptr ? terrain->GetWorldBounds() : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}
Object* OpGetTerrainData(Object& object)
{
    Terrain* terrain = AsTerrainObject(object);
    return terrain != nullptr ? terrain->GetTerrainDataPtr() : nullptr;
}
Vector3f OpGetTerrainPosition(Object& object)
{
    Terrain* terrain = AsTerrainObject(object);
    return terrain != nullptr ? terrain->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}
Mesh* OpGetUnitQuadMesh(Object& object)
{
    Terrain* terrain = AsTerrainObject(object);
    return terrain != nullptr ? terrain->GetUnitQuadMesh() : nullptr;
}
void OpAddTerrainRenderersToCull(const ScriptableCullingParameters& parameters, CullResults& results)
{
    NodeSource& source = results.parameters.sources[static_cast<int>(NodeSourceKind::TerrainTrees)];
    // Cleared before the early return, so that without a manager the cull sees an empty source and
    // not pointers left from an earlier use.
    source = NodeSource();
    if (s_TerrainManager == nullptr)
        return;
    TerrainManager::TreeNodeLists& lists = s_TerrainManager->TreeNodesFor(parameters.cameraInstanceID);
    // CollectTreeSceneNodes appends to what it is given, so the camera's previous nodes have to be
    // dropped first.
    lists.nodes.clear();
    lists.bounds.clear();
    s_TerrainManager->CollectTreeSceneNodes(parameters.cameraInstanceID, lists.nodes, lists.bounds);
    // The pointers are taken after collecting because growing the arrays can move their storage.
    // The source borrows them from the manager's lists, and one count serves both, so nodes and
    // bounds must stay the same length.
    source.nodes = lists.nodes.data();
    source.bounds = lists.bounds.data();
    source.count = int32_t(lists.nodes.size());
}

// After the scene is culled: the visible LOD trees' wind, once per node and camera.
void PrepareVisibleTreesAfterCulling(const SceneCullOutput& output, const NodeSource* sources)
{
    const int kind = static_cast<int>(NodeSourceKind::TerrainTrees);
    if (s_TerrainManager == nullptr || sources == nullptr || sources[kind].nodes == nullptr)
        return;
    const VisibleIndexList& list = output.lists[kind];
    dynamic_array<uint8_t>& prepared = s_TerrainManager->GetPreparedFlags();
    // The visible indices address the nodes and the flags alike. With fewer flags than nodes an
    // index could run past the flag array, so nothing is prepared in that case.
    if (list.size <= 0 || prepared.size() < size_t(sources[kind].count))
        return;
    PrepareVisibleTreeNodes(list.indices, size_t(list.size), sources[kind].nodes, prepared.data());
}

void OpRegisterTreeLODGroupManagers(InstanceID camera, LODGroupRegistry** table, size_t tableSize)
{
    if (s_TerrainManager != nullptr)
        s_TerrainManager->RegisterTreeLODGroupManagers(camera, table, tableSize);
}
void OpShiftLightmapIndices(uint64_t baked, uint64_t realtime)
{
    if (s_TerrainManager != nullptr)
        s_TerrainManager->ShiftLightmapIndices(baked, realtime);
}
// Null or an object of another type is passed on as null terrain data; the game object is still
// created.
GameObject* OpCreateTerrainGameObject(Object* terrainData)
{
    return TerrainManager::CreateTerrainGameObject(AsTerrainDataObject(terrainData));
}
Material* OpGetMaterialTemplate(Object& object)
{
    Terrain* terrain = AsTerrainObject(object);
    return terrain != nullptr ? terrain->GetMaterialTemplate() : nullptr;
}
const ShaderPropertyStore* OpGetPropertyBlock(Object& object)
{
    Terrain* terrain = AsTerrainObject(object);
    return terrain != nullptr ? terrain->GetSplatPropertyStore() : nullptr;
}
// The fallback is scale 1 and offset 0, which leaves the coordinates unchanged. Slot 1 is the
// realtime lightmap and slot 0 the baked one, as in ResetLightmapIndices.
Vector4f OpGetLightmapScaleOffset(Object& object, bool realtime)
{
    Terrain* terrain = AsTerrainObject(object);
    return terrain != nullptr ? terrain->GetEffectiveLightmapScaleOffset(realtime ? 1 : 0) : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}
Vector4f OpGetChunkDynamicUVST(Object& object)
{
    Terrain* terrain = AsTerrainObject(object);
    return terrain != nullptr ? terrain->GetChunkDynamicUVST() : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

} // namespace

// Fills the record without publishing it; CreateTerrainManager does that once construction is
// complete. The culling hook registered here goes through s_TerrainManager and returns at once for
// as long as that is null.
TerrainManager::TerrainManager()
{
    m_Interface.GetHeightField = &OpGetHeightField;
    m_Interface.GetTerrainSize = &OpGetTerrainSize;
    m_Interface.SampleHeight = &TerrainManager::SampleHeight;
    m_Interface.CreatePatchMeshes = &TerrainManager::CreatePatchMeshes;
    m_Interface.CollectPatchGeometry = &TerrainManager::CollectPatchGeometry;
    m_Interface.CullTerrains = &OpCullTerrains;
    m_Interface.ResetLightmapIndices = &TerrainManager::ResetLightmapIndices;
    m_Interface.AddTerrain = &OpAddTerrain;
    m_Interface.RemoveTerrain = &OpRemoveTerrain;
    m_Interface.GetFirstTerrain = &OpGetFirstTerrain;
    m_Interface.GetTerrainList = &OpGetTerrainList;
    m_Interface.GetTerrainsArray = &OpGetTerrainsArray;
    m_Interface.ReleaseRenderingResources = &OpReleaseRenderingResources;
    m_Interface.VisitCameraRenderers = &OpVisitCameraRenderers;
    m_Interface.GetBasemapMaterial = &OpGetBasemapMaterial;
    m_Interface.GetMainTexPropertyName = &OpGetMainTexPropertyName;
    m_Interface.GetTerrainBounds = &OpGetTerrainBounds;
    m_Interface.GetTerrainWorldBounds = &OpGetTerrainBounds;
    m_Interface.GetTerrainData = &OpGetTerrainData;
    m_Interface.GetTerrainPosition = &OpGetTerrainPosition;
    m_Interface.GetGIQuadMesh = &OpGetUnitQuadMesh;
    m_Interface.AddTerrainRenderersToCull = &OpAddTerrainRenderersToCull;
    m_Interface.RegisterTreeLODGroupManagers = &OpRegisterTreeLODGroupManagers;
    m_Interface.OffsetLightmapIndices = &TerrainManager::OffsetSceneLightmapIndices;
    m_Interface.ShiftLightmapIndices = &OpShiftLightmapIndices;
    m_Interface.CreateTerrainGameObject = &OpCreateTerrainGameObject;
    m_Interface.GetMaterialTemplate = &OpGetMaterialTemplate;
    m_Interface.GetPropertyBlock = &OpGetPropertyBlock;
    m_Interface.GetLightmapScaleOffset = &OpGetLightmapScaleOffset;
    m_Interface.GetChunkDynamicUVST = &OpGetChunkDynamicUVST;
    GetEngineCallbacks().sceneCulling.Register(&PrepareVisibleTreesAfterCulling);
}

// Removes the same function address the constructor registered, so a manager created later does
// not leave the hook in the list twice.
TerrainManager::~TerrainManager() { GetEngineCallbacks().sceneCulling.Unregister(&PrepareVisibleTreesAfterCulling); }

// The search runs to the end before a free place is taken, so a camera's own entry wins over an
// earlier reusable one. With entries for camera 10, now destroyed, and 12, a request for 12
// returns the second and a request for 15 takes over the first. Adding to the end of a deque keeps
// references to its existing entries valid.
TerrainManager::TreeNodeLists& TerrainManager::TreeNodesFor(InstanceID camera)
{
    TreeNodeLists* reusable = nullptr;
    for (TreeNodeLists& lists : m_TreeNodes)
    {
        if (lists.camera == camera)
            return lists;
        // A camera that is gone leaves its place to the next new one, so that cameras made and
        // destroyed over a session do not each keep arrays.
        if (reusable == nullptr && FindInInstanceIDMap(lists.camera, false) == nullptr)
            reusable = &lists;
    }
    TreeNodeLists& taken = reusable != nullptr ? *reusable : m_TreeNodes.emplace_back();
    taken.camera = camera;
    // A place taken over still holds the former camera's nodes, so both arrays are emptied before
    // it is handed out.
    taken.nodes.clear();
    taken.bounds.clear();
    return taken;
}

void TerrainManager::AddTerrain(Terrain& terrain)
{
    if (!Contains(terrain))
        m_Terrains.push_back(&terrain);
}

// Erasing closes the gap and keeps the order of the rest, so later terrains move down one index.
// An index or list pointer obtained earlier must not be used across this call.
void TerrainManager::RemoveTerrain(Terrain& terrain)
{
    auto it = std::find(m_Terrains.begin(), m_Terrains.end(), static_cast<Object*>(&terrain));
    if (it != m_Terrains.end())
        m_Terrains.erase(it);
}

bool TerrainManager::Contains(const Terrain& terrain) const
{
    return std::find(m_Terrains.begin(), m_Terrains.end(), static_cast<const Object*>(&terrain)) != m_Terrains.end();
}

// The cast relies on the list holding nothing but Terrain objects, which AddTerrain's parameter
// type ensures. An index past the end gives null.
Terrain* TerrainManager::GetTerrain(size_t index) const
{
    return index < m_Terrains.size() ? static_cast<Terrain*>(m_Terrains[index]) : nullptr;
}

Object* const* TerrainManager::GetTerrainList(size_t& count) const
{
    count = m_Terrains.size();
    return m_Terrains.data();
}

// Turns the world position into fractions u and v of the terrain's size and adds the terrain's own
// y to the interpolated height. For a terrain at x 100 with size 200, world x 150 gives u 0.25.
// The height is left untouched when the result is false.
bool TerrainManager::SampleHeight(Object* object, const Vector3f& terrainPosition, const Vector3f& worldPosition, float& height)
{
    const TerrainData* data = AsTerrainDataObject(object);
    if (data == nullptr)
        return false;
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    const float u = (worldPosition.x - terrainPosition.x) / size.x;
    // Written as a negated range test so that NaN, for example from 0 / 0 with a zero size, is
    // rejected too; every comparison with NaN is false.
    if (!(u >= 0.0f && u <= 1.0f))
        return false;
    const float v = (worldPosition.z - terrainPosition.z) / size.z;
    if (!(v >= 0.0f && v <= 1.0f))
        return false;
    height = heightmap.GetInterpolatedHeight(u, v) + terrainPosition.y;
    return true;
}

bool TerrainManager::CreatePatchMeshes(Object* object, const Vector3f& terrainPosition, dynamic_array<Mesh*>& meshes)
{
    TerrainData* data = AsTerrainDataObject(object);
    if (data == nullptr)
        return false;
    TerrainQuadTree tree(data->GetInstanceID(), terrainPosition);
    // The grid has 2^levels patches per side, stored row by row. With 2 levels, n is 4 and there
    // are 16 entries; patch x 3, y 1 lands at 1 * 4 + 3 = 7. An entry stays null if its mesh could
    // not be made.
    const int32_t n = 1 << data->GetHeightmap().GetLevels();
    meshes.resize_initialized(size_t(n) * size_t(n), nullptr);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            meshes[size_t(y) * size_t(n) + size_t(x)] = MakePatchMesh(*data, tree, x, y);
    // The tree served this call alone, so its nodes are released before it goes out of scope.
    tree.ReleaseAll();
    return true;
}

bool TerrainManager::CollectPatchGeometry(Object* object, const Vector3f& terrainPosition, dynamic_array<MeshSharedData*>& blocks,
                                          const AABB& box)
{
    TerrainData* data = AsTerrainDataObject(object);
    if (data == nullptr)
        return false;
    TerrainQuadTree tree(data->GetInstanceID(), terrainPosition);
    // Emptied after the type check, so a false result leaves the caller's list as it was.
    blocks.clear();
    const int32_t n = 1 << data->GetHeightmap().GetLevels();
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
        {
            // Patches without a node, outside the box or without a block are left out. Unlike in
            // CreatePatchMeshes, an entry's place in the result therefore does not tell its x and
            // y.
            const QuadTreeNode* node = tree.GetNode(x, y, 0);
            if (node != nullptr && IntersectAABBAABB(node->bounds, box))
                if (MeshSharedData* block = MakePatchBlock(data->GetHeightmap(), *node))
                    blocks.push_back(block);
        }
    tree.ReleaseAll();
    return true;
}

void TerrainManager::ResetLightmapIndices()
{
    dynamic_array<Object*> terrains(kMemTempAlloc);
    Object::FindAllOfType(Terrain::GetStaticTypeRecord(), terrains, false);
    for (Object* object : terrains)
    {
        // Persistent objects are passed over, so their stored lightmap values stay as they are.
        if (object->IsPersistent())
            continue;
        auto* terrain = static_cast<Terrain*>(object);
        // Both slots, baked (0) and realtime (1), lose their lightmap index and go back to scale 1
        // and offset 0.
        terrain->SetLightmapIndex(-1, 0);
        terrain->SetLightmapIndex(-1, 1);
        terrain->SetLightmapScaleOffset(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), 0);
        terrain->SetLightmapScaleOffset(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), 1);
    }
}

// IDs that resolve to no object, or to one that is not a Terrain, are skipped, so the caller may
// pass a mixed list.
void TerrainManager::OffsetSceneLightmapIndices(const InstanceID* objects, size_t count, int32_t bakedOffset, int32_t realtimeOffset)
{
    for (size_t k = 0; k < count; ++k)
    {
        Object* object = FindInInstanceIDMap(objects[k], false);
        if (object == nullptr || !object->IsDerivedFrom(Terrain::GetStaticTypeRecord()))
            continue;
        auto* terrain = static_cast<Terrain*>(object);
        // The low 16 bits are the baked index, the high 16 the realtime one. Values 0xFFFE and
        // 0xFFFF are kept as they are. With offsets 3 and 0, 0x00020001 becomes 0x00020004.
        // Masking keeps a sum inside its own half and makes negative offsets work by wraparound: 5
        // with -1 gives 4.
        const uint32_t pair = terrain->GetLightmapIndices();
        uint32_t baked = pair & 0xFFFFu, realtime = pair >> 16;
        if (baked < 0xFFFEu)
            baked = (baked + uint32_t(bakedOffset)) & 0xFFFFu;
        if (realtime < 0xFFFEu)
            realtime = (realtime + uint32_t(realtimeOffset)) & 0xFFFFu;
        terrain->SetLightmapIndices(baked | realtime << 16);
    }
}

void TerrainManager::ShiftLightmapIndices(uint64_t bakedWord, uint64_t realtimeWord)
{
    // The word's low 32 bits are a threshold and its high 32 bits an offset. With threshold 5 and
    // offset 2, index 4 stays, 5 becomes 7, and 0xFFFE and 0xFFFF stay. This moves the indices
    // from a given point upwards, where OffsetSceneLightmapIndices moves all ordinary ones.
    const auto shift = [](uint32_t index, uint64_t word) {
        const uint32_t threshold = uint32_t(word);
        const uint32_t offset = uint32_t(word >> 32);
        return index >= threshold && index <= 0xFFFDu ? (index + offset) & 0xFFFFu : index;
    };
    for (size_t k = 0; k < m_Terrains.size(); ++k)
    {
        Terrain* terrain = GetTerrain(k);
        const uint32_t pair = terrain->GetLightmapIndices();
        terrain->SetLightmapIndices(shift(pair & 0xFFFFu, bakedWord) | shift(pair >> 16, realtimeWord) << 16);
    }
}

// Appends to both arrays without clearing them. A terrain contributes through the sets made for
// this camera that have a tree renderer.
void TerrainManager::CollectTreeSceneNodes(InstanceID camera, dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    for (size_t k = 0; k < m_Terrains.size(); ++k)
    {
        Terrain* terrain = GetTerrain(k);
        if (!DrawsTrees(*terrain))
            continue;
        for (size_t s = 0; s < terrain->GetCameraRendererCount(); ++s)
            if (CameraRenderers& set = terrain->GetCameraRendererAt(s); set.camera == camera && set.treeRenderer != nullptr)
                set.treeRenderer->CollectSceneNodes(nodes, bounds);
    }
    // One flag per collected node. The resize gives a value to new elements alone, so the fill is
    // needed to clear flags kept from the previous collection, which would otherwise pass for
    // nodes already prepared.
    m_PreparedFlags.resize_initialized(nodes.size(), 0);
    std::fill(m_PreparedFlags.begin(), m_PreparedFlags.end(), uint8_t(0));
}

// Stores borrowed pointers: the registries belong to the tree renderers, so the table must not be
// used after those are gone.
void TerrainManager::RegisterTreeLODGroupManagers(InstanceID camera, LODGroupRegistry** table, size_t tableSize)
{
    for (size_t k = 0; k < m_Terrains.size(); ++k)
    {
        Terrain* terrain = GetTerrain(k);
        if (!DrawsTrees(*terrain))
            continue;
        for (size_t s = 0; s < terrain->GetCameraRendererCount(); ++s)
        {
            CameraRenderers& set = terrain->GetCameraRendererAt(s);
            if (set.camera != camera || set.treeRenderer == nullptr)
                continue;
            LODGroupRegistry& registry = set.treeRenderer->GetLODGroups();
            const int32_t id = registry.GetLODSetIndex();
            // Slot 0 is left alone and an index beyond the table is dropped. With a table size of
            // 4, indices 1 to 3 can be written.
            if (id > 0 && size_t(id) < tableSize)
                table[id] = &registry;
        }
    }
}

GameObject* TerrainManager::CreateTerrainGameObject(TerrainData* terrainData)
{
    GameObject* gameObject = CreateGameObject("Terrain", "Transform", "Terrain", nullptr);
    if (gameObject == nullptr)
        return nullptr;
    // The terrain refers to its data by instance ID, and 0 stands for no data.
    if (Terrain* terrain = gameObject->QueryComponent<Terrain>())
        terrain->SetTerrainData(terrainData != nullptr ? terrainData->GetInstanceID() : 0);
    // Both the physics interface and its entry can be absent; the game object is then returned
    // without a collider.
    if (const TerrainPhysicsModuleInterface* physics = GetTerrainPhysicsInterface();
        physics != nullptr && physics->AddTerrainCollider != nullptr)
        physics->AddTerrainCollider(*gameObject, terrainData);
    return gameObject;
}

// Releases the device resources of the quad trees but keeps the trees and the camera sets, so the
// terrains' lists are unchanged.
void TerrainManager::ReleaseRenderingResources()
{
    for (size_t k = 0; k < m_Terrains.size(); ++k)
    {
        Terrain* terrain = GetTerrain(k);
        for (size_t s = 0; s < terrain->GetCameraRendererCount(); ++s)
            if (TerrainQuadTree* tree = terrain->GetCameraRendererAt(s).terrainRenderer)
                tree->ReleaseDeviceResources();
    }
}

TerrainManager* GetTerrainManager() { return s_TerrainManager; }

// A second call keeps the existing manager, and with it the record that is already published.
void CreateTerrainManager()
{
    if (s_TerrainManager != nullptr)
        return;
    s_TerrainManager = MORIX_NEW(TerrainManager, kMemTerrain);
    SetTerrainInterface(&s_TerrainManager->GetInterface());
}

void DestroyTerrainManager()
{
    TerrainManager* manager = s_TerrainManager;
    // The record is part of the manager, so it is withdrawn before the deletion. The global is
    // cleared before it as well, so an entry or hook reached during destruction finds no manager.
    if (manager != nullptr && GetTerrainInterface() == &manager->GetInterface())
        SetTerrainInterface(nullptr);
    s_TerrainManager = nullptr;
    if (manager != nullptr)
        MORIX_DELETE(manager, kMemTerrain);
    SetTerrainInterface(nullptr);
}
} // namespace morix
