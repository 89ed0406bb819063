// The text layout against an independent Python model of the layout rules
// (Tests/Fixtures/text_layout_model.py, which takes its tags from text_tags_model.py): two static
// fonts whose numbers are written by hand below and handed to the model as they are (fractional
// metrics, flipped glyphs, kerning pairs, a character without a glyph; the second with no padding
// and a live texture, so its quads widen by half a pixel, and legacy bounds), laid out over a
// table of cases and seeded ones of words, spaces, tabs, line ends, long words, surrogate pairs
// and rich-text tags under widths, height limits, alignments, snapping grids, line spacings,
// size ratios, generate out of bounds and align by geometry. Every written vertex's position,
// colour and uv, every cursor position, advance and size, the line records, the eight index
// lists, the bounds and the fitted flag must agree.
#include "Modules/TextRendering/Layout/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One character of the test font. The same table fills the engine's font and the model's input, so
// a changed number reaches both sides. Heights are negative because y is the upper edge: 6.25 with
// height -8.5 ends at -2.25.
struct Glyph
{
    uint32_t code;
    float advance;
    Rectf vert;
    Rectf uv;
    bool flipped;
};

// A static font of size 10 with fractional metrics; letters of four widths, capitals with wide
// "W" and "M", punctuation, a glyph-less space, the halves of a surrogate pair. No entry for "~"
// or the carriage return: those lay out as flat quads without advance.
std::vector<Glyph> FontGlyphs()
{
    std::vector<Glyph> glyphs;
    for (uint32_t code = 'a'; code <= 'z'; ++code)
    {
        // The code modulo 4 picks the width: "a" is 97 and gets 5, "b" 6, "c" 7, "d" 4. The
        // flipped letters are those whose code divides by 5: d, i, n, s and x.
        const float advance = 4.0f + static_cast<float>(code % 4);
        glyphs.push_back({code, advance, Rectf(0.5f, 6.25f, advance - 1.0f, -8.5f),
                          Rectf(static_cast<float>(code - 'a') / 32.0f, 0.75f, 0.03125f, -0.125f), code % 5 == 0});
    }
    for (uint32_t code = 'A'; code <= 'Z'; ++code)
    {
        // "W" and "M" are wider than some of the cases' line widths, so that even one of them
        // alone does not fit.
        const float advance = code == 'W' || code == 'M' ? 14.0f : 6.5f;
        glyphs.push_back({code, advance, Rectf(0.25f, 8.0f, advance - 0.5f, -8.0f),
                          Rectf(static_cast<float>(code - 'A') / 32.0f, 0.5f, 0.0625f, -0.25f), code == 'Q'});
    }
    for (uint32_t code = '0'; code <= '9'; ++code)
        glyphs.push_back({code, 5.0f, Rectf(0.5f, 7.5f, 4.0f, -7.5f), Rectf(0.0f, 1.0f, 0.0625f, -0.125f), false});
    // The tag characters have glyphs because tags are laid out as ordinary text when rich text is
    // off.
    for (const char code : std::string("<>=/#.,-_!"))
        glyphs.push_back({static_cast<uint32_t>(code), 3.0f, Rectf(0.75f, 5.0f, 1.5f, -3.0f), Rectf(0.5f, 0.25f, 0.015625f, -0.0625f),
                          code == '-' || code == '_'});
    // The space has an advance but an empty rectangle, so it moves the pen without covering any
    // area.
    glyphs.push_back({32, 3.5f, Rectf(0.0f, 0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 0.0f, 0.0f), false});
    // The two surrogate halves are separate entries with different advances, 6 and 7, because the
    // layout works on UTF-16 units and not on whole code points.
    glyphs.push_back({0xD83D, 6.0f, Rectf(0.0f, 9.0f, 6.0f, -10.0f), Rectf(0.75f, 0.5f, 0.0625f, -0.125f), false});
    glyphs.push_back({0xDE00, 7.0f, Rectf(0.0f, 9.0f, 7.0f, -10.0f), Rectf(0.8125f, 0.5f, 0.0625f, -0.125f), false});
    return glyphs;
}

