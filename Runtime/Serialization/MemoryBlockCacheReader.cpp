/*
 * Serves reads from a list of equal-sized memory blocks. LockCacheBlock turns a block number into
 * a byte range, and DirectRead copies across block borders by locking one block after another.
 */
#include "Runtime/Serialization/MemoryBlockCacheReader.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"

namespace morix
{
void MemoryBlockCacheReader::DirectRead(void* destination, uint64_t position, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (size == 0)
        return;
    // The size test subtracts instead of adding, so a huge size cannot wrap around. A block size
    // of 0 has to stop here, before the divisions below.
    if (position > m_TotalSize || size > m_TotalSize - position || m_BlockSize == 0)
    {
        MORIX_LOG_ERROR("Direct read of %zu bytes at %llu lies outside the %llu bytes of the memory blocks", size,
                        static_cast<unsigned long long>(position), static_cast<unsigned long long>(m_TotalSize));
        std::memset(out, 0, size);
        return;
    }
    const uint64_t stop = position + size;
    // With 256-byte blocks, 10 bytes at position 250 give stop 260 and blocks 0 and 1. The first
    // pass copies 6 bytes, the second copies 4 bytes to out + 6.
    for (uint64_t block = position / m_BlockSize; block <= (stop - 1) / m_BlockSize; ++block)
    {
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
        LockCacheBlock(static_cast<int32_t>(block), &begin, &end);
        const uint64_t blockStart = block * m_BlockSize;
        const uint64_t low = std::max(position, blockStart);
        const uint64_t high = std::min<uint64_t>(stop, blockStart + static_cast<uint64_t>(end - begin));
        if (low < high)
            std::memcpy(out + (low - position), begin + (low - blockStart), high - low);
        UnlockCacheBlock(static_cast<int32_t>(block));
    }
}

void MemoryBlockCacheReader::LockCacheBlock(int32_t block, const uint8_t** begin, const uint8_t** end)
{
    const uint64_t start = static_cast<uint64_t>(block) * m_BlockSize;
    // The last block may be short: 600 bytes in blocks of 256 give block 2 the 88 bytes from 512
    // on, and block 3 an empty range.
    if (block < 0 || start >= m_TotalSize)
    {
        *begin = *end = nullptr;
        return;
    }
    *begin = m_Blocks[block];
    *end = *begin + std::min(m_BlockSize, m_TotalSize - start);
}

String MemoryBlockCacheReader::GetPathName() const { return String("none"); }

const uint8_t* MemoryBlockCacheReader::GetAddressOfMemory() { return m_TotalSize != 0 ? m_Blocks[0] : nullptr; }
} // namespace morix
