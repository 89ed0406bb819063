// Points and rays between world, screen and viewport through a camera, against GLM's
// project/unProject for the same camera and hand-computed values, and the failures' messages.
#include "Runtime/Rendering/Camera/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Foundation/Math/Ray.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using CameraConversions = test::CameraTestWorld;

// The query result is dereferenced without a test, so the camera's game object must have a
// transform.
Transform& TransformOf(Camera& camera) { return *camera.GetGameObject().QueryTransform(); }

// The camera as GLM sees it: the view of a transform whose forward is +Z, seen down -Z.
struct GlmCamera
{
    // World to view space, where a point in front of the camera has a negative z.
    glm::mat4 view;
    glm::mat4 projection;
    // In the order GLM takes it, x, y, width and height in pixels, so viewport.z is a width and
    // viewport.w a height.
    glm::vec4 viewport;
};

// Builds the reference matrices from plain values with GLM's functions alone, so that an error in
// the camera's own matrices cannot cancel out in a comparison.
GlmCamera GlmOf(const Vector3f& position, const Quaternionf& rotation, bool orthographic, float fieldOfView, float size, float aspect,
                float nearPlane, float farPlane, const glm::vec4& viewport)
{
    // glm::quat takes w first. No scale enters, so the inverse below is a pure rotation and
    // translation.
    const glm::mat4 localToWorld = glm::translate(glm::mat4(1.0f), glm::vec3(position.x, position.y, position.z)) *
                                   glm::mat4_cast(glm::quat(rotation.w, rotation.x, rotation.y, rotation.z));
    GlmCamera out;
    // The inverse takes a world point into the transform's space, and the flip of z comes after
    // it. For an unturned camera at the origin, a point at (0, 0, 10) becomes (0, 0, -10), which
    // is in front for the projections below.
    out.view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(localToWorld);
    // The orthographic size is half the height of the view: size 4 spans -4 to 4 vertically and -4
    // * aspect to 4 * aspect across. GLM takes the field of view in radians.
    out.projection = orthographic ? glm::ortho(-aspect * size, aspect * size, -size, size, nearPlane, farPlane)
                                  : glm::perspective(glm::radians(fieldOfView), aspect, nearPlane, farPlane);
    out.viewport = viewport;
    return out;
}

glm::vec3 ToGlm(const Vector3f& v) { return glm::vec3(v.x, v.y, v.z); }

struct CameraSetup
{
    bool orthographic;
    Vector3f position;
    // In degrees here; Make converts to the radians EulerToQuaternion takes.
    Vector3f eulerDegrees;
    // In fractions of the screen. On 100 x 50 pixels, (0.25, 0.1, 0.5, 0.8) starts at pixel (25,
    // 5) and is 50 x 40.
    Rectf normalizedRect;
};

// Cameras off the origin, turned, with viewports that do not start at the corner.
const CameraSetup kSetups[] = {
    {false, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Rectf(0, 0, 1, 1)},
    {false, Vector3f(3, -2, 7), Vector3f(20, 135, 10), Rectf(0.25f, 0.1f, 0.5f, 0.8f)},
    {true, Vector3f(-4, 1, 2), Vector3f(-30, 60, 0), Rectf(0.1f, 0.2f, 0.7f, 0.6f)},
};

