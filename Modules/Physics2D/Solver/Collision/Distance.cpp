/*
 * Finds the closest points of two convex vertex sets by walking a simplex of one to three support
 * pairs towards the origin of their difference B - A. Proxies reduce each shape to vertices and a
 * radius; the simplex starts from the cache, is reduced to its closest feature, and gains one
 * support vertex per round until it encloses the origin or stops progressing. The result goes back
 * to the cache for the next query. Radii play no part in the search and are applied to the
 * finished points.
 */
#include "Modules/Physics2D/Solver/Collision/Distance.h"

#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"

namespace morix
{
// Circles, polygons, edges and capsules are referenced in place, while a chain child is copied
// into m_buffer. Where m_vertices points at m_buffer, it points into this very object, so the
// proxy has to be filled where it will be used: a plain copy would still read the source's buffer.
void b2DistanceProxy::Set(const b2Shape* shape, int32_t index)
{
    switch (shape->GetType())
    {
        case b2Shape::e_circle:
        {
            const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
            m_vertices = &circle->m_p;
            m_count = 1;
            m_radius = circle->m_radius;
            break;
        }
        case b2Shape::e_polygon:
        {
            const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
            m_vertices = polygon->m_vertices;
            m_count = polygon->m_count;
            m_radius = polygon->m_radius;
            break;
        }
        case b2Shape::e_chain:
        {
            const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
            if (index < 0 || index >= chain->GetChildCount())
            {
                // No such child: an empty proxy rather than a read past the vertices.
                m_vertices = m_buffer;
                m_count = 0;
                m_radius = chain->m_radius;
                break;
            }
            m_buffer[0] = chain->m_vertices[index];
            // The segment after the last vertex closes back to the first: with m_count 4, a valid
            // index 3 gives vertices 3 and 0.
            m_buffer[1] = index + 1 < chain->m_count ? chain->m_vertices[index + 1] : chain->m_vertices[0];
            m_vertices = m_buffer;
            m_count = 2;
            m_radius = chain->m_radius;
            break;
        }
        case b2Shape::e_edge:
        {
            const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
            // With a count of 2, the second vertex is read from the memory directly behind
            // m_vertex1, so the shape's layout must keep its two ends adjacent and in this order.
            // The capsule below relies on the same.
            m_vertices = &edge->m_vertex1;
            m_count = 2;
            m_radius = edge->m_radius;
            break;
        }
        case b2Shape::e_capsule:
        {
            const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
            m_vertices = &capsule->m_vertex1;
            m_count = 2;
            m_radius = capsule->m_radius;
            break;
        }
        default:
            // No such shape: an empty proxy, which b2Distance answers with b2_maxFloat, rather than
            // the vertices of whatever the proxy held before.
            m_vertices = m_buffer;
            m_count = 0;
            m_radius = 0.0f;
            break;
    }
}

void b2DistanceProxy::SetPoint(const b2Vec2& point, float radius)
{
    m_buffer[0] = point;
    m_vertices = m_buffer;
    m_count = 1;
    m_radius = radius;
}

int32_t b2DistanceProxy::GetSupport(const b2Vec2& d) const
{
    int32_t bestIndex = 0;
    float bestValue = m_count > 0 ? b2Dot(m_vertices[0], d) : 0.0f;
    for (int32_t i = 1; i < m_count; ++i)
    {
        const float value = b2Dot(m_vertices[i], d);
        if (value > bestValue)
        {
            bestIndex = i;
            bestValue = value;
        }
    }
    return bestIndex;
}

namespace
{
// One support pair: the world points wA and wB, their difference w, the weight a of this vertex in
// the closest point, and the proxy indices it came from.
struct b2SimplexVertex
{
    b2Vec2 wA;
    b2Vec2 wB;
    b2Vec2 w;
    float a;
    int32_t indexA;
    int32_t indexB;
};

// The current feature of the difference B - A. The first m_count vertices are in use, and m_v1,
// m_v2 and m_v3 are also addressed as an array from &m_v1, so they must stay consecutive and of
// one type.
struct b2Simplex
{
    void SetVertex(b2SimplexVertex* v, const b2DistanceProxy* proxyA, const b2Transform& xfA, const b2DistanceProxy* proxyB,
                   const b2Transform& xfB) const
    {
        v->wA = b2Mul(xfA, proxyA->GetVertex(v->indexA));
        v->wB = b2Mul(xfB, proxyB->GetVertex(v->indexB));
        v->w = v->wB - v->wA;
    }

