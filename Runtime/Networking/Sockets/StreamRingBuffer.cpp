/*
 * Holds a byte stream in a linked chain of rings that grows while bytes pile up and gives blocks
 * back as they are consumed. A write obtains a piece, fills it and commits the count; the commit
 * makes the bytes visible and may append a block. A read mirrors this, and its commit may free the
 * oldest block. Only the producer moves the write block pointer and only the consumer advances the
 * read block pointer, so the two sides meet in the atomic counters and the next links.
 */
#include "Runtime/Networking/Sockets/StreamRingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
uint32_t NextPowerOfTwo(uint32_t value)
{
    // Rounds up: 1000 gives 1024, 1024 stays and 0 gives 1. The bound in the loop stops the shift
    // before it overflows to 0, which would never end.
    uint32_t power = 1;
    while (power < value && power < (1u << 31))
        power <<= 1;
    return power;
}

// Past this the doubling would leave 32-bit counts.
constexpr uint32_t kLargestBlock = 1u << 30;
} // namespace

StreamRingBuffer::StreamRingBuffer(uint32_t maxSize, MemoryLabel label) : m_MaxSize(maxSize), m_MemoryLabel(label)
{
    StreamBufferBlock* first = CreateBlock(NextPowerOfTwo(m_InitialBlockSize));
    m_ReadBlock.store(first);
    m_WriteBlock = first;
    // If the first block could not be made, both block pointers stay null and every later read or
    // write moves 0 bytes.
    m_Capacity.store(first != nullptr ? first->size : 0);
}

StreamRingBuffer::~StreamRingBuffer()
{
    StreamBufferBlock* block = m_ReadBlock.load();
    while (block != nullptr)
    {
        StreamBufferBlock* next = block->next.load();
        FreeBlock(block);
        block = next;
    }
}

StreamBufferBlock* StreamRingBuffer::CreateBlock(uint32_t size)
{
    void* memory = MORIX_MALLOC_MAY_FAIL(m_MemoryLabel, sizeof(StreamBufferBlock), alignof(StreamBufferBlock));
    uint8_t* data = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(m_MemoryLabel, size, 16));
    if (memory == nullptr || data == nullptr)
    {
        MORIX_FREE(m_MemoryLabel, data);
        MORIX_FREE(m_MemoryLabel, memory);
        MORIX_LOG_ERROR("Socket stream buffer: no memory for a block of %u bytes", size);
        return nullptr;
    }
    StreamBufferBlock* block = new (memory) StreamBufferBlock;
    block->data = data;
    block->ownsData = true;
    block->memoryLabel = m_MemoryLabel;
    block->size = size;
    return block;
}

void StreamRingBuffer::FreeBlock(StreamBufferBlock* block)
{
    // The storage goes first, since its pointer and label live in the block destroyed next.
    if (block->ownsData)
        MORIX_FREE(block->memoryLabel, block->data);
    block->~StreamBufferBlock();
    MORIX_FREE(m_MemoryLabel, block);
}

uint32_t StreamRingBuffer::GetFreeSpace() const
{
    const uint32_t used = m_Used.load();
    return used < m_MaxSize ? m_MaxSize - used : 0;
}

int StreamRingBuffer::GetBlockCount() const
{
    int count = 0;
    for (StreamBufferBlock* block = m_ReadBlock.load(); block != nullptr; block = block->next.load())
        ++count;
    return count;
}

uint8_t* StreamRingBuffer::GetWritePiece(uint32_t wanted, uint32_t* length)
{
    *length = 0;
    StreamBufferBlock* block = m_WriteBlock;
    if (block == nullptr)
        return nullptr;
    // The counts run on without being reset, and unsigned subtraction stays right when they wrap.
    // With size 1024, 1500 written and 1000 read, 500 bytes are held at offset 476: 524 are free
    // and 548 remain to the end, so at most 524 may be written.
    const uint32_t written = block->writeCount.load();
    const uint32_t held = written - block->readCount.load();
    const uint32_t offset = written & (block->size - 1);
    // The request, the block's free space, what the maximum leaves and the bytes up to the
    // end of the storage: never more than the chain may hold or the block can take.
    uint32_t piece = std::min(wanted, block->size - held);
    piece = std::min(piece, GetFreeSpace());
    piece = std::min(piece, block->size - offset);
    *length = piece;
    return block->data + offset;
}

void StreamRingBuffer::CommitWrite(uint32_t count)
{
    StreamBufferBlock* block = m_WriteBlock;
    if (block == nullptr || count == 0)
        return;
    block->writeCount.fetch_add(count);
    const uint32_t used = m_Used.fetch_add(count) + count;
    const bool full = block->writeCount.load() - block->readCount.load() == block->size;
    if (!full || used == m_MaxSize)
        return;
    const uint32_t capacity = m_Capacity.load();
    if (capacity >= kLargestBlock)
        return;
    // Capacity is the sum of the live blocks, so a block of that size doubles it: 1024 gains 1024,
    // then 2048 gains 2048. If this fails, the producer keeps the full block and can write again
    // once the consumer has read from it.
    StreamBufferBlock* grown = CreateBlock(NextPowerOfTwo(capacity));
    if (grown == nullptr)
        return;
    m_Capacity.fetch_add(grown->size);
    // From here the consumer may free the old block at any moment, so the producer must not touch
    // it again.
    block->next.store(grown);
    m_WriteBlock = grown;
}

uint32_t StreamRingBuffer::Write(const void* data, uint32_t length)
{
    uint32_t piece = 0;
    uint8_t* target = GetWritePiece(length, &piece);
    if (piece == 0)
        return 0;
    std::memcpy(target, data, piece);
    CommitWrite(piece);
    return piece;
}

void StreamRingBuffer::DropEmptiedReadBlock()
{
    StreamBufferBlock* block = m_ReadBlock.load();
    if (block == nullptr)
        return;
    // A successor exists only once this block was filled, after which the producer never
    // writes it again: empty and followed means done with.
    StreamBufferBlock* next = block->next.load();
    if (next == nullptr || block->readCount.load() != block->writeCount.load())
        return;
    m_Capacity.fetch_sub(block->size);
    m_ReadBlock.store(next);
    FreeBlock(block);
}

const uint8_t* StreamRingBuffer::GetReadPiece(uint32_t wanted, uint32_t* length)
{
    *length = 0;
    // Needed here as well as after a read: the consumer can empty a block just before the producer
    // links the next one, and would otherwise stay on the empty block.
    DropEmptiedReadBlock();
    StreamBufferBlock* block = m_ReadBlock.load();
    if (block == nullptr)
        return nullptr;
    const uint32_t read = block->readCount.load();
    const uint32_t offset = read & (block->size - 1);
    uint32_t piece = std::min(wanted, block->writeCount.load() - read);
    piece = std::min(piece, block->size - offset);
    *length = piece;
    return block->data + offset;
}

void StreamRingBuffer::CommitRead(uint32_t count)
{
    StreamBufferBlock* block = m_ReadBlock.load();
    if (block == nullptr || count == 0)
        return;
    // Hands the space back to the producer, so the caller must be finished with the bytes by now.
    block->readCount.fetch_add(count);
    m_Used.fetch_sub(count);
    DropEmptiedReadBlock();
}

uint32_t StreamRingBuffer::Read(void* buffer, uint32_t length)
{
    uint32_t piece = 0;
    const uint8_t* source = GetReadPiece(length, &piece);
    if (piece == 0)
        return 0;
    std::memcpy(buffer, source, piece);
    CommitRead(piece);
    return piece;
}
} // namespace morix
