/*
 * Describes an obstacle as a set of half-spaces and clips polygons against such sets. A point is
 * inside a plane when Dot(normal, point) + distance is at most 0, so normals face outwards; the
 * builder and the clipper both depend on that sign. Building goes from sampled points to a flat
 * hull, a simplified outline, an expanded outline and finally one plane per side plus the caps. In
 * the flat outlines the second coordinate holds z.
 */
#include "Modules/AI/NavMesh/Carving/ObstaclePlanes.h"

#include <algorithm>
#include <cmath>

#include "Modules/AI/Geometry/Geometry2D.h"

namespace morix
{
namespace
{
// The direction from a to b, or (0, 0) when they are no more than 1e-5 apart.
Vector2f UnitDirection(const Vector2f& from, const Vector2f& to)
{
    const float dx = to.x - from.x, dz = to.y - from.y;
    const float length = std::sqrt(dx * dx + dz * dz);
    return length > 1e-5f ? Vector2f(dx / length, dz / length) : Vector2f(0, 0);
}

// Pushes every outline point out by r: a miter where the outline turns by up to about 90.1
// degrees, two points pushed forward along the incoming edge (a bevel) where it turns more.
void ExpandOutline(const dynamic_array<Vector2f>& outline, float r, dynamic_array<Vector2f>& out)
{
    // The left-hand normal of an edge, (-z, x), must face out, so the outline has to wind
    // clockwise when drawn with x to the right and z up. A bevel adds a second point, hence room
    // for 2n.
    const size_t n = outline.size();
    out.clear();
    out.reserve(2 * n);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& p = outline[i];
        const Vector2f a = UnitDirection(outline[(i + n - 1) % n], p);
        const Vector2f b = UnitDirection(p, outline[(i + 1) % n]);
        const float d = a.x * b.x + a.y * b.y;
        const Vector2f nA(-a.y, a.x), nB(-b.y, b.x);
        if (d < -0.00174542f)
        {
            // The push forward grows from about a quarter of r just past a right angle to all of r
            // at a full reversal. Even a two-point outline thus becomes a box: (0, 0) to (4, 0)
            // with r = 1 gives x from -1 to 5 and z from -1 to 1.
            const float s = 0.25f + 0.75f * std::fabs(d);
            const Vector2f forward(p.x + a.x * (s * r), p.y + a.y * (s * r));
            out.push_back(Vector2f(forward.x + nA.x * r, forward.y + nA.y * r));
            out.push_back(Vector2f(forward.x + nB.x * r, forward.y + nB.y * r));
        }
        else
        {
            // Dividing the mean normal by its squared length stretches it so that both sides move
            // out by exactly r. For normals (0, 1) and (1, 0) the mean (0.5, 0.5) has squared
            // length 0.5 and becomes (1, 1).
            Vector2f m((nA.x + nB.x) * 0.5f, (nA.y + nB.y) * 0.5f);
            const float lengthSq = m.x * m.x + m.y * m.y;
            if (lengthSq > 0.0f)
                m = Vector2f(m.x / lengthSq, m.y / lengthSq);
            out.push_back(Vector2f(p.x + m.x * r, p.y + m.y * r));
        }
    }
}

// Weights each box axis by its own y and by the larger of the other two half sizes. The y factor
// makes the sign of an axis irrelevant and keeps the sum from pointing down; a box with one
// vertical axis gives straight up.
Vector3f CapAxis(const ObstacleFrame& frame)
{
    const float* s = frame.halfSize;
    const Vector3f* c = frame.axes;
    const float w0 = std::max(s[1], s[2]), w1 = std::max(s[0], s[2]), w2 = std::max(s[0], s[1]);
    Vector3f axis = c[0] * (w0 * c[0].y) + c[1] * (w1 * c[1].y) + c[2] * (w2 * c[2].y);
    const float length = Magnitude(axis);
    axis = length > 1e-5f ? axis / length : Vector3f::zero;
    // A sum too short to normalise, as when all half sizes are 0, falls back to straight up.
    if (SqrMagnitude(axis) <= 1e-10f)
        axis = Vector3f(0, 1, 0);
    return axis;
}

float SegmentDistanceSq(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float dx = b.x - a.x, dz = b.y - a.y;
    const float lengthSq = dx * dx + dz * dz;
    // Stays 0 when a and b coincide, which makes the result the distance to a instead of dividing
    // by zero.
    float t = 0.0f;
    if (lengthSq > 0.0f)
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dz) / lengthSq, 0.0f, 1.0f);
    const float ex = a.x + dx * t - p.x, ez = a.y + dz * t - p.y;
    return ex * ex + ez * ez;
}
} // namespace

