// The rich-text scanner and format stack against an independent Python model of the tag rules
// (text_tags_model.py): seeded random texts over an alphabet weighted toward tag characters,
// every record and the stack before every character compared exactly. Then the rules' own rows
// as a table, the nesting rows, and the quad numbers under a comma-decimal locale.
#include "Modules/TextRendering/Markup/TextTagParser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A text of the given units, owned.
UTF16String MakeText(const std::vector<uint16_t>& units)
{
    // The units go into a buffer allocated under the string's own label and then handed to the
    // text, so nothing is freed here. Zeros and units above 255 go in as they are, which a
    // conversion from a C string could not offer.
    UTF16String text;
    uint16_t* buffer = UTF16String::AllocateUnits(units.size(), kMemUTF16String);
    for (size_t i = 0; i < units.size(); ++i)
        buffer[i] = units[i];
    text.TakeOwnership(buffer, static_cast<int32_t>(units.size()));
    return text;
}

UTF16String MakeText(const char* ascii)
{
    // The cast to uint8_t keeps a char above 127 from being sign-extended into a unit such as
    // 0xFFE9.
    std::vector<uint16_t> units;
    for (const char* c = ascii; *c != '\0'; ++c)
        units.push_back(static_cast<uint8_t>(*c));
    return MakeText(units);
}

TextTagList Parse(const UTF16String& text)
{
    TextTagList tags;
    ParseTextTags(text, tags);
    return tags;
}

// Seeded noise of up to 200 units, weighted toward the characters tags are made of, with a few
// units above 255 whose low byte is a name letter or a tag character.
std::vector<uint16_t> RandomNoise(std::mt19937& random, size_t limit)
{
    // Repeated entries are weights: "<" stands four times and ">" three times, so brackets come up
    // often. Whole tags, half tags and values such as "99999999999", which no int32_t holds, are
    // mixed in so that tags also form by chance.
    static const std::vector<std::string> kPieces = {
        "<",       "<",         "<",          "<",           ">",     ">",      ">",       "/",      "/",           "=",        "=",
        " ",       " ",         "'",          "\"",          "#",     "<b>",    "</b>",    "<i>",    "</i>",        "<color=",  "</color>",
        "<size=",  "</size>",   "<material=", "</material>", "<quad", "<quad ", "</quad>", "x=",     "y=",          "width=",   "height=",
        "size=",   "material=", "color=",     "<x=",         "<B>",   "</B>",   "<COLOR=", "<Quad ", "<SIZE=",      "ff000080", "#f00",
        "#00ff00", "red",       "'red'",      "\"blue\"",    "0.5",   "1.25",   "-3",      "40",     "99999999999", "nan",      "1e2",
        ".",       "a",         "Z",          "0",           "7",     "9",      "f",
    };
    // 0x162 ends in the byte of 'b' and 0x13C in that of '<'. A scanner that narrows a unit before
    // matching reads these differently from one that compares the whole unit.
    static const uint16_t kWide[] = {0x162, 0x169, 0x1063, 0x273, 0x36D, 0x171, 0x13C, 0x43E, 0x178, 0x277, 0x3E8};
    std::vector<uint16_t> units;
    while (units.size() < limit)
    {
        // Of twenty draws, one gives a wide unit, one a printable ASCII character from 32 to 126,
        // and the other eighteen a piece from the table.
        const uint32_t pick = random() % 20;
        if (pick == 0)
            units.push_back(kWide[random() % (sizeof(kWide) / sizeof(kWide[0]))]);
        else if (pick == 1)
            units.push_back(static_cast<uint16_t>(32 + random() % 95));
        else
        {
            for (char c : kPieces[random() % kPieces.size()])
                units.push_back(static_cast<uint8_t>(c));
        }
    }
    // The last piece may run past the limit; cutting it gives the exact length asked for and often
    // leaves a tag unfinished at the text's end.
    units.resize(limit);
    return units;
}

