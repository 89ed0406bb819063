#include "Runtime/SceneContent/GameObjects/GameManager.h"

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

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
    TypeRegistrationDesc desc;
    desc.type = &GameManager::s_TypeRecord;
    desc.init.base = &Object::s_TypeRecord;
    desc.init.className = "GameManager";
    desc.init.classID = 9;
    desc.init.size = static_cast<int32_t>(sizeof(GameManager));
    desc.init.isAbstract = 1;
    GetTypeRegistry().RegisterType(desc);
}
MORIX_REGISTER_CORE_CLASS(GameManager);
} // namespace morix
