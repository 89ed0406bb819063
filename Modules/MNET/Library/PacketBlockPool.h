#pragma once
// Fixed-size packet blocks handed between threads without a lock: free blocks wait in a
// lock-free queue, one block per node; the node a take frees travels with the block (in a word
// before it) and carries it back on its return. A preallocated pool is bounded by its count (a take then fails when all are out); a
// pool made with count 0 preallocates nothing and grows on demand without bound.
//
// Take and Return: any thread. Init and the destructor: the owner, with every block returned.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/LockFree/LockFreeQueue.h"

namespace morix::mnet
{
// The bytes before a packet's payload that the transport keeps for its own header.
inline constexpr size_t kPacketBlockHeaderSize = 176;

class PacketBlockPool
{
public:
    PacketBlockPool() = default;
    ~PacketBlockPool();
    PacketBlockPool(const PacketBlockPool&) = delete;
    PacketBlockPool& operator=(const PacketBlockPool&) = delete;

    // Blocks of blockSize bytes, 16-byte aligned; count of them made at once (0: none, unbounded).
    // False (logged) when the memory cannot be had.
    bool Init(size_t blockSize, uint32_t preallocatedCount);

    // A block with its header cleared, or null when a bounded pool has none left.
    void* Take();
    void Return(void* block);

    size_t GetBlockSize() const { return m_BlockSize; }
    bool IsBounded() const { return m_Bounded; }
    // Blocks made so far. No count of blocks out is kept: a counter every take and return
    // touches would be the one contended line between the threads.
    uint32_t GetAllocatedCount() const { return m_Allocated.load(std::memory_order_acquire); }

private:
    LockFreeQueueNode* NewNode();
    void* NewBlock();

    LockFreeQueue* m_FreeBlocks = nullptr;
    size_t m_BlockSize = 0;
    bool m_Bounded = false;
    std::atomic<uint32_t> m_Allocated{0};
};
} // namespace morix::mnet
