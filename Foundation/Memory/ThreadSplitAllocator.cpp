/*
 * Sends each request to the bucket allocator first when it qualifies, then to the heap that
 * belongs to the calling thread, and looks for the owner of a freed block in that same order. A
 * free that another thread makes of a main-heap block ends in one queue, created on first need and
 * published through an atomic pointer. The queue's mutex guards its array, and its pending flag
 * lets main-thread allocations skip that mutex when nothing waits. The main thread drains the
 * queue before it allocates from its heap and in FrameUpdate; cleanup drains once more and then
 * takes the queue apart.
 */
#include "Foundation/Memory/ThreadSplitAllocator.h"

#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/MainThread.h"

namespace morix
{
namespace
{
constexpr size_t kSplitBucketMaxAlignment = 16;
// First size of the queue's array, in entries; doubling starts from here.
constexpr uint32_t kMinimumQueueCapacity = 128;

// Serialises the creation of every split allocator's queue.
Mutex& QueueCreationMutex()
{
    // A function-local static is built on first use, so an allocator that defers a free during
    // static initialisation still finds a constructed mutex.
    static Mutex s_Mutex;
    return s_Mutex;
}
} // namespace

// SIZE_MAX lets any size through to a bucket allocator of unknown kind, which may decline by
// returning null; the request then falls to a heap.
ThreadSplitAllocator::ThreadSplitAllocator(const char* name, AllocatorBase* bucketAllocator, AllocatorBase* mainHeap,
                                           AllocatorBase* threadHeap)
    : AllocatorBase(name)
    , m_BucketAllocator(bucketAllocator)
    , m_BucketLargestSize(SIZE_MAX)
    , m_MainHeap(mainHeap)
    , m_ThreadHeap(threadHeap)
{
}

ThreadSplitAllocator::ThreadSplitAllocator(const char* name, BucketAllocator* bucketAllocator, AllocatorBase* mainHeap,
                                           AllocatorBase* threadHeap)
    : ThreadSplitAllocator(name, static_cast<AllocatorBase*>(bucketAllocator), mainHeap, threadHeap)
{
    m_EngineBucket = bucketAllocator;
    m_BucketLargestSize = bucketAllocator != nullptr ? bucketAllocator->GetLargestSize() : 0;
}

ThreadSplitAllocator::~ThreadSplitAllocator() { ReleaseDeferredFrees(); }

void ThreadSplitAllocator::ReleaseDeferredFrees()
{
    // Detaching the queue with an exchange makes a second call, such as the destructor after
    // ThreadCleanup, find null and return.
    DeferredFreeQueue* queue = m_DeferredFrees.exchange(nullptr, std::memory_order_acq_rel);
    if (queue == nullptr)
        return;
    DrainDeferredFrees(queue);
    // The array goes back too: forgetting the queue would otherwise lose it.
    if (queue->blocks != nullptr)
        queue->arrayHeap->Deallocate(queue->blocks);
    // The queue was built by placement new, so it is destroyed by hand before its memory goes back
    // under the same label.
    queue->~DeferredFreeQueue();
    MORIX_FREE(kMemManager, queue);
}

AllocatorBase* ThreadSplitAllocator::CurrentHeap() const { return CurrentThreadIsMainThread() ? m_MainHeap : m_ThreadHeap; }

AllocatorBase* ThreadSplitAllocator::OtherHeap() const { return CurrentThreadIsMainThread() ? m_ThreadHeap : m_MainHeap; }

bool ThreadSplitAllocator::IsBucketBlock(const void* pointer) const
{
    return m_BucketAllocator != nullptr && m_BucketAllocator->Contains(pointer);
}

void* ThreadSplitAllocator::Allocate(size_t size, size_t alignment) { return AllocateFrom<false>(size, alignment); }

void* ThreadSplitAllocator::AllocateZeroed(size_t size, size_t alignment) { return AllocateFrom<true>(size, alignment); }

template<bool kZeroed>
void* ThreadSplitAllocator::AllocateFrom(size_t size, size_t alignment)
{
    // A strict alignment rules the buckets out whatever the size: 32 bytes aligned to 64 go
    // straight to a heap.
    if (m_BucketAllocator != nullptr && size <= m_BucketLargestSize && alignment <= kSplitBucketMaxAlignment)
    {
        // A null from the bucket allocator is not a failure; the request goes on to a heap. Bucket
        // memory is cleared here, while the heaps clear their own.
        if (void* block =
                m_EngineBucket != nullptr ? m_EngineBucket->Allocate(size, alignment) : m_BucketAllocator->Allocate(size, alignment))
            return kZeroed ? std::memset(block, 0, size) : block;
    }
    const bool onMainThread = CurrentThreadIsMainThread();
    AllocatorBase* heap = onMainThread ? m_MainHeap : m_ThreadHeap;
    if (onMainThread)
    {
        // Queued frees are carried out before the allocation, so their memory can serve this very
        // request.
        DeferredFreeQueue* queue = m_DeferredFrees.load(std::memory_order_acquire);
        if (queue != nullptr && queue->pending.load(std::memory_order_acquire) != 0)
            DrainDeferredFrees(queue);
    }
    return kZeroed ? heap->AllocateZeroed(size, alignment) : heap->Allocate(size, alignment);
}

void* ThreadSplitAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(block);
        return nullptr;
    }

    if (IsBucketBlock(block))
    {
        // Read before the block is touched, because it bounds the copy below: growing from 64 to
        // 200 bytes copies 64.
        const size_t oldSize = m_BucketAllocator->GetBlockSize(block);
        if (alignment <= kSplitBucketMaxAlignment)
        {
            if (void* resized = m_BucketAllocator->Reallocate(block, size, alignment))
                return resized;
        }
        // This goes through the full routing, so a block that outgrew the buckets lands in the
        // calling thread's heap. On failure the old block stays valid.
        void* moved = Allocate(size, alignment);
        if (moved == nullptr)
            return nullptr;
        std::memcpy(moved, block, size < oldSize ? size : oldSize);
        m_BucketAllocator->Deallocate(block);
        return moved;
    }

    AllocatorBase* current = CurrentHeap();
    if (current->Contains(block))
        return current->Reallocate(block, size, alignment);

    // The other heap's block moves into the current heap; its free is deferred when needed.
    AllocatorBase* other = OtherHeap();
    if (!other->Contains(block))
    {
        MORIX_LOG_ERROR("%s: %p is not a block of this allocator; it was not reallocated.", m_Name, block);
        return nullptr;
    }
    const size_t oldSize = other->GetBlockSize(block);
    // Taken directly from the current heap: the bucket allocator is not tried here, even for a
    // small size.
    void* moved = current->Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, size < oldSize ? size : oldSize);
    TryDeallocate(block);
    return moved;
}

