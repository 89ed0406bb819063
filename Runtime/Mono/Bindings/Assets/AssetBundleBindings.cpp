// The internal calls of "MorixEngine.AssetBundle", "MorixEngine.AssetBundleCreateRequest" and
// "MorixEngine.AssetBundleRequest": bundles loaded from their sources at once or in the
// background, the registry's bundles, and the queries, asset loads and unload of one bundle.
//
// A call on a null or destroyed bundle throws NullReferenceException with an empty message,
// one on a request without its operation NullReferenceException "GetRef"; the four asset loads
// refuse a streamed-scene bundle with InvalidOperationException. A failed load is no
// exception: the load operation logged why and the call answers null. Every check that throws
// runs before an argument is converted, since a throw runs no destructors. Main thread, where
// scripts run.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadOperation.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/Bundles/AssetBundleUnloading.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Mono/Bindings/Assets/AsyncOperationBindings.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bundles/AssetBundleSourceLoads.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
constexpr char kStreamedSceneRefusal[] = "This method cannot be used on a streamed scene AssetBundle.";

// The cast is unchecked, so Operation must match the managed class: AssetBundleCreateRequest goes
// with AssetBundleLoadOperation, AssetBundleRequest with AssetBundleLoadAssetOperation.
// CreateRequest and StartAssetLoad are the places that keep these pairs.
template<class Operation>
Operation& RequestOperationOrThrow(MonoObject* request)
{
    // Null comes back both for a null request and for one whose pointer InternalDestroy has
    // cleared, so both end in the same exception.
    AsyncOperation* operation = GetNativeAsyncOperation(request);
    if (operation == nullptr)
        ThrowNullReferenceException("GetRef");
    // The request classes are made only around their own operations.
    return static_cast<Operation&>(*operation);
}

// The gate in front of the four asset loads. A null or destroyed bundle throws before the
// streamed-scene test can touch it. The mainAsset getter and Contains use NativeThisOrThrow
// directly, so they do not refuse a streamed-scene bundle.
AssetBundle& LoadableBundleOrThrow(MonoObject* self)
{
    AssetBundle& bundle = NativeThisOrThrow<AssetBundle>(self);
    if (bundle.IsStreamedSceneAssetBundle())
        ThrowInvalidOperationException("%s", kStreamedSceneRefusal);
    return bundle;
}

// Wraps native objects one by one into a managed array of exactly their number. No objects give an
// empty array. Null is the answer only when the array itself could not be made, and the loop
// condition then skips the filling.
MonoArray* ManagedObjectArray(const dynamic_array<Object*>& objects, MonoClass* elementClass)
{
    MonoArray* array = NewManagedArray(elementClass, sizeof(void*), objects.size());
    for (size_t i = 0; array != nullptr && i < objects.size(); ++i)
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), GetOrCreateManagedObject(objects[i]));
    return array;
}

// The bundle a finished load recorded, as its managed object; the caller's reference on the
// operation is released.
MonoObject* FinishSynchronousLoad(AssetBundleLoadOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    // The ID is read before Release, since that may free the operation. The bundle is then found
    // again by ID, so nothing used afterwards points into the operation.
    const InstanceID bundleID = operation->GetAssetBundleInstanceID();
    operation->Release();
    return ManagedObjectFromInstanceIDLoading(bundleID);
}

// The operation's reference passes to the script object, so there is no Release here as there is
// in FinishSynchronousLoad. If no object can be made, CreateScriptAsyncOperation drops the
// reference itself; if only the request class is missing, it falls back to the plain
// AsyncOperation class.
MonoObject* CreateRequest(AssetBundleLoadOperation* operation)
{
    return operation != nullptr ? CreateScriptAsyncOperation(operation, GetEngineClass(kEngineClassAssetBundleCreateRequest)) : nullptr;
}

// An empty array has no element 0 to take the address of, so it gives null, and the load is
// started with a null pointer and size 0. The length is read at once, so callers must have turned
// a null array away already.
const uint8_t* ManagedBytes(MonoArray* bytes)
{
    return ManagedArrayLength(bytes) > 0 ? static_cast<const uint8_t*>(ManagedArrayElementAddress(bytes, 0, 1)) : nullptr;
}

// ---- AssetBundleCreateRequest

