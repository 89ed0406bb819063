/*
 * Tests how a DataStream is attached to a VfsEntry and then used through an ordinary VfsFile.
 * Calls on the file go through the entry to the stream, which keeps the position and decides what
 * is permitted. Ownership is the other theme: the flag given to AttachStreamToEntry settles
 * whether closing the file also closes and destroys the stream. The tests see this through the
 * reference count of the shared data, or through a stream that records its own end.
 */
#include "Runtime/Files/StreamVfsAdapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/DataStream.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Files/MemoryFileStream.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Data holding the text, with one reference: the test's.
MemoryFileData* DataWith(const char* text)
{
    ChunkedFileData* data = MORIX_NEW(ChunkedFileData, kMemFile, kMemFile, ChunkedFileData::kDefaultChunkSize);
    // The terminator is left out, so the data is exactly as long as the text.
    data->WriteAt(0, std::strlen(text), text);
    return data;
}

// A stream of no bytes that records being closed and destroyed.
class RecordingStream final : public DataStream
{
public:
    RecordingStream(int* closes, bool* destroyed) : m_Closes(closes), m_Destroyed(destroyed) {}
    ~RecordingStream() override { *m_Destroyed = true; }
    bool IsOpen() override { return true; }
    bool Close() override
    {
        // Close answers false so that a test can tell the stream's answer from a plain success of
        // the adapter.
        ++*m_Closes;
        return false;
    }
    bool ReadAt(uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t, DataStreamSeekOrigin) override { return false; }
    uint64_t Position() override { return 0; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return 0; }
    bool ExtraQuery() override { return false; }

private:
    int* m_Closes;
    bool* m_Destroyed;
};

// Asks for the file's full size from the current position, so a caller must be at the start to get
// everything. A failed read comes back as a text that no test stores, and so fails the comparison.
std::string ReadAll(VfsFile& file)
{
    std::string bytes(static_cast<size_t>(file.Size()), '\0');
    uint64_t count = 0;
    if (!bytes.empty() && !file.Read(bytes.size(), bytes.data(), &count))
        return "<read failed>";
    bytes.resize(static_cast<size_t>(count));
    return bytes;
}

TEST(StreamVfsAdapter, AFileOverAMemoryStreamReadsItsBytesAgainAfterASeek)
{
    MemoryFileData* data = DataWith("stream bytes");
    MemoryFileStream* stream = MORIX_NEW(MemoryFileStream, kMemFile, kMemFile, data, kMemoryFileRead);
    // The stream holds its own reference to the data, so the test can give up its one here and
    // leave the stream to keep the bytes alive.
    data->Release();
    VfsEntry entry;
    AttachStreamToEntry(entry, kMemFile, stream, true);
    EXPECT_EQ(entry.GetHandler(), nullptr);
    EXPECT_STREQ(entry.GetPath(), "");
    ASSERT_NE(entry.GetStream(), nullptr);

    VfsFile file;
    ASSERT_TRUE(file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
    EXPECT_EQ(file.GetEntry().GetFileState(), reinterpret_cast<uintptr_t>(stream)) << "the stream is the open file";
    EXPECT_EQ(file.Size(), 12u);
    EXPECT_EQ(ReadAll(file), "stream bytes");
    EXPECT_EQ(file.Position(), 12) << "the stream keeps the position";
    ASSERT_TRUE(file.Seek(0, kVfsSeekStart));
    EXPECT_EQ(ReadAll(file), "stream bytes");
    ASSERT_TRUE(file.Seek(5, kVfsSeekEnd));
    char tail[6] = {};
    uint64_t count = 0;
    // The text is 12 bytes long and "bytes" fills offsets 7 to 11. The sixth element of tail stays
    // zero and ends the string.
    ASSERT_TRUE(file.ReadAt(7, 5, tail, &count));
    EXPECT_STREQ(tail, "bytes");
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.GetEntry().GetStream(), nullptr) << "closing leaves the entry without a stream";
    EXPECT_EQ(file.GetEntry().GetFileState(), 0u);
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_FALSE(file.Close()) << "a second close has no stream left to reach";
}

