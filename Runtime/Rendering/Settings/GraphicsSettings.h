#pragma once
// The project's graphics settings as far as lights and cameras read them: whether light colours combine
// with their intensity in linear space ("m_LightsUseLinearIntensity") and whether lights may
// use their colour temperature ("m_LightsUseColorTemperature"), and the settings of the current
// graphics tier that cameras read. One process-wide record for now; the serialized manager
// takes its place behind GetGraphicsSettings.
//
// Threads: main thread only.

#include <cstdint>

namespace morix
{
// What one graphics tier asks of cameras. Until a project's tiers are loaded, high dynamic
// range stays off, so cameras draw straight into their targets.
struct GraphicsTierSettings
{
    int32_t renderingPath = 1; // forward
    int32_t hdrMode = 1;       // 1 half-float, 2 packed 32-bit
    bool cascadedShadows = true;
    bool hdr = false;
};

class GraphicsSettings
{
public:
    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    // A change of value is stored; lights pick it up at their next refresh.
    void SetLightsUseLinearIntensity(bool value) { m_LightsUseLinearIntensity = value; }
    void SetLightsUseColorTemperature(bool value) { m_LightsUseColorTemperature = value; }

    const GraphicsTierSettings& GetCurrentTierSettings() const { return m_CurrentTier; }
    void SetCurrentTierSettings(const GraphicsTierSettings& settings) { m_CurrentTier = settings; }

private:
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
    GraphicsTierSettings m_CurrentTier;
};

GraphicsSettings& GetGraphicsSettings();
} // namespace morix
