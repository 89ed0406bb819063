/*
 * Answers hit, distance and overlap questions about rays, segments, boxes, planes, spheres,
 * capsules and triangles. The helpers in the unnamed namespaces hold the shared arithmetic, and
 * several public functions are thin wrappers that choose which results to hand back or which sign
 * to accept. The capsule tests reduce to squared distances between points and segments compared
 * with squared radii. The triangle-triangle test is the longest path: it rejects by plane side,
 * cuts each triangle with the other's plane, then overlaps the two intervals on their common line,
 * or works in 2D when the triangles are coplanar.
 */
#include "Foundation/Math/RayIntersection.h"

#include <cmath>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"

namespace morix
{
namespace
{
constexpr float kRayInfinity = std::numeric_limits<float>::infinity();

// A NaN slab bound (zero direction times an infinite reciprocal) places no limit: -infinity
// as an entry candidate, +infinity as an exit candidate.
float EntryBound(float value) { return value > -kRayInfinity ? value : -kRayInfinity; }
float ExitBound(float value) { return value < kRayInfinity ? value : kRayInfinity; }

// Narrows one distance interval axis by axis; the box is hit if something of it remains at or
// ahead of the origin. The outputs are written only on a hit, so the public wrappers can pass
// their callers' references straight through. Distances are in multiples of the direction's
// length.
bool RayAABBSlabs(const Ray& ray, const AABB& box, float& outEntry, float& outExit)
{
    // Both values are replaced on axis 0 before they are read, so a negative entry from inside the
    // box survives.
    float entry = 0.0f;
    float exit = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A zero component gives an infinite reciprocal. With the origin strictly inside the slab
        // the bounds become -infinity and +infinity, which limit nothing; outside it both take the
        // same sign, giving an entry of +infinity or an exit of -infinity.
        const float inverse = 1.0f / ray.direction[axis];
        const float offset = box.m_Center[axis] - ray.origin[axis];
        const float lower = (offset - box.m_Extent[axis]) * inverse;
        const float upper = (offset + box.m_Extent[axis]) * inverse;
        const float lowerEntry = EntryBound(lower);
        const float upperEntry = EntryBound(upper);
        const float lowerExit = ExitBound(lower);
        const float upperExit = ExitBound(upper);
        // Taking the smaller bound as entry makes the sign of the direction irrelevant. With
        // extent 1 and origin 0, centre 5 and direction 2 give bounds 2 and 3, while centre -5 and
        // direction -2 give 3 and 2; both enter at 2 and leave at 3.
        const float axisEntry = lowerEntry < upperEntry ? lowerEntry : upperEntry;
        const float axisExit = lowerExit > upperExit ? lowerExit : upperExit;
        if (axis == 0)
        {
            entry = axisEntry;
            exit = axisExit;
        }
        else
        {
            if (axisEntry > entry)
                entry = axisEntry;
            if (axisExit < exit)
                exit = axisExit;
        }
        // An empty interval means the slabs are crossed at separate times, and a negative exit
        // means the box lies wholly behind the origin. Equality passes both tests, so grazing
        // counts.
        if (entry > exit || exit < 0.0f)
            return false;
    }
    // Only a zero direction from outside the box enters at infinity: it never reaches it.
    if (!(entry < kRayInfinity))
        return false;
    outEntry = entry;
    outExit = exit;
    return true;
}

// d = n.direction; abs(d) <= 1e-6 (or NaN) gives false.
bool RayPlaneDenominator(const Ray& ray, const Plane& plane, float& outDenominator)
{
    const float d = Dot(plane.normal, ray.direction);
    if (!(std::fabs(d) > 1e-6f))
        return false;
    outDenominator = d;
    return true;
}

float RayPlaneDistance(const Ray& ray, const Plane& plane, float denominator)
{
    // Solves dot(normal, p) + distance = 0 along the ray. For normal (0,1,0), distance 0, origin
    // height 5 and direction (0,-1,0) this is -5 / -1 = 5. The caller must have obtained the
    // denominator from RayPlaneDenominator, which keeps it away from zero.
    return (-Dot(plane.normal, ray.origin) - plane.distance) / denominator;
}

// Determinant test; false for a miss or when the direction lies in the triangle's plane.
bool RayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outDistance)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.direction, e2);
    // The sign of det tells which face the ray meets. Only its size is tested and the later
    // divisions cancel the sign, so both faces can be hit.
    const float det = Dot(e1, p);
    if (!(std::fabs(det) >= 1e-6f))
        return false;
    const Vector3f s = ray.origin - a;
    // u and v are the weights of b and c at the crossing point, and a has the rest, 1 - u - v. The
    // point is inside or on an edge when none of the three is negative.
    const float u = Dot(s, p) / det;
    if (!(u >= 0.0f && u <= 1.0f))
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.direction, q) / det;
    if (!(v >= 0.0f && u + v <= 1.0f))
        return false;
    const float t = Dot(e2, q) / det;
    if (!(t >= 0.0f))
        return false;
    outDistance = t;
    return true;
}

