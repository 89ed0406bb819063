/*
 * Serves small requests from per-size free lists and passes larger ones to b2Alloc. Allocate maps
 * the size to a class through a process-wide lookup table, pops that class's list, and carves a
 * new chunk when the list is empty. Free maps the size again to find the list to push onto. Chunk
 * memory goes back only in Clear and the destructor.
 */
#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"

#include <cstring>

#include "Modules/Physics2D/Solver/Common/Settings.h"

namespace morix
{
struct b2Chunk
{
    int32_t blockSize;
    b2Block* blocks;
};

// The link lives in the first bytes of a free block, so the lists cost no extra memory; the owner
// of a handed-out block may overwrite it.
struct b2Block
{
    b2Block* next;
};

const int32_t b2BlockAllocator::s_blockSizes[b2_blockSizes] = {16, 32, 64, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640};

namespace
{
// Entry n: the smallest class of at least n bytes. Built once per process by the first allocator.
uint8_t s_blockSizeLookup[b2_maxBlockSize + 1];
bool s_blockSizeLookupInitialized = false;

void BuildBlockSizeLookup()
{
    int32_t j = 0;
    for (int32_t n = 1; n <= b2_maxBlockSize; ++n)
    {
        // One step is enough because n grows by one and the sizes ascend: at n = 17 the 16-byte
        // class is too small and j moves to 32.
        if (b2BlockAllocator::s_blockSizes[j] < n)
            ++j;
        s_blockSizeLookup[n] = static_cast<uint8_t>(j);
    }
    s_blockSizeLookupInitialized = true;
}
} // namespace

b2BlockAllocator::b2BlockAllocator()
{
    m_chunkSpace = b2_chunkArrayIncrement;
    m_chunkCount = 0;
    const int32_t bytes = m_chunkSpace * static_cast<int32_t>(sizeof(b2Chunk));
    m_chunks = static_cast<b2Chunk*>(b2Alloc(bytes));
    // Without a record array the space is 0, so the first Allocate that needs a chunk tries again
    // to get one.
    if (m_chunks != nullptr)
        std::memset(m_chunks, 0, static_cast<size_t>(bytes));
    else
        m_chunkSpace = 0;
    std::memset(m_freeLists, 0, sizeof(m_freeLists));
    if (!s_blockSizeLookupInitialized)
        BuildBlockSizeLookup();
}

b2BlockAllocator::~b2BlockAllocator()
{
    for (int32_t i = 0; i < m_chunkCount; ++i)
        b2Free(m_chunks[i].blocks);
    b2Free(m_chunks);
}

void* b2BlockAllocator::Allocate(int32_t size)
{
    if (size <= 0)
        return nullptr;
    if (size > b2_maxBlockSize)
        return b2Alloc(size);

    // For example, 100 bytes map to index 4, the 128-byte class.
    const int32_t index = s_blockSizeLookup[size];
    if (m_freeLists[index] != nullptr)
    {
        b2Block* block = m_freeLists[index];
        m_freeLists[index] = block->next;
        return block;
    }

    if (m_chunkCount == m_chunkSpace)
    {
        // Earlier chunks keep their memory: only the array of their records moves.
        const int32_t space = m_chunkSpace + b2_chunkArrayIncrement;
        b2Chunk* chunks = static_cast<b2Chunk*>(b2Alloc(space * static_cast<int32_t>(sizeof(b2Chunk))));
        if (chunks == nullptr)
            return nullptr;
        if (m_chunkCount > 0)
            std::memcpy(chunks, m_chunks, static_cast<size_t>(m_chunkCount) * sizeof(b2Chunk));
        std::memset(chunks + m_chunkCount, 0, static_cast<size_t>(space - m_chunkCount) * sizeof(b2Chunk));
        b2Free(m_chunks);
        m_chunks = chunks;
        m_chunkSpace = space;
    }

    // The record counts only once m_chunkCount is raised below, so after a failed b2Alloc the next
    // attempt reuses it.
    b2Chunk* chunk = m_chunks + m_chunkCount;
    chunk->blocks = static_cast<b2Block*>(b2Alloc(b2_chunkSize));
    if (chunk->blocks == nullptr)
        return nullptr;
    const int32_t blockSize = s_blockSizes[index];
    chunk->blockSize = blockSize;
    // Any remainder stays unused: 640-byte blocks give 25 per chunk and 384 spare bytes.
    const int32_t blockCount = b2_chunkSize / blockSize;
    char* base = reinterpret_cast<char*>(chunk->blocks);
    for (int32_t i = 0; i < blockCount - 1; ++i)
    {
        b2Block* block = reinterpret_cast<b2Block*>(base + blockSize * i);
        block->next = reinterpret_cast<b2Block*>(base + blockSize * (i + 1));
    }
    reinterpret_cast<b2Block*>(base + blockSize * (blockCount - 1))->next = nullptr;

    // The first block goes to the caller, so the list starts at the second.
    m_freeLists[index] = chunk->blocks->next;
    ++m_chunkCount;
    return chunk->blocks;
}

void b2BlockAllocator::Free(void* p, int32_t size)
{
    if (size <= 0 || p == nullptr)
        return;
    if (size > b2_maxBlockSize)
    {
        b2Free(p);
        return;
    }
    const int32_t index = s_blockSizeLookup[size];
    b2Block* block = static_cast<b2Block*>(p);
    block->next = m_freeLists[index];
    m_freeLists[index] = block;
}

// Invalidates every block carved from a chunk but keeps the record array for reuse. Blocks above
// b2_maxBlockSize are not tracked here and still need their own Free.
void b2BlockAllocator::Clear()
{
    for (int32_t i = 0; i < m_chunkCount; ++i)
        b2Free(m_chunks[i].blocks);
    m_chunkCount = 0;
    if (m_chunks != nullptr)
        std::memset(m_chunks, 0, static_cast<size_t>(m_chunkSpace) * sizeof(b2Chunk));
    std::memset(m_freeLists, 0, sizeof(m_freeLists));
}
} // namespace morix
