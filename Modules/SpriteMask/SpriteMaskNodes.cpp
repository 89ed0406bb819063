/*
 * Turns one bound of a mask into a render node, draws it and lets its geometry go. The fill step
 * puts a record in page memory that holds references to the sprite's mesh and buffers, and hangs
 * the draw and clean-up callbacks on the node. The draw reads only that node and record, never the
 * mask or sprite. Clean-up must run once the node is finished with, as it gives back the
 * references the fill took.
 */
#include "Modules/SpriteMask/SpriteMaskNodes.h"

#include <algorithm>
#include <new>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Sprites/SpriteRenderNodes.h"

namespace morix
{
namespace
{
const SpriteMaskNodeData* RecordOf(const RenderNode& node) { return static_cast<const SpriteMaskNodeData*>(node.customData); }
} // namespace

bool FillSpriteMaskNode(const SpriteMaskNodeSource& source, RenderNode& node, PageAllocationCursor& cursor, int32_t entry)
{
    RenderNode::InitFromRenderer(source.renderer, node, 0.0f);
    RenderNode::ClearProbeData(node);
    FillRenderNodeMaterials(source.renderer, cursor, node);
    void* memory = AllocateFromNodeCursor(cursor, sizeof(SpriteMaskNodeData));
    if (memory == nullptr)
    {
        // The geometry is acquired only after this point, so the references gathered by the node
        // so far are all there is to undo.
        ReleaseRenderNodeReferences(node);
        return false;
    }
    auto* record = new (memory) SpriteMaskNodeData();
    const SpriteRenderData& data = source.sprite.GetRenderData();
    record->buffers = data.GetMeshBuffers();
    // Held until ReleaseSpriteMaskNode, so the geometry outlasts a sprite that changes before the
    // draw.
    if (record->buffers != nullptr)
        RetainMeshBuffers(record->buffers);
    record->mesh = data.AcquireMeshData();
    record->stencil = source.stencil;
    // The draw goes by the stencil pointer alone, so the source must already carry the state that
    // fits entry.
    record->increment = entry == 0 ? 1 : 0;
    const uint64_t sorting = source.sortingEntry;
    // The low half of the entry is the key, the high half the group word: 0x00000002FFFFFFFF gives
    // key 0xFFFFFFFF and group word 2.
    node.renderData.sortingKey = static_cast<uint32_t>(sorting);
    node.renderData.sortingGroup = static_cast<uint32_t>(sorting >> 32);
    node.customData = record;
    node.drawCallback = &DrawSpriteMaskNode;
    node.secondDrawCallback = nullptr;
    node.batchDrawCallback = nullptr;
    node.cleanupCallback = &ReleaseSpriteMaskNode;
    node.nodeFlags = kRenderNodeCustomCallbacks;
    return true;
}

void DrawSpriteMaskNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || nodeIndex < 0 || nodeIndex >= queue.GetNodeCount())
        return;
    const RenderNode& node = queue.GetNode(nodeIndex);
    const SpriteMaskNodeData* record = RecordOf(node);
    if (record == nullptr)
        return;
    MeshDrawStreams streams;
    DrawBuffersRange range;
    // Tested before any device state is set, so a mesh that cannot be prepared leaves the device
    // as it was.
    if (!PrepareSpriteMeshDraw(record->mesh, record->buffers, channelMask, streams, range))
        return;
    if (node.renderData.propertyBlock != nullptr)
        device->SetShaderPropertiesShared(AsPropertyBlock(*node.renderData.propertyBlock));
    device->SetStencilState(record->stencil, 0);
    GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
    int strides[kMaxMeshDrawStreams] = {};
    for (int i = 0; i < streams.streamCount && i < kMaxMeshDrawStreams; ++i)
    {
        // The device call wants buffers and strides as parallel arrays; slots past the stream
        // count stay null with stride 0.
        buffers[i] = streams.streams[i].buffer;
        strides[i] = streams.streams[i].stride;
    }
    device->DrawMeshBuffers(streams.indexBuffer, buffers, strides, streams.streamCount, &range, 1, streams.declaration, 1);
}

void ReleaseSpriteMaskNode(RenderNodeQueue& queue, int32_t nodeIndex)
{
    if (nodeIndex < 0 || nodeIndex >= queue.GetNodeCount())
        return;
    auto* record = static_cast<SpriteMaskNodeData*>(queue.GetNode(nodeIndex).customData);
    if (record == nullptr)
        return;
    ReleaseMeshSharedData(record->mesh);
    // The record itself is not freed, as it lies in page memory, so its pointers are cleared to
    // keep later readers off released geometry.
    record->mesh = nullptr;
    if (record->buffers != nullptr)
        ReleaseMeshBuffers(record->buffers);
    record->buffers = nullptr;
}
} // namespace morix