// Triangle-triangle helpers after Moller (1997), with the intersection segment.
constexpr float kTriangleEpsilon = 1e-6f;

// Treats a vertex very near the other plane as lying on it, so rounding noise cannot give it a
// side. TriangleInterval relies on these exact zeros in its comparisons.
float SnapToZero(float distance) { return std::fabs(distance) < kTriangleEpsilon ? 0.0f : distance; }

// The snapped signed distances of three points from the plane of a triangle.
struct PlaneDistances
{
    float d0;
    float d1;
    float d2;

    // A zero distance makes a product zero, so a triangle that only touches the plane is not
    // rejected here.
    bool AllOnOneSide() const { return d0 * d1 > 0.0f && d0 * d2 > 0.0f; }
};

PlaneDistances DistancesFromPlane(const Vector3f& normal, const Vector3f& onPlane, const Vector3f& p0, const Vector3f& p1,
                                  const Vector3f& p2)
{
    // The caller's normal is a plain cross product, so these distances, and the epsilon applied to
    // them, are scaled by the normal's length.
    const float offset = -Dot(normal, onPlane);
    return {SnapToZero(Dot(normal, p0) + offset), SnapToZero(Dot(normal, p1) + offset), SnapToZero(Dot(normal, p2) + offset)};
}

// Puts the interval's ends in order; answers which end (0 or 1) was the smaller.
int OrderInterval(float interval[2])
{
    // Only the numbers are swapped, not the 3D points that belong to them; the returned index is
    // how the caller finds the matching point. Equal ends stay in place and give 0.
    if (!(interval[0] > interval[1]))
        return 0;
    const float swap = interval[0];
    interval[0] = interval[1];
    interval[1] = swap;
    return 1;
}

// The interval on the intersection line of the triangle whose vertex 0 lies alone on its
// side of the other plane, with the 3D points where it starts and ends.
void LoneVertexInterval(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, float p0, float p1, float p2, float d0, float d1,
                        float d2, float& outStart, float& outEnd, Vector3f& outStartPoint, Vector3f& outEndPoint)
{
    // The fraction of the edge at which the distance reaches zero: d0 = 2 and d1 = -1 give t =
    // 2/3. The caller must choose vertex 0 so that d0 differs from both d1 and d2, or this divides
    // by zero.
    float t = d0 / (d0 - d1);
    outStart = p0 + (p1 - p0) * t;
    outStartPoint = v0 + (v1 - v0) * t;
    t = d0 / (d0 - d2);
    outEnd = p0 + (p2 - p0) * t;
    outEndPoint = v0 + (v2 - v0) * t;
}

