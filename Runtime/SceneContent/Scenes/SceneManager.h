#pragma once
// SceneManager: the one owner of every Scene record. It keeps the listed scenes in order of
// creation, the active scene, the scenes whose loads are queued or running, the stack of
// scenes whose loads are being integrated, and the embedded "DontDestroyOnLoad" scene that
// holds objects kept across single-mode loads (found by handle, never listed).
//
// The manager is created by a start-up entry of order 0 (CreateInstance) and destroyed by
// its clean-up (DestroyInstance). Which scene a new root joins is the transform code's
// choice: an awakened root joins GetIntegratingScene() when a load is being integrated,
// else GetActiveScene(); a root made by re-parenting joins its former root's scene, else
// GetActiveScene(); persistent transforms join none.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/SceneContent/Scenes/Scene.h"

namespace morix
{
class AsyncOperation;

// What the scene manager asks of layers above it, filled at start-up by their owners. A
// null member, or no record at all, is skipped as described per member.
struct SceneManagerServices
{
    // Inserts the object's ID into the ascending, duplicate-free set and, when it was new,
    // everything the object references strongly. Without it only the object's ID is added.
    void (*collectReachableObjects)(Object* object, dynamic_array<InstanceID>& sortedSet) = nullptr;
    // The unused-asset collection's "keep this object" for one ID, with its marking state.
    void (*markReachable)(void* markingState, InstanceID instanceID) = nullptr;
};
// The record must outlive its use; null clears it.
void SetSceneManagerServices(const SceneManagerServices* services);
const SceneManagerServices* GetSceneManagerServices();

class SceneManager
{
public:
    // Start-up and clean-up functions of the manager's start-up entry (order 0).
    static void CreateInstance(void* userData);
    static void DestroyInstance(void* userData);

    // Builds the empty lists and the "DontDestroyOnLoad" scene and registers the script
    // notifications into EngineCallbacks.
    SceneManager();
    // Removes those registrations, detaches the roots of every scene and drops the
    // references the lists hold.
    virtual ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // Lookups: null when nothing matches; the first match in list order wins.
    // A listed scene with the handle, else the "DontDestroyOnLoad" scene when it has it.
    virtual Scene* GetSceneByHandle(int32_t sceneHandle) const;
    // Moves the source's roots, in their order, after the destination's (no root-added
    // notification for them), tells GetScenesMergedCallbacks and the engine's scenesMerged, then answers what UnloadScene
    // answers for the source (so a source that is the last loaded scene, or unlisted, stays
    // listed and empty).
    virtual bool MergeScenes(Scene* source, Scene* destination);
    // Same length and bytes.
    Scene* GetSceneByPath(const String& scenePath) const;
    // ASCII case ignored. A name without '/' matches the last path component of a scene's
    // name; a name with '/' matches the whole name.
    Scene* GetSceneByName(const String& sceneName) const;
    Scene* GetSceneByBuildIndex(int32_t index) const;
    // A listed scene by position; a bad index logs an error and gives null.
    Scene* GetSceneAt(int index) const;
    int GetSceneCount() const { return static_cast<int>(scenes.size()); }
    // The active scene; without one, the scene being integrated; else null.
    Scene* GetActiveScene() const;
    // The top of the stack of scenes being integrated, or null.
    Scene* GetIntegratingScene() const;
    // Appends every listed scene that is not NotLoaded.
    void GetScenesInUse(dynamic_array<Scene*>& output) const;
    Scene& GetDontDestroyOnLoadScene() { return dontDestroyOnLoadScene; }
    const Scene& GetDontDestroyOnLoadScene() const { return dontDestroyOnLoadScene; }

    // A new listed, Loaded scene with default level managers. The active scene stays.
    Scene* CreateScene();
    // CreateScene, then makes the new scene active as SetActiveScene does.
    Scene* CreateEmptyActiveScene();

    // False for null, for a scene that is not Loaded and for the active scene; otherwise
    // makes it active, installs its level managers, tells EngineCallbacks::activeSceneChanged
    // with (previous or null, scene) and returns true.
    bool SetActiveScene(Scene* scene);

    // Moves a game object (or a component's game object) whose transform is a root into the
    // "DontDestroyOnLoad" scene. A child or a game object without transform gives a warning
    // and false; anything else gives false silently.
    bool DontDestroyOnLoad(Object* object);
    // Makes a root game object the last root of the scene (also when it already is in it).
    // Refused with an error and false: no scene, a NotLoaded scene, no game object, no
    // transform or a transform with a parent.
    bool MoveGameObjectToScene(GameObject* gameObject, Scene* scene);
    // Empties the ascending set, then adds the game object of every "DontDestroyOnLoad" root
    // in order and everything reachable from it.
    void CollectDontDestroyOnLoadObjects(dynamic_array<InstanceID>& sortedSet) const;

    // Bookkeeping of loads: a loading entry holds a reference; the integration stack holds
    // none. Removing or popping what is not there logs an error.
    void AddLoadingScene(Scene* scene);
    void RemoveLoadingScene(Scene* scene);
    void BeginSceneIntegration(Scene* scene);
    Scene* EndSceneIntegration();

