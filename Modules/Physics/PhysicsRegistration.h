#pragma once
// The "Physics" module's registration, on top of its floors.
//
// RegisterPhysicsModule (from the player's module list) adds the module's three callbacks: the
// binding registration, CreatePhysicsInterface at engine initialisation (before the classes
// initialise, so the interface exists even when PhysX fails to start) and
// DestroyPhysicsInterface at clean-up. The module's classes join the class registration with
// module name "Physics" (ClassRegistrationEntry.h).
//
// StartPhysX and StopPhysX are the physics manager's class initialise and clean-up callbacks
// (its class is registered here, with them): PhysX lives between them, its objects kept by
// Module/PhysicsModule.h.
//
// Main thread.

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

// Class 55, module "Physics". Main thread, before type indices are assigned.
void RegisterClass_PhysicsManager();
} // namespace morix
