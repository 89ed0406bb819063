#include "Runtime/Serialization/BlockCacheReader.h"

#include <algorithm>
#include <bit>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogTypes.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/ResourceImage.h"

namespace morix
{
namespace
{
constexpr LogMode kCorruptFileLogMode = kLogModeReport | kLogModeCoreError | kLogModeError;
}

BlockCacheReader::~BlockCacheReader() { UnlockBlock(); }

void BlockCacheReader::LockBlock(int32_t block)
{
    m_BlockIndex = block;
    m_BlockBegin = nullptr;
    m_BlockEnd = nullptr;
    m_Cache->LockCacheBlock(block, &m_BlockBegin, &m_BlockEnd);
    if (m_BlockBegin == nullptr || m_BlockEnd < m_BlockBegin)
        m_BlockEnd = m_BlockBegin;
    // Every block is held to the reader's range, so that the fast paths never hand out
    // the bytes that follow it.
    const uint64_t blockStart = static_cast<uint64_t>(GetBlockPosition());
    const uint64_t available = m_RangeEnd > blockStart ? m_RangeEnd - blockStart : 0;
    if (available < static_cast<uint64_t>(m_BlockEnd - m_BlockBegin))
        m_BlockEnd = m_BlockBegin + available;

    // A cache that could not supply bytes the source holds within the range (a failed block
    // read hands out less) must not let them read as zeros that look like data.
    const uint64_t sourceEnd = std::min(m_Cache->GetFileSize(), m_RangeEnd);
    const uint64_t expected = sourceEnd > blockStart ? std::min(m_BlockSize, sourceEnd - blockStart) : 0;
    if (static_cast<uint64_t>(m_BlockEnd - m_BlockBegin) < expected)
    {
        PostLogMessageFormat(kCorruptFileLogMode, 0, MORIX_SOURCE_FILE, __LINE__,
                             "The file '%s' is corrupted! Remove it and launch morix again!\n[Position out of bounds!]",
                             m_Cache->GetPathName().c_str());
        m_OutOfBounds = true;
        // The reader got as far as the start of this block.
        m_Current = m_BlockBegin;
        m_BlockEnd = m_BlockBegin;
    }
}

void BlockCacheReader::UnlockBlock()
{
    if (m_Cache != nullptr && m_BlockIndex >= 0)
        m_Cache->UnlockCacheBlock(m_BlockIndex);
    m_BlockIndex = -1;
}

void BlockCacheReader::InitRead(CacheReaderBase& cache, uint64_t position, uint64_t size)
{
    // A reader bound again gives its previous block back first.
    UnlockBlock();
    m_Cache = &cache;
    m_BlockSize = cache.GetCacheBlockSize();
    if (m_BlockSize == 0)
    {
        MORIX_LOG_ERROR("The cache of '%s' has a block size of 0", cache.GetPathName().c_str());
        m_Cache = nullptr;
        m_OutOfBounds = true;
        m_Current = m_BlockBegin = m_BlockEnd = nullptr;
        return;
    }
    m_RangeStart = position;
    m_RangeEnd = position + size;

    LockBlock(static_cast<int32_t>(position / m_BlockSize));
    const uint64_t blockStart = GetBlockPosition();

    if (!m_OutOfBounds)
        CheckBounds(position, 0);
    if (m_OutOfBounds)
    {
        // Nothing of this range may be read, not even through the fast path.
        m_Current = m_BlockBegin;
        m_BlockEnd = m_BlockBegin;
        return;
    }
    m_Current = m_BlockBegin + (position - blockStart);
}

uint64_t BlockCacheReader::EndReading()
{
    const uint64_t position = GetPosition();
    if (m_Cache != nullptr && !m_OutOfBounds)
        CheckBounds(position, 0);
    UnlockBlock();
    m_Current = m_BlockBegin = m_BlockEnd = nullptr;
    return position;
}

void BlockCacheReader::MarkOutOfBounds()
{
    m_OutOfBounds = true;
    // Later reads must not find the rest of the block through the fast path.
    if (m_Current < m_BlockEnd)
        m_BlockEnd = m_Current;
}

void BlockCacheReader::CheckBounds(uint64_t position, uint64_t size)
{
    if (m_Cache == nullptr)
    {
        m_OutOfBounds = true;
        return;
    }
    const uint64_t end = position + size;
    const bool violations[3] = {end > m_Cache->GetFileSize(), end > m_RangeEnd, position < m_RangeStart};
    for (bool violated : violations)
    {
        if (!violated)
            continue;
        PostLogMessageFormat(kCorruptFileLogMode, 0, MORIX_SOURCE_FILE, __LINE__,
                             "The file '%s' is corrupted! Remove it and launch morix again!\n[Position out of bounds!]",
                             m_Cache->GetPathName().c_str());
        MarkOutOfBounds();
    }
}

void BlockCacheReader::PositionTo(uint64_t position)
{
    if (m_OutOfBounds || m_Cache == nullptr)
        return;
    CheckBounds(position, 0);
    if (m_OutOfBounds)
        return;
    const int32_t block = static_cast<int32_t>(position / m_BlockSize);
    if (block != m_BlockIndex)
    {
        UnlockBlock();
        LockBlock(block);
    }
    m_Current = m_BlockBegin + (position - GetBlockPosition());
}

void BlockCacheReader::CopyFromBlock(uint8_t* buffer, uint64_t position, size_t size) const
{
    const uint64_t blockStart = GetBlockPosition();
    const uint64_t blockStop = blockStart + static_cast<uint64_t>(m_BlockEnd - m_BlockBegin);
    const uint64_t low = std::max(position, blockStart);
    const uint64_t high = std::min(position + size, blockStop);
    if (low < high)
        std::memcpy(buffer + (low - position), m_BlockBegin + (low - blockStart), high - low);
}

void BlockCacheReader::ReadChecked(uint8_t* buffer, uint64_t position, size_t size)
{
    // Bytes that no block supplies (a read longer than one block) stay zero.
    std::memset(buffer, 0, size);
    PositionTo(position);
    if (m_OutOfBounds)
        return;
    CopyFromBlock(buffer, position, size);
    if (HeldBlockHas(size))
    {
        m_Current += size;
        return;
    }
    PositionTo(position + size);
    if (!m_OutOfBounds)
        CopyFromBlock(buffer, position, size);
}

void BlockCacheReader::Read(void* buffer, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (size == 0)
        return;
    // Callers other than the inline reads may ask for bytes that lie in the held block.
    if (m_Current >= m_BlockBegin && HeldBlockHas(size))
    {
        std::memcpy(out, m_Current, size);
        m_Current += size;
        return;
    }
    if (m_OutOfBounds || m_Cache == nullptr)
    {
        std::memset(out, 0, size);
        return;
    }
    const uint64_t position = GetPosition();
    CheckBounds(position, size);
    if (m_OutOfBounds)
    {
        std::memset(out, 0, size);
        return;
    }
    // The common slow path: a value that starts in the held (whole) block and ends in the
    // next one. Anything else goes the general way.
    if (m_BlockIndex >= 0 && m_Current >= m_BlockBegin && m_Current <= m_BlockEnd && static_cast<size_t>(m_BlockEnd - m_Current) < size &&
        static_cast<uint64_t>(m_BlockEnd - m_BlockBegin) == m_BlockSize && size <= m_BlockSize)
    {
        const size_t head = static_cast<size_t>(m_BlockEnd - m_Current);
        std::memcpy(out, m_Current, head);
        const int32_t next = m_BlockIndex + 1;
        UnlockBlock();
        LockBlock(next);
        const size_t tail = size - head;
        if (static_cast<size_t>(m_BlockEnd - m_BlockBegin) >= tail)
        {
            std::memcpy(out + head, m_BlockBegin, tail);
            m_Current = m_BlockBegin + tail;
            return;
        }
    }
    ReadChecked(out, position, size);
}

uint64_t BlockCacheReader::ReadSmallSlow(size_t size)
{
    static_assert(std::endian::native == std::endian::little, "the bytes of a value are gathered from its lowest address up");
    // The usual case: a value that starts in the held (whole) block and ends in the next
    // one. Its bytes are gathered into a register: copying them into memory and loading the
    // value back would stall on the partial stores.
    if (!m_OutOfBounds && m_Cache != nullptr && m_BlockIndex >= 0 && m_Current >= m_BlockBegin && !HeldBlockHas(size) &&
        m_Current <= m_BlockEnd && static_cast<uint64_t>(m_BlockEnd - m_BlockBegin) == m_BlockSize && size <= sizeof(uint64_t) &&
        size <= m_BlockSize)
    {
        const uint64_t position = GetPosition();
        CheckBounds(position, size);
        if (m_OutOfBounds)
            return 0;
        const size_t head = static_cast<size_t>(m_BlockEnd - m_Current);
        uint64_t bits = 0;
        for (size_t i = 0; i < head; ++i)
            bits |= uint64_t(m_Current[i]) << (8 * i);
        const int32_t next = m_BlockIndex + 1;
        UnlockBlock();
        LockBlock(next);
        const size_t tail = size - head;
        if (static_cast<size_t>(m_BlockEnd - m_BlockBegin) >= tail)
        {
            for (size_t i = 0; i < tail; ++i)
                bits |= uint64_t(m_BlockBegin[i]) << (8 * (head + i));
            m_Current = m_BlockBegin + tail;
            return bits;
        }
        uint64_t rest = 0;
        ReadChecked(reinterpret_cast<uint8_t*>(&rest), position, size);
        return rest;
    }
    uint64_t bits = 0;
    Read(&bits, size);
    return bits;
}

void BlockCacheReader::ReadLarge(void* buffer, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (size == 0)
        return;
    if (HeldBlockHas(size))
    {
        std::memcpy(out, m_Current, size);
        m_Current += size;
        return;
    }
    if (m_OutOfBounds || m_Cache == nullptr)
    {
        std::memset(out, 0, size);
        return;
    }
    uint64_t position = GetPosition();
    CheckBounds(position, size);
    if (m_OutOfBounds)
    {
        std::memset(out, 0, size);
        return;
    }

    if (position % m_BlockSize != 0)
    {
        const size_t head = static_cast<size_t>(std::min<uint64_t>(size, m_BlockSize - position % m_BlockSize));
        ReadChecked(out, position, head);
        out += head;
        position += head;
        size -= head;
    }

    const uint64_t directStop = std::min<uint64_t>(m_Cache->GetFileSize(), position + size);
    const uint64_t wholeBlocks = directStop > position ? (directStop - position) / m_BlockSize : 0;
    if (wholeBlocks > 0 && !m_OutOfBounds)
    {
        const size_t bytes = static_cast<size_t>(wholeBlocks * m_BlockSize);
        m_Cache->DirectRead(out, position, bytes);
        // Current now lies past the locked block; the position it stands for is right.
        m_Current += bytes;
        out += bytes;
        position += bytes;
        size -= bytes;
    }

    while (size > 0)
    {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(m_BlockSize, size));
        if (!m_OutOfBounds)
            CheckBounds(GetPosition(), piece);
        if (m_OutOfBounds)
            std::memset(out, 0, piece);
        else
            ReadChecked(out, GetPosition(), piece);
        out += piece;
        size -= piece;
    }
}

void BlockCacheReader::SkipSlow(size_t size)
{
    if (!m_OutOfBounds)
        PositionTo(GetPosition() + size);
}

void BlockCacheReader::SetResourceImages(ResourceImage* first, ResourceImage* second, ResourceImage* third)
{
    m_ResourceImages[0] = first;
    m_ResourceImages[1] = second;
    m_ResourceImages[2] = third;
}

const uint8_t* BlockCacheReader::FetchResourceImageData(int index, uint64_t offset)
{
    const String path = m_Cache != nullptr ? m_Cache->GetPathName() : String();
    if (index < 0 || index >= kResourceImageCount || m_ResourceImages[index] == nullptr)
    {
        MORIX_LOG_ERROR("Resource image for '%s' couldn't be loaded!", path.c_str());
        return nullptr;
    }
    const ResourceImage& image = *m_ResourceImages[index];
    if (image.GetData() == nullptr || offset > image.GetSize())
    {
        MORIX_LOG_ERROR("Resource image data at offset %llu lies outside the %u bytes of the image for '%s'",
                        static_cast<unsigned long long>(offset), image.GetSize(), path.c_str());
        return nullptr;
    }
    return image.GetData() + offset;
}
} // namespace morix
