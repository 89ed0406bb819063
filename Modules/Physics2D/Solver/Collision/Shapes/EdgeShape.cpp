#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"

#include <new>

namespace morix
{
b2EdgeShape::b2EdgeShape()
{
    m_type = e_edge;
    m_radius = b2_polygonRadius;
    m_vertex0.SetZero();
    m_vertex1.SetZero();
    m_vertex2.SetZero();
    m_vertex3.SetZero();
    m_hasVertex0 = false;
    m_hasVertex3 = false;
}

void b2EdgeShape::Set(const b2Vec2& v1, const b2Vec2& v2)
{
    m_vertex1 = v1;
    m_vertex2 = v2;
    m_hasVertex0 = false;
    m_hasVertex3 = false;
}

b2Shape* b2EdgeShape::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(b2EdgeShape));
    if (memory == nullptr)
        return nullptr;
    b2EdgeShape* clone = new (memory) b2EdgeShape;
    *clone = *this;
    return clone;
}

// The point test uses the full radius (the chain's and the polygon's use the excess).
bool b2EdgeShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    return b2CapsuleTestPoint(m_vertex1, m_vertex2, m_radius, b2MulT(xf, p));
}

bool b2EdgeShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    if (m_radius > b2_polygonRadius)
        return b2CapsuleRayCast(output, input, b2Mul(xf, m_vertex1), b2Mul(xf, m_vertex2), m_radius - b2_polygonRadius);
    const b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    const b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    float t;
    b2Vec2 normal;
    if (!b2IntersectRaySegment(p1, p2, m_vertex1, m_vertex2, &t, &normal) || t > input.maxFraction)
        return false;
    output->fraction = t;
    output->normal = b2Mul(xf.q, normal);
    return true;
}

void b2EdgeShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool includeRadius) const
{
    const b2Vec2 v1 = b2Mul(xf, m_vertex1);
    const b2Vec2 v2 = b2Mul(xf, m_vertex2);
    const float radius = includeRadius ? GetAABBRadius() : 0.0f;
    const b2Vec2 r(radius, radius);
    aabb->lowerBound = b2Min(v1, v2) - r;
    aabb->upperBound = b2Max(v1, v2) + r;
}

void b2EdgeShape::ComputeMass(b2MassData* massData, float) const
{
    massData->mass = 0.0f;
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = 0.0f;
    massData->area = 0.0f;
}
} // namespace morix
