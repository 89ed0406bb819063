#pragma once
// What the render settings ask of the lights, the sky projection and the reflection probes,
// which register their own functions here at their class start-up and remove them at their
// clean-up. Every member may be null: the call is then skipped (or answers null / false), so
// the render settings work with any of those services absent.
//
// Threads: main thread only; installed and removed while no frame runs.

#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Light;
class Material;
struct ColorRGBA;
struct SphericalHarmonicsL2;
struct Vector3f;

struct RenderSettingsHooks
{
    // The light registry, made and destroyed by the render settings' class hooks.
    void (*createLightRegistry)() = nullptr;
    void (*destroyLightRegistry)() = nullptr;
    // Every registered light refreshes its halo, or its flare.
    void (*refreshAllLightHalos)() = nullptr;
    void (*refreshAllLightFlares)() = nullptr;
    // Every Light object recomputes its render data (the graphics settings' light flags).
    void (*refreshAllLights)() = nullptr;
    // The registered directional light of greatest weighted luminance, or null.
    Light* (*findBrightestDirectionalLight)() = nullptr;
    // The live light of an instance ID, or null.
    Light* (*resolveLight)(InstanceID light) = nullptr;
    // The material's sky as a probe; false when it cannot be projected.
    bool (*projectSkyboxToAmbientProbe)(Material* skybox, SphericalHarmonicsL2& probe) = nullptr;
    // The default reflection cube map (0 none) and its intensity.
    void (*setDefaultReflection)(InstanceID cubemap, float intensity) = nullptr;
    // What the sky sees of a light: its rotation applied to (0, 0, -1), and its final colour.
    void (*getSkyLight)(Light& light, Vector3f& direction, ColorRGBA& color) = nullptr;
    // How deep reflection probe renders are nested right now (0: none is being rendered).
    int (*reflectionProbeRenderDepth)() = nullptr;
};

// The installed record (an empty one when none is installed); never null.
const RenderSettingsHooks& GetRenderSettingsHooks();
// Null restores the empty record. The record is not copied: it must outlive its installation.
void SetRenderSettingsHooks(const RenderSettingsHooks* hooks);
} // namespace morix
