#pragma once
// The render nodes of tilemap renderers (renderer type 4) and their drawing. A node carries the
// renderer's visible chunk geometries (one reference each). Drawing takes the chunk meshes of
// one node, or of consecutive tilemap nodes, groups them by texture (a group holds at most 65534
// vertices and 3999 indices) and draws each group with one draw call from the device's dynamic
// geometry buffer, the vertices moved into world space by fill jobs. Meshes of one texture from
// consecutive nodes with the same mask interaction share a draw call.
//
// Threads: the job-side builder on job workers while the main thread changes no renderer; the
// main-thread builder and FillRenderNode on the main thread; draws on the thread that renders
// (fill jobs on job workers); clean-up where the queue is cleared.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
class RenderNodeQueue;
class TilemapRenderer;
struct RenderNodeBuildContext;
struct TilemapChunkGeometry;

struct TilemapRenderNodeData
{
    int32_t chunkCount = 0;
    int32_t maskInteraction = 0;
    // Room for the renderer's visible chunk count; each entry holds one reference.
    TilemapChunkGeometry** chunks = nullptr;
    uint32_t capacity = 0;
};

void PrepareTilemapRenderNodesJob(RenderNodeBuildContext& context);
void PrepareTilemapRenderNodes(RenderNodeBuildContext& context);
int32_t FillTilemapRenderNode(TilemapRenderer& renderer, RenderNodeQueue& queue, const RenderNodeFillArgs& args);

void DrawTilemapNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
void DrawTilemapNodes(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext& context,
                      uint32_t channelMask);
void CleanupTilemapNode(RenderNodeQueue& queue, int32_t nodeIndex);

void RegisterTilemapRenderNodeCallbacks();
void UnregisterTilemapRenderNodeCallbacks();
} // namespace morix
