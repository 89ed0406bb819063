// The internal calls of "MorixEngine.GameObject": creation, primitives, the transform and
// scene, layer, activation, tags, the lookups by tag and path, the component queries, adding
// components and the message sends. A null or dead `this` throws NullReferenceException
// without a message, but for the constructor's call and for set_tag and CompareTag, which
// first refuse an undefined tag (logged) whatever the game object. A script's string is
// converted for as long as the native work needs it: a throw skips the destructors, so every
// converted string is released before anything is thrown. Main thread.

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/GameObjects/GameObjectQueries.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Services/ComponentQuery.h"
#include "Runtime/Mono/Services/ScriptFacingServices.h"

namespace morix
{
namespace
{
// Gives a reference, so callers need no null test of their own. The calls that must go on with a
// null or dead object use NativeOfManaged and handle the null themselves.
GameObject& ThisGameObject(MonoObject* self) { return NativeThisOrThrow<GameObject>(self); }

// The tag a script names, -1 after the logged refusal (context: the game object, when alive).
int32_t TagOfScriptNameOrLog(MonoString* tagName, const GameObject* context)
{
    // A refusal comes back as -1 instead of a throw, so this string can simply live to the end of
    // the function and is destroyed on the normal return.
    const String name = ConvertManagedStringArgument(tagName);
    return TagFromNameOrLog(name.c_str(), context);
}

// The tag a script names; a refusal is thrown once the name is released.
int32_t TagOfScriptNameOrThrow(MonoString* tagName)
{
    // Declared outside the block so that the exception outlives the name. For an undefined tag
    // "Foo", the message is formatted while the name still exists, the closing brace frees the
    // string, and only then is the exception thrown.
    MonoException* refusal = nullptr;
    int32_t tag = -1;
    {
        const String name = ConvertManagedStringArgument(tagName);
        TagNameRefusal reason = kTagNameAccepted;
        tag = TagFromName(name.c_str(), reason);
        // The two refusals reach scripts as different exception types: an empty name is an
        // argument exception, an undefined one an engine exception that quotes the name.
        if (reason == kTagNameEmpty)
            refusal = CreateArgumentException("%s", kTagNameEmptyMessage);
        else if (reason == kTagNameUndefined)
            refusal = CreateEngineException(kTagNameUndefinedFormat, name.c_str());
    }
    if (refusal != nullptr)
        ThrowManagedException(refusal);
    // Reached only for an accepted name, so callers may cast the result to unsigned without
    // testing for -1, unlike callers of TagOfScriptNameOrLog.
    return tag;
}

// The shared path of the component lookups by type below. The three adjacent flags are positional,
// in the order firstOnly, recursive, includeInactive: swapping two of them still compiles but asks
// a different question. What Run returns goes back to the script unchanged.
MonoObject* RunQuery(GameObject& gameObject, MonoReflectionType* type, bool firstOnly, bool recursive, bool includeInactive,
                     ComponentQueryDirection direction, bool typed, MonoObject* resultList)
{
    ComponentQuery query;
    query.gameObject = &gameObject;
    query.type = type;
    query.resultList = resultList;
    query.firstOnly = firstOnly;
    query.recursive = recursive;
    query.includeInactive = includeInactive;
    query.direction = direction;
    query.elementTypeIsSearchType = typed;
    return query.Run();
}

// ---- Creation

// The managed object being constructed becomes the new game object's wrapper; a null name is
// no name ("New Game Object"), an empty one stays empty.
void GameObject_Internal_CreateGameObject(MonoObject* self, MonoString* name)
{
    GameObject* gameObject = nullptr;
    if (name == nullptr)
        gameObject = CreateGameObjectFromScript(nullptr);
    else
    {
        // The text must stay alive through the creation call, which reads it by pointer. It is
        // released before the wrapper is bound.
        const String text = ConvertManagedStringArgument(name);
        gameObject = CreateGameObjectFromScript(text.c_str());
    }
    // Binding needs both sides, so a failed creation leaves the managed object without a native
    // one.
    if (gameObject != nullptr && self != nullptr)
        BindManagedWrapper(self, gameObject);
}

// Kinds outside 0 to 5 make nothing.
MonoObject* GameObject_CreatePrimitive(PrimitiveKind kind) { return GetOrCreateManagedObject(CreatePrimitive(kind)); }

// ---- Transform, scene, layer, activation

MonoObject* GameObject_get_transform(MonoObject* self) { return GetOrCreateManagedObject(ThisGameObject(self).QueryTransform()); }

// The result is written in every case where the game object is alive: 0 stands for no scene,
// whether the transform or its scene is missing.
void GameObject_INTERNAL_get_scene(MonoObject* self, int32_t* sceneHandle)
{
    const Transform* transform = ThisGameObject(self).QueryTransform();
    const Scene* scene = transform != nullptr ? transform->GetScene() : nullptr;
    *sceneHandle = scene != nullptr ? scene->GetHandle() : 0;
}

int32_t GameObject_get_layer(MonoObject* self) { return static_cast<int32_t>(ThisGameObject(self).GetLayer()); }
void GameObject_set_layer(MonoObject* self, int32_t layer) { ThisGameObject(self).SetLayer(layer); }
bool GameObject_get_activeSelf(MonoObject* self) { return ThisGameObject(self).IsActive(); }
// The table also binds get_active to this call, while set_active goes to GameObject_SetActive.
// That pair therefore reads the state in the hierarchy but writes the object's own flag, and a
// script may not read back the value it has just set.
bool GameObject_get_activeInHierarchy(MonoObject* self) { return ThisGameObject(self).IsActiveInHierarchy(); }
void GameObject_SetActive(MonoObject* self, bool active) { ThisGameObject(self).SetActive(active); }
void GameObject_SetActiveRecursively(MonoObject* self, bool active) { ThisGameObject(self).SetActiveRecursively(active); }
bool GameObject_get_isStatic(MonoObject* self) { return ThisGameObject(self).IsStatic(); }
bool GameObject_get_isStaticBatchable(MonoObject* self) { return ThisGameObject(self).IsStaticBatchable(); }
void GameObject_set_isStatic(MonoObject* self, bool isStatic) { ThisGameObject(self).SetIsStatic(isStatic); }

// ---- Tags

MonoString* GameObject_get_tag(MonoObject* self)
{
    const GameObject& gameObject = ThisGameObject(self);
    const TagManager* tags = GetTagManager();
    // Points at the tag manager's own string, without a copy. A missing manager and a tag without
    // a name both end in the exception below, so the two cases look the same to a script.
    const String* name = tags != nullptr ? &tags->TagToString(gameObject.GetTag()) : nullptr;
    if (name == nullptr || name->empty())
    {
        ThrowEngineException("GameObject has undefined tag!");
        return nullptr;
    }
    return NewManagedString(name->c_str());
}

void GameObject_set_tag(MonoObject* self, MonoString* tagName)
{
    // This lookup does not throw: the object serves only as context for the log. A dead object
    // with an undefined tag thus logs and returns, while a dead object with a defined tag throws
    // at the last line.
    GameObject* gameObject = NativeOfManaged<GameObject>(self);
    const int32_t tag = TagOfScriptNameOrLog(tagName, gameObject);
    // Must come before the cast: -1 as a uint16_t is 65535, which would be stored as if it were a
    // real tag.
    if (tag == -1)
        return;
    ThisGameObject(self).SetTag(static_cast<uint16_t>(tag));
}

bool GameObject_CompareTag(MonoObject* self, MonoString* tagName)
{
    const int32_t tag = TagOfScriptNameOrLog(tagName, NativeOfManaged<GameObject>(self));
    // A refused name counts as no match. Tags are then compared as numbers, so the game object's
    // own tag name is not looked up.
    if (tag == -1)
        return false;
    return ThisGameObject(self).GetTag() == static_cast<uint32_t>(tag);
}

MonoObject* GameObject_FindGameObjectWithTag(MonoString* tagName)
{
    return GetOrCreateManagedObject(FindGameObjectWithTag(static_cast<uint32_t>(TagOfScriptNameOrThrow(tagName))));
}

// Inactive and untagged game objects are in no tagged list: they are never found.
MonoArray* GameObject_FindGameObjectsWithTag(MonoString* tagName)
{
    // Resolved before the temporary list exists: a refused name throws here, and a throw would
    // skip the list's destructor.
    const uint32_t tag = static_cast<uint32_t>(TagOfScriptNameOrThrow(tagName));
    MonoClass* gameObjectClass = GetManagedClassForTypeIndex(GameObject::GetStaticTypeRecord()->typeIndex);
    if (gameObjectClass == nullptr)
        return nullptr;
    // Matches are gathered first because the managed array needs its length when it is created.
    dynamic_array<GameObject*> found(kMemTempAlloc);
    // Without the lists nothing is gathered, and the script gets an array of length 0 instead of
    // null, just as when no object carries the tag.
    if (ActiveGameObjectLists* lists = GetActiveGameObjectLists())
        for (const GameObjectListNode* node = lists->tagged.First(); node != lists->tagged.End(); node = node->next)
            if (node->gameObject->GetTag() == tag)
                found.push_back(node->gameObject);
    // The elements are object references, hence the pointer-sized element.
    MonoArray* array = NewManagedArray(gameObjectClass, sizeof(void*), found.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < found.size(); ++i)
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), GetOrCreateManagedObject(found[i]));
    return array;
}

