/*
 * Implements the scene record: its reference count, path and names, its list of root transforms
 * and its level managers. Roots are linked through nodes that sit in the transforms themselves, so
 * the list and the transform's scene pointer have to change together. Level managers are kept as
 * instance IDs and resolved at each use. CollectLevelManagers fills their slots from an awake
 * queue, and InstallLevelManagers then puts them into the global manager table.
 */
#include "Runtime/SceneContent/Scenes/Scene.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"
#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
namespace
{
bool IsLevelManagerSlot(int slot) { return slot >= kFirstLevelManagerSlot && slot < kFirstLevelManagerSlot + kSceneLevelManagerCount; }

// The instance-ID map, else a load by ID; null for 0.
Object* FindLoadedLevelManager(InstanceID instanceID) { return instanceID == 0 ? nullptr : DereferenceInstanceID(instanceID); }

bool NamesLiveObject(InstanceID instanceID) { return FindLoadedLevelManager(instanceID) != nullptr; }

// Reset comes before the awake call because no stored data fills the new object. A result of 0
// means that creation failed, and the slot stays empty.
InstanceID CreateDefaultLevelManager(const TypeRecord* type)
{
    Object* manager = ProduceObject(nullptr, type, 0, kMemBaseObject, CreationMode::kRegister);
    if (manager == nullptr)
    {
        MORIX_LOG_ERROR("Could not create the level manager of type: %s", type->className);
        return 0;
    }
    manager->Reset();
    manager->AwakeFromLoad(kAwakeModeDefault);
    manager->SetName(type->className);
    return manager->GetInstanceID();
}
} // namespace

// Only a scene made here is marked as owning its allocation, which Release requires before it
// deletes. The count starts at 1, so the caller holds the first reference; the result is null when
// allocation fails.
Scene* Scene::Create(int32_t handle)
{
    Scene* scene = MORIX_NEW(Scene, kMemSceneManager, handle, kMemSceneManager);
    if (scene != nullptr)
        scene->m_OwnsAllocation = true;
    return scene;
}

Scene::Scene(int32_t sceneHandle, MemoryLabel label)
    : memoryLabel(label)
    , referenceCount(1)
    , handle(sceneHandle)
    , path(kMemString)
    , name(kMemString)
    , sharedAssetsPath(kMemString)
    , guid()
    , buildIndex(-1)
    , loadingState(SceneLoadingState::NotLoaded)
    , levelManagers{0, 0, 0, 0}
    , rootTransforms()
    , cullingMask(kDefaultSceneCullingMask)
{
}

Scene::~Scene()
{
    // Roots still listed would keep pointing at this record.
    DetachAllRoots();
}

void Scene::Retain() { referenceCount.fetch_add(1, std::memory_order_relaxed); }

void Scene::Release()
{
    // The value returned is the count before the decrement: 2 means one holder remains, 1 means
    // this was the last. Acquire-release ordering makes the other holders' writes visible to the
    // thread that deletes.
    const int32_t previous = referenceCount.fetch_sub(1, std::memory_order_acq_rel);
    if (previous > 1)
        return;
    if (previous < 1 || !m_OwnsAllocation)
    {
        // Undo the decrement: the record is either gone already or not ours to free.
        referenceCount.fetch_add(1, std::memory_order_relaxed);
        MORIX_LOG_ERROR("Scene %d released more often than it was retained", handle);
        return;
    }
    MORIX_DELETE(this, memoryLabel);
}

void Scene::SetPathAndGUID(const String& scenePath, const GUID& sceneGUID)
{
    path.AssignChars(scenePath.c_str(), scenePath.length());
    // The name is the last path component without its extension: "Levels/Main.unity" gives "Main".
    const String withoutExtension = PathWithoutExtension(LastPathComponent(path));
    name.AssignChars(withoutExtension.c_str(), withoutExtension.length());
    guid = sceneGUID;
}

void Scene::SetName(const String& sceneName) { name.AssignChars(sceneName.c_str(), sceneName.length()); }

void Scene::SetSharedAssetsPath(const String& assetsPath)
{
    String copy(assetsPath);
    copy.MakeOwned();
    sharedAssetsPath.swap(copy);
}

InstanceID Scene::GetLevelManagerID(int slot) const
{
    if (!IsLevelManagerSlot(slot))
    {
        MORIX_LOG_ERROR("Scene::GetLevelManager: slot %d is not a level-manager slot", slot);
        return 0;
    }
    // Slots are numbered across all managers, so the first level-manager slot maps to entry 0.
    return levelManagers[slot - kFirstLevelManagerSlot];
}

Object* Scene::GetLevelManager(int slot) const { return FindLoadedLevelManager(GetLevelManagerID(slot)); }

