#pragma once
// Sphere record of the intersection tests: centre then radius, so that it also reads as the
// packed four floats (x, y, z, r) of the four-plane tests. A plain value, any thread.

#include "Foundation/Math/Vector3.h"

namespace morix
{
struct Sphere
{
    Vector3f center;
    float radius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3f& inCenter, float inRadius) : center(inCenter), radius(inRadius) {}
};
static_assert(sizeof(Sphere) == 16, "Sphere is read as four packed floats");
} // namespace morix
