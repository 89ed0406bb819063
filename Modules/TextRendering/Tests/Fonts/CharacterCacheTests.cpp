// The character cache and the glyph lookups against an independent Python model of their
// rules (character_cache_model.py): seeded tables of 1 to 500 entries with indices of -1, equal
// keys, sizes of 0 and above 500, every style and several render scales, on static and dynamic
// fonts with every convert-case code; the rebuilt table, the cache's order and survivors and
// every lookup's answer, flag word and stamp must match exactly. Then the rules' own rows.
#include "Modules/TextRendering/Fonts/FontRecord.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Takes the next word as text and lets strtof convert it, which also accepts hexadecimal floats,
// inf and nan. At the end of a row the word stays empty and the result is 0.
float ReadFloat(std::istringstream& in)
{
    std::string text;
    in >> text;
    return std::strtof(text.c_str(), nullptr);
}

// Four floats in the order they stand (a constructor's arguments have no order of evaluation).
Rectf ReadRect(std::istringstream& in)
{
    const float x = ReadFloat(in);
    const float y = ReadFloat(in);
    const float width = ReadFloat(in);
    const float height = ReadFloat(in);
    return Rectf(x, y, width, height);
}

// Compares without a tolerance. The four values stand in the order in which ReadRect reads them:
// x, y, width, height.
void ExpectRect(const Rectf& rect, const float* values)
{
    EXPECT_EQ(rect.x, values[0]);
    EXPECT_EQ(rect.y, values[1]);
    EXPECT_EQ(rect.width, values[2]);
    EXPECT_EQ(rect.height, values[3]);
}

// Totals that RunModelCases fills through a reference. The caller checks them because a file that
// is empty or cannot be opened would otherwise run no case and report no failure.
struct CaseCounts
{
    int cases = 0;
    int lookups = 0;
    int found = 0;
};

