/*
 * Turns particle renderers into render nodes and draws batches of those nodes out of the device's
 * dynamic geometry buffer. FillRenderNode snapshots the renderer's state into cursor memory and
 * picks the draw callbacks from a table by mesh mode and mask. At draw time the callbacks read the
 * snapshot through NodeData, collect chunk ranges from it and submit them through DrawRanges.
 * Chunk and vertex layout come from the first drawable node, so the nodes of a batch must share
 * both. Geometry has to be prepared before the nodes are filled, because a later change to the
 * renderer does not reach them.
 */
#include "Modules/ParticleSystem/Renderer/ParticleRenderNodes.h"

#include <algorithm>
#include <new>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/Rendering/Masking/MaskInteraction.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"

namespace morix
{
namespace
{
// Bytes per vertex of a lit trail. CollectParticleTrailRanges picks the stride and TrailLayout the
// layout from the same lighting flag but in separate places, so a change to a trail layout needs
// the matching stride here.
constexpr uint32_t kLitTrailStride = 52;
constexpr uint32_t kTrailStride = 24;

const ParticleRenderNodeData* NodeData(const RenderNodeQueue& queue, uint32_t nodeIndex)
{
    // A negative index that was cast to unsigned arrives as a huge number (-1 as 4294967295), so
    // this one comparison covers both ends.
    if (nodeIndex >= static_cast<uint32_t>(queue.GetNodeCount()))
        return nullptr;
    // The cast checks no type, so a batch must hold only nodes that FillRenderNode below filled. A
    // null customData is passed on, and the callers test for it.
    return static_cast<const ParticleRenderNodeData*>(queue.GetNode(static_cast<int32_t>(nodeIndex)).customData);
}

// The trail layouts: position, colour and one coordinate set, or with normal and tangent too.
VertexLayout* TrailLayout(bool lit)
{
    MeshVertexFormatManager* manager = GetMeshVertexFormatManager();
    if (manager == nullptr)
        return nullptr;
    const uint32_t plain = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    return manager->GetLayoutForChannels(lit ? plain | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent) : plain);
}

// Submits all ranges with one chunk, one layout and one declaration. The chunk handle was copied
// into the node earlier, so its validity is tested right before the draw; a failed test drops the
// whole call silently.
void DrawRanges(GfxDevice& device, const DynamicGeometryChunkHandle& chunk, VertexLayout* layout, uint32_t channelMask,
                const dynamic_array<DynamicChunkRange>& ranges)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr || layout == nullptr || ranges.empty() || !buffer->IsChunkValid(chunk))
        return;
    VertexDeclaration* declaration = layout->GetVertexDeclaration(channelMask, nullptr, kVertexLayoutFlagsNone);
    buffer->DrawChunk(chunk, channelMask, layout->GetPresentChannels(), declaration, ranges.data(), static_cast<int>(ranges.size()));
}

// The world matrix is identity for the whole batch, so a system's placement must already be in its
// vertices. Mask 0 leaves the stencil state as it was.
template<int kMask>
void BeginParticleDraw(GfxDevice& device)
{
    device.SetWorldMatrix(Matrix4x4f::Identity());
    if constexpr (kMask == kParticleMaskVisibleInside || kMask == kParticleMaskVisibleOutside)
        SetMaskInteractionStencilState(device, ParticleSystemRenderer::GetMaskStencilState(kMask));
}

// The draw table: (mesh 0, billboards 3) + mask interaction.
struct ParticleDrawCallbacks
{
    RenderNodeDrawCallback draw;
    RenderNodeBatchDrawCallback batch;
};
// The order is fixed by the index FillRenderNode computes: a billboard renderer with mask 2 takes
// 3 + 2 = 5, the last pair. Both callbacks of a pair need the same mask and geometry kind, since a
// node may be drawn by either.
constexpr ParticleDrawCallbacks kParticleDrawCallbacks[6] = {
    {&DrawParticleNode<0, true>, &DrawParticleMeshes<0>},       {&DrawParticleNode<1, true>, &DrawParticleMeshes<1>},
    {&DrawParticleNode<2, true>, &DrawParticleMeshes<2>},       {&DrawParticleNode<0, false>, &DrawParticleBillboards<0>},
    {&DrawParticleNode<1, false>, &DrawParticleBillboards<1>}, {&DrawParticleNode<2, false>, &DrawParticleBillboards<2>},
};
} // namespace

