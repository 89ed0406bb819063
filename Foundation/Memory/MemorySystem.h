#pragma once
// The one memory system. Every block of the engine is taken and given back through it,
// tagged with a MemoryLabel that routes it to an allocator.
//
// It is created in static storage on the first request (which may come from a static
// initialiser) and is never torn down. Until the allocator set is built on the main
// thread, every label is served by the fallback heap. After set-up the routing never
// changes, and the allocate, reallocate and free paths take no lock of their own.
//
// Engine code calls the free functions and macros at the bottom of this header, which
// carry the calling source position; tests may build a private MemorySystem over
// allocators of their own.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Utilities/EnumFlags.h"

namespace morix
{
class AllocatorBase;

enum AllocateOptions : uint32_t
{
    kAllocateOptionNone = 0,
    // A failure is expected by the caller: no out-of-memory report, overflow is a warning.
    kAllocateOptionMayFail = 1,
};
MORIX_ENUM_FLAGS(AllocateOptions);

class MemorySystem
{
public:
    static constexpr int kMaxListedAllocators = 16;

    struct ListedAllocator
    {
        AllocatorBase* allocator;
        AllocatorBase* mainThreadHeap;  // only for a thread-split allocator
        AllocatorBase* otherThreadHeap; // only for a thread-split allocator
    };

    // The fallback heap serves everything until set-up and stays a candidate of the
    // owner search afterwards.
    explicit MemorySystem(AllocatorBase* fallbackHeap);
    ~MemorySystem() = default;
    MemorySystem(const MemorySystem&) = delete;
    MemorySystem& operator=(const MemorySystem&) = delete;

    // Any thread.
    void* AllocateWithLabelEx(size_t size, size_t alignment, MemoryLabel label, AllocateOptions options, const char* file, int line);
    void* AllocateWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line)
    {
        return AllocateWithLabelEx(size, alignment, label, kAllocateOptionNone, file, line);
    }
    void* CallocWithLabel(size_t count, size_t size, size_t alignment, MemoryLabel label, AllocateOptions options, const char* file,
                          int line);
    void* ReallocateWithLabelEx(void* block, size_t size, size_t alignment, MemoryLabel label, AllocateOptions options, const char* file,
                                int line);
    void FreeWithLabel(void* block, MemoryLabel label);

    // The inline paths of the free functions below. After set-up, outside single-allocator
    // mode, a named label's allocator is one table read: for allocation any named label
    // except "TempAlloc", for freeing the regular labels (5 to 143). Null when the general
    // path must decide.
    AllocatorBase* GetDirectAllocationRoute(MemoryLabel label) const
    {
        return m_RoutesDirect && static_cast<uint32_t>(label) < static_cast<uint32_t>(kMemLabelCount) && label != kMemTempAlloc
                   ? m_Routes[label].allocator
                   : nullptr;
    }
    AllocatorBase* GetDirectFreeRoute(MemoryLabel label) const
    {
        return m_RoutesDirect && label > kMemTempBackgroundJobAlloc && label < kMemLabelCount ? m_Routes[label].allocator : nullptr;
    }
    // The out-of-line ends of those paths: the report of an allocator that returned null
    // (yields null), and the owner search for a block its label's allocator did not take.
    void* AllocationFailed(size_t size, size_t alignment, MemoryLabel label, AllocateOptions options, const char* file, int line);
    void FreeUnclaimedBlock(void* block);

    // The operators new and delete of the whole program come here.
    void* AllocateForGlobalNew(size_t size, const char* file);
    void FreeForGlobalDelete(void* block);

    AllocatorBase* GetAllocator(MemoryLabel label);
    AllocatorBase* FindOwningAllocator(const void* pointer);
    MemoryLabel GetThreadVariantLabel(MemoryLabel label) const;
    static const char* GetLabelName(MemoryLabel label) { return GetMemoryLabelName(label); }

    // Custom allocators: at most 512 at once, guarded by their own mutex.
    MemoryLabel AddCustomAllocator(AllocatorBase* allocator);
    AllocatorBase* GetCustomAllocator(MemoryLabel label);
    AllocatorBase* RemoveCustomAllocator(MemoryLabel label);
    static bool IsCustomLabel(MemoryLabel label) { return label >= kMemFirstCustomLabel; }