    void ReadCache(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Transform& xfA, const b2DistanceProxy* proxyB,
                   const b2Transform& xfB)
    {
        m_count = cache->count <= 3 ? cache->count : 0;
        b2SimplexVertex* vertices = &m_v1;
        for (int32_t i = 0; i < m_count; ++i)
        {
            // Only the indices are cached; positions are recomputed below from the present
            // transforms, so a moved pair can still reuse its entry.
            if (cache->indexA[i] >= proxyA->m_count || cache->indexB[i] >= proxyB->m_count)
            {
                // A cache of another pair: start afresh.
                m_count = 0;
                break;
            }
            b2SimplexVertex* v = vertices + i;
            v->indexA = cache->indexA[i];
            v->indexB = cache->indexB[i];
            SetVertex(v, proxyA, xfA, proxyB, xfB);
            // A placeholder: Solve2 and Solve3 set the weights, and a single vertex yields its
            // witness points without reading one.
            v->a = 0.0f;
        }

        // A simplex that changed much in size is worth nothing as a start.
        if (m_count > 1)
        {
            // The metric is a length for two vertices and a signed doubled area for three. With a
            // cached value of 4, a new one from 2 to 8 is kept; outside that range, or close to
            // zero, the simplex is dropped.
            const float metric1 = cache->metric;
            const float metric2 = GetMetric();
            if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < b2_epsilon)
                m_count = 0;
        }

        if (m_count == 0)
        {
            // Any pair will do as a start, so the first vertices are taken. Both proxies must have
            // one, which b2Distance checks before it calls this.
            b2SimplexVertex* v = vertices;
            v->indexA = 0;
            v->indexB = 0;
            SetVertex(v, proxyA, xfA, proxyB, xfB);
            v->a = 1.0f;
            m_count = 1;
        }
    }

    void WriteCache(b2SimplexCache* cache) const
    {
        cache->metric = GetMetric();
        cache->count = uint16_t(m_count);
        const b2SimplexVertex* vertices = &m_v1;
        for (int32_t i = 0; i < m_count; ++i)
        {
            // Indices are narrowed to eight bits, so a proxy's vertex indices have to stay below
            // 256.
            cache->indexA[i] = uint8_t(vertices[i].indexA);
            cache->indexB[i] = uint8_t(vertices[i].indexB);
        }
    }

    // Handles one or two vertices; b2Distance leaves its loop at three. The result is not
    // normalized.
    b2Vec2 GetSearchDirection() const
    {
        if (m_count == 1)
            return -m_v1.w;
        const b2Vec2 e12 = m_v2.w - m_v1.w;
        // For w1 = (1, -1) and w2 = (1, 1), e12 is (0, 2) and the cross product is 2, so the
        // direction is (-2, 0), from the edge back to the origin.
        const float sign = b2Cross(e12, -m_v1.w);
        // The origin's side of the segment.
        return sign > 0.0f ? b2Cross(1.0f, e12) : b2Cross(e12, 1.0f);
    }

    // Applies the weights found on the difference to the points of each shape, which turns the
    // closest point to the origin into one point on A and one on B.
    void GetWitnessPoints(b2Vec2* pA, b2Vec2* pB) const
    {
        switch (m_count)
        {
            case 1:
                *pA = m_v1.wA;
                *pB = m_v1.wB;
                break;
            case 2:
                *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA;
                *pB = m_v1.a * m_v1.wB + m_v2.a * m_v2.wB;
                break;
            // Three vertices enclose the origin, so both weighted sums agree; copying one makes
            // the distance exactly zero.
            default:
                *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA + m_v3.a * m_v3.wA;
                *pB = *pA;
                break;
        }
    }

    float GetMetric() const
    {
        switch (m_count)
        {
            case 2: return b2Distance(m_v1.w, m_v2.w);
            case 3: return b2Cross(m_v2.w - m_v1.w, m_v3.w - m_v1.w);
            default: return 0.0f;
        }
    }

