/*
 * Draws the mesh nodes of a render queue, one at a time or merged into larger draws. The batch
 * function hands its whole entry list to the instanced path when the context carries an instancing
 * state; otherwise it walks the list in order and cuts it into static runs, dynamic runs and
 * single draws. Single draws go through the node's own callback, for which the plain mesh
 * callbacks here prepare streams and a range from the node's draw record. That record hangs on the
 * node's customData and must stay held until the release function drops it, after the last draw.
 * Drawing goes to the current device, and without one nothing is drawn.
 */
#include "Runtime/Rendering/MeshRenderers/MeshNodeDrawing.h"

#include <algorithm>
#include <bit>

#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Batching/DynamicBatching.h"
#include "Runtime/Rendering/Batching/StaticBatching.h"
#include "Runtime/Rendering/Instancing/InstancedDraws.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
// The kind sits in the low six bits of the node's first flag byte; the bits above are masked off,
// so 0x4B reads as kind 0x0B.
constexpr uint32_t kRendererKindMask = 0x3F;

// Gives null for an index past the end, so callers test the pointer instead of checking the range
// themselves.
const RenderNode* MeshNodeAt(const RenderNodeQueue& queue, uint32_t index)
{
    return index < static_cast<uint32_t>(queue.GetNodeCount()) ? &queue.GetNode(static_cast<int32_t>(index)) : nullptr;
}

// The cast is unchecked: customData must be null or a MeshDrawSource, so nodes carrying another
// kind of draw data must not reach these helpers.
const MeshDrawSource* SourceOf(const RenderNode& node) { return static_cast<const MeshDrawSource*>(node.customData); }

// The node's mesh when its draw record is usable.
const MeshSharedData* MeshOf(const RenderNode& node)
{
    const MeshDrawSource* source = SourceOf(node);
    return source != nullptr ? source->sharedData : nullptr;
}

// Clamps the index into the mesh's sub-meshes: with three of them, -1 gives 0 and 7 gives 2. Null
// comes back only for a mesh that has none.
const SubMesh* NodeSubMesh(const MeshSharedData& mesh, int32_t index)
{
    if (mesh.subMeshes.empty())
        return nullptr;
    const size_t last = mesh.subMeshes.size() - 1;
    return &mesh.subMeshes[index < 0 ? 0 : std::min(static_cast<size_t>(index), last)];
}

bool IsStatic(const RenderNode& node) { return node.renderData.staticBatchSubMeshCount != 0; }

// The enclosing test has to come before FromCore: an intermediate renderer is a RendererCore with
// no Renderer around it. Such nodes, and nodes without a renderer, count as root 0.
int32_t StaticBatchRoot(const RenderNode& node)
{
    if (node.renderer == nullptr || !node.renderer->IsEnclosedByRenderer())
        return 0;
    return Renderer::FromCore(node.renderer)->GetStaticBatchRoot();
}

// Consulted for dynamic batching only; a static node with this flag still joins a static run.
bool DoesNotBatch(const RenderNode& node) { return (node.nodeFlags & kRenderNodeDoNotBatch) != 0; }

uint32_t KindOf(const RenderNode& node) { return node.renderData.flags[0] & kRendererKindMask; }

bool HasAdditionalStreams(const RenderNode& node)
{
    const MeshDrawSource* source = SourceOf(node);
    return source != nullptr && source->secondSharedData != nullptr;
}

// What a node must have to take part in a dynamic batch, first or joining: CPU copies of
// 16-bit indices and of a layout batching can copy, no blend data, base vertex 0 and few
// enough vertices and attributes.
bool FitsDynamicBatch(const MeshSharedData& mesh, const SubMesh& subMesh, uint32_t channelCount)
{
    // The attribute limit is on vertices times channels, so 200 vertices with 5 channels count as
    // 1000. Both limits are inclusive.
    return mesh.vertexData.GetDataPtr() != nullptr && !mesh.indexBuffer.empty() && mesh.indexFormat == kMeshIndexFormat16 &&
           mesh.vertexData.IsBatchable() && mesh.bindPoses.empty() && subMesh.baseVertex == 0 &&
           subMesh.vertexCount <= kDynamicBatchMaxNodeVertices && subMesh.vertexCount * channelCount <= kDynamicBatchMaxNodeAttributes;
}

