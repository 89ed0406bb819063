#pragma once
// VKRingBuffer: bump allocation of transient GPU data (constant-buffer contents, dynamic
// vertex and index data) from large host-visible chunks. An allocation is one atomic add on the
// current chunk; a full chunk is retired with the frame value of the allocation that missed
// and becomes current again once the GPU is past that frame and it is the oldest retired one.
// Memory is never freed piece by piece: allocations stay valid until the GPU has passed the
// frame value given with them. A request larger than the oldest retired chunk releases every
// retired chunk and makes a bigger one (4 x the request when the current size is below twice
// it), so the ring grows with the largest request and never shrinks.
//
// On memory without the coherent bit the ring registers with the flush list and hands it the
// written bytes (rounded out to nonCoherentAtomSize, held inside the chunk) at every Flush.
// With a device copy, FlushAndCopy also records the copy of the written bytes into the chunk's
// device-local buffer on the recorder it is given.
//
// Threads: Allocate from any thread (the fast path takes no lock); replacing the chunk, Flush
// and FlushAndCopy hold the ring's mutex.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/vulkan/Memory/MappedMemoryFlushList.h"

namespace morix
{
class BufferManager;
class VKCommandBuffer;
class VulkanBuffer;

struct RingChunk
{
    uint32_t capacity = 0;
    // The bump pointer; past the capacity after a failed try (the chunk is then full).
    std::atomic<uint64_t> allocatedOffset{0};
    uint32_t copiedOffset = 0;
    uint32_t flushedOffset = 0;
    VulkanBuffer* hostBuffer = nullptr;
    // Only in rings with a device copy.
    VulkanBuffer* deviceBuffer = nullptr;
    uint8_t* mapped = nullptr;
    // What allocations bind: the device-local buffer's handle with a device copy, else the host's.
    VkBuffer boundBuffer = VK_NULL_HANDLE;
};

// All zero when the allocation failed.
struct RingAllocation
{
    void* cpuAddress = nullptr;
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    uint64_t size = 0;
};

enum class RingMemoryMode : uint32_t
{
    HostVisible = 0,
    // Host-visible and host-cached when the device has such memory.
    HostCached = 1,
};

class VKRingBuffer final : public MappedMemoryFlushList::RingBuffer
{
public:
    // alignment: a power of two. flushList: where the written bytes of non-coherent memory go.
    VKRingBuffer(BufferManager& manager, VkBufferUsageFlags usage, uint32_t firstChunkSize, bool deviceCopy, uint32_t alignment,
                 RingMemoryMode memoryMode, MappedMemoryFlushList* flushList);
    ~VKRingBuffer();
    VKRingBuffer(const VKRingBuffer&) = delete;
    VKRingBuffer& operator=(const VKRingBuffer&) = delete;

    // recorder serves the device copy of a chunk the allocation retires; it may be null in a
    // ring without one. The fast path (inline) is one atomic add on the current chunk.
    RingAllocation Allocate(uint64_t size, VKCommandBuffer* recorder, uint64_t frameValue)
    {
        RingChunk* chunk = m_Current.load(std::memory_order_acquire);
        if (chunk != nullptr && size <= kMaximumRequest)
        {
            const uint64_t aligned = (size + m_AlignmentMask) & ~m_AlignmentMask;
            const uint64_t offset = chunk->allocatedOffset.fetch_add(aligned, std::memory_order_relaxed);
            if (offset + aligned <= chunk->capacity)
                return {chunk->mapped + offset, chunk->boundBuffer, offset, size};
        }
        return AllocateSlow(size, recorder, frameValue);
    }
    RingAllocation AllocateWithoutRecorder(uint64_t size, uint64_t frameValue) { return Allocate(size, nullptr, frameValue); }
    // Hands the current chunk's written, unflushed bytes to the flush list (non-coherent only).
    void Flush() override;
    // Flush, plus the device copy on the recorder when the ring has one.
    void FlushAndCopy(VKCommandBuffer* recorder);

    bool NeedsFlush() const { return m_NeedsFlush; }
    uint32_t GetAlignment() const { return m_Alignment; }
    // For tests and statistics; the current chunk changes under other threads' allocations.
    const RingChunk* GetCurrentChunk() const { return m_Current.load(std::memory_order_acquire); }
    size_t GetRetiredCount() const { return m_Retired.size() - m_RetiredHead; }

private:
    // Chunk capacities are 32-bit: 4 x a larger request would not fit one.
    static constexpr uint64_t kMaximumRequest = UINT32_MAX / 4;

    RingAllocation AllocateSlow(uint64_t size, VKCommandBuffer* recorder, uint64_t frameValue);
    RingChunk* NewChunk(uint32_t capacity);
    // Null when the chunk's buffers could not be made.
    RingChunk* CreateChunk(uint32_t capacity);
    void ReleaseChunk(RingChunk* chunk);
    void ReleaseRetired();
    bool TryAllocate(RingChunk& chunk, uint64_t alignedSize, uint64_t size, RingAllocation& result);
    void FlushChunk(RingChunk& chunk);
    void FlushAndCopyChunk(RingChunk& chunk, VKCommandBuffer* recorder);

    std::atomic<RingChunk*> m_Current{nullptr};
    // Oldest first: m_Retired[m_RetiredHead...].
    dynamic_array<RingChunk*> m_Retired{kMemGfxDevice};
    size_t m_RetiredHead = 0;
    RingMemoryMode m_MemoryMode;
    bool m_DeviceCopy;
    BufferManager& m_Manager;
    VkBufferUsageFlags m_Usage;
    Mutex m_Mutex;
    uint32_t m_Alignment;
    uint64_t m_AlignmentMask;
    bool m_NeedsFlush = false;
    MappedMemoryFlushList* m_FlushList;
};
} // namespace morix
