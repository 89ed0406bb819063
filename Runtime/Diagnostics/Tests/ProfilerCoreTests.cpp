/*
 * Drives one ProfilerCore through enabling, frame changes, overload and file output, and judges
 * the result mainly from the bytes a receiver was handed. The fixture creates the core on the
 * test's own thread, which makes that thread the main thread, and shuts it down afterwards. Tests
 * attach a receiver that stores or refuses what it is given, write samples and advance frames.
 * ReadStream then turns stored bytes into the records of one thread id, and OfKind narrows those
 * to one kind while keeping their order. The last test goes through a real profile file and an
 * external Python reader instead.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerCore.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Diagnostics/Profiler/ProfilerFileReceiver.h"
#include "Runtime/Diagnostics/Profiler/ProfilerMarkers.h"
#include "Runtime/Diagnostics/Profiler/ProfilerSamplerRegistry.h"
#include "Runtime/Diagnostics/Profiler/ProfilerThreadBuffer.h"
#include "Runtime/Diagnostics/Tests/Fixtures/ProfilerBlockParser.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordReader;

// A receiver that keeps everything written to it.
class MemoryReceiver : public ProfilerReceiver
{
public:
    MemoryReceiver(ProfilerCore* core, ProfilerDispatcher& dispatcher) : ProfilerReceiver(core, nullptr, dispatcher) {}
    // The stream is finished here and not left to the base class, because once this destructor
    // ends m_Written is gone and a virtual call to Write no longer reaches this override.
    ~MemoryReceiver() override { FinishStream(); }
    bool Write(const void* bytes, uint32_t size) override
    {
        // The dispatcher's worker can deliver while a test polls Written(), so both sides take the
        // lock.
        std::lock_guard<std::mutex> lock(m_Mutex);
        const uint8_t* data = static_cast<const uint8_t*>(bytes);
        m_Written.insert(m_Written.end(), data, data + size);
        return true;
    }
    std::vector<uint8_t> Written()
    {
        // Hands out a copy made under the lock, so a caller can parse it while later writes go on
        // appending to the member.
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Written;
    }

private:
    std::mutex m_Mutex;
    std::vector<uint8_t> m_Written;
};

// One decoded record, cut down to the values the tests compare. For samples first is the sampler
// id. Fields a kind does not fill stay 0, as for thread info.
struct StreamRecord
{
    uint16_t kind;
    uint32_t first;  // state: enabled; frame: index
    uint32_t second; // state: frame index
};

// The records of one writer's stream in what the receiver wrote, read as the kinds this test
// expects (state, thread info, frames, plain samples).
std::vector<StreamRecord> ReadStream(const std::vector<uint8_t>& written, uint64_t threadId)
{
    std::vector<StreamRecord> records;
    // Polling callers may come before the header has been written, and get an empty list. The
    // check also protects the unsigned subtraction below, which would wrap to a huge size for a
    // shorter buffer.
    if (written.size() < kProfilerStreamHeaderSize)
        return records;
    std::string error;
    std::vector<test::ParsedBlock> blocks;
    for (test::ParsedBlock& block :
         test::ParseBlockSequence(written.data() + kProfilerStreamHeaderSize, written.size() - kProfilerStreamHeaderSize, error))
    {
        // Blocks of several threads are interleaved in the stream. Picking one id keeps that
        // writer's blocks in the order they were written.
        if (block.threadId == threadId)
            blocks.push_back(block);
    }
    EXPECT_TRUE(error.empty()) << error;
    // The payloads are joined first, so the loop below reads records without regard to where one
    // block stops and the next starts.
    RecordReader reader(test::JoinPayloads(blocks));
    while (!reader.AtEnd() && !reader.Failed())
    {
        // The kind comes first and decides how many values follow. Both numbers start at 0 for the
        // kinds that leave them alone.
        StreamRecord record{reader.U16(), 0, 0};
        switch (record.kind)
        {
            // Each case must read the whole record, including values nobody keeps, because the
            // next kind is read from wherever this one stops. Here the U64 is read only to move
            // the reader past it.
            case kProfilerState:
                record.first = reader.U32();
                reader.U64();
                record.second = reader.U32();
                break;
            case kThreadInfo:
                reader.U64();
                reader.U32();
                reader.LengthAndBytes();
                reader.LengthAndBytes();
                break;
            case kFrame:
                record.first = reader.U32();
                reader.U64();
                break;
            // Begin and end have the same layout, so one case serves both and record.kind tells
            // them apart.
            case kSampleBegin:
            case kSampleEnd:
                reader.U8();
                record.first = reader.U32();
                reader.U64();
                break;
            // The length of an unknown record is not known either, so there is no way to find the
            // next one. The test is marked as failed and the records read so far are returned.
            default: ADD_FAILURE() << "unexpected record kind " << record.kind; return records;
        }
        records.push_back(record);
    }
    return records;
}

// Keeps the order of the input, which lets tests index the result by position, such as the first
// frame or the last state.
std::vector<StreamRecord> OfKind(const std::vector<StreamRecord>& records, ProfilerRecordKind kind)
{
    std::vector<StreamRecord> result;
    for (const StreamRecord& record : records)
        if (record.kind == kind)
            result.push_back(record);
    return result;
}

class ProfilerCoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ProfilerCore::Initialize();
        m_Core = ProfilerCore::Get();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests can use m_Core
        // without checking it.
        ASSERT_NE(m_Core, nullptr);
    }
    void TearDown() override
    {
        // The test body has returned by now and its local receivers are destroyed, which is why
        // tests remove them from the core themselves before they end.
        ProfilerCore::Shutdown();
        EXPECT_EQ(ProfilerCore::Get(), nullptr);
        EXPECT_FALSE(ProfilerCore::IsEnabled());
    }

    // Borrowed from ProfilerCore::Get(). Shutdown ends its life, so it must not be used after
    // TearDown.
    ProfilerCore* m_Core = nullptr;
};

TEST_F(ProfilerCoreTest, InitializeRegistersTheCallingThreadAsTheUnsharedMainThread)
{
    // The index is -1 until profiling is first enabled, which moves it to 0.
    EXPECT_EQ(m_Core->GetFrameIndex(), -1);
    EXPECT_FALSE(ProfilerCore::IsEnabled());
    ProfilerThreadBuffer* buffer = m_Core->GetCurrentThreadBuffer();
    ASSERT_NE(buffer, nullptr);
    // The main thread's buffer is the exception: a thread registered through InitializeThread gets
    // a shared one, as the pressure test below checks.
    EXPECT_FALSE(buffer->IsShared());
    EXPECT_FALSE(buffer->IsDisabled());
    dynamic_array<ProfilerCore::ThreadInfo> threads(kMemTempAlloc);
    m_Core->CopyThreadList(threads);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].threadName, String("Main Thread"));
    EXPECT_EQ(threads[0].groupName, String(""));
    EXPECT_EQ(threads[0].threadId, m_Core->GetMainThreadId());
    EXPECT_EQ(threads[0].flags, 0u);
    EXPECT_TRUE(m_Core->GetDispatcher().IsWorkerRunning());

    // The capture starts after SetUp, so the exact comparison sees only the warning of the second
    // registration. That message carries the names passed to the rejected call, not "Main Thread".
    test::LogCapture capture;
    m_Core->InitializeThread("Group", "Again", nullptr, nullptr);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Thread " + std::to_string(m_Core->GetMainThreadId()) +
                                                           "(\"Group\"/\"Again\") already initialized"});
    EXPECT_EQ(capture.Records()[0].type, kLogTypeWarning);
}

TEST_F(ProfilerCoreTest, NewFrameOffTheMainThreadDoesNothing)
{
    m_Core->SetEnabled(true);
    EXPECT_EQ(m_Core->GetFrameIndex(), 0);
    std::thread other([this] { m_Core->NewFrame(); });
    // The join comes before the index is read, so the call has surely finished and an unchanged 0
    // means it was ignored.
    other.join();
    EXPECT_EQ(m_Core->GetFrameIndex(), 0);
    m_Core->NewFrame();
    EXPECT_EQ(m_Core->GetFrameIndex(), 1);
}

TEST_F(ProfilerCoreTest, EnablingOrDisablingTwiceSendsOneStateRecordEach)
{
    MemoryReceiver receiver(m_Core, m_Core->GetDispatcher());
    m_Core->AddReceiver(&receiver);
    m_Core->SetEnabled(true);
    m_Core->SetEnabled(true);
    m_Core->NewFrame();
    m_Core->SetEnabled(false);
    m_Core->SetEnabled(false);
    // No polling is needed here: both state records are expected to be in the receiver by the time
    // it has been removed.
    m_Core->RemoveReceiver(&receiver);

    const std::vector<StreamRecord> own = ReadStream(receiver.Written(), kProfilerReceiverThreadId);
    const std::vector<StreamRecord> states = OfKind(own, kProfilerState);
    // Added while off (no change, no record), then one on and one off.
    ASSERT_EQ(states.size(), 2u);
    // Enabling sets the frame index to 0, giving the pair 1, 0. NewFrame moves it to 1, so
    // disabling gives 0, 1. The repeated calls add nothing.
    EXPECT_EQ(states[0].first, 1u);
    EXPECT_EQ(states[0].second, 0u);
    EXPECT_EQ(states[1].first, 0u);
    EXPECT_EQ(states[1].second, 1u);
    // The main thread is described in the receiver's own stream.
    EXPECT_EQ(OfKind(own, kThreadInfo).size(), 1u);
}

TEST_F(ProfilerCoreTest, FramesOfEveryThreadReachTheReceiverWrappedInFrameTime)
{
    MemoryReceiver receiver(m_Core, m_Core->GetDispatcher());
    m_Core->AddReceiver(&receiver);
    m_Core->SetEnabled(true);

    // A worker without a per-frame callback: the main thread writes its frames.
    std::atomic<int> phase{0};
    // A plain integer is enough: the worker stores it before phase becomes 1, and the main thread
    // reads it only after it has seen that value.
    uint64_t workerId = 0;
    std::thread worker([&] {
        m_Core->InitializeThread("Workers", "Worker 1", nullptr, nullptr);
        workerId = CurrentProfilerThreadId();
        m_Core->WriteSample(77, kSampleBegin);
        phase = 1;
        // Keeps the worker registered until the main thread has made both frames. If it cleaned up
        // earlier, frames 1 and 2 would have no worker stream to go to.
        while (phase.load() != 2)
            std::this_thread::yield();
        m_Core->CleanupThread();
    });
    ASSERT_TRUE(test::WaitUntil([&] { return phase.load() == 1; }));
    m_Core->WriteSample(5, kSampleBegin);
    m_Core->NewFrame();
    m_Core->NewFrame();
    // Must come before the join, since the worker spins until it sees 2.
    phase = 2;
    worker.join();
    m_Core->SetEnabled(false);
    ASSERT_TRUE(test::WaitUntil([&] { return !OfKind(ReadStream(receiver.Written(), workerId), kFrame).empty(); }));
    m_Core->RemoveReceiver(&receiver);

    const std::vector<uint8_t> written = receiver.Written();
    const std::vector<StreamRecord> main = ReadStream(written, m_Core->GetMainThreadId());
    const std::vector<StreamRecord> mainFrames = OfKind(main, kFrame);
    ASSERT_EQ(mainFrames.size(), 2u);
    EXPECT_EQ(mainFrames[0].first, 1u);
    EXPECT_EQ(mainFrames[1].first, 2u);
    // Each frame boundary is an end and a begin of "FrameTime".
    EXPECT_EQ(OfKind(main, kSampleEnd).size(), 2u);
    // Enabling writes no begin of "FrameTime", so sample 5 comes first. One begin for each of the
    // two frame boundaries brings the total to three, against only two ends.
    const std::vector<StreamRecord> begins = OfKind(main, kSampleBegin);
    ASSERT_EQ(begins.size(), 3u);
    EXPECT_EQ(begins[0].first, 5u);
    EXPECT_EQ(begins[1].first, gFrameTimeSampler.GetId());

    const std::vector<StreamRecord> workerStream = ReadStream(written, workerId);
    ASSERT_FALSE(workerStream.empty());
    // The description has to lead the stream, ahead of sample 77, so a reader knows the thread
    // before its data arrives.
    EXPECT_EQ(workerStream.front().kind, kThreadInfo);
    const std::vector<StreamRecord> workerFrames = OfKind(workerStream, kFrame);
    ASSERT_EQ(workerFrames.size(), 3u);
    EXPECT_EQ(workerFrames[0].first, 1u);
    EXPECT_EQ(workerFrames[1].first, 2u);
    // The thread's clean-up ends its stream.
    EXPECT_EQ(workerFrames[2].first, kProfilerEndOfStreamFrame);
}

TEST_F(ProfilerCoreTest, SkippedFrameDropsTheDataAndTheNextFrameEnablesAgainFromFrameOne)
{
    MemoryReceiver receiver(m_Core, m_Core->GetDispatcher());
    m_Core->AddReceiver(&receiver);
    m_Core->SetEnabled(true);
    m_Core->NewFrame();
    m_Core->NewFrame();
    EXPECT_EQ(m_Core->GetFrameIndex(), 2);
    // Frames 1 and 2 are counted at the end of the test, so they must have reached the receiver
    // before the skip, which drops data.
    ASSERT_TRUE(test::WaitUntil([&] { return OfKind(ReadStream(receiver.Written(), m_Core->GetMainThreadId()), kFrame).size() == 2; }));

    // Outstanding blocks past 16,777,216 bytes.
    test::LogCapture capture;
    // Each acquired block carries a reference that the test owns and has to give back below.
    std::vector<ProfilerBlock*> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(m_Core->GetDispatcher().AcquireBlock(ProfilerBlockPool::kLargestBlock));
    EXPECT_TRUE(capture.Contains("Skipping profile frame. Receiver can not keep up with the amount of data sent"));
    // Profiling goes off inside AcquireBlock itself, with no frame change in between. The pending
    // skip is what tells the next NewFrame to turn it on again.
    EXPECT_FALSE(ProfilerCore::IsEnabled());
    EXPECT_TRUE(m_Core->IsSkipPending());
    // Written during the skipped frame: dropped.
    m_Core->WriteSample(123, kSampleBegin);
    // The blocks go back before the next frame, so the memory held is below the limit again when
    // profiling resumes.
    for (ProfilerBlock* block : held)
        m_Core->GetDispatcher().DropReference(block);

    m_Core->NewFrame();
    EXPECT_TRUE(ProfilerCore::IsEnabled());
    // Resuming restarts the count at 0 and the same NewFrame then advances it to 1, so the index
    // falls from 2 to 1 instead of reaching 3.
    EXPECT_EQ(m_Core->GetFrameIndex(), 1);
    m_Core->SetEnabled(false);
    m_Core->RemoveReceiver(&receiver);

    const std::vector<uint8_t> written = receiver.Written();
    const std::vector<StreamRecord> states = OfKind(ReadStream(written, kProfilerReceiverThreadId), kProfilerState);
    ASSERT_GE(states.size(), 3u);
    // Off, on at 0, off after the skip, on again at 0, off at the end.
    const StreamRecord& again = states[states.size() - 2];
    EXPECT_EQ(again.first, 1u);
    EXPECT_EQ(again.second, 0u);
    const std::vector<StreamRecord> main = ReadStream(written, m_Core->GetMainThreadId());
    const std::vector<StreamRecord> frames = OfKind(main, kFrame);
    // The frames are 1 and 2 from before the skip and 1 again after it.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames.back().first, 1u);
    for (const StreamRecord& begin : OfKind(main, kSampleBegin))
        EXPECT_NE(begin.first, 123u);
}

// A receiver whose destination refuses every write: it keeps every block it is given.
class RefusingReceiver : public ProfilerReceiver
{
public:
    RefusingReceiver(ProfilerCore* core, ProfilerDispatcher& dispatcher) : ProfilerReceiver(core, nullptr, dispatcher) {}
    ~RefusingReceiver() override { FinishStream(); }
    bool Write(const void*, uint32_t) override { return false; }
};

// The block that crosses the limit is made in the middle of a write to a shared buffer, which
// holds its spin lock: the pressure handling must not wait for it.
TEST_F(ProfilerCoreTest, PressureInsideAWriteToASharedBufferDoesNotWaitForItsLock)
{
    RefusingReceiver receiver(m_Core, m_Core->GetDispatcher());
    m_Core->AddReceiver(&receiver);
    m_Core->SetEnabled(true);
    test::LogCapture capture;
    std::thread worker([this] {
        m_Core->InitializeThread("Workers", "Writer", nullptr, nullptr);
        ProfilerThreadBuffer* buffer = m_Core->GetCurrentThreadBuffer();
        ASSERT_TRUE(buffer->IsShared());
        // 20 MB in 16 KB blocks, each held by the refusing receiver.
        std::vector<uint8_t> blob(20 * 1024 * 1024, 0x5A);
        ASSERT_TRUE(buffer->WriteSampleWithMetadata(1, kSampleBegin, 1));
        // The blob is 20 * 1024 * 1024 = 20,971,520 bytes, more than the 16,777,216 allowed, so
        // the limit is crossed within this one call, with the lock held and more blocks still to
        // be made.
        buffer->WriteMetadataBlob(blob.data(), static_cast<uint32_t>(blob.size()));
        m_Core->CleanupThread();
    });
    // If the pressure handling waited for the buffer's lock, the worker would be waiting for
    // itself and this join would never return. Such a mistake shows up as a hang, not as a failed
    // check.
    worker.join();
    EXPECT_TRUE(capture.Contains("Skipping profile frame. Receiver can not keep up with the amount of data sent"));
    EXPECT_TRUE(m_Core->IsSkipPending());
    EXPECT_FALSE(ProfilerCore::IsEnabled());
    // The next frame drops the megabytes the receiver held and enables profiling again: what
    // stays out is a few blocks of this frame (state records, the frame's blocks).
    m_Core->NewFrame();
    EXPECT_TRUE(ProfilerCore::IsEnabled());
    // Total minus free is what is still in use. The bound of 1 MiB leaves room for a few new
    // blocks but is far below the 16 MiB that caused the skip.
    EXPECT_LT(m_Core->GetPool().GetTotalBytes() - m_Core->GetPool().GetFreeBytes(), 1048576);
    m_Core->SetEnabled(false);
    m_Core->RemoveReceiver(&receiver);
}

TEST_F(ProfilerCoreTest, OutputFileNamesAndFailures)
{
    test::TempFolder folder;
    const std::string path = folder.Join("first.data");
    EXPECT_TRUE(m_Core->SetOutputFile(path.c_str()));
    EXPECT_EQ(m_Core->GetOutputFileName(), String(path.c_str()));
    ASSERT_NE(m_Core->GetFileReceiver(), nullptr);
    // Naming a file creates its receiver but leaves it off until it is enabled separately.
    EXPECT_FALSE(m_Core->IsOutputFileEnabled());
    m_Core->SetOutputFileEnabled(true);
    EXPECT_TRUE(m_Core->IsOutputFileEnabled());

    // A path that cannot be opened: logged, false, and the previous receiver is gone too.
    test::LogCapture capture;
    const std::string missing = folder.Join("no/such/folder/x.data");
    EXPECT_FALSE(m_Core->SetOutputFile(missing.c_str()));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Failed to initialize profiler output data file: " + missing});
    EXPECT_EQ(m_Core->GetFileReceiver(), nullptr);
    EXPECT_EQ(m_Core->GetOutputFileName(), String(""));

    // The message of the failed open must go first, because the next check compares the complete
    // list.
    capture.Clear();
    m_Core->SetOutputFileEnabled(true);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"No file name has been specified"});

    // A new file takes over the enabled state of the one it replaces; an empty path ends it.
    EXPECT_TRUE(m_Core->SetOutputFile(folder.Join("second.data").c_str()));
    m_Core->SetOutputFileEnabled(true);
    EXPECT_TRUE(m_Core->SetOutputFile(folder.Join("third.data").c_str()));
    EXPECT_TRUE(m_Core->IsOutputFileEnabled());
    EXPECT_TRUE(m_Core->SetOutputFile(""));
    EXPECT_EQ(m_Core->GetFileReceiver(), nullptr);
    EXPECT_EQ(m_Core->GetOutputFileName(), String(""));
    // The replaced receivers must have left the dispatcher too, not only the core's own pointer. A
    // count above 0 would mean that one of them stayed registered.
    EXPECT_EQ(m_Core->GetDispatcher().GetReceiverCount(), 0u);
}

// The profile file read back by an independent reader of the format.
TEST_F(ProfilerCoreTest, ProfileFileReadsBackThroughAnIndependentParser)
{
    CreateProfilerSamplerRegistry();
    ProfilerSampler* update = GetProfilerSamplerRegistry()->GetOrCreateSampler(String("Tests.Update"), 1, kProfilerSamplerNoFlags);
    test::TempFolder folder;
    const std::string path = folder.Join("profile.data");
    ASSERT_TRUE(m_Core->SetOutputFile(path.c_str()));
    // The output file is not enabled by a separate call. The checks below expect enabling the core
    // to be enough to fill it.
    m_Core->SetEnabled(true);
    m_Core->WriteSample(update->GetId(), kSampleBegin);
    // This one call accounts for three records in the expected list: begin, gcalloc and end.
    m_Core->WriteGCAlloc(256);
    m_Core->WriteSample(update->GetId(), kSampleEnd);
    m_Core->NewFrame();
    // A sampler made while profiling is described when the next block arrives.
    ProfilerSampler* late = GetProfilerSamplerRegistry()->GetOrCreateSampler(String("Tests.Late"), 2, kProfilerSamplerNoFlags);
    // Left open on purpose of the count: the second boundary adds just one end, that of
    // "FrameTime", so the list closes with begin, end, frame, begin.
    m_Core->WriteSample(late->GetId(), kSampleBegin);
    m_Core->NewFrame();
    m_Core->SetEnabled(false);
    // The empty path ends the file receiver, so the file is complete before another process reads
    // it.
    m_Core->SetOutputFile("");
    const uint64_t mainThread = m_Core->GetMainThreadId();

    // The script macro must expand to a string literal, because it is joined to its neighbours at
    // compile time.
    const std::string json = test::CommandOutput("/usr/bin/python3 " MORIX_PROFILE_READER_SCRIPT " " + path);
    rapidjson::Document document;
    ASSERT_FALSE(document.Parse(json.c_str()).HasParseError()) << json;
    EXPECT_EQ(document["version"].GetUint(), 0x20170327u);
    EXPECT_EQ(document["numerator"].GetUint64(), 1000u);
    EXPECT_EQ(document["denominator"].GetUint64(), 1u);
    EXPECT_EQ(document["mainThread"].GetUint64(), mainThread);

    const rapidjson::Value& threads = document["threads"];
    const std::string ownKey = std::to_string(kProfilerReceiverThreadId);
    const std::string mainKey = std::to_string(mainThread);
    // JSON object keys are strings, hence the converted ids. These checks are fatal because the
    // loops below index by the same keys.
    ASSERT_TRUE(threads.HasMember(ownKey.c_str())) << json;
    ASSERT_TRUE(threads.HasMember(mainKey.c_str())) << json;

    std::vector<std::string> markers;
    bool mainDescribed = false;
    for (const rapidjson::Value& record : threads[ownKey.c_str()]["records"].GetArray())
    {
        const std::string kind = record["kind"].GetString();
        if (kind == "marker")
            markers.push_back(record["name"].GetString());
        if (kind == "thread" && record["thread"].GetUint64() == mainThread)
            mainDescribed = std::string(record["name"].GetString()) == "Main Thread";
    }
    EXPECT_TRUE(mainDescribed);
    // Only presence is checked, since other markers may be described in the same stream and in any
    // order.
    EXPECT_NE(std::find(markers.begin(), markers.end(), "FrameTime"), markers.end());
    EXPECT_NE(std::find(markers.begin(), markers.end(), "Tests.Update"), markers.end());
    EXPECT_NE(std::find(markers.begin(), markers.end(), "Tests.Late"), markers.end());

    std::vector<std::string> kinds;
    for (const rapidjson::Value& record : threads[mainKey.c_str()]["records"].GetArray())
        kinds.push_back(record["kind"].GetString());
    // The thread's description (written when the core registered it), the samples, and each
    // frame boundary as an end of "FrameTime", the frame and a begin of "FrameTime".
    const std::vector<std::string> expected = {"thread", "begin", "begin", "gcalloc", "end",   "end",  "end",
                                               "frame",  "begin", "begin", "end",     "frame", "begin"};
    EXPECT_EQ(kinds, expected) << json;
    EXPECT_EQ(threads[mainKey.c_str()]["first"].GetUint(), 0u);
    DestroyProfilerSamplerRegistry();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
