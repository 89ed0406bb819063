/*
 * Turns a terrain's tree instances into long-lived render nodes, hands them to scene culling each
 * frame and brings wind data up to date for the nodes that culling kept. Registration resolves
 * every prototype first, then builds the nodes in the pool and records for each instance where its
 * first node lies; adding, updating and collecting rely on that table. Scene nodes and their world
 * bounds sit in parallel arrays, so an entry of one must change with the other. In a frame
 * PrepareForRender comes before CollectSceneNodes, since a pending rebuild destroys the nodes that
 * collected copies point to. PrepareVisibleTreeNodes follows culling and reaches back into the
 * owning renderer for the wind, whose per-frame flags CollectSceneNodes has reset.
 */
#include "Modules/Terrain/TreeRenderer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Modules/Terrain/SpeedTreeWindAsset.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/Tree.h"
#include "Modules/Terrain/TreeDatabase.h"
#include "Modules/Terrain/TreeImposters.h"

namespace morix
{
namespace
{
// Gives null for ID 0, for an ID that no longer resolves and for an object of another type. The
// type record is checked before the cast, so a caller needs just one null test.
template<class T>
T* ResolveTreeObject(InstanceID id)
{
    if (id == 0)
        return nullptr;
    PPtr<Object> reference;
    reference.SetInstanceID(id);
    Object* object = reference.Get();
    return object != nullptr && object->IsDerivedFrom(T::GetStaticTypeRecord()) ? static_cast<T*>(object) : nullptr;
}

// The mesh a renderer draws, or null for a renderer that is not a MeshRenderer. Such a renderer
// still gets an entry in its prototype's list, but no node is built from it.
Mesh* TreeRendererMeshOf(const Renderer& renderer)
{
    if (!renderer.IsDerivedFrom(MeshRenderer::GetStaticTypeRecord()))
        return nullptr;
    return ResolveTreeObject<Mesh>(static_cast<const MeshRenderer&>(renderer).GetMeshID());
}

// An exact comparison with zero: a tree flattened in either direction is skipped, while a tiny or
// negative scale still draws.
bool IsZeroScale(const TreeInstance& instance) { return instance.widthScale == 0.0f || instance.heightScale == 0.0f; }

// Hides a node without removing it. The node keeps its place in the arrays, so the indices in
// m_InstanceNode stay valid and a later update with a non-zero scale can show it again.
void SetTreeNodeSkip(SceneNode& node, bool skip) { node.SetFlagBits(TreeRenderer::kSkipFlag, skip); }

Shader* LookUpTreeShader(const char* name)
{
    ScriptMapper* mapper = ScriptMapperInstance();
    return mapper != nullptr ? mapper->LookUpShaderByName(String(name)) : nullptr;
}

// Copies the float's bit pattern through memcpy, since reading it through a uint32_t pointer would
// break the aliasing rules. For example 1.0f gives 0x3F800000.
uint32_t TreeFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

// Leaves m_Database null when no prototype is drawable, and the methods that test it then do
// nothing. Otherwise the imposters come before the billboard material, which takes its texture
// from them, and size and position are set before the cells and nodes, which are placed by them.
TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition, bool createBillboardMaterial)
{
    // Each node stores a pointer to m_NodeOwner and reads its renderer and layer through it, so
    // this object must stay at one address for as long as its nodes live.
    m_NodeOwner.renderer = this;
    m_LODGroups.Init(kMemTerrain);
    bool drawable = false;
    for (const TreePrototypeData& prototype : database.GetPrototypeData())
        drawable = drawable || prototype.kind != kTreePrototypeInvalid;
    if (!drawable)
        return;
    m_Database = &database;
    m_TerrainSize = database.GetOwner().GetHeightmap().GetSize();
    m_TerrainPosition = terrainPosition;
    delete m_Imposter;
    m_Imposter = new TreeImposters(database);
    if (createBillboardMaterial)
        TreeRenderer::CreateBillboardMaterial();
    m_RootCell = BuildTreeCells(database, m_TerrainPosition, m_TerrainSize, kLeafLimit);
    RegisterAllInstances();
}

TreeRenderer::~TreeRenderer()
{
    // The nodes go first, while the LOD group registry, the pool and the prototype records they
    // depend on still exist. This also gives the wind handles back to the wind manager.
    ClearInstances();
    if (m_BillboardMaterial != nullptr)
        Object::Delete(m_BillboardMaterial);
    m_BillboardMaterial = nullptr;
    m_LODGroups.Destroy();
    delete m_Imposter;
    m_Imposter = nullptr;
    m_ActiveBatches.clear();
    DestroyTreeCells(m_RootCell);
    m_RootCell = nullptr;
    if (m_BillboardMesh != nullptr)
        Object::Delete(m_BillboardMesh);
    m_BillboardMesh = nullptr;
}

// Replaces a billboard material made earlier, so it can be called again. The imposter texture is
// set only when the imposters exist and the shader has a _MainTex property.
void TreeRenderer::CreateBillboardMaterial()
{
    Shader* shader = LookUpTreeShader("Hidden/TerrainEngine/BillboardTree");
    if (shader == nullptr)
    {
        MORIX_LOG_ERROR("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/BillboardTree shader in "
                        "Graphics settings.");
        // The fallback may be missing as well, in which case a null shader goes to the material
        // creation; the result is therefore tested before it is used.
        shader = LookUpTreeShader("Diffuse");
    }
    if (m_BillboardMaterial != nullptr)
        Object::Delete(m_BillboardMaterial);
    m_BillboardMaterial = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
    static const FastPropertyName kMainTex("_MainTex");
    if (m_BillboardMaterial != nullptr && m_Imposter != nullptr && m_BillboardMaterial->HasProperty(kMainTex))
        m_BillboardMaterial->SetTexture(kMainTex, m_Imposter->GetTexture());
}

// Rebuilds the cells at once but puts off the nodes: the pending flag makes the next
// PrepareForRender clear and register all instances again. Until then the visible mesh tree list
// is empty, so CollectSceneNodes hands out no mesh trees, while LOD trees are still collected.
void TreeRenderer::RebuildCells(int32_t leafLimit)
{
    if (m_Database == nullptr)
        return;
    m_ActiveBatches.clear();
    DestroyTreeCells(m_RootCell);
    m_RootCell = BuildTreeCells(*m_Database, m_TerrainPosition, m_TerrainSize, leafLimit);
    m_VisibleMeshTrees.clear();
    m_RebuildPending = true;
}

// Instance positions are fractions of the terrain size. With x = 0.5, a terrain 1000 wide and a
// terrain position of 200, the world x is 0.5 * 1000 + 200 = 700.
Vector3f TreeRenderer::GetWorldPosition(const TreeInstance& instance) const
{
    return Vector3f(instance.position.x * m_TerrainSize.x + m_TerrainPosition.x,
                    instance.position.y * m_TerrainSize.y + m_TerrainPosition.y,
                    instance.position.z * m_TerrainSize.z + m_TerrainPosition.z);
}

// Width scales x and z, height scales y. An extent of (1, 4, 1) with width 1.5 and height 2
// becomes (1.5, 8, 1.5). Rotation plays no part in this box, and it is still relative to the
// tree's position.
AABB TreeRenderer::ScaledLocalBounds(const TreePrototypeData& prototype, const TreeInstance& instance)
{
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    return AABB(Scale(prototype.localBounds.GetCenter(), scale), Scale(prototype.localBounds.GetExtent(), scale));
}

// The larger of the scaled height and the scaled horizontal size, times the group's own size. With
// prefab scale (1, 2, 1.5), height 1, width 2 and group size 5 it is max(1 * 2, 2 * 1.5) * 5 = 15.
float TreeRenderer::LODWorldSize(const TreePrototypeData& prototype, const TreeInstance& instance, float groupSize)
{
    const Vector3f& s = prototype.prefabScale;
    return std::max(instance.heightScale * s.y, instance.widthScale * std::max(s.x, s.z)) * groupSize;
}

// Caches what the nodes need of each prototype: the mesh for mesh trees; the renderer list, wind
// asset and billboard asset for LOD-group trees. It must run before ResolveLODPrototype and the
// Add methods, which read these records, and not while LOD mesh nodes exist, because they point
// into the material lists cleared here.
void TreeRenderer::BuildPrototypeRenderData()
{
    // The resize below keeps existing records, so their old entries must go first; otherwise the
    // search would find them again and add new LOD bits to old masks.
    for (TreePrototypeRenderData& record : m_PrototypeData)
        record.lodRenderers.clear();
    const dynamic_array<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    m_PrototypeData.resize(prototypes.size());
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        const TreePrototypeData& prototype = prototypes[i];
        TreePrototypeRenderData& record = m_PrototypeData[i];
        // A LOD-group prototype whose group does not resolve takes the branch below and ends up
        // with a null mesh, so it draws nothing.
        LODGroup* group = prototype.kind == kTreePrototypeLODGroup ? ResolveTreeObject<LODGroup>(prototype.lodGroup) : nullptr;
        if (group == nullptr)
        {
            record.mesh = prototype.kind == kTreePrototypeMesh ? ResolveTreeObject<Mesh>(prototype.mesh) : nullptr;
            continue;
        }
        const dynamic_array<LOD>& lods = group->GetLODs();
        for (size_t j = 0; j < lods.size(); ++j)
        {
            for (const LODRenderer& listed : lods[j].renderers)
            {
                Renderer* renderer = ResolveTreeObject<Renderer>(listed.renderer);
                if (renderer == nullptr)
                    continue;
                // A renderer may be listed in several LODs. It gets one entry, and so one node per
                // tree, with a mask bit for each LOD that lists it.
                auto entry = std::find_if(record.lodRenderers.begin(), record.lodRenderers.end(),
                                          [&](const TreeLODRendererEntry& e) { return e.renderer == listed.renderer; });
                if (entry == record.lodRenderers.end())
                {
                    TreeLODRendererEntry added;
                    added.renderer = listed.renderer;
                    added.mesh = TreeRendererMeshOf(*renderer);
                    added.materials = renderer->GetMaterialArray();
                    if (const Transform* transform = renderer->GetGameObject().QueryTransform(); transform != nullptr)
                        added.localMatrix.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(), transform->GetLocalScale());
                    record.lodRenderers.push_back(added);
                    // Adding may have moved the array, so the iterator is taken again before it is
                    // used.
                    entry = record.lodRenderers.end() - 1;
                }
                // Bit j stands for LOD j: a renderer listed in LODs 0 and 2 ends with the mask 1 |
                // 4 = 5.
                entry->lodMask |= 1u << j;
            }
        }
        // The first Tree naming an asset gives the wind; one without an asset ends only its LOD.
        record.windAssetID = 0;
        for (size_t j = 0; j < lods.size() && record.windAssetID == 0; ++j)
        {
            for (const LODRenderer& listed : lods[j].renderers)
            {
                const Renderer* renderer = ResolveTreeObject<Renderer>(listed.renderer);
                const Tree* tree = renderer != nullptr ? renderer->GetGameObject().QueryComponent<Tree>() : nullptr;
                if (tree == nullptr)
                    continue;
                record.windAssetID = tree->GetSpeedTreeWindAssetID();
                break;
            }
        }
        // The ID is kept beside the pointer so that RefreshWindAssets can look the asset up again
        // each frame and notice when it appears or goes away. The billboard asset below is kept in
        // the same way.
        record.windAsset = ResolveTreeObject<SpeedTreeWindAsset>(record.windAssetID);
        record.resolved = true;
        const BillboardRenderer* billboard = ResolveTreeObject<BillboardRenderer>(prototype.billboardRenderer);
        record.billboardAssetID = billboard != nullptr ? billboard->GetBillboard() : 0;
        record.billboardAsset = ResolveTreeObject<BillboardAsset>(record.billboardAssetID);
    }
}

