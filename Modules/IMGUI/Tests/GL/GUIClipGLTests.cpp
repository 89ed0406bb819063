// The GUI's clip material, rounded-rectangle material and the style painter's rect drawn for real on the OpenGL device
// (llvmpipe, 64 x 64 back buffer) in a repaint pass after a camera's clear: a full-screen GUI
// quad clipped to a rect inside the screen shows its colour exactly where the NumPy model of
// the clip mapping keeps pixels (so every edge lies within a pixel of the rect) and the
// background elsewhere; an empty rect shows nothing, and so does a truly infinite scale handed
// to the device's matrix (not a number at the vertices must count as outside).
#include <gtest/gtest.h>

#include <iterator>

#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/IMGUI/Tests/Fixtures/GUIClipPicture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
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
    const GLTestColor inside{255, 128, 64, 255}, background{0, 0, 0, 255};
    ASSERT_NE(GetGUITextureClipMaterial(), nullptr);
    ASSERT_NE(GetGUIRoundedRectMaterial(), nullptr);
    // Last, the style painter's rect (the rounded-rect material).
    for (Material* material : {GetGUITextureClipMaterial(), GetGUIRoundedRectMaterial(), static_cast<Material*>(nullptr)})
    {
        SCOPED_TRACE(material != nullptr ? material->GetShaderOrError()->GetName() : "the style painter's rect");
        // The last case's matrix is made infinite on the device.
        const Rectf cases[] = {Rectf(10.25f, 20.75f, 30.5f, 17.25f), Rectf(-4.5f, 40.25f, 30.0f, 50.0f), Rectf(12.0f, 8.0f, 0.0f, 20.0f),
                               Rectf(12.0f, 8.0f, 0.0f, 20.0f)};
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            const Rectf& clip = cases[i];
            const bool infinite = i + 1 == std::size(cases);
            SCOPED_TRACE(test::GUIClipNumber(clip.x) + " " + test::GUIClipNumber(clip.y) + " " + test::GUIClipNumber(clip.width) + " " +
                         test::GUIClipNumber(clip.height) + (infinite ? " infinite" : ""));
            RenderCameras(GetCameraManager(), 0, nullptr, nullptr);
            test::DrawClippedGUIQuad(Width(), Height(), clip, material, ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f), infinite);
            const GLTestImage expected = test::ExpectedClippedGUIQuad(Width(), Height(), clip, inside, background);
            ASSERT_EQ(expected.GetWidth(), Width());
            if (m_Device->IsInsideFrame())
                m_Device->EndFrame();
            EXPECT_TRUE(Matches(ReadBack(), expected, 1));
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
