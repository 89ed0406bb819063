/*
 * Turns single draw requests (a mesh, a mesh with many matrices, a mesh drawn from an arguments
 * buffer, a canvas's batches) into pooled renderer objects, and those into render nodes. A Create
 * function takes a block from its kind's pool, sets the renderer up and passes it to AddToList,
 * which reads the world box that Initialize computed and takes ownership. FillRenderNode then
 * writes a node whose data sits in the queue's pages and holds its own references on property
 * stores. The node's draw callbacks read that data and its clean-up callback gives the references
 * back. All kinds share s_Pools, whose live count decides whether the pools may be freed.
 */
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"

#include <cmath>
#include <limits>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/FixedBlockPool.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Batching/InstancedMeshDraw.h"
#include "Runtime/Rendering/Instancing/InstancedDraws.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"

namespace morix
{
namespace
{
// The pools of the kinds, named after them: mesh and canvas bubbles of 64 KB, indirect and instanced ones
// of 23,040 bytes (the pool rounds them to 24 KB).
enum IntermediatePoolKind
{
    kIntermediatePoolMesh,
    kIntermediatePoolCanvas,
    kIntermediatePoolIndirect,
    kIntermediatePoolInstanced,
    kIntermediatePoolCount,
};
// One pool's settings. The block size is the exact size of the renderer class, and
// AllocateFromPool asks for that same size, so a larger class derived from one of these would need
// a row of its own.
struct IntermediatePoolRow
{
    const char* name;
    uint32_t blockSize;
    uint32_t bubbleSize;
};
// Indexed by IntermediatePoolKind, so the rows must stay in the order of the enum. A new kind
// needs both an enumerator before the count and a row here; a missing row would be zero-filled and
// give a pool of zero-sized blocks.
const IntermediatePoolRow kPoolRows[kIntermediatePoolCount] = {
    {"MeshIntermediateRenderer", sizeof(MeshIntermediateRenderer), 65536},
    {"CanvasBatchIntermediateRenderer", sizeof(CanvasBatchIntermediateRenderer), 65536},
    {"IndirectMeshIntermediateRenderer", sizeof(IndirectMeshIntermediateRenderer), 23040},
    {"InstancedMeshIntermediateRenderer", sizeof(InstancedMeshIntermediateRenderer), 23040},
};
// The node's instancing bits: drawn with the INSTANCING_ON variant.
constexpr int32_t kInstancedIntermediateNodeFlags = 2;
// A mesh node as the mesh renderers' builders mark theirs: drawn, not static-batched.
constexpr int32_t kMeshIntermediateNodeFlags = 3;

// The pools and the number of blocks handed out and not yet given back. The counter is a plain
// integer without a lock, so allocating and freeing renderers must not run on two threads at once.
struct IntermediatePools
{
    FixedBlockPool* pools[kIntermediatePoolCount] = {};
    uint32_t live = 0;
};
// Constant-initialized, so it is valid before the dynamic initializers run, s_PoolRegistration
// among them, and needs no constructor call of its own.
constinit IntermediatePools s_Pools;

// Runs at startup and also from AllocateFromPool when a renderer is asked for earlier. Kinds that
// already have a pool are skipped, so a second call neither leaks a pool nor drops one with live
// blocks.
void CreateIntermediateRendererPools(void*)
{
    for (int kind = 0; kind < kIntermediatePoolCount; ++kind)
    {
        if (s_Pools.pools[kind] != nullptr)
            continue;
        s_Pools.pools[kind] = MORIX_NEW(FixedBlockPool, kMemPoolAlloc);
        s_Pools.pools[kind]->Init(kMemPoolAlloc, kPoolRows[kind].name, kPoolRows[kind].blockSize, kPoolRows[kind].bubbleSize, 16);
    }
}

void ReleaseIntermediateRendererPools(void*)
{
    // Renderers still in a list would be given back into freed bubbles: the pools then stay.
    if (s_Pools.live != 0)
    {
        MORIX_LOG_ERROR("%u intermediate renderers outlive their pools", s_Pools.live);
        return;
    }
    for (FixedBlockPool*& pool : s_Pools.pools)
    {
        // Cleared after the delete so that FreeToPool ignores the kind from here on and a later
        // allocation builds a new pool instead of using the freed one.
        MORIX_DELETE(pool, kMemPoolAlloc);
        pool = nullptr;
    }
}

// Before the defaults: the lists that own renderers are torn down before the pools.
const RegisterRuntimeInitializeAndCleanup s_PoolRegistration(&CreateIntermediateRendererPools, &ReleaseIntermediateRendererPools,
                                                             kRuntimeInitializeOrderRegistries);

// Hands out raw memory; the Allocate functions construct the renderer in it. Null when the pool
// has no block to give, and then the live count stays as it was, so that it matches the later
// calls of FreeToPool.
void* AllocateFromPool(IntermediatePoolKind kind)
{
    if (s_Pools.pools[kind] == nullptr)
        CreateIntermediateRendererPools(nullptr);
    void* block = s_Pools.pools[kind]->Allocate(kPoolRows[kind].blockSize);
    if (block != nullptr)
        ++s_Pools.live;
    return block;
}

// The counterpart of AllocateFromPool: the kind must be the one the block came from. The count
// goes down only when a block really returns to a pool.
void FreeToPool(IntermediatePoolKind kind, void* block)
{
    if (block == nullptr || s_Pools.pools[kind] == nullptr)
        return;
    s_Pools.pools[kind]->Free(block);
    --s_Pools.live;
}

// A canvas node's draw data: the shared buffers as the node was filled and its own copy of the
// batches, each holding a reference on its values.
struct CanvasNodeData
{
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    VertexDeclaration* vertexDeclaration = nullptr;
    int32_t vertexStride = 0;
    int32_t batchCount = 0;
    CanvasBatch* batches = nullptr;
};

// Clean-up callback of a canvas node. It returns the reference that FillRenderNode took for each
// batch with properties. The record and the batch array are not freed here, since both lie in the
// queue's pages; detaching customData makes a second call do nothing.
void ReleaseCanvasBatchNode(RenderNodeQueue& queue, int32_t nodeIndex)
{
    if (nodeIndex < 0 || nodeIndex >= queue.GetNodeCount())
        return;
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* data = static_cast<CanvasNodeData*>(node.customData);
    if (data == nullptr)
        return;
    for (int32_t i = 0; i < data->batchCount; ++i)
    {
        if (data->batches[i].properties != nullptr)
            data->batches[i].properties->Release();
        data->batches[i].properties = nullptr;
    }
    node.customData = nullptr;
}

// The id may be 0, stale or that of another kind of object; each gives null. The type test must
// come before the cast, which checks nothing itself.
Material* AsMaterialOrNull(InstanceID id)
{
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Material::GetStaticTypeRecord()) ? static_cast<Material*>(object) : nullptr;
}

// An instanced node's draw data: the mesh's draw record and one reference on the instances.
struct InstancedNodeData
{
    MeshDrawSource source;
    ShaderPropertyStore* instances = nullptr;
};
// An indirect node's: the mesh's draw record and where its counts are, the arguments buffer by
// its compute buffer's device id (resolved when the node draws).
struct IndirectNodeData
{
    MeshDrawSource source;
    uint32_t argumentsBufferId = 0;
    uint32_t offset = 0;
};
// The size a node of either kind takes from the queue's pages.
constexpr uint32_t kMeshNodeDataBytes = 64;
// AddMeshNode reserves kMeshNodeDataBytes and constructs the data there without a size test of its
// own, so a struct that grows past 64 bytes has to fail here, at build time.
static_assert(sizeof(InstancedNodeData) <= kMeshNodeDataBytes, "an instanced node's data fits its 64 bytes");
static_assert(sizeof(IndirectNodeData) <= kMeshNodeDataBytes, "an indirect node's data fits its 64 bytes");
// The node kinds the batcher reads: instanced (INSTANCING_ON) and procedural (indirect).
constexpr int32_t kIndirectIntermediateNodeFlags = 4;

// The single-node callback of instanced nodes. Their drawing needs the instancing state of the
// batch context, which only the batch callback receives.
void DrawNothing(const RenderNodeQueue&, int32_t, uint32_t, int32_t) {}

// Null for an index past the queue's end or a node without data. The cast is unchecked: Data must
// be the type the node was filled with, which holds because each kind installs its own callbacks.
template<class Data>
Data* NodeDataAt(const RenderNodeQueue& queue, uint32_t nodeIndex)
{
    if (nodeIndex >= static_cast<uint32_t>(queue.GetNodeCount()))
        return nullptr;
    return static_cast<Data*>(queue.GetNode(static_cast<int32_t>(nodeIndex)).customData);
}

// The clean-up both mesh kinds share: the node's hold on the mesh data given back and its data
// detached; the data (null when it had none) for the kind's own part.
template<class Data>
Data* TakeMeshNodeData(RenderNodeQueue& queue, int32_t nodeIndex)
{
    // A negative index is refused before the conversion to unsigned. The returned data is still
    // readable, as its bytes belong to the queue's pages, but its mesh record has been released
    // and must not be drawn from.
    Data* data = nodeIndex >= 0 ? NodeDataAt<Data>(queue, static_cast<uint32_t>(nodeIndex)) : nullptr;
    if (data == nullptr)
        return nullptr;
    data->source.Release();
    queue.GetNode(nodeIndex).customData = nullptr;
    return data;
}

// Steps 1 to 3 of either mesh kind's node: -1 without a mesh (or page room); otherwise the
// node, its mesh record in the node's bytes, and the mesh data uploaded when it changed.
template<class Data>
int32_t AddMeshNode(MeshIntermediateRendererBase& renderer, Mesh* mesh, RenderNodeQueue& queue, const RenderNodeFillArgs& args,
                    uint32_t bytes, Data*& data)
{
    data = nullptr;
    if (mesh == nullptr || args.cursor == nullptr)
        return -1;
    // Comes before the mesh record is filled, so that the record describes the buffers after the
    // upload and not those of the previous contents.
    if ((mesh->GetDirtyFlags() & (kMeshDirtyVertices | kMeshDirtyIndices)) != 0)
        mesh->UploadToGpu();
    // The qualified call runs the default fill. A virtual call would enter the kind's own
    // FillRenderNode, which called this function, and recurse without end.
    const int32_t index = renderer.RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    void* memory = AllocateFromNodeCursor(*args.cursor, bytes);
    if (memory == nullptr)
    {
        // The default fill has already taken references for the node. They go back here because
        // the caller gets -1 and never installs a clean-up callback.
        ReleaseRenderNodeReferences(node);
        NoteRefusedNodeData(args);
        return -1;
    }
    data = new (memory) Data();
    FillMeshDrawSource(data->source, *mesh, nullptr, 0, 0, 0);
    node.geometryKey = static_cast<int32_t>(mesh->GetMeshID());
    // Stored in 16 bits: an index from 0 to 65535 survives, a larger one would wrap, so that 65536
    // would become 0.
    node.renderData.staticBatchFirstSubMesh = static_cast<uint16_t>(renderer.GetSubMeshIndex());
    node.customData = data;
    return index;
}

// Shared by the single and the batch callback. nodeIndices and subMeshes run in parallel, with
// count elements each; an entry without data or without a live arguments buffer is skipped and the
// rest still draw.
void DrawIndirectEntries(const RenderNodeQueue& queue, const uint32_t* nodeIndices, const int32_t* subMeshes, uint32_t count,
                         uint32_t channelMask)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // Set once for the whole run: the placement of an indirect renderer is a pure translation, so
    // no node here mirrors its mesh.
    device->SetOddNegativeScale(false);
    ResetDrawBaseInstance(*device);
    for (uint32_t i = 0; i < count; ++i)
    {
        const IndirectNodeData* data = NodeDataAt<const IndirectNodeData>(queue, nodeIndices[i]);
        if (data == nullptr)
            continue;
        // Released since the script asked for the draw (or never on the device): nothing to read.
        const ComputeBuffer* arguments = ComputeBuffer::FindLiveBufferWithId(data->argumentsBufferId);
        if (arguments == nullptr || arguments->GetDeviceBuffer() == nullptr)
            continue;
        // A negative sub-mesh index draws sub-mesh 0; without the test, -1 would turn into
        // 4294967295.
        const uint32_t subMesh = subMeshes[i] < 0 ? 0u : static_cast<uint32_t>(subMeshes[i]);
        const RenderNode& node = queue.GetNode(static_cast<int32_t>(nodeIndices[i]));
        DrawMeshSubsetIndirect(data->source, channelMask, subMesh, node.renderData.propertyBlock, arguments->GetDeviceBuffer(), data->offset);
    }
}