// One prototype's objects, looked up for a single registration pass or a single added tree. The
// pointers are raw and the lists use temporary memory, so it should not outlive that call; what
// lasts between frames is kept by ID in the prototype records.
struct TreeRenderer::ResolvedLODPrototype
{
    LODGroup* group = nullptr;
    BillboardRenderer* billboard = nullptr;
    // Per entry of the prototype's renderer list: its mesh renderer (null: no node), its mesh and
    // whether its first material leaves the wind off.
    dynamic_array<MeshRenderer*> sources{kMemTempAlloc};
    dynamic_array<Mesh*> meshes{kMemTempAlloc};
    dynamic_array<uint8_t> noWind{kMemTempAlloc};
};

// Fills three lists that run parallel to the prototype's lodRenderers, one element per entry even
// when nothing resolves, because AddLODTree reads them by the same index. A prototype without a
// resolvable group leaves all three empty and the group null, which callers take to mean that it
// is not a LOD tree.
void TreeRenderer::ResolveLODPrototype(size_t p, ResolvedLODPrototype& out) const
{
    const TreePrototypeData& prototype = m_Database->GetPrototypeData()[p];
    out.group = prototype.kind == kTreePrototypeLODGroup ? ResolveTreeObject<LODGroup>(prototype.lodGroup) : nullptr;
    out.billboard = out.group != nullptr ? ResolveTreeObject<BillboardRenderer>(prototype.billboardRenderer) : nullptr;
    out.sources.clear();
    out.meshes.clear();
    out.noWind.clear();
    if (out.group == nullptr || p >= m_PrototypeData.size())
        return;
    for (const TreeLODRendererEntry& entry : m_PrototypeData[p].lodRenderers)
    {
        MeshRenderer* source = entry.mesh != nullptr && entry.renderer != 0 ? ResolveTreeObject<MeshRenderer>(entry.renderer) : nullptr;
        Mesh* mesh = source != nullptr ? ResolveTreeObject<Mesh>(source->GetMeshID()) : nullptr;
        // Without a mesh the source is stored as null too, so AddLODTree has a single pointer to
        // test before it builds a node.
        out.sources.push_back(mesh != nullptr ? source : nullptr);
        out.meshes.push_back(mesh);
        // Wind stays off unless the source has at least one material and the first of them has a
        // non-zero saved _WindQuality.
        out.noWind.push_back(source != nullptr && source->GetMaterialCount() > 0 && MaterialHasWindQuality(source->GetMaterialID(0)) ? 0
                                                                                                                                     : 1);
    }
}

