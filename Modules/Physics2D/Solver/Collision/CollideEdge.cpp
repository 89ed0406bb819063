/*
 * Builds the contact manifold of an edge against a circle or a polygon. The circle is sorted by
 * its centre into the region of one end or of the face. For a polygon, a collider moves it into
 * the edge's frame, picks the colliding side, weighs the edge's axis against the polygon's best
 * one, then clips the incident edge to the sides of the reference face. The ghost vertices of a
 * chain restrict both cases, so that a shape sliding over a joint does not catch on it. A point
 * count of zero means no contact.
 */
#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/EdgeShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"

namespace morix
{
void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2CircleShape* circleB,
                            const b2Transform& xfB)
{
    manifold->pointCount = 0;

    // The circle's centre in the edge's frame.
    const b2Vec2 Q = b2MulT(xfA, b2Mul(xfB, circleB->m_p));
    const b2Vec2 A = edgeA->m_vertex1;
    const b2Vec2 B = edgeA->m_vertex2;
    const b2Vec2 e = B - A;
    // Unscaled weights of A and B, whose sum is the squared edge length. For A (0, 0), B (4, 0)
    // and Q (1, 1) they are 12 and 4, and P below becomes (12 A + 4 B) / 16 = (1, 0). A weight of
    // zero or less puts the centre beyond the other end.
    const float u = b2Dot(e, B - Q);
    const float v = b2Dot(e, Q - A);
    const float radius = edgeA->m_radius + circleB->m_radius;

    // Names the part of the edge that was hit, by which points are matched between steps. End A
    // and the face share index 0, so typeA must tell them apart.
    b2ContactFeature cf;
    cf.indexB = 0;
    cf.typeB = b2ContactFeature::e_vertex;

    if (v <= 0.0f)
    {
        // Region A.
        if (b2DistanceSquared(Q, A) > radius * radius)
            return;
        // The previous edge of a chain owns a circle in its own region.
        if (edgeA->m_hasVertex0 && b2Dot(A - edgeA->m_vertex0, A - Q) > 0.0f)
            return;
        cf.indexA = 0;
        cf.typeA = b2ContactFeature::e_vertex;
        manifold->type = b2Manifold::e_circles;
        manifold->localNormal.SetZero();
        manifold->localPoint = A;
    }
    else if (u <= 0.0f)
    {
        // Region B.
        if (b2DistanceSquared(Q, B) > radius * radius)
            return;
        // With B (4, 0), vertex 3 at (8, 0) and Q (5, 1) the product is 4, so the circle is left
        // to the next edge. A product of exactly zero stays here.
        if (edgeA->m_hasVertex3 && b2Dot(edgeA->m_vertex3 - B, Q - B) > 0.0f)
            return;
        cf.indexA = 1;
        cf.typeA = b2ContactFeature::e_vertex;
        manifold->type = b2Manifold::e_circles;
        manifold->localNormal.SetZero();
        manifold->localPoint = B;
    }
    else
    {
        // The face.
        const b2Vec2 P = (1.0f / b2Dot(e, e)) * (u * A + v * B);
        if (b2DistanceSquared(Q, P) > radius * radius)
            return;
        // Perpendicular to the edge and flipped towards the centre, so a circle collides from
        // either side.
        b2Vec2 n(-e.y, e.x);
        if (b2Dot(n, Q - A) < 0.0f)
            n.Set(-n.x, -n.y);
        n.Normalize();
        cf.indexA = 0;
        cf.typeA = b2ContactFeature::e_face;
        manifold->type = b2Manifold::e_faceA;
        manifold->localNormal = n;
        manifold->localPoint = A;
    }
    manifold->pointCount = 1;
    manifold->points[0].id.key = 0;
    manifold->points[0].id.cf = cf;
    manifold->points[0].localPoint = circleB->m_p;
}

namespace
{
// The best separating axis of an edge against a polygon.
struct b2EPAxis
{
    enum Type
    {
        // No polygon normal passed the limits; the edge's axis must then be taken.
        e_unknown,
        e_edgeA,
        e_edgeB
    };

