/*
 * Finds the contact points of two convex polygons by clipping. Both are searched for their face of
 * greatest separation, one of these becomes the reference face, and the other polygon's most
 * opposed face is cut to its width. Clipping runs in world space, while the manifold is stored in
 * local coordinates. b2ClipPolygons leaves its intermediate results in the clip record;
 * b2CollidePolygons keeps just the manifold.
 */
#include "Modules/Physics2D/Solver/Collision/PolygonClipping.h"

namespace morix
{
namespace
{
// The face of poly1 whose deepest vertex of poly2 lies farthest out (the first on ties), in
// poly2's frame.
float b2FindMaxSeparation(int32_t* edgeIndex, const b2PolygonShape* poly1, const b2Transform& xf1, const b2PolygonShape* poly2,
                          const b2Transform& xf2)
{
    const int32_t count1 = poly1->m_count;
    const int32_t count2 = poly2->m_count;
    // One combined transform brings poly1 into poly2's frame, so poly2's vertices are used as
    // stored in the inner loop.
    const b2Transform xf = b2MulT(xf2, xf1);
    int32_t bestIndex = 0;
    float maxSeparation = -b2_maxFloat;
    for (int32_t i = 0; i < count1; ++i)
    {
        const b2Vec2 n = b2Mul(xf.q, poly1->m_normals[i]);
        const b2Vec2 v1 = b2Mul(xf, poly1->m_vertices[i]);
        // The deepest vertex decides for each face. Vertices at 0.3 and -0.2 give -0.2; a face
        // whose deepest is at -0.05 then beats it, as the axis of less overlap.
        float si = b2_maxFloat;
        for (int32_t j = 0; j < count2; ++j)
        {
            const float sij = b2Dot(n, poly2->m_vertices[j] - v1);
            if (sij < si)
                si = sij;
        }
        if (si > maxSeparation)
        {
            maxSeparation = si;
            bestIndex = i;
        }
    }
    *edgeIndex = bestIndex;
    return maxSeparation;
}

// The face of poly2 most anti-parallel to the reference face (the last on ties), in world space.
void b2FindIncidentEdge(b2ClipVertex c[2], const b2PolygonShape* poly1, const b2Transform& xf1, int32_t edge1, const b2PolygonShape* poly2,
                        const b2Transform& xf2)
{
    // Turned into poly2's frame, so that its stored normals need no rotation.
    const b2Vec2 normal1 = b2MulT(xf2.q, b2Mul(xf1.q, poly1->m_normals[edge1]));
    int32_t index = 0;
    float minDot = b2_maxFloat;
    for (int32_t i = 0; i < poly2->m_count; ++i)
    {
        const float dot = b2Dot(normal1, poly2->m_normals[i]);
        if (dot <= minDot)
        {
            minDot = dot;
            index = i;
        }
    }
    const int32_t i1 = index;
    const int32_t i2 = i1 + 1 < poly2->m_count ? i1 + 1 : 0;
    c[0].v = b2Mul(xf2, poly2->m_vertices[i1]);
    // The reference face goes into the A half, whichever polygon it belongs to; b2ClipPolygons
    // swaps the halves when it is B's.
    c[0].id.cf.indexA = uint8_t(edge1);
    c[0].id.cf.indexB = uint8_t(i1);
    c[0].id.cf.typeA = b2ContactFeature::e_face;
    c[0].id.cf.typeB = b2ContactFeature::e_vertex;
    c[1].v = b2Mul(xf2, poly2->m_vertices[i2]);
    c[1].id.cf.indexA = uint8_t(edge1);
    c[1].id.cf.indexB = uint8_t(i2);
    c[1].id.cf.typeA = b2ContactFeature::e_face;
    c[1].id.cf.typeB = b2ContactFeature::e_vertex;
}
} // namespace

// Separated returns before the clip record is touched. NoPoint comes after it is written, so its
// faces and transforms are then valid though the manifold has no points.
b2PolygonClipResult b2ClipPolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                                   const b2PolygonShape* polygonB, const b2Transform& xfB, b2PolygonClip* clip)
{
    manifold->pointCount = 0;
    const float totalRadius = polygonA->m_radius + polygonB->m_radius;

    int32_t edgeA = 0;
    const float separationA = b2FindMaxSeparation(&edgeA, polygonA, xfA, polygonB, xfB);
    if (separationA > totalRadius)
        return b2PolygonClipResult::Separated;
    int32_t edgeB = 0;
    const float separationB = b2FindMaxSeparation(&edgeB, polygonB, xfB, polygonA, xfA);
    if (separationB > totalRadius)
        return b2PolygonClipResult::Separated;

    // B becomes the reference only when clearly better, so a resting pair does not flip between
    // the two (and lose its keys) on rounding.
    constexpr float kTolerance = 0.1f * b2_linearSlop;
    int32_t edge1;
    if (separationB > separationA + kTolerance)
    {
        clip->poly1 = polygonB;
        clip->poly2 = polygonA;
        clip->xf1 = xfB;
        clip->xf2 = xfA;
        edge1 = edgeB;
        manifold->type = b2Manifold::e_faceB;
        clip->flip = true;
    }
    else
    {
        clip->poly1 = polygonA;
        clip->poly2 = polygonB;
        clip->xf1 = xfA;
        clip->xf2 = xfB;
        edge1 = edgeA;
        manifold->type = b2Manifold::e_faceA;
        clip->flip = false;
    }
    clip->totalRadius = totalRadius;
    // From here on, 1 is the reference polygon and 2 the incident one, whichever was A.
    const b2PolygonShape* poly1 = clip->poly1;
    const b2Transform& xf1 = clip->xf1;
    const b2Transform& xf2 = clip->xf2;

    b2FindIncidentEdge(clip->incidentEdge, poly1, xf1, edge1, clip->poly2, xf2);

    const int32_t iv1 = edge1;
    const int32_t iv2 = edge1 + 1 < poly1->m_count ? edge1 + 1 : 0;
    clip->referenceIndex1 = iv1;
    clip->referenceIndex2 = iv2;
    const b2Vec2 localV11 = poly1->m_vertices[iv1];
    const b2Vec2 localV12 = poly1->m_vertices[iv2];
    b2Vec2 localTangent = localV12 - localV11;
    localTangent.Normalize();
    // The tangent turned right, which is outwards for counter-clockwise vertices: (1, 0) along a
    // bottom face gives (0, -1).
    const b2Vec2 localNormal = b2Cross(localTangent, 1.0f);
    const b2Vec2 planePoint = 0.5f * (localV11 + localV12);

    const b2Vec2 tangent = b2Mul(xf1.q, localTangent);
    const b2Vec2 normal = b2Cross(tangent, 1.0f);
    const b2Vec2 v11 = b2Mul(xf1, localV11);
    const b2Vec2 v12 = b2Mul(xf1, localV12);
    clip->v11 = v11;
    clip->v12 = v12;

    const float frontOffset = b2Dot(normal, v11);
    // The side planes stand totalRadius beyond the face's ends. A face from x = 0 to 4 with a
    // total radius of 0.02 keeps points from -0.02 to 4.02.
    const float sideOffset1 = -b2Dot(tangent, v11) + totalRadius;
    const float sideOffset2 = b2Dot(tangent, v12) + totalRadius;

    b2ClipVertex clipPoints1[2];
    if (b2ClipSegmentToLine(clipPoints1, clip->incidentEdge, -tangent, sideOffset1, iv1) < 2)
        return b2PolygonClipResult::NoPoint;
    b2ClipVertex clipPoints2[2];
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, tangent, sideOffset2, iv2) < 2)
        return b2PolygonClipResult::NoPoint;

    manifold->localNormal = localNormal;
    manifold->localPoint = planePoint;
    int32_t pointCount = 0;
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        // Negative is penetration. A point up to totalRadius above the face is kept, since the
        // rounded skins still meet there.
        const float separation = b2Dot(normal, clipPoints2[i].v) - frontOffset;
        if (separation > totalRadius)
            continue;
        b2ManifoldPoint* point = manifold->points + pointCount;
        // The point lies on the incident polygon and is stored in its frame, unlike the normal and
        // plane point, which are in the reference's.
        point->localPoint = b2MulT(xf2, clipPoints2[i].v);
        point->id = clipPoints2[i].id;
        if (clip->flip)
        {
            // The id names A's feature first.
            const b2ContactFeature cf = point->id.cf;
            point->id.cf.indexA = cf.indexB;
            point->id.cf.indexB = cf.indexA;
            point->id.cf.typeA = cf.typeB;
            point->id.cf.typeB = cf.typeA;
        }
        ++pointCount;
    }
    manifold->pointCount = pointCount;
    return pointCount > 0 ? b2PolygonClipResult::Points : b2PolygonClipResult::NoPoint;
}

void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                       const b2Transform& xfB)
{
    // The record and the result are dropped here; the point count alone tells the caller whether
    // there is contact.
    b2PolygonClip clip;
    b2ClipPolygons(manifold, polygonA, xfA, polygonB, xfB, &clip);
}
} // namespace morix
