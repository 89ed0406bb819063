#pragma once
// The render-node values the built-in loop sorts and batches by, read in one place so that the
// loop does not depend on where a node keeps them. Nodes do not carry a sort bias or a
// submission order of their own yet: the bias reads as 0 and the order is the node's index in
// its queue (nodes are built in submission order within a queue); every node is in batch
// group 0.
//
// Threads: any thread that may read the node.

#include <cstdint>

#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
// Set by the mesh node builder to the identity of its mesh; 0 otherwise.
inline uint32_t GetLoopNodeMeshKey(const RenderNode& node) { return static_cast<uint32_t>(node.geometryKey); }
// The content hash of the node's property block; 0 without one.
inline uint32_t GetLoopNodePropertyBlockHash(const RenderNode& node) { return static_cast<uint32_t>(node.propertyBlockSummary[0]); }
// The layout hash of the node's property block: what instanced batches must share.
inline uint32_t GetLoopNodeInstancingValue(const RenderNode& node) { return static_cast<uint32_t>(node.propertyBlockSummary[1]); }
// Nodes of one batch group may share a batch; nodes carry no group of their own yet.
inline int32_t GetLoopNodeBatchGroup(const RenderNode&) { return 0; }
inline float GetLoopNodeSortBias(const RenderNode&) { return 0.0f; }
inline uint32_t GetLoopNodeSubmissionOrder(const RenderNode&, uint32_t nodeIndex) { return nodeIndex; }
// Static and realtime lightmap index as one word, static in the low half.
inline uint32_t GetLoopNodeLightmapIndices(const RenderNode& node)
{
    return static_cast<uint32_t>(node.renderData.lightmapIndex[0]) | (static_cast<uint32_t>(node.renderData.lightmapIndex[1]) << 16);
}
// Both top bits of the renderer-flags byte: a renderer that only casts shadows.
inline bool IsLoopNodeShadowsOnly(const RenderNode& node) { return (node.renderData.flags[0] & 0xC0u) == 0xC0u; }
inline bool IsLoopNodeStaticBatched(const RenderNode& node) { return node.renderData.staticBatchSubMeshCount != 0; }
// Static-batched nodes draw from their batch's combined mesh, whose render index identifies
// the batch; 0 for nodes that are not static-batched.
inline uint16_t GetLoopNodeStaticBatchId(const RenderNode& node)
{
    return IsLoopNodeStaticBatched(node) ? static_cast<uint16_t>(node.geometryKey) : uint16_t(0);
}
} // namespace morix
