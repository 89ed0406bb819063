#pragma once
// Small blocks (up to the largest size class, alignment up to 16) served without locks on
// the common paths. Blocks of one size class come from 16 KB pages whose first word holds
// the class's block size; pages are cut from large blocks taken from the system heap. A
// pointer is one of ours when it lies inside one of the large blocks.
//
// Any thread may allocate and free, and may free a block another thread allocated. Locks
// are taken only to add a page to a bucket or a large block to the allocator. The thread
// that built the allocator (the main thread, in the engine's set-up) keeps its own share of
// every bucket's used-block count with plain stores, so its common paths cost the free
// list's compare-and-swap and nothing else that locks the bus.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/LockFree/LockFreeStack.h"
#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
class BucketAllocator final : public AllocatorBase
{
public:
    static constexpr uint32_t kPageSize = 16384;
    static constexpr uint32_t kPageHeaderSize = 16;
    static constexpr uint32_t kMaxAlignment = 16;

    // Main thread, before other threads use it. The granularity must be a power of two.
    BucketAllocator(const char* name, uint32_t granularity, uint32_t bucketCount, uint32_t largeBlockSize, uint32_t maxLargeBlocks);
    ~BucketAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* block) const override;

    uint64_t GetUsedBytes() const override;
    uint64_t GetPeakUsedBytes() const override;
    uint64_t GetReservedBytes() const override;
    uint64_t GetOverheadBytes() const override { return 0; }
    uint32_t GetAllocationCount() const override;

    uint32_t GetLargestSize() const { return m_LargestSize; }
    // Inspection for tests and statistics: pages added to a bucket, and whether it may grow.
    uint32_t GetBucketPageCount(uint32_t bucketIndex) const;
    bool CanBucketGrow(uint32_t bucketIndex) const;
    uint32_t GetLargeBlockCount() const { return m_LargeBlockCount.load(std::memory_order_acquire); }

private:
    struct LargeBlock
    {
        uintptr_t begin;
        uintptr_t end;
        uintptr_t alignedBegin;
    };

    struct Bucket
    {
        LockFreeStack freeList; // first: the stack needs 16-byte alignment
        // Blocks taken minus blocks given back by threads other than the owner thread; the
        // owner's share is kept apart, written by that thread alone. Either share may wrap
        // below zero when blocks cross threads; their sum is the live count.
        std::atomic<uint32_t> usedBlocks;
        std::atomic<uint32_t> pageCount;
        std::atomic<uint32_t> peakUsedBlocks;
        std::atomic<uint32_t> canGrow;
        uint32_t blockSize;
        uint32_t stride;
        // ceil(2^32 / stride): the block index of a page offset without a division.
        uint64_t strideReciprocal;
        std::atomic<uint32_t> ownerUsedBlocks;
        Mutex mutex;

        uint32_t LiveBlocks() const { return usedBlocks.load(std::memory_order_relaxed) + ownerUsedBlocks.load(std::memory_order_relaxed); }
    };

    bool AddLargeBlock();
    bool AddPage(Bucket& bucket);
    // The bucket of a block handed out by this allocator, or null for any other pointer;
    // reads only the header of a page inside a large block.
    Bucket* BucketForBlock(const void* block) const;
    // The same for a pointer already known to lie inside the given large block.
    inline Bucket* BucketForBlockIn(const LargeBlock& large, uintptr_t address) const;
    // The large block holding the address, or null.
    inline const LargeBlock* FindLargeBlock(uintptr_t address) const;
    void FreeBlock(Bucket& bucket, void* block);

    uint32_t m_GranularityShift;
    uint32_t m_LargestSize;
    uint32_t m_LargeBlockSize;
    LargeBlock* m_LargeBlocks = nullptr;
    std::atomic<uint32_t> m_LargeBlockCount{0};
    std::atomic<uint32_t> m_PageCursor{0};
    uint32_t m_MaxLargeBlocks;
    // The thread that built the allocator, by its thread pointer; it writes the owner shares.
    uintptr_t m_OwnerThread;
    dynamic_array<Bucket*> m_Buckets;
    Mutex m_Mutex;
};
} // namespace morix
