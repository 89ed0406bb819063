#pragma once
// The draw, batch and clean-up callbacks of mesh render nodes (mesh renderers and the other
// mesh-drawing node builders): their custom data is a MeshDrawSource in the queue's pages.
//
// DrawMeshNodeBatch chooses how a run of nodes that share material pass and properties is
// drawn: the whole run through GPU instancing (Instancing/InstancedDraws.h) when the context
// carries an instancing state;
// consecutive nodes of one static batch as one static draw; small meshes with CPU copies as one
// dynamic batch; everything else alone through the node's own draw callback.
//
//     const RenderNodeBatchContext context{allowDynamicBatching, nullptr};
//     node.batchDrawCallback(queue, entries, count, context, passChannels);
//
// Threads: the thread that renders, with that thread's device (CurrentGfxDevice).

#include <cstdint>

#include "Runtime/Rendering/Renderers/BatchEntry.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
class Matrix4x4f;

// Run limits of the batch choice.
constexpr uint32_t kStaticBatchMaxIndices = 0x60000;
constexpr uint32_t kDynamicBatchMaxNodeIndices = 31999;
constexpr uint32_t kDynamicBatchMaxNodeVertices = 300;
constexpr uint32_t kDynamicBatchMaxNodeAttributes = 900;
constexpr uint32_t kDynamicBatchMaxVertices = 65535;
constexpr uint32_t kDynamicBatchMaxIndices = 32000;

// Drops the node's reference to its draw record (the record gives back the mesh data with its
// last reference) and clears the node's custom data.
void ReleaseMeshNodeData(RenderNodeQueue& queue, int32_t nodeIndex);
// Prepares the node's draw record for the channels and the sub-mesh (an index past the last
// takes the last) and draws it with the current world matrix. A record that cannot be
// prepared draws nothing and changes no device state.
void DrawMeshNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
// The same; withExtraStream: the record's extra buffer (a skinned mesh's previous-frame
// vertices) joins as a further stream.
void DrawMeshNodeStreams(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex, bool withExtraStream);
// The batch callback of mesh nodes (see above).
void DrawMeshNodeBatch(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext& context,
                       uint32_t channelMask);
inline void DrawMeshNodesBatched(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count,
                                 const RenderNodeBatchContext& context, uint32_t channelMask)
{
    DrawMeshNodeBatch(queue, entries, count, context, channelMask);
}

// GfxDevice::SetWorldMatrixAndType on the calling thread's device, before a node is drawn alone.
void SetDeviceWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType);
} // namespace morix
