/*
 * Hands out contiguous blocks of one allocation and takes them back in the same order, by moving a
 * write and a read position. Allocate places a block in the tail or, if it is too short, at the
 * start, noting the wrap point; Release follows to the start once the read position has reached
 * that point. Both depend on the wrapped flag, because equal positions mean empty without it and
 * full with it.
 */
#include "Runtime/GraphicsAssets/Textures/AsyncUploadRingBuffer.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constexpr size_t kRingAlignment = 16;
} // namespace

AsyncUploadRingBuffer* AsyncUploadRingBuffer::Create(uint32_t capacity, MemoryLabel label)
{
    AsyncUploadRingBuffer* ring = MORIX_NEW(AsyncUploadRingBuffer, label);
    if (ring == nullptr)
        return nullptr;
    ring->m_Data = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(label, capacity, kRingAlignment));
    if (ring->m_Data == nullptr)
    {
        MORIX_LOG_ERROR("AsyncUploadManager: could not allocate an upload buffer of %u bytes", capacity);
        MORIX_DELETE(ring, label);
        return nullptr;
    }
    ring->m_Owned = 1;
    ring->m_Label = label;
    ring->m_Capacity = capacity;
    return ring;
}

void AsyncUploadRingBuffer::Destroy(AsyncUploadRingBuffer* ring)
{
    if (ring == nullptr)
        return;
    // Copied first, since the record that holds the label is deleted with it.
    const MemoryLabel label = ring->m_Label;
    if (ring->m_Owned != 0)
        MORIX_FREE(label, ring->m_Data);
    MORIX_DELETE(ring, label);
}

uint8_t* AsyncUploadRingBuffer::Allocate(uint32_t size)
{
    const uint32_t read = m_ReadPosition.load(std::memory_order_acquire);
    uint32_t write = m_WritePosition.load(std::memory_order_relaxed);
    uint32_t start = 0;
    if (m_Wrapped.load(std::memory_order_relaxed) != 0)
    {
        // The writer is behind the reader: the gap less the separating byte.
        const uint32_t available = write < read ? read - 1 - write : 0;
        if (size > available)
            return nullptr;
        start = write;
    }
    else
    {
        const uint32_t tail = m_Capacity - write;
        // Equal positions without a wrap mean an empty ring, so the whole front is free. With
        // capacity 1024, read 600 and write 900, a block of 200 exceeds the tail of 124 but fits
        // the front, so it starts at 0 with the wrap point at 900.
        const uint32_t front = write == read ? m_Capacity : read;
        if (size <= tail)
            start = write;
        else if (size <= front)
        {
            start = 0;
            if (write != 0)
            {
                m_WrapPoint = write;
                m_WritePosition.store(0, std::memory_order_release);
                m_Wrapped.fetch_add(1, std::memory_order_acq_rel);
            }
        }
        else
            return nullptr;
    }
    m_WritePosition.store(start + size, std::memory_order_release);
    return m_Data + start;
}

void AsyncUploadRingBuffer::Release(uint32_t size)
{
    uint32_t read = m_ReadPosition.load(std::memory_order_relaxed);
    const uint32_t write = m_WritePosition.load(std::memory_order_acquire);
    if (m_Wrapped.load(std::memory_order_relaxed) != 0)
    {
        // Continuing that example, once read reaches 900 nothing remains before the wrap point;
        // the next release moves read to 0 and then past the 200 bytes at the start.
        const uint32_t remaining = read < m_WrapPoint ? m_WrapPoint - read : 0;
        if (remaining == 0 && write != 0)
        {
            // The reader follows the writer to the start.
            read = 0;
            m_ReadPosition.store(0, std::memory_order_release);
            m_Wrapped.fetch_sub(1, std::memory_order_acq_rel);
            size = std::min(size, write);
        }
        else
            size = std::min(size, remaining);
    }
    else
        size = std::min(size, write > read ? write - read : 0u);
    m_ReadPosition.store(read + size, std::memory_order_release);
}
} // namespace morix
