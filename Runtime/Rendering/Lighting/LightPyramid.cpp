/*
 * Builds the corners and edges of a spot light's pyramid from an apex, three axes and extents
 * given at the far distance, and answers distance and overlap queries on them. The near face is
 * the far face scaled towards the apex, so far must be non-zero. Point and sphere tests work in
 * the pyramid's own coordinates, while the pyramid-pair test works on corner lists and looks for a
 * separating plane. The two free functions at the end derive points and a bounding sphere straight
 * from a light's matrix, range and cotangent.
 */
#include "Runtime/Rendering/Lighting/LightPyramid.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Math/Matrix4x4.h"

namespace morix
{
namespace
{
constexpr float kFaceCorner[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
// Row i leads from corner i to corner i + 1 in kFaceCorner, in half-edge units: corner 1 (1,-1)
// plus twice (0,1) is corner 2 (1,1). The two tables must keep the same order or GetEdge returns
// lines that are not edges.
constexpr float kFaceStep[4][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};

// Closest point of the segment from a to b.
Vector3f ClosestOnSegment(const Vector3f& point, const Vector3f& a, const Vector3f& b)
{
    const Vector3f ab = b - a;
    const float lengthSq = Dot(ab, ab);
    // A segment of no length, as when the near face shrinks to the apex, would divide by zero
    // below; its one point is the answer.
    if (!(lengthSq > 0.0f))
        return a;
    const float t = std::clamp(Dot(point - a, ab) / lengthSq, 0.0f, 1.0f);
    return a + ab * t;
}

// Squared distance to a convex planar polygon, or a negative value when the point's
// projection falls outside it (an edge or corner is then nearer).
float SqrDistanceToFaceInterior(const Vector3f& point, const Vector3f* corners, int count)
{
    const Vector3f normal = Cross(corners[1] - corners[0], corners[2] - corners[0]);
    const float normalSq = Dot(normal, normal);
    // The first three corners give no plane when they coincide or lie on one line. The negative
    // result leaves the caller with the edge distances.
    if (!(normalSq > 0.0f))
        return -1.0f;
    // The normal is not unit length, so dividing by its squared length makes normal * height the
    // exact offset from the plane.
    const float height = Dot(point - corners[0], normal) / normalSq;
    const Vector3f projected = point - normal * height;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = corners[i];
        const Vector3f& b = corners[(i + 1) % count];
        // The normal comes from the same corner order as the edges, so inside is the non-negative
        // side for either winding. A zero-length edge yields 0 and rejects nothing.
        if (Dot(Cross(b - a, projected - a), normal) < 0.0f)
            return -1.0f;
    }
    return SqrMagnitude(point - projected);
}

// Where the pyramid's planes and the edge-pair axes fail to separate the two corner sets.
struct CornerRange
{
    bool negative = false;
    bool positive = false;
    void Add(float value)
    {
        // Zero sets neither flag, so corners lying on the plane do not make a set count as
        // straddling it.
        negative |= value < 0.0f;
        positive |= value > 0.0f;
    }
};
} // namespace

// Nothing is normalised or checked. The axes must be unit length and perpendicular, because
// SqrDistanceToPoint takes dot products with them as coordinates.
void LightPyramid::Set(const Vector3f& apex, const float axes[9], float inHalfWidth, float inHalfHeight, float inNear, float inFar)
{
    position = apex;
    right = Vector3f(axes[0], axes[1], axes[2]);
    up = Vector3f(axes[3], axes[4], axes[5]);
    forward = Vector3f(axes[6], axes[7], axes[8]);
    halfWidth = inHalfWidth;
    halfHeight = inHalfHeight;
    nearDistance = inNear;
    farDistance = inFar;
}

Vector3f LightPyramid::FarCorner(int corner) const
{
    return position + right * (kFaceCorner[corner][0] * halfWidth) + up * (kFaceCorner[corner][1] * halfHeight) + forward * farDistance;
}

// Scales the line from the apex to the far corner: with near 2 and far 10 the near corner lies a
// fifth of the way along.
Vector3f LightPyramid::NearCorner(int corner) const { return position + (FarCorner(corner) - position) * (nearDistance / farDistance); }

void LightPyramid::GetCorners(dynamic_array<Vector3f>& out) const
{
    const bool truncated = nearDistance > 0.0f;
    out.reserve(out.size() + (truncated ? 8 : 5));
    // Loop order is not the order FarCorner uses, so an index into this list must not be passed to
    // FarCorner or GetEdge.
    for (float i : {-1.0f, 1.0f})
    {
        for (float j : {-1.0f, 1.0f})
        {
            const Vector3f farCorner = position + right * (i * halfWidth) + up * (j * halfHeight) + forward * farDistance;
            out.push_back(farCorner);
            if (truncated)
                out.push_back(position + (farCorner - position) * (nearDistance / farDistance));
        }
    }
    if (!truncated)
        out.push_back(position);
}

// Lateral edges run from the apex through a far corner. Far and near edges share one direction, at
// half the far edge's length, so callers may rely on its line but not on its magnitude. Indices
// from 8 make sense only when near is above 0.
void LightPyramid::GetEdge(int index, Vector3f& outPoint, Vector3f& outDirection) const
{
    const int corner = index % 4;
    if (index < 4)
    {
        outPoint = FarCorner(corner);
        outDirection = outPoint - position;
        return;
    }
    outDirection = right * (kFaceStep[corner][0] * halfWidth) + up * (kFaceStep[corner][1] * halfHeight);
    outPoint = index < 8 ? FarCorner(corner) : NearCorner(corner);
}

float LightPyramid::SqrDistanceToPoint(const Vector3f& point) const
{
    // The solid is symmetric in x and y, so the nearest point of a point in the first
    // quadrant lies in that quadrant too.
    const Vector3f offset = point - position;
    const float x = std::fabs(Dot(offset, right));
    const float y = std::fabs(Dot(offset, up));
    const float z = Dot(offset, forward);
    const Vector3f local(x, y, z);
    // The cross-section is widest at the far plane, so from beyond it the nearest point is always
    // on the far face, found by clamping x and y.
    if (z >= farDistance)
    {
        const Vector3f closest(std::min(x, halfWidth), std::min(y, halfHeight), farDistance);
        return SqrMagnitude(local - closest);
    }
    const float slopeX = halfWidth / farDistance;
    const float slopeY = halfHeight / farDistance;
    // Side limits grow linearly with z: with halfWidth 5 and far 10 the slope is 0.5, so at z = 4
    // a point with x = 1.5 is within the limit of 2.
    if (z >= nearDistance && x <= slopeX * z && y <= slopeY * z)
        return 0.0f;

    // Outside: the nearest boundary point, over the faces of the quadrant that can hold it
    // (the two side faces facing the point, the near face) and their edges.
    const float nearZ = std::max(nearDistance, 0.0f);
    const float nearX = slopeX * nearZ;
    const float nearY = slopeY * nearZ;
    const Vector3f farOuter(halfWidth, halfHeight, farDistance);
    const Vector3f farRight(halfWidth, -halfHeight, farDistance);
    const Vector3f farUp(-halfWidth, halfHeight, farDistance);
    const Vector3f nearOuter(nearX, nearY, nearZ);
    const Vector3f nearRight(nearX, -nearY, nearZ);
    const Vector3f nearUp(-nearX, nearY, nearZ);
    const Vector3f sideX[4] = {nearRight, farRight, farOuter, nearOuter};
    const Vector3f sideY[4] = {nearOuter, farOuter, farUp, nearUp};
    const Vector3f nearFace[4] = {Vector3f(-nearX, -nearY, nearZ), nearRight, nearOuter, nearUp};
    const Vector3f farFace[4] = {Vector3f(-halfWidth, -halfHeight, farDistance), farRight, farOuter, farUp};

    // Starts from a real point of the solid, so best is a valid upper bound even if each face test
    // returns a negative value.
    float best = SqrMagnitude(local - nearOuter);
    for (const Vector3f* face : {sideX, sideY, nearFace, farFace})
    {
        const float inside = SqrDistanceToFaceInterior(local, face, 4);
        if (inside >= 0.0f)
            best = std::min(best, inside);
        // Edges are tested even when the projection falls inside the face; they can only confirm
        // the minimum, and they cover the cases where it falls outside.
        for (int i = 0; i < 4; ++i)
            best = std::min(best, SqrMagnitude(local - ClosestOnSegment(local, face[i], face[(i + 1) % 4])));
    }
    return best;
}

// With radius 0 the result is false even for a centre inside, since 0 > 0 fails.
bool LightPyramid::IntersectSphere(const Vector3f& center, float radius) const { return radius * radius > SqrDistanceToPoint(center); }

bool LightPyramid::Intersects(const LightPyramid& other) const
{
    dynamic_array<Vector3f> cornersA(kMemTempAlloc);
    dynamic_array<Vector3f> cornersB(kMemTempAlloc);
    GetCorners(cornersA);
    other.GetCorners(cornersB);

    // A plane separates when no corner of the other pyramid lies on its inner side: every
    // (corner - point).normal is >= 0 (corners on the plane do not count against it).
    auto separatesByPlane = [](const Vector3f& point, const Vector3f& normal, const dynamic_array<Vector3f>& corners) {
        for (const Vector3f& corner : corners)
        {
            if (Dot(corner - point, normal) < 0.0f)
                return false;
        }
        return true;
    };
    auto separatesByFaces = [&](const LightPyramid& pyramid, const dynamic_array<Vector3f>& corners) {
        // This point lies on the far plane and is also the base from which the side-face points
        // are offset.
        const Vector3f farPoint = pyramid.position + pyramid.forward * pyramid.farDistance;
        if (separatesByPlane(farPoint, pyramid.forward * pyramid.farDistance, corners))
            return true;
        if (pyramid.nearDistance > 0.0f &&
            separatesByPlane(pyramid.position + pyramid.forward * pyramid.nearDistance, -pyramid.forward * pyramid.farDistance, corners))
            return true;
        const Vector3f axes[2] = {pyramid.right, pyramid.up};
        const float extents[2] = {pyramid.halfWidth, pyramid.halfHeight};
        for (int axis = 0; axis < 2; ++axis)
        {
            for (float sign : {-1.0f, 1.0f})
            {
                const Vector3f point = farPoint + axes[axis] * (sign * extents[axis]);
                // Outward normal of a side face, not unit length as only signs matter. With far 10
                // and halfWidth 5 the right face has normal (10,0,-5) at point (5,0,10): the axis
                // point (0,0,10) gives -50, inside, and (6,0,10) gives 10, outside.
                const Vector3f normal = axes[axis] * (pyramid.farDistance * sign) - pyramid.forward * extents[axis];
                if (separatesByPlane(point, normal, corners))
                    return true;
            }
        }
        return false;
    };
    // Each pyramid's faces are tried against the other's corners, since a face of either one may
    // be the only separating plane. This also spares many pairs the edge loop, which can run to 12
    // x 12 axes.
    if (separatesByFaces(*this, cornersB) || separatesByFaces(other, cornersA))
        return false;

    const int edgesA = GetEdgeCount();
    const int edgesB = other.GetEdgeCount();
    for (int i = 0; i < edgesA; ++i)
    {
        Vector3f pointA, directionA;
        GetEdge(i, pointA, directionA);
        for (int j = 0; j < edgesB; ++j)
        {
            Vector3f pointB, directionB;
            other.GetEdge(j, pointB, directionB);
            // Parallel edges give a zero axis. All products are then 0, both sides default to 1
            // below, and the pair separates nothing.
            const Vector3f axis = Cross(directionA, directionB);
            CornerRange rangeA, rangeB;
            for (const Vector3f& corner : cornersA)
                rangeA.Add(Dot(corner - pointA, axis));
            // The plane through edge A cuts pyramid A itself, so it cannot separate the two and B
            // need not be measured.
            if (rangeA.negative && rangeA.positive)
                continue;
            for (const Vector3f& corner : cornersB)
                rangeB.Add(Dot(corner - pointA, axis));
            if (rangeB.negative && rangeB.positive)
                continue;
            const float sideA = rangeA.negative ? -1.0f : 1.0f;
            const float sideB = rangeB.negative ? -1.0f : 1.0f;
            // Each set now keeps to one side of the plane; opposite signs mean the plane lies
            // between them.
            if (sideA * sideB == -1.0f)
                return false;
        }
    }
    return true;
}

void GetSpotLightPyramidPoints(const Matrix4x4f& localToWorld, float range, float cotangent, Vector3f outPoints[5])
{
    // Half the base side is range times the tangent of the half angle: a 90 degree spot has
    // cotangent 1, so s equals range. The cone's base circle of radius s touches the middle of
    // each side of the square.
    const float s = range / cotangent;
    outPoints[0] = localToWorld.GetPosition();
    outPoints[1] = localToWorld.MultiplyPoint3(Vector3f(-s, -s, range));
    outPoints[2] = localToWorld.MultiplyPoint3(Vector3f(s, -s, range));
    outPoints[3] = localToWorld.MultiplyPoint3(Vector3f(s, s, range));
    outPoints[4] = localToWorld.MultiplyPoint3(Vector3f(-s, s, range));
}

float GetSpotLightBoundingSphere(const Matrix4x4f& localToWorld, float range, float cotangent, Vector3f& outCenter)
{
    const float m = range / cotangent;
    // The centre lies on the axis at equal distance R from apex and rim, so R * R = m * m + (range
    // - R) * (range - R), solved for R. Range 10 and cotangent 2 give m = 5 and R = 125 / 20 =
    // 6.25. Range and cotangent must both be non-zero.
    const float radius = (range * range + m * m) / (2.0f * range);
    outCenter = localToWorld.GetPosition() + localToWorld.GetAxisZ() * radius;
    return radius;
}
} // namespace morix
