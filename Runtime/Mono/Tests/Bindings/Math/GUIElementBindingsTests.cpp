// The legacy screen-space GUI components from C# (GUIElementScripts.cs): the GUI texture's
// properties, its border handed out as an offset of the script's own, screen rects and hit
// tests against a camera or the whole screen, the layer's hit test, and every call on a
// destroyed component throwing NullReferenceException without a message. The entry points
// follow the offset's in one table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The callback that fills this has no captures, because it must convert to the plain function
// pointer the runtime table holds; it can therefore reach only static data. It points at a test's
// local vector and is non-null only while that test registers.
std::vector<std::string>* s_Recorded = nullptr;

// Runs the real registrar with the runtime's registration entry replaced by a recorder, so that
// the names and their order can be read without registering anything in the runtime.
TEST(GUIElementBindings, TheComponentCallsFollowTheOffsetsInTheirOrder)
{
    std::vector<std::string> recorded;
    s_Recorded = &recorded;
    const auto original = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = [](const char* name, const void*) { s_Recorded->emplace_back(name); };
    RegisterGUIElementBindings();
    // The original entry goes back before the checks. A failing ASSERT leaves the test at once,
    // and would otherwise leave a recorder behind that writes through a null pointer.
    g_ScriptingRuntime.mono_add_internal_call = original;
    s_Recorded = nullptr;
    const std::vector<std::string> expected = {
        "MorixEngine.RectOffset::INTERNAL_CALL_Remove",     "MorixEngine.GUIElement::INTERNAL_CALL_HitTest",
        "MorixEngine.GUIElement::INTERNAL_CALL_GetScreenRect", "MorixEngine.GUITexture::INTERNAL_get_color",
        "MorixEngine.GUITexture::INTERNAL_set_color",       "MorixEngine.GUITexture::get_texture",
        "MorixEngine.GUITexture::set_texture",              "MorixEngine.GUITexture::INTERNAL_get_pixelInset",
        "MorixEngine.GUITexture::INTERNAL_set_pixelInset",  "MorixEngine.GUITexture::get_border",
        "MorixEngine.GUITexture::set_border",               "MorixEngine.GUILayer::INTERNAL_CALL_HitTest"};
    // The offset's 14 names come first, Init at index 0 and Remove at index 13, then the 11
    // component names. The size is asserted because front() and begin() + 13 need those elements;
    // the tail from 13 on is Remove plus the 11, the 12 names expected.
    ASSERT_EQ(recorded.size(), 14u + 11u);
    EXPECT_EQ(recorded.front(), "MorixEngine.RectOffset::Init");
    EXPECT_EQ(std::vector<std::string>(recorded.begin() + 13, recorded.end()), expected);
}

// Swaps the global screen for one of a known size, on which the pixel numbers in the tests rest.
// Any object a test needs from the screen must be used before the fixture ends.
class GUIElementBindingsTest : public test::ObjectModelBindingTest
{
protected:
    GUIElementBindingsTest()
    {
        m_SavedScreen = ScreenManagerInstance();
        SetScreenManagerInstance(&m_Screen);
    }
    // The destructor body runs before m_Screen is destroyed, so the global pointer never refers to
    // a dead screen.
    ~GUIElementBindingsTest() override { SetScreenManagerInstance(m_SavedScreen); }

    // At (0.4, 0.4) with scale 0.4: x 20..60 and y 10..30 of the 100 x 50 screen.
    GUITexture& MakeElement(const char* name)
    {
        // The component names are a variadic list that ends at the nullptr, so the terminator must
        // stay last.
        GameObject* gameObject = CreateGameObject(name, "Transform", "GUITexture", nullptr);
        m_Made.push_back(gameObject->GetInstanceID());
        // The position is the centre and the scale the full size, both as fractions of the screen:
        // 0.4 - 0.2 = 0.2 and 0.4 + 0.2 = 0.6 on each axis.
        gameObject->QueryTransform()->SetLocalPosition(Vector3f(0.4f, 0.4f, 1.0f));
        gameObject->QueryTransform()->SetLocalScale(Vector3f(0.4f, 0.4f, 1.0f));
        return *gameObject->QueryComponent<GUITexture>();
    }
    // Camera and GUILayer share one object, so a test can reach the layer through the camera's
    // GetGameObject().
    Camera& MakeCamera()
    {
        GameObject* gameObject = CreateGameObject("Camera", "Transform", "Camera", "GUILayer", nullptr);
        m_Made.push_back(gameObject->GetInstanceID());
        return *gameObject->QueryComponent<Camera>();
    }
    // Nothing drawn here is checked. The layer test calls this between making its element and
    // asking for a hit.
    static void ApplyRegistryQueue()
    {
        ShaderPassContext context(kMemTempAlloc);
        GUILayer::RenderGUILayer(0u, context, Rectf(0, 0, 100, 50));
    }
    // Values reach the script method by address and objects as managed references made with M, so
    // locals passed this way must outlive the call.
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... arguments)
    {
        return ScriptOf("GUIElementScripts", method, arguments...);
    }

    test::SizedScreen m_Screen;
    ScreenManager* m_SavedScreen = nullptr;
};

