/*
 * Sends allocation, reallocation and free requests to the allocator their label names, and builds
 * those allocators. CreateMemorySystem places the system and its fallback heap in static memory,
 * and that heap serves requests until FinishSetUp. Afterwards a route table maps the built-in
 * labels and a slot table the custom ones. Outside the temporary labels, a free that the label's
 * allocator does not claim becomes a search by address, so blocks made before set-up still find
 * their owner. Routes and the allocator list change without a lock; the custom slots have a mutex.
 */
#include "Foundation/Memory/MemorySystem.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/DebugAllocator.h"
#include "Foundation/Memory/DynamicHeapAllocator.h"
#include "Foundation/Memory/MemoryStaticArea.h"
#include "Foundation/Memory/StackAllocator.h"
#include "Foundation/Memory/SystemHeapAllocator.h"
#include "Foundation/Memory/TLSAllocator.h"
#include "Foundation/Memory/ThreadSplitAllocator.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Threads/MainThread.h"

namespace morix
{
namespace
{
// Room kept on every request so that allocators may add their headers without wrapping.
constexpr uint64_t kOverflowHeadroom = 65536;

// Gives a power of two of at least 16: 0 and 8 become 16, 24 becomes 32 by the formula alone, and
// 40 becomes 48 and then 64.
size_t RoundAlignment(size_t alignment)
{
    size_t rounded = (((alignment == 0 ? 1 : alignment) - 1) | 15) + 1;
    // The formula keeps powers of two; anything else goes up to the next one, which
    // every allocator can honour.
    if ((rounded & (rounded - 1)) != 0)
        rounded = size_t(1) << (64 - __builtin_clzll(rounded));
    return rounded;
}

// Subtracts from the maximum because adding to the size could itself wrap. With alignment 16, a
// size less than 65552 below UINT64_MAX is refused.
bool Overflows(uint64_t size, uint64_t alignment) { return size > UINT64_MAX - alignment - kOverflowHeadroom; }

void ReportOverflow(AllocateOptions options)
{
    const LogMode mode = (options & kAllocateOptionMayFail) ? kLogModeWarning : (kLogModeError | kLogModeCoreError);
    PostLogMessage("Overflow in memory allocator.", 0, MORIX_SOURCE_FILE, __LINE__, mode);
}

// A free custom slot holds the index of the next free slot, which never exceeds 512.
bool SlotHoldsAllocator(uintptr_t value) { return value > static_cast<uintptr_t>(kMaxCustomAllocators); }

// The custom slot a label names, or -1.
int CustomSlotIndex(MemoryLabel label)
{
    // Label 144 gives slot 0 and 655 gives slot 511; 143 and 656 fall outside and give -1.
    const int slot = label - kMemFirstCustomLabel;
    return slot >= 0 && slot < kMaxCustomAllocators ? slot : -1;
}

// Leaves out kMemTempAlloc, whose blocks may lie in the thread's stack or in the overflow
// allocator; FreeWithLabel handles that choice separately.
bool IsDirectTemporaryLabel(MemoryLabel label)
{
    return label == kMemTempLabels || label == kMemTempJobAlloc || label == kMemTempOverflow || label == kMemTempBackgroundJobAlloc;
}
} // namespace

MemorySystem::MemorySystem(AllocatorBase* fallbackHeap) : m_FallbackHeap(fallbackHeap)
{
    // Each free slot names the one after it: slot 0 holds 1, and slot 511 holds 512, the end mark
    // that AddCustomAllocator reads as a full table.
    for (int i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomSlots[i] = static_cast<uintptr_t>(i + 1);
    m_CustomFreeHead = 0;
    for (Route& route : m_Routes)
        route = Route{fallbackHeap, 0};
}

// Answers null for a negative label or an empty custom slot, so callers must test the result.
// Custom labels are resolved before single-allocator mode is considered and keep their own
// allocator in the debug set-up.
AllocatorBase* MemorySystem::RouteLabel(MemoryLabel label)
{
    if (label >= kMemFirstCustomLabel)
        return GetCustomAllocator(label);
    if (label < 0)
        return nullptr;
    // The first listed allocator serves all built-in labels here, which works because the debug
    // set-up lists its allocator before the thread front.
    if (m_SingleAllocatorMode)
        return FirstListedAllocator();
    return m_Routes[label].allocator;
}

AllocatorBase* MemorySystem::GetAllocator(MemoryLabel label) { return RouteLabel(label); }

void* MemorySystem::AllocateWithLabelEx(size_t size, size_t alignment, MemoryLabel label, AllocateOptions options, const char* file,
                                        int line)
{
    return AllocateRouted<false>(size, alignment, label, options, file, line);
}

// Common path of plain and zeroed allocation. The order matters: overflow is refused before an
// allocator sees the size, then come the direct route, the fallback heap before set-up, the
// thread's stack for kMemTempAlloc and last the route table.
template<bool kZeroed>
void* MemorySystem::AllocateRouted(size_t size, size_t alignment, MemoryLabel label, AllocateOptions options, const char* file, int line)
{
    const auto allocate = [](AllocatorBase* allocator, size_t bytes, size_t aligned) {
        return kZeroed ? allocator->AllocateZeroed(bytes, aligned) : allocator->Allocate(bytes, aligned);
    };
    // An empty request still asks for a byte, so a null result means failure.
    if (size == 0)
        size = 1;
    const size_t rounded = alignment <= 16 ? 16 : RoundAlignment(alignment);
    if (Overflows(size, rounded))
    {
        ReportOverflow(options);
        return nullptr;
    }
    if (AllocatorBase* allocator = GetDirectAllocationRoute(label))
    {
        void* block = allocate(allocator, size, rounded);
        return block != nullptr ? block : AllocationFailed(size, rounded, label, options, file, line);
    }
    // Before set-up has finished the label is not looked up, and a failure returns null without a
    // report.
    if (!m_Initialized)
        return allocate(m_FallbackHeap, size, rounded);

    if (label == kMemTempAlloc)
    {
        // A null from the front is no error: the request goes on under kMemTempOverflow, and a
        // later failure is reported under that label too.
        if (m_TLSFront != nullptr)
        {
            if (void* block = allocate(m_TLSFront, size, rounded))
                return block;
        }
        label = kMemTempOverflow;
    }

    AllocatorBase* allocator = RouteLabel(label);
    if (allocator == nullptr)
    {
        PostLogMessageFormat(kLogModeError | kLogModeCoreError, 0, file, line, "Allocation with unknown memory label %d", label);
        return nullptr;
    }
    void* block = allocate(allocator, size, rounded);
    if (block == nullptr && !(options & kAllocateOptionMayFail))
        ReportOutOfMemory(*this, size, rounded, label, line, file);
    return block;
}

void* MemorySystem::AllocationFailed(size_t size, size_t alignment, MemoryLabel label, AllocateOptions options, const char* file, int line)
{
    if (!(options & kAllocateOptionMayFail))
        ReportOutOfMemory(*this, size, alignment, label, line, file);
    return nullptr;
}

// The product is checked before use: 2^33 items of 2^31 bytes would wrap to 0 and pass for an
// empty request, so they give null. A real zero in either factor gives one zeroed byte.
void* MemorySystem::CallocWithLabel(size_t count, size_t size, size_t alignment, MemoryLabel label, AllocateOptions options,
                                    const char* file, int line)
{
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total))
    {
        ReportOverflow(options);
        return nullptr;
    }
    if (total == 0)
        total = 1;
    return AllocateRouted<true>(total, alignment, label, options, file, line);
}