// Builds nodes for all instances in two passes: the first counts nodes and reserves room, the
// second creates them. It expects empty node arrays, so PrepareForRender calls ClearInstances
// before it.
void TreeRenderer::RegisterAllInstances()
{
    if (m_Database == nullptr)
        return;
    BuildPrototypeRenderData();
    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    const dynamic_array<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    // One more than the number of trees, because group 0 is the registry's placeholder.
    m_LODGroups.Reserve(instances.size() + 1);
    m_InstanceNode.resize_uninitialized(instances.size());
    // Each prototype's objects are looked up once for the whole pass.
    std::vector<ResolvedLODPrototype> resolved(prototypes.size());
    dynamic_array<uint8_t> meshResolves(kMemTempAlloc);
    meshResolves.resize_uninitialized(prototypes.size());
    for (size_t p = 0; p < prototypes.size(); ++p)
    {
        ResolveLODPrototype(p, resolved[p]);
        meshResolves[p] = prototypes[p].kind == kTreePrototypeMesh && ResolveTreeObject<Mesh>(prototypes[p].mesh) != nullptr ? 1 : 0;
    }
    // Room for every node at once: the arrays are filled without growing.
    size_t lodNodes = 0, lodTrees = 0, meshTrees = 0;
    for (const TreeInstance& instance : instances)
    {
        if (instance.index < 0 || static_cast<size_t>(instance.index) >= prototypes.size())
            continue;
        const ResolvedLODPrototype& r = resolved[static_cast<size_t>(instance.index)];
        // An upper limit: one node for each listed renderer and one for the billboard. A group
        // with 3 renderers counts 4, so 100 such trees reserve 400, although unresolved sources or
        // a missing billboard use fewer.
        lodNodes += r.group != nullptr ? r.sources.size() + 1 : 0;
        lodTrees += r.group != nullptr && m_PrototypeData[static_cast<size_t>(instance.index)].windAssetID != 0 ? 1 : 0;
        meshTrees += meshResolves[static_cast<size_t>(instance.index)];
    }
    m_LODTreeNodes.reserve(m_LODTreeNodes.size() + lodNodes);
    m_LODTreeBounds.reserve(m_LODTreeBounds.size() + lodNodes);
    m_LODTrees.reserve(m_LODTrees.size() + lodTrees);
    m_MeshTreeNodes.reserve(m_MeshTreeNodes.size() + meshTrees);
    m_MeshTreeBounds.reserve(m_MeshTreeBounds.size() + meshTrees);
    for (size_t j = 0; j < instances.size(); ++j)
    {
        const int32_t p = instances[j].index;
        // The table was resized without being initialised, so each element is set before the
        // checks that may skip the instance. -1 means that the instance has no node.
        m_InstanceNode[j] = -1;
        if (p < 0 || static_cast<size_t>(p) >= prototypes.size())
            continue;
        if (resolved[static_cast<size_t>(p)].group != nullptr)
            AddLODTree(static_cast<int32_t>(j), resolved[static_cast<size_t>(p)]);
        else if (meshResolves[static_cast<size_t>(p)] != 0)
            AddMeshTree(static_cast<int32_t>(j));
    }
    for (LODTreeInstance& tree : m_LODTrees)
        tree.InitWindProperties();
}

