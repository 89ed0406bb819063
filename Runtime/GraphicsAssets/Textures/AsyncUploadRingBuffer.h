#pragma once
// AsyncUploadRingBuffer: the one buffer the streamed upload reads texels into. Blocks are taken
// contiguously at the write position and given back oldest first; when the tail is too short
// the writer wraps to the start and remembers where the data stopped (the wrap point). While
// wrapped one byte always separates the writer from the reader, except that the first block
// after a wrap may end exactly at the reader (the wrapped flag tells that full ring from an
// empty one).
//
//     AsyncUploadRingBuffer* ring = AsyncUploadRingBuffer::Create(8 << 20, kMemGfxDevice);
//     uint8_t* block = ring->Allocate(n);   // null when it does not fit now
//     ...
//     ring->Release(n);                     // the oldest block, once per block, in order
//
// Threads: Allocate and Release on one thread (the device thread); the positions and the
// wrapped flag are published with release stores, so other threads may read them (acquire).

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class AsyncUploadRingBuffer
{
public:
    // capacity: a power of two. The data is 16-byte aligned, owned, under the label; null
    // (logged) when it cannot be had.
    static AsyncUploadRingBuffer* Create(uint32_t capacity, MemoryLabel label);
    // Frees the data (when owned) and the record.
    static void Destroy(AsyncUploadRingBuffer* ring);

    uint8_t* Allocate(uint32_t size);
    // Gives back size bytes of the oldest block (clamped to what the oldest run holds).
    void Release(uint32_t size);

    uint8_t* GetData() const { return m_Data; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetReadPosition() const { return m_ReadPosition.load(std::memory_order_acquire); }
    uint32_t GetWritePosition() const { return m_WritePosition.load(std::memory_order_acquire); }
    int32_t GetWrapped() const { return m_Wrapped.load(std::memory_order_acquire); }
    uint32_t GetWrapPoint() const { return m_WrapPoint; }

    // Made by Create; public for the allocation only.
    AsyncUploadRingBuffer() = default;
    AsyncUploadRingBuffer(const AsyncUploadRingBuffer&) = delete;
    AsyncUploadRingBuffer& operator=(const AsyncUploadRingBuffer&) = delete;

private:
    uint8_t* m_Data = nullptr;
    uint8_t m_Owned = 0;
    MemoryLabel m_Label = kMemGfxDevice;
    uint32_t m_Capacity = 0;
    std::atomic<uint32_t> m_ReadPosition{0};
    std::atomic<uint32_t> m_WritePosition{0};
    std::atomic<int32_t> m_Wrapped{0};
    uint32_t m_WrapPoint = 0;
};
} // namespace morix
