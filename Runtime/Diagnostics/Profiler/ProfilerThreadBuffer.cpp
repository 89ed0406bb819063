/*
 * Stamps CPU samples with the wall clock and hands them to the base block writer, which fills
 * blocks taken from the dispatcher. The sample and array writers test the disabled flag first; the
 * metadata and GPU paths write without that test. GPU timing runs its own cycle beside the stream:
 * a query moves from the free list into the current slot's list, is read at the end of a later
 * frame and returns to the free list. NextSampleId and BeginGpuSample draw their ids from one
 * counter.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerThreadBuffer.h"

#include "Foundation/Time/Clocks.h"
#include "Runtime/Diagnostics/Profiler/ProfilerDispatcher.h"
#include "Runtime/Diagnostics/Profiler/ProfilerMarkers.h"
#include "Runtime/Diagnostics/Profiler/ProfilerServices.h"

namespace morix
{
ProfilerThreadBuffer::ProfilerThreadBuffer(ProfilerDispatcher& dispatcher, uint64_t threadId)
    : m_GpuSamples{dynamic_array<GpuSample>(kMemProfiler), dynamic_array<GpuSample>(kMemProfiler), dynamic_array<GpuSample>(kMemProfiler)}
    , m_FreeQueries(kMemProfiler)
    , m_Dispatcher(dispatcher)
{
    SetDisabled(true);
    SetShared(true);
    SetThreadId(threadId);
}

ProfilerThreadBuffer::~ProfilerThreadBuffer()
{
    ReleaseGpuQueries();
    // Has to happen in this destructor: once it has finished, virtual calls no longer reach this
    // class's ReleaseBlock, and the open block could not go to the dispatcher.
    CloseBlockIfUsedLocked();
}

ProfilerBlock* ProfilerThreadBuffer::AcquireBlock(uint32_t minimumSize) { return m_Dispatcher.AcquireBlock(minimumSize); }

void ProfilerThreadBuffer::ReleaseBlock(ProfilerBlock* block) { m_Dispatcher.Enqueue(block); }

void ProfilerThreadBuffer::WriteSample(uint32_t markerId, ProfilerRecordKind kind)
{
    if (!IsDisabled())
        WriteSampleRecord(kind, markerId, GetWallClockTicks());
}

void ProfilerThreadBuffer::WriteSampleFlagged(uint32_t markerId, ProfilerRecordKind kind)
{
    if (!IsDisabled())
        WriteSampleFlaggedRecord(kind, markerId, GetWallClockTicks());
}

void ProfilerThreadBuffer::WriteSampleWithValue(uint32_t markerId, ProfilerRecordKind kind, uint32_t value)
{
    if (!IsDisabled())
        WriteSampleWithValueRecord(kind, markerId, GetWallClockTicks(), value);
}

bool ProfilerThreadBuffer::WriteSampleWithMetadata(uint32_t markerId, ProfilerRecordKind kind, uint8_t count)
{
    // Metadata values start with a one-byte type where records start with a two-byte kind, so
    // values written without this announcement would put a reader out of step.
    if (IsDisabled())
        return false;
    return WriteSampleWithMetadataRecord(kind, markerId, GetWallClockTicks(), count);
}

void ProfilerThreadBuffer::WriteMetadataString(const String& value)
{
    WriteMetadataBytes(kMetaString, value.c_str(), static_cast<uint32_t>(value.length()));
}

void ProfilerThreadBuffer::WriteMetadataString16(const uint16_t* characters, uint32_t count)
{
    // The length field counts bytes: three code units give 6.
    WriteMetadataBytes(kMetaString16, characters, count * 2);
}

void ProfilerThreadBuffer::WriteMetadataBlob(const void* bytes, uint32_t length) { WriteMetadataBytes(kMetaBlob, bytes, length); }

void ProfilerThreadBuffer::WriteGCAlloc(uint32_t size)
{
    if (IsDisabled())
        return;
    // One test of the flag covers all three records. Going through WriteSample would test it each
    // time, and a change in between could leave a begin without its end.
    const uint32_t marker = gGCAllocSampler.GetId();
    WriteSampleRecord(kSampleBegin, marker, GetWallClockTicks());
    WriteGCAllocRecord(size);
    WriteSampleRecord(kSampleEnd, marker, GetWallClockTicks());
}

uint32_t ProfilerThreadBuffer::NextSampleId()
{
    if (IsDisabled())
        return 0;
    // Counting before use makes the first id 1, which leaves 0 to mean disabled.
    const uint32_t id = ++m_SampleIdCounter;
    WriteSampleIdRecord(id);
    return id;
}

void ProfilerThreadBuffer::WriteValueList(uint32_t value, const uint64_t* values, uint8_t count)
{
    // The base class is named because this method hides the one of the same name there;
    // unqualified, it would call itself without end. The same goes for the array writers below.
    if (!IsDisabled())
        ProfilerBlockWriter::WriteValueList(value, values, count);
}

void ProfilerThreadBuffer::WriteWordArray(const uint32_t* words, uint32_t count)
{
    if (!IsDisabled())
        ProfilerBlockWriter::WriteWordArray(words, count);
}

void ProfilerThreadBuffer::WriteFourArrays(const void* first, uint32_t firstCount, const void* second, uint32_t secondCount,
                                           const void* third, uint32_t thirdCount, const void* bytes, uint32_t byteCount)
{
    if (!IsDisabled())
        ProfilerBlockWriter::WriteFourArrays(first, firstCount, second, secondCount, third, thirdCount, bytes, byteCount);
}

void ProfilerThreadBuffer::WriteTwoArrays(const void* first, uint32_t firstCount, const void* bytes, uint32_t byteCount)
{
    if (!IsDisabled())
        ProfilerBlockWriter::WriteTwoArrays(first, firstCount, bytes, byteCount);
}

void ProfilerThreadBuffer::WriteThreeArrays(const void* first, uint32_t firstCount, const void* bytes, uint32_t byteCount,
                                            const void* third, uint32_t thirdCount)
{
    if (!IsDisabled())
        ProfilerBlockWriter::WriteThreeArrays(first, firstCount, bytes, byteCount, third, thirdCount);
}

void ProfilerThreadBuffer::WriteThreadFrame(uint64_t time, uint32_t frameIndex)
{
    if (IsDisabled())
        return;
    const uint32_t marker = gFrameTimeSampler.GetId();
    WriteSampleRecord(kSampleEnd, marker, GetWallClockTicks());
    WriteFrameBoundary(time, frameIndex);
    WriteSampleRecord(kSampleBegin, marker, GetWallClockTicks());
}

void ProfilerThreadBuffer::BeginGpuSample(uint32_t tag)
{
    // The id is counted and written before a query is known to exist, so a device without timer
    // queries still leaves id records in the stream.
    const uint32_t id = ++m_SampleIdCounter;
    WriteSampleIdRecord(id);
    GfxTimerQuery* query = nullptr;
    if (!m_FreeQueries.empty())
    {
        query = m_FreeQueries.back();
        m_FreeQueries.pop_back();
    }
    else
        query = ProfilerCreateTimerQuery();
    // A device without timer queries answers null: nothing is issued, kept or read then.
    if (query == nullptr)
        return;
    m_GpuSamples[m_GpuFrameSlot].push_back(GpuSample{query, id, tag});
    ProfilerIssueTimerQuery(query);
}

void ProfilerThreadBuffer::BeginGpuFrame()
{
    ProfilerBeginTimerQueries();
    BeginGpuSample(0);
}

void ProfilerThreadBuffer::EndGpuFrame(int32_t readMode)
{
    if (!m_GpuSamples[m_GpuFrameSlot].empty())
    {
        // Each result is the time since the previous query, so this closing stamp is what measures
        // the work after the last sample.
        BeginGpuSample(0);
        ProfilerEndTimerQueries();
    }
    // With three slots, queries issued in slot 0 during frame 0 wait while the ends of frames 0
    // and 1 read slots 1 and 2; the end of frame 2 computes (2 + 1) % 3 = 0 and reads them.
    const int next = (m_GpuFrameSlot + 1) % kGpuFrameSlotCount;
    for (const GpuSample& sample : m_GpuSamples[next])
    {
        if (sample.query == nullptr)
            continue;
        const uint64_t elapsed = ProfilerReadTimerQuery(sample.query, readMode);
        // Whole microseconds, rounded down: 2,500,999 ns becomes 2500. The two special answers are
        // sorted out first, as dividing them would give a plausible time.
        const uint32_t gpuTime =
            elapsed == kTimerQueryNotReady || elapsed == kTimerQueryDisjoint ? kProfilerNoGpuTime : static_cast<uint32_t>(elapsed / 1000u);
        WriteGpuSampleRecord(sample.sampleId, gpuTime, static_cast<uint8_t>(sample.tag));
        m_FreeQueries.push_back(sample.query);
    }
    // The list just read is the one BeginGpuSample fills next. Its queries are in the free list by
    // now, so keeping them here too would get them read and deleted twice.
    m_GpuFrameSlot = next;
    m_GpuSamples[next].clear();
}

void ProfilerThreadBuffer::ReleaseGpuQueries()
{
    // A query is either in a slot's list or in the free list, so the two loops delete it once.
    // Results not read yet are dropped.
    for (dynamic_array<GpuSample>& samples : m_GpuSamples)
    {
        for (const GpuSample& sample : samples)
            ProfilerDeleteTimerQuery(sample.query);
        samples.clear();
    }
    for (GfxTimerQuery* query : m_FreeQueries)
        ProfilerDeleteTimerQuery(query);
    m_FreeQueries.clear();
}
} // namespace morix
