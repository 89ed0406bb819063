/*
 * Serves blocks from three sources tried in turn: an optional bucket allocator, TLSF pools cut
 * from system memory, and single large system blocks. Freeing, resizing and queries look for a
 * block's owner in that same order. The heap shares two circular pool lists, a list of large
 * blocks and its counters; list changes are made under m_Mutex even on a heap without locking,
 * because other threads may query it. Beneath it, the default system heap wraps the C library and
 * keeps big freed regions for reuse, under a lock of its own.
 */
#include "Foundation/Memory/DynamicHeapAllocator.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/AddressSanitizerPoison.h"
#include "Foundation/Memory/LargeBlockHeader.h"
#include "Foundation/Memory/Tlsf.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Threads/Thread.h"

namespace morix
{
namespace
{
constexpr size_t kMinimumAlignment = 16;
constexpr size_t kBucketMaxAlignment = 16;
constexpr int kLargeAllocationTries = 5;
// Multiplied by the attempt number: 0.05, 0.1, 0.15 and 0.2 seconds, half a second in all before a
// large request is given up.
constexpr double kProbePauseSeconds = 0.05;

bool IsPowerOfTwo(size_t value) { return value != 0 && (value & (value - 1)) == 0; }
// The rounded-down log2: 156 gives 7. Zero is answered apart because __builtin_clzll is undefined
// for it.
int HighestBit(uint64_t word) { return word == 0 ? -1 : 63 - __builtin_clzll(word); }

// Rounds up to a multiple of a power of two; false when that overflows.
bool AlignUpChecked(size_t value, size_t alignment, size_t* result)
{
    // Tested before adding, because a wrapped sum would come out as a small size that looks valid.
    if (value > SIZE_MAX - (alignment - 1))
        return false;
    *result = (value + alignment - 1) & ~(alignment - 1);
    return true;
}

// Pool regions the heaps give back are kept for a while instead of going to the C library,
// which unmaps blocks this large at once: a load that frees its objects and the next one that
// reads them again would otherwise fault in every page anew. A kept region's pages are
// marked free to the kernel, which takes them back only under memory pressure; untouched
// since, they come back without a fault.
constexpr size_t kKeptRegionMinimumSize = 1 << 20;
constexpr size_t kKeptRegionSlots = 64;
constexpr size_t kKeptRegionBudget = size_t(256) << 20;

struct KeptRegion
{
    void* block;
    size_t size;
};

// The first count slots run from the oldest region to the newest, and bytes is the sum of their
// sizes; both hold whenever the flag is clear.
struct KeptRegions
{
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    KeptRegion slots[kKeptRegionSlots] = {};
    size_t count = 0;
    size_t bytes = 0;

