/*
 * Lets a body call collider code without depending on the collider class, through a record of
 * function pointers kept in one slot. Each helper reads the slot on every call and tests both the
 * record and the one entry it uses, so a partly filled record is allowed.
 */
#include "Modules/Physics/Bodies/RigidbodyColliderHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
// Holds a pointer rather than a copy, so the installed record must outlive its time in the slot.
UpCallSlot<const RigidbodyColliderHooks*> s_ColliderHooks;
} // namespace

void SetRigidbodyColliderHooks(const RigidbodyColliderHooks* hooks) { s_ColliderHooks.Set(hooks); }
const RigidbodyColliderHooks* GetRigidbodyColliderHooks() { return s_ColliderHooks.Get(); }

Collider* ColliderFromComponent(Component& component)
{
    // Null means either that no hook is installed or whatever the hook itself answers, so callers
    // must test the result.
    const RigidbodyColliderHooks* hooks = s_ColliderHooks.Get();
    return hooks != nullptr && hooks->fromComponent != nullptr ? hooks->fromComponent(component) : nullptr;
}

void CleanupCollider(Collider& collider)
{
    if (const RigidbodyColliderHooks* hooks = s_ColliderHooks.Get(); hooks != nullptr && hooks->cleanup != nullptr)
        hooks->cleanup(collider);
}

void CreateColliderIfActiveAndEnabled(Collider& collider, const Rigidbody* ignoredRigidbody)
{
    if (const RigidbodyColliderHooks* hooks = s_ColliderHooks.Get(); hooks != nullptr && hooks->createIfActiveAndEnabled != nullptr)
        hooks->createIfActiveAndEnabled(collider, ignoredRigidbody);
}

void SetColliderCollisionDetectionMode(Collider& collider, CollisionDetectionMode mode)
{
    if (const RigidbodyColliderHooks* hooks = s_ColliderHooks.Get(); hooks != nullptr && hooks->setCollisionDetectionMode != nullptr)
        hooks->setCollisionDetectionMode(collider, mode);
}

void SetColliderCollisionsDisabled(Collider& collider, bool disabled)
{
    if (const RigidbodyColliderHooks* hooks = s_ColliderHooks.Get(); hooks != nullptr && hooks->setCollisionsDisabled != nullptr)
        hooks->setCollisionsDisabled(collider, disabled);
}

bool MaskHasTriggerStay(uint32_t mask)
{
    const RigidbodyColliderHooks* hooks = s_ColliderHooks.Get();
    // The short-circuit order matters: the entry is read only once the record is known to exist.
    return hooks != nullptr && hooks->maskHasTriggerStay != nullptr && hooks->maskHasTriggerStay(mask);
}
} // namespace morix
