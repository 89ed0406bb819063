/*
 * Draws render nodes whose custom data is a strip record naming vertices already written to a
 * chunk of the device's dynamic geometry buffer. The batch entry point turns its entries into node
 * indices, the node-list function turns those into vertex ranges, and neighbouring ranges that
 * share a chunk and vertex form go out in one buffer draw. The world matrix is set to identity
 * once per call, so vertices are drawn in the space they were written in. Records are only read
 * here, and the temporary arrays are freed before return.
 */
#include "Runtime/Rendering/Batching/StripGeometryNodes.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
PredefinedVertexLayout s_StripLayout(kStripVertexChannels);
PredefinedVertexLayout s_StripLitLayout(kStripLitVertexChannels);

// Ranges of this many bytes or fewer stay on the stack.
constexpr size_t kStripRangesStackBytes = 1999;

// Null for a negative index or one past the queue's end, so callers can pass -1 for a node to be
// passed over.
const RenderNode* StripNodeAt(const RenderNodeQueue& queue, int32_t index)
{
    return index >= 0 && index < queue.GetNodeCount() ? &queue.GetNode(index) : nullptr;
}

const StripGeometryRecord* RecordOf(const RenderNode& node) { return static_cast<const StripGeometryRecord*>(node.customData); }

void SetPropertyBlock(GfxDevice& device, const RenderNode& node)
{
    if (node.renderData.propertyBlock != nullptr)
        device.SetShaderPropertiesShared(AsPropertyBlock(*node.renderData.propertyBlock));
}

Matrix4x4f IdentityWorld()
{
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

// Ranges are offsets into one chunk, so index, frame and side, and vertex data must all agree
// before two records share a draw. The form counts too, because DrawStripChunk takes one layout
// and declaration for all its ranges.
bool SameChunkAndForm(const StripGeometryRecord& a, const StripGeometryRecord& b)
{
    return a.chunk.chunkIndex == b.chunk.chunkIndex && a.chunk.frameAndSide == b.chunk.frameAndSide &&
           a.chunk.vertexData == b.chunk.vertexData && a.hasNormalsAndTangents == b.hasNormalsAndTangents;
}

// Draws the chunk of the first record with the ranges; a layout that is not made yet or a chunk
// of another frame draws nothing.
void DrawStripChunk(GfxDevice& device, const StripGeometryRecord& first, uint32_t channelMask, const DynamicChunkRange* ranges, int count)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    VertexLayout* layout = GetStripGeometryLayout(first.hasNormalsAndTangents != 0);
    if (buffer == nullptr || layout == nullptr)
        return;
    VertexDeclaration* declaration = layout->GetVertexDeclaration(channelMask, nullptr, kVertexLayoutFlagsNone);
    buffer->DrawChunk(first.chunk, channelMask, layout->GetPresentChannels(), declaration, ranges, count);
}
} // namespace

VertexLayout* GetStripGeometryLayout(bool hasNormalsAndTangents)
{
    return hasNormalsAndTangents ? s_StripLitLayout.GetLayout() : s_StripLayout.GetLayout();
}

DynamicChunkRange MakeStripGeometryRange(const StripGeometryRecord& record, bool hasNormalsAndTangents)
{
    DynamicChunkRange range;
    range.vertexStride = hasNormalsAndTangents ? kStripLitVertexStride : kStripVertexStride;
    // Here the first count is a byte offset into the chunk and the second a number of vertices:
    // 640 and 12 select 12 vertices starting at byte 640.
    range.firstVertexByte = record.firstDrawCount;
    range.vertexCount = record.secondDrawCount;
    range.indexSize = 2;
    range.firstIndexByte = 0;
    range.indexCount = 0;
    return range;
}

void DrawStripGeometryNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex)
{
    (void)subMeshIndex;
    GfxDevice* device = CurrentGfxDevice();
    const RenderNode* node = StripNodeAt(queue, nodeIndex);
    if (device == nullptr || node == nullptr || node->customData == nullptr)
        return;
    const StripGeometryRecord& record = *RecordOf(*node);
    device->SetWorldMatrixAndType(IdentityWorld(), 0);
    SetPropertyBlock(*device, *node);
    const DynamicChunkRange range = MakeStripGeometryRange(record, record.hasNormalsAndTangents != 0);
    DrawStripChunk(*device, record, channelMask, &range, 1);
}

void DrawStripGeometryNodes(const RenderNodeQueue& queue, const int32_t* nodeIndices, uint32_t count, uint32_t channelMask)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || nodeIndices == nullptr || count == 0)
        return;
    const RenderNode* firstNode = StripNodeAt(queue, nodeIndices[0]);
    if (firstNode == nullptr || firstNode->customData == nullptr)
        return;
    device->SetWorldMatrixAndType(IdentityWorld(), 0);

    const size_t bytes = sizeof(DynamicChunkRange) * size_t(count);
    DynamicChunkRange onStack[kStripRangesStackBytes / sizeof(DynamicChunkRange)];
    DynamicChunkRange* ranges = onStack;
    // The array length is the byte limit divided by the range size, rounded down, so any count
    // that passes this test fits. With a 24-byte range, 83 ranges (1992 bytes) stay on the stack
    // and 84 (2016 bytes) take the heap.
    if (bytes > kStripRangesStackBytes)
    {
        ranges = static_cast<DynamicChunkRange*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, bytes, alignof(DynamicChunkRange)));
        if (ranges == nullptr)
            return;
    }
    // A batch may hold strips of several chunks (lines and trails each write their own) or of
    // both vertex forms: each run of one chunk and form is drawn from its own chunk.
    const StripGeometryRecord* run = RecordOf(*firstNode);
    int rangeCount = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode* node = StripNodeAt(queue, nodeIndices[i]);
        if (node == nullptr || node->customData == nullptr)
            continue;
        const StripGeometryRecord& record = *RecordOf(*node);
        // Only neighbours are merged, which keeps the order of the nodes: chunks A, A, B give a
        // draw of two ranges and a draw of one, while A, B, A give three draws. Resetting the
        // count lets the next run reuse the array from its start.
        if (!SameChunkAndForm(record, *run) && rangeCount > 0)
        {
            DrawStripChunk(*device, *run, channelMask, ranges, rangeCount);
            rangeCount = 0;
        }
        if (rangeCount == 0)
            run = &record;
        SetPropertyBlock(*device, *node);
        ranges[rangeCount++] = MakeStripGeometryRange(record, record.hasNormalsAndTangents != 0);
    }
    // The loop draws a run only when a different one follows, so the last is still pending here.
    // It holds at least one range, since the first node was checked before the loop.
    DrawStripChunk(*device, *run, channelMask, ranges, rangeCount);
    if (ranges != onStack)
        MORIX_FREE(kMemTempAlloc, ranges);
}

void DrawStripGeometryNodeBatch(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count,
                                const RenderNodeBatchContext& context, uint32_t channelMask)
{
    (void)context;
    if (entries == nullptr || count == 0)
        return;
    constexpr uint32_t kIndicesOnStack = 256;
    int32_t onStack[kIndicesOnStack];
    int32_t* indices = onStack;
    if (count > kIndicesOnStack)
    {
        indices = static_cast<int32_t*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, sizeof(int32_t) * size_t(count), alignof(int32_t)));
        if (indices == nullptr)
            return;
    }
    // An index too large for int32_t becomes -1, which StripNodeAt answers with null. In first
    // place it ends the whole call; further on, just that entry is skipped.
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = entries[i].nodeIndex > uint32_t(INT32_MAX) ? -1 : static_cast<int32_t>(entries[i].nodeIndex);
    DrawStripGeometryNodes(queue, indices, count, channelMask);
    if (indices != onStack)
        MORIX_FREE(kMemTempAlloc, indices);
}
} // namespace morix