    void Lock()
    {
        // A waiting thread sleeps until the flag changes. The loop is needed because another
        // thread may set the flag again before the woken one gets to it.
        while (busy.test_and_set(std::memory_order_acquire))
            busy.wait(true, std::memory_order_relaxed);
    }
    void Unlock()
    {
        busy.clear(std::memory_order_release);
        busy.notify_one();
    }
};
constinit KeptRegions s_KeptRegions;

// A kept region at least as large as asked for (by no more than an eighth) and aligned as
// asked; null when there is none. Its contents are whatever its last user left, or zeros
// where the kernel took pages back. Only the bytes asked for are unpoisoned, as a fresh
// block of that size would be.
void* TakeKeptRegion(size_t size, size_t alignment)
{
    if (size < kKeptRegionMinimumSize)
        return nullptr;
    void* found = nullptr;
    s_KeptRegions.Lock();
    // Searches from the newest region back. For an 8 MB request, regions of 8 to 9 MB qualify; a
    // larger one stays for a larger request.
    for (size_t i = s_KeptRegions.count; i-- > 0;)
    {
        const KeptRegion region = s_KeptRegions.slots[i];
        if (region.size < size || region.size - size > size / 8 || reinterpret_cast<uintptr_t>(region.block) % alignment != 0)
            continue;
        found = region.block;
        s_KeptRegions.bytes -= region.size;
        // Closes the gap without reordering, since KeepRegion evicts from the front and counts on
        // the oldest regions being there.
        std::memmove(s_KeptRegions.slots + i, s_KeptRegions.slots + i + 1, (s_KeptRegions.count - i - 1) * sizeof(KeptRegion));
        --s_KeptRegions.count;
        break;
    }
    s_KeptRegions.Unlock();
    if (found != nullptr)
        UnpoisonUsedRegion(found, size);
    return found;
}

// True when the block was kept rather than handed to the C library (or was kept already). The
// newest regions are kept: when the slots or the byte budget are full, the oldest kept ones
// go to the C library.
bool KeepRegion(void* block)
{
    // The usable size may exceed what was once asked for, which is not known here. The budget, the
    // poisoning and later matches all work with this figure.
    const size_t size = malloc_usable_size(block);
    if (size < kKeptRegionMinimumSize || size > kKeptRegionBudget)
        return false;
    // Given back as far as its users know, but still allocated to the sanitizer's heap: poisoned
    // while kept, a stale read or write of it is reported instead of reading old contents.
    PoisonFreeRegion(block, size);
    // The whole pages inside the block: the kernel may reclaim them, else they stay. Marked
    // before the region is listed, since from then on another thread may take it and write.
    // They lie within the block's usable bytes, which start after its own chunk header and end
    // no further than the next chunk's size field, so the C library's records stay whole.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // The start rounds up and the end rounds down. With 4 KB pages, a block from 0x10010 to
    // 0x110010 gives the range 0x11000 to 0x110000, and the partial pages at both ends are left
    // alone.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_FREE);
    // Evicted regions are collected here and freed after Unlock, so the C library is not called
    // with the flag held. The array cannot overflow, because no more regions can be evicted than
    // there are slots.
    KeptRegion evicted[kKeptRegionSlots];
    size_t evictedCount = 0;
    s_KeptRegions.Lock();
    // A block given back twice would be listed twice and handed to two users; the C library
    // would have refused the second free, so the kept list does too.
    for (size_t i = 0; i < s_KeptRegions.count; ++i)
    {
        if (s_KeptRegions.slots[i].block == block)
        {
            s_KeptRegions.Unlock();
            MORIX_LOG_ERROR("The system heap: %p was freed twice; the second free was ignored.", block);
            return true;
        }
    }
    size_t oldest = 0;
    // Ends with an empty list at the latest, because size was checked against the budget above.
    // With 250 MB kept and 10 MB arriving, the oldest regions go until at most 246 MB remain.
    while (s_KeptRegions.count - oldest == kKeptRegionSlots || s_KeptRegions.bytes + size > kKeptRegionBudget)
    {
        evicted[evictedCount++] = s_KeptRegions.slots[oldest];
        s_KeptRegions.bytes -= s_KeptRegions.slots[oldest].size;
        ++oldest;
    }
    if (oldest != 0)
    {
        std::memmove(s_KeptRegions.slots, s_KeptRegions.slots + oldest, (s_KeptRegions.count - oldest) * sizeof(KeptRegion));
        s_KeptRegions.count -= oldest;
    }
    s_KeptRegions.slots[s_KeptRegions.count++] = KeptRegion{block, size};
    s_KeptRegions.bytes += size;
    s_KeptRegions.Unlock();
    for (size_t i = 0; i < evictedCount; ++i)
    {
        // Lifts the poison put on when the region was kept, before the C library gets the block
        // back.
        UnpoisonUsedRegion(evicted[i].block, evicted[i].size);
        std::free(evicted[i].block);
    }
    return true;
}

void* CHeapAllocate(size_t size, size_t alignment, void* userData)
{
    (void)userData;
    // posix_memalign refuses an alignment smaller than a pointer.
    const size_t aligned = alignment < sizeof(void*) ? sizeof(void*) : alignment;
    if (void* kept = TakeKeptRegion(size, aligned))
        return kept;
    void* block = nullptr;
    if (posix_memalign(&block, aligned, size) != 0)
        return nullptr;
    return block;
}

// Kept regions are dirty, so a zeroed block always comes from the C library, whose calloc
// leaves freshly mapped pages alone.
void* CHeapAllocateZeroed(size_t size, size_t alignment, void* userData)
{
    (void)userData;
    // calloc promises alignment only up to that of max_align_t; a stricter request is allocated
    // aligned and cleared by hand.
    if (alignment <= alignof(std::max_align_t))
        return std::calloc(1, size);
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0)
        return nullptr;
    return std::memset(block, 0, size);
}

void CHeapFree(void* block, void* userData)
{
    (void)userData;
    if (block != nullptr && KeepRegion(block))
        return;
    std::free(block);
}

// Constant-initialised, so heaps built during static initialisation can use it.
constexpr SystemHeapFunctions s_CSystemHeap = {&CHeapAllocate, &CHeapFree, nullptr, &CHeapAllocateZeroed};

// Remembers the mutex only if it was asked to take it, so the destructor unlocks exactly what the
// constructor locked.
class OptionalLock
{
public:
    OptionalLock(Mutex& mutex, bool take) : m_Mutex(take ? &mutex : nullptr)
    {
        if (m_Mutex)
            m_Mutex->Lock();
    }
    ~OptionalLock()
    {
        if (m_Mutex)
            m_Mutex->Unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    Mutex* m_Mutex;
};

// Counts a block under the rounded-down log2 of its size, with the last entry collecting
// everything above. In a table of 8 entries, 100 bytes count in entry 6 and 5000 bytes (bit 12) in
// entry 7.
void AddToSizeClass(size_t size, void* userData)
{
    DynamicHeapAllocator::BlockSizeClassTable* table = static_cast<DynamicHeapAllocator::BlockSizeClassTable*>(userData);
    if (table == nullptr || table->counters == nullptr || table->entryCount == 0)
        return;
    const uint32_t size32 = static_cast<uint32_t>(size);
    uint32_t entry = size32 == 0 ? 0 : static_cast<uint32_t>(HighestBit(size32));
    if (entry > table->entryCount - 1)
        entry = table->entryCount - 1;
    ++table->counters[entry];
}

struct PoolTally
{
    uint32_t usedBlocks;
    uint64_t usedBytes;
};

// Walk callback for CheckConsistency, which compares the tally of a pool's used blocks with the
// counts kept while allocating.
void TallyUsedBlocks(void* data, size_t size, bool used, void* userData)
{
    (void)data;
    if (!used)
        return;
    PoolTally* tally = static_cast<PoolTally*>(userData);
    ++tally->usedBlocks;
    tally->usedBytes += size;
}
} // namespace

const SystemHeapFunctions& GetCSystemHeapFunctions() { return s_CSystemHeap; }

DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, size_t smallPoolThreshold, bool locking, AllocatorBase* bucketAllocator,
                                           const char* name, const SystemHeapFunctions& systemHeap)
    : AllocatorBase(name)
    , m_BucketAllocator(bucketAllocator)
    , m_SmallPoolThreshold(smallPoolThreshold)
    , m_Locking(locking)
    , m_PoolSize(poolSize)
    , m_SystemHeap(systemHeap)
{
    // The list member is itself a node without a region, linked to itself while the list is empty.
    // Linking and unlinking a pool therefore need no null checks, and a walk ends when it is back
    // at this node.
    m_SmallPools = HeapPool{&m_SmallPools, &m_SmallPools, nullptr, nullptr, 0, 0};
    m_MainPools = HeapPool{&m_MainPools, &m_MainPools, nullptr, nullptr, 0, 0};
    // A pool's regionSize is a 32-bit field, hence the upper limit. With a pool size of 0, no
    // request is below it, so AllocateLocked sends each one to AllocateLarge.
    if (poolSize < kTlsfMinimumRegionSize || poolSize > UINT32_MAX)
    {
        MORIX_LOG_ERROR("%s: a pool size of %zu bytes is out of range; every block will be taken from the system.", name ? name : "",
                        poolSize);
        m_PoolSize = 0;
    }
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    for (HeapPool* list : {&m_SmallPools, &m_MainPools})
    {
        // ReleasePool unlinks the pool, which is what moves this loop on. Blocks still in use lose
        // their memory with it.
        while (list->next != list)
            ReleasePool(list->next);
    }
    while (m_LargeAllocations != nullptr)
    {
        LargeAllocationRecord* record = m_LargeAllocations;
        m_LargeAllocations = record->next;
        SystemFree(record->raw);
        SystemFree(record);
    }
}

