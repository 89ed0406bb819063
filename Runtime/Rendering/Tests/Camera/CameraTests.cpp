// The camera component: its defaults, reset and consistency rules, its rectangle on the
// target, validity, aspect, the depth-texture rule, render-event callbacks and the list of all
// cameras.
#include "Runtime/Rendering/Camera/Camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using CameraComponent = test::CameraTestWorld;

// Compares within gtest's float tolerance, since the rectangles come from multiplying and dividing
// by the screen size. The checks do not stop the test, so one failure can show all four values.
// Failures are reported at these lines, which is why the caller passes a text that names the case.
void ExpectRect(const Rectf& actual, float x, float y, float width, float height, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, x) << what;
    EXPECT_FLOAT_EQ(actual.y, y) << what;
    EXPECT_FLOAT_EQ(actual.width, width) << what;
    EXPECT_FLOAT_EQ(actual.height, height) << what;
}

TEST_F(CameraComponent, IsClass20DerivedFromBehaviour)
{
    // The lookup by name and the static record must give the same pointer, not merely equal
    // contents, so that types can be compared by address.
    const TypeRecord* type = FindTypeByName("Camera");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type, Camera::GetStaticTypeRecord());
    EXPECT_EQ(type->classID, 20);
    EXPECT_EQ(type->base, Behaviour::GetStaticTypeRecord());
}

TEST_F(CameraComponent, ANewCameraCoversTheScreenWithItsDefaults)
{
    Camera& camera = MakeCamera("Main");
    EXPECT_EQ(camera.GetClearFlags(), 1u);
    // The default colour is given in 8-bit steps, 49, 77 and 121 out of 255, with an alpha of 0.
    const ColorRGBA& background = camera.GetBackgroundColor();
    EXPECT_FLOAT_EQ(background.r, 49.0f / 255.0f);
    EXPECT_FLOAT_EQ(background.g, 77.0f / 255.0f);
    EXPECT_FLOAT_EQ(background.b, 121.0f / 255.0f);
    EXPECT_EQ(background.a, 0.0f);
    EXPECT_EQ(camera.GetNearClipPlane(), 0.3f);
    EXPECT_EQ(camera.GetFarClipPlane(), 1000.0f);
    EXPECT_EQ(camera.GetFieldOfView(), 60.0f);
    EXPECT_EQ(camera.GetOrthographicSize(), 5.0f);
    EXPECT_FALSE(camera.GetOrthographic());
    // All 32 bits are set, so a new camera leaves out no layer.
    EXPECT_EQ(camera.GetCullingMask(), ~0u);
    // -1 is also the lowest path that CheckConsistency lets through, so the default survives that
    // check.
    EXPECT_EQ(camera.GetSerializedRenderingPath(), -1);
    EXPECT_EQ(camera.GetStereoTargetEye(), 3);
    EXPECT_TRUE(camera.GetAllowHDR());
    EXPECT_TRUE(camera.GetAllowMSAA());
    EXPECT_TRUE(camera.GetUseOcclusionCulling());
    EXPECT_FALSE(camera.GetAllowDynamicResolution());
    EXPECT_EQ(camera.GetStereoConvergence(), 10.0f);
    EXPECT_EQ(camera.GetStereoSeparation(), 0.022f);
    EXPECT_EQ(camera.GetCameraType(), kCameraTypeGame);
    EXPECT_TRUE(camera.TransparencySortFollowsSettings());
    EXPECT_EQ(camera.GetTransparencySortAxis(), Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(camera.IsValidToRender());
    // The fixture's screen is 100 x 50 pixels. The pixel sizes and aspects expected in the other
    // tests of this fixture are worked out from it, such as 100 / 50 = 2 below.
    ExpectRect(camera.GetPixelRect(), 0, 0, 100, 50, "whole screen");
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f) << "screen width / height";
}

