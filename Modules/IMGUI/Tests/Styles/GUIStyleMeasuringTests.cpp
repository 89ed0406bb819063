// A style's measurements and text lookup over a text service of the tests' own: every character
// advances 7 units, a line is 10 high, wrapping breaks between whole characters. The expected
// sizes are worked out by hand from the measuring rules; the constrained fitting is checked
// against an independent float32 model (Tests/Fixtures/GUIMeasureReference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <random>
#include <sstream>
#include <string>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/UTF16String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/Skin/GUISkinDefaults.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/Styles/GUIStyleDrawing.h"
#include "Modules/IMGUI/Styles/GUIStyleText.h"
#include "Modules/IMGUI/Styles/GUIStyleTextCursor.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Literal sizes in the tests below, such as 28 for four characters, are products of these two
// values, so changing either one means reworking those expectations.
constexpr float kAdvance = 7.0f;
constexpr float kLine = 10.0f;

// One distinct layout request and its answer. The generator compares most of these fields when it
// looks for an earlier entry, but tabSize and lineSpacing are only recorded for tests to read.
struct FixedLookup
{
    std::u16string text;
    int32_t anchor = 0, alignment = 0, fontSize = 0, fontStyle = 0;
    bool richText = false, pixelCorrect = false;
    float wrapWidth = 0.0f, tabSize = 0.0f, lineSpacing = 0.0f, scale = 0.0f;
    uint32_t color = 0;
    // Characters on one line, kept so that the caret functions can turn an index into a line and
    // column later without the wrap width.
    float perLine = 1.0f;
    // Callers receive the address of this member, and PerLineOf uses the same address to find the
    // entry again.
    TextMeshGeneratorResult result;
};

// A deque keeps its existing elements in place when one is appended. Generator pointers handed out
// earlier, and references the tests hold, therefore survive later lookups; a vector could move
// them.
std::deque<FixedLookup> s_Lookups;
// Counts calls rather than entries, so a request answered from an existing entry still raises it.
int s_Calls = 0;
float s_FitWidth = 0.0f;

// Red goes in the lowest byte and alpha in the highest. Alpha is widened to unsigned before the
// shift because 255 shifted by 24 would run into the sign bit of an int. Opaque white packs to
// 0xFFFFFFFF.
uint32_t Pack(ColorRGBA32 c) { return c.r | (c.g << 8) | (c.b << 16) | (static_cast<uint32_t>(c.a) << 24); }

// Stands in for the text service's layout call. An identical request gets the same result address
// back, which lets a test tell reuse from a second, equal layout. The font is not part of the
// match.
TextMeshGeneratorResult* FixedGenerator(const UTF16String& text, Font&, int32_t anchor, int32_t alignment, bool richText, bool pixelCorrect,
                                       float wrapWidth, float tabSize, float lineSpacing, float scale, ColorRGBA32 color, int32_t fontSize,
                                       int32_t fontStyle)
{
    ++s_Calls;
    const std::u16string units(text.GetUnits(), text.GetUnits() + text.GetLength());
    // Floats are compared exactly, so two requests share an entry only if their wrap widths and
    // scales are bit-for-bit equal in value, not merely close.
    for (FixedLookup& entry : s_Lookups)
        if (entry.text == units && entry.anchor == anchor && entry.alignment == alignment && entry.richText == richText &&
            entry.pixelCorrect == pixelCorrect && entry.wrapWidth == wrapWidth && entry.scale == scale && entry.color == Pack(color) &&
            entry.fontSize == fontSize && entry.fontStyle == fontStyle)
            return &entry.result;
    FixedLookup& entry = s_Lookups.emplace_back();
    entry.text = units;
    entry.anchor = anchor;
    entry.alignment = alignment;
    entry.richText = richText;
    entry.pixelCorrect = pixelCorrect;
    entry.wrapWidth = wrapWidth;
    entry.tabSize = tabSize;
    entry.lineSpacing = lineSpacing;
    entry.scale = scale;
    entry.color = Pack(color);
    entry.fontSize = fontSize;
    entry.fontStyle = fontStyle;
    const float length = static_cast<float>(units.size());
    // Both branches keep the count at one or more, so the divisions below are defined. A wrap
    // width of 70 gives 10 characters, a width of 5 gives floor(0.71) = 0 raised to 1, and empty
    // unwrapped text divides by 1.
    const float perLine = wrapWidth > 0.0f ? std::max(1.0f, std::floor(wrapWidth / kAdvance)) : std::max(length, 1.0f);
    // Unwrapped text is one line for the caret too, its end included.
    entry.perLine = wrapWidth > 0.0f ? perLine : 1.0e9f;
    // A wrapped text is as wide as its fullest line: 20 characters at 10 a line give min(20, 10) *
    // 7 = 70 wide and ceil(20 / 10) * 10 = 20 high. Empty text measures 0 by 0.
    entry.result.boundsWidth = std::min(length, perLine) * kAdvance;
    entry.result.boundsHeight = std::ceil(length / perLine) * kLine;
    entry.result.anchor = anchor;
    return &entry.result;
}

