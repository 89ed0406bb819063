#pragma once
// GISettings: the global-illumination settings the lightmap settings keep ("m_GISettings") and
// the realtime GI reads, with their defaults and the test by which the realtime GI decides
// whether the environment lighting takes part in its updates.
//
// Threads: a plain record; whoever owns it guards it.

#include <cstdint>

namespace morix
{
struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    void Reset() { *this = GISettings(); }

    // Realtime lightmaps on, and either environment mode 0 or baked lightmaps off.
    bool UsesRealtimeEnvironmentLighting() const
    {
        return m_EnableRealtimeLightmaps && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
    }
};
} // namespace morix
