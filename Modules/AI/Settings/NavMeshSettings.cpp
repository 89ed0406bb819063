#include "Modules/AI/Settings/NavMeshSettings.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/AI/Manager/NavigationManager.h"

namespace morix
{
NavMeshSettings::NavMeshSettings(MemoryLabel label) : LevelGameManager(label) {}

NavMeshSettings::~NavMeshSettings() = default;

template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
}

void NavMeshSettings::InitializeClass() { CreateNavigationManager(); }

void NavMeshSettings::CleanupClass() { DestroyNavigationManager(); }

MORIX_IMPLEMENT_TYPE_RECORD(NavMeshSettings);
MORIX_IMPLEMENT_OBJECT_TRANSFER(NavMeshSettings);

void RegisterClass_NavMeshSettings()
{
    RegisterClass<NavMeshSettings>({.className = "NavMeshSettings",
                                    .module = "AI",
                                    .classID = 196,
                                    .base = &LevelGameManager::s_TypeRecord,
                                    .initializeClass = &NavMeshSettings::InitializeClass,
                                    .cleanupClass = &NavMeshSettings::CleanupClass});
}
} // namespace morix
