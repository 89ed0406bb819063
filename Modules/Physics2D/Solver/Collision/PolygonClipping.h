#pragma once
// The steps b2CollidePolygons and b2CollideRoundedPolygons share: the reference face, the
// incident edge and the clipped points.

#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"

namespace morix
{
// What the clip saw: the reference polygon (1) and the incident one (2) with their transforms,
// the reference face's ends and the incident edge in world space.
struct b2PolygonClip
{
    const b2PolygonShape* poly1;
    const b2PolygonShape* poly2;
    b2Transform xf1, xf2;
    int32_t referenceIndex1, referenceIndex2;
    b2Vec2 v11, v12;
    b2ClipVertex incidentEdge[2];
    float totalRadius;
    bool flip;
};

enum class b2PolygonClipResult
{
    // A separating axis beyond the total radius: no contact at all.
    Separated,
    // Clipping left fewer than 2 points, or none within the total radius.
    NoPoint,
    // The manifold holds its points.
    Points
};

b2PolygonClipResult b2ClipPolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                                   const b2PolygonShape* polygonB, const b2Transform& xfB, b2PolygonClip* clip);
// The rounded routine's fallback after a clip that kept no point: one e_circles point between the
// closest pair of the reference face's ends and the incident edge's vertices, when they lie
// within the total radius.
void b2CollideClosestCorners(b2Manifold* manifold, const b2PolygonClip& clip);
} // namespace morix
