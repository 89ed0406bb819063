#pragma once
// The number of live blocks across every allocator of the process-wide memory system, for
// tests and benchmarks that check that a round of work leaves nothing behind.

#include <cstdint>

#include "Runtime/Foundation/Memory/AllocatorBase.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Memory/StackAllocator.h"
#include "Runtime/Foundation/Memory/TLSAllocator.h"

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
} // namespace morix::test
