/*
 * Checks the 128-bit hash value as sixteen bytes in memory: written as hex, read back from hex,
 * copied from raw bytes and folded to 32 bits. The expected texts and bytes assume a little-endian
 * machine, where the lowest byte of hash1 comes first. The zero value stands for no hash, which
 * IsValid reports.
 */
#include "Foundation/Hashing/Hash128.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Foundation/Strings/String.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Takes the object's raw memory; comparing it with 16-byte strings also requires that Hash128 is
// exactly 16 bytes.
std::string BytesOf(const Hash128& hash) { return std::string(reinterpret_cast<const char*>(&hash), sizeof(hash)); }

TEST(Hash128, FormatBytesHexWritesEachByteInMemoryOrderLowerCase)
{
    const uint8_t zero[16] = {};
    EXPECT_STREQ(FormatBytesHex(zero).c_str(), "00000000000000000000000000000000");
    uint8_t counting[16];
    for (int i = 0; i < 16; ++i)
        counting[i] = static_cast<uint8_t>(i + 1);
    const String text = FormatBytesHex(counting);
    EXPECT_STREQ(text.c_str(), "0102030405060708090a0b0c0d0e0f10");
    // The returned string must carry the string memory label.
    EXPECT_EQ(text.GetLabel(), kMemString);
    // The twelve bytes not listed are zero, hence the run of zeros in the text.
    const uint8_t high[16] = {0xAB, 0xCD, 0xEF, 0xFF};
    EXPECT_STREQ(FormatBytesHex(high).c_str(), "abcdefff000000000000000000000000");
}

TEST(Hash128, ToStringOfWordsFollowsTheirMemoryLayout)
{
    // The word 0x04030201 lies in memory as 01 02 03 04, so the text starts with 01020304 and not
    // with 04030201.
    EXPECT_STREQ(Hash128ToString(0x04030201u, 0x08070605u, 0x0c0b0a09u, 0x100f0e0du).c_str(), "0102030405060708090a0b0c0d0e0f10");
    Hash128 hash;
    hash.hash1 = 0x0807060504030201ULL;
    hash.hash2 = 0x100f0e0d0c0b0a09ULL;
    EXPECT_STREQ(Hash128ToString(hash).c_str(), "0102030405060708090a0b0c0d0e0f10");
}

TEST(Hash128, HexToHash128ReadsPairsAndToleratesBadInput)
{
    struct Case
    {
        const char* text;
        std::string bytes; // the first bytes; the rest must be zero
    };
    // A bad digit spoils only its own half of the pair: G1 reads as 0 and 1, giving 0x01. Digits
    // after the 32nd are ignored. The zero byte needs the constructor with a count, because a
    // string made from a plain literal would end before it.
    const Case cases[] = {
        {"", ""},
        {"7", ""},                    // below two characters
        {"0G", std::string(1, '\0')}, // invalid digit counts as 0
        {"G1", std::string(1, '\x01')},
        {"ab", "\xab"},
        {"AbC", "\xab"}, // odd last digit ignored
        {"0102030405060708090a0b0c0d0e0f10", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10"},
        {"0102030405060708090a0b0c0d0e0f10ffffffff", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10"},
    };
    for (const Case& c : cases)
    {
        std::string expected = c.bytes;
        // Pads with zeros to the full size, so bytes the parser should have left at zero are
        // compared too.
        expected.resize(16, '\0');
        EXPECT_EQ(BytesOf(HexToHash128(c.text, std::strlen(c.text))), expected) << c.text;
        EXPECT_EQ(BytesOf(HexToHash128(String(c.text))), expected) << c.text;
    }
}

TEST(Hash128, HexRoundTripsThroughFormatting)
{
    Hash128 hash;
    hash.hash1 = 0xfedcba9876543210ULL;
    hash.hash2 = 0x0f1e2d3c4b5a6978ULL;
    // The first half formats as 1032547698badcfe. Its digits all differ, so swapped digits or
    // bytes would change the value.
    EXPECT_EQ(HexToHash128(Hash128ToString(hash)), hash);
}

TEST(Hash128, FromBytesCopiesAtMostSixteenAndZeroFillsTheRest)
{
    const uint8_t three[] = {9, 8, 7};
    EXPECT_EQ(BytesOf(Hash128FromBytes(three, 3)), std::string("\x09\x08\x07", 3) + std::string(13, '\0'));
    uint8_t twenty[20];
    // The bytes run from 0xA0 to 0xB3; those from 0xB0 on must not reach the hash.
    for (int i = 0; i < 20; ++i)
        twenty[i] = static_cast<uint8_t>(0xA0 + i);
    EXPECT_EQ(BytesOf(Hash128FromBytes(twenty, 20)), std::string(reinterpret_cast<const char*>(twenty), 16));
    // No bytes at all gives the zero value, and the null pointer is not read.
    EXPECT_FALSE(Hash128FromBytes(nullptr, 0).IsValid());
}

TEST(Hash128, HasherXorsTheFourWords)
{
    // The four words are 1, 2, 4 and 8. Each has a bit of its own, so a word left out would show
    // in the sum of 15.
    const uint8_t bytes[16] = {1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0};
    EXPECT_EQ(Hash128Hasher(Hash128FromBytes(bytes, 16)), 15u);
    Hash128 hash;
    // Each half gives two words, its low and its high 32 bits; together they make 0xFF000011.
    hash.hash1 = 0x00000001F0000000ULL;
    hash.hash2 = 0x0F00000000000010ULL;
    EXPECT_EQ(Hash128Hasher(hash), 0x00000001u ^ 0xF0000000u ^ 0x0F000000u ^ 0x00000010u);
}

TEST(Hash128, ResetMakesTheZeroValueThatMeansNoHash)
{
    Hash128 hash;
    EXPECT_FALSE(hash.IsValid());
    // Only the second half is set, so a validity check that looked at hash1 alone would fail here.
    hash.hash2 = 1;
    EXPECT_TRUE(hash.IsValid());
    hash.Reset();
    EXPECT_FALSE(hash.IsValid());
    EXPECT_EQ(hash.hash1, 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