// Builds the culling entry for a node. It holds a raw pointer to the node and copies of its layer
// and shadow mode, so later changes to those two in the node or its owner do not show here by
// themselves. A mesh tree passes group 0 and mask 0, as it has no LODs.
SceneNode TreeRenderer::MakeSceneNode(TreeNode& node, uint32_t lodGroupIndex, uint8_t lodMask, bool skip) const
{
    SceneNode scene;
    scene.sceneCullingMask = kTreeSceneCullingMask;
    scene.renderer = &node;
    scene.layer = node.GetLayer();
    scene.occlusionIndex = -1;
    scene.lodDataSetIndex = static_cast<uint16_t>(m_LODGroups.GetLODSetIndex());
    scene.dynamicOccludee = 1;
    scene.lodMask = lodMask;
    scene.lodWord = 0;
    scene.SetLODGroupIndex(lodGroupIndex);
    SetTreeNodeSkip(scene, skip);
    scene.SetShadowCastingMode(static_cast<ShadowCastingMode>(node.GetRenderData().GetShadowCastingMode()));
    return scene;
}

void TreeRenderer::AddMeshTree(int32_t index)
{
    const TreeInstance& instance = m_Database->GetInstances()[static_cast<size_t>(index)];
    const TreePrototypeData& prototype = m_Database->GetPrototypeData()[static_cast<size_t>(instance.index)];
    const TreePrototypeRenderData& record = m_PrototypeData[static_cast<size_t>(instance.index)];
    void* memory = m_NodePool.Allocate(sizeof(TreeMeshNode), alignof(TreeMeshNode));
    if (memory == nullptr)
        return;
    // Written only after the allocation succeeded, so a tree that got no memory keeps -1 and is
    // passed over by updates and collection.
    m_InstanceNode[static_cast<size_t>(index)] = static_cast<int32_t>(m_MeshTreeNodes.size());
    Matrix4x4f matrix = Matrix4x4f::identity;
    // The matrix carries just the position. The instance's width and height scale go into the
    // local bounds instead.
    matrix.SetTranslate(GetWorldPosition(instance));
    // The node keeps a pointer to the prototype's material list, not a copy, so the database's
    // list must stay in place while the node lives.
    auto* node =
        new (memory) TreeMeshNode(m_NodeOwner, index, record.mesh, prototype.meshMaterials, matrix, ScaledLocalBounds(prototype, instance));
    m_MeshTreeNodes.push_back(MakeSceneNode(*node, 0, 0, IsZeroScale(instance)));
    m_MeshTreeBounds.push_back(node->GetRenderData().worldAABB);
}

// Appends all nodes of one tree next to each other, the meshes first and the billboard last;
// UpdateTreeInstance relies on that run being unbroken. It may also add one wind instance, whose
// stores the caller must then initialise.
void TreeRenderer::AddLODTree(int32_t index, const ResolvedLODPrototype& resolved)
{
    const TreeInstance& instance = m_Database->GetInstances()[static_cast<size_t>(index)];
    const size_t p = static_cast<size_t>(instance.index);
    const TreePrototypeData& prototype = m_Database->GetPrototypeData()[p];
    const TreePrototypeRenderData& record = m_PrototypeData[p];
    LODGroup& group = *resolved.group;
    // Set before it is known whether any node follows. If none is added, this index names the next
    // tree's first node or the end of the array, which is why UpdateTreeInstance checks the owner
    // of the node it finds.
    m_InstanceNode[static_cast<size_t>(index)] = static_cast<int32_t>(m_LODTreeNodes.size());
    const Vector3f position = GetWorldPosition(instance);
    const AABB localBounds = ScaledLocalBounds(prototype, instance);
    const bool zeroScale = IsZeroScale(instance);
    BillboardRenderer* billboard = resolved.billboard;
    const bool hasBillboard = billboard != nullptr && record.billboardAsset != nullptr;
    const int32_t lodCount = group.GetLODCount();

    // A wind instance names its prototype in 16 bits: a prototype past them draws without wind.
    int32_t m = -1;
    if (record.windAssetID != 0 && p <= 0xFFFFu)
    {
        // Nodes refer to their wind instance by index and not by pointer, so m_LODTrees may grow
        // when trees are added later. An m of -1 means no wind.
        m = static_cast<int32_t>(m_LODTrees.size());
        LODTreeInstance& tree = m_LODTrees.emplace_back();
        tree.prototypeIndex = static_cast<uint16_t>(p);
        tree.bounds = AABB(localBounds.GetCenter() + position, localBounds.GetExtent());
        tree.windAsset = record.windAsset;
        // The mesh store is made only if a LOD is left besides the billboard's: 3 LODs with a
        // billboard leave 2, while a single LOD that is the billboard leaves 0 and needs no mesh
        // store.
        if (lodCount - (billboard != nullptr ? 1 : 0) > 0)
            tree.meshWindProperties = ShaderPropertyStore::Create(kMemTerrain);
        if (hasBillboard)
            tree.billboardWindProperties = ShaderPropertyStore::Create(kMemTerrain);
    }
    // A result of 0 is the placeholder, meaning the group was refused. The nodes are still added,
    // but their LOD masks become 0.
    const uint32_t u = m_LODGroups.AddLODGroup(group, position, false, LODWorldSize(prototype, instance, group.GetSize()));
    const Matrix4x4f instanceMatrix = prototype.GetInstanceMatrix(position, instance);

    bool carryLightmap = false;
    for (size_t e = 0; e < record.lodRenderers.size() && e < resolved.sources.size(); ++e)
    {
        const TreeLODRendererEntry& entry = record.lodRenderers[e];
        MeshRenderer* source = resolved.sources[e];
        if (source == nullptr)
            continue;
        void* memory = m_NodePool.Allocate(sizeof(LODTreeMeshNode), alignof(LODTreeMeshNode));
        if (memory == nullptr)
            break;
        // The node points at the entry's own material list, so the prototype's lodRenderers must
        // not grow or be cleared while the node lives.
        auto* node = new (memory) LODTreeMeshNode(m_NodeOwner, index, *source, resolved.meshes[e], entry.materials, resolved.noWind[e] != 0,
                                                  instanceMatrix * entry.localMatrix, m);
        // Kept in the node so that UpdateTreeInstance can place it again without looking up the
        // source renderer.
        node->SetEntryMatrix(entry.localMatrix);
        ApplyLightProbeRange(*node);
        // A tree's renderers share one baked lightmap slot once any earlier one is marked.
        if (carryLightmap)
            source->SetLightmapIndex(kCarriedLightmapIndex, kLightmapStatic);
        carryLightmap = carryLightmap || source->GetLightmapIndex(kLightmapStatic) == kCarriedLightmapIndex;
        m_LODTreeNodes.push_back(MakeSceneNode(*node, u, u != 0 ? static_cast<uint8_t>(entry.lodMask) : 0, zeroScale));
        m_LODTreeBounds.push_back(node->GetRenderData().worldAABB);
    }

    if (hasBillboard)
    {
        void* memory = m_NodePool.Allocate(sizeof(LODTreeBillboardNode), alignof(LODTreeBillboardNode));
        if (memory == nullptr)
            return;
        // Usage 1 is passed on and any other value becomes 0, which makes ApplyLightProbeRange
        // leave the billboard alone.
        const uint32_t probes = billboard->GetRenderData().GetLightProbeUsage() == 1 ? 1u : 0u;
        auto* node = new (memory) LODTreeBillboardNode(m_NodeOwner, index, m, probes);
        node->SetShape(prototype.prefabScale.x * instance.widthScale, prototype.prefabScale.y * instance.heightScale, instance.rotation);
        node->Initialize(prototype.GetBillboardMatrix(position, instance), localBounds, record.billboardAsset->GetMaterial(), 0,
                         kTreeSceneCullingMask, static_cast<ShadowCastingMode>(billboard->GetShadowCastingMode()),
                         billboard->GetRenderData().GetReceiveShadows());
        node->SetBillboardAsset(record.billboardAsset);
        ApplyLightProbeRange(*node);
        // The billboard belongs to the last LOD: with 4 LODs the mask is 1 << 3 = 8.
        const uint8_t mask = u != 0 && lodCount > 0 ? static_cast<uint8_t>(1u << (lodCount - 1)) : 0;
        m_LODTreeNodes.push_back(MakeSceneNode(*node, u, mask, zeroScale));
        m_LODTreeBounds.push_back(node->GetRenderData().worldAABB);
    }
}

