#pragma once
// The physics query interface other subsystems reach through GetPhysicsQueryInterface
// (particle collision and trigger tests, cameras' script ray test, flare occlusion): particles
// and rays against the current PhysicsManager's scene, and the game object behind a hit. Created when PhysX starts, removed when it stops.
//
// Main thread, except where the record says otherwise.

namespace morix
{
struct PhysicsModuleInterface;
struct PhysicsQueryModuleInterface;

void CreatePhysicsQueryInterface();
void DestroyPhysicsQueryInterface();
// The physics module interface's box overlap with a callback (slot 0).
void InstallQueryInterfaceSlots(PhysicsModuleInterface& physics);
} // namespace morix