void ThreadSplitAllocator::Deallocate(void* block)
{
    if (!TryDeallocate(block))
        MORIX_LOG_ERROR("%s: %p is not a block of this allocator; it was not freed.", m_Name, block);
}

// Returns true when the caller need not search for an owner, which covers null, a finished free
// and a queued one.
bool ThreadSplitAllocator::TryDeallocate(void* block)
{
    if (block == nullptr)
        return true;
    // The bucket allocator's range test comes first: it is the cheapest and the most common.
    if (m_EngineBucket != nullptr ? m_EngineBucket->TryDeallocate(block)
                                  : (m_BucketAllocator != nullptr && m_BucketAllocator->TryDeallocate(block)))
        return true;
    const bool onMainThread = CurrentThreadIsMainThread();
    if ((onMainThread ? m_MainHeap : m_ThreadHeap)->TryDeallocate(block))
        return true;
    // The thread heap locks itself, so the main thread can free into it at once; only the opposite
    // direction has to wait.
    if (onMainThread)
        return m_ThreadHeap->TryDeallocate(block);
    // Only a block the main heap really holds may wait for the main thread; anything else
    // would be dropped at the drain, so its owner has to be found by the caller instead.
    if (!m_MainHeap->Contains(block))
        return false;
    return DeferFree(block);
}

// Returns true even when memory runs out: the main heap is known to hold the block, so a search
// for another owner would be pointless. The block then stays allocated.
bool ThreadSplitAllocator::DeferFree(void* block)
{
    DeferredFreeQueue* queue = m_DeferredFrees.load(std::memory_order_acquire);
    if (queue == nullptr)
    {
        MutexLock creationLock(QueueCreationMutex());
        // Loaded again under the mutex, since another thread may have created the queue while this
        // one waited.
        queue = m_DeferredFrees.load(std::memory_order_acquire);
        if (queue == nullptr)
        {
            void* memory = MORIX_MALLOC_ALIGNED(kMemManager, sizeof(DeferredFreeQueue), 16);
            if (memory == nullptr)
            {
                MORIX_LOG_ERROR("%s: no memory to queue the free of %p; the block stays allocated.", m_Name, block);
                return true;
            }
            queue = new (memory) DeferredFreeQueue();
            queue->blocks = nullptr;
            queue->count = 0;
            queue->capacity = 0;
            queue->pending.store(0, std::memory_order_relaxed);
            queue->freeingHeap = m_MainHeap;
            // Threads other than the main one grow the array, so it has to come from the locking
            // heap.
            queue->arrayHeap = m_ThreadHeap;
            // Published last, with release order, so a thread that loads the pointer sees the
            // fields filled in.
            m_DeferredFrees.store(queue, std::memory_order_release);
        }
    }

    MutexLock lock(queue->mutex);
    if (queue->count == queue->capacity)
    {
        // Capacity goes 0, 128, 256, 512: the minimum wins at first because twice 0 is 0.
        const uint32_t capacity = queue->capacity * 2 > kMinimumQueueCapacity ? queue->capacity * 2 : kMinimumQueueCapacity;
        // The result is kept apart from queue->blocks until it is known to be non-null; on failure
        // the old array and its entries remain in place.
        void** blocks = static_cast<void**>(queue->arrayHeap->Reallocate(queue->blocks, capacity * sizeof(void*), 16));
        if (blocks == nullptr)
        {
            MORIX_LOG_ERROR("%s: no memory to queue the free of %p; the block stays allocated.", m_Name, block);
            return true;
        }
        queue->blocks = blocks;
        queue->capacity = capacity;
    }
    queue->blocks[queue->count++] = block;
    queue->pending.store(1, std::memory_order_release);
    return true;
}

