/*
 * Builds frustum corners and slices, fits spheres around slices, and clips polygons to find where
 * shadow casters matter. Corners come from unprojecting the device cube, and the slice, sphere and
 * caster functions rely on that corner order. ClipConvexPolygonByPlane is the shared step: one
 * caller clips a list against a single plane and projects the result, the other runs six box
 * planes in turn over the frustum faces. Polygons travel as packed vertices with a count byte
 * apiece, so a reader finds the next polygon by stepping over the count of the last.
 */
#include "Foundation/Math/FrustumGeometry.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Plane.h"
#include "Foundation/Math/RayIntersection.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
namespace
{
// Goes round the face, so neighbouring entries share an edge and the four corners form a polygon
// ready for clipping.
constexpr float kDeviceCornerXY[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};

Vector3f ProjectWithDivide(const Matrix4x4f& matrix, const Vector3f& point)
{
    const Vector4f projected = matrix * Vector4f(point.x, point.y, point.z, 1.0f);
    if (std::fabs(projected.w) > 1e-7f)
        return Vector3f(projected.x, projected.y, projected.z) / projected.w;
    return Vector3f::zero;
}

// The determinant of the matrix whose row k is (a[k], b[k], c[k], d[k]).
float Determinant4(const float a[4], const float b[4], const float c[4], const float d[4])
{
    Matrix4x4f matrix;
    for (int row = 0; row < 4; ++row)
    {
        matrix.Get(row, 0) = a[row];
        matrix.Get(row, 1) = b[row];
        matrix.Get(row, 2) = c[row];
        matrix.Get(row, 3) = d[row];
    }
    return matrix.GetDeterminant();
}

// A polygon soup being clipped pass by pass.
struct PolygonSoup
{
    explicit PolygonSoup() : vertices(kMemTempAlloc), counts(kMemTempAlloc) {}
    void Clear()
    {
        vertices.clear();
        counts.clear();
    }
    // Keeps the two arrays in step: the sum of counts equals the number of vertices, which the
    // walk over the polygons depends on.
    void Add(const Vector3f* first, uint8_t count)
    {
        vertices.append(first, count);
        counts.push_back(count);
    }
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint8_t> counts;
};
} // namespace

void GetFrustumCornersFromMatrix(const Matrix4x4f& inverseViewProjection, Vector3f outCorners[8])
{
    for (int face = 0; face < 2; ++face)
    {
        const float z = face == 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 4; ++i)
            outCorners[face * 4 + i] = ProjectWithDivide(inverseViewProjection, Vector3f(kDeviceCornerXY[i][0], kDeviceCornerXY[i][1], z));
    }
}

void GetFrustumSliceCorners(const Vector3f corners[8], float s0, float s1, Vector3f outCorners[8])
{
    // Built in a local array so that outCorners may be the same array as corners: the second blend
    // still reads values that the first would have overwritten. Near z 1 and far z 101 with
    // fractions 0.25 and 0.5 give 26 and 51.
    Vector3f sliced[8];
    for (int i = 0; i < 4; ++i)
    {
        sliced[i] = corners[i] * (1.0f - s0) + corners[i + 4] * s0;
        sliced[i + 4] = corners[i] * (1.0f - s1) + corners[i + 4] * s1;
    }
    std::copy(sliced, sliced + 8, outCorners);
}

float CircumsphereOfFourPoints(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p3, Vector3f& outCenter,
                               float& outRadius)
{
    const Vector3f* points[4] = {&p0, &p1, &p2, &p3};
    float x[4], y[4], z[4], q[4];
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int k = 0; k < 4; ++k)
    {
        x[k] = points[k]->x;
        y[k] = points[k]->y;
        z[k] = points[k]->z;
        q[k] = Dot(*points[k], *points[k]);
    }
    // These are the coefficients of the sphere equation a|p|² - dx·x - dy·y - dz·z + c = 0. The
    // centre is (dx, dy, dz) / 2a and the squared radius |centre|² - c / a. For (1,0,0), (-1,0,0),
    // (0,1,0) and (0,0,1) the centre is the origin and c / a is -1, so the radius is 1.
    const float a = Determinant4(x, y, z, one);
    const float dx = Determinant4(q, y, z, one);
    const float dy = Determinant4(x, q, z, one);
    const float dz = Determinant4(x, y, q, one);
    const float c = Determinant4(q, x, y, z);
    const double scale = 0.5 / static_cast<double>(a);
    outCenter = Vector3f(static_cast<float>(dx * scale), static_cast<float>(dy * scale), static_cast<float>(dz * scale));
    outRadius = std::sqrt(Dot(outCenter, outCenter) - c / a);
    return outRadius;
}

