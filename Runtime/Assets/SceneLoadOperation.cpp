#include "Runtime/Assets/SceneLoadOperation.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/PreloadData.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/SceneLoadServices.h"
#include "Runtime/Assets/SceneObjectUnloading.h"

namespace morix
{
MessageId kOnLevelWasLoadedMessage("OnLevelWasLoaded", kMessageForScripts, &pseudo_types::kInt);

namespace
{
// Assets that are integrated while the rest of the scene still loads.
const char* const kTimeSlicedClassNames[] = {"Material", "Sprite", "AnimationClip", "Texture", "AudioClip", "Mesh"};
constexpr size_t kTimeSlicedClassCount = sizeof(kTimeSlicedClassNames) / sizeof(kTimeSlicedClassNames[0]);

struct TimeSlicedClasses
{
    const TypeRecord* types[kTimeSlicedClassCount] = {};

    TimeSlicedClasses()
    {
        for (size_t index = 0; index < kTimeSlicedClassCount; ++index)
            types[index] = FindTypeByName(kTimeSlicedClassNames[index]);
    }

    bool Contains(const TypeRecord* type) const
    {
        if (type == nullptr)
            return false;
        for (const TypeRecord* candidate : types)
        {
            if (candidate != nullptr && TypeRecord::IsDerivedFrom(type, candidate))
                return true;
        }
        return false;
    }
};

void SendLevelWasLoaded(int32_t buildIndex)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return;
    // Collected first: handlers may activate, deactivate or destroy game objects.
    dynamic_array<InstanceID> receivers(kMemTempAlloc);
    for (GameObjectList* list : {&lists->tagged, &lists->untagged})
    {
        for (GameObjectListNode* node = list->First(); node != list->End(); node = node->next)
            receivers.push_back(node->gameObject->GetInstanceID());
    }
    MessageData data;
    data.parameterType = kOnLevelWasLoadedMessage.parameterType;
    data.value = buildIndex;
    for (InstanceID instanceID : receivers)
    {
        Object* object = FindInInstanceIDMap(instanceID, true);
        if (object != nullptr && object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
            static_cast<GameObject*>(object)->SendMessage(kOnLevelWasLoadedMessage, data);
    }
}

// Closes a file of the load unless the store keeps it open on purpose: files kept loaded, and
// the stream files of a loaded bundle, which its unload closes.
void CloseLoadedFile(ObjectStore& store, const String& path)
{
    if (path.empty())
        return;
    AssetFile* file = store.GetFileForPath(path);
    if (file != nullptr && !file->GetKeepLoaded() && !file->IsOpenedFromStream())
        store.UnloadFile(path, false);
}

// Every object of an abandoned load is torn down before any is freed: a component's clean-up
// may still read its game object, a transform its parent.
void DeleteUnregisteredObjects(const AwakeOrderQueue& objects)
{
    for (int bucket = 0; bucket < kAwakeOrderBucketCount; ++bucket)
        for (const AwakeOrderQueue::Entry& entry : objects.GetBucket(bucket))
            Object::PrepareForDelete(entry.object);
    for (int bucket = 0; bucket < kAwakeOrderBucketCount; ++bucket)
        for (const AwakeOrderQueue::Entry& entry : objects.GetBucket(bucket))
            Object::DestroyAndFree(entry.object);
}
} // namespace

SceneLoadOperation* SceneLoadOperation::Create(Scene* scene, const String& dataFilePath, SceneLoadMode mode, bool mustCompleteNextFrame)
{
    if (scene == nullptr)
        return nullptr;
    return MORIX_NEW(SceneLoadOperation, kMemFile, kMemFile, scene, dataFilePath, mode, mustCompleteNextFrame);
}

SceneLoadOperation::SceneLoadOperation(MemoryLabel label, Scene* scene, const String& dataFilePath, SceneLoadMode mode,
                                       bool mustCompleteNextFrame)
    : LoadObjectsOperation(label)
    , m_Scene(scene)
    , m_DataFilePath(dataFilePath.c_str(), dataFilePath.length(), kMemString)
    , m_AwakeQueue(label)
    , m_AbandonedObjects(label)
    , m_LoadMode(mode)
    , m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    m_Scene->Retain();
}