// Runs the cases of the model's file; every mismatch is a failure naming its line.
void RunModelCases(std::istream& file, CaseCounts& counts)
{
    std::string line;
    // Null until the first "case" row and again after an "end" row. The rows in between
    // dereference it without a check, so each case has to open with its "case" row.
    std::unique_ptr<test::MadeFont> font;
    // Each case counts its frames from 0.
    std::unique_ptr<test::ScopedRenderedFrames> frames;
    // The next positions to compare in the font's table and in its cache. They advance by one with
    // each "table" or "cache" row and go back to 0 at a new case.
    size_t tableRow = 0;
    size_t cacheRow = 0;
    int lineNumber = 0;
    while (std::getline(file, line))
    {
        ++lineNumber;
        SCOPED_TRACE(testing::Message() << "model line " << lineNumber << ": " << line);
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        // The first word of a row picks the branch. A case runs in the order case, entry, table,
        // cache, lookup, stamps, end; a row whose first word matches no branch, such as a blank
        // one, is passed over.
        if (kind == "case")
        {
            int32_t convertCase = 0;
            int32_t offset = 0;
            int32_t fontSize = 0;
            in >> convertCase >> offset >> fontSize;
            // The old scope is ended before the new one is built. With the assignment alone,
            // make_unique would construct the second scope while the first still lived, and the
            // first would be destroyed after it.
            frames.reset();
            frames = std::make_unique<test::ScopedRenderedFrames>();
            font = std::make_unique<test::MadeFont>();
            FontRecord& record = font->Record();
            // The number is cast without a range check, so the file can also give codes that have
            // no named enumerator.
            record.m_ConvertCase = static_cast<FontConvertCase>(convertCase);
            record.m_AsciiStartOffset = offset;
            record.m_Tracking = ReadFloat(in);
            (*font)->m_FontSize = fontSize;
            tableRow = 0;
            cacheRow = 0;
            ++counts.cases;
        }
        else if (kind == "entry")
        {
            // Fields are read in the order of the row's columns; lastUsedFrame is not among them
            // and keeps its default. The entry goes into the table alone, and the cache does not
            // know it until the rebuild at the first "table" row.
            CharacterInfo info;
            uint32_t style = 0;
            int flipped = 0;
            in >> info.index >> info.size >> style;
            info.style = static_cast<FontStyle>(style);
            info.scale = ReadFloat(in);
            info.advance = ReadFloat(in);
            info.vert = ReadRect(in);
            info.uv = ReadRect(in);
            in >> flipped;
            info.flipped = flipped != 0;
            font->Record().m_CharacterRects.push_back(info);
        }
        else if (kind == "table")
        {
            // The first "table" row triggers the rebuild, so a case's entries must all stand
            // before it. The later rows then read the table as the rebuild left it, with missing
            // indices and sizes filled in.
            if (tableRow == 0)
                font->Record().RebuildCharacterCache();
            int32_t index = 0;
            int32_t size = 0;
            in >> index >> size;
            // A failed ASSERT returns from the function, which prevents a read past the end and
            // also ends the remaining cases. That is why the function is void and hands its totals
            // back through a parameter.
            ASSERT_LT(tableRow, font->Record().m_CharacterRects.size());
            EXPECT_EQ(font->Record().m_CharacterRects[tableRow].index, index);
            EXPECT_EQ(font->Record().m_CharacterRects[tableRow].size, size);
            ++tableRow;
        }
        else if (kind == "cache")
        {
            int32_t index = 0;
            int32_t size = 0;
            uint32_t style = 0;
            in >> index >> size >> style;
            const float scale = ReadFloat(in);
            const float advance = ReadFloat(in);
            // Rows are matched to entries by position and not by key, so a cache with the right
            // entries in another order fails too.
            const dynamic_array<CharacterInfo>& entries = font->Record().GetCharacterCache().GetEntries();
            ASSERT_LT(cacheRow, entries.size());
            const CharacterInfo& entry = entries[cacheRow];
            EXPECT_EQ(entry.index, index);
            EXPECT_EQ(entry.size, size);
            EXPECT_EQ(entry.style, static_cast<FontStyle>(style));
            EXPECT_EQ(entry.scale, scale);
            EXPECT_EQ(entry.advance, advance);
            ++cacheRow;
        }
        else if (kind == "lookup")
        {
            // By now the case's "cache" rows have been read, so cacheRow is the model's entry
            // count. Repeating the check at each lookup also shows a lookup that adds or removes
            // an entry.
            EXPECT_EQ(cacheRow, font->Record().GetCharacterCache().size()) << "the cache holds entries the model does not";
            std::string op;
            int32_t frame = 0;
            uint32_t code = 0;
            int32_t size = 0;
            uint32_t style = 0;
            in >> op >> frame >> code >> size >> style;
            const float scale = ReadFloat(in);
            // The frame has to be set before the lookup runs, since a lookup that stamps an entry
            // writes the current frame, which the "stamps" row compares later.
            frames->AdvanceTo(frame);
            FontRecord& record = font->Record();
            const FontStyle fontStyle = static_cast<FontStyle>(style);
            // Starts at 0 for each lookup, so a flag raised by an earlier one cannot reach this
            // comparison.
            int32_t flags = 0;
            int32_t expectedFlags = 0;
            ++counts.lookups;
            if (op == "advance")
            {
                const float expected = ReadFloat(in);
                in >> expectedFlags;
                EXPECT_EQ(record.GetCharacterAdvance(code, size, fontStyle, &flags, scale), expected);
                EXPECT_EQ(flags, expectedFlags);
                // A found entry whose advance is 0 looks the same as a miss here and is not
                // counted, so the total can be lower than the true number of hits.
                if (expected != 0.0f)
                    ++counts.found;
            }
            else if (op == "find")
            {
                // The model writes 0 or 1, which serves both as the expected answer and as the
                // amount added to the found total.
                int expected = 0;
                in >> expected >> expectedFlags;
                EXPECT_EQ(record.FindCachedCharacter(code, size, fontStyle, &flags, scale), expected != 0);
                EXPECT_EQ(flags, expectedFlags);
                counts.found += expected;
            }
            else if (op == "rects")
            {
                // One array for both rectangles: the first four floats are vert, and values + 4 is
                // where uv begins.
                float values[8];
                for (float& value : values)
                    value = ReadFloat(in);
                int flipped = 0;
                in >> flipped >> expectedFlags;
                // The outputs start at ones and true, so one that the lookup leaves unwritten
                // shows up wherever the model expects something else.
                Rectf vert(1.0f, 1.0f, 1.0f, 1.0f);
                Rectf uv(1.0f, 1.0f, 1.0f, 1.0f);
                bool isFlipped = true;
                record.GetCharacterRects(code, size, fontStyle, scale, vert, uv, isFlipped, &flags);
                ExpectRect(vert, values);
                ExpectRect(uv, values + 4);
                EXPECT_EQ(isFlipped, flipped != 0);
                EXPECT_EQ(flags, expectedFlags);
            }
            else
            {
                // The remaining operation asks about the code alone. Size, style and scale are
                // still present in the row and are read, but they play no part, and neither do the
                // flags.
                int expected = 0;
                in >> expected;
                EXPECT_EQ(record.HasCharacter(code), expected != 0);
            }
        }
        else if (kind == "stamps")
        {
            const dynamic_array<CharacterInfo>& entries = font->Record().GetCharacterCache().GetEntries();
            for (const CharacterInfo& entry : entries)
            {
                // Set anew for each entry: if the row holds fewer stamps than the cache has
                // entries, the failed read leaves -1 to be compared.
                int32_t stamp = -1;
                in >> stamp;
                EXPECT_EQ(entry.lastUsedFrame, stamp) << "entry " << entry.index;
            }
        }
        else if (kind == "end")
            font.reset();
    }
}

