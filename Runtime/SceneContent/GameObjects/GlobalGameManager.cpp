#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(GlobalGameManager);

GlobalGameManager::GlobalGameManager(MemoryLabel label) : GameManager(label) {}

GlobalGameManager::~GlobalGameManager() = default;

const char* GlobalGameManager::GetName() const { return GetTypeRecord()->className; }

template<class TransferFunction>
void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    GameManager::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(GlobalGameManager);

void RegisterClass_GlobalGameManager()
{
    TypeRegistrationDesc desc;
    desc.type = &GlobalGameManager::s_TypeRecord;
    desc.init.base = &GameManager::s_TypeRecord;
    desc.init.className = "GlobalGameManager";
    desc.init.classID = 6;
    desc.init.size = static_cast<int32_t>(sizeof(GlobalGameManager));
    desc.init.isAbstract = 1;
    GetTypeRegistry().RegisterType(desc);
}
MORIX_REGISTER_CORE_CLASS(GlobalGameManager);
} // namespace morix
