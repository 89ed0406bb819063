/*
 * Shuts the engine down by destroying the objects first and the services they use afterwards.
 * ShutdownPlayerEngine settles the graphics device, calls DestroyAllObjects, then clears the
 * message and type tables, runs module cleanup, releases graphics resources and stops the job
 * system last. DestroyAllObjects goes from scene objects through script notices to a locked sweep
 * that ends with the managers. Graphics and other outside work is reached through a table of
 * optional function pointers, each tested before the call, so a build or test that sets none of
 * them still runs through.
 */
#include "Runtime/Assets/EngineTeardown.h"

#include <algorithm>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/GameManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/Assets/EngineTeardownServices.h"
#include "Runtime/Assets/ScriptComponentServices.h"

namespace morix
{
namespace
{
// False when the table or its function is missing, so callers that got true may use the table
// without testing it for null again.
bool HasMainDevice(const EngineTeardownServices* services)
{
    return services != nullptr && services->hasMainDevice != nullptr && services->hasMainDevice();
}

bool IsRootGameObject(const GameObject& gameObject)
{
    // A game object without a transform has no parent to be destroyed with, so it counts as a
    // root.
    const Transform* transform = gameObject.QueryTransform();
    return transform == nullptr || transform->GetParent() == nullptr;
}

// The root game objects that pass the filter, destroyed with their hierarchies.
void DestroyRootGameObjects(bool spareKeptAcrossLoads)
{
    // IDs are collected instead of pointers because destroying one hierarchy can remove objects
    // that come later in the list; those are then found to be null and skipped.
    dynamic_array<InstanceID> gameObjects(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(GameObject::GetStaticTypeRecord(), gameObjects, false);
    for (InstanceID instanceID : gameObjects)
    {
        Object* object = FindInInstanceIDMap(instanceID, false);
        // Persistent objects belong to files and are left for the locked sweep.
        if (object == nullptr || object->IsPersistent())
            continue;
        if (spareKeptAcrossLoads && (object->GetHideFlags() & kHideFlagDontUnloadWithScene) != 0)
            continue;
        if (IsRootGameObject(*static_cast<GameObject*>(object)))
            DestroySceneObjectImmediate(object);
    }
}

void NotifyScriptComponentsBeforeUnload()
{
    // The type is looked up by name only when a registry exists, so teardown also works if types
    // were never set up.
    const TypeRecord* scriptComponentType = GetTypeRegistryPtr() != nullptr ? FindTypeByName("MonoBehaviour") : nullptr;
    const ScriptComponentServices* scripts = GetScriptComponentServices();
    if (scriptComponentType == nullptr || scripts == nullptr || scripts->notifyBeforeUnload == nullptr)
        return;
    // Script components the store knows but has not loaded (a prefab's or an asset's not yet
    // dereferenced) are loaded, so every one gets its notice. The scene's own objects are read
    // outside the store's mapping, so the ones destroyed above cannot come back this way.
    if (ObjectStore* store = GetObjectStorePtr(); store != nullptr)
    {
        dynamic_array<InstanceID> unloaded(kMemTempAlloc);
        // The IDs are gathered before any load, since loading an object changes which ones the
        // store counts as unloaded.
        store->CollectUnloadedInstanceIDsOfType(scriptComponentType, unloaded);
        for (InstanceID instanceID : unloaded)
            store->LoadObject(instanceID);
    }
    // Collected after the loads above, so the list holds the freshly loaded components too.
    dynamic_array<InstanceID> components(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(scriptComponentType, components, false);
    // The stable sort keeps components of equal execution order in the order they were found.
    std::stable_sort(components.begin(), components.end(), &CompareScriptExecutionOrder);
    for (InstanceID instanceID : components)
    {
        // Looked up again for each notice, because script code run by an earlier notice may have
        // destroyed this component.
        Object* component = FindInInstanceIDMap(instanceID, false);
        if (component == nullptr)
            continue;
        // Behaviours still added to their manager get no notice here.
        if (component->IsDerivedFrom(Behaviour::GetStaticTypeRecord()) && static_cast<Behaviour*>(component)->IsAddedToManager())
            continue;
        scripts->notifyBeforeUnload(*component);
    }
}

// What a sweep of DeleteObjectsLocked leaves alone. The first value spares game managers and
// objects flagged to outlive their scene, the second spares game managers only, and the last
// spares nothing.
enum class Spare
{
    kManagersAndKeptObjects,
    kManagers,
    kNothing,
};

// The store's mutex and the registry lock are held: objects are taken out of the map,
// destroyed and freed.
void DeleteObjectsLocked(Spare spare)
{
    // The sweep runs over a snapshot of IDs, so deleting objects does not disturb the iteration,
    // and an object that went with an earlier one is skipped.
    dynamic_array<InstanceID> all(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(Object::GetStaticTypeRecord(), all, false);
    for (InstanceID instanceID : all)
    {
        Object* object = FindInInstanceIDMap(instanceID, false);
        if (object == nullptr)
            continue;
        if (spare != Spare::kNothing && object->IsDerivedFrom(GameManager::GetStaticTypeRecord()))
            continue;
        if (spare == Spare::kManagersAndKeptObjects && (object->GetHideFlags() & kHideFlagDontUnloadWithScene) != 0)
            continue;
        Object::DeleteLocked(object);
    }
}

void DeleteManagerLocked(int slot)
{
    // The unchecked getter is used because an empty slot is normal here and simply means there is
    // nothing to delete.
    Object* manager = GetGameManagerByIndexUnchecked(slot);
    if (manager == nullptr)
        return;
    // The caller holds the store's mutex as well, taken before the registry lock.
    object_store::MakeObjectUnpersistent(manager->GetInstanceID(), kUnpersistForgetFile);
    // The slot is emptied before the manager is freed, so code running during its destruction
    // finds null instead of a dying object.
    SetGameManagerByIndex(slot, nullptr);
    Object::DeleteLocked(manager);
}
} // namespace

bool CompareScriptExecutionOrder(InstanceID first, InstanceID second)
{
    // Lower execution orders come first. The strict comparison returns false for equal orders, as
    // the sort requires.
    return GetScriptExecutionOrder(FindInInstanceIDMap(first, false)) < GetScriptExecutionOrder(FindInInstanceIDMap(second, false));
}

void DestroyAllObjects()
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    const EngineTeardownServices* teardown = GetEngineTeardownServices();
    // Runs before any object is destroyed and outside the locks, so its callbacks still see the
    // complete set of objects.
    callbacks.cleanupBeforeObjects.Invoke();
    // Two passes: roots without the keep flag go first, then the flagged ones the first pass left.
    // An ordinary object can therefore still reach a kept one while it is being destroyed.
    DestroyRootGameObjects(true);
    DestroyRootGameObjects(false);
    // Done before the locks are taken, since it loads objects and calls into script code.
    NotifyScriptComponentsBeforeUnload();

    {
        // The registry lock for the destruction, behind the store's mutex: the managers are
        // made unknown to the store under both, and a loading thread takes them in that order.
        ObjectStoreAndRegistryLock locks;
        // Text and temporary render textures are let go before the sweep deletes the objects
        // around them.
        if (const TextRenderingModuleInterface* text = GetTextRenderingInterface(); text != nullptr && text->Cleanup != nullptr)
            text->Cleanup();
        if (teardown != nullptr && teardown->releaseAllTemporaryRenderTextures != nullptr)
            teardown->releaseAllTemporaryRenderTextures();
        if (teardown != nullptr && teardown->forgetShaderTemporaryRenderTextures != nullptr)
            teardown->forgetShaderTemporaryRenderTextures();
        // Objects go in stages: ordinary ones, then the callbacks, then the kept ones, while the
        // managers are still there for destructors that ask for them.
        DeleteObjectsLocked(Spare::kManagersAndKeptObjects);
        callbacks.cleanupAfterObjects.Invoke();
        DeleteObjectsLocked(Spare::kManagers);
        // Slots are emptied from the highest down to 1, so a manager can still rely on those in
        // lower slots. Slot 0 is handled separately below.
        for (int slot = kManagerSlotCount - 1; slot >= 1; --slot)
            DeleteManagerLocked(slot);
        // What is left goes, the manager of slot 0 last, and no slot keeps a pointer to a freed
        // manager.
        Object* firstManager = GetGameManagerByIndexUnchecked(0);
        // The pointer is kept locally and the slot cleared at once, so lookups by slot already
        // give null while the remaining objects are deleted.
        SetGameManagerByIndex(0, nullptr);
        dynamic_array<InstanceID> left(kMemTempAlloc);
        // This catches whatever the earlier sweeps spared or what was created since, such as game
        // managers that sit in no slot.
        Object::FindAllInstanceIDsOfType(Object::GetStaticTypeRecord(), left, false);
        for (InstanceID instanceID : left)
        {
            Object* object = FindInInstanceIDMap(instanceID, false);
            if (object != nullptr && object != firstManager)
                Object::DeleteLocked(object);
        }
        if (firstManager != nullptr)
            Object::DeleteLocked(firstManager);
        if (teardown != nullptr && teardown->releaseAllMaterialPropertyData != nullptr)
            teardown->releaseAllMaterialPropertyData();
    }
    // Invoked after the inner scope has ended, so these callbacks run without the store's mutex
    // and the registry lock.
    callbacks.cleanupFinal.Invoke();
}

void ShutdownPlayerEngine()
{
    const EngineTeardownServices* teardown = GetEngineTeardownServices();
    // Pending device work is finished before the objects it may use are destroyed.
    if (HasMainDevice(teardown))
    {
        if (teardown->finishPendingDeviceJobs != nullptr)
            teardown->finishPendingDeviceJobs();
        if (teardown->prepareDeviceForShutdown != nullptr)
            teardown->prepareDeviceForShutdown();
    }

    DestroyAllObjects();

    // The order table is freed only after the script notices in DestroyAllObjects, which sort by
    // execution order.
    if (const ScriptComponentServices* scripts = GetScriptComponentServices();
        scripts != nullptr && scripts->freeScriptExecutionOrderTable != nullptr)
        scripts->freeScriptExecutionOrderTable();
    GetMessageHandlerTable().Clear();
    if (const TypeRegistry* registry = GetTypeRegistryPtr())
        registry->RunCleanupClass();

    ModuleCallbackLists& modules = GetModuleCallbackLists();
    RunModuleInitializers(modules);
    modules.moduleCleanup.Invoke();

    if (teardown != nullptr && teardown->releaseLightProbeProxyBuffer != nullptr)
        teardown->releaseLightProbeProxyBuffer();
    if (teardown != nullptr && teardown->releaseTextureGlobals != nullptr)
        teardown->releaseTextureGlobals();

    // Skipped as a whole when graphics never started. Inside, the shaders, buffers and built-in
    // resources are released while the device still exists, then the device is destroyed, and the
    // uninitialised mark is set last.
    if (teardown != nullptr && teardown->isGraphicsInitialized != nullptr && teardown->isGraphicsInitialized())
    {
        // The device is asked for separately, because graphics can be initialised without a main
        // device.
        if (HasMainDevice(teardown) && teardown->releaseSkyboxBuffers != nullptr)
            teardown->releaseSkyboxBuffers();
        if (teardown->releaseErrorShader != nullptr)
            teardown->releaseErrorShader();
        if (teardown->resetVertexFormatCache != nullptr)
            teardown->resetVertexFormatCache();
        if (BuiltinResourceTable* builtins = GetBuiltinResourceTable())
            builtins->UnloadAll();
        if (teardown->releaseGlobalShaderProperties != nullptr)
            teardown->releaseGlobalShaderProperties();
        if (HasMainDevice(teardown) && teardown->destroyMainDevice != nullptr)
            teardown->destroyMainDevice();
        if (teardown->markGraphicsUninitialized != nullptr)
            teardown->markGraphicsUninitialized();
    }

    if (teardown != nullptr && teardown->cleanupCursors != nullptr)
        teardown->cleanupCursors();
    // The job system stops last, so the cleanup steps above can still use jobs.
    ShutdownJobSystem();
}

// Does nothing when no services are installed or this entry is not set.
void ClearRenderableSceneHook()
{
    const EngineTeardownServices* teardown = GetEngineTeardownServices();
    if (teardown != nullptr && teardown->clearRenderableScene != nullptr)
        teardown->clearRenderableScene();
}

void LoadGraphicsSettingsShadersHook()
{
    const EngineTeardownServices* teardown = GetEngineTeardownServices();
    if (teardown != nullptr && teardown->loadGraphicsSettingsShaders != nullptr)
        teardown->loadGraphicsSettingsShaders();
}
} // namespace morix
