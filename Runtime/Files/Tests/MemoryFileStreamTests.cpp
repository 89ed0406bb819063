/*
 * Tests the stream that gives a memory store a position, an open mode and a lifetime, and the two
 * functions that make such a store open as a regular file through a VfsEntry. A stream holds its
 * own reference to the data from construction until Close, so tests can drop theirs early and
 * follow the count. Reads and writes at a given position also move the stream position, while the
 * bytes are shared by the streams over the same data. The result and the count are separate
 * answers: a call may succeed with fewer bytes than asked for, or with none.
 */
#include "Runtime/Files/MemoryFileStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A count that ten bytes of data can't produce, so a count left alone can be told from one set to
// 0.
constexpr uint64_t kUntouched = 0xDEADBEEF;

// Data of ten bytes 0..9 with one reference, the test's.
MemoryFileData* TenBytes()
{
    ChunkedFileData* data = MORIX_NEW(ChunkedFileData, kMemFile, kMemFile, ChunkedFileData::kDefaultChunkSize);
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    data->WriteAt(0, 10, bytes);
    return data;
}

struct ModeCase
{
    MemoryFileMode mode;
    bool reads;
    bool writes;
};

TEST(MemoryFileStream, TheOpenModeDecidesWhatIsAllowed)
{
    const ModeCase cases[] = {
        {kMemoryFileRead, true, false},
        {kMemoryFileWrite, false, true},
        {kMemoryFileReadWrite, true, true},
        {kMemoryFileAppend, false, true},
    };
    for (const ModeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        MemoryFileData* data = TenBytes();
        MemoryFileStream stream(kMemFile, data, c.mode);
        uint8_t buffer[4] = {};
        uint64_t count = kUntouched;
        EXPECT_EQ(stream.ReadAt(2, 4, buffer, &count), c.reads);
        EXPECT_EQ(count, c.reads ? 4u : kUntouched) << "a refused read leaves the count";
        const uint8_t bytes[2] = {0xAA, 0xBB};
        // The write lands at 20 in append mode as well: the size becomes 22, not the 12 that
        // adding at the end would give. The count pointer may be null.
        EXPECT_EQ(stream.WriteAt(20, 2, bytes, nullptr), c.writes);
        EXPECT_EQ(data->GetSize(), c.writes ? 22u : 10u);
        EXPECT_EQ(stream.SetLength(5), c.writes);
        EXPECT_EQ(data->GetSize(), c.writes ? 5u : 10u);
        stream.Close();
        data->Release();
    }
}

// Being at the end and being past it are different answers: position 10 of ten bytes succeeds with
// a count of 0, and position 11 fails. The failed read still sets the count to 0, unlike a read
// refused by the open mode, which leaves it alone.
TEST(MemoryFileStream, ReadsAtTheEndSucceedEmptyAndPastItFail)
{
    MemoryFileData* data = TenBytes();
    MemoryFileStream stream(kMemFile, data, kMemoryFileRead);
    data->Release(); // the stream holds the only reference now
    uint8_t buffer[8] = {};
    uint64_t count = kUntouched;
    EXPECT_TRUE(stream.ReadAt(2, 5, buffer, &count));
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(buffer[0], 2);
    // A positional read leaves the stream just after the bytes it produced, 2 + 5 = 7, so it
    // affects a later sequential Read.
    EXPECT_EQ(stream.Position(), 7u);

    count = kUntouched;
    EXPECT_TRUE(stream.ReadAt(10, 5, buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(stream.Position(), 7u) << "a read of nothing keeps the position";
    count = kUntouched;
    EXPECT_FALSE(stream.ReadAt(11, 5, buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(stream.Position(), 7u);

    // Sequential reads move on and stop at the end.
    ASSERT_TRUE(stream.Seek(6, kSeekFromStart));
    EXPECT_TRUE(stream.Read(8, buffer, &count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{6, 7, 8, 9}));
    EXPECT_EQ(stream.Position(), 10u);
    EXPECT_TRUE(stream.Read(8, buffer, &count));
    EXPECT_EQ(count, 0u);
}

struct SeekCase
{
    int64_t offset;
    DataStreamSeekOrigin origin;
    bool succeeds;
    uint64_t position;
};

// Each case starts at position 4 in ten bytes. An offset from the end counts backwards, so 3 gives
// 10 - 3 = 7 and -1 would be 11, which is refused. From the current position, 6 reaches 10 and is
// allowed because the end itself is a valid position. A refused seek leaves the position at 4.
TEST(MemoryFileStream, SeekStaysWithinTheData)
{
    const SeekCase cases[] = {
        // clang-format off
        {10, kSeekFromStart, true, 10},  {11, kSeekFromStart, false, 4},  {-1, kSeekFromStart, false, 4},
        {3, kSeekFromEnd, true, 7},      {0, kSeekFromEnd, true, 10},     {10, kSeekFromEnd, true, 0},
        {11, kSeekFromEnd, false, 4},    {-1, kSeekFromEnd, false, 4},    {-2, kSeekFromCurrent, true, 2},
        {-5, kSeekFromCurrent, false, 4}, {6, kSeekFromCurrent, true, 10}, {7, kSeekFromCurrent, false, 4},
        // clang-format on
        {5, static_cast<DataStreamSeekOrigin>(9), true, 0}, // an unknown origin goes to the start
    };
    for (const SeekCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "seek " << c.offset << " from origin " << c.origin);
        MemoryFileData* data = TenBytes();
        MemoryFileStream stream(kMemFile, data, kMemoryFileRead);
        ASSERT_TRUE(stream.Seek(4, kSeekFromStart));
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.succeeds);
        EXPECT_EQ(stream.Position(), c.position);
        data->Release();
    }
}

TEST(MemoryFileStream, WritesMoveThePositionAndGrowTheData)
{
    MemoryFileStream stream(kMemFile, nullptr, kMemoryFileReadWrite);
    const uint8_t first[3] = {1, 2, 3};
    uint64_t count = 0;
    EXPECT_TRUE(stream.Write(3, first, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(stream.Write(3, first, &count));
    EXPECT_EQ(stream.Position(), 6u);
    // Starts four bytes past the end at 6. The gap is filled with zeros, and both position and
    // size become 10 + 3 = 13.
    EXPECT_TRUE(stream.WriteAt(10, 3, first, &count));
    EXPECT_EQ(stream.Position(), 13u);
    EXPECT_EQ(stream.Size(), 13u);
    uint8_t out[13] = {};
    EXPECT_TRUE(stream.ReadAt(0, 13, out, &count));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 13), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 0, 0, 0, 0, 1, 2, 3}));
}

