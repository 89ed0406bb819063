/*
 * Threads a free list through the slot array: a slot in use holds its own handle, a free one its
 * last generation and the next free index. The list ends at the slot count, which tells
 * AllocateHandle to append a slot. Init sets this up and has to run first.
 */
#include "Foundation/Containers/VersionedIndexPool.h"

#include "Foundation/Logging/Log.h"

namespace morix
{
void VersionedIndexPool::Init(MemoryLabel label)
{
    m_Slots.ReleaseStorage();
    m_Slots.SetLabel(label);
    m_Slots.reserve(1);
    m_Slots.push_back(kReservedSlotValue);
    m_FreeHead = 1;
}

bool VersionedIndexPool::Grow()
{
    const uint32_t count = GetCount();
    // The new slot links to count + 1, which must fit in 24 bits; a larger link would spill into
    // the generation.
    if (count >= kIndexMask)
    {
        MORIX_LOG_ERROR("VersionedIndexPool: all %u indices are in use", count - 1);
        return false;
    }
    const size_t before = m_Slots.size();
    // A new slot at the end of the list: generation 0, next = the slot after it.
    m_Slots.push_back(count + 1);
    return m_Slots.size() != before;
}

uint32_t VersionedIndexPool::AllocateHandle()
{
    const uint32_t index = m_FreeHead;
    if (m_Slots.empty() || index > GetCount() || index == 0)
    {
        MORIX_LOG_ERROR("VersionedIndexPool: allocating from a pool that is not initialised");
        return 0;
    }
    if (index == GetCount() && !Grow())
        return 0;
    const uint32_t slot = m_Slots[index];
    m_FreeHead = slot & kIndexMask;
    // The generation goes up here and wraps from 255 to 0. Freeing handle 0x01000001 while the
    // head is 2 stores 0x01000002, so the old handle stops matching, and the next allocation
    // returns 0x02000001.
    const uint32_t handle = (((slot >> kGenerationShift) + 1) << kGenerationShift) | index;
    m_Slots[index] = handle;
    return handle;
}

uint32_t VersionedIndexPool::Allocate() { return AllocateHandle() & kIndexMask; }

uint32_t VersionedIndexPool::Free(uint32_t index)
{
    if (index == 0 || index >= GetCount())
    {
        MORIX_LOG_ERROR("VersionedIndexPool: freeing index %u outside 1..%u", index, GetCount() > 0 ? GetCount() - 1 : 0);
        return 0;
    }
    // A free slot links to another index (or the count), never to itself.
    if (!IsInUse(index))
    {
        MORIX_LOG_ERROR("VersionedIndexPool: index %u is already free", index);
        return 0;
    }
    const uint32_t value = (m_Slots[index] & ~kIndexMask) | m_FreeHead;
    m_Slots[index] = value;
    m_FreeHead = index;
    return value;
}

bool VersionedIndexPool::IsValid(uint32_t handle) const
{
    const uint32_t index = handle & kIndexMask;
    return index != 0 && index < GetCount() && m_Slots[index] == handle;
}

void VersionedIndexPool::FreeAll()
{
    for (uint32_t index = 1; index < GetCount(); ++index)
    {
        // Slots already free keep their links, so the existing list stays intact behind the newly
        // freed ones.
        if (!IsInUse(index))
            continue;
        m_Slots[index] = (m_Slots[index] & ~kIndexMask) | m_FreeHead;
        m_FreeHead = index;
    }
}

void VersionedIndexPool::Reset()
{
    m_Slots.ReleaseStorage();
    m_FreeHead = 0xFFFFFFFFu;
}
} // namespace morix