// Skipping the lock on the main thread relies on that thread being the only one to change a heap
// without locking. A query from another thread takes the mutex, under which the lists are changed.
bool DynamicHeapAllocator::LocksForQuery() const { return m_Locking || !CurrentThreadIsMainThread(); }

void* DynamicHeapAllocator::Allocate(size_t size, size_t alignment) { return AllocateChecked(size, alignment, false); }

void* DynamicHeapAllocator::AllocateZeroed(size_t size, size_t alignment) { return AllocateChecked(size, alignment, true); }

void* DynamicHeapAllocator::AllocateChecked(size_t size, size_t alignment, bool zeroed)
{
    if (!IsPowerOfTwo(alignment))
    {
        MORIX_LOG_ERROR("%s: alignment %zu is not a power of two.", m_Name, alignment);
        return nullptr;
    }
    if (alignment < kMinimumAlignment)
        alignment = kMinimumAlignment;
    if (size == 0)
        size = 1;
    // Null from the bucket allocator is not yet a failure: the pools and then the system are
    // tried. The blocks it does serve are not added to this heap's own counters.
    if (m_BucketAllocator != nullptr && alignment <= kBucketMaxAlignment)
    {
        if (void* block = zeroed ? m_BucketAllocator->AllocateZeroed(size, alignment) : m_BucketAllocator->Allocate(size, alignment))
            return block;
    }
    // On a locking heap the mutex is held from here on, and MoveToFront, CreatePool, ReleasePool
    // and AllocateLarge lock it once more. That requires a mutex which its holder may lock again.
    OptionalLock lock(m_Mutex, m_Locking);
    return AllocateLocked(size, alignment, zeroed);
}

