#pragma once
// The script side's hooks for scene notifications. The scripting runtime fills the record at
// start-up (its members call the managed static methods "Internal_SceneLoaded",
// "Internal_SceneUnloaded" and "Internal_ActiveSceneChanged" of
// MorixEngine.SceneManagement.SceneManager, logging any managed exception); until then, or
// for a null member, the notification goes nowhere. Scenes travel as their handles, 0 for
// no scene.
//
// Threads: main thread only.

#include <cstdint>

namespace morix
{
enum class SceneLoadMode : int32_t;

struct SceneScriptNotifications
{
    // The managed side receives the load mode as its number.
    void (*sceneLoaded)(int32_t sceneHandle, SceneLoadMode loadMode) = nullptr;
    void (*sceneUnloaded)(int32_t sceneHandle) = nullptr;
    void (*activeSceneChanged)(int32_t previousSceneHandle, int32_t newSceneHandle) = nullptr;
    // The methods marked to run after the first scene loads; the scene integration calls it at
    // its end, once the scene's state is loaded, for the first scene that start-up loads only.
    void (*runLoadMethodsAfterSceneLoad)() = nullptr;
};

// The record must outlive its use; null clears it.
void SetSceneScriptNotifications(const SceneScriptNotifications* notifications);
const SceneScriptNotifications* GetSceneScriptNotifications();
} // namespace morix
