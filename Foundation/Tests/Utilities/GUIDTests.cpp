/*
 * Checks the text forms of a GUID, their parsing and ordering, and the generation of new ones. A
 * GUID is four 32-bit words, each written with its lowest nibble first, so the text does not read
 * like the hexadecimal words; the parsing, ordering and version checks all follow from that.
 * kTextCases serves both directions, formatting and parsing. The generation tests compare texts,
 * as a set of strings shows duplicates at once.
 */
#include "Foundation/Utilities/GUID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Strings/String.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct TextCase
{
    GUID guid;
    const char* text;
};

// Each word is written least significant nibble first.
const TextCase kTextCases[] = {
    {GUID(0, 0, 0, 0), "00000000000000000000000000000000"},
    {GUID(0xABC, 0, 0, 0xF), "cba00000"
                             "0000000000000000"
                             "f0000000"},
    {GUID(0x12345678, 0xDEADBEEF, 0xFFFFFFFF, 0x0000000A), "87654321feebdaedffffffffa0000000"},
    {GUID(0xA0, 0x10000000, 0x0F0F0F0F, 0x80000001), "0a00000000000001f0f0f0f010000008"},
};

TEST(GUID, FormatGUIDHexWritesEachWordLowNibbleFirst)
{
    for (const TextCase& c : kTextCases)
    {
        const String text = FormatGUIDHex(c.guid);
        EXPECT_STREQ(text.c_str(), c.text);
        EXPECT_EQ(text.GetLabel(), kMemString);

        // 32 digits with one guard character on each side.
        char buffer[34];
        std::memset(buffer, '#', sizeof(buffer));
        FormatGUIDHex(c.guid, buffer + 1);
        EXPECT_EQ(std::string(buffer + 1, 32), c.text);
        EXPECT_EQ(buffer[0], '#');
        EXPECT_EQ(buffer[33], '#') << "the buffer form writes no terminator";
    }
}

TEST(GUID, ParseGUIDInvertsFormattingInEitherCase)
{
    for (const TextCase& c : kTextCases)
    {
        EXPECT_EQ(ParseGUID(c.text, 32), c.guid) << c.text;
        std::string upper = c.text;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char ch) { return static_cast<char>(std::toupper(ch)); });
        EXPECT_EQ(ParseGUID(String(upper.c_str())), c.guid) << upper;
        // Upper case is accepted on input, but formatting gives lower case again.
        EXPECT_STREQ(FormatGUIDHex(ParseGUID(upper.c_str(), 32)).c_str(), c.text);
    }
}

TEST(GUID, ParseGUIDGivesTheZeroGUIDForAnyBadText)
{
    const std::string valid = "87654321feebdaedffffffffa0000000";
    // Makes sure the base text parses, so each failure below comes from the edit made to it.
    ASSERT_TRUE(ParseGUID(valid.c_str(), valid.size()).IsValid());
    std::vector<std::string> bad = {
        "",
        valid.substr(0, 31),
        valid + "0",
        valid.substr(0, 31) + "g",
        "g" + valid.substr(1),
        valid.substr(0, 16) + " " + valid.substr(17),
        valid.substr(0, 8) + "-" + valid.substr(9),
        valid.substr(0, 20) + "\xC3" + valid.substr(21),
    };
    // A zero byte inside a text of the full 32 characters. The size is passed along, so this tests
    // a bad digit, not a short text.
    bad.push_back(valid);
    bad.back()[5] = '\0';
    for (const std::string& text : bad)
        EXPECT_FALSE(ParseGUID(text.data(), text.size()).IsValid()) << text;
    EXPECT_FALSE(ParseGUID(nullptr, 32).IsValid());
}

TEST(GUID, DashedFormCutsTheDigitsEightFourFourFourTwelve)
{
    EXPECT_STREQ(FormatGUIDDashed(GUID()).c_str(), "00000000-0000-0000-0000-000000000000");
    EXPECT_STREQ(FormatGUIDDashed(GUID(0x12345678, 0xDEADBEEF, 0xFFFFFFFF, 0x0000000A)).c_str(), "87654321-feeb-daed-ffff-ffffa0000000");
}

