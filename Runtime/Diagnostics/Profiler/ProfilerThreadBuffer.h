#pragma once
// One thread's stream of profiler records: a block writer whose blocks come from the
// dispatcher's pool and go to the dispatcher when closed. Made by the profiler core for a
// thread (ProfilerCore.h), disabled and shared until the thread registers.
//
// The sample writers do nothing while the buffer is disabled. The metadata writers do not
// check: a caller writes them right after WriteSampleWithMetadata answered true, as many as it
// announced, on the same thread.
//
// GPU samples: BeginGpuSample issues a timer query of the calling thread's device and keeps it
// with its sample id in the list of the current GPU frame slot (of three); EndGpuFrame reads
// the queries issued two frames before and writes their GPU times. Only the main thread's
// buffer is ever collected.
//
// Threads: the owning thread; the main thread also writes frame boundaries into, and closes
// the blocks of, shared buffers (under the spin lock). The GPU lists belong to the owner.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Diagnostics/Profiler/ProfilerBlockWriter.h"
#include "Runtime/Diagnostics/Profiler/ProfilerSampler.h"

namespace morix
{
class GfxTimerQuery;
class ProfilerDispatcher;

class ProfilerThreadBuffer : public ProfilerBlockWriter
{
public:
    static constexpr int kGpuFrameSlotCount = 3;

    struct GpuSample
    {
        GfxTimerQuery* query;
        uint32_t sampleId;
        uint32_t tag;
    };

    ProfilerThreadBuffer(ProfilerDispatcher& dispatcher, uint64_t threadId);
    // Releases the GPU queries and hands the open block, when it holds records, to the
    // dispatcher.
    ~ProfilerThreadBuffer() override;

    ProfilerBlock* AcquireBlock(uint32_t minimumSize) override;
    void ReleaseBlock(ProfilerBlock* block) override;

    void WriteSample(uint32_t markerId, ProfilerRecordKind kind);
    void WriteSampleFlagged(uint32_t markerId, ProfilerRecordKind kind);
    void WriteSampleWithValue(uint32_t markerId, ProfilerRecordKind kind, uint32_t value);
    bool WriteSampleWithMetadata(uint32_t markerId, ProfilerRecordKind kind, uint8_t count);

    void WriteMetadataInt32A(int32_t value) { WriteMetadataInt32(kMetaInt32A, value); }
    void WriteMetadataInt32B(int32_t value) { WriteMetadataInt32(kMetaInt32B, value); }
    void WriteMetadataInt64A(int64_t value) { WriteMetadataInt64(kMetaInt64A, value); }
    void WriteMetadataInt64B(int64_t value) { WriteMetadataInt64(kMetaInt64B, value); }
    void WriteMetadataString(const String& value);
    // count UTF-16 code units.
    void WriteMetadataString16(const uint16_t* characters, uint32_t count);
    void WriteMetadataBlob(const void* bytes, uint32_t length);

    // "GC.Alloc" begin, the allocation's size, "GC.Alloc" end: three writes.
    void WriteGCAlloc(uint32_t size);
    // The next sample id, written as a record; 0 while disabled.
    uint32_t NextSampleId();
    void WriteValueList(uint32_t value, const uint64_t* values, uint8_t count);
    void WriteWordArray(const uint32_t* words, uint32_t count);
    void WriteFourArrays(const void* first, uint32_t firstCount, const void* second, uint32_t secondCount, const void* third,
                         uint32_t thirdCount, const void* bytes, uint32_t byteCount);
    void WriteTwoArrays(const void* first, uint32_t firstCount, const void* bytes, uint32_t byteCount);
    void WriteThreeArrays(const void* first, uint32_t firstCount, const void* bytes, uint32_t byteCount, const void* third,
                          uint32_t thirdCount);
    // Ends the thread's "FrameTime" sample, writes the frame boundary and begins the next one.
    void WriteThreadFrame(uint64_t time, uint32_t frameIndex);

    void BeginGpuSample(uint32_t tag);
    void BeginGpuFrame();
    void EndGpuFrame(int32_t readMode);
    void ReleaseGpuQueries();

    const dynamic_array<GpuSample>& GetGpuSamples(int slot) const { return m_GpuSamples[slot]; }
    int GetGpuFrameSlot() const { return m_GpuFrameSlot; }
    size_t GetFreeQueryCount() const { return m_FreeQueries.size(); }
    ProfilerDispatcher& GetDispatcher() const { return m_Dispatcher; }

private:
    uint32_t m_SampleIdCounter = 0;
    dynamic_array<GpuSample> m_GpuSamples[kGpuFrameSlotCount];
    int m_GpuFrameSlot = 0;
    dynamic_array<GfxTimerQuery*> m_FreeQueries;
    ProfilerDispatcher& m_Dispatcher;
};
} // namespace morix
