#pragma once
// The number of live blocks across every allocator of the process-wide memory system, for
// tests and benchmarks that check that a round of work leaves nothing behind.

#include <cstdint>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/StackAllocator.h"
#include "Foundation/Memory/TLSAllocator.h"

namespace morix::test
{
// Live blocks in the fallback heap, the listed allocators (through the heaps of the split
// allocators), the bucket allocator and the calling thread's stack. Only differences between
// two reads on one thread mean anything.
inline int64_t LiveAllocationCount()
{
    MemorySystem& system = GetMemorySystem();
    int64_t count = system.GetFallbackHeap()->GetAllocationCount();
    for (int i = 0; i < system.GetListedAllocatorCount(); ++i)
    {
        // A split allocator counts nothing itself: its two heaps do.
        const MemorySystem::ListedAllocator& listed = system.GetListedAllocator(i);
        if (listed.mainThreadHeap != nullptr)
            count += listed.mainThreadHeap->GetAllocationCount() + listed.otherThreadHeap->GetAllocationCount();
        else
            count += listed.allocator->GetAllocationCount();
    }
    if (AllocatorBase* bucket = system.GetBucketAllocator())
        count += bucket->GetAllocationCount();
    // The temporary-memory front counts nothing itself; the calling thread's stack does.
    if (StackAllocator* stack = TLSAllocator::GetCurrentThreadAllocator())
        count += stack->GetAllocationCount();
    return count;
}

// Live blocks of the allocator that serves the label, through its heaps when it is split (the
// blocks it handed to the bucket allocator are not counted: see below). That allocator serves
// other labels too: as above, only differences between two reads on one thread mean anything.
inline int64_t LiveAllocationCountOfLabel(MemoryLabel label)
{
    MemorySystem& system = GetMemorySystem();
    AllocatorBase* allocator = system.GetAllocator(label);
    for (int i = 0; i < system.GetListedAllocatorCount(); ++i)
    {
        const MemorySystem::ListedAllocator& listed = system.GetListedAllocator(i);
        if (listed.allocator == allocator && listed.mainThreadHeap != nullptr)
            return int64_t(listed.mainThreadHeap->GetAllocationCount()) + listed.otherThreadHeap->GetAllocationCount();
    }
    return allocator->GetAllocationCount();
}

// The same with the small blocks: a split allocator hands those to the bucket allocator, which
// all split allocators share, so small blocks of every such label count here.
inline int64_t LiveAllocationCountOfLabelWithSmallBlocks(MemoryLabel label)
{
    MemorySystem& system = GetMemorySystem();
    AllocatorBase* allocator = system.GetAllocator(label);
    AllocatorBase* bucket = system.GetBucketAllocator();
    for (int i = 0; i < system.GetListedAllocatorCount(); ++i)
    {
        const MemorySystem::ListedAllocator& listed = system.GetListedAllocator(i);
        if (listed.allocator == allocator && listed.mainThreadHeap != nullptr && bucket != nullptr)
            return LiveAllocationCountOfLabel(label) + int64_t(bucket->GetAllocationCount());
    }
    return LiveAllocationCountOfLabel(label);
}
} // namespace morix::test
