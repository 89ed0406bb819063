// A GUI style drawn for real on the OpenGL device (llvmpipe, 64 x 64) after the cameras, as the
// player repaints a display, through the GUI's clip shaders: the nine-sliced background and the
// image left of the content against the reference picture (Tests/Fixtures/GUIStylePictures.h),
// a long text clipped at the padded rect (and, with clipping off, running past it), a label
// measured and then drawn from one cached layout of the text module, and a selection highlight
// and composition underline each clipped by its own order of moving and cutting.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/IMGUI/Styles/GUIStyleText.h"
#include "Modules/IMGUI/Styles/GUIStyleTextCursor.h"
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
        return DrawFrameWith([&] { scene.Draw(content, shift, enabled); });
    }
    GLTestImage DrawFrameWith(const std::function<void()>& repaint)
    {
        RenderCameras(GetCameraManager(), 0, nullptr);
        repaint();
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

// The columns of the picture holding a pixel of the colour test, counted per column.
template<class Test>
std::vector<int> ColumnsOf(const GLTestImage& image, Test test)
{
    std::vector<int> columns(64, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            columns[size_t(x)] += test(image.At(x, y)) ? 1 : 0;
    return columns;
}

int CountIn(const std::vector<int>& columns, int first, int end)
{
    int count = 0;
    for (int x = first; x < end; ++x)
        count += columns[size_t(x)];
    return count;
}

// The draws inside a clip area of the whole target (the visible rect (0, 0, 64, 64) in the same
// coordinates; without one the visible rect reaches far past the target).
template<class Draws>
void InsideTheTarget(GUIState& gui, InputEvent& event, Draws draws)
{
    Vector2f scroll(0.0f, 0.0f);
    gui.clipState.Push(event, Rectf(0.0f, 0.0f, 64.0f, 64.0f), scroll, Vector2f(0.0f, 0.0f), false);
    draws();
    gui.clipState.Pop(event);
}

// The right half of a clipping element whose long text is selected whole, its content moved 6
// to the right: the padded rect (-52, 16, 104, 32) moved to (-46 ... 58) then cut by the
// visible rect keeps the highlight in columns 0 to 57; the composition underline cuts first
// (0 ... 52) and moves after, so it keeps to columns 6 to 57.
TEST_F(GUIStylePicturesGLTest, TheSelectionMovesItsClipBeforeCuttingItAndTheUnderlineAfter)
{
    scene.style.m_TextClipping = 1;
    scene.style.m_ContentOffset = Vector2f(6.0f, 0.0f);
    const GUIContent content = scene.Content("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
    const Rectf rect = GUIStylePictureScene::ElementRect(GUIStylePictureScene::kRightShift);
    const ColorRGBA green(0.0f, 1.0f, 0.0f, 1.0f);
    const GLTestImage selected = DrawFrameWith([&] {
        GUIStylePictureScene::Repaint([&](GUIState& gui, InputEvent& event) {
            InsideTheTarget(gui, event, [&] { DrawGUIStyleTextSelection(gui, scene.style, rect, content, 40, 0, ColorRGBA(1, 0, 0, 1), green); });
        });
    });
    const std::vector<int> highlight = ColumnsOf(selected, [](const test::GLTestColor& c) { return c.g > 240 && c.r < 15 && c.b < 15; });
    EXPECT_GT(CountIn(highlight, 0, 6), 0) << "the highlight reaches the visible rect's left edge";
    EXPECT_GT(CountIn(highlight, 50, 58), 0);
    EXPECT_EQ(CountIn(highlight, 58, 64), 0) << "the highlight stops at the moved padded rect";
    const GLTestImage composed = DrawFrameWith([&] {
        GUIStylePictureScene::Repaint([&](GUIState& gui, InputEvent& event) {
            InsideTheTarget(gui, event, [&] { DrawGUIStyleComposition(gui, scene.style, rect, content, 0, 40, scene.style.m_States[kGUIStyleNormal]); });
        });
    });
    const std::vector<int> underline = ColumnsOf(composed, [](const test::GLTestColor& c) { return c.r > 240 && c.g > 240 && c.b > 240; });
    EXPECT_EQ(CountIn(underline, 0, 6), 0) << "the underline's clip was moved after the cut";
    EXPECT_GT(CountIn(underline, 6, 58), 40);
    EXPECT_EQ(CountIn(underline, 58, 64), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
