/*
 * Keeps the list of scenes, the active scene and the persistent scene, and drives each scene from
 * creation through loading to removal. A load resolves its files, lists a new record, queues an
 * operation and is completed by FinishSceneLoad once that operation has integrated the scene. An
 * unload checks that the scene may go, empties it and then drops it from the list. The scene list
 * and the loading list own references, while the active scene and the integration stack are plain
 * pointers that must be cleared or popped before their record goes. Scripts and other systems
 * follow along through engine callbacks, so the order of state changes and events matters.
 */
#include "Runtime/SceneContent/Scenes/SceneManager.h"

#include <algorithm>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Containers/SortedArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
namespace
{
SceneManager* s_SceneManager = nullptr;
constinit UpCallSlot<const SceneManagerServices*> s_SceneManagerServices;

// Hands both functions to the start-up and clean-up registry; the manager exists only between
// those two calls.
RegisterRuntimeInitializeAndCleanup s_SceneManagerEntry(&SceneManager::CreateInstance, &SceneManager::DestroyInstance,
                                                        kRuntimeInitializeOrderDefault);

const char* const kDontDestroyOnLoadSceneName = "DontDestroyOnLoad";

// Scene handles share the run-time instance-ID counter, so they never equal an object's ID.
int32_t TakeSceneHandle() { return static_cast<int32_t>(TakeRuntimeInstanceID()); }

// Lengths are compared first, so a name never matches a longer one it begins: "Level1" has 6
// characters and "Level10" has 7.
bool EqualIgnoringCase(const char* a, size_t aLength, const char* b, size_t bLength)
{
    return aLength == bLength && CompareIgnoreCaseN(a, b, aLength) == 0;
}

// Without the serialization layer's reachability walk, the hierarchy itself: every game
// object below the root and all their components.
void CollectHierarchyObjects(Transform& root, dynamic_array<InstanceID>& sortedSet)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (GameObject* gameObject = transform->GetGameObjectPtr())
        {
            // Sorted insertion drops duplicates, so several roots can be collected into the same
            // array one after another.
            InsertSortedUnique(sortedSet, gameObject->GetInstanceID());
            for (int index = 0; index < gameObject->GetComponentCount(); ++index)
            {
                if (Component* component = gameObject->GetComponentPtrAtIndex(index))
                    InsertSortedUnique(sortedSet, component->GetInstanceID());
            }
        }
        else
            InsertSortedUnique(sortedSet, transform->GetInstanceID());
        for (uint32_t child = transform->GetChildCount(); child > 0; --child)
        {
            if (Transform* childTransform = transform->GetChild(child - 1))
                pending.push_back(childTransform);
        }
    }
}

// Re-links a root at the end of the destination's roots and reports a change of scene.
void MoveRootToScene(Transform& root, Scene& destination)
{
    // Read first, because RemoveRootTransform clears the transform's scene. The removal in turn
    // has to precede AddRootTransform, which leaves a transform that is still linked where it is.
    Scene* source = root.GetSceneInternal();
    Scene::RemoveRootTransform(root);
    destination.AddRootTransform(root);
    GameObject* gameObject = root.GetGameObjectPtr();
    // A move within the same scene only puts the root at the end of the list and reports no change
    // of scene, and neither does a root that had no scene before.
    if (source != nullptr && source != &destination && gameObject != nullptr)
        GetEngineCallbacks().objectMovedBetweenScenes.Invoke(gameObject, source, &destination);
}
// Only the two entries that a load cannot do without are required; the others are tested where
// they are used.
bool CanQueueLoads(const SceneLoadingQueue* queue)
{
    return queue != nullptr && queue->createSceneLoadOperation != nullptr && queue->addOperation != nullptr;
}

// The scene pointer is only compared, not dereferenced.
bool IsListed(const dynamic_array<Scene*>& list, const Scene* scene)
{
    return scene != nullptr && std::find(list.begin(), list.end(), scene) != list.end();
}
} // namespace

void SetSceneManagerServices(const SceneManagerServices* services) { s_SceneManagerServices.Set(services); }
const SceneManagerServices* GetSceneManagerServices() { return s_SceneManagerServices.Get(); }

