#pragma once
// RaycastHit: the 48-byte hit record of the queries, laid out as scripts receive it. The
// collider is the native one; bindings replace it by the managed object.
//
// The conversions read the hit shape (its user data and, for meshes, the cooked mesh's
// triangle remap). A plain value, any thread; the conversions run where the query runs.

#include <cstdint>

#include "Foundation/Math/Vector3.h"

namespace physx
{
struct PxRaycastHit;
struct PxLocationHit;
} // namespace physx

namespace morix
{
class Collider;

struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t faceID = -1; // the mesh triangle of a mesh collider, -1 for other shapes
    float distance = 0.0f;
    float u = 0.0f, v = 0.0f;
    Collider* collider = nullptr;
};
static_assert(sizeof(RaycastHit) == 48, "scripts read the record with this layout");

// Collider, point, normal, distance and face ID from a ray's hit, and its barycentric u, v.
void RaycastHitFromRaycast(const physx::PxRaycastHit& source, RaycastHit& hit);
// The same for a sweep's or any located hit; u and v stay as the caller set them.
void RaycastHitFromLocationHit(const physx::PxLocationHit& source, RaycastHit& hit);
} // namespace morix
