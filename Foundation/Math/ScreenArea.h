#pragma once
// Estimates of how much of the screen a box or a triangle covers, for level-of-detail style
// decisions, and the clipping of a polygon by a plane with a tolerance band.
//
// Box corners follow GetAABBCorners: corner i takes the maximum on x for bit 0 of i, on y for
// bit 1 and on z for bit 2. Points of the screen estimates are in view space with the eye at
// the origin; the scaling touches x and y only.
//
// Pure functions on caller memory: any thread.

#include <cstdint>

#include "Foundation/Math/Vector3.h"

namespace morix
{
struct Plane;

// Sum over the six faces of the absolute x-y shoelace area (twice the outline of a convex box).
float ProjectedBoxFaceArea(const Vector3f corners[8]);
// Each point's x and y scaled by c / (a * |p| + b), then ProjectedBoxFaceArea.
float ProjectedBoxArea(const Vector3f corners[8], float a, float b, float c);
float PerspectiveProjectedBoxArea(const Vector3f corners[8], float fieldOfViewDegrees, float nearPlane, float farPlane, float scale);
float ProjectedTriangleArea(const Vector3f points[3], float a, float b, float c);
float PerspectiveProjectedTriangleArea(const Vector3f points[3], float fieldOfViewDegrees, float nearPlane, float farPlane, float scale);
// The triangle's area weighted by how squarely and how near the viewer sees it.
float EstimateTriangleScreenArea(const Vector3f points[3], const Vector3f& viewer, float fieldOfViewDegrees, float scale1, float scale2);

// Keeps what lies in front of the plane or within 0.001 of it. The scratch holds one byte
// per point; the output needs room for 2 * count points. Returns the output count (count
// itself when count < 1).
int ClipPolygonByPlane(int count, const Vector3f* points, uint8_t* scratch, const Plane& plane, Vector3f* outPoints);
} // namespace morix