// Registers the instance last in the database, so the caller must append it there first and call
// this once for each one. Instances whose prototype is invalid or has no record get an empty slot
// and no node.
void TreeRenderer::AddTreeInstance()
{
    if (m_Database == nullptr || m_Database->GetInstances().empty())
        return;
    const int32_t last = static_cast<int32_t>(m_Database->GetInstances().size()) - 1;
    // Added before any early return below, because m_InstanceNode must have one element per
    // instance; otherwise later trees would be found under the wrong index.
    m_InstanceNode.push_back(-1);
    const TreeInstance& instance = m_Database->GetInstances()[static_cast<size_t>(last)];
    const dynamic_array<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    if (instance.index < 0 || static_cast<size_t>(instance.index) >= prototypes.size() ||
        static_cast<size_t>(instance.index) >= m_PrototypeData.size())
        return;
    const TreePrototypeData& prototype = prototypes[static_cast<size_t>(instance.index)];
    ResolvedLODPrototype resolved;
    ResolveLODPrototype(static_cast<size_t>(instance.index), resolved);
    if (resolved.group != nullptr)
    {
        const size_t before = m_LODTrees.size();
        AddLODTree(last, resolved);
        // AddLODTree adds at most one wind instance, and none for a prototype without a wind
        // asset. Without this test the last instance of an earlier tree would be initialised
        // again.
        if (m_LODTrees.size() > before)
            m_LODTrees.back().InitWindProperties();
        return;
    }
    if (prototype.kind == kTreePrototypeMesh && ResolveTreeObject<Mesh>(prototype.mesh) != nullptr)
    {
        // A full leaf (or no cells yet) makes the cells be built again; the nodes stay.
        if (m_RootCell == nullptr || !m_RootCell->InsertInstance(m_TerrainPosition, m_TerrainSize, kLeafLimit))
        {
            m_ActiveBatches.clear();
            DestroyTreeCells(m_RootCell);
            // The new instance is already in the database, so the rebuilt cells cover it without a
            // separate insertion.
            m_RootCell = BuildTreeCells(*m_Database, m_TerrainPosition, m_TerrainSize, kLeafLimit);
        }
        AddMeshTree(last);
    }
}

