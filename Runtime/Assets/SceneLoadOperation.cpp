#include "Runtime/Assets/SceneLoadOperation.h"

#include "Runtime/Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Logging/LogMessageOnce.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Time/Clocks.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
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

int64_t ElapsedMilliseconds(uint64_t startTicks)
{
    return static_cast<int64_t>(TicksToNanoseconds(GetWallClockTicks() - startTicks) / 1000000u);
}

// Closes a file of the load unless the store keeps it open on purpose.
void CloseLoadedFile(ObjectStore& store, const String& path)
{
    if (path.empty())
        return;
    AssetFile* file = store.GetFileForPath(path);
    if (file != nullptr && !file->GetKeepLoaded())
        store.UnloadFile(path, false);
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
    : PreloadOperation(label)
    , m_Scene(scene)
    , m_DataFilePath(dataFilePath.c_str(), dataFilePath.length(), kMemString)
    , m_AwakeQueue(label)
    , m_LoadMode(mode)
    , m_MustCompleteNextFrame(mustCompleteNextFrame)
    , m_SlicedIntegration(kMemSerialization)
{
    m_Scene->Retain();
}

SceneLoadOperation::~SceneLoadOperation() { m_Scene->Release(); }

void SceneLoadOperation::CopyLoadProgress(Object*, void* userData)
{
    SceneLoadOperation* operation = static_cast<SceneLoadOperation*>(userData);
    operation->SetProgress(operation->m_LoadingThreadProgress);
}

void SceneLoadOperation::Perform()
{
    ObjectStore* storePointer = GetObjectStorePtr();
    if (storePointer == nullptr)
    {
        MORIX_LOG_ERROR("Cannot load scene '%s': there is no object store", m_DataFilePath.c_str());
        SetProgress(0.9f);
        return;
    }
    ObjectStore& store = *storePointer;
    const String sharedAssetsPath(m_Scene->GetSharedAssetsPath());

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
    store.Unlock();

    const String loadError = store.GetLoadErrorMessage(m_DataFilePath);
    if (!loadError.empty())
        MORIX_LOG_ERROR("%s", loadError.c_str());

    LoadProgress progress;
    progress.progressOut = &m_LoadingThreadProgress;
    progress.scale = 0.9f;
    progress.total = static_cast<int32_t>(sceneList.size());
    progress.handlers.push_back(LoadProgress::Handler{&CopyLoadProgress, this});

    if (!sharedAssetsPath.empty())
    {
        store.LoadFileObjects(sharedAssetsPath, nullptr, nullptr, -1, false, &progress);
        store.PushPendingInstanceIDs(m_SlicedIntegration);
    }

    store.Lock();
    dynamic_array<InstanceID> loadedIDs(kMemSerialization);
    loadedIDs.resize_initialized(sceneList.size(), 0);
    if (!sceneList.empty())
        store.LoadFileObjects(m_DataFilePath, sceneList.data(), loadedIDs.data(), static_cast<int64_t>(sceneList.size()), true, &progress);
    dynamic_array<InstanceID> atActivation(kMemSerialization);
    for (size_t position : awakenAtActivation)
    {
        if (loadedIDs[position] != 0)
            atActivation.push_back(loadedIDs[position]);
    }
    store.MovePendingToAwakeQueue(atActivation.data(), atActivation.size(), m_AwakeQueue);
    store.PushPendingInstanceIDs(m_SlicedIntegration);
    CloseLoadedFile(store, m_DataFilePath);
    CloseLoadedFile(store, sharedAssetsPath);
    store.Unlock();

    SetProgress(0.9f);
}

bool SceneLoadOperation::IntegrateTimeSliced(int32_t budgetMilliseconds)
{
    // The sliced list belongs to Perform until the queue has seen it finish.
    if (GetState() != kStatePerformed)
        return true;

    ObjectStore* store = GetObjectStorePtr();
    const uint64_t start = GetWallClockTicks();
    while (store != nullptr && m_SlicedIntegrationRead < m_SlicedIntegration.size())
    {
        if (ElapsedMilliseconds(start) >= budgetMilliseconds)
            return false;
        if (!store->TryLockPending())
            return false;
        // Releases the pending lock on every path; an ID integrated already is passed over.
        store->IntegrateLoadedObject(m_SlicedIntegration[m_SlicedIntegrationRead]);
        ++m_SlicedIntegrationRead;
    }

    // Activated one integration pass after the slices first finished, at the earliest.
    if (!m_OneFrameDelay)
    {
        m_OneFrameDelay = true;
        return false;
    }
    return true;
}

void SceneLoadOperation::IntegrateMainThread()
{
    SceneManager* manager = GetSceneManagerPtr();
    if (manager == nullptr)
    {
        MORIX_LOG_ERROR("Cannot activate scene '%s': there is no scene manager", m_Scene->GetPath().c_str());
        SetProgress(1.0f);
        return;
    }
    EngineCallbacks& callbacks = GetEngineCallbacks();
    manager->BeginSceneIntegration(m_Scene);
    m_SlicedIntegration.clear();
    m_SlicedIntegration.shrink_to_fit();
    callbacks.loadingWait.Invoke(true);

    switch (m_LoadMode)
    {
        case SceneLoadMode::Single: SingleActivation(); break;
        case SceneLoadMode::Additive:
            m_AwakeQueue.RegisterInstanceIDs();
            AwakeScene();
            callbacks.loadingWait.Invoke(true);
            break;
        case SceneLoadMode::FirstScene:
            SingleActivation();
            callbacks.loadingWait.Invoke(true);
            break;
    }

    callbacks.loadingWait.Invoke(true);
    manager->FinishSceneLoad(m_Scene, m_LoadMode);
    if (m_LoadMode == SceneLoadMode::FirstScene)
    {
        const SceneScriptNotifications* scripts = GetSceneScriptNotifications();
        if (scripts != nullptr && scripts->runLoadMethodsAfterSceneLoad != nullptr)
            scripts->runLoadMethodsAfterSceneLoad();
    }

    for (int bucket = 0; bucket < kAwakeOrderBucketCount; ++bucket)
        m_AwakeQueue.ClearBucket(bucket);
    // Messages logged once may appear again in the new scene.
    ClearLogMessageOnceSet();
    SetProgress(1.0f);
}

void SceneLoadOperation::SingleActivation()
{
    SceneManager& manager = GetSceneManager();
    EngineCallbacks& callbacks = GetEngineCallbacks();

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
    callbacks.loadingWait.Invoke(true);

    UnloadAllSceneObjects();

    for (InstanceID instanceID : marked)
    {
        if (Object* object = FindInInstanceIDMap(instanceID, true))
            object->SetHideFlags(object->GetHideFlags() & ~kHideFlagDontUnloadWithScene);
    }

    m_AwakeQueue.RegisterInstanceIDs();
    AwakeScene();
    CleanupAfterSceneLoad();
    callbacks.loadingWait.Invoke(true);
    if (m_LoadMode == SceneLoadMode::Single)
        SendLevelWasLoaded(m_Scene->GetBuildIndex());
    callbacks.sceneIntegrated.Invoke();
}

void SceneLoadOperation::AwakeScene()
{
    m_Scene->CollectLevelManagers(m_AwakeQueue);
    if (m_LoadMode != SceneLoadMode::Additive)
        m_Scene->InstallLevelManagers();
    EngineCallbacks& callbacks = GetEngineCallbacks();
    const int32_t loadModeNumber = static_cast<int32_t>(m_LoadMode);
    callbacks.sceneLoadedBeforeAwake.Invoke(m_Scene->GetHandle(), &m_AwakeQueue, loadModeNumber);
    m_AwakeQueue.AwakeAll(kAwakeModeLoadedFromFile, true);
    callbacks.sceneLoadedAfterAwake.Invoke(m_Scene->GetHandle(), &m_AwakeQueue, loadModeNumber);
}
} // namespace morix
