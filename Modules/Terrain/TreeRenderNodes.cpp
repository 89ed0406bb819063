/*
 * Supplies the render nodes for individual trees, the pool their memory can come from and the wind
 * property stores of LOD trees. A node holds its matrix, bounds and material references; when a
 * queue is filled, its FillRenderNode adds a queue entry and attaches draw data placed in the node
 * cursor's memory, with callbacks that draw and clean it up. Mesh nodes share FillMeshNode, while
 * billboard nodes attach their own record. Nodes point to material lists and an owner they do not
 * copy, so those must outlive them.
 */
#include "Modules/Terrain/TreeRenderNodes.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
TreeNodePool::TreeNodePool(MemoryLabel label, size_t blockSize) : m_Label(label), m_BlockSize(blockSize), m_Blocks(kMemPoolAlloc) {}

// Frees raw memory only. Destructors of objects placed in the pool are not run here, so their user
// must run them first.
TreeNodePool::~TreeNodePool()
{
    for (const Block& block : m_Blocks)
        MORIX_FREE(m_Label, block.memory);
}

// Hands out memory from the last block by moving m_Fill forward; room left in earlier blocks is
// not used again. With an aligned block start, a fill of 20 and an alignment of 16 give offset 32.
// Alignment must be a power of two for the mask to work. A request larger than m_BlockSize gets a
// block of its own size, and a failed allocation returns null with the pool unchanged.
void* TreeNodePool::Allocate(size_t size, size_t alignment)
{
    alignment = std::max<size_t>(alignment, 1);
    if (!m_Blocks.empty())
    {
        // The address is aligned, not the offset: a block's start is aligned to 16 only.
        const Block& last = m_Blocks.back();
        const uintptr_t start = reinterpret_cast<uintptr_t>(last.memory);
        const size_t aligned = static_cast<size_t>(((start + m_Fill + alignment - 1) & ~(uintptr_t(alignment) - 1)) - start);
        // The first test keeps the unsigned subtraction in the second from wrapping when alignment
        // pushes the offset past the block's end.
        if (aligned <= last.size && size <= last.size - aligned)
        {
            m_Fill = aligned + size;
            return last.memory + aligned;
        }
    }
    // Blocks start 16-byte aligned, so a request aligned to at most 16 fits from offset 0.
    const size_t blockAlignment = std::max<size_t>(alignment, 16);
    const size_t blockSize = std::max(m_BlockSize, size);
    char* memory = static_cast<char*>(MORIX_MALLOC_ALIGNED(m_Label, blockSize, blockAlignment));
    if (memory == nullptr)
        return nullptr;
    m_Blocks.push_back(Block{memory, blockSize});
    m_Fill = size;
    return memory;
}

// Keeps the first block for reuse and frees the others. Every pointer handed out before is invalid
// afterwards, as the next Allocate starts again at offset 0.
void TreeNodePool::Rewind()
{
    while (m_Blocks.size() > 1)
    {
        MORIX_FREE(m_Label, m_Blocks.back().memory);
        m_Blocks.pop_back();
    }
    m_Fill = 0;
}

namespace
{
FastPropertyName s_NodeWindQualityName;
} // namespace

AABB TreeWorldBounds(const AABB& localBounds, const Matrix4x4f& matrix)
{
    AABB out;
    TransformAABB(localBounds, matrix, out);
    return out;
}

// False also covers an ID of 0, a material that does not resolve and one that has no saved value
// for the property.
bool MaterialHasWindQuality(InstanceID materialID)
{
    if (materialID == 0)
        return false;
    PPtr<Material> slot;
    slot.SetInstanceID(materialID);
    const Material* material = slot.Get();
    if (material == nullptr)
        return false;
    if (!s_NodeWindQualityName.IsValid())
        s_NodeWindQualityName.SetName("_WindQuality");
    const auto& floats = material->GetSavedProperties().m_Floats;
    const auto found = floats.find(s_NodeWindQualityName.GetId());
    return found != floats.end() && found->second != 0.0f;
}

// Read through the owner on each call, so a changed layer shows in the next fill without touching
// the nodes.
int32_t TreeNode::GetLayer() const { return m_Owner->layer; }

