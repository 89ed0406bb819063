#pragma once
// What the settings ask of the one 2D world, which sits above them: the record the world
// installs (InstallPhysics2DWorldSettingsHooks, from the module's class list before the settings'
// class starts). Without it the settings start and stop no world, the gravity is only stored
// and a layer change refilters nothing.
//
// Main thread.

#include <cstdint>

#include "Foundation/Math/Vector2.h"

namespace morix
{
struct Physics2DSettingsHooks
{
    // The settings' class start and clean-up bracket the solver world.
    void (*initializeWorld)() = nullptr;
    void (*cleanupWorld)() = nullptr;
    // Registered with the scene-unload callbacks for the class's lifetime.
    void (*sceneObjectsDestroyed)() = nullptr;
    // The world's gravity, at once.
    void (*setGravity)(const Vector2f& gravity) = nullptr;
    // The fixtures of every body whose game object's layer is in the mask filter again.
    void (*refilterLayers)(uint32_t layerMask) = nullptr;
};
void SetPhysics2DSettingsHooks(const Physics2DSettingsHooks* hooks);
const Physics2DSettingsHooks* GetPhysics2DSettingsHooks();
} // namespace morix
