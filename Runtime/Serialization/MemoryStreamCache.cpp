/*
 * Gives the block readers and writers a view of one contiguous byte array. The writer enlarges the
 * array whenever a locked block reaches past its end, so it is rounded up to whole blocks until
 * CompleteWriting cuts it to size.
 */
#include "Runtime/Serialization/MemoryStreamCache.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"

namespace morix
{
bool MemoryStreamCacheWriter::CompleteWriting(size_t size)
{
    m_Data.resize(size);
    m_Data.shrink_to_fit();
    return m_Data.size() == size;
}

void MemoryStreamCacheWriter::LockCacheBlock(int32_t block, uint8_t** begin, uint8_t** end)
{
    const size_t needed = static_cast<size_t>(block + 1) * kMemoryStreamBlockSize;
    if (needed > m_Data.size())
    {
        // Capacity at least doubles, so long writes seldom reallocate: blocks 0, 1 and 2 reserve
        // 256, 512 and 1024 bytes, and block 3 then fits. Growth can move the storage, so an
        // earlier range must not be kept across it.
        if (needed > m_Data.capacity())
            m_Data.reserve(std::max(needed, m_Data.capacity() * 2));
        m_Data.resize(needed);
    }
    // Counted before the failure test, so an unlock balances a lock that gave an empty range too.
    ++m_LockedBlocks;
    if (m_Data.size() < needed)
    {
        // The storage could not grow (reported by the memory system): nothing is writable.
        *begin = *end = nullptr;
        return;
    }
    *begin = m_Data.data() + static_cast<size_t>(block) * kMemoryStreamBlockSize;
    *end = *begin + kMemoryStreamBlockSize;
}

void MemoryStreamCacheWriter::UnlockCacheBlock(int32_t) { --m_LockedBlocks; }

String MemoryStreamCacheWriter::GetPathName() const { return String("MemoryStream"); }

void MemoryStreamCacheReader::DirectRead(void* destination, uint64_t position, size_t size)
{
    // Testing position first keeps the subtraction from wrapping below zero.
    if (position > m_Data.size() || size > m_Data.size() - position)
    {
        MORIX_LOG_ERROR("Direct read of %zu bytes at %llu lies outside the %zu bytes of the memory stream", size,
                        static_cast<unsigned long long>(position), m_Data.size());
        std::memset(destination, 0, size);
        return;
    }
    if (size != 0)
        std::memcpy(destination, m_Data.data() + position, size);
}

void MemoryStreamCacheReader::LockCacheBlock(int32_t block, const uint8_t** begin, const uint8_t** end)
{
    ++m_LockedBlocks;
    const uint64_t start = static_cast<uint64_t>(block) * kMemoryStreamBlockSize;
    // With 300 bytes, block 1 spans the 44 bytes from 256 on and block 2 is empty.
    if (block < 0 || start >= m_Data.size())
    {
        *begin = *end = nullptr;
        return;
    }
    *begin = m_Data.data() + start;
    *end = *begin + std::min<uint64_t>(kMemoryStreamBlockSize, m_Data.size() - start);
}

void MemoryStreamCacheReader::UnlockCacheBlock(int32_t) { --m_LockedBlocks; }

String MemoryStreamCacheReader::GetPathName() const { return String("MemoryStream"); }
} // namespace morix
