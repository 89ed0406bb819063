/*
 * Connects the scene manager and game-object creation to the loading code through records of
 * function pointers. Initialisation installs the records, after which scene loads, unloads and
 * unused-asset requests made in the layers below arrive here, become operations and go to the
 * preload queue. Clean-up withdraws the records before it destroys that queue. A scene load is
 * also remembered between its creation and its queueing, so that step hooks can be told about it.
 */
#include "Runtime/Assets/AssetsModule.h"

#include <cstring>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreationServices.h"
#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/EngineTeardown.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/SceneLoadOperation.h"
#include "Runtime/Assets/SceneLoadServices.h"
#include "Runtime/Assets/UnloadSceneOperation.h"
#include "Runtime/Assets/UnloadUnusedAssetsOperation.h"
#include "Runtime/Assets/UnusedAssetCollector.h"

namespace morix
{
namespace
{
// Every operation the scene manager is handed was made here, so it is a preload operation.
PreloadOperation* AsPreloadOperation(AsyncOperation* operation) { return static_cast<PreloadOperation*>(operation); }

// The scene load made last and not queued yet: its queueing is told to the step hooks.
SceneLoadOperation* s_UnqueuedSceneLoad = nullptr;

// The caller gets the operation unqueued and hands it back through AddToPreloadQueue. Only the
// latest load is remembered, so making a second one before queueing the first means the first is
// queued without hook calls.
AsyncOperation* CreateSceneLoad(Scene* scene, const String& dataFilePath, SceneLoadMode mode, bool mustCompleteNextFrame)
{
    s_UnqueuedSceneLoad = SceneLoadOperation::Create(scene, dataFilePath, mode, mustCompleteNextFrame);
    return s_UnqueuedSceneLoad;
}

AsyncOperation* CreateSceneUnload(int32_t sceneHandle)
{
    // A scene load made but never queued may have left its address to this operation.
    s_UnqueuedSceneLoad = nullptr;
    return UnloadSceneOperation::Create(sceneHandle);
}

void AddToPreloadQueue(AsyncOperation* operation)
{
    // The address is only compared here, and the cast to SceneLoadOperation below depends on that
    // match: an unload operation or an older load leaves hooks null and is queued silently.
    const SceneLoadStepHooks* hooks = operation != nullptr && operation == s_UnqueuedSceneLoad ? GetSceneLoadStepHooks() : nullptr;
    // Cleared on every call, whatever was queued, so a load is announced at most once and no stale
    // address stays behind for a later operation to match.
    s_UnqueuedSceneLoad = nullptr;
    const String* sceneName = hooks != nullptr ? &static_cast<SceneLoadOperation*>(operation)->GetScene()->GetName() : nullptr;
    if (sceneName != nullptr && hooks->queueing != nullptr)
        hooks->queueing(*sceneName);
    GetPreloadQueue().AddOperation(AsPreloadOperation(operation));
    if (sceneName != nullptr && hooks->queued != nullptr)
        hooks->queued(*sceneName);
}

void QueueUnloadUnusedAssets()
{
    UnloadUnusedAssetsOperation* operation = UnloadUnusedAssetsOperation::Create(true);
    if (operation == nullptr)
        return;
    // The queue takes its own reference, so the creator's reference is dropped right after;
    // without that Release the operation would never be deleted.
    GetPreloadQueue().AddOperation(operation);
    operation->Release();
}

void WaitForPreloadQueue() { GetPreloadQueue().WaitForAllOperations(); }

// Scenes of streamed-scene bundles, through the bundle registry.
bool GetSceneFilesFromAssetBundle(const String& nameOrPath, String& scenePath, String& dataFilePath, String& sharedAssetsPath)
{
    AssetBundleManager* registry = GetAssetBundleRegistry();
    return registry != nullptr && registry->GetSceneFilePaths(nameOrPath, scenePath, dataFilePath, sharedAssetsPath);
}

void ReleaseOperation(AsyncOperation* operation)
{
    if (operation != nullptr)
        operation->Release();
}

SceneLoadingQueue MakeSceneLoadingQueue()
{
    SceneLoadingQueue queue;
    queue.createSceneLoadOperation = &CreateSceneLoad;
    queue.createUnloadSceneOperation = &CreateSceneUnload;
    queue.addOperation = &AddToPreloadQueue;
    queue.queueUnloadUnusedAssets = &QueueUnloadUnusedAssets;
    queue.waitForAllOperations = &WaitForPreloadQueue;
    queue.releaseOperation = &ReleaseOperation;
    queue.getSceneFilesFromAssetBundle = &GetSceneFilesFromAssetBundle;
    return queue;
}

// The setters are given the address of this record, so it has static storage and outlasts the time
// it is installed.
const SceneLoadingQueue s_SceneLoadingQueue = MakeSceneLoadingQueue();

// The built-in objects game-object creation asks for (the primitives' meshes).
Object* GetBuiltinResourceForCreation(const TypeRecord* type, const char* name)
{
    // A missing table or name gives null without a message; a failed lookup in an existing table
    // is handled by GetResource.
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    if (table == nullptr || name == nullptr)
        return nullptr;
    return table->GetResource(type, String::Borrow(name, std::strlen(name)));
}

const BuiltinResourceLookup s_BuiltinResourceLookup = {&GetBuiltinResourceForCreation};

// The scene manager's root marking goes to the unused-asset collection.
SceneManagerServices MakeSceneManagerServices()
{
    SceneManagerServices services;
    services.markReachable = &MarkUnusedAssetReachable;
    return services;
}
const SceneManagerServices s_SceneManagerServices = MakeSceneManagerServices();
} // namespace

void InitializeAssetsModule()
{
    // The result is unused: the call is here so that the queue is obtained before the records that
    // lead to it are installed.
    GetPreloadQueue();
    SetSceneLoadingQueue(&s_SceneLoadingQueue);
    SetBuiltinResourceLookup(&s_BuiltinResourceLookup);
    // Services that are already installed stay in place. This record only fills an empty slot,
    // unlike the two above, which are set unconditionally.
    if (GetSceneManagerServices() == nullptr)
        SetSceneManagerServices(&s_SceneManagerServices);
    GetEngineCallbacks().cleanupAfterObjects.RegisterUnique(&ClearRenderableSceneHook);
}

void CleanupAssetsModule()
{
    GetEngineCallbacks().cleanupAfterObjects.Unregister(&ClearRenderableSceneHook);
    // Each slot is emptied only while it still points to this module's record, so a record that
    // someone else installed in the meantime survives the clean-up.
    if (GetSceneManagerServices() == &s_SceneManagerServices)
        SetSceneManagerServices(nullptr);
    if (GetBuiltinResourceLookup() == &s_BuiltinResourceLookup)
        SetBuiltinResourceLookup(nullptr);
    if (GetSceneLoadingQueue() == &s_SceneLoadingQueue)
        SetSceneLoadingQueue(nullptr);
    // Last, because the scene manager could otherwise still reach the queue through the installed
    // record while it is being destroyed.
    DestroyPreloadQueue();
}
} // namespace morix
