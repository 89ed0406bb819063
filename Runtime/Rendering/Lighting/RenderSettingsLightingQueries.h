#pragma once
// What the lighting code reads of the render settings: the ambient probe and the sun light.
// The render settings install the record at start-up (and remove it at clean-up); without it
// the ambient probe is black and there is no sun.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct SphericalHarmonicsL2;

struct RenderSettingsLightingQueries
{
    void (*getAmbientProbe)(SphericalHarmonicsL2& out) = nullptr;
    // The sun light's instance ID, 0 for none.
    InstanceID (*getSunInstanceID)() = nullptr;
};

void SetRenderSettingsLightingQueries(const RenderSettingsLightingQueries* queries);
const RenderSettingsLightingQueries* GetRenderSettingsLightingQueries();

// Zero without the record.
void GetRenderSettingsAmbientProbe(SphericalHarmonicsL2& out);
InstanceID GetRenderSettingsSunInstanceID();
} // namespace morix
