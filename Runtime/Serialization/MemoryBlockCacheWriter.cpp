/*
 * Keeps a growing table of fixed-size blocks for a stream writer. Locking a block first makes room
 * in the table, then allocates up to that block; completing a write frees the blocks the written
 * size does not need.
 */
#include "Runtime/Serialization/MemoryBlockCacheWriter.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
MemoryBlockCacheWriter::MemoryBlockCacheWriter(MemoryLabel tableLabel, MemoryLabel blockLabel)
    : m_TableLabel(tableLabel)
    , m_BlockLabel(blockLabel)
{
    GrowTable(kInitialTableSize);
}

MemoryBlockCacheWriter::~MemoryBlockCacheWriter()
{
    FreeBlocksFrom(0);
    if (m_Blocks != nullptr)
        MORIX_FREE(m_TableLabel, m_Blocks);
}

bool MemoryBlockCacheWriter::GrowTable(size_t needed)
{
    if (needed <= m_TableSize)
        return true;
    // Doubling 0 gives 0, so the first call takes the needed 256. After that, a need of 257 gives
    // 512, and a need of 1000 gives 1000.
    size_t size = m_TableSize * 2;
    if (size < needed)
        size = needed;
    uint8_t** table = static_cast<uint8_t**>(MORIX_MALLOC(m_TableLabel, size * sizeof(uint8_t*)));
    if (table == nullptr)
        return false;
    // The old table is freed only after its pointers are copied, and a failed allocation above
    // leaves both table and size as they were.
    if (m_BlockCount != 0)
        std::memcpy(table, m_Blocks, m_BlockCount * sizeof(uint8_t*));
    if (m_Blocks != nullptr)
        MORIX_FREE(m_TableLabel, m_Blocks);
    m_Blocks = table;
    m_TableSize = size;
    return true;
}

void MemoryBlockCacheWriter::FreeBlocksFrom(size_t first)
{
    for (size_t block = first; block < m_BlockCount; ++block)
        MORIX_FREE(m_BlockLabel, m_Blocks[block]);
    if (first < m_BlockCount)
        m_BlockCount = first;
}

bool MemoryBlockCacheWriter::CompleteWriting(size_t size)
{
    m_Size = size;
    // Sizes 512 and 600 both keep 3 blocks, and size 0 keeps 1.
    FreeBlocksFrom(static_cast<size_t>(size / kBlockSize) + 1);
    return true;
}

void MemoryBlockCacheWriter::LockCacheBlock(int32_t block, uint8_t** begin, uint8_t** end)
{
    *begin = *end = nullptr;
    if (block < 0)
    {
        MORIX_LOG_ERROR("Block %d of a memory stream cannot be locked", block);
        return;
    }
    const size_t needed = static_cast<size_t>(block) + 1;
    if (!GrowTable(needed))
        return;
    // The table has no gaps: locking block 2 first also allocates 0 and 1. If an allocation fails,
    // the blocks gained so far stay counted, so the destructor frees them.
    while (m_BlockCount < needed)
    {
        uint8_t* memory = static_cast<uint8_t*>(MORIX_MALLOC(m_BlockLabel, kBlockSize));
        if (memory == nullptr)
            return;
        m_Blocks[m_BlockCount++] = memory;
    }
    *begin = m_Blocks[block];
    *end = *begin + kBlockSize;
    ++m_LockedBlocks;
}

void MemoryBlockCacheWriter::UnlockCacheBlock(int32_t) { --m_LockedBlocks; }

String MemoryBlockCacheWriter::GetPathName() const { return String("MemoryStream"); }
} // namespace morix
