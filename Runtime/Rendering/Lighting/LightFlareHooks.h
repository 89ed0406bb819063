#pragma once
// How a light reaches the flare registry, which sits above the lights: the record the flare
// code installs at the rendering layer's start-up. Without one a light keeps no flare entry.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct LightFlareHooks
{
    int32_t (*addFlare)() = nullptr;
    // flare: the Flare asset's instance ID (0 none).
    void (*updateFlare)(int32_t handle, InstanceID flare, Transform* transform, bool directional, const ColorRGBA& color, float brightness,
                        float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers) = nullptr;
    void (*removeFlare)(int32_t handle) = nullptr;
};

// The record must stay valid until replaced; null removes it.
void SetLightFlareHooks(const LightFlareHooks* hooks);
const LightFlareHooks* GetLightFlareHooks();
} // namespace morix
