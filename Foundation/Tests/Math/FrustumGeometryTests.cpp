/*
 * Checks the geometry of view frustums: corners from an inverse projection, slices, bounding
 * spheres, polygon clipping, projected bounds and shadow caster volumes. Most tests pass around an
 * array of eight corners, the near face in 0 to 3 and the far face in 4 to 7, with i and i + 4 on
 * the same side edge. The helpers build such arrays from view angles or from a box, so the
 * expected values do not depend on the functions under test for a view frustum. Planes keep the
 * side where normal · point + distance is zero or more.
 */
#include "Foundation/Math/FrustumGeometry.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Plane.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The corners of a view frustum looking down -z, worked out from the angles.
void ViewFrustumCorners(float fovyDegrees, float aspect, float nearPlane, float farPlane, Vector3f out[8])
{
    // The tangent of the half angle is the half height at depth 1, about 0.577 for 60 degrees;
    // aspect widens x only.
    const float tangent = std::tan(fovyDegrees * 0.5f * 3.14159265f / 180.0f);
    // The signs walk around the face, so corners two apart are diagonal. The sphere tests rely on
    // this when they pair far corners 5 and 7.
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int face = 0; face < 2; ++face)
    {
        const float depth = face == 0 ? nearPlane : farPlane;
        for (int i = 0; i < 4; ++i)
            out[face * 4 + i] = Vector3f(signs[i][0] * depth * tangent * aspect, signs[i][1] * depth * tangent, -depth);
    }
}

// The corners of an axis box in the frustum corner order (near face at min z).
void BoxAsFrustum(const Vector3f& lo, const Vector3f& hi, Vector3f out[8]) { GetMinMaxAABBCorners(MinMaxAABB(lo, hi), out); }

TEST(FrustumGeometry, CornersFromInversePerspectiveAreTheNearThenFarRectangles)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 1.0f, 10.0f);
    Matrix4x4f inverse;
    ASSERT_TRUE(projection.InvertFull(inverse));
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(inverse, corners);
    Vector3f expected[8];
    ViewFrustumCorners(60.0f, 1.5f, 1.0f, 10.0f, expected);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        // The tolerance follows the corner's distance from the origin: a far corner here is about
        // 14.4 away and is allowed about 2.9e-3.
        ExpectNear(corners[i], expected[i], 2e-4f * std::max(1.0f, Magnitude(expected[i])));
    }
}

TEST(FrustumGeometry, CornerWithZeroWComesBackAsTheOrigin)
{
    Matrix4x4f zero;
    // With every element zero, each corner gets w = 0, and dividing by it would give NaN instead
    // of the origin.
    for (float& value : zero.m_Data)
        value = 0.0f;
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(zero, corners);
    for (const Vector3f& corner : corners)
        EXPECT_EQ(corner, Vector3f::zero);
}

TEST(FrustumGeometry, SliceCornersInterpolateAlongTheEdges)
{
    Vector3f corners[8];
    ViewFrustumCorners(60.0f, 1.0f, 1.0f, 9.0f, corners);
    Vector3f whole[8];
    GetFrustumSliceCorners(corners, 0.0f, 1.0f, whole);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(whole[i], corners[i]);

    Vector3f slice[8];
    // With depths 1 and 9, the fractions 0.25 and 0.5 put the slice's faces at depths 3 and 5.
    // Both are measured from the original near face.
    GetFrustumSliceCorners(corners, 0.25f, 0.5f, slice);
    for (int i = 0; i < 4; ++i)
    {
        ExpectNear(slice[i], corners[i] + (corners[i + 4] - corners[i]) * 0.25f, 1e-5f);
        ExpectNear(slice[i + 4], corners[i] + (corners[i + 4] - corners[i]) * 0.5f, 1e-5f);
    }
    // Writing over the input works.
    GetFrustumSliceCorners(corners, 0.25f, 0.5f, corners);
    // Both results for an edge need its original ends. If the near corner were replaced first, the
    // far one would land at depth 3 + (9 - 3) * 0.5 = 6 instead of 5.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], slice[i]);
}