// The script writes its cases to a file in the temporary folder, which RunModelCases then replays.
// The arguments are fixed, so the call is the same on each run.
TEST(CharacterCacheModel, EveryLookupOfSeededTablesMatchesTheModel)
{
    test::TempFolder folder;
    const std::string path = folder.Join("cases.txt");
    const test::ChildResult run = test::RunTextFixture("character_cache_model.py", {"20270102", "60", path});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream file(path);
    CaseCounts counts;
    RunModelCases(file, counts);
    EXPECT_EQ(counts.cases, 60);
    // 60 cases of 300 lookups make 18000, so the share check below asks for more than 900 found
    // entries.
    EXPECT_EQ(counts.lookups, 60 * 300);
    // The tables are made so that a good share of the lookups find an entry.
    EXPECT_GT(counts.found, counts.lookups / 20);
}

// ---- The rules' own rows

CharacterInfo Entry(int32_t index, int32_t size, FontStyle style, float advance)
{
    // Fields not given here, among them scale and the rectangles, keep CharacterInfo's defaults.
    CharacterInfo info;
    info.index = index;
    info.size = size;
    info.style = style;
    info.advance = advance;
    return info;
}

TEST(CharacterCache, AStaticFontAnswersOnlyForItsOwnSizeAndTheNormalStyle)
{
    test::MadeFont font;
    font->m_FontSize = 16;
    // The entry is stored with size 0, which the rebuild turns into the font's 16. Asking for size
    // 0 or 16 therefore reaches the same entry.
    font.Record().m_CharacterRects.push_back(Entry('A', 0, kFontStyleNormal, 10.0f));
    font.Record().RebuildCharacterCache();
    FontRecord& record = font.Record();
    int32_t flags = 0;
    EXPECT_EQ(record.GetCharacterAdvance('A', 0, kFontStyleNormal), 10.0f);
    EXPECT_EQ(record.GetCharacterAdvance('A', 16, kFontStyleItalic), 10.0f);
    // Size 20 is not the font's own, so the answer is 0 and the flag tells why. A foreign style is
    // treated more mildly: italic still gets the normal glyph's 10, with a flag of its own.
    EXPECT_EQ(record.GetCharacterAdvance('A', 20, kFontStyleNormal, &flags, 1.0f), 0.0f);
    EXPECT_EQ(flags, kFontLookupSizeDropped);
    // Cleared so that the size flag from the lookup before cannot mix into the exact comparison of
    // the style flag.
    flags = 0;
    EXPECT_EQ(record.GetCharacterAdvance('A', 16, kFontStyleItalic, &flags, 1.0f), 10.0f);
    EXPECT_EQ(flags, kFontLookupStyleDropped);
}

