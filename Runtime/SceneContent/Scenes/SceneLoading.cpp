#include "Runtime/SceneContent/Scenes/SceneLoading.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
namespace
{
const SceneLoadingQueue* s_LoadingQueue = nullptr;
CallbackList<void(Scene* source, Scene* destination)> s_ScenesMerged;

// Scene handles share the run-time instance-ID counter, so they never equal an object's ID.
int32_t TakeSceneHandle()
{
    return static_cast<int32_t>(TakeRuntimeInstanceID());
}

bool CanQueueLoads(const SceneLoadingQueue* queue)
{
    return queue != nullptr && queue->createSceneLoadOperation != nullptr && queue->addOperation != nullptr;
}

bool IsListed(const dynamic_array<Scene*>& list, const Scene* scene)
{
    return scene != nullptr && std::find(list.begin(), list.end(), scene) != list.end();
}

void CopyBuildSettingsEntry(const BuildSettings& settings, int32_t index, SceneLocation& location)
{
    location.scenePath = settings.GetScenePath(index);
    location.dataFilePath = settings.GetLevelFileName(index);
}

// A transform without game object (made only by tools and tests) goes with its subtree;
// descendants that have game objects go with theirs.
void DestroyOwnerlessTransformTree(Transform& root)
{
    dynamic_array<InstanceID> transforms(kMemTempAlloc);
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        transforms.push_back(transform->GetInstanceID());
        for (uint32_t child = transform->GetChildCount(); child > 0; --child)
        {
            if (Transform* childTransform = transform->GetChild(child - 1))
                pending.push_back(childTransform);
        }
    }
    for (InstanceID instanceID : transforms)
    {
        Object* object = FindInInstanceIDMap(instanceID, true);
        if (object == nullptr || !object->IsDerivedFrom(Transform::GetStaticTypeRecord()))
            continue;
        Transform* transform = static_cast<Transform*>(object);
        if (GameObject* gameObject = transform->GetGameObjectPtr())
            DestroyObjectImmediate(gameObject);
        else
            Object::Delete(transform);
    }
}
} // namespace

void SetSceneLoadingQueue(const SceneLoadingQueue* queue)
{
    s_LoadingQueue = queue;
}

const SceneLoadingQueue* GetSceneLoadingQueue()
{
    return s_LoadingQueue;
}

CallbackList<void(Scene* source, Scene* destination)>& GetScenesMergedCallbacks()
{
    return s_ScenesMerged;
}

bool ObjectStoreHasFilePath(const String& path)
{
    ObjectStore* store = GetObjectStorePtr();
    if (store == nullptr || path.empty())
        return false;
    return store->IsFileOpen(path) || store->IsStreamFile(path);
}

bool DestroySceneObjectImmediate(Object* object)
{
    if (object == nullptr)
        return false;
    const InstanceID instanceID = object->GetInstanceID();
    if (object->IsDerivedFrom(Transform::GetStaticTypeRecord()) && static_cast<Transform*>(object)->GetGameObjectPtr() == nullptr)
    {
        if ((GetObjectCallbackRestrictions() & kObjectCallbackRestrictDestroyImmediate) != 0)
        {
            MORIX_LOG_ERROR_OBJECT(instanceID, "Destroying components immediately is not permitted during physics trigger/contact, animation "
                                               "event callbacks or OnValidate. You must use Destroy instead.");
            return false;
        }
        DestroyOwnerlessTransformTree(*static_cast<Transform*>(object));
        return true;
    }
    DestroyObjectImmediate(object);
    // A refusal leaves the object where it was.
    return FindInInstanceIDMap(instanceID, true) == nullptr;
}