bool BuildObstaclePlanes(dynamic_array<CarvePlane>& planes, const ObstacleFrame& frame, const Vector3f& tileCentre, const Vector3f* points,
                         int pointCount, float agentHeight, float agentRadius)
{
    planes.clear();
    dynamic_array<Vector2f> flat(kMemTempAlloc), outline(kMemTempAlloc), expanded(kMemTempAlloc);
    flat.reserve(size_t(std::max(pointCount, 0)) + 1);
    for (int i = 0; i < pointCount; ++i)
        flat.push_back(Vector2f(points[i].x, points[i].z));
    ConvexHull2D(flat, outline);
    // Done before expanding, since each point left becomes one or two planes. An agent radius of
    // 0.5 drops points closer than 0.05 to the line between their neighbours.
    SimplifyOutline(outline, 0.1f * agentRadius);
    ExpandOutline(outline, agentRadius, expanded);
    const size_t n = expanded.size();
    // A single outline point expands to one point and fails here, while two points expand to four
    // and pass.
    if (n < 3)
        return false;

    planes.reserve(n + 4);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& q = expanded[i];
        const Vector2f& next = expanded[(i + 1) % n];
        const float dx = next.x - q.x, dz = next.y - q.y;
        const float length = std::sqrt(dx * dx + dz * dz);
        // A side too short to have a direction gets a zero normal and distance, which evaluates to
        // 0 everywhere and so cuts nothing.
        const Vector3f normal = length > 1e-5f ? Vector3f(-dz / length, 0, dx / length) : Vector3f::zero;
        planes.push_back({normal, -(normal.x * q.x + normal.z * q.y)});
    }

    const Vector3f axis = CapAxis(frame);
    float lo = Dot(axis, points[0]), hi = lo;
    for (int i = 1; i < pointCount; ++i)
    {
        const float d = Dot(axis, points[i]);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // Inside means at least lo - agentHeight along the axis: with lo = 3 and a height of 2 the
    // prism starts at 1, so ground without headroom below the obstacle is carved too.
    planes.push_back({-axis, lo - agentHeight});
    planes.push_back({axis, -hi});
    if (std::fabs(axis.y) <= 0.9848077f)
    {
        // Tilted caps rise or fall across the radius added around the outline; the level pair
        // holds the prism to the obstacle's height range. The frame's bounds are not relative to
        // the tile centre, so it is subtracted.
        planes.push_back({Vector3f(0, -1, 0), frame.boundsMin.y - tileCentre.y - agentHeight});
        planes.push_back({Vector3f(0, 1, 0), -(frame.boundsMax.y - tileCentre.y)});
    }
    return true;
}

void SimplifyOutline(dynamic_array<Vector2f>& outline, float tolerance)
{
    const float limit = tolerance * tolerance;
    size_t i = 0;
    while (outline.size() > 2 && i < outline.size())
    {
        const size_t n = outline.size();
        const Vector2f& previous = outline[(i + n - 1) % n];
        const Vector2f& next = outline[(i + 1) % n];
        // After a removal i stays, so the point that moved into the slot is measured against its
        // new neighbours; points already passed are not measured again.
        if (SegmentDistanceSq(outline[i], previous, next) < limit)
            outline.erase(outline.begin() + i);
        else
            ++i;
    }
}

void ClipPolygonByPlanes(dynamic_array<Vector3f>& polygon, const dynamic_array<CarvePlane>& planes, dynamic_array<Vector3f>& scratch)
{
    // The distances of one pass. A polygon grows by at most one vertex per plane, so the
    // scratch is sized to the polygon rather than held to a fixed count.
    dynamic_array<float> distances(kMemTempAlloc);
    // Each pass is built apart from both arrays, because scratch may be the polygon itself and
    // would be overwritten while still being read.
    dynamic_array<Vector3f> emitted(kMemTempAlloc);
    for (const CarvePlane& plane : planes)
    {
        const size_t n = polygon.size();
        if (n == 0)
            return;
        distances.resize_uninitialized(n);
        float largest = -INFINITY, smallest = INFINITY;
        for (size_t i = 0; i < n; ++i)
        {
            distances[i] = Dot(plane.normal, polygon[i]) + plane.distance;
            largest = std::max(largest, distances[i]);
            smallest = std::min(smallest, distances[i]);
        }
        if (largest <= 0.0f)
            continue;
        // Strictly positive: a polygon that only touches the plane goes on and shrinks to its
        // touching vertices.
        if (smallest > 0.0f)
        {
            polygon.clear();
            return;
        }
        emitted.clear();
        emitted.reserve(n + 1);
        for (size_t i = 0; i < n; ++i)
        {
            const size_t previous = i == 0 ? n - 1 : i - 1;
            const float dPrevious = distances[previous], dCurrent = distances[i];
            const Vector3f& vPrevious = polygon[previous];
            const Vector3f& vCurrent = polygon[i];
            if (dPrevious > 0.0f && dCurrent < 0.0f)
            {
                // Both branches interpolate from the inside vertex towards the outside one, so two
                // polygons that run along a shared edge in opposite directions compute the same
                // point. Distances -1 and 3 give t = 0.25.
                const float t = -dCurrent / (dPrevious - dCurrent);
                emitted.push_back(vCurrent + (vPrevious - vCurrent) * t);
            }
            else if (dPrevious < 0.0f && dCurrent > 0.0f)
            {
                const float t = -dPrevious / (dCurrent - dPrevious);
                emitted.push_back(vPrevious + (vCurrent - vPrevious) * t);
            }
            if (dCurrent <= 0.0f)
                emitted.push_back(vCurrent);
        }
        scratch.assign(emitted.begin(), emitted.end());
        if (&scratch != &polygon)
            polygon.assign(scratch.begin(), scratch.end());
    }
}
} // namespace morix
