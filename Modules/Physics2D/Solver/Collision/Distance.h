#pragma once
// Closest points and distance between two convex shape children (a simplex method over their
// support points, warm-started from a small cache), and the overlap test built on it.

#include <cstdint>

#include "Modules/Physics2D/Solver/Common/Math.h"

namespace morix
{
class b2Shape;

// The vertices of one convex child and its radius. Points into the shape (or into its own
// two-vertex buffer for a chain child or a point), so it lives no longer than the shape.
struct b2DistanceProxy
{
    b2DistanceProxy() : m_vertices(nullptr), m_count(0), m_radius(0.0f) {}

    // A shape type without a proxy leaves it empty (count 0).
    void Set(const b2Shape* shape, int32_t index);
    // One point with a radius (a disc), for the queries that have no shape.
    void SetPoint(const b2Vec2& point, float radius);
    // The vertex with the largest dot with d (the first on ties); 0 for an empty proxy.
    int32_t GetSupport(const b2Vec2& d) const;
    const b2Vec2& GetSupportVertex(const b2Vec2& d) const { return m_vertices[GetSupport(d)]; }
    int32_t GetVertexCount() const { return m_count; }
    const b2Vec2& GetVertex(int32_t index) const { return m_vertices[index]; }

    b2Vec2 m_buffer[2];
    const b2Vec2* m_vertices;
    int32_t m_count;
    float m_radius;
};

// The simplex of the last query of a pair; count 0 before the first one.
struct b2SimplexCache
{
    float metric;
    uint16_t count;
    uint8_t indexA[3];
    uint8_t indexB[3];
};

struct b2DistanceInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Transform transformA;
    b2Transform transformB;
    bool useRadii;
};

struct b2DistanceOutput
{
    b2Vec2 pointA;
    b2Vec2 pointB;
    float distance;
    int32_t iterations;
};

// A proxy without vertices answers distance b2_maxFloat and leaves the cache empty.
void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input);

// Whether two children touch, their radii included (closer than 10·b2_epsilon).
bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB, const b2Transform& xfA,
                   const b2Transform& xfB);
} // namespace morix