SceneLoadOperation::~SceneLoadOperation()
{
    // Never integrated (the queue dropped it before its main-thread step): nothing else owns them.
    DeleteUnregisteredObjects(m_AbandonedObjects);
    m_Scene->Release();
}

void SceneLoadOperation::CountObjectRead(Object*, void* userData)
{
    SceneLoadOperation* operation = static_cast<SceneLoadOperation*>(userData);
    ++operation->m_Step;
    const SceneLoadStepHooks* hooks = GetSceneLoadStepHooks();
    if (hooks != nullptr && hooks->objectRead != nullptr)
        hooks->objectRead(operation->m_Scene->GetName(), operation->m_Step);
}

void SceneLoadOperation::ActivationStepDone()
{
    GetEngineCallbacks().loadingWait.Invoke(true);
    TellStepHooks(false);
}

void SceneLoadOperation::TellStepHooks(bool last)
{
    ++m_Step;
    const SceneLoadStepHooks* hooks = GetSceneLoadStepHooks();
    if (hooks != nullptr && hooks->integrationStep != nullptr)
        hooks->integrationStep(m_Scene->GetName(), m_Step, last);
}

void SceneLoadOperation::ReportLoadTimes(float performTime, float mainThreadIntegrationTime, float timeSlicedIntegrationTime,
                                         float totalTime)
{
    const SceneLoadTimings timings{m_Scene->GetBuildIndex(), performTime, mainThreadIntegrationTime, timeSlicedIntegrationTime, totalTime};
    GetSceneLoadTimingListeners().Invoke(timings, m_Scene->GetPath());
}

void SceneLoadOperation::CollectPreloadList(ObjectStore& store, const String& sharedAssetsPath, dynamic_array<InstanceID>& preloadList)
{
    if (sharedAssetsPath.empty())
        return;
    constexpr int64_t kPreloadDataPathID = 1;
    // An object this thread loads here is registered and awoken by the main thread under the
    // store's lock (which writes its flags, the cached type among them): it is read under that
    // lock too, and only the bundle registry is asked after it.
    dynamic_array<InternedString> dependencies(kMemSerialization);
    bool hasDependencies = false;
    const String scenePath(m_Scene->GetPath());
    store.Lock();
    const InstanceID instanceID = store.InstanceIDForFileObject(sharedAssetsPath, kPreloadDataPathID);
    Object* object = FindInInstanceIDMap(instanceID, true);
    if (object == nullptr && instanceID != 0)
        object = store.FindOrLoadObject(instanceID);
    if (object != nullptr && object->IsDerivedFrom(PreloadData::GetStaticTypeRecord()))
    {
        // The listed assets, with what the bundles named in its dependencies preload for them.
        const PreloadData& preloadData = static_cast<const PreloadData&>(*object);
        preloadData.GetAssets(preloadList);
        dependencies = preloadData.GetDependencies();
        hasDependencies = true;
    }
    else if (object != nullptr && object->IsDerivedFrom(AssetBundle::GetStaticTypeRecord()))
    {
        // A scene of a streamed-scene bundle: the preload ranges of its entries.
        const AssetBundle& bundle = static_cast<const AssetBundle&>(*object);
        const auto range = bundle.GetContainer().equal_range(scenePath);
        for (auto entry = range.first; entry != range.second; ++entry)
            bundle.AppendPreloadRange(entry->second, preloadList);
    }
    // Any other class adds nothing.
    store.Unlock();
    if (hasDependencies)
    {
        if (AssetBundleManager* registry = GetAssetBundleRegistry())
            registry->CollectPreloadDependencies(nullptr, dependencies, preloadList, false, false);
    }
}