// Returns true when every distance is zero (the triangles are coplanar).
bool TriangleInterval(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, float p0, float p1, float p2, float d0, float d1,
                      float d2, float& outStart, float& outEnd, Vector3f& outStartPoint, Vector3f& outEndPoint)
{
    // Finds the vertex to treat as alone. Two distances of equal sign leave the third vertex
    // alone; otherwise a vertex off the plane is chosen. This needs triangles that passed
    // AllOnOneSide, because then the chosen distance differs from the other two. A single vertex
    // touching the plane gives an interval of zero length.
    if (d0 * d1 > 0.0f)
        LoneVertexInterval(v2, v0, v1, p2, p0, p1, d2, d0, d1, outStart, outEnd, outStartPoint, outEndPoint);
    else if (d0 * d2 > 0.0f)
        LoneVertexInterval(v1, v0, v2, p1, p0, p2, d1, d0, d2, outStart, outEnd, outStartPoint, outEndPoint);
    else if (d1 * d2 > 0.0f || d0 != 0.0f)
        LoneVertexInterval(v0, v1, v2, p0, p1, p2, d0, d1, d2, outStart, outEnd, outStartPoint, outEndPoint);
    else if (d1 != 0.0f)
        LoneVertexInterval(v1, v0, v2, p1, p0, p2, d1, d0, d2, outStart, outEnd, outStartPoint, outEndPoint);
    else if (d2 != 0.0f)
        LoneVertexInterval(v2, v0, v1, p2, p0, p1, d2, d0, d1, outStart, outEnd, outStartPoint, outEndPoint);
    else
        return true;
    return false;
}

struct Projected
{
    float x;
    float y;
};

// Does edge (a, a + edge) cross edge (b0, b1)? Both in the projection plane.
bool EdgeCrossesEdge(const Projected& a, float edgeX, float edgeY, const Projected& b0, const Projected& b1)
{
    const float bx = b0.x - b1.x;
    const float by = b0.y - b1.y;
    const float cx = a.x - b0.x;
    const float cy = a.y - b0.y;
    // The crossing lies at fraction d/f along the first edge and e/f along the second. Comparing d
    // and e with f avoids the division, and the two signs of f need mirrored ranges. Edge (0,0) to
    // (2,0) against (1,-1) to (1,1) gives f = 4, d = 2, e = 2: halfway along both. Parallel edges
    // give f = 0 and never count.
    const float f = edgeY * bx - edgeX * by;
    const float d = by * cx - bx * cy;
    if ((f > 0.0f && d >= 0.0f && d <= f) || (f < 0.0f && d <= 0.0f && d >= f))
    {
        const float e = edgeX * cy - edgeY * cx;
        if (f > 0.0f)
            return e >= 0.0f && e <= f;
        return e <= 0.0f && e >= f;
    }
    return false;
}

bool EdgeCrossesTriangle(const Projected& a0, const Projected& a1, const Projected u[3])
{
    const float edgeX = a1.x - a0.x;
    const float edgeY = a1.y - a0.y;
    return EdgeCrossesEdge(a0, edgeX, edgeY, u[0], u[1]) || EdgeCrossesEdge(a0, edgeX, edgeY, u[1], u[2]) ||
           EdgeCrossesEdge(a0, edgeX, edgeY, u[2], u[0]);
}

bool PointInTriangle(const Projected& point, const Projected u[3])
{
    // Each value is the point's signed side of one edge. Requiring equal signs instead of positive
    // ones works for either winding. A point exactly on an edge gives zero and is not inside.
    float side[3];
    for (int i = 0; i < 3; ++i)
    {
        const Projected& from = u[i];
        const Projected& to = u[(i + 1) % 3];
        const float a = to.y - from.y;
        const float b = -(to.x - from.x);
        const float c = -a * from.x - b * from.y;
        side[i] = a * point.x + b * point.y + c;
    }
    return side[0] * side[1] > 0.0f && side[0] * side[2] > 0.0f;
}

bool CoplanarTrianglesMeet(const Vector3f& normal, const Vector3f a[3], const Vector3f b[3])
{
    // Project onto the axis plane that drops the normal's largest component.
    const Vector3f n = Abs(normal);
    // Dropping the largest component keeps the projected triangles from collapsing to a line. A
    // normal of (0.1, -3, 0.5) drops y, so x and z are used.
    const int dropped = n.x > n.y ? (n.x > n.z ? 0 : 2) : (n.z > n.y ? 2 : 1);
    const int i0 = dropped == 0 ? 1 : 0;
    const int i1 = dropped == 2 ? 1 : 2;
    Projected pa[3];
    Projected pb[3];
    for (int i = 0; i < 3; ++i)
    {
        pa[i] = {a[i][i0], a[i][i1]};
        pb[i] = {b[i][i0], b[i][i1]};
    }
    for (int i = 0; i < 3; ++i)
    {
        if (EdgeCrossesTriangle(pa[i], pa[(i + 1) % 3], pb))
            return true;
    }
    // With no edges crossing, the triangles are either apart or one encloses the other, so one
    // vertex of each is enough to decide. This holds only after the edge loop.
    return PointInTriangle(pa[0], pb) || PointInTriangle(pb[0], pa);
}
} // namespace