// Recovers the layout behind a generator by address, so it works only for results from
// FixedGenerator that have not been cleared. Otherwise the test fails but continues with 1, which
// keeps the callers' division defined.
float PerLineOf(const TextMeshGeneratorResult& generator)
{
    for (const FixedLookup& entry : s_Lookups)
        if (&entry.result == &generator)
            return entry.perLine;
    ADD_FAILURE() << "a generator the fixed layout did not make";
    return 1.0f;
}

// The caret before index sits on line index / perLine, at its column.
Vector2f FixedCursorPosition(TextMeshGeneratorResult& generator, const Rectf& rect, int32_t index)
{
    const float perLine = PerLineOf(generator);
    const float line = std::floor(static_cast<float>(index) / perLine);
    return Vector2f(rect.x + (static_cast<float>(index) - line * perLine) * kAdvance, rect.y + line * kLine);
}

// The inverse of FixedCursorPosition, rounding to the nearest gap between characters: 10 units in
// gives index 1, 11 units gives 2. The result is not clamped to the text, and for unwrapped text
// the point has to lie on the first line.
int32_t FixedCursorIndex(TextMeshGeneratorResult& generator, const Rectf& rect, const Vector2f& point)
{
    const float perLine = PerLineOf(generator);
    const float line = std::floor((point.y - rect.y) / kLine);
    return static_cast<int32_t>(line * perLine + std::floor((point.x - rect.x) / kAdvance + 0.5f));
}

// Counts whole characters within the width, capped at the text's length, and records the width it
// was given so that a test can check what the style code passed on.
int32_t FixedFit(Font&, const UTF16String& text, int32_t, int32_t, float width)
{
    s_FitWidth = width;
    return std::min(static_cast<int32_t>(text.GetLength()), static_cast<int32_t>(std::floor(width / kAdvance)));
}

