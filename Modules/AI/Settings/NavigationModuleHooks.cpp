#include "Modules/AI/Settings/NavigationModuleHooks.h"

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

void OnNavMeshSceneLoaded(int32_t sceneHandle, void* objectList, int32_t)
{
    NavigationManager* manager = GetNavigationManager();
    if (manager == nullptr || objectList == nullptr)
        return;
    const TypeRecord* settingsType = NavMeshSettings::GetStaticTypeRecord();
    const AwakeOrderQueue& queue = *static_cast<const AwakeOrderQueue*>(objectList);
    // The scene's first settings object counts, as its level managers take the first one.
    for (const AwakeOrderQueue::Entry& entry : queue.GetBucket(GetAwakeOrderBucket(settingsType)))
    {
        if (entry.object == nullptr || !entry.object->IsDerivedFrom(settingsType))
            continue;
        const InstanceID dataID = static_cast<const NavMeshSettings*>(entry.object)->GetNavMeshDataID();
        if (dataID == 0)
            return;
        // The data loads on demand; a reference to anything else registers nothing.
        Object* data = DereferenceInstanceID(dataID);
        if (data != nullptr && data->IsDerivedFrom(NavMeshData::GetStaticTypeRecord()))
            manager->AddSceneNavMeshData(sceneHandle, static_cast<NavMeshData*>(data));
        return;
    }
}

void MarkNavMeshDataReachable(void* markingState)
{
    NavigationManager* manager = GetNavigationManager();
    if (manager == nullptr || markingState == nullptr)
        return;
    UnusedAssetCollector::Marker& marker = *static_cast<UnusedAssetCollector::Marker*>(markingState);
    for (int32_t i = 0; i < manager->GetDataInstanceCount(); ++i)
        if (const NavMeshData* data = manager->GetDataInstanceData(i))
            UnusedAssetCollector::MarkReachable(data->GetInstanceID(), marker);
}

void OnNavMeshScenesMerged(Scene* source, Scene* destination)
{
    NavigationManager* manager = GetNavigationManager();
    if (manager == nullptr || source == nullptr || destination == nullptr)
        return;
    manager->RemapSceneHandle(source->GetHandle(), destination->GetHandle());
}
} // namespace morix