SceneManager* GetSceneManagerPtr() { return s_SceneManager; }

// Dereferences the global without a test, so it may be called only while the manager exists; code
// that can run earlier or later uses GetSceneManagerPtr.
SceneManager& GetSceneManager() { return *s_SceneManager; }

// A second call logs an error and keeps the existing manager with its scenes.
void SceneManager::CreateInstance(void*)
{
    if (s_SceneManager != nullptr)
    {
        MORIX_LOG_ERROR("SceneManager::CreateInstance: the scene manager exists already");
        return;
    }
    s_SceneManager = MORIX_NEW(SceneManager, kMemSceneManager);
}

void SceneManager::DestroyInstance(void*)
{
    SceneManager* manager = s_SceneManager;
    if (manager == nullptr)
        return;
    MORIX_DELETE(manager, kMemSceneManager);
    // Cleared after the deletion, so GetSceneManagerPtr still returns the manager while its
    // destructor runs.
    s_SceneManager = nullptr;
}

// The persistent scene is a member and is not entered in scenes. Walks over that list therefore
// pass it by: it is not unloaded with the others and is not found by path, name or build index.
SceneManager::SceneManager()
    : scenes(kMemDynamicArray)
    , loadingScenes(kMemDynamicArray)
    , activeScene(nullptr)
    , integratingScenes(kMemDynamicArray)
    , dontDestroyOnLoadScene(TakeSceneHandle(), kMemSceneManager)
{
    dontDestroyOnLoadScene.SetPathAndGUID(String(kDontDestroyOnLoadSceneName), GUID());
    // Nothing ever loads this scene, so it is marked Loaded by hand.
    dontDestroyOnLoadScene.SetLoadingState(SceneLoadingState::Loaded);

    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.activeSceneChanged.Register(&NotifyScriptsActiveSceneChanged);
    callbacks.sceneUnloaded.Register(&NotifyScriptsSceneUnloaded);
    callbacks.collectUnusedAssetRoots.Register(&MarkSceneLevelManagersReachable);
}

SceneManager::~SceneManager()
{
    // Mirrors the registrations of the constructor; a listener added there has to be removed here
    // as well.
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.activeSceneChanged.Unregister(&NotifyScriptsActiveSceneChanged);
    callbacks.sceneUnloaded.Unregister(&NotifyScriptsSceneUnloaded);
    callbacks.collectUnusedAssetRoots.Unregister(&MarkSceneLevelManagersReachable);

    // The lists' references go with the manager; roots must not keep pointing at records that
    // a load operation may still hold.
    activeScene = nullptr;
    integratingScenes.clear();
    for (Scene* scene : loadingScenes)
        scene->Release();
    loadingScenes.clear();
    for (Scene* scene : scenes)
    {
        scene->DetachAllRoots();
        scene->Release();
    }
    scenes.clear();
}

// The one lookup here that also finds the persistent scene. The const_cast is needed because that
// scene is a member, and so const in this method, while listed scenes are reached through
// pointers.
Scene* SceneManager::GetSceneByHandle(int32_t sceneHandle) const
{
    for (Scene* scene : scenes)
    {
        if (scene->handle == sceneHandle)
            return scene;
    }
    if (dontDestroyOnLoadScene.handle == sceneHandle)
        return const_cast<Scene*>(&dontDestroyOnLoadScene);
    return nullptr;
}

Scene* SceneManager::GetSceneByPath(const String& scenePath) const
{
    // The same path can be listed more than once, as each load makes its own record; the first in
    // list order wins.
    for (Scene* scene : scenes)
    {
        if (scene->path == scenePath)
            return scene;
    }
    return nullptr;
}

// Matches without regard to case and returns the first hit in list order. A wanted name without a
// directory part is compared with the last component of each scene name, otherwise with the whole
// name. For a scene named "Levels/Cave" and the wanted name "cave", the 11 characters shrink by
// the 7 of "Levels/" to "Cave", which matches.
Scene* SceneManager::GetSceneByName(const String& sceneName) const
{
    const char* wanted = sceneName.c_str();
    const size_t wantedLength = sceneName.length();
    const bool matchLastComponent = LastPathComponent(wanted, wantedLength) == wanted;
    for (Scene* scene : scenes)
    {
        const char* candidate = scene->name.c_str();
        size_t candidateLength = scene->name.length();
        if (matchLastComponent)
        {
            const char* last = LastPathComponent(candidate, candidateLength);
            candidateLength -= static_cast<size_t>(last - candidate);
            candidate = last;
        }
        if (EqualIgnoringCase(candidate, candidateLength, wanted, wantedLength))
            return scene;
    }
    return nullptr;
}

