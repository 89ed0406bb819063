#pragma once
// The render nodes of sprite renderers (renderer type 3): the builders (the job pass only
// checks readiness and defers what the main thread must prepare; the main pass prepares and
// always goes on), the per-node record, the single draw through the device's dynamic geometry
// (colour and flips baked into the vertices), the batch draw (instanced, or dynamic batches of
// small sprites), the clean-up, and the query that hands a sprite mesh's device buffers to
// instanced drawing and to sprite masks.
//
// Threads: the job builder on job workers while the main thread changes no sprite; the main
// builder and AddSpriteRenderNode on the main thread; draws and clean-up on the thread that
// renders.

#include <cstddef>
#include <cstdint>

#include "Runtime/Rendering/Instancing/InstancedPropertyList.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
class MeshBuffers;
class RenderNodeQueue;
class SpriteRenderer;
struct DrawBuffersRange;
struct MeshDrawStreams;
struct MeshSharedData;
struct RenderNodeBuildContext;

// The per-node record. It starts with the values instancing reads at offset 0.
struct SpriteNodeData
{
    SpriteNodeInstanceValues values{};
    int32_t maskInteraction = 0;
    // One reference each, dropped by the clean-up.
    MeshBuffers* buffers = nullptr;
    MeshSharedData* mesh = nullptr;
};
// Instanced drawing reads a node's values from the start of its record.
static_assert(offsetof(SpriteNodeData, values) == 0);

// Limits of the dynamic batches of small sprites: a node starts a run with at most 300
// vertices, 900 vertex channels and 31999 indices; a run holds at most 65535 vertices and 32000
// indices.
inline constexpr uint32_t kSpriteBatchMaxNodeVertices = 300;
inline constexpr uint32_t kSpriteBatchMaxNodeChannelVertices = 900;
inline constexpr uint32_t kSpriteBatchMaxNodeIndices = 31999;
inline constexpr uint32_t kSpriteBatchMaxVertices = 65535;
inline constexpr uint32_t kSpriteBatchMaxIndices = 32000;

void PrepareSpriteRenderNodesJob(RenderNodeBuildContext& context);
void PrepareSpriteRenderNodesMainThread(RenderNodeBuildContext& context);
// The node of one renderer for a pass outside the visible lists (command buffers).
int32_t AddSpriteRenderNode(SpriteRenderer& renderer, RenderNodeQueue& queue, const RenderNodeFillArgs& args);

void DrawSpriteNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
void DrawSpriteNodeBatch(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext& context,
                         uint32_t channelMask);
void ReleaseSpriteNodeData(RenderNodeQueue& queue, int32_t nodeIndex);
// The draw query over a mesh and its buffers: false without a vertex layout, vertices or an
// index buffer.
bool PrepareSpriteMeshDraw(const MeshSharedData* mesh, const MeshBuffers* buffers, uint32_t channelMask, MeshDrawStreams& streams,
                           DrawBuffersRange& range);

void RegisterSpriteRenderNodeCallbacks();
void UnregisterSpriteRenderNodeCallbacks();
} // namespace morix
