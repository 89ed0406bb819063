/*
 * Hands out blob memory by moving a cursor forward, either through a growing chain of blocks or
 * through one fixed buffer. Both allocators check the alignment first, round the cursor up, and
 * advance it only when the request fits. The chained one adds a block on a miss and carves again
 * from that block; earlier blocks are not revisited, so their unused tails stay unused until
 * everything is released.
 */
#include "Runtime/Serialization/LinearBlobAllocator.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// Rounds an address up; false when the result would wrap.
bool AlignAddress(uintptr_t address, size_t alignment, uintptr_t& aligned)
{
    // With alignment 16 the mask is 15, so 0x1009 becomes 0x1018 and then 0x1010.
    const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
    if (address > UINTPTR_MAX - mask)
        return false;
    aligned = (address + mask) & ~mask;
    return true;
}
} // namespace

bool CheckBlobAlignment(size_t alignment, const char* allocatorName)
{
    // Zero needs its own test because 0 & (0 - 1) is also 0; 12 & 11 gives 8 and is refused.
    if (alignment != 0 && (alignment & (alignment - 1)) == 0)
        return true;
    MORIX_LOG_ERROR("%s: the alignment %zu is not a power of two; nothing is allocated", allocatorName, alignment);
    return false;
}

BlockBlobAllocator::BlockBlobAllocator(MemoryLabel label, size_t minimumBlockSize) : m_MinimumBlockSize(minimumBlockSize), m_Label(label) {}

BlockBlobAllocator::~BlockBlobAllocator()
{
    ReleaseAll();
}

bool BlockBlobAllocator::AddBlock(size_t dataSize, size_t alignment)
{
    // The header, the padding that aligns the data start, then the data area.
    const size_t padding = alignment > 16 ? alignment - 1 : 16;
    // The memory is only 16-byte aligned, so stricter alignments need up to alignment - 1 spare
    // bytes. With a 24-byte header at 0x1000 and alignment 64, the data starts at 0x1040, 40 bytes
    // past the header.
    const size_t overhead = sizeof(BlockHeader) + padding;
    if (dataSize > SIZE_MAX - overhead)
    {
        MORIX_LOG_ERROR("BlockBlobAllocator: a block of %zu bytes cannot be addressed", dataSize);
        return false;
    }
    void* memory = AllocateWithLabel(overhead + dataSize, 16, m_Label, kAllocateOptionMayFail, __FILE__, __LINE__);
    if (memory == nullptr)
        return false;
    BlockHeader* block = static_cast<BlockHeader*>(memory);
    uintptr_t dataStart = 0;
    AlignAddress(reinterpret_cast<uintptr_t>(block + 1), alignment, dataStart);
    block->next = nullptr;
    block->dataStart = reinterpret_cast<uint8_t*>(dataStart);
    block->dataSize = dataSize;
    // State changes only from here on, so a failed allocation leaves the chain and cursor as they
    // were.
    if (m_CurrentBlock == nullptr)
        m_FirstBlock = block;
    else
        m_CurrentBlock->next = block;
    m_CurrentBlock = block;
    m_WindowCursor = block->dataStart;
    m_WindowEnd = block->dataStart + dataSize;
    return true;
}

void* BlockBlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (!CheckBlobAlignment(alignment, "BlockBlobAllocator"))
        return nullptr;
    if (void* carved = CarveFromCurrent(size, alignment))
        return carved;
    // A new block holds the request at its data start.
    if (!AddBlock(size > m_MinimumBlockSize ? size : m_MinimumBlockSize, alignment))
        return nullptr;
    // This fits: the new data start already has the alignment and the area holds at least size
    // bytes.
    return CarveFromCurrent(size, alignment);
}

void* BlockBlobAllocator::CarveFromCurrent(size_t size, size_t alignment)
{
    if (m_CurrentBlock == nullptr)
        return nullptr;
    uintptr_t aligned = 0;
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_CurrentBlock->dataStart) + m_CurrentBlock->dataSize;
    // The order matters: once aligned is known not to exceed end, end - aligned cannot wrap, and
    // no sum with a huge size is formed.
    if (!AlignAddress(reinterpret_cast<uintptr_t>(m_WindowCursor), alignment, aligned) || aligned > end || size > end - aligned)
        return nullptr;
    m_WindowCursor = reinterpret_cast<uint8_t*>(aligned + size);
    return reinterpret_cast<void*>(aligned);
}

void BlockBlobAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    AddBlock(size, 16);
}

void BlockBlobAllocator::ReleaseAll()
{
    BlockHeader* block = m_FirstBlock;
    while (block != nullptr)
    {
        // The link lives inside the memory about to be freed, so it is read first.
        BlockHeader* next = block->next;
        FreeWithLabel(block, m_Label);
        block = next;
    }
    // Clearing these lets the allocator be used again and makes a repeated release harmless.
    m_FirstBlock = nullptr;
    m_CurrentBlock = nullptr;
    m_WindowCursor = nullptr;
    m_WindowEnd = nullptr;
}

size_t BlockBlobAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const BlockHeader* block = m_FirstBlock; block != nullptr; block = block->next)
        ++count;
    return count;
}

void* BufferBlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (!CheckBlobAlignment(alignment, "BufferBlobAllocator"))
        return nullptr;
    uintptr_t aligned = 0;
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_BufferStart) + m_BufferSize;
    // A null buffer has size 0, so each nonzero request fails here.
    if (!AlignAddress(reinterpret_cast<uintptr_t>(m_Cursor), alignment, aligned) || aligned > end || size > end - aligned)
        return nullptr;
    m_Cursor = reinterpret_cast<uint8_t*>(aligned + size);
    return reinterpret_cast<void*>(aligned);
}
} // namespace morix
