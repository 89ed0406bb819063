// The internal calls of "MorixEngine.AssetBundleManifest": the bundles a manifest names, the
// ones with variants, a bundle's hash and its direct and indirect dependencies. Unknown names
// give the zero hash (with the manifest's warning) and empty arrays, never null. A null or
// destroyed manifest throws NullReferenceException with an empty message, before the name is
// converted, since a throw runs no destructors. Main thread, where scripts run.

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Assets/Bundles/AssetBundleManifest.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
MonoArray* AssetBundleManifest_GetAllAssetBundles(MonoObject* self)
{
    const AssetBundleManifest& manifest = NativeThisOrThrow<AssetBundleManifest>(self);
    dynamic_array<String> names(kMemTempAlloc);
    manifest.GetAllAssetBundles(names);
    return NewManagedStringArray(names);
}

MonoArray* AssetBundleManifest_GetAllAssetBundlesWithVariant(MonoObject* self)
{
    AssetBundleManifest& manifest = NativeThisOrThrow<AssetBundleManifest>(self);
    dynamic_array<String> names(kMemTempAlloc);
    manifest.GetAllAssetBundlesWithVariant(names);
    return NewManagedStringArray(names);
}

void AssetBundleManifest_INTERNAL_CALL_GetAssetBundleHash(MonoObject* self, MonoString* name, Hash128* value)
{
    AssetBundleManifest& manifest = NativeThisOrThrow<AssetBundleManifest>(self);
    *value = manifest.GetAssetBundleHash(ConvertManagedStringArgument(name));
}

MonoArray* AssetBundleManifest_GetDirectDependencies(MonoObject* self, MonoString* name)
{
    AssetBundleManifest& manifest = NativeThisOrThrow<AssetBundleManifest>(self);
    dynamic_array<String> names(kMemTempAlloc);
    manifest.GetDirectDependencies(ConvertManagedStringArgument(name), names);
    return NewManagedStringArray(names);
}

MonoArray* AssetBundleManifest_GetAllDependencies(MonoObject* self, MonoString* name)
{
    AssetBundleManifest& manifest = NativeThisOrThrow<AssetBundleManifest>(self);
    dynamic_array<String> names(kMemTempAlloc);
    manifest.GetAllDependencies(ConvertManagedStringArgument(name), names);
    return NewManagedStringArray(names);
}

// clang-format off
#define MORIX_ASSET_BUNDLE_MANIFEST_CALLS(CALL) \
    CALL("AssetBundleManifest", GetAllAssetBundles, AssetBundleManifest_GetAllAssetBundles) \
    CALL("AssetBundleManifest", GetAllAssetBundlesWithVariant, AssetBundleManifest_GetAllAssetBundlesWithVariant) \
    CALL("AssetBundleManifest", INTERNAL_CALL_GetAssetBundleHash, AssetBundleManifest_INTERNAL_CALL_GetAssetBundleHash) \
    CALL("AssetBundleManifest", GetDirectDependencies, AssetBundleManifest_GetDirectDependencies) \
    CALL("AssetBundleManifest", GetAllDependencies, AssetBundleManifest_GetAllDependencies)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kAssetBundleManifest, MORIX_ASSET_BUNDLE_MANIFEST_CALLS)
} // namespace

void RegisterAssetBundleManifestBindings() { RegisterInternalCallTable(kAssetBundleManifestNames, kAssetBundleManifestFunctions); }
} // namespace morix
