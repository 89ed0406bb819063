/*
 * Transforms axis-aligned boxes, builds bounds from points and answers distance and containment
 * queries. A box goes through a matrix or rotation either by moving its centre and widening its
 * half-extent with absolute matrix entries, or by moving its eight corners and bounding them
 * again. The corner and point routines start from an inverted infinite range, grow it point by
 * point and convert it at the end. Output boxes are written last, after the inputs have been read.
 */
#include "Foundation/Math/AABB.h"

#include <xmmintrin.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Rotations.h"

namespace morix
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Widens [min, max] to hold the point; strict comparisons, so a NaN coordinate changes
// nothing.
void GrowMinMax(const Vector3f& point, Vector3f& min, Vector3f& max)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (point[axis] < min[axis])
            min[axis] = point[axis];
        if (point[axis] > max[axis])
            max[axis] = point[axis];
    }
}

// For half-extents v >= 0 this is the half-extent of the rotated box: each row takes the signs of
// x, y and z that reach furthest. A 45 degree turn about z takes extent (1, 1, 1) to x = 0.707 +
// 0.707 = 1.414 and z = 1.
Vector3f AbsMultiply(const Matrix3x3f& m, const Vector3f& v)
{
    Vector3f result;
    for (int row = 0; row < 3; ++row)
        result[row] = std::fabs(m(row, 0)) * v.x + std::fabs(m(row, 1)) * v.y + std::fabs(m(row, 2)) * v.z;
    return result;
}

// Needs a range that at least one point has entered: the untouched start values, +infinity and
// -infinity, would add up to a NaN centre.
AABB FromMinMax(const Vector3f& min, const Vector3f& max) { return AABB((min + max) * 0.5f, (max - min) * 0.5f); }
} // namespace

void GetAABBCorners(const AABB& box, Vector3f corners[8])
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z));
}

void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f corners[8])
{
    const Vector3f& lo = box.m_Min;
    const Vector3f& hi = box.m_Max;
    corners[0] = Vector3f(lo.x, lo.y, lo.z);
    corners[1] = Vector3f(hi.x, lo.y, lo.z);
    corners[2] = Vector3f(hi.x, hi.y, lo.z);
    corners[3] = Vector3f(lo.x, hi.y, lo.z);
    corners[4] = Vector3f(lo.x, lo.y, hi.z);
    corners[5] = Vector3f(hi.x, lo.y, hi.z);
    corners[6] = Vector3f(hi.x, hi.y, hi.z);
    corners[7] = Vector3f(lo.x, hi.y, hi.z);
}

// For an affine matrix and non-negative extents this gives the same bounds as
// TransformAABBByCorners, apart from rounding, with one point transformed instead of eight.
void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& out)
{
    const Vector3f center = matrix.MultiplyPoint3(box.m_Center);
    const Vector3f& e = box.m_Extent;
    Vector3f extent;
    for (int row = 0; row < 3; ++row)
        extent[row] = std::fabs(matrix(row, 0)) * e.x + std::fabs(matrix(row, 1)) * e.y + std::fabs(matrix(row, 2)) * e.z;
    out = AABB(center, extent);
}

namespace
{
// The exact bounds of a box's eight corners carried through the matrix.
template<class Box>
void BoundTransformedCorners(const Box& box, const Matrix4x4f& matrix, Vector3f& min, Vector3f& max)
{
    Vector3f corners[8];
    if constexpr (std::is_same_v<Box, AABB>)
        GetAABBCorners(box, corners);
    else
        GetMinMaxAABBCorners(box, corners);
    min = Vector3f(kInfinity, kInfinity, kInfinity);
    max = Vector3f(-kInfinity, -kInfinity, -kInfinity);
    for (const Vector3f& corner : corners)
        GrowMinMax(matrix.MultiplyPoint3(corner), min, max);
}
} // namespace

void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& out)
{
    Vector3f min;
    Vector3f max;
    BoundTransformedCorners(box, matrix, min, max);
    out = FromMinMax(min, max);
}

void TransformMinMaxBoundsByCorners(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& out)
{
    Vector3f min;
    Vector3f max;
    BoundTransformedCorners(box, matrix, min, max);
    out = MinMaxAABB(min, max);
}

// The centre is turned before the position is added; the extent is a size, so only the rotation
// acts on it.
void TransformAABBByRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    const Matrix3x3f r = QuaternionToMatrix3x3(rotation);
    out = AABB(r.MultiplyVector3(box.m_Center) + position, AbsMultiply(r, box.m_Extent));
}

// The conjugate undoes the rotation only for a unit quaternion. The position comes off before the
// turn, the reverse of TransformAABBByRotation: with no rotation, position (5, 0, 0) takes centre
// (7, 0, 0) to (2, 0, 0).
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    const Matrix3x3f r = QuaternionToMatrix3x3(Conjugate(rotation));
    out = AABB(r.MultiplyVector3(box.m_Center - position), AbsMultiply(r, box.m_Extent));
}

