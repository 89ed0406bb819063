// FontFaceKey's order against Python's sorted() over (name bytes, style) for a seeded table of
// names with shared prefixes, both cases and UTF-8 bytes above 0x7F, and the order's own rows.
#include "Modules/TextRendering/FontEngine/FontFaceKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
// The family is compared first and the style only between equal families, so the keys run (Arial,
// 0), (Arial, 1), (Arial, 3), (Arial Unicode MS, 0), (arial, 0).
TEST(FontFaceKey, APrefixSortsFirstThenTheStyleAndCapitalsBeforeSmallLetters)
{
    const FontFaceKey arial0(String("Arial"), kFontStyleNormal);
    const FontFaceKey arial1(String("Arial"), kFontStyleBold);
    const FontFaceKey arial3(String("Arial"), kFontStyleBoldAndItalic);
    const FontFaceKey unicode(String("Arial Unicode MS"), kFontStyleNormal);
    const FontFaceKey small(String("arial"), kFontStyleNormal);
    EXPECT_TRUE(FontFaceKey::Less(arial0, arial1));
    EXPECT_TRUE(FontFaceKey::Less(arial1, arial3));
    EXPECT_TRUE(FontFaceKey::Less(arial3, unicode));
    EXPECT_FALSE(FontFaceKey::Less(unicode, arial0));
    EXPECT_TRUE(FontFaceKey::Less(unicode, small)) << "capital A is 0x41, small a 0x61";
    // A key must not be less than itself, or the order could not be used for sorting.
    EXPECT_FALSE(FontFaceKey::Less(arial1, arial1));
}

TEST(FontFaceKey, BytesAboveSevenBitsSortAfterEveryAsciiByte)
{
    // "Zürich" holds 0xC3 0xBC: after "Z~" whatever a signed char would say.
    const FontFaceKey high(String("Z\xC3\xBCrich"), kFontStyleNormal);
    // Given the highest style so that only the family can put it first: 0x7E is 126 and 0xC3 is
    // 195, but 0xC3 read as a signed char is -61.
    const FontFaceKey tilde(String("Z~"), kFontStyleBoldAndItalic);
    EXPECT_TRUE(FontFaceKey::Less(tilde, high));
    EXPECT_FALSE(FontFaceKey::Less(high, tilde));
}

// Two digits for each byte, so "Z~" becomes "5a7e". The unsigned loop variable keeps a byte such
// as 0xC3 from being widened to a negative number.
std::string Hex(const std::string& text)
{
    std::string hex;
    char pair[3];
    for (const unsigned char c : text)
    {
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    return hex;
}

TEST(FontFaceKey, TheOrderOfASeededTableIsPythonsOrderOfBytesAndStyle)
{
    // The standard fixes this generator's output for a seed, and plain % is used below, so the
    // table is the same on each run.
    std::mt19937 random(20270103);
    const std::vector<std::string> stems = {"Arial",
                                            "arial",
                                            "Arial Unicode MS",
                                            "DejaVu Sans",
                                            "DejaVu Sans Mono",
                                            "DejaVu",
                                            "Noto Sans CJK",
                                            "Z",
                                            "\xC3\xA9l\xC3\xA9gant",
                                            "\xE6\x97\xA5\xE6\x9C\xAC",
                                            "~",
                                            ""};
    // The literal is split because a hex escape takes every hex digit that follows: "\xFF0" would
    // be read as one escape.
    const std::string letters = "aAzZ ~\x7F\x80\xFF"
                                "0";
    std::vector<FontFaceKey> keys;
    for (int i = 0; i < 600; ++i)
    {
        std::string name = stems[random() % stems.size()];
        const int extra = static_cast<int>(random() % 4);
        for (int j = 0; j < extra; ++j)
            name += letters[random() % letters.size()];
        keys.emplace_back(String(name.c_str(), name.size(), kMemTempAlloc), static_cast<FontStyle>(random() % 4));
    }
    test::TempFolder folder;
    const std::string input = folder.Join("keys.txt");
    {
        // The inner block closes the stream, so the whole file is written before the script reads
        // it.
        std::ofstream out(input);
        // Hex keeps spaces and raw bytes out of the file, and the "h" keeps an empty name from
        // vanishing: an empty family in style 2 is written "h 2".
        for (const FontFaceKey& key : keys)
            out << "h" << Hex(std::string(key.family.c_str(), key.family.length())) << " " << key.style << "\n";
    }
    const test::ChildResult run = test::RunTextFixture("face_key_order.py", {input});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<size_t> expected;
    std::istringstream lines(run.output);
    size_t number = 0;
    // Each number is an index into keys, listed in Python's sorted order.
    while (lines >> number)
        expected.push_back(number);
    ASSERT_EQ(expected.size(), keys.size());

    // Indexes are sorted, not keys, so that the places of equal keys can be compared too. Without
    // added letters there are only 12 * 4 = 48 different keys, so repeats among 600 are to be
    // expected.
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Python's sort is stable, so equal keys keep their input order there too.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return FontFaceKey::Less(keys[a], keys[b]); });
    EXPECT_EQ(order, expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
