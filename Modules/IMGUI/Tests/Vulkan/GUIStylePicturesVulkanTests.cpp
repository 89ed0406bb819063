// The GUI style pictures of the OpenGL program again on the Vulkan device (lavapipe under the
// validation layer, 64 x 64) on the shared Vulkan scene fixture, with the GUI shaders' Vulkan
// programs: the nine-sliced background and the image against the same reference picture
// (Tests/Fixtures/GUIStylePictures.h), and a long text clipped at the padded rect only when the
// style clips.
#include <gtest/gtest.h>

#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Modules/IMGUI/Tests/Fixtures/GUIStylePictures.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Tools/BuiltinShaders/GUIShaders.h"
#include "Tools/TestSupport/Vulkan/VulkanSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;
using test::GUIStylePictureScene;

class GUIStylePicturesVulkanTest : public test::VulkanSceneTest
{
protected:
    void SetUp() override
    {
        VulkanSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        TextMeshGenerator::ClearCache();
        ShaderAssetDesc clipAsset = MakeGUIShaderAsset(kGUIShaderTextureClip);
        ShaderAssetDesc textAsset = MakeGUIShaderAsset(kGUIShaderTextureClipText);
        Shader* clip = LoadStoredShader(clipAsset);
        Shader* text = LoadStoredShader(textAsset);
        ASSERT_NE(clip, nullptr);
        ASSERT_NE(text, nullptr);
        scene.Prepare(*clip, *text);
        MakeCamera(Vector3f(0, 0, -10), Quaternionf(0, 0, 0, 1), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    }
    void TearDown() override
    {
        if (m_Gfx != nullptr)
            m_Gfx->FinishRendering();
        scene.Release();
        TextMeshGenerator::ClearCache();
        VulkanSceneTest::TearDown();
    }
    // The cameras' frame (a black clear), then the GUI's repaint into the same target.
    GLTestImage DrawFrame(const GUIContent& content, float shift, bool enabled = true)
    {
        RenderCameras(GetCameraManager(), 0, nullptr, nullptr);
        RenderTargetsDesc targets;
        targets.colors[0] = m_Color;
        targets.colorCount = 1;
        targets.depth = m_Depth;
        m_Gfx->SetRenderTargets(targets);
        scene.Draw(content, shift, enabled);
        return ReadBack();
    }

    GUIStylePictureScene scene;
};

TEST_F(GUIStylePicturesVulkanTest, TheNineSlicedBackgroundAndTheImageMatchTheReference)
{
    scene.ExpectBackgroundAndImage([this](const GUIContent& content, float shift, bool enabled) { return DrawFrame(content, shift, enabled); });
}

TEST_F(GUIStylePicturesVulkanTest, ALongTextStopsAtThePaddedRectOnlyWhenClipping)
{
    scene.ExpectTextClippedToThePaddedRect([this](const GUIContent& content, float shift, bool enabled) { return DrawFrame(content, shift, enabled); });
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