TEST(FrustumGeometry, CircumsphereRecoversTheSphereThroughFourPoints)
{
    const Vector3f center(1.0f, -2.0f, 3.0f);
    const float radius = 2.5f;
    // The four directions do not lie in one plane, so exactly one sphere passes through the
    // points.
    const Vector3f directions[4] = {Normalize(Vector3f(1, 0.2f, 0)), Normalize(Vector3f(-0.3f, 1, 0.1f)),
                                    Normalize(Vector3f(0.1f, -0.4f, 1)), Normalize(Vector3f(-1, -1, -1))};
    Vector3f p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = center + directions[i] * radius;
    Vector3f foundCenter;
    float foundRadius = 0.0f;
    const float returned = CircumsphereOfFourPoints(p[0], p[1], p[2], p[3], foundCenter, foundRadius);
    // The radius comes back both as the return value and through the last argument, and the two
    // must match.
    EXPECT_EQ(returned, foundRadius);
    ExpectNear(foundCenter, center, 2e-3f);
    EXPECT_NEAR(foundRadius, radius, 2e-3f);
}

TEST(FrustumGeometry, SliceSphereTakesTheFarDiagonalWhenItHoldsTheNearCorners)
{
    // A wide far face: the sphere on corners 5 and 7 also holds corners 0 and 3.
    Vector3f corners[8];
    // At 90 degrees the far corners are (±10, ±10, -10), so the sphere on their diagonal has its
    // center at (0, 0, -10) and radius 14.14. A near corner such as (-1, -1, -1) is 9.11 from that
    // center and lies inside.
    ViewFrustumCorners(90.0f, 1.0f, 1.0f, 10.0f, corners);
    Vector3f center;
    float radius = 0.0f;
    GetFrustumSliceBoundingSphere(corners, center, radius);
    ExpectNear(center, (corners[5] + corners[7]) * 0.5f, 1e-5f);
    EXPECT_NEAR(radius, Magnitude(corners[5] - corners[7]) * 0.5f, 1e-5f);
}

TEST(FrustumGeometry, ThinSliceSphereIsTheFarDiagonalsWhenItHoldsTheNearEdge)
{
    // Near and far faces almost equal: the far diagonal's sphere holds corners 0 and 3.
    Vector3f frustum[8];
    ViewFrustumCorners(60.0f, 1.0f, 1.0f, 100.0f, frustum);
    Vector3f slice[8];
    // The slice runs from depth 50.5 to about 50.6. Its near corners are about 41.23 from the
    // middle of the far face, just within the far diagonal's radius of 41.31.
    GetFrustumSliceCorners(frustum, 0.5f, 0.501f, slice);
    Vector3f center;
    float radius = 0.0f;
    GetFrustumSliceBoundingSphere(slice, center, radius);
    ExpectNear(center, (slice[5] + slice[7]) * 0.5f, 1e-5f);
}

TEST(FrustumGeometry, LongSliceSphereIsTheCircumsphereOfTheFourCorners)
{
    // A deep, narrow slice: neither face's sphere holds the other face's corners.
    Vector3f slice[8];
    // The far diagonal's radius is about 24.9, while the near corners are about 99 from the middle
    // of the far face. The sphere through corners 0, 3, 5 and 7 has its center near depth 53.6
    // instead.
    ViewFrustumCorners(20.0f, 1.0f, 1.0f, 100.0f, slice);
    Vector3f center;
    float radius = 0.0f;
    GetFrustumSliceBoundingSphere(slice, center, radius);
    const Vector3f farMid = (slice[5] + slice[7]) * 0.5f;
    // A center away from the far face's middle shows that the far diagonal's sphere was not
    // chosen.
    EXPECT_GT(Magnitude(center - farMid), 1e-3f);
    for (int index : {0, 3, 5, 7})
        EXPECT_NEAR(Magnitude(slice[index] - center), radius, 1e-2f * radius) << index;
}