AABB TransformedBounds(const AABB& bounds, const Matrix4x4f& matrix)
{
    AABB out;
    TransformAABB(bounds, matrix, out);
    return out;
}
} // namespace

IntermediateRenderer::IntermediateRenderer() : RendererCore(kRendererIntermediate) {}

IntermediateRenderer::~IntermediateRenderer()
{
    // Leaves the visible state before any property reference is dropped. The two releases below
    // are separate because m_OwnProperties and the render data each hold a reference, even when
    // both point at the same store.
    m_RenderData.SetVisible(false);
    if (m_OwnProperties != nullptr)
        m_OwnProperties->Release();
    m_OwnProperties = nullptr;
    if (m_RenderData.propertyBlock != nullptr)
        m_RenderData.propertyBlock->Release();
    m_RenderData.propertyBlock = nullptr;
}

// Gives the renderer a private copy of the block, so the caller may change or free its own
// afterwards. Equality is judged by the layout and content hashes alone, so the block's hashes
// must be up to date on entry; CreateIndirectMeshIntermediateRenderer calls ComputeHash for that
// reason.
void IntermediateRenderer::CopyPropertyBlock(const ShaderPropertyStore& block)
{
    const bool sameHash = m_OwnProperties != nullptr && m_OwnProperties->GetLayoutHash() == block.GetLayoutHash() &&
                          m_OwnProperties->GetContentHash() == block.GetContentHash();
    if (!sameHash)
    {
        // A store with other holders must not be written to. The renderer moves to a fresh copy
        // and releases its hold on the old one, which lives on until its last holder lets go; a
        // store held once is overwritten in place.
        if (m_OwnProperties != nullptr && m_OwnProperties->GetRefCount() > 1)
        {
            // Shared with a node of this frame: the node keeps the old copy.
            ShaderPropertyStore* copy = ShaderPropertyStore::CopyConstruct(kMemTempJobAlloc, *m_OwnProperties);
            m_OwnProperties->Release();
            m_OwnProperties = copy;
        }
        else if (m_OwnProperties == nullptr)
            m_OwnProperties = ShaderPropertyStore::Create(kMemTempJobAlloc);
        m_OwnProperties->CopyFrom(block);
    }
    // The pointer differs on the first call and after a copy was made. When the store was
    // overwritten in place, or nothing changed, the render data already points at it and its
    // reference stands.
    if (m_RenderData.propertyBlock != m_OwnProperties)
        SetPropertyBlock(m_OwnProperties);
}