MonoObject* AssetBundleCreateRequest_get_assetBundle(MonoObject* self)
{
    // Kept as a pointer, not a reference, because the loop below has to assign it again.
    AssetBundleLoadOperation* operation = &RequestOperationOrThrow<AssetBundleLoadOperation>(self);
    // Integrates loads as the frame loop would until this one has completed.
    while (!operation->IsDone())
    {
        // Blocks the calling script: each turn runs one queue update on this thread. IsDone is
        // tested first, so a request that has already finished costs no update.
        GetPreloadQueue().Update();
        // Looked up again after every update. Should the request have lost its operation in the
        // meantime, this throws "GetRef", where the old pointer would lead to a released
        // operation.
        operation = &RequestOperationOrThrow<AssetBundleLoadOperation>(self);
    }
    return ManagedObjectFromInstanceIDLoading(operation->GetAssetBundleInstanceID());
}

void AssetBundleCreateRequest_DisableCompatibilityChecks(MonoObject* self)
{
    // Needs a request object to act on. The synchronous loads hand none to the script, so this
    // switch reaches background loads only.
    RequestOperationOrThrow<AssetBundleLoadOperation>(self).SetCheckCompatibility(false);
}

// ---- AssetBundleRequest

MonoObject* AssetBundleRequest_get_asset(MonoObject* self)
{
    // This getter runs no update loop, unlike assetBundle above; it wraps what GetLoadedAsset
    // answers at this moment.
    return GetOrCreateManagedObject(RequestOperationOrThrow<AssetBundleLoadAssetOperation>(self).GetLoadedAsset());
}

MonoArray* AssetBundleRequest_get_allAssets(MonoObject* self)
{
    AssetBundleLoadAssetOperation& operation = RequestOperationOrThrow<AssetBundleLoadAssetOperation>(self);
    dynamic_array<Object*> assets(kMemTempAlloc);
    operation.GetAllLoadedAssets(assets);
    // The array is typed by the base class, since the assets of one load can be of different
    // types.
    return ManagedObjectArray(assets, GetEngineClass(kEngineClassObject));
}

// ---- AssetBundle, the registry

void AssetBundle_UnloadAllAssetBundles(bool unloadAllObjects) { UnloadAllAssetBundles(unloadAllObjects); }

// Works in two steps because the registry lists LoadedAssetBundle entries, while
// ManagedObjectArray takes Object pointers: the entries are copied out first, then reduced to
// their bundles. The element class is found from the native AssetBundle type, not from the engine
// class table.
MonoArray* AssetBundle_GetAllLoadedAssetBundles_Internal()
{
    dynamic_array<LoadedAssetBundle> loaded(kMemTempAlloc);
    GetAllLoadedAssetBundles(loaded);
    dynamic_array<Object*> bundles(kMemTempAlloc);
    for (const LoadedAssetBundle& entry : loaded)
        bundles.push_back(entry.bundle);
    return ManagedObjectArray(bundles, GetManagedClassForNativeType(AssetBundle::GetStaticTypeRecord()));
}

// ---- AssetBundle, loading

MonoObject* AssetBundle_LoadFromFileAsync(MonoString* path, uint32_t crc, uint64_t offset)
{
    // This call and LoadFromFile differ in the mode and in what becomes of the operation. In the
    // background it turns into a request the script can poll; with kAssetBundleLoadNow it comes
    // back finished, and its bundle ID is read straight away. The memory and stream pairs below
    // follow the same pattern.
    return CreateRequest(StartAssetBundleLoadFromFile(ConvertManagedStringArgument(path), crc, offset, kAssetBundleLoadInBackground));
}

MonoObject* AssetBundle_LoadFromFile(MonoString* path, uint32_t crc, uint64_t offset)
{
    return FinishSynchronousLoad(StartAssetBundleLoadFromFile(ConvertManagedStringArgument(path), crc, offset, kAssetBundleLoadNow));
}

MonoObject* AssetBundle_LoadFromMemoryAsync(MonoArray* bytes, uint32_t crc)
{
    // A null array answers null without starting a load. An empty one is not stopped here: it goes
    // on with size 0, and the load decides what that means.
    if (bytes == nullptr)
        return nullptr;
    const size_t size = static_cast<size_t>(ManagedArrayLength(bytes));
    return CreateRequest(StartAssetBundleLoadFromMemory(ManagedBytes(bytes), size, crc, kAssetBundleLoadInBackground));
}

MonoObject* AssetBundle_LoadFromMemory(MonoArray* bytes, uint32_t crc)
{
    // Same rule as the background form: null starts nothing, an empty array does.
    if (bytes == nullptr)
        return nullptr;
    const size_t size = static_cast<size_t>(ManagedArrayLength(bytes));
    return FinishSynchronousLoad(StartAssetBundleLoadFromMemory(ManagedBytes(bytes), size, crc, kAssetBundleLoadNow));
}