// Draws node alone: its world matrix and transform type, then its own draw callback.
void DrawAlone(const RenderNodeQueue& queue, const BatchEntry& entry, uint32_t channelMask)
{
    const RenderNode* node = MeshNodeAt(queue, entry.nodeIndex);
    if (node == nullptr || node->drawCallback == nullptr)
        return;
    // Set before the callback because the mesh callbacks below set no matrix themselves and would
    // draw with the one left by the previous draw.
    SetDeviceWorldMatrixAndType(node->renderData.worldMatrix, node->renderData.transformType);
    node->drawCallback(queue, static_cast<int32_t>(entry.nodeIndex), channelMask, entry.subMeshIndex);
}

// The static run from entries[0]; returns its length (at least 1).
uint32_t ExtendStaticRun(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, uint32_t channelMask,
                         const RenderNode& first, const MeshSharedData& firstMesh, const SubMesh& firstSubMesh)
{
    const int32_t root = StaticBatchRoot(first);
    const MeshTopology topology = firstSubMesh.topology;
    const uint32_t batchMask = channelMask & firstMesh.vertexData.GetChannelMask();
    // The running total starts with the first sub-mesh and isn't tested against the limit here, so
    // an oversized first entry still makes a run of one. Strips count three more indices each:
    // strips of 10 and 20 indices total 13 + 23 = 36.
    uint32_t total = firstSubMesh.indexCount + (topology == kMeshTopologyTriangleStrip ? 3u : 0u);
    uint32_t length = 1;
    for (; length < count; ++length)
    {
        const RenderNode* node = MeshNodeAt(queue, entries[length].nodeIndex);
        const MeshSharedData* mesh = node != nullptr ? MeshOf(*node) : nullptr;
        if (mesh == nullptr || !IsStatic(*node) || StaticBatchRoot(*node) != root)
            break;
        // A root's node without sub-meshes joins and adds nothing.
        if (mesh->subMeshes.empty())
            continue;
        const SubMesh& subMesh = *NodeSubMesh(*mesh, entries[length].subMeshIndex);
        // All drawn entries must share the first one's mesh, because the caller prepares streams
        // once, from the first node, and draws the whole run with them.
        if (subMesh.topology != topology || mesh != &firstMesh || (channelMask & mesh->vertexData.GetChannelMask()) != batchMask)
            break;
        const uint32_t added = subMesh.indexCount + (topology == kMeshTopologyTriangleStrip ? 3u : 0u);
        // Tested before adding, so the refused entry is left out of the total and becomes the
        // start of the caller's next run.
        if (total + added > kStaticBatchMaxIndices)
            break;
        total += added;
    }
    return length;
}