// Takes a reference of its own and leaves the caller's alone; null clears the block. The early
// return for an unchanged store matters: releasing first could otherwise free the very store that
// is about to be retained.
void IntermediateRenderer::SetPropertyBlock(ShaderPropertyStore* store)
{
    if (store == m_RenderData.propertyBlock)
        return;
    if (m_RenderData.propertyBlock != nullptr)
        m_RenderData.propertyBlock->Release();
    if (store != nullptr)
        store->Retain();
    m_RenderData.propertyBlock = store;
}

// Fills the render data that AddToList and the node fill read, so it must run before the renderer
// joins a list. The world box is computed here once from the local box and the matrix; changing
// either one later does not update it.
void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, InstanceID materialID, uint32_t layer,
                                      uint64_t sceneCullingMask, ShadowCastingMode castShadows, bool receiveShadows)
{
    m_MaterialID = materialID;
    // Layers run from 0 to 31; anything above falls back to layer 0, so 31 stays 31 and 32 becomes
    // 0.
    m_Layer = layer >= 32 ? 0 : static_cast<int32_t>(layer);
    m_SceneCullingMask = sceneCullingMask;
    m_RenderData.SetShadowCastingMode(castShadows);
    // Receive shadows is set; the rest of that half (motion vectors among it) becomes 0.
    m_RenderData.flags[1] = static_cast<uint8_t>((m_RenderData.flags[1] & 0xF0u) | (receiveShadows ? 1u : 0u));
    m_RenderData.worldMatrix = matrix;
    m_RenderData.transformType = static_cast<int32_t>(matrix.ClassifyScale(1e-5f));
    m_RenderData.localAABB = localBounds;
    m_RenderData.worldAABB = TransformedBounds(localBounds, matrix);
    BecameVisible();
}