bool ResolveSceneLocation(const String& nameOrPath, int32_t buildIndex, SceneLocation& location)
{
    location.scenePath.clear();
    location.dataFilePath.clear();
    location.sharedAssetsPath.clear();
    location.buildIndex = -1;

    const BuildSettings* settings = GetBuildSettingsIfPresent();
    const int32_t sceneCount = settings != nullptr ? settings->GetSceneCount() : 0;
    if (buildIndex == -1)
    {
        const SceneLoadingQueue* queue = s_LoadingQueue;
        String scenePath(kMemString);
        String dataFilePath(kMemString);
        String sharedAssetsPath(kMemString);
        if (queue != nullptr && queue->getSceneFilesFromAssetBundle != nullptr &&
            queue->getSceneFilesFromAssetBundle(nameOrPath, scenePath, dataFilePath, sharedAssetsPath) && ObjectStoreHasFilePath(dataFilePath) &&
            ObjectStoreHasFilePath(sharedAssetsPath))
        {
            location.scenePath = scenePath;
            location.dataFilePath = dataFilePath;
            location.sharedAssetsPath = sharedAssetsPath;
            return true;
        }
        location.buildIndex = settings != nullptr ? settings->FindSceneIndex(nameOrPath) : -1;
        if (location.buildIndex >= 0 && location.buildIndex < sceneCount)
            CopyBuildSettingsEntry(*settings, location.buildIndex, location);
    }
    else
    {
        location.buildIndex = buildIndex;
        // Unsigned, so every negative index is out of range too.
        if (static_cast<uint32_t>(buildIndex) >= static_cast<uint32_t>(sceneCount))
            return false;
        CopyBuildSettingsEntry(*settings, buildIndex, location);
    }
    if (location.scenePath.empty() && location.dataFilePath.empty())
        return false;
    location.sharedAssetsPath = FormatString("sharedassets%d.assets", location.buildIndex);
    return true;
}

void Scene::DestroyRootGameObjects()
{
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
        instanceID = 0;
    }
}

