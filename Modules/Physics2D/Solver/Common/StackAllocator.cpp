/*
 * Hands out temporary blocks from one fixed buffer in last-in, first-out order. Each block gets a
 * record in m_entries; one that does not fit in the rest of the buffer comes from b2Alloc, and
 * blocks beyond the record limit carry their own OverflowEntry. m_entryCount covers both kinds of
 * record.
 */
#include "Modules/Physics2D/Solver/Common/StackAllocator.h"

#include <cassert>

#include "Modules/Physics2D/Solver/Common/Settings.h"

namespace morix
{
// 16 bytes, so that the caller's bytes behind it keep b2Alloc's alignment.
struct alignas(16) b2StackAllocator::OverflowEntry
{
    OverflowEntry* next;
    int32_t size;
};

b2StackAllocator::b2StackAllocator() : m_index(0), m_allocation(0), m_maxAllocation(0), m_entryCount(0), m_overflow(nullptr) {}

// Every block must have been freed; nothing is released here.
b2StackAllocator::~b2StackAllocator() = default;

void* b2StackAllocator::Allocate(int32_t size)
{
    // A negative size counts as zero; an empty block still takes a record and needs its own Free.
    if (size < 0)
        size = 0;
    void* result;
    if (m_entryCount >= b2_maxStackEntries)
    {
        // The records are full: the block carries its record itself.
        OverflowEntry* entry = static_cast<OverflowEntry*>(b2Alloc(static_cast<int32_t>(sizeof(OverflowEntry)) + size));
        if (entry == nullptr)
            return nullptr;
        entry->next = m_overflow;
        entry->size = size;
        m_overflow = entry;
        result = entry + 1;
    }
    else
    {
        b2StackEntry* entry = m_entries + m_entryCount;
        entry->size = size;
        // A block too large for the remaining space leaves m_index alone, so smaller later ones
        // can still use the buffer.
        if (m_index + size > b2_stackSize)
        {
            entry->data = static_cast<char*>(b2Alloc(size));
            entry->usedMalloc = true;
        }
        else
        {
            entry->data = m_data + m_index;
            entry->usedMalloc = false;
            m_index += size;
        }
        result = entry->data;
    }
    m_allocation += size;
    // The peak includes blocks from b2Alloc, not just buffer use.
    if (m_allocation > m_maxAllocation)
        m_maxAllocation = m_allocation;
    ++m_entryCount;
    return result;
}

void b2StackAllocator::Free(void* p)
{
    if (m_entryCount == 0)
        return;
    // Overflow entries exist only while the fixed records are full, so the head of this list is
    // the newest block.
    if (m_overflow != nullptr)
    {
        OverflowEntry* entry = m_overflow;
        assert(p == entry + 1 && "stack blocks are freed in reverse order");
        (void)p;
        m_overflow = entry->next;
        m_allocation -= entry->size;
        --m_entryCount;
        b2Free(entry);
        return;
    }
    b2StackEntry* entry = m_entries + m_entryCount - 1;
    assert(p == entry->data && "stack blocks are freed in reverse order");
    // Because blocks are freed in reverse order, subtracting the size puts m_index back where this
    // block began.
    if (entry->usedMalloc)
        b2Free(entry->data);
    else
        m_index -= entry->size;
    m_allocation -= entry->size;
    --m_entryCount;
}
} // namespace morix