    Type type;
    int32_t index;
    // Signed distance along the axis, negative when the shapes overlap.
    float separation;
};

// The polygon in the edge's frame.
struct b2TempPolygon
{
    b2Vec2 vertices[b2_maxPolygonVertices];
    b2Vec2 normals[b2_maxPolygonVertices];
    int32_t count;
};

// The face that clips, from v1 to v2 with its outward normal. Each side normal points outwards
// past one end, and a point whose dot product with it exceeds the side offset is cut off.
struct b2ReferenceFace
{
    int32_t i1, i2;
    b2Vec2 v1, v2;
    b2Vec2 normal;
    b2Vec2 sideNormal1;
    float sideOffset1;
    b2Vec2 sideNormal2;
    float sideOffset2;
};

// Collides the edge (with its ghost neighbours, which decide which normals a chain may give)
// against a polygon; everything in the edge's frame.
class b2EPCollider
{
public:
    void Collide(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                 const b2Transform& xfB);

private:
    void FindSideAndLimits(const b2EdgeShape& edge);
    b2EPAxis ComputeEdgeSeparation() const;
    b2EPAxis ComputePolygonSeparation() const;
    void FindReferenceFace(const b2EPAxis& primaryAxis, b2Manifold* manifold, b2ClipVertex (&incidentEdge)[2], b2ReferenceFace& rf) const;
    void WriteManifoldPoints(const b2EPAxis& primaryAxis, const b2ReferenceFace& rf, const b2ClipVertex (&clipPoints2)[2],
                             const b2PolygonShape* polygonB, b2Manifold* manifold) const;

