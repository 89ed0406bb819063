/*
 * Derives frustum planes from matrices, rounds float rectangles to pixel ones, and maps points
 * between world and screen. The plane functions build raw planes from sums and differences of
 * matrix rows, then scale them to unit normals. In CameraProject and CameraUnProject, x and y go
 * through the clip matrix and the viewport, while z is a distance measured with the camera matrix.
 * The two matrices passed in must therefore belong to the same camera.
 */
#include "Foundation/Math/CameraProjection.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "Foundation/Math/Vector4.h"

namespace morix
{
namespace
{
constexpr float kProjectEpsilon = 1e-7f;
constexpr float kUnProjectDepthEpsilon = 1e-6f;
// The unprojected point only fixes the ray through the pixel; the requested distance is applied
// afterwards.
constexpr float kUnProjectClipDepth = 0.95f;

// Clip x >= -w means (row 3 + row 0) dotted with the point is >= 0, which is the left plane; the
// right plane takes the difference. The identity matrix gives the left plane (1, 0, 0, 1), or x +
// 1 >= 0.
Plane PlaneFromRows(const Vector4f& a, const Vector4f& b, float sign)
{
    return Plane(a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z, a.w + sign * b.w);
}

Plane NormalizedPlane(const Plane& plane)
{
    const float length = Magnitude(plane.normal);
    return Plane(plane.normal / length, plane.distance / length);
}

// A normal no longer than 1e-8 (1e-16 squared) becomes zero and the distance stays unscaled, so
// the plane gives the same signed distance for any finite point.
Plane SafelyNormalizedPlane(const Plane& plane)
{
    const float squared = SqrMagnitude(plane.normal);
    if (squared <= 1e-16f)
        return Plane(Vector3f::zero, plane.distance);
    const float length = std::sqrt(squared);
    return Plane(plane.normal / length, plane.distance / length);
}

void ExtractUnnormalizedPlanes(const Matrix4x4f& m, Plane planes[kFrustumPlaneCount])
{
    const Vector4f r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    planes[kFrustumPlaneLeft] = PlaneFromRows(r3, r0, 1.0f);
    planes[kFrustumPlaneRight] = PlaneFromRows(r3, r0, -1.0f);
    planes[kFrustumPlaneBottom] = PlaneFromRows(r3, r1, 1.0f);
    planes[kFrustumPlaneTop] = PlaneFromRows(r3, r1, -1.0f);
    planes[kFrustumPlaneNear] = PlaneFromRows(r3, r2, 1.0f);
    planes[kFrustumPlaneFar] = PlaneFromRows(r3, r2, -1.0f);
}

// float to int without the undefined conversion of values out of range.
int32_t SaturatingInt(float value)
{
    if (std::isnan(value))
        return 0;
    // 2^31 is exact as a float but the largest int is not, hence >= here; the next float down,
    // 2147483520, still converts.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t SaturatingDifference(int32_t a, int32_t b)
{
    const int64_t difference = int64_t(a) - int64_t(b);
    if (difference > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (difference < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(difference);
}
} // namespace

void ExtractFrustumPlanes(const Matrix4x4f& worldToClip, Plane planes[kFrustumPlaneCount])
{
    ExtractUnnormalizedPlanes(worldToClip, planes);
    for (int i = 0; i < kFrustumPlaneCount; ++i)
        planes[i] = NormalizedPlane(planes[i]);
}

void ExtractFrustumPlanesSafeFar(const Matrix4x4f& worldToClip, Plane planes[kFrustumPlaneCount])
{
    ExtractUnnormalizedPlanes(worldToClip, planes);
    for (int i = 0; i < kFrustumPlaneFar; ++i)
        planes[i] = NormalizedPlane(planes[i]);
    planes[kFrustumPlaneFar] = SafelyNormalizedPlane(planes[kFrustumPlaneFar]);
}

void ExtractNearPlane(const Matrix4x4f& worldToClip, Plane& plane)
{
    plane = NormalizedPlane(PlaneFromRows(worldToClip.GetRow(3), worldToClip.GetRow(2), 1.0f));
}

RectInt RectRoundToInt(const Rectf& rect)
{
    const int32_t x0 = SaturatingInt(std::floor(rect.x + 0.5f));
    const int32_t y0 = SaturatingInt(std::floor(rect.y + 0.5f));
    const int32_t x1 = SaturatingInt(std::trunc(rect.x + rect.width + 0.5f));
    const int32_t y1 = SaturatingInt(std::trunc(rect.y + rect.height + 0.5f));
    // The size is the gap between the rounded edges, not the rounded width: x = 0.4 with width 1.2
    // gives edges 0 and 2, so width 2.
    return RectInt(x0, y0, SaturatingDifference(x1, x0), SaturatingDifference(y1, y0));
}

Rectf RectIntToRectf(const RectInt& rect)
{
    return Rectf(static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width), static_cast<float>(rect.height));
}

bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& viewport,
                   Vector3f& out)
{
    const Vector4f clip = worldToClip.MultiplyVector4(Vector4f(point, 1.0f));
    if (std::fabs(clip.w) <= kProjectEpsilon)
    {
        out = Vector3f::zero;
        return false;
    }
    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    const Vector3f forwardColumn = cameraToWorld.GetAxisZ();
    out.x = static_cast<float>(viewport.x) + (clip.x / clip.w + 1.0f) * static_cast<float>(viewport.width) * 0.5f;
    out.y = static_cast<float>(viewport.y) + (clip.y / clip.w + 1.0f) * static_cast<float>(viewport.height) * 0.5f;
    // The camera's z axis points backwards, hence the minus. A point behind the camera gets a
    // negative z and the call still returns true.
    out.z = -Dot(point - cameraPosition, forwardColumn);
    return true;
}

bool CameraUnProject(const Vector3f& screenPoint, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& viewport,
                     Vector3f& out)
{
    // A rectangle without pixels maps no screen point anywhere (the division below would give
    // infinities that pass every later test as NaN).
    if (viewport.width <= 0 || viewport.height <= 0)
    {
        out = Vector3f::zero;
        return false;
    }
    // Undoes the viewport mapping of CameraProject: pixel 600 in a viewport that starts at 0 and
    // is 800 wide gives 0.5.
    const float ndcX = (screenPoint.x - static_cast<float>(viewport.x)) * 2.0f / static_cast<float>(viewport.width) - 1.0f;
    const float ndcY = (screenPoint.y - static_cast<float>(viewport.y)) * 2.0f / static_cast<float>(viewport.height) - 1.0f;
    const Vector4f q = clipToWorld.MultiplyVector4(Vector4f(ndcX, ndcY, kUnProjectClipDepth, 1.0f));
    if (std::fabs(q.w) <= kProjectEpsilon)
    {
        out = Vector3f::zero;
        return false;
    }
    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    const Vector3f forwardColumn = cameraToWorld.GetAxisZ();
    const Vector3f p = Vector3f(q.x, q.y, q.z) / q.w;
    const Vector3f v = p - cameraPosition;
    const float depth = Dot(v, -forwardColumn);
    if (std::fabs(depth) < kUnProjectDepthEpsilon)
    {
        out = Vector3f::zero;
        return false;
    }
    // A last row of (0, 0, 0, 1) leaves w at 1, so view rays are parallel and the point slides
    // along the camera axis; otherwise it is scaled along the ray from the camera. With depth 10
    // and a requested 4, the first moves 6 back towards the camera, the second takes 0.4 of v.
    const bool orthographic =
        clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f && clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    if (orthographic)
        out = p + forwardColumn * (depth - screenPoint.z);
    else
        out = cameraPosition + v * (screenPoint.z / depth);
    return true;
}
} // namespace morix
