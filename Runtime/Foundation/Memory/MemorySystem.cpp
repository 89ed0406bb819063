/*
 * Chooses an allocator for each request by its label and finds the owner again when a block comes
 * back. Built-in labels resolve through a route table and custom labels through a slot array;
 * until FinishSetUp runs, requests without a direct route go to the fallback heap. Ordinary frees
 * try the label's allocator first and then search for the real owner, so the label may differ from
 * the one used to allocate. Temporary requests that cannot be met move on to kMemTempOverflow. The
 * system object and its fallback heap are built on first use in memory carved from
 * MemoryStaticArea.
 */
#include "Runtime/Foundation/Memory/MemorySystem.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/AllocatorBase.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemoryStaticArea.h"

namespace morix
{
namespace
{
// Room kept on every request so that allocators may add their headers without wrapping.
constexpr uint64_t kOverflowHeadroom = 65536;

// The result is a power of two and at least 16: 0, 1 and 16 give 16, 24 gives 32 by the formula
// alone, and 48 passes through it unchanged and is then raised to 64.
size_t RoundAlignment(size_t alignment)
{
    size_t rounded = (((alignment == 0 ? 1 : alignment) - 1) | 15) + 1;
    // The formula keeps powers of two; anything else goes up to the next one, which
    // every allocator can honour.
    if ((rounded & (rounded - 1)) != 0)
        rounded = size_t(1) << (64 - __builtin_clzll(rounded));
    return rounded;
}

// The limit is reduced rather than the size increased, since adding to a huge size could wrap
// around and pass the test.
bool Overflows(uint64_t size, uint64_t alignment)
{
    return size > UINT64_MAX - alignment - kOverflowHeadroom;
}

void ReportOverflow(uint32_t options)
{
    const int32_t mode = (options & kAllocateOptionMayFail) ? kLogModeWarning : (kLogModeError | kLogModeCoreError);
    PostLogMessage("Overflow in memory allocator.", 0, "", __LINE__, mode);
}

// A free custom slot holds the index of the next free slot, which never exceeds 512.
bool SlotHoldsAllocator(uintptr_t value)
{
    // An allocator's address is far above this range, which lets one word serve as either a chain
    // link or a pointer.
    return value > static_cast<uintptr_t>(kMaxCustomAllocators);
}

// The custom slot a label names, or -1.
int CustomSlotIndex(MemoryLabel label)
{
    const int slot = label - kMemFirstCustomLabel;
    return slot >= 0 && slot < kMaxCustomAllocators ? slot : -1;
}

// These labels are freed through their route with no ownership test. kMemTempAlloc is left out
// because FreeWithLabel must first choose between m_TLSFront and the overflow allocator.
bool IsDirectTemporaryLabel(MemoryLabel label)
{
    return label == kMemTempLabels || label == kMemTempJobAlloc || label == kMemTempOverflow || label == kMemTempBackgroundJobAlloc;
}
} // namespace

MemorySystem::MemorySystem(AllocatorBase* fallbackHeap)
    : m_FallbackHeap(fallbackHeap)
{
    // Chains each free slot to the next. The last one holds kMaxCustomAllocators, which
    // AddCustomAllocator reads as the end of the chain.
    for (int i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomSlots[i] = static_cast<uintptr_t>(i + 1);
    m_CustomFreeHead = 0;
    // Every label resolves to the fallback heap until SetRoute gives it another allocator.
    for (Route& route : m_Routes)
        route = Route{fallbackHeap, 0};
}

// Returns null for a negative label and for a custom label whose slot is free, so callers that
// accept arbitrary labels must test the result. Custom labels are looked up in their slots even in
// single-allocator mode.
AllocatorBase* MemorySystem::RouteLabel(MemoryLabel label)
{
    if (label >= kMemFirstCustomLabel)
        return GetCustomAllocator(label);
    if (label < 0)
        return nullptr;
    if (m_SingleAllocatorMode)
        return FirstListedAllocator();
    return m_Routes[label].allocator;
}

AllocatorBase* MemorySystem::GetAllocator(MemoryLabel label)
{
    return RouteLabel(label);
}

void* MemorySystem::AllocateWithLabelEx(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line)
{
    // Zero becomes one byte, so no allocator is asked for an empty block.
    if (size == 0)
        size = 1;
    const size_t rounded = alignment <= 16 ? 16 : RoundAlignment(alignment);
    if (Overflows(size, rounded))
    {
        ReportOverflow(options);
        return nullptr;
    }
    // A direct route skips the set-up and temporary-label handling below.
    if (AllocatorBase* allocator = GetDirectAllocationRoute(label))
    {
        void* block = allocator->Allocate(size, rounded);
        return block != nullptr ? block : AllocationFailed(size, rounded, label, options, file, line);
    }
    if (!m_Initialized)
        return m_FallbackHeap->Allocate(size, rounded);

    // A thread without a front, or one whose front cannot meet the request, continues with the
    // overflow allocator. The label is replaced as well, so a failure is reported under
    // kMemTempOverflow.
    if (label == kMemTempAlloc)
    {
        if (m_TLSFront != nullptr)
        {
            if (void* block = m_TLSFront->Allocate(size, rounded))
                return block;
        }
        label = kMemTempOverflow;
    }

    AllocatorBase* allocator = RouteLabel(label);
    if (allocator == nullptr)
    {
        PostLogMessageFormat(kLogModeError | kLogModeCoreError, 0, line, "Allocation with unknown memory label %d", label);
        return nullptr;
    }
    void* block = allocator->Allocate(size, rounded);
    if (block == nullptr && !(options & kAllocateOptionMayFail))
        ReportOutOfMemory(*this, size, rounded, label, line, file);
    return block;
}

void* MemorySystem::AllocationFailed(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line)
{
    if (!(options & kAllocateOptionMayFail))
        ReportOutOfMemory(*this, size, alignment, label, line, file);
    return nullptr;
}

void* MemorySystem::CallocWithLabel(size_t count, size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line)
{
    size_t total = 0;
    // Without this check, 2^32 elements of 2^32 bytes would wrap to 0 and come back as a block of
    // one byte.
    if (__builtin_mul_overflow(count, size, &total))
    {
        ReportOverflow(options);
        return nullptr;
    }
    if (total == 0)
        total = 1;
    void* block = AllocateWithLabelEx(total, alignment, label, options, file, line);
    if (block != nullptr)
        std::memset(block, 0, total);
    return block;
}

// Completes a move between allocators: copies the contents, then returns the old block to whoever
// owns it. The copy stops at the smaller size, so moving a 64-byte block to 40 bytes copies 40,
// and growing it to 100 copies 64. The new block must hold at least size bytes.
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

// A null block makes this an allocation, and size 0 makes it a free that returns null. A null
// result is therefore a failure only when a nonzero size was asked for.
void* MemorySystem::ReallocateWithLabelEx(void* block, size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file,
                                          int line)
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

    // Labels above this one resize in place with their own allocator or move the block to it.
    // Those up to it fall through to the temporary path, which has a second try under
    // kMemTempOverflow.
    if (label > kMemTempBackgroundJobAlloc)
    {
        AllocatorBase* allocator = RouteLabel(label);
        if (allocator == nullptr)
        {
            PostLogMessageFormat(kLogModeError | kLogModeCoreError, 0, line, "Reallocation with unknown memory label %d", label);
            return nullptr;
        }
        // The block may have been allocated under another label, so ownership is tested before the
        // allocator is asked to resize it.
        if (allocator->Contains(block))
        {
            void* resized = allocator->Reallocate(block, size, rounded);
            if (resized == nullptr && !(options & kAllocateOptionMayFail))
                ReportOutOfMemory(*this, size, rounded, label, line, file);
            return resized;
        }
        // The block lives in another allocator of the system: move it over.
        void* moved = AllocateWithLabelEx(size, alignment, label, options, file, line);
        // The old block is given up only after the new one exists, so a failure here leaves it
        // valid.
        if (moved == nullptr)
            return nullptr;
        HandOverBlock(block, moved, size);
        return moved;
    }

    void* resized = nullptr;
    // If the front is absent or not active on this thread, the result stays null and the overflow
    // retry below takes over.
    if (label == kMemTempAlloc)
    {
        if (m_TLSFront != nullptr && m_TLSFront->IsActiveOnThread())
            resized = m_TLSFront->Reallocate(block, size, rounded);
    }
    else if (AllocatorBase* allocator = RouteLabel(label))
        resized = allocator->Reallocate(block, size, rounded);
    if (resized != nullptr)
        return resized;

    // For kMemTempOverflow the same allocator has just been tried.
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

// Null is ignored. TryDeallocate returns false for a block its allocator does not own, and such a
// block goes on to the owner search. Temporary labels without a direct route use Deallocate and
// return at once, so for them the label has to match the block.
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

// Before set-up is finished, a block that nobody claims is left alone instead of being passed to
// the C heap.
void MemorySystem::FreeUnclaimedBlock(void* block)
{
    if (AllocatorBase* owner = FindOwningAllocator(block))
        owner->Deallocate(block);
    else if (m_Initialized)
        std::free(block);
}

void* MemorySystem::AllocateForGlobalNew(size_t size, const char* file)
{
    if (Overflows(size, 16))
    {
        ReportOverflow(kAllocateOptionNone);
        return nullptr;
    }
    if (!m_Initialized)
        return m_FallbackHeap->Allocate(size, 16);
    // With direct routes the table entry is read without the checks in RouteLabel.
    // Single-allocator mode needs RouteLabel, which replaces the route by the first listed
    // allocator.
    void* block = (m_RoutesDirect ? m_Routes[kMemNewDelete].allocator : RouteLabel(kMemNewDelete))->Allocate(size, 16);
    if (block == nullptr)
        ReportOutOfMemory(*this, size, 16, kMemNewDelete, 0, file);
    return block;
}

void MemorySystem::FreeForGlobalDelete(void* block)
{
    if (block == nullptr)
        return;
    // A block handed out before set-up finished came from the fallback heap. The route's allocator
    // may decline it, and the search below then finds its owner.
    if (m_Initialized && (m_RoutesDirect ? m_Routes[kMemNewDelete].allocator : RouteLabel(kMemNewDelete))->TryDeallocate(block))
        return;
    if (AllocatorBase* owner = FindOwningAllocator(block))
        owner->Deallocate(block);
    else if (m_Initialized)
        std::free(block);
}

// The first allocator to claim the pointer wins: the listed ones in order, then the fallback heap,
// the custom ones and last the thread's front. Listed allocators not active on the calling thread
// are skipped. Null means that none of them claims it.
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
        // Held during the scan, so that no allocator leaves its slot while it is being asked.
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
    if (m_TLSFront != nullptr && m_TLSFront->Contains(pointer))
        return m_TLSFront;
    return nullptr;
}

MemoryLabel MemorySystem::GetThreadVariantLabel(MemoryLabel label) const
{
    if (label < 0 || label >= kMemLabelCount)
        return label;
    // A variant of 0 means the label has none and stands for itself.
    const MemoryLabel variant = m_Routes[label].threadVariantLabel;
    return variant != 0 ? variant : label;
}

// Takes the head of the free chain and stores the pointer over the link. On a new system the first
// call uses slot 0, moves the head to 1 and returns kMemFirstCustomLabel. When the chain is used
// up the result is -1.
MemoryLabel MemorySystem::AddCustomAllocator(AllocatorBase* allocator)
{
    MutexLock lock(m_CustomMutex);
    const uintptr_t slot = m_CustomFreeHead;
    if (slot >= static_cast<uintptr_t>(kMaxCustomAllocators))
    {
        PostLogMessage("Too many custom allocators registered", 0, "", __LINE__, kLogModeError | kLogModeCoreError);
        return -1;
    }
    m_CustomFreeHead = m_CustomSlots[slot];
    m_CustomSlots[slot] = reinterpret_cast<uintptr_t>(allocator);
    return kMemFirstCustomLabel + static_cast<MemoryLabel>(slot);
}

AllocatorBase* MemorySystem::GetCustomAllocator(MemoryLabel label)
{
    const int slot = CustomSlotIndex(label);
    if (slot < 0)
        return nullptr;
    // The lock covers only the read; the caller must see to it that the allocator outlives its use
    // of the returned pointer.
    MutexLock lock(m_CustomMutex);
    const uintptr_t value = m_CustomSlots[slot];
    return SlotHoldsAllocator(value) ? reinterpret_cast<AllocatorBase*>(value) : nullptr;
}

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
    // The slot becomes the head of the chain, so the next registration reuses this label. An old
    // copy of the label would then name the new allocator.
    m_CustomSlots[slot] = m_CustomFreeHead;
    m_CustomFreeHead = static_cast<uintptr_t>(slot);
    return reinterpret_cast<AllocatorBase*>(value);
}

