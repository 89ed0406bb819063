/*
 * Items are copied into the writer's block and handed out in place from the reader's block, which
 * are the same block until the writer chains ahead. Push publishes item bytes through writeOffset
 * and a following block through next, and Peek reads both with acquire before it relies on what
 * they announce. Peek is also the step that leaves a drained block and frees it, while Pop only
 * advances readOffset, so a Peek must come before each Pop. m_Capacity tracks the blocks held and
 * sets the size of the next one.
 */
#include "Foundation/Containers/ChunkedQueue.h"

#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/PowerOfTwo.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// The smallest power of two not below the value, for sizes up to 2^31.
uint32_t BlockSizeFor(size_t bytes)
{
    // A larger request has no power of two that fits 32 bits, so 0 marks it as impossible and
    // AllocateBlock refuses it; 5000 bytes give 8192.
    if (bytes > 0x80000000u)
        return 0;
    return bytes <= 1 ? 1u : NextPowerOfTwo(static_cast<uint32_t>(bytes));
}
} // namespace

ChunkedQueue::ChunkedQueue(uint32_t itemSize, uint32_t firstBlockRequest, MemoryLabel label, uint32_t byteLimit)
    : m_ItemSize(itemSize > 0 ? itemSize : 1)
    , m_FirstBlockRequest(firstBlockRequest > m_ItemSize ? firstBlockRequest : m_ItemSize)
    , m_ByteLimit(byteLimit)
    , m_Label(label)
{
    // If this allocation fails both pointers stay null and the capacity 0, and the first Push
    // tries again.
    m_ReadBlock = m_WriteBlock = AllocateBlock(m_FirstBlockRequest);
    if (m_WriteBlock != nullptr)
        m_Capacity.store(m_WriteBlock->size, std::memory_order_release);
}

ChunkedQueue::~ChunkedQueue() { FreeAllBlocks(); }

ChunkedQueue::Block* ChunkedQueue::AllocateBlock(size_t requested)
{
    const uint32_t size = BlockSizeFor(requested);
    // The sum is taken in 64 bits so that it cannot wrap past the limit. The block being added
    // must already be left out of m_Capacity, which callers raise only after success.
    if (size == 0 || static_cast<uint64_t>(m_Capacity.load(std::memory_order_acquire)) + size > m_ByteLimit)
    {
        MORIX_LOG_ERROR("ChunkedQueue: a block of %zu bytes would pass the queue's limit of %u bytes", requested, m_ByteLimit);
        return nullptr;
    }
    Block* block = static_cast<Block*>(MORIX_MALLOC_MAY_FAIL(m_Label, sizeof(Block), alignof(Block)));
    uint8_t* memory = block != nullptr ? static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(m_Label, size, 16)) : nullptr;
    if (memory == nullptr)
    {
        if (block != nullptr)
            MORIX_FREE(m_Label, block);
        MORIX_LOG_ERROR("ChunkedQueue: a block of %u bytes could not be allocated", size);
        return nullptr;
    }
    new (block) Block{memory, {nullptr}, size, {0}, 0, true, m_Label};
    return block;
}

void ChunkedQueue::FreeBlock(Block* block)
{
    // The label lives inside the block, so it is copied out before the block is destroyed and is
    // still at hand for the last free.
    const MemoryLabel label = block->label;
    if (block->owned)
        MORIX_FREE(label, block->memory);
    block->~Block();
    MORIX_FREE(label, block);
}

ChunkedQueue::Block* ChunkedQueue::ChainNewBlock()
{
    // With 4096 bytes held the next block is 4096, then 8192. If the reader has freed the first by
    // then, 12288 are held and the next is 16384.
    const size_t held = m_Capacity.load(std::memory_order_acquire);
    Block* block = AllocateBlock(held > m_ItemSize ? held : m_ItemSize);
    if (block == nullptr)
        return nullptr;
    // Counted before the block is published, because Peek subtracts a block's size when it leaves
    // it and must not do so ahead of this addition.
    m_Capacity.fetch_add(block->size, std::memory_order_acq_rel);
    // Published last: the reader may move on to the block from here.
    m_WriteBlock->next.store(block, std::memory_order_release);
    m_WriteBlock = block;
    return block;
}

