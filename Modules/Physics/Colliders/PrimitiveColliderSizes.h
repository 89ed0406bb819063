#pragma once
// The sizes the primitive colliders give PhysX from a world scale (already multiplied by any
// scale multiplier) and their own fields. Shared with the terrain's tree colliders, the cloth
// and the queries. None of them hands PhysX a zero, negative or NaN size.
//
// Pure functions, any thread.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
constexpr float kMinColliderSize = 1e-5f;
constexpr float kMinBoxHalfExtent = 1.1920929e-7f;

// max(1e-5, |max(|sx|, |sy|, |sz|) × radius|).
float ComputeSphereRadius(const Vector3f& scale, float radius);
// |s × size × 0.5| per axis, each at least 2^-23. negative is set when a component was
// negative or NaN before the absolute value was taken.
Vector3f ComputeBoxHalfExtents(const Vector3f& scale, const Vector3f& size, bool& negative);

// A direction outside 0..2 counts as X, for the axis and for the sizes.
int32_t CapsuleAxisIndex(int32_t direction);
// radius = max(1e-5, max of the two cross-axis scales × radius); height = max(1e-5,
// max(1e-5, |height × s[axis]|) − 2 × the unfloored radius), the full height (PhysX gets half).
void ComputeCapsuleRadiusAndHeight(const Vector3f& scale, float radius, float height, int32_t direction, float& outRadius,
                                   float& outHeight);
// The rotation that turns the PhysX capsule axis (X) onto the chosen axis.
Quaternionf CapsuleDirectionRotation(int32_t direction);
} // namespace morix