// Finishes a reallocation that changes allocators: copies, then frees the old block, whose size
// and content are needed until then. moved must have room for size bytes. The smaller size is
// copied, so going from 100 bytes to 40 copies 40.
void MemorySystem::HandOverBlock(void* block, void* moved, size_t size)
{
    AllocatorBase* owner = FindOwningAllocator(block);
    // A block no allocator claims came from the system heap.
    const size_t oldSize = owner ? owner->GetBlockSize(block) : malloc_usable_size(block);
    std::memcpy(moved, block, oldSize < size ? oldSize : size);
    if (owner)
        owner->Deallocate(block);
    else
        std::free(block);
}

// A null block gives a plain allocation; size 0 frees the block and returns null. After a null
// caused by overflow, an unknown label or a failed move, the old block is still valid and still
// the caller's.
void* MemorySystem::ReallocateWithLabelEx(void* block, size_t size, size_t alignment, MemoryLabel label, AllocateOptions options,
                                          const char* file, int line)
{
    if (block == nullptr)
        return AllocateWithLabelEx(size, alignment, label, options, file, line);
    if (size == 0)
    {
        FreeWithLabel(block, label);
        return nullptr;
    }
    const size_t rounded = RoundAlignment(alignment);
    if (Overflows(size, rounded))
    {
        ReportOverflow(options);
        return nullptr;
    }
    if (!m_Initialized)
        return m_FallbackHeap->Reallocate(block, size, rounded);

    if (label > kMemTempBackgroundJobAlloc)
    {
        AllocatorBase* allocator = RouteLabel(label);
        if (allocator == nullptr)
        {
            PostLogMessageFormat(kLogModeError | kLogModeCoreError, 0, file, line, "Reallocation with unknown memory label %d", label);
            return nullptr;
        }
        // The block may have been allocated under another label or before set-up, and only its
        // owner can resize it.
        if (allocator->Contains(block))
        {
            void* resized = allocator->Reallocate(block, size, rounded);
            if (resized == nullptr && !(options & kAllocateOptionMayFail))
                ReportOutOfMemory(*this, size, rounded, label, line, file);
            return resized;
        }
        // The block lives in another allocator of the system: move it over.
        void* moved = AllocateWithLabelEx(size, alignment, label, options, file, line);
        // The old block must survive a failed move, so it is handed over only once the new one
        // exists.
        if (moved == nullptr)
            return nullptr;
        HandOverBlock(block, moved, size);
        return moved;
    }

    void* resized = nullptr;
    if (label == kMemTempAlloc)
    {
        if (m_TLSFront != nullptr && m_TLSFront->IsActiveOnThread())
            resized = m_TLSFront->Reallocate(block, size, rounded);
    }
    else if (AllocatorBase* allocator = RouteLabel(label))
        resized = allocator->Reallocate(block, size, rounded);
    if (resized != nullptr)
        return resized;

    // For kMemTempOverflow the same allocator was asked just above, so there is nothing further to
    // try.
    if (label != kMemTempOverflow)
    {
        // Retry under "TempOverflow". Its allocator may not own the block, in which case
        // the block is moved rather than handed to an allocator that never saw it.
        AllocatorBase* overflow = RouteLabel(kMemTempOverflow);
        if (overflow->Contains(block))
            resized = overflow->Reallocate(block, size, rounded);
        else if ((resized = overflow->Allocate(size, rounded)) != nullptr)
            HandOverBlock(block, resized, size);
        if (resized != nullptr)
            return resized;
    }
    if (!(options & kAllocateOptionMayFail))
        ReportOutOfMemory(*this, size, rounded, kMemTempOverflow, line, file);
    return nullptr;
}

