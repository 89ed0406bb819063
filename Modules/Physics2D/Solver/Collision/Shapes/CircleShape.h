#pragma once

#include "Modules/Physics2D/Solver/Collision/Shapes/Shape.h"

namespace morix
{
class b2CircleShape : public b2Shape
{
public:
    b2CircleShape();
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    b2Vec2 m_p;
};
} // namespace morix