void Append(std::vector<uint16_t>& units, const std::string& text)
{
    for (char c : text)
        units.push_back(static_cast<uint8_t>(c));
}

// Properly nested tags (names in either case, values quoted or not, quads with attributes)
// around short runs of letters.
void AppendNested(std::mt19937& random, std::vector<uint16_t>& units, int depth)
{
    // Each list mixes values that parse with values that don't, such as "#12345" with its five
    // digits, so the fallbacks are compared with the model as well.
    static const char* const kColours[] = {"red", "'lime'", "\"navy\"", "#ff000080", "#0f0", "#12345", "nope", "light blue"};
    static const char* const kNumbers[] = {"20", "-3", "abc", " 7", "99999999999", "+5", "0"};
    static const char* const kFloats[] = {"0.5", "1.25", "-2", "1e2", "'0.75'", "oops", ".5", "nan"};
    const int items = 1 + static_cast<int>(random() % 2);
    for (int item = 0; item < items; ++item)
    {
        Append(units, std::string(1 + random() % 4, static_cast<char>('a' + random() % 26)));
        // The recursion ends here: at depth 3 only letters are written, so at most three tags
        // enclose a run.
        if (depth >= 3)
            continue;
        const uint32_t kind = random() % 6;
        const bool upper = random() % 4 == 0;
        // Subtracting 32 makes capitals only of the letters a to z, and nothing but tag names is
        // passed in.
        auto name = [upper](std::string text) {
            if (upper)
            {
                for (char& c : text)
                    c = static_cast<char>(c - 32);
            }
            return text;
        };
        // A quad is written without content or a closing tag, since the parser supplies its
        // closing record itself, with length 0.
        if (kind == 5)
        {
            std::string quad = "<" + name("quad");
            const int attributes = static_cast<int>(random() % 4);
            for (int a = 0; a < attributes; ++a)
            {
                // "b" is a tag name but no attribute of a quad. The draws are independent, so an
                // attribute can also appear twice in one quad.
                static const char* const kAttributes[] = {"x", "y", "width", "height", "size", "material", "color", "b"};
                const std::string attribute = kAttributes[random() % 8];
                // The value comes from the list that suits the attribute. "light blue" holds a
                // space, which ends a value inside a quad, so "blue" is left for the scanner as an
                // attribute name without a value.
                const std::string value = attribute == "color"                             ? kColours[random() % 8]
                                          : attribute == "size" || attribute == "material" ? kNumbers[random() % 7]
                                                                                           : kFloats[random() % 8];
                quad += " " + attribute + "=" + value;
            }
            Append(units, quad + ">");
            continue;
        }
        static const char* const kNames[] = {"b", "i", "color", "size", "material"};
        // The name is cased once and used for both ends, so a pair reads "<COLOR=...>" and
        // "</COLOR>", never a mixture of the two.
        const std::string tag = name(kNames[kind]);
        std::string open = "<" + tag;
        if (kind == 2)
            open += std::string("=") + kColours[random() % 8];
        else if (kind >= 3)
            open += std::string("=") + kNumbers[random() % 7];
        Append(units, open + ">");
        AppendNested(random, units, depth + 1);
        Append(units, "</" + tag + ">");
    }
}

// Half the texts are nested tags as written, a quarter nested tags with a few units changed,
// a quarter noise; none longer than 200 units.
std::vector<uint16_t> RandomText(std::mt19937& random)
{
    // Form 3 is noise of 0 to 200 units, form 2 is nested tags with changes, and forms 0 and 1
    // stay as written.
    const uint32_t form = random() % 4;
    if (form == 3)
        return RandomNoise(random, random() % 201);
    std::vector<uint16_t> units;
    AppendNested(random, units, 0);
    if (form == 2 && !units.empty())
    {
        // Three units are overwritten in place, so the length stays the same. Two of them may hit
        // the same position, in which case fewer than three change.
        const std::vector<uint16_t> noise = RandomNoise(random, 3);
        for (uint16_t unit : noise)
            units[random() % units.size()] = unit;
    }
    // The cut can take away closing tags. An opening tag left without its closer costs the text
    // all its records, as the row "<b>never closed" shows.
    if (units.size() > 200)
        units.resize(200);
    return units;
}

