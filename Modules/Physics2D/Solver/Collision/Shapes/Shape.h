#pragma once
// The geometry of a fixture: the abstract shape and the records its queries exchange.

#include <cstdint>

#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"
#include "Modules/Physics2D/Solver/Common/Math.h"

namespace morix
{
struct b2MassData
{
    float mass;
    b2Vec2 center;
    float I;
    float area;
};

class b2Shape
{
public:
    enum Type : int32_t
    {
        e_circle = 0,
        e_edge = 1,
        e_polygon = 2,
        e_chain = 3,
        e_capsule = 4,
        e_typeCount = 5
    };

    virtual ~b2Shape() = default;
    virtual b2Shape* Clone(b2BlockAllocator* allocator) const = 0;
    virtual int32_t GetChildCount() const = 0;
    virtual bool TestPoint(const b2Transform& xf, const b2Vec2& p) const = 0;
    virtual bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32_t childIndex) const = 0;
    virtual void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const = 0;
    virtual void ComputeMass(b2MassData* massData, float density) const = 0;
    virtual float GetAABBRadius() const { return m_radius; }
    // The block a clone takes, for a shape of a type beyond the five the solver knows (a
    // fixture returns its copy with this size); 0 when unknown.
    virtual int32_t GetBlockSize() const { return 0; }

    Type GetType() const { return m_type; }

    Type m_type;
    float m_radius;
};

// Edges, polygons and chains are rounded by the part of their radius beyond the default skin.
inline float b2ExcessRadius(float radius) { return radius <= b2_polygonRadius ? radius : radius - b2_polygonRadius; }

// Segment helpers shared by the shapes and the collision routines.
b2Vec2 b2ClosestPointOnSegment(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b);
// One-sided: only rays that come from the side n = (s2 − s1) turned clockwise faces.
bool b2TestSegmentRay(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& s1, const b2Vec2& s2);
// Two-sided crossing of p1→p2 with v1v2: fraction t and the segment normal facing p1.
bool b2IntersectRaySegment(const b2Vec2& p1, const b2Vec2& p2, const b2Vec2& v1, const b2Vec2& v2, float* t, b2Vec2* normal);
void b2ClosestPointsBetweenSegments(b2Vec2* c1, b2Vec2* c2, const b2Vec2& p1, const b2Vec2& q1, const b2Vec2& p2, const b2Vec2& q2);
bool b2IsValidPolygon(const b2Vec2* points, int32_t count);
// Keeps each point farther than half the linear slop from every point kept before it; the count
// kept. kept holds count points.
int32_t b2WeldPoints(const b2Vec2* points, int32_t count, b2Vec2* kept);
// Gift wrapping from the rightmost point (lowest on ties); on collinear candidates the farther
// one wins. The hull's size, its point indices in hull, or 0 when the walk has not closed after
// the most vertices a polygon can hold (hull holds that many).
int32_t b2WrapHull(const b2Vec2* points, int32_t count, int32_t* hull);

// The capsule queries in world space, also used for rounded edges, chain children and polygon edges.
bool b2CapsuleTestPoint(const b2Vec2& a, const b2Vec2& b, float radius, const b2Vec2& p);
bool b2CapsuleRayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& a, const b2Vec2& b, float radius);
} // namespace morix
