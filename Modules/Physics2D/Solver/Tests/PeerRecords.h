/*
 * Copies the solver's vectors, transforms and shapes field by field into the peer's plain records,
 * and draws random test inputs. The ToPeer overloads recompute nothing, so both sides work on
 * identical floats. RandomShapes feeds each draw from one generator, so a result depends on the
 * seed and on the draws made before it.
 */
#pragma once
// The solver's shapes and poses as the plain records the Box2D peer takes.

#include <random>

#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"

namespace morix::test
{
inline peer::Vec ToPeer(const b2Vec2& v) { return peer::Vec{v.x, v.y}; }
inline b2Vec2 FromPeer(const peer::Vec& v) { return b2Vec2(v.x, v.y); }
inline peer::Pose ToPeer(const b2Transform& xf) { return peer::Pose{ToPeer(xf.p), xf.q.s, xf.q.c}; }

inline peer::Shape ToPeer(const b2CircleShape& circle)
{
    peer::Shape shape{};
    shape.kind = peer::ShapeKind::Circle;
    shape.radius = circle.m_radius;
    shape.count = 1;
    shape.points[0] = ToPeer(circle.m_p);
    return shape;
}

// The record's arrays hold 8 entries, so m_count must not exceed 8. Slots past it stay zero from
// the value initialisation.
inline peer::Shape ToPeer(const b2PolygonShape& polygon)
{
    peer::Shape shape{};
    shape.kind = peer::ShapeKind::Polygon;
    shape.radius = polygon.m_radius;
    shape.count = polygon.m_count;
    for (int32_t i = 0; i < polygon.m_count; ++i)
    {
        shape.points[i] = ToPeer(polygon.m_vertices[i]);
        shape.normals[i] = ToPeer(polygon.m_normals[i]);
    }
    shape.centroid = ToPeer(polygon.m_centroid);
    return shape;
}

// Only the two end points cross over, so any ghost vertices set on the edge are dropped; normals
// and centroid stay zero.
inline peer::Shape ToPeer(const b2EdgeShape& edge)
{
    peer::Shape shape{};
    shape.kind = peer::ShapeKind::Edge;
    shape.radius = edge.m_radius;
    shape.count = 2;
    shape.points[0] = ToPeer(edge.m_vertex1);
    shape.points[1] = ToPeer(edge.m_vertex2);
    return shape;
}

// Seeded random inputs shared by the peer tests and the benchmarks.
class RandomShapes
{
public:
    explicit RandomShapes(unsigned seed) : m_random(seed) {}

    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_random); }
    int32_t Integer(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(m_random); }
    b2Vec2 Point(float extent) { return b2Vec2(Uniform(-extent, extent), Uniform(-extent, extent)); }
    b2Transform Pose(float extent)
    {
        b2Transform xf;
        xf.Set(Point(extent), Uniform(-b2_pi, b2_pi));
        return xf;
    }
    // A convex polygon of 3 to 8 hull points scattered in a disc of the radius.
    b2PolygonShape Polygon(float radius, int32_t minCount = 3, int32_t maxCount = 8)
    {
        b2PolygonShape polygon;
        for (;;)
        {
            const int32_t count = Integer(minCount, maxCount);
            // Room for 8 points: a maxCount above 8 would write past the end.
            b2Vec2 points[8];
            for (int32_t i = 0; i < count; ++i)
            {
                const float angle = Uniform(0.0f, 2.0f * b2_pi);
                // The square root spreads points evenly by area instead of crowding the centre:
                // with radius 2, a draw of 0.25 gives r = 1.
                const float r = radius * std::sqrt(Uniform(0.05f, 1.0f));
                points[i].Set(r * std::cos(angle), r * std::sin(angle));
            }
            polygon.Set(points, count);
            // A sliver or a fallback box would make a poor case.
            b2MassData mass;
            // The hull may drop points, so a polygon can have fewer vertices than minCount. The
            // area limit scales with the radius: for radius 2 it is 0.05 * 4 = 0.2.
            polygon.ComputeMass(&mass, 1.0f);
            if (polygon.m_count >= 3 && mass.area > 0.05f * radius * radius)
                return polygon;
        }
    }

private:
    std::mt19937 m_random;
};
} // namespace morix::test