MonoObject* GameObject_Find(MonoString* path)
{
    // Kept outside the block so that the converted path is released before the wrapper is fetched
    // or made.
    Transform* found = nullptr;
    {
        const String text = ConvertManagedStringArgument(path);
        found = FindTransformByAbsolutePath(text.c_str());
    }
    return found != nullptr ? GetOrCreateManagedObject(found->GetGameObjectPtr()) : nullptr;
}

// ---- Components

MonoObject* GameObject_GetComponent(MonoObject* self, MonoReflectionType* type)
{
    // First match only, without recursion. Inactive objects are included, so the game object's own
    // inactive state does not rule out a result.
    return RunQuery(ThisGameObject(self), type, true, false, true, kComponentQueryChildren, true, nullptr);
}

MonoObject* GameObject_GetComponentInChildren(MonoObject* self, MonoReflectionType* type, bool includeInactive)
{
    return RunQuery(ThisGameObject(self), type, true, true, includeInactive, kComponentQueryChildren, true, nullptr);
}

MonoObject* GameObject_GetComponentInParent(MonoObject* self, MonoReflectionType* type)
{
    // Recursive towards the parents with includeInactive fixed to false; this call gives scripts
    // no way to change that, unlike GetComponentInChildren.
    return RunQuery(ThisGameObject(self), type, true, true, false, kComponentQueryParents, true, nullptr);
}

