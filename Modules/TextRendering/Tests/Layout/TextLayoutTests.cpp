// The text layout over the static fixture font of TextFixtureFont.h, its metrics written by hand (size 10,
// ascent 8, descent -2, line spacing 12, letters 5 wide, "W" 30 wide, a kerning pair A-V of -1),
// so every expected position is worked out from the layout rules with these numbers: the empty
// text, line ends, alignments by advance and by geometry, wrapping, tab stops, height limits,
// image quads, kerning across a space, pixel snapping, surrogate pairs and the length cap.
#include "Modules/TextRendering/Layout/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/TextRendering/Tests/Support/TextFixtureFont.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::FixtureFont;
using test::kAscent;
using test::kDescent;
using test::kLeading;
using test::kLineSpacing;

std::vector<uint16_t> Units(const std::string& text) { return std::vector<uint16_t>(text.begin(), text.end()); }

// One run of the layout over the text with an output sized for it.
struct LayoutRun
{
    LayoutRun(FontRecord& font, const std::vector<uint16_t>& units, const TextLayoutSettings& settings) : vertices(4 * units.size() + 4)
    {
        text.Borrow(units.data(), static_cast<int32_t>(units.size()));
        layout = std::make_unique<TextLayout>(text, font, settings, vertices.data(), vertices.size());
        layout->Prepare();
        fitted = layout->Layout(&errors);
    }
    const Vector3f& Vertex(size_t k, int corner) const { return vertices[4 * k + static_cast<size_t>(corner)].position; }
    const Vector2f& Cursor(size_t k) const { return layout->GetCursorPositions()[k]; }

    UTF16String text;
    std::vector<UIVertex> vertices;
    std::unique_ptr<TextLayout> layout;
    int32_t errors = 0;
    bool fitted = false;
};

TextLayoutSettings Defaults()
{
    TextLayoutSettings settings;
    settings.extents = Vector2f(0.0f, FLT_MAX);
    return settings;
}

TEST(TextLayout, TheEmptyTextIsOneEndSlotOnTheFirstLine)
{
    FixtureFont font;
    LayoutRun run(font.Record(), {}, Defaults());
    EXPECT_TRUE(run.fitted);
    ASSERT_EQ(run.layout->GetCursorPositions().size(), 1u);
    EXPECT_EQ(run.Cursor(0), Vector2f(0.0f, 0.0f));
    for (int corner = 0; corner < 4; ++corner)
        EXPECT_EQ(run.Vertex(0, corner), Vector3f(0.0f, kAscent, 0.0f));
    ASSERT_EQ(run.layout->GetLines().size(), 1u);
    EXPECT_EQ(run.layout->GetLines()[0].firstCharacter, 0);
    EXPECT_EQ(run.layout->GetLines()[0].top, 0.0f);
    EXPECT_EQ(run.layout->GetLines()[0].leading, kLeading);
    EXPECT_EQ(run.layout->GetLines()[0].height, 12);
    EXPECT_EQ(run.layout->GetVertexCount(), 4u);
}

TEST(TextLayout, GlyphQuadsStandOnTheBaselineWithTheirColourUvAndIndices)
{
    FixtureFont font;
    TextLayoutSettings settings = Defaults();
    settings.color = ColorRGBA32(10, 20, 30, 40);
    LayoutRun run(font.Record(), Units("ab"), settings);
    // "a" at pen 0: left 1, right 4, top -7, bottom 2, moved down by the ascent.
    EXPECT_EQ(run.Vertex(0, 0), Vector3f(1.0f, -7.0f + kAscent, 0.0f));
    EXPECT_EQ(run.Vertex(0, 1), Vector3f(4.0f, -7.0f + kAscent, 0.0f));
    EXPECT_EQ(run.Vertex(0, 2), Vector3f(4.0f, 2.0f + kAscent, 0.0f));
    EXPECT_EQ(run.Vertex(0, 3), Vector3f(1.0f, 2.0f + kAscent, 0.0f));
    EXPECT_EQ(run.Vertex(1, 0).x, 6.0f);
    EXPECT_EQ(run.vertices[0].color, settings.color);
    EXPECT_EQ(run.vertices[0].uv0, Vector2f(0.25f, 0.25f));
    EXPECT_EQ(run.vertices[1].uv0, Vector2f(0.375f, 0.25f));
    EXPECT_EQ(run.vertices[2].uv0, Vector2f(0.375f, 0.5f));
    EXPECT_EQ(run.vertices[3].uv0, Vector2f(0.25f, 0.5f));
    const dynamic_array<uint16_t>& indices = run.layout->GetIndices(0);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}));
    EXPECT_EQ(run.layout->GetAdvances()[1], 5.0f);
    EXPECT_EQ(run.Cursor(1), Vector2f(5.0f, 0.0f));
    const Rectf bounds = run.layout->ComputeBounds();
    EXPECT_EQ(bounds, Rectf(0.0f, 0.0f, 10.0f, kAscent - kDescent));
}

