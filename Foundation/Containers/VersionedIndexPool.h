#pragma once
// VersionedIndexPool hands out small integer slots with an 8-bit generation, so that a
// stale handle to a reused slot is recognised. A handle is generation << 24 | index. The
// free list runs through the slots themselves; a slot's generation is bumped when it is
// handed out, not when it is freed, and a handle is valid while its slot holds exactly that
// handle. Slot 0 is reserved; indices are handed out densely from 1 before any reuse.
//
//     VersionedIndexPool pool;
//     pool.Init(kMemRenderer);
//     uint32_t handle = pool.AllocateHandle();
//     ...
//     if (pool.IsValid(handle)) pool.FreeHandle(handle);
//
// Not thread-safe: its owner serialises access. Freeing slot 0, a slot beyond the array or
// a slot that is already free is logged and ignored.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class VersionedIndexPool
{
public:
    static constexpr uint32_t kIndexMask = 0x00FFFFFFu;
    static constexpr uint32_t kGenerationShift = 24;
    static constexpr uint32_t kReservedSlotValue = 0x00FFFFFFu;

    explicit VersionedIndexPool(MemoryLabel label = kMemDynamicArray) : m_Slots(label) {}

    // One reserved slot 0 and the free list ending at index 1.
    void Init(MemoryLabel label);
    // Index, or 0 when the pool is not initialised or has run out of 24-bit indices (logged).
    uint32_t Allocate();
    // Handle, or 0 in the same cases.
    uint32_t AllocateHandle();
    // Returns the slot's new value (its generation and the old free head), 0 when refused.
    uint32_t Free(uint32_t index);
    uint32_t FreeHandle(uint32_t handle) { return Free(handle & kIndexMask); }
    bool IsValid(uint32_t handle) const;
    // Frees every slot in use, keeping generations; the highest index becomes the head.
    void FreeAll();
    // Frees the storage; Init must run again before use.
    void Reset();

    uint32_t GetCount() const { return static_cast<uint32_t>(m_Slots.size()); }
    uint32_t GetFreeHead() const { return m_FreeHead; }
    uint32_t GetSlot(uint32_t index) const { return index < GetCount() ? m_Slots[index] : 0; }

private:
    bool Grow();
    bool IsInUse(uint32_t index) const { return (m_Slots[index] & kIndexMask) == index; }

    dynamic_array<uint32_t> m_Slots;
    uint32_t m_FreeHead = 0xFFFFFFFFu;
};
} // namespace morix
