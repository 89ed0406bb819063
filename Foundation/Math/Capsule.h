#pragma once
// Capsule record: the segment from start to end swept by a radius. A plain value, any thread.

#include "Foundation/Math/Vector3.h"

namespace morix
{
struct Capsule
{
    Vector3f start;
    Vector3f end;
    float radius = 0.0f;

    constexpr Capsule() = default;
    constexpr Capsule(const Vector3f& inStart, const Vector3f& inEnd, float inRadius) : start(inStart), end(inEnd), radius(inRadius) {}
};
} // namespace morix
