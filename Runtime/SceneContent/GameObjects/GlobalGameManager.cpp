/*
 * Registers an abstract manager class with ID 6 on top of GameManager, and leaves its serialized
 * data entirely to that base.
 */
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(GlobalGameManager);

GlobalGameManager::GlobalGameManager(MemoryLabel label) : GameManager(label) {}

GlobalGameManager::~GlobalGameManager() = default;

// The name comes from the type record, not from stored data, so a derived class that keeps this
// method is named after its own class.
const char* GlobalGameManager::GetName() const { return GetTypeRecord()->className; }

template<class TransferFunction>
void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    GameManager::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(GlobalGameManager);

void RegisterClass_GlobalGameManager()
{
    RegisterClass<GlobalGameManager>(
        {.className = "GlobalGameManager", .classID = 6, .base = &GameManager::s_TypeRecord, .flags = kClassAbstract});
}
MORIX_REGISTER_CORE_CLASS(GlobalGameManager);
} // namespace morix