void SceneLoadOperation::Perform()
{
    CountRunningLoad();
    const RealtimeGIModuleInterface* realtimeGI = GetRealtimeGIInterface();
    if (realtimeGI != nullptr && realtimeGI->OnSceneLoadBegin != nullptr)
        realtimeGI->OnSceneLoadBegin();

    ObjectStore* storePointer = GetObjectStorePtr();
    if (storePointer == nullptr)
    {
        MORIX_LOG_ERROR("Cannot load scene '%s': there is no object store", m_DataFilePath.c_str());
        SetProgress(0.9f);
        return;
    }
    ObjectStore& store = *storePointer;
    const String sharedAssetsPath(m_Scene->GetSharedAssetsPath());

    dynamic_array<InstanceID> preloadList(kMemSerialization);
    CollectPreloadList(store, sharedAssetsPath, preloadList);

    // The scene's objects in file order, without global managers, which never load with a
    // scene; the ones of the time-sliced classes are left to the sliced integration.
    dynamic_array<int64_t> listed(kMemSerialization);
    dynamic_array<const TypeRecord*> classes(kMemSerialization);
    dynamic_array<int64_t> sceneList(kMemSerialization);
    dynamic_array<size_t> awakenAtActivation(kMemSerialization);
    const TimeSlicedClasses timeSliced;
    store.Lock();
    store.ListObjectsAndClassesOfFile(m_DataFilePath, listed, classes);
    for (size_t index = 0; index < listed.size(); ++index)
    {
        const TypeRecord* type = index < classes.size() ? classes[index] : nullptr;
        if (type != nullptr && TypeRecord::IsDerivedFrom(type, GlobalGameManager::GetStaticTypeRecord()))
            continue;
        if (!timeSliced.Contains(type))
            awakenAtActivation.push_back(sceneList.size());
        sceneList.push_back(listed[index]);
    }
    // The listing is what opens the file: only now can the store tell why it did not open.
    // A file that is not there has no text of the store's, yet must not pass as an empty scene.
    const String loadError = store.GetLoadErrorMessage(m_DataFilePath);
    const bool opened = !loadError.empty() || store.GetFileForPath(m_DataFilePath) != nullptr;
    store.Unlock();
    if (!loadError.empty())
        MORIX_LOG_ERROR("%s", loadError.c_str());
    else if (!opened)
        MORIX_LOG_ERROR("Failed to load '%s' because the file is missing or cannot be read.", m_DataFilePath.c_str());

    LoadProgress progress;
    SetUpLoadProgress(progress, static_cast<int32_t>(sceneList.size() + preloadList.size()));
    progress.handlers.push_back(LoadProgress::Handler{&CountObjectRead, this});

    // What the scene's objects refer to is loaded first.
    store.LoadObjects(preloadList.data(), preloadList.size(), &progress, false);
    preloadList.clear();
    preloadList.shrink_to_fit();

    store.SetFileObjectLabel(m_DataFilePath, kMemSceneLoad);
    if (!sharedAssetsPath.empty())
    {
        store.LoadFileObjects(sharedAssetsPath, nullptr, nullptr, -1, false, &progress);
        QueueWaitingObjects(store);
    }

    store.Lock();
    store.SetFileObjectLabel(m_DataFilePath, kMemSceneLoad);
    dynamic_array<InstanceID> loadedIDs(kMemSerialization);
    loadedIDs.resize_initialized(sceneList.size(), 0);
    if (!sceneList.empty())
        store.LoadFileObjects(m_DataFilePath, sceneList.data(), loadedIDs.data(), static_cast<int64_t>(sceneList.size()), true, &progress);
    // The abort stays set until the loading thread has ended: unset now, no read of this load
    // was cut short. Set, any may have been, and what was read may point at objects never read.
    m_Abandoned = store.IsAborting();
    if (m_Abandoned)
    {
        store.DropAllPending(m_AbandonedObjects);
        CloseLoadedFile(store, m_DataFilePath);
        CloseLoadedFile(store, sharedAssetsPath);
        store.Unlock();
        SetProgress(0.9f);
        return;
    }
    dynamic_array<InstanceID> atActivation(kMemSerialization);
    for (size_t position : awakenAtActivation)
    {
        if (loadedIDs[position] != 0)
            atActivation.push_back(loadedIDs[position]);
    }
    store.MovePendingToAwakeQueue(atActivation.data(), atActivation.size(), m_AwakeQueue);
    QueueWaitingObjects(store);
    if (realtimeGI != nullptr && realtimeGI->IsLoadBookkeepingEnabled != nullptr && realtimeGI->IsLoadBookkeepingEnabled())
    {
        if (realtimeGI->MergePendingSystems != nullptr)
            realtimeGI->MergePendingSystems();
        if (realtimeGI->ResetCachedIndices != nullptr)
            realtimeGI->ResetCachedIndices();
    }
    CloseLoadedFile(store, m_DataFilePath);
    CloseLoadedFile(store, sharedAssetsPath);
    store.Unlock();

    SetProgress(0.9f);
}

