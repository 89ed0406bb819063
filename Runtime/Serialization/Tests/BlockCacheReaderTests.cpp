/*
 * Drives a BlockCacheReader through InitRead with a range, SetPosition, some reads and sometimes
 * EndReading, and compares bytes, positions and log messages with values worked out from known
 * input. The bytes come from a MemoryStreamCacheReader, whose blocks are 256 bytes here, or from a
 * RecordingCache, where a test picks the block size and sees which blocks were locked. Reads
 * outside the range or the source must give zeros, set a flag that stays set and log a message
 * that a LogCapture collects. The last two tests cover the memory address call and resource
 * images.
 */
#include "Runtime/Serialization/BlockCacheReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Both lines belong to one log message, so a match needs the newline as well. The
// ExpectedLogRecords entries quote only the first line.
const char kCorruptMessage[] = "The file 'MemoryStream' is corrupted! Remove it and launch morix again!\n[Position out of bounds!]";

// Byte i is (i * 13 + 1) mod 256, so byte 0 is 1, byte 1 is 14 and byte 20 wraps from 261 to 5. As
// 13 is odd, 256 neighbouring bytes are all different, and a read that is off by less than that
// shows up. The pattern then repeats, so which block a byte came from has to be checked through
// positions or locks.
dynamic_array<uint8_t> CountingBytes(size_t size)
{
    dynamic_array<uint8_t> bytes;
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 13 + 1));
    return bytes;
}