// Make and Glm work as a pair: the first sets the camera up from a row of kSetups, the second
// builds its GLM counterpart from the same row.
class CameraConversionsTable : public CameraConversions
{
protected:
    // The field of view, size, near and far set here are repeated as literals in Glm, so a change
    // to one must be made in both.
    Camera& Make(const CameraSetup& setup)
    {
        Camera& camera = MakeCamera("Camera");
        camera.SetOrthographic(setup.orthographic);
        camera.SetFieldOfView(50.0f);
        camera.SetOrthographicSize(4.0f);
        camera.SetNearClipPlane(0.5f);
        camera.SetFarClipPlane(200.0f);
        camera.SetNormalizedViewportRect(setup.normalizedRect);
        TransformOf(camera).SetPosition(setup.position);
        const float toRadians = 3.14159265f / 180.0f;
        TransformOf(camera).SetLocalRotation(EulerToQuaternion(setup.eulerDegrees * toRadians));
        return camera;
    }
    // Call this after Make: the pixel rectangle, the rotation and the aspect are read back from
    // the camera. Taking the transform's own quaternion keeps the comparison free of any
    // difference in how Euler angles are ordered.
    GlmCamera Glm(Camera& camera, const CameraSetup& setup)
    {
        // World points project over the rounded rectangle, not the float one, so GLM must be given
        // the same whole pixels.
        const RectInt r = camera.GetRoundedPixelRect();
        return GlmOf(setup.position, TransformOf(camera).GetRotation(), setup.orthographic, 50.0f, 4.0f, camera.GetAspect(), 0.5f, 200.0f,
                     glm::vec4(r.x, r.y, r.width, r.height));
    }
    // A world point inside the camera's frustum, placed in its view space independently of
    // the code under test: u, v across the frustum, z the distance in front.
    static glm::vec3 PointInFrustum(const GlmCamera& glm, bool orthographic, float u, float v, float z)
    {
        const glm::mat4 inverseProjection = glm::inverse(glm.projection);
        // Maps u and v from 0..1 to clip space's -1..1, so u = 0.25 gives x = -0.5. The -1 in z is
        // the near plane under GLM's default depth range.
        const glm::vec4 nearCorner = inverseProjection * glm::vec4(2 * u - 1, 2 * v - 1, -1, 1);
        glm::vec3 view = glm::vec3(nearCorner) / nearCorner.w;
        // Perspective edges meet at the eye, so the near-plane point is scaled along its line:
        // with near 0.5 and z = 10 the factor is 20. Orthographic edges are parallel, so x and y
        // stay and z alone is replaced.
        view = orthographic ? glm::vec3(view.x, view.y, -z) : view * (z / -view.z);
        return glm::vec3(glm::inverse(glm.view) * glm::vec4(view, 1));
    }
};

TEST_F(CameraConversionsTable, WorldToScreenMatchesGLMsProjectAndScreenToWorldGoesBack)
{
    // The fixed seed repeats the same points on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(180);
    // The margin of 0.02 keeps points off the frustum's sides, and the depths below stay between
    // the near plane at 0.5 and the far plane at 200.
    std::uniform_real_distribution<float> unit(0.02f, 0.98f);
    std::uniform_real_distribution<float> depth(0.6f, 150.0f);
    for (const CameraSetup& setup : kSetups)
    {
        Camera& camera = Make(setup);
        const GlmCamera glm = Glm(camera, setup);
        int failures = 0;
        // Stops a setup after five failures, so a broken conversion does not print a thousand
        // messages.
        for (int i = 0; i < 1000 && failures < 5; ++i)
        {
            const float z = depth(random);
            // C++ does not fix which of the two unit(random) arguments is evaluated first. Either
            // order will do, as u and v have the same range.
            const glm::vec3 point = PointInFrustum(glm, setup.orthographic, unit(random), unit(random), z);
            bool ok = false;
            const Vector3f screen = camera.WorldToScreenPoint(Vector3f(point.x, point.y, point.z), &ok);
            ASSERT_TRUE(ok);
            const glm::vec3 expected = glm::project(point, glm.view, glm.projection, glm.viewport);
            const Vector3f back = camera.ScreenToWorldPoint(screen);
            // Float error grows with the size of the coordinates, so the world tolerances grow
            // with the point's distance from the origin: 1e-4 up to length 1, 1e-2 at length 100.
            const float scale = std::fmax(1.0f, glm::length(point));
            // The screen z is compared with z, the distance in front of the camera, not with
            // expected.z, which is GLM's depth in 0..1.
            const bool good = std::fabs(screen.x - expected.x) < 2e-3f && std::fabs(screen.y - expected.y) < 2e-3f &&
                              std::fabs(screen.z - z) < 1e-4f * scale && glm::length(ToGlm(back) - point) < 1e-4f * scale;
            if (!good)
            {
                ++failures;
                ADD_FAILURE() << "ortho " << setup.orthographic << " point " << point.x << " " << point.y << " " << point.z << " screen "
                              << screen.x << " " << screen.y << " " << screen.z << " expected " << expected.x << " " << expected.y << " " << z
                              << " back " << back.x << " " << back.y << " " << back.z;
            }
        }
    }
}

