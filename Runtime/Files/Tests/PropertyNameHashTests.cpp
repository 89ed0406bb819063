/*
 * These tests pin two routes to one hash: PropertyNameHash over a name's UTF-8 bytes and
 * PropertyNameHashOfUTF16 over the same text as 16-bit units. The UTF16 helper turns each table
 * entry into the second form, so both routes are held to the same CRC-32.
 */
#include "Runtime/Files/Utilities/PropertyNameHash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Strings/UTF8.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<uint16_t> UTF16(const char* text)
{
    dynamic_array<uint16_t> units;
    EXPECT_TRUE(ConvertUTF8ToUTF16(text, std::char_traits<char>::length(text), units));
    return std::vector<uint16_t>(units.begin(), units.end());
}

TEST(PropertyNameHash, IsTheCrc32OfTheNamesBytes)
{
    struct Case
    {
        const char* name;
        uint32_t hash; // zlib.crc32 of the UTF-8 bytes
    };
    // The third name is split before its last letter because a hex escape takes every hex digit
    // that follows, so an "e" straight after \x9f would join the escape.
    const Case cases[] = {
        {"123456789", 0xCBF43926u},
        {"", 0u},
        {"_MainTex", 0x6D6A83C9u},
        {"Gr\xc3\xb6\xc3\x9f"
         "e",
         0x946E9015u},
        {"\xe5\x90\x8d\xe5\x89\x8d", 0xEF1FACB0u},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PropertyNameHash(c.name), c.hash) << c.name;
        // A script string of the same text, ASCII or not, gives the same value.
        const std::vector<uint16_t> units = UTF16(c.name);
        EXPECT_EQ(PropertyNameHashOfUTF16(units.data(), units.size()), c.hash) << c.name;
    }
    // A null name hashes like an empty one.
    EXPECT_EQ(PropertyNameHash(nullptr), 0u);
    EXPECT_EQ(PropertyNameHashOfUTF16(nullptr, 0), 0u);
}

TEST(PropertyNameHash, LongAsciiNamesHashAcrossChunks)
{
    std::string name;
    for (int i = 0; i < 1000; ++i)
        name += static_cast<char>('a' + i % 26);
    // Copying char by char is a valid conversion here only because every letter is ASCII.
    const std::vector<uint16_t> units(name.begin(), name.end());
    EXPECT_EQ(PropertyNameHashOfUTF16(units.data(), units.size()), PropertyNameHash(name.c_str()));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