float SqrDistancePointSegment(const Vector3f& point, const Vector3f& start, const Vector3f& end)
{
    const Vector3f segment = end - start;
    const float lengthSquared = Dot(segment, segment);
    // A very short segment keeps t at 0, which avoids dividing by a length near zero.
    float t = 0.0f;
    if (!(lengthSquared < 1e-5f))
        t = ClampedRatio(Dot(point - start, segment), lengthSquared);
    return SqrMagnitude(point - (start + segment * t));
}

float SqrDistanceSegmentSegment(const Vector3f& start1, const Vector3f& end1, const Vector3f& start2, const Vector3f& end2)
{
    const Vector3f d1 = end1 - start1;
    const Vector3f d2 = end2 - start2;
    const Vector3f w0 = start1 - start2;
    const float a = Dot(d1, d1);
    const float b = Dot(d1, d2);
    const float c = Dot(d2, d2);
    const float d = Dot(d1, w0);
    const float e = Dot(d2, w0);
    // D is zero for parallel segments and grows with the angle between them and with their
    // lengths; it is the common denominator of the unclamped solutions for s and t.
    const float D = a * c - b * b;

    float s = 0.0f;
    float tNumerator;
    float tDenominator;
    const float sNumerator = b * e - c * d;
    // s and t are the fractions along the first and second segment. For (0,0,0)-(4,0,0) and
    // (1,-1,0)-(1,1,0), D = 64 and sNumerator = 16, so s = 0.25; tNumerator = 32 then gives t =
    // 0.5 and a distance of 0.
    if (D > 1e-5f && sNumerator > 0.0f)
    {
        if (sNumerator >= D)
        {
            s = 1.0f;
            // With s fixed at its end, t is solved again for that end point, which changes the
            // denominator from D to c.
            tNumerator = e + b;
            tDenominator = c;
        }
        else
        {
            s = sNumerator / D;
            tNumerator = a * e - b * d;
            tDenominator = D;
        }
    }
    else
    {
        // Near-parallel segments, or the closest point of the first line before its start.
        tNumerator = e;
        tDenominator = c;
    }

    float t;
    // When t falls outside the second segment it is pinned to an end and s is recomputed, since
    // the earlier s belonged to the unpinned t. A second segment of zero length has numerator and
    // denominator 0 and lands here, so 0/0 is never formed.
    if (tNumerator <= 0.0f)
    {
        t = 0.0f;
        s = ClampedRatio(-d, a);
    }
    else if (tNumerator >= tDenominator)
    {
        t = 1.0f;
        s = ClampedRatio(b - d, a);
    }
    else
    {
        t = tNumerator / tDenominator;
    }
    return SqrMagnitude((start1 + d1 * s) - (start2 + d2 * t));
}

bool IntersectCapsuleCapsule(const Capsule& a, const Capsule& b)
{
    const float reach = a.radius + b.radius;
    // Comparing squares saves a square root.
    return reach * reach >= SqrDistanceSegmentSegment(a.start, a.end, b.start, b.end);
}

bool IntersectCapsuleSphere(const Capsule& capsule, const Sphere& sphere)
{
    const float reach = capsule.radius + sphere.radius;
    return reach * reach >= SqrDistancePointSegment(sphere.center, capsule.start, capsule.end);
}

bool CapsuleContainsPoint(const Capsule& capsule, const Vector3f& point)
{
    return capsule.radius * capsule.radius > SqrDistancePointSegment(point, capsule.start, capsule.end);
}

float SqrDistancePointRayLine(const Vector3f& point, const Ray& ray)
{
    // Dividing by the squared length lets the direction have any length except zero, where 0/0
    // makes the result NaN. m may be negative, as the line extends behind the origin.
    const float m = Dot(point - ray.origin, ray.direction) / Dot(ray.direction, ray.direction);
    return SqrMagnitude(point - (ray.origin + ray.direction * m));
}