// Replaces the process-wide text service with the fixed functions above and prepares a font and a
// style for each test. The service pointer, the GUI state and the lookup list are all shared
// between tests, so SetUp puts them into a known state.
class GUIStyleMeasuringTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Must be read before the fixture's own table is installed, since TearDown puts this
        // pointer back.
        m_Previous = GetTextRenderingInterface();
        m_Interface.GetTextMeshGenerator = &FixedGenerator;
        m_Interface.GetNumCharactersThatFit = &FixedFit;
        m_Interface.GetCursorPosition = &FixedCursorPosition;
        m_Interface.GetCursorIndex = &FixedCursorIndex;
        SetTextRenderingInterface(&m_Interface);
        // Pixel alignment under a GUI matrix another test left behind would move the rects.
        SetGUIMatrix(Matrix4x4f::Identity(), Matrix4x4f::Identity());
        GUIState& gui = GetCurrentGUIState();
        gui.enabled = 1;
        gui.color = gui.contentColor = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
        // An entry left from another test could match a new request, and the tests that check the
        // number of entries or read the front one would then see the wrong layout.
        s_Lookups.clear();
        s_Calls = 0;
        font = static_cast<Font*>(
            ProduceObject(Font::GetStaticTypeRecord(), Font::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        ASSERT_NE(font, nullptr);
        // This differs from the fixed layout's line of 10, so an expected height shows its source:
        // 13 when the font's line height is used for empty text, 10 when a text was laid out.
        font->m_LineSpacing = 13.0f;
        font->m_FontSize = 12;
        style.m_Font = font->GetInstanceID();
        style.m_ImagePosition = kGUIImageLeft;
        style.m_Offsets[kGUIStylePadding] = RectOffset{2, 3, 4, 5};
    }
    void TearDown() override
    {
        // The installed table is a member of this fixture, so leaving it in place would give later
        // tests a dangling pointer.
        SetTextRenderingInterface(m_Previous);
        for (Texture2D* image : m_Images)
            Object::Delete(image);
        // TearDown also runs when the assertion in SetUp failed, in which case there is no font to
        // delete.
        if (font != nullptr)
            Object::Delete(font);
        s_Lookups.clear();
    }
    // Makes an alpha texture of the given size and returns its ID, the form in which GUIContent
    // refers to images. The fixture owns the texture and deletes it in TearDown, so the ID is good
    // for the rest of the test.
    InstanceID Image(int32_t width, int32_t height)
    {
        Texture2D* image = static_cast<Texture2D*>(
            ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        EXPECT_TRUE(image->InitTexture(width, height, kTexFormatAlpha8, kTexture2DCreateNone, 1, 1, 0));
        m_Images.push_back(image);
        return image->GetInstanceID();
    }
    static GUIContent Content(const char* text, InstanceID image = 0)
    {
        GUIContent content;
        content.text.AssignUTF8(text);
        content.image = image;
        return content;
    }

    Font* font = nullptr;
    GUIStyle style;

private:
    // The global service pointer refers to this object while a test runs, so it has to live until
    // TearDown has restored the previous one.
    TextRenderingModuleInterface m_Interface;
    const TextRenderingModuleInterface* m_Previous = nullptr;
    std::vector<Texture2D*> m_Images;
};

// Image left adds widths and takes the larger height: 30 + 21 + 5 by max(16, 10) + 9. Image above
// does the reverse: max(8, 21) + 5 by 16 + 10 + 9. A fixed size replaces the measured one with no
// padding added. A font size of 0 means the font's own, and 600 is limited to 500 before the line
// height is scaled.
TEST_F(GUIStyleMeasuringTest, SizesFollowTheImagePositionFixedSizesAndPadding)
{
    struct Row
    {
        const char* what;
        int32_t imagePosition;
        const char* text;
        Vector2f image;
        float fixedWidth, fixedHeight;
        int32_t fontSize;
        Vector2f expected;
    };
    // Padding 2 + 3 across and 4 + 5 down; line height 13 for the size-12 font.
    const Row rows[] = {
        {"text only", kGUITextOnly, "abcd", Vector2f(0, 0), 0, 0, 0, Vector2f(28 + 5, 10 + 9)},
        {"image left", kGUIImageLeft, "abc", Vector2f(30, 16), 0, 0, 0, Vector2f(30 + 21 + 5, 16 + 9)},
        {"image above", kGUIImageAbove, "abc", Vector2f(8, 16), 0, 0, 0, Vector2f(21 + 5, 26 + 9)},
        {"image only ignores text", kGUIImageOnly, "abc", Vector2f(8, 16), 0, 0, 0, Vector2f(8 + 5, 16 + 9)},
        {"text only ignores the image", kGUITextOnly, "abc", Vector2f(8, 40), 0, 0, 0, Vector2f(21 + 5, 10 + 9)},
        {"stray position", 9, "abc", Vector2f(8, 16), 0, 0, 0, Vector2f(5, 9)},
        {"fixed width, measured height", kGUITextOnly, "abcd", Vector2f(0, 0), 50, 0, 0, Vector2f(50, 19)},
        {"both fixed", kGUITextOnly, "abcd", Vector2f(0, 0), 50, 7, 0, Vector2f(50, 7)},
        {"empty, image left: a line", kGUIImageLeft, "", Vector2f(0, 0), 0, 0, 0, Vector2f(5, 13 + 9)},
        {"empty, image only: padding", kGUIImageOnly, "", Vector2f(0, 0), 0, 0, 0, Vector2f(5, 9)},
        {"size 600 on a size-12 font", kGUIImageLeft, "", Vector2f(0, 0), 0, 0, 600, Vector2f(5, 13.0f * 500.0f / 12.0f + 9)},
        {"size 24 on a size-12 font", kGUIImageLeft, "", Vector2f(0, 0), 0, 0, 24, Vector2f(5, 26 + 9)},
    };
    for (const Row& row : rows)
    {
        style.m_ImagePosition = row.imagePosition;
        style.m_FixedWidth = row.fixedWidth;
        style.m_FixedHeight = row.fixedHeight;
        style.m_FontSize = row.fontSize;
        // A row with zero image width gets ID 0, meaning no image, instead of an empty texture.
        const InstanceID image = row.image.x > 0 ? Image(static_cast<int32_t>(row.image.x), static_cast<int32_t>(row.image.y)) : 0;
        const Vector2f size = CalcGUIStyleSize(style, Content(row.text, image));
        EXPECT_FLOAT_EQ(size.x, row.expected.x) << row.what;
        EXPECT_FLOAT_EQ(size.y, row.expected.y) << row.what;
    }
}

TEST_F(GUIStyleMeasuringTest, ConstraintsFitTheImageAsTheRulesSay)
{
    // Without padding the expected sizes are those of the fitted content alone.
    style.m_Offsets[kGUIStylePadding] = RectOffset{0, 0, 0, 0};
    struct Row
    {
        const char* what;
        int32_t imagePosition;
        const char* text;
        Vector2f image, constraints, expected;
    };
    // A limit of 0 leaves that axis free. Seventeen characters are 119 wide, over the limit of
    // 100, so the 200 x 50 image halves to 100 x 25 and the result is 119 by 25 + 10. For image
    // left, the text's 21 comes off the limit of 61 first, leaving 40 for an 80-wide image, again
    // a half.
    const Row rows[] = {
        // The text (not the image) decides whether the width limit shrinks an image above.
        {"image above, short text", kGUIImageAbove, "ab", Vector2f(200, 50), Vector2f(100, 0), Vector2f(200, 60)},
        {"image above, long text", kGUIImageAbove, "abcdefghijklmnopq", Vector2f(200, 50), Vector2f(100, 0), Vector2f(119, 35)},
        {"image left, height limit", kGUIImageLeft, "abc", Vector2f(80, 80), Vector2f(0, 40), Vector2f(40 + 21, 40)},
        {"image left, width limit", kGUIImageLeft, "abc", Vector2f(80, 80), Vector2f(61, 0), Vector2f(61, 40)},
        {"image only is never fitted", kGUIImageOnly, "abc", Vector2f(80, 80), Vector2f(10, 10), Vector2f(80, 80)},
    };
    for (const Row& row : rows)
    {
        style.m_ImagePosition = row.imagePosition;
        const InstanceID image = Image(static_cast<int32_t>(row.image.x), static_cast<int32_t>(row.image.y));
        const Vector2f size = CalcGUIStyleSizeWithConstraints(style, Content(row.text, image), row.constraints);
        EXPECT_FLOAT_EQ(size.x, row.expected.x) << row.what;
        EXPECT_FLOAT_EQ(size.y, row.expected.y) << row.what;
    }
}

// Nine significant digits are enough to bring any float32 back exactly, so the model works on the
// same inputs as the engine.
std::string Float(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

// The engine's answers are gathered first and the whole input goes to the model in one run per
// mode. The second mode has to disagree somewhere, which shows that the cases can tell the two
// rules apart.
TEST(GUIStyleFitting, MatchesTheModelOverSeededSizesAndConstraintsAndAWrongModelDoesNot)
{
    // A fixed seed makes a failing case repeatable. Both sides get the values actually drawn, so
    // the comparison does not depend on how the library's distribution produces them.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> size(1.0f, 240.0f);
    std::string input;
    std::vector<Vector2f> engine;
    for (int i = 0; i < 800; ++i)
    {
        const int32_t position = static_cast<int32_t>(random() % 5);
        // About one case in six has no image, and below about a third of the texts have no height
        // and a third of each limit is 0, so the absent and unlimited cases occur alongside the
        // ordinary ones.
        const Vector2f image = random() % 6 == 0 ? Vector2f(0.0f, 0.0f) : Vector2f(std::floor(size(random)), std::floor(size(random)));
        const Vector2f text(std::floor(size(random) * 0.7f), random() % 3 == 0 ? 0.0f : 10.0f * static_cast<float>(1 + random() % 3));
        const Vector2f limit(random() % 3 == 0 ? 0.0f : size(random), random() % 3 == 0 ? 0.0f : size(random));
        engine.push_back(FitGUIStyleContentToConstraints(position, image, text, limit));
        // One line per case, in the order the engine's results are stored; the answers are matched
        // to them by position alone.
        input += "fit " + std::to_string(position) + " " + Float(image.x) + " " + Float(image.y) + " " + Float(text.x) + " " +
                 Float(text.y) + " " + Float(limit.x) + " " + Float(limit.y) + "\n";
    }
    const std::string script = std::string(MORIX_IMGUI_FIXTURES) + "/GUIMeasureReference.py";
    for (const char* mode : {"plain", "swap"})
    {
        std::istringstream model(test::RunPythonFixture(script, {mode}, input));
        int mismatches = 0;
        for (const Vector2f& fitted : engine)
        {
            // If the model's output ends early these stay zero, which counts as a mismatch for any
            // fitted size that is not zero.
            double w = 0.0, h = 0.0;
            model >> w >> h;
            // The comparison is exact after narrowing to float32, so the engine and the model must
            // agree to the last bit.
            if (fitted.x != static_cast<float>(w) || fitted.y != static_cast<float>(h))
                ++mismatches;
        }
        if (std::string(mode) == "plain")
        {
            EXPECT_EQ(mismatches, 0);
        }
        else
        {
            EXPECT_GT(mismatches, 0) << "the wrong model agrees: the cases do not reach the image-above width test";
        }
    }
}

TEST_F(GUIStyleMeasuringTest, HeightAndMinMaxWidthMeasureWrappedText)
{
    style.m_ImagePosition = kGUITextOnly;
    style.m_WordWrap = true;
    const GUIContent long_ = Content("abcdefghijklmnopqrst");
    // Wrapped at the rect's width minus the padding: 75 - 5 = 70 holds 10 characters a line.
    EXPECT_FLOAT_EQ(CalcGUIStyleHeight(style, long_, 75.0f), 20.0f + 9.0f);
    // Negative starting values cannot pass for measured widths, so an output that was never
    // written fails the checks.
    float minWidth = -1.0f, maxWidth = -1.0f;
    CalcGUIStyleMinMaxWidth(style, long_, minWidth, maxWidth);
    // The maximum is the width on a single line, 20 * 7 = 140 plus padding, even though wrapping
    // is on. The minimum may be smaller only while wrapping is allowed; without it the two are
    // equal.
    EXPECT_FLOAT_EQ(maxWidth, 140.0f + 5.0f);
    EXPECT_FLOAT_EQ(minWidth, 32.0f + 5.0f);
    style.m_WordWrap = false;
    CalcGUIStyleMinMaxWidth(style, long_, minWidth, maxWidth);
    EXPECT_FLOAT_EQ(minWidth, maxWidth);
    // Its own entry: white, not wrapped.
    EXPECT_EQ(s_Lookups.back().color, 0xFFFFFFFFu);
    EXPECT_EQ(s_Lookups.back().wrapWidth, 0.0f);

    style.m_ImagePosition = kGUIImageLeft;
    const InstanceID image = Image(12, 12);
    CalcGUIStyleMinMaxWidth(style, Content("abc", image), minWidth, maxWidth);
    EXPECT_FLOAT_EQ(maxWidth, 21.0f + 12.0f + 5.0f);
    style.m_ImagePosition = kGUIImageOnly;
    CalcGUIStyleMinMaxWidth(style, Content("abc", image), minWidth, maxWidth);
    EXPECT_FLOAT_EQ(maxWidth, 12.0f + 5.0f);

    // A fixed width sets both outputs as it stands, with neither content nor padding added.
    style.m_FixedWidth = 44.0f;
    CalcGUIStyleMinMaxWidth(style, long_, minWidth, maxWidth);
    EXPECT_FLOAT_EQ(minWidth, 44.0f);
    EXPECT_FLOAT_EQ(maxWidth, 44.0f);
}

TEST_F(GUIStyleMeasuringTest, TheLookupKeyHoldsTheStyleSettingsAndTheWrapRules)
{
    GUIState& gui = GetCurrentGUIState();
    style.m_States[kGUIStyleNormal].m_TextColor = ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f);
    style.m_Alignment = 5;
    style.m_FontSize = 14;
    style.m_FontStyle = 2;
    style.m_ImagePosition = kGUIImageLeft;
    const Vector2f measured = CalcGUIStyleSize(style, Content("abc"));
    ASSERT_EQ(s_Lookups.size(), 1u);
    // The reference stays valid through the later lookups because the deque only grows at its end.
    const FixedLookup& first = s_Lookups.front();
    EXPECT_EQ(first.anchor, 5);
    EXPECT_EQ(first.alignment, 3);
    EXPECT_TRUE(first.pixelCorrect);
    // The fixed generator ignores tab size and line spacing when matching, so a wrong value would
    // not show up as an extra entry and has to be checked here.
    EXPECT_EQ(first.tabSize, 16.0f);
    EXPECT_EQ(first.lineSpacing, 1.0f);
    EXPECT_EQ(first.scale, gui.clipState.GetScale() * gui.pixelsPerPoint);
    EXPECT_EQ(first.fontSize, 14);
    EXPECT_EQ(first.fontStyle, 2);
    EXPECT_EQ(first.color, PackGUIColor(ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f)));
    EXPECT_EQ(measured.x, 21.0f + 5.0f);
    // A draw's lookup with the normal colour and no wrapping finds the measured entry.
    const TextMeshGeneratorResult* drawn = GetGUIStyleTextGenerator(style, Rectf(10, 10, 200, 40), Content("abc"));
    // Comparing addresses proves that the draw reused the measured layout. An extra entry would
    // mean that measuring and drawing ask for different keys.
    EXPECT_EQ(drawn, &s_Lookups.front().result);
    EXPECT_EQ(s_Lookups.size(), 1u);

    style.m_WordWrap = true;
    // Wrapping at the padded width, minus the fitted image of an image-left style: the image
    // 40 x 40 fits the padded 95 x 31 at 31 / 40, so 31 units go.
    GetGUIStyleTextGenerator(style, Rectf(0, 0, 100, 40), Content("abc"));
    EXPECT_EQ(s_Lookups.back().wrapWidth, 95.0f);
    GetGUIStyleTextGenerator(style, Rectf(0, 0, 100, 40), Content("abc", Image(40, 40)));
    // The image's share leaves 64 units for text, which is nine whole characters a line in the
    // fixed layout.
    EXPECT_EQ(s_Lookups.back().wrapWidth, 95.0f - 31.0f);
    style.m_ImagePosition = kGUIImageOnly;
    EXPECT_EQ(GetGUIStyleTextGenerator(style, Rectf(0, 0, 100, 40), Content("abc")), nullptr);
}

