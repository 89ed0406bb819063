/*
 * Declares the solver's segment shape, a single-child shape that answers the b2Shape queries and
 * stores two end points with two optional neighbours.
 */
#pragma once

#include "Modules/Physics2D/Solver/Collision/Shapes/Shape.h"

namespace morix
{
// One segment with optional ghost neighbours for smooth collision along chains.
class b2EdgeShape : public b2Shape
{
public:
    b2EdgeShape();
    void Set(const b2Vec2& v1, const b2Vec2& v2);
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    // A radius at or below the default skin is returned whole; above it, only the part beyond the
    // skin is returned, as in b2PolygonShape.
    float GetAABBRadius() const override { return b2ExcessRadius(m_radius); }

    b2Vec2 m_vertex1, m_vertex2;
    b2Vec2 m_vertex0, m_vertex3;
    bool m_hasVertex0, m_hasVertex3;
};
} // namespace morix
