/*
 * Translates between managed classes and native type records in both directions, and uses the
 * result to list and find managed objects. Engine classes are resolved through the scripting
 * manager or by climbing the ancestry by name, while the core value types are matched by class
 * pointer against the corlib table. Listing goes from managed class to native type to native
 * objects to wrappers, and then checks the class of the wrapper again, because many script classes
 * share one native type. Finding a component by name tries native types first and script classes
 * second.
 */
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"

namespace morix
{
namespace
{
TypeRecord MakeDoublePseudoType()
{
    TypeRecord record;
    record.className = "double";
    record.size = 0;
    return record;
}

// Below this many objects the wrappers are gathered on the stack.
constexpr size_t kStackScratchBytes = 2000;
// With 8-byte pointers this is (2000 - 8) / 8 = 249, so 249 objects still fit on the stack and 250
// take a heap block.
constexpr size_t kStackScratchCount = (kStackScratchBytes - 8) / sizeof(MonoObject*);

// A base class that the engine class table could not supply counts as no match, so with both
// absent no class is seen as a script type.
bool IsMappedScriptType(MonoClass* klass)
{
    MonoClass* behaviour = GetEngineClass(kEngineClassMonoBehaviour);
    MonoClass* scriptableObject = GetEngineClass(kEngineClassScriptableObject);
    return (behaviour != nullptr && IsManagedSubclassOf(klass, behaviour)) ||
           (scriptableObject != nullptr && IsManagedSubclassOf(klass, scriptableObject));
}

bool IsActiveComponent(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// The scriptable-object kind of a script component: its class derives from ScriptableObject
// (the kind its script cache is given for such a class).
bool IsScriptableObjectBehaviour(const Component& behaviour)
{
    MonoClass* scriptableObject = GetEngineClass(kEngineClassScriptableObject);
    MonoClass* klass = AsManagedClass(GetBehaviourScriptClass(behaviour));
    return scriptableObject != nullptr && klass != nullptr && IsManagedSubclassOf(klass, scriptableObject);
}

// The tests run from the broadest to the narrowest. Hidden objects are settled first, then the two
// modes that ignore scenes accept the rest, and only kFindSceneObjects goes on to persistence and
// activity. An object that is neither a GameObject nor a Component has no active state, so it is
// included once it is known not to be persistent.
bool IsIncluded(Object& object, FindObjectsMode mode)
{
    // The hide-flag bit of value 4 keeps an object out of every listing but the full one.
    if ((object.GetHideFlags() & kHideFlagDontUnloadWithScene) != 0)
        return mode == kFindAllObjects;
    if (mode != kFindSceneObjects)
        return true;
    if (object.IsPersistent())
        return false;
    if (object.IsDerivedFrom(GameObject::GetStaticTypeRecord()))
        return static_cast<GameObject&>(object).IsActiveInHierarchy();
    if (!object.IsDerivedFrom(Component::GetStaticTypeRecord()))
        return true;
    const Component& component = static_cast<const Component&>(object);
    const TypeRecord* scriptComponent = GetScriptComponentType();
    // This must come before the activity test, since IsActiveComponent answers false for a
    // component without a game object and would drop such a scriptable object.
    if (scriptComponent != nullptr && object.IsDerivedFrom(scriptComponent) && IsScriptableObjectBehaviour(component))
        return true;
    return IsActiveComponent(component);
}

// Gives "Game.Player" for Player in namespace Game, and plain "Player" without a leading dot when
// the namespace is empty.
String FullClassName(MonoClass* klass)
{
    String name(GetManagedClassNamespace(klass));
    if (!name.empty())
        name.push_back('.');
    name.AppendCString(GetManagedClassName(klass));
    return name;
}

// The managed object a script component already has: its strong reference or its handle's
// target.
MonoObject* ExistingManagedObject(const Object& object)
{
    return static_cast<MonoObject*>(ManagedObjectHandle::GetScriptObject(object.GetScriptObjectHandle()));
}
} // namespace

// Both directions of the mapping recognise this record by its address, so a copy of it would not
// be taken for double.
const TypeRecord DoublePseudoType = MakeDoublePseudoType();

const char* const kModuleNamespaces[kModuleNamespaceCount] = {
    "MorixEngine",           "MorixEngine.Audio",    "MorixEngine.Playables", "MorixEngine.Playables.Audio",
    "MorixEngine.V2U",       "MorixEngine.AI",       "MorixEngine.Profiling", "MorixEngine.XR",
    "MorixEngine.Rendering", "MorixEngine.Tilemaps", "MorixEngine.Video",
    // The scriptable pipeline's classes, RenderPassAttachment among them.
    "MorixEngine.Experimental.Rendering",
};

MonoClass* GetManagedClassForTypeIndex(uint32_t typeIndex)
{
    const MonoManager* manager = GetMonoManagerInstance();
    return manager != nullptr ? manager->GetManagedClassForTypeIndex(typeIndex) : nullptr;
}

// Climbs from the class towards its bases until a native type of the same name fits. A script
// class Player without a native namesake is passed over, and its base is tried next.
const TypeRecord* FindNativeTypeForManagedClass(MonoClass* klass)
{
    MonoClass* engineObject = GetEngineClass(kEngineClassObject);
    const TypeRecord* scriptComponent = GetScriptComponentType();
    for (MonoClass* current = klass; current != nullptr; current = GetManagedClassParent(current))
    {
        // Once a class is outside the engine's Object its bases are too, so the walk can end here.
        // It also ends at once when the engine class table has no Object.
        if (engineObject == nullptr || !IsManagedSubclassOf(current, engineObject))
            return nullptr;
        const char* name = GetManagedClassName(current);
        // The namespace is compared as well, so a class called ScriptableObject in another
        // namespace keeps its own name for the lookup.
        if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(GetManagedClassNamespace(current), "MorixEngine") == 0)
            name = "MonoBehaviour";
        const TypeRecord* type = FindTypeByName(name);
        if (type == nullptr)
            continue;
        const bool nativeScript = scriptComponent != nullptr && type->IsDerivedFrom(scriptComponent);
        // A shared name is not enough. If a script class is called Camera and the native Camera is
        // no script type, the left side is false and the right side true, so the walk continues to
        // the base class.
        if (nativeScript == IsMappedScriptType(current))
            return type;
    }
    return nullptr;
}

// Unlike FindNativeTypeForManagedClass, this does not climb by name. Engine object classes are
// answered by the manager's own mapping, and the four value types must be exactly the corlib
// class. Any other class gives null.
const TypeRecord* GetNativeTypeForManagedClass(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoClass* engineObject = GetEngineClass(kEngineClassObject);
    if (engineObject != nullptr && IsManagedSubclassOfNoInterfaces(klass, engineObject))
    {
        const MonoManager* manager = GetMonoManagerInstance();
        return manager != nullptr ? manager->FindNativeTypeForClass(klass) : nullptr;
    }
    const CorlibClassTable* corlib = GetCorlibClassTable();
    if (corlib == nullptr)
        return nullptr;
    if (klass == corlib->int32Class)
        return &pseudo_types::kInt;
    if (klass == corlib->booleanClass)
        return &pseudo_types::kBool;
    if (klass == corlib->singleClass)
        return &pseudo_types::kFloat;
    if (klass == corlib->doubleClass)
        return &DoublePseudoType;
    return nullptr;
}

const TypeRecord* GetNativeTypeForSystemType(MonoReflectionType* systemType)
{
    return systemType != nullptr ? GetNativeTypeForManagedClass(GetClassFromSystemType(systemType)) : nullptr;
}

MonoClass* GetManagedClassForNativeType(const TypeRecord* type)
{
    if (type == nullptr)
        return nullptr;
    // The index is checked before it is used for the manager's table. The pseudo types do not
    // derive from Object and fall through to the address comparisons below, and so does an Object
    // type without an index, which matches none of them and gives null.
    if (type->typeIndex != kTypeIndexUnassigned && type->IsDerivedFrom(Object::GetStaticTypeRecord()))
        return GetManagedClassForTypeIndex(type->typeIndex);
    const CorlibClassTable* corlib = GetCorlibClassTable();
    if (corlib == nullptr)
        return nullptr;
    if (type == &pseudo_types::kInt)
        return corlib->int32Class;
    if (type == &pseudo_types::kBool)
        return corlib->booleanClass;
    if (type == &pseudo_types::kFloat)
        return corlib->singleClass;
    if (type == &DoublePseudoType)
        return corlib->doubleClass;
    return nullptr;
}

MonoReflectionType* GetSystemTypeForNativeType(const TypeRecord* type)
{
    MonoClass* klass = GetManagedClassForNativeType(type);
    return klass != nullptr ? GetSystemTypeOfClass(klass) : nullptr;
}

MonoClass* FindModuleClass(const char* className, const char* moduleName)
{
    if (className == nullptr || moduleName == nullptr)
        return nullptr;
    // A module "Audio" gives "MorixEngine.AudioModule.dll". The order of kModuleNamespaces decides
    // which class wins when two namespaces hold the same name.
    const String assembly = FormatString("MorixEngine.%sModule.dll", moduleName);
    for (const char* nameSpace : kModuleNamespaces)
        if (MonoClass* klass = FindManagedClassInAssembly(assembly.c_str(), nameSpace, className))
            return klass;
    return nullptr;
}

MonoClass* FindModuleClassForType(const TypeRecord* type, MonoClass* requiredBase)
{
    for (const TypeRecord* current = type; current != nullptr; current = current->base)
    {
        MonoClass* klass = FindModuleClass(current->className, current->module);
        // A class that exists but lacks the required base does not end the search, and the base
        // type is tried next. A null requiredBase accepts no candidate, so the result is then
        // null.
        if (klass != nullptr && requiredBase != nullptr && IsManagedSubclassOf(klass, requiredBase))
            return klass;
        // Tested after the lookup, so Object itself still gets its turn before the walk stops.
        if (current == Object::GetStaticTypeRecord())
            return nullptr;
    }
    return nullptr;
}

// Works in two stages, because a managed array needs its final length when it is created: the
// wrappers that pass are first gathered in a scratch buffer, then copied into an array of exactly
// that many elements.
MonoArray* FindAllObjectsOfType(MonoReflectionType* systemType, FindObjectsMode mode)
{
    MonoClass* klass = GetClassFromSystemType(systemType);
    if (klass == nullptr)
    {
        MORIX_LOG_ERROR("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const TypeRecord* type = FindNativeTypeForManagedClass(klass);
    if (type == nullptr)
    {
        String message("FindAllObjectsOfType: The type has to be derived from MorixEngine.Object. Type is ");
        message.AppendCString(GetManagedClassName(klass));
        message.AppendCString(".");
        PostLogMessage(message.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return nullptr;
    }

    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindAllOfType(type, objects, true);
    MonoObject* stackScratch[kStackScratchCount];
    MonoObject** scratch = stackScratch;
    // The buffer is sized for all candidates, before the filtering, so kept can never run past its
    // end.
    if (objects.size() > kStackScratchCount)
        scratch = static_cast<MonoObject**>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, objects.size() * sizeof(MonoObject*), 16));
    size_t kept = 0;
    // If the heap block could not be had, the loop is skipped and kept stays 0, which makes the
    // result an empty array.
    if (scratch != nullptr)
    {
        for (Object* object : objects)
        {
            if (!IsIncluded(*object, mode))
                continue;
            MonoObject* wrapper = GetOrCreateManagedObject(object);
            // The native type can be broader than the class asked for. A request for a script
            // class Player lists the native MonoBehaviours, and this test keeps only wrappers
            // whose class is Player or derives from it.
            if (wrapper != nullptr && IsManagedSubclassOf(GetClassOfManagedObject(wrapper), klass))
                scratch[kept++] = wrapper;
        }
    }
    MonoArray* result = NewManagedArray(klass, 8, kept);
    for (size_t i = 0; result != nullptr && i < kept; ++i)
        SetManagedArrayObjectElement(result, static_cast<int32_t>(i), scratch[i]);
    if (scratch != stackScratch)
        MORIX_FREE(kMemTempAlloc, scratch);
    return result;
}

MonoObject* FindManagedComponentByName(GameObject& gameObject, const String& typeName)
{
    const TypeRecord* type = FindTypeByName(typeName.c_str());
    // A native component type settles the query by itself: the script lookups below are not tried,
    // even when the game object has no such component.
    if (type != nullptr && type->IsDerivedFrom(Component::GetStaticTypeRecord()))
        return GetOrCreateManagedObject(gameObject.FindComponentOfType(type));

    MonoClass* scriptClass = nullptr;
    // The class comes from a script asset of that name if there is one. Otherwise the attached
    // components are asked for their script classes, and these are compared by full name, so
    // "Game.Player" matches there while "Player" alone does not match a class in namespace Game.
    if (Object* script = FindScriptByClassName(typeName.c_str()))
        scriptClass = AsManagedClass(GetScriptClassOfScript(*script));
    else
    {
        if (typeName.empty() || gameObject.GetComponentCount() == 0)
            return nullptr;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            const Component* component = gameObject.GetComponentPairAtIndex(i).component;
            MonoClass* klass = component != nullptr ? AsManagedClass(GetBehaviourScriptClass(*component)) : nullptr;
            if (klass != nullptr && FullClassName(klass) == typeName)
                scriptClass = klass;
        }
    }
    if (scriptClass == nullptr)
        return nullptr;

    const TypeRecord* scriptComponent = GetScriptComponentType();
    if (scriptComponent == nullptr)
        return nullptr;
    // Returns the first match in component order, and a class derived from scriptClass counts too.
    // Only managed objects that already exist are considered: a script component without one is
    // skipped and no wrapper is made for it.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Component* component = gameObject.GetComponentPairAtIndex(i).component;
        if (component == nullptr || !component->IsDerivedFrom(scriptComponent))
            continue;
        MonoObject* instance = ExistingManagedObject(*component);
        if (instance != nullptr && IsManagedSubclassOf(GetClassOfManagedObject(instance), scriptClass))
            return instance;
    }
    return nullptr;
}

MonoObject* ManagedObjectFromInstanceIDLoading(InstanceID instanceID)
{
    // Zero stands for no object and is answered before any dereference, which could otherwise
    // start a load.
    if (instanceID == 0)
        return nullptr;
    return GetOrCreateManagedObject(DereferenceInstanceID(instanceID));
}
} // namespace morix
