/*
 * Builds convex polygons and answers point, ray, bounds and mass queries on them. Set welds its
 * input, orders it with b2WrapHull and then derives normals and centroid, while the box and edge
 * setters fill the same arrays directly. The queries rely on what the setters leave:
 * counter-clockwise vertices in body space, with m_normals[i] the outward unit normal of the edge
 * from vertex i to the next. The setters leave m_radius alone; the point and ray queries treat a
 * radius beyond the default skin as rounding.
 */
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"

#include <new>

namespace morix
{
namespace
{
// Half the linear slop, squared: points closer than that are one point.
constexpr float kWeldDistanceSquared = 0.5f * b2_linearSlop * 0.5f * b2_linearSlop;

// Splits the polygon into triangles that fan out from the mean of its vertices and averages their
// centroids, weighted by signed area. count must be at least 1, since the mean divides by it.
b2Vec2 ComputeCentroid(const b2Vec2* vs, int32_t count)
{
    b2Vec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < count; ++i)
        s += vs[i];
    s *= 1.0f / static_cast<float>(count);

    b2Vec2 c(0.0f, 0.0f);
    float area = 0.0f;
    constexpr float inv3 = 1.0f / 3.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const b2Vec2 p1 = s;
        const b2Vec2 p2 = vs[i];
        const b2Vec2 p3 = i + 1 < count ? vs[i + 1] : vs[0];
        const float triangleArea = 0.5f * b2Cross(p2 - p1, p3 - p1);
        area += triangleArea;
        c += triangleArea * inv3 * (p1 + p2 + p3);
    }
    // A two-vertex hull has no area: its centroid is the mean of its ends rather than 0/0.
    if (area == 0.0f)
        return s;
    return (1.0f / (area < 0.0f ? -area : area)) * c;
}
} // namespace

int32_t b2WeldPoints(const b2Vec2* points, int32_t count, b2Vec2* kept)
{
    int32_t keptCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        bool unique = true;
        for (int32_t j = 0; j < keptCount; ++j)
        {
            if (b2DistanceSquared(points[i], kept[j]) < kWeldDistanceSquared)
            {
                unique = false;
                break;
            }
        }
        if (unique)
            kept[keptCount++] = points[i];
    }
    return keptCount;
}

// n must be at least 2, or there is no next point and the walk would go on from index -1. For
// (0,0), (1,0), (1,1), (0,1) it starts at index 1 and writes 1, 2, 3, 0.
int32_t b2WrapHull(const b2Vec2* ps, int32_t n, int32_t* hull)
{
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i)
    {
        const float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
        {
            i0 = i;
            x0 = x;
        }
    }
    int32_t m = 0;
    int32_t ih = i0;
    for (;;)
    {
        // Tested before the write, so hull stays in bounds even if rounding keeps the walk from
        // returning to i0. A hull of exactly the maximum size has already returned at the end of
        // the previous pass.
        if (m == b2_maxPolygonVertices)
            return 0;
        hull[m] = ih;
        int32_t ie = -1;
        for (int32_t j = 0; j < n; ++j)
        {
            if (j == ih)
                continue;
            if (ie == -1)
            {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[ih];
            const b2Vec2 v = ps[j] - ps[ih];
            const float c = b2Cross(r, v);
            // A negative cross product puts j to the right of the candidate edge, so the final
            // choice has the other points on its left and the hull runs counter-clockwise. Taking
            // the farther collinear point skips vertices in the middle of an edge.
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared()))
                ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0)
            return m;
    }
}

b2PolygonShape::b2PolygonShape()
{
    m_type = e_polygon;
    m_radius = b2_polygonRadius;
    m_count = 0;
    m_centroid.SetZero();
}

b2Shape* b2PolygonShape::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(b2PolygonShape));
    if (memory == nullptr)
        return nullptr;
    // The assignment needs a live object, so the block is constructed first. The memory came from
    // the allocator and must go back there, not through delete.
    b2PolygonShape* clone = new (memory) b2PolygonShape;
    *clone = *this;
    return clone;
}