// The order of these calls is the order in which FindOwningAllocator asks.
void MemorySystem::AddListedAllocator(AllocatorBase* allocator, AllocatorBase* mainThreadHeap, AllocatorBase* otherThreadHeap)
{
    if (m_ListedCount >= kMaxListedAllocators)
    {
        PostLogMessage("Too many allocators listed in the memory system", 0, "", __LINE__, kLogModeError | kLogModeCoreError);
        return;
    }
    m_Listed[m_ListedCount++] = ListedAllocator{allocator, mainThreadHeap, otherThreadHeap};
}

void MemorySystem::SetRoute(MemoryLabel label, AllocatorBase* allocator, MemoryLabel threadVariantLabel)
{
    if (label < 0 || label >= kMemLabelCount)
        return;
    m_Routes[label] = Route{allocator, threadVariantLabel};
}

// Ends the fallback phase, so the routes should be in place before this call. Direct routes stay
// off in single-allocator mode, because reading the table directly would bypass that mode.
void MemorySystem::FinishSetUp()
{
    m_AllocatorsCreated = true;
    m_Initialized = true;
    m_RoutesDirect = !m_SingleAllocatorMode;
}

namespace memory_system_detail
{
MemorySystem* g_MemorySystem = nullptr;

__attribute__((noinline)) MemorySystem& CreateMemorySystem()
{
    if (g_MemorySystem == nullptr)
    {
        // Not synchronised: the first call comes from static initialisation on the main
        // thread, before any other thread exists.
        DynamicHeapAllocator* fallback = new (MemoryStaticArea::Carve(sizeof(DynamicHeapAllocator), alignof(DynamicHeapAllocator)))
            DynamicHeapAllocator(kMemorySystemHeapSettings[0], nullptr);
        // The fallback heap has to exist first, as the constructor stores its pointer in every
        // route.
        MemorySystem* system = new (MemoryStaticArea::Carve(sizeof(MemorySystem), alignof(MemorySystem))) MemorySystem(fallback);
        g_MemorySystem = system;
    }
    return *g_MemorySystem;
}
} // namespace memory_system_detail

void* CallocWithLabel(size_t count, size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line)
{
    return GetMemorySystem().CallocWithLabel(count, size, alignment, label, options, file, line);
}

void* ReallocateWithLabel(void* block, size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line)
{
    return GetMemorySystem().ReallocateWithLabelEx(block, size, alignment, label, options, file, line);
}
} // namespace morix