// The entries are there for the snapping grids the cases use: a static font answers only at
// its own size and at the render scales it holds.
const float kScales[] = {1.0f, 2.0f, 1.5f};

// "AV" and "VA" have different values, so a swapped left and right shows up, and "aW" is the one
// pair that widens the gap. ModelLines writes the same table for the model.
const KerningPair kPairs[] = {{'A', 'V', -1.5f}, {'T', 'o', -0.75f}, {'V', 'A', -1.25f}, {'W', 'a', -2.0f}, {'a', 'W', 0.5f}};

// The font in the engine and its lines for the model.
class ModelFont
{
public:
    // The three arguments are what sets the two tested fonts apart: padding, whether a 64 by 32
    // texture is attached, and which bounds calculation is used.
    ModelFont(int32_t padding, bool texture, bool legacy)
    {
        Font& font = *m_Font;
        font.m_FontSize = 10;
        font.m_LineSpacing = 12.5f;
        FontRecord& record = m_Font.Record();
        record.m_Ascent = 8.25f;
        record.m_Descent = -2.5f;
        record.m_CharacterPadding = padding;
        record.m_UseLegacyBoundsCalculation = legacy;
        // This value is not written by ModelLines, so changing it would alter the engine's font
        // without telling the model.
        record.m_Tracking = 1.0f;
        // Every glyph is added once for each scale with the same numbers: 75 glyphs at three
        // scales make 225 entries that differ only in scale.
        for (const float scale : kScales)
        {
            for (const Glyph& glyph : FontGlyphs())
            {
                CharacterInfo info;
                info.index = static_cast<int32_t>(glyph.code);
                info.advance = glyph.advance;
                info.vert = glyph.vert;
                info.uv = glyph.uv;
                info.flipped = glyph.flipped;
                info.scale = scale;
                record.m_CharacterRects.push_back(info);
            }
        }
        // The lookup is rebuilt only after the last entry has been pushed, so that it covers the
        // whole list.
        record.RebuildCharacterCache();
        for (const KerningPair& pair : kPairs)
            record.m_KerningValues.push_back(pair);
        if (texture)
        {
            m_Texture = test::ProduceForTest<Texture2D>();
            m_Texture->Reset();
            // An EXPECT and not an ASSERT, since gtest's fatal assertions return from the function
            // and cannot be used in a constructor.
            EXPECT_TRUE(m_Texture->InitTexture(64, 32, kTexFormatAlpha8, kTexture2DCreateNone, 1, 1, 0));
            // The font refers to its texture by instance ID, so ownership stays with this class,
            // which deletes the texture in its destructor.
            font.m_Texture = m_Texture->GetInstanceID();
        }
    }
    ~ModelFont()
    {
        if (m_Texture != nullptr)
            Object::Delete(m_Texture);
    }
    ModelFont(const ModelFont&) = delete;
    ModelFont& operator=(const ModelFont&) = delete;

    FontRecord& Record() const { return m_Font.Record(); }
    std::string ModelLines() const
    {
        const FontRecord& record = m_Font.Record();
        std::ostringstream out;
        // Nine significant digits are enough to bring any float back exactly, so the text form
        // loses nothing on its way to the model.
        out.precision(9);
        // Size, line spacing, ascent and descent are repeated here as literals, and so is the
        // texture's size below. They must be changed together with the constructor's values. "0 0"
        // stands for no texture.
        out << "font 10 12.5 8.25 -2.5 " << record.m_CharacterPadding << " " << (record.m_UseLegacyBoundsCalculation ? 1 : 0) << " "
            << (m_Texture != nullptr ? "64 32" : "0 0") << "\n";
        for (const float scale : kScales)
        {
            // The lines come from the table and not from the font's record, so the model's input
            // does not depend on how the engine stores its characters.
            for (const Glyph& g : FontGlyphs())
            {
                out << "char " << g.code << " " << scale << " " << g.advance << " " << g.vert.x << " " << g.vert.y << " " << g.vert.width << " " << g.vert.height
                    << " " << g.uv.x << " " << g.uv.y << " " << g.uv.width << " " << g.uv.height << " " << (g.flipped ? 1 : 0) << "\n";
            }
        }
        for (const KerningPair& pair : kPairs)
            out << "kern " << pair.left << " " << pair.right << " " << pair.value << "\n";
        return out.str();
    }

private:
    test::MadeFont m_Font;
    // Null for a font without a texture; ModelLines and the destructor both go by this.
    Texture2D* m_Texture = nullptr;
};

