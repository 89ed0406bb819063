/*
 * Holds the CRC-32 functions against zlib, both in one call and as a running value passed from
 * Crc32Begin through Crc32Update to Crc32End. The form that reads 16-bit units is checked against
 * the same bytes in zlib, along with the flag by which it reports a unit it cannot take.
 */
#include "Foundation/Hashing/CRC32.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// zlib starts from 0 and does the inversions at both ends itself, so this compares with a finished
// value and not with a running one.
uint32_t ZlibCrc(const uint8_t* bytes, size_t count) { return static_cast<uint32_t>(crc32(0L, bytes, static_cast<uInt>(count))); }

TEST(CRC32, EmptyInputChangesNothingAndFinishesAtZero)
{
    EXPECT_EQ(Crc32Begin(), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32End(Crc32Begin()), 0u);
    // An empty update must return the running value untouched, whatever the pointer, null
    // included.
    EXPECT_EQ(Crc32Update(0x12345678u, "x", 0), 0x12345678u);
    EXPECT_EQ(Crc32Update(0x12345678u, nullptr, 0), 0x12345678u);
}

TEST(CRC32, MatchesZlibOnKnownAndVariedInputs)
{
    // 0xCBF43926 is the published check value of CRC-32 for these nine digits.
    EXPECT_EQ(ComputeCrc32("123456789", 9), 0xCBF43926u);
    std::vector<uint8_t> bytes(1000);
    // The product alone would repeat every 256 bytes. The shifted index breaks that: byte 0 is 17,
    // byte 256 is 17 ^ 32 = 49.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + 17) ^ (i >> 3));
    for (size_t count : {1, 2, 3, 4, 7, 8, 255, 256, 1000})
        EXPECT_EQ(ComputeCrc32(bytes.data(), count), ZlibCrc(bytes.data(), count)) << count;
}

TEST(CRC32, ContinuesAcrossBuffersSplitAtEveryBoundary)
{
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 29 + 0x80);
    const uint32_t whole = ZlibCrc(bytes.data(), bytes.size());
    // Splits 0 and 300 hand over an empty piece, first or last.
    for (size_t split = 0; split <= bytes.size(); ++split)
    {
        uint32_t running = Crc32Begin();
        running = Crc32Update(running, bytes.data(), split);
        running = Crc32Update(running, bytes.data() + split, bytes.size() - split);
        ASSERT_EQ(Crc32End(running), whole) << "split at " << split;
    }
    // Three pieces as well, including single bytes.
    uint32_t running = Crc32Begin();
    running = Crc32Update(running, bytes.data(), 1);
    running = Crc32Update(running, bytes.data() + 1, 150);
    running = Crc32Update(running, bytes.data() + 151, 149);
    EXPECT_EQ(Crc32End(running), whole);
}
// Units below 128 hash as their low bytes, against zlib; any unit from 128 up, wherever it
// falls in the eight-unit steps or the tail (255, 256 and 0xFF7F among them), stops the update.
TEST(CRC32, AsciiUnitsHashAsTheirBytesAndStopAtTheFirstOtherUnit)
{
    std::vector<uint16_t> units(45);
    std::vector<uint8_t> bytes(units.size());
    // The mask keeps every unit below 128, so the byte and the unit hold the same number.
    for (size_t i = 0; i < units.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 37 + 5) & 0x7F), units[i] = bytes[i];
    for (size_t count : {0, 1, 7, 8, 9, 16, 45})
    {
        // Starts at the opposite of the expected answer, so the call has to write the flag itself.
        bool ascii = false;
        const uint32_t crc = Crc32UpdateAsciiUnits(Crc32Begin(), units.data(), count, ascii);
        EXPECT_TRUE(ascii) << count;
        EXPECT_EQ(Crc32End(crc), ZlibCrc(bytes.data(), count)) << count;
    }
    // 256 and 0xFF7F have low bytes 0x00 and 0x7F, so a check of the low byte alone would let them
    // through. Of the 45 units, 0 to 39 fill five steps of eight and 40 to 44 are the tail, which
    // position 44 reaches.
    for (uint16_t other : {uint16_t(128), uint16_t(255), uint16_t(256), uint16_t(0xFF7F), uint16_t(0xFFFF)})
        for (size_t at : {0, 5, 8, 15, 44})
        {
            std::vector<uint16_t> text = units;
            text[at] = other;
            bool ascii = true;
            Crc32UpdateAsciiUnits(Crc32Begin(), text.data(), text.size(), ascii);
            EXPECT_FALSE(ascii) << other << " at " << at;
        }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