void Scene::AddRootTransform(Transform& transform)
{
    TransformSceneRootNode& node = transform.GetSceneRootNode();
    // A transform that is already listed stays where it is, so moving it to another scene takes a
    // RemoveRootTransform first.
    if (node.IsInList())
        return;
    node.owner = &transform;
    rootTransforms.push_back(node);
    transform.SetSceneInternal(this);
    // Invoked last, so listeners find the transform already listed and its scene set.
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        GetEngineCallbacks().objectMovedToScene.Invoke(gameObject);
}

void Scene::RemoveRootTransform(Transform& transform)
{
    SceneRootList::Unlink(transform.GetSceneRootNode());
    transform.SetSceneInternal(nullptr);
}

void Scene::DetachAllRoots()
{
    // Each pass unlinks the front root, so the next one moves up and the walk ends on an empty
    // list.
    while (Transform* root = rootTransforms.front())
        RemoveRootTransform(*root);
}

void Scene::CollectLevelManagers(const AwakeOrderQueue& queue)
{
    // The old IDs are only forgotten; destroying their objects is left to DestroyLevelManagers.
    for (InstanceID& instanceID : levelManagers)
        instanceID = 0;

    const ManagerContext& context = GetManagerContext();
    const dynamic_array<AwakeOrderQueue::Entry>& managers = queue.GetBucket(kAwakeOrderManagerBucket);
    for (int index = 0; index < kSceneLevelManagerCount; ++index)
    {
        const TypeRecord* slotType = context.managerTypes[kFirstLevelManagerSlot + index];
        if (slotType == nullptr)
            continue;
        for (const AwakeOrderQueue::Entry& entry : managers)
        {
            if (entry.typeRecord != slotType)
                continue;
            // The first live manager of a type keeps the slot and later ones are logged and
            // skipped. If the noted one is no longer live, the next entry may take its place.
            if (levelManagers[index] != 0 && NamesLiveObject(levelManagers[index]))
            {
                MORIX_LOG_ERROR("Multiple managers are loaded of type: %s", slotType->className);
                continue;
            }
            Object* manager = FindLoadedLevelManager(entry.instanceID);
            const bool isLevelManager = manager != nullptr && manager->IsDerivedFrom(LevelGameManager::GetStaticTypeRecord());
            // An entry that does not resolve, or is not a level manager, leaves 0 for the loop
            // below to fill.
            levelManagers[index] = isLevelManager ? manager->GetInstanceID() : 0;
        }
    }

    for (int index = 0; index < kSceneLevelManagerCount; ++index)
    {
        const TypeRecord* slotType = context.managerTypes[kFirstLevelManagerSlot + index];
        if (slotType == nullptr)
            continue;
        // Runs after all entries were seen, so a default is made only when the queue gave no live
        // manager.
        if (levelManagers[index] == 0 || !NamesLiveObject(levelManagers[index]))
            levelManagers[index] = CreateDefaultLevelManager(slotType);
    }
}

void Scene::InstallLevelManagers() const
{
    for (int index = 0; index < kSceneLevelManagerCount; ++index)
    {
        // A slot without a live manager is skipped, which leaves the global entry as it was.
        if (Object* manager = FindLoadedLevelManager(levelManagers[index]))
            SetGameManagerByIndex(kFirstLevelManagerSlot + index, manager);
    }
}

void Scene::CreateDefaultLevelManagers()
{
    // With no entries to match, each slot that has a registered type gets a default manager.
    AwakeOrderQueue emptyQueue(kMemTempAlloc);
    CollectLevelManagers(emptyQueue);
}

void Scene::NotifyScriptsSceneLoaded(SceneLoadMode mode) const
{
    const SceneScriptNotifications* notifications = GetSceneScriptNotifications();
    if (notifications != nullptr && notifications->sceneLoaded != nullptr)
        notifications->sceneLoaded(handle, mode);
}

void Scene::DestroyRootGameObjects()
{
    // The front is read again on each pass, so no pointer to a destroyed root is carried over.
    while (Transform* root = rootTransforms.front())
    {
        Object* target = root->GetGameObjectPtr();
        if (target == nullptr)
            target = root;
        // Destruction unlinks the root; one that is refused is detached so the walk ends.
        if (!DestroySceneObjectImmediate(target))
            RemoveRootTransform(*root);
    }
}

void Scene::DestroyLevelManagers()
{
    for (InstanceID& instanceID : levelManagers)
    {
        if (instanceID != 0)
            DestroySceneObjectImmediate(DereferenceInstanceID(instanceID));
        // Cleared whatever the outcome, so the scene no longer refers to the manager.
        instanceID = 0;
    }
}
} // namespace morix
