#pragma once
// Frustum corners, cascade slices, slice bounding spheres and the volume in which shadow
// casters matter, on plain corner arrays.
//
// Frustum corners are 8 points: the near face, then the far face, each in the order
// (-1,-1), (1,-1), (1,1), (-1,1) of normalised device x and y, so corner i and corner i + 4
// share an edge from near to far. Polygon soups are contiguous vertices plus one byte per
// polygon giving its vertex count (at most 255; fewer than 3 is an empty polygon). A clip
// keeps points whose signed distance to the plane is >= 0.
//
// Pure functions on caller memory: any thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class Matrix4x4f;
struct MinMaxAABB;
struct Plane;

// The device cube's corners through the inverse view-projection; a corner whose w is within
// 1e-7 of zero comes back as the origin.
void GetFrustumCornersFromMatrix(const Matrix4x4f& inverseViewProjection, Vector3f outCorners[8]);

// The part of the frustum between the fractions s0 and s1 of each near-to-far edge.
void GetFrustumSliceCorners(const Vector3f corners[8], float s0, float s1, Vector3f outCorners[8]);

// The sphere through four points; returns its radius. Coplanar points give non-finite values.
float CircumsphereOfFourPoints(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p3, Vector3f& outCenter,
                               float& outRadius);

// A sphere around a slice, from its corners 0, 3, 5 and 7; returns its radius.
float GetFrustumSliceBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius);

// Clips a convex polygon of count vertices by the plane. The output needs room for count + 1
// vertices; each crossing point made is also appended to the crossing buffer, whose count is
// advanced (the caller gives the buffer room). True when the result has any vertex.
bool ClipConvexPolygonByPlane(uint8_t count, const Vector3f* vertices, const Plane& plane, uint8_t& outCount, Vector3f* outVertices,
                              uint8_t& crossingCount, Vector3f* crossings);

// Clips every polygon by the plane, projects the result through the matrix (with the divide)
// and grows the box by the points; x and y of the box are then held to [-1, 1].
void GetClippedPolygonsProjectedBounds(const Vector3f* vertices, const uint8_t* vertexCounts, uint8_t polygonCount, const Plane& plane,
                                       const Matrix4x4f& projection, MinMaxAABB& inOutBounds);

// The frustum's faces clipped to the box, each remaining vertex followed by the point where a
// ray from it away from the light (along -lightDirection) leaves the box. Appends to out.
void CalculateShadowCasterVolumePoints(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& bounds,
                                       dynamic_array<Vector3f>& out);
} // namespace morix
