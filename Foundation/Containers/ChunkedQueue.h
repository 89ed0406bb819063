#pragma once
// ChunkedQueue: a single-producer single-consumer queue of fixed-size items in a chain of
// blocks whose sizes are powers of two. The first block is the smallest power of two not below
// the size asked for; each further block is the smallest power of two not below the bytes
// the queue holds at that moment, so capacity doubles while nothing is read. Items never
// straddle blocks: the bytes left at a block's end that cannot hold an item are skipped
// (counted as written and as available, then skipped by the reader). A block is freed as
// soon as the reader has emptied it and the writer has moved on.
//
// Use (the loading thread pushes, the main thread reads):
//     ChunkedQueue queue(sizeof(InstanceID), 4096, kMemSerialization);
//     queue.Push(&instanceID);                           // producer
//     while (const void* item = queue.Peek()) { ...; queue.Pop(); } // consumer
//
// Threads: Push on one producer thread; Peek, Pop and HasData on one consumer thread, both at
// once. The counts they share change atomically. FreeAllBlocks and destruction need both
// sides quiet; a Push after FreeAllBlocks starts a new first block.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class ChunkedQueue
{
public:
    static constexpr uint32_t kNoByteLimit = 0xFFFFFFFFu;

    // The byte limit bounds the blocks held at once; a push that would need more is refused.
    ChunkedQueue(uint32_t itemSize, uint32_t firstBlockRequest, MemoryLabel label, uint32_t byteLimit = kNoByteLimit);
    ~ChunkedQueue();
    ChunkedQueue(const ChunkedQueue&) = delete;
    ChunkedQueue& operator=(const ChunkedQueue&) = delete;

    // Producer: copies the item in; false (with an error) when no block could be had.
    bool Push(const void* item);

    // Consumer: the oldest item, read in place, or null when none is complete yet.
    const void* Peek();
    // Consumer: releases the item Peek gave.
    void Pop();
    // Either side: whether bytes are waiting (an item, or the skipped end before one).
    bool HasData() const { return m_Available.load(std::memory_order_acquire) != 0; }
    uint32_t GetAvailableBytes() const { return m_Available.load(std::memory_order_acquire); }
    // The sizes of the blocks held, together.
    size_t GetCapacity() const { return m_Capacity.load(std::memory_order_acquire); }
    uint32_t GetItemSize() const { return m_ItemSize; }

    // Both sides quiet: frees every block; nothing is left to read.
    void FreeAllBlocks();

private:
    struct Block
    {
        uint8_t* memory;
        std::atomic<Block*> next;
        uint32_t size;
        // Bytes written (the producer's) and read (the consumer's) from the block's start.
        std::atomic<uint32_t> writeOffset;
        uint32_t readOffset;
        bool owned;
        MemoryLabel label;
    };

    Block* AllocateBlock(size_t size);
    void FreeBlock(Block* block);
    // Producer: chains a block sized by the rule above as the write block.
    Block* ChainNewBlock();

    uint32_t m_ItemSize;
    uint32_t m_FirstBlockRequest;
    uint32_t m_ByteLimit;
    MemoryLabel m_Label;
    std::atomic<size_t> m_Capacity{0};
    std::atomic<uint32_t> m_Available{0};
    Block* m_ReadBlock = nullptr;
    Block* m_WriteBlock = nullptr;
};
} // namespace morix