// For ordinary labels the label is a shortcut, and a block its allocator does not claim is
// searched for by address. In the temporary branches below the label decides who frees, so it must
// match the one used to allocate.
void MemorySystem::FreeWithLabel(void* block, MemoryLabel label)
{
    if (block == nullptr)
        return;
    if (AllocatorBase* allocator = GetDirectFreeRoute(label))
    {
        if (allocator->TryDeallocate(block))
            return;
    }
    else if (m_Initialized)
    {
        if (IsDirectTemporaryLabel(label))
        {
            RouteLabel(label)->Deallocate(block);
            return;
        }
        if (label == kMemTempAlloc)
        {
            // Without an active stack, this thread's kMemTempAlloc requests went to the overflow
            // allocator, so the block goes back there.
            if (m_TLSFront != nullptr && m_TLSFront->IsActiveOnThread())
                m_TLSFront->Deallocate(block);
            else
                RouteLabel(kMemTempOverflow)->Deallocate(block);
            return;
        }
        if (AllocatorBase* allocator = RouteLabel(label); allocator != nullptr && allocator->TryDeallocate(block))
            return;
    }
    FreeUnclaimedBlock(block);
}

// Before set-up an unclaimed block is left alone; afterwards it is taken for one from malloc.
void MemorySystem::FreeUnclaimedBlock(void* block)
{
    if (AllocatorBase* owner = FindOwningAllocator(block))
        owner->Deallocate(block);
    else if (m_Initialized)
        std::free(block);
}

