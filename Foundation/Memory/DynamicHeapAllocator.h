#pragma once
// The engine's general heap: TLSF pools carved from regions taken from the system heap,
// very large requests taken straight from the system heap, and every pool given back the
// moment its last block is freed. An optional bucket allocator is tried first for small
// requests.
//
// Threads: a locking heap may be used from any thread; it holds its recursive mutex for
// the whole of every allocate, reallocate and free. A non-locking heap allocates and frees
// on one thread only (the main thread), but changes its pool and large-block lists under
// the mutex, so Contains and GetBlockSize may be asked from any thread (they lock when the
// heap is locking or the caller is not the main thread). Either way the byte counters have
// one writer at a time, so they are kept with plain stores.
//
// The constructor takes no memory, so a heap can live in static storage and be built
// during static initialisation; pools and records come from the system heap when needed.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
struct TlsfControl;

// Where a heap gets its regions, records and large blocks. The default is the C heap;
// tests put a heap over one they can make fail.
struct SystemHeapFunctions
{
    void* (*allocate)(size_t size, size_t alignment, void* userData);
    void (*free)(void* block, void* userData);
    void* userData;
    // A block of zero bytes; null clears one from allocate.
    void* (*allocateZeroed)(size_t size, size_t alignment, void* userData) = nullptr;
};
const SystemHeapFunctions& GetCSystemHeapFunctions();

// The heaps the memory system builds: the fallback heap and the main-thread and
// other-thread heaps of its split allocators.
struct DynamicHeapSetting
{
    const char* name;
    size_t poolSize;
    size_t smallPoolThreshold;
    bool locking;
};
inline constexpr DynamicHeapSetting kMemorySystemHeapSettings[] = {
    {"ALLOC_FALLBACK", 1 << 20, 0, true},
    {"ALLOC_DEFAULT_MAIN", 4 << 20, 1024, false},
    {"ALLOC_DEFAULT_THREAD", 1 << 20, 1024, true},
    {"ALLOC_GFX_MAIN", 4 << 20, 0, false},
    {"ALLOC_GFX_THREAD", 1 << 20, 0, true},
    {"ALLOC_CACHEOBJECTS_MAIN", 8 << 20, 0, false},
    {"ALLOC_CACHEOBJECTS_THREAD", 2 << 20, 0, true},
    {"ALLOC_TYPETREE_MAIN", 4 << 20, 0, false},
    {"ALLOC_TYPETREE_THREAD", 1 << 20, 0, true},
    {"ALLOC_PROFILER_MAIN", 4 << 20, 0, false},
    {"ALLOC_PROFILER_THREAD", 4 << 20, 0, true},
};

class DynamicHeapAllocator : public AllocatorBase
{
public:
    // The pool size must lie within the TLSF limits; any other is logged and every request
    // then becomes a large allocation.
    DynamicHeapAllocator(size_t poolSize, size_t smallPoolThreshold, bool locking, AllocatorBase* bucketAllocator, const char* name,
                         const SystemHeapFunctions& systemHeap = GetCSystemHeapFunctions());
    DynamicHeapAllocator(const DynamicHeapSetting& setting, AllocatorBase* bucketAllocator)
        : DynamicHeapAllocator(setting.poolSize, setting.smallPoolThreshold, setting.locking, bucketAllocator, setting.name)
    {
    }
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    // Placed as Allocate places it; a large block comes zeroed from the system heap, which
    // leaves fresh pages untouched.
    void* AllocateZeroed(size_t size, size_t alignment) override;
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* pointer) const override;
    // 0 for a pointer that is not one of this heap's blocks.
    size_t GetBlockSize(const void* block) const override;
    // The TLSF check and a walk over every pool; false when a pool disagrees with itself.
    bool CheckConsistency() override;

    size_t GetPoolSize() const { return m_PoolSize; }
    size_t GetSmallPoolThreshold() const { return m_SmallPoolThreshold; }
    bool IsLocking() const { return m_Locking; }
    // Pools currently held, in both lists. Same threading as Contains.
    int GetPoolCount() const;

    // Histogram walkers for TlsfWalkPool: a block of size s adds 1 to entry
    // min(floor(log2 s), entryCount - 1) of the table.
    struct BlockSizeClassTable
    {
        uint32_t* counters;
        uint32_t entryCount;
    };
    static void FreeBlockSizeClassWalker(void* data, size_t size, bool used, void* userData);
    static void UsedBlockSizeClassWalker(void* data, size_t size, bool used, void* userData);

    // The TLSF control of every pool, small list first, for walks and inspection. Same
    // threading as Contains; the controls stay valid only while the heap is left alone.
    int CollectPoolControls(TlsfControl** controls, int capacity) const;

private:
    struct HeapPool
    {
        HeapPool* previous;
        HeapPool* next;
        TlsfControl* control;
        char* region;
        uint32_t regionSize;
        uint32_t liveAllocations;
    };

    struct LargeAllocationRecord
    {
        LargeAllocationRecord* next;
        void* raw;
        void* block;
        uint64_t rawSize;
        uint64_t requestedSize;
    };

    void* AllocateChecked(size_t size, size_t alignment, bool zeroed);
    void* AllocateLocked(size_t size, size_t alignment, bool zeroed);
    void* AllocateFromPools(HeapPool* list, size_t size, size_t alignment, size_t rounded);
    void* AllocateLarge(size_t size, size_t alignment, bool zeroed);
    bool TryDeallocateLocked(void* block);
    HeapPool* CreatePool(HeapPool* list, size_t size);
    void ReleasePool(HeapPool* pool);
    HeapPool* FindPool(const void* pointer) const;
    LargeAllocationRecord* FindLarge(const void* pointer) const;
    void MoveToFront(HeapPool* list, HeapPool* pool);
    void CountPoolBlock(HeapPool* pool, void* block);
    bool LocksForQuery() const;

    void* SystemAllocate(size_t size) const { return m_SystemHeap.allocate(size, 16, m_SystemHeap.userData); }
    void* SystemAllocateZeroed(size_t size) const;
    void SystemFree(void* block) const { m_SystemHeap.free(block, m_SystemHeap.userData); }

    AllocatorBase* m_BucketAllocator;
    size_t m_SmallPoolThreshold;
    HeapPool m_SmallPools; // sentinels of the two lists
    HeapPool m_MainPools;
    mutable Mutex m_Mutex;
    bool m_Locking;
    size_t m_PoolSize;
    LargeAllocationRecord* m_LargeAllocations = nullptr;
    SystemHeapFunctions m_SystemHeap;
};
} // namespace morix