TEST_F(GUIStyleMeasuringTest, WithoutTheTextServiceTextsMeasureNothingAndOutputsStay)
{
    // TearDown puts back the service saved in SetUp, so removing it here affects this test only.
    SetTextRenderingInterface(nullptr);
    style.m_ImagePosition = kGUIImageLeft;
    const Vector2f size = CalcGUIStyleSize(style, Content("abcdef", Image(8, 6)));
    EXPECT_FLOAT_EQ(size.x, 8.0f + 5.0f);
    EXPECT_FLOAT_EQ(size.y, 6.0f + 9.0f);
    // With no service the call returns without writing, so callers have to initialise both values
    // themselves; the distinct numbers show that neither was touched or swapped.
    float minWidth = -3.0f, maxWidth = -4.0f;
    CalcGUIStyleMinMaxWidth(style, Content("abcdef"), minWidth, maxWidth);
    EXPECT_EQ(minWidth, -3.0f);
    EXPECT_EQ(maxWidth, -4.0f);
    UTF16String text;
    text.AssignUTF8("abcdef");
    EXPECT_EQ(GetGUIStyleNumCharactersThatFitWithinWidth(style, text, 40.0f), 0);
    EXPECT_EQ(s_Calls, 0);
}

TEST_F(GUIStyleMeasuringTest, CharactersThatFitGetTheWidthLessThePadding)
{
    UTF16String text;
    text.AssignUTF8("abcdefghij");
    // The padding of 2 + 3 is taken from 40 before the service is asked, and 35 / 7 gives 5
    // characters.
    EXPECT_EQ(GetGUIStyleNumCharactersThatFitWithinWidth(style, text, 40.0f), 5);
    EXPECT_EQ(s_FitWidth, 35.0f);
}