// Passing no data makes the stream create its own, with the stream as the sole owner. The count of
// 1 and the size of 0 in the second stream show that nothing is shared between them.
TEST(MemoryFileStream, StreamsMadeWithoutDataEachHaveTheirOwn)
{
    MemoryFileStream a(kMemFile, nullptr, kMemoryFileReadWrite);
    MemoryFileStream b(kMemFile, nullptr, kMemoryFileReadWrite);
    ASSERT_TRUE(a.IsOpen());
    ASSERT_NE(a.GetData(), nullptr);
    EXPECT_NE(a.GetData(), b.GetData());
    EXPECT_EQ(a.GetData()->GetRefCount(), 1);
    const uint8_t bytes[4] = {9, 9, 9, 9};
    a.Write(4, bytes, nullptr);
    EXPECT_EQ(a.Size(), 4u);
    EXPECT_EQ(b.Size(), 0u);
}

TEST(MemoryFileStream, StreamsOverOneDataShareBytesButNotPositions)
{
    MemoryFileData* data = TenBytes();
    MemoryFileStream writer(kMemFile, data, kMemoryFileReadWrite);
    MemoryFileStream reader(kMemFile, data, kMemoryFileRead);
    // One reference belongs to the test and one to each stream, so closing the writer leaves 2 and
    // the test's own Release leaves the reader as the last owner.
    EXPECT_EQ(data->GetRefCount(), 3);
    const uint8_t bytes[2] = {0x70, 0x71};
    ASSERT_TRUE(writer.WriteAt(8, 2, bytes, nullptr));
    EXPECT_EQ(writer.Position(), 10u);
    EXPECT_EQ(reader.Position(), 0u);
    uint8_t out[2] = {};
    uint64_t count = 0;
    ASSERT_TRUE(reader.ReadAt(8, 2, out, &count));
    EXPECT_EQ(out[0], 0x70);
    EXPECT_EQ(out[1], 0x71);
    writer.Close();
    EXPECT_EQ(data->GetRefCount(), 2);
    data->Release();
    EXPECT_TRUE(reader.ReadAt(0, 2, out, &count)) << "the reader keeps the data alive";
}

// Calls on a closed stream fail without writing to the count, as calls refused by the open mode
// do. Size has no way to report failure and answers 0.
TEST(MemoryFileStream, AfterCloseEveryOperationFails)
{
    MemoryFileData* data = TenBytes();
    MemoryFileStream stream(kMemFile, data, kMemoryFileReadWrite);
    EXPECT_EQ(data->GetRefCount(), 2);
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(data->GetRefCount(), 1) << "close gives the reference back";
    EXPECT_FALSE(stream.IsOpen());
    uint8_t buffer[4] = {};
    uint64_t count = kUntouched;
    EXPECT_FALSE(stream.ReadAt(0, 4, buffer, &count));
    EXPECT_FALSE(stream.Read(4, buffer, &count));
    EXPECT_FALSE(stream.WriteAt(0, 4, buffer, &count));
    EXPECT_FALSE(stream.Write(4, buffer, &count));
    EXPECT_EQ(count, kUntouched);
    EXPECT_FALSE(stream.Seek(0, kSeekFromStart));
    EXPECT_FALSE(stream.SetLength(0));
    EXPECT_EQ(stream.Size(), 0u);
    EXPECT_TRUE(stream.Close()) << "a second close still succeeds";
    // A second release here would drop the test's own reference and destroy the data too early.
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Release();
}