void* DynamicHeapAllocator::AllocateLocked(size_t size, size_t alignment, bool zeroed)
{
    // Sizes above 32 bytes round to 1/32 of their own magnitude, which keeps the number
    // of distinct sizes in the pools small.
    size_t rounded = 0;
    bool fits = AlignUpChecked(size, alignment, &rounded);
    // For 5000 bytes aligned to 16, the first step gives 5008. 5008 / 32 = 156 has its highest bit
    // at 7, so the step is 128 and the result is 5120.
    if (fits && rounded > 32)
        fits = AlignUpChecked(rounded, size_t(1) << HighestBit(rounded / 32), &rounded);
    if (!fits || size > SIZE_MAX - alignment - 7)
    {
        MORIX_LOG_CORE_ERROR("Size overflow in allocator.");
        return nullptr;
    }

    // Pool blocks may have been used before, so a zeroed one is cleared here; a large block
    // comes zeroed from the system heap.
    const auto poolBlock = [&](void* block) { return zeroed ? std::memset(block, 0, size) : block; };
    HeapPool* list = rounded < m_SmallPoolThreshold ? &m_SmallPools : &m_MainPools;
    HeapPool* first = list->next;
    // With a 16 MB pool size, a 3 MB request may search its whole list and add a pool, a 5 MB
    // request tries only the front pool before going to the system, and one of 16 MB goes there
    // directly.
    if (size < m_PoolSize && first != list)
    {
        if (void* block = TlsfMemalign(first->control, alignment, rounded))
        {
            CountPoolBlock(first, block);
            return poolBlock(block);
        }
    }
    // A request of a quarter pool or more never searches past the first pool.
    if (size < m_PoolSize / 4)
    {
        if (void* block = AllocateFromPools(list, size, alignment, rounded))
            return poolBlock(block);
        if (HeapPool* pool = CreatePool(list, size))
        {
            if (void* block = TlsfMemalign(pool->control, alignment, rounded))
            {
                CountPoolBlock(pool, block);
                return poolBlock(block);
            }
        }
    }
    return AllocateLarge(size, alignment, zeroed);
}