bool IntersectRayAABB(const Ray& ray, const AABB& box)
{
    float entry;
    float exit;
    return RayAABBSlabs(ray, box, entry, exit);
}

bool IntersectRayAABBDistance(const Ray& ray, const AABB& box, float& outEntry)
{
    float exit;
    return RayAABBSlabs(ray, box, outEntry, exit);
}

bool IntersectRayAABBRange(const Ray& ray, const AABB& box, float& outEntry, float& outExit)
{
    return RayAABBSlabs(ray, box, outEntry, outExit);
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outDistance)
{
    float d;
    if (!RayPlaneDenominator(ray, plane, d))
        return false;
    outDistance = RayPlaneDistance(ray, plane, d);
    return outDistance > 0.0f;
}

bool IntersectRayPlaneFacing(const Ray& ray, const Plane& plane, float& outDistance)
{
    float d;
    // A positive d means the normal points along the ray. That exit leaves outDistance untouched,
    // whereas a plane behind the origin still has its negative distance written.
    if (!RayPlaneDenominator(ray, plane, d) || d > 0.0f)
        return false;
    outDistance = RayPlaneDistance(ray, plane, d);
    return outDistance > 0.0f;
}

float IntersectRayPlanesNearest(const Ray& ray, const Plane* planes, int planeCount, int& outIndex)
{
    // Set before the early returns so that the index is defined on each path.
    outIndex = -1;
    if (planeCount <= 0)
        return -1.0f;
    if (planes == nullptr)
    {
        MORIX_LOG_ERROR("IntersectRayPlanesNearest: %d planes given without an array", planeCount);
        return -1.0f;
    }
    float nearest = kRayInfinity;
    for (int i = 0; i < planeCount; ++i)
    {
        float d;
        if (!RayPlaneDenominator(ray, planes[i], d) || !(d < 0.0f))
            continue;
        const float t = RayPlaneDistance(ray, planes[i], d);
        // The strict comparison keeps the lowest index when two planes are equally near. Accepted
        // distances are above zero, so the -1 result cannot be mistaken for a hit.
        if (t > 0.0f && t < nearest)
        {
            nearest = t;
            outIndex = i;
        }
    }
    return outIndex < 0 ? -1.0f : nearest;
}

bool IntersectSegmentPlane(const Vector3f& start, const Vector3f& end, const Plane& plane, Vector3f& outPoint)
{
    const Vector3f segment = end - start;
    const float m = Dot(plane.normal, segment);
    if (!(std::fabs(m) > 1e-6f))
        return false;
    // s is the fraction of the segment, not a length. For the plane y = 2 (normal (0,1,0),
    // distance -2) and a segment from height 0 to height 8, s = 2 / 8 = 0.25.
    const float s = (-Dot(plane.normal, start) - plane.distance) / m;
    if (!(s >= 0.0f && s <= 1.0f))
        return false;
    outPoint = start + segment * s;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return RayTriangle(ray, a, b, c, t);
}

bool IntersectRayTriangleDistance(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outDistance)
{
    return RayTriangle(ray, a, b, c, outDistance);
}

namespace
{
// The distance along the ray to its closest approach to the centre, and the square of half
// the chord through the sphere there; false when the ray misses (a sphere wholly behind an
// origin outside it counts as missed).
bool RayMeetsSphere(const Ray& ray, const Sphere& sphere, float& outClosest, float& outSqrHalfChord)
{
    const Vector3f l = sphere.center - ray.origin;
    const float tca = Dot(l, ray.direction);
    const float d2 = Dot(l, l);
    const float r2 = sphere.radius * sphere.radius;
    // A negative tca alone is not a miss: an origin inside the sphere can look away from the
    // centre and still hit.
    if (tca < 0.0f && d2 > r2)
        return false;
    // Pythagoras gives the squared distance from the centre to the ray's line, which is valid only
    // for a unit direction. A centre 5 ahead and 3 aside gives 34 - 25 = 9; with radius 5 the
    // squared half chord is 25 - 9 = 16.
    const float sqrMiss = d2 - tca * tca;
    if (!(sqrMiss <= r2))
        return false;
    outClosest = tca;
    outSqrHalfChord = r2 - sqrMiss;
    return true;
}
} // namespace