// Returns the queue index, or -1 without a mesh, a cursor or memory for the draw source. A mesh
// with changed vertices or indices is uploaded first, so that the draw source is filled from
// current buffers.
int32_t TreeNode::FillMeshNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args, RenderNodeFlags nodeFlags)
{
    if (m_Mesh == nullptr || args.cursor == nullptr)
        return -1;
    if ((m_Mesh->GetDirtyFlags() & (kMeshDirtyVertices | kMeshDirtyIndices)) != 0)
        m_Mesh->UploadToGpu();
    const int32_t index = RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    void* memory = AllocateFromNodeCursor(*args.cursor, sizeof(MeshDrawSource));
    if (memory == nullptr)
    {
        // The base fill has already run for this entry, so the references it holds are released
        // before giving up.
        ReleaseRenderNodeReferences(node);
        NoteRefusedNodeData(args);
        return -1;
    }
    auto* source = new (memory) MeshDrawSource();
    FillMeshDrawSource(*source, *m_Mesh, nullptr, 0, 0, 0);
    node.geometryKey = static_cast<int32_t>(m_Mesh->GetMeshID());
    node.layer = GetLayer();
    node.customData = source;
    node.nodeFlags = nodeFlags;
    const MeshNodeCallbacks& callbacks = GetMeshNodeCallbacks();
    node.drawCallback = callbacks.draw;
    node.batchDrawCallback = callbacks.batchDraw;
    node.cleanupCallback = callbacks.cleanup;
    return index;
}

// Keeps a pointer to the caller's material list, which must stay alive and in place as long as the
// node. The pointer is set before the body runs because Initialize is given GetMaterialID(0),
// which reads the list.
TreeMeshNode::TreeMeshNode(const TreeNodeOwner& owner, int32_t instanceIndex, Mesh* mesh, const dynamic_array<Material*>& materials,
                           const Matrix4x4f& matrix, const AABB& localBounds)
    : TreeNode(kTreeMeshNode, owner, instanceIndex)
    , m_Materials(&materials)
{
    SetMesh(mesh);
    Initialize(matrix, localBounds, GetMaterialID(0), 0, kTreeSceneCullingMask, kShadowCastingOn, true);
    m_RenderData.SetLightProbeUsage(1);
    m_RenderData.SetReflectionProbeUsage(1);
    // The per-instance shader values of the culling pass go into a store of the node's own.
    ShaderPropertyStore* store = ShaderPropertyStore::Create(kMemTerrain);
    SetPropertyBlock(store);
    // Drops the reference from Create; the node keeps the store through its property block.
    store->Release();
}

int32_t TreeMeshNode::GetMaterialID(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_Materials->size())
        return 0;
    const Material* material = (*m_Materials)[static_cast<size_t>(index)];
    return material != nullptr ? material->GetInstanceID() : 0;
}

int32_t TreeMeshNode::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    return FillMeshNode(queue, args, static_cast<RenderNodeFlags>(kNodeFlags));
}

void TreeMeshNode::SetLocalBounds(const AABB& localBounds)
{
    m_RenderData.localAABB = localBounds;
    m_RenderData.worldAABB = TreeWorldBounds(localBounds, m_RenderData.worldMatrix);
}

// Takes shadow, probe and static lightmap settings from the source renderer, but bounds from the
// mesh itself. SetMesh must come first because the bounds are read from m_Mesh; a null mesh gives
// zero-sized bounds at the origin.
LODTreeMeshNode::LODTreeMeshNode(const TreeNodeOwner& owner, int32_t instanceIndex, MeshRenderer& source, Mesh* mesh,
                                 const dynamic_array<InstanceID>& materials, bool noWind, const Matrix4x4f& matrix, int32_t lodTreeIndex)
    : TreeNode(kLODTreeMeshNode, owner, instanceIndex)
    , m_Materials(&materials)
    , m_LODTreeIndex(lodTreeIndex)
    , m_NoWind(noWind ? 1 : 0)
{
    SetMesh(mesh);
    const RendererRenderData& from = source.GetRenderData();
    const AABB bounds = m_Mesh != nullptr ? m_Mesh->GetBounds() : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    Initialize(matrix, bounds, GetMaterialCount() > 0 ? GetMaterialID(0) : 0, 0, kTreeSceneCullingMask,
               static_cast<ShadowCastingMode>(from.GetShadowCastingMode()), from.GetReceiveShadows());
    m_RenderData.SetLightProbeUsage(from.GetLightProbeUsage() != 0 ? 1u : 0u);
    m_RenderData.SetReflectionProbeUsage(from.GetReflectionProbeUsage());
    m_RenderData.lightmapIndex[kLightmapStatic] = from.lightmapIndex[kLightmapStatic];
}