    b2TempPolygon m_polygonB;
    // Takes the polygon's space into the edge's; its inverse brings contact points back.
    b2Transform m_xf;
    b2Vec2 m_centroidB;
    b2Vec2 m_v0, m_v1, m_v2, m_v3;
    b2Vec2 m_normal0, m_normal1, m_normal2;
    b2Vec2 m_normal;
    // The outermost normals allowed to either side of m_normal. The upper one lies towards v2 in
    // front and towards v1 behind.
    b2Vec2 m_lowerLimit, m_upperLimit;
    float m_radius;
    bool m_front;
};

// The edge's normals and those of its ghost neighbours, and which side of the edge the polygon
// collides with and the limits of the normals it may take there.
void b2EPCollider::FindSideAndLimits(const b2EdgeShape& edge)
{
    const b2EdgeShape* edgeA = &edge;
    m_v0 = edgeA->m_vertex0;
    m_v1 = edgeA->m_vertex1;
    m_v2 = edgeA->m_vertex2;
    m_v3 = edgeA->m_vertex3;
    const bool hasVertex0 = edgeA->m_hasVertex0;
    const bool hasVertex3 = edgeA->m_hasVertex3;

    b2Vec2 edge1 = m_v2 - m_v1;
    edge1.Normalize();
    // The front is on the right when going from v1 to v2. An edge from (0, 0) to (4, 0) has the
    // normal (0, -1), so a centroid at (2, 1) gives offset1 = -1 and, without neighbours, lies
    // behind.
    m_normal1.Set(edge1.y, -edge1.x);
    const float offset1 = b2Dot(m_normal1, m_centroidB - m_v1);
    float offset0 = 0.0f, offset2 = 0.0f;
    m_normal0.SetZero();
    m_normal2.SetZero();
    bool convex1 = false, convex2 = false;
    if (hasVertex0)
    {
        b2Vec2 edge0 = m_v1 - m_v0;
        edge0.Normalize();
        m_normal0.Set(edge0.y, -edge0.x);
        // A left turn is convex as seen from the front. A straight joint gives 0 and counts as
        // convex here, but not at the other end, where the test is strict.
        convex1 = b2Cross(edge0, edge1) >= 0.0f;
        offset0 = b2Dot(m_normal0, m_centroidB - m_v0);
    }
    if (hasVertex3)
    {
        b2Vec2 edge2 = m_v3 - m_v2;
        edge2.Normalize();
        m_normal2.Set(edge2.y, -edge2.x);
        convex2 = b2Cross(edge1, edge2) > 0.0f;
        offset2 = b2Dot(m_normal2, m_centroidB - m_v2);
    }

    const b2Vec2 n0 = m_normal0, n1 = m_normal1, n2 = m_normal2;
    // front, then the limits on the front side and on the back side.
    auto side = [this](bool front, const b2Vec2& frontLower, const b2Vec2& frontUpper, const b2Vec2& backLower, const b2Vec2& backUpper) {
        m_front = front;
        m_lowerLimit = front ? frontLower : backLower;
        m_upperLimit = front ? frontUpper : backUpper;
    };
    if (hasVertex0 && hasVertex3)
    {
        // Convex joints combine the offsets with "or", concave ones with "and". In front, a convex
        // joint widens the limit to the neighbour's normal; behind, a concave joint does so with
        // that normal reversed. The remaining limits are the edge's own normal, which leaves no
        // room to tilt.
        if (convex1 && convex2)
            side(offset0 >= 0.0f || offset1 >= 0.0f || offset2 >= 0.0f, n0, n2, -n1, -n1);
        else if (convex1)
            side(offset0 >= 0.0f || (offset1 >= 0.0f && offset2 >= 0.0f), n0, n1, -n2, -n1);
        else if (convex2)
            side(offset2 >= 0.0f || (offset0 >= 0.0f && offset1 >= 0.0f), n1, n2, -n1, -n0);
        else
            side(offset0 >= 0.0f && offset1 >= 0.0f && offset2 >= 0.0f, n1, n1, -n2, -n0);
    }
    else if (hasVertex0)
    {
        // At an end without a neighbour the limit is the opposite of the side's normal, which
        // excludes nothing: a unit normal cannot point further away than that.
        if (convex1)
            side(offset0 >= 0.0f || offset1 >= 0.0f, n0, -n1, n1, -n1);
        else
            side(offset0 >= 0.0f && offset1 >= 0.0f, n1, -n1, n1, -n0);
    }
    else if (hasVertex3)
    {
        if (convex2)
            side(offset1 >= 0.0f || offset2 >= 0.0f, -n1, n2, -n1, n1);
        else
            side(offset1 >= 0.0f && offset2 >= 0.0f, -n1, n1, -n2, n1);
    }
    else
    {
        side(offset1 >= 0.0f, -n1, -n1, n1, n1);
    }
    m_normal = m_front ? n1 : -n1;
}

// The reference face (the edge's or the polygon's along the primary axis) and the incident edge of
// the other shape.
void b2EPCollider::FindReferenceFace(const b2EPAxis& primaryAxis, b2Manifold* manifold, b2ClipVertex (&incidentEdge)[2],
                                     b2ReferenceFace& rf) const
{
    if (primaryAxis.type == b2EPAxis::e_edgeA)
    {
        manifold->type = b2Manifold::e_faceA;
        // The polygon's face most anti-parallel to the normal (the first on ties).
        int32_t bestIndex = 0;
        // The face turned most against the normal holds the vertices that reach deepest towards
        // the edge.
        float bestValue = b2Dot(m_normal, m_polygonB.normals[0]);
        for (int32_t i = 1; i < m_polygonB.count; ++i)
        {
            const float value = b2Dot(m_normal, m_polygonB.normals[i]);
            if (value < bestValue)
            {
                bestValue = value;
                bestIndex = i;
            }
        }
        const int32_t i1 = bestIndex;
        const int32_t i2 = i1 + 1 < m_polygonB.count ? i1 + 1 : 0;
        incidentEdge[0].v = m_polygonB.vertices[i1];
        incidentEdge[0].id.cf.indexA = 0;
        incidentEdge[0].id.cf.indexB = uint8_t(i1);
        incidentEdge[0].id.cf.typeA = b2ContactFeature::e_face;
        incidentEdge[0].id.cf.typeB = b2ContactFeature::e_vertex;
        incidentEdge[1].v = m_polygonB.vertices[i2];
        incidentEdge[1].id.cf.indexA = 0;
        incidentEdge[1].id.cf.indexB = uint8_t(i2);
        incidentEdge[1].id.cf.typeA = b2ContactFeature::e_face;
        incidentEdge[1].id.cf.typeB = b2ContactFeature::e_vertex;
        if (m_front)
        {
            rf.i1 = 0;
            rf.i2 = 1;
            rf.v1 = m_v1;
            rf.v2 = m_v2;
            rf.normal = m_normal1;
        }
        else
        {
            // Behind the edge the ends are swapped, so that the normal is again on the right of v1
            // to v2. The side normals below rely on this.
            rf.i1 = 1;
            rf.i2 = 0;
            rf.v1 = m_v2;
            rf.v2 = m_v1;
            rf.normal = -m_normal1;
        }
    }
    else
    {
        manifold->type = b2Manifold::e_faceB;
        incidentEdge[0].v = m_v1;
        incidentEdge[0].id.cf.indexA = 0;
        incidentEdge[0].id.cf.indexB = uint8_t(primaryAxis.index);
        incidentEdge[0].id.cf.typeA = b2ContactFeature::e_vertex;
        incidentEdge[0].id.cf.typeB = b2ContactFeature::e_face;
        incidentEdge[1].v = m_v2;
        incidentEdge[1].id.cf.indexA = 0;
        incidentEdge[1].id.cf.indexB = uint8_t(primaryAxis.index);
        incidentEdge[1].id.cf.typeA = b2ContactFeature::e_vertex;
        incidentEdge[1].id.cf.typeB = b2ContactFeature::e_face;
        rf.i1 = primaryAxis.index;
        rf.i2 = rf.i1 + 1 < m_polygonB.count ? rf.i1 + 1 : 0;
        rf.v1 = m_polygonB.vertices[rf.i1];
        rf.v2 = m_polygonB.vertices[rf.i2];
        rf.normal = m_polygonB.normals[rf.i1];
    }
    // Turns the normal into the direction from v2 to v1: (0, -1) gives (-1, 0), which points out
    // past v1. The second is its opposite, past v2.
    rf.sideNormal1.Set(rf.normal.y, -rf.normal.x);
    rf.sideNormal2 = -rf.sideNormal1;
    rf.sideOffset1 = b2Dot(rf.sideNormal1, rf.v1);
    rf.sideOffset2 = b2Dot(rf.sideNormal2, rf.v2);
}

// The clipped points within the radius, in the frame of the shape whose face is the reference.
void b2EPCollider::WriteManifoldPoints(const b2EPAxis& primaryAxis, const b2ReferenceFace& rf, const b2ClipVertex (&clipPoints2)[2],
                                       const b2PolygonShape* polygonB, b2Manifold* manifold) const
{
    if (primaryAxis.type == b2EPAxis::e_edgeA)
    {
        manifold->localNormal = rf.normal;
        manifold->localPoint = rf.v1;
    }
    else
    {
        // Read from the shape, since m_polygonB is in the edge's frame and this manifold type
        // needs the polygon's own.
        manifold->localNormal = polygonB->m_normals[rf.i1];
        manifold->localPoint = polygonB->m_vertices[rf.i1];
    }
    int32_t pointCount = 0;
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        // Clipping trimmed only the sides, so a point may still lie above the face by more than
        // the radii. Either point can be dropped on its own.
        const float separation = b2Dot(rf.normal, clipPoints2[i].v - rf.v1);
        if (separation > m_radius)
            continue;
        b2ManifoldPoint* point = manifold->points + pointCount;
        if (primaryAxis.type == b2EPAxis::e_edgeA)
        {
            // The point belongs to the incident shape. A polygon point goes back to the polygon's
            // frame, while an edge point, in the other branch, is already in the right one.
            point->localPoint = b2MulT(m_xf, clipPoints2[i].v);
            point->id = clipPoints2[i].id;
        }
        else
        {
            point->localPoint = clipPoints2[i].v;
            point->id.cf.typeA = clipPoints2[i].id.cf.typeB;
            point->id.cf.typeB = clipPoints2[i].id.cf.typeA;
            point->id.cf.indexA = clipPoints2[i].id.cf.indexB;
            point->id.cf.indexB = clipPoints2[i].id.cf.indexA;
        }
        ++pointCount;
    }
    manifold->pointCount = pointCount;
}