TEST(MemoryFileStream, WritesThroughABorrowedBufferStopAtItsEnd)
{
    // Declared before the stream, so it is destroyed after it; the data uses this memory in place
    // and doesn't keep it alive.
    uint8_t caller[8] = {};
    BufferFileData* data = MORIX_NEW(BufferFileData, kMemFile, kMemFile, caller, 8, false);
    MemoryFileStream stream(kMemFile, data, kMemoryFileWrite);
    data->Release();
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    uint64_t count = 0;
    // Succeeds although just 3 of the 6 bytes fit into positions 5 to 7. Callers have to compare
    // the count with what they asked for to notice the cut.
    EXPECT_TRUE(stream.WriteAt(5, 6, bytes, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(stream.Position(), 8u);
    EXPECT_EQ(caller[7], 3);
    EXPECT_TRUE(stream.ExtraQuery());
}

TEST(MemoryFileStream, CallerMemoryOpensAsAFileThatUsesItInPlace)
{
    // The length passed below is 8 and leaves out the terminator. It therefore lies outside the
    // file and can't be overwritten, which the string comparisons depend on.
    char caller[] = "in place";
    VfsEntry entry;
    CreateMemoryFileFromBuffer(entry, kMemFile, kMemoryFileReadWrite, caller, 8, false);
    VfsFile file;
    ASSERT_TRUE(file.Open(entry, kVfsOpenReadWrite, kVfsOpenFlagsNone));
    char bytes[9] = {};
    uint64_t count = 0;
    ASSERT_TRUE(file.Read(8, bytes, &count));
    EXPECT_STREQ(bytes, "in place");
    ASSERT_TRUE(file.WriteAt(0, 2, "IN", &count));
    EXPECT_STREQ(caller, "IN place") << "a borrowed buffer is written in place";
    // Four bytes at position 7 leave room for one. That one is the letter already there, so the
    // text stays the same and the count is what shows the cut.
    EXPECT_TRUE(file.WriteAt(7, 4, "e!!!", &count));
    EXPECT_EQ(count, 1u) << "and never grown";
    EXPECT_TRUE(file.Close());
    EXPECT_STREQ(caller, "IN place") << "closing frees the data but not the caller's memory";

    // With ownership handed over the file's data frees this memory, so it must come from the
    // allocator, and the test must not free it.
    char* owned = static_cast<char*>(MORIX_MALLOC_ALIGNED(kMemFile, 3, 1));
    std::memcpy(owned, "own", 3);
    VfsEntry ownedEntry;
    CreateMemoryFileFromBuffer(ownedEntry, kMemFile, kMemoryFileRead, owned, 3, true);
    VfsFile ownedFile;
    ASSERT_TRUE(ownedFile.Open(ownedEntry, kVfsOpenRead, kVfsOpenFlagsNone));
    EXPECT_EQ(ownedFile.Size(), 3u);
    EXPECT_FALSE(ownedFile.Write(1, "x", nullptr)) << "opened for reading";
}

struct HandOverCase
{
    bool handOver;
    // Both counts leave out the extra reference the test adds for looking at the data. When
    // shared, the caller keeps one reference and the file has another, giving 2 and then 1; when
    // handed over, the caller's reference becomes the file's, giving 1 and then 0.
    int32_t countWhileOpen;
    int32_t countAfterClose;
};

TEST(MemoryFileStream, DataOpensAsAFileThatTakesOrHandsOverAReference)
{
    const HandOverCase cases[] = {{false, 2, 1}, {true, 1, 0}};
    for (const HandOverCase& c : cases)
    {
        SCOPED_TRACE(c.handOver ? "handed over" : "shared");
        MemoryFileData* data = TenBytes();
        // A second reference keeps the data alive to look at after the file has gone.
        data->AddRef();
        VfsEntry entry;
        CreateMemoryFileFromData(entry, kMemFile, kMemoryFileRead, data, c.handOver);
        VfsFile file;
        ASSERT_TRUE(file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
        EXPECT_EQ(data->GetRefCount() - 1, c.countWhileOpen);
        EXPECT_EQ(file.Size(), 10u);
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(data->GetRefCount() - 1, c.countAfterClose);
        // Gives back the extra reference, and also the original one where it was not handed over:
        // two releases when shared, one when handed over.
        for (int32_t i = 0; i < 1 + c.countAfterClose; ++i)
            data->Release();
    }

    VfsEntry fresh;
    // With no data there is no reference to hand over, so the flag being true must do no harm.
    CreateMemoryFileFromData(fresh, kMemFile, kMemoryFileReadWrite, nullptr, true);
    VfsFile file;
    ASSERT_TRUE(file.Open(fresh, kVfsOpenReadWrite, kVfsOpenFlagsNone));
    EXPECT_EQ(file.Size(), 0u) << "without data the file has new empty data of its own";
    EXPECT_TRUE(file.Write(3, "new", nullptr));
    EXPECT_EQ(file.Size(), 3u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