TEST_F(CameraComponent, ResetRestoresTheDefaultsButKeepsMaskTargetsOcclusionAndStereo)
{
    Camera& camera = MakeCamera("Main");
    // The values set here differ from the defaults, so a field that Reset fails to restore shows
    // up below instead of passing by chance.
    camera.SetBackgroundColor(ColorRGBA(1, 0, 0, 1));
    camera.SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    camera.SetNearClipPlane(2.0f);
    camera.SetFarClipPlane(20.0f);
    camera.SetFieldOfView(30.0f);
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(9.0f);
    camera.SetAllowHDR(false);
    camera.SetAllowMSAA(false);
    camera.SetForceIntoRT(true);
    camera.SetClearFlags(kCameraClearNothing);
    camera.SetRenderingPath(kCameraRenderingPathDeferredLighting);
    camera.SetTargetDisplay(2);
    camera.SetStereoTargetEye(1);
    camera.SetTransparencySortMode(kTransparencySortOrthographic);
    camera.SetCullingMask(0x5u);
    camera.SetAllowDynamicResolution(true);
    camera.SetUseOcclusionCulling(false);
    camera.SetStereoConvergence(3.0f);
    camera.SetStereoSeparation(0.5f);
    camera.Reset();

    EXPECT_EQ(camera.GetBackgroundColor().r, Camera::kDefaultBackground.r);
    ExpectRect(camera.GetNormalizedViewportRect(), 0, 0, 1, 1, "viewport");
    EXPECT_EQ(camera.GetNearClipPlane(), 0.3f);
    EXPECT_EQ(camera.GetFarClipPlane(), 1000.0f);
    EXPECT_EQ(camera.GetFieldOfView(), 60.0f);
    EXPECT_FALSE(camera.GetOrthographic());
    EXPECT_EQ(camera.GetOrthographicSize(), 5.0f);
    EXPECT_TRUE(camera.GetAllowHDR());
    EXPECT_TRUE(camera.GetAllowMSAA());
    EXPECT_FALSE(camera.GetForceIntoRT());
    EXPECT_EQ(camera.GetClearFlags(), 1u);
    EXPECT_EQ(camera.GetSerializedRenderingPath(), -1);
    EXPECT_EQ(camera.GetTargetDisplay(), 0);
    EXPECT_EQ(camera.GetStereoTargetEye(), 3);
    EXPECT_TRUE(camera.TransparencySortFollowsSettings());
    EXPECT_EQ(camera.GetTransparencySortMode(), 0);
    // Reset puts the aspect at 1 and does not work it out from the screen: the viewport is full
    // again, and a new camera on this 100 x 50 screen reports 2. ResetAspect behaves differently
    // and yields the screen-based value at once.
    EXPECT_EQ(camera.GetAspect(), 1.0f);
    EXPECT_TRUE(camera.IsProjectionDirty());
    // Kept.
    EXPECT_EQ(camera.GetCullingMask(), 0x5u);
    // Dynamic resolution is kept as well, though the test's name does not list it. The target
    // display is not among the kept values; it went back to 0 above.
    EXPECT_TRUE(camera.GetAllowDynamicResolution());
    EXPECT_FALSE(camera.GetUseOcclusionCulling());
    EXPECT_EQ(camera.GetStereoConvergence(), 3.0f);
    EXPECT_EQ(camera.GetStereoSeparation(), 0.5f);
}

