#pragma once
// The capsule and box shapes of avoidance obstacles: their world extents, their cross-section
// with an agent's height band (ymin..ymax), and the penetration of an agent's disc into them.
// 2D results are (x, z) pairs in a Vector2f's x and y. Depth outputs are written 0 first and a
// false hit always comes with depth 0. A shape with a non-finite centre, extent or axis has no
// geometry: no slice, no hit, zero extents. Pure functions: any thread.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
// R = E.z when E.z > E.x, else E.x; H = E.y - R, 0 when not positive.
void CapsuleRadiusAndHalfHeight(const Vector3f& halfExtents, float& radius, float& halfHeight);
Vector3f CapsuleWorldExtents(const Vector3f& halfExtents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ);
Vector3f BoxWorldExtents(const Vector3f& halfExtents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ);

// Corner k takes the plus sign along x for bit 0, y for bit 1, z for bit 2.
void GetBoxCorners(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ,
                   Vector3f corners[8]);
// The corners strictly inside the band, then per edge the ymax and the ymin crossings.
void SliceBoxCorners(const Vector3f corners[8], float ymin, float ymax, dynamic_array<Vector2f>& points);
// The slice's hull as points at height ymin; returns their count (at most 24).
int SliceBoxHull(const Vector3f corners[8], float ymin, float ymax, Vector3f* hull);
// The hull's edges pushed out by offset along their outward normals (four floats each, edge d
// from hull point d to d + 1) and the hull points; 0, writing nothing, below three hull points.
int SliceBoxHullOffsetEdges(const Vector3f corners[8], float ymin, float ymax, float offset, float* edges, Vector2f* hull);

bool ConvexPolygonPenetration(float& depth, const Vector2f* hull, int count, const Vector2f& point, float radius);
bool BoxPenetration(float& depth, const Vector3f corners[8], const Vector3f& point, float radius, float ymin, float ymax);

// The capsule's cut by the band: 0, 1 or 2 points (the segment p0-p1 of discs) and their radius.
int SliceCapsule(Vector2f points[2], float& radius, const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& axis, float ymin,
                 float ymax);
bool CapsulePenetration(float& depth, const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& axis, const Vector3f& point,
                        float radius, float ymin, float ymax);
} // namespace morix
