#pragma once
// The instanced draws: a run of compatible render nodes (DrawRenderNodesInstanced, reached
// from the mesh nodes' batch callback when the batcher hands it an instancing state) and one
// prepared mesh range drawn once per matrix of an instance store (DrawInstancedMesh). Both
// fill the state's instancing buffers in uploads of up to maxInstances instances; runs of other
// meshes inside one upload are separate draws with increasing base instances
// ("morix_BaseInstanceID" = base + 0.5).
//
// Threads: the thread that renders, with its device (CurrentGfxDevice); packing may run in jobs.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Rendering/Renderers/BatchEntry.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
class InstancingBatchState;
class RenderNodeQueue;
class ShaderPropertyStore;
struct DrawBuffersRange;
struct MeshDrawStreams;

struct InstancedRun
{
    uint32_t first = 0;
    uint32_t count = 0;
    // 0 starts new buffer contents.
    uint32_t baseInstance = 0;
    // The mesh or sub-mesh differs from the previous run's.
    bool needsSetup = true;
    bool operator==(const InstancedRun&) const = default;
};

// What decides whether two list entries draw from the same prepared buffers.
struct InstancedRunKey
{
    int32_t geometryKey = 0;
    int32_t subMeshIndex = 0;
    bool operator==(const InstancedRunKey&) const = default;
};

// Splits a node list into runs for an instance limit (above 0).
void SplitInstancedRuns(const InstancedRunKey* keys, uint32_t count, uint32_t limit, dynamic_array<InstancedRun>& runs);

// Prepares a node's draw record (its custom data) for the channels and sub-mesh.
using InstancedPrepareFunction = bool (*)(const void* customData, uint32_t channels, int32_t subMeshIndex, MeshDrawStreams& streams,
                                          DrawBuffersRange& range);
bool PrepareMeshNodeForInstancing(const void* customData, uint32_t channels, int32_t subMeshIndex, MeshDrawStreams& streams,
                                  DrawBuffersRange& range);

void DrawRenderNodesInstanced(const InstancingBatchState& state, const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count,
                              uint32_t channels, InstancedPrepareFunction prepare);
// The mesh nodes' instanced run (the mesh node batch callback draws its runs with it).
void DrawMeshNodesInstanced(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, uint32_t channelMask,
                            RenderNodeDrawCallback drawNode, InstancingBatchState& state);
// Draws the prepared range once per matrix of the store's "morix_ObjectToWorldArray"; the
// store's plain-uniform properties are applied once.
void DrawInstancedMesh(const InstancingBatchState& state, ShaderPropertyStore& instanceStore, const MeshDrawStreams& streams,
                       const DrawBuffersRange& range, uint32_t channels);
} // namespace morix
