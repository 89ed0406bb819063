/*
 * Turns a scene name, path or build index into the files of that scene, and destroys objects for
 * the scene code while reporting whether they really went. It also holds two pieces of shared
 * state: the pointer to the loading layer's function record and the list of merge listeners.
 * Resolving by name asks that record for asset bundles first and falls back to the build settings,
 * so bundle scenes can be found only once the record is set. Destruction remembers instance IDs
 * and looks objects up again, because destroying one object can take others with it.
 */
#include "Runtime/SceneContent/Scenes/SceneLoading.h"

#include <algorithm>
#include <cstdint>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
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
constinit UpCallSlot<const SceneLoadingQueue*> s_LoadingQueue;
CallbackList<void(Scene* source, Scene* destination)> s_ScenesMerged;

void CopyBuildSettingsEntry(const BuildSettings& settings, int32_t index, SceneLocation& location)
{
    location.scenePath = settings.GetScenePath(index);
    location.dataFilePath = settings.GetLevelFileName(index);
}

// A transform without game object (made only by tools and tests) goes with its subtree;
// descendants that have game objects go with theirs.
void DestroyOwnerlessTransformTree(Transform& root)
{
    // IDs are gathered before anything is destroyed, since destroying a game object can take later
    // entries of the list with it and leave their pointers dangling. For a bare root A, its child
    // B with a game object and a grandchild C below B, the list is A, B, C; C is gone by its turn
    // and the lookup skips it.
    dynamic_array<InstanceID> transforms(kMemTempAlloc);
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        transforms.push_back(transform->GetInstanceID());
        // Children are pushed last to first, so the first child is popped first. Counting down to
        // 1 and using child - 1 keeps the unsigned counter from wrapping when there are no
        // children.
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

void SetSceneLoadingQueue(const SceneLoadingQueue* queue) { s_LoadingQueue.Set(queue); }
const SceneLoadingQueue* GetSceneLoadingQueue() { return s_LoadingQueue.Get(); }

CallbackList<void(Scene* source, Scene* destination)>& GetScenesMergedCallbacks() { return s_ScenesMerged; }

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
    // Read before the destruction, because the object may not be touched afterwards; the final
    // lookup needs only the ID.
    const InstanceID instanceID = object->GetInstanceID();
    if (object->IsDerivedFrom(Transform::GetStaticTypeRecord()) && static_cast<Transform*>(object)->GetGameObjectPtr() == nullptr)
    {
        // A bare transform does not go through DestroyObjectImmediate itself, so the callback
        // restriction has to be tested here.
        if ((GetObjectCallbackRestrictions() & kObjectCallbackRestrictDestroyImmediate) != 0)
        {
            MORIX_LOG_ERROR_OBJECT(instanceID,
                                   "Destroying components immediately is not permitted during physics trigger/contact, animation "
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
        const SceneLoadingQueue* queue = GetSceneLoadingQueue();
        String scenePath(kMemString);
        String dataFilePath(kMemString);
        String sharedAssetsPath(kMemString);
        // Bundles win over the build settings. Their answer goes into local strings first, so a
        // bundle scene whose files the object store does not know leaves the location empty for
        // the lookup below.
        if (queue != nullptr && queue->getSceneFilesFromAssetBundle != nullptr &&
            queue->getSceneFilesFromAssetBundle(nameOrPath, scenePath, dataFilePath, sharedAssetsPath) &&
            ObjectStoreHasFilePath(dataFilePath) && ObjectStoreHasFilePath(sharedAssetsPath))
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
        // Without build settings the count is 0, so every index is refused below before settings
        // is dereferenced.
        location.buildIndex = buildIndex;
        // Unsigned, so every negative index is out of range too.
        if (static_cast<uint32_t>(buildIndex) >= static_cast<uint32_t>(sceneCount))
            return false;
        CopyBuildSettingsEntry(*settings, buildIndex, location);
    }
    // A name found nowhere arrives here with both strings still empty.
    if (location.scenePath.empty() && location.dataFilePath.empty())
        return false;
    // Build index 3 gives "sharedassets3.assets".
    location.sharedAssetsPath = FormatString("sharedassets%d.assets", location.buildIndex);
    return true;
}

} // namespace morix
