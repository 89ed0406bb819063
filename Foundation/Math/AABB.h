#pragma once
// Axis-aligned boxes and the operations that transform, combine and query them. Two forms:
// AABB (centre and half-extent, the serialized one) and MinMaxAABB (corners). Plain values;
// every function reads only its arguments and writes only its outputs, so any thread may
// call them. Nothing here allocates.

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Sphere.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/TransferMetaFlags.h"

namespace morix
{
struct AABB
{
    static constexpr const char* kTypeName = "AABB";

    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    // clang-format off
    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent) { m_Center = center; m_Extent = extent; }
    // clang-format on

    bool operator==(const AABB& other) const { return m_Center == other.m_Center && m_Extent == other.m_Extent; }
    bool operator!=(const AABB& other) const { return !(*this == other); }

    // Both vectors are described as vector fields, as every stored box's are.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center", kMetaFlagVectorField);
        transfer.Transfer(m_Extent, "m_Extent", kMetaFlagVectorField);
    }
};

struct MinMaxAABB
{
    Vector3f m_Min;
    Vector3f m_Max;

    constexpr MinMaxAABB() = default;
    constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    AABB ToAABB() const { return AABB(GetCenter(), GetExtent()); }

    bool operator==(const MinMaxAABB& other) const { return m_Min == other.m_Min && m_Max == other.m_Max; }
    bool operator!=(const MinMaxAABB& other) const { return !(*this == other); }
};

// Corner i takes +extent on x for bit 0 of i, on y for bit 1, on z for bit 2.
void GetAABBCorners(const AABB& box, Vector3f corners[8]);
// (min.x,min.y,min.z), (max.x,min.y,min.z), (max.x,max.y,min.z), (min.x,max.y,min.z), then
// the same with max.z: a different order from GetAABBCorners.
void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f corners[8]);

// Centre by the affine part of the matrix, extent by the absolute upper 3x3 (the fourth row
// is ignored).
void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& out);
// The box around the eight corners transformed as points (w = 1, no division).
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& out);
void TransformMinMaxBoundsByCorners(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& out);
void TransformAABBByRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// Into the local space of position and rotation.
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// No points (null or count <= 0) gives centre 0 and infinite extent. A matrix within 1e-5 of
// the identity is skipped.
void AABBFromTransformedPoints(const Vector3f* points, int count, const Matrix4x4f& matrix, AABB& out);
// Centre 0; radius the largest distance of a point from the origin (0 for no points).
void BoundingSphereAboutOrigin(const Vector3f* points, int count, Sphere& out);

// Closest point of the box to the point and its squared distance; a point inside or on the
// box is returned itself with distance 0.
void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance);
float SqrDistancePointAABB(const Vector3f& point, const AABB& box);
// Inside or on the box; a NaN coordinate does not fail.
bool AABBContainsPoint(const AABB& box, const Vector3f& point);
bool MinMaxAABBContainsPoint(const MinMaxAABB& box, const Vector3f& point);
// True when inner lies inside outer or touches it from inside.
bool AABBInsideAABB(const AABB& inner, const AABB& outer);
// 0 when a <= 0, 1 when a >= b, else a/b.
float ClampedRatio(float a, float b);
} // namespace morix
