#pragma once
// Rays, segments, capsules and triangles: rays against boxes, planes, spheres and triangles,
// segments against planes, capsule overlaps and the triangle-triangle test. Each test says
// whether touching counts. Comparisons are ordered, so a NaN operand makes a comparison
// false. Pure functions of their arguments: any thread.

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Capsule.h"
#include "Foundation/Math/Plane.h"
#include "Foundation/Math/Ray.h"
#include "Foundation/Math/Sphere.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
// Squared distance from the point to the segment; a segment shorter than sqrt(1e-5) is
// taken as its start point.
float SqrDistancePointSegment(const Vector3f& point, const Vector3f& start, const Vector3f& end);
// Squared closest distance between two segments.
float SqrDistanceSegmentSegment(const Vector3f& start1, const Vector3f& end1, const Vector3f& start2, const Vector3f& end2);

// Touching counts.
bool IntersectCapsuleCapsule(const Capsule& a, const Capsule& b);
// Touching counts.
bool IntersectCapsuleSphere(const Capsule& capsule, const Sphere& sphere);
// Touching does not count.
bool CapsuleContainsPoint(const Capsule& capsule, const Vector3f& point);

// Squared distance from the point to the ray's infinite line.
float SqrDistancePointRayLine(const Vector3f& point, const Ray& ray);

// Slab test. A ray that grazes the box (entry equal to exit) hits; a ray starting inside
// hits with a negative entry distance. A zero direction component does not reject a ray
// whose origin lies in (or on a face of) that slab.
bool IntersectRayAABB(const Ray& ray, const AABB& box);
// On a hit writes the entry distance.
bool IntersectRayAABBDistance(const Ray& ray, const AABB& box, float& outEntry);
// On a hit writes the entry and exit distances.
bool IntersectRayAABBRange(const Ray& ray, const AABB& box, float& outEntry, float& outExit);

// abs(n.direction) <= 1e-6 misses and leaves outDistance untouched; otherwise the distance
// is written and the result is distance > 0 (a plane through the origin misses).
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outDistance);
// As IntersectRayPlane, and a plane whose normal faces along the ray also misses.
bool IntersectRayPlaneFacing(const Ray& ray, const Plane& plane, float& outDistance);
// The nearest plane facing against the ray hit at a positive distance: writes its index and
// returns the distance; -1 and index -1 when none (or planeCount <= 0).
float IntersectRayPlanesNearest(const Ray& ray, const Plane* planes, int planeCount, int& outIndex);
// Segment from start to end; a hit (end points included) writes the crossing point.
bool IntersectSegmentPlane(const Vector3f& start, const Vector3f& end, const Plane& plane, Vector3f& outPoint);

// Edges and a hit at distance 0 count; a direction within 1e-6 of the triangle's plane
// (or a degenerate triangle) misses. The direction need not be of unit length.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
bool IntersectRayTriangleDistance(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outDistance);

// Unit direction. Misses a sphere behind an origin outside it; touching counts.
bool IntersectRaySphere(const Ray& ray, const Sphere& sphere);
// As IntersectRaySphere; on a hit writes both distances along the ray's line.
bool IntersectRaySphereRange(const Ray& ray, const Sphere& sphere, float& outNear, float& outFar);

// Moller's triangle-triangle test. outCoplanar tells whether the triangles lie in one
// plane; for non-coplanar triangles that meet, the end points of the intersection segment
// are written.
bool IntersectTriangleTriangle(const Vector3f& a0, const Vector3f& a1, const Vector3f& a2, const Vector3f& b0, const Vector3f& b1,
                               const Vector3f& b2, bool& outCoplanar, Vector3f& outSegmentStart, Vector3f& outSegmentEnd);
} // namespace morix
