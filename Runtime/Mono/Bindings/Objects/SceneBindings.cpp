// The internal calls of "MorixEngine.SceneManagement.Scene", "SceneManager" and
// "SceneUtility", on the scene manager. A managed scene value is the scene's 32-bit handle
// (0: no scene), looked up with SceneManager::GetSceneByHandle, so the "DontDestroyOnLoad"
// scene is a valid scene to every call. The Scene queries never throw: a handle that names no
// scene answers the neutral value (null, -1, 0 or false). The SceneManager calls that act on
// a scene check their arguments in a fixed order and throw argument exceptions. Loads and
// asynchronous unloads hand scripts a new managed AsyncOperation that holds the operation's
// creation reference.
//
// A throw does not return and runs no destructors, so texts taken from scripts are freed
// before any throw that quotes them. Main thread.

#include <algorithm>
#include <cstdio>

#include "Foundation/Utilities/GUID.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Mono/Bindings/Assets/AsyncOperationBindings.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
// A null result covers three cases alike: handle 0, no scene manager, and a handle the manager
// does not know. Callers therefore need only one null check, and a non-null result also proves
// that the scene manager exists.
Scene* FindScene(int32_t handle)
{
    const SceneManager* manager = GetSceneManagerPtr();
    return handle != 0 && manager != nullptr ? manager->GetSceneByHandle(handle) : nullptr;
}

// The reverse of FindScene: no scene becomes handle 0, which FindScene turns back into null.
int32_t HandleOf(const Scene* scene) { return scene != nullptr ? scene->GetHandle() : 0; }

// The length comes from the String itself, so the text is not measured again up to a terminator.
MonoString* NewManagedStringOf(const String& text) { return NewManagedStringWithLength(text.c_str(), static_cast<uint32_t>(text.size())); }

// Without build settings the count is 0, which makes every index fail the range check in
// SceneManager_GetSceneByBuildIndex.
int32_t BuildSettingsSceneCount()
{
    const BuildSettings* settings = GetBuildSettingsIfPresent();
    return settings != nullptr ? settings->GetSceneCount() : 0;
}

// ---- Scene

bool Scene_IsValidInternal(int32_t handle) { return FindScene(handle) != nullptr; }

MonoString* Scene_GetPathInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    // Null means that the handle names no scene; a scene that exists but has no path yields an
    // empty managed string instead. Scripts can tell the two apart.
    return scene != nullptr ? NewManagedStringOf(scene->GetPath()) : nullptr;
}

MonoString* Scene_GetNameInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    return scene != nullptr ? NewManagedStringOf(scene->GetName()) : nullptr;
}

// A saved scene is named after its file.
void Scene_SetNameInternal(int32_t handle, MonoString* name)
{
    Scene* scene = FindScene(handle);
    if (scene == nullptr)
        return;
    // A non-empty path is what marks a scene as saved. An unknown handle has already returned, so
    // renaming a missing scene is silently ignored rather than refused.
    if (!scene->GetPath().empty())
    {
        ThrowInvalidOperationException("Setting a name on a saved scene is not allowed (the filename is used as name). Scene: '%s'",
                                       scene->GetPath().c_str());
    }
    // The script's text is converted only after the throw above, so no String made from it is
    // alive when that exception leaves the function.
    scene->SetName(ConvertManagedStringArgument(name));
}

MonoString* Scene_GetGUIDInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    // Unlike the path and name queries, an unknown handle does not give null here: a
    // default-constructed GUID is formatted, so the script still receives a string.
    return NewManagedStringOf(FormatGUIDHex(scene != nullptr ? scene->GetGUID() : GUID()));
}

bool Scene_GetIsLoadedInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    return scene != nullptr && scene->IsLoaded();
}

int32_t Scene_GetLoadingStateInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    // The enumerator's number goes to the script as it is, so renumbering SceneLoadingState would
    // change what scripts see. An unknown handle looks the same as a scene that is not loaded.
    return static_cast<int32_t>(scene != nullptr ? scene->GetLoadingState() : SceneLoadingState::NotLoaded);
}

// Scenes are never edited in the player.
bool Scene_GetIsDirtyInternal(int32_t) { return false; }

int32_t Scene_GetBuildIndexInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

int32_t Scene_GetRootCountInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    return scene != nullptr ? static_cast<int32_t>(scene->GetRootCount()) : 0;
}