void* DynamicHeapAllocator::AllocateFromPools(HeapPool* list, size_t size, size_t alignment, size_t rounded)
{
    // The first pool was tried already whenever the request is below the pool size.
    HeapPool* pool = list->next;
    if (size < m_PoolSize && pool != list)
        pool = pool->next;
    for (; pool != list; pool = pool->next)
    {
        if (void* block = TlsfMemalign(pool->control, alignment, rounded))
        {
            // The pool that had room becomes the first one tried by the next request. Relinking it
            // in the middle of the walk is possible because the walk ends here.
            MoveToFront(list, pool);
            CountPoolBlock(pool, block);
            return block;
        }
    }
    return nullptr;
}

// Counts the size the pool gave the block, not the size asked for, because TryDeallocateLocked
// subtracts that same figure. The pool's live count decides when its region goes back to the
// system.
void DynamicHeapAllocator::CountPoolBlock(HeapPool* pool, void* block)
{
    ++pool->liveAllocations;
    RegisterAllocationExclusive(TlsfBlockSize(block));
}

void DynamicHeapAllocator::MoveToFront(HeapPool* list, HeapPool* pool)
{
    if (list->next == pool)
        return;
    // Taken whether or not the heap locks: a query from another thread may be walking the list at
    // this moment.
    MutexLock lock(m_Mutex);
    pool->previous->next = pool->next;
    pool->next->previous = pool->previous;
    pool->next = list->next;
    pool->previous = list;
    list->next->previous = pool;
    list->next = pool;
}

DynamicHeapAllocator::HeapPool* DynamicHeapAllocator::CreatePool(HeapPool* list, size_t size)
{
    // After a refused region, smaller ones are tried down to twice the request.
    void* region = nullptr;
    // With a 16 MB pool size, a 3 MB request tries regions of 16 and 8 MB. It stops before 4 MB,
    // which is not more than twice the request, and the caller then falls back to a large block.
    size_t regionSize = m_PoolSize;
    for (; regionSize >= kTlsfMinimumRegionSize && 2 * size < regionSize; regionSize /= 2)
    {
        region = SystemAllocate(regionSize);
        if (region != nullptr)
            break;
    }
    if (region == nullptr)
        return nullptr;

    HeapPool* pool = static_cast<HeapPool*>(SystemAllocate(sizeof(HeapPool)));
    TlsfControl* control = pool != nullptr ? TlsfCreateWithPool(region, regionSize) : nullptr;
    // The region is of use only with both its record and its TLSF heap. If either is missing,
    // whatever was obtained goes back, and no counter has been changed yet.
    if (control == nullptr)
    {
        if (pool != nullptr)
            SystemFree(pool);
        SystemFree(region);
        return nullptr;
    }
    AddExclusive(m_ReservedBytes, uint64_t(regionSize));
    pool->control = control;
    pool->region = static_cast<char*>(region);
    pool->regionSize = static_cast<uint32_t>(regionSize);
    pool->liveAllocations = 0;

    // The record is filled in completely before it is linked, since a query from another thread
    // can reach it as soon as the lock is released.
    MutexLock lock(m_Mutex);
    pool->next = list->next;
    pool->previous = list;
    list->next->previous = pool;
    list->next = pool;
    return pool;
}

void DynamicHeapAllocator::ReleasePool(HeapPool* pool)
{
    {
        // Unlinked before anything is freed, so that no query finds a region on its way back to
        // the system.
        MutexLock lock(m_Mutex);
        pool->previous->next = pool->next;
        pool->next->previous = pool->previous;
    }
    TlsfDestroy(pool->control);
    SystemFree(pool->region);
    SubtractExclusive(m_ReservedBytes, uint64_t(pool->regionSize));
    SystemFree(pool);
}

