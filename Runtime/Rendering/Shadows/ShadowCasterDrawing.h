#pragma once
// Drawing the casters of one ShadowCasterBatch into the active shadow map (a cube face, a
// cascade tile or the spot view). The caster passes are sorted by a 64-bit key so that draws
// with the same state follow each other, then fed to the render-node batcher:
//
//   bit 63     the node is mirrored (negatively scaled)
//   bits 40-62 the low 23 bits of the material's state key
//   bits 24-39 the low 16 bits of the node's batch-group value
//   bits 16-23 the pass's sub-mesh (0 for static-batched nodes)
//   bits 0-13  clamp(z / w, 0, 1) x 16383 of the node's box centre in the camera's shadow
//              culling view-projection (static-batched nodes: their first sub-mesh)
//
// Point-light casters are tested against a face's four side planes only. Line, trail and
// particle casters (renderer types 5 to 8) draw with a zero normal bias.
//
// Threads: the batch job runs on the thread of the device it draws with; it reads the shared
// ShadowMapJob after its setup and writes only its own batch.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"

namespace morix
{
class ShaderPassContext;
class RenderNodeQueue;
struct RenderNode;
struct ShadowCaster;
struct ShadowCasterBatch;
struct ShadowCasterPass;
struct ShadowMapJob;

struct ShadowCasterSortItem
{
    uint64_t key = 0;
    uint32_t casterIndex = 0;
    uint32_t passIndex = 0;
};
static_assert(sizeof(ShadowCasterSortItem) == 16);

uint64_t MakeShadowCasterSortKey(const RenderNode& node, const ShadowCasterPass& pass, const Matrix4x4f& viewProjection);
// One item per pass of the caster, in pass order; count advances.
void AddShadowCasterSortItems(const ShadowCaster& caster, uint32_t casterIndex, const RenderNodeQueue& nodes,
                              const ShadowCasterPass* passes, const Matrix4x4f& viewProjection, int32_t& count,
                              ShadowCasterSortItem* items);

// The device's body for one batch.
void ShadowCasterBatchJob(ShadowCasterBatch& batch, const ShadowMapJob& job);
// visibility (one word a caster, bit 0 set: drawn) may be null: then the casters whose
// cascade mask has bit index set are drawn.
void DrawShadowCasters(int32_t index, const ShadowMapJob& job, ShaderPassContext& context, const ShadowCaster* casters, int32_t casterCount,
                       bool dynamicBatching, const uint32_t* visibility);
} // namespace morix
