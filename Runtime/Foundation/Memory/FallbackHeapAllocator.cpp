/*
 * Serves blocks from the C heap and records each live one, with its usable size, in a hash table
 * that is itself allocated with calloc. Allocation obtains the block first and then inserts its
 * record under the mutex; freeing removes the record under the mutex and only then returns the
 * block. Ownership and size queries look in the table alone. FindSlot and the helpers named Locked
 * take no lock themselves and expect the caller to hold the mutex.
 */
#include "Runtime/Foundation/Memory/FallbackHeapAllocator.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace morix
{
namespace
{
// Both markers lie below any block address, so one comparison with kRemovedSlot tells live slots
// from free ones.
constexpr uintptr_t kEmptySlot = 0;
constexpr uintptr_t kRemovedSlot = 1;
constexpr size_t kInitialTableCapacity = 1024;

size_t HashAddress(uintptr_t address)
{
    // Blocks are 16-byte aligned: drop the always-zero bits, then mix.
    uint64_t x = address >> 4;
    // Callers keep only the low bits of the result, so the shifts fold the high bits into them.
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return static_cast<size_t>(x);
}
} // namespace

FallbackHeapAllocator::FallbackHeapAllocator(const char* name)
    : AllocatorBase(name)
{
}

FallbackHeapAllocator::~FallbackHeapAllocator()
{
    MutexLock lock(m_Mutex);
    for (size_t i = 0; i < m_TableCapacity; ++i)
    {
        // Blocks still recorded are released here, so pointers to them end with the allocator.
        if (m_Table[i].address > kRemovedSlot)
            std::free(reinterpret_cast<void*>(m_Table[i].address));
    }
    std::free(m_Table);
}

FallbackHeapAllocator::Slot* FallbackHeapAllocator::FindSlot(uintptr_t address) const
{
    // Looking up null would otherwise match the first empty slot.
    if (m_TableCapacity == 0 || address <= kRemovedSlot)
        return nullptr;
    const size_t mask = m_TableCapacity - 1;
    // Linear probing: a removed slot is stepped over, because the address may have been placed
    // beyond it, and only an empty slot ends the search early.
    for (size_t index = HashAddress(address) & mask, probes = 0; probes < m_TableCapacity; index = (index + 1) & mask, ++probes)
    {
        if (m_Table[index].address == address)
            return &m_Table[index];
        if (m_Table[index].address == kEmptySlot)
            return nullptr;
    }
    return nullptr;
}

// With 1024 slots, the insert that finds 512 used comes here: 300 live blocks double the table to
// 2048 (1200 >= 1024), while 200 rebuild it at 1024.
bool FallbackHeapAllocator::GrowTableLocked()
{
    // Grows when live blocks fill a quarter, else only sweeps out removed slots.
    const size_t newCapacity = m_TableCapacity == 0 ? kInitialTableCapacity : (m_LiveCount * 4 >= m_TableCapacity ? m_TableCapacity * 2 : m_TableCapacity);
    // Zeroed memory reads as kEmptySlot throughout. If this fails, the old table stays in place
    // unchanged.
    Slot* newTable = static_cast<Slot*>(std::calloc(newCapacity, sizeof(Slot)));
    if (newTable == nullptr)
        return false;
    const size_t mask = newCapacity - 1;
    for (size_t i = 0; i < m_TableCapacity; ++i)
    {
        const uintptr_t address = m_Table[i].address;
        if (address <= kRemovedSlot)
            continue;
        size_t index = HashAddress(address) & mask;
        while (newTable[index].address != kEmptySlot)
            index = (index + 1) & mask;
        newTable[index] = m_Table[i];
    }
    m_OverheadBytes.fetch_add((newCapacity - m_TableCapacity) * sizeof(Slot), std::memory_order_relaxed);
    std::free(m_Table);
    m_Table = newTable;
    m_TableCapacity = newCapacity;
    // Removed slots were not copied, so they stop counting.
    m_TableUsed = m_LiveCount;
    return true;
}

// The address must not be in the table yet: no search for a duplicate is made.
bool FallbackHeapAllocator::InsertLocked(uintptr_t address, size_t size)
{
    // Keeps at least half the slots empty, so probing always ends. A capacity of 0 also passes the
    // test and creates the first table.
    if ((m_TableUsed + 1) * 2 > m_TableCapacity && !GrowTableLocked())
        return false;
    const size_t mask = m_TableCapacity - 1;
    size_t index = HashAddress(address) & mask;
    while (m_Table[index].address > kRemovedSlot)
        index = (index + 1) & mask;
    // A reused removed slot is already part of m_TableUsed.
    if (m_Table[index].address == kEmptySlot)
        ++m_TableUsed;
    m_Table[index] = Slot{address, size};
    ++m_LiveCount;
    return true;
}

bool FallbackHeapAllocator::RemoveLocked(uintptr_t address, size_t* sizeOut)
{
    Slot* slot = FindSlot(address);
    if (slot == nullptr)
        return false;
    if (sizeOut)
        *sizeOut = slot->size;
    // Marking the slot empty would cut off addresses that were probed past it. m_TableUsed stays
    // as it is.
    slot->address = kRemovedSlot;
    slot->size = 0;
    --m_LiveCount;
    return true;
}

void* FallbackHeapAllocator::Allocate(size_t size, size_t alignment)
{
    void* block = nullptr;
    // posix_memalign rejects an alignment smaller than a pointer.
    if (posix_memalign(&block, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) != 0)
        return nullptr;
    // The usable size may exceed the request; recording it lets the free subtract exactly what was
    // added.
    const size_t usable = malloc_usable_size(block);
    MutexLock lock(m_Mutex);
    if (!InsertLocked(reinterpret_cast<uintptr_t>(block), usable))
    {
        std::free(block);
        return nullptr;
    }
    m_ReservedBytes.fetch_add(usable, std::memory_order_relaxed);
    RegisterAllocation(usable);
    return block;
}

void* FallbackHeapAllocator::Reallocate(void* block, size_t size, size_t alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    size_t oldSize = 0;
    {
        MutexLock lock(m_Mutex);
        Slot* slot = FindSlot(reinterpret_cast<uintptr_t>(block));
        if (slot == nullptr)
            return nullptr;
        oldSize = slot->size;
    }
    // The C heap keeps 16-byte alignment across realloc only; larger ones move by hand.
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, oldSize < size ? oldSize : size);
    Deallocate(block);
    return moved;
}