// Takes ownership of the renderer. A camera id selects that camera's list and 0 the scene's; a
// missing camera cache does not fall back on the scene, since the draw would then show up in other
// cameras. With no list to own it, the renderer is deleted.
void IntermediateRenderer::AddToList(IntermediateRenderer* renderer, InstanceID cameraID)
{
    if (renderer == nullptr)
        return;
    CameraScopedNodeList* list = nullptr;
    if (cameraID != 0)
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            list = &cache->GetOrCreate(cameraID);
    }
    else if (RenderableScene* scene = GetRenderableScenePtr())
        list = &scene->GetIntermediateNodes();
    if (list == nullptr)
    {
        delete renderer;
        return;
    }
    // The list receives the box, layer, scene mask and shadow mode as they are now, so all of them
    // must be final before this call.
    list->Add(renderer, renderer->GetRenderData().worldAABB, static_cast<uint32_t>(renderer->GetLayer()), renderer->GetSceneCullingMask(),
              static_cast<ShadowCastingMode>(renderer->GetRenderData().GetShadowCastingMode()));
}

MeshIntermediateRendererBase::~MeshIntermediateRendererBase() { SetMesh(nullptr); }

// The mesh is watched, not owned: the renderer links m_MeshNode as a listener and OnMeshDeleted
// clears the pointer when the mesh goes. The old link has to be removed before the pointer
// changes, because the node can sit in one mesh's list at a time. Null just unlinks, which the
// destructor relies on.
void MeshIntermediateRendererBase::SetMesh(Mesh* mesh)
{
    if (mesh == m_Mesh)
        return;
    if (m_Mesh != nullptr && m_MeshNode.IsLinked())
        m_Mesh->RemoveListener(m_MeshNode);
    m_Mesh = mesh;
    if (m_Mesh != nullptr && !m_MeshNode.IsLinked())
        m_Mesh->AddListener(m_MeshNode);
}

void MeshIntermediateRendererBase::OnMeshDeleted(Mesh&)
{
    // The list keeps the renderer; it yields no node any more. The mesh unlinks the node.
    m_Mesh = nullptr;
}

// Null when the pool gives no block; the Create function then returns null as well. Renderers are
// made this way and not with a plain new, because operator delete returns the memory to the pool.
MeshIntermediateRenderer* MeshIntermediateRenderer::Allocate()
{
    void* block = AllocateFromPool(kIntermediatePoolMesh);
    return block != nullptr ? new (block) MeshIntermediateRenderer() : nullptr;
}

// Reached after the destructor has run, when a renderer is deleted. It must name the same pool as
// Allocate, or the block would be returned to a pool of another block size.
void MeshIntermediateRenderer::operator delete(void* block) { FreeToPool(kIntermediatePoolMesh, block); }

// Gives one node per renderer, or -1 when the mesh is gone or the page has no room. It follows the
// steps of AddMeshNode, but its data is a bare MeshDrawSource and its callbacks are the shared
// ones from GetMeshNodeCallbacks, so these nodes are drawn like those of ordinary mesh renderers.
int32_t MeshIntermediateRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (m_Mesh == nullptr || args.cursor == nullptr)
        return -1;
    if ((m_Mesh->GetDirtyFlags() & (kMeshDirtyVertices | kMeshDirtyIndices)) != 0)
        m_Mesh->UploadToGpu();
    // The default fill gives the one material entry (the default material when it does not
    // resolve).
    const int32_t index = RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    void* memory = AllocateFromNodeCursor(*args.cursor, sizeof(MeshDrawSource));
    if (memory == nullptr)
    {
        // No clean-up callback is set yet, so the references from the default fill are returned by
        // hand.
        ReleaseRenderNodeReferences(node);
        NoteRefusedNodeData(args);
        return -1;
    }
    auto* source = new (memory) MeshDrawSource();
    FillMeshDrawSource(*source, *m_Mesh, nullptr, 0, 0, 0);
    node.geometryKey = static_cast<int32_t>(m_Mesh->GetMeshID());
    node.renderData.staticBatchFirstSubMesh = static_cast<uint16_t>(m_SubMeshIndex);
    node.customData = source;
    node.nodeFlags = kMeshIntermediateNodeFlags;
    const MeshNodeCallbacks& callbacks = GetMeshNodeCallbacks();
    node.drawCallback = callbacks.draw;
    node.batchDrawCallback = callbacks.batchDraw;
    node.cleanupCallback = callbacks.cleanup;
    return index;
}