// The game objects of the roots, in root order, from item 0; the list's item array is
// replaced first when it cannot hold every root. No scene leaves the list as it is.
void Scene_GetRootGameObjectsInternal(int32_t handle, MonoObject* list)
{
    // Checked before the scene lookup, so a null list throws even when the handle names no scene.
    if (list == nullptr)
        ThrowNullReferenceNoMessage();
    const Scene* scene = FindScene(handle);
    ManagedListLayout layout;
    if (scene == nullptr || !GetManagedListLayout(list, layout))
        return;
    // Use the returned array from here on, not one read from the list earlier: when the old array
    // is too short, this is its replacement.
    MonoArray* items = EnsureManagedListItems(list, layout, static_cast<int32_t>(scene->GetRootCount()));
    if (items == nullptr)
        return;
    // The bound is taken from the array really in hand, not from the root count, so the loop below
    // cannot write past its end.
    const int32_t capacity = ManagedArrayLength(items);
    int32_t stored = 0;
    for (Transform* root : scene->GetRoots())
    {
        GameObject* gameObject = root != nullptr ? root->GetGameObjectPtr() : nullptr;
        // A skipped root leaves no gap, because the index advances only on a store. With roots A,
        // null, B the items 0 and 1 become A and B, and stored ends at 2.
        if (gameObject == nullptr || stored == capacity)
            continue;
        SetManagedArrayObjectElement(items, stored++, GetOrCreateManagedObject(gameObject));
    }
    // Set last and to the number stored, not to the root count, so the list never reports items
    // that were not written by this call.
    SetManagedListCount(list, layout, stored);
}

// ---- SceneManager

int32_t SceneManager_get_sceneCount()
{
    const SceneManager* manager = GetSceneManagerPtr();
    return manager != nullptr ? manager->GetSceneCount() : 0;
}

int32_t SceneManager_get_sceneCountInBuildSettings() { return BuildSettingsSceneCount(); }

void SceneManager_GetActiveScene(int32_t* result)
{
    const SceneManager* manager = GetSceneManagerPtr();
    *result = HandleOf(manager != nullptr ? manager->GetActiveScene() : nullptr);
}

// False when the scene is active already.
bool SceneManager_SetActiveScene(const int32_t* handle)
{
    // The managed scene value arrives by address; the handle is all that is read from it.
    Scene* scene = FindScene(*handle);
    if (scene == nullptr)
    {
        ThrowArgumentException("SceneManager.SetActiveScene failed; invalid scene");
        return false;
    }
    // Being a known scene is not enough: one that is still loading has a valid handle but is
    // refused here with its name in the message.
    if (!scene->IsLoaded())
    {
        ThrowArgumentException("SceneManager.SetActiveScene failed; scene '%s' is not loaded and therefore cannot be set active",
                               scene->GetName().c_str());
        return false;
    }
    // FindScene gave a scene, so a scene manager exists and the accessor that returns a reference
    // can be used. The other calls that look a scene up first rely on the same fact.
    return GetSceneManager().SetActiveScene(scene);
}

void SceneManager_GetSceneAt(int32_t index, int32_t* result)
{
    // The count is 0 without a scene manager, so every index throws then and the line below is
    // reached only when a manager exists. With 2 scenes, index 1 passes while 2 and -1 throw.
    if (index < 0 || index >= SceneManager_get_sceneCount())
        ThrowIndexOutOfRangeException("Scene index \"%d\" is out of range.", index);
    *result = HandleOf(GetSceneManager().scenes[static_cast<size_t>(index)]);
}

// A listed build index whose scene is not loaded gives no scene.
void SceneManager_GetSceneByBuildIndex(int32_t index, int32_t* result)
{
    *result = 0;
    // The range is that of the build settings list, not of the scenes now open. With 5 listed
    // scenes, index 4 passes whether or not its scene is loaded, while 5 and -1 throw.
    if (index < 0 || index >= BuildSettingsSceneCount())
    {
        ThrowArgumentException(
            "GetSceneByBuildIndex: Invalid build index: %d\nTo add a scene to the build settings use the menu File->Build "
            "Settings...",
            index);
        return;
    }
    const SceneManager* manager = GetSceneManagerPtr();
    *result = HandleOf(manager != nullptr ? manager->GetSceneByBuildIndex(index) : nullptr);
}

// The lookup is a template argument, so each instantiation is a plain function whose address can
// stand in the call table. A text that matches nothing gives handle 0 and no exception.
template<Scene* (SceneManager::*Find)(const String&) const>
void FindSceneByText(MonoString* text, int32_t* result)
{
    const SceneManager* manager = GetSceneManagerPtr();
    *result = HandleOf(manager != nullptr ? (manager->*Find)(ConvertManagedStringArgument(text)) : nullptr);
}