// Scenes without a build index carry -1, so asking for -1 gives the first of those.
Scene* SceneManager::GetSceneByBuildIndex(int32_t index) const
{
    for (Scene* scene : scenes)
    {
        if (scene->buildIndex == index)
            return scene;
    }
    return nullptr;
}

Scene* SceneManager::GetSceneAt(int index) const
{
    if (index < 0 || index >= GetSceneCount())
    {
        MORIX_LOG_ERROR("Scene index \"%d\" is out of range.", index);
        return nullptr;
    }
    return scenes[static_cast<size_t>(index)];
}

// Until a first scene has become active, the scene being integrated stands in for it, so code
// running during that integration already gets a scene.
Scene* SceneManager::GetActiveScene() const { return activeScene != nullptr ? activeScene : GetIntegratingScene(); }

// Integrations nest like a stack; the one begun last is current.
Scene* SceneManager::GetIntegratingScene() const { return integratingScenes.empty() ? nullptr : integratingScenes.back(); }

// Appends to what the output already holds. Scenes that are still loading or already unloading
// count as in use; only NotLoaded ones are left out.
void SceneManager::GetScenesInUse(dynamic_array<Scene*>& output) const
{
    output.reserve(output.size() + scenes.size());
    for (Scene* scene : scenes)
    {
        if (scene->loadingState != SceneLoadingState::NotLoaded)
            output.push_back(scene);
    }
}

// The list takes over the creation reference, so the caller gets a borrowed pointer and must not
// release it. The new scene is Loaded at once but does not become active.
Scene* SceneManager::CreateScene()
{
    Scene* scene = Scene::Create(TakeSceneHandle());
    if (scene == nullptr)
        return nullptr;
    scenes.push_back(scene);
    scene->CreateDefaultLevelManagers();
    scene->SetLoadingState(SceneLoadingState::Loaded);
    return scene;
}

Scene* SceneManager::CreateEmptyActiveScene()
{
    Scene* scene = CreateScene();
    if (scene != nullptr && scene->IsLoaded() && scene != activeScene)
        MakeActive(scene);
    return scene;
}

// False means that nothing changed, which includes the case that the scene is active already.
bool SceneManager::SetActiveScene(Scene* scene)
{
    if (scene == nullptr || !scene->IsLoaded() || scene == activeScene)
        return false;
    return MakeActive(scene);
}

// Makes no checks of its own: the callers pass a scene that is not null, is loaded and is not yet
// active. The pointer and the level managers are switched before the callback, so listeners
// already find the new scene in place. The previous scene may be null.
bool SceneManager::MakeActive(Scene* scene)
{
    Scene* previous = activeScene;
    activeScene = scene;
    scene->InstallLevelManagers();
    GetEngineCallbacks().activeSceneChanged.Invoke(previous, scene);
    return true;
}