MonoObject* GameObject_GetComponentsInternal(MonoObject* self, MonoReflectionType* type, bool typedArray, bool recursive,
                                             bool includeInactive, bool reverse, MonoObject* resultList)
{
    // The one lookup here that asks for all matches. The script's reverse flag picks the
    // direction: true searches the parents, false the children.
    return RunQuery(ThisGameObject(self), type, false, recursive, includeInactive,
                    reverse ? kComponentQueryParents : kComponentQueryChildren, typedArray, resultList);
}

void GameObject_GetComponentFastPath(MonoObject* self, MonoReflectionType* type, void* addressPastSlot)
{
    // A null or dead object is passed on as null instead of throwing, so this call must not be
    // switched to ThisGameObject without changing what scripts see.
    StoreComponentFastPath(NativeOfManaged<GameObject>(self), type, addressPastSlot);
}

MonoObject* GameObject_GetComponentByName(MonoObject* self, MonoString* typeName)
{
    // The managed string is handed over unconverted, so there is no native copy to release here.
    return GetComponentByNameFromScript(ThisGameObject(self), typeName);
}

MonoObject* GameObject_Internal_AddComponentWithType(MonoObject* self, MonoReflectionType* type)
{
    return AddComponentFromScriptByType(ThisGameObject(self), type);
}

