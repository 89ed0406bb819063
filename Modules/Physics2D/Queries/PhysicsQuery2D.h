#pragma once
// The 2D queries: ray and line casts, point, circle and box overlaps, the 3D ray against the 2D
// colliders and the distance between two colliders. Stateless: each call reads the solver world
// of the one Physics2DWorld through its broad phase and shapes and changes nothing in it (the
// prologue only brings pending transforms in while automatic synchronisation is on).
//
// The ray intersections may run on worker threads while automatic synchronisation is off: they
// read only, keep their temporaries on the calling thread's allocator and write only into the
// arrays handed in. The rest is main thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/Physics2D/Bodies/QueryFilter2D.h"
#include "Modules/Physics2D/Bodies/QueryHits2D.h"

namespace morix
{
class Collider2D;
class b2Body;

class PhysicsQuery2D
{
public:
    // An infinite distance runs this far; each delivered fraction is then multiplied by it, so
    // that fraction equals distance.
    static constexpr float kInfiniteCastDistance = 100000.0f;

    static size_t Raycast(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore,
                          bool forceStartInside, RaycastHit2D* hits, size_t capacity, float distance);
    static size_t RaycastAll(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore,
                             bool forceStartInside, dynamic_array<RaycastHit2D>& hits, float distance);
    static size_t Linecast(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, const Collider2D* ignore,
                           bool forceStartInside, RaycastHit2D* hits, size_t capacity);
    static size_t LinecastAll(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, const Collider2D* ignore,
                              bool forceStartInside, dynamic_array<RaycastHit2D>& hits);

    // Overlaps: each collider at most once, ordered by the world z of its transform; the single
    // forms answer the first or null. The lists are appended to.
    static Collider2D* OverlapPoint(const Vector2f& point, const QueryFilter2D& filter);
    static size_t OverlapPointAll(const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignore,
                                  dynamic_array<Collider2D*>& colliders);
    static Collider2D* OverlapCircle(const Vector2f& centre, float radius, const QueryFilter2D& filter);
    static size_t OverlapCircleAll(const Vector2f& centre, float radius, const QueryFilter2D& filter,
                                   dynamic_array<Collider2D*>& colliders);
    static Collider2D* OverlapBox(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter);
    static size_t OverlapBoxAll(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter,
                                dynamic_array<Collider2D*>& colliders);

    // Capsule overlaps and casts: direction 0 vertical (core along local y), 1 horizontal.
    static Collider2D* OverlapCapsule(const Vector2f& centre, const Vector2f& size, int32_t capsuleDirection, float angle,
                                      const QueryFilter2D& filter);
    static size_t OverlapCapsuleAll(const Vector2f& centre, const Vector2f& size, int32_t capsuleDirection, float angle,
                                    const QueryFilter2D& filter, dynamic_array<Collider2D*>& colliders);

    // Shape casts: the shape swept from the origin along the direction, the first time of
    // impact with each collider (centroid: the shape's position then), sorted by fraction and
    // cut to the capacity. A circle radius or a box or capsule side of 1e-4 or less answers 0.
    static size_t CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, const QueryFilter2D& filter,
                             const Collider2D* ignore, bool ignoreSameBody, RaycastHit2D* hits, size_t capacity, float distance);
    static size_t CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, const QueryFilter2D& filter,
                                const Collider2D* ignore, bool ignoreSameBody, dynamic_array<RaycastHit2D>& hits, float distance);
    static size_t BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, const QueryFilter2D& filter,
                          const Collider2D* ignore, bool ignoreSameBody, RaycastHit2D* hits, size_t capacity, float distance);
    static size_t BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
                             const QueryFilter2D& filter, const Collider2D* ignore, bool ignoreSameBody, dynamic_array<RaycastHit2D>& hits,
                             float distance);
    static size_t CapsuleCast(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                              const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore, bool ignoreSameBody,
                              RaycastHit2D* hits, size_t capacity, float distance);
    static size_t CapsuleCastAll(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                                 const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore, bool ignoreSameBody,
                                 dynamic_array<RaycastHit2D>& hits, float distance);

    // Every shape of the collider swept from its body's pose along the direction (the collider
    // itself never hit; with ignoreSameBody nothing on its body either); per hit collider the
    // nearest hit, sorted by fraction. The All form appends; both answer the number delivered.
    static size_t ColliderCastAll(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSameBody,
                                  dynamic_array<RaycastHit2D>& hits, float distance);
    static size_t ColliderCast(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSameBody,
                               RaycastHit2D* hits, size_t capacity, float distance);
    // The colliders overlapping any shape of the collider, never itself nor any collider on
    // the given body's solver body (none without one); appended, ordered by depth.
    static size_t OverlapCollider(const Collider2D& collider, const b2Body* ignoreBody, const QueryFilter2D& filter,
                                  dynamic_array<Collider2D*>& colliders);

    // The 3D ray against the 2D colliders between the depths of its start and its end, hits in
    // the order the ray meets their depths; a ray parallel to the plane meets nothing.
    static size_t GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, const Collider2D* ignore,
                                        dynamic_array<RaycastHit2D>& hits, float distance);
    static size_t GetRayIntersection(const Vector3f& origin, const Vector3f& direction, int32_t layerMask, const Collider2D* ignore,
                                     RaycastHit2D* hits, size_t capacity, float distance);

    // Invalid (isValid 0, distance 0) for a missing collider or one without fixtures.
    static ColliderDistanceResult ColliderDistance(const Collider2D* a, const Collider2D* b);
};

// The colliders and rigidbodies, below the queries, reach them and the contact map's touching
// tests through the record this installs (Collider2DQueryHooks.h).
void InstallPhysicsQuery2DColliderHooks();
} // namespace morix