bool SceneManager::DontDestroyOnLoad(Object* object)
{
    if (object == nullptr)
        return false;
    // A component stands for its game object; any other kind of object leaves this null and is
    // refused.
    GameObject* gameObject = nullptr;
    if (object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
        gameObject = static_cast<GameObject*>(object);
    else if (object->IsDerivedFrom(Component::GetStaticTypeRecord()))
        gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;

    // Only root transforms are linked into a scene's root list, so a child cannot be moved without
    // its parent.
    Transform* transform = gameObject->QueryTransform();
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        MORIX_LOG_WARNING("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    // A root that is persistent already just goes to the end of the list.
    MoveRootToScene(*transform, dontDestroyOnLoadScene);
    return true;
}

bool SceneManager::MoveGameObjectToScene(GameObject* gameObject, Scene* scene)
{
    if (scene == nullptr)
    {
        MORIX_LOG_ERROR("Destination scene is not valid");
        return false;
    }
    // Only NotLoaded is refused: a destination that is still loading or is being unloaded is
    // accepted.
    if (scene->loadingState == SceneLoadingState::NotLoaded)
    {
        MORIX_LOG_ERROR("Destination scene is not loaded");
        return false;
    }
    if (gameObject == nullptr)
    {
        MORIX_LOG_ERROR("MoveGameObjectToScene: the game object is null");
        return false;
    }
    Transform* transform = gameObject->QueryTransform();
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(gameObject->GetInstanceID(), "Gameobject is not a root in a scene");
        return false;
    }
    MoveRootToScene(*transform, *scene);
    return true;
}

// Replaces the content of the array with the IDs of everything that survives a scene change. The
// choice between the service's walk and the plain hierarchy walk is made for each root, so a root
// without game object is covered even when the service is present.
void SceneManager::CollectDontDestroyOnLoadObjects(dynamic_array<InstanceID>& sortedSet) const
{
    sortedSet.clear();
    const SceneManagerServices* services = GetSceneManagerServices();
    for (Transform* root : dontDestroyOnLoadScene.GetRoots())
    {
        GameObject* gameObject = root->GetGameObjectPtr();
        if (services != nullptr && services->collectReachableObjects != nullptr && gameObject != nullptr)
            services->collectReachableObjects(gameObject, sortedSet);
        else
            CollectHierarchyObjects(*root, sortedSet);
    }
}

void SceneManager::AddLoadingScene(Scene* scene)
{
    if (scene == nullptr)
    {
        MORIX_LOG_ERROR("SceneManager::AddLoadingScene: null scene");
        return;
    }
    // This reference belongs to the list entry and is given back by whichever method removes that
    // entry.
    scene->Retain();
    loadingScenes.push_back(scene);
}

// Takes out one entry, the first that matches, together with its reference.
void SceneManager::RemoveLoadingScene(Scene* scene)
{
    Scene** position = std::find(loadingScenes.begin(), loadingScenes.end(), scene);
    if (scene == nullptr || position == loadingScenes.end())
    {
        MORIX_LOG_ERROR("SceneManager::RemoveLoadingScene: the scene is not loading");
        return;
    }
    // Erased before the release, as that release may destroy the record and the list must not
    // point at it then.
    loadingScenes.erase(position);
    scene->Release();
}

// Pushes a borrowed pointer without a reference, so the caller has to keep the record alive until
// EndSceneIntegration pops it.
void SceneManager::BeginSceneIntegration(Scene* scene)
{
    if (scene == nullptr)
    {
        MORIX_LOG_ERROR("SceneManager::BeginSceneIntegration: null scene");
        return;
    }
    integratingScenes.push_back(scene);
}

Scene* SceneManager::EndSceneIntegration()
{
    if (integratingScenes.empty())
    {
        MORIX_LOG_ERROR("SceneManager::EndSceneIntegration: no scene is being integrated");
        return nullptr;
    }
    Scene* scene = integratingScenes.back();
    integratingScenes.pop_back();
    return scene;
}

void NotifyScriptsActiveSceneChanged(Scene* previousActiveScene, Scene* newActiveScene)
{
    const SceneScriptNotifications* notifications = GetSceneScriptNotifications();
    if (notifications == nullptr || notifications->activeSceneChanged == nullptr)
        return;
    // Scripts know scenes by handle only, and 0 tells them that there is no scene, as for the
    // first scene that ever becomes active.
    notifications->activeSceneChanged(previousActiveScene != nullptr ? previousActiveScene->handle : 0,
                                      newActiveScene != nullptr ? newActiveScene->handle : 0);
}

void NotifyScriptsSceneUnloaded(int32_t sceneHandle)
{
    const SceneScriptNotifications* notifications = GetSceneScriptNotifications();
    if (notifications != nullptr && notifications->sceneUnloaded != nullptr)
        notifications->sceneUnloaded(sceneHandle);
}

// A scene holds its level managers by ID only, so they are reported to the unused-asset marking as
// roots here. An ID of 0 is an empty slot and is skipped.
void MarkSceneLevelManagersReachable(void* markingState)
{
    const SceneManagerServices* services = GetSceneManagerServices();
    if (s_SceneManager == nullptr || services == nullptr || services->markReachable == nullptr)
        return;
    for (Scene* scene : s_SceneManager->scenes)
    {
        for (InstanceID instanceID : scene->levelManagers)
        {
            if (instanceID != 0)
                services->markReachable(markingState, instanceID);
        }
    }
}

AsyncOperation* SceneManager::LoadSceneByNameOrIndex(const String& nameOrPath, int32_t buildIndex, SceneLoadMode mode,
                                                     bool mustCompleteNextFrame)
{
    SceneLocation location;
    if (!ResolveSceneLocation(nameOrPath, buildIndex, location))
    {
        if (buildIndex < 0 && !nameOrPath.empty())
            MORIX_LOG_ERROR(
                "Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been "
                "loaded.\nTo add a scene to the build settings use the menu File->Build Settings...",
                nameOrPath.c_str());
        else if (buildIndex < 0)
            MORIX_LOG_ERROR("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex);
        else
            MORIX_LOG_ERROR(
                "Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\nTo add a scene "
                "to the build settings use the menu File->Build Settings...",
                buildIndex);
        return nullptr;
    }
    // A resolved location has no GUID, so the record gets a zero one.
    return LoadSceneAsync(location.scenePath, location.dataFilePath, location.sharedAssetsPath, GUID(), location.buildIndex, mode,
                          mustCompleteNextFrame, nullptr);
}

AsyncOperation* SceneManager::LoadSceneAsync(const String& scenePath, const String& dataFilePath, const String& sharedAssetsPath,
                                             const GUID& guid, int32_t buildIndex, SceneLoadMode mode, bool mustCompleteNextFrame,
                                             Scene** outScene)
{
    // Cleared first, so the caller does not read an old pointer after a refusal.
    if (outScene != nullptr)
        *outScene = nullptr;
    // Refused before anything is listed, so no scene waits for a load that never comes.
    if (!CanQueueLoads(GetSceneLoadingQueue()))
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
    // Listed before the operation is queued, so the scene can be found by its handle from the
    // start of the load. The list now owns the creation reference.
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
    const SceneLoadingQueue* queue = GetSceneLoadingQueue();
    if (operation == nullptr || queue == nullptr)
        return scene;
    // Runs the entire queue, so operations that were queued earlier finish here too, not just this
    // load.
    if (queue->waitForAllOperations != nullptr)
        queue->waitForAllOperations();
    // The caller gets the scene rather than the operation, so the reference handed out by
    // LoadSceneAsync ends here.
    if (queue->releaseOperation != nullptr)
        queue->releaseOperation(operation);
    return scene;
}

// Loads build index 0; the empty name plays no part, because a lookup by name happens only for
// index -1. Null comes back both on failure and after a waiting load, so it does not tell the two
// apart.
AsyncOperation* SceneManager::LoadFirstScene(bool asynchronous)
{
    SceneLocation location;
    if (!ResolveSceneLocation(String(), 0, location))
    {
        MORIX_LOG_ERROR(
            "Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\nTo add a scene "
            "to the build settings use the menu File->Build Settings...",
            0);
        return nullptr;
    }
    if (asynchronous)
        return LoadSceneAsync(location.scenePath, location.dataFilePath, location.sharedAssetsPath, GUID(), location.buildIndex,
                              SceneLoadMode::FirstScene, false, nullptr);
    LoadSceneAndWait(location.scenePath, location.dataFilePath, location.sharedAssetsPath, GUID(), location.buildIndex,
                     SceneLoadMode::FirstScene);
    return nullptr;
}

// Gives back the loading list's references only; the scenes stay in the scene list with their
// state unchanged.
void SceneManager::ClearPendingLists()
{
    for (Scene* scene : loadingScenes)
        scene->Release();
    loadingScenes.clear();
}

AsyncOperation* SceneManager::QueueSceneLoad(Scene* scene, const String& dataFilePath, SceneLoadMode mode, bool mustCompleteNextFrame)
{
    const SceneLoadingQueue* queue = GetSceneLoadingQueue();
    if (scene == nullptr || !CanQueueLoads(queue))
    {
        MORIX_LOG_ERROR("SceneManager::QueueSceneLoad: no scene or no loading queue");
        return nullptr;
    }
    // Created before any state changes, so a failure leaves the scene NotLoaded and out of the
    // loading list.
    AsyncOperation* operation = queue->createSceneLoadOperation(scene, dataFilePath, mode, mustCompleteNextFrame);
    if (operation == nullptr)
    {
        MORIX_LOG_ERROR("Cannot load scene '%s': its load operation could not be created", scene->GetPath().c_str());
        return nullptr;
    }
    // While in this state the scene is refused by CanUnloadScene and kept by UnloadAllScenes. It
    // is set before the operation is queued, so the operation finds the scene ready.
    scene->SetLoadingState(SceneLoadingState::Loading);
    AddLoadingScene(scene);
    queue->addOperation(operation);
    // Queued behind the load, so that the collection follows it.
    if (mode == SceneLoadMode::Single && queue->queueUnloadUnusedAssets != nullptr)
        queue->queueUnloadUnusedAssets();
    return operation;
}

bool SceneManager::CanLoadSceneFromAssetBundle(const String& nameOrPath, String& scenePath, String& dataFilePath,
                                               String& sharedAssetsPath) const
{
    const SceneLoadingQueue* queue = GetSceneLoadingQueue();
    if (queue == nullptr || queue->getSceneFilesFromAssetBundle == nullptr)
        return false;
    // Asks the same question as ResolveSceneLocation, but the bundle lookup writes straight into
    // the caller's strings, so they may be used only when the result is true.
    return queue->getSceneFilesFromAssetBundle(nameOrPath, scenePath, dataFilePath, sharedAssetsPath) &&
           ObjectStoreHasFilePath(dataFilePath) && ObjectStoreHasFilePath(sharedAssetsPath);
}

// Completes a load whose scene was pushed by BeginSceneIntegration. The state becomes Loaded first
// because the activation below tests it, and scripts are told last, when the lists and the active
// scene are settled.
void SceneManager::FinishSceneLoad(Scene* scene, SceneLoadMode mode)
{
    if (Scene* integrated = GetIntegratingScene())
        integrated->SetLoadingState(SceneLoadingState::Loaded);
    // The load operation still holds its reference, so the record outlives this call.
    RemoveLoadingScene(scene);
    Scene* popped = EndSceneIntegration();
    // The scene becomes active only if there is no active one: after UnloadAllScenes has cleared
    // it, for example, but not when a scene is added beside an active one.
    if (activeScene == nullptr && popped != nullptr && popped->IsLoaded())
        MakeActive(popped);
    if (scene != nullptr)
        scene->NotifyScriptsSceneLoaded(mode);
}

// Empties the list except for scenes that are still loading. With A Loaded, B Loading and C
// Unloading, the events go out for A, then A and C lose their level managers and their list
// reference, and B alone stays listed. Root objects are not destroyed here; those still linked are
// merely detached.
void SceneManager::UnloadAllScenes()
{
    // A copy: listeners of sceneUnloaded may ask the manager about its scenes.
    dynamic_array<Scene*> listed(kMemTempAlloc);
    listed.assign(scenes.begin(), scenes.end());
    // All events go out before the first record is touched, so listeners still find every scene
    // with its level managers.
    for (Scene* scene : listed)
    {
        if (scene->IsLoaded())
        {
            GetEngineCallbacks().sceneUnloading.Invoke(scene->GetHandle());
            GetEngineCallbacks().sceneUnloaded.Invoke(scene->GetHandle());
        }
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
    // Left empty without an activeSceneChanged event; the next scene to finish loading can then
    // become active.
    activeScene = nullptr;
}

bool SceneManager::CanUnloadScene(Scene* scene) const
{
    // The membership test comes first, so the state is read only from a record that the list keeps
    // alive. It also refuses null and the persistent scene.
    if (!IsListed(scenes, scene))
        return false;
    switch (scene->GetLoadingState())
    {
        case SceneLoadingState::NotLoaded: return true;
        case SceneLoadingState::Loading:
        case SceneLoadingState::Unloading: return false;
        case SceneLoadingState::Loaded: break;
    }
    const size_t loadedCount =
        static_cast<size_t>(std::count_if(scenes.begin(), scenes.end(), [](const Scene* listed) { return listed->IsLoaded(); }));
    // The scene itself is Loaded at this point, so a count of 1 means that it is the only one.
    // Scenes still loading do not count: one Loaded and one Loading scene still lead to a refusal.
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
    // Set before the contents go, so a listener that asks for the same unload again is refused by
    // CanUnloadScene.
    scene->SetLoadingState(SceneLoadingState::Unloading);
    UnloadSceneContents(scene);
    RemoveScene(scene);
    return true;
}

AsyncOperation* SceneManager::UnloadSceneAsync(Scene* scene)
{
    if (!CanUnloadScene(scene))
        return nullptr;
    const SceneLoadingQueue* queue = GetSceneLoadingQueue();
    if (queue == nullptr || queue->createUnloadSceneOperation == nullptr || queue->addOperation == nullptr)
    {
        MORIX_LOG_ERROR("Cannot unload scene '%s' asynchronously: the loading queue is not available", scene->GetPath().c_str());
        return nullptr;
    }
    // The operation gets the handle instead of the record, so it has to look the scene up when it
    // runs.
    AsyncOperation* operation = queue->createUnloadSceneOperation(scene->GetHandle());
    if (operation == nullptr)
        return nullptr;
    // Changed only once the operation exists, so a failure above leaves the scene as it was. From
    // here on a second request is refused.
    scene->SetLoadingState(SceneLoadingState::Unloading);
    queue->addOperation(operation);
    return operation;
}

// The order is what listeners rely on: sceneUnloading comes while the objects still exist,
// sceneUnloaded after the roots are destroyed but before the level managers go. The record stays
// listed; the caller removes it with RemoveScene.
void SceneManager::UnloadSceneContents(Scene* scene)
{
    if (scene == nullptr)
        return;
    GetEngineCallbacks().sceneUnloading.Invoke(scene->GetHandle());
    if (scene == activeScene)
    {
        // The first other Loaded scene in list order takes over. With A active, B Loading and C
        // Loaded, unloading A makes C active.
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
            // Switched before the roots are destroyed, so code that runs during their destruction
            // already sees the successor and its level managers.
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

// Gives up the creation reference held by the list. Unless the caller holds a reference of its
// own, the scene pointer must not be used after this returns true.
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
    // The transforms are redirected while they are still in the source's list; after the splice
    // that list is empty and could not be walked. The splice then moves the links as a whole,
    // without a move event for each object.
    for (Transform* root : source->GetRoots())
        root->SetSceneInternal(destination);
    destination->rootTransforms.splice_back(source->rootTransforms);
    GetScenesMergedCallbacks().Invoke(source, destination);
    GetEngineCallbacks().scenesMerged.Invoke(source, destination);
    // The source has no roots left by now unless a listener added some, and the result is that of
    // this unload, not of the move.
    return UnloadScene(source);
}

// Unlike AbandonSceneLoad, this goes through the full unload with its events, destroying roots and
// level managers that a load has already brought in.
void SceneManager::AbortPendingSceneLoads()
{
    dynamic_array<Scene*> loading(kMemDynamicArray);
    // The member list is emptied first, so callbacks during the unloads cannot change the array
    // being walked.
    loading.swap(loadingScenes);
    for (Scene* scene : loading)
    {
        // The loading list's reference goes last, so the record outlives the unload.
        UnloadSceneContents(scene);
        RemoveScene(scene);
        scene->Release();
    }
}

// Drops one load that is on the loading list without sending events or destroying contents. Two
// references end here, one for each list; a load operation that still holds its own keeps the
// record alive beyond that.
bool SceneManager::AbandonSceneLoad(Scene* scene)
{
    Scene** position = std::find(loadingScenes.begin(), loadingScenes.end(), scene);
    if (scene == nullptr || position == loadingScenes.end())
        return false;
    loadingScenes.erase(position);
    scene->SetLoadingState(SceneLoadingState::NotLoaded);
    // The loading list's reference goes last, so the record outlives its removal.
    RemoveScene(scene);
    scene->Release();
    return true;
}
} // namespace morix
