// The scripted GUI picture of the OpenGL program again on the Vulkan device (lavapipe under the
// validation layer) with the GUI shaders' Vulkan programs: the scene fixture's display is swapped
// for 320 x 240 colour and depth targets and a screen of that size, the cameras clear it, the C#
// OnGUI draws the built-in skin's box, label, toggle and window over it, and the picture is held
// against the same NumPy model before and after a recorded click and title drag
// (Tests/Fixtures/GUIScriptPictureChecks.h).
#include <gtest/gtest.h>

#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Modules/IMGUI/Tests/Fixtures/GUIScriptPictureChecks.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/Vulkan/VulkanSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;
using test::GUIScriptPictureScene;

class GUIScriptPictureVulkanTest : public test::VulkanSceneTest
{
protected:
    void SetUp() override
    {
        VulkanSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        constexpr int w = GUIScriptPictureScene::kWidth, h = GUIScriptPictureScene::kHeight;
        m_WideColorTexture = m_Gfx->CreateTextureID();
        m_WideColor = m_Gfx->CreateRenderColorSurface(m_WideColorTexture, w, h, 1, 1, kTexDim2D, 0, kSurfaceFlippedLikeBackBuffer);
        ASSERT_NE(m_WideColor, nullptr);
        m_WideDepthTexture = m_Gfx->CreateTextureID();
        m_WideDepth = m_Gfx->CreateRenderDepthSurface(m_WideDepthTexture, w, h, 1, 1, kTexDim2D, 2, kSurfaceFlagsNone);
        ASSERT_NE(m_WideDepth, nullptr);
        m_Gfx->SetBackBufferSurfaces(m_WideColor, m_WideDepth);
        m_FixtureScreen = ScreenManagerInstance();
        SetScreenManagerInstance(&m_WideScreen);
        scene.Prepare([this](ShaderAssetDesc& asset) { return LoadStoredShader(asset); }, m_Folder.Path());
        MakeCamera(Vector3f(0, 0, -10), Quaternionf(0, 0, 0, 1), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    }
    void TearDown() override
    {
        if (m_Gfx != nullptr)
            m_Gfx->FinishRendering();
        scene.Release();
        DestroyMadeGameObjects();
        if (m_FixtureScreen != nullptr)
            SetScreenManagerInstance(m_FixtureScreen);
        if (m_Gfx != nullptr && m_WideColor != nullptr)
        {
            m_Gfx->SetBackBufferSurfaces(m_Color, m_Depth);
            m_Gfx->FinishRendering();
            for (RenderSurfaceHandle surface : {m_WideColor, m_WideDepth})
                if (surface != nullptr)
                    m_Gfx->DestroyRenderSurface(surface);
            m_Gfx->DeleteTexture(m_WideColorTexture);
            m_Gfx->DeleteTexture(m_WideDepthTexture);
        }
        VulkanSceneTest::TearDown();
    }
    // The cameras' clear, then the GUI's repaint into the same target, read back.
    GLTestImage DrawFrame()
    {
        RenderCameras(GetCameraManager(), 0, nullptr, nullptr);
        RenderTargetsDesc targets;
        targets.colors[0] = m_WideColor;
        targets.colorCount = 1;
        targets.depth = m_WideDepth;
        m_Gfx->SetRenderTargets(targets);
        GUIScriptPictureScene::Repaint();
        GLTestImage image(GUIScriptPictureScene::kWidth, GUIScriptPictureScene::kHeight);
        EXPECT_TRUE(
            m_Gfx->CaptureScreenshot(RectInt(0, 0, GUIScriptPictureScene::kWidth, GUIScriptPictureScene::kHeight), image.Bytes().data()));
        return image;
    }

    class WideScreen : public ScreenManager
    {
    public:
        int GetWidth() const override { return GUIScriptPictureScene::kWidth; }
        int GetHeight() const override { return GUIScriptPictureScene::kHeight; }
    };

    WideScreen m_WideScreen;
    ScreenManager* m_FixtureScreen = nullptr;
    TextureID m_WideColorTexture;
    TextureID m_WideDepthTexture;
    RenderSurfaceHandle m_WideColor = nullptr;
    RenderSurfaceHandle m_WideDepth = nullptr;
    test::TempFolder m_Folder;
    GUIScriptPictureScene scene;
};

TEST_F(GUIScriptPictureVulkanTest, TheSkinnedControlsMatchTheModelAndTheWindowFollowsADrag)
{
    test::CheckScriptedGUIPicture(scene, [this] { return DrawFrame(); }, "vulkan");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
