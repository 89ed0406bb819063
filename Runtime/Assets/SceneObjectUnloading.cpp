/*
 * Clears the loaded scenes' objects for a single-mode activation and runs the clean-up that
 * follows it. Unloading works on a snapshot of instance IDs: roots go first, leftovers next, then
 * roots without a game object, and after that the scene manager drops its scenes and the callbacks
 * run. Both entry points reach the graphics layer through the teardown record, whose members are
 * tested one by one, so an absent one skips just its own step.
 */
#include "Runtime/Assets/SceneObjectUnloading.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/EngineTeardownServices.h"
#include "Runtime/Settings/QualitySettings.h"

namespace morix
{
// Hands out instance IDs instead of pointers, because destroying one object can delete others of
// the list; an ID can be looked up again and simply comes back null.
void CollectSceneGameObjects(dynamic_array<InstanceID>& output)
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindAllOfType(GameObject::GetStaticTypeRecord(), gameObjects, false);
    for (Object* object : gameObjects)
    {
        if (!object->IsPersistent() && (object->GetHideFlags() & kHideFlagDontUnloadWithScene) == 0)
            output.push_back(object->GetInstanceID());
    }
}

void UnloadAllSceneObjects()
{
    const EngineTeardownServices* teardown = GetEngineTeardownServices();
    if (teardown != nullptr && teardown->hasMainDevice != nullptr && teardown->hasMainDevice() &&
        teardown->finishPendingDeviceJobs != nullptr)
        teardown->finishPendingDeviceJobs();
    const uint64_t start = GetWallClockTicks();
    dynamic_array<InstanceID> collected(kMemTempAlloc);
    CollectSceneGameObjects(collected);
    for (InstanceID instanceID : collected)
    {
        Object* object = FindInInstanceIDMap(instanceID, true);
        if (object == nullptr || !object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
            continue;
        Transform* transform = static_cast<GameObject*>(object)->QueryTransform();
        // A child is left alone here, since it normally goes with its root. A game object without
        // a transform counts as a root.
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroySceneObjectImmediate(object);
    }
    // Catches children whose root was spared: under a root with the keep flag, a child without the
    // flag was collected but skipped above, and is destroyed here.
    for (InstanceID instanceID : collected)
    {
        if (Object* object = FindInInstanceIDMap(instanceID, true))
            DestroySceneObjectImmediate(object);
    }
    SceneManager* manager = GetSceneManagerPtr();
    if (manager != nullptr)
    {
        // Roots without a game object (made only by tools and tests) are scene objects too.
        dynamic_array<InstanceID> ownerless(kMemTempAlloc);
        for (Scene* scene : manager->scenes)
        {
            // A scene still loading keeps its roots; they belong to what is about to be activated,
            // not to what is being replaced.
            if (scene->GetLoadingState() == SceneLoadingState::Loading)
                continue;
            for (Transform* root : scene->GetRoots())
            {
                if (root->GetGameObjectPtr() == nullptr && !root->IsPersistent() &&
                    (root->GetHideFlags() & kHideFlagDontUnloadWithScene) == 0)
                    ownerless.push_back(root->GetInstanceID());
            }
        }
        // Destroyed after the walk, so that no root list changes while it is being iterated.
        for (InstanceID instanceID : ownerless)
            DestroySceneObjectImmediate(FindInInstanceIDMap(instanceID, true));
        manager->UnloadAllScenes();
    }
    GetEngineCallbacks().sceneObjectsDestroyed.Invoke();
    // Nanoseconds to milliseconds: 2,500,000 ns / 1e6 prints as 2.500000.
    const double milliseconds = static_cast<double>(TicksToNanoseconds(GetWallClockTicks() - start)) / 1e6;
    LogPrintf("UnloadTime: %f ms\n", milliseconds);
}

void CleanupAfterSceneLoad()
{
    GetEngineCallbacks().afterSceneLoadCleanup.Invoke();
    const EngineTeardownServices* teardown = GetEngineTeardownServices();
    if (teardown != nullptr && teardown->collectUnusedTemporaryRenderTextures != nullptr)
        teardown->collectUnusedTemporaryRenderTextures(0);
    if (teardown != nullptr && teardown->hasMainDevice != nullptr && teardown->hasMainDevice() &&
        teardown->forgetCachedRenderState != nullptr)
        teardown->forgetCachedRenderState();
    ClearLogDeduplicationTable();
    if (const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks(); hooks != nullptr && hooks->collectGarbage != nullptr)
        hooks->collectGarbage();
    if (teardown != nullptr && teardown->prepareSceneForCulling != nullptr)
        teardown->prepareSceneForCulling();
    if (Object* physics = GetGameManagerByIndex(kManagerSlotPhysicsManager))
        physics->AwakeFromLoad(kAwakeModeDefault);
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->Update(kDelayedCallRunAfterAssetCleanup);
    // The current level again, unchanged.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplyCurrentLevel();
}
} // namespace morix
