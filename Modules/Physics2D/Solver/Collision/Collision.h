#pragma once
// Contact manifolds: up to two points of contact between two shapes (or shape children) with a
// shared normal, in the shapes' local frames, each tagged with the features that made it so that
// the contact can carry its impulses from step to step.

#include <cstdint>

#include "Modules/Physics2D/Solver/Common/Math.h"

namespace morix
{
class b2CircleShape;
class b2EdgeShape;
class b2PolygonShape;

// The features that meet at a contact point; four bytes, also read as one key.
struct b2ContactFeature
{
    enum Type : uint8_t
    {
        e_vertex = 0,
        e_face = 1
    };

    uint8_t indexA;
    uint8_t indexB;
    uint8_t typeA;
    uint8_t typeB;
};

union b2ContactID
{
    b2ContactFeature cf;
    uint32_t key;
};
static_assert(sizeof(b2ContactID) == 4, "a contact id is one 32-bit key");

// The collision routines write localPoint and id; the impulses belong to the contact.
struct b2ManifoldPoint
{
    b2Vec2 localPoint;
    float normalImpulse;
    float tangentImpulse;
    b2ContactID id;
};

// e_circles: localPoint is A's centre (or vertex) in A's frame, the point's localPoint B's in
// B's frame. e_faceA: localNormal and localPoint give a face of A, the points are points of B in
// B's frame. e_faceB: the same with A and B exchanged.
struct b2Manifold
{
    enum Type : int32_t
    {
        e_circles = 0,
        e_faceA = 1,
        e_faceB = 2
    };

    b2ManifoldPoint points[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    Type type;
    int32_t pointCount;
};

// A manifold in world space: the normal from A to B, the points midway between the two surfaces
// and their separations (negative when penetrating).
struct b2WorldManifold
{
    // Writes nothing for a manifold without points.
    void Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA, const b2Transform& xfB, float radiusB);

    b2Vec2 normal;
    b2Vec2 points[b2_maxManifoldPoints];
    float separations[b2_maxManifoldPoints];
};

enum b2PointState : int32_t
{
    b2_nullState = 0,
    b2_addState = 1,
    b2_persistState = 2,
    b2_removeState = 3
};

// The states of the points of two manifolds of one pair, matched by their keys.
void b2GetPointStates(b2PointState state1[b2_maxManifoldPoints], b2PointState state2[b2_maxManifoldPoints], const b2Manifold* manifold1,
                      const b2Manifold* manifold2);

struct b2ClipVertex
{
    b2Vec2 v;
    b2ContactID id;
};

// Keeps the part of the segment vIn on the side dot(normal, v) ≤ offset; the crossing point takes
// vertexIndexA as its feature on the clipping face. The number of points written.
int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset, int32_t vertexIndexA);

void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA, const b2CircleShape* circleB,
                      const b2Transform& xfB);
void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2CircleShape* circleB,
                               const b2Transform& xfB);
void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                       const b2Transform& xfB);
// b2CollidePolygons, falling back to the closest pair of the reference face's ends and the
// incident edge when clipping leaves no point within the total radius (rounded shapes, whose
// skins may touch where their cores' faces do not).
void b2CollideRoundedPolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                              const b2Transform& xfB);
void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2CircleShape* circleB,
                            const b2Transform& xfB);
void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                             const b2Transform& xfB);
} // namespace morix
