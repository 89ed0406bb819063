#pragma once
// A light's entry in the flare registry, defined with the registry: a light whose flare is set
// claims one while it is in the lists, fills it with its settings and frees it when the flare
// or the light goes.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
int32_t AddLightFlareEntry();
// flare: the Flare asset's instance ID (0 none).
void UpdateLightFlareEntry(int32_t handle, InstanceID flare, Transform* transform, bool directional, const ColorRGBA& color, float brightness,
                           float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers);
void RemoveLightFlareEntry(int32_t handle);
} // namespace morix
