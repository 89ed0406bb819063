#pragma once
// A receiver writes the profile stream to its destination: the 36-byte stream header first,
// then blocks of its own stream (thread and marker descriptions, state records) and the
// threads' blocks as they arrive. A write that fails keeps the block queued, with a reference,
// and every later delivery and flush tries the queue again first, in arrival order; a header
// that could not be written is tried again the same way.
//
// The stream header, little-endian: "PD3M", 1, 0, 0 (uint16), version 0x20170327, the time
// unit's numerator 1000 and denominator 1 (uint64 each), the main thread's id (uint64; 0
// without a core).
//
// A receiver is made disabled and switched on and off with the profiler (or, for the file
// receiver, by SetOutputFileEnabled). A derived receiver calls FinishStream first in its
// destructor, while its Write still works. Threads: the dispatcher's worker delivers and flushes;
// the main thread switches and removes. The pending markers (sampler-created callbacks, any
// thread) have their own spin lock.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Diagnostics/Profiler/ProfilerBlockWriter.h"

namespace morix
{
class ProfilerCore;
class ProfilerDispatcher;
class ProfilerSampler;
class ProfilerSamplerRegistry;

constexpr uint32_t kProfilerStreamHeaderSize = 36;
constexpr uint32_t kProfilerStreamMagic = 0x4D334450u; // "PD3M" in file order
constexpr uint32_t kProfilerStreamVersion = 0x20170327u;

// The header's 36 bytes for a main thread id.
void FormatProfilerStreamHeader(uint64_t mainThreadId, uint8_t out[kProfilerStreamHeaderSize]);

class ProfilerReceiver : public ProfilerBlockWriter
{
public:
    // The registry may be null (no marker descriptions then); so may the core.
    ProfilerReceiver(ProfilerCore* core, ProfilerSamplerRegistry* registry, ProfilerDispatcher& dispatcher);
    // Unregisters the marker callback, writes out the own open block and drops the queue.
    ~ProfilerReceiver() override;

    // True when every byte was written.
    virtual bool Write(const void* bytes, uint32_t size) = 0;

    ProfilerBlock* AcquireBlock(uint32_t minimumSize) override;
    // The receiver's own stream: written out now, or queued behind earlier blocks.
    void ReleaseBlock(ProfilerBlock* block) override;

    // True when the block was written at once; false when it was queued or the receiver is off.
    bool Deliver(ProfilerBlock* block);
    bool FlushQueued();
    void DropQueued();
    void SetEnabled(bool enabled, uint32_t frameIndex);
    bool WriteStreamHeader();
    void WriteThreadInfos();
    void WriteMarkerInfos();

    size_t GetQueuedCount() const { return m_Queued.size(); }
    bool IsHeaderWritten() const { return m_HeaderWritten; }

protected:
    // Part of a derived receiver's destruction: the own open block and the queue go before
    // its destination closes.
    void FinishStream();

private:
    static void OnSamplerCreated(void* userData, ProfilerSampler* sampler);
    void WriteDescriptions();

    bool m_HeaderWritten = false;
    bool m_ThreadsWritten = false;
    bool m_MarkersWritten = false;
    bool m_MarkerCallbackRegistered = false;
    dynamic_array<ProfilerSampler*> m_PendingMarkers;
    std::atomic<uint32_t> m_PendingLock{0};
    dynamic_array<ProfilerBlock*> m_Queued;
    ProfilerCore* m_Core;
    ProfilerSamplerRegistry* m_Registry;
    ProfilerDispatcher& m_Dispatcher;
    bool m_Finished = false;
};

} // namespace morix
