/*
 * Cuts capsules and boxes with the height band ymin..ymax and measures in XZ how deep a disc sits
 * in the cut. A box passes through SliceBoxCorners, which gives loose points, then ConvexHull2D,
 * whose clockwise ring is either copied out as an outline or handed to ConvexPolygonPenetration. A
 * capsule passes through MakeCapsule and SliceCapsule, giving one or two disc centres and a radius
 * for CapsulePenetration to measure against. No state is kept between calls. The ring's winding is
 * the rule the box side shares: the outward normals and the inside tests take their signs from it.
 */
#include "Modules/AI/Geometry/ObstacleShapes.h"

#include <cmath>

#include "Modules/AI/Geometry/Geometry2D.h"

namespace morix
{
namespace
{
// Pairs of corner indices that differ in exactly one bit, matching GetBoxCorners: {1, 3} differs
// in bit 1, so it runs along the box's y axis. Renumbering the corners means rewriting this table.
constexpr int kBoxEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

bool Finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool FiniteCorners(const Vector3f corners[8])
{
    for (int k = 0; k < 8; ++k)
        if (!Finite(corners[k]))
            return false;
    return true;
}

float Cross2D(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }

float ClampUnit(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

struct CapsuleFrame
{
    float radius, halfHeight;
    Vector3f axis, bottom, top;
    // Heights of the axis ends, not of the round caps, which reach radius further. yBottom <= yTop
    // holds for finite input because MakeCapsule turns the axis upward.
    float yBottom, yTop;
};

CapsuleFrame MakeCapsule(const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& axis)
{
    CapsuleFrame c;
    CapsuleRadiusAndHalfHeight(halfExtents, c.radius, c.halfHeight);
    // A capsule is the same end for end, so the flip leaves its shape alone and lets SliceCapsule
    // rely on bottom lying no higher than top.
    c.axis = axis.y < 0.0f ? -axis : axis;
    c.bottom = centre - c.axis * c.halfHeight;
    c.top = centre + c.axis * c.halfHeight;
    c.yBottom = centre.y - c.axis.y * c.halfHeight;
    c.yTop = centre.y + c.axis.y * c.halfHeight;
    return c;
}
} // namespace

void CapsuleRadiusAndHalfHeight(const Vector3f& halfExtents, float& radius, float& halfHeight)
{
    radius = halfExtents.z > halfExtents.x ? halfExtents.z : halfExtents.x;
    halfHeight = halfExtents.y - radius;
    // Negated so that a NaN also becomes 0. Extents (0.3, 0.2, 0.6) give radius 0.6 and 0.2 - 0.6
    // = -0.4, hence 0: a sphere.
    if (!(halfHeight > 0.0f))
        halfHeight = 0.0f;
}

// The axis segment reaches |axisY| * h each way and the round ends add r in all directions, so
// axisX and axisZ count only in the finite check.
Vector3f CapsuleWorldExtents(const Vector3f& halfExtents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ)
{
    if (!Finite(halfExtents) || !Finite(axisX) || !Finite(axisY) || !Finite(axisZ))
        return Vector3f(0, 0, 0);
    float r, h;
    CapsuleRadiusAndHalfHeight(halfExtents, r, h);
    return Vector3f(std::fabs(axisY.x) * h + r, std::fabs(axisY.y) * h + r, std::fabs(axisY.z) * h + r);
}

// Each world extent sums the absolute projections of the three half edges on that world axis,
// which is the furthest a corner gets along it.
Vector3f BoxWorldExtents(const Vector3f& e, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    if (!Finite(e) || !Finite(x) || !Finite(y) || !Finite(z))
        return Vector3f(0, 0, 0);
    return Vector3f(std::fabs(x.x) * e.x + std::fabs(y.x) * e.y + std::fabs(z.x) * e.z,
                    std::fabs(x.y) * e.x + std::fabs(y.y) * e.y + std::fabs(z.y) * e.z,
                    std::fabs(x.z) * e.x + std::fabs(y.z) * e.y + std::fabs(z.z) * e.z);
}

void GetBoxCorners(const Vector3f& centre, const Vector3f& e, const Vector3f& x, const Vector3f& y, const Vector3f& z, Vector3f corners[8])
{
    for (int k = 0; k < 8; ++k)
        corners[k] = centre + x * ((k & 1) ? e.x : -e.x) + y * ((k & 2) ? e.y : -e.y) + z * ((k & 4) ? e.z : -e.z);
}

void SliceBoxCorners(const Vector3f corners[8], float ymin, float ymax, dynamic_array<Vector2f>& points)
{
    points.clear();
    if (!FiniteCorners(corners) || !std::isfinite(ymin) || !std::isfinite(ymax))
        return;
    // Strict on both sides, like the crossings below, so a corner exactly on ymin or ymax adds no
    // point. An upright box from y = 0 to 2 in the band 0..1 still yields four points, where its
    // vertical edges cross 1.
    for (int k = 0; k < 8; ++k)
        if (ymin < corners[k].y && corners[k].y < ymax)
            points.push_back(Vector2f(corners[k].x, corners[k].z));
    for (const auto& edge : kBoxEdges)
    {
        // The ends swap unless the first is strictly higher: high is then the second.
        Vector3f low, high;
        if (!(corners[edge[0]].y > corners[edge[1]].y))
        {
            low = corners[edge[0]];
            high = corners[edge[1]];
        }
        else
        {
            low = corners[edge[1]];
            high = corners[edge[0]];
        }
        for (const float level : {ymax, ymin})
        {
            // The strict test also keeps the divisor high.y - low.y above 0. An edge that spans
            // the whole band adds two points.
            if (low.y < level && level < high.y)
            {
                const Vector3f p = low + (high - low) * ((level - low.y) / (high.y - low.y));
                points.push_back(Vector2f(p.x, p.z));
            }
        }
    }
}

int SliceBoxHull(const Vector3f corners[8], float ymin, float ymax, Vector3f* hull)
{
    dynamic_array<Vector2f> points(kMemTempAlloc), ring(kMemTempAlloc);
    points.reserve(12);
    ring.reserve(13);
    SliceBoxCorners(corners, ymin, ymax, points);
    ConvexHull2D(points, ring);
    // A two-point hull is passed on here, unlike in SliceBoxHullOffsetEdges, so a caller that
    // needs an area must check for at least 3.
    for (size_t i = 0; i < ring.size(); ++i)
        hull[i] = Vector3f(ring[i].x, ymin, ring[i].y);
    return int(ring.size());
}

int SliceBoxHullOffsetEdges(const Vector3f corners[8], float ymin, float ymax, float offset, float* edges, Vector2f* hull)
{
    dynamic_array<Vector2f> points(kMemTempAlloc), ring(kMemTempAlloc);
    points.reserve(12);
    ring.reserve(13);
    SliceBoxCorners(corners, ymin, ymax, points);
    ConvexHull2D(points, ring);
    const int n = int(ring.size());
    if (n < 3)
        return 0;
    for (int i = 0; i < n; ++i)
    {
        // Edge d runs from ring[d] to ring[i]. Starting at i = 0 takes the closing edge n - 1
        // first, and each slot d is written once.
        const int d = i == 0 ? n - 1 : i - 1;
        // For the edge (0, 0) to (0, 2) of a clockwise square this is (-2, 0), normalised to (-1,
        // 0), so an offset of 0.25 moves the edge out to x = -0.25.
        Vector2f normal(-(ring[i].y - ring[d].y), ring[i].x - ring[d].x);
        const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y);
        // An edge too short to give a direction stays where it is instead of being divided by a
        // length near 0.
        normal = length > 0.00001f ? Vector2f(normal.x / length, normal.y / length) : Vector2f(0, 0);
        edges[d * 4 + 0] = ring[d].x + normal.x * offset;
        edges[d * 4 + 1] = ring[d].y + normal.y * offset;
        edges[d * 4 + 2] = ring[i].x + normal.x * offset;
        edges[d * 4 + 3] = ring[i].y + normal.y * offset;
        hull[d] = ring[d];
    }
    return n;
}

// Finds the edge whose wedge, seen from the mean of the hull points, holds p, and measures to that
// edge alone. The hull must be convex and clockwise, or the signs of the cross products below
// select the wrong side.
bool ConvexPolygonPenetration(float& depth, const Vector2f* hull, int count, const Vector2f& p, float r)
{
    depth = 0.0f;
    if (count <= 0)
        return false;
    Vector2f g(0, 0);
    for (int i = 0; i < count; ++i)
        g = Vector2f(g.x + hull[i].x, g.y + hull[i].y);
    g = Vector2f(g.x / float(count), g.y / float(count));
    const Vector2f gp(p.x - g.x, p.y - g.y);
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector2f a(hull[j].x - g.x, hull[j].y - g.y), b(hull[i].x - g.x, hull[i].y - g.y);
        // True when p lies clockwise of a and counterclockwise of b. The bounds are inclusive, so
        // the first match wins on a shared border, and a p exactly at the mean takes the closing
        // edge, tested first.
        if (!(Cross2D(a, gp) <= 0.0f && Cross2D(b, gp) >= 0.0f))
            continue;
        const Vector2f e(hull[i].x - hull[j].x, hull[i].y - hull[j].y), w(p.x - hull[j].x, p.y - hull[j].y);
        const float ee = e.x * e.x + e.y * e.y;
        const float t = ee > 0.0f ? (e.x * w.x + e.y * w.y) / ee : 0.0f;
        float dx, dz;
        if (ee == 0.0f || t <= 0.0f)
            dx = hull[j].x - p.x, dz = hull[j].y - p.y;
        else if (t >= 1.0f)
            dx = hull[i].x - p.x, dz = hull[i].y - p.y;
        else
            dx = hull[j].x + e.x * t - p.x, dz = hull[j].y + e.y * t - p.y;
        const float distSq = dx * dx + dz * dz;
        // Right of a clockwise edge is inside. In a square from 0 to 2, p = (1.5, 1) is 0.5 from
        // the edge x = 2, so r = 0.25 gives depth 0.75, the push that brings the whole disc out.
        if (Cross2D(e, w) < 0.0f)
        {
            depth = std::sqrt(distSq) + r;
            return true;
        }
        // A disc that just touches the edge is no hit, and depth keeps its 0.
        if (distSq >= r * r)
            return false;
        depth = r - std::sqrt(distSq);
        return true;
    }
    return false;
}

