/*
 * Tests what a ProfilerThreadBuffer writes by reading back the bytes that leave it. The buffer
 * fills blocks from the pool, the dispatcher passes them to KeepingReceiver, and BufferBlocks
 * parses the stored copies for the record checks. GPU timing goes through a table of service
 * functions that act on the current TestTimerDevice, so a test chooses the answers and counts the
 * calls. Buffers whose output is examined are destroyed or flushed before the blocks are read.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerThreadBuffer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/Diagnostics/Profiler/ProfilerBlockPool.h"
#include "Runtime/Diagnostics/Profiler/ProfilerDispatcher.h"
#include "Runtime/Diagnostics/Profiler/ProfilerMarkers.h"
#include "Runtime/Diagnostics/Profiler/ProfilerReceiver.h"
#include "Runtime/Diagnostics/Profiler/ProfilerServices.h"
#include "Runtime/Diagnostics/Tests/Fixtures/ProfilerBlockParser.h"

namespace morix
{
// The test device's timer query: its answer is set by the test.
class GfxTimerQuery
{
public:
    // Declared in morix and not in the test namespace, because the function pointers in
    // ProfilerServices use this type and the functions below must match them.
    uint64_t answer = 0;
    int issued = 0;
};

namespace MORIX_TEST_LOCAL
{
using test::RecordReader;

// A device with timer queries whose answers come from a list, one per query made.
struct TestTimerDevice
{
    std::vector<uint64_t> answers;
    // Keeps the pointers after DeleteQuery has freed the queries, so afterwards only the size of
    // this list may be used.
    std::vector<GfxTimerQuery*> made;
    int deleted = 0;
    int begun = 0;
    int ended = 0;
    std::vector<int32_t> readModes;
    bool withoutQueries = false;
};
TestTimerDevice* s_Device = nullptr;

GfxTimerQuery* CreateQuery()
{
    if (s_Device->withoutQueries)
        return nullptr;
    GfxTimerQuery* query = new GfxTimerQuery;
    // The nth query made gets the nth answer, and queries beyond the list answer 0. The index is
    // read before push_back, so the first query takes answers[0].
    query->answer = s_Device->made.size() < s_Device->answers.size() ? s_Device->answers[s_Device->made.size()] : 0;
    s_Device->made.push_back(query);
    return query;
}
void DeleteQuery(GfxTimerQuery* query)
{
    ++s_Device->deleted;
    delete query;
}
void BeginQueries() { ++s_Device->begun; }
void EndQueries() { ++s_Device->ended; }
void IssueQuery(GfxTimerQuery* query) { ++query->issued; }
uint64_t ReadQuery(GfxTimerQuery* query, int32_t mode)
{
    s_Device->readModes.push_back(mode);
    return query->answer;
}

// The profiler is handed the address of this table, so it has static storage and outlives each
// fixture.
const ProfilerServices kTestServices = [] {
    ProfilerServices services;
    services.createTimerQuery = &CreateQuery;
    services.deleteTimerQuery = &DeleteQuery;
    services.beginTimerQueries = &BeginQueries;
    services.endTimerQueries = &EndQueries;
    services.issueTimerQuery = &IssueQuery;
    services.readElapsedNanoseconds = &ReadQuery;
    return services;
}();

// A receiver that keeps the bytes of every thread block delivered to it.
class KeepingReceiver : public ProfilerReceiver
{
public:
    explicit KeepingReceiver(ProfilerDispatcher& dispatcher) : ProfilerReceiver(nullptr, nullptr, dispatcher) {}
    // Called here and not left to the base destructor, because by then the Write override and the
    // stored writes would be gone.
    ~KeepingReceiver() override { FinishStream(); }
    bool Write(const void* bytes, uint32_t size) override
    {
        const uint8_t* data = static_cast<const uint8_t*>(bytes);
        // Copies the bytes, so that parsing later does not depend on the block's memory still
        // holding them.
        writes.emplace_back(data, data + size);
        return true;
    }
    std::vector<std::vector<uint8_t>> writes;
};

class ProfilerThreadBufferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The service functions dereference s_Device, so it is set before they are installed and
        // cleared only after they have been withdrawn in TearDown.
        s_Device = &m_Device;
        SetProfilerServices(&kTestServices);
        m_Dispatcher.AddReceiver(&m_Receiver);
        m_Receiver.SetEnabled(true, 0);
    }
    void TearDown() override
    {
        m_Dispatcher.RemoveReceiver(&m_Receiver);
        SetProfilerServices(nullptr);
        s_Device = nullptr;
    }

    // The buffer's blocks, in order, from what the receiver was given.
    std::vector<test::ParsedBlock> BufferBlocks()
    {
        // Delivers the queued blocks on this thread; without it the receiver's list could still
        // lack them.
        m_Dispatcher.PumpIfNoThread();
        std::vector<test::ParsedBlock> blocks;
        for (const std::vector<uint8_t>& write : m_Receiver.writes)
        {
            if (write.size() < 28)
                continue;
            test::ParsedBlock block = test::ParseBlock(write.data(), write.size());
            // The receiver may also be given writes that do not come from the tested buffer. The
            // tests create theirs with thread id 7, which picks out its blocks.
            if (block.valid && block.threadId == 7)
                blocks.push_back(block);
        }
        return blocks;
    }

    TestTimerDevice m_Device;
    // Order matters: the dispatcher uses the pool and the receiver uses the dispatcher. Members
    // are destroyed in reverse, so the receiver can finish its stream while both still exist.
    ProfilerBlockPool m_Pool{16384, 4, kMemProfiler};
    ProfilerDispatcher m_Dispatcher{m_Pool, false, kMemProfiler};
    KeepingReceiver m_Receiver{m_Dispatcher};
};

TEST_F(ProfilerThreadBufferTest, DisabledBufferWritesNoSamples)
{
    ProfilerThreadBuffer buffer(m_Dispatcher, 7);
    EXPECT_TRUE(buffer.IsDisabled());
    EXPECT_TRUE(buffer.IsShared());
    buffer.WriteSample(1, kSampleBegin);
    // The false result tells the caller not to write the metadata that would have followed.
    EXPECT_FALSE(buffer.WriteSampleWithMetadata(1, kSampleBegin, 1));
    EXPECT_EQ(buffer.NextSampleId(), 0u);
    buffer.WriteGCAlloc(10);
    buffer.WriteThreadFrame(1, 1);
    EXPECT_EQ(buffer.GetCurrentBlock(), nullptr);
}

TEST_F(ProfilerThreadBufferTest, FramesAreWrappedInFrameTimeSamplesAndGCAllocationsInTheirOwn)
{
    {
        // The inner scope destroys the buffer before BufferBlocks runs, so that its last block is
        // handed over as well.
        ProfilerThreadBuffer buffer(m_Dispatcher, 7);
        buffer.SetDisabled(false);
        buffer.WriteGCAlloc(64);
        EXPECT_EQ(buffer.NextSampleId(), 1u);
        EXPECT_TRUE(buffer.WriteSampleWithMetadata(3, kSampleBegin, 2));
        buffer.WriteMetadataInt32A(-5);
        buffer.WriteMetadataString(String("txt"));
        buffer.WriteThreadFrame(500, 1);
    }
    const std::vector<test::ParsedBlock> blocks = BufferBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    RecordReader reader(blocks[0].payload);
    EXPECT_EQ(reader.U16(), kSampleBegin);
    reader.U8();
    EXPECT_EQ(reader.U32(), gGCAllocSampler.GetId());
    reader.U64();
    EXPECT_EQ(reader.U16(), kGCAlloc);
    EXPECT_EQ(reader.U32(), 64u);
    EXPECT_EQ(reader.U16(), kSampleEnd);
    // Skips the rest of the end record: 1 byte, a 4-byte sampler number and an 8-byte time. Fields
    // are packed without padding.
    reader.Bytes(13);
    EXPECT_EQ(reader.U16(), kSampleId);
    EXPECT_EQ(reader.U32(), 1u);
    EXPECT_EQ(reader.U16(), kSampleBegin);
    EXPECT_EQ(reader.U8(), 0u);
    EXPECT_EQ(reader.U32(), 3u);
    reader.U64();
    // The announced metadata count; two entries follow, each starting with a type byte.
    EXPECT_EQ(reader.U8(), 2u);
    EXPECT_EQ(reader.U8(), kMetaInt32A);
    EXPECT_EQ(static_cast<int32_t>(reader.U32()), -5);
    EXPECT_EQ(reader.U8(), kMetaString);
    EXPECT_EQ(reader.LengthAndBytes(), "txt");
    // The frame's end sample closes the first block's records.
    EXPECT_EQ(reader.U16(), kSampleEnd);
    reader.U8();
    EXPECT_EQ(reader.U32(), gFrameTimeSampler.GetId());
    reader.U64();
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(blocks[1].payloadSize, 14u);
    RecordReader next(blocks[2].payload);
    EXPECT_EQ(next.U16(), kSampleBegin);
    next.U8();
    // WriteThreadFrame ends one frame sample in the first block and begins the next in the third,
    // so the two halves of a frame sample lie in different blocks.
    EXPECT_EQ(next.U32(), gFrameTimeSampler.GetId());
}

TEST_F(ProfilerThreadBufferTest, GpuTimesAreReadTwoFramesLaterInMicrosecondsOrAsNoResult)
{
    // One query per sample: frame 1 begins (query 0), a sample (query 1), the frame closes
    // (query 2); queries of later frames answer 0.
    m_Device.answers = {kTimerQueryNotReady, 1999, kTimerQueryDisjoint};
    {
        ProfilerThreadBuffer buffer(m_Dispatcher, 7);
        buffer.SetDisabled(false);
        buffer.SetShared(false);
        buffer.BeginGpuFrame();
        buffer.BeginGpuSample(9);
        EXPECT_EQ(buffer.GetGpuSamples(0).size(), 2u);
        // Three slots are used in turn. Closing a frame moves on to the next slot, which holds the
        // oldest queries, and reads it, so slot 0 comes up again at the third close.
        buffer.EndGpuFrame(3); // closes frame 1 in slot 0, reads slot 1 (empty)
        EXPECT_EQ(m_Device.ended, 1);
        EXPECT_EQ(buffer.GetGpuFrameSlot(), 1);
        buffer.BeginGpuFrame();
        buffer.EndGpuFrame(1); // reads slot 2 (empty)
        EXPECT_TRUE(m_Device.readModes.empty());
        buffer.BeginGpuFrame();
        buffer.EndGpuFrame(1); // reads slot 0: frame 1's three queries
        EXPECT_EQ(m_Device.readModes, (std::vector<int32_t>{1, 1, 1}));
        EXPECT_TRUE(buffer.GetGpuSamples(0).empty());
        // Queries that have been read are kept for reuse and not deleted, so frame 1's three are
        // free now.
        EXPECT_EQ(buffer.GetFreeQueryCount(), 3u);
        buffer.CloseBlockIfUsed();
    }
    // Destroying the buffer must delete the free queries and also those of the later frames that
    // were never read.
    EXPECT_EQ(m_Device.deleted, static_cast<int>(m_Device.made.size()));

    RecordReader reader(test::JoinPayloads(BufferBlocks()));
    std::map<uint32_t, std::pair<uint32_t, uint8_t>> gpuTimes;
    // The Failed check ends the loop on a cut-off record, where AtEnd might never become true.
    while (!reader.AtEnd() && !reader.Failed())
    {
        const uint16_t kind = reader.U16();
        if (kind == kSampleId)
            reader.U32();
        else if (kind == kGpuSample)
        {
            const uint32_t id = reader.U32();
            const uint32_t time = reader.U32();
            gpuTimes[id] = {time, reader.U8()};
        }
        else
            FAIL() << "unexpected record kind " << kind;
    }
    ASSERT_EQ(gpuTimes.size(), 3u);
    EXPECT_EQ(gpuTimes[1].first, kProfilerNoGpuTime);
    // 1999 nanoseconds are cut to 1 microsecond, not rounded to 2. The not-ready and disjoint
    // answers are both reported as having no time.
    EXPECT_EQ(gpuTimes[2].first, 1u);
    EXPECT_EQ(gpuTimes[2].second, 9u);
    EXPECT_EQ(gpuTimes[3].first, kProfilerNoGpuTime);
}

TEST_F(ProfilerThreadBufferTest, DeviceWithoutTimerQueriesKeepsNothingToRead)
{
    m_Device.withoutQueries = true;
    ProfilerThreadBuffer buffer(m_Dispatcher, 7);
    buffer.SetDisabled(false);
    buffer.BeginGpuFrame();
    buffer.BeginGpuSample(1);
    // A null query means there is nothing to read later, so no sample is stored; ending the frame
    // and releasing the queries then make no device calls.
    EXPECT_TRUE(buffer.GetGpuSamples(0).empty());
    buffer.EndGpuFrame(3);
    EXPECT_EQ(m_Device.ended, 0);
    buffer.ReleaseGpuQueries();
    EXPECT_EQ(m_Device.deleted, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
