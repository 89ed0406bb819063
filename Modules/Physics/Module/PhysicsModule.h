#pragma once
// The process-wide physics engine objects of the "Physics" module and their accessors: the
// foundation, the SDK, the cooking object, the one scene and the SDK's first material, with
// the colliders' transform interest. The module's registration (PhysicsRegistration.h, at the
// module's root) creates and releases them in StartPhysX and StopPhysX, on the engine's
// allocator, log and job workers (PhysXCallbacks.h); everything else only reads them here.
// PhysX counts as available exactly when GetPhysicsSDK() is not null.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/IntHashMap.h"
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace morix
{
// Each null when absent.
physx::PxFoundation* GetPhysicsFoundation();
physx::PxPhysics* GetPhysicsSDK();
physx::PxCooking* GetPhysicsCooking();
physx::PxScene* GetPhysicsScene();
// The SDK's first material, used by shapes without a material of their own.
physx::PxMaterial* GetBuiltinPhysicsMaterial();
// True from the end of StartPhysX to the beginning of StopPhysX.
bool IsPhysicsStarted();
// How many registered colliders use each game object's transform (by instance ID); null
// outside StartPhysX .. StopPhysX.
using PhysicsInterestMap = IntHashMap<int32_t, int32_t>;
PhysicsInterestMap* GetPhysicsTransformInterestMap();

// For the scene set-up, which creates and replaces the scene and the built-in material.
void SetPhysicsScene(physx::PxScene* scene);
void SetBuiltinPhysicsMaterial(physx::PxMaterial* material);

// For StartPhysX and StopPhysX, which create and release the rest.
void SetPhysicsFoundation(physx::PxFoundation* foundation);
void SetPhysicsSDK(physx::PxPhysics* sdk);
void SetPhysicsCooking(physx::PxCooking* cooking);
void SetPhysicsStarted(bool started);
void SetPhysicsTransformInterestMap(PhysicsInterestMap* map);
} // namespace morix