bool IntersectRaySphere(const Ray& ray, const Sphere& sphere)
{
    float closest;
    float sqrHalfChord;
    return RayMeetsSphere(ray, sphere, closest, sqrHalfChord);
}

bool IntersectRaySphereRange(const Ray& ray, const Sphere& sphere, float& outNear, float& outFar)
{
    float closest;
    float sqrHalfChord;
    if (!RayMeetsSphere(ray, sphere, closest, sqrHalfChord))
        return false;
    // RayMeetsSphere accepts only sqrMiss <= r2, so the root's argument is not negative. From
    // inside the sphere outNear is negative, or zero on its surface.
    const float half = std::sqrt(sqrHalfChord);
    outNear = closest - half;
    outFar = closest + half;
    return true;
}

bool IntersectTriangleTriangle(const Vector3f& a0, const Vector3f& a1, const Vector3f& a2, const Vector3f& b0, const Vector3f& b1,
                               const Vector3f& b2, bool& outCoplanar, Vector3f& outSegmentStart, Vector3f& outSegmentEnd)
{
    outCoplanar = false;

    // Triangle b against the plane of triangle a.
    const Vector3f normalA = Cross(a1 - a0, a2 - a0);
    const PlaneDistances db = DistancesFromPlane(normalA, a0, b0, b1, b2);
    if (db.AllOnOneSide())
        return false;

    // Triangle a against the plane of triangle b.
    const Vector3f normalB = Cross(b1 - b0, b2 - b0);
    const PlaneDistances da = DistancesFromPlane(normalB, b0, a0, a1, a2);
    if (da.AllOnOneSide())
        return false;

    // Project onto the coordinate axis closest to the intersection line's direction.
    const Vector3f direction = Abs(Cross(normalA, normalB));
    // Using the largest component keeps points on the line in order and as far apart as a single
    // coordinate allows, so comparing coordinates stands in for comparing positions along the
    // line.
    int axis = 0;
    if (direction.y > direction.x)
        axis = 1;
    if (direction.z > direction[axis])
        axis = 2;

    float intervalA[2];
    Vector3f pointsA[2];
    if (TriangleInterval(a0, a1, a2, a0[axis], a1[axis], a2[axis], da.d0, da.d1, da.d2, intervalA[0], intervalA[1], pointsA[0], pointsA[1]))
    {
        // Set whether or not the triangles overlap, so the return value must be read as well. The
        // segment outputs are not written on this path.
        outCoplanar = true;
        const Vector3f a[3] = {a0, a1, a2};
        const Vector3f b[3] = {b0, b1, b2};
        return CoplanarTrianglesMeet(normalA, a, b);
    }
    float intervalB[2];
    Vector3f pointsB[2];
    TriangleInterval(b0, b1, b2, b0[axis], b1[axis], b2[axis], db.d0, db.d1, db.d2, intervalB[0], intervalB[1], pointsB[0], pointsB[1]);

    // Order both intervals, remembering which end point became the smaller.
    const int smallestA = OrderInterval(intervalA);
    const int smallestB = OrderInterval(intervalB);
    // Strict comparisons let intervals that share just one value count as meeting; the segment
    // then shrinks to a point.
    if (intervalA[1] < intervalB[0] || intervalB[1] < intervalA[0])
        return false;

    // The overlap starts at the later of the two starts and ends at the earlier end.
    const Vector3f& startA = pointsA[smallestA];
    // The points still have their order from before OrderInterval, so if index 1 was the smaller
    // end, the start is pointsA[1] and the end pointsA[0].
    const Vector3f& endA = pointsA[1 - smallestA];
    const Vector3f& startB = pointsB[smallestB];
    const Vector3f& endB = pointsB[1 - smallestB];
    // For A = [1,4] and B = [0,3] the overlap runs from A's start at 1 to B's end at 3. The other
    // branch mirrors this and also takes equal starts.
    if (intervalB[0] < intervalA[0])
    {
        outSegmentStart = startA;
        outSegmentEnd = intervalB[1] < intervalA[1] ? endB : endA;
    }
    else
    {
        outSegmentStart = startB;
        outSegmentEnd = intervalB[1] > intervalA[1] ? endA : endB;
    }
    return true;
}
} // namespace morix
