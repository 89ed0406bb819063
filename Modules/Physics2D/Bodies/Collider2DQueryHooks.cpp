/*
 * Forwards the touch, cast, overlap and distance calls of colliders and rigidbodies through a
 * table of function pointers that is installed at run time. SetCollider2DQueryHooks puts the table
 * in one shared slot; each call in collider_queries then fetches its own member through HookOf and
 * passes its arguments on unchanged. The slot is read anew on each call, so a table set later
 * takes effect at the next call. A table may be filled in part, because each member is tested for
 * null on its own.
 */
#include "Modules/Physics2D/Bodies/Collider2DQueryHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
// Holds a pointer and not a copy of the record, so the installed record must outlive its use here.
UpCallSlot<const Collider2DQueryHooks*> s_QueryHooks;

// The installed member, or null while the record or that member is missing.
template<class Member>
Member HookOf(Member Collider2DQueryHooks::*member)
{
    // Read into a local once, so the null test and the member access see the same record.
    const Collider2DQueryHooks* hooks = s_QueryHooks.Get();
    return hooks != nullptr ? hooks->*member : nullptr;
}
} // namespace

void SetCollider2DQueryHooks(const Collider2DQueryHooks* hooks) { s_QueryHooks.Set(hooks); }

const Collider2DQueryHooks* GetCollider2DQueryHooks() { return s_QueryHooks.Get(); }

namespace collider_queries
{
bool IsTouching(const Collider2D* a, const Collider2D* b)
{
    auto hook = HookOf(&Collider2DQueryHooks::isTouching);
    return hook != nullptr && hook(a, b);
}

bool IsTouchingFiltered(const Collider2D* a, const Collider2D* b, const QueryFilter2D& filter)
{
    auto hook = HookOf(&Collider2DQueryHooks::isTouchingFiltered);
    return hook != nullptr && hook(a, b, filter);
}

bool IsTouchingAny(const Collider2D* collider, const QueryFilter2D& filter)
{
    auto hook = HookOf(&Collider2DQueryHooks::isTouchingAny);
    return hook != nullptr && hook(collider, filter);
}

bool IsTouchingLayers(const Collider2D* collider, uint32_t layerMask)
{
    auto hook = HookOf(&Collider2DQueryHooks::isTouchingLayers);
    return hook != nullptr && hook(collider, layerMask);
}

size_t Raycast(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore,
               bool forceStartInside, RaycastHit2D* hits, size_t capacity, float distance)
{
    // Without a hook the 0 tells the caller to read nothing from hits, which is left unwritten.
    auto hook = HookOf(&Collider2DQueryHooks::raycast);
    return hook != nullptr ? hook(origin, direction, filter, ignore, forceStartInside, hits, capacity, distance) : 0;
}

size_t ColliderCast(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSameBody,
                    RaycastHit2D* hits, size_t capacity, float distance)
{
    auto hook = HookOf(&Collider2DQueryHooks::colliderCast);
    return hook != nullptr ? hook(collider, direction, filter, ignoreSameBody, hits, capacity, distance) : 0;
}

size_t ColliderCastAll(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSameBody,
                       dynamic_array<RaycastHit2D>& hits, float distance)
{
    // Without a hook the array keeps whatever it held, so go by the returned count and not by its
    // size.
    auto hook = HookOf(&Collider2DQueryHooks::colliderCastAll);
    return hook != nullptr ? hook(collider, direction, filter, ignoreSameBody, hits, distance) : 0;
}

size_t OverlapCollider(const Collider2D& collider, const b2Body* ignoreBody, const QueryFilter2D& filter,
                       dynamic_array<Collider2D*>& colliders)
{
    auto hook = HookOf(&Collider2DQueryHooks::overlapCollider);
    return hook != nullptr ? hook(collider, ignoreBody, filter, colliders) : 0;
}

ColliderDistanceResult ColliderDistance(const Collider2D* a, const Collider2D* b)
{
    auto hook = HookOf(&Collider2DQueryHooks::colliderDistance);
    return hook != nullptr ? hook(a, b) : ColliderDistanceResult();
}
} // namespace collider_queries
} // namespace morix