void FallbackHeapAllocator::Deallocate(void* block)
{
    TryDeallocate(block);
}

bool FallbackHeapAllocator::TryDeallocate(void* block)
{
    size_t size = 0;
    {
        MutexLock lock(m_Mutex);
        if (!RemoveLocked(reinterpret_cast<uintptr_t>(block), &size))
            return false;
        m_ReservedBytes.fetch_sub(size, std::memory_order_relaxed);
        RegisterDeallocation(size);
    }
    // Freed only after its record is gone: another thread may get the same address at once and
    // insert it.
    std::free(block);
    return true;
}

bool FallbackHeapAllocator::Contains(const void* pointer) const
{
    MutexLock lock(m_Mutex);
    return FindSlot(reinterpret_cast<uintptr_t>(pointer)) != nullptr;
}

size_t FallbackHeapAllocator::GetBlockSize(const void* block) const
{
    MutexLock lock(m_Mutex);
    const Slot* slot = FindSlot(reinterpret_cast<uintptr_t>(block));
    return slot ? slot->size : 0;
}

bool FallbackHeapAllocator::CheckConsistency()
{
    MutexLock lock(m_Mutex);
    size_t live = 0;
    uint64_t bytes = 0;
    for (size_t i = 0; i < m_TableCapacity; ++i)
    {
        if (m_Table[i].address > kRemovedSlot)
        {
            ++live;
            bytes += m_Table[i].size;
        }
    }
    return live == m_LiveCount && bytes == m_UsedBytes.load(std::memory_order_relaxed);
}
} // namespace morix