IndirectMeshIntermediateRenderer* IndirectMeshIntermediateRenderer::Allocate()
{
    void* block = AllocateFromPool(kIntermediatePoolIndirect);
    return block != nullptr ? new (block) IndirectMeshIntermediateRenderer() : nullptr;
}

void IndirectMeshIntermediateRenderer::operator delete(void* block) { FreeToPool(kIntermediatePoolIndirect, block); }

InstancedMeshIntermediateRenderer* InstancedMeshIntermediateRenderer::Allocate()
{
    void* block = AllocateFromPool(kIntermediatePoolInstanced);
    return block != nullptr ? new (block) InstancedMeshIntermediateRenderer() : nullptr;
}

void InstancedMeshIntermediateRenderer::operator delete(void* block) { FreeToPool(kIntermediatePoolInstanced, block); }

InstancedMeshIntermediateRenderer::~InstancedMeshIntermediateRenderer() { SetInstanceData(nullptr); }

// Takes over the caller's reference instead of adding one; the caller must not release the store
// afterwards. Null drops the current instances, after which FillRenderNode yields no node.
void InstancedMeshIntermediateRenderer::SetInstanceData(ShaderPropertyStore* store)
{
    if (m_InstanceData != nullptr)
        m_InstanceData->Release();
    m_InstanceData = store;
}

int32_t InstancedMeshIntermediateRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    // Without matrices there is nothing to draw: no store, no node.
    InstancedNodeData* data = nullptr;
    const int32_t index = AddMeshNode(*this, m_InstanceData != nullptr ? m_Mesh : nullptr, queue, args, kMeshNodeDataBytes, data);
    if (index < 0)
        return -1;
    // The node's own reference, returned by ReleaseInstancedMeshNode. It lets the renderer be
    // deleted or given other instances while the node still waits to be drawn.
    m_InstanceData->Retain();
    data->instances = m_InstanceData;
    RenderNode& node = queue.GetNode(index);
    node.nodeFlags = kInstancedIntermediateNodeFlags;
    node.drawCallback = &DrawNothing;
    node.batchDrawCallback = &DrawInstancedMeshNodes;
    node.cleanupCallback = &ReleaseInstancedMeshNode;
    return index;
}

// The node carries the arguments buffer's id and offset, not a pointer, so a buffer released
// between this fill and the draw is found missing in DrawIndirectEntries and the draw is skipped.
int32_t IndirectMeshIntermediateRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    IndirectNodeData* data = nullptr;
    const int32_t index = AddMeshNode(*this, m_Mesh, queue, args, kMeshNodeDataBytes, data);
    if (index < 0)
        return -1;
    data->argumentsBufferId = m_ArgsBufferId;
    data->offset = m_ArgsOffset;
    RenderNode& node = queue.GetNode(index);
    node.nodeFlags = kIndirectIntermediateNodeFlags;
    node.drawCallback = &DrawIndirectMeshNode;
    node.batchDrawCallback = &DrawIndirectMeshNodes;
    node.cleanupCallback = &ReleaseIndirectMeshNode;
    return index;
}

// Packs the matrices and the optional extra properties into one new store. No matrices, or a count
// below 1, clears the instances instead of leaving the previous ones in place.
void CreateInstancingPropertyStore(InstancedMeshIntermediateRenderer& renderer, const Matrix4x4f* matrices, int32_t count,
                                   const ShaderPropertyStore* block)
{
    if (matrices == nullptr || count < 1)
    {
        renderer.SetInstanceData(nullptr);
        return;
    }
    ShaderPropertyStore* store = ShaderPropertyStore::Create(kMemTempJobAlloc);
    store->SetInstanceMatrices(matrices, count, block);
    // The reference from Create passes to the renderer here, so there is no Release in this
    // function.
    renderer.SetInstanceData(store);
}

void ReleaseInstancedMeshNode(RenderNodeQueue& queue, int32_t nodeIndex)
{
    if (InstancedNodeData* data = TakeMeshNodeData<InstancedNodeData>(queue, nodeIndex))
    {
        if (data->instances != nullptr)
            data->instances->Release();
        data->instances = nullptr;
    }
}

// Draws one node as a run of length one, so that single and batched draws share the same checks
// and device state.
void DrawIndirectMeshNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex)
{
    if (nodeIndex < 0)
        return;
    const uint32_t index = static_cast<uint32_t>(nodeIndex);
    DrawIndirectEntries(queue, &index, &subMeshIndex, 1, channelMask);
}

void DrawIndirectMeshNodes(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext&,
                           uint32_t channelMask)
{
    if (entries == nullptr)
        return;
    // A batch at a time, the winding and the base instance set once per run.
    constexpr uint32_t kRun = 64;
    // The arrays are on the stack, so the entries are taken in runs of at most 64: for a count of
    // 150 the runs hold 64, 64 and 22 entries.
    for (uint32_t done = 0; done < count; done += kRun)
    {
        const uint32_t size = count - done < kRun ? count - done : kRun;
        uint32_t indices[kRun];
        int32_t subMeshes[kRun];
        for (uint32_t i = 0; i < size; ++i)
        {
            indices[i] = entries[done + i].nodeIndex;
            subMeshes[i] = entries[done + i].subMeshIndex;
        }
        DrawIndirectEntries(queue, indices, subMeshes, size, channelMask);
    }
}

