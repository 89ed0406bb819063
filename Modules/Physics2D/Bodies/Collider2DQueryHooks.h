#pragma once
// What a collider and a rigidbody ask of the queries, which sit above them: the touching tests
// of the world's contact map and the casts, overlaps and distances of the 2D queries, through
// the record the queries install (InstallPhysicsQuery2DColliderHooks, from the module's class
// list). The calls in collider_queries answer as an empty world does while the record is
// missing: nothing touches, nothing is hit, and a distance is invalid.
//
// Main thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Modules/Physics2D/Bodies/QueryHits2D.h"

namespace morix
{
class b2Body;
class Collider2D;
struct QueryFilter2D;

struct Collider2DQueryHooks
{
    // The contact map's tests (false without a world).
    bool (*isTouching)(const Collider2D* a, const Collider2D* b) = nullptr;
    bool (*isTouchingFiltered)(const Collider2D* a, const Collider2D* b, const QueryFilter2D& filter) = nullptr;
    bool (*isTouchingAny)(const Collider2D* collider, const QueryFilter2D& filter) = nullptr;
    bool (*isTouchingLayers)(const Collider2D* collider, uint32_t layerMask) = nullptr;
    // The queries of PhysicsQuery2D of these names.
    size_t (*raycast)(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore,
                      bool forceStartInside, RaycastHit2D* hits, size_t capacity, float distance) = nullptr;
    size_t (*colliderCast)(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSameBody,
                           RaycastHit2D* hits, size_t capacity, float distance) = nullptr;
    size_t (*colliderCastAll)(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSameBody,
                              dynamic_array<RaycastHit2D>& hits, float distance) = nullptr;
    size_t (*overlapCollider)(const Collider2D& collider, const b2Body* ignoreBody, const QueryFilter2D& filter,
                              dynamic_array<Collider2D*>& colliders) = nullptr;
    ColliderDistanceResult (*colliderDistance)(const Collider2D* a, const Collider2D* b) = nullptr;
};
void SetCollider2DQueryHooks(const Collider2DQueryHooks* hooks);
const Collider2DQueryHooks* GetCollider2DQueryHooks();

namespace collider_queries
{
bool IsTouching(const Collider2D* a, const Collider2D* b);
bool IsTouchingFiltered(const Collider2D* a, const Collider2D* b, const QueryFilter2D& filter);
bool IsTouchingAny(const Collider2D* collider, const QueryFilter2D& filter);
bool IsTouchingLayers(const Collider2D* collider, uint32_t layerMask);
size_t Raycast(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore,
               bool forceStartInside, RaycastHit2D* hits, size_t capacity, float distance);
size_t ColliderCast(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSameBody,
                    RaycastHit2D* hits, size_t capacity, float distance);
size_t ColliderCastAll(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSameBody,
                       dynamic_array<RaycastHit2D>& hits, float distance);
size_t OverlapCollider(const Collider2D& collider, const b2Body* ignoreBody, const QueryFilter2D& filter,
                       dynamic_array<Collider2D*>& colliders);
ColliderDistanceResult ColliderDistance(const Collider2D* a, const Collider2D* b);
} // namespace collider_queries
} // namespace morix
