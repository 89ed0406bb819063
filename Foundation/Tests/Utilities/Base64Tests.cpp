#include "Foundation/Utilities/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct EncodeCase
{
    const char* bytes;
    size_t count;
    const char* text;
};

// Reference texts from Python's base64.b64encode.
const EncodeCase kEncodeCases[] = {
    {"", 0, ""},
    {"\x66", 1, "Zg=="},
    {"\x66\x6f", 2, "Zm8="},
    {"\x66\x6f\x6f", 3, "Zm9v"},
    {"\x66\x6f\x6f\x62", 4, "Zm9vYg=="},
    {"\x66\x6f\x6f\x62\x61", 5, "Zm9vYmE="},
    {"\x66\x6f\x6f\x62\x61\x72", 6, "Zm9vYmFy"},
    {"\x61\x62\x63", 3, "YWJj"},
    {"\x00", 1, "AA=="},
    {"\xff\xfe", 2, "//4="},
    {"\xfb\xff\xbf", 3, "+/+/"},
    {"\xfa\xfb\xfc\xfd\xfe\xff", 6, "+vv8/f7/"},
    {"\x00\x07\x0e\x15\x1c\x23\x2a\x31\x38\x3f\x46\x4d\x54\x5b\x62\x69\x70\x77\x7e\x85\x8c\x93\x9a\xa1\xa8\xaf\xb6\xbd\xc4"
     "\xcb\xd2\xd9\xe0\xe7\xee\xf5\xfc",
     37, "AAcOFRwjKjE4P0ZNVFtiaXB3foWMk5qhqK+2vcTL0tng5+71/A=="},
};

std::vector<uint8_t> HundredBytes()
{
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 37 + 11) & 255);
    return bytes;
}

