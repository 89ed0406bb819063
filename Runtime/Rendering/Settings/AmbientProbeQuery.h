#pragma once
// The ambient probe the render settings' ambient lighting projects to, as rendering samples it
// (in linear colour; see RenderSettings::UpdateAmbientProbe).
//
// Threads: main thread, like the settings.

namespace morix
{
class RenderSettings;
struct SphericalHarmonicsL2;

// Clears all 27 coefficients of out, then fills it from non-null settings. False, leaving out
// cleared, for null settings.
bool GetAmbientProbeInto(const RenderSettings* settings, SphericalHarmonicsL2& out);
} // namespace morix