void ReleaseIndirectMeshNode(RenderNodeQueue& queue, int32_t nodeIndex) { TakeMeshNodeData<IndirectNodeData>(queue, nodeIndex); }

// Builds one renderer for all instances, culled as a whole by the box around them. Null without
// matrices, with a count of 0 or less, or when the pool has no block.
InstancedMeshIntermediateRenderer* CreateInstancedMeshIntermediateRenderer(Mesh* mesh, int32_t subMeshIndex, const Material* material,
                                                                           ShadowCastingMode castShadows, bool receiveShadows,
                                                                           uint32_t layer, uint64_t sceneCullingMask, InstanceID cameraID,
                                                                           const Matrix4x4f* matrices, int32_t count,
                                                                           const ShaderPropertyStore* properties)
{
    if (matrices == nullptr || count <= 0)
        return nullptr;
    // The world box of every instance.
    const float inf = std::numeric_limits<float>::infinity();
    // Starts inverted, so that the first instance's box replaces both ends. The count was checked
    // above, so at least one box is merged and the infinities do not survive ordinary input.
    Vector3f minimum(inf, inf, inf);
    Vector3f maximum(-inf, -inf, -inf);
    const AABB local = mesh != nullptr ? mesh->GetBounds() : AABB();
    for (int32_t i = 0; i < count; ++i)
    {
        const AABB world = TransformedBounds(local, matrices[i]);
        const Vector3f low = world.GetMin();
        const Vector3f high = world.GetMax();
        for (int axis = 0; axis < 3; ++axis)
        {
            minimum[axis] = std::fmin(minimum[axis], low[axis]);
            maximum[axis] = std::fmax(maximum[axis], high[axis]);
        }
    }
    // For boxes of half size 0.5 at x = 0 and x = 10 the ends are -0.5 and 10.5, which gives a
    // centre of 5 and an extent of 5.5.
    const Vector3f centre = (minimum + maximum) * 0.5f;
    const Vector3f extent = (maximum - minimum) * 0.5f;

    InstancedMeshIntermediateRenderer* renderer = InstancedMeshIntermediateRenderer::Allocate();
    if (renderer == nullptr)
        return nullptr;
    renderer->SetMesh(mesh);
    renderer->SetSubMeshIndex(subMeshIndex);
    Matrix4x4f placement;
    // The renderer's own matrix only carries the centre, and its local box is centred on the
    // origin, so the world box comes out as centre plus and minus extent. The instances' real
    // matrices travel in the property store.
    placement.SetTranslate(centre);
    renderer->Initialize(placement, AABB(Vector3f(0.0f, 0.0f, 0.0f), extent), material != nullptr ? material->GetInstanceID() : 0, layer,
                         sceneCullingMask, castShadows, receiveShadows);

    // Comes before AddToList, so that the renderer already has its instances when a list can first
    // ask it for a node.
    CreateInstancingPropertyStore(*renderer, matrices, count, properties);
    IntermediateRenderer::AddToList(renderer, cameraID);
    return renderer;
}

// Shares one pair of buffers among the renderers of a canvas. The record takes charge of both
// buffers: the last ReleaseCanvasBatchData deletes them through the device. The label is stored
// because the record must be freed under the one it was allocated with.
CanvasBatchData* CreateCanvasBatchData(MemoryLabel label, GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer)
{
    auto* data = MORIX_NEW(CanvasBatchData, label);
    data->label = label;
    data->vertexBuffer = vertexBuffer;
    data->indexBuffer = indexBuffer;
    return data;
}

void RetainCanvasBatchData(CanvasBatchData* data)
{
    if (data != nullptr)
        ++data->refCount;
}

// Drops one reference; null is ignored, and while others remain nothing else happens.
void ReleaseCanvasBatchData(CanvasBatchData* data)
{
    if (data == nullptr || --data->refCount > 0)
        return;
    if (GfxDevice* device = CurrentGfxDevice())
    {
        if (data->vertexBuffer != nullptr)
            device->DeleteBuffer(data->vertexBuffer);
        if (data->indexBuffer != nullptr)
            device->DeleteBuffer(data->indexBuffer);
    }
    // Copied out first, because the label lives inside the record that is being deleted.
    const MemoryLabel label = data->label;
    MORIX_DELETE(data, label);
}

// Cuts the canvas's renderers off from its batch data. Each pass must call Unwatch, which moves
// m_First to the next renderer; without it the loop would not end. The renderers stay in their
// scene or camera list but yield no nodes, having no batches left.
void CanvasRendererList::NotifyBatchDataDestroyed()
{
    while (m_First != nullptr)
    {
        CanvasBatchIntermediateRenderer* renderer = m_First;
        renderer->Unwatch();
        renderer->ReleaseBatches();
    }
}

CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Allocate()
{
    void* block = AllocateFromPool(kIntermediatePoolCanvas);
    return block != nullptr ? new (block) CanvasBatchIntermediateRenderer() : nullptr;
}

void CanvasBatchIntermediateRenderer::operator delete(void* block) { FreeToPool(kIntermediatePoolCanvas, block); }

// Unlinking is essential: the canvas's list runs through the renderers themselves, so a destroyed
// one left in it would leave its neighbours pointing at freed memory.
CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    Unwatch();
    ReleaseBatches();
}