TEST(CharacterCache, ADynamicFontLooksSizesUpToFiveHundredAndZeroAsItsOwn)
{
    test::MadeFont font;
    font->m_FontSize = 24;
    FontRecord& record = font.Record();
    record.m_ConvertCase = kFontConvertCaseDynamic;
    record.m_CharacterRects.push_back(Entry('A', 500, kFontStyleBold, 7.0f));
    record.m_CharacterRects.push_back(Entry('B', 0, kFontStyleNormal, 8.0f));
    record.RebuildCharacterCache();
    // A size above 500 is looked up as 500, so asking for 800 finds the entry stored at 500.
    EXPECT_EQ(record.GetCharacterAdvance('A', 800, kFontStyleBold), 7.0f);
    EXPECT_EQ(record.GetCharacterAdvance('B', 0, kFontStyleNormal), 8.0f);
    EXPECT_EQ(record.GetCharacterAdvance('B', 24, kFontStyleNormal), 8.0f);
    // A dynamic font does not fall back to the normal style: the bold 'B' is a miss, where a
    // static font would have answered.
    EXPECT_EQ(record.GetCharacterAdvance('B', 24, kFontStyleBold), 0.0f);
}

// One expectation: a font with this convert case and start offset must turn the code into the
// index.
struct IndexRow
{
    FontConvertCase convertCase;
    int32_t offset;
    uint32_t code;
    int32_t index;
};

TEST(CharacterCache, TheIndexOfACodeFollowsTheConvertCase)
{
    // The upper and lower rows fit a code cut to its low byte and read as signed. 0x161 becomes
    // 0x61, 'a', then 'A', 65, and less 32 is 33; 0xE9 becomes -23, and less 32 is -55. Without a
    // conversion the full code counts: 0x161 less 32 is 0x141. The dynamic row leaves the code as
    // it is, and the unnamed value 7 just subtracts: 97 less 10 is 87.
    const IndexRow rows[] = {
        {kFontConvertCaseUpper, 32, 'a', 33},     {kFontConvertCaseUpper, 32, 0xE9, -55},         {kFontConvertCaseUpper, 32, 0x161, 33},
        {kFontConvertCaseLower, 32, 'A', 65},     {kFontConvertCaseLower, 0, 0x141, 97},          {kFontConvertCaseNone, 32, 0x161, 0x141},
        {kFontConvertCaseDynamic, 0, 0xE9, 0xE9}, {static_cast<FontConvertCase>(7), 10, 'a', 87},
    };
    for (const IndexRow& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.convertCase << " " << row.code);
        test::MadeFont font;
        font.Record().m_ConvertCase = row.convertCase;
        font.Record().m_AsciiStartOffset = row.offset;
        EXPECT_EQ(font.Record().GetCharacterIndex(row.code), row.index);
    }
}

TEST(CharacterCache, ADynamicFontHasEveryCodeFromSpaceOnWithoutAskingItsFaces)
{
    test::MadeFont font;
    font.Record().m_ConvertCase = kFontConvertCaseDynamic;
    // The limit lies between 31 and 32, the space. The test adds no entries to the table, so the
    // true answers below do not come from one.
    EXPECT_FALSE(font.Record().HasCharacter('\t'));
    EXPECT_FALSE(font.Record().HasCharacter(31));
    EXPECT_TRUE(font.Record().HasCharacter(' '));
    EXPECT_TRUE(font.Record().HasCharacter('A'));
}

