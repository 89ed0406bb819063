#pragma once
// The project's graphics settings as far as lights read them: whether light colours combine
// with their intensity in linear space ("m_LightsUseLinearIntensity") and whether lights may
// use their colour temperature ("m_LightsUseColorTemperature"). One process-wide record for
// now; the serialized manager takes its place behind GetGraphicsSettings.
//
// Threads: main thread only.

namespace morix
{
class GraphicsSettings
{
public:
    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    // A change of value is stored; lights pick it up at their next refresh.
    void SetLightsUseLinearIntensity(bool value) { m_LightsUseLinearIntensity = value; }
    void SetLightsUseColorTemperature(bool value) { m_LightsUseColorTemperature = value; }

private:
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
};

GraphicsSettings& GetGraphicsSettings();
} // namespace morix