// A name taken already, in any letter case, is refused.
void SceneManager_CreateScene(MonoString* name, int32_t* result)
{
    *result = 0;
    // Null has to be ruled out before the length is read below. The two cases also throw different
    // exceptions: ArgumentNullException for null, ArgumentException for empty.
    if (name == nullptr)
        ThrowArgumentNullException("The input scene name cannot be null");
    if (ManagedStringLength(name) == 0)
    {
        ThrowArgumentException("The input scene name cannot be empty");
        return;
    }
    SceneManager* manager = GetSceneManagerPtr();
    if (manager == nullptr)
        return;
    // A plain array on the stack has no destructor to run, so the message can outlive the String
    // it quotes and still be in use when the exception is thrown.
    char refusal[kScriptingExceptionMessageSize];
    bool refused = false;
    Scene* scene = nullptr;
    {
        // The enclosing block exists to end this String's life before the throw further down.
        // Moving that throw inside the block would leak the text.
        const String text = ConvertManagedStringArgument(name);
        // The lookup precedes the creation, so a refused name leaves no nameless scene behind.
        if (manager->GetSceneByName(text) != nullptr)
        {
            // A long name is cut to fit the buffer, and the message stays terminated.
            std::snprintf(refusal, sizeof(refusal), "Scene with name \"%s\" already exists", text.c_str());
            refused = true;
        }
        else if ((scene = manager->CreateScene()) != nullptr)
            scene->SetName(text);
    }
    if (refused)
    {
        // The message passes through "%s" because it contains a name chosen by a script; used as
        // the format itself, a name such as "50%d" would be read as a conversion.
        ThrowArgumentException("%s", refusal);
        return;
    }
    *result = HandleOf(scene);
}

void SceneManager_MergeScenes(const int32_t* sourceHandle, const int32_t* destinationHandle)
{
    Scene* destination = FindScene(*destinationHandle);
    Scene* source = FindScene(*sourceHandle);
    const char* refusal = nullptr;
    // The first failing test decides the message, and the destination is tested before the source.
    // Two invalid handles therefore report "DestinationScene is invalid", though the source is the
    // first parameter.
    if (destination == nullptr)
        refusal = "DestinationScene is invalid";
    else if (!destination->IsLoaded())
        refusal = "Destination scene is not loaded";
    else if (source == nullptr)
        refusal = "Source scene is invalid";
    else if (!source->IsLoaded())
        refusal = "Source scene is not loaded";
    if (refusal != nullptr)
    {
        ThrowArgumentException("%s", refusal);
        return;
    }
    // Merging a loaded scene into itself passes every check above and then does nothing, without
    // an exception.
    if (source != destination)
        GetSceneManager().MergeScenes(source, destination);
}

// A loading or unloading scene takes the object too; a game object already in the scene
// becomes its last root.
void SceneManager_MoveGameObjectToScene(MonoObject* managedGameObject, const int32_t* handle)
{
    Scene* scene = FindScene(*handle);
    if (scene == nullptr)
    {
        ThrowArgumentException("Destination scene is not valid");
        return;
    }
    // The test is on the state and not on IsLoaded(), which SceneManager_MergeScenes uses;
    // switching to IsLoaded() would narrow the set of scenes accepted here.
    if (scene->GetLoadingState() == SceneLoadingState::NotLoaded)
    {
        ThrowArgumentException("Destination scene is not loaded");
        return;
    }
    // The object is resolved after both scene checks, so a bad scene is reported even when the
    // game object is null or dead too.
    GameObject* gameObject = NativeOfManaged<GameObject>(managedGameObject);
    if (gameObject == nullptr)
        ThrowNullReferenceNoMessage();
    const Transform* transform = gameObject->QueryTransform();
    // A game object without a transform gets the same refusal as a child object.
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        ThrowArgumentException("Gameobject is not a root in a scene");
        return;
    }
    GetSceneManager().MoveGameObjectToScene(gameObject, scene);
}

// Null after the logged error when the scene cannot be found.
MonoObject* SceneManager_LoadSceneAsyncNameIndexInternal(MonoString* name, int32_t buildIndex, bool additive, bool mustCompleteNextFrame)
{
    SceneManager* manager = GetSceneManagerPtr();
    if (manager == nullptr)
        return nullptr;
    AsyncOperation* operation = manager->LoadSceneByNameOrIndex(
        ConvertManagedStringArgument(name), buildIndex, additive ? SceneLoadMode::Additive : SceneLoadMode::Single, mustCompleteNextFrame);
    return CreateScriptAsyncOperation(operation);
}