AsyncOperation* SceneManager::LoadSceneByNameOrIndex(const String& nameOrPath, int32_t buildIndex, SceneLoadMode mode, bool mustCompleteNextFrame)
{
    SceneLocation location;
    if (!ResolveSceneLocation(nameOrPath, buildIndex, location))
    {
        if (buildIndex < 0 && !nameOrPath.empty())
            MORIX_LOG_ERROR("Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been "
                            "loaded.\nTo add a scene to the build settings use the menu File->Build Settings...",
                            nameOrPath.c_str());
        else if (buildIndex < 0)
            MORIX_LOG_ERROR("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex);
        else
            MORIX_LOG_ERROR("Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\nTo add a scene "
                            "to the build settings use the menu File->Build Settings...",
                            buildIndex);
        return nullptr;
    }
    return LoadSceneAsync(location.scenePath, location.dataFilePath, location.sharedAssetsPath, GUID(), location.buildIndex, mode,
                          mustCompleteNextFrame, nullptr);
}

AsyncOperation* SceneManager::LoadSceneAsync(const String& scenePath, const String& dataFilePath, const String& sharedAssetsPath, const GUID& guid,
                                             int32_t buildIndex, SceneLoadMode mode, bool mustCompleteNextFrame, Scene** outScene)
{
    if (outScene != nullptr)
        *outScene = nullptr;
    // Refused before anything is listed, so no scene waits for a load that never comes.
    if (!CanQueueLoads(s_LoadingQueue))
    {
        MORIX_LOG_ERROR("Cannot load scene '%s': the loading queue is not available", scenePath.c_str());
        return nullptr;
    }
    Scene* scene = Scene::Create(TakeSceneHandle());
    if (scene == nullptr)
        return nullptr;
    scene->SetPathAndGUID(scenePath, guid);
    scene->SetSharedAssetsPath(sharedAssetsPath);
    scene->SetBuildIndex(buildIndex);
    scenes.push_back(scene);
    if (outScene != nullptr)
        *outScene = scene;
    return QueueSceneLoad(scene, dataFilePath, mode, mustCompleteNextFrame);
}

Scene* SceneManager::LoadSceneAndWait(const String& scenePath, const String& dataFilePath, const String& sharedAssetsPath, const GUID& guid,
                                      int32_t buildIndex, SceneLoadMode mode)
{
    Scene* scene = nullptr;
    AsyncOperation* operation = LoadSceneAsync(scenePath, dataFilePath, sharedAssetsPath, guid, buildIndex, mode, true, &scene);
    const SceneLoadingQueue* queue = s_LoadingQueue;
    if (operation == nullptr || queue == nullptr)
        return scene;
    if (queue->waitForAllOperations != nullptr)
        queue->waitForAllOperations();
    if (queue->releaseOperation != nullptr)
        queue->releaseOperation(operation);
    return scene;
}

AsyncOperation* SceneManager::QueueSceneLoad(Scene* scene, const String& dataFilePath, SceneLoadMode mode, bool mustCompleteNextFrame)
{
    const SceneLoadingQueue* queue = s_LoadingQueue;
    if (scene == nullptr || !CanQueueLoads(queue))
    {
        MORIX_LOG_ERROR("SceneManager::QueueSceneLoad: no scene or no loading queue");
        return nullptr;
    }
    AsyncOperation* operation = queue->createSceneLoadOperation(scene, dataFilePath, mode, mustCompleteNextFrame);
    if (operation == nullptr)
    {
        MORIX_LOG_ERROR("Cannot load scene '%s': its load operation could not be created", scene->GetPath().c_str());
        return nullptr;
    }
    scene->SetLoadingState(SceneLoadingState::Loading);
    AddLoadingScene(scene);
    queue->addOperation(operation);
    if (mode == SceneLoadMode::Single && queue->queueUnloadUnusedAssets != nullptr)
        queue->queueUnloadUnusedAssets();
    return operation;
}

bool SceneManager::CanLoadSceneFromAssetBundle(const String& nameOrPath, String& scenePath, String& dataFilePath, String& sharedAssetsPath) const
{
    const SceneLoadingQueue* queue = s_LoadingQueue;
    if (queue == nullptr || queue->getSceneFilesFromAssetBundle == nullptr)
        return false;
    return queue->getSceneFilesFromAssetBundle(nameOrPath, scenePath, dataFilePath, sharedAssetsPath) && ObjectStoreHasFilePath(dataFilePath) &&
           ObjectStoreHasFilePath(sharedAssetsPath);
}

void SceneManager::FinishSceneLoad(Scene* scene, SceneLoadMode mode)
{
    if (Scene* integrated = GetIntegratingScene())
        integrated->SetLoadingState(SceneLoadingState::Loaded);
    // The load operation still holds its reference, so the record outlives this call.
    RemoveLoadingScene(scene);
    Scene* popped = EndSceneIntegration();
    if (activeScene == nullptr && popped != nullptr && popped->IsLoaded())
        MakeActive(popped);
    if (scene != nullptr)
        scene->NotifyScriptsSceneLoaded(mode);
}

void SceneManager::UnloadAllScenes()
{
    // A copy: listeners of sceneUnloaded may ask the manager about its scenes.
    dynamic_array<Scene*> listed(kMemTempAlloc);
    listed.assign(scenes.begin(), scenes.end());
    for (Scene* scene : listed)
    {
        if (scene->IsLoaded())
            GetEngineCallbacks().sceneUnloaded.Invoke(scene->GetHandle());
    }

    dynamic_array<Scene*> kept(kMemDynamicArray);
    for (Scene* scene : listed)
    {
        if (scene->GetLoadingState() == SceneLoadingState::Loading)
        {
            kept.push_back(scene);
            continue;
        }
        // An Unloading scene whose queued unload has not run yet still owns its managers.
        scene->DestroyLevelManagers();
        // Survivors of the destruction must not keep pointing at a record that goes away.
        scene->DetachAllRoots();
        scene->Release();
    }
    scenes.swap(kept);
    activeScene = nullptr;
}

bool SceneManager::CanUnloadScene(Scene* scene) const
{
    if (!IsListed(scenes, scene))
        return false;
    switch (scene->GetLoadingState())
    {
    case SceneLoadingState::NotLoaded:
        return true;
    case SceneLoadingState::Loading:
    case SceneLoadingState::Unloading:
        return false;
    case SceneLoadingState::Loaded:
        break;
    }
    const size_t loadedCount = static_cast<size_t>(std::count_if(scenes.begin(), scenes.end(), [](const Scene* listed) { return listed->IsLoaded(); }));
    if (loadedCount == 1)
    {
        MORIX_LOG_WARNING("Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                          "SceneManager.LoadScene()/ZodizaDezovOdovovi.OpenScene() to switch to another scene.",
                          scene->GetPath().c_str(), scene->GetBuildIndex());
        return false;
    }
    return true;
}

bool SceneManager::UnloadScene(Scene* scene)
{
    if (!CanUnloadScene(scene))
        return false;
    scene->SetLoadingState(SceneLoadingState::Unloading);
    UnloadSceneContents(scene);
    RemoveScene(scene);
    return true;
}

AsyncOperation* SceneManager::UnloadSceneAsync(Scene* scene)
{
    if (!CanUnloadScene(scene))
        return nullptr;
    const SceneLoadingQueue* queue = s_LoadingQueue;
    if (queue == nullptr || queue->createUnloadSceneOperation == nullptr || queue->addOperation == nullptr)
    {
        MORIX_LOG_ERROR("Cannot unload scene '%s' asynchronously: the loading queue is not available", scene->GetPath().c_str());
        return nullptr;
    }
    AsyncOperation* operation = queue->createUnloadSceneOperation(scene->GetHandle());
    if (operation == nullptr)
        return nullptr;
    scene->SetLoadingState(SceneLoadingState::Unloading);
    queue->addOperation(operation);
    return operation;
}

void SceneManager::UnloadSceneContents(Scene* scene)
{
    if (scene == nullptr)
        return;
    if (scene == activeScene)
    {
        Scene* successor = nullptr;
        for (Scene* listed : scenes)
        {
            if (listed != scene && listed->IsLoaded())
            {
                successor = listed;
                break;
            }
        }
        if (successor != nullptr)
        {
            activeScene = successor;
            successor->InstallLevelManagers();
            GetEngineCallbacks().activeSceneChanged.Invoke(scene, successor);
        }
    }
    scene->DestroyRootGameObjects();
    GetEngineCallbacks().sceneUnloaded.Invoke(scene->GetHandle());
    scene->DestroyLevelManagers();
    scene->SetLoadingState(SceneLoadingState::NotLoaded);
}

bool SceneManager::RemoveScene(Scene* scene)
{
    Scene** position = std::find(scenes.begin(), scenes.end(), scene);
    if (scene == nullptr || position == scenes.end())
        return false;
    scenes.erase(position);
    // An active scene that found no successor must not stay active once its record may go.
    if (activeScene == scene)
        activeScene = nullptr;
    scene->Release();
    return true;
}

bool SceneManager::MergeScenes(Scene* source, Scene* destination)
{
    if (source == nullptr || destination == nullptr || source == destination)
        return false;
    for (Transform* root : source->GetRoots())
        root->SetSceneInternal(destination);
    destination->rootTransforms.splice_back(source->rootTransforms);
    s_ScenesMerged.Invoke(source, destination);
    return UnloadScene(source);
}

void SceneManager::AbortPendingSceneLoads()
{
    dynamic_array<Scene*> loading(kMemDynamicArray);
    loading.swap(loadingScenes);
    for (Scene* scene : loading)
    {
        // The loading list's reference goes last, so the record outlives the unload.
        UnloadSceneContents(scene);
        RemoveScene(scene);
        scene->Release();
    }
}
} // namespace morix
