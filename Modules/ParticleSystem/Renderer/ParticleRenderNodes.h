#pragma once
// The render nodes of renderer type 8 and their draws. A node carries a copy of its renderer's
// frameGeometry (where the latest preparation put its vertices and indices) and its render mode;
// its batch key is layoutHash XOR trailLightingKey, so particle renderers of one layout draw
// together. The draws read only the nodes: billboards (and stretched, horizontal, vertical
// quads) in chunks of at most 16384 particles on the shared quad indices, each node's trail
// first; meshes one chunk a node.
//
// Builders: on the render loop's node-building threads (the job builder leaves every renderer to
// the main thread's). Draws: on the thread that executes the render loop, with its device.

#include <cstdint>

#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Modules/ParticleSystem/Renderer/ParticleRenderPreparation.h"

namespace morix
{
// A particle node's per-node record.
struct ParticleRenderNodeData
{
    ParticleGeometryFrameState frameGeometry;
    int32_t renderMode = 0;
    // 0..2 (a damaged value draws as 0).
    int32_t maskInteraction = 0;
    float sortingFudge = 0.0f;
    bool uses16BitIndices = true;
};

// The most particles one billboard draw range holds: their quads' indices fit 16 bits.
inline constexpr uint32_t kMaxParticlesPerQuadRange = 16384;

void PrepareParticleRenderNodes(RenderNodeBuildContext& context);
void PrepareParticleRenderNodesJob(RenderNodeBuildContext& context);

// Batch draws, for mask interactions 0, 1, 2 (the state with reference 1 for 1 and 2).
template<int kMask>
void DrawParticleBillboards(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext& context,
                            uint32_t channelMask);
template<int kMask>
void DrawParticleMeshes(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext& context,
                        uint32_t channelMask);
// One node through its batch draw.
template<int kMask, bool kMesh>
void DrawParticleNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);

// The chunk ranges of the particle nodes and trails of a batch, in draw order (trails first),
// as DrawParticleBillboards submits them. out holds at most capacity ranges; returns the count.
uint32_t CollectParticleTrailRanges(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, DynamicChunkRange* out,
                                    uint32_t capacity);
uint32_t CollectParticleBillboardRanges(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, DynamicChunkRange* out,
                                        uint32_t capacity);
} // namespace morix