TEST(GUITextOrigin, EachAnchorStartsTheTextWhereItsRowAndColumnSay)
{
    // Text rect (10, 20, 60, 30) holding a laid-out text 12 high.
    const Rectf t(10, 20, 60, 30);
    // Anchors run row by row, three columns each. Anchor 4 is the centre: x = 10 + 60 / 2 and y =
    // 20 + (30 - 12) / 2 = 29. Only y takes the text's size into account; x is the left edge,
    // middle or right edge of the rect.
    const Vector2f expected[] = {{10, 20}, {40, 20}, {70, 20}, {10, 29}, {40, 29}, {70, 29}, {10, 38}, {40, 38}, {70, 38}};
    for (int32_t anchor = 0; anchor < 9; ++anchor)
    {
        const Vector2f origin = GetGUITextOrigin(anchor, t, 12.0f);
        EXPECT_FLOAT_EQ(origin.x, expected[anchor].x) << anchor;
        EXPECT_FLOAT_EQ(origin.y, expected[anchor].y) << anchor;
    }
    // An anchor outside 0 to 8 yields (0, 0), not the corner of the text rect.
    for (int32_t stray : {-1, 9, 1000})
    {
        const Vector2f origin = GetGUITextOrigin(stray, t, 12.0f);
        EXPECT_EQ(origin.x, 0.0f) << stray;
        EXPECT_EQ(origin.y, 0.0f) << stray;
    }
}