// The lowest nibble is the first digit, so it weighs most in the order. 0x10 is written "01000000"
// and comes before 0x01, written "10000000", although its value is larger.
TEST(GUID, LessOrdersByTextNotByWordValue)
{
    struct Case
    {
        GUID a;
        GUID b;
        bool aLess;
    };
    const Case cases[] = {
        {GUID(0xA0, 0, 0, 0), GUID(0xA, 0, 0, 0), true}, // '0a..' before 'a0..'
        {GUID(0xA, 0, 0, 0), GUID(0xA0, 0, 0, 0), false},
        {GUID(0x1, 0, 0, 0), GUID(0x2, 0, 0, 0), true}, // differ in the low 4 bits: first digit
        {GUID(0x10, 0, 0, 0), GUID(0x01, 0, 0, 0), true},
        {GUID(0xF0000000, 0, 0, 0), GUID(0x0FFFFFFF, 0, 0, 0), true}, // '0000000f' before 'fffffff0'
        {GUID(0, 0, 0, 1), GUID(0, 0, 0, 0), false},
        {GUID(0, 0, 0, 0), GUID(0, 0, 0, 1), true},
        {GUID(5, 9, 0, 0), GUID(5, 0xA, 0, 0), true}, // '9' < 'a' in the second word
        {GUID(7, 7, 7, 7), GUID(7, 7, 7, 7), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GUID::Less(c.a, c.b), c.aLess) << FormatGUIDHex(c.a).c_str() << " vs " << FormatGUIDHex(c.b).c_str();
        // Agrees with comparing the texts themselves.
        EXPECT_EQ(GUID::Less(c.a, c.b), std::strcmp(FormatGUIDHex(c.a).c_str(), FormatGUIDHex(c.b).c_str()) < 0);
    }
}

// Digits 8 to 15 belong to the second word, so text[13] is its nibble 5, bits 20 to 23, which
// holds the version. text[17] is nibble 1 of the third word, bits 4 to 7; its top two bits are 10,
// which leaves the digits 8, 9, a and b.
TEST(GUID, NewGUIDsCarryTheVersionFourBitsAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
    {
        const GUID guid = NewGUID();
        const String text = FormatGUIDHex(guid);
        ASSERT_EQ(text.length(), 32u);
        EXPECT_EQ(text[13], '4') << text.c_str();
        EXPECT_NE(std::strchr("89ab", text[17]), nullptr) << text.c_str();
        EXPECT_TRUE(seen.insert(text.c_str()).second) << "duplicate " << text.c_str();
    }
}

// The same seed gives the same sequence again. If generation drew from rand() or reseeded it, the
// two numbers read afterwards would no longer match.
TEST(GUID, GenerationLeavesTheProcessRandStreamAlone)
{
    srand(12345);
    const int first = rand();
    const int second = rand();
    srand(12345);
    GUID guid;
    GenerateRandomGUIDBytes(guid);
    (void)NewGUID();
    EXPECT_EQ(rand(), first);
    EXPECT_EQ(rand(), second);
}

TEST(GUID, ConcurrentGenerationGivesWellFormedDistinctValues)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    // Sized before the threads start, so the outer vector does not move. Each thread appends only
    // to its own list, and the lists are read after the joins, so no lock is needed.
    std::vector<std::vector<GUID>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&results, t] {
            for (int i = 0; i < kPerThread; ++i)
                results[t].push_back(NewGUID());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::string> seen;
    for (const auto& list : results)
        for (const GUID& guid : list)
        {
            // Exactly the 32 digits with no terminator, hence the explicit length when the string
            // is built below.
            char text[32];
            FormatGUIDHex(guid, text);
            EXPECT_EQ(text[13], '4');
            EXPECT_TRUE(seen.insert(std::string(text, 32)).second);
        }
    // 4 threads with 250 values each: 1000 distinct texts.
    EXPECT_EQ(seen.size(), size_t(kThreads * kPerThread));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