void ThreadSplitAllocator::DrainDeferredFrees(DeferredFreeQueue* queue)
{
    MutexLock lock(queue->mutex);
    // Cleared under the same mutex that DeferFree holds while it sets the flag, so a block queued
    // after this drain raises it again.
    queue->pending.store(0, std::memory_order_relaxed);
    for (uint32_t i = 0; i < queue->count; ++i)
    {
        if (!queue->freeingHeap->TryDeallocate(queue->blocks[i]))
            MORIX_LOG_ERROR("%s: a queued free of %p found no block in the main heap.", m_Name, queue->blocks[i]);
    }
    // The array and its capacity are kept for the next round.
    queue->count = 0;
}

bool ThreadSplitAllocator::Contains(const void* pointer) const
{
    if (pointer == nullptr)
        return false;
    return IsBucketBlock(pointer) || CurrentHeap()->Contains(pointer) || OtherHeap()->Contains(pointer);
}

size_t ThreadSplitAllocator::GetBlockSize(const void* block) const
{
    if (IsBucketBlock(block))
        return m_BucketAllocator->GetBlockSize(block);
    // Each heap answers only for its own blocks: a thread-heap pool block has no record
    // that the main heap could read.
    const size_t size = m_MainHeap->GetBlockSize(block);
    // A size of 0 from the main heap is taken to mean that the block is not its own.
    return size != 0 ? size : m_ThreadHeap->GetBlockSize(block);
}

bool ThreadSplitAllocator::CheckConsistency()
{
    bool consistent = m_ThreadHeap->CheckConsistency();
    // The main heap has no lock, so it is checked on the main thread alone; elsewhere the answer
    // covers just the thread heap.
    if (CurrentThreadIsMainThread())
        consistent = m_MainHeap->CheckConsistency() && consistent;
    return consistent;
}

uint64_t ThreadSplitAllocator::GetUsedBytes() const { return m_MainHeap->GetUsedBytes() + m_ThreadHeap->GetUsedBytes(); }

uint64_t ThreadSplitAllocator::GetReservedBytes() const { return m_MainHeap->GetReservedBytes() + m_ThreadHeap->GetReservedBytes(); }

uint64_t ThreadSplitAllocator::GetOverheadBytes() const { return m_MainHeap->GetOverheadBytes() + m_ThreadHeap->GetOverheadBytes(); }

// Reads the exact count under the mutex, because the pending flag tells only whether something
// waits.
uint32_t ThreadSplitAllocator::GetPendingDeferredFreeCount() const
{
    DeferredFreeQueue* queue = m_DeferredFrees.load(std::memory_order_acquire);
    if (queue == nullptr)
        return 0;
    MutexLock lock(queue->mutex);
    return queue->count;
}

void ThreadSplitAllocator::FrameUpdate(bool cleanup)
{
    // Draining frees into the unlocked main heap, which only the main thread may touch.
    if (!CurrentThreadIsMainThread())
        return;
    if (DeferredFreeQueue* queue = m_DeferredFrees.load(std::memory_order_acquire))
    {
        DrainDeferredFrees(queue);
        if (cleanup)
        {
            MutexLock lock(queue->mutex);
            if (queue->blocks != nullptr)
                queue->arrayHeap->Deallocate(queue->blocks);
            // Array, count and capacity are reset together, so the drain inside ThreadCleanup
            // finds an empty queue and no array to free twice.
            queue->blocks = nullptr;
            queue->count = 0;
            queue->capacity = 0;
        }
    }
    if (cleanup)
        ThreadCleanup();
}

void ThreadSplitAllocator::ThreadCleanup()
{
    if (!CurrentThreadIsMainThread())
        return;
    ReleaseDeferredFrees();
}
} // namespace morix
