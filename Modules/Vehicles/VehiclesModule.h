#pragma once
// The "Vehicles" module: WheelCollider (class 146) and the vehicle system behind the vehicles
// interface that the 3D physics module calls (start-up and shutdown of the vehicle library and
// of the per-scene system, the per-step update, sprung masses, wheels of a vehicle, dirty
// vehicles, forgotten colliders).
//
// RegisterVehiclesModule (from the player's module list) adds three callbacks: the interface is
// made at engine initialisation, which in the player comes after the classes initialised and
// physics started, so an interface made after physics started starts the vehicle library and
// the current scene's vehicle system itself (physics start-up does both when the interface was
// there first); the 30 internal calls of WheelCollider join the binding registration; the
// interface goes at clean-up (after physics stopped with it).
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
