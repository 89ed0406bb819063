/*
 * Collects a response body in one contiguous block that grows as data arrives.
 * OnReceiveContentLength may reserve room ahead, OnReceiveData appends and enlarges through
 * Reserve, and OnCompleteContent marks the body as done. Reserve can replace the storage, so both
 * feeding methods call it with m_DataLock held.
 */
#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
DownloadHandlerBuffer* DownloadHandlerBuffer::CreateForEngine()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(DownloadHandlerBuffer), 16);
    return memory != nullptr ? new (memory) DownloadHandlerBuffer : nullptr;
}

DownloadHandlerBuffer* DownloadHandlerBuffer::CreateWithCapacity(size_t size)
{
    DownloadHandlerBuffer* handler = CreateForEngine();
    // Reserve runs without the lock here because no one else has the new handler yet.
    if (handler != nullptr && size != 0 && !handler->Reserve(size))
    {
        MORIX_LOG_ERROR("A download buffer of %zu bytes could not be reserved", size);
        handler->Release();
        return nullptr;
    }
    return handler;
}

DownloadHandlerBuffer::~DownloadHandlerBuffer() { MORIX_FREE(kMemWebRequest, m_Data); }

bool DownloadHandlerBuffer::Reserve(size_t capacity)
{
    if (capacity <= GetDataCapacity())
        return true;
    // Allocated afresh rather than reallocated: a failure must leave the bytes held so far.
    uint8_t* grown = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemWebRequest, capacity, 16));
    if (grown == nullptr)
        return false;
    // Only the bytes in use are copied, not the whole old capacity. The old block is freed after
    // the copy, so pointers from an earlier GetData become invalid here.
    const size_t size = GetDataSize();
    if (size != 0)
        std::memcpy(grown, m_Data, size);
    MORIX_FREE(kMemWebRequest, m_Data);
    m_Data = grown;
    m_Capacity.store(capacity, std::memory_order_relaxed);
    return true;
}

size_t DownloadHandlerBuffer::OnReceiveData(const void* bytes, size_t count)
{
    if (count == 0)
        return 0;
    if (bytes == nullptr)
        return 0;
    MutexLock lock(m_DataLock);
    const size_t size = GetDataSize();
    // Written as a subtraction because size + count could wrap round to a small number and pass
    // the capacity check.
    if (count > SIZE_MAX - size)
        return 0;
    const size_t needed = size + count;
    const size_t capacity = GetDataCapacity();
    if (needed > capacity)
    {
        // With capacity 100 and 90 bytes held, a 20-byte block needs 110 and 200 is reserved; a
        // 300-byte block needs 390 and gets exactly that. If the doubled size is refused, the bare
        // need is tried before the block is turned down.
        const size_t doubled = capacity > SIZE_MAX / 2 ? SIZE_MAX : capacity * 2;
        if (!Reserve(doubled > needed ? doubled : needed) && !Reserve(needed))
            return 0;
    }
    std::memcpy(m_Data + size, bytes, count);
    m_Size.store(needed, std::memory_order_relaxed);
    AddReceivedBytes(count);
    return count;
}

void DownloadHandlerBuffer::OnReceiveContentLength(uint64_t length)
{
    m_AnnouncedLength.store(length, std::memory_order_relaxed);
    // An announced 100 MiB reserves 64 MiB, while m_AnnouncedLength keeps the full figure.
    const uint64_t reserved = length < kMaxReservation ? length : kMaxReservation;
    // A refusal here is no failure: the blocks grow the storage as they come.
    MutexLock lock(m_DataLock);
    Reserve(static_cast<size_t>(reserved));
}

void DownloadHandlerBuffer::OnCompleteContent() { m_Done.store(true, std::memory_order_release); }

float DownloadHandlerBuffer::GetProgress()
{
    const uint64_t announced = GetAnnouncedLength();
    const uint64_t capacity = GetDataCapacity();
    // With 100 MiB announced, 64 MiB reserved and 25 MiB held, this gives 0.25. Without an
    // announced length, 90 bytes in a capacity of 200 give 0.45.
    return ComputeDownloadProgress(IsDone(), GetDataSize(), announced > capacity ? announced : capacity);
}
} // namespace morix
