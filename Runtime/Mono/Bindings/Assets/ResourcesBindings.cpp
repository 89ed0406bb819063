// The internal calls of "MorixEngine.Resources": assets stored by path in the resource manager
// loaded at once or in the background, the built-in resources, every loaded object of a type,
// one asset unloaded from memory and the collection of unused assets.
//
// Paths are looked up with their backslashes turned into slashes and lower-cased (the
// manager's own rule); a path names an exact key, no extension is added or removed. A null
// type throws NullReferenceException "(null)", a null LoadAll path ArgumentException "Input
// path is null." first. Every check that throws runs before an argument is converted, since a
// throw runs no destructors. Main thread, where scripts run.

#include "Runtime/Mono/Bindings/Assets/ResourcesBindings.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/ProceduralMaterialServices.h"
#include "Runtime/Assets/ResourceManager.h"
#include "Runtime/Assets/ResourcesLoadOperation.h"
#include "Runtime/Assets/UnloadUnusedAssetsOperation.h"
#include "Runtime/Mono/Bindings/Assets/AsyncOperationBindings.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Services/ComponentQuery.h"
#include "Runtime/Mono/Services/ScriptObjectOperations.h"

namespace morix
{
namespace
{
String ResourcePathArgument(MonoString* path)
{
    String converted = ConvertManagedStringArgument(path);
    ConvertBackslashesToSlashes(converted);
    return converted;
}

// Loads with the procedural materials still generating hand out textures that are not
// ready: a load returns once the generation queues are empty.
void WaitForProceduralMaterials()
{
    const ProceduralMaterialServices* procedural = GetProceduralMaterialServices();
    if (procedural != nullptr && procedural->waitForGenerationQueues != nullptr)
        procedural->waitForGenerationQueues();
}

// The object of a resource entry in memory with its dependencies, or null when it cannot be
// loaded.
Object* LoadResourceEntry(const ResourceManager& resources, InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindInInstanceIDMap(instanceID, false);
    if (object == nullptr)
        object = LoadObjectByInstanceID(instanceID);
    if (object == nullptr)
        return nullptr;
    resources.LoadDependencies(instanceID);
    return object;
}

// The managed object the entry gives for the type: the object itself when its class fits,
// else a component of the type when the object is a game object; null otherwise.
MonoObject* FittingManagedObject(Object& object, MonoClass* klass, MonoReflectionType* type)
{
    MonoObject* managed = GetOrCreateManagedObject(&object);
    if (managed == nullptr)
        return nullptr;
    if (IsManagedSubclassOf(GetClassOfManagedObject(managed), klass))
        return managed;
    if (!object.IsDerivedFrom(GameObject::GetStaticTypeRecord()))
        return nullptr;
    return FindComponentFastPath(static_cast<GameObject&>(object), type);
}

// A key below the folder: the path's bytes (ASCII case ignored), then the end of the key or
// a slash, or anything when the path itself ends with a slash. The empty path takes every key.
bool KeyIsInFolder(const String& key, const String& folder)
{
    const size_t length = folder.length();
    if (length == 0)
        return true;
    if (key.length() < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (ToLowerAscii(key.c_str()[i]) != ToLowerAscii(folder.c_str()[i]))
            return false;
    return key.length() == length || key.c_str()[length] == '/' || folder.c_str()[length - 1] == '/';
}

MonoArray* Resources_FindObjectsOfTypeAll(MonoReflectionType* type) { return FindAllObjectsOfType(type, kFindAllObjects); }

MonoObject* Resources_Load(MonoString* path, MonoReflectionType* type)
{
    ThrowIfNullArgument(type);
    MonoClass* klass = GetClassFromSystemType(type);
    MonoObject* result = nullptr;
    const ResourceManager* resources = GetResourceManager();
    if (resources != nullptr)
    {
        const ResourceManager::Range range = resources->FindPath(ResourcePathArgument(path));
        for (auto entry = range.first; entry != range.second && result == nullptr; ++entry)
        {
            Object* object = LoadResourceEntry(*resources, entry->second);
            if (object != nullptr)
                result = FittingManagedObject(*object, klass, type);
        }
    }
    WaitForProceduralMaterials();
    return result;
}

MonoObject* Resources_LoadAsyncInternal(MonoString* path)
{
    ResourcesLoadOperation* operation = ResourcesLoadOperation::Create(ResourcePathArgument(path));
    return CreateScriptAsyncOperation(operation, GetEngineClass(kEngineClassResourceRequest));
}

MonoArray* Resources_LoadAll(MonoString* path, MonoReflectionType* type)
{
    if (path == nullptr)
        ThrowArgumentException("Input path is null.");
    ThrowIfNullArgument(type);
    MonoClass* klass = GetClassFromSystemType(type);
    dynamic_array<InstanceID> found(kMemTempAlloc);
    if (const ResourceManager* resources = GetResourceManager())
    {
        const String folder = ResourcePathArgument(path);
        const ResourceManager::Range all = resources->AllEntries();
        for (auto entry = all.first; entry != all.second; ++entry)
        {
            if (!KeyIsInFolder(entry->first, folder))
                continue;
            Object* object = LoadResourceEntry(*resources, entry->second);
            MonoObject* managed = object != nullptr ? FittingManagedObject(*object, klass, type) : nullptr;
            if (managed != nullptr)
                found.push_back(static_cast<Object*>(GetManagedObjectNativePointer(managed))->GetInstanceID());
        }
    }
    WaitForProceduralMaterials();
    MonoArray* array = NewManagedArray(GetEngineClass(kEngineClassObject), sizeof(void*), found.size());
    for (size_t i = 0; array != nullptr && i < found.size(); ++i)
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), ManagedObjectFromInstanceIDLoading(found[i]));
    return array;
}

MonoObject* Resources_GetBuiltinResource(MonoReflectionType* type, MonoString* path)
{
    ThrowIfNullArgument(type);
    return GetBuiltinResourceForScript(type, path);
}

void Resources_UnloadAsset(MonoObject* asset) { UnloadAssetFromScript(NativeOfManaged<Object>(asset)); }

MonoObject* Resources_UnloadUnusedAssets()
{
    UnloadUnusedAssetsOperation* operation = UnloadUnusedAssetsOperation::Create(true);
    GetPreloadQueue().AddOperation(operation);
    return CreateScriptAsyncOperation(operation);
}

// clang-format off
#define MORIX_RESOURCES_CALLS(CALL) \
    CALL("Resources", FindObjectsOfTypeAll, Resources_FindObjectsOfTypeAll) \
    CALL("Resources", Load, Resources_Load) \
    CALL("Resources", LoadAsyncInternal, Resources_LoadAsyncInternal) \
    CALL("Resources", LoadAll, Resources_LoadAll) \
    CALL("Resources", GetBuiltinResource, Resources_GetBuiltinResource) \
    CALL("Resources", UnloadAsset, Resources_UnloadAsset) \
    CALL("Resources", UnloadUnusedAssets, Resources_UnloadUnusedAssets)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kResources, MORIX_RESOURCES_CALLS)
} // namespace

MonoObject* GetBuiltinResourceForScript(MonoReflectionType* type, MonoString* path)
{
    if (GetManagedStringArgumentLength(path) == 0)
    {
        ThrowArgumentException("Invalid path");
        return nullptr;
    }
    MonoClass* klass = GetClassFromSystemType(type);
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    if (klass == nullptr || table == nullptr)
        return nullptr;
    Object* object = table->GetResource(FindNativeTypeForManagedClass(klass), ConvertManagedStringArgument(path));
    MonoObject* managed = GetOrCreateManagedObject(object);
    if (managed == nullptr || !IsManagedSubclassOfNoInterfaces(GetClassOfManagedObject(managed), klass))
        return nullptr;
    return managed;
}

void RegisterResourcesBindings() { RegisterInternalCallTable(kResourcesNames, kResourcesFunctions); }
} // namespace morix
