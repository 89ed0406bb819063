// A root canvas fits its display (overlay) or its camera (camera mode): the rectangle's anchors,
// size, position and scale, against values computed by hand and by NumPy; values within ten
// units in the last place count as unchanged and are not written.

#include "Modules/UI/Canvas/Canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/UI/Tests/UITestSupport.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using CanvasPlacement = test::UITest;

std::string Text(float value)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

TEST_F(CanvasPlacement, AnOverlayRootFillsItsDisplayAtItsScale)
{
    Canvas& root = MakeCanvas("root");
    Canvas& nested = MakeCanvas("nested", &root);
    RectOf(nested).SetSizeDelta(Vector2f(5, 5));
    root.SetRenderMode(kRenderModeOverlay);
    root.SetScaleFactor(2.0f);
    RectTransform& rect = RectOf(root);
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(960, 540));
    EXPECT_EQ(rect.GetAnchorMin(), Vector2f(0, 0));
    EXPECT_EQ(rect.GetAnchorMax(), Vector2f(0, 0));
    EXPECT_EQ(rect.GetPivot(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(960, 540));
    EXPECT_EQ(rect.GetPosition(), Vector3f(960, 540, 0));
    const Vector3f scale = rect.GetWorldScaleLossy();
    EXPECT_NEAR(scale.x, 2.0f, 1e-6f);
    EXPECT_NEAR(scale.y, 2.0f, 1e-6f);
    EXPECT_NEAR(scale.z, 2.0f, 1e-6f);
    EXPECT_EQ(RectOf(nested).GetSizeDelta(), Vector2f(5, 5)) << "a nested canvas is not fitted";

    // Another display size reaches the canvas on the next fit; a world canvas is never fitted.
    m_Screen.width = 800;
    m_Screen.height = 600;
    root.UpdateCanvasRectTransform(false);
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(400, 300));
    Canvas& world = MakeCanvas("world");
    RectOf(world).SetSizeDelta(Vector2f(7, 8));
    world.UpdateCanvasRectTransform(true);
    EXPECT_EQ(RectOf(world).GetSizeDelta(), Vector2f(7, 8));
}

// The size delta is stored n units in the last place away from the fitted 1920 (through 0, so
// that the rectangle's own setter takes it); the fit writes it back only beyond ten.
TEST_F(CanvasPlacement, ValuesWithinTenUnitsInTheLastPlaceAreNotWritten)
{
    Canvas& root = MakeCanvas("root");
    root.SetRenderMode(kRenderModeOverlay);
    RectTransform& rect = RectOf(root);
    ASSERT_EQ(rect.GetSizeDelta(), Vector2f(1920, 1080));
    struct Row
    {
        int ulps;
        bool written;
    };
    for (const Row row : {Row{9, false}, Row{10, false}, Row{11, true}, Row{-11, true}})
    {
        SCOPED_TRACE(row.ulps);
        float away = 1920.0f;
        for (int i = 0; i < std::abs(row.ulps); ++i)
            away = std::nextafter(away, row.ulps > 0 ? 1e9f : 0.0f);
        rect.SetSizeDelta(Vector2f(0, 1080));
        rect.SetSizeDelta(Vector2f(away, 1080));
        ASSERT_EQ(rect.GetSizeDelta().x, away);
        root.UpdateCanvasRectTransform(false);
        EXPECT_EQ(rect.GetSizeDelta().x, row.written ? 1920.0f : away);
    }
    // -0 and +0 are equal: an anchor of -0 stays.
    rect.SetAnchorMin(Vector2f(1, 1));
    rect.SetAnchorMin(Vector2f(-0.0f, -0.0f));
    root.UpdateCanvasRectTransform(false);
    EXPECT_TRUE(std::signbit(rect.GetAnchorMin().x));
}

