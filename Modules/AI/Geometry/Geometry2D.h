#pragma once
// The small point, segment and triangle tests of navigation, shared by the mesh's stitching and
// queries, the obstacles and carving. Polygon tests run on the XZ plane (Y up); 2D crosses are
// a × b = a.x b.z − a.z b.x. Pure functions: any thread.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
// Squared 3D distance from point to the segment start–end; t is the clamped parameter of the
// nearest segment point (0 for a degenerate segment, whose distance is then |point − start|²).
float SegmentPointDistanceSq(float& t, const Vector3f& point, const Vector3f& start, const Vector3f& end);

// The same in XZ, Y ignored.
float SegmentPointDistanceSqXZ(float& t, const Vector3f& point, const Vector3f& a, const Vector3f& b);

// Clips p0–p1 against a convex polygon in XZ (inside to the left of each edge as the tiles wind
// them). tmin, tmax, entryEdge and exitEdge hold their values at the moment of return in every
// case (edges −1 when none was met). Returns whether some part of the segment lies inside.
bool ClipSegmentToPolygonXZ(float& tmin, float& tmax, int& entryEdge, int& exitEdge, const Vector3f& p0, const Vector3f& p1,
                            const Vector3f* vertices, int vertexCount);

// The height of triangle abc under p (barycentric in XZ with tolerances −0.0001 and 1.0001).
// Returns false and leaves height unwritten when p lies outside or the triangle has no area in
// XZ (its weights would divide by zero).
bool TriangleHeightAtPointXZ(float& height, const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c);
// The convex hull of 2D points (x, z held in a Vector2f's x and y), wound clockwise with x to the
// right and z up (the outward normal of an edge is its left normal (-dz, dx)). Sorts points in
// place (x, then z); collinear and repeated points are dropped; 0 or 1 point gives an empty hull,
// 2 points both.
void ConvexHull2D(dynamic_array<Vector2f>& points, dynamic_array<Vector2f>& hull);
} // namespace morix