void* DynamicHeapAllocator::SystemAllocateZeroed(size_t size) const
{
    // A system heap with its own way of supplying zeros can avoid writing to fresh pages; without
    // one, the block is cleared here.
    if (m_SystemHeap.allocateZeroed != nullptr)
        return m_SystemHeap.allocateZeroed(size, 16, m_SystemHeap.userData);
    void* block = SystemAllocate(size);
    return block != nullptr ? std::memset(block, 0, size) : nullptr;
}

void* DynamicHeapAllocator::AllocateLarge(size_t size, size_t alignment, bool zeroed)
{
    const size_t rawSize = LargeBlockHeader::RawSize(size, alignment);
    for (int attempt = 1; attempt <= kLargeAllocationTries; ++attempt)
    {
        if (void* raw = zeroed ? SystemAllocateZeroed(rawSize) : SystemAllocate(rawSize))
        {
            // The record is what FindLarge and TryDeallocateLocked go by. A block without one
            // could not be found again, so it is given back and the whole attempt counts as
            // failed.
            LargeAllocationRecord* record = static_cast<LargeAllocationRecord*>(SystemAllocate(sizeof(LargeAllocationRecord)));
            if (record != nullptr)
            {
                void* block = LargeBlockHeader::Write(raw, size, alignment);
                *record = LargeAllocationRecord{nullptr, raw, block, rawSize, size};
                // The requested bytes count as reserved and the remainder of the raw block as
                // overhead, so the two together make up rawSize.
                AddExclusive(m_ReservedBytes, uint64_t(size));
                {
                    MutexLock lock(m_Mutex);
                    record->next = m_LargeAllocations;
                    m_LargeAllocations = record;
                }
                AddExclusive(m_OverheadBytes, uint64_t(rawSize - size));
                RegisterAllocationExclusive(size);
                return block;
            }
            SystemFree(raw);
        }
        if (attempt < kLargeAllocationTries)
        {
            LogPrintf("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n", attempt,
                      static_cast<unsigned long long>(size));
            Thread::SleepSeconds(attempt * kProbePauseSeconds);
        }
    }
    LogPrintf("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
              static_cast<unsigned long long>(size));
    return nullptr;
}

// Matches by address range, so any pointer into a region finds its pool, even one that is not the
// start of a block. FindLarge differs: it accepts only the exact address handed out. Both walk
// linearly, and callers hold the lock where one is needed.
DynamicHeapAllocator::HeapPool* DynamicHeapAllocator::FindPool(const void* pointer) const
{
    const char* address = static_cast<const char*>(pointer);
    for (const HeapPool* list : {&m_SmallPools, &m_MainPools})
    {
        for (HeapPool* pool = list->next; pool != list; pool = pool->next)
        {
            if (address >= pool->region && address < pool->region + pool->regionSize)
                return pool;
        }
    }
    return nullptr;
}

DynamicHeapAllocator::LargeAllocationRecord* DynamicHeapAllocator::FindLarge(const void* pointer) const
{
    for (LargeAllocationRecord* record = m_LargeAllocations; record != nullptr; record = record->next)
    {
        if (record->block == pointer)
            return record;
    }
    return nullptr;
}

void DynamicHeapAllocator::Deallocate(void* block)
{
    if (!TryDeallocate(block))
        MORIX_LOG_ERROR("%s: %p is not a block of this heap; it was not freed.", m_Name, block);
}

// False means that the pointer belongs to no source of this heap and that nothing was changed.
// Null counts as done, and so does a repeated free noticed in a pool, because the pointer does lie
// in this heap.
bool DynamicHeapAllocator::TryDeallocate(void* block)
{
    if (block == nullptr)
        return true;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(block))
    {
        m_BucketAllocator->Deallocate(block);
        return true;
    }
    OptionalLock lock(m_Mutex, m_Locking);
    return TryDeallocateLocked(block);
}