// The dynamic run from entries[0]; returns its length (at least 1).
uint32_t ExtendDynamicRun(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, uint32_t channelMask,
                          uint32_t channelCount, const MeshSharedData& firstMesh, const SubMesh& firstSubMesh, uint32_t firstIndexCount)
{
    const MeshTopology topology = firstSubMesh.topology;
    // Only channels that are both requested and present in the mesh matter: a request of 0b0101 on
    // a mesh holding 0b0111 gives 0b0101.
    const uint32_t batchMask = channelMask & firstMesh.vertexData.GetChannelMask();
    const ChannelFormats formats = firstMesh.vertexData.GetChannelFormats();
    uint32_t vertices = firstSubMesh.vertexCount;
    uint32_t indices = firstIndexCount;
    uint32_t length = 1;
    for (; length < count; ++length)
    {
        const RenderNode* node = MeshNodeAt(queue, entries[length].nodeIndex);
        const MeshSharedData* mesh = node != nullptr ? MeshOf(*node) : nullptr;
        // Static nodes end the run so that the caller's next step can take them up as a static run
        // of their own.
        if (mesh == nullptr || IsStatic(*node) || DoesNotBatch(*node))
            break;
        const uint32_t kind = KindOf(*node);
        if (!((kind == kRendererMesh && !HasAdditionalStreams(*node)) || kind >= kRendererIntermediate))
            break;
        const SubMesh* subMesh = NodeSubMesh(*mesh, entries[length].subMeshIndex);
        // The null test comes first: a mesh without sub-meshes ends a dynamic run, whereas it is
        // passed over inside a static one.
        if (subMesh == nullptr || subMesh->topology != topology || !FitsDynamicBatch(*mesh, *subMesh, channelCount))
            break;
        const uint32_t added = subMesh->indexCount + (topology == kMeshTopologyTriangleStrip ? 3u : 0u);
        if (vertices + subMesh->vertexCount > kDynamicBatchMaxVertices || indices + added > kDynamicBatchMaxIndices)
            break;
        // The caller passes the first mesh's channel mask and formats for the whole run, so each
        // joining mesh must have the same channels in the same formats.
        if ((channelMask & mesh->vertexData.GetChannelMask()) != batchMask || !mesh->MatchesChannelFormats(batchMask, formats))
            break;
        vertices += subMesh->vertexCount;
        indices += added;
    }
    return length;
}
} // namespace

void SetDeviceWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType)
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetWorldMatrixAndType(matrix, transformType);
}

void ReleaseMeshNodeData(RenderNodeQueue& queue, int32_t nodeIndex)
{
    if (nodeIndex < 0 || nodeIndex >= queue.GetNodeCount())
        return;
    RenderNode& node = queue.GetNode(nodeIndex);
    if (node.customData != nullptr)
    {
        // Gives up the node's hold on its draw record. Clearing the pointer makes a second call
        // harmless and keeps later draws from using the released record.
        static_cast<MeshDrawSource*>(node.customData)->Release();
        node.customData = nullptr;
    }
}

void DrawMeshNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex)
{
    DrawMeshNodeStreams(queue, nodeIndex, channelMask, subMeshIndex, false);
}

void DrawMeshNodeStreams(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex, bool withExtraStream)
{
    GfxDevice* device = CurrentGfxDevice();
    const RenderNode* node = nodeIndex >= 0 ? MeshNodeAt(queue, static_cast<uint32_t>(nodeIndex)) : nullptr;
    if (device == nullptr || node == nullptr || MeshOf(*node) == nullptr)
        return;
    MeshDrawStreams streams;
    MeshDrawRange range;
    // Dereferencing is sound here because MeshOf returned non-null, which requires a non-null
    // source.
    const MeshDrawSource& source = *SourceOf(*node);
    if (!source.PrepareDraw(channelMask, subMeshIndex < 0 ? 0u : static_cast<uint32_t>(subMeshIndex), streams, range, false))
        return;
    // The range stays the sub-mesh's; the streams are made again with the extra one after them.
    if (withExtraStream)
    {
        // Starts again from an empty set so that nothing from the first preparation stays in the
        // streams.
        streams = MeshDrawStreams();
        if (!source.PrepareStreams(channelMask, streams, false, true))
            return;
    }
    if (node->renderData.propertyBlock != nullptr)
        device->SetShaderPropertiesShared(AsPropertyBlock(*node->renderData.propertyBlock));
    // Zeroed first, so slots beyond the prepared streams stay null with stride 0.
    GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
    int strides[kMaxMeshDrawStreams] = {};
    for (int i = 0; i < streams.streamCount && i < kMaxMeshDrawStreams; ++i)
    {
        buffers[i] = streams.streams[i].buffer;
        strides[i] = streams.streams[i].stride;
    }
    device->DrawMeshBuffers(streams.indexBuffer, buffers, strides, streams.streamCount, &range, 1, streams.declaration, 1);
}