// A build index other than -1 decides; else a name with a '/' is completed to a path and
// looked up as one, any other name is looked up by name.
Scene* FindSceneToUnload(MonoString* name, int32_t buildIndex)
{
    const SceneManager* manager = GetSceneManagerPtr();
    if (manager == nullptr)
        return nullptr;
    // Only -1 hands the choice to the name. Another negative index, such as -2, is still looked up
    // as a build index and the name is ignored.
    if (buildIndex != -1)
        return manager->GetSceneByBuildIndex(buildIndex);
    // This String is gone once the function returns, so the caller can throw for a null result
    // without leaking it.
    const String text = ConvertManagedStringArgument(name);
    // "Levels/Intro" takes the path lookup, "Intro" the name lookup.
    if (std::find(text.begin(), text.end(), '/') != text.end())
        return manager->GetSceneByPath(BuildSettings::GetFullScenePath(text));
    return manager->GetSceneByName(text);
}

void ThrowSceneToUnloadIsInvalid() { ThrowArgumentException("Scene to unload is invalid"); }

// Immediately: success is UnloadScene's answer and no operation is returned. Otherwise
// success says whether an unload was queued.
MonoObject* SceneManager_UnloadSceneNameIndexInternal(MonoString* name, int32_t buildIndex, bool immediately, bool* success)
{
    *success = false;
    // Only the immediate form is refused, and before the lookup: during such a callback it throws
    // this exception even for a scene that does not exist.
    if (immediately && (GetObjectCallbackRestrictions() & kObjectCallbackRestrictDestroyImmediate) != 0)
    {
        ThrowInvalidOperationException("Scene cannot be unloaded synchronous during physics callbacks, use UnloadSceneAsync(...)");
        return nullptr;
    }
    Scene* scene = FindSceneToUnload(name, buildIndex);
    if (scene == nullptr)
    {
        ThrowSceneToUnloadIsInvalid();
        return nullptr;
    }
    if (immediately)
    {
        *success = GetSceneManager().UnloadScene(scene);
        return nullptr;
    }
    AsyncOperation* operation = GetSceneManager().UnloadSceneAsync(scene);
    // A refused unload is not an exception: the script gets null, and success keeps the false
    // stored at the start.
    if (operation == nullptr)
        return nullptr;
    *success = true;
    return CreateScriptAsyncOperation(operation);
}

bool SceneManager_UnloadSceneInternal(const int32_t* handle)
{
    Scene* scene = FindScene(*handle);
    if (scene == nullptr)
    {
        ThrowSceneToUnloadIsInvalid();
        return false;
    }
    // The exception above is for an unknown handle only; a refusal by the scene manager comes back
    // as false.
    return GetSceneManager().UnloadScene(scene);
}

// Null when the scene manager refuses (the "DontDestroyOnLoad" scene, the last loaded scene).
MonoObject* SceneManager_UnloadSceneAsyncInternal(const int32_t* handle)
{
    Scene* scene = FindScene(*handle);
    if (scene == nullptr)
    {
        ThrowSceneToUnloadIsInvalid();
        return nullptr;
    }
    return CreateScriptAsyncOperation(GetSceneManager().UnloadSceneAsync(scene));
}

// ---- SceneUtility

// -1 also for a scene found in an asset bundle.
int32_t SceneUtility_GetBuildIndexByScenePath(MonoString* path)
{
    SceneLocation location;
    // The -1 passed in means that no build index is given and the path decides. A path that
    // resolves to nothing also answers -1, so the script cannot tell these cases apart.
    return ResolveSceneLocation(ConvertManagedStringArgument(path), -1, location) ? location.buildIndex : -1;
}

MonoString* SceneUtility_GetScenePathByBuildIndex(int32_t index)
{
    SceneLocation location;
    const bool found = ResolveSceneLocation(String(kMemString), index, location);
    // An index that resolves to nothing gives an empty string, not null as Scene_GetPathInternal
    // does for an unknown handle.
    return found ? NewManagedStringOf(location.scenePath) : NewManagedStringWithLength("", 0);
}