TEST_F(CameraConversionsTable, RaysRunThroughGLMsUnprojectedPointsFromTheNearPlane)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const CameraSetup& setup : kSetups)
    {
        Camera& camera = Make(setup);
        const GlmCamera glm = Glm(camera, setup);
        // The view looks along -Z, and w = 0 makes this a direction, so the camera's position does
        // not enter it.
        const glm::vec3 forward = glm::normalize(glm::vec3(glm::inverse(glm.view) * glm::vec4(0, 0, -1, 0)));
        for (int i = 0; i < 50; ++i)
        {
            const glm::vec2 pixel(glm.viewport.x + unit(random) * glm.viewport.z, glm.viewport.y + unit(random) * glm.viewport.w);
            // A window depth of 0 unprojects onto the near plane and 1 onto the far plane. The
            // line through both points is the expected ray, whichever the projection type.
            const glm::vec3 onNear = glm::unProject(glm::vec3(pixel, 0.0f), glm.view, glm.projection, glm.viewport);
            const glm::vec3 onFar = glm::unProject(glm::vec3(pixel, 1.0f), glm.view, glm.projection, glm.viewport);
            const glm::vec3 direction = glm::normalize(onFar - onNear);
            const Ray ray = camera.ScreenPointToRay(Vector2f(pixel.x, pixel.y));
            EXPECT_LT(glm::length(ToGlm(ray.direction) - direction), 1e-4f) << "ortho " << setup.orthographic;
            EXPECT_NEAR(glm::length(ToGlm(ray.direction)), 1.0f, 1e-5f);
            EXPECT_LT(glm::length(ToGlm(ray.origin) - onNear), 1e-3f) << "the origin is on the near plane";
            if (setup.orthographic)
            {
                EXPECT_LT(glm::length(ToGlm(ray.direction) - forward), 1e-5f) << "every orthographic ray runs along the view";
            }
            // The same pixel taken through viewport coordinates must start the same ray, which
            // ties ViewportPointToRay to the conversion between the two spaces.
            const Vector3f viewport = camera.ScreenToViewportPoint(Vector3f(pixel.x, pixel.y, 0.0f));
            const Ray viaViewport = camera.ViewportPointToRay(Vector2f(viewport.x, viewport.y));
            EXPECT_LT(glm::length(ToGlm(viaViewport.origin) - ToGlm(ray.origin)), 1e-3f);
        }
    }
}

// The inverses a ray is unprojected through are kept between calls: after each change of the
// camera (its transform, its projection's settings, a script's matrices and their reset) a ray
// must be the one a camera made afresh in that state casts.
TEST_F(CameraConversions, RaysFollowEveryChangeOfTheCameraAfterAFirstRay)
{
    Camera& camera = MakeCamera("Camera");
    const Vector2f pixel(31.0f, 17.0f);
    Matrix4x4f scriptView;
    // Makes a view matrix that maps z to 2 - z: the camera it describes sits at (-0.5, 1, 2) and
    // looks along +Z, apart from the camera's own transform.
    scriptView.SetTranslate(Vector3f(0.5f, -1.0f, 2.0f));
    scriptView.Get(2, 2) = -1.0f;
    Matrix4x4f scriptProjection;
    scriptProjection.SetPerspective(35.0f, 1.5f, 0.2f, 50.0f);
    // The steps are plain function pointers, which only lambdas without captures convert to, so
    // the two script matrices come in as arguments.
    struct Step
    {
        const char* what;
        void (*apply)(Camera&, const Matrix4x4f&, const Matrix4x4f&);
    };
    // The steps build on one another and their order counts: the script matrices are set over the
    // earlier changes, and the reset must then bring back a camera that still has them.
    const Step steps[] = {
        {"moved", [](Camera& c, const Matrix4x4f&, const Matrix4x4f&) { TransformOf(c).SetPosition(Vector3f(2.0f, 1.0f, -3.0f)); }},
        {"turned", [](Camera& c, const Matrix4x4f&, const Matrix4x4f&) {
             TransformOf(c).SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, 1.1f, 0.0f)));
         }},
        {"field of view", [](Camera& c, const Matrix4x4f&, const Matrix4x4f&) { c.SetFieldOfView(40.0f); }},
        {"near plane", [](Camera& c, const Matrix4x4f&, const Matrix4x4f&) { c.SetNearClipPlane(1.5f); }},
        {"script view", [](Camera& c, const Matrix4x4f& view, const Matrix4x4f&) { c.SetWorldToCameraMatrix(view); }},
        {"script projection", [](Camera& c, const Matrix4x4f&, const Matrix4x4f& projection) { c.SetProjectionMatrix(projection); }},
        {"reset", [](Camera& c, const Matrix4x4f&, const Matrix4x4f&) {
             c.ResetWorldToCameraMatrix();
             c.ResetProjectionMatrix();
         }},
        {"orthographic", [](Camera& c, const Matrix4x4f&, const Matrix4x4f&) { c.SetOrthographic(true); }},
    };
    // The ray itself is not needed. Casting it makes the camera derive and keep its inverses
    // before the first change; without it the "moved" step would test a first ray.
    camera.ScreenPointToRay(pixel);
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        steps[i].apply(camera, scriptView, scriptProjection);
        const Ray kept = camera.ScreenPointToRay(pixel);
        // A camera brought to the same state, casting its first ray.
        Camera& other = MakeCamera("Other");
        // Replays steps 0 to i on the new camera. For "field of view", i = 2, it is moved, turned
        // and given the new angle before it casts a ray.
        for (size_t k = 0; k <= i; ++k)
            steps[k].apply(other, scriptView, scriptProjection);
        const Ray made = other.ScreenPointToRay(pixel);
        // The origin would show a stale view or near plane and the direction a stale rotation or
        // projection, so both are compared after each step.
        EXPECT_LT(Magnitude(kept.origin - made.origin), 1e-5f) << steps[i].what;
        EXPECT_LT(Magnitude(kept.direction - made.direction), 1e-6f) << steps[i].what;
    }
}