// The order matters: FindSideAndLimits needs the centroid, and both separation searches need the
// polygon copy and the normal chosen there. The polygon search also needs m_radius and the limits.
void b2EPCollider::Collide(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                           const b2Transform& xfB)
{
    manifold->pointCount = 0;
    m_xf = b2MulT(xfA, xfB);
    m_centroidB = b2Mul(m_xf, polygonB->m_centroid);
    FindSideAndLimits(*edgeA);
    m_polygonB.count = polygonB->m_count;
    for (int32_t i = 0; i < polygonB->m_count; ++i)
    {
        m_polygonB.vertices[i] = b2Mul(m_xf, polygonB->m_vertices[i]);
        m_polygonB.normals[i] = b2Mul(m_xf.q, polygonB->m_normals[i]);
    }
    m_radius = polygonB->m_radius + edgeA->m_radius;

    const b2EPAxis edgeAxis = ComputeEdgeSeparation();
    if (edgeAxis.separation > m_radius)
        return;
    const b2EPAxis polygonAxis = ComputePolygonSeparation();
    if (polygonAxis.type != b2EPAxis::e_unknown && polygonAxis.separation > m_radius)
        return;

    // The edge axis is kept unless the polygon's is clearly better, so that the choice does not
    // flip between steps.
    constexpr float kRelativeTolerance = 0.98f;
    // Overlaps are negative, so an edge separation of -0.1 sets the bar at -0.097: a polygon axis
    // at -0.096 wins, one at -0.098 does not.
    constexpr float kAbsoluteTolerance = 0.001f;
    b2EPAxis primaryAxis;
    if (polygonAxis.type == b2EPAxis::e_unknown)
        primaryAxis = edgeAxis;
    else if (polygonAxis.separation > kRelativeTolerance * edgeAxis.separation + kAbsoluteTolerance)
        primaryAxis = polygonAxis;
    else
        primaryAxis = edgeAxis;

    b2ClipVertex incidentEdge[2];
    b2ReferenceFace rf;
    FindReferenceFace(primaryAxis, manifold, incidentEdge, rf);

    b2ClipVertex clipPoints1[2];
    // Both ends must survive each cut. On this return the type is already set, but the count is
    // still zero, and that is what says no contact.
    if (b2ClipSegmentToLine(clipPoints1, incidentEdge, rf.sideNormal1, rf.sideOffset1, rf.i1) < b2_maxManifoldPoints)
        return;
    b2ClipVertex clipPoints2[2];
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, rf.sideNormal2, rf.sideOffset2, rf.i2) < b2_maxManifoldPoints)
        return;

    WriteManifoldPoints(primaryAxis, rf, clipPoints2, polygonB, manifold);
}