// One text with its settings. The name is the key by which the model's result is found again, so
// it must be unique within a run and contain no spaces, because it is read back as a single word.
struct LayoutCase
{
    std::string name;
    std::vector<uint16_t> units;
    TextLayoutSettings settings;
};

std::vector<uint16_t> Units(const std::string& text)
{
    std::vector<uint16_t> units;
    // Each byte becomes one unit, which is right for ASCII only. The cast through uint8_t keeps a
    // byte above 127 from being sign-extended.
    for (const char c : text)
        units.push_back(static_cast<uint8_t>(c));
    return units;
}

// Writes a case in the form the model reads. The order of the fields is the contract with the
// script, so a new setting has to be added on both sides in the same place.
std::string CaseLines(const LayoutCase& c)
{
    const TextLayoutSettings& s = c.settings;
    std::ostringstream out;
    out.precision(9);
    out << "case " << c.name << " " << s.fontSize << " " << s.extents.x << " " << s.extents.y << " " << s.scaleFactor << " " << s.lineSpacing
        << " " << s.pixelsPerUnit << " " << s.sizeRatio << " " << (s.richText ? 1 : 0) << " " << s.style << " " << s.alignment << " "
        << s.tabSize << " " << (s.pixelCorrect ? 1 : 0) << " " << (s.generateOutOfBounds ? 1 : 0) << " " << (s.alignByGeometry ? 1 : 0)
        << " " << int(s.color.r) << " " << int(s.color.g) << " " << int(s.color.b) << " " << int(s.color.a) << "\ntext";
    // The text travels as hexadecimal units, so spaces, tabs, line ends and lone surrogates cannot
    // break the line format. An empty text leaves just the word "text".
    for (const uint16_t unit : c.units)
        out << " " << std::hex << unit << std::dec;
    out << "\n";
    return out.str();
}

// The engine's run in the model's output form. The output starts with colour 1 2 3 4 and uv
// (-7, -7), which the flat quads keep.
std::vector<std::string> EngineLines(FontRecord& font, const LayoutCase& c)
{
    UIVertex blank;
    blank.color = ColorRGBA32(1, 2, 3, 4);
    blank.uv0 = Vector2f(-7.0f, -7.0f);
    // Four vertices for each unit, tag characters included, and four for the end slot: "ab" needs
    // 12.
    std::vector<UIVertex> vertices(4 * c.units.size() + 4, blank);
    UTF16String text;
    // The string borrows the case's units, which outlive the layout because the caller holds the
    // case.
    text.Borrow(c.units.data(), static_cast<int32_t>(c.units.size()));
    TextLayout layout(text, font, c.settings, vertices.data(), vertices.size());
    layout.Prepare();
    int32_t errors = 0;
    const bool fitted = layout.Layout(&errors);
    std::vector<std::string> lines;
    std::ostringstream line;
    line.precision(9);
    // Stores the finished line and empties the stream; the precision set above stays, since str
    // only replaces the contents.
    auto take = [&]() {
        lines.push_back(line.str());
        line.str("");
    };
    line << "case " << c.name << " " << (fitted ? 1 : 0) << " " << layout.GetCharacterCount() << " " << layout.GetVertexCount() << " "
         << layout.GetMaterialCount();
    take();
    for (size_t i = 0; i < layout.GetVertexCount(); ++i)
    {
        const UIVertex& v = vertices[i];
        line << "v " << i << " " << v.position.x << " " << v.position.y << " " << v.position.z << " " << int(v.color.r) << " " << int(v.color.g)
             << " " << int(v.color.b) << " " << int(v.color.a) << " " << v.uv0.x << " " << v.uv0.y;
        take();
    }
    // Cursor positions, advances and sizes are parallel lists, so one index reads all three.
    for (size_t k = 0; k < layout.GetCursorPositions().size(); ++k)
    {
        line << "c " << k << " " << layout.GetCursorPositions()[k].x << " " << layout.GetCursorPositions()[k].y << " " << layout.GetAdvances()[k]
             << " " << layout.GetSizes()[k];
        take();
    }
    for (const TextLineInfo& info : layout.GetLines())
    {
        line << "line " << info.firstCharacter << " " << info.height << " " << info.top << " " << info.leading;
        take();
    }
    // Empty lists are written too. A quad filed under the wrong material then shows as a
    // difference in two lines, and the number of lines does not depend on the materials used.
    for (int32_t material = 0; material < kTextMaxMaterials; ++material)
    {
        line << "idx " << material;
        for (const uint16_t index : layout.GetIndices(material))
            line << " " << index;
        take();
    }
    // The bounds come last. Lines are compared by position, so the order of these blocks has to
    // stay the same as the model's.
    const Rectf bounds = layout.ComputeBounds();
    line << "bounds " << bounds.x << " " << bounds.y << " " << bounds.width << " " << bounds.height;
    take();
    return lines;
}

