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
// objectList: the scene's loaded objects (its AwakeOrderQueue); the data its NavMeshSettings
// names, if any, is added (or shared with a scene that uses it already) under the scene's handle.
void OnNavMeshSceneLoaded(int32_t sceneHandle, void* objectList, int32_t /* the list's load number, not read */);
// markingState: the collection's marker; every loaded data asset stays.
void MarkNavMeshDataReachable(void* markingState);
// The source scene's registrations now carry the destination's handle.
void OnNavMeshScenesMerged(Scene* source, Scene* destination);
} // namespace morix
