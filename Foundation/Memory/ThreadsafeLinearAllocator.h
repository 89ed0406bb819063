#pragma once
// Job temporary memory shared by all threads: allocations bump a block's used bytes with
// one atomic add, and a block is recycled whole once every allocation in it has been
// freed. Requests of a whole block or more, and requests made while every block holds
// live allocations, go to "TempOverflow". Each allocation is stamped with the frame slot
// it was made in; FrameUpdate warns about allocations that outlive four frames.
//
// Any thread may allocate and free any allocation. The mutex is taken only to move to
// another block. FrameUpdate runs on the main thread once per frame.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
class MemorySystem;

class ThreadsafeLinearAllocator final : public AllocatorBase
{
public:
    static constexpr uint32_t kLiveTag = 0x0D06F00D;
    static constexpr uint32_t kFreedTag = 0x0DCDCDCD;
    static constexpr int kFrameSlots = 4;
    static constexpr uint32_t kMaxBlockCount = 256; // the block index has 8 bits

    // A null memory system means the process-wide one.
    ThreadsafeLinearAllocator(uint32_t blockSize, uint32_t maxBlocks, const char* name, MemorySystem* memorySystem = nullptr);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* block) const override;
    void FrameUpdate(bool cleanup) override;

    uint64_t GetUsedBytes() const override;
    uint64_t GetReservedBytes() const override;
    uint64_t GetPeakUsedBytes() const override { return 0; }
    uint64_t GetOverheadBytes() const override { return 0; }
    uint32_t GetAllocationCount() const override { return 0; }

    uint32_t GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    int32_t GetCurrentBlockIndex() const { return m_CurrentBlock.load(std::memory_order_acquire); }
    uint32_t GetOverflowAllocationCount() const { return m_OverflowAllocations.load(std::memory_order_acquire); }
    // The allocations not yet freed, in the blocks and in overflow. One left over pins its
    // whole block, so a program that frees everything it made can check that this returns to
    // where it was.
    uint32_t GetLiveAllocationCount() const;

private:
    struct Block
    {
        char* address;
        std::atomic<uint32_t> usedBytes;
        std::atomic<uint32_t> liveAllocations;
    };

    bool AddBlockLocked();
    void* AllocateOverflow(size_t need, size_t size, size_t alignment);
    void* Finish(char* raw, size_t size, size_t alignment, uint32_t blockIndex, bool overflow);
    // The index of the block holding the pointer, or -1.
    int32_t FindBlock(const void* pointer) const;
    // True when the pointer may be one of this allocator's overflow allocations, judged
    // without reading the memory around it.
    bool IsOverflowCandidate(const void* pointer) const;
    // True when the 16 bytes before the pointer belong to this allocator's memory, so that
    // its header may be read.
    bool HeaderIsReadable(const void* pointer) const;
    MemorySystem& System() const;

    Block* m_Blocks = nullptr;
    std::atomic<int32_t> m_CurrentBlock{-1};
    std::atomic<uint32_t> m_BlockCount{0};
    std::atomic<uint32_t> m_OverflowAllocations{0};
    uint32_t m_BlockSize;
    uint32_t m_MaxBlocks;
    Mutex m_Mutex;
    std::atomic<uint32_t> m_CurrentFrameSlot{0};
    // Signed: an allocation freed after its slot was reported and cleared takes the count below
    // 0, which must not read as live allocations at the slot's next turn.
    std::atomic<int32_t> m_FrameSlotLive[kFrameSlots] = {};
    MemorySystem* m_MemorySystem;
};
} // namespace morix
