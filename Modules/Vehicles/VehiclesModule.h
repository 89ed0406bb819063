#pragma once
// The "Vehicles" module: WheelCollider (class 146) and the vehicle system behind the vehicles
// interface that the 3D physics module calls (start-up and shutdown of the vehicle library and
// of the per-scene system, the per-step update, sprung masses, wheels of a vehicle, dirty
// vehicles, forgotten colliders).
//
// RegisterVehiclesModule (from the player's module list) adds three callbacks: the interface is
// made at engine initialisation (before the classes initialise, so physics start-up finds it),
// the 30 internal calls of WheelCollider join the binding registration, and the interface goes
// at clean-up.
//
// Main thread.

namespace morix
{
void RegisterVehiclesModule();
void CreateVehiclesInterface();
void DestroyVehiclesInterface();
// The WheelCollider internal calls.
void RegisterVehiclesBindings();
} // namespace morix