// A drawn text is laid out with the state's text colour under the GUI's colours, its alpha
// halved with the GUI disabled; image-only styles lay out no text.
TEST_F(GUIStyleMeasuringTest, DrawingLaysTheTextOutInTheDrawnStatesColour)
{
    GUIState& gui = GetCurrentGUIState();
    style.m_ImagePosition = kGUITextOnly;
    style.m_States[kGUIStyleNormal].m_TextColor = ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
    // Multiplied into the opaque red text colour, this leaves red at 1 and blue at 0 and halves
    // alpha to 0.5.
    gui.contentColor = ColorRGBA(1.0f, 1.0f, 0.5f, 0.5f);
    const GUIContent content = Content("abc");
    DrawGUIStyle(gui, &style, Rectf(0, 0, 100, 30), content, false, false, false, false);
    ASSERT_EQ(s_Lookups.size(), 1u);
    EXPECT_EQ(s_Lookups.back().color, PackGUIColor(ColorRGBA(1.0f, 0.0f, 0.0f, 0.5f)));
    gui.enabled = 0;
    DrawGUIStyle(gui, &style, Rectf(0, 0, 100, 30), content, false, false, false, false);
    // Disabling the GUI halves alpha again, to 0.25. Colour is part of the lookup key, so the same
    // text needs a second entry.
    ASSERT_EQ(s_Lookups.size(), 2u);
    EXPECT_EQ(s_Lookups.back().color, PackGUIColor(ColorRGBA(1.0f, 0.0f, 0.0f, 0.25f)));
    gui.enabled = 1;
    style.m_ImagePosition = kGUIImageOnly;
    DrawGUIStyle(gui, &style, Rectf(0, 0, 100, 30), content, false, false, false, false);
    EXPECT_EQ(s_Lookups.size(), 2u);
    // The GUI state outlives the test, so the tint is taken off again for whatever runs next.
    gui.contentColor = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
}

