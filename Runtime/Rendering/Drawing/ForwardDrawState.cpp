/*
 * Decides whether a forward entry can be drawn with the render state already applied.
 * MakeForwardSubShaderWord packs the per-object traits that affect state into one integer, so
 * ForwardEntryContinues can compare them at once. That function runs the plain comparisons first
 * and calls ForwardLightBlocksMatch only when both entries have a light block.
 */
#include "Runtime/Rendering/Drawing/ForwardDrawState.h"

#include <cmath>

#include "Runtime/Rendering/Drawing/ForwardPassEntry.h"
#include "Runtime/Rendering/Lighting/ForwardLights.h"

namespace morix
{
namespace
{
// An absolute tolerance, not scaled by the size of the values.
constexpr float kLightBlockTolerance = 1e-6f;

// A NaN on either side gives false, so such blocks count as different.
bool Near(float a, float b) { return std::fabs(a - b) <= kLightBlockTolerance; }
} // namespace

// Sub-shader 2 on a mirrored transform with fade -0.5 and no shadows gives 0x30002. Only the
// fade's sign is kept, so different fades of one sign give equal words.
uint32_t MakeForwardSubShaderWord(int32_t subShaderIndex, int32_t transformType, float lodFade, bool receivesShadowsHere)
{
    uint32_t word = static_cast<uint32_t>(subShaderIndex) & kSubShaderWordIndexMask;
    if ((transformType & kTransformMirroredBit) != 0)
        word |= kSubShaderWordMirrored;
    if (lodFade < 0.0f)
        word |= kSubShaderWordNegativeFade;
    if (receivesShadowsHere)
        word |= kSubShaderWordReceivesShadows;
    return word;
}

bool ForwardLightBlocksMatch(const ForwardLightsBlock& a, const ForwardLightsBlock& b)
{
    if (&a == &b)
        return true;
    if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount || a.vertexLightCount != b.vertexLightCount ||
        a.shMode != b.shMode)
        return false;
    // The counts were compared above, so a's count serves for both blocks. Lights are compared by
    // pointer and position: the same lights in another order do not match.
    const int32_t count = a.GetLightCount();
    const VisibleLight* const* lightsA = a.GetLights();
    const VisibleLight* const* lightsB = b.GetLights();
    for (int32_t i = 0; i < count; ++i)
        if (lightsA[i] != lightsB[i])
            return false;
    if (!Near(a.pixelFade, b.pixelFade) || !Near(a.vertexFade, b.vertexFade) || !Near(a.mainLightOcclusion, b.mainLightOcclusion))
        return false;
    const float* occlusionA = a.GetOcclusion();
    const float* occlusionB = b.GetOcclusion();
    for (int32_t i = 0; i < count; ++i)
        if (!Near(occlusionA[i], occlusionB[i]))
            return false;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        if (!Near(a.sh[i], b.sh[i]))
            return false;
    return true;
}

bool ForwardEntryContinues(const ForwardDrawStateKey& previous, const ForwardDrawStateKey& current, uint32_t entryFlags, int32_t nodeFlags,
                           uint32_t nodePropertyBlockHash, const ForwardOpenBatch& batch)
{
    if (previous.forwardAdd || current.forwardAdd)
        return false;
    if (previous.material != current.material || previous.pass != current.pass || previous.subShaderWord != current.subShaderWord ||
        previous.lightmapIndices != current.lightmapIndices)
        return false;
    // Past this test both blocks are null or neither is, which lets the next one dereference both
    // after checking one.
    if ((previous.lightBlock == nullptr) != (current.lightBlock == nullptr))
        return false;
    if (previous.lightBlock != nullptr && !ForwardLightBlocksMatch(*previous.lightBlock, *current.lightBlock))
        return false;
    if (batch.instanced)
    {
        // Node flags 6 on a lightmapped or probe-lit entry become 4, so they match a batch whose
        // bits are 4.
        int32_t bits = nodeFlags & 6;
        if ((entryFlags & kForwardPassLightmappedOrProbeLit) != 0)
            bits &= ~2;
        if (bits != batch.instancingBits)
            return false;
    }
    if (nodePropertyBlockHash != batch.propertyBlockHash && !batch.compatibleInstancing)
        return false;
    return true;
}
} // namespace morix