bool DynamicHeapAllocator::TryDeallocateLocked(void* block)
{
    if (HeapPool* pool = FindPool(block))
    {
        // Besides catching a block already marked free, this keeps a live count of 0 from being
        // lowered, which would wrap it to a huge value.
        if (TlsfBlockIsFree(block) || pool->liveAllocations == 0)
        {
            MORIX_LOG_ERROR("%s: %p was freed twice.", m_Name, block);
            return true;
        }
        // Read while the block is still in use: once freed, it may merge with a free neighbour and
        // have another size.
        RegisterDeallocationExclusive(TlsfBlockSize(block));
        --pool->liveAllocations;
        TlsfFree(pool->control, block);
        // The pool goes with its last block, so neither the pool nor the block may be touched
        // after this.
        if (pool->liveAllocations == 0)
            ReleasePool(pool);
        return true;
    }

    LargeAllocationRecord* record = nullptr;
    {
        MutexLock lock(m_Mutex);
        // The link is the address of the pointer that leads to the record, so the head of the list
        // and a record further on are removed the same way.
        for (LargeAllocationRecord** link = &m_LargeAllocations; *link != nullptr; link = &(*link)->next)
        {
            if ((*link)->block == block)
            {
                record = *link;
                *link = record->next;
                break;
            }
        }
    }
    if (record == nullptr)
        return false;
    // Takes back the amounts AllocateLarge added. The record is freed last because the sizes and
    // the raw pointer are read from it.
    RegisterDeallocationExclusive(record->requestedSize);
    SubtractExclusive(m_ReservedBytes, uint64_t(record->requestedSize));
    SubtractExclusive(m_OverheadBytes, uint64_t(record->rawSize - record->requestedSize));
    SystemFree(record->raw);
    SystemFree(record);
    return true;
}

void* DynamicHeapAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    // Size 0 means free here, whereas Allocate serves it as a block of one byte.
    if (size == 0)
    {
        Deallocate(block);
        return nullptr;
    }
    if (!IsPowerOfTwo(alignment))
    {
        MORIX_LOG_ERROR("%s: alignment %zu is not a power of two.", m_Name, alignment);
        return nullptr;
    }
    if (alignment < kMinimumAlignment)
        alignment = kMinimumAlignment;

    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(block))
    {
        const size_t oldSize = m_BucketAllocator->GetBlockSize(block);
        if (alignment <= kBucketMaxAlignment)
        {
            // If this yields nothing, the block is treated as still live: its contents are copied
            // to a new block from whichever source Allocate picks, and only then is it freed.
            if (void* resized = m_BucketAllocator->Reallocate(block, size, alignment))
                return resized;
        }
        void* moved = Allocate(size, alignment);
        if (moved == nullptr)
            return nullptr;
        std::memcpy(moved, block, size < oldSize ? size : oldSize);
        m_BucketAllocator->Deallocate(block);
        return moved;
    }

    OptionalLock lock(m_Mutex, m_Locking);
    size_t oldSize = 0;
    if (HeapPool* pool = FindPool(block))
    {
        // Taken before the resize, after which the block's earlier size can no longer be read.
        oldSize = TlsfBlockSize(block);
        size_t rounded = 0;
        if (AlignUpChecked(size, alignment, &rounded))
        {
            if (void* resized = TlsfAlignedRealloc(pool->control, block, alignment, rounded))
            {
                const size_t newSize = TlsfBlockSize(resized);
                const uint64_t used = m_UsedBytes.load(std::memory_order_relaxed);
                // The peak is raised as if the old and the new block had existed side by side.
                // With 100 bytes in use and a block growing from 40 to 60, the peak is at least
                // 160 while the use ends at 120. The number of allocations does not change.
                RaisePeakExclusive(used + newSize);
                m_UsedBytes.store(used + newSize - oldSize, std::memory_order_relaxed);
                return resized;
            }
        }
    }
    else if (LargeAllocationRecord* record = FindLarge(block))
    {
        // A large block is not resized in place; it always moves through the copy below.
        oldSize = static_cast<size_t>(record->requestedSize);
    }
    else
    {
        MORIX_LOG_ERROR("%s: %p is not a block of this heap; it was not reallocated.", m_Name, block);
        return nullptr;
    }

    // Allocate locks again under the lock held here, and it may reorder the lists or add a pool,
    // so TryDeallocateLocked looks the old block up afresh. If it fails, the old block stays as it
    // was.
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, size < oldSize ? size : oldSize);
    TryDeallocateLocked(block);
    return moved;
}