// Caret, selection and composition geometry from the fixed layout: line height 10 like the
// fixed layout's lines, no padding, wrapping at 70 units (ten characters a line) where asked.
class GUITextCursorTest : public GUIStyleMeasuringTest
{
protected:
    void SetUp() override
    {
        // The base has to run first: it creates the font and sets the padding and image position
        // that the next lines override.
        GUIStyleMeasuringTest::SetUp();
        font->m_LineSpacing = kLine;
        style.m_Offsets[kGUIStylePadding] = RectOffset{};
        style.m_ImagePosition = kGUITextOnly;
    }
    std::vector<Rectf> Selection(const Rectf& rect, const char* text, int32_t first, int32_t last)
    {
        // A selection needs at most three pieces: the rest of its first line, one band for the
        // full lines between, and the start of its last line.
        Rectf pieces[3];
        const int32_t count = GetGUITextSelectionRects(style, rect, Content(text), first, last, pieces);
        return std::vector<Rectf>(pieces, pieces + count);
    }
    std::vector<Rectf> Composition(const Rectf& rect, const char* text, int32_t first, int32_t last)
    {
        // A composition has a piece for each line it touches, so its count has no fixed limit and
        // the results go into a growing array.
        dynamic_array<Rectf> pieces(kMemTempAlloc);
        GetGUICompositionRects(style, rect, Content(text), first, last, pieces);
        return std::vector<Rectf>(pieces.begin(), pieces.end());
    }
};

void ExpectRects(const std::vector<Rectf>& actual, const std::vector<Rectf>& expected, const char* what)
{
    // Stops this helper before the loop can index past the shorter list; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << what << " piece " << i;
        EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << what << " piece " << i;
        EXPECT_FLOAT_EQ(actual[i].width, expected[i].width) << what << " piece " << i;
        EXPECT_FLOAT_EQ(actual[i].height, expected[i].height) << what << " piece " << i;
    }
}

TEST_F(GUITextCursorTest, ACaretAtTheEndOfAFullElementStaysInsideItAndScriptIndicesAreClamped)
{
    // Four characters fill the 28 units exactly, so a one-unit caret at x = 28 would lie outside.
    // It is pulled back to 27, while the 40-wide rect further down leaves it at 28.
    const Rectf full(0, 0, 28, 10);
    ExpectRects(Selection(full, "abcd", 4, 4), {Rectf(27, 0, 1, 10)}, "at the end");
    // Past the end counts as the end, so the caret still moves in.
    ExpectRects(Selection(full, "abcd", 99, 99), {Rectf(27, 0, 1, 10)}, "past the end");
    ExpectRects(Selection(full, "abcd", -5, -5), {Rectf(0, 0, 1, 10)}, "before the start");
    ExpectRects(Selection(Rectf(0, 0, 40, 10), "abcd", 4, 4), {Rectf(28, 0, 1, 10)}, "room to spare");
}

