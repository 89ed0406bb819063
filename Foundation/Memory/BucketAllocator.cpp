/*
 * Serves small blocks from buckets of fixed sizes, each with a lock-free free list. An empty
 * bucket takes a page from the current large block, stamps its block size at the page start and
 * lists the page's blocks; when the large block runs out, another comes from the system heap. A
 * free rounds the address down to its page and reads the stamp to find the bucket, so blocks carry
 * no header of their own. Taking and returning listed blocks needs no lock; bucket.mutex guards a
 * bucket's growth and m_Mutex the adding of large blocks, taken in that order.
 */
#include "Foundation/Memory/BucketAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/AddressSanitizerPoison.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"

namespace morix
{
namespace
{
// m_PageCursor packs two values so that one atomic add can claim a page: the low 8 bits hold the
// large block's index, the bits above them a page offset in bytes.
constexpr uint32_t kCursorIndexMask = 0xFF;

// A listed block's data is poisoned past its link to the next, which a thread taking blocks
// off the list may read after another has taken this one.
void PoisonFreeBlock(void* block, size_t size)
{
    PoisonFreeRegion(static_cast<char*>(block) + sizeof(LockFreeNode), size - sizeof(LockFreeNode));
}

// __builtin_clz is undefined for 0, hence the guard. For a power of two the result is its shift:
// 16 gives 4.
uint32_t HighestBit32(uint32_t value) { return value == 0 ? 0 : 31u - static_cast<uint32_t>(__builtin_clz(value)); }

// Tells threads apart without a call: the thread pointer is unique among live threads.
uintptr_t CurrentThreadToken()
{
#if defined(__x86_64__) && defined(__has_builtin)
#if __has_builtin(__builtin_thread_pointer)
    return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#else
    return static_cast<uintptr_t>(Thread::CurrentId());
#endif
#else
    return static_cast<uintptr_t>(Thread::CurrentId());
#endif
}

// The large blocks back an allocator of the memory system, so they come straight from the
// system heap rather than through a label.
void* TakeFromSystemHeap(size_t size)
{
    void* block = nullptr;
    return posix_memalign(&block, 16, size) == 0 ? block : nullptr;
}
} // namespace

// The constructing thread becomes the owner, whose block counts are kept apart from those of other
// threads. The number of large blocks is capped at 256 because the cursor has 8 bits for the
// index.
BucketAllocator::BucketAllocator(const char* name, uint32_t granularity, uint32_t bucketCount, uint32_t largeBlockSize,
                                 uint32_t maxLargeBlocks)
    : AllocatorBase(name)
    , m_GranularityShift(HighestBit32(granularity))
    , m_LargestSize(granularity * bucketCount)
    , m_LargeBlockSize(largeBlockSize)
    , m_MaxLargeBlocks(maxLargeBlocks > kCursorIndexMask + 1 ? kCursorIndexMask + 1 : maxLargeBlocks)
    , m_OwnerThread(CurrentThreadToken())
    , m_Buckets(kMemDynamicArray)
{
    // Allocate finds the bucket by a shift, which equals a division only for a power of two.
    if (granularity == 0 || (granularity & (granularity - 1)) != 0)
    {
        PostLogMessage("Bucket allocator granularity must be a power of two", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        m_LargestSize = 0;
        return;
    }
    m_Buckets.resize_uninitialized(bucketCount, true);
    bool complete = m_Buckets.size() == bucketCount;
    for (uint32_t i = 0; i < m_Buckets.size(); ++i)
    {
        void* memory = MORIX_MALLOC_ALIGNED(kMemDefault, sizeof(Bucket), 16);
        if (memory == nullptr)
        {
            complete = false;
            // Cuts the array to the buckets that exist, so that the loops over it, the
            // destructor's included, meet no unset pointer.
            m_Buckets.resize_uninitialized(i, true);
            break;
        }
        Bucket* bucket = new (memory) Bucket();
        bucket->usedBlocks.store(0, std::memory_order_relaxed);
        bucket->pageCount.store(0, std::memory_order_relaxed);
        bucket->peakUsedBlocks.store(0, std::memory_order_relaxed);
        bucket->canGrow.store(1, std::memory_order_relaxed);
        bucket->blockSize = granularity * (i + 1);
        // Blocks are spaced in multiples of 16 to keep their alignment along the page: a 24-byte
        // block takes a stride of 32.
        bucket->stride = (bucket->blockSize + 15u) & ~15u;
        // 2^32 / stride rounded up, which lets a free replace a division by a multiplication and a
        // shift. For stride 48 it is 89478486; an offset of 96 times that, shifted right by 32,
        // gives slot 2.
        bucket->strideReciprocal = ((uint64_t(1) << 32) + bucket->stride - 1) / bucket->stride;
        bucket->ownerUsedBlocks.store(0, std::memory_order_relaxed);
        m_Buckets[i] = bucket;
    }
    // Without the full set of buckets a request could index past the array: serve nothing.
    if (!complete)
        m_LargestSize = 0;

    // Allocated at its full size once, so entries never move and FindLargeBlock can read them
    // without a lock.
    m_LargeBlocks =
        static_cast<LargeBlock*>(MORIX_MALLOC_ALIGNED(kMemDefault, sizeof(LargeBlock) * (m_MaxLargeBlocks ? m_MaxLargeBlocks : 1), 16));
    bool haveBlock = false;
    // The cursor starts one page in and AddPage needs the end of the claimed page below the block
    // size, so a large block of two pages or less could never yield a page.
    if (m_LargeBlocks != nullptr && m_MaxLargeBlocks > 0 && m_LargeBlockSize > kPageSize * 2)
        haveBlock = AddLargeBlock();
    if (!haveBlock)
    {
        for (Bucket* bucket : m_Buckets)
            bucket->canGrow.store(0, std::memory_order_relaxed);
    }
}

BucketAllocator::~BucketAllocator()
{
    for (Bucket* bucket : m_Buckets)
    {
        // The buckets were built by placement new, so the destructor is called by hand before the
        // memory goes back.
        bucket->~Bucket();
        MORIX_FREE(kMemDefault, bucket);
    }
    const uint32_t count = m_LargeBlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
        std::free(reinterpret_cast<void*>(m_LargeBlocks[i].begin));
    MORIX_FREE(kMemDefault, m_LargeBlocks);
}

bool BucketAllocator::AddLargeBlock()
{
    // AddPage calls in here with m_Mutex already held, so it has to be a mutex that one thread can
    // lock twice.
    MutexLock lock(m_Mutex);
    const uint32_t index = m_LargeBlockCount.load(std::memory_order_relaxed);
    if (index >= m_MaxLargeBlocks)
        return false;
    void* memory = TakeFromSystemHeap(m_LargeBlockSize);
    if (memory == nullptr)
        return false;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(memory);
    m_LargeBlocks[index] = LargeBlock{begin, begin + m_LargeBlockSize, (begin + kPageSize - 1) & ~uintptr_t(kPageSize - 1)};
    uint32_t cursor = m_PageCursor.load(std::memory_order_relaxed);
    // Other threads may be adding to the cursor meanwhile; the exchange is retried until it
    // replaces the latest value.
    while (!m_PageCursor.compare_exchange_weak(cursor, index + kPageSize, std::memory_order_acq_rel))
    {
    }
    // Stored with release after the entry is filled in, so a reader that loads the count with
    // acquire sees complete entries below it.
    m_LargeBlockCount.store(index + 1, std::memory_order_release);
    return true;
}

// Called with bucket.mutex held. True means that trying again is worthwhile, not that this bucket
// got a page: after adding a large block, or finding that another thread did, it returns without
// carving one.
bool BucketAllocator::AddPage(Bucket& bucket)
{
    // The add claims the page at the old offset for this thread alone, even against other buckets
    // growing at the same time.
    const uint32_t old = m_PageCursor.fetch_add(kPageSize, std::memory_order_acq_rel);
    const uint32_t next = old + kPageSize;
    const uint32_t index = next & kCursorIndexMask;
    // The aligned area may start up to one page into the block: the offset plus the page
    // must stay inside the block.
    if (next < m_LargeBlockSize && index < m_LargeBlockCount.load(std::memory_order_acquire))
    {
        char* page = reinterpret_cast<char*>(m_LargeBlocks[index].alignedBegin + (old & ~kCursorIndexMask));
        bucket.pageCount.fetch_add(1, std::memory_order_acq_rel);
        std::memcpy(page, &bucket.blockSize, sizeof(uint32_t));
        LockFreeNodeChain chain;
        // The last block needs room for its own size only, not for the padding up to the next
        // stride.
        for (uint32_t offset = kPageHeaderSize; offset + bucket.blockSize <= kPageSize; offset += bucket.stride)
        {
            chain.Append(reinterpret_cast<LockFreeNode*>(page + offset));
            PoisonFreeBlock(page + offset, bucket.blockSize);
        }
        // The page is listed in one push, after its stamp is written, so a block taken from the
        // list can be traced back to its bucket.
        if (chain.first != nullptr)
            bucket.freeList.PushRange(chain.first, chain.last);
        return true;
    }

    MutexLock lock(m_Mutex);
    // A changed index means that another thread has moved the cursor to a new large block while
    // this one waited, so Allocate should simply retry.
    if ((m_PageCursor.load(std::memory_order_acquire) & kCursorIndexMask) != index)
        return true;
    if (m_LargeBlockCount.load(std::memory_order_relaxed) >= m_MaxLargeBlocks || !AddLargeBlock())
    {
        // Only this bucket is marked; the others find out when they run dry. Blocks freed back to
        // it are still handed out.
        bucket.canGrow.store(0, std::memory_order_release);
        return false;
    }
    return true;
}

void* BucketAllocator::Allocate(size_t size, size_t alignment)
{
    // A largest size of 0 marks an allocator that could not be set up.
    if (size > m_LargestSize || alignment > kMaxAlignment || m_LargestSize == 0)
        return nullptr;
    // Subtracting 1 keeps exact multiples in their own bucket: with granularity 16, size 32 gives
    // index 1 (32-byte blocks) and size 33 gives index 2 (48-byte blocks). Size 0 shares the first
    // bucket.
    const uint32_t index = size == 0 ? 0 : static_cast<uint32_t>((size - 1) >> m_GranularityShift);
    Bucket& bucket = *m_Buckets[index];
    for (;;)
    {
        if (LockFreeNode* node = bucket.freeList.Pop())
        {
            uint32_t used;
            if (CurrentThreadToken() == m_OwnerThread)
            {
                // Only the owner writes its share: a plain store is enough.
                const uint32_t ownerUsed = bucket.ownerUsedBlocks.load(std::memory_order_relaxed) + 1;
                bucket.ownerUsedBlocks.store(ownerUsed, std::memory_order_relaxed);
                used = ownerUsed + bucket.usedBlocks.load(std::memory_order_relaxed);
            }
            else
            {
                used =
                    bucket.usedBlocks.fetch_add(1, std::memory_order_relaxed) + 1 + bucket.ownerUsedBlocks.load(std::memory_order_relaxed);
            }
            uint32_t peak = bucket.peakUsedBlocks.load(std::memory_order_relaxed);
            while (used > peak && !bucket.peakUsedBlocks.compare_exchange_weak(peak, used, std::memory_order_relaxed))
            {
            }
            // Must wait until the block is off the list and belongs to this thread; the stride
            // padding behind it stays as it was.
            UnpoisonUsedRegion(node, bucket.blockSize);
            return node;
        }
        if (bucket.canGrow.load(std::memory_order_acquire) == 0)
            return nullptr;
        // Read after the failed pop and compared again under the lock: if the count has moved,
        // another thread added a page while this one waited, and the loop goes back to the list
        // instead of claiming a second page.
        const uint32_t pagesSeen = bucket.pageCount.load(std::memory_order_acquire);
        MutexLock lock(bucket.mutex);
        if (bucket.pageCount.load(std::memory_order_acquire) == pagesSeen && !AddPage(bucket))
            return nullptr;
    }
}

inline const BucketAllocator::LargeBlock* BucketAllocator::FindLargeBlock(uintptr_t address) const
{
    const uint32_t count = m_LargeBlockCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (address >= m_LargeBlocks[i].begin && address < m_LargeBlocks[i].end)
            return &m_LargeBlocks[i];
    }
    return nullptr;
}

inline BucketAllocator::Bucket* BucketAllocator::BucketForBlockIn(const LargeBlock& large, uintptr_t address) const
{
    // Pages lie in the aligned area only; anything else cannot be a block.
    const uintptr_t page = address & ~uintptr_t(kPageSize - 1);
    if (page < large.alignedBegin || page + kPageSize > large.end)
        return nullptr;
    uint32_t blockSize = 0;
    std::memcpy(&blockSize, reinterpret_cast<const void*>(page), sizeof(uint32_t));
    if (blockSize == 0)
        return nullptr;
    const uint32_t index = (blockSize - 1) >> m_GranularityShift;
    // The stamp must be exactly a bucket's size: with granularity 16 a value of 40 leads to index
    // 2, whose blocks have 48 bytes, and is refused.
    if (index >= m_Buckets.size() || m_Buckets[index]->blockSize != blockSize)
        return nullptr;
    Bucket* bucket = m_Buckets[index];
    const uint32_t offset = static_cast<uint32_t>(address - page);
    if (offset < kPageHeaderSize || offset + blockSize > kPageSize)
        return nullptr;
    // Offsets stay below 2^14 and strides below 2^16, where the reciprocal gives the exact
    // quotient.
    const uint32_t delta = offset - kPageHeaderSize;
    const uint32_t slot = static_cast<uint32_t>((uint64_t(delta) * bucket->strideReciprocal) >> 32);
    // Refuses a pointer into the middle of a block: with stride 48 an offset of 100 gives slot 2,
    // and 2 * 48 is 96, not 100.
    if (slot * bucket->stride != delta)
        return nullptr;
    return bucket;
}

BucketAllocator::Bucket* BucketAllocator::BucketForBlock(const void* block) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const LargeBlock* large = FindLargeBlock(address);
    return large != nullptr ? BucketForBlockIn(*large, address) : nullptr;
}

