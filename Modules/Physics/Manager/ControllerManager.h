#pragma once
// The one controller manager of the physics scene, under which every CharacterController makes
// its capsule controller. Made with the scene at start-up, released before the scene at
// shut-down, and made again for a replaced scene (released before the old scene goes, so that
// releasing its controllers never touches a scene already gone). Main thread.

#include "PlatformLayers/PhysicsEngine/Controllers/PhysicsEngineControllers.h"

namespace morix
{
// Nothing without a scene or when one exists; the overlap recovery setting last given is kept.
void CreateControllerManager();
// Releases the manager and, with it, the engine controllers of every CharacterController (they
// must have cleaned up first: the physics shut-down order).
void ReleaseControllerManager();
void RecreateControllerManager();
physx::PxControllerManager* GetControllerManager();
} // namespace morix