    // Set-up, main thread only, before other engine threads start. The allocator set-ups
    // list their allocators, route every label, then call FinishSetUp.
    void AddListedAllocator(AllocatorBase* allocator, AllocatorBase* mainThreadHeap = nullptr, AllocatorBase* otherThreadHeap = nullptr);
    void SetRoute(MemoryLabel label, AllocatorBase* allocator, MemoryLabel threadVariantLabel = 0);
    void SetTLSFront(AllocatorBase* front) { m_TLSFront = front; }
    void SetBucketAllocator(AllocatorBase* bucket) { m_BucketAllocator = bucket; }
    void SetSingleAllocatorMode(bool enabled)
    {
        m_SingleAllocatorMode = enabled;
        m_RoutesDirect = m_Initialized && !enabled;
    }
    void FinishSetUp();

    bool AreAllocatorsCreated() const { return m_AllocatorsCreated; }
    bool IsInitialized() const { return m_Initialized; }
    bool IsSingleAllocatorMode() const { return m_SingleAllocatorMode; }
    int GetListedAllocatorCount() const { return m_ListedCount; }
    const ListedAllocator& GetListedAllocator(int index) const { return m_Listed[index]; }
    AllocatorBase* GetFallbackHeap() const { return m_FallbackHeap; }
    AllocatorBase* GetTLSFront() const { return m_TLSFront; }
    AllocatorBase* GetBucketAllocator() const { return m_BucketAllocator; }

    // Builds the allocator set once, on the main thread: the debug set-up for
    // "debugallocator", the system-heap set-up for "systemallocator", else the standard one.
    void InitializeAllocators();

    // Per-thread and per-frame hooks of the engine threads and the player loop.
    void ThreadInitialize(size_t temporaryAllocatorSize);
    void ThreadCleanup();
    void FrameUpdate(bool cleanup);
    void ThreadFrameUpdate();

    // Totals over the bucket allocator, the listed and the custom allocators (the fallback
    // heap is not counted).
    uint64_t GetTotalAllocatedMemory();
    uint64_t GetTotalReservedMemory();
    uint64_t GetTotalUnusedReservedMemory();
    uint64_t GetProfilerAllocatedMemory();
    // The calling thread's temporary stack.
    size_t GetTempAllocatorSize();
    bool SetTempAllocatorRequestedSize(size_t size);
    // The calling thread's temporary stack back to the size it was made with, when it holds
    // nothing and has grown beyond it.
    void TrimTempAllocator();

private:
    // The allocator that serves a label, before single-allocator mode is applied.
    AllocatorBase* RouteLabel(MemoryLabel label);
    // The allocation path shared by AllocateWithLabelEx and CallocWithLabel (zeroed).
    template<bool kZeroed>
    void* AllocateRouted(size_t size, size_t alignment, MemoryLabel label, AllocateOptions options, const char* file, int line);
    uint64_t SumOverAllocators(uint64_t (AllocatorBase::*counter)() const);
    void AddJobTemporaryAllocators();
    AllocatorBase* FirstListedAllocator() const { return m_ListedCount > 0 ? m_Listed[0].allocator : m_FallbackHeap; }
    // Copies a block into its new home and frees it through whichever allocator owns it.
    void HandOverBlock(void* block, void* moved, size_t size);

    ListedAllocator m_Listed[kMaxListedAllocators] = {};
    int m_ListedCount = 0;
    AllocatorBase* m_TLSFront = nullptr;
    AllocatorBase* m_BucketAllocator = nullptr;
    AllocatorBase* m_FallbackHeap;
    bool m_AllocatorsCreated = false;
    bool m_Initialized = false;
    bool m_SingleAllocatorMode = false;
    // Initialised and not in single-allocator mode: a named label's row is its allocator.
    bool m_RoutesDirect = false;

    // A free slot holds the index of the next free slot; a used one an allocator address.
    uintptr_t m_CustomSlots[kMaxCustomAllocators];
    uintptr_t m_CustomFreeHead = 0;
    Mutex m_CustomMutex;

    struct Route
    {
        AllocatorBase* allocator;
        MemoryLabel threadVariantLabel;
    };
    Route m_Routes[kMemLabelCount];
};

namespace memory_system_detail
{
// Null until the first request creates the memory system.
extern MemorySystem* g_MemorySystem;
MemorySystem& CreateMemorySystem();
} // namespace memory_system_detail

