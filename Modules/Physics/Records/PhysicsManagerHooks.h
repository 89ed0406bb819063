#pragma once
// What the bodies and the colliders ask of the physics manager and of its step, which stand
// above them: two records the manager's class initialisation installs (PhysX's start) and its
// clean-up removes. Without the manager's record there is no loaded manager: the settings are
// not there, nothing syncs and a sweep finds nothing. Without the step's record no trigger
// pair is dropped or refreshed. The helpers below answer so too.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"

namespace physx
{
class PxRigidDynamic;
}

namespace morix
{
class Collider;
class Rigidbody;
struct RaycastHit;

// The layers of the layer collision matrix.
constexpr int kPhysicsLayerCount = 32;

// The loaded manager's settings the components read.
struct PhysicsManagerSettings
{
    Vector3f gravity = Vector3f(0.0f, 0.0f, 0.0f);
    float sleepThreshold = 0.0f;
    float defaultContactOffset = 0.0f;
    int32_t defaultSolverIterations = 0;
    int32_t defaultSolverVelocityIterations = 0;
    bool autoSyncTransforms = false;
    bool queriesHitBackfaces = false;
    // The layer matrix (entry i bit j set: layers i and j collide), the manager's own.
    const dynamic_array<uint32_t>* layerCollisionMatrix = nullptr;
};

struct PhysicsManagerHooks
{
    // Fills the settings of the loaded manager; false (out untouched) without one.
    bool (*settings)(PhysicsManagerSettings& out) = nullptr;
    // The manager pushes every pending transform change into the scene.
    void (*syncTransforms)() = nullptr;
    // The loaded manager's auto-sync setting alone (false without one), and its push of every
    // pending transform change when it is on: asked on every pose read and collider query,
    // where filling the whole settings cost a fifth of a pose read.
    bool (*autoSyncTransforms)() = nullptr;
    void (*syncTransformsIfAutoSync)() = nullptr;
    // A body's sweeps through the manager's scene queries (false, or null, without a manager).
    bool (*sweepRigidbody)(physx::PxRigidDynamic* actor, const Vector3f& direction, RaycastHit& hit, int32_t mask, PhysicsTriggerOption qti,
                           float maxDistance) = nullptr;
    const dynamic_array<RaycastHit>* (*sweepRigidbodyAll)(physx::PxRigidDynamic* actor, const Vector3f& direction, int32_t mask,
                                                          PhysicsTriggerOption qti, float maxDistance) = nullptr;
};
void SetPhysicsManagerHooks(const PhysicsManagerHooks* hooks);
const PhysicsManagerHooks* GetPhysicsManagerHooks();

// The live trigger overlaps the step keeps.
struct PhysicsTriggerPairHooks
{
    // Flags as removed every pair naming the collider, or a collider attached to the body.
    void (*dropPairsOfCollider)(const Collider& collider) = nullptr;
    void (*dropPairsOfRigidbody)(const Rigidbody& body) = nullptr;
    // Copies the live plain pairs that involve the collider (or the body) into the stay map.
    void (*refreshStayOfCollider)(const Collider& collider) = nullptr;
    void (*refreshStayOfRigidbody)(const Rigidbody& body) = nullptr;
};
void SetPhysicsTriggerPairHooks(const PhysicsTriggerPairHooks* hooks);
const PhysicsTriggerPairHooks* GetPhysicsTriggerPairHooks();

// The settings of the loaded manager; false without the record or without a manager.
bool GetPhysicsManagerSettings(PhysicsManagerSettings& out);
// Whether a loaded manager syncs automatically (from its settings when the record has no
// auto-sync member); false without the record or without a manager.
bool GetPhysicsAutoSyncTransforms();
// With a loaded manager that syncs automatically: its push of every pending transform change.
void SyncPhysicsTransformsIfAutoSync();
} // namespace morix
