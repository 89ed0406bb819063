#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"

#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(LevelGameManager);

LevelGameManager::LevelGameManager(MemoryLabel label) : GameManager(label) {}

LevelGameManager::~LevelGameManager() = default;

const char* LevelGameManager::GetName() const { return GetTypeRecord()->className; }

template<class TransferFunction>
void LevelGameManager::Transfer(TransferFunction& transfer)
{
    GameManager::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(LevelGameManager);

void RegisterClass_LevelGameManager()
{
    TypeRegistrationDesc desc;
    desc.type = &LevelGameManager::s_TypeRecord;
    desc.init.base = &GameManager::s_TypeRecord;
    desc.init.className = "LevelGameManager";
    desc.init.classID = 3;
    desc.init.size = static_cast<int32_t>(sizeof(LevelGameManager));
    desc.init.isAbstract = 1;
    GetTypeRegistry().RegisterType(desc);
}
MORIX_REGISTER_CORE_CLASS(LevelGameManager);
} // namespace morix
