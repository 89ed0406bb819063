#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"

#include <new>

namespace morix
{
b2CircleShape::b2CircleShape()
{
    m_type = e_circle;
    m_radius = 0.0f;
    m_p.SetZero();
}

b2Shape* b2CircleShape::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(b2CircleShape));
    if (memory == nullptr)
        return nullptr;
    b2CircleShape* clone = new (memory) b2CircleShape;
    *clone = *this;
    return clone;
}

bool b2CircleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    const b2Vec2 center = b2Mul(xf, m_p);
    return b2DistanceSquared(p, center) <= m_radius * m_radius;
}

bool b2CircleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32_t) const
{
    const b2Vec2 position = b2Mul(transform, m_p);
    const b2Vec2 s = input.p1 - position;
    const float b = b2Dot(s, s) - m_radius * m_radius;
    const b2Vec2 r = input.p2 - input.p1;
    const float c = b2Dot(s, r);
    const float rr = b2Dot(r, r);
    const float sigma = c * c - rr * b;
    if (sigma < 0.0f || rr < b2_epsilon)
        return false;
    float a = -(c + b2Sqrt(sigma));
    if (0.0f <= a && a <= input.maxFraction * rr)
    {
        a /= rr;
        output->fraction = a;
        output->normal = s + a * r;
        output->normal.Normalize();
        return true;
    }
    return false;
}

void b2CircleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool) const
{
    const b2Vec2 p = b2Mul(xf, m_p);
    aabb->lowerBound.Set(p.x - m_radius, p.y - m_radius);
    aabb->upperBound.Set(p.x + m_radius, p.y + m_radius);
}

void b2CircleShape::ComputeMass(b2MassData* massData, float density) const
{
    const float area = b2_pi * m_radius * m_radius;
    massData->mass = density * area;
    massData->center = m_p;
    massData->I = massData->mass * (0.5f * m_radius * m_radius + b2Dot(m_p, m_p));
    massData->area = area;
}
} // namespace morix