// Shorter path for operator new, with alignment fixed at 16 and no way to accept failure quietly.
// Zero is not raised here; the operators do that first.
void* MemorySystem::AllocateForGlobalNew(size_t size, const char* file)
{
    if (Overflows(size, 16))
    {
        ReportOverflow(kAllocateOptionNone);
        return nullptr;
    }
    if (!m_Initialized)
        return m_FallbackHeap->Allocate(size, 16);
    // With direct routes the table is read without the checks of RouteLabel; in single-allocator
    // mode RouteLabel must pick the allocator.
    void* block = (m_RoutesDirect ? m_Routes[kMemNewDelete].allocator : RouteLabel(kMemNewDelete))->Allocate(size, 16);
    if (block == nullptr)
        ReportOutOfMemory(*this, size, 16, kMemNewDelete, 0, file);
    return block;
}

// operator delete has no label to offer, so the allocator of kMemNewDelete is tried first. A block
// made before set-up is not claimed there and is found by the search.
void MemorySystem::FreeForGlobalDelete(void* block)
{
    if (block == nullptr)
        return;
    if (m_Initialized && (m_RoutesDirect ? m_Routes[kMemNewDelete].allocator : RouteLabel(kMemNewDelete))->TryDeallocate(block))
        return;
    if (AllocatorBase* owner = FindOwningAllocator(block))
        owner->Deallocate(block);
    else if (m_Initialized)
        std::free(block);
}

// Answers null when no allocator claims the address. The walk covers the list and up to 512 custom
// slots, which is why the free paths try the label's allocator first.
AllocatorBase* MemorySystem::FindOwningAllocator(const void* pointer)
{
    for (int i = 0; i < m_ListedCount; ++i)
    {
        AllocatorBase* allocator = m_Listed[i].allocator;
        if (allocator->IsActiveOnThread() && allocator->Contains(pointer))
            return allocator;
    }
    if (m_FallbackHeap->Contains(pointer))
        return m_FallbackHeap;
    {
        // RemoveCustomAllocator takes the same lock, so an allocator cannot leave the table while
        // its Contains runs.
        MutexLock lock(m_CustomMutex);
        for (uintptr_t slot : m_CustomSlots)
        {
            if (SlotHoldsAllocator(slot))
            {
                AllocatorBase* allocator = reinterpret_cast<AllocatorBase*>(slot);
                if (allocator->Contains(pointer))
                    return allocator;
            }
        }
    }
    // The front is listed too, but the loop skips it where it is not active on the thread; here it
    // is asked regardless.
    if (m_TLSFront != nullptr && m_TLSFront->Contains(pointer))
        return m_TLSFront;
    return nullptr;
}

// A stored 0 means no variant, so label 0 cannot serve as one. In the standard set-up kMemTexture
// gives kMemGfxThread; custom and negative labels come back unchanged.
MemoryLabel MemorySystem::GetThreadVariantLabel(MemoryLabel label) const
{
    if (label < 0 || label >= kMemLabelCount)
        return label;
    const MemoryLabel variant = m_Routes[label].threadVariantLabel;
    return variant != 0 ? variant : label;
}

// Takes the head of the free chain: on a new system slot 0 holds 1, so the head becomes 1 and the
// label is 144. The allocator must not be null, as a slot holding 0 reads as free. Returns -1 when
// all 512 slots are taken.
MemoryLabel MemorySystem::AddCustomAllocator(AllocatorBase* allocator)
{
    MutexLock lock(m_CustomMutex);
    const uintptr_t slot = m_CustomFreeHead;
    if (slot >= static_cast<uintptr_t>(kMaxCustomAllocators))
    {
        PostLogMessage("Too many custom allocators registered", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError | kLogModeCoreError);
        return -1;
    }
    m_CustomFreeHead = m_CustomSlots[slot];
    m_CustomSlots[slot] = reinterpret_cast<uintptr_t>(allocator);
    return kMemFirstCustomLabel + static_cast<MemoryLabel>(slot);
}