MonoObject* GameObject_AddComponentInternal(MonoObject* self, MonoString* className)
{
    // Looked up before the name is converted: if this throws, there is no string yet whose
    // destructor would be skipped.
    GameObject& gameObject = ThisGameObject(self);
    const String name = ConvertManagedStringArgument(className);
    return AddComponentFromScriptByName(gameObject, name.c_str());
}

// One body for the three message sends. The target is a template argument, not a parameter, so
// each instance has its own address for the table and keeps exactly the arguments the script
// passes.
template<bool (*Send)(GameObject&, MonoString*, MonoObject*, int32_t)>
void GameObject_Send(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t options)
{
    // The bool that Send returns is dropped: the managed call returns nothing.
    Send(ThisGameObject(self), methodName, value, options);
}

// clang-format off
#define MORIX_GAME_OBJECT_CALLS(CALL) \
    CALL("GameObject", Internal_CreateGameObject, GameObject_Internal_CreateGameObject) \
    CALL("GameObject", CreatePrimitive, GameObject_CreatePrimitive) \
    CALL("GameObject", get_transform, GameObject_get_transform) \
    CALL("GameObject", INTERNAL_get_scene, GameObject_INTERNAL_get_scene) \
    CALL("GameObject", get_layer, GameObject_get_layer) \
    CALL("GameObject", set_layer, GameObject_set_layer) \
    CALL("GameObject", get_activeSelf, GameObject_get_activeSelf) \
    CALL("GameObject", get_activeInHierarchy, GameObject_get_activeInHierarchy) \
    CALL("GameObject", get_active, GameObject_get_activeInHierarchy) \
    CALL("GameObject", SetActive, GameObject_SetActive) \
    CALL("GameObject", set_active, GameObject_SetActive) \
    CALL("GameObject", SetActiveRecursively, GameObject_SetActiveRecursively) \
    CALL("GameObject", get_isStatic, GameObject_get_isStatic) \
    CALL("GameObject", get_isStaticBatchable, GameObject_get_isStaticBatchable) \
    CALL("GameObject", set_isStatic, GameObject_set_isStatic) \
    CALL("GameObject", get_tag, GameObject_get_tag) \
    CALL("GameObject", set_tag, GameObject_set_tag) \
    CALL("GameObject", CompareTag, GameObject_CompareTag) \
    CALL("GameObject", FindGameObjectWithTag, GameObject_FindGameObjectWithTag) \
    CALL("GameObject", FindGameObjectsWithTag, GameObject_FindGameObjectsWithTag) \
    CALL("GameObject", Find, GameObject_Find) \
    CALL("GameObject", GetComponent, GameObject_GetComponent) \
    CALL("GameObject", GetComponentInChildren, GameObject_GetComponentInChildren) \
    CALL("GameObject", GetComponentInParent, GameObject_GetComponentInParent) \
    CALL("GameObject", GetComponentsInternal, GameObject_GetComponentsInternal) \
    CALL("GameObject", GetComponentFastPath, GameObject_GetComponentFastPath) \
    CALL("GameObject", GetComponentByName, GameObject_GetComponentByName) \
    CALL("GameObject", Internal_AddComponentWithType, GameObject_Internal_AddComponentWithType) \
    CALL("GameObject", AddComponentInternal, GameObject_AddComponentInternal) \
    CALL("GameObject", SendMessage, GameObject_Send<&SendMessageFromScript>) \
    CALL("GameObject", SendMessageUpwards, GameObject_Send<&SendMessageUpwardsFromScript>) \
    CALL("GameObject", BroadcastMessage, GameObject_Send<&BroadcastMessageFromScript>)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGameObject, MORIX_GAME_OBJECT_CALLS)
} // namespace

// Names and functions are both generated from MORIX_GAME_OBJECT_CALLS, so adding a call takes one
// new CALL line there and no change here.
void RegisterGameObjectBindings() { RegisterInternalCallTable(kGameObjectNames, kGameObjectFunctions); }
} // namespace morix
