#pragma once
// What a scene's activation asks of the layers above the loading layer, filled at start-up
// by their owners (see Foundation/Callbacks/UpCallSlot.h): the input layer resets its
// state when a single-mode scene replaces the loaded ones and the lighting manager installs or
// merges the scene's lightmaps (the methods that wait for the first scene run through the
// scripting runtime's SceneScriptNotifications). A missing record or member skips its step.
//
// The scene-load timing listeners (the performance-reporting module registers there) hear
// of every completed scene load with its times in milliseconds and its path.
//
// SceneLoadStepHooks let the end-to-end tests act at each step of one scene's load: every
// object the loading thread reads is a step, then every step of the activation on the main
// thread, numbered on from 1 (a quit requested at each of them must leave no object half
// integrated).
//
// Threads: main thread, except SceneLoadStepHooks::objectRead (the loading thread).

#include <cstdint>

#include "Foundation/Callbacks/CallbackList.h"
#include "Foundation/Strings/String.h"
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

struct SceneLoadStepHooks
{
    // The load of the named scene is about to be queued, and was queued (main thread).
    void (*queueing)(const String& sceneName) = nullptr;
    void (*queued)(const String& sceneName) = nullptr;
    // The loading thread read one more object of the load; step counts from 1.
    void (*objectRead)(const String& sceneName, int32_t step) = nullptr;
    // A step of the activation (main thread); last is set on the step that ends the load, and
    // on the one that abandons it.
    void (*integrationStep)(const String& sceneName, int32_t step, bool last) = nullptr;
};
void SetSceneLoadStepHooks(const SceneLoadStepHooks* hooks);
const SceneLoadStepHooks* GetSceneLoadStepHooks();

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
