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
#include "Runtime/Rendering/Sprites/SpriteRenderNodes.h"
#include "Modules/SpriteMask/SpriteMask.h"

namespace morix
{
namespace
{
SpriteMask* MaskAt(RenderNodeBuildContext& context)
{
    const RenderableSceneNode& sceneNode = context.GetCurrentSceneNode();
    if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererSpriteMask)
        return nullptr;
    return static_cast<SpriteMask*>(Renderer::FromCore(sceneNode.renderer));
}

bool BuildsNodes(const RenderableSceneNode& sceneNode, const SpriteMask& mask)
{
    // A mask without its material would be drawn with a visible default one.
    return !sceneNode.IsRemovalPending() && mask.GetCachedSprite() != nullptr && mask.GetMaterialCount() > 0 && mask.GetMaterialID(0) != 0;
}

const SpriteMaskNodeData* RecordOf(const RenderNode& node) { return static_cast<const SpriteMaskNodeData*>(node.customData); }
} // namespace

void DeferSpriteMaskRenderNodes(RenderNodeBuildContext& context)
{
    while (context.position < context.listEnd)
    {
        SpriteMask* mask = MaskAt(context);
        if (mask == nullptr)
            break;
        if (BuildsNodes(context.GetCurrentSceneNode(), *mask))
            context.DeferCurrentRenderer();
        ++context.position;
    }
}

void AddSpriteMaskRenderNodes(RenderNodeBuildContext& context)
{
    RenderNodeQueue* queue = context.buildData != nullptr ? context.buildData->queue : nullptr;
    while (context.position < context.listEnd)
    {
        SpriteMask* mask = MaskAt(context);
        if (mask == nullptr)
            break;
        if (queue == nullptr || !BuildsNodes(context.GetCurrentSceneNode(), *mask))
        {
            ++context.position;
            continue;
        }
        mask->GetCachedSprite()->PrepareRenderData(true);
        const int32_t back = context.outputIndex;
        if (!FillSpriteMaskNode(*mask, context.nodes[back], context.cursor, 0))
        {
            ++context.position;
            continue;
        }
        // The second node: the queue grows by exactly one.
        dynamic_array<RenderNode>& nodes = queue->GetNodes();
        const size_t needed = static_cast<size_t>(back) + 2;
        const size_t grown = nodes.size() < needed ? needed : nodes.size() + 1;
        // Room grows geometrically (the end of the build trims it): growing by the one node of
        // each mask moved the whole array once a mask, quadratic in the masks of a frame.
        if (nodes.capacity() < grown && !nodes.reserve(std::max(grown, nodes.capacity() * 2)))
            nodes.reserve(grown);
        nodes.resize_uninitialized(grown);
        context.nodes = nodes.data();
        queue->AddExtraNode();
        if (!FillSpriteMaskNode(*mask, context.nodes[back + 1], context.cursor, 1))
        {
            ReleaseSpriteMaskNode(*queue, back);
            ReleaseRenderNodeReferences(context.nodes[back]);
            ++context.position;
            continue;
        }
        context.outputIndex = back + 2;
        ++context.position;
    }
}

bool FillSpriteMaskNode(SpriteMask& mask, RenderNode& node, PageAllocationCursor& cursor, int32_t entry)
{
    RenderNode::InitFromRenderer(mask, node, 0.0f);
    RenderNode::ClearProbeData(node);
    FillRenderNodeMaterials(mask, cursor, node);
    void* memory = AllocateFromNodeCursor(cursor, sizeof(SpriteMaskNodeData));
    if (memory == nullptr)
    {
        ReleaseRenderNodeReferences(node);
        return false;
    }
    auto* record = new (memory) SpriteMaskNodeData();
    const SpriteRenderData& data = mask.GetCachedSprite()->GetRenderData();
    record->buffers = data.GetMeshBuffers();
    if (record->buffers != nullptr)
        RetainMeshBuffers(record->buffers);
    record->mesh = data.AcquireMeshData();
    record->increment = entry == 0 ? 1 : 0;
    const uint64_t sorting = mask.GetSortingEntry(entry);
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
    if (!PrepareSpriteMeshDraw(record->mesh, record->buffers, channelMask, streams, range))
        return;
    if (node.renderData.propertyBlock != nullptr)
        device->SetShaderPropertiesShared(AsPropertyBlock(*node.renderData.propertyBlock));
    device->SetStencilState(SpriteMask::GetStencilState(record->increment != 0), 0);
    GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
    int strides[kMaxMeshDrawStreams] = {};
    for (int i = 0; i < streams.streamCount && i < kMaxMeshDrawStreams; ++i)
    {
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
    record->mesh = nullptr;
    if (record->buffers != nullptr)
        ReleaseMeshBuffers(record->buffers);
    record->buffers = nullptr;
}
} // namespace morix