void DrawMeshNodeBatch(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext& context,
                       uint32_t channelMask)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || entries == nullptr || count == 0)
        return;
    const RenderNode* head = MeshNodeAt(queue, entries[0].nodeIndex);
    if (head == nullptr)
        return;
    // This branch returns before any property block is set here; the head's callback goes along
    // with the entries.
    if (context.instancing != nullptr)
    {
        DrawMeshNodesInstanced(queue, entries, count, channelMask, head->drawCallback, *context.instancing);
        return;
    }
    // Set once, from the head alone. The merged draws below set no block of their own here, so
    // entries sent together are expected to share the head's values; a node drawn alone through a
    // mesh callback sets its own block again.
    if (head->renderData.propertyBlock != nullptr)
        device->SetShaderPropertiesShared(AsPropertyBlock(*head->renderData.propertyBlock));

    // From here on the filled mask replaces channelMask everywhere, so the attribute count, the
    // run tests and the draws all work from the same channels.
    const uint32_t flags = FillChannelMaskGaps(channelMask);
    const uint32_t channelCount = static_cast<uint32_t>(std::popcount(flags));

    uint32_t at = 0;
    while (at < count)
    {
        const BatchEntry* run = entries + at;
        const uint32_t left = count - at;
        const RenderNode* node = MeshNodeAt(queue, run[0].nodeIndex);
        const MeshSharedData* mesh = node != nullptr ? MeshOf(*node) : nullptr;
        const SubMesh* subMesh = mesh != nullptr ? NodeSubMesh(*mesh, run[0].subMeshIndex) : nullptr;
        // Covers a bad node index, a node without mesh data and a mesh without sub-meshes.
        // DrawAlone ignores the first and leaves the others to the node's callback.
        if (subMesh == nullptr)
        {
            DrawAlone(queue, run[0], flags);
            ++at;
            continue;
        }
        const MeshTopology topology = subMesh->topology;
        const uint32_t indexCount = subMesh->indexCount + (topology == kMeshTopologyTriangleStrip ? 1u : 0u);

        if (IsStatic(*node))
        {
            const uint32_t length = ExtendStaticRun(queue, run, left, flags, *node, *mesh, *subMesh);
            MeshDrawStreams streams;
            if (SourceOf(*node)->PrepareStreams(flags, streams, false, false))
                DrawStaticBatch(*device, mesh->subMeshes.data(), static_cast<uint32_t>(mesh->subMeshes.size()), streams, run, length, flags,
                                node->renderData.worldMatrix);
            // Advances even when the streams could not be prepared: the whole run is then skipped,
            // and the loop still ends.
            at += length;
            continue;
        }

        const uint32_t kind = KindOf(*node);
        // Line strips are refused only here; joining entries must match the first one's topology,
        // so none can enter later.
        const bool mayStart = context.allowDynamicBatching && indexCount <= kDynamicBatchMaxNodeIndices &&
                              topology != kMeshTopologyLineStrip && !HasAdditionalStreams(*node) && !DoesNotBatch(*node) &&
                              (kind == kRendererMesh || kind >= kRendererIntermediate) && FitsDynamicBatch(*mesh, *subMesh, channelCount);
        const uint32_t length = mayStart ? ExtendDynamicRun(queue, run, left, flags, channelCount, *mesh, *subMesh, indexCount) : 1;
        // A run of one gains nothing from merging and falls through to the node's own callback.
        if (length >= 2)
        {
            if (subMesh->indexCount != 0 && subMesh->vertexCount != 0)
                DrawDynamicBatch(*device, queue, run, length, flags, flags & mesh->vertexData.GetChannelMask(),
                                 mesh->vertexData.GetChannelFormats(), topology);
            at += length;
            continue;
        }
        DrawAlone(queue, run[0], flags);
        ++at;
    }
}
} // namespace morix
