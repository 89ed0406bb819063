/*
 * Tests the registry that gives shader keywords their indices, and the 256-bit set that stores
 * those indices. Names go in through GetOrCreateShaderKeyword or SetFromString and come back
 * through GetShaderKeywordName, GetNames or ToString. Tests that touch the registry run on the
 * fixture aliased as ShaderKeywords, because their expected indices count up from the 33
 * built-ins. The later tests cover a full registry and creation from several threads at once.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Strings/Formatting.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/FreshShaderRegistries.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using ShaderKeywords = test::FreshShaderRegistriesTest;

// Uses the stored length instead of searching for a terminator, so a zero byte inside the text
// would survive into the comparison.
std::string ToStdString(const String& text) { return std::string(text.c_str(), text.length()); }

TEST_F(ShaderKeywords, BuiltInsHoldTheirIndicesAndContentStartsAt33)
{
    struct Case
    {
        const char* name;
        int index;
    };
    const Case cases[] = {{"SPOT", 0},
                          {"DIRECTIONAL", 1},
                          {"SHADOWS_SINGLE_CASCADE", 10},
                          {"LIGHTMAP_ON", 11},
                          {"FOG_EXP", 18},
                          {"_EMISSION", 20},
                          {"SOFTPARTICLES_ON", 22},
                          {"MORIX_HDR_ON", 23},
                          {"STEREO_MULTIVIEW_ON", 31},
                          {"EDITOR_VISUALIZATION", 32}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetOrCreateShaderKeyword(c.name), c.index) << c.name;
        EXPECT_EQ(ToStdString(GetShaderKeywordName(c.index)), c.name);
    }
    // Looking up names that already exist must not grow the registry, so the count is still that
    // of indices 0 to 32.
    EXPECT_EQ(GetShaderKeywordCount(), 33);
    // Case-sensitive: lower-case "spot" is a keyword of its own.
    EXPECT_EQ(GetOrCreateShaderKeyword("spot"), 33);
    EXPECT_EQ(GetOrCreateShaderKeyword("MY_KEYWORD"), 34);
    // Asking again returns the index from the first request, even though another keyword was
    // created in between.
    EXPECT_EQ(GetOrCreateShaderKeyword("spot"), 33);
    // Indices up to 34 are taken by now, so 35 is the first unused one. It and a negative index
    // give an empty name.
    EXPECT_EQ(GetShaderKeywordName(35).length(), 0u);
    EXPECT_EQ(GetShaderKeywordName(-1).length(), 0u);
}

// Index 200 shows the layout: 200 / 64 is word 3 and 200 % 64 is bit 8.
TEST(ShaderKeywordSet, IndexKIsBitKMod64OfWordKDiv64)
{
    struct Case
    {
        int index;
        int word;
        uint64_t bits;
    };
    const Case cases[] = {{0, 0, 1},  {63, 0, uint64_t(1) << 63}, {64, 1, 1},
                          {65, 1, 2}, {200, 3, uint64_t(1) << 8}, {255, 3, uint64_t(1) << 63}};
    for (const Case& c : cases)
    {
        ShaderKeywordSet set;
        set.Enable(c.index);
        // Compares all words, not just the expected one, so a bit set in the wrong word is
        // noticed.
        for (int word = 0; word < ShaderKeywordSet::kWordCount; ++word)
            EXPECT_EQ(set.GetWord(word), word == c.word ? c.bits : 0u) << c.index << " word " << word;
        EXPECT_TRUE(set.IsEnabled(c.index));
        set.Disable(c.index);
        EXPECT_TRUE(set.IsEmpty());
    }
    ShaderKeywordSet set;
    // 256 is one past the last valid index and -1 lies below the first. Enabling either must leave
    // the set unchanged.
    set.Enable(256);
    set.Enable(-1);
    EXPECT_TRUE(set.IsEmpty());
}

TEST_F(ShaderKeywords, SetFromStringSkipsEmptyPiecesAndClearsFirst)
{
    struct Case
    {
        std::string text;
        std::vector<int> bits;
    };
    std::string longText(2100, ' ');
    // Each replacement is as long as what it replaces, so the text keeps its 2100 characters and
    // has one keyword near either end.
    longText.replace(5, 4, "SPOT");
    longText.replace(2090, 7, "FOG_EXP");
    const Case cases[] = {
        {"  FOG_EXP   SPOT ", {0, 18}},
        {"", {}},
        {"     ", {}},
        {"SPOT", {0}},
        // Split in temporary memory rather than on the stack: the same result.
        {longText, {0, 18}},
        {std::string(1998, ' ') + "SPOT", {0}},
    };
    for (const Case& c : cases)
    {
        ShaderKeywordSet set;
        // Index 7 appears in none of the expected lists, so it shows that old content is dropped,
        // also when the text is empty or blank.
        set.Enable(7);
        set.SetFromString(c.text.c_str());
        // Collected by rising index, which is why "FOG_EXP   SPOT" is expected as {0, 18} and not
        // in text order.
        std::vector<int> bits;
        for (int i = 0; i < kMaxShaderKeywords; ++i)
            if (set.IsEnabled(i))
                bits.push_back(i);
        EXPECT_EQ(bits, c.bits) << "'" << c.text.substr(0, 40) << "' (" << c.text.size() << " characters)";
    }
}

TEST_F(ShaderKeywords, NamesComeBackSortedBytewiseAndJoinedWithSingleSpaces)
{
    ShaderKeywordSet set;
    set.SetFromString("SPOT FOG_EXP DIRECTIONAL");
    String text;
    set.ToString(text);
    EXPECT_EQ(ToStdString(text), "DIRECTIONAL FOG_EXP SPOT");

    // Unsigned bytes, a prefix first, upper case before lower case.
    ShaderKeywordSet mixed;
    // The last name starts with byte 0xC3, which is 195 unsigned and sorts after 'b' (98).
    // Compared as signed char it would be negative and come first.
    mixed.SetFromString("b \xC3\xA9 AB a A B");
    dynamic_array<String> names;
    mixed.GetNames(names);
    std::vector<std::string> got;
    for (const String& name : names)
        got.push_back(ToStdString(name));
    EXPECT_EQ(got, (std::vector<std::string>{"A", "AB", "B", "a", "b", "\xC3\xA9"}));

    ShaderKeywordSet empty;
    // The string still holds the three names from above, so this also checks that ToString
    // replaces the old text.
    empty.ToString(text);
    EXPECT_TRUE(text.empty());

    // The empty middle name separates the two joins: JoinWithSpaces keeps list order and the empty
    // entry, giving two spaces in a row, while JoinSortedKeywordNames sorts and leaves the empty
    // name out.
    dynamic_array<String> list;
    list.push_back(String("Z"));
    list.push_back(String(""));
    list.push_back(String("A"));
    JoinWithSpaces(list, text);
    EXPECT_EQ(ToStdString(text), "Z  A");
    JoinSortedKeywordNames(list, text);
    EXPECT_EQ(ToStdString(text), "A Z");
}

TEST_F(ShaderKeywords, The257thNameGets255AndLogsTheRegistryOnce)
{
    std::vector<std::string> names;
    // Fills the free indices 33 to 255 with CONTENT_033 to CONTENT_255, so the number in a name
    // equals its index.
    for (int i = GetShaderKeywordCount(); i < kMaxShaderKeywords; ++i)
    {
        names.push_back(FormatString("CONTENT_%03d", i).c_str());
        ASSERT_EQ(GetOrCreateShaderKeyword(names.back().c_str()), i);
    }
    ASSERT_EQ(GetShaderKeywordCount(), 256);

    // The expected message, from the names as they sort byte-wise.
    std::set<std::string> sorted(names.begin(), names.end());
    for (int i = 0; i < kBuiltinShaderKeywordCount; ++i)
        sorted.insert(ToStdString(GetShaderKeywordName(i)));
    std::string expected =
        "Maximum number (256) of shader keywords exceeded, keyword TOO_MANY will be ignored.\nYou will have to delete some "
        "shaders or make them use less keywords.\nKeywords used in project now:";
    for (const std::string& name : sorted)
        expected += " " + name;

    // Starts capturing after the registry is full, so the records counted below come from the
    // overflow alone.
    test::LogCapture log;
    EXPECT_EQ(GetOrCreateShaderKeyword("TOO_MANY"), 255);
    // The repeated request gets the same answer but must not log again; the message lists the
    // whole registry and would otherwise appear on each lookup.
    EXPECT_EQ(GetOrCreateShaderKeyword("TOO_MANY"), 255);
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, expected);
    EXPECT_EQ(log.Records()[0].type, kLogTypeError);
    EXPECT_EQ(GetShaderKeywordCount(), 256);
    // 255 really belongs to CONTENT_255, so an overflowing name shares its index with that
    // keyword. Names registered earlier are still found normally.
    EXPECT_EQ(GetOrCreateShaderKeyword(names.back().c_str()), 255);
    EXPECT_EQ(GetOrCreateShaderKeyword("SPOT"), 0);
    EXPECT_EQ(GetOrCreateShaderKeyword(names.front().c_str()), 33);

    // A set that receives the overflow gains the last keyword.
    ShaderKeywordSet set;
    set.SetFromString("TOO_MANY");
    EXPECT_TRUE(set.IsEnabled(255));
    EXPECT_EQ(set.Count(), 1);
    EXPECT_EQ(log.Records().size(), 1u);
}

TEST_F(ShaderKeywords, ThreadsCreatingTheSameNamesGetOneIndexEach)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 150;
    std::vector<std::vector<int>> indices(kThreads, std::vector<int>(kNames));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            // Works as a starting gate: threads yield until all eight have arrived, so that their
            // first creations overlap.
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int n = 0; n < kNames; ++n)
            {
                // Each thread walks the names from another start.
                const int name = (n + t * 37) % kNames;
                // No lock is needed for the results, since each thread writes to its own inner
                // vector, already sized before the threads start.
                indices[t][name] = GetOrCreateShaderKeyword(FormatString("RACE_%d", name).c_str());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<int> distinct;
    for (int n = 0; n < kNames; ++n)
    {
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(indices[t][n], indices[0][n]) << "RACE_" << n;
        distinct.insert(indices[0][n]);
        EXPECT_EQ(ToStdString(GetShaderKeywordName(indices[0][n])), ToStdString(FormatString("RACE_%d", n)));
    }
    // 150 distinct indices whose lowest is 33 and highest 182 must fill that range without a gap,
    // so no index was lost or skipped in the race.
    EXPECT_EQ(distinct.size(), size_t(kNames));
    EXPECT_EQ(*distinct.begin(), kBuiltinShaderKeywordCount);
    EXPECT_EQ(*distinct.rbegin(), kBuiltinShaderKeywordCount + kNames - 1);
    EXPECT_EQ(GetShaderKeywordCount(), kBuiltinShaderKeywordCount + kNames);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