void b2PolygonShape::SetAsBox(float hx, float hy)
{
    m_count = 4;
    m_vertices[0].Set(-hx, -hy);
    m_vertices[1].Set(hx, -hy);
    m_vertices[2].Set(hx, hy);
    m_vertices[3].Set(-hx, hy);
    m_normals[0].Set(0.0f, -1.0f);
    m_normals[1].Set(1.0f, 0.0f);
    m_normals[2].Set(0.0f, 1.0f);
    m_normals[3].Set(-1.0f, 0.0f);
    m_centroid.SetZero();
}

void b2PolygonShape::SetAsBox(float hx, float hy, const b2Vec2& center, float angle)
{
    SetAsBox(hx, hy);
    // Must follow the call above, which zeroes the centroid.
    m_centroid = center;
    b2Transform xf;
    xf.p = center;
    xf.q.Set(angle);
    for (int32_t i = 0; i < m_count; ++i)
    {
        m_vertices[i] = b2Mul(xf, m_vertices[i]);
        m_normals[i] = b2Mul(xf.q, m_normals[i]);
    }
}

// The segment is walked out and back, so the two normals are opposite: from (0,0) to (1,0) they
// are (0,-1) and (0,1). The ends must differ for the normals to have a direction.
void b2PolygonShape::SetAsEdge(const b2Vec2& v1, const b2Vec2& v2)
{
    m_count = 2;
    m_vertices[0] = v1;
    m_vertices[1] = v2;
    m_centroid = 0.5f * (v1 + v2);
    const b2Vec2 e = v2 - v1;
    m_normals[0].Set(e.y, -e.x);
    m_normals[0].Normalize();
    m_normals[1] = -m_normals[0];
}

void b2PolygonShape::Set(const b2Vec2* points, int32_t count)
{
    if (count < 3 || points == nullptr)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }
    b2Vec2 kept[b2_maxPolygonVertices];
    const int32_t n = b2WeldPoints(points, b2Min(count, b2_maxPolygonVertices), kept);
    if (n < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }
    int32_t hull[b2_maxPolygonVertices];
    const int32_t m = b2WrapHull(kept, n, hull);
    // Collinear points do not end here: (0,0), (1,0), (2,0) wrap to indices 2 and 0, and the shape
    // becomes a two-vertex polygon.
    if (m == 0)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }
    m_count = m;
    for (int32_t i = 0; i < m; ++i)
        m_vertices[i] = kept[hull[i]];
    for (int32_t i = 0; i < m; ++i)
    {
        const b2Vec2 edge = m_vertices[i + 1 < m ? i + 1 : 0] - m_vertices[i];
        m_normals[i].Set(edge.y, -edge.x);
        m_normals[i].Normalize();
    }
    m_centroid = ComputeCentroid(m_vertices, m);
}

bool b2PolygonShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    const b2Vec2 pLocal = b2MulT(xf.q, p - xf.p);
    const bool rounded = m_radius > b2_polygonRadius;
    const float rounding = m_radius - b2_polygonRadius;
    for (int32_t i = 0; i < m_count; ++i)
    {
        if (b2Dot(m_normals[i], pLocal - m_vertices[i]) > 0.0f)
        {
            if (!rounded)
                return false;
            const b2Vec2 closest = b2ClosestPointOnSegment(pLocal, m_vertices[i], m_vertices[i + 1 < m_count ? i + 1 : 0]);
            return b2DistanceSquared(pLocal, closest) <= rounding * rounding;
        }
    }
    return true;
}