int32_t ParticleSystemRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    // The base class fills the node first; the rest only adds to it, and a failure below has to
    // give back the references the node holds by then.
    const int32_t index = RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    void* memory = args.cursor != nullptr ? AllocateFromNodeCursor(*args.cursor, sizeof(ParticleRenderNodeData)) : nullptr;
    if (memory == nullptr)
    {
        // A missing cursor and a refused allocation end the same way: the refusal is noted, the
        // references are released and -1 replaces the index.
        NoteRefusedNodeData(args);
        ReleaseRenderNodeReferences(node);
        return -1;
    }
    auto* data = new (memory) ParticleRenderNodeData();
    data->frameGeometry = frameGeometry;
    data->renderMode = m_RenderMode;
    // Scripts and damaged files may store any value: it draws without a mask then.
    data->maskInteraction = m_MaskInteraction >= 0 && m_MaskInteraction < kParticleMaskInteractionCount ? m_MaskInteraction : 0;
    data->sortingFudge = m_SortingFudge;
    const bool mesh = m_RenderMode == kParticleSystemRenderMesh;
    // Quads use the shared 16-bit index pattern, so only a mesh list that PrepareMeshes set to 32
    // bits clears this.
    data->uses16BitIndices = !mesh || frameGeometry.meshList.indexFormat == ParticleIndexFormat::k16Bit;
    node.customData = data;
    node.geometryKey = static_cast<int32_t>(layoutHash ^ static_cast<uint32_t>(trailLightingKey));
    // The clamp of maskInteraction above keeps this index within 0..5; an unclamped value would
    // read past the table.
    const ParticleDrawCallbacks& callbacks = kParticleDrawCallbacks[(mesh ? 0 : 3) + data->maskInteraction];
    node.drawCallback = callbacks.draw;
    node.batchDrawCallback = callbacks.batch;
    node.nodeFlags |= kRenderNodeCustomCallbacks;
    return index;
}

void PrepareParticleRenderNodes(RenderNodeBuildContext& context) { BuildRenderNodesDefault(context); }

void PrepareParticleRenderNodesJob(RenderNodeBuildContext& context) { DeferRenderNodesDefault(context); }

// A node gives at most one range, so a capacity of count is enough. Nodes without trail vertices
// are skipped, which can make the result shorter than the batch.
uint32_t CollectParticleTrailRanges(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, DynamicChunkRange* out,
                                    uint32_t capacity)
{
    uint32_t written = 0;
    for (uint32_t i = 0; i < count && written < capacity; ++i)
    {
        const ParticleRenderNodeData* data = NodeData(queue, entries[i].nodeIndex);
        if (data == nullptr || data->frameGeometry.trailVertexCount == 0)
            continue;
        const ParticleGeometryFrameState& frame = data->frameGeometry;
        // The closing zeros are index offset and index count: a trail is drawn from its vertices
        // alone.
        out[written++] = DynamicChunkRange{frame.trailHasLightingData ? kLitTrailStride : kTrailStride, frame.trailVertexByteOffset,
                                           frame.trailVertexCount, 2, 0, 0};
    }
    return written;
}

uint32_t CollectParticleBillboardRanges(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, DynamicChunkRange* out,
                                        uint32_t capacity)
{
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ParticleRenderNodeData* data = NodeData(queue, entries[i].nodeIndex);
        if (data == nullptr || data->renderMode == kParticleSystemRenderNone || data->frameGeometry.particleCount == 0)
            continue;
        const ParticleGeometryFrameState& frame = data->frameGeometry;
        uint32_t offset = frame.vertexByteOffset;
        // 20000 particles make two ranges: 16384 particles with 65536 vertices and 98304 indices,
        // then 3616 with 14464 and 21696. The highest index of a full range is 4 * 16383 + 3 =
        // 65535, the last one 16 bits can hold.
        for (uint32_t first = 0; first < frame.particleCount && written < capacity; first += kMaxParticlesPerQuadRange)
        {
            const uint32_t particles = std::min(kMaxParticlesPerQuadRange, frame.particleCount - first);
            // The index offset is the same for every range: only the vertex offset moves on, so
            // each range starts again at quad 0 of the shared pattern.
            out[written++] = DynamicChunkRange{frame.vertexStride, offset, 4 * particles, 2, frame.indexByteOffset, 6 * particles};
            offset += 4 * frame.vertexStride * particles;
        }
    }
    return written;
}

