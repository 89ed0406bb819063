/*
 * Floors the sizes that PhysX receives, so that a zero or NaN field still gives a usable
 * primitive. Each function works only on its arguments, and lengths pass through AtLeast as the
 * last step. The capsule functions treat an unknown direction as X, so size and rotation agree.
 */
#include "Modules/Physics/Colliders/PrimitiveColliderSizes.h"

#include <cmath>

namespace morix
{
namespace
{
// NaN fails the comparison and takes the floor as well.
float AtLeast(float value, float floor) { return value >= floor ? value : floor; }

float AxisOf(const Vector3f& v, int32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
} // namespace

float ComputeSphereRadius(const Vector3f& scale, float radius)
{
    const float largest = std::fmax(std::fabs(scale.x), std::fmax(std::fabs(scale.y), std::fabs(scale.z)));
    return AtLeast(std::fabs(largest * radius), kMinColliderSize);
}

Vector3f ComputeBoxHalfExtents(const Vector3f& scale, const Vector3f& size, bool& negative)
{
    const Vector3f raw(scale.x * size.x * 0.5f, scale.y * size.y * 0.5f, scale.z * size.z * 0.5f);
    const Vector3f absolute(std::fabs(raw.x), std::fabs(raw.y), std::fabs(raw.z));
    // NaN differs from itself, so it counts as negative.
    negative = raw.x != absolute.x || raw.y != absolute.y || raw.z != absolute.z;
    return Vector3f(AtLeast(absolute.x, kMinBoxHalfExtent), AtLeast(absolute.y, kMinBoxHalfExtent), AtLeast(absolute.z, kMinBoxHalfExtent));
}

int32_t CapsuleAxisIndex(int32_t direction) { return direction >= 0 && direction <= 2 ? direction : 0; }

void ComputeCapsuleRadiusAndHeight(const Vector3f& scale, float radius, float height, int32_t direction, float& outRadius, float& outHeight)
{
    const int32_t axis = CapsuleAxisIndex(direction);
    // The two axes after the capsule's own, wrapping round: for Y (1) these are Z (2) and X (0).
    const float cross = std::fmax(std::fabs(AxisOf(scale, (axis + 1) % 3)), std::fabs(AxisOf(scale, (axis + 2) % 3)));
    const float r = cross * radius;
    outRadius = AtLeast(r, kMinColliderSize);
    // With scale 1, radius 0.5 and height 2, 1 is left between the caps; with height 1 nothing is
    // left and the floor applies.
    const float length = AtLeast(std::fabs(height * AxisOf(scale, axis)), kMinColliderSize) - 2.0f * r;
    outHeight = AtLeast(length, kMinColliderSize);
}

Quaternionf CapsuleDirectionRotation(int32_t direction)
{
    constexpr float c = 0.70710677f;
    switch (direction)
    {
        case 1: return Quaternionf(0.0f, 0.0f, -c, c);
        // A quarter turn about Z takes X onto negative Y, which serves equally because a capsule
        // is symmetric end to end.
        case 2: return Quaternionf(0.0f, c, 0.0f, c);
        default: return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    }
}
} // namespace morix