// Counts messages that contain the text, not occurrences, so a message holding it twice adds one.
// It is a plain substring match, so a fragment of the message works too.
size_t CountMessages(const test::LogCapture& log, const std::string& text)
{
    size_t count = 0;
    for (const std::string& message : log.Messages())
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// A cache over a vector with any block size that records the block locks and direct reads
// it is asked for.
class RecordingCache : public CacheReaderBase
{
public:
    // The block pointers handed out later point into this vector, so it must not be resized while
    // a reader holds a block.
    RecordingCache(std::vector<uint8_t> data, uint64_t blockSize) : m_Data(std::move(data)), m_BlockSize(blockSize) {}

    // Records the request, then copies with no range check of its own, so position + size must not
    // exceed the data size.
    void DirectRead(void* destination, uint64_t position, size_t size) override
    {
        directReads.push_back({position, size});
        std::memcpy(destination, m_Data.data() + position, size);
    }
    // Repeated requests are recorded too, so the list shows the order in which the reader changed
    // blocks.
    void LockCacheBlock(int32_t block, const uint8_t** begin, const uint8_t** end) override
    {
        locks.push_back(block);
        // The last block may be short: with 20100 bytes and blocks of 7168, block 2 starts at
        // 14336 and ends 5764 bytes later. The subtraction is unsigned, so a block must not start
        // past the end of the data.
        const uint64_t start = static_cast<uint64_t>(block) * m_BlockSize;
        *begin = m_Data.data() + start;
        *end = *begin + std::min<uint64_t>(m_BlockSize, m_Data.size() - start);
    }
    // Nothing to release, as the pointers stay valid as long as the vector does. Unlocks are not
    // recorded; the check for released blocks uses the locked count of MemoryStreamCacheReader.
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheBlockSize() const override { return m_BlockSize; }
    String GetPathName() const override { return String("recorded.assets"); }
    uint64_t GetFileSize() const override { return m_Data.size(); }

    std::vector<std::pair<uint64_t, size_t>> directReads;
    std::vector<int32_t> locks;
    const std::vector<uint8_t>& Data() const { return m_Data; }

private:
    std::vector<uint8_t> m_Data;
    uint64_t m_BlockSize;
};

// Bytes 254 to 257 lie two in each 256-byte block, so the value has to be put together from both.
// Afterwards the second block is the one held.
TEST(BlockCacheReader, ReadAcrossBlockEndJoinsBothBlocks)
{
    const dynamic_array<uint8_t> bytes = CountingBytes(600);
    MemoryStreamCacheReader cache(bytes);
    BlockCacheReader reader;
    reader.InitRead(cache, 0, bytes.size());
    reader.SetPosition(254);
    uint8_t value[4];
    reader.ReadValue(value);
    EXPECT_EQ(std::vector<uint8_t>(value, value + 4), (std::vector<uint8_t>{bytes[254], bytes[255], bytes[256], bytes[257]}));
    EXPECT_EQ(reader.GetPosition(), 258u);
    EXPECT_EQ(reader.GetBlockPosition(), 256);
    EXPECT_FALSE(reader.IsOutOfBounds());
    // EndReading returns the final position, 254 + 4 = 258. It has to run before the count,
    // because until then the reader still holds a block.
    EXPECT_EQ(reader.EndReading(), 258u);
    EXPECT_EQ(cache.GetLockedBlockCount(), 0);
}

TEST(BlockCacheReader, ReadOfBytesInsideTheHeldBlockCopiesOnlyThoseBytes)
{
    // Read is also called by code that located the bytes itself (the tolerant string read),
    // so the bytes may lie well inside the held whole block: at its start, inside, at its end.
    const dynamic_array<uint8_t> bytes = CountingBytes(600);
    MemoryStreamCacheReader cache(bytes);
    for (uint64_t position : {uint64_t(256), uint64_t(300), uint64_t(509)})
    {
        SCOPED_TRACE(position);
        BlockCacheReader reader;
        reader.InitRead(cache, 0, bytes.size());
        reader.SetPosition(position);
        // Guards on both sides show any byte written past the three asked for.
        uint8_t buffer[3 + 2 * 256];
        std::memset(buffer, 0xEE, sizeof(buffer));
        // The destination has 256 bytes, a full block's width, on either side, so a whole-block
        // copy that starts or ends in the wrong place lands in a guard and not outside the array.
        reader.Read(buffer + 256, 3);
        EXPECT_EQ(std::vector<uint8_t>(buffer + 256, buffer + 259),
                  (std::vector<uint8_t>{bytes[position], bytes[position + 1], bytes[position + 2]}));
        EXPECT_TRUE(std::all_of(buffer, buffer + 256, [](uint8_t b) { return b == 0xEE; }));
        EXPECT_TRUE(std::all_of(buffer + 259, buffer + sizeof(buffer), [](uint8_t b) { return b == 0xEE; }));
        EXPECT_EQ(reader.GetPosition(), position + 3);
        EXPECT_FALSE(reader.IsOutOfBounds());
        reader.EndReading();
    }
}

TEST(BlockCacheReader, ReadEndingAtBlockEndStaysInTheBlock)
{
    const dynamic_array<uint8_t> bytes = CountingBytes(600);
    MemoryStreamCacheReader cache(bytes);
    BlockCacheReader reader;
    // The range [252, 552) starts four bytes before the first block ends, so the first ReadInt32
    // finishes exactly at 256.
    reader.InitRead(cache, 252, 300);
    const uint8_t* firstBlock = reader.GetBlockBegin();
    int32_t value = reader.ReadInt32();
    EXPECT_EQ(std::memcmp(&value, &bytes[252], 4), 0);
    // Reaching the block end does not switch blocks: the position is already 256 while the first
    // block is still held. The next read makes the move.
    EXPECT_EQ(reader.GetBlockBegin(), firstBlock);
    EXPECT_EQ(reader.GetPosition(), 256u);
    value = reader.ReadInt32();
    EXPECT_EQ(std::memcmp(&value, &bytes[256], 4), 0);
    EXPECT_EQ(reader.GetBlockPosition(), 256);
}

TEST(BlockCacheReader, ViolationInTheClippedFirstBlockZeroesEveryLaterRead)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    test::LogCapture log;
    const dynamic_array<uint8_t> bytes = CountingBytes(1024);
    MemoryStreamCacheReader cache(bytes);
    BlockCacheReader reader;
    // The range ends at 100, well inside the first block and the source, so only the range can
    // refuse the read: 96 + 8 = 104.
    reader.InitRead(cache, 0, 100);
    reader.SetPosition(96);
    EXPECT_EQ(reader.ReadUInt64(), 0u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(CountMessages(log, kCorruptMessage), 1u);
    // The flag is sticky: positioning does nothing and every read is zero.
    reader.SetPosition(0);
    EXPECT_EQ(reader.ReadUInt8(), 0u);
    uint8_t large[300];
    std::memset(large, 0xFF, sizeof(large));
    reader.ReadLarge(large, sizeof(large));
    EXPECT_EQ(std::count(large, large + 300, 0), 300);
    // Neither the refused read nor the later calls moved the reader, so it still ends at 96. Reads
    // made after the flag is set add no further message.
    EXPECT_EQ(reader.EndReading(), 96u);
    EXPECT_EQ(CountMessages(log, kCorruptMessage), 1u);
}

TEST(BlockCacheReader, LaterBlocksReadUpToTheRangeEnd)
{
    test::LogCapture log;
    const dynamic_array<uint8_t> bytes = CountingBytes(1024);
    MemoryStreamCacheReader cache(bytes);
    BlockCacheReader reader;
    reader.InitRead(cache, 0, 300);
    // 292 + 8 = 300, so the value ends exactly at the range end, inside the second block. An end
    // equal to the limit is allowed.
    reader.SetPosition(292);
    const uint64_t value = reader.ReadUInt64();
    EXPECT_EQ(std::memcmp(&value, &bytes[292], 8), 0);
    EXPECT_FALSE(reader.IsOutOfBounds());
    EXPECT_TRUE(log.Messages().empty());
}

TEST(BlockCacheReader, SlowReadInsideTheBlockCopiesOnlyWhatWasAsked)
{
    // Read may be called for a value that fits the block (a script reference is read so):
    // it copies the value and stays in the block, writing nothing past the buffer.
    const dynamic_array<uint8_t> bytes = CountingBytes(600);
    MemoryStreamCacheReader cache(bytes);
    BlockCacheReader reader;
    reader.InitRead(cache, 0, bytes.size());
    reader.SetPosition(10);
    uint8_t buffer[12];
    std::memset(buffer, 0xEE, sizeof(buffer));
    reader.Read(buffer, 8);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 18));
    // The buffer is four bytes longer than the read, and those must keep their fill.
    EXPECT_EQ(std::count(buffer + 8, buffer + 12, 0xEE), 4);
    EXPECT_EQ(reader.GetPosition(), 18u);
    EXPECT_EQ(reader.GetBlockPosition(), 0);
    EXPECT_FALSE(reader.IsOutOfBounds());
}

