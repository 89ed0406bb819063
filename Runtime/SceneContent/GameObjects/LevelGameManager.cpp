/*
 * Registers an abstract manager class with ID 3 whose base record is GameManager's, and adds
 * nothing to what that base transfers.
 */
#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(LevelGameManager);

LevelGameManager::LevelGameManager(MemoryLabel label) : GameManager(label) {}

LevelGameManager::~LevelGameManager() = default;

// No name is stored per object: the text belongs to the type record, so objects of one class share
// it and callers must not free it.
const char* LevelGameManager::GetName() const { return GetTypeRecord()->className; }

template<class TransferFunction>
void LevelGameManager::Transfer(TransferFunction& transfer)
{
    GameManager::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(LevelGameManager);

void RegisterClass_LevelGameManager()
{
    RegisterClass<LevelGameManager>(
        {.className = "LevelGameManager", .classID = 3, .base = &GameManager::s_TypeRecord, .flags = kClassAbstract});
}
MORIX_REGISTER_CORE_CLASS(LevelGameManager);
} // namespace morix