    // Loading (SceneLoading.h has the loading layer's record). Each returns the load
    // operation with the caller's reference, or null after a logged error.
    // Resolves the reference (build index -1: by name or path), then creates, lists and
    // queues the scene. A scene loaded already is loaded again as a second scene.
    AsyncOperation* LoadSceneByNameOrIndex(const String& nameOrPath, int32_t buildIndex, SceneLoadMode mode, bool mustCompleteNextFrame);
    // Creates and lists a scene for the given files and queues its load; outScene (may be
    // null) receives the scene, or null when nothing was made.
    AsyncOperation* LoadSceneAsync(const String& scenePath, const String& dataFilePath, const String& sharedAssetsPath, const GUID& guid,
                                   int32_t buildIndex, SceneLoadMode mode, bool mustCompleteNextFrame, Scene** outScene);
    // The same with must-complete-next-frame, then waits for the whole queue; returns the
    // scene (null when nothing was made).
    Scene* LoadSceneAndWait(const String& scenePath, const String& dataFilePath, const String& sharedAssetsPath, const GUID& guid,
                            int32_t buildIndex, SceneLoadMode mode);
    // Makes the scene's load operation, marks the scene Loading in the loading list and
    // queues the operation (a single-mode load queues the unused-asset collection behind it).
    AsyncOperation* QueueSceneLoad(Scene* scene, const String& dataFilePath, SceneLoadMode mode, bool mustCompleteNextFrame);
    // The player's first scene: scene 0 of the build settings with its files "level0" and
    // "sharedassets0.assets", loaded in the first-scene mode. Asynchronous: the operation with
    // the caller's reference; else it is loaded before returning, and the answer is null. Null
    // too (with an error) when the build settings list no scene.
    AsyncOperation* LoadFirstScene(bool asynchronous);
    // Drops every scene still listed as loading, with its reference, before the first load.
    void ClearPendingLists();
    // Whether a loaded asset bundle holds the scene and the object store has both its files.
    bool CanLoadSceneFromAssetBundle(const String& nameOrPath, String& scenePath, String& dataFilePath, String& sharedAssetsPath) const;

    // The manager's side of finishing a load, called by the load operation on the main
    // thread between BeginSceneIntegration and the end: the integrated scene becomes Loaded,
    // leaves the loading list and the stack, becomes active when none is, and scripts hear
    // of it with the mode.
    void FinishSceneLoad(Scene* scene, SceneLoadMode mode);
    // For a single-mode load, once the surviving objects are known and the others were
    // destroyed: tells sceneUnloading and sceneUnloaded for every Loaded scene, then drops every listed scene
    // that is not Loading (a Loaded one loses its level managers and its roots are
    // detached first); the active scene becomes null.
    void UnloadAllScenes();

    // Unloading. A scene may be unloaded when it is listed and NotLoaded, or Loaded while
    // another listed scene is Loaded too (else the warning about the last loaded scene).
    bool CanUnloadScene(Scene* scene) const;
    // Unloads at once and drops the scene from the list; false when refused.
    bool UnloadScene(Scene* scene);
    // Marks the scene Unloading and queues its unload (done on the main thread in the
    // queue's turn; nothing when the scene was dropped meanwhile). Null when refused.
    AsyncOperation* UnloadSceneAsync(Scene* scene);
    // Tells sceneUnloading, hands the active role on (activeSceneChanged before
    // sceneUnloaded), destroys the roots, tells sceneUnloaded, destroys the level managers, marks the scene NotLoaded.
    void UnloadSceneContents(Scene* scene);
    // Takes the scene out of the list (the others keep their order) and drops that
    // reference; false when it is not listed.
    bool RemoveScene(Scene* scene);
    // At quit: every scene still loading is unloaded and dropped from both lists.
    void AbortPendingSceneLoads();
    // A load given up before its scene held anything: the scene leaves both lists, not loaded,
    // and no listener hears of it. False when it is not loading.
    bool AbandonSceneLoad(Scene* scene);

    // The lists, in their fixed order.
    dynamic_array<Scene*> scenes;
    dynamic_array<Scene*> loadingScenes;
    Scene* activeScene = nullptr;
    dynamic_array<Scene*> integratingScenes;
    Scene dontDestroyOnLoadScene;

private:
    bool MakeActive(Scene* scene);
};

// The manager exists between its start-up and clean-up entries. GetSceneManager is for code
// that runs only then; code that may run outside (transforms destroyed at clean-up) uses
// GetSceneManagerPtr, which is null outside that time.
SceneManager* GetSceneManagerPtr();
SceneManager& GetSceneManager();

// The entries the manager registers into EngineCallbacks: they forward to the scripts'
// notification hooks (SceneScriptNotifications.h).
void NotifyScriptsActiveSceneChanged(Scene* previousActiveScene, Scene* newActiveScene);
void NotifyScriptsSceneUnloaded(int32_t sceneHandle);
// The unused-asset collection's root marking: every level-manager ID of every listed scene,
// whatever its state, through SceneManagerServices::markReachable.
void MarkSceneLevelManagersReachable(void* markingState);
} // namespace morix