// Applies an instance's changed values to its existing nodes without allocating. It does nothing
// for an index out of range or a tree without nodes, and it expects the prototype to be of the
// same kind as when the nodes were built, since that decides which array the stored index refers
// to.
void TreeRenderer::UpdateTreeInstance(int32_t index)
{
    if (m_Database == nullptr || index < 0 || static_cast<size_t>(index) >= m_InstanceNode.size() ||
        static_cast<size_t>(index) >= m_Database->GetInstances().size())
        return;
    const int32_t b = m_InstanceNode[static_cast<size_t>(index)];
    if (b == -1)
        return;
    const TreeInstance& instance = m_Database->GetInstances()[static_cast<size_t>(index)];
    if (instance.index < 0 || static_cast<size_t>(instance.index) >= m_Database->GetPrototypeData().size())
        return;
    const TreePrototypeData& prototype = m_Database->GetPrototypeData()[static_cast<size_t>(instance.index)];
    const Vector3f position = GetWorldPosition(instance);
    const AABB localBounds = ScaledLocalBounds(prototype, instance);
    const bool zeroScale = IsZeroScale(instance);
    LODGroup* group = prototype.kind == kTreePrototypeLODGroup ? ResolveTreeObject<LODGroup>(prototype.lodGroup) : nullptr;
    if (group == nullptr)
    {
        if (ResolveTreeObject<Mesh>(prototype.mesh) == nullptr || static_cast<size_t>(b) >= m_MeshTreeNodes.size())
            return;
        SceneNode& scene = m_MeshTreeNodes[static_cast<size_t>(b)];
        auto* node = static_cast<TreeMeshNode*>(scene.renderer);
        SetTreeNodeSkip(scene, zeroScale);
        // Mesh trees take just the new scale, through their bounds; the node's matrix stays as it
        // was built.
        node->SetLocalBounds(localBounds);
        m_MeshTreeBounds[static_cast<size_t>(b)] = node->GetRenderData().worldAABB;
        return;
    }
    // True while k is inside the array and its node was built for this instance. It guards the
    // first lookup, where a tree without nodes may point at a neighbour's, and it also ends the
    // loop over the tree's nodes.
    const auto belongs = [&](size_t k) {
        return k < m_LODTreeNodes.size() && static_cast<const TreeNode*>(m_LODTreeNodes[k].renderer)->GetInstanceIndex() == index;
    };
    if (!belongs(static_cast<size_t>(b)))
        return;
    const auto* first = static_cast<const TreeNode*>(m_LODTreeNodes[static_cast<size_t>(b)].renderer);
    // Both LOD node kinds hold the same wind index, but each in its own class, so the kind has to
    // pick the cast.
    const int32_t m = first->GetKind() == kLODTreeMeshNode ? static_cast<const LODTreeMeshNode*>(first)->GetLODTreeIndex()
                                                           : static_cast<const LODTreeBillboardNode*>(first)->GetLODTreeIndex();
    if (m >= 0 && static_cast<size_t>(m) < m_LODTrees.size())
        m_LODTrees[static_cast<size_t>(m)].bounds = AABB(localBounds.GetCenter() + position, localBounds.GetExtent());
    // Group 0 is the registry's placeholder (a tree refused past the limit): never rewritten.
    const uint32_t u = m_LODTreeNodes[static_cast<size_t>(b)].GetLODGroupIndex();
    if (u != 0)
        m_LODGroups.UpdateLODGroup(u, *group, position, LODWorldSize(prototype, instance, group->GetSize()));
    const Matrix4x4f instanceMatrix = prototype.GetInstanceMatrix(position, instance);
    for (size_t k = static_cast<size_t>(b); belongs(k); ++k)
    {
        SceneNode& scene = m_LODTreeNodes[k];
        auto* node = static_cast<TreeNode*>(scene.renderer);
        SetTreeNodeSkip(scene, zeroScale);
        if (node->GetKind() == kLODTreeMeshNode)
        {
            auto* mesh = static_cast<LODTreeMeshNode*>(node);
            mesh->SetMatrix(instanceMatrix * mesh->GetEntryMatrix());
        }
        else
        {
            auto* billboard = static_cast<LODTreeBillboardNode*>(node);
            billboard->SetShape(prototype.prefabScale.x * instance.widthScale, prototype.prefabScale.y * instance.heightScale,
                                instance.rotation);
            // A billboard whose material no longer resolves is hidden even at a non-zero scale.
            // This comes after the general skip above, which would otherwise show it again.
            if (ResolveTreeObject<Material>(billboard->GetMaterialID(0)) == nullptr)
                SetTreeNodeSkip(scene, true);
            billboard->SetPlacement(prototype.GetBillboardMatrix(position, instance), localBounds);
        }
        // CollectSceneNodes copies this array and does not ask the nodes, so culling would go on
        // using the old box if it were not written back.
        m_LODTreeBounds[k] = node->GetRenderData().worldAABB;
    }
}

// Looks the wind assets up again by ID, so that no pointer to an unloaded asset is used later. The
// per-tree copies are rewritten only if some prototype's asset changed; a tree left with null then
// gets no wind properties.
void TreeRenderer::RefreshWindAssets()
{
    bool changed = false;
    for (TreePrototypeRenderData& record : m_PrototypeData)
    {
        const SpeedTreeWindAsset* asset = ResolveTreeObject<SpeedTreeWindAsset>(record.windAssetID);
        changed = changed || asset != record.windAsset;
        record.windAsset = asset;
    }
    if (!changed)
        return;
    for (LODTreeInstance& tree : m_LODTrees)
        tree.windAsset = tree.prototypeIndex < m_PrototypeData.size() ? m_PrototypeData[tree.prototypeIndex].windAsset : nullptr;
}

// Does for billboard assets what RefreshWindAssets does for wind, except that the copies sit in
// the billboard nodes and are reached through each node's instance and its prototype index.
void TreeRenderer::RefreshBillboardAssets()
{
    bool changed = false;
    for (TreePrototypeRenderData& record : m_PrototypeData)
    {
        BillboardAsset* asset = ResolveTreeObject<BillboardAsset>(record.billboardAssetID);
        changed = changed || asset != record.billboardAsset;
        record.billboardAsset = asset;
    }
    if (!changed)
        return;
    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    for (SceneNode& scene : m_LODTreeNodes)
    {
        auto* node = static_cast<TreeNode*>(scene.renderer);
        if (node->GetKind() != kLODTreeBillboardNode || static_cast<size_t>(node->GetInstanceIndex()) >= instances.size())
            continue;
        // A negative prototype index turns into a huge unsigned value here, fails the range test
        // below and gives the node a null asset.
        const size_t p = static_cast<size_t>(instances[static_cast<size_t>(node->GetInstanceIndex())].index);
        static_cast<LODTreeBillboardNode*>(node)->SetBillboardAsset(p < m_PrototypeData.size() ? m_PrototypeData[p].billboardAsset
                                                                                               : nullptr);
    }
}