TEST(BlockCacheReader, LaterBlocksNeverHandOutBytesPastTheRange)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    // The range ends inside the second block: a value past its end is refused through the
    // fast path too, with zeros, the sticky flag and the corruption message.
    test::LogCapture log;
    const dynamic_array<uint8_t> bytes = CountingBytes(1024);
    MemoryStreamCacheReader cache(bytes);
    BlockCacheReader reader;
    reader.InitRead(cache, 0, 300);
    reader.SetPosition(296);
    // 296 + 4 = 300 just fits; the next value would end at 304 and is refused.
    EXPECT_EQ(reader.ReadUInt32(), *reinterpret_cast<const uint32_t*>(&bytes[296]));
    EXPECT_FALSE(reader.IsOutOfBounds());
    EXPECT_EQ(reader.ReadUInt32(), 0u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(CountMessages(log, kCorruptMessage), 1u);
    EXPECT_EQ(reader.ReadUInt8(), 0u);
}

// The range and the end of the source are checked apart, and each limit broken adds its own
// message. With 200 source bytes, a read from 96 to 104 breaks only the range ending at 100, while
// one from 196 to 204 breaks both and logs twice. Position 60 lies before the range [100, 150) and
// is reported once, though no bytes are asked for.
TEST(BlockCacheReader, EachViolatedTestLogsOnce)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    struct Case
    {
        const char* label;
        uint64_t rangeStart, rangeSize, position, readSize;
        size_t messages;
    };
    const Case cases[] = {
        {"past range end only", 0, 100, 96, 8, 1},
        {"past range end and source end", 0, 200, 196, 8, 2},
        {"before range start", 100, 50, 60, 0, 1},
    };
    const dynamic_array<uint8_t> bytes = CountingBytes(200);
    for (const Case& c : cases)
    {
        // Each case needs its own log and reader, since messages add up and the flag stays set.
        test::LogCapture log;
        MemoryStreamCacheReader cache(bytes);
        BlockCacheReader reader;
        reader.InitRead(cache, c.rangeStart, c.rangeSize);
        reader.SetPosition(c.position);
        std::vector<uint8_t> buffer(c.readSize, 0xEE);
        reader.Read(buffer.data(), buffer.size());
        EXPECT_TRUE(reader.IsOutOfBounds()) << c.label;
        // In the case of size 0 this compares 0 with 0, so the flag and the message count carry
        // the check.
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), static_cast<long>(c.readSize)) << c.label;
        EXPECT_EQ(CountMessages(log, kCorruptMessage), c.messages) << c.label;
        // This looks at each captured record, not just the corruption messages, so a record with
        // another mode fails the case.
        for (const test::CapturedRecord& record : log.Records())
            EXPECT_EQ(record.mode, 0x8011) << c.label;
    }
}