// Two lines agree when their words do, numbers within 1e-5 of their size.
bool SameLine(const std::string& a, const std::string& b)
{
    std::istringstream left(a);
    std::istringstream right(b);
    std::string x;
    std::string y;
    while (true)
    {
        const bool more = static_cast<bool>(left >> x);
        // One line has run out of words before the other, so they differ even if all words so far
        // agreed.
        if (more != static_cast<bool>(right >> y))
            return false;
        if (!more)
            return true;
        // Handles names and tags such as "v" or "idx", and also numbers that are spelled alike.
        if (x == y)
            continue;
        char* endX = nullptr;
        char* endY = nullptr;
        const double u = std::strtod(x.c_str(), &endX);
        const double v = std::strtod(y.c_str(), &endY);
        // Both words must be numbers from their first character to their last. Otherwise they are
        // plain words that are already known to differ.
        if (*endX != '\0' || *endY != '\0' || endX == x.c_str() || endY == y.c_str())
            return false;
        // Catches equal values with different spellings, such as "0" and "-0", before any
        // difference is taken.
        if (u == v)
            continue;
        // The slack is 1e-5 for values up to 1 and grows with size above that: around 200 it is
        // 0.002. The test is written as a negated "<=" so that a NaN against a number counts as a
        // difference.
        if (!(std::fabs(u - v) <= 1e-5 * std::fmax(1.0, std::fmax(std::fabs(u), std::fabs(v)))))
            return false;
    }
}

// The model's lines grouped by case name.
std::map<std::string, std::vector<std::string>> RunModel(const std::string& input)
{
    test::TempFolder folder;
    const std::string in = folder.Path() + "/layout_cases.txt";
    const std::string out = folder.Path() + "/layout_model.txt";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the script opens it.
    std::ofstream(in) << input;
    const test::ChildResult model = test::RunTextFixture("text_layout_model.py", {in, out});
    // A failed run does not stop here. It can leave the map without results, and the caller then
    // reports the cases that are absent.
    EXPECT_EQ(model.exitCode, 0) << model.output;
    std::map<std::string, std::vector<std::string>> cases;
    std::ifstream result(out);
    std::string line;
    std::string current;
    while (std::getline(result, line))
    {
        // A "case" line switches to a new group and is itself stored as the group's first line,
        // matching the first line EngineLines makes.
        if (line.rfind("case ", 0) == 0)
        {
            std::istringstream words(line);
            std::string word;
            // The first read drops the word "case", and the second keeps the name.
            words >> word >> current;
        }
        cases[current].push_back(line);
    }
    return cases;
}

