// The clip stack programs the device on repaint only: the viewport of the whole target and a
// view matrix that takes the innermost area's points to their pixels (identity projection).
// Expected pixels are worked out by hand from the area's place on a 320 x 240 screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"
#include "Modules/IMGUI/State/GUIClipState.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct TestScreen : ScreenManager
{
    int GetWidth() const override { return 320; }
    int GetHeight() const override { return 240; }
};

class GUIClipDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        previousScreen = ScreenManagerInstance();
        SetScreenManagerInstance(&screen);
        previousDevice = CurrentGfxDevice();
        SetCurrentGfxDevice(&spy);
        event.displayIndex = 0;
    }
    void TearDown() override
    {
        SetCurrentGfxDevice(previousDevice);
        SetScreenManagerInstance(previousScreen);
        GetGUIState(0).pixelsPerPoint = 1.0f;
    }
    // The pixel the view matrix takes a point of the innermost area to.
    Vector2f Pixel(float x, float y)
    {
        const Matrix4x4f& view = spy.GetBuiltinParamValues().GetMatrix(kShaderMatView);
        const Vector4f ndc = view.MultiplyVector4(Vector4f(x, y, 0.0f, 1.0f));
        return Vector2f((ndc.x / ndc.w + 1.0f) * 0.5f * 320.0f, (1.0f - ndc.y / ndc.w) * 0.5f * 240.0f);
    }
    int CountOf(const std::string& name)
    {
        const std::vector<std::string> names = spy.Names();
        return static_cast<int>(std::count(names.begin(), names.end(), name));
    }

    TestScreen screen;
    ScreenManager* previousScreen = nullptr;
    GfxDevice* previousDevice = nullptr;
    test::SpyGfxDevice spy;
    GUIClipState clip;
    InputEvent event;
};

TEST_F(GUIClipDeviceTest, OnlyARepaintProgramsTheDevice)
{
    for (InputEvent::Type type : {InputEvent::kLayout, InputEvent::kMouseDown, InputEvent::kKeyDown})
    {
        event.type = type;
        clip.BeginOnGUI(event);
        Vector2f scroll(0, 0);
        clip.Push(event, Rectf(10, 20, 100, 50), scroll, Vector2f(0, 0), false);
        clip.Pop(event);
        clip.EndOnGUI(event);
    }
    EXPECT_EQ(CountOf("SetViewport"), 0);
    EXPECT_EQ(CountOf("SetViewMatrix"), 0);
    event.type = InputEvent::kRepaint;
    clip.BeginOnGUI(event);
    EXPECT_EQ(CountOf("SetViewport"), 1);
    EXPECT_EQ(CountOf("SetViewMatrix"), 1);
    EXPECT_EQ(CountOf("SetProjectionMatrix"), 1);
    const std::vector<std::string> log = spy.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "SetViewport((0,0,320,240))"), log.end());
    std::string identity;
    test::spy_detail::AppendArgument(identity, Matrix4x4f::Identity());
    EXPECT_NE(std::find(log.begin(), log.end(), "SetProjectionMatrix(" + identity + ")"), log.end());
    clip.EndOnGUI(event);
}

TEST_F(GUIClipDeviceTest, TheViewMatrixPutsScreenPointsAndAreaPointsOnTheirPixels)
{
    event.type = InputEvent::kRepaint;
    clip.BeginOnGUI(event);
    for (const Vector2f& point : {Vector2f(0, 0), Vector2f(160, 120), Vector2f(320, 240), Vector2f(17, 203)})
    {
        const Vector2f pixel = Pixel(point.x, point.y);
        EXPECT_NEAR(pixel.x, point.x, 1e-2) << point.x;
        EXPECT_NEAR(pixel.y, point.y, 1e-2) << point.y;
    }
    Vector2f scroll(0, 0);
    clip.Push(event, Rectf(10, 20, 100, 50), scroll, Vector2f(0, 0), false);
    // The area's own (0, 0) is the screen's (10, 20).
    Vector2f pixel = Pixel(0, 0);
    EXPECT_NEAR(pixel.x, 10.0f, 1e-3);
    EXPECT_NEAR(pixel.y, 20.0f, 1e-3);
    pixel = Pixel(100, 50);
    EXPECT_NEAR(pixel.x, 110.0f, 1e-3);
    EXPECT_NEAR(pixel.y, 70.0f, 1e-3);
    // The clip texture follows the visible rect.
    EXPECT_EQ(GetGUIClipTextureRect(), clip.GetVisibleRect());
    EXPECT_EQ(GetGUIClipTextureRect(), Rectf(0, 0, 100, 50));
    clip.Pop(event);
    clip.EndOnGUI(event);
}

