#include "Runtime/Mono/Services/ComponentQuery.h"

#include <type_traits>

#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"

namespace morix
{
namespace
{
constexpr size_t kFirstReserve = 10;

// The last class relation this thread asked the runtime about. Classes stay loaded, at one
// address, for as long as the runtime runs, so an answer holds until the class user data
// changes (its generation guards the classification below as well).
struct SubclassAnswer
{
    MonoClass* klass = nullptr;
    MonoClass* base = nullptr;
    uint32_t generation = 0;
    bool withInterfaces = false;
    bool answer = false;
};
thread_local SubclassAnswer t_LastSubclassAnswer;

bool IsSubclassRemembered(MonoClass* klass, MonoClass* base, bool withInterfaces)
{
    SubclassAnswer& last = t_LastSubclassAnswer;
    const uint32_t generation = GetManagedClassUserDataGeneration();
    if (last.klass == klass && last.base == base && last.withInterfaces == withInterfaces && last.generation == generation)
        return last.answer;
    const bool answer = withInterfaces ? IsManagedSubclassOf(klass, base) : IsManagedSubclassOfNoInterfaces(klass, base);
    last = SubclassAnswer{klass, base, generation, withInterfaces, answer};
    return answer;
}

bool InRange(int32_t typeIndex, const TypeRecord* record)
{
    return static_cast<uint32_t>(typeIndex) - record->typeIndex < record->descendantCount;
}

// A behaviour's script class (as GetScriptClass answers it), read in place: the matchers ask
// it of every behaviour they pass.
MonoClass* ScriptClassOf(const ComponentPair& pair)
{
    const MonoScriptCache* cache = static_cast<const MonoBehaviour*>(pair.GetComponentPtr())->GetScriptCache();
    return cache != nullptr ? cache->klass : nullptr;
}

struct NativeMatch
{
    const TypeRecord* record;
    bool operator()(const ComponentPair& pair) { return record != nullptr && InRange(pair.GetTypeIndex(), record); }
};

struct ScriptClassMatch
{
    // The last script class asked about and its answer, the searched class itself to begin
    // with: the components of one object and of a hierarchy are mostly a few classes
    // repeated, and each other answer would be a call into the runtime. The walks pass the
    // matcher by reference and the loop over one object's components works on a copy, so
    // that this state stays in registers there.
    explicit ScriptClassMatch(MonoClass* searched) : klass(searched), lastAsked(searched), lastAnswer(searched != nullptr) {}

    MonoClass* klass;
    MonoClass* lastAsked;
    bool lastAnswer;

    bool operator()(const ComponentPair& pair)
    {
        if (!InRange(pair.GetTypeIndex(), MonoBehaviour::GetStaticTypeRecord()))
            return false;
        MonoClass* scriptClass = ScriptClassOf(pair);
        if (scriptClass == lastAsked)
            return lastAnswer;
        if (scriptClass == nullptr || klass == nullptr)
            return false;
        lastAsked = scriptClass;
        lastAnswer = scriptClass == klass || IsSubclassRemembered(scriptClass, klass, false);
        return lastAnswer;
    }
};

struct InterfaceMatch
{
    MonoClass* klass;
    // As for script classes: the last class asked about and its answer.
    MonoClass* lastAsked = nullptr;
    bool lastAnswer = false;