bool SceneLoadOperation::IntegrateTimeSliced(int32_t budgetMilliseconds)
{
    // What an abandoned load queued left the store's pending table with the rest of it.
    if (GetState() == kStatePerformed && m_Abandoned)
        return true;
    if (!LoadObjectsOperation::IntegrateTimeSliced(budgetMilliseconds))
        return false;
    // The awake queue belongs to Perform until the queue has seen it finish.
    if (GetState() != kStatePerformed)
        return true;
    // Activated one integration pass after the slices first finished, at the earliest.
    if (!m_OneFrameDelay)
    {
        m_OneFrameDelay = true;
        return false;
    }
    const RealtimeGIModuleInterface* realtimeGI = GetRealtimeGIInterface();
    const TypeRecord* lightmapSettingsType =
        realtimeGI != nullptr && realtimeGI->LoadSceneDataTimeSliced != nullptr ? FindTypeByName("LightmapSettings") : nullptr;
    if (lightmapSettingsType == nullptr)
        return true;
    for (const AwakeOrderQueue::Entry& entry : m_AwakeQueue.GetBucket(0))
    {
        if (entry.typeRecord == lightmapSettingsType)
            return realtimeGI->LoadSceneDataTimeSliced(budgetMilliseconds, m_Scene->GetHandle(), entry.object,
                                                       static_cast<int32_t>(m_LoadMode));
    }
    return true;
}

void SceneLoadOperation::DropAbandonedLoad()
{
    LogPrintf("The load of the scene '%s' was abandoned: the loading queue stopped while it read\n", m_Scene->GetPath().c_str());
    DeleteUnregisteredObjects(m_AbandonedObjects);
    for (int bucket = 0; bucket < kAwakeOrderBucketCount; ++bucket)
        m_AbandonedObjects.ClearBucket(bucket);
    if (SceneManager* manager = GetSceneManagerPtr())
        manager->AbandonSceneLoad(m_Scene);
    FreeQueues();
    SetProgress(1.0f);
    TellStepHooks(true);
}

void SceneLoadOperation::IntegrateMainThread()
{
    if (m_Abandoned)
    {
        DropAbandonedLoad();
        return;
    }
    SceneManager* manager = GetSceneManagerPtr();
    if (manager == nullptr)
    {
        MORIX_LOG_ERROR("Cannot activate scene '%s': there is no scene manager", m_Scene->GetPath().c_str());
        FreeQueues();
        SetProgress(1.0f);
        return;
    }
    TellStepHooks(false);
    manager->BeginSceneIntegration(m_Scene);
    FreeQueues();
    ActivationStepDone();

    switch (m_LoadMode)
    {
        case SceneLoadMode::Single: SingleActivation(); break;
        case SceneLoadMode::Additive:
            m_AwakeQueue.RegisterInstanceIDs();
            AwakeScene();
            ActivationStepDone();
            break;
        case SceneLoadMode::FirstScene:
            SingleActivation();
            ActivationStepDone();
            if (Object* physics = GetGameManagerByIndex(kManagerSlotPhysicsManager))
                physics->AwakeFromLoad(kAwakeModeDefault);
            break;
    }

    ActivationStepDone();
    const SceneLoadServices* services = GetSceneLoadServices();
    if (services != nullptr && services->lightmapSettingsSceneLoaded != nullptr)
        services->lightmapSettingsSceneLoaded(m_Scene->GetHandle(), m_AwakeQueue, m_LoadMode);
    manager->FinishSceneLoad(m_Scene, m_LoadMode);
    if (m_LoadMode == SceneLoadMode::FirstScene)
    {
        const SceneScriptNotifications* scripts = GetSceneScriptNotifications();
        if (scripts != nullptr && scripts->runLoadMethodsAfterSceneLoad != nullptr)
            scripts->runLoadMethodsAfterSceneLoad();
    }

    for (int bucket = 0; bucket < kAwakeOrderBucketCount; ++bucket)
        m_AwakeQueue.ClearBucket(bucket);
    FreeQueues();
    // Messages logged once may appear again in the new scene.
    ClearLogMessageOnceSet();
    SetProgress(1.0f);
    TellStepHooks(true);
}