    // The closest point of the segment w1 w2 to the origin, by barycentric coordinates.
    void Solve2()
    {
        const b2Vec2 w1 = m_v1.w;
        const b2Vec2 w2 = m_v2.w;
        const b2Vec2 e12 = w2 - w1;
        // d12_1 and d12_2 are the unscaled weights of w1 and w2. For w1 = (-1, 1) and w2 = (3, 1)
        // they are 12 and 4, so the weights become 0.75 and 0.25 and the closest point is (0, 1).
        const float d12_2 = -b2Dot(w1, e12);
        if (d12_2 <= 0.0f)
        {
            m_v1.a = 1.0f;
            m_count = 1;
            return;
        }
        const float d12_1 = b2Dot(w2, e12);
        if (d12_1 <= 0.0f)
        {
            // The weight is set before the copy so that it moves to m_v1 with the vertex;
            // survivors must occupy the front slots.
            m_v2.a = 1.0f;
            m_count = 1;
            m_v1 = m_v2;
            return;
        }
        const float inverse = 1.0f / (d12_1 + d12_2);
        m_v1.a = d12_1 * inverse;
        m_v2.a = d12_2 * inverse;
        m_count = 2;
    }

    // The closest feature of the triangle w1 w2 w3 to the origin, region by region.
    void Solve3()
    {
        const b2Vec2 w1 = m_v1.w;
        const b2Vec2 w2 = m_v2.w;
        const b2Vec2 w3 = m_v3.w;

        const b2Vec2 e12 = w2 - w1;
        const float d12_1 = b2Dot(w2, e12);
        const float d12_2 = -b2Dot(w1, e12);
        const b2Vec2 e13 = w3 - w1;
        const float d13_1 = b2Dot(w3, e13);
        const float d13_2 = -b2Dot(w1, e13);
        const b2Vec2 e23 = w3 - w2;
        const float d23_1 = b2Dot(w3, e23);
        const float d23_2 = -b2Dot(w2, e23);

        // The factor n123 carries the triangle's winding, so the signs of the three products below
        // mean the same for clockwise and counter-clockwise vertices. A product at or below zero
        // puts the origin on or beyond the edge opposite that vertex.
        const float n123 = b2Cross(e12, e13);
        const float d123_1 = n123 * b2Cross(w2, w3);
        const float d123_2 = n123 * b2Cross(w3, w1);
        const float d123_3 = n123 * b2Cross(w1, w2);

        if (d12_2 <= 0.0f && d13_2 <= 0.0f)
        {
            m_v1.a = 1.0f;
            m_count = 1;
            return;
        }
        if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
        {
            const float inverse = 1.0f / (d12_1 + d12_2);
            m_v1.a = d12_1 * inverse;
            m_v2.a = d12_2 * inverse;
            m_count = 2;
            return;
        }
        if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
        {
            const float inverse = 1.0f / (d13_1 + d13_2);
            m_v1.a = d13_1 * inverse;
            m_v3.a = d13_2 * inverse;
            m_count = 2;
            // w1 and w3 survive, so w3 moves down into the second slot.
            m_v2 = m_v3;
            return;
        }
        if (d12_1 <= 0.0f && d23_2 <= 0.0f)
        {
            m_v2.a = 1.0f;
            m_count = 1;
            m_v1 = m_v2;
            return;
        }
        if (d13_1 <= 0.0f && d23_1 <= 0.0f)
        {
            m_v3.a = 1.0f;
            m_count = 1;
            m_v1 = m_v3;
            return;
        }
        if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
        {
            const float inverse = 1.0f / (d23_1 + d23_2);
            m_v2.a = d23_1 * inverse;
            m_v3.a = d23_2 * inverse;
            m_count = 2;
            // w2 and w3 survive; w3 goes to the first slot and w2 stays, so their order is
            // reversed.
            m_v1 = m_v3;
            return;
        }
        // The origin is inside. For (-1, -1), (1, -1) and (0, 1) the products are 4, 4 and 8,
        // giving weights 0.25, 0.25 and 0.5, whose weighted sum is the origin.
        const float inverse = 1.0f / (d123_1 + d123_2 + d123_3);
        m_v1.a = d123_1 * inverse;
        m_v2.a = d123_2 * inverse;
        m_v3.a = d123_3 * inverse;
        m_count = 3;
    }

    b2SimplexVertex m_v1, m_v2, m_v3;
    int32_t m_count;
};
} // namespace