// Keeps the mesh pointers of mesh trees current in the same way. LOD-group prototypes compare null
// with null here and so cause no change.
void TreeRenderer::RefreshMeshes()
{
    const dynamic_array<TreePrototypeData>& prototypes = m_Database->GetPrototypeData();
    bool changed = false;
    for (size_t i = 0; i < m_PrototypeData.size() && i < prototypes.size(); ++i)
    {
        Mesh* mesh = prototypes[i].kind == kTreePrototypeMesh ? ResolveTreeObject<Mesh>(prototypes[i].mesh) : nullptr;
        changed = changed || mesh != m_PrototypeData[i].mesh;
        m_PrototypeData[i].mesh = mesh;
    }
    if (!changed)
        return;
    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    for (SceneNode& scene : m_MeshTreeNodes)
    {
        auto* node = static_cast<TreeMeshNode*>(scene.renderer);
        if (static_cast<size_t>(node->GetInstanceIndex()) >= instances.size())
            continue;
        const size_t p = static_cast<size_t>(instances[static_cast<size_t>(node->GetInstanceIndex())].index);
        node->SetMesh(p < m_PrototypeData.size() ? m_PrototypeData[p].mesh : nullptr);
    }
}

// Has to run before the frame's nodes are collected. A pending rebuild makes the refreshes
// needless, since registration resolves the same assets itself; otherwise the cached pointers are
// checked against their IDs.
void TreeRenderer::PrepareForRender()
{
    if (m_Database == nullptr)
        return;
    if (!m_RebuildPending)
    {
        RefreshWindAssets();
        RefreshBillboardAssets();
        RefreshMeshes();
        return;
    }
    ClearInstances();
    RegisterAllInstances();
    m_RebuildPending = false;
}

// The destructor is virtual, so calling it through TreeNode runs the one of the kind that was
// built. The memory itself can be used again only after the pool is rewound, which ClearInstances
// does last.
void TreeRenderer::DestroyNodes(dynamic_array<SceneNode>& nodes)
{
    // In place: the memory belongs to the pool.
    for (SceneNode& scene : nodes)
        static_cast<TreeNode*>(scene.renderer)->~TreeNode();
    nodes.clear();
}

// Takes down everything that registration built; the cells, imposters and billboard material stay.
// The order matters: the nodes are destroyed before the prototype records whose material lists
// they point to, and before the pool that holds them is rewound.
void TreeRenderer::ClearInstances()
{
    m_InstanceNode.clear();
    DestroyNodes(m_MeshTreeNodes);
    m_MeshTreeBounds.clear();
    m_LODGroups.Clear();
    DestroyNodes(m_LODTreeNodes);
    m_LODTreeBounds.clear();
    SpeedTreeLocalWind* manager = GetSpeedTreeLocalWind();
    for (LODTreeInstance& tree : m_LODTrees)
    {
        // The slots go back only if the wind manager still exists; the handle is nulled either
        // way.
        if (manager != nullptr)
            manager->ReleaseLocalWind(tree.windHandle);
        tree.windHandle = nullptr;
        tree.ReleaseWindProperties();
    }
    m_LODTrees.clear();
    for (TreePrototypeRenderData& record : m_PrototypeData)
        record.lodRenderers.clear();
    m_PrototypeData.clear();
    m_NodePool.Rewind();
}

// Appends to the caller's arrays: the mesh trees in the visible list, and every LOD tree, since
// their LOD choice and visibility are left to culling. Both arrays must have the same length on
// entry, because one start offset serves both. Call it once a frame, as it also moves the wind
// flags on.
void TreeRenderer::CollectSceneNodes(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    nodes.reserve(nodes.size() + m_VisibleMeshTrees.size() + m_LODTreeNodes.size());
    bounds.reserve(bounds.size() + m_VisibleMeshTrees.size() + m_LODTreeNodes.size());
    for (uint64_t instance : m_VisibleMeshTrees)
    {
        // A listed instance may have no node or lie past the table, so both lookups are checked
        // before anything is copied.
        if (instance >= m_InstanceNode.size())
            continue;
        const int32_t node = m_InstanceNode[static_cast<size_t>(instance)];
        if (node < 0 || static_cast<size_t>(node) >= m_MeshTreeNodes.size())
            continue;
        nodes.push_back(m_MeshTreeNodes[static_cast<size_t>(node)]);
        bounds.push_back(m_MeshTreeBounds[static_cast<size_t>(node)]);
    }
    const size_t start = nodes.size();
    nodes.resize_uninitialized(start + m_LODTreeNodes.size());
    bounds.resize_uninitialized(start + m_LODTreeNodes.size());
    if (!m_LODTreeNodes.empty())
    {
        // A raw copy, which needs SceneNode and AABB to stay trivially copyable. The test above
        // keeps null pointers of empty arrays away from memcpy.
        std::memcpy(nodes.data() + start, m_LODTreeNodes.data(), m_LODTreeNodes.size() * sizeof(SceneNode));
        std::memcpy(bounds.data() + start, m_LODTreeBounds.data(), m_LODTreeBounds.size() * sizeof(AABB));
    }
    for (LODTreeInstance& tree : m_LODTrees)
    {
        // Last frame's flags are kept for one frame so that the wind update can tell whether the
        // tree was refreshed then. A second call in the same frame would overwrite them with the
        // cleared ones and make the phases start anew.
        tree.previousFlags = tree.flags;
        tree.flags = 0;
    }
}

// Copies the global LOD settings into the renderer's own registry, with the bias multiplied: a
// global bias of 2 and a multiplier of 0.5 give 1. If there is no global registry, the previous
// settings stay.
void TreeRenderer::UpdateLODSettings(int32_t layer)
{
    if (const LODGroupRegistry* global = GetLODGroupRegistry(); global != nullptr)
    {
        m_LODGroups.SetLODBias(global->GetLODBias() * m_LODBiasMultiplier);
        m_LODGroups.SetMaximumLODLevel(global->GetMaximumLODLevel());
        m_LODGroups.SetCrossFadeAnimationDuration(global->GetCrossFadeAnimationDuration());
    }
    // The owner's layer is compared but not changed here, so it must still hold the previous layer
    // at the call; otherwise the LOD scene nodes would keep their old copy.
    if (layer == m_NodeOwner.layer)
        return;
    for (SceneNode& scene : m_LODTreeNodes)
        scene.layer = layer;
}

