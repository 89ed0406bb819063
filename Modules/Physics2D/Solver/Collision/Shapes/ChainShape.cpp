#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"

#include <cstring>
#include <new>

namespace morix
{
b2ChainShape::b2ChainShape()
{
    m_type = e_chain;
    m_radius = b2_polygonRadius;
    m_vertices = nullptr;
    m_count = 0;
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
}

b2ChainShape::~b2ChainShape() { Clear(); }

void b2ChainShape::Clear()
{
    b2Free(m_vertices);
    m_vertices = nullptr;
    m_count = 0;
}

void b2ChainShape::CreateLoop(const b2Vec2* vertices, int32_t count)
{
    if (m_vertices != nullptr || vertices == nullptr || count < 3)
        return;
    const int32_t total = count + 1;
    m_vertices = static_cast<b2Vec2*>(b2Alloc(total * static_cast<int32_t>(sizeof(b2Vec2))));
    if (m_vertices == nullptr)
        return;
    std::memcpy(m_vertices, vertices, static_cast<size_t>(count) * sizeof(b2Vec2));
    m_vertices[count] = m_vertices[0];
    m_count = total;
    m_prevVertex = m_vertices[m_count - 2];
    m_nextVertex = m_vertices[1];
    m_hasPrevVertex = true;
    m_hasNextVertex = true;
}

void b2ChainShape::CreateChain(const b2Vec2* vertices, int32_t count)
{
    // A chain needs a segment: fewer than 2 points would give no child or a negative count.
    if (m_vertices != nullptr || vertices == nullptr || count < 2)
        return;
    m_vertices = static_cast<b2Vec2*>(b2Alloc(count * static_cast<int32_t>(sizeof(b2Vec2))));
    if (m_vertices == nullptr)
        return;
    std::memcpy(m_vertices, vertices, static_cast<size_t>(count) * sizeof(b2Vec2));
    m_count = count;
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
}

void b2ChainShape::SetPrevVertex(const b2Vec2& prevVertex)
{
    m_prevVertex = prevVertex;
    m_hasPrevVertex = true;
}

void b2ChainShape::SetNextVertex(const b2Vec2& nextVertex)
{
    m_nextVertex = nextVertex;
    m_hasNextVertex = true;
}

b2Shape* b2ChainShape::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(b2ChainShape));
    if (memory == nullptr)
        return nullptr;
    b2ChainShape* clone = new (memory) b2ChainShape;
    if (m_count > 0)
    {
        clone->m_vertices = static_cast<b2Vec2*>(b2Alloc(m_count * static_cast<int32_t>(sizeof(b2Vec2))));
        if (clone->m_vertices != nullptr)
        {
            std::memcpy(clone->m_vertices, m_vertices, static_cast<size_t>(m_count) * sizeof(b2Vec2));
            clone->m_count = m_count;
        }
    }
    clone->m_prevVertex = m_prevVertex;
    clone->m_nextVertex = m_nextVertex;
    clone->m_hasPrevVertex = m_hasPrevVertex;
    clone->m_hasNextVertex = m_hasNextVertex;
    clone->m_radius = m_radius;
    return clone;
}

void b2ChainShape::GetChildEdge(b2EdgeShape* edge, int32_t index) const
{
    edge->m_type = e_edge;
    edge->m_radius = m_radius;
    if (index < 0 || index + 1 >= m_count)
        return;
    edge->m_vertex1 = m_vertices[index];
    edge->m_vertex2 = m_vertices[index + 1];
    if (index > 0)
    {
        edge->m_vertex0 = m_vertices[index - 1];
        edge->m_hasVertex0 = true;
    }
    else
    {
        edge->m_vertex0 = m_prevVertex;
        edge->m_hasVertex0 = m_hasPrevVertex;
    }
    if (index < m_count - 2)
    {
        edge->m_vertex3 = m_vertices[index + 2];
        edge->m_hasVertex3 = true;
    }
    else
    {
        edge->m_vertex3 = m_nextVertex;
        edge->m_hasVertex3 = m_hasNextVertex;
    }
}

bool b2ChainShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    if (m_count < 2)
        return false;
    const b2Vec2 pLocal = b2MulT(xf, p);
    const float rounding = m_radius - b2_polygonRadius;
    for (int32_t i = 0; i + 1 < m_count; ++i)
    {
        if (b2CapsuleTestPoint(m_vertices[i], m_vertices[i + 1], rounding, pLocal))
            return true;
    }
    return false;
}

bool b2ChainShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const
{
    if (childIndex < 0 || childIndex + 1 >= m_count)
        return false;
    b2EdgeShape edge;
    edge.m_radius = m_radius;
    edge.m_vertex1 = m_vertices[childIndex];
    edge.m_vertex2 = m_vertices[childIndex + 1];
    return edge.RayCast(output, input, xf, 0);
}

void b2ChainShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    if (childIndex < 0 || childIndex + 1 >= m_count)
    {
        aabb->lowerBound = xf.p;
        aabb->upperBound = xf.p;
        return;
    }
    const b2Vec2 v1 = b2Mul(xf, m_vertices[childIndex]);
    const b2Vec2 v2 = b2Mul(xf, m_vertices[childIndex + 1]);
    const float radius = includeRadius ? GetAABBRadius() : 0.0f;
    const b2Vec2 r(radius, radius);
    aabb->lowerBound = b2Min(v1, v2) - r;
    aabb->upperBound = b2Max(v1, v2) + r;
}

void b2ChainShape::ComputeMass(b2MassData* massData, float) const
{
    massData->mass = 0.0f;
    massData->center.SetZero();
    massData->I = 0.0f;
    massData->area = 0.0f;
}
} // namespace morix
