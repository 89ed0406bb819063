#pragma once
// What a body asks of the colliders on its actor, which stand above it: the record the
// collider class installs at its class initialisation (and removes at its clean-up). Without
// it a body has no colliders to tell: the helpers below do nothing.
//
// Main thread.

#include <cstdint>

#include "Modules/Physics/Records/CollisionDetectionMode.h"

namespace morix
{
class Collider;
class Component;
class Rigidbody;

struct RigidbodyColliderHooks
{
    // A component that is a collider (a vehicle's wheel, say) as the collider.
    Collider* (*fromComponent)(Component& component) = nullptr;
    // The collider's shape is removed (the actor is about to go).
    void (*cleanup)(Collider& collider) = nullptr;
    // The collider makes its shape again when it is active and enabled, on the body it finds
    // that is not the ignored one.
    void (*createIfActiveAndEnabled)(Collider& collider, const Rigidbody* ignoredRigidbody) = nullptr;
    // The body's mode and collision switch carried onto the collider's shape.
    void (*setCollisionDetectionMode)(Collider& collider, CollisionDetectionMode mode) = nullptr;
    void (*setCollisionsDisabled)(Collider& collider, bool disabled) = nullptr;
    // True when a game object's supported messages hold the trigger-stay message, which the
    // colliders define.
    bool (*maskHasTriggerStay)(uint32_t mask) = nullptr;
};
void SetRigidbodyColliderHooks(const RigidbodyColliderHooks* hooks);
const RigidbodyColliderHooks* GetRigidbodyColliderHooks();

// Null without the record.
Collider* ColliderFromComponent(Component& component);
void CleanupCollider(Collider& collider);
void CreateColliderIfActiveAndEnabled(Collider& collider, const Rigidbody* ignoredRigidbody);
void SetColliderCollisionDetectionMode(Collider& collider, CollisionDetectionMode mode);
void SetColliderCollisionsDisabled(Collider& collider, bool disabled);
// False without the record.
bool MaskHasTriggerStay(uint32_t mask);
} // namespace morix
