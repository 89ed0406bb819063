// A GUI style drawn for real on the OpenGL device (llvmpipe, 64 x 64) after the cameras, as the
// player repaints a display, through the GUI's clip shaders: the nine-sliced background and the
// image left of the content against the reference picture (Tests/Fixtures/GUIStylePictures.h),
// a long text clipped at the padded rect (and, with clipping off, running past it), and a label
// measured and then drawn from one cached layout of the text module.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/IMGUI/Styles/GUIStyleText.h"
#include "Modules/IMGUI/Tests/Fixtures/GUIStylePictures.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Tools/BuiltinShaders/GUIShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;
using test::GUIStylePictureScene;

class GUIStylePicturesGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        CreatePredefinedVertexLayouts();
        m_OwnsTextureIdMap = GetTextureIdMap() == nullptr;
        CreateTextureIdMap();
        m_MadeBuiltins = !AreBuiltinTexturesInitialized();
        InitializeBuiltinTextures();
        TextMeshGenerator::ClearCache();
        ShaderAssetDesc clipAsset = MakeGUIShaderAsset(kGUIShaderTextureClip);
        ShaderAssetDesc textAsset = MakeGUIShaderAsset(kGUIShaderTextureClipText);
        Shader* clip = test::LoadStoredShader(clipAsset);
        Shader* text = test::LoadStoredShader(textAsset);
        ASSERT_NE(clip, nullptr);
        ASSERT_NE(text, nullptr);
        Keep(clip);
        Keep(text);
        scene.Prepare(*clip, *text);
        MakeCamera(Vector3f(0, 0, -10), Quaternionf(0, 0, 0, 1), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    }
    void TearDown() override
    {
        scene.Release();
        TextMeshGenerator::ClearCache();
        DestroyMadeGameObjects();
        if (m_MadeBuiltins)
            CleanupBuiltinTextures();
        if (m_OwnsTextureIdMap)
            DestroyTextureIdMap();
        GLSceneTest::TearDown();
    }
    // The cameras' frame (a black clear), then the GUI's repaint, then the back buffer.
    GLTestImage DrawFrame(const GUIContent& content, float shift, bool enabled = true)
    {
        RenderCameras(GetCameraManager(), 0, nullptr);
        scene.Draw(content, shift, enabled);
        if (m_Device->IsInsideFrame())
            m_Device->EndFrame();
        GLTestImage image(Width(), Height());
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, Width(), Height(), image.Bytes().data()));
        return image;
    }

    GUIStylePictureScene scene;
    bool m_OwnsTextureIdMap = false;
    bool m_MadeBuiltins = false;
};

TEST_F(GUIStylePicturesGLTest, TheNineSlicedBackgroundAndTheImageMatchTheReference)
{
    scene.ExpectBackgroundAndImage([this](const GUIContent& content, float shift, bool enabled) { return DrawFrame(content, shift, enabled); });
}

TEST_F(GUIStylePicturesGLTest, ALongTextStopsAtThePaddedRectOnlyWhenClipping)
{
    scene.ExpectTextClippedToThePaddedRect([this](const GUIContent& content, float shift, bool enabled) { return DrawFrame(content, shift, enabled); });
}

// A label measured, then drawn: the draw finds the measured layout in the text module's cache
// (no second entry) and lays the text out at the measured size, so the ink stays inside the
// text rect of that size at the padded rect's left, centred down it (a descender aside).
TEST_F(GUIStylePicturesGLTest, ALabelIsDrawnFromTheLayoutItWasMeasuredWith)
{
    scene.style.m_ImagePosition = kGUITextOnly;
    GUIContent label;
    label.text.AssignUTF8("Hg");
    ASSERT_EQ(TextMeshGenerator::GetCacheSize(), 0u);
    const Vector2f size = CalcGUIStyleSize(scene.style, label);
    ASSERT_EQ(TextMeshGenerator::GetCacheSize(), 1u);
    const TextMeshGenerator* measured = TextMeshGenerator::GetCachedGenerator(0);
    const float tw = size.x - 16.0f, th = size.y - 8.0f;
    EXPECT_EQ(measured->boundsWidth, tw);
    EXPECT_EQ(measured->boundsHeight, th);
    EXPECT_GT(tw, 10.0f);
    EXPECT_GT(th, 10.0f);

    const GLTestImage image = DrawFrame(label, 0.0f);
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 1u) << "the draw laid the text out again";
    EXPECT_EQ(TextMeshGenerator::GetCachedGenerator(0), measured);
    // Middle left of the padded rect (14, 16, 104, 32); GUI rows from the top.
    const Rectf element = GUIStylePictureScene::ElementRect(0.0f);
    const float x0 = element.x + 8.0f, y0 = element.y + 4.0f + (32.0f - th) * 0.5f;
    int ink = 0, strayInk = 0;
    for (int row = 0; row < 64; ++row)
        for (int x = 0; x < 64; ++x)
        {
            const test::GLTestColor c = image.At(x, row);
            const bool bright = c.r > 250 && c.g > 250 && c.b > 250;
            const float gy = 63.0f - static_cast<float>(row) + 0.5f, gx = static_cast<float>(x) + 0.5f;
            // Across, the text rect to the pixel; down, the descender of "g" may reach a few
            // units below the line's box.
            const bool inRect = gx >= std::floor(x0) && gx < std::ceil(x0 + tw) + 1.0f && gy >= std::floor(y0) - 1.0f && gy < y0 + th + 4.0f;
            if (bright)
                (inRect ? ink : strayInk) += 1;
        }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(strayInk, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
