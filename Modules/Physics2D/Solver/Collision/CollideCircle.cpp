/*
 * Builds the contact manifold of a circle against another circle or a polygon. Both functions
 * clear the point count first and return early when the shapes are apart, so a count of zero means
 * no contact. Otherwise they write exactly one point, kept in the shapes' local coordinates. The
 * distance tests add the radii of both shapes and take an exact touch as contact.
 */
#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"

namespace morix
{
void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA, const b2CircleShape* circleB,
                      const b2Transform& xfB)
{
    manifold->pointCount = 0;
    const b2Vec2 pA = b2Mul(xfA, circleA->m_p);
    const b2Vec2 pB = b2Mul(xfB, circleB->m_p);
    const float distanceSquared = b2DistanceSquared(pA, pB);
    const float radius = circleA->m_radius + circleB->m_radius;
    // Squares are compared, which spares a square root. Radii 1 and 2 at distance 3 give 9 > 9,
    // which is false, so touching circles still get their point.
    if (distanceSquared > radius * radius)
        return;

    manifold->type = b2Manifold::e_circles;
    manifold->localPoint = circleA->m_p;
    // A circles manifold carries no normal: the direction follows from the two centres once they
    // are placed in the world.
    manifold->localNormal.SetZero();
    manifold->pointCount = 1;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;
}

void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2CircleShape* circleB,
                               const b2Transform& xfB)
{
    manifold->pointCount = 0;

    // The circle's centre in the polygon's frame.
    const b2Vec2 c = b2MulT(xfA, b2Mul(xfB, circleB->m_p));
    const float radius = polygonA->m_radius + circleB->m_radius;
    const int32_t count = polygonA->m_count;
    const b2Vec2* vertices = polygonA->m_vertices;
    const b2Vec2* normals = polygonA->m_normals;

    // The face of least penetration.
    int32_t normalIndex = 0;
    float separation = -b2_maxFloat;
    for (int32_t i = 0; i < count; ++i)
    {
        const float s = b2Dot(normals[i], c - vertices[i]);
        if (s > radius)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }

    const b2Vec2 v1 = vertices[normalIndex];
    const b2Vec2 v2 = vertices[normalIndex + 1 < count ? normalIndex + 1 : 0];

    manifold->type = b2Manifold::e_faceA;
    manifold->pointCount = 1;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;

    // The centre inside the polygon.
    if (separation < b2_epsilon)
    {
        manifold->localNormal = normals[normalIndex];
        manifold->localPoint = 0.5f * (v1 + v2);
        return;
    }

    // Which Voronoi region of the face the centre lies in; on a region's boundary the vertex wins.
    const float u1 = b2Dot(c - v1, v2 - v1);
    const float u2 = b2Dot(c - v2, v1 - v2);
    if (u1 <= 0.0f)
    {
        // Near a corner the face test is not enough. With a box corner at (1, 1), a total radius
        // of 1 and the centre at (1.8, 1.8), both faces report 0.8, yet the squared distance to
        // the corner is 1.28: no contact.
        if (b2DistanceSquared(c, v1) > radius * radius)
        {
            manifold->pointCount = 0;
            return;
        }
        manifold->localNormal = c - v1;
        // The length cannot be zero: the centre lies at least b2_epsilon outside the face that
        // starts here.
        manifold->localNormal.Normalize();
        manifold->localPoint = v1;
    }
    else if (u2 <= 0.0f)
    {
        if (b2DistanceSquared(c, v2) > radius * radius)
        {
            manifold->pointCount = 0;
            return;
        }
        manifold->localNormal = c - v2;
        manifold->localNormal.Normalize();
        manifold->localPoint = v2;
    }
    else
    {
        const b2Vec2 faceCenter = 0.5f * (v1 + v2);
        if (b2Dot(c - faceCenter, normals[normalIndex]) > radius)
        {
            manifold->pointCount = 0;
            return;
        }
        manifold->localNormal = normals[normalIndex];
        manifold->localPoint = faceCenter;
    }
}
} // namespace morix
