#pragma once
// The navigation module's four scene hooks in the engine's lists (registered and removed by the
// navigation settings' class callbacks, without user data). Each reaches the navigation
// manager and does nothing when there is none: a list raised after the class clean-up (during
// shutdown) must not reach a destroyed manager.
//
// Threads: main thread (the scene manager and the unused-asset collection raise them); no locks.

#include <cstdint>

namespace morix
{
class Scene;

// The scene's registrations of navigation data go; an instance no other scene uses is removed.
void OnNavMeshSceneUnloading(int32_t sceneHandle);
// objectList: the scene's loaded objects (its AwakeOrderQueue). The settings are the first
// NavMeshSettings among them for the additive loads (1 and 5), else the level's (slot 27); the
// data they name, if any, is added (or shared with a scene that uses it already) under the
// scene's handle. A reference to an object of another class is refused with an error.
void OnNavMeshSceneLoaded(int32_t sceneHandle, void* objectList, int32_t loadMode);
// markingState: the collection's marker; every loaded data asset stays.
void MarkNavMeshDataReachable(void* markingState);
// The source scene's registrations now carry the destination's handle.
void OnNavMeshScenesMerged(Scene* source, Scene* destination);
} // namespace morix
