/*
 * Hands out a copy of the ambient probe the settings prepare for rendering, with a zeroed probe
 * when none exist.
 */
#include "Runtime/Rendering/Settings/AmbientProbeQuery.h"

#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
bool GetAmbientProbeInto(const RenderSettings* settings, SphericalHarmonicsL2& out)
{
    out.SetZero();
    if (settings == nullptr)
        return false;
    out = settings->GetAmbientProbeForRendering();
    return true;
}
} // namespace morix
