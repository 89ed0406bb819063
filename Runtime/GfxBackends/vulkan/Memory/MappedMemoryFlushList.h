#pragma once
// The ranges of mapped, non-coherent memory the CPU wrote since the last submit, flushed to the
// GPU in one vkFlushMappedMemoryRanges before the submit. The main device owns one; the ring
// buffers whose memory lacks the coherent bit register with it when they are made, add the
// ranges they wrote, and are asked for them before a threaded flush.
//
// Not threaded, pending ranges go with the flush that sends them. Threaded (native graphics
// jobs: workers add ranges while the render thread flushes), the pending list is guarded by a
// light lock (an atomic counter, and a semaphore only under contention) and stays until Reset,
// so every flush of a frame sends the frame's earlier ranges again; Vulkan is called outside
// the lock on a copy.
//
// Threads: AddRange from any thread when threaded; Flush on the submitting thread; Reset and
// RegisterRingBuffer on the render thread while no worker adds ranges (frame start, device
// construction).

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Semaphore.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class MappedMemoryFlushList
{
public:
    // What a registered ring buffer offers the list: Flush adds (AddRange) the bytes written
    // since its last report. The ring buffers of transient data implement it.
    class RingBuffer
    {
    public:
        virtual void Flush() = 0;

    protected:
        ~RingBuffer() = default;
    };

    MappedMemoryFlushList(bool threaded, VkDevice device);
    MappedMemoryFlushList(const MappedMemoryFlushList&) = delete;
    MappedMemoryFlushList& operator=(const MappedMemoryFlushList&) = delete;

    // Null is ignored; a registered ring stays for the list's life.
    void RegisterRingBuffer(RingBuffer* ringBuffer);
    // Dropped while no ring buffer is registered (then all memory written is coherent).
    void AddRange(const VkMappedMemoryRange& range);
    void Flush();
    // Empties the pending list, keeping its storage; at the start of a frame.
    void Reset();

    bool IsThreaded() const { return m_Threaded; }
    size_t GetPendingCountForTesting() const { return m_Pending.size(); }

private:
    void LockPending();
    void UnlockPending();

    bool m_Threaded;
    VkDevice m_Device;
    std::atomic<int32_t> m_LockCounter{0};
    Semaphore m_LockSemaphore;
    dynamic_array<VkMappedMemoryRange> m_Pending{kMemGfxDevice};
    dynamic_array<VkMappedMemoryRange> m_FlushCopy{kMemGfxDevice};
    dynamic_array<RingBuffer*> m_RingBuffers{kMemGfxDevice};
};
} // namespace morix
