#pragma once
// What a forward draw job compares between consecutive pass entries to decide whether the
// next one continues the previous render state (and its open batch) or must flush and apply
// again: the material, the pass, a sub-shader word (sub-shader index, mirroring, LOD fade
// sign, receives shadows here), the lightmap indices and the light block; additive-light
// entries never continue; instanced and property-block rules follow the open batch.
//
// Threads: the draw job that owns the state.

#include <cstdint>

namespace morix
{
class ShaderPass;
class SharedMaterialData;
struct ForwardLightsBlock;

enum ForwardSubShaderWordBits : uint32_t
{
    kSubShaderWordIndexMask = 0xFFFFu,
    kSubShaderWordMirrored = 1u << 16,
    kSubShaderWordNegativeFade = 1u << 17,
    kSubShaderWordReceivesShadows = 1u << 18,
};

// Transform-type bit of a mirrored (odd negative scale) transform.
constexpr int32_t kTransformMirroredBit = 1 << 2;

uint32_t MakeForwardSubShaderWord(int32_t subShaderIndex, int32_t transformType, float lodFade, bool receivesShadowsHere);

// Same main light, counts and lights, and fades and harmonics within 1e-6.
bool ForwardLightBlocksMatch(const ForwardLightsBlock& a, const ForwardLightsBlock& b);

// One entry as the continuation test sees it.
struct ForwardDrawStateKey
{
    const SharedMaterialData* material = nullptr;
    const ShaderPass* pass = nullptr;
    uint32_t subShaderWord = 0;
    uint32_t lightmapIndices = 0;
    const ForwardLightsBlock* lightBlock = nullptr;
    bool forwardAdd = false;
};

// The open batch the entry would join.
struct ForwardOpenBatch
{
    bool instanced = false;
    // Node flags bits 1-2 of the batch's first node.
    int32_t instancingBits = 0;
    uint32_t propertyBlockHash = 0;
    // An instancing batch is open whose state the entry's property block is compatible with.
    bool compatibleInstancing = false;
};

// Whether current continues previous (no flush, no new pass application). entryFlags are the
// current entry's; with its bit 27 the node's instancing bit 1 counts as clear.
bool ForwardEntryContinues(const ForwardDrawStateKey& previous, const ForwardDrawStateKey& current, uint32_t entryFlags, int32_t nodeFlags,
                           uint32_t nodePropertyBlockHash, const ForwardOpenBatch& batch);
} // namespace morix
