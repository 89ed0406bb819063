/*
 * Checks the block cache that reads a real file, both directly and through a BlockCacheReader. The
 * fixture writes a file of known bytes, and the tests compare what comes back with the same
 * offsets in memory. A block has to be locked to see its bytes and is unlocked before the next one
 * is asked for; the cache keeps blocks in two slots. The later tests cover blocks outside the
 * file, a file that shrinks while open and a file that does not exist.
 */
#include "Runtime/Serialization/FileCacheReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "Runtime/Serialization/BlockCacheReader.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Gives each test its own temporary folder with one 20100-byte file. With 7168-byte blocks that
// makes two full blocks and a last one of 5764 bytes.
class FileCacheReaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string folder = testing::TempDir() + "morix-file-cache-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in a
        // zero.
        std::vector<char> pattern(folder.begin(), folder.end());
        pattern.push_back('\0');
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern.data();
        m_Path = m_Folder + "/sharedassets0.assets";
        m_Data.resize(20100);
        // The i / 256 term keeps the blocks apart. A block is 28 * 256 bytes, so i * 31 alone
        // would repeat exactly from block to block; with the term, each byte of block 1 is 28
        // above its counterpart in block 0, modulo 256.
        for (size_t i = 0; i < m_Data.size(); ++i)
            m_Data[i] = static_cast<uint8_t>(i * 31 + i / 256);
        FILE* file = std::fopen(m_Path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(m_Data.data(), 1, m_Data.size(), file);
        std::fclose(file);
    }
    void TearDown() override
    {
        // The file has to go first, because rmdir removes only an empty folder.
        std::remove(m_Path.c_str());
        rmdir(m_Folder.c_str());
    }

    std::string m_Folder;
    std::string m_Path;
    // The file's bytes as written; index i is file offset i.
    std::vector<uint8_t> m_Data;
};

TEST_F(FileCacheReaderTest, ReadsTheFileThroughBlocksAndDirectReads)
{
    for (bool readAhead : {false, true})
    {
        FileCacheReader cache(kMemSerialization, String(m_Path.c_str()), kAssetFileCacheBlockSize, readAhead);
        ASSERT_EQ(cache.GetFileSize(), m_Data.size());
        BlockCacheReader reader;
        reader.InitRead(cache, 0, m_Data.size());
        reader.SetPosition(100);
        std::vector<uint8_t> large(20000);
        // Runs from offset 100 exactly to the end of the file: 7068 bytes of block 0, all 7168 of
        // block 1 and 5764 of block 2.
        reader.ReadLarge(large.data(), large.size());
        EXPECT_TRUE(std::equal(large.begin(), large.end(), m_Data.begin() + 100)) << readAhead;

        // Small reads that cross both block ends, in order.
        reader.SetPosition(7160);
        std::vector<uint8_t> small(7200);
        // 7200 is a multiple of 6, so the last read ends at the end of the buffer. The second read
        // covers offsets 7166 to 7171 and so straddles the block end at 7168.
        for (size_t i = 0; i < small.size(); i += 6)
            reader.Read(&small[i], 6);
        EXPECT_TRUE(std::equal(small.begin(), small.end(), m_Data.begin() + 7160)) << readAhead;
        EXPECT_FALSE(reader.IsOutOfBounds());
        // The result is a position in the file, not a count of bytes read.
        EXPECT_EQ(reader.EndReading(), 7160u + 7200u);
    }
}

TEST_F(FileCacheReaderTest, ReadAheadFillsTheOtherSlotWithTheNextBlock)
{
    FileCacheReader cache(kMemSerialization, String(m_Path.c_str()), kAssetFileCacheBlockSize, true);
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    cache.LockCacheBlock(0, &begin, &end);
    ASSERT_EQ(end - begin, 7168);
    EXPECT_EQ(std::memcmp(begin, m_Data.data(), 7168), 0);
    // Only block 0 was asked for, yet block 1 already has a slot. Adding the two numbers, 0 + 1,
    // leaves open which slot holds which block.
    EXPECT_EQ(cache.GetSlotBlock(0) + cache.GetSlotBlock(1), 1);
    cache.UnlockCacheBlock(0);
    cache.LockCacheBlock(1, &begin, &end);
    ASSERT_EQ(end - begin, 7168);
    EXPECT_EQ(std::memcmp(begin, m_Data.data() + 7168, 7168), 0);
    cache.UnlockCacheBlock(1);
    // The last block is short.
    cache.LockCacheBlock(2, &begin, &end);
    ASSERT_EQ(end - begin, 20100 - 2 * 7168);
    EXPECT_EQ(std::memcmp(begin, m_Data.data() + 2 * 7168, 20100 - 2 * 7168), 0);
}

