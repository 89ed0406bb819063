#pragma once
// Places several arrays of different element types in one allocation. Callers declare
// the members (each with its count, element size and alignment, and where its pointer is
// to be written), then Allocate makes one block and stores every member's slice address,
// copying old contents where asked. A member's target is either an absolute address or an
// offset inside another member's slice (relative-to its index).
//
// Belongs to one user at a time. The caller provides the member records.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
struct SingleBlockMember
{
    uintptr_t target;
    int32_t relativeTo;
    uint64_t offset;
    uint64_t copyBytes;
};

class SingleBlockAllocation
{
public:
    // The member records are the caller's, with room for every member it declares.
    SingleBlockAllocation(SingleBlockMember* members, size_t capacity) : m_Members(members), m_Capacity(capacity) { Init(); }

    void Init();
    // Declares a member; answers its index, or -1 (logged) when the records are full or the
    // alignment is not a power of two.
    int Reserve(uintptr_t target, int32_t relativeTo, size_t count, size_t elementSize, size_t alignment);
    // The member's pointer lives at target; element size x min(old count, count) bytes are
    // copied from the array it points to now.
    int ReserveWithCopy(void** target, size_t count, size_t elementSize, size_t oldCount, size_t alignment);
    void AlignTo64();
    // One block of the total size under the label, or null; pointers are written only on
    // success.
    void* Allocate(MemoryLabel label);

    uint64_t GetTotalSize() const { return m_TotalSize; }
    uint64_t GetAlignment() const { return m_Alignment; }
    uint64_t GetMemberCount() const { return m_MemberCount; }
    const SingleBlockMember& GetMember(size_t index) const { return m_Members[index]; }

private:
    uint64_t m_TotalSize = 0;
    uint64_t m_MemberCount = 0;
    uint64_t m_Alignment = 4;
    SingleBlockMember* m_Members;
    size_t m_Capacity;
};
} // namespace morix
