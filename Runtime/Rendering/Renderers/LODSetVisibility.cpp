/*
 * Picks one renderer's LOD fade by how many of its group's levels are active.
 */
#include "Runtime/Rendering/Renderers/LODSetVisibility.h"

#include <algorithm>
#include <bit>

namespace morix
{
float CalculateLODFade(uint8_t rendererMask, uint8_t activeMask, float groupFade)
{
    const int activeCount = std::popcount(static_cast<uint32_t>(activeMask));
    if (activeCount == 1)
        return groupFade >= 0.0f ? -groupFade : 0.0f;
    if (activeCount >= 3)
        return 0.0f;
    // An empty active mask also returns here, since 0 equals 0.
    if ((activeMask & rendererMask) == activeMask)
        return 0.0f;
    float x = groupFade;
    // The two LODs of a pair never receive equal values.
    if (x <= 0.5f)
        x = std::clamp(x, 0.001f, 0.499f);
    else
        x = std::clamp(x, 0.501f, 0.999f);
    // With active mask 0b11 and fade 0.5, clamped to 0.499, renderer mask 0b10 gets 0.501 and 0b01
    // gets 0.499.
    if (((rendererMask >> 1) & activeMask) != 0)
        return 1.0f - x;
    return x;
}
} // namespace morix
