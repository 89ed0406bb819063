// The allocator set-ups of the memory system (standard, system heap, debug), the per-thread
// temporary stacks, the frame update and the totals. Everything built here is placed in the
// memory system's static area and lives until the process ends.

#include "Runtime/Foundation/Memory/MemorySystem.h"

#include <cstring>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/BucketAllocator.h"
#include "Runtime/Foundation/Memory/DebugAllocator.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemoryStaticArea.h"
#include "Runtime/Foundation/Memory/StackAllocator.h"
#include "Runtime/Foundation/Memory/SystemHeapAllocator.h"
#include "Runtime/Foundation/Memory/TLSAllocator.h"
#include "Runtime/Foundation/Memory/ThreadSplitAllocator.h"
#include "Runtime/Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Threads/MainThread.h"

namespace morix
{
namespace
{
constexpr size_t kMB = 1024 * 1024;
constexpr size_t kMainThreadStackSize = 1 * kMB;
constexpr size_t kMinimumRequestedStackSize = 1 * kMB;

// Builds an object in storage carved from the static area, so the heaps can be created before any
// heap is there to hold them. Such objects must not be deleted.
template<class T, class... Args>
T* PlaceStatic(Args&&... args)
{
    return new (MemoryStaticArea::Carve(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
}

// The labels that the graphics and the profiler allocators serve in both heap set-ups.
constexpr MemoryLabel kGfxLabels[] = {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture};
// Labels that share an allocator also share its counters, so usage can be read per group but not
// per label.
constexpr MemoryLabel kProfilerLabels[] = {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString};

// The rows of the heap table, by name.
const DynamicHeapSetting& HeapSetting(const char* name)
{
    // An unknown name yields the first row, so the names passed to MakeSplitAllocator must match
    // the table's exactly.
    for (const DynamicHeapSetting& setting : kMemorySystemHeapSettings)
    {
        if (std::strcmp(setting.name, name) == 0)
            return setting;
    }
    return kMemorySystemHeapSettings[0];
}

// The main heap is used by the main thread alone and takes no lock; the other threads
// share a locking heap.
ThreadSplitAllocator* MakeSplitAllocator(BucketAllocator* bucket, const char* name, const char* mainHeapName, const char* threadHeapName)
{
    // The two heaps belong to this split allocator alone, while the bucket allocator passed in is
    // shared by all the split allocators of the set-up.
    DynamicHeapAllocator* mainHeap = PlaceStatic<DynamicHeapAllocator>(HeapSetting(mainHeapName), nullptr);
    DynamicHeapAllocator* threadHeap = PlaceStatic<DynamicHeapAllocator>(HeapSetting(threadHeapName), nullptr);
    return PlaceStatic<ThreadSplitAllocator>(name, bucket, mainHeap, threadHeap);
}
} // namespace

// Call this after the loop that routes every label to the general allocator, which would otherwise
// overwrite the two routes set here. Each allocator can grow to 64 blocks of 1 MB, so 64 MB.
void MemorySystem::AddJobTemporaryAllocators()
{
    // 1 MB blocks, at most 64 of them, recycled once all their allocations are freed.
    ThreadsafeLinearAllocator* tempJob = PlaceStatic<ThreadsafeLinearAllocator>(uint32_t(kMB), 64u, "ALLOC_TEMP_JOB");
    AddListedAllocator(tempJob);
    SetRoute(kMemTempJobAlloc, tempJob);
    ThreadsafeLinearAllocator* tempBackground = PlaceStatic<ThreadsafeLinearAllocator>(uint32_t(kMB), 64u, "ALLOC_TEMP_BACKGROUND_JOB");
    AddListedAllocator(tempBackground);
    SetRoute(kMemTempBackgroundJobAlloc, tempBackground);
}

// Chooses one of three set-ups from the command line. Each routes every label to one allocator
// first, and the two heap set-ups then override single labels and groups, so the broad loop has to
// stay ahead of the specific routes. The thread-local front is added last in all three.
void MemorySystem::InitializeAllocators()
{
    // A repeated call changes nothing, so pointers already taken from the routes stay valid.
    if (m_AllocatorsCreated)
        return;

    // Read without allocating: nothing but the fallback heap exists yet.
    const CommandLineAllocatorChoice choice = GetCommandLineAllocatorChoice();
    if (choice == CommandLineAllocatorChoice::kDebug)
    {
        DebugAllocator* debug = PlaceStatic<DebugAllocator>("ALLOC_DEBUG");
        debug->SetGuardMode(static_cast<DebugAllocator::GuardMode>(GetCommandLineDebugAllocatorMode()));
        AddListedAllocator(debug);
        for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
            SetRoute(label, debug);
        // InitializeMemoryForMainThread and ThreadInitialize test this mode and then create no
        // temporary stacks.
        SetSingleAllocatorMode(true);
    }
    else if (choice == CommandLineAllocatorChoice::kSystemHeap)
    {
        SystemHeapAllocator* general = PlaceStatic<SystemHeapAllocator>("ALLOC_DEFAULT");
        AddListedAllocator(general);
        for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
            SetRoute(label, general);
        AddJobTemporaryAllocators();
        SystemHeapAllocator* gameObjects = PlaceStatic<SystemHeapAllocator>("ALLOC_GAMEOBJECT");
        AddListedAllocator(gameObjects);
        SetRoute(kMemBaseObject, gameObjects);
        SystemHeapAllocator* gfx = PlaceStatic<SystemHeapAllocator>("ALLOC_GFX");
        AddListedAllocator(gfx);
        for (MemoryLabel label : kGfxLabels)
            SetRoute(label, gfx);
        SystemHeapAllocator* profiler = PlaceStatic<SystemHeapAllocator>("ALLOC_PROFILER");
        AddListedAllocator(profiler);
        for (MemoryLabel label : kProfilerLabels)
            SetRoute(label, profiler);
        // Undoes the loop above for this one label, which goes back to the fallback heap.
        SetRoute(kMemBootstrap, m_FallbackHeap);
    }
    else
    {
        BucketAllocator* bucket = PlaceStatic<BucketAllocator>("ALLOC_BUCKET", 16u, 8u, uint32_t(4 * kMB), 1u);
        // Registered apart from the list, which is why ThreadCleanup and SumOverAllocators handle
        // the bucket allocator separately.
        SetBucketAllocator(bucket);

        ThreadSplitAllocator* general = MakeSplitAllocator(bucket, "ALLOC_DEFAULT", "ALLOC_DEFAULT_MAIN", "ALLOC_DEFAULT_THREAD");
        AddListedAllocator(general, general->GetMainHeap(), general->GetThreadHeap());
        for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
            SetRoute(label, general);

        AddJobTemporaryAllocators();

        ThreadSplitAllocator* gfx = MakeSplitAllocator(bucket, "ALLOC_GFX", "ALLOC_GFX_MAIN", "ALLOC_GFX_THREAD");
        AddListedAllocator(gfx, gfx->GetMainHeap(), gfx->GetThreadHeap());
        // These labels name kMemGfxThread as their thread variant, and that label is routed below
        // straight to the locking heap of the same set.
        for (MemoryLabel label : kGfxLabels)
            SetRoute(label, gfx, kMemGfxThread);
        SetRoute(kMemGfxThread, gfx->GetThreadHeap());

        ThreadSplitAllocator* cache = MakeSplitAllocator(bucket, "ALLOC_CACHEOBJECTS", "ALLOC_CACHEOBJECTS_MAIN", "ALLOC_CACHEOBJECTS_THREAD");
        AddListedAllocator(cache, cache->GetMainHeap(), cache->GetThreadHeap());
        for (MemoryLabel label : {kMemTextureCache, kMemSerialization, kMemFile})
            SetRoute(label, cache);

        ThreadSplitAllocator* typeTree = MakeSplitAllocator(bucket, "ALLOC_TYPETREE", "ALLOC_TYPETREE_MAIN", "ALLOC_TYPETREE_THREAD");
        AddListedAllocator(typeTree, typeTree->GetMainHeap(), typeTree->GetThreadHeap());
        SetRoute(kMemTypeTree, typeTree);

        ThreadSplitAllocator* profiler = MakeSplitAllocator(bucket, "ALLOC_PROFILER", "ALLOC_PROFILER_MAIN", "ALLOC_PROFILER_THREAD");
        AddListedAllocator(profiler, profiler->GetMainHeap(), profiler->GetThreadHeap());
        for (MemoryLabel label : kProfilerLabels)
            SetRoute(label, profiler);

        // Has to follow the group routes: by now only labels still served by the general allocator
        // match, so the graphics labels keep their own variant.
        for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
        {
            if (m_Routes[label].allocator == general)
                m_Routes[label].threadVariantLabel = kMemThread;
        }
        SetRoute(kMemBootstrap, m_FallbackHeap);
    }

    TLSAllocator* front = PlaceStatic<TLSAllocator>("ALLOC_TEMP_THREAD");
    SetTLSFront(front);
    // Replaces the route that the loop in whichever branch ran gave to kMemTempAlloc.
    SetRoute(kMemTempAlloc, front, kMemTempJobAlloc);
    AddListedAllocator(front);
    FinishSetUp();
}

// Creates the allocators and then the main thread's 1 MB temporary stack. If the allocators exist
// already it returns at once and makes no stack.
void InitializeMemoryForMainThread()
{
    MemorySystem& system = GetMemorySystem();
    if (system.AreAllocatorsCreated())
        return;
    system.InitializeAllocators();
    if (system.IsSingleAllocatorMode())
        return;
    StackAllocator* stack = MORIX_NEW(StackAllocator, kMemManager, kMainThreadStackSize, kMemTempJobAlloc, "ALLOC_TEMP_THREAD");
    if (stack != nullptr)
        system.GetTLSFront()->ThreadInitialize(stack);
}

// Gives the calling thread its temporary stack. Only the main thread may trigger the set-up from
// here; another thread that arrives before the front exists returns without a stack. The label
// passed to the stack also differs: kMemTempJobAlloc on the main thread, kMemTempOverflow
// elsewhere.
void MemorySystem::ThreadInitialize(size_t temporaryAllocatorSize)
{
    const bool mainThread = CurrentThreadIsMainThread();
    if (mainThread && !m_AllocatorsCreated)
        InitializeAllocators();
    if (m_SingleAllocatorMode || m_TLSFront == nullptr)
        return;
    StackAllocator* stack = MORIX_NEW(StackAllocator, kMemManager, temporaryAllocatorSize, mainThread ? kMemTempJobAlloc : kMemTempOverflow,
                                      "ALLOC_TEMP_THREAD");
    // Without its record the thread goes on without a stack: "TempAlloc" then overflows.
    if (stack != nullptr)
        m_TLSFront->ThreadInitialize(stack);
}

// Acts for the calling thread, so it must run on the thread that is ending. Custom allocators are
// not visited.
void MemorySystem::ThreadCleanup()
{
    for (int i = 0; i < m_ListedCount; ++i)
        m_Listed[i].allocator->ThreadCleanup();
    if (m_BucketAllocator != nullptr)
        m_BucketAllocator->ThreadCleanup();
}

// Reaches the listed allocators only; the bucket allocator and the custom ones get no frame
// update.
void MemorySystem::FrameUpdate(bool cleanup)
{
    for (int i = 0; i < m_ListedCount; ++i)
        m_Listed[i].allocator->FrameUpdate(cleanup);
}

void MemorySystem::ThreadFrameUpdate()
{
    if (m_TLSFront != nullptr)
        m_TLSFront->FrameUpdate(false);
}

// Taking the counter as a member pointer lets the used and reserved totals walk exactly the same
// set of allocators, which keeps their difference meaningful.
uint64_t MemorySystem::SumOverAllocators(uint64_t (AllocatorBase::*counter)() const)
{
    // The bucket allocator, every listed allocator and the custom ones; a split allocator
    // reports its two heaps, and its bucket blocks are counted once, through the bucket
    // allocator. The fallback heap is not counted.
    uint64_t total = m_BucketAllocator ? (m_BucketAllocator->*counter)() : 0;
    for (int i = 0; i < m_ListedCount; ++i)
        total += (m_Listed[i].allocator->*counter)();
    // Held for the whole walk over the custom slots; the listed allocators above are read without
    // it.
    MutexLock lock(m_CustomMutex);
    for (uintptr_t slot : m_CustomSlots)
    {
        // Values up to kMaxCustomAllocators are not addresses and must not be cast; only a larger
        // value is an allocator pointer.
        if (slot > static_cast<uintptr_t>(kMaxCustomAllocators))
            total += (reinterpret_cast<AllocatorBase*>(slot)->*counter)();
    }
    return total;
}

uint64_t MemorySystem::GetTotalAllocatedMemory()
{
    return SumOverAllocators(&AllocatorBase::GetUsedBytes);
}

uint64_t MemorySystem::GetTotalReservedMemory()
{
    return SumOverAllocators(&AllocatorBase::GetReservedBytes);
}

uint64_t MemorySystem::GetTotalUnusedReservedMemory()
{
    // The sums come from two separate walks, so the result is approximate while other threads
    // allocate.
    return GetTotalReservedMemory() - GetTotalAllocatedMemory();
}

uint64_t MemorySystem::GetProfilerAllocatedMemory()
{
    // Counts all that this label's allocator serves: the three profiler labels in the heap
    // set-ups, but nearly the whole program in the debug one.
    AllocatorBase* allocator = GetAllocator(kMemProfiler);
    return allocator ? allocator->GetUsedBytes() : 0;
}

// Reports on the calling thread's stack; 0 means that it has none.
size_t MemorySystem::GetTempAllocatorSize()
{
    if (m_TLSFront == nullptr)
        return 0;
    StackAllocator* stack = TLSAllocator::GetCurrentThreadAllocator();
    return stack ? stack->GetStackBlockSize() : 0;
}

// Affects the calling thread's stack only. A request of 512 KB is refused, and one of exactly 1 MB
// is accepted.
bool MemorySystem::SetTempAllocatorRequestedSize(size_t size)
{
    if (m_TLSFront == nullptr || size < kMinimumRequestedStackSize)
        return false;
    StackAllocator* stack = TLSAllocator::GetCurrentThreadAllocator();
    if (stack == nullptr)
        return false;
    stack->RequestResize(size);
    return true;
}

// A label without an allocator counts as a failed check.
bool CheckAllocatorConsistency(MemoryLabel label)
{
    AllocatorBase* allocator = GetMemorySystem().GetAllocator(label);
    return allocator != nullptr && allocator->CheckConsistency();
}
} // namespace morix
