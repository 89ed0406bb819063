/*
 * Holds the process-wide table of manager pointers and type records, indexed by slot.
 * ManagerSlots.inc expands here into names and class IDs and in the header into the enum, so one
 * list fixes the order of both. Pointers pass through SlotRef, while the type records are plain
 * fields filled by InitializeManagerContextTypes.
 */
#include "Runtime/Objects/Managers/ManagerContext.h"

#include <atomic>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
namespace
{
struct SlotDescription
{
    const char* className;
    int32_t classID;
};

constexpr SlotDescription kSlots[kManagerSlotCount] = {
#define MORIX_MANAGER_SLOT(name, classID) {#name, classID},
#include "Runtime/Objects/Managers/ManagerSlots.inc"
#undef MORIX_MANAGER_SLOT
};

ManagerContext s_ManagerContext = {};

bool IsValidSlot(int slot) { return slot >= 0 && slot < kManagerSlotCount; }

// Slots are read by other threads without a lock; word-sized atomic accesses keep those
// reads whole.
std::atomic_ref<Object*> SlotRef(int slot) { return std::atomic_ref<Object*>(s_ManagerContext.managers[slot]); }
} // namespace

const char* GetManagerSlotClassName(int slot) { return IsValidSlot(slot) ? kSlots[slot].className : ""; }
int32_t GetManagerSlotClassID(int slot) { return IsValidSlot(slot) ? kSlots[slot].classID : -1; }

Object* GetGameManagerByIndex(int slot)
{
    if (!IsValidSlot(slot))
    {
        MORIX_LOG_ERROR("Game manager slot %d is out of range", slot);
        return nullptr;
    }
    return SlotRef(slot).load(std::memory_order_acquire);
}
// No range test here: a slot outside 0 to 27 would index past the array.
Object* GetGameManagerByIndexUnchecked(int slot) { return SlotRef(slot).load(std::memory_order_acquire); }

void SetGameManagerByIndex(int slot, Object* manager)
{
    if (!IsValidSlot(slot))
    {
        MORIX_LOG_ERROR("Game manager slot %d is out of range", slot);
        return;
    }
    // Release pairs with the acquire loads, so a thread that sees the new pointer also sees the
    // writes made to the manager before this call. The previous manager is not deleted.
    SlotRef(slot).store(manager, std::memory_order_release);
}

// A bad slot logs an error and counts as not loaded.
bool IsGameManagerLoaded(int slot) { return GetGameManagerByIndex(slot) != nullptr; }

ManagerContext& GetManagerContext() { return s_ManagerContext; }

void InitializeManagerContextTypes()
{
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
        s_ManagerContext.managerTypes[slot] = nullptr;
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
        s_ManagerContext.managerTypes[slot] = FindTypeByName(kSlots[slot].className, false);
}

Object* GetMonoManagerPtr() { return GetGameManagerByIndex(kManagerSlotMonoManager); }
} // namespace morix