TEST(BlockCacheReader, RangeStartingPastTheSourceReadsZerosSafely)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    test::LogCapture log;
    const dynamic_array<uint8_t> bytes = CountingBytes(300);
    MemoryStreamCacheReader cache(bytes);
    BlockCacheReader reader;
    // Start 700 is past the 300 source bytes, so InitRead itself sets the flag before any read.
    reader.InitRead(cache, 700, 16);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(reader.ReadUInt32(), 0u);
    reader.Skip(4);
    reader.Align();
    EXPECT_EQ(reader.ReadUInt64(), 0u);
    // At least one message is required; how many checks report the bad start is left open.
    EXPECT_GE(CountMessages(log, kCorruptMessage), 1u);
}

// No block at all: the reader holds no bytes (both block pointers null), and every read,
// skip and alignment answers zeros without forming a position from them.
TEST(BlockCacheReader, EmptySourceReadsZerosSafely)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    test::LogCapture log;
    const dynamic_array<uint8_t> empty;
    MemoryStreamCacheReader cache(empty);
    BlockCacheReader reader;
    reader.InitRead(cache, 0, 0);
    // The flag is looked at only after this read, so whether InitRead already sets it for an empty
    // range is left open.
    EXPECT_EQ(reader.ReadUInt32(), 0u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    reader.Skip(4);
    reader.Align();
    EXPECT_EQ(reader.ReadUInt8(), 0u);
    // 600 bytes span more than two blocks of 256, and the 0xAB fill shows that the zeros were
    // really written.
    uint8_t large[600];
    std::fill(std::begin(large), std::end(large), uint8_t(0xAB));
    reader.ReadLarge(large, sizeof(large));
    EXPECT_TRUE(std::all_of(std::begin(large), std::end(large), [](uint8_t byte) { return byte == 0; }));
    EXPECT_EQ(reader.EndReading(), 0u);
}

// Positioning from a reader that holds one block: inside the held block and the range the
// reader stays in its block, anywhere else it locks the block it needs, and a position the
// held block covers but the range does not is refused like any other.
TEST(BlockCacheReader, PositioningKeepsTheRangeWhereverTheHeldBlockReaches)
{
    test::ExpectedLogRecords expected({"The file 'recorded.assets' is corrupted! Remove it and launch morix again!"});
    // The locks list starts with block 0, which InitRead takes because the range start 100 lies in
    // it. Going to 300 and then 100 gives 0, 1, 0: the earlier block is locked again, not kept.
    // Position 396 passes because 396 + 4 = 400 meets the range end, and 252 + 4 = 256 ends with
    // block 0. Position 96 is in block 0 but before the range, so it is refused without a new
    // lock. Position 400 brings in block 1, yet no byte may be read there.
    struct Case
    {
        const char* label;
        uint64_t first, second; // the second position is taken after a read at the first
        std::vector<int32_t> locks;
        bool refused;
    };
    // Blocks of 256 over 600 bytes; the range is [100, 400).
    const Case cases[] = {
        {"both in the first block", 120, 200, {0}, false},
        {"both in the second block", 300, 350, {0, 1}, false},
        {"back to the range start", 300, 100, {0, 1, 0}, false},
        {"the other block and back", 120, 396, {0, 1}, false},
        {"to the first block from the second", 300, 252, {0, 1, 0}, false},
        {"held, but before the range", 120, 96, {0}, true},
        {"the range end, then nothing more", 120, 400, {0, 1}, true},
    };
    std::vector<uint8_t> data(600);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13 + 1);
    for (const Case& c : cases)
    {
        test::LogCapture log;
        RecordingCache cache(data, 256);
        BlockCacheReader reader;
        reader.InitRead(cache, 100, 300);
        reader.SetPosition(c.first);
        EXPECT_EQ(reader.ReadUInt8(), data[c.first]) << c.label;
        reader.SetPosition(c.second);
        const uint32_t value = reader.ReadUInt32();
        EXPECT_EQ(reader.IsOutOfBounds(), c.refused) << c.label;
        // Only the second line of the message is searched for, as kCorruptMessage names a
        // different file.
        EXPECT_EQ(CountMessages(log, "[Position out of bounds!]"), c.refused ? 1u : 0u) << c.label;
        if (!c.refused)
        {
            EXPECT_EQ(std::memcmp(&value, &data[c.second], 4), 0) << c.label;
            EXPECT_EQ(reader.GetPosition(), c.second + 4) << c.label;
        }
        else
            EXPECT_EQ(value, 0u) << c.label;
        EXPECT_EQ(cache.locks, c.locks) << c.label;
        // A refused reader stays refused, even for a position its block still covers.
        if (c.refused)
        {
            // Both refused cases start at 120, where the byte is 25 and was read correctly above,
            // so a zero here comes from the flag and not from the data.
            reader.SetPosition(c.first);
            EXPECT_EQ(reader.ReadUInt8(), 0u) << c.label;
        }
    }
}

