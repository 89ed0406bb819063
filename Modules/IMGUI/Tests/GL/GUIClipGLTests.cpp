// The GUI's clip material, rounded-rectangle material and the style painter's rect drawn for
// real on the OpenGL device (llvmpipe, 64 x 64 back buffer) in a repaint pass after a camera's
// clear (the cases in Tests/Fixtures/GUIClipPicture.h): a full-screen GUI quad clipped to a rect
// inside the screen shows its colour exactly where the NumPy model of the clip mapping keeps
// pixels (so every edge lies within a pixel of the rect) and the background elsewhere; an empty
// rect shows nothing, and so does a truly infinite scale handed to the device's matrix (not a
// number at the vertices must count as outside).
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/IMGUI/Tests/Fixtures/GUIClipPicture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;

class GUIClipGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        UseTemporaryTargets();
        // As the player does once its device exists.
        CreatePredefinedVertexLayouts();
        scene.Install([this](ShaderAssetDesc& asset) { return &Keep(test::LoadStoredShader(asset)); });
    }
    void TearDown() override
    {
        scene.Remove();
        GLSceneTest::TearDown();
    }

    test::GUIClipPictureScene scene;
};

TEST_F(GUIClipGLTest, TheClipAndRoundedRectMaterialsAndThePainterShowExactlyTheClipRect)
{
    MakeCamera(Vector3f(0, 0, -5), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    test::CheckClippedGUIQuads(
        Width(), Height(), [] { RenderCameras(GetCameraManager(), 0, nullptr, nullptr); },
        [this] {
            if (m_Device->IsInsideFrame())
                m_Device->EndFrame();
            return ReadBack();
        },
        [this](const GLTestImage& actual, const GLTestImage& expected) { return Matches(actual, expected, 1); });
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
