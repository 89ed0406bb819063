// The batcher's calls into the node callbacks, kept apart so that the callbacks' shapes are
// known in this one file.
#include "Runtime/Rendering/BuiltinLoop/RenderNodeBatcher.h"

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
// The node index is not range-checked here, so the caller must pass one from this queue. A node
// without a callback draws nothing.
void DrawRenderNodeAlone(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t, int32_t subMeshIndex, void* userData)
{
    const RenderNode& node = queue.GetNode(static_cast<int32_t>(nodeIndex));
    if (node.drawCallback != nullptr)
        node.drawCallback(node, subMeshIndex, userData);
}

void DrawRenderNodeCustom(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t, int32_t subMeshIndex, void* userData)
{
    const RenderNode& node = queue.GetNode(static_cast<int32_t>(nodeIndex));
    if (node.secondDrawCallback != nullptr)
        node.secondDrawCallback(node, subMeshIndex, userData);
}

// The first node's callback draws the whole run, so a run may only hold nodes which that callback
// can draw. Entries for nodes 7, 3 and 9 call node 7's callback with the indices {7, 3, 9}, in
// that order.
void DrawRenderNodeRun(const RenderNodeQueue& queue, const RenderNodeBatchDescription& description, int32_t, void* userData)
{
    if (description.count == 0)
        return;
    const RenderNode& first = queue.GetNode(static_cast<int32_t>(description.entries[0].nodeIndex));
    if (first.batchDrawCallback == nullptr)
        return;
    // Temporary memory that lives until this function returns, so the callback must not keep the
    // pointer.
    dynamic_array<int32_t> indices{kMemTempAlloc};
    indices.resize_uninitialized(description.count);
    for (uint32_t i = 0; i < description.count; ++i)
        indices[i] = static_cast<int32_t>(description.entries[i].nodeIndex);
    first.batchDrawCallback(queue.GetNodes().data(), indices.data(), static_cast<int32_t>(description.count), userData);
}
} // namespace morix

namespace morix
{
void RunCallbackRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, void* userData)
{
    // Compared as unsigned, so an index of -1 cast to uint32_t is rejected as well, and an empty
    // queue rejects every index.
    if (nodeIndex >= static_cast<uint32_t>(queue.GetNodeCount()))
        return;
    const RenderNode& node = queue.GetNode(static_cast<int32_t>(nodeIndex));
    if (node.drawCallback != nullptr)
        node.drawCallback(node, 0, userData);
}
} // namespace morix