void BucketAllocator::FreeBlock(Bucket& bucket, void* block)
{
    LockFreeNode* node = static_cast<LockFreeNode*>(block);
    // Before it is listed: from then on another thread may take it and open it.
    PoisonFreeBlock(block, bucket.blockSize);
    bucket.freeList.PushRange(node, node);
    // The share changed is that of the freeing thread, not of the one that allocated. If another
    // thread allocates a block and the owner frees it, the owner's share wraps to 0xFFFFFFFF while
    // the other stays 1; the unsigned sum is still 0, so only the sum of the two has a meaning.
    if (CurrentThreadToken() == m_OwnerThread)
        bucket.ownerUsedBlocks.store(bucket.ownerUsedBlocks.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    else
        bucket.usedBlocks.fetch_sub(1, std::memory_order_relaxed);
}

void BucketAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    Bucket* bucket = BucketForBlock(block);
    if (bucket == nullptr)
    {
        PostLogMessage("Bucket allocator was asked to free a block it does not hold", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return;
    }
    FreeBlock(*bucket, block);
}

// Tests the large blocks' ranges only, so page headers and free blocks count as contained too.
bool BucketAllocator::Contains(const void* pointer) const { return FindLargeBlock(reinterpret_cast<uintptr_t>(pointer)) != nullptr; }

bool BucketAllocator::TryDeallocate(void* block)
{
    // One range test decides ownership and finds the page.
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const LargeBlock* large = FindLargeBlock(address);
    if (large == nullptr)
        return false;
    Bucket* bucket = BucketForBlockIn(*large, address);
    if (bucket == nullptr)
    {
        PostLogMessage("Bucket allocator was asked to free a block it does not hold", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        // Nothing was freed, yet the address lies in this allocator's memory. The base version
        // answers the same, since Contains holds there.
        return true;
    }
    FreeBlock(*bucket, block);
    return true;
}

size_t BucketAllocator::GetBlockSize(const void* block) const
{
    const Bucket* bucket = BucketForBlock(block);
    // The bucket's block size, which may exceed the size asked for; 0 when the address is not a
    // block.
    return bucket ? bucket->blockSize : 0;
}

void* BucketAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(block);
        return nullptr;
    }
    const size_t oldSize = GetBlockSize(block);
    // A block stays in place while its bucket's size suffices: with granularity 16, 33 bytes sit
    // in a 48-byte block and can grow to 48. Shrinking never moves it.
    if (oldSize >= size && alignment <= kMaxAlignment)
        return block;
    void* moved = Allocate(size, alignment);
    // The old block is untouched and still the caller's, for instance when the new size exceeds
    // the largest bucket.
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, oldSize < size ? oldSize : size);
    Deallocate(block);
    return moved;
}

