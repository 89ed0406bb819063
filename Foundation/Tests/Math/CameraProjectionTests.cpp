// Frustum planes read off matrices, pixel rounding of rectangles (with the far edges
// truncated and out-of-range values saturated), and world-to-screen projection both ways,
// against values worked out by hand.
#include "Foundation/Math/CameraProjection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(RectRoundToInt, NearEdgesRoundFarEdgesTruncateAndExtremesSaturate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Rectf in;
        RectInt out;
    };
    // The near edge is floor(x + 0.5), the far edge is x + width + 0.5 truncated, and the width is
    // their difference. For x = -2.6 and width 1 that gives -3 and -1.1, cut to -1, so the width
    // is 2. NaN edges become 0. In the last row both edges saturate and their difference, 2^32 -
    // 1, saturates again to kMax.
    const Case cases[] = {
        {{0.5f, 0.5f, 10, 10}, {1, 1, 10, 10}},
        {{-0.7f, 0, 1.2f, 1}, {-1, 0, 2, 1}},
        // The far edge -1.1 truncates to -1, not down to -2.
        {{-2.6f, 0, 1, 1}, {-3, 0, 2, 1}},
        {{0.49f, 0, 2.0f, 0.49f}, {0, 0, 2, 0}},
        {{nan, 0, 5, 5}, {0, 0, 0, 5}},
        {{0, 0, nan, 5}, {0, 0, 0, 5}},
        {{1e10f, 0, 5, 5}, {kMax, 0, 0, 5}},
        {{-inf, 0, 5, 5}, {kMin, 0, 0, 5}},
        {{0, 0, inf, 1}, {0, 0, kMax, 1}},
        {{-3e9f, 0, 6e9f, 1}, {kMin, 0, kMax, 1}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(RectRoundToInt(c.in), c.out) << c.in.x << " " << c.in.width;
    }
    EXPECT_EQ(RectIntToRectf(RectInt(-3, 4, 5, 6)), Rectf(-3, 4, 5, 6));
}

// Compares a plane with a*x + b*y + c*z + d, which is zero or more on the inner side. The left
// face x >= -2 is therefore (1, 0, 0) with distance 2.
void ExpectPlane(const Plane& plane, float a, float b, float c, float d, const char* what)
{
    EXPECT_NEAR(plane.normal.x, a, 1e-6f) << what;
    EXPECT_NEAR(plane.normal.y, b, 1e-6f) << what;
    EXPECT_NEAR(plane.normal.z, c, 1e-6f) << what;
    EXPECT_NEAR(plane.distance, d, 1e-5f) << what;
}

TEST(ExtractFrustumPlanes, AnOrthographicBoxGivesItsSixFacesPointingInward)
{
    Matrix4x4f box;
    // The camera looks down -Z, so the near and far distances 1 and 10 become the faces z = -1 and
    // z = -10.
    box.SetOrtho(-2, 2, -1, 1, 1, 10);
    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(box, planes);
    ExpectPlane(planes[kFrustumPlaneLeft], 1, 0, 0, 2, "left: x >= -2");
    ExpectPlane(planes[kFrustumPlaneRight], -1, 0, 0, 2, "right: x <= 2");
    ExpectPlane(planes[kFrustumPlaneBottom], 0, 1, 0, 1, "bottom: y >= -1");
    ExpectPlane(planes[kFrustumPlaneTop], 0, -1, 0, 1, "top: y <= 1");
    ExpectPlane(planes[kFrustumPlaneNear], 0, 0, -1, -1, "near: z <= -1");
    ExpectPlane(planes[kFrustumPlaneFar], 0, 0, 1, 10, "far: z >= -10");
    Plane nearPlane;
    // The single-plane function has to agree with the near entry of the full set.
    ExtractNearPlane(box, nearPlane);
    ExpectPlane(nearPlane, 0, 0, -1, -1, "near alone");
}

TEST(ExtractFrustumPlanes, TheSafeFormSurvivesAnInfiniteFarPlane)
{
    // An infinite-far perspective: row 2 equals row 3 but for the translation.
    Matrix4x4f infinite(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -2, 0, 0, -1, 0);
    Plane planes[kFrustumPlaneCount];
    // The far plane is row 3 minus row 2, here (0, 0, 0, 2). Its normal has no length to divide
    // by, so this form leaves the normal zero and the distance finite. The near plane is the sum
    // of the rows, (0, 0, -2, -2), which normalizes to (0, 0, -1, -1).
    ExtractFrustumPlanesSafeFar(infinite, planes);
    EXPECT_EQ(planes[kFrustumPlaneFar].normal, Vector3f::zero);
    EXPECT_TRUE(std::isfinite(planes[kFrustumPlaneFar].distance));
    ExpectPlane(planes[kFrustumPlaneNear], 0, 0, -1, -1, "near at z = -1");
    ExtractFrustumPlanes(infinite, planes);
    EXPECT_FALSE(std::isfinite(planes[kFrustumPlaneFar].distance)) << "the plain form divides by zero";
}

