#pragma once

#include "Modules/Physics2D/Solver/Collision/Shapes/Shape.h"

namespace morix
{
// A convex polygon of 2 to 8 counter-clockwise vertices.
class b2PolygonShape : public b2Shape
{
public:
    b2PolygonShape();
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetAABBRadius() const override { return b2ExcessRadius(m_radius); }

    // The convex hull of the first 8 points; degenerate sets give the box of half-size 1.
    void Set(const b2Vec2* points, int32_t count);
    void SetAsBox(float hx, float hy);
    void SetAsBox(float hx, float hy, const b2Vec2& center, float angle);
    // A two-vertex polygon, for colliding segments as polygons.
    void SetAsEdge(const b2Vec2& v1, const b2Vec2& v2);

    b2Vec2 m_centroid;
    b2Vec2 m_vertices[b2_maxPolygonVertices];
    b2Vec2 m_normals[b2_maxPolygonVertices];
    int32_t m_count;
};
} // namespace morix