    bool operator()(const ComponentPair& pair)
    {
        if (klass == nullptr)
            return false;
        MonoClass* managedClass = InRange(pair.GetTypeIndex(), MonoBehaviour::GetStaticTypeRecord())
                                      ? ScriptClassOf(pair)
                                      : GetManagedClassForTypeIndex(static_cast<uint32_t>(pair.GetTypeIndex()));
        if (managedClass == nullptr)
            return false;
        if (managedClass == klass)
            return true;
        if (managedClass != lastAsked)
        {
            lastAsked = managedClass;
            lastAnswer = IsSubclassRemembered(managedClass, klass, true);
        }
        return lastAnswer;
    }
};

void Append(dynamic_array<Component*>& output, Component* component)
{
    if (output.empty() && output.capacity() == 0)
        output.reserve(kFirstReserve);
    output.push_back(component);
}

// The own components in list order: the first match, or every match appended. The first
// match is inlined into its callers: GetComponent is mostly this loop and nothing else.
template<class Match>
[[gnu::always_inline]] inline Component* FindOwn(const GameObject& gameObject, Match&& match)
{
    std::remove_cvref_t<Match> local = match;
    Component* found = nullptr;
    const int count = gameObject.GetComponentCount();
    for (int index = 0; index < count; ++index)
    {
        const ComponentPair& pair = gameObject.GetComponentPairAtIndex(index);
        if (pair.GetComponentPtr() != nullptr && local(pair))
        {
            found = pair.GetComponentPtr();
            break;
        }
    }
    match = local;
    return found;
}

template<class Match>
void CollectOwn(const GameObject& gameObject, Match&& match, dynamic_array<Component*>& output)
{
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        const ComponentPair& pair = gameObject.GetComponentPairAtIndex(index);
        if (pair.GetComponentPtr() != nullptr && match(pair))
            Append(output, pair.GetComponentPtr());
    }
}

GameObject* ParentOf(const GameObject& gameObject)
{
    const Transform* transform = gameObject.QueryTransform();
    const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}

// Depth first, each object before its children in child order; visit answers true to stop.
template<class Visit>
void WalkDescendants(GameObject& start, bool includeInactive, Visit visit)
{
    dynamic_array<GameObject*> pending(kMemTempAlloc);
    pending.push_back(&start);
    while (!pending.empty())
    {
        GameObject* current = pending.back();
        pending.pop_back();
        if (visit(*current))
            return;
        const Transform* transform = current->QueryTransform();
        if (transform == nullptr)
            continue;
        for (uint32_t i = transform->GetChildCount(); i > 0; --i)
        {
            const Transform* child = transform->GetChild(i - 1);
            GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
            if (childObject != nullptr && (includeInactive || childObject->IsActive()))
                pending.push_back(childObject);
        }
    }
}

// From the object to the root; visit answers true to stop.
template<class Visit>
void WalkAncestors(GameObject& start, bool includeInactive, Visit visit)
{
    for (GameObject* level = &start; level != nullptr; level = ParentOf(*level))
        if ((includeInactive || level->IsActiveInHierarchy()) && visit(*level))
            return;
}

template<class Match>
Component* FindInChildren(GameObject& gameObject, bool includeInactive, Match match)
{
    Component* found = nullptr;
    WalkDescendants(gameObject, includeInactive, [&](GameObject& current) { return (found = FindOwn(current, match)) != nullptr; });
    return found;
}

template<class Match>
Component* FindInParents(GameObject& gameObject, bool includeInactive, Match match)
{
    Component* found = nullptr;
    WalkAncestors(gameObject, includeInactive, [&](GameObject& current) { return (found = FindOwn(current, match)) != nullptr; });
    return found;
}

template<class Match>
void CollectInChildren(GameObject& gameObject, bool includeInactive, Match match, dynamic_array<Component*>& output)
{
    WalkDescendants(gameObject, includeInactive, [&](GameObject& current) {
        CollectOwn(current, match, output);
        return false;
    });
}

template<class Match>
void CollectInParents(GameObject& gameObject, bool includeInactive, Match match, dynamic_array<Component*>& output)
{
    WalkAncestors(gameObject, includeInactive, [&](GameObject& current) {
        CollectOwn(current, match, output);
        return false;
    });
}

// One query's search, for the kind's matcher.
template<class Match>
Component* FindFirst(const ComponentQuery& query, Match match)
{
    GameObject& gameObject = *query.gameObject;
    if (query.direction != kComponentQueryChildren && query.direction != kComponentQueryParents)
        return nullptr;
    if (!query.recursive)
        return FindOwn(gameObject, match);
    return query.direction == kComponentQueryChildren ? FindInChildren(gameObject, query.includeInactive, match)
                                                      : FindInParents(gameObject, query.includeInactive, match);
}

template<class Match>
void CollectAll(const ComponentQuery& query, Match match, dynamic_array<Component*>& output)
{
    GameObject& gameObject = *query.gameObject;
    if (query.direction != kComponentQueryChildren && query.direction != kComponentQueryParents)
        return;
    if (!query.recursive)
        CollectOwn(gameObject, match, output);
    else if (query.direction == kComponentQueryChildren)
        CollectInChildren(gameObject, query.includeInactive, match, output);
    else
        CollectInParents(gameObject, query.includeInactive, match, output);
}

enum class TypeKind
{
    Native,
    ScriptClass,
    Interface,
};

struct SearchedType
{
    TypeKind kind = TypeKind::ScriptClass;
    MonoClass* klass = nullptr;
    const TypeRecord* record = nullptr;
};

// The last type this thread classified, while the class user data stays as it was. Keyed
// by the runtime type the System.Type stands for, which stays with its class: a query for
// the type asked last makes no call into the runtime to find the class.
struct ClassifiedClass
{
    MonoType* runtimeType = nullptr;
    SearchedType searched;
    uint32_t generation = 0;
};
thread_local ClassifiedClass t_LastClassified;

SearchedType Classify(MonoReflectionType* type)
{
    ClassifiedClass& last = t_LastClassified;
    MonoType* runtimeType = GetRuntimeTypeOfSystemType(type);
    const uint32_t generation = GetManagedClassUserDataGeneration();
    if (runtimeType != nullptr && last.runtimeType == runtimeType && last.generation == generation)
        return last.searched;
    SearchedType searched;
    searched.klass = GetClassFromSystemType(type);
    if (searched.klass == nullptr)
        return searched;
    searched.record = static_cast<const TypeRecord*>(GetManagedClassUserData(searched.klass));
    if (searched.record != nullptr)
        searched.kind = TypeKind::Native;
    else if (IsManagedInterface(searched.klass))
        searched.kind = TypeKind::Interface;
    last = ClassifiedClass{runtimeType, searched, generation};
    return searched;
}

MonoObject* FillList(MonoObject* list, const dynamic_array<Component*>& found)
{
    ManagedListLayout layout;
    if (!GetManagedListLayout(list, layout))
        return nullptr;
    const int32_t count = static_cast<int32_t>(found.size());
    MonoArray* items = EnsureManagedListItems(list, layout, count);
    if (items == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        // A list asked again mostly gets the same components back: a slot that holds the
        // object already stays as it is, and with nothing changed the runtime has nothing to
        // record, so only changed slots pay for the write barrier's call into the runtime.
        MonoObject* element = GetOrCreateManagedObject(found[static_cast<size_t>(i)]);
        if (ManagedArrayObjectElement(items, i) != element)
            SetManagedArrayObjectElement(items, i, element);
    }
    SetManagedListCount(list, layout, count);
    return nullptr;
}

MonoObject* NewResultArray(MonoClass* elementClass, const dynamic_array<Component*>& found)
{
    if (elementClass == nullptr)
        return nullptr;
    MonoArray* array = NewManagedArray(elementClass, sizeof(void*), found.size());
    for (size_t i = 0; array != nullptr && i < found.size(); ++i)
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), GetOrCreateManagedObject(found[i]));
    return reinterpret_cast<MonoObject*>(array);
}