bool BoxPenetration(float& depth, const Vector3f corners[8], const Vector3f& point, float radius, float ymin, float ymax)
{
    depth = 0.0f;
    dynamic_array<Vector2f> points(kMemTempAlloc), ring(kMemTempAlloc);
    points.reserve(12);
    ring.reserve(13);
    SliceBoxCorners(corners, ymin, ymax, points);
    ConvexHull2D(points, ring);
    if (ring.size() < 3 || !Finite(point))
        return false;
    return ConvexPolygonPenetration(depth, ring.data(), int(ring.size()), Vector2f(point.x, point.z), radius);
}

int SliceCapsule(Vector2f points[2], float& radius, const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& axis, float ymin,
                 float ymax)
{
    radius = 0.0f;
    if (!Finite(centre) || !Finite(halfExtents) || !Finite(axis) || !std::isfinite(ymin) || !std::isfinite(ymax))
        return 0;
    const CapsuleFrame c = MakeCapsule(centre, halfExtents, axis);
    const float length = c.yTop - c.yBottom;
    // Extra height by which the cut of a tilted axis is extended past the band: 0 when upright,
    // the full radius when level.
    const float widen = (1.0f - c.axis.y) * c.radius;
    const bool upright = c.axis.y > 0.99f;
    // The point at parameter numerator / length of the axis, clamped to [0, 1]; a level axis
    // (length 0) takes the end the numerator's sign points to, as the clamped quotient would.
    auto along = [&](float numerator) {
        float u = length != 0.0f ? numerator / length : (numerator > 0.0f ? 1.0f : 0.0f);
        u = ClampUnit(u);
        return Vector2f(c.bottom.x * (1.0f - u) + c.top.x * u, c.bottom.z * (1.0f - u) + c.top.z * u);
    };
    const Vector2f bottom(c.bottom.x, c.bottom.z), top(c.top.x, c.top.z);
    // With the axis wholly above the band, the disc is the lower ball's section at distance d:
    // radius 0.5 and d = 0.3 give 0.4. At d equal to the radius the slice still counts, with
    // radius 0.
    if (c.yBottom > ymax)
    {
        const float d = c.yBottom - ymax;
        if (d > c.radius)
            return 0;
        points[0] = bottom;
        radius = std::sqrt(c.radius * c.radius - d * d);
        if (upright)
            return 1;
        points[1] = c.radius > c.yTop - ymax ? top : along(widen + d);
        return 2;
    }
    // The same ball section from the other side; here the top end becomes the first point.
    if (ymin > c.yTop)
    {
        const float d = ymin - c.yTop;
        if (d > c.radius)
            return 0;
        points[0] = top;
        radius = std::sqrt(c.radius * c.radius - d * d);
        if (upright)
            return 1;
        points[1] = c.radius > ymin - c.yBottom ? bottom : along(ymin - c.yBottom - widen);
        return 2;
    }
    // The axis meets the band, so the radius stays whole and the ends are cut. With radius 0.5,
    // axis (0.6, 0.8, 0), yBottom 0.2, yTop 1.8 and the band 0.5..1.5, widen is 0.1 and the
    // numerators 0.2 and 1.4 put the points at 0.125 and 0.875 of the axis.
    points[0] = ymin > c.yBottom ? along(ymin - c.yBottom - widen) : bottom;
    points[1] = c.yTop > ymax ? along(ymax - c.yBottom + widen) : top;
    radius = c.radius;
    return 2;
}