TEST(StreamVfsAdapter, ClosingDestroysTheStreamOnlyWhenTheAdapterOwnsIt)
{
    for (bool owns : {false, true})
    {
        SCOPED_TRACE(owns ? "owning" : "not owning");
        MemoryFileData* data = DataWith("abc");
        MemoryFileStream* stream = MORIX_NEW(MemoryFileStream, kMemFile, kMemFile, data, kMemoryFileReadWrite);
        // One reference belongs to the test and one to the stream, so a drop to 1 later shows that
        // the stream was destroyed.
        ASSERT_EQ(data->GetRefCount(), 2);
        {
            VfsEntry entry;
            AttachStreamToEntry(entry, kMemFile, stream, owns);
            VfsFile file;
            ASSERT_TRUE(file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
            EXPECT_TRUE(file.Close());
        }
        if (owns)
            EXPECT_EQ(data->GetRefCount(), 1) << "the stream and its reference are gone";
        else
        {
            EXPECT_EQ(data->GetRefCount(), 2);
            ASSERT_TRUE(stream->IsOpen()) << "the stream is still usable";
            char bytes[4] = {};
            uint64_t count = 0;
            EXPECT_TRUE(stream->ReadAt(0, 3, bytes, &count));
            EXPECT_STREQ(bytes, "abc");
            // Nobody else owns the stream in this case, so the test deletes it, under the label it
            // was made with. That also drops the stream's reference, which leaves the release
            // below as the last one.
            MORIX_DELETE(stream, kMemFile);
        }
        data->Release();
    }
}

TEST(StreamVfsAdapter, AnOwningAdapterClosesAndDestroysItsStreamAndAnswersWithItsClose)
{
    for (bool owns : {false, true})
    {
        SCOPED_TRACE(owns ? "owning" : "not owning");
        int closes = 0;
        bool destroyed = false;
        RecordingStream* stream = MORIX_NEW(RecordingStream, kMemFile, &closes, &destroyed);
        VfsEntry entry;
        AttachStreamToEntry(entry, kMemFile, stream, owns);
        VfsFile file;
        ASSERT_TRUE(file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
        // Owned, the stream's false comes through. Not owned, the stream is never asked, so the
        // close count stays 0 and the file answers true.
        EXPECT_EQ(file.Close(), !owns) << "the owned stream's close is the answer";
        EXPECT_EQ(closes, owns ? 1 : 0);
        EXPECT_EQ(destroyed, owns);
        if (!owns)
            MORIX_DELETE(stream, kMemFile);
    }
}

TEST(StreamVfsAdapter, TheFileDestructorClosesAnOwningAdapter)
{
    MemoryFileData* data = DataWith("x");
    VfsEntry entry;
    // No pointer to the stream is kept, as the owning adapter is the one to destroy it.
    AttachStreamToEntry(entry, kMemFile, MORIX_NEW(MemoryFileStream, kMemFile, kMemFile, data, kMemoryFileRead), true);
    {
        VfsFile file;
        ASSERT_TRUE(file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
        // The count is still 2 with the file open, so the drop to 1 after the scope comes from the
        // file's destructor, with no explicit Close.
        EXPECT_EQ(data->GetRefCount(), 2);
    }
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Release();
}

TEST(StreamVfsAdapter, WritesLandInTheStreamWhereTheyAreAimed)
{
    MemoryFileData* data = DataWith("0123456789");
    VfsEntry entry;
    AttachStreamToEntry(entry, kMemFile, MORIX_NEW(MemoryFileStream, kMemFile, kMemFile, data, kMemoryFileReadWrite), true);
    VfsFile file;
    ASSERT_TRUE(file.Open(entry, kVfsOpenReadWrite, kVfsOpenFlagsNone));
    uint64_t written = 0;
    // Bytes 4 and 5 become "ab" and the position moves to 6, so the plain write puts "XYZ" on 6 to
    // 8 and only the "9" is left of the old tail.
    ASSERT_TRUE(file.WriteAt(4, 2, "ab", &written));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(file.Position(), 6);
    ASSERT_TRUE(file.Write(3, "XYZ", &written));
    // Writing at 12 when the data ends at 10 leaves a gap at 10 and 11 and makes the size 13.
    // Cutting to 11 then keeps one byte of the gap, the zero that ends the expected text.
    ASSERT_TRUE(file.WriteAt(12, 1, "!", &written));
    EXPECT_EQ(file.Size(), 13u);
    ASSERT_TRUE(file.SetLength(11));
    EXPECT_EQ(file.Size(), 11u);
    ASSERT_TRUE(file.Close());

    char bytes[12] = {};
    // The close destroyed the stream, but the test's own reference keeps the data readable.
    ASSERT_EQ(data->ReadAt(0, 11, bytes), 11u);
    EXPECT_EQ(std::string(bytes, 11), std::string("0123abXYZ9\0", 11));
    data->Release();
}

TEST(StreamVfsAdapter, TheStreamDecidesWhatTheFileMayDo)
{
    MemoryFileData* data = DataWith("ro");
    VfsEntry entry;
    AttachStreamToEntry(entry, kMemFile, MORIX_NEW(MemoryFileStream, kMemFile, kMemFile, data, kMemoryFileRead), true);
    VfsFile file;
    ASSERT_TRUE(file.Open(entry, kVfsOpenReadWrite, kVfsOpenFlagsNone)) << "the adapter does not look at the mode";
    // The file was opened for reading and writing, but the stream was made for reading only, so
    // the refusal comes at the call and not at the open.
    EXPECT_FALSE(file.Write(1, "x", nullptr));
    EXPECT_FALSE(file.SetLength(0));
    // The stream holds 2 bytes, so offset 3 lies beyond its end.
    EXPECT_FALSE(file.Seek(3, kVfsSeekStart)) << "past the end of the stream";
    ASSERT_TRUE(file.Close());
    data->Release();
}

TEST(StreamVfsAdapter, ANullStreamIsRefusedAndLeavesTheEntryEmpty)
{
    test::ExpectedLogRecords expected({"AttachStreamToEntry: no stream to attach"});
    test::LogCapture log;
    VfsEntry entry;
    AttachStreamToEntry(entry, kMemFile, nullptr, true);
    EXPECT_TRUE(log.Contains("no stream"));
    EXPECT_EQ(entry.GetStream(), nullptr);
    VfsFile file;
    // With neither a stream nor a handler in the entry there is nothing to open.
    EXPECT_FALSE(file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
