#pragma once
// The pure geometry cameras and screen-space passes share: frustum planes read off a
// world-to-clip matrix, float rectangles rounded to pixel rectangles, and the projection of
// world points to screen points and back. No state; safe on any thread.
//
// Planes come in the order left, right, bottom, top, near, far with normals pointing into the
// frustum (Plane.h's convention).

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Plane.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
enum FrustumPlaneIndex : int
{
    kFrustumPlaneLeft = 0,
    kFrustumPlaneRight = 1,
    kFrustumPlaneBottom = 2,
    kFrustumPlaneTop = 3,
    kFrustumPlaneNear = 4,
    kFrustumPlaneFar = 5,
    kFrustumPlaneCount = 6,
};

// Each plane divided by the length of its normal.
void ExtractFrustumPlanes(const Matrix4x4f& worldToClip, Plane planes[kFrustumPlaneCount]);
// The same, with the far plane normalised safely (epsilon 1e-16) so that an infinite far
// plane divides by nothing near zero.
void ExtractFrustumPlanesSafeFar(const Matrix4x4f& worldToClip, Plane planes[kFrustumPlaneCount]);
void ExtractNearPlane(const Matrix4x4f& worldToClip, Plane& plane);

// Near edges rounded (floor(v + 0.5)), far edges truncated toward zero (trunc(v + 0.5)).
// Values beyond the int range saturate; NaN becomes 0.
RectInt RectRoundToInt(const Rectf& rect);
Rectf RectIntToRectf(const RectInt& rect);

// World point to (pixel x, pixel y, distance in front of the camera); false, with a zero
// point, when the point lies on the camera plane.
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& viewport,
                   Vector3f& out);
// Screen point (x, y in pixels, z the distance in front of the camera) back to the world.
bool CameraUnProject(const Vector3f& screenPoint, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& viewport,
                     Vector3f& out);
} // namespace morix
