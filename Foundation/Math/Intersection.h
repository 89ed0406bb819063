#pragma once
// Overlap tests of boxes and spheres, and boxes and spheres against plane sets, scalar and
// four planes at a time. Each test says whether touching counts; where both are wanted the
// strict and the inclusive forms stand side by side. Comparisons are ordered, so a NaN
// operand makes a comparison false; where that decides a result it is said below.
// Pure functions of their arguments: any thread.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Plane.h"
#include "Foundation/Math/Sphere.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
// Centre distance below the extent sum on every axis; touching does not count, NaN gives
// false.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// The same with touching counted.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
// Touching counts.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);
// Touching counts; on overlap writes the overlap box (possibly flat), otherwise leaves out
// untouched.
bool IntersectAABBMinMax(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);

bool IntersectSphereSphere(const Sphere& a, const Sphere& b);
bool IntersectSphereSphereInclusive(const Sphere& a, const Sphere& b);
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
bool IntersectAABBSphereInclusive(const AABB& box, const Sphere& sphere);
// A local box placed by a matrix against a world sphere; touching does not count.
// scaleKind is the matrix's Matrix4x4f::ClassifyScale value (non-uniform covers skew too).
bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& matrix, TransformScaleType scaleKind, const Sphere& sphere);

// Plane tests accept a box touching a plane from outside (sum exactly 0).
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// planeCount <= 0 gives true.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int planeCount);
// Tests plane k when bit k of the mask is set; bits 0 to 30 only (at most 31 planes).
bool IntersectAABBPlanesMask(const AABB& box, const Plane* planes, uint32_t planeMask);
// The planes as packed by PlanesToSoA; planeCount is the plane count, not the padded count.
bool IntersectAABBPlanesSoA(const AABB& box, const PlanesSoA* planes, int planeCount);
// Keeps, in order, the indices (of boxes) whose box passes IntersectAABBPlanesSoA; returns how
// many are kept at the front of indices. The planes stay in registers across the boxes: the
// form for filtering long lists.
int32_t FilterIndexedAABBsByPlanesSoA(const AABB* boxes, int32_t* indices, int32_t count, const PlanesSoA* planes, int planeCount);
// The sphere is rejected when its centre lies more than its radius behind a plane; a centre
// exactly the radius behind passes.
bool IntersectSpherePlanesSoA(const Sphere& sphere, const PlanesSoA* planes, int planeCount);

// The segment p1-p2 against the infinite line through p3 and p4, in 2D. Parallel (the cross
// product of the directions within 1e-6 of 0) gives false and leaves point untouched. Only the
// parameter along the segment is bounded, with a tolerance of 1e-5 at both ends; on a crossing
// point is p1 + t (p2 - p1).
bool IntersectSegmentLine2D(const Vector2f& p1, const Vector2f& p2, const Vector2f& p3, const Vector2f& p4, Vector2f& point);

// Whether the sphere reaches the triangle abc (touching counts). squaredDistance gets the
// squared distance the answer was decided on: from the centre to the first corner found
// inside (b, then c, then a), else to the triangle's closest point. A degenerate triangle
// whose closest point would lie inside it gives the largest float (so false).
bool IntersectSphereTriangle(const Sphere& sphere, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& squaredDistance);

// The weights (wA, wB, wC) of point p in the triangle (a, b, c), solved in the coordinate plane
// the triangle faces most: the y-z plane when the normal's x is the largest in magnitude, else the
// x-z plane when its y is, else the x-y plane (ties favour x, then y). wC is 1 - wA - wB. A
// degenerate triangle divides by zero and gives weights that are not finite.
Vector3f ComputeBarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p);
} // namespace morix
