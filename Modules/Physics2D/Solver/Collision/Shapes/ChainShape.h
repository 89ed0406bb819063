#pragma once

#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"

namespace morix
{
// A polyline or loop whose segments are separate children; owns its vertex array.
class b2ChainShape : public b2Shape
{
public:
    b2ChainShape();
    ~b2ChainShape() override;
    b2ChainShape(const b2ChainShape&) = delete;
    b2ChainShape& operator=(const b2ChainShape&) = delete;

    void Clear();
    // Fewer than 3 vertices leave the chain empty.
    void CreateLoop(const b2Vec2* vertices, int32_t count);
    // Fewer than 2 vertices leave the chain empty.
    void CreateChain(const b2Vec2* vertices, int32_t count);
    void SetPrevVertex(const b2Vec2& prevVertex);
    void SetNextVertex(const b2Vec2& nextVertex);
    void GetChildEdge(b2EdgeShape* edge, int32_t index) const;

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return m_count > 0 ? m_count - 1 : 0; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetAABBRadius() const override { return b2ExcessRadius(m_radius); }

    b2Vec2* m_vertices;
    int32_t m_count;
    b2Vec2 m_prevVertex, m_nextVertex;
    bool m_hasPrevVertex, m_hasNextVertex;
};
} // namespace morix
