#pragma once
// Scene loading and unloading: resolving a scene reference to its files, and the loading
// layer's side of the bargain. The scene manager creates the Scene record of a load and
// keeps the lists (SceneManager.h); the operations that read the files and finish the load
// belong to the background loading queue one layer up, which the manager reaches only
// through the SceneLoadingQueue record below. The loading layer fills it at start-up;
// without it loads are refused with an error and asynchronous unloads with null.
//
// Operations travel as AsyncOperation pointers that this layer never dereferences: each one
// handed out carries the creation reference for the caller, released through
// SceneLoadingQueue::releaseOperation.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Callbacks/CallbackList.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/SceneContent/Scenes/Scene.h"

namespace morix
{
class AsyncOperation;

struct SceneLoadingQueue
{
    // A scene load operation for the scene (it takes its own reference on the scene), with
    // its creation reference; not queued yet. Null when it cannot be made.
    AsyncOperation* (*createSceneLoadOperation)(Scene* scene, const String& dataFilePath, SceneLoadMode mode,
                                                bool mustCompleteNextFrame) = nullptr;
    // An unload operation that remembers the handle, with its creation reference.
    AsyncOperation* (*createUnloadSceneOperation)(int32_t sceneHandle) = nullptr;
    // Queues the operation; the queue takes a reference of its own.
    void (*addOperation)(AsyncOperation* operation) = nullptr;
    // Creates and queues the unused-asset collection that follows a single-mode load.
    void (*queueUnloadUnusedAssets)() = nullptr;
    // Runs the queue until it is empty.
    void (*waitForAllOperations)() = nullptr;
    void (*releaseOperation)(AsyncOperation* operation) = nullptr;
    // Whether a loaded asset bundle holds the scene, with its three files; null when bundles
    // do not exist in this build.
    bool (*getSceneFilesFromAssetBundle)(const String& nameOrPath, String& scenePath, String& dataFilePath,
                                         String& sharedAssetsPath) = nullptr;
};
// The record must outlive its use; null clears it.
void SetSceneLoadingQueue(const SceneLoadingQueue* queue);
const SceneLoadingQueue* GetSceneLoadingQueue();

// Where a scene's data is found: its path, its data file, its shared-assets file and its
// build index (-1 when none).
struct SceneLocation
{
    SceneLocation() : scenePath(kMemString), dataFilePath(kMemString), sharedAssetsPath(kMemString) {}
    String scenePath;
    String dataFilePath;
    String sharedAssetsPath;
    int32_t buildIndex = -1;
};

// Build index -1 looks the name or path up, first in the loaded asset bundles, then in the
// build settings; any other index is taken as it is and must lie inside the build settings'
// list (so every other negative index fails). False when nothing was found.
bool ResolveSceneLocation(const String& nameOrPath, int32_t buildIndex, SceneLocation& location);

// Whether the object store knows the file (it is open, or opened as part of an archive).
bool ObjectStoreHasFilePath(const String& path);

// Destroys an object at once for the scene code through DestroyObjectImmediate (a game
// object with its whole hierarchy); a transform without game object, which only tools and
// tests make, goes with its subtree. False for null and when the destruction was refused
// (with its logged error), so callers can tell a root that stays.
bool DestroySceneObjectImmediate(Object* object);

// Listeners to merges: (source, destination) after the source's roots moved.
CallbackList<void(Scene* source, Scene* destination)>& GetScenesMergedCallbacks();
} // namespace morix