bool CapsulePenetration(float& depth, const Vector3f& centre, const Vector3f& halfExtents, const Vector3f& axis, const Vector3f& point,
                        float radius, float ymin, float ymax)
{
    depth = 0.0f;
    Vector2f ends[2];
    float width = 0.0f;
    const int count = SliceCapsule(ends, width, centre, halfExtents, axis, ymin, ymax);
    if (count == 0 || !Finite(point))
        return false;
    // A single point doubles as a segment of length 0; dir is then zero and t comes out 0.
    const Vector2f p0 = ends[0], p1 = count == 2 ? ends[1] : ends[0];
    Vector2f dir(p1.x - p0.x, p1.y - p0.y);
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    if (length > 0.00001f)
        dir = Vector2f(dir.x / length, dir.y / length);
    float t = (point.x - p0.x) * dir.x + (point.z - p0.y) * dir.y;
    // t is a distance along the unit dir, so its upper bound is length rather than 1.
    t = t < 0.0f ? 0.0f : (t > length ? length : t);
    const float dx = p0.x + dir.x * t - point.x, dz = p0.y + dir.y * t - point.z;
    const float f = std::sqrt(dx * dx + dz * dz) - width - radius;
    // Exact touch is a hit of depth 0 here, unlike in ConvexPolygonPenetration. A distance of 0.6
    // with width 0.5 and radius 0.5 gives depth 0.4.
    if (f > 0.0f)
        return false;
    depth = -f;
    return true;
}
} // namespace morix
