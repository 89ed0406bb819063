#pragma once
// The loading layer's start-up and clean-up: InitializeAssetsModule hands the scene manager
// the loading queue's operations (SceneLoadingQueue, see Runtime/SceneContent/Scenes/SceneLoading.h)
// and game-object creation the built-in resource lookup (BuiltinResourceLookup, see
// Runtime/SceneContent/GameObjects/GameObjectCreationServices.h);
// CleanupAssetsModule takes them back, stops the loading thread and destroys the queue.
//
// Threads: main thread, at start-up and shutdown.

namespace morix
{
void InitializeAssetsModule();
void CleanupAssetsModule();
} // namespace morix
