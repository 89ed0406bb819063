#pragma once
// The answers of the 2D queries, laid out as their managed records: the hit of a ray, line or
// shape cast and the distance between two colliders. Plain records, below the queries that
// fill them, so that the colliders' and rigidbodies' own queries hand them on.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Vector2.h"

namespace morix
{
class Collider2D;

// One hit (40 bytes, the managed hit's layout); collider is the native collider until the
// scripting side converts it.
struct RaycastHit2D
{
    // Ray and line casts: the hit point.
    Vector2f centroid;
    Vector2f point;
    // Of the hit collider's surface, back towards the query.
    Vector2f normal;
    float distance = 0.0f;
    float fraction = 0.0f;
    Collider2D* collider = nullptr;
};
static_assert(sizeof(RaycastHit2D) == 40 && offsetof(RaycastHit2D, collider) == 32);

// The distance between two colliders (32 bytes, the managed record's layout).
struct ColliderDistanceResult
{
    Vector2f pointA;
    Vector2f pointB;
    // From pointB toward pointA.
    Vector2f normal;
    // Negative when the colliders overlap.
    float distance = 0.0f;
    int32_t isValid = 0;
};
static_assert(sizeof(ColliderDistanceResult) == 32);
} // namespace morix
