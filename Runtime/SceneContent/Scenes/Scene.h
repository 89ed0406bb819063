#pragma once
// Scene: one loaded (or created) set of root game objects with its four level managers.
// Records are owned by the SceneManager and reference counted: the manager's scene list
// holds the creating reference, its loading list and every load operation hold one more, and
// the last Release destroys the record. A scene's handle, drawn from the run-time
// instance-ID counter, is its identity towards scripts (negative and even; 0 means no scene).
//
// Root membership: a root Transform links its sceneRootNode into exactly one scene's
// rootTransforms and points Transform::scene at that scene. The transform code decides
// which scene a root joins and calls AddRootTransform / RemoveRootTransform.
//
// Threads: main thread only, except Retain and Release, which are atomic because load
// operations of the loading queue hold references.

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/SceneContent/Scenes/SceneRootList.h"

namespace morix
{
class AwakeOrderQueue;

enum class SceneLoadingState : int32_t
{
    NotLoaded = 0,
    Loading = 1,
    Loaded = 2,
    Unloading = 3,
};

// The mode of a scene load; scripts receive it as a 32-bit enumeration value.
enum class SceneLoadMode : int32_t
{
    Single = 0,
    Additive = 1,
    FirstScene = 2,
};

// Level managers live in game-manager slots 24 to 27 (occlusion culling, render, lightmap
// and navigation-mesh settings); entry i of Scene::levelManagers belongs to slot 24 + i.
constexpr int kSceneLevelManagerCount = 4;
constexpr uint64_t kDefaultSceneCullingMask = 0x8000000000000000ull;
// The culling mask of a game object that belongs to no scene.
constexpr uint64_t kNoSceneCullingMask = ~0ull;

class Scene
{
public:
    // A new record under the label "SceneManager" with one reference and the given handle;
    // empty path, name and shared-assets path, zero GUID, build index -1, NotLoaded.
    static Scene* Create(int32_t handle);

    // For the scene manager's embedded "DontDestroyOnLoad" scene; heap scenes use Create.
    Scene(int32_t sceneHandle, MemoryLabel label);
    // Detaches the roots still listed (their Transform::scene is cleared) and frees the strings.
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void Retain();
    // Drops one reference; the last one destroys the record and frees it under memoryLabel.
    // Releasing an embedded scene (not made by Create) to 0 only logs an error.
    void Release();
    int32_t GetReferenceCount() const { return referenceCount.load(std::memory_order_acquire); }

    int32_t GetHandle() const { return handle; }
    const String& GetPath() const { return path; }
    const String& GetName() const { return name; }
    const String& GetSharedAssetsPath() const { return sharedAssetsPath; }
    const GUID& GetGUID() const { return guid; }
    // Stores the path and GUID; the name becomes the path's last component without extension.
    void SetPathAndGUID(const String& scenePath, const GUID& sceneGUID);
    void SetName(const String& sceneName);
    // Keeps the label of the string it is copied from.
    void SetSharedAssetsPath(const String& assetsPath);

    int32_t GetBuildIndex() const { return buildIndex; }
    void SetBuildIndex(int32_t index) { buildIndex = index; }
    SceneLoadingState GetLoadingState() const { return loadingState; }
    void SetLoadingState(SceneLoadingState state) { loadingState = state; }
    bool IsLoaded() const { return loadingState == SceneLoadingState::Loaded; }

    uint64_t GetCullingMask() const { return cullingMask; }
    void SetCullingMask(uint64_t mask) { cullingMask = mask; }

    // The level manager of game-manager slot 24 to 27: found in the instance-ID map, else
    // loaded by ID; null for ID 0. Another slot logs an error and gives null.
    Object* GetLevelManager(int slot) const;
    InstanceID GetLevelManagerID(int slot) const;

    size_t GetRootCount() const { return rootTransforms.size(); }
    const SceneRootList& GetRoots() const { return rootTransforms; }

    // Links a transform that is in no root list at the end of this scene's roots, points its
    // scene at this scene and tells EngineCallbacks::objectMovedToScene with its game
    // object. A transform already in a root list is left as it is.
    void AddRootTransform(Transform& transform);
    // Unlinks the transform from its root list when linked, and always clears its scene.
    static void RemoveRootTransform(Transform& transform);
    // Unlinks every root, first to last, clearing each one's scene; nothing is destroyed.
    void DetachAllRoots();

    // Takes the level managers of a load from the queue's manager bucket (a second one of a
    // kind is refused with an error), then makes a default manager for every slot whose
    // class is registered and that still has none.
    void CollectLevelManagers(const AwakeOrderQueue& queue);
    // Stores every live level manager of the scene in its game-manager slot.
    void InstallLevelManagers() const;
    // CollectLevelManagers with an empty queue: four fresh managers named after their classes.
    void CreateDefaultLevelManagers();

    // Destroys the game object of the first root until the list is empty (a root that
    // cannot be destroyed is detached instead, so the walk always ends).
    void DestroyRootGameObjects();
    // Destroys each level manager that is found (instance-ID map, else loaded by ID) and
    // sets every ID to 0.
    void DestroyLevelManagers();

    // Tells scripts that the scene was loaded with the mode.
    void NotifyScriptsSceneLoaded(SceneLoadMode mode) const;

    // The record, in its fixed order. Fields are written by the scene manager and the
    // loading code; everyone else reads them through the accessors above.
    MemoryLabel memoryLabel;
    std::atomic<int32_t> referenceCount;
    int32_t handle;
    String path;
    String name;
    String sharedAssetsPath;
    GUID guid;
    int32_t buildIndex;
    SceneLoadingState loadingState;
    InstanceID levelManagers[kSceneLevelManagerCount];
    SceneRootList rootTransforms;
    uint64_t cullingMask;

private:
    bool m_OwnsAllocation = false;
};
} // namespace morix
