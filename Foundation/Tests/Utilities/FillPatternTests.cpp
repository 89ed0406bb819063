/*
 * Fills buffers of several lengths and checks each byte against the pattern, with guard bytes
 * around them to catch writes outside the range.
 */
#include "Foundation/Utilities/FillPattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace morix
{
TEST(FillPattern, RepeatsWholeWordsThenTheFirstBytesOfThePattern)
{
    uint32_t pattern;
    const uint8_t patternBytes[4] = {0x11, 0x22, 0x33, 0x44};
    // Copied bytewise, so the expected order in memory is the same on any byte order.
    std::memcpy(&pattern, patternBytes, 4);
    // Covers no bytes, a partial word, whole words and each remainder from 1 to 3.
    for (size_t length = 0; length <= 9; ++length)
    {
        // Unaligned start, guard bytes on both sides.
        std::vector<uint8_t> buffer(length + 3, 0xEE);
        FillPattern32(buffer.data() + 1, pattern, length);
        EXPECT_EQ(buffer[0], 0xEE);
        for (size_t i = 0; i < length; ++i)
            EXPECT_EQ(buffer[1 + i], patternBytes[i % 4]) << "length " << length << " byte " << i;
        EXPECT_EQ(buffer[1 + length], 0xEE) << "length " << length;
    }
    uint8_t seven[7];
    FillPattern32(seven, pattern, 7);
    const uint8_t expected[7] = {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33};
    EXPECT_EQ(std::memcmp(seven, expected, 7), 0);
}
} // namespace morix
