/*
 * Collides two rounded polygons in two stages: b2ClipPolygons works on the faces and fills the
 * clip record, and a NoPoint result sends that record to a corner search yielding at most one
 * e_circles point. After another result the manifold stays as the clipping left it.
 */
#include "Modules/Physics2D/Solver/Collision/PolygonClipping.h"

namespace morix
{
void b2CollideRoundedPolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                              const b2Transform& xfB)
{
    b2PolygonClip clip;
    if (b2ClipPolygons(manifold, polygonA, xfA, polygonB, xfB, &clip) == b2PolygonClipResult::NoPoint)
        b2CollideClosestCorners(manifold, clip);
}

void b2CollideClosestCorners(b2Manifold* manifold, const b2PolygonClip& clip)
{
    // The faces' clip missed, but the rounded corners may still touch.
    manifold->pointCount = 0;
    const b2Vec2 e0 = clip.incidentEdge[0].v;
    const b2Vec2 e1 = clip.incidentEdge[1].v;
    const float d1 = b2Min(b2DistanceSquared(e0, clip.v11), b2DistanceSquared(e1, clip.v11));
    const float d2 = b2Min(b2DistanceSquared(e0, clip.v12), b2DistanceSquared(e1, clip.v12));
    const bool secondEnd = d2 <= d1;
    const b2Vec2 reference = secondEnd ? clip.v12 : clip.v11;
    const int32_t referenceIndex = secondEnd ? clip.referenceIndex2 : clip.referenceIndex1;
    // Both sides are squared: d2 = 0.01 with a total radius of 0.2 gives 0.01 against 0.04, so the
    // corners touch.
    if ((secondEnd ? d2 : d1) > clip.totalRadius * clip.totalRadius)
        return;
    const int32_t incident = b2DistanceSquared(e0, reference) < b2DistanceSquared(e1, reference) ? 0 : 1;
    const int32_t incidentIndex = clip.incidentEdge[incident].id.cf.indexB;

    const b2Vec2 referenceVertex = clip.poly1->m_vertices[referenceIndex];
    const b2Vec2 incidentVertex = clip.poly2->m_vertices[incidentIndex];
    manifold->type = b2Manifold::e_circles;
    manifold->localNormal.SetZero();
    // e_circles keeps A's point here; with flip set, poly2 is A's side, so the two vertices swap.
    manifold->localPoint = clip.flip ? incidentVertex : referenceVertex;
    manifold->pointCount = 1;
    manifold->points[0].localPoint = clip.flip ? referenceVertex : incidentVertex;
    // A constant key lets b2GetPointStates match this lone point between steps.
    manifold->points[0].id.key = 0;
}
} // namespace morix