TEST_F(CameraConversions, ScreenAndViewportMeetOverTheFloatPixelRectangle)
{
    // 100 x 50 pixels; the viewport (0.255, 0.11, 0.5, 0.5) covers (25.5, 5.5) .. (75.5, 30.5).
    Camera& camera = MakeCamera("Camera");
    // The half-pixel edges are chosen so that the float rectangle and the rounded one differ; with
    // whole pixels a mix-up of the two would not show.
    camera.SetNormalizedViewportRect(Rectf(0.255f, 0.11f, 0.5f, 0.5f));
    // The point lies 12.5 of 50 pixels across and 20 of 25 up, giving 0.25 and 0.8. The depth is
    // no part of the mapping and must come through exactly.
    const Vector3f viewport = camera.ScreenToViewportPoint(Vector3f(25.5f + 12.5f, 5.5f + 20.0f, 3.0f));
    EXPECT_NEAR(viewport.x, 0.25f, 1e-5f);
    EXPECT_NEAR(viewport.y, 0.8f, 1e-5f);
    EXPECT_EQ(viewport.z, 3.0f);
    const Vector3f screen = camera.ViewportToScreenPoint(Vector3f(1.0f, 0.0f, -2.0f));
    EXPECT_NEAR(screen.x, 75.5f, 1e-4f);
    EXPECT_NEAR(screen.y, 5.5f, 1e-4f);
    EXPECT_EQ(screen.z, -2.0f);

    // Projection uses the rounded rectangle (26, 6, 50, 25): the centre of the view lands at
    // its centre (51, 18.5), and the viewport point of that is read over the float rectangle.
    const Vector3f ahead = camera.WorldToScreenPoint(Vector3f(0, 0, 10), nullptr);
    EXPECT_NEAR(ahead.x, 51.0f, 1e-4f);
    EXPECT_NEAR(ahead.y, 18.5f, 1e-4f);
    EXPECT_NEAR(ahead.z, 10.0f, 1e-5f);
    const Vector3f aheadViewport = camera.WorldToViewportPoint(Vector3f(0, 0, 10));
    // Gives 0.51 and 0.52 rather than 0.5, because the pixel comes from the rounded rectangle and
    // is divided over the float one.
    EXPECT_NEAR(aheadViewport.x, (51.0f - 25.5f) / 50.0f, 1e-5f);
    EXPECT_NEAR(aheadViewport.y, (18.5f - 5.5f) / 25.0f, 1e-5f);
    // The way back must undo both steps in reverse, float rectangle first and then rounded, or the
    // point would land beside the axis.
    const Vector3f world = camera.ViewportToWorldPoint(aheadViewport);
    EXPECT_NEAR(world.x, 0.0f, 1e-4f);
    EXPECT_NEAR(world.y, 0.0f, 1e-4f);
    EXPECT_NEAR(world.z, 10.0f, 1e-4f);
}