TEST(BlockCacheReader, AlignMovesToTheNextMultipleOfFour)
{
    // Each pair is a start and the expected position: 5 rounds up to 8, 8 and 0 stay put, and 255
    // moves to 256, the start of the next block. The byte read afterwards shows that reading
    // carries on from there.
    const std::pair<uint64_t, uint64_t> cases[] = {{5, 8}, {8, 8}, {0, 0}, {255, 256}, {257, 260}};
    const dynamic_array<uint8_t> bytes = CountingBytes(600);
    for (const auto& [from, to] : cases)
    {
        MemoryStreamCacheReader cache(bytes);
        BlockCacheReader reader;
        reader.InitRead(cache, 0, bytes.size());
        reader.SetPosition(from);
        reader.Align();
        EXPECT_EQ(reader.GetPosition(), to) << from;
        const uint8_t next = reader.ReadUInt8();
        EXPECT_EQ(next, bytes[to]) << from;
    }
}

TEST(BlockCacheReader, LargeReadCopiesHeadDirectBlocksAndTail)
{
    std::vector<uint8_t> data(20100);
    // 7168 is a multiple of 256, so i * 7 alone would give each block the same bytes. The i / 251
    // term shifts the values by 28 or 29 from one block to the next, so data taken from the wrong
    // block fails the comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    RecordingCache cache(data, 7168);
    BlockCacheReader reader;
    reader.InitRead(cache, 0, data.size());
    reader.SetPosition(100);
    std::vector<uint8_t> buffer(20000);
    reader.ReadLarge(buffer.data(), buffer.size());
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), data.begin() + 100));
    // From position 100, the first 7068 bytes finish block 0. Block 1 is wanted whole, so it goes
    // through one DirectRead and is not among the locks. The remaining 5764 bytes come from block
    // 2.
    ASSERT_EQ(cache.directReads.size(), 1u);
    EXPECT_EQ(cache.directReads[0], (std::pair<uint64_t, size_t>{7168, 7168}));
    EXPECT_EQ(cache.locks, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(reader.GetPosition(), 20100u);
    EXPECT_EQ(20000u - 7068u - 7168u, 5764u);
}

TEST(BlockCacheReader, CachesWithoutOneMemoryBlockRefuseItsAddress)
{
    test::ExpectedLogRecords expected({"GetAddressOfMemory called on CacheReaderBase which does not support it"});
    test::LogCapture log;
    RecordingCache cache(std::vector<uint8_t>(8), 8);
    // RecordingCache does not override this method, so the call reaches CacheReaderBase, which
    // logs the message and returns null.
    EXPECT_EQ(cache.GetAddressOfMemory(), nullptr);
    EXPECT_TRUE(log.Contains("GetAddressOfMemory called on CacheReaderBase which does not support it"));
}

TEST(BlockCacheReader, ResourceImagesAreFetchedByIndexAndCheckedAgainstTheirSize)
{
    test::ExpectedLogRecords expected({"Resource image for 'recorded.assets' couldn't be loaded!",
                                       "Resource image data at offset 11 lies outside the 10 bytes of the image for 'recorded.assets'"});
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/morix-resource-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/level0.resS";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite("0123456789", 1, 10, file);
    // Closing the file flushes the ten bytes before the ResourceImage is built from the path.
    std::fclose(file);
    ResourceImage image(String(path.c_str()));

    test::LogCapture log;
    RecordingCache cache(std::vector<uint8_t>(8), 8);
    BlockCacheReader reader;
    reader.InitRead(cache, 0, 8);
    // The arguments fill indexes 0, 1 and 2, and only index 1 gets an image. The reader is given
    // its address, so the image is declared first and outlives the reader.
    reader.SetResourceImages(nullptr, &image, nullptr);
    const uint8_t* data = reader.FetchResourceImageData(1, 4);
    ASSERT_NE(data, nullptr);
    // Each byte of the file is the digit of its own offset, so offset 4 must give '4'.
    EXPECT_EQ(*data, '4');
    EXPECT_EQ(reader.FetchResourceImageData(0, 0), nullptr);
    EXPECT_TRUE(log.Contains("Resource image for 'recorded.assets' couldn't be loaded!"));
    // Index 3 is past the last of the three images and gives null, like the empty index 0.
    EXPECT_EQ(reader.FetchResourceImageData(3, 0), nullptr);
    EXPECT_EQ(reader.FetchResourceImageData(1, 11), nullptr);
    std::remove(path.c_str());
    // rmdir removes only an empty directory, so the file has to go first.
    rmdir(folder);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
