#pragma once
// The game-manager table: 28 fixed slots through which every subsystem reaches the
// singleton managers, each paired with the TypeRecord of the class that belongs there.
//
// Read from any thread without a lock; written on the main thread while managers load
// and are deleted. Callers pass the slot constants below; GetGameManagerByIndex logs a
// slot out of range and answers null, the unchecked form trusts its caller.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
enum ManagerSlot : int
{
#define MORIX_MANAGER_SLOT(name, classID) kManagerSlot##name,
#include "Runtime/Objects/Managers/ManagerSlots.inc"
#undef MORIX_MANAGER_SLOT
    kManagerSlotCount
};
static_assert(kManagerSlotCount == 28, "the manager table has 28 slots");
constexpr int kFirstLevelManagerSlot = kManagerSlotOcclusionCullingSettings;

struct ManagerContext
{
    Object* managers[kManagerSlotCount];
    const TypeRecord* managerTypes[kManagerSlotCount];
};

// The class name and class ID that belong in a slot ("" and -1 for a bad slot).
const char* GetManagerSlotClassName(int slot);
int32_t GetManagerSlotClassID(int slot);

Object* GetGameManagerByIndex(int slot);
Object* GetGameManagerByIndexUnchecked(int slot);
void SetGameManagerByIndex(int slot, Object* manager);
bool IsGameManagerLoaded(int slot);
ManagerContext& GetManagerContext();
// Clears the type records and looks each slot's class up by exact name.
void InitializeManagerContextTypes();

// The scripting runtime's manager in slot 5, or null.
Object* GetMonoManagerPtr();
} // namespace morix