// The lock covers the look-up only; the caller must keep the allocator alive while using the
// answer.
AllocatorBase* MemorySystem::GetCustomAllocator(MemoryLabel label)
{
    const int slot = CustomSlotIndex(label);
    if (slot < 0)
        return nullptr;
    MutexLock lock(m_CustomMutex);
    const uintptr_t value = m_CustomSlots[slot];
    return SlotHoldsAllocator(value) ? reinterpret_cast<AllocatorBase*>(value) : nullptr;
}

// Gives the pointer back without destroying it. The slot becomes the head of the chain, so after
// removing 146 the next AddCustomAllocator returns 146 again, and old copies of the label then
// name the new allocator.
AllocatorBase* MemorySystem::RemoveCustomAllocator(MemoryLabel label)
{
    const int slot = CustomSlotIndex(label);
    if (slot < 0)
        return nullptr;
    MutexLock lock(m_CustomMutex);
    const uintptr_t value = m_CustomSlots[slot];
    // Removing a free slot again would corrupt the free chain.
    if (!SlotHoldsAllocator(value))
        return nullptr;
    m_CustomSlots[slot] = m_CustomFreeHead;
    m_CustomFreeHead = static_cast<uintptr_t>(slot);
    return reinterpret_cast<AllocatorBase*>(value);
}

// Listing brings an allocator into owner searches, totals, thread clean-up and frame updates;
// routing is separate. One that does not fit is logged and left out of all these. The first entry
// is the one single-allocator mode uses.
void MemorySystem::AddListedAllocator(AllocatorBase* allocator, AllocatorBase* mainThreadHeap, AllocatorBase* otherThreadHeap)
{
    if (m_ListedCount >= kMaxListedAllocators)
    {
        PostLogMessage("Too many allocators listed in the memory system", 0, MORIX_SOURCE_FILE, __LINE__,
                       kLogModeError | kLogModeCoreError);
        return;
    }
    m_Listed[m_ListedCount++] = ListedAllocator{allocator, mainThreadHeap, otherThreadHeap};
}

// Replaces the whole row, variant included, so the last call for a label wins. Labels outside the
// table are ignored.
void MemorySystem::SetRoute(MemoryLabel label, AllocatorBase* allocator, MemoryLabel threadVariantLabel)
{
    if (label < 0 || label >= kMemLabelCount)
        return;
    m_Routes[label] = Route{allocator, threadVariantLabel};
}

// Must follow the routes and SetSingleAllocatorMode: from here requests follow the routes, and
// m_RoutesDirect is derived from that mode.
void MemorySystem::FinishSetUp()
{
    m_AllocatorsCreated = true;
    m_Initialized = true;
    m_RoutesDirect = !m_SingleAllocatorMode;
}

namespace memory_system_detail
{
// Null by constant initialisation, before any static constructor runs, so the first user can tell
// that the system has yet to be built.
MemorySystem* g_MemorySystem = nullptr;

// Builds in the static area because operator new leads back to this system and cannot help to
// create it. The heap comes first, as the constructor aims every route at it.
__attribute__((noinline)) MemorySystem& CreateMemorySystem()
{
    if (g_MemorySystem == nullptr)
    {
        // Not synchronised: the first call comes from static initialisation on the main
        // thread, before any other thread exists.
        DynamicHeapAllocator* fallback = new (MemoryStaticArea::Carve(sizeof(DynamicHeapAllocator), alignof(DynamicHeapAllocator)))
            DynamicHeapAllocator(kMemorySystemHeapSettings[0], nullptr);
        MemorySystem* system = new (MemoryStaticArea::Carve(sizeof(MemorySystem), alignof(MemorySystem))) MemorySystem(fallback);
        g_MemorySystem = system;
    }
    return *g_MemorySystem;
}
} // namespace memory_system_detail