TEST_F(FileCacheReaderTest, BlockPastTheEndIssuesNoReadAndHandsOutNothing)
{
    FileCacheReader cache(kMemSerialization, String(m_Path.c_str()), kAssetFileCacheBlockSize, false);
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    cache.LockCacheBlock(5, &begin, &end);
    EXPECT_EQ(begin, end);
    // -1 marks an empty slot: the request took none, since block 5 would start at 35840, beyond
    // the 20100 bytes.
    EXPECT_EQ(cache.GetSlotBlock(0), -1);
    EXPECT_EQ(cache.GetSlotBlock(1), -1);

    // Both slots hold blocks: still nothing of theirs is handed out for a block past the end.
    for (int32_t block : {0, 1})
    {
        cache.LockCacheBlock(block, &begin, &end);
        ASSERT_EQ(end - begin, 7168);
        cache.UnlockCacheBlock(block);
    }
    // Block 3 would start at 21504 and is the first one wholly past the end; -1 covers the other
    // side of the range.
    for (int32_t block : {3, 5, -1})
    {
        cache.LockCacheBlock(block, &begin, &end);
        EXPECT_EQ(begin, end) << block;
        cache.UnlockCacheBlock(block);
    }
    EXPECT_TRUE(cache.GetSlotBlock(0) == 1 || cache.GetSlotBlock(1) == 1) << "the block held last stays";
}

TEST_F(FileCacheReaderTest, DirectReadPastTheEndIsReportedAndZeroFilled)
{
    test::ExpectedLogRecords expected({"m_FileSize - position < size", "Failed to read 200 bytes at 20000 of '"});
    test::LogCapture log;
    FileCacheReader cache(kMemSerialization, String(m_Path.c_str()), kAssetFileCacheBlockSize, false);
    // The 0xEE fill shows that the zeros counted below were put there by DirectRead.
    std::vector<uint8_t> buffer(200, 0xEE);
    cache.DirectRead(buffer.data(), 20000, buffer.size());
    EXPECT_TRUE(log.Contains("m_FileSize - position < size"));
    // 100 of the 200 bytes do exist in the file, but a read that cannot be met in full delivers
    // none of them.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 200);
}

TEST_F(FileCacheReaderTest, FailedBlockReadHandsOutNothingAndTheReaderFlagsIt)
{
    test::ExpectedLogRecords expected({"Failed to read block 2 of '", "is corrupted! Remove it and launch morix again!"});
    FileCacheReader cache(kMemSerialization, String(m_Path.c_str()), kAssetFileCacheBlockSize, false);
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    // Blocks 0 and 1 occupy both slots first, so there is old data that a failed read of block 2
    // could wrongly hand out.
    cache.LockCacheBlock(0, &begin, &end);
    cache.UnlockCacheBlock(0);
    cache.LockCacheBlock(1, &begin, &end);
    cache.UnlockCacheBlock(1);
    // The file shrinks behind the cache's back: block 2 can no longer be read in full.
    ASSERT_EQ(truncate(m_Path.c_str(), 15000), 0);
    {
        test::LogCapture log;
        // Of block 2's 5764 bytes only 15000 - 14336 = 664 are left on disk, so the read comes up
        // short.
        cache.LockCacheBlock(2, &begin, &end);
        EXPECT_EQ(begin, end);
        EXPECT_TRUE(log.Contains("Failed to read block 2 of '" + m_Path + "'"));
        cache.UnlockCacheBlock(2);
        // A slot must not claim block 2 after the failure, or a later lock would take its contents
        // for valid.
        EXPECT_NE(cache.GetSlotBlock(0), 2);
        EXPECT_NE(cache.GetSlotBlock(1), 2);
    }

    // An object whose bytes run from block 1 into block 2, and one inside block 2: the
    // reader flags both as corrupted rather than read zeros.
    struct Case
    {
        uint64_t start;
        uint64_t size;
    };
    // The first case has 36 bytes in block 1 and 64 in block 2. The second ends at 14464, within
    // what is left of the file, but fails too because a block is read as a whole.
    for (const Case c : {Case{14300, 100}, Case{14400, 64}})
    {
        test::LogCapture log;
        BlockCacheReader reader;
        reader.InitRead(cache, c.start, c.size);
        std::vector<uint8_t> bytes(c.size, 0xEE);
        for (size_t i = 0; i < bytes.size(); i += 4)
            reader.Read(&bytes[i], 4);
        EXPECT_TRUE(reader.IsOutOfBounds()) << c.start;
        EXPECT_TRUE(log.Contains("The file '" + m_Path + "' is corrupted!")) << c.start;
        // The length is 14336 - 14300 = 36 for the first case and 0 for the second, where the
        // comparison is over an empty range.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + (14336 - std::min<uint64_t>(c.start, 14336)), m_Data.begin() + c.start))
            << "what block 1 holds is read";
        EXPECT_LT(reader.EndReading(), c.start + c.size);
    }
}

TEST_F(FileCacheReaderTest, MissingFileReadsAsCorruptedZeros)
{
    test::ExpectedLogRecords expected({"is corrupted! Remove it and launch morix again!"});
    test::LogCapture log;
    const std::string missing = m_Folder + "/missing.assets";
    FileCacheReader cache(kMemSerialization, String(missing.c_str()), kAssetFileCacheBlockSize, false);
    // Constructing the cache on a missing file logs no error of its own; the size is simply 0, and
    // the corruption is reported once a reader asks for bytes.
    EXPECT_EQ(cache.GetFileSize(), 0u);
    BlockCacheReader reader;
    reader.InitRead(cache, 0, 16);
    EXPECT_EQ(reader.ReadUInt32(), 0u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_TRUE(log.Contains("The file '" + missing + "' is corrupted!"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