TEST_F(CameraConversions, APointOnTheCameraPlaneDoesNotProjectAndSaysNothing)
{
    Camera& camera = MakeCamera("Camera");
    TransformOf(camera).SetPosition(Vector3f(1, 2, 3));
    test::LogCapture log;
    // Starts as true so that the false below can only have come from the call.
    bool ok = true;
    // The camera is unturned at z = 3 and the point has z = 3 too, so its distance along the view
    // is zero and the perspective divide has no result.
    const Vector3f screen = camera.WorldToScreenPoint(Vector3f(4, -1, 3), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(screen, Vector3f::zero);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(CameraConversions, UnprojectionFailuresLogTheScreenPointAndTheRoundedRectangle)
{
    // An orthographic camera whose depth-0.95 plane passes through its position: every screen
    // point's distance along the view is zero, so nothing unprojects.
    Camera& camera = MakeCamera("Camera");
    camera.SetOrthographic(true);
    // Near to far spans 10 units. A clip depth of 0.95 in -1..1 lies (0.95 + 1) / 2 = 0.975 of the
    // way, and -9.75 + 9.75 = 0, the camera's own plane.
    camera.SetNearClipPlane(-9.75f);
    camera.SetFarClipPlane(0.25f);
    // On 100 x 50 pixels this is the rectangle 10 10 50 25 that both messages quote.
    camera.SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.5f, 0.5f));
    TransformOf(camera).SetPosition(Vector3f(5, 6, 7));
    {
        test::LogCapture log;
        EXPECT_EQ(camera.ScreenToWorldPoint(Vector3f(20, 30, 4)), Vector3f::zero);
        const std::vector<test::CapturedRecord> records = log.Records();
        // An assertion that ends the test, because records[0] is read next.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, "Screen position out of view frustum (screen pos 20.000000, 30.000000, 4.000000) (Camera rect 10 10 50 25)");
        EXPECT_EQ(records[0].type, kLogTypeError);
    }
    {
        test::LogCapture log;
        // The ray's message has two screen coordinates where the point's has three. The fallback
        // ray starts at the camera's position and runs along its forward axis.
        const Ray ray = camera.ScreenPointToRay(Vector2f(20, 30));
        EXPECT_EQ(ray.origin, Vector3f(5, 6, 7));
        EXPECT_EQ(ray.direction, Vector3f(0, 0, 1));
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{"Screen position out of view frustum (screen pos 20.000000, 30.000000) (Camera rect 10 10 50 25)"});
    }
}

