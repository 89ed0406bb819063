#pragma once
// The LIFO scratch allocator of a world: blocks follow each other byte for byte in a 100 KiB
// buffer; what does not fit comes from b2Alloc and still counts in the totals. Blocks are freed
// in reverse order of allocation.

#include <cstdint>

namespace morix
{
constexpr int32_t b2_stackSize = 100 * 1024;
constexpr int32_t b2_maxStackEntries = 32;

struct b2StackEntry
{
    char* data;
    int32_t size;
    bool usedMalloc;
};

class b2StackAllocator
{
public:
    b2StackAllocator();
    ~b2StackAllocator();
    b2StackAllocator(const b2StackAllocator&) = delete;
    b2StackAllocator& operator=(const b2StackAllocator&) = delete;

    void* Allocate(int32_t size);
    void Free(void* p);
    int32_t GetMaxAllocation() const { return m_maxAllocation; }
    int32_t GetAllocation() const { return m_allocation; }
    int32_t GetEntryCount() const { return m_entryCount; }

private:
    struct OverflowEntry;

    char m_data[b2_stackSize];
    int32_t m_index;
    int32_t m_allocation;
    int32_t m_maxAllocation;
    b2StackEntry m_entries[b2_maxStackEntries];
    int32_t m_entryCount;
    // Live entries beyond the 32 records, newest first: each is a b2Alloc block that carries its
    // own record ahead of the caller's bytes.
    OverflowEntry* m_overflow;
};
} // namespace morix