namespace
{
// The sphere on the diagonal (a, b) as its diameter, when it also holds c and d.
bool DiagonalSphereHolds(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d, Vector3f& outCenter, float& outRadius)
{
    const Vector3f center = (a + b) * 0.5f;
    const float radiusSq = SqrMagnitude(a - center);
    if (!(radiusSq >= SqrMagnitude(c - center) && radiusSq >= SqrMagnitude(d - center)))
        return false;
    outCenter = center;
    outRadius = std::sqrt(radiusSq);
    return true;
}
} // namespace

// Corners 5 and 7 are a diagonal of the far face, and no sphere smaller than the one on that
// diameter can hold both, so it is tried first. Take a symmetric slice with half-diagonals 8 near
// and 10 far, 2 apart: the near corners lie sqrt(68), about 8.2, from the far centre and fit
// within 10. A long, narrow slice fails both diameter tests and gets the sphere through the four
// points.
float GetFrustumSliceBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius)
{
    if (DiagonalSphereHolds(corners[5], corners[7], corners[0], corners[3], outCenter, outRadius))
        return outRadius;
    if (DiagonalSphereHolds(corners[0], corners[3], corners[5], corners[7], outCenter, outRadius))
        return outRadius;
    return CircumsphereOfFourPoints(corners[0], corners[3], corners[5], corners[7], outCenter, outRadius);
}

// Walks the edges i to j and emits the crossing, if there is one, then j when it is inside, which
// keeps the winding. A triangle with only vertex 0 outside gives crossing, 1, 2, crossing: four
// vertices and two crossings. A point on the plane counts as inside. crossingCount is advanced but
// not reset here, so the caller must set it before the first call.
bool ClipConvexPolygonByPlane(uint8_t count, const Vector3f* vertices, const Plane& plane, uint8_t& outCount, Vector3f* outVertices,
                              uint8_t& crossingCount, Vector3f* crossings)
{
    outCount = 0;
    if (count <= 2)
        return false;
    int emitted = 0;
    for (int i = 0; i < count; ++i)
    {
        const int j = (i + 1) % count;
        const bool insideI = !(plane.GetDistanceToPoint(vertices[i]) < 0.0f);
        const bool insideJ = !(plane.GetDistanceToPoint(vertices[j]) < 0.0f);
        if (insideI != insideJ)
        {
            Vector3f crossing;
            if (IntersectSegmentPlane(vertices[i], vertices[j], plane, crossing))
            {
                outVertices[emitted++] = crossing;
                crossings[crossingCount++] = crossing;
            }
        }
        if (insideJ)
            outVertices[emitted++] = vertices[j];
    }
    outCount = static_cast<uint8_t>(emitted);
    return emitted != 0;
}

void GetClippedPolygonsProjectedBounds(const Vector3f* vertices, const uint8_t* vertexCounts, uint8_t polygonCount, const Plane& plane,
                                       const Matrix4x4f& projection, MinMaxAABB& inOutBounds)
{
    // 256 entries are enough: at most 254 vertices go in and 255 come out. The crossings are not
    // used here, but the clip function needs somewhere to put them.
    Vector3f clipped[256];
    Vector3f crossings[256];
    for (int polygon = 0; polygon < polygonCount; ++polygon)
    {
        const uint8_t count = vertexCounts[polygon];
        // A polygon of 255 vertices could grow past what a count byte holds.
        uint8_t clippedCount = 0;
        uint8_t crossingCount = 0;
        if (count < 255)
            ClipConvexPolygonByPlane(count, vertices, plane, clippedCount, clipped, crossingCount, crossings);
        // Also steps over a polygon that was skipped, or the next one would start at the wrong
        // vertex.
        vertices += count;
        for (int i = 0; i < clippedCount; ++i)
        {
            const Vector3f point = ProjectWithDivide(projection, clipped[i]);
            inOutBounds.m_Min = Min(inOutBounds.m_Min, point);
            inOutBounds.m_Max = Max(inOutBounds.m_Max, point);
        }
    }
    // Only x and y are held to the device range; z keeps whatever depth the points reached.
    inOutBounds.m_Min.x = std::max(inOutBounds.m_Min.x, -1.0f);
    inOutBounds.m_Min.y = std::max(inOutBounds.m_Min.y, -1.0f);
    inOutBounds.m_Max.x = std::min(inOutBounds.m_Max.x, 1.0f);
    inOutBounds.m_Max.y = std::min(inOutBounds.m_Max.y, 1.0f);
}

