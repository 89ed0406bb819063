#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"

#include <new>

namespace morix
{
b2CapsuleShape::b2CapsuleShape()
{
    m_type = e_capsule;
    m_radius = b2_polygonRadius;
    m_vertex1.SetZero();
    m_vertex2.SetZero();
}

b2Shape* b2CapsuleShape::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(b2CapsuleShape));
    if (memory == nullptr)
        return nullptr;
    b2CapsuleShape* clone = new (memory) b2CapsuleShape;
    *clone = *this;
    return clone;
}

void b2CapsuleShape::Set(const b2Vec2& v1, const b2Vec2& v2, float radius)
{
    m_vertex1 = v1;
    m_vertex2 = v2;
    m_radius = radius;
}

void b2CapsuleShape::SetVertical(float radius, float height) { Set(b2Vec2(0.0f, -0.5f * height), b2Vec2(0.0f, 0.5f * height), radius); }

void b2CapsuleShape::SetHorizontal(float radius, float width) { Set(b2Vec2(-0.5f * width, 0.0f), b2Vec2(0.5f * width, 0.0f), radius); }

void b2CapsuleShape::SetVertical(const b2Vec2& center, float radius, float height, float angle)
{
    const b2Transform xf(center, b2Rot(angle));
    Set(b2Mul(xf, b2Vec2(0.0f, -0.5f * height)), b2Mul(xf, b2Vec2(0.0f, 0.5f * height)), radius);
}

void b2CapsuleShape::SetHorizontal(const b2Vec2& center, float radius, float width, float angle)
{
    const b2Transform xf(center, b2Rot(angle));
    Set(b2Mul(xf, b2Vec2(-0.5f * width, 0.0f)), b2Mul(xf, b2Vec2(0.5f * width, 0.0f)), radius);
}

bool b2CapsuleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    return b2CapsuleTestPoint(m_vertex1, m_vertex2, m_radius, b2MulT(xf, p));
}

bool b2CapsuleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32_t) const
{
    return b2CapsuleRayCast(output, input, b2Mul(transform, m_vertex1), b2Mul(transform, m_vertex2), m_radius);
}

void b2CapsuleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool) const
{
    const b2Vec2 v1 = b2Mul(xf, m_vertex1);
    const b2Vec2 v2 = b2Mul(xf, m_vertex2);
    const b2Vec2 r(m_radius, m_radius);
    aabb->lowerBound = b2Min(v1, v2) - r;
    aabb->upperBound = b2Max(v1, v2) + r;
}

void b2CapsuleShape::ComputeMass(b2MassData* massData, float density) const
{
    const float r = m_radius;
    const float length = (m_vertex2 - m_vertex1).Length();
    const float rectangleArea = 2.0f * r * length;
    const float circleArea = b2_pi * r * r;
    const float area = rectangleArea + circleArea;
    massData->mass = density * area;
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = density * rectangleArea * (r * r + length * length) / 12.0f +
                  density * circleArea * (0.5f * r * r + 0.25f * length * length) + massData->mass * massData->center.LengthSquared();
    massData->area = area;
}
} // namespace morix