// The cache is both input and output: its count must be set before the first call, and it is
// rewritten on each return. The distance is measured between the cores, and useRadii then decides
// whether the skins are taken off.
void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input)
{
    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    if (proxyA->m_count <= 0 || proxyB->m_count <= 0)
    {
        // Nothing to measure from.
        output->pointA = input->transformA.p;
        output->pointB = input->transformB.p;
        output->distance = b2_maxFloat;
        output->iterations = 0;
        cache->count = 0;
        cache->metric = 0.0f;
        return;
    }
    const b2Transform transformA = input->transformA;
    const b2Transform transformB = input->transformB;

    b2Simplex simplex;
    simplex.ReadCache(cache, proxyA, transformA, proxyB, transformB);
    b2SimplexVertex* vertices = &simplex.m_v1;

    constexpr int32_t kMaxIterations = 20;
    int32_t saveA[3], saveB[3];
    int32_t iteration = 0;
    while (iteration < kMaxIterations)
    {
        // A support pair met before means no progress.
        const int32_t saveCount = simplex.m_count;
        // Saved before solving, because the solver drops and reorders vertices; a pair it has just
        // discarded must still be recognized if the support search returns it.
        for (int32_t i = 0; i < saveCount; ++i)
        {
            saveA[i] = vertices[i].indexA;
            saveB[i] = vertices[i].indexB;
        }

        switch (simplex.m_count)
        {
            case 2: simplex.Solve2(); break;
            case 3: simplex.Solve3(); break;
            default: break;
        }
        // The origin inside the triangle: overlap.
        if (simplex.m_count == 3)
            break;

        const b2Vec2 d = simplex.GetSearchDirection();
        // A tiny direction means a single vertex practically at the origin or an edge of almost no
        // length, and neither gives a usable heading.
        if (d.LengthSquared() < b2_epsilon * b2_epsilon)
            break;

        // The candidate is written just past the vertices in use and joins only when m_count grows
        // at the end of the round, so a duplicate leaves the simplex as it was solved.
        b2SimplexVertex* vertex = vertices + simplex.m_count;
        // The support of B - A along d is B's support along d minus A's along -d. The directions
        // are rotated into each local frame because the proxies hold local vertices.
        vertex->indexA = proxyA->GetSupport(b2MulT(transformA.q, -d));
        vertex->wA = b2Mul(transformA, proxyA->GetVertex(vertex->indexA));
        vertex->indexB = proxyB->GetSupport(b2MulT(transformB.q, d));
        vertex->wB = b2Mul(transformB, proxyB->GetVertex(vertex->indexB));
        vertex->w = vertex->wB - vertex->wA;
        ++iteration;

        bool duplicate = false;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            if (vertex->indexA == saveA[i] && vertex->indexB == saveB[i])
            {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            break;
        ++simplex.m_count;
    }

    simplex.GetWitnessPoints(&output->pointA, &output->pointB);
    output->distance = b2Distance(output->pointA, output->pointB);
    output->iterations = iteration;
    simplex.WriteCache(cache);

    if (input->useRadii)
    {
        const float rA = proxyA->m_radius;
        const float rB = proxyB->m_radius;
        // Cores 5 apart with radii 1 and 2 end up at distance 2. The epsilon test also keeps the
        // normal from being formed out of two nearly coincident points.
        if (output->distance > rA + rB && output->distance > b2_epsilon)
        {
            // The points move to the surfaces.
            output->distance -= rA + rB;
            b2Vec2 normal = output->pointB - output->pointA;
            normal.Normalize();
            output->pointA += rA * normal;
            output->pointB -= rB * normal;
        }
        else
        {
            // The skins overlap: both points at the midpoint.
            const b2Vec2 p = 0.5f * (output->pointA + output->pointB);
            output->pointA = p;
            output->pointB = p;
            output->distance = 0.0f;
        }
    }
}

bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB, const b2Transform& xfA,
                   const b2Transform& xfB)
{
    b2DistanceInput input;
    input.proxyA.Set(shapeA, indexA);
    input.proxyB.Set(shapeB, indexB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;
    b2SimplexCache cache;
    // A count of zero makes ReadCache start afresh, so the other cache fields are not read and may
    // stay unset.
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return output.distance < 10.0f * b2_epsilon;
}
} // namespace morix
