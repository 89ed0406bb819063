// The style painter against a text service that records what it is asked: the layout settings
// (tab size 4, the anchor's column, the GUI scale, transparent black for measuring), the wrap
// width truncated for measuring but not for drawing or the caret, the clip texture rect around
// clipped text, and the anchor point of each of the nine anchors worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Strings/UTF16String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Bindings/StylePainterBindings.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"
#include "Modules/IMGUI/Drawing/GUIMaterials.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Holds the arguments of the latest layout call only, so a test must read a field before it makes
// the next painter call. The numeric fields start at -1, which no expectation below uses, so a
// field the recorder never wrote can't pass for a right answer.
struct LayoutRequest
{
    int32_t anchor = -1, alignment = -1, fontSize = -1, fontStyle = -1;
    bool rich = false, pixelCorrect = false;
    float wrapWidth = -1.0f, tabSize = -1.0f, lineSpacing = -1.0f, scale = -1.0f;
    ColorRGBA32 color;
    // The clip texture rect is shared state that the painter may change and put back within one
    // call, so it has to be sampled while the layout runs.
    Rectf clipDuringLayout;
    int calls = 0;
};
LayoutRequest s_Request;
TextMeshGeneratorResult s_Layout;
Rectf s_CursorRect;
int32_t s_CursorIndex = -1;

// Stands in for the text service's layout entry. It ignores the text and the font and hands back
// the same s_Layout each time, so the sizes a test reads depend only on the bounds set there.
TextMeshGeneratorResult* RecordLayout(const UTF16String&, Font&, int32_t anchor, int32_t alignment, bool richText, bool pixelCorrect, float wrapWidth,
                                      float tabSize, float lineSpacing, float pixelsPerUnit, ColorRGBA32 color, int32_t fontSize, int32_t fontStyle)
{
    s_Request.anchor = anchor;
    s_Request.alignment = alignment;
    s_Request.rich = richText;
    s_Request.pixelCorrect = pixelCorrect;
    s_Request.wrapWidth = wrapWidth;
    s_Request.tabSize = tabSize;
    s_Request.lineSpacing = lineSpacing;
    s_Request.scale = pixelsPerUnit;
    s_Request.color = color;
    s_Request.fontSize = fontSize;
    s_Request.fontStyle = fontStyle;
    s_Request.clipDuringLayout = GetGUIClipTextureRect();
    ++s_Request.calls;
    return &s_Layout;
}

// The fixed answer (7, 8) differs from the zero vector expected when there is no service, so a
// caret position that went through here can be told from an early return.
Vector2f RecordCursor(TextMeshGeneratorResult&, const Rectf& rect, int32_t index)
{
    s_CursorRect = rect;
    s_CursorIndex = index;
    return Vector2f(7.0f, 8.0f);
}

class StylePainterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        previousDevice = CurrentGfxDevice();
        // The spy device and the recording service replace process-wide pointers. The old ones are
        // saved first so that TearDown can put them back before the fixture's members go away.
        SetCurrentGfxDevice(&spy);
        previousService = GetTextRenderingInterface();
        service.GetTextMeshGenerator = &RecordLayout;
        service.GetCursorPosition = &RecordCursor;
        SetTextRenderingInterface(&service);
        // The recorder's statics outlive each fixture, so the request and the layout are reset
        // here, or a call count from an earlier test would leak in.
        s_Request = LayoutRequest();
        s_Layout = TextMeshGeneratorResult();
        // Width and height differ, so a painter that mixed them up would fail the measuring test.
        s_Layout.boundsWidth = 40.0f;
        s_Layout.boundsHeight = 10.0f;
        font = static_cast<Font*>(ProduceObject(Font::GetStaticTypeRecord(), Font::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        ASSERT_NE(font, nullptr);
        // A scale of 2 rather than the usual 1 shows that the pixels per point really reach the
        // layout call.
        GetGUIState(0).pixelsPerPoint = 2.0f;
    }
    void TearDown() override
    {
        // GUI state 0 is shared with other tests, so the scale goes back to 1.
        GetGUIState(0).pixelsPerPoint = 1.0f;
        Object::Delete(font);
        SetTextRenderingInterface(previousService);
        SetCurrentGfxDevice(previousDevice);
    }
    // The fields are filled by position: font size 12, font style 1, anchor 4, then word wrap,
    // rich text on and the wrap width. The result points at the fixture's own text and font, so it
    // must not outlive the test.
    StylePainterText Text(bool wordWrap, float wrapWidth)
    {
        return StylePainterText{&text, font, 12, 1, 4, wordWrap, true, wrapWidth};
    }

    test::SpyGfxDevice spy;
    GfxDevice* previousDevice = nullptr;
    TextRenderingModuleInterface service;
    const TextRenderingModuleInterface* previousService = nullptr;
    Font* font = nullptr;
    UTF16String text{"Tab\there", kMemUTF16String};
};

