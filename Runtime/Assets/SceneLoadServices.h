#pragma once
// What a scene's activation asks of the layers above the loading layer, filled at start-up
// by their owners (see Runtime/Foundation/Callbacks/UpCallSlot.h): the input layer resets its
// state when a single-mode scene replaces the loaded ones and the lighting manager installs or
// merges the scene's lightmaps (the methods that wait for the first scene run through the
// scripting runtime's SceneScriptNotifications). A missing record or member skips its step.
//
// The scene-load timing listeners (the performance-reporting module registers there) hear
// of every completed scene load with its times in milliseconds and its path.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Foundation/Callbacks/CallbackList.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/SceneContent/Scenes/Scene.h"

namespace morix
{
class AwakeOrderQueue;

struct SceneLoadServices
{
    // Clears accumulated pointer deltas and, when enabled, all key, button and axis state.
    void (*resetInputState)() = nullptr;
    // The scene was loaded with the mode: its lightmaps are installed (single, first scene)
    // or merged (additive), and the realtime GI interface is told.
    void (*lightmapSettingsSceneLoaded)(int32_t sceneHandle, AwakeOrderQueue& awakeQueue, SceneLoadMode mode) = nullptr;
};

void SetSceneLoadServices(const SceneLoadServices* services);
const SceneLoadServices* GetSceneLoadServices();

struct SceneLoadTimings
{
    int32_t buildIndex;
    float performMilliseconds;
    float mainThreadIntegrationMilliseconds;
    float timeSlicedIntegrationMilliseconds;
    float totalMilliseconds;
};
using SceneLoadTimingListeners = CallbackList<void(const SceneLoadTimings& timings, const String& scenePath)>;
SceneLoadTimingListeners& GetSceneLoadTimingListeners();
} // namespace morix
