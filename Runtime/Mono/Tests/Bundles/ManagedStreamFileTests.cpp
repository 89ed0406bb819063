// The script stream read as a file: bytes and script calls for sequential and jumping reads,
// the position and size rules, the failures a script stream can cause, reads from another
// thread, and the file opened through a VFS entry. The streams are the fixtures' MemoryStream
// and CountingStream (which counts the engine's calls on it and can throw or over-report).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Bundles/ManagedStreamFile.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The fixtures' pattern: byte i of every test stream.
uint8_t PatternByte(uint32_t i) { return static_cast<uint8_t>((i * 7 + i / 251) & 0xFF); }

class ManagedStreamFileTest : public ::testing::Test
{
protected:
    MonoObject* Stream(const char* factory, int32_t size)
    {
        void* arguments[] = {&size};
        MonoObject* stream = test::CallTestMethod("Streams", factory, arguments, 1);
        EXPECT_NE(stream, nullptr);
        return stream;
    }

    int32_t Count(const char* what, MonoObject* stream)
    {
        void* arguments[] = {stream};
        return test::Unboxed<int32_t>(test::CallTestMethod("Streams", what, arguments, 1));
    }

    // A file over the stream that owns a strong handle of its own.
    ManagedStreamFile* Open(MonoObject* stream, int32_t bufferSize)
    {
        ManagedObjectHandle handle;
        ManagedObjectHandle::AcquireStrong(handle, stream);
        m_Files.emplace_back(new ManagedStreamFile(stream, GetCurrentManagedDomain(), bufferSize, handle));
        EXPECT_FALSE(handle.HasHandle()) << "the file takes the handle over";
        return m_Files.back().get();
    }

    static bool BytesArePattern(const std::vector<uint8_t>& bytes, uint32_t start)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] != PatternByte(start + static_cast<uint32_t>(i)))
                return false;
        return true;
    }

    test::ScopedScriptingManager m_Scripting;
    std::vector<std::unique_ptr<ManagedStreamFile>> m_Files;
};

// 100,000 bytes in 1,000-byte pieces through a 32,768-byte buffer: four reads, one seek,
// every byte right; the default buffer size stands for 0 and negative sizes.
TEST_F(ManagedStreamFileTest, SequentialReadsCostOneCallPerBuffer)
{
    MonoObject* stream = Stream("NewCountingStream", 100000);
    ManagedStreamFile* file = Open(stream, 0);
    EXPECT_EQ(file->GetBufferSize(), ManagedStreamFile::kDefaultBufferSize);
    std::vector<uint8_t> all;
    std::vector<uint8_t> piece(1000);
    for (int i = 0; i < 100; ++i)
    {
        uint64_t count = 0;
        ASSERT_TRUE(file->Read(piece.size(), piece.data(), &count)) << i;
        ASSERT_EQ(count, piece.size());
        all.insert(all.end(), piece.begin(), piece.end());
    }
    EXPECT_TRUE(BytesArePattern(all, 0));
    EXPECT_EQ(file->Position(), 100000u);
    EXPECT_EQ(Count("Reads", stream), 4);
    EXPECT_EQ(Count("Seeks", stream), 1);
    EXPECT_EQ(Count("LastOrigin", stream), 0) << "the file's own start maps to SeekOrigin.Begin";

    EXPECT_EQ(Open(stream, -5)->GetBufferSize(), ManagedStreamFile::kDefaultBufferSize);
    EXPECT_EQ(Open(stream, 100)->GetBufferSize(), 100);
}

