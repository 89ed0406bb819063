#pragma once
// Unloading the objects of the loaded scenes when a scene is activated in single mode.
// Game objects that are persistent (loaded from asset files) or carry hide flag 4 (kept
// across scene loads) survive; everything else goes, root hierarchies first, then any
// game object still found. The scene manager then drops the unloaded scenes.
//
// Threads: main thread only.

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
// Destroys the scene objects, lets the scene manager unload its scenes and logs
// "UnloadTime: %f ms\n".
void UnloadAllSceneObjects();
// Every game object in the instance-ID map that is not persistent and lacks hide flag 4.
void CollectSceneGameObjects(dynamic_array<InstanceID>& output);
// The clean-up after a single-mode activation.
void CleanupAfterSceneLoad();
} // namespace morix