bool b2PolygonShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    if (m_radius > b2_polygonRadius)
    {
        // The union of capsules around the edges.
        const float rounding = m_radius - b2_polygonRadius;
        bool hit = false;
        float best = input.maxFraction;
        for (int32_t i = 0; i < m_count; ++i)
        {
            // A local record, because b2CapsuleRayCast also fills it for hits that lose to a
            // nearer edge.
            b2RayCastOutput edgeOutput;
            const b2Vec2 a = b2Mul(xf, m_vertices[i]);
            const b2Vec2 b = b2Mul(xf, m_vertices[i + 1 < m_count ? i + 1 : 0]);
            if (b2CapsuleRayCast(&edgeOutput, input, a, b, rounding) && edgeOutput.fraction < best)
            {
                best = edgeOutput.fraction;
                *output = edgeOutput;
                hit = true;
            }
        }
        return hit;
    }

    const b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    const b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    const b2Vec2 d = p2 - p1;
    // lower to upper is the stretch of the ray still inside the faces handled so far: faces it
    // enters raise lower, faces it leaves cut upper.
    float lower = 0.0f;
    float upper = input.maxFraction;
    int32_t index = -1;
    for (int32_t i = 0; i < m_count; ++i)
    {
        const float numerator = b2Dot(m_normals[i], m_vertices[i] - p1);
        const float denominator = b2Dot(m_normals[i], d);
        if (denominator == 0.0f)
        {
            if (numerator < 0.0f)
                return false;
        }
        else if (denominator < 0.0f && numerator < lower * denominator)
        {
            // The denominator is negative, which flips the comparison: this runs when the entry
            // fraction exceeds lower. For the box of half-size 1 and a ray from (-3,0) to (1,0),
            // the left face gives -2 / -4 = 0.5.
            lower = numerator / denominator;
            index = i;
        }
        else if (denominator > 0.0f && numerator < upper * denominator)
        {
            upper = numerator / denominator;
        }
        if (upper < lower)
            return false;
    }
    // No face raised lower above 0: the ray starts inside the polygon, or on the face it would
    // enter by, and reports no hit.
    if (index < 0)
        return false;
    output->fraction = lower;
    output->normal = b2Mul(xf.q, m_normals[index]);
    return true;
}

void b2PolygonShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool includeRadius) const
{
    if (m_count <= 0)
    {
        aabb->lowerBound = xf.p;
        aabb->upperBound = xf.p;
        return;
    }
    b2Vec2 lower = b2Mul(xf, m_vertices[0]);
    b2Vec2 upper = lower;
    for (int32_t i = 1; i < m_count; ++i)
    {
        const b2Vec2 v = b2Mul(xf, m_vertices[i]);
        lower = b2Min(lower, v);
        upper = b2Max(upper, v);
    }
    const float radius = includeRadius ? GetAABBRadius() : 0.0f;
    const b2Vec2 r(radius, radius);
    aabb->lowerBound = lower - r;
    aabb->upperBound = upper + r;
}

void b2PolygonShape::ComputeMass(b2MassData* massData, float density) const
{
    if (m_count <= 0)
    {
        *massData = b2MassData{0.0f, b2Vec2(0.0f, 0.0f), 0.0f, 0.0f};
        return;
    }
    b2Vec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < m_count; ++i)
        s += m_vertices[i];
    s *= 1.0f / static_cast<float>(m_count);

    b2Vec2 center(0.0f, 0.0f);
    float area = 0.0f;
    float I = 0.0f;
    constexpr float inv3 = 1.0f / 3.0f;
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2Vec2 e1 = m_vertices[i] - s;
        const b2Vec2 e2 = (i + 1 < m_count ? m_vertices[i + 1] : m_vertices[0]) - s;
        const float D = b2Cross(e1, e2);
        const float triangleArea = 0.5f * D;
        area += triangleArea;
        center += triangleArea * inv3 * (e1 + e2);
        const float intx2 = e1.x * e1.x + e2.x * e1.x + e2.x * e2.x;
        const float inty2 = e1.y * e1.y + e2.y * e1.y + e2.y * e2.y;
        I += (0.25f * inv3 * D) * (intx2 + inty2);
    }
    const float absArea = area < 0.0f ? -area : area;
    massData->mass = density * absArea;
    // A two-vertex hull has no area: its centre is the mean of its ends rather than 0/0.
    if (absArea > 0.0f)
        center *= 1.0f / absArea;
    else
        center.SetZero();
    massData->center = center + s;
    // Moves the inertia from s to the body origin by way of the centre of mass, so it needs center
    // still relative to s beside the absolute massData->center. A box of half-size 1 centred at
    // (2,0) with density 1 gives 8/3 + 4 * (4 - 0), about 18.67.
    massData->I = density * I + massData->mass * (b2Dot(massData->center, massData->center) - b2Dot(center, center));
    massData->area = absArea;
}
} // namespace morix