TEST(CharacterCache, TheFirstOfEqualKeysWinsAndAMissingIndexTakesItsPosition)
{
    test::MadeFont font;
    font->m_FontSize = 12;
    FontRecord& record = font.Record();
    for (int i = 0; i < 5; ++i)
        record.m_CharacterRects.push_back(Entry(100 + i, 0, kFontStyleNormal, 1.0f));
    // This entry stands at position 5, after the five from 100 to 104, so its index of -1 becomes
    // 5. The advances 1, 2 and 3 tell which entry answered a lookup.
    record.m_CharacterRects.push_back(Entry(-1, 0, kFontStyleNormal, 2.0f));
    record.m_CharacterRects.push_back(Entry(100, 0, kFontStyleNormal, 3.0f));
    record.RebuildCharacterCache();
    EXPECT_EQ(record.m_CharacterRects.size(), 7u) << "both equal entries stay in the table";
    EXPECT_EQ(record.m_CharacterRects[5].index, 5);
    EXPECT_EQ(record.m_CharacterRects[5].size, 12);
    // Seven table entries less the second one with index 100.
    EXPECT_EQ(record.GetCharacterCache().size(), 6u);
    EXPECT_EQ(record.GetCharacterAdvance(100, 0, kFontStyleNormal), 1.0f) << "the first of two equal entries wins";
    EXPECT_EQ(record.GetCharacterAdvance(5, 0, kFontStyleNormal), 2.0f);
}

TEST(CharacterCache, StylesOrderDescendingAndIndicesUnsigned)
{
    test::MadeFont font;
    font->m_FontSize = 12;
    FontRecord& record = font.Record();
    // Added in an order that differs from the expected one, so the checks below depend on the
    // sort. Compared as unsigned, -2 is 4294967294 and stands after 65; a signed comparison would
    // put it first among the normal entries.
    record.m_CharacterRects.push_back(Entry(65, 12, kFontStyleNormal, 1.0f));
    record.m_CharacterRects.push_back(Entry(-2, 12, kFontStyleNormal, 1.0f));
    record.m_CharacterRects.push_back(Entry(65, 12, kFontStyleBold, 1.0f));
    record.RebuildCharacterCache();
    const dynamic_array<CharacterInfo>& entries = record.GetCharacterCache().GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].style, kFontStyleBold);
    EXPECT_EQ(entries[1].style, kFontStyleNormal);
    EXPECT_EQ(entries[2].index, -2) << "a negative index sorts after every other";
}

TEST(CharacterCache, OnlyTheTwoFindingLookupsStampAnEntry)
{
    test::ScopedRenderedFrames frames;
    test::MadeFont font;
    font->m_FontSize = 12;
    FontRecord& record = font.Record();
    record.m_CharacterRects.push_back(Entry('A', 12, kFontStyleNormal, 5.0f));
    record.RebuildCharacterCache();
    // Moves away from frame 0, the stamp the entry still carries, so that a stamp written by
    // either of the next two lookups would show.
    frames.AdvanceTo(7);
    Rectf vert;
    Rectf uv;
    bool flipped = false;
    record.GetCharacterAdvance('A', 0, kFontStyleNormal);
    record.GetCharacterRects('A', 0, kFontStyleNormal, 1.0f, vert, uv, flipped, nullptr);
    EXPECT_EQ(record.GetCharacterCache().GetEntries()[0].lastUsedFrame, 0);
    // HasCachedCharacter answers a yes-or-no question but also marks the entry as used in the
    // current frame, so calling it is not free of side effects.
    EXPECT_TRUE(record.HasCachedCharacter('A', 0, kFontStyleNormal, 1.0f));
    EXPECT_EQ(record.GetCharacterCache().GetEntries()[0].lastUsedFrame, 7);
    frames.AdvanceTo(9);
    EXPECT_TRUE(record.FindCachedCharacter('A', 12, kFontStyleNormal, nullptr, 1.0f));
    EXPECT_EQ(record.GetCharacterCache().GetEntries()[0].lastUsedFrame, 9);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