void CanvasBatchIntermediateRenderer::SetGeometry(CanvasBatchData* batchData, VertexDeclaration* vertexDeclaration, int32_t vertexStride)
{
    // Retained before the old data is released, so that setting the same data again cannot bring
    // its count to zero in between.
    RetainCanvasBatchData(batchData);
    ReleaseCanvasBatchData(m_BatchData);
    m_BatchData = batchData;
    m_VertexDeclaration = vertexDeclaration;
    m_VertexStride = vertexStride;
}

// Joins the doubly linked list of the canvas, whose links are members of the renderer, so nothing
// is allocated. A renderer is in one canvas's list at most, so it leaves the old one first. Null
// leaves the current link as it is; Unwatch is the way out.
void CanvasBatchIntermediateRenderer::Watch(CanvasRendererList* canvas)
{
    if (canvas == nullptr || m_Canvas == canvas)
        return;
    Unwatch();
    // At the front of the canvas's list.
    m_Canvas = canvas;
    m_Previous = nullptr;
    m_Next = canvas->m_First;
    if (m_Next != nullptr)
        m_Next->m_Previous = this;
    canvas->m_First = this;
}

void CanvasBatchIntermediateRenderer::Unwatch()
{
    if (m_Canvas == nullptr)
        return;
    // Without a predecessor this renderer is the head, so the canvas's m_First has to move on.
    // With A, B, C linked, removing A makes B the head, and removing B links A to C.
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        m_Canvas->m_First = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Canvas = nullptr;
    m_Next = m_Previous = nullptr;
}

// Takes a reference per batch, so a store used by two batches is held twice and released twice.
// Order is kept: batches are drawn in the order they were added.
void CanvasBatchIntermediateRenderer::AddBatch(const DrawBuffersRange& drawRange, ShaderPropertyStore* properties)
{
    if (properties != nullptr)
        properties->Retain();
    m_Batches.push_back(CanvasBatch{drawRange, properties});
}

// Returns every hold on properties and on the shared buffers. It may run more than once, as
// happens when the canvas is notified first and the destructor follows: by then the list is empty
// and the batch data null.
void CanvasBatchIntermediateRenderer::ReleaseBatches()
{
    for (CanvasBatch& batch : m_Batches)
    {
        if (batch.properties != nullptr)
            batch.properties->Release();
        batch.properties = nullptr;
    }
    m_Batches.clear();
    m_Batches.shrink_to_fit();
    ReleaseCanvasBatchData(m_BatchData);
    m_BatchData = nullptr;
}

// Gives one node for all batches of the renderer. It yields -1 before the first AddBatch, after
// ReleaseBatches and when the page has no room.
int32_t CanvasBatchIntermediateRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (m_Batches.empty() || m_BatchData == nullptr || args.cursor == nullptr)
        return -1;
    static const String clipKeyword("MORIX_UI_CLIP_RECT");
    if (Material* material = AsMaterialOrNull(m_MaterialID))
    {
        // The keyword is switched on the material object itself, so it is written both ways;
        // otherwise a setting left by an earlier renderer with the same material would stay on.
        if (m_ClipRect)
            material->EnableKeyword(clipKeyword);
        else
            material->DisableKeyword(clipKeyword);
    }
    const int32_t index = RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    const uint32_t batchBytes = static_cast<uint32_t>(m_Batches.size() * sizeof(CanvasBatch));
    void* record = AllocateFromNodeCursor(*args.cursor, sizeof(CanvasNodeData));
    // Asked for only when the record was obtained, so one test of batches below covers a failure
    // of either allocation.
    void* batches = record != nullptr ? AllocateFromNodeCursor(*args.cursor, batchBytes) : nullptr;
    if (batches == nullptr)
    {
        ReleaseRenderNodeReferences(node);
        NoteRefusedNodeData(args);
        return -1;
    }
    auto* data = new (record) CanvasNodeData();
    data->vertexBuffer = m_BatchData->vertexBuffer;
    data->indexBuffer = m_BatchData->indexBuffer;
    data->vertexDeclaration = m_VertexDeclaration;
    data->vertexStride = m_VertexStride;
    data->batchCount = static_cast<int32_t>(m_Batches.size());
    data->batches = static_cast<CanvasBatch*>(batches);
    // The node's own copy, holding its own references: it outlives the renderer.
    for (size_t i = 0; i < m_Batches.size(); ++i)
    {
        data->batches[i] = m_Batches[i];
        if (data->batches[i].properties != nullptr)
            data->batches[i].properties->Retain();
    }
    node.customData = data;
    node.secondarySortKey = m_SecondarySortKey;
    node.drawCallback = &DrawCanvasBatchNode;
    // No batch callback: each canvas node is drawn on its own, with its batches in sequence.
    node.batchDrawCallback = nullptr;
    node.cleanupCallback = &ReleaseCanvasBatchNode;
    return index;
}

// Returns a renderer that has buffers but no batches yet; the caller adds those with AddBatch. A
// null canvas is allowed and leaves the renderer outside any canvas's list.
CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(CanvasRendererList* canvas, CanvasBatchData* batchData,
                                                                       VertexDeclaration* vertexDeclaration, int32_t vertexStride,
                                                                       const Matrix4x4f& matrix, uint16_t secondarySortKey,
                                                                       const AABB& localBounds, InstanceID materialID, uint32_t layer,
                                                                       ShadowCastingMode castShadows, bool receiveShadows,
                                                                       InstanceID cameraID, bool clipRect)
{
    CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Allocate();
    if (renderer == nullptr)
        return nullptr;
    renderer->Watch(canvas);
    renderer->SetGeometry(batchData, vertexDeclaration, vertexStride);
    renderer->SetSortAndClip(secondarySortKey, clipRect);
    renderer->Initialize(matrix, localBounds, materialID, layer, kSceneNodeDefaultSceneMask, castShadows, receiveShadows);
    IntermediateRenderer::AddToList(renderer, cameraID);
    return renderer;
}

