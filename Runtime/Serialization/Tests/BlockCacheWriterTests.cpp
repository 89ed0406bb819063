/*
 * Drives a BlockCacheWriter over a MemoryStreamCacheWriter and checks the byte array behind the
 * pair. A test gives the array to the cache, attaches the writer with InitWrite and then writes.
 * The writer works block by block, so the array's contents and length are checked only after
 * CompleteWriting has released the last block and cut the array to the written length.
 */
#include "Runtime/Serialization/BlockCacheWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(BlockCacheWriter, WriteOfAWholeBlockMovesToTheNextAndCompletionTrims)
{
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BlockCacheWriter writer;
    writer.InitWrite(cache);
    std::vector<uint8_t> data(256);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(255 - i);
    writer.WriteLarge(data.data(), data.size());
    EXPECT_EQ(writer.GetPosition(), 256u);
    // Filling block 0 to its last byte already locks block 1, so the array spans two 256-byte
    // blocks while the position is still 256. Only one lock remains because the full block was
    // released on the way.
    EXPECT_EQ(bytes.size(), 512u);
    EXPECT_EQ(cache.GetLockedBlockCount(), 1);
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(cache.GetLockedBlockCount(), 0);
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(bytes.capacity(), 256u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin()));
}

TEST(BlockCacheWriter, ValuesCrossingBlockEndsLandInOrder)
{
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BlockCacheWriter writer;
    writer.InitWrite(cache);
    // Three bytes first, so that 4- and 8-byte values straddle every block end.
    writer.WriteUInt8(0xA1);
    writer.WriteUInt16(0xB2C3);
    for (uint32_t i = 0; i < 100; ++i)
    {
        // A round takes 12 bytes after the 3-byte prefix. In round 21 the 4-byte value starts at 3
        // + 252 = 255 and crosses the block end at 256; in round 42 the 8-byte value starts at 511
        // and crosses 512.
        writer.WriteUInt32(0x01000000u + i);
        writer.WriteUInt64(0x0200000000000000ull + i);
    }
    EXPECT_EQ(writer.GetPosition(), 3u + 1200u);
    writer.CompleteWriting();
    ASSERT_EQ(bytes.size(), 1203u);
    EXPECT_EQ(bytes[0], 0xA1);
    EXPECT_EQ(bytes[1], 0xC3);
    EXPECT_EQ(bytes[2], 0xB2);
    for (uint32_t i = 0; i < 100; ++i)
    {
        uint32_t word;
        uint64_t wide;
        // The values sit at odd offsets such as 3 and 7, so they are copied out rather than read
        // through a cast pointer.
        std::memcpy(&word, &bytes[3 + 12 * i], 4);
        std::memcpy(&wide, &bytes[7 + 12 * i], 8);
        ASSERT_EQ(word, 0x01000000u + i) << i;
        ASSERT_EQ(wide, 0x0200000000000000ull + i) << i;
    }
}

TEST(BlockCacheWriter, AlignPadsWithZerosToAMultipleOfFour)
{
    for (size_t prefix = 0; prefix < 8; ++prefix)
    {
        dynamic_array<uint8_t> bytes;
        MemoryStreamCacheWriter cache(bytes);
        BlockCacheWriter writer;
        writer.InitWrite(cache);
        // Sit just before a block end so the padding may cross it.
        writer.SetPosition(252);
        for (size_t i = 0; i < prefix; ++i)
            writer.WriteUInt8(0xFF);
        writer.Align();
        // With prefix 5 the position is 257 and 252 + 8 / 4 * 4 gives 260, so three zeros follow.
        // Prefixes 0 and 4 are already aligned and get none.
        const uint64_t expected = 252 + (prefix + 3) / 4 * 4;
        EXPECT_EQ(writer.GetPosition(), expected) << prefix;
        writer.CompleteWriting();
        ASSERT_EQ(bytes.size(), expected);
        for (uint64_t i = 252 + prefix; i < expected; ++i)
            EXPECT_EQ(bytes[i], 0) << prefix;
    }
}

TEST(BlockCacheWriter, SetPositionRewritesEarlierBytes)
{
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BlockCacheWriter writer;
    writer.InitWrite(cache);
    for (int i = 0; i < 200; ++i)
        writer.WriteInt32(i);
    const uint64_t end = writer.GetPosition();
    writer.SetPosition(4);
    writer.WriteInt32(-7);
    // Returns to the saved end before completing, so the final length does not rest on where the
    // rewrite stopped, which is offset 8.
    writer.SetPosition(end);
    EXPECT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(bytes.size(), 800u);
    int32_t value;
    std::memcpy(&value, &bytes[4], 4);
    EXPECT_EQ(value, -7);
    std::memcpy(&value, &bytes[796], 4);
    EXPECT_EQ(value, 199);
}

TEST(BlockCacheWriter, MemoryStreamWriterAnswersItsAddressAndName)
{
    test::LogCapture log;
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BlockCacheWriter writer;
    writer.InitWrite(cache);
    EXPECT_EQ(cache.GetAddressOfMemory(), bytes.data());
    EXPECT_EQ(std::string(cache.GetPathName().c_str()), "MemoryStream");
    EXPECT_FALSE(cache.WritesInBackground());
    EXPECT_TRUE(log.Messages().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