TEST_F(CameraComponent, ConsistencyClampsPathAndClipPlanes)
{
    struct Case
    {
        const char* what;
        bool orthographic;
        float nearPlane, farPlane;
        int32_t path;
        float expectedNear, expectedFar;
        int32_t expectedPath;
    };
    // The path is clamped to -1..3, so 7 becomes 3 and -5 becomes -1. A perspective near plane is
    // raised to at least 0.01, while an orthographic one may be negative. A far plane below the
    // near plane moves to near + 0.01, so near 5 with far 1 gives 5.01.
    const Case cases[] = {
        {"valid stays", false, 0.3f, 1000.0f, 1, 0.3f, 1000.0f, 1},
        {"path above 3", false, 0.3f, 1000.0f, 7, 0.3f, 1000.0f, 3},
        {"negative path", false, 0.3f, 1000.0f, -5, 0.3f, 1000.0f, -1},
        {"perspective near raised", false, 0.0f, 1000.0f, 0, 0.01f, 1000.0f, 0},
        {"orthographic near kept", true, -2.0f, 10.0f, 0, -2.0f, 10.0f, 0},
        {"far below near", false, 5.0f, 1.0f, 0, 5.0f, 5.01f, 0},
    };
    Camera& camera = MakeCamera("Main");
    for (const Case& c : cases)
    {
        // One camera serves all the cases, so every input is set each time; a value left over from
        // the case before would change the outcome.
        camera.SetOrthographic(c.orthographic);
        camera.SetNearClipPlane(c.nearPlane);
        camera.SetFarClipPlane(c.farPlane);
        // The cast lets values such as 7 and -5 in as paths. Bringing them back into range is the
        // work of CheckConsistency.
        camera.SetRenderingPath(static_cast<CameraRenderingPath>(c.path));
        camera.CheckConsistency();
        EXPECT_FLOAT_EQ(camera.GetNearClipPlane(), c.expectedNear) << c.what;
        EXPECT_FLOAT_EQ(camera.GetFarClipPlane(), c.expectedFar) << c.what;
        EXPECT_EQ(camera.GetSerializedRenderingPath(), c.expectedPath) << c.what;
    }
}

TEST_F(CameraComponent, ThePixelRectangleIsTheViewportClippedToTheTarget)
{
    struct Case
    {
        Rectf viewport;
        Rectf pixels;
        bool valid;
    };
    // On the 100 x 50 screen, x 0.5 with width 1 spans 50 to 150 and is cut to 50 to 100. x -0.5
    // spans -50 to 50 and is cut to 0 to 50. x 1.2 starts at 120, past the right edge: the
    // position stays and the width becomes 0, not negative. A rectangle without width makes the
    // camera invalid. Fractions such as the height 12.5 are kept.
    const Case cases[] = {
        {{0.5f, 0, 1, 1}, {50, 0, 50, 50}, true},
        {{-0.5f, 0, 1, 1}, {0, 0, 50, 50}, true},
        {{1.2f, 0, 1, 1}, {120, 0, 0, 50}, false},
        {{0.25f, 0.5f, 0.5f, 0.25f}, {25, 25, 50, 12.5f}, true},
        {{0, 0, 0, 1}, {0, 0, 0, 50}, false},
    };
    Camera& camera = MakeCamera("Main");
    for (const Case& c : cases)
    {
        camera.SetNormalizedViewportRect(c.viewport);
        const std::string what = "viewport x " + std::to_string(c.viewport.x) + " y " + std::to_string(c.viewport.y);
        ExpectRect(camera.GetPixelRect(), c.pixels.x, c.pixels.y, c.pixels.width, c.pixels.height, what.c_str());
        EXPECT_EQ(camera.IsValidToRender(), c.valid) << what;
    }
    camera.SetNormalizedViewportRect(Rectf(0.25f, 0.5f, 0.5f, 0.25f));
    // The edges are rounded, not the size: the rectangle runs from 25 to 25 + 12.5 = 37.5, the far
    // edge goes to 38, and the height is 38 - 25 = 13.
    const RectInt rounded = camera.GetRoundedPixelRect();
    EXPECT_EQ(rounded, RectInt(25, 25, 50, 13)) << "37.5 rounds to 38";
    // The way back divides by the screen size: 10 / 100 and 5 / 50 both give 0.1, 40 / 100 and 20
    // / 50 both give 0.4.
    camera.SetPixelRect(Rectf(10, 5, 40, 20));
    ExpectRect(camera.GetNormalizedViewportRect(), 0.1f, 0.1f, 0.4f, 0.4f, "from pixels");
    // With a height of 0 the division has no result, so the whole viewport becomes zero, including
    // x and width, for which the screen still has 100 pixels.
    screen.height = 0;
    camera.SetPixelRect(Rectf(10, 5, 40, 20));
    ExpectRect(camera.GetNormalizedViewportRect(), 0, 0, 0, 0, "no target");
}

