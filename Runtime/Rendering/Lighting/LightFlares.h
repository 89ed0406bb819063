#pragma once
// A light's entry in the flare registry, which sits above the lights: a light whose flare is
// set claims one while it is in the lists, fills it with its settings and frees it when the
// flare or the light goes. The registry installs the record at the rendering layer's start-up
// and removes it at its clean-up; without the record, or a member, a light holds no entry
// (its handle stays -1) and draws no flare.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct LightFlareEntries
{
    // A new entry's handle (never -1).
    int32_t (*add)() = nullptr;
    // flare: the Flare asset's instance ID (0 none).
    void (*update)(int32_t handle, InstanceID flare, Transform* transform, bool directional, const ColorRGBA& color, float brightness,
                   float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers) = nullptr;
    void (*remove)(int32_t handle) = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
void SetLightFlareEntries(const LightFlareEntries* entries);
const LightFlareEntries* GetLightFlareEntries();
} // namespace morix
