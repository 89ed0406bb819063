#include "Foundation/Math/ScreenArea.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Plane.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
void BoxCorners(const Vector3f& center, const Vector3f& extent, Vector3f out[8]) { GetAABBCorners(AABB(center, extent), out); }

TEST(ScreenArea, FaceAreaOfAHeadOnSquareIsTwiceItsArea)
{
    // x, y in {0, 1}: the front and back faces each add 1, the side faces nothing.
    Vector3f corners[8];
    BoxCorners(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.5f, 0.5f, 0.5f), corners);
    EXPECT_FLOAT_EQ(ProjectedBoxFaceArea(corners), 2.0f);
    // A box turned so that three faces show: the sum is twice the hexagonal outline.
    const Vector3f skewed[8] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, {1, 1, 1}, {3, 1, 1}, {1, 2, 1}, {3, 2, 1}};
    // Faces: z-faces 2 + 2, y-faces (0,1,5,4) 2 and (2,3,7,6) 2, x-faces 1 and 1.
    EXPECT_FLOAT_EQ(ProjectedBoxFaceArea(skewed), 10.0f);
}

TEST(ScreenArea, ProjectedAreaScalesByDistance)
{
    // With a = 1, b = 0, c = 1 each point is scaled by 1/|p|.
    Vector3f corners[8];
    BoxCorners(Vector3f(0, 0, 10), Vector3f(1, 1, 0), corners);
    const float expectedScale = 1.0f / std::sqrt(1.0f + 1.0f + 100.0f);
    EXPECT_NEAR(ProjectedBoxArea(corners, 1.0f, 0.0f, 1.0f), 2.0f * 4.0f * expectedScale * expectedScale, 1e-6f);

    const Vector3f triangle[3] = {{0, 0, 3}, {4, 0, 3}, {0, 4, 3}};
    const float scales[3] = {3.0f, 5.0f, 5.0f};
    const float a = 2.0f, b = 1.0f, c = 6.0f;
    // Scaled points: (0,0), (4*6/11, 0), (0, 4*6/11).
    const float k = c / (a * scales[1] + b);
    EXPECT_NEAR(ProjectedTriangleArea(triangle, a, b, c), 0.5f * (4 * k) * (4 * k), 1e-5f);
}

TEST(ScreenArea, PerspectiveParametersComeFromTheFrustum)
{
    Vector3f corners[8];
    BoxCorners(Vector3f(0, 0, 5), Vector3f(1, 1, 1), corners);
    const float fov = 60.0f, nearPlane = 0.5f, farPlane = 50.0f, scale = 2.0f;
    const float a = (farPlane + nearPlane) / (farPlane - nearPlane);
    const float b = 2.0f * nearPlane * farPlane / (farPlane - nearPlane);
    const float c = 0.5f * scale / std::tan(fov * 0.5f / 360.0f * 2.0f * 3.1415927f);
    const float box = ProjectedBoxArea(corners, a, b, c);
    EXPECT_NEAR(PerspectiveProjectedBoxArea(corners, fov, nearPlane, farPlane, scale), box, 1e-6f * box);
    const Vector3f triangle[3] = {{0, 0, 3}, {1, 0, 3}, {0, 1, 4}};
    const float flat = ProjectedTriangleArea(triangle, a, b, c);
    EXPECT_NEAR(PerspectiveProjectedTriangleArea(triangle, fov, nearPlane, farPlane, scale), flat, 1e-6f * flat);
}

TEST(ScreenArea, TriangleEstimateWeighsAreaByFacingAndDistance)
{
    // A right triangle of area 2 in the z = 0 plane, seen from straight above its centroid
    // at distance 10 with a 90 degree field of view: sin(45)^2 = 0.5.
    const Vector3f triangle[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const Vector3f centroid(2.0f / 3.0f, 2.0f / 3.0f, 0.0f);
    EXPECT_NEAR(EstimateTriangleScreenArea(triangle, centroid + Vector3f(0, 0, 10), 90.0f, 1.0f, 3.0f), 2.0f * 0.5f * 3.0f / 10.0f, 1e-5f);
    // Seen edge-on the estimate vanishes.
    EXPECT_NEAR(EstimateTriangleScreenArea(triangle, centroid + Vector3f(10, 0, 0), 90.0f, 1.0f, 1.0f), 0.0f, 1e-7f);
}

TEST(ScreenArea, ClipPolygonByPlaneCases)
{
    uint8_t scratch[8];
    Vector3f out[16];

    // A square clipped by a plane through two of its corners (within the band) keeps them
    // and the corners in front; no crossing is made.
    const Vector3f square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const Plane diagonal(Normalize(Vector3f(1, -1, 0)), 0.0005f); // through (0,0) and (1,1)
    ASSERT_EQ(ClipPolygonByPlane(4, square, scratch, diagonal, out), 3);
    EXPECT_EQ(out[0], square[0]);
    EXPECT_EQ(out[1], square[1]);
    EXPECT_EQ(out[2], square[2]);

    // A triangle within the band is returned unchanged.
    const Vector3f flat[3] = {{0, 0, 0.0005f}, {1, 0, -0.0005f}, {0, 1, 0}};
    ASSERT_EQ(ClipPolygonByPlane(3, flat, scratch, Plane(0, 0, 1, 0), out), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], flat[i]);

    // One point behind, two in front: a quadrilateral whose new points lie on the plane. The
    // crossing into the behind point comes first, then the one out of it, then the rest.
    const Vector3f triangle[3] = {{0, 0, -1}, {2, 0, 1}, {0, 2, 1}};
    const Plane ground(0, 0, 1, 0);
    ASSERT_EQ(ClipPolygonByPlane(3, triangle, scratch, ground, out), 4);
    EXPECT_EQ(out[0], Vector3f(0, 1, 0));
    EXPECT_EQ(out[1], Vector3f(1, 0, 0));
    EXPECT_EQ(out[2], triangle[1]);
    EXPECT_EQ(out[3], triangle[2]);

    // Everything behind gives nothing; no points give their count back.
    EXPECT_EQ(ClipPolygonByPlane(3, triangle, scratch, Plane(0, 0, 1, -5), out), 0);
    EXPECT_EQ(ClipPolygonByPlane(0, triangle, scratch, ground, out), 0);
    EXPECT_EQ(ClipPolygonByPlane(-2, triangle, scratch, ground, out), -2);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