void SceneLoadOperation::SingleActivation()
{
    SceneManager& manager = GetSceneManager();

    // What DontDestroyOnLoad keeps is marked for the unload, and only what was not marked
    // before is unmarked afterwards.
    dynamic_array<InstanceID> kept(kMemTempAlloc);
    manager.CollectDontDestroyOnLoadObjects(kept);
    dynamic_array<InstanceID> marked(kMemTempAlloc);
    for (InstanceID instanceID : kept)
    {
        Object* object = DereferenceInstanceID(instanceID);
        if (object == nullptr || (object->GetHideFlags() & kHideFlagDontUnloadWithScene) != 0)
            continue;
        object->SetHideFlags(object->GetHideFlags() | kHideFlagDontUnloadWithScene);
        marked.push_back(instanceID);
    }
    ActivationStepDone();
    if (const AudioModuleInterface* audio = GetAudioInterface())
    {
        // Movies hold still while the scenes are replaced; those that survive the load play on
        // when asked again.
        if (audio->PauseVideoTextures != nullptr)
            audio->PauseVideoTextures();
        if (audio->OnSceneReplaced != nullptr)
            audio->OnSceneReplaced();
    }

    UnloadAllSceneObjects();

    for (InstanceID instanceID : marked)
    {
        if (Object* object = FindInInstanceIDMap(instanceID, true))
            object->SetHideFlags(object->GetHideFlags() & ~kHideFlagDontUnloadWithScene);
    }
    const SceneLoadServices* services = GetSceneLoadServices();
    if (services != nullptr && services->resetInputState != nullptr)
        services->resetInputState();

    m_AwakeQueue.RegisterInstanceIDs();
    AwakeScene();
    CleanupAfterSceneLoad();
    ActivationStepDone();
    if (m_LoadMode == SceneLoadMode::Single)
        SendLevelWasLoaded(m_Scene->GetBuildIndex());
    GetEngineCallbacks().sceneIntegrated.Invoke();
    if (TimeManager* time = TimeManagerInstance())
        time->DidFinishLoadingLevel();
}

void SceneLoadOperation::AwakeScene()
{
    m_Scene->CollectLevelManagers(m_AwakeQueue);
    if (m_LoadMode != SceneLoadMode::Additive)
        m_Scene->InstallLevelManagers();
    EngineCallbacks& callbacks = GetEngineCallbacks();
    const int32_t loadModeNumber = static_cast<int32_t>(m_LoadMode);
    callbacks.sceneLoadedBeforeAwake.Invoke(m_Scene->GetHandle(), &m_AwakeQueue, loadModeNumber);
    // Loaded objects wake by instance ID within their kind; script execution orders play no
    // part here (they order the behaviours' Awake of activations and clones).
    m_AwakeQueue.AwakeSortedByInstanceID(true);
    callbacks.sceneLoadedAfterAwake.Invoke(m_Scene->GetHandle(), &m_AwakeQueue, loadModeNumber);
}
} // namespace morix