TEST_F(CameraComponent, ValidityNeedsAProperProjection)
{
    struct Case
    {
        const char* what;
        bool orthographic;
        float nearPlane, farPlane, fieldOfView, size;
        bool valid;
    };
    // Near 0 is refused only in perspective, and far has to lie beyond near in the case tested. A
    // field of view of exactly 0 is refused while a negative one passes, so the test is for zero
    // and not for sign. An orthographic camera needs a size other than 0.
    const Case cases[] = {
        {"perspective near 0", false, 0.0f, 10.0f, 60.0f, 5.0f, false},
        {"orthographic near 0", true, 0.0f, 10.0f, 60.0f, 5.0f, true},
        {"near equals far", false, 1.0f, 1.0f, 60.0f, 5.0f, false},
        {"zero field of view", false, 0.3f, 10.0f, 0.0f, 5.0f, false},
        {"negative field of view", false, 0.3f, 10.0f, -30.0f, 5.0f, true},
        {"zero orthographic size", true, 0.3f, 10.0f, 60.0f, 0.0f, false},
    };
    // The viewport stays at its full default, so the rectangle is valid throughout and the
    // projection alone decides the result.
    Camera& camera = MakeCamera("Main");
    for (const Case& c : cases)
    {
        camera.SetOrthographic(c.orthographic);
        camera.SetNearClipPlane(c.nearPlane);
        camera.SetFarClipPlane(c.farPlane);
        camera.SetFieldOfView(c.fieldOfView);
        camera.SetOrthographicSize(c.size);
        EXPECT_EQ(camera.IsValidToRender(), c.valid) << c.what;
    }
}

TEST_F(CameraComponent, AnExplicitAspectStaysUntilReset)
{
    Camera& camera = MakeCamera("Main");
    camera.SetAspect(3.0f);
    EXPECT_FALSE(camera.IsAspectImplicit());
    // This viewport is 50 x 50 pixels and would give an aspect of 1. Neither the change nor the
    // automatic update may replace the explicit 3.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    camera.UpdateAutomaticAspect();
    EXPECT_EQ(camera.GetAspect(), 3.0f);
    // Dropping the explicit value works out the aspect at once from the viewport set above, which
    // had no effect until now.
    camera.ResetAspect();
    EXPECT_TRUE(camera.IsAspectImplicit());
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.0f) << "50 x 50 pixels";
    // UpdateAutomaticAspect is not called this time: while the aspect is implicit, setting the
    // viewport is enough to refresh it.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 0.5f));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 4.0f) << "100 x 25 pixels, followed at once";
}

TEST_F(CameraComponent, MotionVectorsWithoutDepthAddTheDepthBitWithAWarning)
{
    Camera& camera = MakeCamera("Main");
    test::LogCapture log;
    camera.SetDepthTextureMode(kDepthTextureModeMotionVectors);
    // 5 is the motion vector bit and the depth bit together.
    EXPECT_EQ(camera.GetDepthTextureMode(), 5);
    // Depth is already asked for here, and the next call asks for no motion vectors, so neither
    // may warn. The mode is replaced and not merged, which is why 2 is left at the end.
    camera.SetDepthTextureMode(kDepthTextureModeMotionVectors | kDepthTextureModeDepth);
    camera.SetDepthTextureMode(kDepthTextureModeDepthNormals);
    EXPECT_EQ(camera.GetDepthTextureMode(), 2);
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    // The message is compared as a whole, so its spelling has to match what the camera logs,
    // letter for letter.
    EXPECT_EQ(records[0].message, "Motion vectors require depth texture. Adding this flag to depthTexureMode");
    EXPECT_EQ(records[0].instanceID, camera.GetInstanceID());
    EXPECT_EQ(records[0].type, kLogTypeWarning);
}

// The callbacks are plain function pointers and cannot capture anything, so they share this log.
// It outlives a single test and is cleared before each round of calls that is checked.
std::vector<std::string> s_EventLog;
void RecordEvent(Camera& camera, void* userData)
{
    // The user data has to point to a terminated string, as it is appended as text. OtherEvent
    // ignores its arguments and can therefore be registered with null.
    s_EventLog.push_back(std::string(camera.GetGameObject().GetName()) + ":" + static_cast<const char*>(userData));
}
void OtherEvent(Camera&, void*) { s_EventLog.push_back("other"); }