// The many-results form, kept out of the first-only path so that the common GetComponent
// call carries none of its state.
[[gnu::noinline]] MonoObject* RunCollecting(const ComponentQuery& query, const SearchedType& searched)
{
    dynamic_array<Component*> found(kMemTempAlloc);
    switch (searched.kind)
    {
        case TypeKind::Native: CollectAll(query, NativeMatch{searched.record}, found); break;
        case TypeKind::ScriptClass: CollectAll(query, ScriptClassMatch(searched.klass), found); break;
        case TypeKind::Interface: CollectAll(query, InterfaceMatch{searched.klass}, found); break;
    }
    if (query.resultList != nullptr)
        return FillList(query.resultList, found);
    MonoClass* elementClass = query.elementTypeIsSearchType ? searched.klass : GetEngineClass(kEngineClassComponent);
    return NewResultArray(elementClass, found);
}
} // namespace

MonoObject* ComponentQuery::Run() const
{
    if (type == nullptr)
    {
        ThrowArgumentException("Type cannot be null.");
        return nullptr;
    }
    if (gameObject == nullptr)
        return nullptr;
    const SearchedType searched = Classify(type);
    if (!firstOnly)
        return RunCollecting(*this, searched);
    Component* found = nullptr;
    switch (searched.kind)
    {
        case TypeKind::Native: found = FindFirst(*this, NativeMatch{searched.record}); break;
        case TypeKind::ScriptClass: found = FindFirst(*this, ScriptClassMatch(searched.klass)); break;
        case TypeKind::Interface: found = FindFirst(*this, InterfaceMatch{searched.klass}); break;
    }
    return GetOrCreateManagedObject(found);
}

