// The batcher's calls into the node callbacks, kept apart so that the callbacks' shapes are
// known in this one file.
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"

#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
// A node without a draw callback is skipped silently. The cast hands the channel mask on as the
// same bits, unsigned.
void DrawRenderNodeAlone(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex)
{
    const RenderNode& node = queue.GetNode(static_cast<int32_t>(nodeIndex));
    if (node.drawCallback != nullptr)
        node.drawCallback(queue, static_cast<int32_t>(nodeIndex), static_cast<uint32_t>(channels), subMeshIndex);
}

// The null check repeats DrawSingle's, which falls back to the plain callback before it would get
// here.
void DrawRenderNodeCustom(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex)
{
    const RenderNode& node = queue.GetNode(static_cast<int32_t>(nodeIndex));
    if (node.secondDrawCallback != nullptr)
        node.secondDrawCallback(queue, static_cast<int32_t>(nodeIndex), static_cast<uint32_t>(channels), subMeshIndex);
}

// The first node's callback receives the whole run, so all entries must share it. Runs built by
// AddNode do, because the batch callback is part of their key.
void DrawRenderNodeRun(const RenderNodeQueue& queue, const RenderNodeBatchDescription& description, int32_t channels)
{
    // Must come before entries[0] is read.
    if (description.count == 0)
        return;
    const RenderNode& first = queue.GetNode(static_cast<int32_t>(description.entries[0].nodeIndex));
    if (first.batchDrawCallback == nullptr)
        return;
    RenderNodeBatchContext context;
    context.allowDynamicBatching = description.flags.dynamicBatching;
    // Stays null when the run is not drawn instanced.
    context.instancing = description.instancing;
    first.batchDrawCallback(queue, description.entries, description.count, context, static_cast<uint32_t>(channels));
}
} // namespace morix

namespace morix
{
void RunCallbackRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex)
{
    // This entry point takes an index that no batcher has checked. A negative one converted to
    // unsigned becomes huge and is rejected here as well.
    if (nodeIndex >= static_cast<uint32_t>(queue.GetNodeCount()))
        return;
    const RenderNode& node = queue.GetNode(static_cast<int32_t>(nodeIndex));
    // The node applies its own materials: no pass channels are known here.
    if (node.drawCallback != nullptr)
        node.drawCallback(queue, static_cast<int32_t>(nodeIndex), 0u, 0);
}
} // namespace morix