TEST(TextLayout, LineEndsStartLinesAtZeroOneLineSpacingApart)
{
    FixtureFont font;
    LayoutRun run(font.Record(), Units("ab\ncd"), Defaults());
    ASSERT_EQ(run.layout->GetLines().size(), 2u);
    EXPECT_EQ(run.layout->GetLines()[0].firstCharacter, 0);
    EXPECT_EQ(run.layout->GetLines()[1].firstCharacter, 3);
    // The second line's offset: ascent less the first line's descent plus the leading.
    const float second = kAscent + (kAscent - kDescent + kLeading);
    EXPECT_EQ(run.layout->GetLines()[1].top, second - kAscent);
    EXPECT_EQ(run.Cursor(3), Vector2f(0.0f, second - kAscent));
    EXPECT_EQ(run.layout->GetCursorPositions().size(), 6u);
}

TEST(TextLayout, RightAlignedLinesEndAtZeroByAdvanceOrByGeometry)
{
    FixtureFont font;
    TextLayoutSettings settings = Defaults();
    settings.alignment = 2;
    LayoutRun byAdvance(font.Record(), Units("ab"), settings);
    EXPECT_EQ(byAdvance.Cursor(1).x + byAdvance.layout->GetAdvances()[1], 0.0f);
    EXPECT_EQ(byAdvance.layout->ComputeBounds().x, -10.0f);
    EXPECT_EQ(byAdvance.layout->ComputeBounds().width, 10.0f);
    settings.alignByGeometry = true;
    LayoutRun byGeometry(font.Record(), Units("ab"), settings);
    EXPECT_EQ(byGeometry.Vertex(1, 1).x, 0.0f);
    EXPECT_EQ(byGeometry.Vertex(0, 0).x, -8.0f);
}

TEST(TextLayout, WrappedWordsStartTheNextLineAndACentredLineLeavesItsSpaceOut)
{
    FixtureFont font;
    TextLayoutSettings settings = Defaults();
    settings.extents = Vector2f(40.0f, FLT_MAX);
    settings.alignment = 1;
    LayoutRun run(font.Record(), Units("abcde fghij"), settings);
    EXPECT_TRUE(run.fitted);
    ASSERT_EQ(run.layout->GetLines().size(), 2u);
    EXPECT_EQ(run.layout->GetLines()[1].firstCharacter, 6);
    // The first word alone is centred: 25 wide from -12.5.
    EXPECT_EQ(run.Cursor(0).x, -12.5f);
    // The second line, centred too, starts its word at -12.5 on the next line.
    EXPECT_EQ(run.Cursor(6).x, -12.5f);
    EXPECT_GT(run.Cursor(6).y, run.Cursor(0).y);
}

TEST(TextLayout, ALongWordBreaksBeforeTheCrossingCharacterAndClearsFitted)
{
    FixtureFont font;
    TextLayoutSettings settings = Defaults();
    settings.extents = Vector2f(12.0f, FLT_MAX);
    LayoutRun run(font.Record(), Units("abcd"), settings);
    EXPECT_FALSE(run.fitted);
    ASSERT_EQ(run.layout->GetLines().size(), 2u);
    EXPECT_EQ(run.layout->GetLines()[1].firstCharacter, 2);
    EXPECT_EQ(run.Cursor(2).x, 0.0f);
    // A glyph wider than the limit at a line's start finishes an empty line first.
    LayoutRun wide(font.Record(), Units("W"), settings);
    EXPECT_FALSE(wide.fitted);
    ASSERT_EQ(wide.layout->GetLines().size(), 2u);
    EXPECT_EQ(wide.layout->GetLines()[0].firstCharacter, 0);
    EXPECT_EQ(wide.layout->GetLines()[1].firstCharacter, 0);
    EXPECT_EQ(wide.Cursor(0).x, 0.0f);
}

