// "MorixEngine.AssetBundleUtility::PatchAssetBundles" and the module that registers it: the
// bundle patching module's registration adds its binding registrar and two empty steps to the
// module callback lists. The call converts both arrays and hands them to PatchAssetBundles,
// which checks their lengths and its entries and logs its own errors. Main thread.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/ModuleBindingRegistrars.h"
#include "Runtime/Mono/Bundles/AssetBundlePatching.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
// A null array is an empty list; a null element, or one whose bundle is gone, a null bundle
// (refused by the patch), and a null path an empty one.
void AssetBundleUtility_PatchAssetBundles(MonoArray* bundles, MonoArray* patchPaths)
{
    dynamic_array<AssetBundle*> nativeBundles(kMemTempAlloc);
    const int32_t bundleCount = bundles != nullptr ? ManagedArrayLength(bundles) : 0;
    nativeBundles.reserve(static_cast<size_t>(bundleCount));
    for (int32_t i = 0; i < bundleCount; ++i)
        nativeBundles.push_back(NativeOfManaged<AssetBundle>(ManagedArrayObjectElement(bundles, i)));

    dynamic_array<String> paths(kMemTempAlloc);
    const int32_t pathCount = patchPaths != nullptr ? ManagedArrayLength(patchPaths) : 0;
    paths.reserve(static_cast<size_t>(pathCount));
    for (int32_t i = 0; i < pathCount; ++i)
    {
        MonoString* path = reinterpret_cast<MonoString*>(ManagedArrayObjectElement(patchPaths, i));
        paths.push_back(path != nullptr ? ManagedStringToEngineString(path) : String(kMemTempAlloc));
    }
    PatchAssetBundles(nativeBundles, paths);
}

#define MORIX_ASSET_BUNDLE_UTILITY_CALLS(CALL) CALL("AssetBundleUtility", PatchAssetBundles, AssetBundleUtility_PatchAssetBundles)
MORIX_DEFINE_BINDING_TABLES(kAssetBundleUtility, MORIX_ASSET_BUNDLE_UTILITY_CALLS)

void InitializeAssetBundlePatchingModule() {}
void CleanupAssetBundlePatchingModule() {}
} // namespace

void RegisterAssetBundleUtilityBindings() { RegisterInternalCallTable(kAssetBundleUtilityNames, kAssetBundleUtilityFunctions); }

void RegisterAssetBundlePatchingModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeAssetBundlePatchingModule, &RegisterAssetBundleUtilityBindings,
                            &CleanupAssetBundlePatchingModule);
}
} // namespace morix
