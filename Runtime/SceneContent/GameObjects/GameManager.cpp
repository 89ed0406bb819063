/*
 * Registers the abstract manager class and clears a dying manager out of the game-manager table.
 * The cleanup goes through the whole table and does not stop at the first match, since one manager
 * may sit in several slots.
 */
#include "Runtime/SceneContent/GameObjects/GameManager.h"

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(GameManager);

GameManager::~GameManager() = default;

void GameManager::CleanupBeforeDestroy()
{
    Object::CleanupBeforeDestroy();
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
    {
        if (GetGameManagerByIndexUnchecked(slot) == this)
            SetGameManagerByIndex(slot, nullptr);
    }
}

Object* GetManagerFromContext(int slot) { return GetGameManagerByIndexUnchecked(slot); }

void RegisterClass_GameManager()
{
    RegisterClass<GameManager>({.className = "GameManager", .classID = 9, .base = &Object::s_TypeRecord, .flags = kClassAbstract});
}
MORIX_REGISTER_CORE_CLASS(GameManager);
} // namespace morix
