/*
 * Tests a cache reader that presents separate equally sized memory blocks as one stream, both
 * through a BlockCacheReader on top of it and through DirectRead. Reads must cross block borders
 * unnoticed and stop at the total size, not at the end of the last block.
 */
#include "Runtime/Serialization/MemoryBlockCacheReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/BlockCacheReader.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(MemoryBlockCacheReader, ReadsThroughSeparateBlocks)
{
    std::vector<uint8_t> storage[3];
    uint8_t* blocks[3];
    for (int b = 0; b < 3; ++b)
    {
        storage[b].assign(16, 0);
        // Each byte holds its own stream offset, so a wrong block or position shows up as a wrong
        // value.
        for (int i = 0; i < 16; ++i)
            storage[b][i] = static_cast<uint8_t>(b * 16 + i);
        blocks[b] = storage[b].data();
    }
    // 40 bytes are two full blocks and 8 bytes of the third. Reading in fives crosses the borders
    // inside the reads at 15 and 30.
    MemoryBlockCacheReader cache(blocks, 40, 16);
    EXPECT_EQ(std::string(cache.GetPathName().c_str()), "none");
    BlockCacheReader reader;
    reader.InitRead(cache, 0, 40);
    std::vector<uint8_t> all(40);
    for (size_t i = 0; i < 40; i += 5)
        reader.Read(&all[i], 5);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(all[i], i) << i;

    std::vector<uint8_t> direct(30);
    // Offsets 6 to 35 touch all three blocks in one call.
    cache.DirectRead(direct.data(), 6, 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(direct[i], i + 6) << i;
    EXPECT_EQ(cache.GetAddressOfMemory(), blocks[0]);
}

TEST(MemoryBlockCacheReader, ReadPastTheTotalSizeIsCorruptedZeros)
{
    test::ExpectedLogRecords expected({"The file 'none' is corrupted! Remove it and launch morix again!",
                                       "Direct read of 8 bytes at 6 lies outside the 10 bytes of the memory blocks"});
    std::vector<uint8_t> storage(16, 0x5A);
    uint8_t* blocks[1] = {storage.data()};
    // The block has 16 bytes but only 10 count. A 4-byte read at 8 ends at 12, still inside the
    // storage, so a reader that checked the block's size would return 0x5A bytes.
    MemoryBlockCacheReader cache(blocks, 10, 16);
    test::LogCapture log;
    BlockCacheReader reader;
    reader.InitRead(cache, 0, 10);
    reader.SetPosition(8);
    EXPECT_EQ(reader.ReadUInt32(), 0u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_TRUE(log.Contains("The file 'none' is corrupted!"));
    // The 0xEE fill shows that DirectRead writes the zeros itself, including those for offsets 6
    // to 9, which do exist.
    std::vector<uint8_t> direct(8, 0xEE);
    cache.DirectRead(direct.data(), 6, 8);
    EXPECT_EQ(std::count(direct.begin(), direct.end(), 0), 8);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