bool ChunkedQueue::Push(const void* item)
{
    if (m_WriteBlock == nullptr)
    {
        m_ReadBlock = m_WriteBlock = AllocateBlock(m_FirstBlockRequest);
        if (m_WriteBlock == nullptr)
            return false;
        m_Capacity.store(m_WriteBlock->size, std::memory_order_release);
    }
    Block* block = m_WriteBlock;
    uint32_t offset = block->writeOffset.load(std::memory_order_relaxed);
    // With 12-byte items in a 4096-byte block, 341 items end at 4092; the next push finds 4 bytes
    // left, marks them written and chains.
    if (block->size - offset < m_ItemSize)
    {
        // The end that cannot hold the item is skipped; a block left full because the last
        // chaining failed is retried here.
        const uint32_t skipped = block->size - offset;
        if (skipped != 0)
        {
            block->writeOffset.store(block->size, std::memory_order_release);
            m_Available.fetch_add(skipped, std::memory_order_acq_rel);
        }
        block = ChainNewBlock();
        if (block == nullptr)
            return false;
        offset = 0;
    }
    std::memcpy(block->memory + offset, item, m_ItemSize);
    // The release store follows the copy, so a reader that acquires this offset also sees the
    // item's bytes.
    block->writeOffset.store(offset + m_ItemSize, std::memory_order_release);
    m_Available.fetch_add(m_ItemSize, std::memory_order_acq_rel);
    // A full block is followed at once, so the reader can free it when done.
    if (offset + m_ItemSize == block->size)
        ChainNewBlock();
    return true;
}

const void* ChunkedQueue::Peek()
{
    for (;;)
    {
        Block* block = m_ReadBlock;
        if (block == nullptr)
            return nullptr;
        const uint32_t read = block->readOffset;
        const uint32_t written = block->writeOffset.load(std::memory_order_acquire);
        if (written - read >= m_ItemSize)
            return block->memory + read;
        // Only a block the writer has finished is left; its end too short for an item is
        // skipped the way the writer skipped it.
        if (written != block->size || block->size - read >= m_ItemSize)
            return nullptr;
        const uint32_t skipped = block->size - read;
        if (skipped != 0)
        {
            block->readOffset = block->size;
            m_Available.fetch_sub(skipped, std::memory_order_acq_rel);
        }
        // A full block without a successor stays the read block, since next is the only way
        // onward. Its readOffset already equals its size, so a later Peek does not subtract the
        // skipped bytes twice.
        Block* next = block->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return nullptr;
        m_ReadBlock = next;
        m_Capacity.fetch_sub(block->size, std::memory_order_acq_rel);
        FreeBlock(block);
    }
}

void ChunkedQueue::Pop()
{
    Block* block = m_ReadBlock;
    // Only the current read block is checked. After its last item is popped, Peek has to move to
    // the next block before Pop can succeed again.
    if (block == nullptr || block->writeOffset.load(std::memory_order_acquire) - block->readOffset < m_ItemSize)
    {
        MORIX_LOG_ERROR("ChunkedQueue: Pop without an item");
        return;
    }
    block->readOffset += m_ItemSize;
    m_Available.fetch_sub(m_ItemSize, std::memory_order_acq_rel);
}

void ChunkedQueue::FreeAllBlocks()
{
    Block* block = m_ReadBlock;
    while (block != nullptr)
    {
        // The link is read first, as it is gone once the block is freed.
        Block* next = block->next.load(std::memory_order_acquire);
        FreeBlock(block);
        block = next;
    }
    m_ReadBlock = m_WriteBlock = nullptr;
    m_Capacity.store(0, std::memory_order_release);
    m_Available.store(0, std::memory_order_release);
}
} // namespace morix