void* CallocWithLabel(size_t count, size_t size, size_t alignment, MemoryLabel label, AllocateOptions options, const char* file, int line)
{
    return GetMemorySystem().CallocWithLabel(count, size, alignment, label, options, file, line);
}

void* ReallocateWithLabel(void* block, size_t size, size_t alignment, MemoryLabel label, AllocateOptions options, const char* file,
                          int line)
{
    return GetMemorySystem().ReallocateWithLabelEx(block, size, alignment, label, options, file, line);
}

// The allocator set-ups of the memory system (standard, system heap, debug), the per-thread
// temporary stacks, the frame update and the totals. Everything built here is placed in the
// memory system's static area and lives until the process ends.
namespace
{
constexpr size_t kMB = 1024 * 1024;
constexpr size_t kMainThreadStackSize = 1 * kMB;
constexpr size_t kMinimumRequestedStackSize = 1 * kMB;

// Each call carves fresh space. Carve ends the process when the area is full, so the result needs
// no null test.
template<class T, class... Args>
T* PlaceStatic(Args&&... args)
{
    return new (MemoryStaticArea::Carve(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
}

// The labels that the graphics and the profiler allocators serve in both heap set-ups.
constexpr MemoryLabel kGfxLabels[] = {kMemDynamicGeometry, kMemVertexData,      kMemImmediateGeometry,
                                      kMemGeometry,        kMemBatchedGeometry, kMemTexture};
constexpr MemoryLabel kProfilerLabels[] = {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString};

// The rows of the heap table, by name.
const DynamicHeapSetting& HeapSetting(const char* name)
{
    // A name without a row gets row 0, which the fallback heap uses too, with no message; the
    // names passed in must match the table exactly.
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
    DynamicHeapAllocator* mainHeap = PlaceStatic<DynamicHeapAllocator>(HeapSetting(mainHeapName), nullptr);
    DynamicHeapAllocator* threadHeap = PlaceStatic<DynamicHeapAllocator>(HeapSetting(threadHeapName), nullptr);
    return PlaceStatic<ThreadSplitAllocator>(name, bucket, mainHeap, threadHeap);
}
} // namespace

// Must run after the loop that routes every label to the general allocator, which would overwrite
// both routes.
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

// Builds one of three set-ups, then adds the thread front to it. The heap set-ups first give all
// labels one general allocator and then reroute some, so the order of calls matters. A second call
// does nothing.
void MemorySystem::InitializeAllocators()
{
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
        // Has to precede FinishSetUp, which reads the mode to keep direct routes off.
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
        SetRoute(kMemBootstrap, m_FallbackHeap);
    }
    else
    {
        // Held apart and not listed, so ThreadCleanup and SumOverAllocators have to handle the
        // bucket allocator by themselves.
        BucketAllocator* bucket = PlaceStatic<BucketAllocator>("ALLOC_BUCKET", 16u, 8u, uint32_t(4 * kMB), 1u);
        SetBucketAllocator(bucket);

        ThreadSplitAllocator* general = MakeSplitAllocator(bucket, "ALLOC_DEFAULT", "ALLOC_DEFAULT_MAIN", "ALLOC_DEFAULT_THREAD");
        AddListedAllocator(general, general->GetMainHeap(), general->GetThreadHeap());
        for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
            SetRoute(label, general);

        AddJobTemporaryAllocators();

        ThreadSplitAllocator* gfx = MakeSplitAllocator(bucket, "ALLOC_GFX", "ALLOC_GFX_MAIN", "ALLOC_GFX_THREAD");
        AddListedAllocator(gfx, gfx->GetMainHeap(), gfx->GetThreadHeap());
        for (MemoryLabel label : kGfxLabels)
            SetRoute(label, gfx, kMemGfxThread);
        // The variant label of the graphics rows leads straight to the locking heap, past the
        // split allocator.
        SetRoute(kMemGfxThread, gfx->GetThreadHeap());

        ThreadSplitAllocator* cache =
            MakeSplitAllocator(bucket, "ALLOC_CACHEOBJECTS", "ALLOC_CACHEOBJECTS_MAIN", "ALLOC_CACHEOBJECTS_THREAD");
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

        // Must follow the rerouting above: a row still on the general allocator is one that no
        // special allocator took, and it gets kMemThread as its variant.
        for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
        {
            if (m_Routes[label].allocator == general)
                m_Routes[label].threadVariantLabel = kMemThread;
        }
        SetRoute(kMemBootstrap, m_FallbackHeap);
    }

    TLSAllocator* front = PlaceStatic<TLSAllocator>("ALLOC_TEMP_THREAD");
    SetTLSFront(front);
    // Overrides the kMemTempAlloc route in all three set-ups. Listing the front last keeps the
    // debug allocator in first place.
    SetRoute(kMemTempAlloc, front, kMemTempJobAlloc);
    AddListedAllocator(front);
    FinishSetUp();
}

// Creates the allocators, then a 1 MB temporary stack. If they already exist it returns at once
// and adds no stack; ThreadInitialize can still add one. The debug set-up goes without.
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

// Only the main thread builds the allocators. Another thread arriving before that finds no front
// and goes on without a stack.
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

void MemorySystem::ThreadCleanup()
{
    for (int i = 0; i < m_ListedCount; ++i)
        m_Listed[i].allocator->ThreadCleanup();
    if (m_BucketAllocator != nullptr)
        m_BucketAllocator->ThreadCleanup();
}

// Reaches listed allocators only; the bucket allocator, the fallback heap and custom allocators
// are not called from here.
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

// The counter is a member function pointer, so used and reserved bytes are summed over the same
// allocators.
uint64_t MemorySystem::SumOverAllocators(uint64_t (AllocatorBase::*counter)() const)
{
    // The bucket allocator, every listed allocator and the custom ones; a split allocator
    // reports its two heaps, and its bucket blocks are counted once, through the bucket
    // allocator. The fallback heap is not counted.
    uint64_t total = m_BucketAllocator ? (m_BucketAllocator->*counter)() : 0;
    for (int i = 0; i < m_ListedCount; ++i)
        total += (m_Listed[i].allocator->*counter)();
    MutexLock lock(m_CustomMutex);
    for (uintptr_t slot : m_CustomSlots)
    {
        if (slot > static_cast<uintptr_t>(kMaxCustomAllocators))
            total += (reinterpret_cast<AllocatorBase*>(slot)->*counter)();
    }
    return total;
}

uint64_t MemorySystem::GetTotalAllocatedMemory() { return SumOverAllocators(&AllocatorBase::GetUsedBytes); }

uint64_t MemorySystem::GetTotalReservedMemory() { return SumOverAllocators(&AllocatorBase::GetReservedBytes); }

// The sums come from two separate walks, so the figure is approximate while other threads
// allocate.
uint64_t MemorySystem::GetTotalUnusedReservedMemory() { return GetTotalReservedMemory() - GetTotalAllocatedMemory(); }

// Counts the whole allocator behind kMemProfiler, not the label: in the debug set-up that takes in
// the other labels it serves.
uint64_t MemorySystem::GetProfilerAllocatedMemory()
{
    AllocatorBase* allocator = GetAllocator(kMemProfiler);
    return allocator ? allocator->GetUsedBytes() : 0;
}

size_t MemorySystem::GetTempAllocatorSize()
{
    if (m_TLSFront == nullptr)
        return 0;
    StackAllocator* stack = TLSAllocator::GetCurrentThreadAllocator();
    return stack ? stack->GetStackBlockSize() : 0;
}

void MemorySystem::TrimTempAllocator()
{
    if (m_TLSFront == nullptr)
        return;
    if (StackAllocator* stack = TLSAllocator::GetCurrentThreadAllocator())
        stack->Trim();
}

// Acts on the calling thread's stack. Less than 1 MB is refused: 524288 gives false, 1048576
// passes. True means the request reached the stack, not that its size has changed.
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

// False means either a failed check or a label without an allocator.
bool CheckAllocatorConsistency(MemoryLabel label)
{
    AllocatorBase* allocator = GetMemorySystem().GetAllocator(label);
    return allocator != nullptr && allocator->CheckConsistency();
}
} // namespace morix