template<int kMask>
void DrawParticleBillboards(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext&,
                            uint32_t channelMask)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || count == 0)
        return;
    BeginParticleDraw<kMask>(*device);

    dynamic_array<DynamicChunkRange> ranges(kMemTempAlloc);
    ranges.resize_uninitialized(count);
    // The array is first sized for the worst case, one trail a node, and then cut to the number
    // really written.
    ranges.resize_uninitialized(CollectParticleTrailRanges(queue, entries, count, ranges.data(), count));
    const ParticleRenderNodeData* firstTrail = nullptr;
    for (uint32_t i = 0; i < count && firstTrail == nullptr; ++i)
        if (const ParticleRenderNodeData* data = NodeData(queue, entries[i].nodeIndex); data != nullptr && data->frameGeometry.trailVertexCount != 0)
            firstTrail = data;
    // The range offsets count from the start of this one chunk, which is why the first trail's
    // handle can stand for the other nodes.
    if (firstTrail != nullptr)
        DrawRanges(*device, firstTrail->frameGeometry.trailChunk, TrailLayout(firstTrail->frameGeometry.trailHasLightingData), channelMask,
                   ranges);

    const ParticleRenderNodeData* first = nullptr;
    uint32_t capacity = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ParticleRenderNodeData* data = NodeData(queue, entries[i].nodeIndex);
        if (data == nullptr || data->renderMode == kParticleSystemRenderNone || data->frameGeometry.particleCount == 0)
            continue;
        if (first == nullptr)
        {
            first = data;
            const RenderNode& node = queue.GetNode(static_cast<int32_t>(entries[i].nodeIndex));
            // Only the first node with particles hands over its property block, so nodes with
            // differing blocks must not share a batch.
            if (node.renderData.propertyBlock != nullptr)
                device->SetShaderPropertiesShared(AsPropertyBlock(*node.renderData.propertyBlock));
        }
        // Rounds up to whole ranges: 16384 particles give 1, 20000 give 36383 / 16384 = 2. The
        // skip test above must stay the same as in CollectParticleBillboardRanges, or the capacity
        // would not fit what it writes.
        capacity += (data->frameGeometry.particleCount + kMaxParticlesPerQuadRange - 1) / kMaxParticlesPerQuadRange;
    }
    // A batch that has only trails ends here, with the trails already submitted.
    if (first == nullptr)
        return;
    ranges.resize_uninitialized(capacity);
    ranges.resize_uninitialized(CollectParticleBillboardRanges(queue, entries, count, ranges.data(), capacity));
    DrawRanges(*device, first->frameGeometry.geometryChunk, first->frameGeometry.vertexLayout, channelMask, ranges);
}

// Unlike billboards, a mesh node is never split: PrepareMeshes has already limited its vertices to
// what the indices can address. Nodes whose mesh list is empty are skipped.
template<int kMask>
void DrawParticleMeshes(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext&,
                        uint32_t channelMask)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || count == 0)
        return;
    BeginParticleDraw<kMask>(*device);
    dynamic_array<DynamicChunkRange> ranges(kMemTempAlloc);
    const ParticleRenderNodeData* first = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ParticleRenderNodeData* data = NodeData(queue, entries[i].nodeIndex);
        if (data == nullptr || data->frameGeometry.particleCount == 0 || data->frameGeometry.meshList.indexCount == 0)
            continue;
        const ParticleGeometryFrameState& frame = data->frameGeometry;
        if (first == nullptr)
            first = data;
        // Taken per node, because systems in one batch may have been given different index widths.
        const uint32_t indexSize = frame.meshList.indexFormat == ParticleIndexFormat::k32Bit ? 4 : 2;
        ranges.push_back(DynamicChunkRange{frame.vertexStride, frame.vertexByteOffset, frame.meshList.vertexCount, indexSize, frame.indexByteOffset,
                                           frame.meshList.indexCount});
    }
    if (first != nullptr)
        DrawRanges(*device, first->frameGeometry.geometryChunk, first->frameGeometry.vertexLayout, channelMask, ranges);
}

// Wraps the node in a batch of one, so single and batched draws share one path. A negative
// nodeIndex turns into a huge unsigned one, which NodeData answers with null, and nothing is
// drawn.
template<int kMask, bool kMesh>
void DrawParticleNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex)
{
    const BatchEntry entry{static_cast<uint32_t>(nodeIndex), subMeshIndex};
    const RenderNodeBatchContext context;
    if constexpr (kMesh)
        DrawParticleMeshes<kMask>(queue, &entry, 1, context, channelMask);
    else
        DrawParticleBillboards<kMask>(queue, &entry, 1, context, channelMask);
}

// The template bodies live in this source file, so a direct call from another one relies on these
// instantiations to link. A further mask value also needs new table rows and a new billboard base
// in FillRenderNode, where 3 is the number of mask values.
template void DrawParticleBillboards<0>(const RenderNodeQueue&, const BatchEntry*, uint32_t, const RenderNodeBatchContext&, uint32_t);
template void DrawParticleBillboards<1>(const RenderNodeQueue&, const BatchEntry*, uint32_t, const RenderNodeBatchContext&, uint32_t);
template void DrawParticleBillboards<2>(const RenderNodeQueue&, const BatchEntry*, uint32_t, const RenderNodeBatchContext&, uint32_t);
template void DrawParticleMeshes<0>(const RenderNodeQueue&, const BatchEntry*, uint32_t, const RenderNodeBatchContext&, uint32_t);
template void DrawParticleMeshes<1>(const RenderNodeQueue&, const BatchEntry*, uint32_t, const RenderNodeBatchContext&, uint32_t);
template void DrawParticleMeshes<2>(const RenderNodeQueue&, const BatchEntry*, uint32_t, const RenderNodeBatchContext&, uint32_t);
} // namespace morix
