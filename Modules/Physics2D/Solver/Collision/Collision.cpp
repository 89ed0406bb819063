/*
 * Turns local manifolds into world-space contact data, matches the points of two manifolds by key,
 * and clips a segment against a line. The three routines share no state. The keys that the
 * clipping builds from feature indices are what the matching later compares, so a change to how
 * ids are formed changes which points persist.
 */
#include "Modules/Physics2D/Solver/Collision/Collision.h"

namespace morix
{
void b2WorldManifold::Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA, const b2Transform& xfB, float radiusB)
{
    if (manifold->pointCount == 0)
        return;

    switch (manifold->type)
    {
        case b2Manifold::e_circles:
        {
            // Two centres at one place still need a direction.
            normal.Set(1.0f, 0.0f);
            const b2Vec2 pointA = b2Mul(xfA, manifold->localPoint);
            const b2Vec2 pointB = b2Mul(xfB, manifold->points[0].localPoint);
            if (b2DistanceSquared(pointA, pointB) > b2_epsilon * b2_epsilon)
            {
                normal = pointB - pointA;
                normal.Normalize();
            }
            // Centres 3 apart with radii 2 and 2 give surface points at 2 and 1 along the normal,
            // so the contact is at 1.5 and the separation is -1.
            const b2Vec2 cA = pointA + radiusA * normal;
            const b2Vec2 cB = pointB - radiusB * normal;
            points[0] = 0.5f * (cA + cB);
            separations[0] = b2Dot(cB - cA, normal);
            break;
        }
        case b2Manifold::e_faceA:
        {
            normal = b2Mul(xfA.q, manifold->localNormal);
            const b2Vec2 planePoint = b2Mul(xfA, manifold->localPoint);
            for (int32_t i = 0; i < manifold->pointCount; ++i)
            {
                const b2Vec2 clipPoint = b2Mul(xfB, manifold->points[i].localPoint);
                // cA is the clip point moved along the normal to A's surface. At height 0.5 over
                // the plane with radiusA 0.1 and radiusB 0.2, cA is at height 0.1 and cB at 0.3:
                // the separation is 0.2.
                const b2Vec2 cA = clipPoint + (radiusA - b2Dot(clipPoint - planePoint, normal)) * normal;
                const b2Vec2 cB = clipPoint - radiusB * normal;
                points[i] = 0.5f * (cA + cB);
                separations[i] = b2Dot(cB - cA, normal);
            }
            break;
        }
        case b2Manifold::e_faceB:
        {
            normal = b2Mul(xfB.q, manifold->localNormal);
            const b2Vec2 planePoint = b2Mul(xfB, manifold->localPoint);
            for (int32_t i = 0; i < manifold->pointCount; ++i)
            {
                const b2Vec2 clipPoint = b2Mul(xfA, manifold->points[i].localPoint);
                const b2Vec2 cB = clipPoint + (radiusB - b2Dot(clipPoint - planePoint, normal)) * normal;
                const b2Vec2 cA = clipPoint - radiusA * normal;
                points[i] = 0.5f * (cA + cB);
                separations[i] = b2Dot(cA - cB, normal);
            }
            // The normal still points from A to B.
            normal = -normal;
            break;
        }
    }
}

void b2GetPointStates(b2PointState state1[b2_maxManifoldPoints], b2PointState state2[b2_maxManifoldPoints], const b2Manifold* manifold1,
                      const b2Manifold* manifold2)
{
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        // Slots past a manifold's pointCount keep this state.
        state1[i] = b2_nullState;
        state2[i] = b2_nullState;
    }
    for (int32_t i = 0; i < manifold1->pointCount; ++i)
    {
        // A point counts as removed until its key turns up in the second manifold.
        state1[i] = b2_removeState;
        for (int32_t j = 0; j < manifold2->pointCount; ++j)
        {
            if (manifold2->points[j].id.key == manifold1->points[i].id.key)
            {
                state1[i] = b2_persistState;
                break;
            }
        }
    }
    for (int32_t i = 0; i < manifold2->pointCount; ++i)
    {
        state2[i] = b2_addState;
        for (int32_t j = 0; j < manifold1->pointCount; ++j)
        {
            if (manifold1->points[j].id.key == manifold2->points[i].id.key)
            {
                state2[i] = b2_persistState;
                break;
            }
        }
    }
}

int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset, int32_t vertexIndexA)
{
    int32_t count = 0;
    const float distance0 = b2Dot(normal, vIn[0].v) - offset;
    const float distance1 = b2Dot(normal, vIn[1].v) - offset;
    if (distance0 <= 0.0f)
        vOut[count++] = vIn[0];
    if (distance1 <= 0.0f)
        vOut[count++] = vIn[1];
    // Opposite signs mean that exactly one end was kept, so the crossing point fills the second
    // slot at most. An end lying on the line gives a product of zero and is not written twice.
    if (distance0 * distance1 < 0.0f)
    {
        // Distances -1 and 3 give -1 / -4 = 0.25, a quarter of the way from vIn[0].
        const float interp = distance0 / (distance0 - distance1);
        vOut[count].v = vIn[0].v + interp * (vIn[1].v - vIn[0].v);
        vOut[count].id.cf.indexA = uint8_t(vertexIndexA);
        vOut[count].id.cf.indexB = vIn[0].id.cf.indexB;
        vOut[count].id.cf.typeA = b2ContactFeature::e_vertex;
        vOut[count].id.cf.typeB = b2ContactFeature::e_face;
        ++count;
    }
    return count;
}
} // namespace morix
