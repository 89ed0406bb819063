#pragma once
// Two heaps behind one allocator: requests made on the main thread go to an unlocked main
// heap, requests from any other thread to a locked thread heap, and small requests to the
// shared bucket allocator when there is one. Another thread never frees into the main
// heap: its frees of main-heap blocks are queued, and the main thread carries them out at
// its next allocation here that the bucket allocator does not serve, and at every frame
// update.
//
// Threads: Allocate, Reallocate, Deallocate, TryDeallocate, Contains and GetBlockSize from
// any thread. FrameUpdate and ThreadCleanup act only when called on the main thread (on
// any other they do nothing); both release the queue when asked to clean up, which must
// happen only once no other thread frees through this allocator any more (shutdown).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
class BucketAllocator;

class ThreadSplitAllocator final : public AllocatorBase
{
public:
    // The heaps (and the bucket allocator, which may be null) outlive this allocator; the
    // main heap must be a non-locking heap and the thread heap a locking one.
    ThreadSplitAllocator(const char* name, AllocatorBase* bucketAllocator, AllocatorBase* mainHeap, AllocatorBase* threadHeap);
    // With the engine's bucket allocator, requests above its largest size skip it at once.
    ThreadSplitAllocator(const char* name, BucketAllocator* bucketAllocator, AllocatorBase* mainHeap, AllocatorBase* threadHeap);
    ThreadSplitAllocator(const char* name, std::nullptr_t, AllocatorBase* mainHeap, AllocatorBase* threadHeap)
        : ThreadSplitAllocator(name, static_cast<AllocatorBase*>(nullptr), mainHeap, threadHeap)
    {
    }
    ~ThreadSplitAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* AllocateZeroed(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    // False, with nothing queued, for a block that neither heap nor the bucket allocator
    // holds: the caller goes on to look for its owner.
    bool TryDeallocate(void* block) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* block) const override;
    bool CheckConsistency() override;

    // The sums of the two heaps; bucket blocks are counted by the bucket allocator.
    uint64_t GetUsedBytes() const override;
    uint64_t GetReservedBytes() const override;
    uint64_t GetOverheadBytes() const override;
    uint64_t GetPeakUsedBytes() const override { return 0; }
    uint32_t GetAllocationCount() const override { return 0; }

    void ThreadCleanup() override;
    void FrameUpdate(bool cleanup) override;

    AllocatorBase* GetMainHeap() const { return m_MainHeap; }
    AllocatorBase* GetThreadHeap() const { return m_ThreadHeap; }
    // Frees queued by other threads and not yet carried out. Any thread.
    uint32_t GetPendingDeferredFreeCount() const;

private:
    struct DeferredFreeQueue
    {
        void** blocks;
        uint32_t count;
        uint32_t capacity;
        std::atomic<uint32_t> pending;
        AllocatorBase* freeingHeap;
        AllocatorBase* arrayHeap;
        Mutex mutex;
    };

    template<bool kZeroed>
    void* AllocateFrom(size_t size, size_t alignment);
    AllocatorBase* CurrentHeap() const;
    AllocatorBase* OtherHeap() const;
    bool IsBucketBlock(const void* pointer) const;
    bool DeferFree(void* block);
    void DrainDeferredFrees(DeferredFreeQueue* queue);
    // Drains the queue and frees it with its array; the next cross-thread free makes a new one.
    void ReleaseDeferredFrees();

    AllocatorBase* m_BucketAllocator;
    // The same allocator when it is the engine's bucket allocator, called without the
    // virtual dispatch; requests above its largest size never reach it.
    BucketAllocator* m_EngineBucket = nullptr;
    size_t m_BucketLargestSize;
    AllocatorBase* m_MainHeap;
    AllocatorBase* m_ThreadHeap;
    std::atomic<DeferredFreeQueue*> m_DeferredFrees{nullptr};
};
} // namespace morix