void CalculateShadowCasterVolumePoints(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& bounds,
                                       dynamic_array<Vector3f>& out)
{
    const Vector3f& lo = bounds.m_Min;
    const Vector3f& hi = bounds.m_Max;
    // The normals point into the box, so a clip keeps the inner side: the first plane keeps y -
    // lo.y >= 0.
    const Plane boxPlanes[6] = {
        Plane(0.0f, 1.0f, 0.0f, -lo.y), Plane(0.0f, -1.0f, 0.0f, hi.y), Plane(1.0f, 0.0f, 0.0f, -lo.x),
        Plane(-1.0f, 0.0f, 0.0f, hi.x), Plane(0.0f, 0.0f, 1.0f, -lo.z), Plane(0.0f, 0.0f, -1.0f, hi.z),
    };
    static constexpr uint8_t kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};

    PolygonSoup buffers[2];
    for (const auto& face : kFaces)
    {
        const Vector3f quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
        buffers[0].Add(quad, 4);
    }
    int current = 0;
    size_t producedVertices = 0;
    Vector3f clipped[256];
    Vector3f crossings[256];
    for (int pass = 0; pass < 6; ++pass)
    {
        PolygonSoup& source = buffers[current];
        PolygonSoup& target = buffers[1 - current];
        target.Clear();
        // Counts crossings over the whole pass, so the cuts made in different faces gather into
        // one cap polygon. A plane through the four near-to-far edges cuts four faces twice and
        // yields eight points. After the last plane no cap is needed, since its points are already
        // vertices of the clipped faces.
        uint8_t crossingCount = 0;
        const Vector3f* vertices = source.vertices.data();
        for (size_t polygon = 0; polygon < source.counts.size(); ++polygon)
        {
            const uint8_t count = source.counts[polygon];
            uint8_t clippedCount = 0;
            // Clipping adds at most one vertex and two crossing points to a convex polygon;
            // what would overflow a count byte is dropped rather than written past the end.
            if (count < 255 && crossingCount <= 253)
                ClipConvexPolygonByPlane(count, vertices, boxPlanes[pass], clippedCount, clipped, crossingCount, crossings);
            vertices += count;
            if (clippedCount == 0)
                continue;
            target.Add(clipped, clippedCount);
            producedVertices += clippedCount;
        }
        current = 1 - current;
        if (target.counts.empty())
            return;
        // The crossing points close the cut for the planes that follow.
        if (pass < 5 && crossingCount != 0)
            target.Add(crossings, crossingCount);
    }

    const PolygonSoup& remaining = buffers[current];
    // The last pass adds no cap, so producedVertices is at least the number of vertices left;
    // doubling leaves room for an exit point per vertex.
    out.reserve(out.size() + producedVertices * 2);
    const Vector3f ray = -lightDirection;
    for (const Vector3f& vertex : remaining.vertices)
    {
        out.push_back(vertex);
        // Slab test from the vertex: tMax shrinks to the nearest exit. With z from 0 to 10, a
        // vertex at z 4 and a ray z of 0.5, the two distances are -8 and 12, so z allows up to 12.
        // An axis with almost no movement is not divided by; it only checks that the vertex lies
        // between the two faces.
        float tMin = 0.0f;
        float tMax = 1e30f;
        bool hit = true;
        for (int axis : {2, 1, 0})
        {
            const float direction = ray[axis];
            const float start = vertex[axis];
            if (direction < -1e-10f || direction > 1e-10f)
            {
                const float tLow = (lo[axis] - start) / direction;
                const float tHigh = (hi[axis] - start) / direction;
                tMin = std::max(tMin, std::min(tLow, tHigh));
                tMax = std::min(tMax, std::max(tLow, tHigh));
                if (tMin > tMax)
                {
                    hit = false;
                    break;
                }
            }
            else if (start < lo[axis] || start > hi[axis])
            {
                hit = false;
                break;
            }
        }
        // On a miss, as when rounding leaves a vertex just outside the box, the vertex stands
        // alone in the output without an exit point.
        if (hit)
            out.push_back(vertex + ray * tMax);
    }
}
} // namespace morix
