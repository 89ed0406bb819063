#pragma once
// Components found by managed type: on one game object, in its children or its parents, the
// first or all, with or without inactive objects, into a new array or into a script's list.
// The searched type is of one of three kinds: an engine class (its class carries its native
// type record as class user data), an interface, or any other class (a script class).
//
//   native        the component's type index lies in the record's derived range
//   script class  a MonoBehaviour whose script class is the class or derives from it
//   interface     the component's managed class (the script class of a behaviour, else the
//                 class kept for its native type) is, derives from or implements it
//
// Walks: descendants depth first, each object before its children, entering a child only when
// inactive objects are included or the child's own active flag is set (the start object is
// always searched); ancestors from the object to the root, searching a level only when
// inactive objects are included or it is active in the hierarchy. Both keep explicit stacks,
// so a hierarchy's depth costs no native stack.
//
// Found components are collected as native pointers and turned into managed objects once, at
// the end; a component without a managed object (a behaviour without script instance) gives a
// null element. A result list's item array is reused when it is long enough (the items past
// the found ones are left as they were), else replaced by one of exactly the found length.
//
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct TypeRecord;

enum ComponentQueryDirection : int32_t
{
    kComponentQueryChildren = 0,
    kComponentQueryParents = 1,
};

struct ComponentQuery
{
    GameObject* gameObject = nullptr;
    MonoReflectionType* type = nullptr;
    MonoObject* resultList = nullptr; // the many-results form only
    bool recursive = false;           // also children (direction 0) or parents (direction 1)
    bool firstOnly = false;           // one component or null
    bool includeInactive = false;
    int32_t direction = kComponentQueryChildren; // any other value finds nothing
    bool elementTypeIsSearchType = false;        // a new array's element class: the searched class, else Component

    // A null type throws ArgumentException "Type cannot be null.". First only: the component's
    // managed object or null. All: the filled list's answer is null; without a list, a new
    // array (empty when nothing was found).
    MonoObject* Run() const;
};

// The managed object of the first component of an engine class's type, found without a query
// or any temporary array; other types run the query of GetComponent.
MonoObject* FindComponentFastPath(GameObject& gameObject, MonoReflectionType* type);
// GetComponentFastPath of GameObject and Component: the managed side passes the address one
// pointer past a local of its own, and the answer of FindComponentFastPath goes into the
// pointer-sized slot just before it (a stack slot: no write barrier). Without a game object
// the slot gets null and NullReferenceException without a message is thrown.
void StoreComponentFastPath(GameObject* gameObject, MonoReflectionType* type, void* addressPastSlot);

// The searches, by kind and shape. The first-result forms answer the component or null; the
// collecting forms append to the output (room for 10 reserved at the first append).
Component* FindComponentInChildrenByNativeType(GameObject& gameObject, bool includeInactive, const TypeRecord* type);
Component* FindComponentInChildrenByScriptClass(GameObject& gameObject, bool includeInactive, MonoClass* klass);
Component* FindComponentInChildrenByManagedType(GameObject& gameObject, bool includeInactive, MonoClass* klass);
Component* FindComponentInParentsByNativeType(GameObject& gameObject, bool includeInactive, const TypeRecord* type);
Component* FindComponentInParentsByScriptClass(GameObject& gameObject, bool includeInactive, MonoClass* klass);
Component* FindComponentInParentsByManagedType(GameObject& gameObject, bool includeInactive, MonoClass* klass);
void CollectComponentsByNativeType(GameObject& gameObject, bool includeInactive, const TypeRecord* type, dynamic_array<Component*>& output);
void CollectComponentsByScriptClass(GameObject& gameObject, bool includeInactive, MonoClass* klass, dynamic_array<Component*>& output);
void CollectComponentsByManagedType(GameObject& gameObject, bool includeInactive, MonoClass* klass, dynamic_array<Component*>& output);
void CollectComponentsInParentsByNativeType(GameObject& gameObject, bool includeInactive, const TypeRecord* type,
                                            dynamic_array<Component*>& output);
void CollectComponentsInParentsByScriptClass(GameObject& gameObject, bool includeInactive, MonoClass* klass,
                                             dynamic_array<Component*>& output);
void CollectComponentsInParentsByManagedType(GameObject& gameObject, bool includeInactive, MonoClass* klass,
                                             dynamic_array<Component*>& output);
void CollectComponentsInChildrenByNativeType(GameObject& gameObject, bool includeInactive, const TypeRecord* type,
                                             dynamic_array<Component*>& output);
void CollectComponentsInChildrenByScriptClass(GameObject& gameObject, bool includeInactive, MonoClass* klass,
                                              dynamic_array<Component*>& output);
void CollectComponentsInChildrenByManagedType(GameObject& gameObject, bool includeInactive, MonoClass* klass,
                                              dynamic_array<Component*>& output);
} // namespace morix
