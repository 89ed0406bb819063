#pragma once
// RaycastHit: the 48-byte hit record of the queries, laid out as scripts receive it. The
// collider is the native one; bindings replace it by the managed object.
//
// A plain value, any thread.

#include <cstdint>

#include "Runtime/Foundation/Math/Vector3.h"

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
} // namespace morix