MonoObject* AssetBundle_LoadFromStreamAsyncInternal(MonoObject* stream, uint32_t crc, uint32_t readBufferSize)
{
    // The stream goes on as the managed object it is. Unlike a null byte array, a null stream is
    // not turned away at this level but left to the start function, and readBufferSize passes
    // unchanged.
    return CreateRequest(StartAssetBundleLoadFromManagedStream(stream, crc, readBufferSize, kAssetBundleLoadInBackground));
}

MonoObject* AssetBundle_LoadFromStreamInternal(MonoObject* stream, uint32_t crc, uint32_t readBufferSize)
{
    return FinishSynchronousLoad(StartAssetBundleLoadFromManagedStream(stream, crc, readBufferSize, kAssetBundleLoadNow));
}

// ---- AssetBundle, one bundle

MonoObject* AssetBundle_get_mainAsset(MonoObject* self) { return GetOrCreateManagedObject(NativeThisOrThrow<AssetBundle>(self).LoadMainAsset()); }

bool AssetBundle_get_isStreamedSceneAssetBundle(MonoObject* self) { return NativeThisOrThrow<AssetBundle>(self).IsStreamedSceneAssetBundle(); }

// Lower-cased here whatever the bundle's layout, so an explicit-layout key with capitals is
// never found this way.
bool AssetBundle_Contains(MonoObject* self, MonoString* name)
{
    const AssetBundle& bundle = NativeThisOrThrow<AssetBundle>(self);
    // The range is a pair of ends that are equal when nothing matched. Asked for "Hero", the
    // bundle is searched for "hero", and one or more entries of that name leave first different
    // from second.
    const AssetBundle::Range range = bundle.FindEntriesByName(AssignLowercase(ConvertManagedStringArgument(name)));
    return range.first != range.second;
}

// Removed methods: null whatever they are given.
MonoObject* AssetBundle_Load(MonoObject*, MonoString*, MonoReflectionType*) { return nullptr; }
// These three stay in the call table, so a script that calls one gets null and not an error about
// an unresolved internal call. They never look at self, so a destroyed bundle does not throw here
// either.
MonoObject* AssetBundle_LoadAsync(MonoObject*, MonoString*, MonoReflectionType*) { return nullptr; }
MonoArray* AssetBundle_LoadAll(MonoObject*, MonoReflectionType*) { return nullptr; }

MonoObject* AssetBundle_LoadAsset_Internal(MonoObject* self, MonoString* name, MonoReflectionType* type)
{
    const AssetBundle& bundle = LoadableBundleOrThrow(self);
    // The managed System.Type is turned into its runtime class, which the load receives along with
    // the name.
    return GetOrCreateManagedObject(bundle.LoadAsset(ConvertManagedStringArgument(name), AsScriptingClass(GetClassFromSystemType(type))));
}

// The matches are gathered in a native list first, because the managed array needs its length when
// it is made. When nothing matches, the script receives an empty array.
MonoArray* AssetBundle_LoadAssetWithSubAssets_Internal(MonoObject* self, MonoString* name, MonoReflectionType* type)
{
    const AssetBundle& bundle = LoadableBundleOrThrow(self);
    dynamic_array<Object*> assets(kMemTempAlloc);
    bundle.LoadAllAssets(ConvertManagedStringArgument(name), AsScriptingClass(GetClassFromSystemType(type)), assets);
    return ManagedObjectArray(assets, GetEngineClass(kEngineClassObject));
}

// The shared body of the two asynchronous asset loads, which differ in withSubAssets alone. Both
// give the same request class, so a script can read asset or allAssets from either.
MonoObject* StartAssetLoad(MonoObject* self, MonoString* name, MonoReflectionType* type, bool withSubAssets)
{
    const AssetBundle& bundle = LoadableBundleOrThrow(self);
    AssetBundleLoadAssetOperation* operation =
        AssetBundleLoadAssetOperation::Create(bundle, ConvertManagedStringArgument(name), AsScriptingClass(GetClassFromSystemType(type)), withSubAssets);
    // Create's reference goes to the request object, as in CreateRequest. When Create gives no
    // operation, the script gets null and no request to wait on.
    return operation != nullptr ? CreateScriptAsyncOperation(operation, GetEngineClass(kEngineClassAssetBundleRequest)) : nullptr;
}

MonoObject* AssetBundle_LoadAssetAsync_Internal(MonoObject* self, MonoString* name, MonoReflectionType* type)
{
    return StartAssetLoad(self, name, type, false);
}