TEST(TextLayout, TabsStopAtMultiplesOfTabSizeSpacesAndWrapPastTheLimit)
{
    FixtureFont font;
    TextLayoutSettings settings = Defaults();
    settings.tabSize = 4;
    LayoutRun run(font.Record(), Units("\t\ta\t"), settings);
    EXPECT_EQ(run.Cursor(1).x, 20.0f);
    EXPECT_EQ(run.Cursor(2).x, 40.0f);
    EXPECT_EQ(run.Cursor(3).x, 45.0f);
    EXPECT_EQ(run.Cursor(4).x, 60.0f);
    EXPECT_EQ(run.layout->GetAdvances()[3], 15.0f);
    settings.extents = Vector2f(50.0f, FLT_MAX);
    LayoutRun wrapped(font.Record(), Units("\t\ta\tb"), settings);
    ASSERT_EQ(wrapped.layout->GetLines().size(), 2u);
    // The word before the crossing tab goes to the next line with it.
    EXPECT_EQ(wrapped.layout->GetLines()[1].firstCharacter, 2);
    EXPECT_EQ(wrapped.Cursor(2).x, 0.0f);
    EXPECT_EQ(wrapped.Cursor(3).x, 5.0f);
    // Tab size 0: a tab advances as a space does.
    settings = Defaults();
    settings.tabSize = 0;
    LayoutRun zero(font.Record(), Units("\ta"), settings);
    EXPECT_EQ(zero.Cursor(1).x, 5.0f);
}

TEST(TextLayout, AHeightLimitDropsLinesUnlessOutOfBoundsLinesAreKept)
{
    FixtureFont font;
    TextLayoutSettings settings = Defaults();
    settings.extents = Vector2f(0.0f, 9.0f);
    LayoutRun cut(font.Record(), Units("ab"), settings);
    EXPECT_FALSE(cut.fitted);
    EXPECT_TRUE(cut.layout->GetLines().empty());
    EXPECT_EQ(cut.layout->GetVertexCount(), 0u);
    EXPECT_TRUE(cut.layout->GetCursorPositions().empty());
    settings.generateOutOfBounds = true;
    LayoutRun kept(font.Record(), Units("ab\ncd"), settings);
    EXPECT_FALSE(kept.fitted);
    EXPECT_EQ(kept.layout->GetLines().size(), 2u);
    EXPECT_EQ(kept.layout->GetVertexCount(), 24u);
    // A limit under the second line keeps the first.
    settings.generateOutOfBounds = false;
    settings.extents = Vector2f(0.0f, 15.0f);
    LayoutRun first(font.Record(), Units("ab\ncd"), settings);
    EXPECT_FALSE(first.fitted);
    EXPECT_EQ(first.layout->GetLines().size(), 1u);
    EXPECT_EQ(first.layout->GetVertexCount(), 12u);
    EXPECT_EQ(first.layout->GetCursorPositions().size(), 3u);
}

TEST(TextLayout, AQuadTagStandsOnTheLineInItsBracketsSlot)
{
    FixtureFont font;
    TextLayoutSettings settings = Defaults();
    settings.richText = true;
    const std::string text = "a<quad size=20 width=2 height=1>b";
    LayoutRun run(font.Record(), Units(text), settings);
    // Size tags outside the font's own size find no glyphs in a static font: sizes stay as set.
    const size_t quad = 1;
    EXPECT_EQ(run.layout->GetAdvances()[quad], 40.0f);
    EXPECT_EQ(run.layout->GetSizes()[quad], 20.0f);
    const float baseline = run.Vertex(quad, 3).y;
    EXPECT_EQ(run.Vertex(quad, 0), Vector3f(5.0f, baseline - 20.0f, 0.0f));
    EXPECT_EQ(run.Vertex(quad, 2), Vector3f(45.0f, baseline, 0.0f));
    EXPECT_EQ(run.vertices[4 * quad + 1].uv0, Vector2f(2.0f, 1.0f));
    // The rest of the tag is empty slots at the pen after the quad.
    for (size_t k = 2; k < text.size() - 1; ++k)
    {
        EXPECT_EQ(run.layout->GetAdvances()[k], 0.0f) << k;
        EXPECT_EQ(run.Vertex(k, 0), run.Vertex(k, 2)) << k;
    }
    EXPECT_EQ(run.Cursor(text.size() - 1).x, 45.0f);
    EXPECT_EQ(run.layout->GetIndices(0).size(), 18u);
    // A material above 7 warns and becomes 0.
    test::LogCapture log;
    LayoutRun material(font.Record(), Units("<material=9>x</material>"), settings);
    EXPECT_TRUE(log.Contains("Only 8 materials are allowed per TextMesh."));
    EXPECT_EQ(material.layout->GetMaterialCount(), 1);
    LayoutRun second(font.Record(), Units("<material=1>x</material>y"), settings);
    EXPECT_EQ(second.layout->GetMaterialCount(), 2);
    EXPECT_EQ(second.layout->GetIndices(1).size(), 6u);
    EXPECT_EQ(second.layout->GetIndices(0).size(), 6u);
}

