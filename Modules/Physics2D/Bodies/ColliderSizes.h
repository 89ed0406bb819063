#pragma once
// The size and edge-radius rules the shapes share.

#include <cmath>

#include "Foundation/Math/Vector2.h"

namespace morix
{
// A non-finite component resets the size to (1, 1); otherwise each component is at least
// the minimum.
inline Vector2f RepairColliderSize(const Vector2f& size, float minimum)
{
    if (!std::isfinite(size.x) || !std::isfinite(size.y))
        return Vector2f(1.0f, 1.0f);
    return Vector2f(std::fmax(size.x, minimum), std::fmax(size.y, minimum));
}

// Size setters ignore changes within 1e-5 (compared squared).
inline bool ColliderSizeChanged(const Vector2f& stored, const Vector2f& given)
{
    const float dx = given.x - stored.x;
    const float dy = given.y - stored.y;
    return dx * dx + dy * dy > 1e-5f * 1e-5f;
}
// A non-finite edge radius is 0; otherwise it is clamped to 0..1,000,000.
inline float ClampColliderEdgeRadius(float radius)
{
    if (!std::isfinite(radius) || !(radius > 0.0f))
        return 0.0f;
    return radius > 1000000.0f ? 1000000.0f : radius;
}
} // namespace morix