MonoObject* AssetBundle_LoadAssetWithSubAssetsAsync_Internal(MonoObject* self, MonoString* name, MonoReflectionType* type)
{
    return StartAssetLoad(self, name, type, true);
}

// The address is taken from a reference NativeThisOrThrow has already checked, so Unload is never
// given null. Scripts choose only unloadAllObjects; the last argument is fixed to true.
void AssetBundle_Unload(MonoObject* self, bool unloadAllObjects) { AssetBundle::Unload(&NativeThisOrThrow<AssetBundle>(self), unloadAllObjects, true); }

MonoArray* AssetBundle_GetAllAssetNames(MonoObject* self)
{
    // Neither this call nor GetAllScenePaths tests for a streamed-scene bundle, so both answer for
    // either kind.
    const AssetBundle& bundle = NativeThisOrThrow<AssetBundle>(self);
    dynamic_array<String> names(kMemTempAlloc);
    bundle.GetAllAssetNames(names);
    return NewManagedStringArray(names);
}

MonoArray* AssetBundle_GetAllScenePaths(MonoObject* self)
{
    const AssetBundle& bundle = NativeThisOrThrow<AssetBundle>(self);
    dynamic_array<String> paths(kMemTempAlloc);
    bundle.GetAllScenePaths(paths);
    return NewManagedStringArray(paths);
}

// clang-format off
#define MORIX_ASSET_BUNDLE_CALLS(CALL) \
    CALL("AssetBundleCreateRequest", get_assetBundle, AssetBundleCreateRequest_get_assetBundle) \
    CALL("AssetBundleCreateRequest", DisableCompatibilityChecks, AssetBundleCreateRequest_DisableCompatibilityChecks) \
    CALL("AssetBundleRequest", get_asset, AssetBundleRequest_get_asset) \
    CALL("AssetBundleRequest", get_allAssets, AssetBundleRequest_get_allAssets) \
    CALL("AssetBundle", UnloadAllAssetBundles, AssetBundle_UnloadAllAssetBundles) \
    CALL("AssetBundle", GetAllLoadedAssetBundles_Internal, AssetBundle_GetAllLoadedAssetBundles_Internal) \
    CALL("AssetBundle", LoadFromFileAsync, AssetBundle_LoadFromFileAsync) \
    CALL("AssetBundle", LoadFromFile, AssetBundle_LoadFromFile) \
    CALL("AssetBundle", LoadFromMemoryAsync, AssetBundle_LoadFromMemoryAsync) \
    CALL("AssetBundle", LoadFromMemory, AssetBundle_LoadFromMemory) \
    CALL("AssetBundle", LoadFromStreamAsyncInternal, AssetBundle_LoadFromStreamAsyncInternal) \
    CALL("AssetBundle", LoadFromStreamInternal, AssetBundle_LoadFromStreamInternal) \
    CALL("AssetBundle", get_mainAsset, AssetBundle_get_mainAsset) \
    CALL("AssetBundle", get_isStreamedSceneAssetBundle, AssetBundle_get_isStreamedSceneAssetBundle) \
    CALL("AssetBundle", Contains, AssetBundle_Contains) \
    CALL("AssetBundle", Load, AssetBundle_Load) \
    CALL("AssetBundle", LoadAsync, AssetBundle_LoadAsync) \
    CALL("AssetBundle", LoadAll, AssetBundle_LoadAll) \
    CALL("AssetBundle", LoadAsset_Internal, AssetBundle_LoadAsset_Internal) \
    CALL("AssetBundle", LoadAssetAsync_Internal, AssetBundle_LoadAssetAsync_Internal) \
    CALL("AssetBundle", LoadAssetWithSubAssets_Internal, AssetBundle_LoadAssetWithSubAssets_Internal) \
    CALL("AssetBundle", LoadAssetWithSubAssetsAsync_Internal, AssetBundle_LoadAssetWithSubAssetsAsync_Internal) \
    CALL("AssetBundle", Unload, AssetBundle_Unload) \
    CALL("AssetBundle", GetAllAssetNames, AssetBundle_GetAllAssetNames) \
    CALL("AssetBundle", GetAllScenePaths, AssetBundle_GetAllScenePaths)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kAssetBundle, MORIX_ASSET_BUNDLE_CALLS)
} // namespace

// Names and functions both come from the one CALL list above, which keeps their order the same.
// Adding a call takes one line there, with the managed class, the managed method and the native
// function.
void RegisterAssetBundleBindings() { RegisterInternalCallTable(kAssetBundleNames, kAssetBundleFunctions); }
} // namespace morix