TEST(TextLayout, KerningAppliesAcrossASpace)
{
    FixtureFont font;
    LayoutRun adjacent(font.Record(), Units("AV"), Defaults());
    EXPECT_EQ(adjacent.Vertex(1, 0).x, 5.0f - 1.0f + 1.0f);
    LayoutRun spaced(font.Record(), Units("A V"), Defaults());
    EXPECT_EQ(spaced.Vertex(2, 0).x, 10.0f - 1.0f + 1.0f);
    LayoutRun other(font.Record(), Units("VA"), Defaults());
    EXPECT_EQ(other.Vertex(1, 0).x, 6.0f);
}

// A character met again under another size is looked up afresh: the static font has no glyph at
// 20, so the tagged "a" has no advance and says its size was dropped, while the untagged ones keep
// theirs, in either order.
TEST(TextLayout, TheSameCharacterAtAnotherSizeIsItsOwnGlyph)
{
    FixtureFont font;
    TextLayoutSettings settings = Defaults();
    settings.richText = true;
    struct Case
    {
        const char* text;
        std::vector<size_t> plain;
        size_t tagged;
    };
    const Case cases[] = {{"a<size=20>a</size>a", {0, 18}, 10}, {"<size=20>a</size>a", {17}, 9}};
    for (const Case& c : cases)
    {
        LayoutRun run(font.Record(), Units(c.text), settings);
        for (size_t k : c.plain)
            EXPECT_EQ(run.layout->GetAdvances()[k], 5.0f) << c.text << " at " << k;
        EXPECT_EQ(run.layout->GetAdvances()[c.tagged], 0.0f) << c.text;
        EXPECT_NE(run.errors & kFontLookupSizeDropped, 0) << c.text;
    }
    LayoutRun untagged(font.Record(), Units("aaa"), settings);
    EXPECT_EQ(untagged.errors, 0);
}

TEST(TextLayout, PixelCorrectRunsSnapToTheGrid)
{
    FixtureFont font;
    FontRecord& record = font.Record();
    record.m_Ascent = 7.3f;
    TextLayoutSettings settings = Defaults();
    settings.alignment = 1;
    settings.pixelCorrect = true;
    for (float grid : {1.0f, 2.0f})
    {
        settings.pixelsPerUnit = grid;
        LayoutRun run(record, Units("abc d"), settings);
        for (size_t i = 0; i < run.layout->GetVertexCount(); ++i)
        {
            const Vector3f& p = run.vertices[i].position;
            EXPECT_EQ(p.x * grid, std::floor(p.x * grid)) << i;
            EXPECT_EQ(p.y * grid, std::floor(p.y * grid)) << i;
        }
    }
}

TEST(TextLayout, ASurrogatePairTakesTwoSlots)
{
    FixtureFont font;
    LayoutRun run(font.Record(), {0xD83D, 0xDE00, 'a'}, Defaults());
    EXPECT_EQ(run.layout->GetCursorPositions().size(), 4u);
    EXPECT_EQ(run.Cursor(1).x, 6.0f);
    EXPECT_EQ(run.Cursor(2).x, 13.0f);
}

TEST(TextLayout, TwentyThousandCharactersLogOnceAndLayOutTheFirst16382)
{
    FixtureFont font;
    test::LogCapture log;
    LayoutRun run(font.Record(), std::vector<uint16_t>(20000, 'a'), Defaults());
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string("String too long for TextMeshGenerator. Cutting off characters.")),
              1);
    EXPECT_EQ(run.layout->GetCharacterCount(), 16382);
    EXPECT_EQ(run.layout->GetCursorPositions().size(), 16383u);
    EXPECT_EQ(run.layout->GetVertexCount(), 4u * 16383u);
    // A smaller output holds fewer characters, silently.
    std::vector<uint16_t> units(10, 'a');
    UTF16String text;
    text.Borrow(units.data(), 10);
    std::vector<UIVertex> vertices(4 * 3 + 4);
    TextLayout small(text, font.Record(), Defaults(), vertices.data(), vertices.size());
    small.Prepare();
    small.Layout(nullptr);
    EXPECT_EQ(small.GetCharacterCount(), 3);
}

TEST(TextLayout, CallbackRestrictionsComeBackAfterTheCharacterRequests)
{
    FixtureFont font;
    const ObjectCallbackRestrictions before = SetObjectCallbackRestrictions(kObjectCallbackRestrictSendMessage);
    LayoutRun run(font.Record(), Units("ab"), Defaults());
    EXPECT_EQ(GetObjectCallbackRestrictions(), kObjectCallbackRestrictSendMessage);
    SetObjectCallbackRestrictions(before);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
