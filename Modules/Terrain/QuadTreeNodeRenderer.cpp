/*
 * Supplies the renderers that draw single terrain patches, and the pool they live in. Start-up
 * makes the pool; Allocate and operator delete move blocks in and out and keep a live count that
 * clean-up consults. A tree calls Allocate, then Setup, with the node's buffers already prepared.
 * FillRenderNode copies what the draw needs from the node into the queue's memory, and
 * DrawTerrainPatchNode later works from that copy alone, without the renderer.
 */
#include "Modules/Terrain/QuadTreeNodeRenderer.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/FixedBlockPool.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Modules/Terrain/QuadTreeNode.h"
#include "Modules/Terrain/TerrainPatchGeometry.h"

namespace morix
{
namespace
{
constexpr uint32_t kRendererBubbleBytes = 3600;

// The live count rises in Allocate and falls in operator delete, so it tells clean-up whether
// blocks are still out.
struct RendererPool
{
    FixedBlockPool* pool = nullptr;
    uint32_t live = 0;
};
// Constant initialisation gives the null pool and zero count before dynamic initialisers run, so
// the registration below cannot meet an unset value.
constinit RendererPool s_Pool;

void CreateRendererPool(void*)
{
    // A pool kept by an earlier clean-up is used again, together with its count.
    if (s_Pool.pool != nullptr)
        return;
    s_Pool.pool = MORIX_NEW(FixedBlockPool, kMemTerrain);
    s_Pool.pool->Init(kMemTerrain, "QuadTreeNodeRenderer", sizeof(QuadTreeNodeRenderer), kRendererBubbleBytes,
                      alignof(QuadTreeNodeRenderer));
}

void ReleaseRendererPool(void*)
{
    if (s_Pool.pool == nullptr)
        return;
    // Renderers still listed would be given back into freed bubbles: the pool then stays.
    if (s_Pool.live != 0)
    {
        MORIX_LOG_ERROR("%u terrain patch renderers outlive their pool", s_Pool.live);
        // The pointer stays set, so a renderer deleted later can still give its block back.
        return;
    }
    MORIX_DELETE(s_Pool.pool, kMemTerrain);
    s_Pool.pool = nullptr;
}

// Before any terrain exists, after the lists that own renderers are gone.
const RegisterRuntimeInitializeAndCleanup s_PoolRegistration(&CreateRendererPool, &ReleaseRendererPool, kRuntimeInitializeOrderRegistries);
} // namespace

QuadTreeNodeRenderer* QuadTreeNodeRenderer::Allocate()
{
    if (s_Pool.pool == nullptr)
        return nullptr;
    void* block = s_Pool.pool->Allocate(sizeof(QuadTreeNodeRenderer));
    if (block == nullptr)
        return nullptr;
    // Counted only once a block is in hand, so a refused allocation leaves the count as it was.
    ++s_Pool.live;
    return new (block) QuadTreeNodeRenderer();
}

// Runs after the destructor and hands the block to the pool it came from, not to the global heap.
void QuadTreeNodeRenderer::operator delete(void* block)
{
    if (block == nullptr || s_Pool.pool == nullptr)
        return;
    s_Pool.pool->Free(block);
    --s_Pool.live;
}

void QuadTreeNodeRenderer::Setup(TerrainQuadTree* tree, QuadTreeNode* node, const TerrainPatchLayout& layout, uint32_t reflectionProbeUsage,
                                 const Object* probeAnchor)
{
    m_Tree = tree;
    m_Node = node;
    // The layout is copied, while tree and node stay plain pointers that this renderer does not
    // own.
    m_Layout = layout;
    m_RenderData.SetReflectionProbeUsage(reflectionProbeUsage);
    // The anchor is passed on as an instance ID, so no pointer to the object is kept here.
    SetProbeAnchor(probeAnchor != nullptr ? probeAnchor->GetInstanceID() : 0);
}

void QuadTreeNodeRenderer::SetLightmapData(uint16_t index, const Vector4f& scaleOffset, int32_t slot)
{
    // The slot indexes the lightmap arrays below, so other values must be turned away before the
    // writes.
    if (slot != kLightmapStatic && slot != kLightmapDynamic)
        return;
    m_RenderData.lightmapIndex[slot] = index;
    m_RenderData.lightmapST[slot] = scaleOffset;
}

// The tests that need no node come first, so those refusals leave the queue untouched. Only the
// memory request can fail after the base class has filled a node.
int32_t QuadTreeNodeRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (m_Tree == nullptr || m_Node == nullptr || args.cursor == nullptr)
        return -1;
    // Prepared when the tree submitted this renderer; nothing here touches the device.
    if (m_Node->vertexBuffer == nullptr || m_Node->indexBuffer == nullptr)
        return -1;
    const int32_t index = RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    void* memory = AllocateFromNodeCursor(*args.cursor, sizeof(TerrainPatchDrawData));
    if (memory == nullptr)
    {
        // The base class has already filled the node, so its references are given back before the
        // refusal is reported.
        ReleaseRenderNodeReferences(node);
        NoteRefusedNodeData(args);
        return -1;
    }
    auto* data = new (memory) TerrainPatchDrawData();
    data->vertexLayout = m_Layout.vertexLayout;
    data->vertexBuffer = m_Node->vertexBuffer;
    data->indexBuffer = m_Node->indexBuffer;
    data->vertexStride = m_Layout.vertexStride;
    // Indices are 16 bits wide, two bytes each: a buffer of 3072 bytes gives 1536 indices, which
    // is 512 triangles.
    data->indexCount = static_cast<uint32_t>(m_Node->indexBuffer->desc.size / 2);
    node.customData = data;
    node.drawCallback = &DrawTerrainPatchNode;
    node.batchDrawCallback = nullptr;
    return index;
}

void DrawTerrainPatchNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t)
{
    GfxDevice* device = CurrentGfxDevice();
    // Each missing piece ends the draw before a device call is made.
    if (device == nullptr || nodeIndex < 0 || nodeIndex >= queue.GetNodeCount())
        return;
    const auto* data = static_cast<const TerrainPatchDrawData*>(queue.GetNode(nodeIndex).customData);
    if (data == nullptr || data->vertexLayout == nullptr || data->vertexBuffer == nullptr || data->indexBuffer == nullptr)
        return;
    VertexDeclaration* declaration = data->vertexLayout->GetVertexDeclaration(channelMask, nullptr, kVertexLayoutFlagsNone);
    // The patch stream, then the device's default values for channels the shader reads and the
    // patch lacks (a colour, say), as the declaration places them after it.
    MeshDrawStreams streams;
    streams.Append(data->vertexBuffer, data->vertexStride);
    AddDefaultVertexStream(device, streams, kTerrainPatchVertexCount, channelMask, data->vertexLayout->GetChannels().GetPresentChannels());
    // The device call takes buffers and strides as parallel arrays, so the stream list is split,
    // keeping its order: the patch is stream 0.
    GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
    int strides[kMaxMeshDrawStreams] = {};
    for (int32_t i = 0; i < streams.streamCount; ++i)
    {
        buffers[i] = streams.streams[i].buffer;
        strides[i] = streams.streams[i].stride;
    }
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.indexCount = data->indexCount;
    range.vertexCount = kTerrainPatchVertexCount;
    device->DrawMeshBuffers(data->indexBuffer, buffers, strides, streams.streamCount, &range, 1, declaration, 1);
}

FixedBlockPool* GetQuadTreeNodeRendererPool() { return s_Pool.pool; }
uint32_t GetLiveQuadTreeNodeRendererCount() { return s_Pool.live; }
} // namespace morix