// Camera mode: the scale t x scale factor with t from the orthographic size or the plane
// distance and field of view over the pixel height, the canvas placed the plane distance in
// front of the camera with its rotation; NumPy computes both.
TEST_F(CanvasPlacement, ACameraCanvasScalesAndPlacesItselfInFrontOfItsCamera)
{
    const std::string program = R"(
import sys
import numpy as np
for line in open(sys.argv[1]):
    v = [float(x) for x in line.split()]
    ortho, size, fov, d, h, factor = v[0:6]
    p = np.array(v[6:9], dtype=np.float64)
    x, y, z, w = v[9:13]
    t = 1.0 if h == 0 else ((2.0 * size) if ortho else (2.0 * d * np.tan(np.radians(fov) * 0.5))) / h
    # the rotation matrix of the unit quaternion (x, y, z, w)
    r = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                  [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                  [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
    target = p + r @ np.array([0.0, 0.0, d])
    print("%.9g %.9g %.9g %.9g" % (t * factor, target[0], target[1], target[2]))
)";
    struct Row
    {
        bool orthographic;
        float orthographicSize;
        float fieldOfView;
        float planeDistance;
        float scaleFactor;
    };
    const Row rows[] = {{true, 5.0f, 60.0f, 100.0f, 1.0f}, {false, 5.0f, 60.0f, 30.0f, 1.0f}, {false, 5.0f, 37.5f, 12.0f, 1.5f},
                        {true, 2.5f, 60.0f, 40.0f, 2.0f}};
    GameObject& cameraObject = MakeObject("camera", nullptr, "Camera");
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 0.5f));
    Transform& cameraTransform = TransformOf(camera);
    cameraTransform.SetPosition(Vector3f(1, 2, 3));
    const float half = std::sqrt(0.5f);
    cameraTransform.SetRotation(Quaternionf(0, half, 0, half));
    const Quaternionf rotation = cameraTransform.GetRotation();
    const Vector3f position = cameraTransform.GetPosition();
    const float height = camera.GetPixelRect().height;
    ASSERT_EQ(height, 540.0f);

    std::ostringstream input;
    for (const Row& row : rows)
        input << (row.orthographic ? 1 : 0) << " " << Text(row.orthographicSize) << " " << Text(row.fieldOfView) << " " << Text(row.planeDistance)
              << " " << Text(height) << " " << Text(row.scaleFactor) << " " << Text(position.x) << " " << Text(position.y) << " "
              << Text(position.z) << " " << Text(rotation.x) << " " << Text(rotation.y) << " " << Text(rotation.z) << " " << Text(rotation.w)
              << "\n";
    std::istringstream expected(test::RunPythonReference(program, input.str()));

    Canvas& root = MakeCanvas("root");
    root.SetCamera(&camera);
    root.SetRenderMode(kRenderModeCamera);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.planeDistance);
        float scale = 0.0f;
        Vector3f target(0, 0, 0);
        ASSERT_TRUE(expected >> scale >> target.x >> target.y >> target.z);
        camera.SetOrthographic(row.orthographic);
        camera.SetOrthographicSize(row.orthographicSize);
        camera.SetFieldOfView(row.fieldOfView);
        root.SetPlaneDistance(row.planeDistance);
        root.SetScaleFactor(row.scaleFactor);
        root.UpdateCanvasRectTransform(true);
        RectTransform& rect = RectOf(root);
        EXPECT_EQ(rect.GetSizeDelta(), Vector2f(960.0f / row.scaleFactor, 540.0f / row.scaleFactor));
        const Vector3f local = rect.GetLocalScale();
        EXPECT_NEAR(local.x, scale, 1e-6f * scale);
        EXPECT_EQ(local.x, local.y);
        EXPECT_EQ(local.x, local.z);
        const Vector3f placed = rect.GetPosition();
        EXPECT_NEAR(placed.x, target.x, 1e-4f);
        EXPECT_NEAR(placed.y, target.y, 1e-4f);
        EXPECT_NEAR(placed.z, target.z, 1e-4f);
        const Quaternionf turned = rect.GetRotation();
        EXPECT_NEAR(std::fabs(turned.x * rotation.x + turned.y * rotation.y + turned.z * rotation.z + turned.w * rotation.w), 1.0f, 1e-5f);
    }

    // A canvas that holds its own camera is not moved by the alignment.
    TransformOf(camera).SetParent(&TransformOf(root), kSetParentKeepWorldPose);
    const Vector3f before = RectOf(root).GetPosition();
    root.SetPlaneDistance(77.0f);
    root.AlignWithCamera();
    EXPECT_EQ(RectOf(root).GetPosition(), before);
}
// The player's frame runs the fitting before and after the fixed-step loop.
TEST_F(CanvasPlacement, TheFrameFitsEveryRootCanvas)
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    ASSERT_NE(frame, nullptr);
    PlayerLoopCallback early = frame->GetFrameCallback(kPlayerLoopCanvasFramePass);
    PlayerLoopCallback late = frame->GetFrameCallback(kPlayerLoopCanvasFramePassLate);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early, late);
    Canvas& root = MakeCanvas("root");
    root.SetRenderMode(kRenderModeOverlay);
    m_Screen.width = 640;
    m_Screen.height = 480;
    early();
    EXPECT_EQ(RectOf(root).GetSizeDelta(), Vector2f(640, 480));
    EXPECT_EQ(RectOf(root).GetPosition(), Vector3f(320, 240, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