TEST(FrustumGeometry, ConvexClipKeepsVerticesOnThePlaneWithoutCrossings)
{
    const Vector3f square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    // One plane can add at most one vertex to a convex polygon, so four vertices need room for
    // five.
    Vector3f out[5];
    Vector3f crossings[8];
    uint8_t outCount = 0;
    uint8_t crossingCount = 0;

    // x <= 1: half of the square, two crossings.
    EXPECT_TRUE(ClipConvexPolygonByPlane(4, square, Plane(-1, 0, 0, 1), outCount, out, crossingCount, crossings));
    ASSERT_EQ(outCount, 4);
    EXPECT_EQ(crossingCount, 2);
    // Each edge adds its crossing, if it has one, and then its end point if that is kept. The
    // first edge therefore yields (1, 0, 0), and the starting vertex (0, 0, 0) comes last.
    const Vector3f expected[4] = {{1, 0, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}};
    for (int i = 0; i < 4; ++i)
        ExpectNear(out[i], expected[i], 1e-6f);
    ExpectNear(crossings[0], Vector3f(1, 0, 0), 1e-6f);
    ExpectNear(crossings[1], Vector3f(1, 2, 0), 1e-6f);

    // A triangle touching the plane with one vertex from the inside stays whole.
    const Vector3f triangle[3] = {{0, 0, 0}, {-1, 1, 0}, {-1, -1, 0}};
    // The crossing count is cleared by hand between calls while outCount is not, so the zero
    // expected below covers this polygon alone.
    crossingCount = 0;
    EXPECT_TRUE(ClipConvexPolygonByPlane(3, triangle, Plane(-1, 0, 0, 0), outCount, out, crossingCount, crossings));
    EXPECT_EQ(outCount, 3);
    EXPECT_EQ(crossingCount, 0);

    // Two vertices are no polygon; everything outside is nothing.
    EXPECT_FALSE(ClipConvexPolygonByPlane(2, square, Plane(1, 0, 0, 0), outCount, out, crossingCount, crossings));
    EXPECT_EQ(outCount, 0);
    // The plane keeps x >= 5 and the square ends at x = 2.
    EXPECT_FALSE(ClipConvexPolygonByPlane(4, square, Plane(1, 0, 0, -5), outCount, out, crossingCount, crossings));
    EXPECT_EQ(outCount, 0);
}

TEST(FrustumGeometry, ProjectedBoundsOfAVolumeLargerThanTheScreenAreTheScreen)
{
    const Vector3f quad[4] = {{-100, -100, -5}, {100, -100, -5}, {100, 100, -5}, {-100, 100, -5}};
    const uint8_t counts[1] = {4};
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 1.0f, 10.0f);
    // The box starts inverted, with min above max, so that projected points merged into it replace
    // both sides.
    MinMaxAABB bounds(Vector3f(1e9f, 1e9f, 1e9f), Vector3f(-1e9f, -1e9f, -1e9f));
    // The clip plane keeps z <= -1 and the quad lies at z = -5, so nothing is cut. Its corners
    // project to about ±34.6 and only the limit to the screen brings x and y to ±1.
    GetClippedPolygonsProjectedBounds(quad, counts, 1, Plane(0, 0, -1, -1), projection, bounds);
    EXPECT_EQ(bounds.m_Min.x, -1.0f);
    EXPECT_EQ(bounds.m_Min.y, -1.0f);
    EXPECT_EQ(bounds.m_Max.x, 1.0f);
    EXPECT_EQ(bounds.m_Max.y, 1.0f);
    // Depth is left as projected.
    EXPECT_GT(bounds.m_Min.z, -1.0f);
    EXPECT_LT(bounds.m_Max.z, 1.0f);
}

TEST(FrustumGeometry, ProjectedBoundsOnlyCountWhatTheClipKeeps)
{
    // Half the quad lies behind the plane x >= 0; its projected x starts at 0.
    const Vector3f quad[4] = {{-1, -1, -5}, {1, -1, -5}, {1, 1, -5}, {-1, 1, -5}};
    const uint8_t counts[1] = {4};
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    MinMaxAABB bounds(Vector3f(1e9f, 1e9f, 1e9f), Vector3f(-1e9f, -1e9f, -1e9f));
    GetClippedPolygonsProjectedBounds(quad, counts, 1, Plane(1, 0, 0, 0), projection, bounds);
    // At depth 5 with a half-angle tangent of 1, x = 1 projects to 1 / 5 = 0.2. The cut-away half
    // would have put the minimum at -0.2.
    EXPECT_NEAR(bounds.m_Min.x, 0.0f, 1e-6f);
    EXPECT_NEAR(bounds.m_Max.x, 0.2f, 1e-6f);
    EXPECT_NEAR(bounds.m_Min.y, -0.2f, 1e-6f);
}