TEST_F(CameraComponent, RenderEventCallbacksAreUniqueAndCalledInOrderForTheirEvent)
{
    Camera& camera = MakeCamera("Main");
    // User data is a non-const void pointer, hence arrays and not string literals. The two
    // addresses tell the registrations apart, since the function and the event are the same for
    // both.
    static char first[] = "first";
    static char second[] = "second";
    camera.AddRenderEventCallback(&RecordEvent, first, 3);
    camera.AddRenderEventCallback(&OtherEvent, nullptr, 4);
    camera.AddRenderEventCallback(&RecordEvent, second, 3);
    camera.AddRenderEventCallback(&RecordEvent, first, 3);
    EXPECT_EQ(camera.GetRenderEventCallbackCount(), 3u) << "the same triple is kept once";
    // Function and data match a registered entry but the event does not, 4 instead of 3. All three
    // have to match before anything is removed.
    camera.RemoveRenderEventCallback(&RecordEvent, first, 4);
    EXPECT_EQ(camera.GetRenderEventCallbackCount(), 3u) << "an absent triple changes nothing";
    s_EventLog.clear();
    camera.InvokeRenderEventCallbacks(3);
    // The callback for event 4 was added between these two and is skipped; the others run in the
    // order they were added, and the repeated registration does not run twice.
    EXPECT_EQ(s_EventLog, (std::vector<std::string>{"Main:first", "Main:second"}));
    camera.RemoveRenderEventCallback(&RecordEvent, first, 3);
    s_EventLog.clear();
    camera.InvokeRenderEventCallbacks(3);
    camera.InvokeRenderEventCallbacks(4);
    EXPECT_EQ(s_EventLog, (std::vector<std::string>{"Main:second", "other"}));
}

TEST_F(CameraComponent, EveryCameraIsListedUntilItIsDestroyed)
{
    Camera& first = MakeCamera("First");
    Camera& second = MakeCamera("Second");
    Camera& third = MakeCamera("Third");
    // The list is fetched again on each call because it changes as cameras are destroyed. Only
    // addresses are compared, so asking about a destroyed camera does not touch its memory.
    const auto listed = [](const Camera* camera) {
        const dynamic_array<Camera*>& all = GetAllCameras();
        return std::find(all.begin(), all.end(), camera) != all.end();
    };
    EXPECT_TRUE(listed(&first) && listed(&second) && listed(&third));
    // The count is compared with an earlier one and not with 3, so cameras from elsewhere in the
    // process would not upset the test.
    const size_t before = GetAllCameras().size();
    GameObject* gameObject = &first.GetGameObject();
    // Forget runs while the pointer is still valid. After the destroy, neither gameObject nor
    // first may be dereferenced.
    Forget(gameObject);
    DestroyObjectImmediate(gameObject);
    EXPECT_EQ(GetAllCameras().size(), before - 1);
    EXPECT_FALSE(listed(&first));
    EXPECT_TRUE(listed(&second) && listed(&third));
    // A disabled camera is still a camera.
    second.SetEnabled(false);
    EXPECT_TRUE(listed(&second));
}

TEST_F(CameraComponent, SortAxisIsNormalisedAndAZeroAxisFallsBackToForward)
{
    Camera& camera = MakeCamera("Main");
    // The length of (0, 3, 4) is 5, so the stored axis is (0, 0.6, 0.8). Setting an axis also
    // stops the camera from following the settings.
    camera.SetTransparencySortAxis(Vector3f(0, 3, 4));
    EXPECT_FALSE(camera.TransparencySortFollowsSettings());
    EXPECT_FLOAT_EQ(camera.GetTransparencySortAxis().y, 0.6f);
    EXPECT_FLOAT_EQ(camera.GetTransparencySortAxis().z, 0.8f);
    // A zero vector has no direction and dividing by its length would fail, so the axis falls back
    // to the one a new camera has.
    camera.SetTransparencySortAxis(Vector3f(0, 0, 0));
    EXPECT_EQ(camera.GetTransparencySortAxis(), Vector3f(0, 0, 1));
    camera.ResetTransparencySortSettings();
    EXPECT_TRUE(camera.TransparencySortFollowsSettings());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