// Cases that disagree with the model, each with its first differing lines.
std::string Disagreements(FontRecord& font, const std::string& fontLines, const std::vector<LayoutCase>& cases, int32_t& count)
{
    // All cases go into one input after the font's lines, so the script is started once for the
    // whole list.
    std::string input = fontLines;
    for (const LayoutCase& c : cases)
        input += CaseLines(c);
    const std::map<std::string, std::vector<std::string>> model = RunModel(input);
    // Also notices two cases with the same name, whose results would merge into one group.
    EXPECT_EQ(model.size(), cases.size());
    std::string report;
    count = 0;
    for (const LayoutCase& c : cases)
    {
        const std::vector<std::string> engine = EngineLines(font, c);
        const auto found = model.find(c.name);
        if (found == model.end())
        {
            ++count;
            report += "\n" + c.name + ": no model result";
            continue;
        }
        const std::vector<std::string>& expected = found->second;
        int32_t shown = 0;
        // Runs to the longer of the two lists, with "(none)" for the side that has ended, so
        // surplus lines count as differences. A case stops after three of them.
        for (size_t i = 0; i < std::max(engine.size(), expected.size()) && shown < 3; ++i)
        {
            const std::string a = i < engine.size() ? engine[i] : "(none)";
            const std::string b = i < expected.size() ? expected[i] : "(none)";
            if (SameLine(a, b))
                continue;
            // Only a case's first difference raises the count, so it is the number of failing
            // cases and not of failing lines.
            if (shown++ == 0)
                ++count;
            // Line details are written for failures up to the fourth, to keep the report readable;
            // later ones are only counted.
            if (count <= 4)
                report += "\n" + c.name + ": engine \"" + a + "\" model \"" + b + "\"";
        }
    }
    return report;
}

// The base that the cases start from: no height limit, and four different colour channels so that
// swapped ones are noticed. None of them equals a channel of the blank vertex, so a written quad
// can be told from an untouched one.
TextLayoutSettings Plain()
{
    TextLayoutSettings settings;
    settings.extents = Vector2f(0.0f, FLT_MAX);
    settings.color = ColorRGBA32(200, 150, 100, 250);
    return settings;
}

