/*
 * Forwards calls from bodies and colliders to whatever world implementation has installed its
 * table of function pointers. Each wrapper looks its hook up through HookOf at call time, so a
 * newly installed table applies from the next call. With no table or no such hook, a query returns
 * null and a notification does nothing. This lets the callers run without a world, provided they
 * test the query results.
 */
#include "Modules/Physics2D/Bodies/Physics2DWorldHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
// Holds a pointer to the table, not a copy, so the table must outlive its time in the slot.
UpCallSlot<const Physics2DWorldHooks*> s_WorldHooks;

// The installed member, or null while the record or that member is missing.
template<class Member>
Member HookOf(Member Physics2DWorldHooks::*member)
{
    // Read once into a local, so the test and the member access use the same table.
    const Physics2DWorldHooks* hooks = s_WorldHooks.Get();
    return hooks != nullptr ? hooks->*member : nullptr;
}
} // namespace

void SetPhysics2DWorldHooks(const Physics2DWorldHooks* hooks) { s_WorldHooks.Set(hooks); }

const Physics2DWorldHooks* GetPhysics2DWorldHooks() { return s_WorldHooks.Get(); }

namespace physics2d_world
{
// Callers must be ready for null: EdgeCollider2D::PrepareShapes, for one, then builds no shape.
b2World* SolverWorld()
{
    auto hook = HookOf(&Physics2DWorldHooks::solverWorld);
    return hook != nullptr ? hook() : nullptr;
}

b2Body* GroundBody()
{
    auto hook = HookOf(&Physics2DWorldHooks::groundBody);
    return hook != nullptr ? hook() : nullptr;
}

// Null means that no map is available, which is not the same as an empty map.
const ContactMap* Contacts()
{
    auto hook = HookOf(&Physics2DWorldHooks::contactMap);
    return hook != nullptr ? hook() : nullptr;
}

// As with the notifications below, the caller gets no sign of whether a hook ran.
void SyncTransformsIfAuto()
{
    if (auto hook = HookOf(&Physics2DWorldHooks::syncTransformsIfAuto))
        hook();
}

void AddRigidbody(Rigidbody2D& rigidbody)
{
    if (auto hook = HookOf(&Physics2DWorldHooks::addRigidbody))
        hook(rigidbody);
}

void RemoveRigidbody(Rigidbody2D& rigidbody)
{
    if (auto hook = HookOf(&Physics2DWorldHooks::removeRigidbody))
        hook(rigidbody);
}

void AddRigidbodyTransformInterest(Rigidbody2D& rigidbody)
{
    if (auto hook = HookOf(&Physics2DWorldHooks::addRigidbodyTransformInterest))
        hook(rigidbody);
}

void RemoveRigidbodyTransformInterest(Rigidbody2D& rigidbody)
{
    if (auto hook = HookOf(&Physics2DWorldHooks::removeRigidbodyTransformInterest))
        hook(rigidbody);
}

void AddColliderGameObject(Collider2D& collider)
{
    if (auto hook = HookOf(&Physics2DWorldHooks::addColliderGameObject))
        hook(collider);
}

void RemoveColliderGameObject(Collider2D& collider)
{
    if (auto hook = HookOf(&Physics2DWorldHooks::removeColliderGameObject))
        hook(collider);
}

void RemoveIgnoredPairs(const Collider2D& collider)
{
    if (auto hook = HookOf(&Physics2DWorldHooks::removeIgnoredPairs))
        hook(collider);
}

void BeginContactsRebuild(const Collider2D& collider)
{
    if (auto hook = HookOf(&Physics2DWorldHooks::beginContactsRebuild))
        hook(collider);
}

void RemoveContacts(const Collider2D& collider)
{
    if (auto hook = HookOf(&Physics2DWorldHooks::removeContacts))
        hook(collider);
}

// Takes a pointer where its neighbours take references, so null can be passed; it goes to the hook
// unchanged, as does the send flag.
void FlushContacts(const Collider2D* collider, bool send)
{
    if (auto hook = HookOf(&Physics2DWorldHooks::flushContacts))
        hook(collider, send);
}
} // namespace physics2d_world
} // namespace morix