// The model writes floats in their shortest exact form; NaN equals NaN here.
bool SameFloat(float engine, const std::string& model)
{
    // strtof follows the LC_NUMERIC locale, so this needs the decimal point of the "C" locale; the
    // locale test below must put that back before it ends. The comparison can be exact because the
    // shortest exact form reads back as the same float.
    const float expected = std::strtof(model.c_str(), nullptr);
    if (std::isnan(expected))
        return std::isnan(engine);
    return engine == expected;
}

TEST(TextTagParser, RecordsAndFormatStackMatchTheModelOverSeededTexts)
{
    test::TempFolder folder;
    std::mt19937 random(20270102);
    std::vector<std::vector<uint16_t>> texts;
    // The empty text goes first: it is written as an empty line and must give no records and a
    // single stack line, for position 0.
    texts.push_back({});
    for (int i = 0; i < 600; ++i)
        texts.push_back(RandomText(random));
    {
        // The block closes the file, and so flushes it, before the model's process opens it. Each
        // text is one line of hexadecimal units. Both sides work from these same units, so the
        // comparison does not depend on how the generator drew them.
        std::ofstream input(folder.Join("texts.txt"));
        for (const std::vector<uint16_t>& units : texts)
        {
            for (size_t k = 0; k < units.size(); ++k)
                input << (k == 0 ? "" : " ") << std::hex << units[k];
            input << "\n";
        }
    }
    const test::ChildResult run = test::RunTextFixture("text_tags_model.py", {folder.Join("texts.txt"), folder.Join("model.txt")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream model(folder.Join("model.txt"));
    std::string line;
    int textsWithTags = 0;
    int records = 0;
    for (size_t t = 0; t < texts.size(); ++t)
    {
        SCOPED_TRACE(testing::Message() << "text " << t);
        ASSERT_TRUE(std::getline(model, line));
        // For each text the model writes "text" with its length, one "tag" line per record, then
        // one "stack" line per position. The loops below read in exactly that order, so a line of
        // the wrong kind stops the test with ASSERT rather than shifting all later lines.
        ASSERT_EQ(line, "text " + std::to_string(texts[t].size()));
        const UTF16String text = MakeText(texts[t]);
        const TextTagList tags = Parse(text);
        textsWithTags += tags.empty() ? 0 : 1;
        for (const TextTag& tag : tags)
        {
            // If the engine finds more records than the model, this reads a "stack" line and the
            // check of the kind fails. If it finds fewer, the leftover "tag" line fails the stack
            // comparison further down.
            ASSERT_TRUE(std::getline(model, line));
            SCOPED_TRACE(line);
            std::istringstream in(line);
            std::string kind;
            int32_t start = 0, length = 0, size = 0, material = 0;
            uint32_t flags = 0;
            // The channels are read as int because a stream reads a uint8_t as a character, not as
            // a number.
            int r = 0, g = 0, b = 0, a = 0;
            // The quad's floats stay text until SameFloat, since stream extraction into a float
            // does not accept "nan".
            std::string quad[4];
            in >> kind >> start >> length >> flags >> r >> g >> b >> a >> size >> material >> quad[0] >> quad[1] >> quad[2] >> quad[3];
            ASSERT_EQ(kind, "tag");
            EXPECT_EQ(tag.start, start);
            EXPECT_EQ(tag.length, length);
            EXPECT_EQ(tag.flags, flags);
            EXPECT_EQ(tag.color, ColorRGBA32(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)));
            EXPECT_EQ(tag.size, size);
            EXPECT_EQ(tag.material, material);
            EXPECT_TRUE(SameFloat(tag.quadX, quad[0]));
            EXPECT_TRUE(SameFloat(tag.quadY, quad[1]));
            EXPECT_TRUE(SameFloat(tag.quadWidth, quad[2]));
            EXPECT_TRUE(SameFloat(tag.quadHeight, quad[3]));
            ++records;
        }
        // The bottom colour and size are set to values of their own, so a field that a tag should
        // have changed, or should have left alone, shows up in the comparison.
        TextFormat bottom;
        bottom.color = ColorRGBA32(10, 20, 30, 40);
        bottom.size = 16;
        TextFormatStack stack(bottom, &tags);
        // One stack is carried through the text, with positions only rising. The loop includes the
        // length itself, the place after the last character, so a text of n units has n + 1 stack
        // lines.
        for (int32_t k = 0; k <= text.GetLength(); ++k)
        {
            ASSERT_TRUE(std::getline(model, line));
            SCOPED_TRACE(line);
            stack.ApplyTagsUpTo(k);
            std::ostringstream engine;
            const TextFormat& top = stack.Top();
            // The fields are written in the order and spacing of the model's line so that the two
            // can be compared as strings. The int casts keep the channels from being printed as
            // characters.
            engine << "stack " << k << " " << stack.Depth() << " " << top.style << " " << int(top.color.r) << " " << int(top.color.g) << " "
                   << int(top.color.b) << " " << int(top.color.a) << " " << top.size << " " << top.material;
            ASSERT_EQ(engine.str(), line);
        }
    }
    // Anything left in the model's file would mean that the two sides disagree on how much there
    // was to compare.
    EXPECT_FALSE(std::getline(model, line));
    // The alphabet must make tags often enough for the comparison to mean something.
    EXPECT_GT(textsWithTags, 100);
    EXPECT_GT(records, 500);
}

// The start and length cover the tag with its brackets. In the rows the flags add up by kind: 1
// for b, 2 for i, 4 for color, 8 for size, 16 for material, 32 for quad, and 0x8000 on a closing
// record. A quad with a size and a material is therefore 32 + 8 + 16 = 56, closed by 0x8038.
struct ExpectedTag
{
    int32_t start;
    int32_t length;
    uint32_t flags;
};

struct TagRow
{
    const char* text;
    std::vector<ExpectedTag> tags;
};

TEST(TextTagParser, RowsGiveTheirRecords)
{
    // Faulty nesting costs a text all its records, not just the offending pair:
    // "<b>a<i>b</b>c</i>" gives none, and the stray "<x=1>" takes the pair of b around it along.
    // An unknown name such as "bold" is plain text. In "<b=3>a</b>" the record is 3 units long, so
    // "3>" lies outside it.
    const TagRow rows[] = {
        {"<b>bold</b>", {{0, 3, 1}, {7, 4, 0x8001}}},
        {"<bold>x</bold>", {}},
        {"<b >x</b >", {}},
        {"<color=#ff000080>r</color>", {{0, 17, 4}, {18, 8, 0x8004}}},
        {"<size=abc>s</size>", {{0, 10, 8}, {11, 7, 0x8008}}},
        {"<b>never closed", {}},
        {"<x=3>stray", {}},
        {"<b><x=1></b>", {}},
        {"</quad>", {}},
        {"<b=3>a</b>", {{0, 3, 1}, {6, 4, 0x8001}}},
        {"a<", {}},
        {"<colo", {}},
        {"<color", {}},
        {"<B>up</B>", {{0, 3, 1}, {5, 4, 0x8001}}},
        {"<color=red>a<color=blue>b</color>c</color>", {{0, 11, 4}, {12, 12, 4}, {25, 8, 0x8004}, {34, 8, 0x8004}}},
        {"<b>a<i>b</b>c</i>", {}},
        {"<b>a<i>b</i>c</b>", {{0, 3, 1}, {4, 3, 2}, {8, 4, 0x8002}, {13, 4, 0x8001}}},
        {"<quad>", {{0, 6, 32}, {0, 0, 0x8020}}},
        {"<quad material=1 size=40 x=0.5 y=0 width=0.5 height=0.5>", {{0, 56, 56}, {0, 0, 0x8038}}},
        // The quad's attributes run to the text's end: the record stops at the text.
        {"<quad size=4", {{0, 12, 40}, {0, 0, 0x8028}}},
        {"<material=2>m</material>", {{0, 12, 16}, {13, 11, 0x8010}}},
    };
    for (const TagRow& row : rows)
    {
        SCOPED_TRACE(row.text);
        const TextTagList tags = Parse(MakeText(row.text));
        // The sizes must agree first, since the loop indexes the expected records by the position
        // in the parsed ones.
        ASSERT_EQ(tags.size(), row.tags.size());
        for (size_t k = 0; k < tags.size(); ++k)
        {
            EXPECT_EQ(tags[k].start, row.tags[k].start) << k;
            EXPECT_EQ(tags[k].length, row.tags[k].length) << k;
            EXPECT_EQ(tags[k].flags, row.tags[k].flags) << k;
        }
    }
}

struct ColorRow
{
    const char* text;
    ColorRGBA32 color;
};

TEST(TextTagParser, ColourValuesParseAsHtmlColoursOrWhite)
{
    // In "#ff000080" the last pair is the alpha, 0x80 = 128; without one the alpha is 255. In
    // "#0f0" each digit is doubled, which gives 0, 255, 0. Names match in either case.
    const ColorRow rows[] = {
        {"<color=#ff000080>r</color>", ColorRGBA32(255, 0, 0, 128)},
        {"<color='red'>r</color>", ColorRGBA32(255, 0, 0, 255)},
        {"<color=\"red\">r</color>", ColorRGBA32(255, 0, 0, 255)},
        {"<color=RED>r</color>", ColorRGBA32(255, 0, 0, 255)},
        {"<color=notacolour>r</color>", ColorRGBA32(255, 255, 255, 255)},
        // A space does not end a tag's value.
        {"<color=light blue>r</color>", ColorRGBA32(255, 255, 255, 255)},
        // Two characters keep their quotes.
        {"<color=''>r</color>", ColorRGBA32(255, 255, 255, 255)},
        {"<color=#0f0>g</color>", ColorRGBA32(0, 255, 0, 255)},
    };
    for (const ColorRow& row : rows)
    {
        SCOPED_TRACE(row.text);
        const TextTagList tags = Parse(MakeText(row.text));
        ASSERT_EQ(tags.size(), 2u);
        EXPECT_EQ(tags[0].color, row.color);
    }
}

TEST(TextTagParser, ValuesTakeTheLowByteAndStripMatchingQuotesOfLongerValues)
{
    struct Row
    {
        std::vector<uint16_t> units;
        int32_t position;
        bool spaceEnds;
        std::string value;
        int32_t end;
    };
    // Reading starts at the '=' and leaves the position on the unit that ended the value: in the
    // first row 0x161 gives its low byte 'a', and the '>' at 3 is not consumed. Without an '=' at
    // the position, or with a position past the end, the value is empty and the position does not
    // move. Quotes are stripped only when both ends match, but they still count toward the end
    // position.
    const Row rows[] = {
        {{'=', 0x161, 'b', '>'}, 0, false, "ab", 3},
        {{'=', 'a', ' ', 'b'}, 0, false, "a b", 4},
        {{'=', 'a', ' ', 'b'}, 0, true, "a", 2},
        {{'x', '=', 'a'}, 0, false, "", 0},
        {{'=', '\'', 'a', '\''}, 0, false, "a", 4},
        {{'=', '\'', 'a', '"'}, 0, false, "'a\"", 4},
        {{'=', '"', '"'}, 0, false, "\"\"", 3},
        {{'='}, 0, false, "", 1},
        {{'a'}, 5, false, "", 5},
    };
    for (const Row& row : rows)
    {
        const UTF16String text = MakeText(row.units);
        int32_t position = row.position;
        const String value = ReadTagValue(text, position, row.spaceEnds);
        EXPECT_EQ(std::string(value.c_str(), value.length()), row.value);
        EXPECT_EQ(position, row.end);
    }
}

struct QuadRow
{
    const char* text;
    uint32_t flags;
    int32_t size;
    int32_t material;
    float rect[4];
};

// An absent attribute, or one that does not parse such as "oops", keeps its default: 0 for x and
// y, 1 for width and height. A color adds 4 to the quad's 32, while b, i and quad as attributes
// add nothing, so the last row is 32 + 8 = 40. Every number here is exact in binary, which lets
// the floats be compared with EXPECT_EQ.
const QuadRow kQuadRows[] = {
    {"<quad material=1 size=40 x=0.5 y=0 width=0.5 height=0.5>", 56, 40, 1, {0.5f, 0.0f, 0.5f, 0.5f}},
    {"<quad>", 32, 0, 0, {0.0f, 0.0f, 1.0f, 1.0f}},
    {"<quad x=0.25 width=oops y=-1.5e1>", 32, 0, 0, {0.25f, -15.0f, 1.0f, 1.0f}},
    {"<quad x='0.75' height=\"2.5\" color=#00f>", 36, 0, 0, {0.75f, 0.0f, 1.0f, 2.5f}},
    {"<QUAD X=0.125 b=1 i=2 quad=3 SIZE=7>", 40, 7, 0, {0.125f, 0.0f, 1.0f, 1.0f}},
};

// A failing ASSERT in here returns from this helper only, so the locale test that calls it still
// gets to restore the environment.
void ExpectQuadRows()
{
    for (const QuadRow& row : kQuadRows)
    {
        SCOPED_TRACE(row.text);
        const TextTagList tags = Parse(MakeText(row.text));
        ASSERT_EQ(tags.size(), 2u);
        EXPECT_EQ(tags[0].flags, row.flags);
        EXPECT_EQ(tags[1].flags, row.flags | kTextTagClosing);
        EXPECT_EQ(tags[1].length, 0);
        EXPECT_EQ(tags[0].size, row.size);
        EXPECT_EQ(tags[0].material, row.material);
        EXPECT_EQ(tags[0].quadX, row.rect[0]);
        EXPECT_EQ(tags[0].quadY, row.rect[1]);
        EXPECT_EQ(tags[0].quadWidth, row.rect[2]);
        EXPECT_EQ(tags[0].quadHeight, row.rect[3]);
        // The closing record carries the quad's rectangle too, not just its flags.
        EXPECT_EQ(tags[1].quadX, row.rect[0]);
    }
}

TEST(TextTagParser, QuadAttributesReadTheSameUnderACommaDecimalLocale)
{
    // The rows run first under the locale the test starts with, so a failure that appears only in
    // the second run comes from the comma.
    ExpectQuadRows();
    test::TempFolder folder;
    // The locale is built into the temporary folder, so the machine need not have it installed.
    // Nothing has been changed yet when the assertion below can leave the test.
    const test::ChildResult made = test::RunProgram(
        "/usr/bin/localedef", {"localedef", "-i", "de_DE", "-f", "UTF-8", folder.Join("de_DE.UTF-8")}, {}, {}, std::chrono::minutes(2));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const char* previousPath = std::getenv("LOCPATH");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards that
    // pointer only tells whether the variable was set at all, which an empty copy could not.
    const std::string keptPath = previousPath != nullptr ? previousPath : "";
    // The C library looks for compiled locales in the folder that LOCPATH names, so it must be set
    // before setlocale.
    setenv("LOCPATH", folder.Path().c_str(), 1);
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (set != nullptr)
    {
        // The locale really reads a comma: the C library's own "%f" stops at the point.
        float plain = 0.0f;
        std::sscanf("0.5", "%f", &plain);
        EXPECT_EQ(plain, 0.0f);
        ExpectQuadRows();
    }
    // The locale belongs to the whole process, so it and LOCPATH are put back before the assertion
    // on the load, which would otherwise leave the test with both still changed.
    std::setlocale(LC_NUMERIC, "C");
    if (previousPath != nullptr)
        setenv("LOCPATH", keptPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
    ASSERT_NE(set, nullptr) << "the generated locale did not load";
}

TEST(TextTagParser, NestingCheckMatchesKindsAgainstTheTop)
{
    // Only the flags are filled in, as the check goes by the order and kinds of the records.
    auto make = [](std::initializer_list<uint32_t> flags) {
        TextTagList tags;
        for (uint32_t f : flags)
        {
            TextTag tag;
            tag.flags = f;
            tags.push_back(tag);
        }
        return tags;
    };
    EXPECT_TRUE(ValidateTagNesting(make({})));
    EXPECT_TRUE(ValidateTagNesting(make({4, 4, 0x8004, 0x8004})));
    // A closing record must carry all the kind bits of the opening one: 40 is closed by 0x8028 but
    // not by 0x8020 in the last row. Between them stand a crossed pair, closers with nothing open
    // and an opener left open.
    EXPECT_TRUE(ValidateTagNesting(make({40, 0x8028})));
    EXPECT_FALSE(ValidateTagNesting(make({1, 2, 0x8001, 0x8002})));
    EXPECT_FALSE(ValidateTagNesting(make({0x8000})));
    EXPECT_FALSE(ValidateTagNesting(make({1})));
    EXPECT_FALSE(ValidateTagNesting(make({0x8001})));
    EXPECT_FALSE(ValidateTagNesting(make({40, 0x8020})));
}

TEST(TextTagParser, FormatStackAppliesRecordsBeforeTheirCharacters)
{
    const UTF16String text = MakeText("a<b><color=#102030>c</color></b><size=20><material=3><i>d</i></material></size>");
    const TextTagList tags = Parse(text);
    ASSERT_EQ(tags.size(), 10u);
    TextFormat bottom;
    bottom.size = 16;
    TextFormatStack stack(bottom, &tags);
    // The first tag starts at 1, so nothing is due at 0 and the bottom entry stands alone.
    stack.ApplyTagsUpTo(0);
    EXPECT_EQ(stack.Depth(), 1u);
    // Both opening tags are due before the "c" at 19.
    const TextTag* first = stack.ApplyNextTag(19);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->flags, kTextTagBold);
    stack.ApplyTagsUpTo(19);
    // The bottom, the b and the color make three entries. Each new one starts from the entry below
    // and changes its own field, so the top is bold, has 0x10, 0x20, 0x30 as 16, 32, 48, and keeps
    // the bottom's size 16.
    EXPECT_EQ(stack.Depth(), 3u);
    EXPECT_EQ(stack.Top().style, 1u);
    EXPECT_EQ(stack.Top().color, ColorRGBA32(16, 32, 48, 255));
    EXPECT_EQ(stack.Top().size, 16);
    // The "d" stands at 56. By then the color and b entries are gone and size, material and i lie
    // on the bottom, which makes four. The style is 2 without the bold bit, and the colour is
    // again the default white, since the bottom sets only its size.
    stack.ApplyTagsUpTo(56);
    EXPECT_EQ(stack.Depth(), 4u);
    EXPECT_EQ(stack.Top().style, 2u);
    EXPECT_EQ(stack.Top().size, 20);
    EXPECT_EQ(stack.Top().material, 3);
    EXPECT_EQ(stack.Top().color, ColorRGBA32(255, 255, 255, 255));
    stack.ApplyTagsUpTo(text.GetLength());
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.ApplyNextTag(1000), nullptr);
    // A stray closing record never takes the bottom entry.
    TextTagList stray;
    // The record is made by hand because the nesting check refuses a lone closer.
    TextTag closer;
    closer.flags = kTextTagClosing | kTextTagBold;
    stray.push_back(closer);
    TextFormatStack guarded(bottom, &stray);
    guarded.ApplyTagsUpTo(0);
    EXPECT_EQ(guarded.Depth(), 1u);
    EXPECT_EQ(guarded.Top().size, 16);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