// The rows worked out by hand elsewhere, through the model: each names what it shows.
std::vector<LayoutCase> TableCases()
{
    std::vector<LayoutCase> cases;
    // Each case gets fresh base settings before its change is applied, so no setting leaks from
    // one row into the next.
    auto add = [&](const char* name, const std::string& text, auto change) {
        LayoutCase c{name, Units(text), Plain()};
        change(c.settings);
        cases.push_back(c);
    };
    const auto none = [](TextLayoutSettings&) {};
    add("empty", "", none);
    add("two_lines", "ab\ncd", none);
    add("right_by_advance", "ab", [](TextLayoutSettings& s) { s.alignment = 2; });
    add("right_by_geometry", "ab", [](TextLayoutSettings& s) {
        s.alignment = 2;
        s.alignByGeometry = true;
    });
    // The words are 27 and 28 wide. Each fits into 30, but both with the space between them need
    // 58.5, so the text must wrap.
    add("wrapped_centred", "abcde fghij", [](TextLayoutSettings& s) {
        s.extents.x = 30.0f;
        s.alignment = 1;
    });
    // A single word of 88 units in a width of 20, with no space to break at.
    add("long_word", "abcdefghijklmnop", [](TextLayoutSettings& s) { s.extents.x = 20.0f; });
    // Each "W" advances by 14, more than the whole width of 12, so none fits even at the start of
    // a line.
    add("wide_glyph_at_line_start", "ab WWW", [](TextLayoutSettings& s) { s.extents.x = 12.0f; });
    add("tabs", "a\tb\t\tc\td", [](TextLayoutSettings& s) { s.extents.x = 40.0f; });
    add("height_cut", "ab\ncd\nef", [](TextLayoutSettings& s) { s.extents.y = 20.0f; });
    // The height of 5 is below the ascent of 8.25, so not even the first line fits.
    add("height_cut_first", "ab\ncd", [](TextLayoutSettings& s) { s.extents.y = 5.0f; });
    // The same text and height as "height_cut", so the two rows differ only in the flag.
    add("height_out_of_bounds", "ab\ncd\nef", [](TextLayoutSettings& s) {
        s.extents.y = 20.0f;
        s.generateOutOfBounds = true;
    });
    add("quad", "x<quad size=20 width=2 height=1>y", [](TextLayoutSettings& s) { s.richText = true; });
    // "AV" and "A V" stand side by side to show what a space between the letters does to their
    // kerning.
    add("kerning_across_space", "AV A V To Wa aW", none);
    // Size 15 is 1.5 times the font's own 10, so the pairs are met at two sizes in one text.
    // "AVAV" also holds the "VA" pair.
    add("kerning_scaled", "<size=15>AVAV</size> AV", [](TextLayoutSettings& s) { s.richText = true; });
    add("whole_units", "Tock wave\nquiz", [](TextLayoutSettings& s) {
        s.pixelCorrect = true;
        s.alignment = 1;
    });
    // Same text and alignment as "whole_units", with two pixels to the unit, so positions snap to
    // halves.
    add("half_units", "Tock wave\nquiz", [](TextLayoutSettings& s) {
        s.pixelCorrect = true;
        s.pixelsPerUnit = 2.0f;
        s.alignment = 1;
    });
    add("legacy_ratio_sizes", "ab <size=20>cd</size> <size=0>e</size>", [](TextLayoutSettings& s) {
        s.richText = true;
        s.sizeRatio = 1.5f;
        s.scaleFactor = 2.0f;
    });
    add("materials", "<material=3>ab</material><material=9>c</material><quad material=2 x=0.5 y=0.25 width=0.25 height=0.5>",
        [](TextLayoutSettings& s) { s.richText = true; });
    add("colours_and_styles", "<color=#ff8000>a<b>b<i>c</i></b></color>d", [](TextLayoutSettings& s) { s.richText = true; });
    add("tags_off", "<b>ab</b>", none);
    add("missing_and_returns", "a~b\r\nc", none);
    add("line_spacing", "ab\ncd\nef", [](TextLayoutSettings& s) { s.lineSpacing = 1.75f; });
    add("other_alignment", "ab cd\nef", [](TextLayoutSettings& s) { s.alignment = 3; });
    add("geometry_bounds", "Wa\nq", [](TextLayoutSettings& s) {
        s.alignByGeometry = true;
        s.alignment = 1;
    });
    // Built from raw units, because the add helper takes bytes and could not express the pair.
    LayoutCase surrogate{"surrogate_pair", {'a', 0xD83D, 0xDE00, 'b'}, Plain()};
    cases.push_back(surrogate);
    return cases;
}