TEST_F(StylePainterTest, MeasuringTruncatesTheWrapWidthAndAsksForTransparentBlack)
{
    EXPECT_EQ(StylePainterTextWidth(Text(true, 99.9f)), 40.0f);
    EXPECT_EQ(s_Request.wrapWidth, 99.0f);
    EXPECT_EQ(s_Request.tabSize, 4.0f);
    EXPECT_EQ(s_Request.lineSpacing, 1.0f);
    // Anchor 4 sits in the middle column, and 3 is the alignment expected for that column. The
    // anchor itself is passed on unchanged beside it.
    EXPECT_EQ(s_Request.alignment, 3);
    EXPECT_EQ(s_Request.anchor, 4);
    EXPECT_TRUE(s_Request.pixelCorrect);
    EXPECT_TRUE(s_Request.rich);
    EXPECT_EQ(s_Request.scale, 2.0f) << "pixels per point 2 times clip scale 1";
    EXPECT_EQ(s_Request.color, ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(s_Request.fontSize, 12);
    EXPECT_EQ(s_Request.fontStyle, 1);
    // This call overwrites the recorded request, so the wrap width checked next belongs to the
    // height measurement.
    EXPECT_EQ(StylePainterTextHeight(Text(false, 99.9f)), 10.0f);
    EXPECT_EQ(s_Request.wrapWidth, 0.0f) << "no word wrap, no wrap width";
    // Rounding down would give -4. The expected -3 also shows that a negative width is not raised
    // to zero.
    EXPECT_EQ(StylePainterTextHeight(Text(true, -3.7f)), 10.0f);
    EXPECT_EQ(s_Request.wrapWidth, -3.0f) << "toward zero";
}

TEST_F(StylePainterTest, DrawingAndTheCaretKeepTheWholeWrapWidth)
{
    StylePainterDrawText(Rectf(0, 0, 100, 40), Text(true, 99.9f), ColorRGBA(1.0f, 0.5f, -2.0f, 3.0f), 0);
    EXPECT_EQ(s_Request.wrapWidth, 99.9f);
    // Worked by channel: 0.5 * 255 + 0.5 = 128; -2 clamps to 0; 3 clamps to 1, giving 255.5, which
    // truncates to 255.
    EXPECT_EQ(s_Request.color, ColorRGBA32(255, 128, 0, 255)) << "clamped, times 255, plus a half, truncated";
    // Word wrap is off here, a case in which measuring sends a wrap width of 0.
    EXPECT_EQ(StylePainterCursorPosition(Text(false, 99.9f), Rectf(1, 2, 3, 4), 5), Vector2f(7.0f, 8.0f));
    EXPECT_EQ(s_Request.wrapWidth, 99.9f) << "the caret wraps whether or not word wrap is on";
    EXPECT_EQ(s_Request.color, ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(s_CursorRect, Rectf(1, 2, 3, 4));
    EXPECT_EQ(s_CursorIndex, 5);
}

TEST_F(StylePainterTest, WithoutAFontOrATextServiceNothingIsLaidOut)
{
    StylePainterText none = Text(true, 50.0f);
    none.font = nullptr;
    EXPECT_EQ(StylePainterTextWidth(none), 0.0f);
    EXPECT_EQ(StylePainterTextHeight(none), 0.0f);
    StylePainterDrawText(Rectf(0, 0, 10, 10), none, ColorRGBA(1, 1, 1, 1), 1);
    // The recorder would have answered 40 and 10, and the count confirms that measuring and
    // drawing both stopped before asking for a layout.
    EXPECT_EQ(s_Request.calls, 0);
    // The font is valid from here on, so only the absent service can explain the zero results.
    SetTextRenderingInterface(nullptr);
    EXPECT_EQ(StylePainterTextWidth(Text(true, 50.0f)), 0.0f);
    EXPECT_EQ(StylePainterCursorPosition(Text(true, 50.0f), Rectf(0, 0, 10, 10), 1), Vector2f(0.0f, 0.0f));
}

TEST_F(StylePainterTest, ClippedTextClipsToItsRectThenRestoresTheVisibleRect)
{
    InputEvent event;
    event.type = InputEvent::kRepaint;
    event.displayIndex = 0;
    GUIClipState& clip = GetGUIState(0).clipState;
    clip.BeginOnGUI(event);
    const Rectf visible = clip.GetVisibleRect();
    const Rectf outer(3, 4, 50, 60);
    // The two rects must differ, or the last check could not tell a return to the visible rect
    // from a return to the rect that was set before the draw.
    ASSERT_NE(visible, outer);
    SetGUIClipTextureRect(outer);
    StylePainterDrawText(Rectf(10, 20, 30, 40), Text(false, 0.0f), ColorRGBA(1, 1, 1, 1), 0);
    EXPECT_EQ(s_Request.clipDuringLayout, outer) << "mode 0 keeps the clip in force";
    EXPECT_EQ(GetGUIClipTextureRect(), outer);
    StylePainterDrawText(Rectf(10, 20, 30, 40), Text(false, 0.0f), ColorRGBA(1, 1, 1, 1), 1);
    EXPECT_EQ(s_Request.clipDuringLayout, Rectf(10, 20, 30, 40));
    // After a clipped draw the clip becomes the GUI clip's visible rect, not the outer rect in
    // force before the call. A caller with a clip of its own has to set it again.
    EXPECT_EQ(GetGUIClipTextureRect(), visible);
    clip.EndOnGUI(event);
}

// The painter's rect reaches the rounded-rect material with each corner radius clamped to half
// the rect's smaller side (and at least zero), on a spy device with a geometry buffer; a
// texture's borders keep their sides; a texture draw without a texture is refused with the
// drawing code's message and reaches nothing.
TEST(StylePainterRect, RadiiClampTextureBordersKeepTheirSidesAndANullTextureIsRefused)
{
    test::ChunkSpyDevice device;
    device.SetExpectOwnerThread(false);
    GfxDevice* previousMain = GetMainGfxDevice();
    GfxDevice* previousCurrent = CurrentGfxDevice();
    SetMainGfxDevice(&device);
    SetCurrentGfxDevice(&device);
    CreatePredefinedVertexLayouts();
    // Read before the initialization below, so that the cleanup at the end removes the builtin
    // textures only if this test made them.
    const bool madeBuiltins = !AreBuiltinTexturesInitialized();
    InitializeBuiltinTextures();
    ScriptMapper* previousMapper = ScriptMapperInstance();
    auto* mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
    // The mapper in this slot is replaced by one that knows the shader registered below under the
    // rounded-rect name.
    SetGameManagerByIndex(kManagerSlotScriptMapper, mapper);
    auto* shader = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    shader->SetName("Hidden/Internal-GUIRoundedRect");
    mapper->AddShaderWithName(String("Hidden/Internal-GUIRoundedRect"), shader->GetInstanceID());
    // Materials kept from earlier use would still refer to another shader, so they are forgotten
    // before the material is asked for.
    ForgetGUIMaterials();
    Material* material = GetGUIRoundedRectMaterial();
    EXPECT_NE(material, nullptr);
    // A plain condition instead of an assert lets the restoring code at the end run even when no
    // material was made.
    if (material != nullptr)
    {
        EXPECT_EQ(material->GetShader(), shader);
        {
            test::LogCapture log;
            // Half of the smaller side is 30 / 2 = 15, so the radii 40, -2, 9 and 16 become 15, 0,
            // 9 and 15.
            StylePainterDrawRect(Rectf(5, 6, 30, 50), ColorRGBA(1, 1, 1, 1), Vector4f(0, 0, 0, 0), Vector4f(40, -2, 9, 16));
            EXPECT_FALSE(log.Contains("texture is null"));
        }
        const SharedMaterialData* shared = material->GetSharedData();
        const int32_t index =
            shared != nullptr ? shared->properties.FindEntry(ShaderPropertyNameToID("_CornerRadiuses"), kShaderPropertyFloat) : -1;
        EXPECT_GE(index, 0);
        if (index >= 0)
        {
            const float* radii = static_cast<const float*>(shared->properties.GetValuePointerAt(index));
            EXPECT_EQ(std::vector<float>(radii, radii + 4), (std::vector<float>{15, 0, 9, 15}));
        }
        // The texture's borders arrive as left, top, right, bottom: the nine-slice's inner
        // columns sit 1 in from the left and 3 from the right, its inner rows 4 up from the
        // bottom and 2 down from the top.
        const size_t texturedBefore = device.Chunks().chunks.size();
        StylePainterDrawTexture(Rectf(0, 0, 100, 50), BuiltinWhiteTexture(), ColorRGBA(1, 1, 1, 1), Vector4f(0, 0, 0, 0),
                                Vector4f(0, 0, 0, 0), 1, 2, 3, 4);
        EXPECT_EQ(device.Chunks().chunks.size(), texturedBefore + 1);
        if (device.Chunks().chunks.size() == texturedBefore + 1)
        {
            const test::RecordedChunk& chunk = device.Chunks().chunks.back();
            // The size has to match before the copy, which reads 16 whole vertices from the
            // recorded bytes.
            ASSERT_EQ(chunk.vertices.size(), 16 * sizeof(GUIVertex));
            GUIVertex corners[16];
            std::memcpy(corners, chunk.vertices.data(), sizeof(corners));
            // The vertices form a 4 by 4 grid stored row by row from the bottom edge. Vertices 0
            // to 3 give the columns 0, 0 + 1, 100 - 3 and 100.
            EXPECT_EQ((std::vector<float>{corners[0].x, corners[1].x, corners[2].x, corners[3].x}), (std::vector<float>{0, 1, 97, 100}));
            // Every fourth vertex starts a new row: 50, 50 - 4, 0 + 2 and 0.
            EXPECT_EQ((std::vector<float>{corners[0].y, corners[4].y, corners[8].y, corners[12].y}), (std::vector<float>{50, 46, 2, 0}));
        }
        const size_t chunksBefore = device.Chunks().chunks.size();
        {
            test::LogCapture log;
            StylePainterDrawTexture(Rectf(0, 0, 10, 10), nullptr, ColorRGBA(1, 1, 1, 1), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), 1, 2,
                                    3, 4);
            EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null"));
        }
        EXPECT_EQ(device.Chunks().chunks.size(), chunksBefore) << "no geometry for a missing texture";
        // The cached materials are forgotten before the deletion, so no later lookup returns the
        // deleted one.
        ForgetGUIMaterials();
        Object::Delete(material);
    }
    // The previous mapper returns to its slot first, so the slot never points at a deleted object.
    SetGameManagerByIndex(kManagerSlotScriptMapper, previousMapper);
    Object::Delete(mapper);
    Object::Delete(shader);
    // The drawing resources and builtin textures are released while the spy is still the current
    // device.
    CleanupGUITextureDrawing();
    if (madeBuiltins)
        CleanupBuiltinTextures();
    SetCurrentGfxDevice(previousCurrent);
    SetMainGfxDevice(previousMain);
}

// The anchor splits into row anchor / 3 and column anchor % 3. Anchor 5 is row 1, column 2, so x
// is the right edge 10 + 100 = 110 and y is 20 + (40 - 10) / 2 = 35. Only the text height enters
// the sum; x is the rect's left edge, centre or right edge. Numbers outside 0 to 8 give the
// origin, not the rect's corner.
TEST(StylePainterAnchor, EachAnchorStartsAtItsRowAndColumn)
{
    const struct
    {
        int32_t anchor;
        Vector2f expected;
    } cases[] = {
        // Rect (10, 20, 100, 40), text height 10: middle row (40 + 40 - 10) / 2, lower row 20 + 40 - 10.
        {0, {10, 20}}, {1, {60, 20}}, {2, {110, 20}}, {3, {10, 35}}, {4, {60, 35}},
        {5, {110, 35}}, {6, {10, 50}}, {7, {60, 50}}, {8, {110, 50}}, {9, {0, 0}}, {-1, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StylePainterAnchorPoint(c.anchor, Rectf(10, 20, 100, 40), 10.0f), c.expected) << c.anchor;
    // With the rect at the origin the offsets stand alone: 100 / 2 and (40 - 10) / 2.
    EXPECT_EQ(StylePainterAnchorPoint(4, Rectf(0, 0, 100, 40), 10.0f), Vector2f(50, 15));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