// A camera's projection in force before the pass must not stay in the view-projection product
// the shaders read: the GUI's points reach their pixels through it too.
TEST_F(GUIClipDeviceTest, TheViewProjectionProductIsTheGUIsOwn)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    spy.SetProjectionMatrix(perspective);
    spy.UpdateViewProjectionMatrix();
    event.type = InputEvent::kRepaint;
    clip.BeginOnGUI(event);
    const BuiltinShaderParamValues& values = spy.GetBuiltinParamValues();
    const Matrix4x4f& viewProjection = values.GetMatrix(kShaderMatViewProj);
    for (const Vector2f& point : {Vector2f(0, 0), Vector2f(320, 240), Vector2f(17, 203)})
    {
        const Vector4f ndc = viewProjection.MultiplyVector4(Vector4f(point.x, point.y, 0.0f, 1.0f));
        EXPECT_NEAR((ndc.x / ndc.w + 1.0f) * 0.5f * 320.0f, point.x, 1e-2) << point.x;
        EXPECT_NEAR((1.0f - ndc.y / ndc.w) * 0.5f * 240.0f, point.y, 1e-2) << point.y;
    }
    clip.EndOnGUI(event);
}

TEST_F(GUIClipDeviceTest, TwoPixelsPerPointDoubleTheScreenScale)
{
    GetGUIState(0).pixelsPerPoint = 2.0f;
    event.type = InputEvent::kRepaint;
    clip.BeginOnGUI(event);
    const Vector2f pixel = Pixel(160, 120);
    EXPECT_NEAR(pixel.x, 320.0f, 1e-2);
    EXPECT_NEAR(pixel.y, 240.0f, 1e-2);
    clip.EndOnGUI(event);
}

TEST(GUIClipTexture, TheMatrixMapsTheRectOntoTheInnerTexels)
{
    const Matrix4x4f matrix = MakeGUIClipTextureMatrix(Rectf(10, 20, 100, 50));
    const Vector3f first = matrix.MultiplyPoint3(Vector3f(10, 20, 0));
    const Vector3f last = matrix.MultiplyPoint3(Vector3f(110, 70, 0));
    const Vector3f centre = matrix.MultiplyPoint3(Vector3f(60, 45, 0));
    EXPECT_FLOAT_EQ(first.x, 0.0625f);
    EXPECT_FLOAT_EQ(first.y, 0.0625f);
    EXPECT_FLOAT_EQ(last.x, 0.9375f);
    EXPECT_FLOAT_EQ(last.y, 0.9375f);
    EXPECT_FLOAT_EQ(centre.x, 0.5f);
    EXPECT_FLOAT_EQ(centre.y, 0.5f);
    EXPECT_FLOAT_EQ(centre.z, 1.0f);
    // An empty rect: a huge finite scale, so every point off its edge lands far outside the
    // texture and none is not-a-number (an infinite scale gives inf - inf at the vertices).
    for (const Rectf& empty : {Rectf(10, 20, 0, 50), Rectf(0, 0, 0, 0)})
    {
        const Matrix4x4f flat = MakeGUIClipTextureMatrix(empty);
        EXPECT_GE(flat.Get(0, 0), 1.0e30f);
        for (float x : {empty.x - 0.5f, empty.x + 0.5f, 0.0f + 64.0f})
        {
            const Vector3f p = flat.MultiplyPoint3(Vector3f(x, 30, 0));
            EXPECT_FALSE(std::isnan(p.x)) << x;
            EXPECT_TRUE(p.x < 0.0f || p.x > 1.0f) << x;
        }
    }
}
// The texels against the rule (0 on the border, 255 inside), read back from the texture's data.
TEST(GUIClipTexture, IsMadeOnceWithItsBorderTransparentAndBoundGlobally)
{
    Texture2D* texture = EnsureGUIClipTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(EnsureGUIClipTexture(), texture);
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetDataHeight(), 16);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_STREQ(texture->GetName(), "MorixGUIClip");
    EXPECT_EQ(static_cast<uint32_t>(texture->GetHideFlags()), 125u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const float expected = (x == 0 || y == 0 || x == 15 || y == 15) ? 0.0f : 1.0f;
            ASSERT_EQ(texture->GetPixel(0, x, y).a, expected) << x << " " << y;
        }
    // The global properties exist once the graphics assets started (not in every program).
    if (ShaderPassContext* context = GetGlobalShaderPassContext())
    {
        EXPECT_TRUE(context->properties.HasProperty(ShaderPropertyNameToID("_GUIClipTexture")));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