// Counts whole blocks rather than requested sizes, computed from the buckets on each call. Other
// threads may allocate during the loop, so the total is not a snapshot.
uint64_t BucketAllocator::GetUsedBytes() const
{
    uint64_t total = 0;
    for (const Bucket* bucket : m_Buckets)
        total += uint64_t(bucket->blockSize) * bucket->LiveBlocks();
    return total;
}

// The live blocks of every bucket: the counts the buckets keep anyway.
uint32_t BucketAllocator::GetAllocationCount() const
{
    uint32_t total = 0;
    for (const Bucket* bucket : m_Buckets)
        total += bucket->LiveBlocks();
    return total;
}

// Adds up the peak of each bucket, which may have occurred at different times. If 16-byte blocks
// peaked at 10 and 32-byte blocks later at 5, this gives 320 even if the two were never live
// together.
uint64_t BucketAllocator::GetPeakUsedBytes() const
{
    uint64_t total = 0;
    for (const Bucket* bucket : m_Buckets)
        total += uint64_t(bucket->blockSize) * bucket->peakUsedBlocks.load(std::memory_order_relaxed);
    return total;
}

uint64_t BucketAllocator::GetReservedBytes() const
{
    return uint64_t(m_LargeBlockSize) * m_LargeBlockCount.load(std::memory_order_relaxed);
}

uint32_t BucketAllocator::GetBucketPageCount(uint32_t bucketIndex) const
{
    return bucketIndex < m_Buckets.size() ? m_Buckets[bucketIndex]->pageCount.load(std::memory_order_acquire) : 0;
}

bool BucketAllocator::CanBucketGrow(uint32_t bucketIndex) const
{
    return bucketIndex < m_Buckets.size() && m_Buckets[bucketIndex]->canGrow.load(std::memory_order_acquire) != 0;
}
} // namespace morix
