#pragma once

#include "Modules/Physics2D/Solver/Collision/Shapes/Shape.h"

namespace morix
{
// A segment swept by its radius.
class b2CapsuleShape : public b2Shape
{
public:
    b2CapsuleShape();
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    void Set(const b2Vec2& v1, const b2Vec2& v2, float radius);
    void SetVertical(float radius, float height);
    void SetHorizontal(float radius, float width);
    void SetVertical(const b2Vec2& center, float radius, float height, float angle);
    void SetHorizontal(const b2Vec2& center, float radius, float width, float angle);

    b2Vec2 m_vertex1;
    b2Vec2 m_vertex2;
};
} // namespace morix
