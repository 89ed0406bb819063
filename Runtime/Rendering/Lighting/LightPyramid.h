#pragma once
// The square pyramid that stands in for a spot light's volume: its corners and edges, the
// distance from a point, and overlap tests against spheres and other pyramids.
//
// The solid is the set of points whose coordinates (x, y, z) along (right, up, forward) from
// the apex satisfy near <= z <= far, |x| <= halfWidth * z / far and |y| <= halfHeight * z /
// far. Near 0 runs the pyramid to its apex. Face corners go (-1,-1), (1,-1), (1,1), (-1,1)
// in units of the half extents.
//
// Plain value and pure functions: any thread.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class Matrix4x4f;

struct LightPyramid
{
    Vector3f position;
    Vector3f right;
    Vector3f up;
    Vector3f forward;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;

    // The axes are nine floats, right then up then forward, copied as given.
    void Set(const Vector3f& apex, const float axes[9], float inHalfWidth, float inHalfHeight, float inNear, float inFar);

    // Appends the corners: far corners in the order (-,-), (-,+), (+,-), (+,+) of (right, up),
    // each followed by its near corner when near > 0; with near <= 0 the apex comes last.
    void GetCorners(dynamic_array<Vector3f>& out) const;
    // 12 edges when near > 0, else 8: lateral edges 0-3, far-face edges 4-7, near-face edges
    // from 8.
    int GetEdgeCount() const { return nearDistance > 0.0f ? 12 : 8; }
    void GetEdge(int index, Vector3f& outPoint, Vector3f& outDirection) const;

    // Squared distance from the point to the solid; 0 inside.
    float SqrDistanceToPoint(const Vector3f& point) const;
    // Touching is not an overlap.
    bool IntersectSphere(const Vector3f& center, float radius) const;
    // False when a separating plane exists (faces of either pyramid, then edge pairs).
    bool Intersects(const LightPyramid& other) const;

private:
    Vector3f FarCorner(int corner) const;
    Vector3f NearCorner(int corner) const;
};

// The apex (the matrix's translation) then the far corners (-s,-s,R), (s,-s,R), (s,s,R),
// (-s,s,R) through the matrix, s = range / cotangent of half the spot angle.
void GetSpotLightPyramidPoints(const Matrix4x4f& localToWorld, float range, float cotangent, Vector3f outPoints[5]);
// The sphere through the apex and the rim of the cone's base; returns its radius.
float GetSpotLightBoundingSphere(const Matrix4x4f& localToWorld, float range, float cotangent, Vector3f& outCenter);
} // namespace morix
