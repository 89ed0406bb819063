/*
 * Packs several arrays into one allocation. The reserve calls only plan, recording an aligned
 * offset and the place where the slice's address belongs; Allocate then takes the block and writes
 * those addresses. The target pointers must therefore stay valid until Allocate, and freeing the
 * returned block ends all slices together.
 */
#include "Foundation/Memory/SingleBlockAllocation.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
void SingleBlockAllocation::Init()
{
    m_TotalSize = 0;
    m_MemberCount = 0;
    m_Alignment = 4;
}

int SingleBlockAllocation::Reserve(uintptr_t target, int32_t relativeTo, size_t count, size_t elementSize, size_t alignment)
{
    if (m_MemberCount >= m_Capacity)
    {
        PostLogMessage("Single block allocation has no room for another member", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return -1;
    }
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || (relativeTo >= 0 && static_cast<uint64_t>(relativeTo) >= m_MemberCount) ||
        relativeTo < -1)
    {
        PostLogMessage("Single block allocation member has a bad alignment or reference", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return -1;
    }
    uint64_t bytes = 0;
    // Rounds up to the power-of-two alignment: a total of 20 with alignment 16 gives offset 32.
    const uint64_t offset = (m_TotalSize + alignment - 1) & ~uint64_t(alignment - 1);
    if (__builtin_mul_overflow(uint64_t(count), uint64_t(elementSize), &bytes) || offset < m_TotalSize || offset + bytes < offset)
    {
        PostLogMessage("Single block allocation size overflows", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return -1;
    }
    const int index = static_cast<int>(m_MemberCount++);
    m_Members[index] = SingleBlockMember{target, relativeTo, offset, 0};
    m_TotalSize = offset + bytes;
    if (alignment > m_Alignment)
        m_Alignment = alignment;
    return index;
}

int SingleBlockAllocation::ReserveWithCopy(void** target, size_t count, size_t elementSize, size_t oldCount, size_t alignment)
{
    const int index = Reserve(reinterpret_cast<uintptr_t>(target), -1, count, elementSize, alignment);
    // Shrinking from 10 to 6 elements of 8 bytes copies 48 bytes; growing from 6 to 10 copies the
    // same 48 and leaves the rest unset. Allocate overwrites the old array's address without
    // freeing it, so the caller must keep that address.
    if (index >= 0)
        m_Members[index].copyBytes = uint64_t(elementSize) * (oldCount < count ? oldCount : count);
    return index;
}

void SingleBlockAllocation::AlignTo64()
{
    m_TotalSize = (m_TotalSize + 63) & ~uint64_t(63);
    if (m_Alignment < 64)
        m_Alignment = 64;
}

void* SingleBlockAllocation::Allocate(MemoryLabel label)
{
    char* block =
        static_cast<char*>(GetMemorySystem().AllocateWithLabelEx(m_TotalSize, m_Alignment, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    // Members run in reservation order, and a reference names an earlier member, so a parent's old
    // contents are copied before its inner pointers are set.
    for (uint64_t i = 0; i < m_MemberCount; ++i)
    {
        const SingleBlockMember& member = m_Members[i];
        char* slice = block + member.offset;
        // For a relative member the target is a byte offset within the earlier member's slice.
        void** location = member.relativeTo == -1 ? reinterpret_cast<void**>(member.target)
                                                  : reinterpret_cast<void**>(block + m_Members[member.relativeTo].offset + member.target);
        // The byte count is tested first, so a plain Reserve never reads its possibly unset
        // target.
        if (member.copyBytes != 0 && *location != nullptr)
            std::memcpy(slice, *location, member.copyBytes);
        *location = slice;
    }
    return block;
}
} // namespace morix