TEST_F(GUIElementBindingsTest, PropertiesRoundTripAndEachBorderReadIsANewOffset)
{
    GUITexture& element = MakeElement("Element");
    // The test makes this texture itself and does not add it to m_Made, so it also destroys it at
    // the end.
    auto* texture = static_cast<Texture2D*>(
        ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    EXPECT_EQ(Call("RoundTrip", M(&element), M(texture)),
              "RGBA(0.250, 0.500, 0.750, 1.000); (x:1.00, y:2.00, width:3.00, height:4.00); 5 6 7 8; 5 6 7 8; null True null");
    // The native getters show that the script's writes reached the component and were not merely
    // echoed back. The border numbers all differ, so swapped sides would show.
    EXPECT_EQ(element.GetColor(), ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(element.GetPixelInset(), Rectf(1, 2, 3, 4));
    EXPECT_EQ(element.GetLeftBorder(), 5);
    EXPECT_EQ(element.GetBottomBorder(), 8);
    // The script ends with the texture unset, so the element does not refer to the texture
    // destroyed next.
    EXPECT_EQ(element.GetTexture(), nullptr);
    DestroyObjectImmediate(texture);
}

TEST_F(GUIElementBindingsTest, AMissingOrFreedOffsetThrowsGetRefAndLeavesTheBorders)
{
    GUITexture& element = MakeElement("Element");
    // The text after the bar is the exception's message: GetRef for a bad offset, empty for a
    // destroyed component. The closing 1 2 3 4 are the borders after both refused writes.
    EXPECT_EQ(Call("BadBorders", M(&element)), "System.NullReferenceException|GetRef; System.NullReferenceException|GetRef; 1 2 3 4");
}

TEST_F(GUIElementBindingsTest, ScreenRectsUseTheCamerasPixelsOrTheWholeScreen)
{
    GUITexture& element = MakeElement("Element");
    // The inset adds x and y to the low edges and x + width and y + height to the high ones: +1
    // and +4 across, +2 and +6 up. On the whole screen that gives 21..64 by 12..36, hence width 43
    // and height 24.
    element.SetPixelInset(Rectf(1, 2, 3, 4));
    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    // The null camera below is cast to MonoObject* so that the template deduces an object pointer
    // and not std::nullptr_t.
    float x = 40.0f, y = 20.0f;
    // The screen: x 0.2 * 100 + 1 .. 0.6 * 100 + 4, y 0.2 * 50 + 2 .. 0.6 * 50 + 6; the camera's
    // 50 x 50 pixels: x 0.2 * 50 + 1 .. 0.6 * 50 + 4, which x 40 is right of.
    EXPECT_EQ(Call("ScreenRect", M(&element), static_cast<MonoObject*>(nullptr), &x, &y), "(x:21.00, y:12.00, width:43.00, height:24.00) True");
    EXPECT_EQ(Call("ScreenRect", M(&element), M(&camera), &x, &y), "(x:11.00, y:12.00, width:23.00, height:24.00) False");
}

TEST_F(GUIElementBindingsTest, TheLayerAnswersTheElementUnderThePointOrNull)
{
    MakeElement("Hit");
    Camera& camera = MakeCamera();
    ApplyRegistryQueue();
    auto* layer = camera.GetGameObject().QueryComponent<GUILayer>();
    ASSERT_NE(layer, nullptr);
    // The element covers x 20..60 and y 10..30, so (40, 20) is inside it and (90, 45) is outside
    // on both axes.
    float x = 40.0f, y = 20.0f, farX = 90.0f, farY = 45.0f;
    EXPECT_EQ(Call("LayerHit", M(layer), &x, &y), "Hit");
    EXPECT_EQ(Call("LayerHit", M(layer), &farX, &farY), "null");
}

TEST_F(GUIElementBindingsTest, EveryCallOnADestroyedComponentThrowsWithoutAMessage)
{
    GUITexture& element = MakeElement("Element");
    Camera& camera = MakeCamera();
    std::string expected;
    // One exception for each of the 11 component entry points, joined by "; " with none before the
    // first.
    for (int i = 0; i < 11; ++i)
        expected += i == 0 ? "System.NullReferenceException|" : "; System.NullReferenceException|";
    EXPECT_EQ(Call("AfterDestroy", M(&element), M(camera.GetGameObject().QueryComponent<GUILayer>())), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
