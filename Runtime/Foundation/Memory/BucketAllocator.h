#pragma once
// Small blocks (up to the largest size class, alignment up to 16) served without locks on
// the common paths. Blocks of one size class come from 16 KB pages whose first word holds
// the class's block size; pages are cut from large blocks taken from the system heap. A
// pointer is one of ours when it lies inside one of the large blocks.
//
// Any thread may allocate and free, and may free a block another thread allocated. Locks
// are taken only to add a page to a bucket or a large block to the allocator.

#include <atomic>
#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/LockFree/LockFreeStack.h"
#include "Runtime/Foundation/Memory/AllocatorBase.h"
#include "Runtime/Foundation/Threads/Mutex.h"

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
        std::atomic<uint32_t> usedBlocks;
        std::atomic<uint32_t> pageCount;
        std::atomic<uint32_t> peakUsedBlocks;
        std::atomic<uint32_t> canGrow;
        uint32_t blockSize;
        uint32_t stride;
        Mutex mutex;
    };

    bool AddLargeBlock();
    bool AddPage(Bucket& bucket);
    // The bucket of a block handed out by this allocator, or null for any other pointer;
    // reads only the header of a page inside a large block.
    Bucket* BucketForBlock(const void* block) const;

    uint32_t m_Granularity;
    uint32_t m_GranularityShift;
    uint32_t m_LargestSize;
    uint32_t m_LargeBlockSize;
    LargeBlock* m_LargeBlocks = nullptr;
    std::atomic<uint32_t> m_LargeBlockCount{0};
    std::atomic<uint32_t> m_PageCursor{0};
    uint32_t m_MaxLargeBlocks;
    dynamic_array<Bucket*> m_Buckets;
    Mutex m_Mutex;
};
} // namespace morix
