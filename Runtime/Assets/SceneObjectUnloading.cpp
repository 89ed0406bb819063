#include "Runtime/Assets/SceneObjectUnloading.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Time/Clocks.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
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
    const uint64_t start = GetWallClockTicks();
    dynamic_array<InstanceID> collected(kMemTempAlloc);
    CollectSceneGameObjects(collected);
    for (InstanceID instanceID : collected)
    {
        Object* object = FindInInstanceIDMap(instanceID, true);
        if (object == nullptr || !object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
            continue;
        Transform* transform = static_cast<GameObject*>(object)->QueryTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroySceneObjectImmediate(object);
    }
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
            if (scene->GetLoadingState() == SceneLoadingState::Loading)
                continue;
            for (Transform* root : scene->GetRoots())
            {
                if (root->GetGameObjectPtr() == nullptr && !root->IsPersistent() &&
                    (root->GetHideFlags() & kHideFlagDontUnloadWithScene) == 0)
                    ownerless.push_back(root->GetInstanceID());
            }
        }
        for (InstanceID instanceID : ownerless)
            DestroySceneObjectImmediate(FindInInstanceIDMap(instanceID, true));
        manager->UnloadAllScenes();
    }
    const double milliseconds = static_cast<double>(TicksToNanoseconds(GetWallClockTicks() - start)) / 1e6;
    MORIX_LOG_INFO("UnloadTime: %f ms\n", milliseconds);
}

void CleanupAfterSceneLoad()
{
    // The modules that clean up after a load (particles, text, legacy particles) register
    // their own steps; none is part of this build.
}
} // namespace morix
