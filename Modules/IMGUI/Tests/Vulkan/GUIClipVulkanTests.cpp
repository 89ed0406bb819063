// The GUI's clip material, rounded-rectangle material and the style painter's rect drawn for real on the Vulkan device
// (lavapipe under the validation layer) on the shared Vulkan scene fixture (64 x 64), in a
// repaint pass after a camera's clear, against the same NumPy model of the clip mapping as the
// OpenGL picture: a clip rect inside the screen keeps exactly the pixels the model keeps; an
// empty rect (the scale of 1e30) keeps none, and so does a truly infinite scale handed to the
// device's matrix (not a number at the vertices must count as outside).
#include <gtest/gtest.h>

#include <iterator>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Tools/TestSupport/Vulkan/VulkanSceneFixture.h"
#include "Modules/IMGUI/Tests/Fixtures/GUIClipPicture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

class GUIClipVulkanTest : public test::VulkanSceneTest
{
protected:
    void SetUp() override
    {
        VulkanSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        scene.Install([this](ShaderAssetDesc& asset) { return LoadStoredShader(asset); });
    }
    void TearDown() override
    {
        scene.Remove();
        DestroyMadeGameObjects();
        VulkanSceneTest::TearDown();
    }

    test::GUIClipPictureScene scene;
};

TEST_F(GUIClipVulkanTest, TheClipAndRoundedRectMaterialsAndThePainterShowExactlyTheClipRect)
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
            RenderTargetsDesc targets;
            targets.colors[0] = m_Color;
            targets.colorCount = 1;
            targets.depth = m_Depth;
            m_Gfx->SetRenderTargets(targets);
            test::DrawClippedGUIQuad(Width(), Height(), clip, material, ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f), infinite);
            const GLTestImage expected = test::ExpectedClippedGUIQuad(Width(), Height(), clip, inside, background);
            ASSERT_EQ(expected.GetWidth(), Width());
            EXPECT_TRUE(Matches(ReadBack(), expected, 1));
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
