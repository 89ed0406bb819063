/*
 * Answers small geometric queries on segments, polygons and triangles, mostly on the XZ plane with
 * height ignored, and builds 2D convex hulls. The functions share no state and hand results back
 * through reference parameters. Winding matters: the clipper expects the clockwise order, seen
 * with x right and z up, that the hull builder produces when its y is taken as z.
 */
#include "Modules/AI/Geometry/Geometry2D.h"

#include <algorithm>
#include <cmath>

namespace morix
{
float SegmentPointDistanceSq(float& t, const Vector3f& point, const Vector3f& start, const Vector3f& end)
{
    const Vector3f d = end - start;
    const Vector3f e = point - start;
    const float lengthSq = Dot(d, d);
    t = 0.0f;
    if (lengthSq > 0.0f)
    {
        // Projects the point on the line and clamps to the ends. From (0,0,0) to (10,0,0) with
        // point (12,3,0), t = 120 / 100 is cut to 1 and the squared distance is 4 + 9 = 13. A
        // segment without length keeps t = 0, its start.
        t = Dot(e, d) / lengthSq;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    const Vector3f nearest = start + d * t;
    return SqrMagnitude(point - nearest);
}

float SegmentPointDistanceSqXZ(float& t, const Vector3f& point, const Vector3f& a, const Vector3f& b)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float ex = point.x - a.x;
    const float ez = point.z - a.z;
    const float lengthSq = dx * dx + dz * dz;
    t = 0.0f;
    if (lengthSq > 0.0f)
    {
        t = (ex * dx + ez * dz) / lengthSq;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    const float rx = a.x + t * dx - point.x;
    const float rz = a.z + t * dz - point.z;
    return rx * rx + rz * rz;
}

// Narrows [tmin, tmax] edge by edge, so the polygon must be convex. For the square (0,0), (0,2),
// (2,2), (2,0) and a segment from (-1,1) to (3,1), edge 0 gives -2 / -8 = 0.25 as entry and edge 2
// gives 6 / 8 = 0.75 as exit. An edge stays -1 where that end was not cut; on false the outputs
// may be half updated.
bool ClipSegmentToPolygonXZ(float& tmin, float& tmax, int& entryEdge, int& exitEdge, const Vector3f& p0, const Vector3f& p1,
                            const Vector3f* vertices, int vertexCount)
{
    tmin = 0.0f;
    tmax = 1.0f;
    entryEdge = -1;
    exitEdge = -1;
    const float dx = p1.x - p0.x;
    const float dz = p1.z - p0.z;
    for (int i = 0, j = vertexCount - 1; i < vertexCount; j = i++)
    {
        // Edge j runs from vertex j to vertex j + 1 (= i, wrapping).
        const float ex = vertices[i].x - vertices[j].x;
        const float ez = vertices[i].z - vertices[j].z;
        const float wx = p0.x - vertices[j].x;
        const float wz = p0.z - vertices[j].z;
        const float num = wx * ez - wz * ex;
        const float den = ex * dz - ez * dx;
        if (std::fabs(den) < 1e-8f)
        {
            // Parallel to this edge: a negative num puts the whole segment outside, otherwise the
            // edge sets no limit.
            if (num < 0.0f)
                return false;
            continue;
        }
        const float t = num / den;
        if (den < 0.0f)
        {
            if (t > tmin)
            {
                tmin = t;
                entryEdge = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else if (t < tmax)
        {
            tmax = t;
            exitEdge = j;
            if (tmax < tmin)
                return false;
        }
    }
    return true;
}

bool TriangleHeightAtPointXZ(float& height, const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const float e0x = c.x - a.x, e0z = c.z - a.z;
    const float e1x = b.x - a.x, e1z = b.z - a.z;
    const float e2x = p.x - a.x, e2z = p.z - a.z;
    const float d00 = e0x * e0x + e0z * e0z;
    const float d01 = e0x * e1x + e0z * e1z;
    const float d02 = e0x * e2x + e0z * e2z;
    const float d11 = e1x * e1x + e1z * e1z;
    const float d12 = e1x * e2x + e1z * e2z;
    const float den = d00 * d11 - d01 * d01;
    // A triangle without area in XZ has no point under it; its weights are never formed.
    if (!(den != 0.0f) || !std::isfinite(den))
        return false;
    // u weighs c and v weighs b, the rest falls to a. The small tolerance below accepts points on
    // a shared edge despite rounding; height is written only on success.
    const float u = (d11 * d02 - d01 * d12) / den;
    const float v = (d00 * d12 - d01 * d02) / den;
    if (u >= -1e-4f && v >= -1e-4f && u + v <= 1.0001f)
    {
        height = a.y + (c.y - a.y) * u + (b.y - a.y) * v;
        return true;
    }
    return false;
}
// Sorts the caller's points in place, then walks them forwards and back, keeping right turns only.
// Points on one line leave just the two ends, and fewer than two points leave the hull empty.
void ConvexHull2D(dynamic_array<Vector2f>& points, dynamic_array<Vector2f>& hull)
{
    hull.clear();
    std::sort(points.begin(), points.end(), [](const Vector2f& a, const Vector2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const size_t n = points.size();
    if (n < 2)
        return;
    hull.reserve(n + 1);
    // A turn that is not strictly to the right (a x b >= 0 of B - A and P - A) drops B.
    auto turnsLeftOrStraight = [](const Vector2f& a, const Vector2f& b, const Vector2f& p) {
        return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) >= 0.0f;
    };
    for (size_t i = 0; i < n; ++i)
    {
        while (hull.size() >= 2 && turnsLeftOrStraight(hull[hull.size() - 2], hull[hull.size() - 1], points[i]))
            hull.pop_back();
        hull.push_back(points[i]);
    }
    // Keeps the return walk from popping the first chain, whose last point is where it starts.
    const size_t lower = hull.size() + 1;
    for (size_t i = n - 1; i-- > 0;)
    {
        while (hull.size() >= lower && turnsLeftOrStraight(hull[hull.size() - 2], hull[hull.size() - 1], points[i]))
            hull.pop_back();
        hull.push_back(points[i]);
    }
    hull.pop_back(); // the first point again
}
} // namespace morix