MonoObject* FindComponentFastPath(GameObject& gameObject, MonoReflectionType* type)
{
    MonoClass* klass = type != nullptr ? GetClassFromSystemType(type) : nullptr;
    const TypeRecord* record = klass != nullptr ? static_cast<const TypeRecord*>(GetManagedClassUserData(klass)) : nullptr;
    if (record == nullptr)
    {
        ComponentQuery query;
        query.gameObject = &gameObject;
        query.type = type;
        query.firstOnly = true;
        query.includeInactive = true;
        query.elementTypeIsSearchType = true;
        return query.Run();
    }
    Component* component = gameObject.FindComponentOfType(record);
    if (component == nullptr)
        return nullptr;
    if (void* bound = ManagedObjectHandle::GetScriptObject(component->GetScriptObjectHandle()))
        return static_cast<MonoObject*>(bound);
    return GetOrCreateManagedObject(component);
}

void StoreComponentFastPath(GameObject* gameObject, MonoReflectionType* type, void* addressPastSlot)
{
    MonoObject** slot = static_cast<MonoObject**>(addressPastSlot) - 1;
    if (gameObject == nullptr)
    {
        *slot = nullptr;
        ThrowNullReferenceNoMessage();
    }
    *slot = FindComponentFastPath(*gameObject, type);
}

// clang-format off
Component* FindComponentInChildrenByNativeType(GameObject& g, bool i, const TypeRecord* t) { return FindInChildren(g, i, NativeMatch{t}); }
Component* FindComponentInChildrenByScriptClass(GameObject& g, bool i, MonoClass* c) { return FindInChildren(g, i, ScriptClassMatch(c)); }
Component* FindComponentInChildrenByManagedType(GameObject& g, bool i, MonoClass* c) { return FindInChildren(g, i, InterfaceMatch{c}); }
Component* FindComponentInParentsByNativeType(GameObject& g, bool i, const TypeRecord* t) { return FindInParents(g, i, NativeMatch{t}); }
Component* FindComponentInParentsByScriptClass(GameObject& g, bool i, MonoClass* c) { return FindInParents(g, i, ScriptClassMatch(c)); }
Component* FindComponentInParentsByManagedType(GameObject& g, bool i, MonoClass* c) { return FindInParents(g, i, InterfaceMatch{c}); }
void CollectComponentsByNativeType(GameObject& g, bool, const TypeRecord* t, dynamic_array<Component*>& o) { CollectOwn(g, NativeMatch{t}, o); }
void CollectComponentsByScriptClass(GameObject& g, bool, MonoClass* c, dynamic_array<Component*>& o) { CollectOwn(g, ScriptClassMatch(c), o); }
void CollectComponentsByManagedType(GameObject& g, bool, MonoClass* c, dynamic_array<Component*>& o) { CollectOwn(g, InterfaceMatch{c}, o); }
void CollectComponentsInParentsByNativeType(GameObject& g, bool i, const TypeRecord* t, dynamic_array<Component*>& o) { CollectInParents(g, i, NativeMatch{t}, o); }
void CollectComponentsInParentsByScriptClass(GameObject& g, bool i, MonoClass* c, dynamic_array<Component*>& o) { CollectInParents(g, i, ScriptClassMatch(c), o); }
void CollectComponentsInParentsByManagedType(GameObject& g, bool i, MonoClass* c, dynamic_array<Component*>& o) { CollectInParents(g, i, InterfaceMatch{c}, o); }
void CollectComponentsInChildrenByNativeType(GameObject& g, bool i, const TypeRecord* t, dynamic_array<Component*>& o) { CollectInChildren(g, i, NativeMatch{t}, o); }
void CollectComponentsInChildrenByScriptClass(GameObject& g, bool i, MonoClass* c, dynamic_array<Component*>& o) { CollectInChildren(g, i, ScriptClassMatch(c), o); }
void CollectComponentsInChildrenByManagedType(GameObject& g, bool i, MonoClass* c, dynamic_array<Component*>& o) { CollectInChildren(g, i, InterfaceMatch{c}, o); }
// clang-format on
} // namespace morix