bool DynamicHeapAllocator::Contains(const void* pointer) const
{
    if (pointer == nullptr)
        return false;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(pointer))
        return true;
    OptionalLock lock(m_Mutex, LocksForQuery());
    return FindPool(pointer) != nullptr || FindLarge(pointer) != nullptr;
}

// A pool block answers with its size in the pool, which can exceed the request, and a large block
// with exactly the size asked for. Null and pointers from elsewhere give 0.
size_t DynamicHeapAllocator::GetBlockSize(const void* block) const
{
    if (block == nullptr)
        return 0;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(block))
        return m_BucketAllocator->GetBlockSize(block);
    OptionalLock lock(m_Mutex, LocksForQuery());
    if (FindPool(block) != nullptr)
        return TlsfBlockSize(block);
    if (const LargeAllocationRecord* record = FindLarge(block))
        return static_cast<size_t>(record->requestedSize);
    return 0;
}

// Recounts the used blocks of every pool and the large records, then compares them with the
// running totals. Bucket blocks appear on neither side. A mismatch does not stop the walk, so all
// pools are checked each time.
bool DynamicHeapAllocator::CheckConsistency()
{
    MutexLock lock(m_Mutex);
    bool consistent = true;
    uint64_t usedBytes = 0;
    uint64_t liveBlocks = 0;
    for (const HeapPool* list : {&m_SmallPools, &m_MainPools})
    {
        for (HeapPool* pool = list->next; pool != list; pool = pool->next)
        {
            if (TlsfCheck(pool->control) != 0)
                consistent = false;
            PoolTally tally = {0, 0};
            TlsfWalkPool(pool->control, &TallyUsedBlocks, &tally);
            if (tally.usedBlocks != pool->liveAllocations)
                consistent = false;
            usedBytes += tally.usedBytes;
            liveBlocks += tally.usedBlocks;
        }
    }
    for (const LargeAllocationRecord* record = m_LargeAllocations; record != nullptr; record = record->next)
    {
        usedBytes += record->requestedSize;
        ++liveBlocks;
    }
    if (usedBytes != m_UsedBytes.load(std::memory_order_relaxed) || liveBlocks != m_AllocationCount.load(std::memory_order_relaxed))
        consistent = false;
    return consistent;
}

int DynamicHeapAllocator::GetPoolCount() const
{
    OptionalLock lock(m_Mutex, LocksForQuery());
    int count = 0;
    for (const HeapPool* list : {&m_SmallPools, &m_MainPools})
        for (const HeapPool* pool = list->next; pool != list; pool = pool->next)
            ++count;
    return count;
}

// Writes at most capacity controls, those of the small pools first, and returns how many were
// written. A control is usable only until its pool is released, which happens when the pool's last
// block is freed.
int DynamicHeapAllocator::CollectPoolControls(TlsfControl** controls, int capacity) const
{
    OptionalLock lock(m_Mutex, LocksForQuery());
    int count = 0;
    for (const HeapPool* list : {&m_SmallPools, &m_MainPools})
        for (const HeapPool* pool = list->next; pool != list && count < capacity; pool = pool->next)
            controls[count++] = pool->control;
    return count;
}

// Like its counterpart for used blocks, a callback for walking a pool. userData must point to a
// BlockSizeClassTable or be null, in which case nothing is counted.
void DynamicHeapAllocator::FreeBlockSizeClassWalker(void* data, size_t size, bool used, void* userData)
{
    (void)data;
    if (!used)
        AddToSizeClass(size, userData);
}

void DynamicHeapAllocator::UsedBlockSizeClassWalker(void* data, size_t size, bool used, void* userData)
{
    (void)data;
    if (used)
        AddToSizeClass(size, userData);
}
} // namespace morix