// Gives an instance the probe at first + its index. With first 100 and count 50, instance 7 uses
// probe 107, while instance 50 is past the range and goes back to no explicit probe. Nodes that
// use no light probes are left untouched.
void TreeRenderer::ApplyLightProbeRange(TreeNode& node) const
{
    if (node.GetRenderData().GetLightProbeUsage() == 0)
        return;
    if (m_LightProbeFirst >= 0 && m_LightProbeCount > node.GetInstanceIndex())
        node.SetExplicitLightProbe(true, m_LightProbeFirst + node.GetInstanceIndex());
    else
        node.SetExplicitLightProbe(false, -1);
}

// The range is remembered, so LOD trees added later take it from AddLODTree. An unchanged range
// costs nothing, because it returns before walking the nodes.
void TreeRenderer::SetLightProbeRange(int32_t first, int32_t count)
{
    if (first == m_LightProbeFirst && count == m_LightProbeCount)
        return;
    m_LightProbeFirst = first;
    m_LightProbeCount = count;
    for (dynamic_array<SceneNode>* list : {&m_MeshTreeNodes, &m_LODTreeNodes})
        for (SceneNode& scene : *list)
            ApplyLightProbeRange(*static_cast<TreeNode*>(scene.renderer));
}

// Returns the tree's property store for meshes or for billboards, and packs the wind state into
// word: bit 0 says whether wind data is present, the upper 32 bits hold the first phase as float
// bits. Wind present with phase 1.0 gives 0x3F80000000000001. An index of -1, or a tree without a
// wind asset, gives null and a word of 0.
ShaderPropertyStore* TreeRenderer::GetLODTreeWindProperties(int32_t index, bool billboard, uint64_t& word)
{
    word = 0;
    if (index < 0 || static_cast<size_t>(index) >= m_LODTrees.size())
        return nullptr;
    LODTreeInstance& tree = m_LODTrees[static_cast<size_t>(index)];
    if (tree.windAsset == nullptr)
        return nullptr;
    // The first of a tree's nodes to ask in a frame does the update; the others reuse the result,
    // so all LODs of a tree share the same phases.
    if ((tree.flags & LODTreeInstance::kWindUpdatedThisFrame) == 0)
    {
        // A tree not refreshed in the previous frame starts its phases from the wind's.
        if ((tree.previousFlags & LODTreeInstance::kWindUpdatedThisFrame) == 0)
            tree.windState.resynchronise = true;
        SpeedTreeLocalWind* manager = GetSpeedTreeLocalWind();
        const SpeedTreeWind* wind = manager != nullptr
                                        ? manager->UpdateTreeWind(tree.windState, tree.windHandle, tree.bounds,
                                                                  tree.windAsset != nullptr ? &tree.windAsset->GetWind() : nullptr)
                                        : nullptr;
        if (wind != nullptr)
            tree.flags |= LODTreeInstance::kWindDataPresent;
        // Set even when no wind came back, so a failed update is not tried again for each further
        // node of the tree in this frame.
        tree.flags |= LODTreeInstance::kWindUpdatedThisFrame;
        // Both stores are written whichever one was asked for, since the flag above stops a later
        // request for the other from writing it.
        for (const bool reduced : {false, true})
        {
            ShaderPropertyStore* store = reduced ? tree.billboardWindProperties : tree.meshWindProperties;
            if (store == nullptr)
                continue;
            PrepareWindProperties(*store, reduced);
            WriteWindProperties(*store, reduced, wind, tree.windState);
        }
    }
    word = ((tree.flags & LODTreeInstance::kWindDataPresent) != 0 ? 1u : 0u) |
           (static_cast<uint64_t>(TreeFloatBits(tree.windState.phases[0])) << 32);
    return billboard ? tree.billboardWindProperties : tree.meshWindProperties;
}

// Gives each visible LOD node its wind properties before drawing. The list holds indices into
// nodes, and negative ones are skipped; prepared needs one byte per node, zeroed before the first
// list of a culling input. Each listed entry must point to a TreeNode, because the cast is not
// checked. Outside play mode nothing is touched.
void PrepareVisibleTreeNodes(const int32_t* visible, size_t count, const SceneNode* nodes, uint8_t* prepared)
{
    if (!IsPlayModeActive() || visible == nullptr || nodes == nullptr || prepared == nullptr)
        return;
    // The flags belong to the scene nodes, not to places in the list: a node seen again through
    // another list of the same culling input (a shadow caster's) is not refreshed twice.
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t index = visible[i];
        if (index < 0 || prepared[index] != 0)
            continue;
        auto* node = static_cast<TreeNode*>(nodes[index].renderer);
        uint64_t word = 0;
        if (node->GetKind() == kLODTreeMeshNode)
        {
            auto* mesh = static_cast<LODTreeMeshNode*>(node);
            ShaderPropertyStore* store =
                node->GetOwner()->GetLODTreeWindProperties(mesh->GetNoWind() ? -1 : mesh->GetLODTreeIndex(), false, word);
            mesh->SetSharedProperties(store);
            mesh->SetWindPresent((word & 1u) != 0);
        }
        else if (node->GetKind() == kLODTreeBillboardNode)
        {
            auto* billboard = static_cast<LODTreeBillboardNode*>(node);
            // The billboard's wind setting is read from its material again each time, and this
            // must come before GetNoWind below. A mesh node keeps the setting it was built with.
            billboard->RefreshNoWind();
            ShaderPropertyStore* store =
                node->GetOwner()->GetLODTreeWindProperties(billboard->GetNoWind() ? -1 : billboard->GetLODTreeIndex(), true, word);
            billboard->SetSharedProperties(store);
            // Undoes the packing of GetLODTreeWindProperties: the upper half of the word is turned
            // back into the float phase, and a zero word gives 0.0.
            const uint32_t bits = static_cast<uint32_t>(word >> 32);
            float value;
            std::memcpy(&value, &bits, sizeof(value));
            billboard->SetWindValue(value);
        }
        // Ordinary mesh trees are marked too, although neither branch applies to them, so a later
        // list passes over them at once.
        prepared[index] = 1;
    }
}
} // namespace morix