// Seeded texts of words, gaps, line ends and tags under seeded settings.
std::vector<LayoutCase> SeededCases(uint32_t seed, int32_t count)
{
    // Opening and closing tags are drawn independently, so unmatched and wrongly nested ones
    // occur, as do lone brackets.
    static const char* const kFragments[] = {"ab", "Wave", "AVATAR", "To", "x1", "iiiii", "WWW", "quick", "zebra", "M",
                                          " ", "  ", "\t", "\n", "\r", "~", "-_-", "9.5",
                                          "<b>", "</b>", "<i>", "</i>", "<size=20>", "</size>", "<size=0>", "<size=6>",
                                          "<color=red>", "</color>", "<color=#20406080>", "<material=3>", "</material>", "<material=9>",
                                          "<quad size=20 width=2 height=1>", "<quad material=2 x=0.5 y=0.25 width=0.25 height=0.5>",
                                          "<quad width=3 height=2>", "<", ">", "</"};
    static const float kWidths[] = {0.0f, 10.0f, 25.0f, 40.0f, 80.0f};
    // No limit is listed twice to make it more likely: two draws in five leave the height open.
    static const float kHeights[] = {FLT_MAX, FLT_MAX, 12.0f, 30.0f, 60.0f};
    // These are the render scales the font holds entries for; a new grid needs its scale in
    // kScales as well.
    static const float kGrids[] = {1.0f, 2.0f, 1.5f};
    static const float kSpacings[] = {1.0f, 0.5f, 1.25f, 2.0f};
    static const float kRatios[] = {1.0f, 0.75f, 1.5f};
    static const int32_t kSizes[] = {0, 10, 14};
    // The standard fixes this generator's output, and plain remainders are used instead of library
    // distributions, whose results may differ between implementations. A seed therefore gives the
    // same cases everywhere.
    std::mt19937 random(seed);
    // Each pick uses up one draw. Adding a draw, or changing a table's length, changes the cases
    // made from a seed.
    auto pick = [&](auto& table) { return table[random() % std::size(table)]; };
    std::vector<LayoutCase> cases;
    for (int32_t i = 0; i < count; ++i)
    {
        LayoutCase c;
        // Seed and index together keep the name unique, also when these cases are joined to the
        // table's.
        c.name = "seed" + std::to_string(seed) + "_" + std::to_string(i);
        const int32_t fragments = 1 + static_cast<int32_t>(random() % 14);
        for (int32_t p = 0; p < fragments; ++p)
        {
            const std::vector<uint16_t> units = Units(pick(kFragments));
            c.units.insert(c.units.end(), units.begin(), units.end());
        }
        // About one text in six ends with the surrogate pair, which the byte fragments cannot
        // contain.
        if (random() % 6 == 0)
        {
            c.units.push_back(0xD83D);
            c.units.push_back(0xDE00);
        }
        TextLayoutSettings& s = c.settings;
        s = Plain();
        // One draw a statement: the seeded sequence must not hang on argument order.
        const float width = pick(kWidths);
        const float height = pick(kHeights);
        s.extents = Vector2f(width, height);
        s.pixelsPerUnit = pick(kGrids);
        s.pixelCorrect = random() % 2 == 0;
        s.lineSpacing = pick(kSpacings);
        s.sizeRatio = pick(kRatios);
        s.scaleFactor = random() % 3 == 0 ? 2.0f : 1.0f;
        s.fontSize = pick(kSizes);
        s.richText = random() % 4 != 0;
        s.style = static_cast<uint32_t>(random() % 4);
        // Covers left, centre and right, and also 3, which is none of them.
        s.alignment = static_cast<int32_t>(random() % 4);
        s.tabSize = random() % 2 == 0 ? 4 : 2;
        s.generateOutOfBounds = random() % 3 == 0;
        s.alignByGeometry = random() % 3 == 0;
        cases.push_back(c);
    }
    return cases;
}

// Uses the padded font without a texture, so a failure here points to the layout rules and not to
// the widening of quads.
TEST(TextLayoutModel, TheTableOfCasesLaysOutAsTheModelPredicts)
{
    test::LogCapture log;
    ModelFont font(1, false, false);
    int32_t count = 0;
    const std::string report = Disagreements(font.Record(), font.ModelLines(), TableCases(), count);
    EXPECT_EQ(count, 0) << report;
}

TEST(TextLayoutModel, SeededTextsLayOutAsTheModelPredictsOverBothFonts)
{
    // The two fonts live in separate scopes, so the first is destroyed before the second is made.
    test::LogCapture log;
    {
        ModelFont font(1, false, false);
        int32_t count = 0;
        const std::string report = Disagreements(font.Record(), font.ModelLines(), SeededCases(11, 150), count);
        EXPECT_EQ(count, 0) << report;
    }
    {
        // No padding with a live texture: quads and uvs widen by half a pixel; legacy bounds.
        ModelFont font(0, true, true);
        int32_t count = 0;
        std::vector<LayoutCase> cases = TableCases();
        // A different seed, so the second font meets other texts than the first and not a repeat
        // of them.
        const std::vector<LayoutCase> seeded = SeededCases(23, 100);
        cases.insert(cases.end(), seeded.begin(), seeded.end());
        const std::string report = Disagreements(font.Record(), font.ModelLines(), cases, count);
        EXPECT_EQ(count, 0) << report;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
