#pragma once
// Unloading the objects of the loaded scenes when a scene is activated in single mode.
// Game objects that are persistent (loaded from asset files) or carry hide flag 4 (kept
// across scene loads) survive; everything else goes, root hierarchies first, then any
// game object still found. The scene manager then drops the unloaded scenes.
//
// Threads: main thread only.

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
// Lets the graphics device finish its pending jobs, destroys the scene objects, lets the
// scene manager unload its scenes, runs EngineCallbacks::sceneObjectsDestroyed and prints
// "UnloadTime: %f ms\n" (LogPrintf).
void UnloadAllSceneObjects();
// Every game object in the instance-ID map that is not persistent and lacks hide flag 4.
void CollectSceneGameObjects(dynamic_array<InstanceID>& output);
// The clean-up after a single-mode activation, in this order: EngineCallbacks::
// afterSceneLoadCleanup, the unused pooled temporary render textures freed, the device's
// cached render state forgotten, the log's table of messages written once cleared, a full
// managed collection, the renderable scene prepared for culling, the physics manager's
// awake with mode 0, the delayed calls of mode 16, and the current quality level re-applied.
// Steps of modules not in the build are skipped.
void CleanupAfterSceneLoad();
} // namespace morix