// The vertex deepest against m_normal decides how far the polygon is from the edge's line.
// Measuring from m_v1 is enough, as m_normal is perpendicular to the whole edge.
b2EPAxis b2EPCollider::ComputeEdgeSeparation() const
{
    b2EPAxis axis;
    axis.type = b2EPAxis::e_edgeA;
    axis.index = m_front ? 0 : 1;
    axis.separation = b2_maxFloat;
    for (int32_t i = 0; i < m_polygonB.count; ++i)
    {
        const float s = b2Dot(m_normal, m_polygonB.vertices[i] - m_v1);
        if (s < axis.separation)
            axis.separation = s;
    }
    return axis;
}

// Finds the largest separation among the polygon's faces whose reversed normals the limits allow.
b2EPAxis b2EPCollider::ComputePolygonSeparation() const
{
    b2EPAxis axis;
    axis.type = b2EPAxis::e_unknown;
    axis.index = -1;
    axis.separation = -b2_maxFloat;
    // The normal turned left: towards v2 in front, towards v1 behind. It tells which of the two
    // limits a normal has to meet.
    const b2Vec2 perp(-m_normal.y, m_normal.x);
    for (int32_t i = 0; i < m_polygonB.count; ++i)
    {
        // Reversed, the face normal points from the edge to the polygon, as m_normal does, so the
        // two can be compared.
        const b2Vec2 n = -m_polygonB.normals[i];
        const float s1 = b2Dot(n, m_polygonB.vertices[i] - m_v1);
        const float s2 = b2Dot(n, m_polygonB.vertices[i] - m_v2);
        const float s = b2Min(s1, s2);
        // Tested before the limits, because even a normal that may not be used for contact proves
        // the shapes apart.
        if (s > m_radius)
        {
            // A separating axis: no contact at all.
            axis.type = b2EPAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
            return axis;
        }
        // Normals beyond the limits would snag on a joint of the chain.
        if (b2Dot(n, perp) >= 0.0f)
        {
            // Compares cosines against m_normal. When the limit is m_normal itself, only normals
            // with a cosine of at least 1 - b2_angularSlop pass.
            if (b2Dot(n - m_upperLimit, m_normal) < -b2_angularSlop)
                continue;
        }
        else if (b2Dot(n - m_lowerLimit, m_normal) < -b2_angularSlop)
        {
            continue;
        }
        if (s > axis.separation)
        {
            axis.type = b2EPAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
        }
    }
    return axis;
}
} // namespace

// The collider lives for this one call, so no state passes from one pair to the next.
void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                             const b2Transform& xfB)
{
    b2EPCollider collider;
    collider.Collide(manifold, edgeA, xfA, polygonB, xfB);
}
} // namespace morix
