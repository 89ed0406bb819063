/*
 * Gives allocators their identity, a default zeroed allocation, an ownership-checked free and the
 * shared usage counters. The two defaults are built on the virtual Allocate, Contains and
 * Deallocate, so a derived class gets them by implementing those.
 */
#include "Foundation/Memory/AllocatorBase.h"

#include <cstring>

namespace morix
{
namespace
{
// Identifiers start at 17: the counter is incremented before each use.
std::atomic<int32_t> s_NextAllocatorIdentifier{16};
} // namespace

AllocatorBase::AllocatorBase(const char* name)
    : m_Name(name)
    , m_Identifier(s_NextAllocatorIdentifier.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

AllocatorBase::~AllocatorBase() = default;

void* AllocatorBase::AllocateZeroed(size_t size, size_t alignment)
{
    void* block = Allocate(size, alignment);
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

bool AllocatorBase::TryDeallocate(void* block)
{
    const bool owned = Contains(block);
    if (owned)
        Deallocate(block);
    return owned;
}

void AllocatorBase::RegisterAllocation(size_t usableSize)
{
    m_AllocationCount.fetch_add(1, std::memory_order_relaxed);
    const uint64_t used = m_UsedBytes.fetch_add(usableSize, std::memory_order_relaxed) + usableSize;
    uint64_t peak = m_PeakUsedBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop stops once another thread has stored a value at
    // least as high.
    while (used > peak && !m_PeakUsedBytes.compare_exchange_weak(peak, used, std::memory_order_relaxed))
    {
    }
}

void AllocatorBase::RegisterDeallocation(size_t usableSize)
{
    m_AllocationCount.fetch_sub(1, std::memory_order_relaxed);
    m_UsedBytes.fetch_sub(usableSize, std::memory_order_relaxed);
}
} // namespace morix