// A jump out of the buffer costs one seek and one read; a read inside it costs none; a read
// that spans the buffer's end refills once; a read past the end fails with nothing.
TEST_F(ManagedStreamFileTest, JumpingReadsSeekAndRefill)
{
    MonoObject* stream = Stream("NewCountingStream", 10000);
    ManagedStreamFile* file = Open(stream, 1024);
    std::vector<uint8_t> bytes(100);
    uint64_t count = 0;
    ASSERT_TRUE(file->ReadAt(5000, bytes.size(), bytes.data(), &count));
    EXPECT_EQ(count, 100u);
    EXPECT_TRUE(BytesArePattern(bytes, 5000));
    ASSERT_TRUE(file->ReadAt(5500, bytes.size(), bytes.data(), &count));
    EXPECT_TRUE(BytesArePattern(bytes, 5500));
    EXPECT_EQ(Count("Reads", stream), 1);
    EXPECT_EQ(Count("Seeks", stream), 1);

    // 5,000 + 1,024 ends the buffer: 6,000..6,100 needs the next 1,024 bytes, read without a seek.
    ASSERT_TRUE(file->ReadAt(6000, bytes.size(), bytes.data(), &count));
    EXPECT_TRUE(BytesArePattern(bytes, 6000));
    EXPECT_EQ(Count("Reads", stream), 2);
    EXPECT_EQ(Count("Seeks", stream), 1);

    ASSERT_TRUE(file->ReadAt(10, bytes.size(), bytes.data(), &count));
    EXPECT_TRUE(BytesArePattern(bytes, 10));
    EXPECT_EQ(Count("Seeks", stream), 2);

    // The last 40 bytes then the end: true with what there was.
    ASSERT_TRUE(file->ReadAt(9960, bytes.size(), bytes.data(), &count));
    EXPECT_EQ(count, 40u);
    bytes.resize(40);
    EXPECT_TRUE(BytesArePattern(bytes, 9960));

    count = 7;
    EXPECT_FALSE(file->ReadAt(20000, 10, bytes.data(), &count));
    EXPECT_EQ(count, 0u);

    const int32_t reads = Count("Reads", stream);
    const int32_t seeks = Count("Seeks", stream);
    count = 7;
    EXPECT_TRUE(file->ReadAt(0, 0, bytes.data(), &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Count("Reads", stream), reads) << "an empty read calls no script code";
    EXPECT_EQ(Count("Seeks", stream), seeks);
}

// Seek moves only the file's position (origins start, current, end; negative results clamp
// to 0); Size asks a stream with bytes once, an empty one every time.
TEST_F(ManagedStreamFileTest, SeekAndSize)
{
    MonoObject* stream = Stream("NewCountingStream", 100);
    ManagedStreamFile* file = Open(stream, 0);
    EXPECT_TRUE(file->Seek(-10, kSeekFromEnd));
    EXPECT_EQ(file->Position(), 90u);
    EXPECT_TRUE(file->Seek(50, kSeekFromStart));
    EXPECT_TRUE(file->Seek(-200, kSeekFromCurrent));
    EXPECT_EQ(file->Position(), 0u);
    EXPECT_TRUE(file->Seek(30, kSeekFromCurrent));
    EXPECT_TRUE(file->Seek(5, static_cast<DataStreamSeekOrigin>(9)));
    EXPECT_EQ(file->Position(), 30u) << "an unknown origin leaves the position";
    EXPECT_EQ(Count("Seeks", stream), 0) << "the script stream moves only at a refill";
    EXPECT_EQ(file->Size(), 100u);
    EXPECT_EQ(file->Size(), 100u);
    EXPECT_EQ(Count("Lengths", stream), 1);

    uint8_t byte = 0;
    uint64_t count = 0;
    ASSERT_TRUE(file->Read(1, &byte, &count));
    EXPECT_EQ(byte, PatternByte(30));
    EXPECT_FALSE(file->Write(1, &byte, &count));
    EXPECT_FALSE(file->WriteAt(0, 1, &byte, &count));
    EXPECT_FALSE(file->SetLength(10));

    MonoObject* empty = Stream("NewCountingStream", 0);
    ManagedStreamFile* emptyFile = Open(empty, 0);
    EXPECT_EQ(emptyFile->Size(), 0u);
    EXPECT_EQ(emptyFile->Size(), 0u);
    EXPECT_EQ(Count("Lengths", empty), 2);
}

// What a script stream can do wrong: throw (logged, the read fails), claim more bytes than
// asked (logged, the read fails), or not be a stream at all (the helper's exception).
TEST_F(ManagedStreamFileTest, ScriptStreamFailuresFailTheRead)
{
    struct Case
    {
        const char* name;
        const char* setter;
        int32_t extra;
        const char* logged;
    };
    const Case cases[] = {
        {"throws", "SetThrowOnRead", 0, "the stream broke"},
        {"over-reports", "SetOverReport", 1, "ManagedStreamFile: stream Read returned more bytes read 65 than requested 64"},
    };
    for (const Case& c : cases)
    {
        MonoObject* stream = Stream("NewCountingStream", 1000);
        if (c.extra == 0)
        {
            void* arguments[] = {stream};
            test::CallTestMethod("Streams", c.setter, arguments, 1);
        }
        else
        {
            int32_t extra = c.extra;
            void* arguments[] = {stream, &extra};
            test::CallTestMethod("Streams", c.setter, arguments, 2);
        }
        ManagedStreamFile* file = Open(stream, 64);
        test::LogCapture log;
        std::vector<uint8_t> bytes(10);
        uint64_t count = 9;
        EXPECT_FALSE(file->ReadAt(0, bytes.size(), bytes.data(), &count)) << c.name;
        EXPECT_EQ(count, 0u) << c.name;
        bool found = false;
        for (const std::string& message : log.Messages())
            found = found || message.find(c.logged) != std::string::npos;
        EXPECT_TRUE(found) << c.name;
    }

    MonoObject* notAStream = test::CallTestMethod("Streams", "NotAStream", nullptr, 0);
    ManagedStreamFile* file = Open(notAStream, 0);
    test::LogCapture log;
    EXPECT_EQ(file->Size(), 0u);
    uint8_t byte = 0;
    uint64_t count = 0;
    EXPECT_FALSE(file->ReadAt(0, 1, &byte, &count));
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_NE(log.Messages()[0].find("not a System.IO.Stream"), std::string::npos) << log.Messages()[0];
}

// After Close every read fails at its seek, with the message, and the cached size stays.
TEST_F(ManagedStreamFileTest, ClosedFileRefusesReads)
{
    MonoObject* stream = Stream("NewMemoryStream", 100);
    ManagedStreamFile* file = Open(stream, 0);
    EXPECT_TRUE(file->IsOpen());
    EXPECT_EQ(file->Size(), 100u);
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->Size(), 100u);
    test::LogCapture log;
    uint8_t byte = 0;
    uint64_t count = 0;
    EXPECT_FALSE(file->ReadAt(0, 1, &byte, &count));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"ManagedStreamFile: Stream Seek method is not valid"});
}

// A reader on another thread is attached around each call and left detached; the file opened
// through an entry reads the same bytes and is freed by closing the VfsFile.
TEST_F(ManagedStreamFileTest, ReadsFromAnotherThreadThroughAnEntry)
{
    MonoObject* stream = Stream("NewMemoryStream", 70000);
    ManagedObjectHandle handle;
    ManagedObjectHandle::AcquireStrong(handle, stream);
    VfsEntry entry;
    CreateManagedStreamFile(entry, kMemFile, stream, GetCurrentManagedDomain(), 4096, handle);
    EXPECT_FALSE(handle.HasHandle());

    std::vector<uint8_t> bytes(70000);
    uint64_t count = 0;
    bool read = false;
    int32_t attachedAfter = -1;
    std::thread reader([&] {
        VfsFile file;
        if (file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone))
        {
            read = file.Read(bytes.size(), bytes.data(), &count);
            file.Close();
        }
        attachedAfter = GetScriptingAttachmentCountOfCurrentThread();
    });
    reader.join();
    EXPECT_TRUE(read);
    EXPECT_EQ(count, bytes.size());
    EXPECT_TRUE(BytesArePattern(bytes, 0));
    EXPECT_EQ(attachedAfter, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
