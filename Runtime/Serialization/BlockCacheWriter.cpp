/*
 * Writes bytes into a cache through one locked block at a time. InitWrite binds the cache and
 * locks block 0, Write and SetPosition change blocks through MoveToBlock, and CompleteWriting
 * unlocks and unbinds. The position is not stored but derived from the block index and the
 * pointer's offset in the block, so those must change together.
 */
#include "Runtime/Serialization/BlockCacheWriter.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/CacheReaderBase.h"

namespace morix
{
BlockCacheWriter::~BlockCacheWriter()
{
    if (m_Cache != nullptr && m_BlockIndex >= 0)
        m_Cache->UnlockCacheBlock(m_BlockIndex);
}

void BlockCacheWriter::MoveToBlock(int32_t block)
{
    if (m_BlockIndex >= 0)
        m_Cache->UnlockCacheBlock(m_BlockIndex);
    m_BlockIndex = block;
    m_BlockBegin = m_BlockEnd = nullptr;
    m_Cache->LockCacheBlock(block, &m_BlockBegin, &m_BlockEnd);
    // A block without usable memory becomes empty, so CopyIntoBlock finds no overlap and copies
    // nothing.
    if (m_BlockBegin == nullptr || m_BlockEnd < m_BlockBegin)
        m_BlockEnd = m_BlockBegin;
}

void BlockCacheWriter::InitWrite(CacheWriterBase& cache)
{
    if (m_Cache != nullptr && m_BlockIndex >= 0)
        m_Cache->UnlockCacheBlock(m_BlockIndex);
    m_BlockIndex = -1;
    m_Cache = &cache;
    m_BlockSize = cache.GetCacheBlockSize();
    // Write and SetPosition divide by the block size, so a zero leaves the writer unbound.
    if (m_BlockSize == 0)
    {
        MORIX_LOG_ERROR("The cache of '%s' has a block size of 0", cache.GetPathName().c_str());
        m_Cache = nullptr;
        m_Current = m_BlockBegin = m_BlockEnd = nullptr;
        return;
    }
    MoveToBlock(0);
    m_Current = m_BlockBegin;
}

bool BlockCacheWriter::CompleteWriting()
{
    if (m_Cache == nullptr)
        return false;
    // Taken before the pointers and index it is computed from are cleared. It is the current
    // position, not the furthest one reached: after patching earlier bytes, return to the end
    // before completing.
    const uint64_t position = GetPosition();
    if (m_BlockIndex >= 0)
        m_Cache->UnlockCacheBlock(m_BlockIndex);
    m_BlockIndex = -1;
    m_Current = m_BlockBegin = m_BlockEnd = nullptr;
    CacheWriterBase* cache = m_Cache;
    m_Cache = nullptr;
    return cache->CompleteWriting(static_cast<size_t>(position));
}

// Copies just the overlap of the data and the held block, so Write can pass the same arguments
// before and after a block change.
void BlockCacheWriter::CopyIntoBlock(uint64_t position, const uint8_t* data, size_t size)
{
    const uint64_t blockStart = static_cast<uint64_t>(m_BlockIndex) * m_BlockSize;
    const uint64_t blockStop = blockStart + static_cast<uint64_t>(m_BlockEnd - m_BlockBegin);
    const uint64_t low = std::max(position, blockStart);
    const uint64_t high = std::min<uint64_t>(position + size, blockStop);
    if (low < high)
        std::memcpy(m_BlockBegin + (low - blockStart), data + (low - position), high - low);
}

void BlockCacheWriter::Write(const void* data, size_t size)
{
    if (m_Cache == nullptr || size == 0)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint64_t position = GetPosition();
    CopyIntoBlock(position, bytes, size);
    // With full 256-byte blocks, 10 bytes at position 250 stop at 260: 6 go into block 0, 4 to the
    // start of block 1, and the writer ends at offset 4.
    const uint64_t stop = position + size;
    const int32_t block = static_cast<int32_t>(stop / m_BlockSize);
    if (block != m_BlockIndex)
    {
        MoveToBlock(block);
        CopyIntoBlock(position, bytes, size);
    }
    m_Current = m_BlockBegin + (stop - static_cast<uint64_t>(m_BlockIndex) * m_BlockSize);
}

void BlockCacheWriter::WriteLarge(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (size == 0)
        return;
    if (m_Current + size < m_BlockEnd)
    {
        std::memcpy(m_Current, bytes, size);
        m_Current += size;
        return;
    }
    while (size > 0)
    {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(size, m_BlockSize));
        Write(bytes, piece);
        bytes += piece;
        size -= piece;
    }
}

void BlockCacheWriter::Align()
{
    const uint32_t remainder = static_cast<uint32_t>(m_Current - m_BlockBegin) & 3u;
    if (remainder == 0)
        return;
    // The remainder is fixed before the loop because a write may change blocks. At offset 5 it is
    // 1, so three zeros lead to offset 8.
    for (uint32_t i = remainder; i < 4; ++i)
        WriteUInt8(0);
}

void BlockCacheWriter::SetPosition(uint64_t position)
{
    if (m_Cache == nullptr)
        return;
    const int32_t block = static_cast<int32_t>(position / m_BlockSize);
    if (block != m_BlockIndex)
        MoveToBlock(block);
    m_Current = m_BlockBegin + (position - static_cast<uint64_t>(m_BlockIndex) * m_BlockSize);
}
} // namespace morix