int32_t LODTreeMeshNode::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    return FillMeshNode(queue, args, static_cast<RenderNodeFlags>(GetNodeFlags()));
}

// The scale class and the world bounds both derive from the matrix, so all three change together;
// writing worldMatrix alone would leave culling with old bounds.
void LODTreeMeshNode::SetMatrix(const Matrix4x4f& matrix)
{
    m_RenderData.worldMatrix = matrix;
    m_RenderData.transformType = static_cast<int32_t>(matrix.ClassifyScale(1e-5f));
    m_RenderData.worldAABB = TreeWorldBounds(m_RenderData.localAABB, matrix);
}

// Sets only the probe usage in the render data; matrix and bounds come from SetPlacement.
LODTreeBillboardNode::LODTreeBillboardNode(const TreeNodeOwner& owner, int32_t instanceIndex, int32_t lodTreeIndex,
                                           uint32_t lightProbeUsage)
    : TreeNode(kLODTreeBillboardNode, owner, instanceIndex)
    , m_LODTreeIndex(lodTreeIndex)
{
    m_RenderData.SetLightProbeUsage(lightProbeUsage);
}

// Caches the answer, so it must be called again after the material or its wind value changes.
void LODTreeBillboardNode::RefreshNoWind() { m_NoWind = MaterialHasWindQuality(m_MaterialID) ? 0 : 1; }

void LODTreeBillboardNode::SetPlacement(const Matrix4x4f& matrix, const AABB& localBounds)
{
    m_RenderData.worldMatrix = matrix;
    m_RenderData.transformType = static_cast<int32_t>(matrix.ClassifyScale(1e-5f));
    m_RenderData.localAABB = localBounds;
    m_RenderData.worldAABB = TreeWorldBounds(localBounds, matrix);
}

int32_t LODTreeBillboardNode::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (m_BillboardAsset == nullptr || args.cursor == nullptr)
        return -1;
    const int32_t index = RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    void* memory = AllocateFromNodeCursor(*args.cursor, sizeof(BillboardNodeData));
    if (memory == nullptr)
    {
        NoteRefusedNodeData(args);
        ReleaseRenderNodeReferences(node);
        return -1;
    }
    auto* record = new (memory) BillboardNodeData();
    // Acquired only once the record has memory, so the failure path above has no billboard data to
    // give back.
    record->data = m_BillboardAsset->AcquireData();
    record->widthScale = m_Width;
    record->heightScale = m_Height;
    record->rotation = m_Rotation;
    record->windValue = m_WindValue;
    record->rendererInstanceID = 0;
    node.layer = GetLayer();
    node.customData = record;
    const BillboardNodeCallbacks& callbacks = GetBillboardNodeCallbacks();
    node.drawCallback = callbacks.draw;
    node.batchDrawCallback = callbacks.batchDraw;
    node.cleanupCallback = &ReleaseBillboardNode;
    node.nodeFlags = kNodeFlags;
    return index;
}

// Fills the mesh store with the full set and the billboard store with the reduced one, using no
// wind source and a default time record. Missing stores and those that already have entries are
// skipped, so existing values are not overwritten.
void LODTreeInstance::InitWindProperties()
{
    const WindTimeRecord none;
    for (const bool reduced : {false, true})
    {
        ShaderPropertyStore* store = reduced ? billboardWindProperties : meshWindProperties;
        if (store == nullptr || store->GetEntryCount() != 0)
            continue;
        PrepareWindProperties(*store, reduced);
        WriteWindProperties(*store, reduced, nullptr, none);
    }
}

// Loops over the addresses of the two pointers so that each can be cleared; a second call then
// finds null and releases nothing twice.
void LODTreeInstance::ReleaseWindProperties()
{
    for (ShaderPropertyStore** store : {&meshWindProperties, &billboardWindProperties})
    {
        if (*store != nullptr)
            (*store)->Release();
        *store = nullptr;
    }
}
} // namespace morix