TEST(CameraProject, PointsMapToPixelsWithTheirDistanceInFront)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    // The camera sits at (0, 0, 5) looking down -Z: camera-to-world is a translation.
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTranslate(Vector3f(0, 0, 5));
    Matrix4x4f worldToCamera;
    cameraToWorld.InvertFull(worldToCamera);
    Matrix4x4f worldToClip;
    // The projection goes on the left because a point must reach camera space before it is
    // projected.
    MultiplyMatrices4x4(projection, worldToCamera, worldToClip);
    const RectInt viewport(10, 20, 100, 200);
    Vector3f screen;
    // The point is 10 in front of the camera and a 90 degree view has a half-angle tangent of 1,
    // so w = 10 and x / w = 0.5. Pixel x is then 10 + (0.5 + 1) * 50 = 85. The z returned is the
    // distance in front of the camera, not the clip depth.
    ASSERT_TRUE(CameraProject(Vector3f(5, 0, -5), cameraToWorld, worldToClip, viewport, screen));
    EXPECT_NEAR(screen.x, 10 + 1.5f * 50, 1e-4f) << "x / w = 0.5";
    EXPECT_NEAR(screen.y, 20 + 100, 1e-4f);
    EXPECT_NEAR(screen.z, 10.0f, 1e-5f);

    Vector3f world;
    Matrix4x4f clipToWorld;
    worldToClip.InvertFull(clipToWorld);
    // Takes the projected point back through the inverse matrix; screen.z must still hold the
    // camera distance for the original point to return.
    ASSERT_TRUE(CameraUnProject(screen, cameraToWorld, clipToWorld, viewport, world));
    EXPECT_NEAR(world.x, 5.0f, 1e-3f);
    EXPECT_NEAR(world.y, 0.0f, 1e-3f);
    EXPECT_NEAR(world.z, -5.0f, 1e-3f);

    // The output starts nonzero so that the check below shows a failed call overwrites it with
    // zero.
    screen = Vector3f(1, 1, 1);
    EXPECT_FALSE(CameraProject(Vector3f(3, 3, 5), cameraToWorld, worldToClip, viewport, screen)) << "on the camera plane";
    EXPECT_EQ(screen, Vector3f::zero);
}

TEST(CameraUnProject, AnOrthographicCameraUsesTheSameDepthConvention)
{
    Matrix4x4f projection;
    projection.SetOrtho(-5, 5, -5, 5, 1, 100);
    const Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    Matrix4x4f clipToWorld;
    projection.InvertFull(clipToWorld);
    // A last row of (0, 0, 0, 1) keeps w at 1 for every point, so depth cannot be read from w as
    // in a perspective view.
    ASSERT_EQ(clipToWorld.GetRow(3), Vector4f(0, 0, 0, 1));
    const RectInt viewport(0, 0, 100, 100);
    Vector3f world;
    // Pixel 75 of 100 is 0.5 in the -1 to 1 range, and 0.5 * 5 = 2.5 in world x.
    ASSERT_TRUE(CameraUnProject(Vector3f(75, 50, 20), cameraToWorld, clipToWorld, viewport, world));
    EXPECT_NEAR(world.x, 2.5f, 1e-4f);
    EXPECT_NEAR(world.y, 0.0f, 1e-4f);
    EXPECT_NEAR(world.z, -20.0f, 1e-3f) << "20 in front of the camera";
    Vector3f projected;
    // The camera matrix is the identity, so the projection alone serves as world-to-clip.
    ASSERT_TRUE(CameraProject(world, cameraToWorld, projection, viewport, projected));
    EXPECT_NEAR(projected.x, 75.0f, 1e-3f);
    EXPECT_NEAR(projected.z, 20.0f, 1e-3f);

    // A singular inverse gives w = 0.
    Vector3f out(1, 1, 1);
    EXPECT_FALSE(CameraUnProject(Vector3f(10, 10, 1), cameraToWorld, Matrix4x4f(), viewport, out));
    EXPECT_EQ(out, Vector3f::zero);
}

TEST(CameraUnProject, ARectangleWithoutPixelsMapsNothing)
{
    Matrix4x4f projection;
    projection.SetPerspective(60, 1, 0.3f, 100);
    Matrix4x4f clipToWorld;
    projection.InvertFull(clipToWorld);
    // Going from pixels to the -1 to 1 range divides by the viewport's width and height, so either
    // one being zero must fail the call. The matrix is a valid inverse, which leaves the viewport
    // as the only cause.
    for (const RectInt& viewport : {RectInt(0, 0, 0, 0), RectInt(10, 10, 0, 50), RectInt(10, 10, 50, 0)})
    {
        Vector3f out(1, 1, 1);
        EXPECT_FALSE(CameraUnProject(Vector3f(10, 10, 5), Matrix4x4f::identity, clipToWorld, viewport, out))
            << viewport.x << " " << viewport.width << "x" << viewport.height;
        EXPECT_EQ(out, Vector3f::zero);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
