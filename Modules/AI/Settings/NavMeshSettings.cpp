/*
 * Ties a scene's navigation data reference to the one navigation manager of the process.
 * Registration hands InitializeClass and CleanupClass to the class system; the first creates the
 * manager, gives it a way to look up agent types in the project settings and then hooks it into
 * scene events, and the second undoes this with the manager going last. Between the two, the scene
 * hooks read the reference through GetNavMeshSettings or from a scene's own object list.
 */
#include "Modules/AI/Settings/NavMeshSettings.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Settings/NavMeshProjectSettings.h"
#include "Modules/AI/Settings/NavigationModuleHooks.h"

namespace morix
{
NavMeshSettings::NavMeshSettings(MemoryLabel label) : LevelGameManager(label) {}

NavMeshSettings::~NavMeshSettings() = default;

template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    // The member is a PPtr<Object>, so the stored type name has to be given by hand; deriving it
    // from the member would change the type tree.
    transfer.TransferWithTypeString(m_NavMeshData, "m_NavMeshData", "PPtr<NavMeshData>");
}

void NavMeshSettings::CleanupBeforeDestroy() { GameManager::CleanupBeforeDestroy(); }

bool NavMeshSettings::HasNavMeshData() const
{
    const InstanceID id = m_NavMeshData.GetInstanceID();
    // ID 0 ends the test before either lookup. An object already in the map counts at once;
    // otherwise the store is asked whether it has one.
    return id != 0 && (FindInInstanceIDMap(id, false) != nullptr || object_store::IsObjectAvailable(id));
}

NavMeshSettings* GetNavMeshSettings()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotNavMeshSettings);
    // The static_cast below checks nothing, so an empty slot or an object of another class has to
    // be turned away here.
    if (manager == nullptr || !manager->IsDerivedFrom(NavMeshSettings::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<NavMeshSettings*>(manager);
}

namespace
{
// The manager's agent-type lookups read the project's build settings.
const NavigationSettingsCalls kSettingsCalls{[](int32_t agentTypeID) -> const NavMeshBuildSettings* {
    // The project settings are fetched on each call, not kept, so the answer follows whatever
    // manager the slot holds now. Null means no project settings or an unknown ID.
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    return project != nullptr ? project->GetSettingsByID(agentTypeID) : nullptr;
}};
} // namespace

void NavMeshSettings::InitializeClass()
{
    CreateNavigationManager();
    SetNavigationSettingsCalls(&kSettingsCalls);
    // Each list refuses a hook when full and logs so itself; the other hooks still go in.
    EngineCallbacks& callbacks = GetEngineCallbacks();
    // The manager already exists here, so the first event raised finds it.
    callbacks.sceneUnloading.Register(&OnNavMeshSceneUnloading);
    callbacks.sceneLoadedAfterAwake.Register(&OnNavMeshSceneLoaded);
    callbacks.collectUnusedAssetRoots.Register(&MarkNavMeshDataReachable);
    callbacks.scenesMerged.Register(&OnNavMeshScenesMerged);
}

void NavMeshSettings::CleanupClass()
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.sceneUnloading.Unregister(&OnNavMeshSceneUnloading);
    callbacks.sceneLoadedAfterAwake.Unregister(&OnNavMeshSceneLoaded);
    callbacks.collectUnusedAssetRoots.Unregister(&MarkNavMeshDataReachable);
    callbacks.scenesMerged.Unregister(&OnNavMeshScenesMerged);
    // Only this file's own table is taken out; a table that someone else has set since then stays.
    if (GetNavigationSettingsCalls() == &kSettingsCalls)
        SetNavigationSettingsCalls(nullptr);
    DestroyNavigationManager();
}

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
