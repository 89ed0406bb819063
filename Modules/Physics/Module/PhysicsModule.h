#pragma once
// The "Physics" module: its registration, the process-wide physics engine objects and the
// module interface other subsystems reach it through.
//
// RegisterPhysicsModule (from the player's module list) adds the module's three callbacks: the
// binding registration, CreatePhysicsInterface at engine initialisation (before the classes
// initialise, so the interface exists even when PhysX fails to start) and
// DestroyPhysicsInterface at clean-up. The module's classes join the class registration with
// module name "Physics" (ClassRegistrationEntry.h).
//
// StartPhysX and StopPhysX are the physics manager's class initialise and clean-up callbacks:
// PhysX lives between them, on the engine's allocator, log and job workers (PhysXCallbacks.h).
// PhysX counts as available exactly when GetPhysicsSDK() is not null.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/IntHashMap.h"
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace morix
{
struct PhysicsModuleInterface;

void RegisterPhysicsModule();
void CreatePhysicsInterface();
void DestroyPhysicsInterface();
// The module's internal calls; none is registered yet.
void RegisterPhysicsBindings();

void StartPhysX();
void StopPhysX();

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
} // namespace morix