void AABBFromTransformedPoints(const Vector3f* points, int count, const Matrix4x4f& matrix, AABB& out)
{
    if (points == nullptr || count <= 0)
    {
        // Only a negative count is reported; an empty set or a null array quietly gets the
        // unbounded box.
        if (count < 0)
            MORIX_LOG_ERROR("AABBFromTransformedPoints: negative point count %d", count);
        out = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(kInfinity, kInfinity, kInfinity));
        return;
    }
    Vector3f min(kInfinity, kInfinity, kInfinity);
    Vector3f max(-kInfinity, -kInfinity, -kInfinity);
    if (matrix.IsIdentity(1e-5f))
    {
        for (int i = 0; i < count; ++i)
            GrowMinMax(points[i], min, max);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            GrowMinMax(matrix.MultiplyPoint3(points[i]), min, max);
    }
    out = FromMinMax(min, max);
}

void BoundingSphereAboutOrigin(const Vector3f* points, int count, Sphere& out)
{
    float largest = 0.0f;
    if (points == nullptr && count > 0)
    {
        MORIX_LOG_ERROR("BoundingSphereAboutOrigin: %d points given without an array", count);
        count = 0;
    }
    for (int i = 0; i < count; ++i)
    {
        // Squared lengths are compared so that one square root at the end is enough: (3, 4, 0)
        // gives 25 and a radius of 5. A NaN length fails the comparison and is passed over.
        const float squared = SqrMagnitude(points[i]);
        if (squared > largest)
            largest = squared;
    }
    out = Sphere(Vector3f(0.0f, 0.0f, 0.0f), std::sqrt(largest));
}

void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    float sqrDistance = 0.0f;
    Vector3f offset;
    for (int axis = 0; axis < 3; ++axis)
    {
        // On each axis the offset from the centre is clamped to the extent, and the part cut off
        // adds to the squared distance. With extent 1, d = 3 leaves offset 1 and adds 2 * 2 = 4.
        const float d = point[axis] - box.m_Center[axis];
        const float extent = box.m_Extent[axis];
        if (d < -extent)
        {
            const float excess = d + extent;
            sqrDistance += excess * excess;
            offset[axis] = -extent;
        }
        else if (d > extent)
        {
            const float excess = d - extent;
            sqrDistance += excess * excess;
            offset[axis] = extent;
        }
        else
        {
            offset[axis] = d;
        }
    }
    if (sqrDistance == 0.0f)
    {
        // Centre plus offset could differ from the point by rounding, so the point itself is
        // handed back.
        outPoint = point;
        outSqrDistance = 0.0f;
        return;
    }
    outPoint = box.m_Center + offset;
    outSqrDistance = sqrDistance;
}

float SqrDistancePointAABB(const Vector3f& point, const AABB& box)
{
    const __m128 p = _mm_setr_ps(point.x, point.y, point.z, 0.0f);
    const __m128 c = _mm_setr_ps(box.m_Center.x, box.m_Center.y, box.m_Center.z, 0.0f);
    const __m128 e = _mm_setr_ps(box.m_Extent.x, box.m_Extent.y, box.m_Extent.z, 0.0f);
    const __m128 signMask = _mm_set1_ps(-0.0f);
    // |p - c| - e on each axis, the absolute value taken by clearing the sign bit. It is negative
    // between the two faces, which the maximum with zero turns into no distance.
    const __m128 outside = _mm_sub_ps(_mm_andnot_ps(signMask, _mm_sub_ps(p, c)), e);
    // Zero as the first operand: a NaN difference is kept, so a NaN point is near nothing.
    const __m128 excess = _mm_max_ps(_mm_setzero_ps(), outside);
    alignas(16) float squared[4];
    _mm_store_ps(squared, _mm_mul_ps(excess, excess));
    return squared[0] + squared[1] + squared[2];
}

bool AABBContainsPoint(const AABB& box, const Vector3f& point)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (point[axis] < box.m_Center[axis] - box.m_Extent[axis])
            return false;
        if (point[axis] > box.m_Center[axis] + box.m_Extent[axis])
            return false;
    }
    return true;
}

bool MinMaxAABBContainsPoint(const MinMaxAABB& box, const Vector3f& point)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (point[axis] < box.m_Min[axis] || point[axis] > box.m_Max[axis])
            return false;
    }
    return true;
}

bool AABBInsideAABB(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin();
    const Vector3f innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin();
    const Vector3f outerMax = outer.GetMax();
    for (int axis = 0; axis < 3; ++axis)
    {
        if (innerMax[axis] > outerMax[axis] || outerMin[axis] > innerMin[axis])
            return false;
    }
    return true;
}

float ClampedRatio(float a, float b)
{
    if (a <= 0.0f)
        return 0.0f;
    if (a >= b)
        return 1.0f;
    // For ordinary numbers this is reached only with 0 < a < b, so the divisor is above zero.
    return a / b;
}
} // namespace morix