// clang-format off
#define MORIX_SCENE_CALLS(CALL) \
    CALL("SceneManagement.Scene", IsValidInternal, Scene_IsValidInternal) \
    CALL("SceneManagement.Scene", GetPathInternal, Scene_GetPathInternal) \
    CALL("SceneManagement.Scene", GetNameInternal, Scene_GetNameInternal) \
    CALL("SceneManagement.Scene", SetNameInternal, Scene_SetNameInternal) \
    CALL("SceneManagement.Scene", GetGUIDInternal, Scene_GetGUIDInternal) \
    CALL("SceneManagement.Scene", GetIsLoadedInternal, Scene_GetIsLoadedInternal) \
    CALL("SceneManagement.Scene", GetLoadingStateInternal, Scene_GetLoadingStateInternal) \
    CALL("SceneManagement.Scene", GetIsDirtyInternal, Scene_GetIsDirtyInternal) \
    CALL("SceneManagement.Scene", GetBuildIndexInternal, Scene_GetBuildIndexInternal) \
    CALL("SceneManagement.Scene", GetRootCountInternal, Scene_GetRootCountInternal) \
    CALL("SceneManagement.Scene", GetRootGameObjectsInternal, Scene_GetRootGameObjectsInternal)

// Each entry gives the managed class, the managed method name and the native function. The
// INTERNAL_CALL_ entries exchange scene handles through pointers, both in and out, so their
// functions must keep pointer parameters.
#define MORIX_SCENE_MANAGER_CALLS(CALL) \
    CALL("SceneManagement.SceneManager", get_sceneCount, SceneManager_get_sceneCount) \
    CALL("SceneManagement.SceneManager", get_sceneCountInBuildSettings, SceneManager_get_sceneCountInBuildSettings) \
    CALL("SceneManagement.SceneManager", INTERNAL_CALL_GetActiveScene, SceneManager_GetActiveScene) \
    CALL("SceneManagement.SceneManager", INTERNAL_CALL_SetActiveScene, SceneManager_SetActiveScene) \
    CALL("SceneManagement.SceneManager", INTERNAL_CALL_GetSceneAt, SceneManager_GetSceneAt) \
    CALL("SceneManagement.SceneManager", INTERNAL_CALL_GetSceneByBuildIndex, SceneManager_GetSceneByBuildIndex) \
    CALL("SceneManagement.SceneManager", INTERNAL_CALL_GetSceneByName, (FindSceneByText<&SceneManager::GetSceneByName>)) \
    CALL("SceneManagement.SceneManager", INTERNAL_CALL_GetSceneByPath, (FindSceneByText<&SceneManager::GetSceneByPath>)) \
    CALL("SceneManagement.SceneManager", INTERNAL_CALL_CreateScene, SceneManager_CreateScene) \
    CALL("SceneManagement.SceneManager", INTERNAL_CALL_MergeScenes, SceneManager_MergeScenes) \
    CALL("SceneManagement.SceneManager", INTERNAL_CALL_MoveGameObjectToScene, SceneManager_MoveGameObjectToScene) \
    CALL("SceneManagement.SceneManager", LoadSceneAsyncNameIndexInternal, SceneManager_LoadSceneAsyncNameIndexInternal) \
    CALL("SceneManagement.SceneManager", UnloadSceneNameIndexInternal, SceneManager_UnloadSceneNameIndexInternal) \
    CALL("SceneManagement.SceneManager", INTERNAL_CALL_UnloadSceneInternal, SceneManager_UnloadSceneInternal) \
    CALL("SceneManagement.SceneManager", INTERNAL_CALL_UnloadSceneAsyncInternal, SceneManager_UnloadSceneAsyncInternal)

#define MORIX_SCENE_UTILITY_CALLS(CALL) \
    CALL("SceneManagement.SceneUtility", GetBuildIndexByScenePath, SceneUtility_GetBuildIndexByScenePath) \
    CALL("SceneManagement.SceneUtility", GetScenePathByBuildIndex, SceneUtility_GetScenePathByBuildIndex)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kScene, MORIX_SCENE_CALLS)
MORIX_DEFINE_BINDING_TABLES(kSceneManager, MORIX_SCENE_MANAGER_CALLS)
MORIX_DEFINE_BINDING_TABLES(kSceneUtility, MORIX_SCENE_UTILITY_CALLS)
} // namespace

// The names and functions must come from the same table prefix, since they are matched with each
// other; mixing prefixes would bind script methods to functions with other signatures.
void RegisterSceneBindings() { RegisterInternalCallTable(kSceneNames, kSceneFunctions); }
void RegisterSceneManagerBindings() { RegisterInternalCallTable(kSceneManagerNames, kSceneManagerFunctions); }
void RegisterSceneUtilityBindings() { RegisterInternalCallTable(kSceneUtilityNames, kSceneUtilityFunctions); }
} // namespace morix