// Draws the node's batches from its single vertex stream, one call per batch. A batch's properties
// must be set before its draw, as they apply to the draws that follow.
void DrawCanvasBatchNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t, int32_t)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || nodeIndex < 0 || nodeIndex >= queue.GetNodeCount())
        return;
    const auto* data = static_cast<const CanvasNodeData*>(queue.GetNode(nodeIndex).customData);
    if (data == nullptr)
        return;
    GfxBuffer* streams[1] = {data->vertexBuffer};
    const int strides[1] = {data->vertexStride};
    for (int32_t i = 0; i < data->batchCount; ++i)
    {
        const CanvasBatch& batch = data->batches[i];
        if (batch.properties != nullptr)
            device->SetShaderPropertiesCopied(AsPropertyBlock(*batch.properties));
        device->DrawBuffers(data->indexBuffer, streams, strides, 1, &batch.drawRange, 1, data->vertexDeclaration, 1);
    }
}

// A null mesh is accepted: the box is then empty and the renderer yields no node.
MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, InstanceID materialID, uint32_t layer,
                                                         ShadowCastingMode castShadows, bool receiveShadows, int32_t subMeshIndex,
                                                         uint64_t sceneCullingMask, InstanceID cameraID)
{
    const AABB local = mesh != nullptr ? mesh->GetBounds() : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    MeshIntermediateRenderer* renderer = MeshIntermediateRenderer::Allocate();
    if (renderer == nullptr)
        return nullptr;
    renderer->SetMesh(mesh);
    // An index outside the mesh falls back to 0: with three sub-meshes, 2 is kept while 3 and -1
    // become 0. Without a mesh there is no count to test against and the index is kept as given.
    if (mesh != nullptr && (subMeshIndex < 0 || subMeshIndex >= static_cast<int32_t>(mesh->GetSubMeshCount())))
        subMeshIndex = 0;
    renderer->Initialize(matrix, local, materialID, layer, sceneCullingMask, castShadows, receiveShadows);
    renderer->SetSubMeshIndex(subMeshIndex);
    IntermediateRenderer::AddToList(renderer, cameraID);
    return renderer;
}

// The instances' positions are known only to the arguments buffer and the shader, so culling
// relies on the bounds the caller passes in, not on the mesh's own.
IndirectMeshIntermediateRenderer* CreateIndirectMeshIntermediateRenderer(Mesh* mesh, int32_t subMeshIndex, const Material* material,
                                                                         const AABB& bounds, ShaderPropertyStore* properties,
                                                                         ShadowCastingMode castShadows, bool receiveShadows, uint32_t layer,
                                                                         uint64_t sceneCullingMask, InstanceID cameraID,
                                                                         uint32_t argsBufferId, uint32_t argsOffset)
{
    IndirectMeshIntermediateRenderer* renderer = IndirectMeshIntermediateRenderer::Allocate();
    if (renderer == nullptr)
        return nullptr;
    renderer->SetMesh(mesh);
    renderer->SetSubMeshIndex(subMeshIndex);
    renderer->SetArguments(argsBufferId, argsOffset);
    // Placed at the box's centre, so that the world box is the caller's.
    Matrix4x4f placement;
    placement.SetTranslate(bounds.GetCenter());
    renderer->Initialize(placement, AABB(Vector3f(0.0f, 0.0f, 0.0f), bounds.GetExtent()),
                         material != nullptr ? material->GetInstanceID() : 0, layer, sceneCullingMask, castShadows, receiveShadows);
    if (properties != nullptr)
    {
        // CopyPropertyBlock compares hashes, so they are brought up to date first.
        properties->ComputeHash();
        renderer->CopyPropertyBlock(*properties);
    }
    IntermediateRenderer::AddToList(renderer, cameraID);
    return renderer;
}

// Batch callback of instanced nodes. Each entry is drawn separately with its own store of
// instances; an entry with a bad index, without data or whose sub-mesh cannot be prepared is
// passed over. Without an instancing state in the context nothing is drawn.
void DrawInstancedMeshNodes(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext& context,
                            uint32_t channelMask)
{
    if (context.instancing == nullptr || entries == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (entries[i].nodeIndex >= static_cast<uint32_t>(queue.GetNodeCount()))
            continue;
        const RenderNode& node = queue.GetNode(static_cast<int32_t>(entries[i].nodeIndex));
        const auto* data = static_cast<const InstancedNodeData*>(node.customData);
        if (data == nullptr || data->instances == nullptr)
            continue;
        MeshDrawStreams streams;
        MeshDrawRange range;
        if (!PrepareInstancedMeshDraw(data->source, channelMask, entries[i].subMeshIndex, streams, range))
            continue;
        DrawInstancedMesh(*context.instancing, *data->instances, streams, range, channelMask);
    }
}

// Counts all four kinds together, including renderers that no longer yield nodes but have not been
// deleted.
uint32_t GetLiveIntermediateRendererCount() { return s_Pools.live; }
} // namespace morix