// The process-wide memory system, created on first use.
inline MemorySystem& GetMemorySystem()
{
    MemorySystem* system = memory_system_detail::g_MemorySystem;
    return system != nullptr ? *system : memory_system_detail::CreateMemorySystem();
}

// Called once by the player at start-up on the main thread, after it recorded the main
// thread: builds the allocator set and gives the main thread its 1 MB temporary stack.
void InitializeMemoryForMainThread();
bool CheckAllocatorConsistency(MemoryLabel label);

// Writes the out-of-memory report; never ends the process. The report's buffer and its
// overview of allocators come from the given memory system (by default the process's),
// the one whose allocation failed.
void ReportOutOfMemory(size_t size, size_t alignment, MemoryLabel label, int line, const char* file);
void ReportOutOfMemory(MemorySystem& system, size_t size, size_t alignment, MemoryLabel label, int line, const char* file);

// Free functions carrying the source position; engine code uses the macros below. The
// common requests (alignment up to 16, a size from 1 byte to 4 GB, a directly routed label)
// go from the call site straight to the label's allocator.
inline constexpr size_t kInlineAllocationSizeLimit = size_t(1) << 32;

inline void* AllocateWithLabel(size_t size, size_t alignment, MemoryLabel label, AllocateOptions options, const char* file, int line)
{
    MemorySystem& system = GetMemorySystem();
    if (size - 1 < kInlineAllocationSizeLimit && alignment <= 16)
    {
        if (AllocatorBase* allocator = system.GetDirectAllocationRoute(label))
        {
            void* block = allocator->Allocate(size, 16);
            return block != nullptr ? block : system.AllocationFailed(size, 16, label, options, file, line);
        }
    }
    return system.AllocateWithLabelEx(size, alignment, label, options, file, line);
}

inline void FreeWithLabel(void* block, MemoryLabel label)
{
    MemorySystem& system = GetMemorySystem();
    if (AllocatorBase* allocator = system.GetDirectFreeRoute(label))
    {
        if (block != nullptr && !allocator->TryDeallocate(block))
            system.FreeUnclaimedBlock(block);
        return;
    }
    system.FreeWithLabel(block, label);
}

void* CallocWithLabel(size_t count, size_t size, size_t alignment, MemoryLabel label, AllocateOptions options, const char* file, int line);
void* ReallocateWithLabel(void* block, size_t size, size_t alignment, MemoryLabel label, AllocateOptions options, const char* file,
                          int line);

template<class T, class... Args>
T* NewWithLabel(MemoryLabel label, const char* file, int line, Args&&... args)
{
    void* memory = AllocateWithLabel(sizeof(T), alignof(T), label, kAllocateOptionNone, file, line);
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template<class T>
void DeleteWithLabel(T* object, MemoryLabel label)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeWithLabel(object, label);
}
} // namespace morix

#define MORIX_MALLOC(label, size) ::morix::AllocateWithLabel((size), 16, (label), ::morix::kAllocateOptionNone, __FILE__, __LINE__)
#define MORIX_MALLOC_ALIGNED(label, size, alignment)                                                                                       \
    ::morix::AllocateWithLabel((size), (alignment), (label), ::morix::kAllocateOptionNone, __FILE__, __LINE__)
#define MORIX_MALLOC_MAY_FAIL(label, size, alignment)                                                                                      \
    ::morix::AllocateWithLabel((size), (alignment), (label), ::morix::kAllocateOptionMayFail, __FILE__, __LINE__)
#define MORIX_CALLOC(label, count, size, alignment)                                                                                        \
    ::morix::CallocWithLabel((count), (size), (alignment), (label), ::morix::kAllocateOptionNone, __FILE__, __LINE__)
#define MORIX_REALLOC_ALIGNED(label, block, size, alignment)                                                                               \
    ::morix::ReallocateWithLabel((block), (size), (alignment), (label), ::morix::kAllocateOptionNone, __FILE__, __LINE__)
#define MORIX_FREE(label, block) ::morix::FreeWithLabel((block), (label))
#define MORIX_NEW(T, label, ...) ::morix::NewWithLabel<T>((label), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define MORIX_DELETE(object, label) ::morix::DeleteWithLabel((object), (label))