std::string Decode(const std::string& text, size_t capacity, Base64DecodeMode mode = kBase64SkipOtherCharacters)
{
    std::vector<uint8_t> out(capacity + 4, 0xEE);
    const size_t written = Base64Decode(text.data(), text.size(), out.data(), capacity, mode);
    for (size_t i = capacity; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << "wrote past the capacity decoding " << text;
    return std::string(reinterpret_cast<const char*>(out.data()), written);
}

TEST(Base64, EncodesLikeTheStandardIncludingPadding)
{
    const String noSeparator("");
    for (const EncodeCase& c : kEncodeCases)
    {
        String out("left over text that must go");
        Base64Encode(c.bytes, c.count, out, 0, noSeparator);
        EXPECT_STREQ(out.c_str(), c.text) << c.count << " bytes";
    }
}

TEST(Base64, SingleLineFormEndsWithExactlyOneLineFeed)
{
    const std::vector<uint8_t> bytes = HundredBytes();
    String out;
    Base64Encode(bytes.data(), 60, out, 0x7FFFFFFF, String("\n"));
    EXPECT_STREQ(out.c_str(), "CzBVep/E6Q4zWH2ix+wRNluApcrvFDleg6jN8hc8YYar0PUaP2SJrtP4HUJnjLHW+yBFao+02f4jSG2S\n");
    // Nothing in, nothing out: no lone separator.
    Base64Encode(bytes.data(), 0, out, 0x7FFFFFFF, String("\n"));
    EXPECT_TRUE(out.empty());
}

TEST(Base64, BreaksLinesEveryLineLengthCharacters)
{
    // Python's base64.encodebytes: 76-character lines, each ended by a line feed.
    const std::vector<uint8_t> bytes = HundredBytes();
    String out;
    Base64Encode(bytes.data(), bytes.size(), out, 76, String("\n"));
    EXPECT_STREQ(out.c_str(), "CzBVep/E6Q4zWH2ix+wRNluApcrvFDleg6jN8hc8YYar0PUaP2SJrtP4HUJnjLHW+yBFao+02f4j\n"
                              "SG2St9wBJktwlbrfBClOc5i94gcsUXabwOUKL1R5nsPoDTJXfKHG6xA1Wg==\n");
    // A multi-character separator, and short line lengths that only put one before the first group.
    Base64Encode("foobar", 6, out, 4, String("\r\n"));
    EXPECT_STREQ(out.c_str(), "Zm9v\r\nYmFy\r\n");
    Base64Encode("foobar", 6, out, 2, String("|"));
    EXPECT_STREQ(out.c_str(), "|Zm9vYmFy|");
}

TEST(Base64, DecodesWhatItEncodes)
{
    for (const EncodeCase& c : kEncodeCases)
        EXPECT_EQ(Decode(c.text, 64), std::string(c.bytes, c.count)) << c.text;
    const std::vector<uint8_t> bytes = HundredBytes();
    String lines;
    Base64Encode(bytes.data(), bytes.size(), lines, 76, String("\r\n"));
    std::vector<uint8_t> out(100);
    EXPECT_EQ(Base64Decode(lines, out.data(), out.size()), 100u);
    EXPECT_EQ(out, bytes);
}

TEST(Base64, DecodingSkipsCharactersOutsideTheAlphabetAndStopsAtPartialGroups)
{
    struct Case
    {
        std::string text;
        size_t capacity;
        std::string bytes;
    };
    const Case cases[] = {
        {"Zm9v\nYmFy", 16, "foobar"}, // Python: 666f6f626172
        {" Z m 9 v ", 16, "foo"},
        {"AAEC\r\nAwQF\r\n", 16, std::string("\x00\x01\x02\x03\x04\x05", 6)},
        {"Zm\xC3\xA9"
         "9v",
         16, "foo"},                  // bytes of 128 and above are skipped
        {"Zm8=Zm9v", 16, "fo"},       // two bytes, then further text: stops
        {"=Zm9v", 16, "foo"},         // a padding sign at a group's start is skipped
        {"Zm9vY=Zm9v", 16, "foofoo"}, // one value then '=': nothing, and decoding goes on
        {"Zm9vY", 16, "foo"},         // a single value left at the end is dropped
        {"Zm9vYg", 16, "foob"},       // two values at the end: one byte
        {"Zm9vYmE", 16, "fooba"},     // three values at the end: two bytes
        {"Zm9v", 2, "fo"},            // four characters into a capacity of 2
        {"Zm9v", 1, "f"},
        {"Zm9vYmFy", 3, "foo"}, // the capacity ends the decoding
        {"Zm9vYmFy", 5, "fooba"},
        {"!!!!", 16, ""},
        {"", 16, ""},
        {"Zm9v", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.text, c.capacity), c.bytes) << "text '" << c.text << "' capacity " << c.capacity;
}

TEST(Base64, StrictDecodingStopsAtTheFirstPaddingOrOtherCharacter)
{
    struct Case
    {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"aGk=", "hi"},
        {"Zm9vYmFy", "foobar"},
        {"Zm9v\nYmFy", "foo"}, // a line break ends the text
        {"Zm9vYmFy!", "foobar"},
        {"Zm 9v", "f"},           // two characters before the blank: one byte
        {"=Zm9v", ""},            // a leading padding sign ends it at once
        {"Zm9vY=Zm9v", "foo"},    // one leftover character gives nothing
        {"Zm9vYg==Zm9v", "foob"}, // nothing after the padding is read
        {"Zm9vYmE", "fooba"},
        {"Zm\xC3\xA9"
         "9v",
         "f"}, // a byte of 128 or above ends it
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.text, 16, kBase64StopAtOtherCharacter), c.bytes) << "text '" << c.text << "'";
    EXPECT_EQ(Decode("Zm9vYmFy", 4, kBase64StopAtOtherCharacter), "foob");
}

TEST(Base64, DecodingNullArgumentsWritesNothing)
{
    uint8_t out[4] = {};
    EXPECT_EQ(Base64Decode(nullptr, 4, out, sizeof(out)), 0u);
    EXPECT_EQ(Base64Decode("Zm9v", 4, nullptr, 4), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