TEST_F(CameraConversions, ACameraWithoutPixelsGivesTheFallbackRayQuietly)
{
    Camera& camera = MakeCamera("Camera");
    TransformOf(camera).SetPosition(Vector3f(-1, 0, 2));
    // Emptied after the camera exists, so the camera has to take in the new screen size when the
    // ray is cast.
    screen.width = 0;
    screen.height = 0;
    test::LogCapture log;
    const Ray ray = camera.ScreenPointToRay(Vector2f(10, 10));
    EXPECT_EQ(ray.origin, Vector3f(-1, 0, 2));
    EXPECT_EQ(ray.direction, Vector3f(0, 0, 1));
    // The fallback ray is that of a failed unprojection, but here no error is logged.
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(CameraConversions, FrustumCornersRunFromBottomLeftClockwiseAtTheAskedDepth)
{
    Camera& camera = MakeCamera("Camera");
    // Half of 90 degrees has a tangent of 1, so with aspect 1 the half-height and half-width at
    // depth z are both z.
    camera.SetFieldOfView(90.0f);
    camera.SetAspect(1.0f);
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(1000.0f);
    struct Case
    {
        Rectf viewport;
        float z;
        // In the order bottom left, top left, top right, bottom right, in a camera space whose
        // front is -Z.
        Vector3f expected[4];
    };
    // In the last case x runs over 0.5..1 of the viewport, which is 0..1 of the half-width, or
    // 0..2 at depth 2. Its y runs over 0.25..0.75, which gives -1..1.
    const Case cases[] = {
        {Rectf(0, 0, 1, 1), 1.0f, {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}},
        {Rectf(0, 0, 1, 1), 4.0f, {{-4, -4, -4}, {-4, 4, -4}, {4, 4, -4}, {4, -4, -4}}},
        {Rectf(0.5f, 0.25f, 0.5f, 0.5f), 2.0f, {{0, -1, -2}, {0, 1, -2}, {2, 1, -2}, {2, -1, -2}}},
    };
    for (const Case& c : cases)
    {
        Vector3f corners[4];
        camera.CalculateFrustumCorners(c.viewport, c.z, kStereoscopicEyeCentre, corners);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(corners[i].x, c.expected[i].x, 1e-4f) << "corner " << i << " z " << c.z;
            EXPECT_NEAR(corners[i].y, c.expected[i].y, 1e-4f) << "corner " << i << " z " << c.z;
            EXPECT_NEAR(corners[i].z, c.expected[i].z, 1e-4f) << "corner " << i << " z " << c.z;
        }
    }
    // An eye uses its own stereo projection: a projection twice as wide gives twice the corners.
    Matrix4x4f wide;
    // The half-angle is atan(2), so the half-height at depth 1 is 2. The factor 180 / pi turns it
    // into the degrees SetPerspective takes.
    wide.SetPerspective(2.0f * std::atan(2.0f) * 180.0f / 3.14159265f, 1.0f, 0.3f, 1000.0f);
    camera.SetStereoProjectionMatrix(kStereoscopicEyeRight, wide);
    Vector3f corners[4];
    camera.CalculateFrustumCorners(Rectf(0, 0, 1, 1), 1.0f, kStereoscopicEyeRight, corners);
    // Corner 2 is the top right one. The wider projection doubles x and y and leaves the depth at
    // -1.
    EXPECT_NEAR(corners[2].x, 2.0f, 1e-4f);
    EXPECT_NEAR(corners[2].y, 2.0f, 1e-4f);
    EXPECT_NEAR(corners[2].z, -1.0f, 1e-4f);
}

TEST_F(CameraConversions, ViewportToCameraPointKeepsTheAskedDepth)
{
    // Orthographic 4 high, 8 wide (aspect 2): the viewport's corners are at (+-4, +-2) in view
    // space whatever the depth, which is passed through.
    Camera& camera = MakeCamera("Camera");
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(2.0f);
    camera.SetAspect(2.0f);
    camera.SetNearClipPlane(1.0f);
    camera.SetFarClipPlane(11.0f);
    const Vector3f topRight = camera.ViewportToCameraPoint(Vector3f(1.0f, 1.0f, 7.5f));
    EXPECT_NEAR(topRight.x, 4.0f, 1e-5f);
    EXPECT_NEAR(topRight.y, 2.0f, 1e-5f);
    EXPECT_EQ(topRight.z, 7.5f);
    // A quarter of the way across 8 units from -4 is -2, and half of the height is 0. The depth of
    // -3 is outside near and far and still comes through unchanged.
    const Vector3f quarter = camera.ViewportToCameraPoint(Vector3f(0.25f, 0.5f, -3.0f));
    EXPECT_NEAR(quarter.x, -2.0f, 1e-5f);
    EXPECT_NEAR(quarter.y, 0.0f, 1e-5f);
    EXPECT_EQ(quarter.z, -3.0f);
}

TEST_F(CameraConversions, FrustumWidthsAreTheRectangleAcrossAtNearAndFar)
{
    // 100 x 50 at 90 degrees: the half-height at distance d is d, the width 2 * d * aspect.
    Camera& camera = MakeCamera("Camera");
    camera.SetFieldOfView(90.0f);
    camera.SetNearClipPlane(0.5f);
    camera.SetFarClipPlane(40.0f);
    // The aspect of 2 is the screen's 100 / 50, as the test sets none. The widths are 2 at the
    // near plane and 160 at the far plane, which is why the second tolerance is wider.
    EXPECT_NEAR(camera.GetFrustumWidthAtNear(), 2.0f * 0.5f * 2.0f, 1e-4f);
    EXPECT_NEAR(camera.GetFrustumWidthAtFar(), 2.0f * 40.0f * 2.0f, 1e-2f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