TEST(FrustumGeometry, ShadowVolumeOfAFrustumInsideTheBoxIsEveryFaceVertexAndItsExit)
{
    Vector3f corners[8];
    BoxAsFrustum(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), corners);
    const MinMaxAABB box(Vector3f(-10, -10, -10), Vector3f(10, 10, 10));
    dynamic_array<Vector3f> points;
    CalculateShadowCasterVolumePoints(corners, Vector3f(0, 0, 1), box, points);
    // Six faces of four vertices, each with its exit point, make 48. Corners shared by three faces
    // are repeated, not merged.
    ASSERT_EQ(points.size(), 48u);
    // Points come in pairs, a face vertex at the even index and its exit from the box right after
    // it.
    for (size_t i = 0; i < points.size(); i += 2)
    {
        // The ray runs against the light, to the box's far side in z.
        const Vector3f& vertex = points[i];
        const Vector3f& exit = points[i + 1];
        EXPECT_EQ(exit.x, vertex.x);
        EXPECT_EQ(exit.y, vertex.y);
        EXPECT_FLOAT_EQ(exit.z, -10.0f);
    }
}

TEST(FrustumGeometry, ShadowVolumeClipsTheFacesToTheBox)
{
    // A frustum reaching past the box on +x: every vertex kept lies in the box.
    Vector3f corners[8];
    BoxAsFrustum(Vector3f(-1, -1, -1), Vector3f(5, 1, 1), corners);
    const MinMaxAABB box(Vector3f(-2, -2, -2), Vector3f(2, 2, 2));
    // No component of the light is zero, so a ray may leave the box through a face on any axis.
    const Vector3f light = Normalize(Vector3f(1, -1, 0.5f));
    dynamic_array<Vector3f> points;
    CalculateShadowCasterVolumePoints(corners, light, box, points);
    ASSERT_FALSE(points.empty());
    bool sawCut = false;
    for (const Vector3f& point : points)
    {
        EXPECT_LE(point.x, 2.0f + 1e-4f);
        EXPECT_GE(point.x, -2.0f - 1e-4f);
        EXPECT_LE(std::fabs(point.y), 2.0f + 1e-4f);
        EXPECT_LE(std::fabs(point.z), 2.0f + 1e-4f);
        // Rays run against the light, toward smaller x, so their exits move away from x = 2. A
        // point at x = 2 must come from cutting the frustum, which reaches to x = 5.
        sawCut |= std::fabs(point.x - 2.0f) < 1e-4f;
    }
    EXPECT_TRUE(sawCut);
}

TEST(FrustumGeometry, ShadowVolumeOutsideTheBoxIsEmpty)
{
    Vector3f corners[8];
    BoxAsFrustum(Vector3f(20, 20, 20), Vector3f(21, 21, 21), corners);
    dynamic_array<Vector3f> points;
    // No face of the frustum survives clipping to the box, and without a kept vertex there is no
    // exit to add either.
    CalculateShadowCasterVolumePoints(corners, Vector3f(0, 1, 0), MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)), points);
    EXPECT_TRUE(points.empty());
}

TEST(FrustumGeometry, AxisParallelLightKeepsExitsOfPointsWithinTheSlab)
{
    // The light runs along y only: x and z components are exactly zero, so every vertex
    // (inside the box on x and z) gets its exit at the box's bottom.
    Vector3f corners[8];
    BoxAsFrustum(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), corners);
    dynamic_array<Vector3f> points;
    // A zero light component cannot be divided by to find where the ray meets that axis's faces.
    // Such an axis must not limit the ray while the point lies between its two faces.
    CalculateShadowCasterVolumePoints(corners, Vector3f(0, 1, 0), MinMaxAABB(Vector3f(-3, -3, -3), Vector3f(3, 3, 3)), points);
    // The full count of 48 shows that no vertex lost its exit to the two zero components.
    ASSERT_EQ(points.size(), 48u);
    for (size_t i = 1; i < points.size(); i += 2)
        EXPECT_FLOAT_EQ(points[i].y, -3.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
