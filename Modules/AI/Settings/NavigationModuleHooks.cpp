/*
 * Moves navigation data in and out of the navigation manager as scenes come and go, with the scene
 * handle as the key. Loading goes from the scene's settings to a data ID, from there to the loaded
 * object, and after a class check into the manager under the handle. Unloading drops what that
 * handle registered, and a merge rewrites the handle so that later unloads still match. The
 * unused-asset collection asks the manager which data it still holds.
 */
#include "Modules/AI/Settings/NavigationModuleHooks.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/Assets/UnusedAssetCollector.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Settings/NavMeshSettings.h"

namespace morix
{
void OnNavMeshSceneUnloading(int32_t sceneHandle)
{
    if (NavigationManager* manager = GetNavigationManager())
        manager->RemoveSceneNavMeshData(sceneHandle);
}

namespace
{
// The first settings object among the loaded ones (the scene's own, when the level managers of
// the scenes loaded before stay in place).
const NavMeshSettings* FirstLoadedSettings(const AwakeOrderQueue& queue)
{
    const TypeRecord* settingsType = NavMeshSettings::GetStaticTypeRecord();
    // A bucket can hold objects of other classes and empty entries, so each entry is tested for
    // both before the cast.
    for (const AwakeOrderQueue::Entry& entry : queue.GetBucket(GetAwakeOrderBucket(settingsType)))
        if (entry.object != nullptr && entry.object->IsDerivedFrom(settingsType))
            return static_cast<const NavMeshSettings*>(entry.object);
    return nullptr;
}
} // namespace

void OnNavMeshSceneLoaded(int32_t sceneHandle, void* objectList, int32_t loadMode)
{
    NavigationManager* manager = GetNavigationManager();
    if (manager == nullptr)
        return;
    // Additive kinds keep the loaded level managers: the new scene's settings are among its objects.
    const bool additive = loadMode == 1 || loadMode == 5;
    const NavMeshSettings* settings = nullptr;
    // Mode 1 with no object list leaves the settings null and adds nothing; it does not fall back
    // to slot 27, which may hold another scene's settings. Mode 0 reads the slot and ignores the
    // list.
    if (additive)
        settings = objectList != nullptr ? FirstLoadedSettings(*static_cast<const AwakeOrderQueue*>(objectList)) : nullptr;
    else
        settings = GetNavMeshSettings();
    if (settings == nullptr)
        return;
    const InstanceID dataID = settings->GetNavMeshDataID();
    if (dataID == 0)
        return;
    // The data loads on demand.
    Object* data = DereferenceInstanceID(dataID);
    // Data that cannot be loaded is passed over without a message here; only an object of the
    // wrong class is logged.
    if (data == nullptr)
        return;
    // The cast in the call to the manager relies on this test.
    if (!data->IsDerivedFrom(NavMeshData::GetStaticTypeRecord()))
    {
        MORIX_LOG_ERROR("NavMeshSettings: the navigation data reference names a %s, not a NavMeshData; the scene has no navigation.",
                        data->GetTypeRecord()->className);
        return;
    }
    manager->AddSceneNavMeshData(sceneHandle, static_cast<NavMeshData*>(data));
}

void MarkNavMeshDataReachable(void* markingState)
{
    NavigationManager* manager = GetNavigationManager();
    if (manager == nullptr || markingState == nullptr)
        return;
    UnusedAssetCollector::Marker& marker = *static_cast<UnusedAssetCollector::Marker*>(markingState);
    // Positions without data are skipped, so the count may exceed the number of assets marked.
    for (int32_t i = 0; i < manager->GetDataInstanceCount(); ++i)
        if (const NavMeshData* data = manager->GetDataInstanceData(i))
            UnusedAssetCollector::MarkReachable(data->GetInstanceID(), marker);
}

void OnNavMeshScenesMerged(Scene* source, Scene* destination)
{
    NavigationManager* manager = GetNavigationManager();
    if (manager == nullptr || source == nullptr || destination == nullptr)
        return;
    // From here on, unloading the destination also removes what the source scene had registered.
    manager->RemapSceneHandle(source->GetHandle(), destination->GetHandle());
}
} // namespace morix
