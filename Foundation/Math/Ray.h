#pragma once
// Ray record: origin then direction. The direction need not be of unit length unless the
// test using it says so. A plain value, any thread.

#include "Foundation/Math/Vector3.h"

namespace morix
{
struct Ray
{
    Vector3f origin;
    Vector3f direction;

    constexpr Ray() = default;
    constexpr Ray(const Vector3f& inOrigin, const Vector3f& inDirection) : origin(inOrigin), direction(inDirection) {}

    Vector3f GetPoint(float distance) const { return origin + direction * distance; }
};
} // namespace morix