TEST_F(GUITextCursorTest, SelectionsCoverOneToThreeRectsWhicheverWayTheyRun)
{
    const Rectf line(0, 0, 200, 20);
    // The width is the distance between the two carets plus one unit: 5 * 7 - 2 * 7 + 1 = 22. The
    // order of the indices makes no difference.
    ExpectRects(Selection(line, "abcdefghij", 2, 5), {Rectf(14, 0, 22, 10)}, "2 to 5");
    ExpectRects(Selection(line, "abcdefghij", 5, 2), {Rectf(14, 0, 22, 10)}, "5 to 2");
    style.m_WordWrap = true;
    const Rectf wrapped(0, 0, 70, 40);
    const char* text = "abcdefghijklmnopqrstuvwxy";
    // Ending at the start of the third line: no piece on that line.
    ExpectRects(Selection(wrapped, text, 3, 20), {Rectf(21, 0, 49, 10), Rectf(0, 10, 70, 10)}, "to a line start");
    // Index 22 is column 2 of the third line, so the last piece is 2 * 7 + 1 = 15 wide. The first
    // runs from column 3 to the rect's right edge, 70 - 21 = 49.
    ExpectRects(Selection(wrapped, text, 22, 3), {Rectf(21, 0, 49, 10), Rectf(0, 10, 70, 10), Rectf(0, 20, 15, 10)}, "into a line");
    // A font without metrics: no middle band.
    font->m_LineSpacing = 0.0f;
    // The piece heights come from the font's metrics and drop to 0, while the last piece still
    // sits at y = 20 because caret positions come from the text service.
    ExpectRects(Selection(wrapped, text, 3, 22), {Rectf(21, 0, 49, 0), Rectf(0, 20, 15, 0)}, "no line height");
}

TEST_F(GUITextCursorTest, TheCompositionUnderlineHasOnePiecePerLine)
{
    // Thickness max(0.3, 1) = 1 at 0.95 * 10 - 1 = 8.5 below each line's top.
    ExpectRects(Composition(Rectf(0, 0, 200, 20), "abcdef", 3, 3), {Rectf(21, 8.5f, 1, 1)}, "an empty composition");
    style.m_WordWrap = true;
    const char* text = "abcdefghijklmnopqrstuvwxy";
    // Underlines on lines that continue run one unit past the rect's right edge: 70 - 21 + 1 = 50,
    // then 71. The last is 2 * 7 + 1 = 15 wide, and each lies 10 below the one before.
    ExpectRects(Composition(Rectf(0, 0, 70, 40), text, 3, 22), {Rectf(21, 8.5f, 50, 1), Rectf(0, 18.5f, 71, 1), Rectf(0, 28.5f, 15, 1)},
                "three lines");
    // Line height 0 never advances: the last piece alone, no endless loop.
    font->m_LineSpacing = 0.0f;
    // The single piece starts at the first caret, x = 21, and ends at 15, where the last line's
    // piece would end, hence the width of -6. Its y is 0.95 * 0 - 1 = -1.
    ExpectRects(Composition(Rectf(0, 0, 70, 40), text, 3, 22), {Rectf(21, -1, -6, 1)}, "no line height");
}

TEST_F(GUITextCursorTest, PositionsAndIndicesShiftByBothOffsets)
{
    style.m_ContentOffset = Vector2f(5, 1);
    style.m_ClipOffset = Vector2f(2, 3);
    const Rectf rect(10, 20, 200, 20);
    const Vector2f p = GetGUIStyleCursorPixelPosition(style, rect, Content("abcdef"), 2);
    // Column 2 is 14 units in, and the content and clip offsets add 5 + 2 across and 1 + 3 down.
    EXPECT_FLOAT_EQ(p.x, 10 + 14 + 7);
    EXPECT_FLOAT_EQ(p.y, 20 + 4);
    // The index lookup has to take the same two offsets off again, or the shifted point would land
    // on a later character.
    EXPECT_EQ(GetGUIStyleCursorStringIndex(style, rect, Content("abcdef"), p), 2);
    // The drawn caret leaves the clip offset out.
    ExpectRects(Selection(rect, "abcdef", 2, 2), {Rectf(10 + 14 + 5, 20 + 1, 1, 10)}, "caret");
    // Without a service the position is (0, 0), not the rect's corner, and the index is 0, so
    // neither result can be told apart from a real answer at the origin.
    SetTextRenderingInterface(nullptr);
    const Vector2f none = GetGUIStyleCursorPixelPosition(style, rect, Content("abcdef"), 2);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(GetGUIStyleCursorStringIndex(style, rect, Content("abcdef"), p), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
