/*
 * Carries one asset request through selection, loading and result filtering. Creation fills the
 * candidate and preload ID lists, Perform extends the preload lists across the bundle's
 * dependencies and gives one of them to the base class to load, and the result getters turn
 * candidate IDs into objects. The bundle is kept as an ID, not a pointer, so a request can outlive
 * it and simply end with nothing to return. The lists have no lock: they must be filled before the
 * operation is queued and read for results after it is done.
 */
#include "Runtime/Assets/Bundles/AssetBundleLoadAssetOperation.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/PreloadQueue.h"

namespace morix
{
AssetBundleLoadAssetOperation* AssetBundleLoadAssetOperation::Create(const AssetBundle& bundle, const String& assetName,
                                                                     ScriptingClassPtr type, bool withSubAssets)
{
    return Create(bundle.GetInstanceID(), bundle.GetAssetBundleName(), assetName, type, withSubAssets);
}

AssetBundleLoadAssetOperation* AssetBundleLoadAssetOperation::Create(InstanceID bundleInstanceID, const InternedString& bundleName,
                                                                     const String& assetName, ScriptingClassPtr type, bool withSubAssets)
{
    AssetBundleLoadAssetOperation* operation =
        MORIX_NEW(AssetBundleLoadAssetOperation, kMemFile, kMemFile, bundleInstanceID, bundleName, assetName, type);
    // Must come before the operation is queued: from then on the loading thread may run Perform,
    // which reads and extends the same lists.
    operation->CollectCandidates(withSubAssets);
    GetPreloadQueue().AddOperation(operation);
    return operation;
}

AssetBundleLoadAssetOperation::AssetBundleLoadAssetOperation(MemoryLabel label, InstanceID bundleInstanceID,
                                                             const InternedString& bundleName, const String& assetName,
                                                             ScriptingClassPtr type)
    : LoadObjectsOperation(label)
    , m_BundleInstanceID(bundleInstanceID)
    , m_AssetBundleName(bundleName)
    , m_AssetName(assetName.c_str(), assetName.length(), kMemString)
    , m_Type(type)
    , m_AssetIDs(label)
    , m_PreloadIDs(label)
    , m_LoadedPreloadIDs(label)
{
    if (AssetBundleManager* registry = GetAssetBundleRegistry())
        registry->RegisterLoadAssetOperation(this);
}

AssetBundleLoadAssetOperation::~AssetBundleLoadAssetOperation()
{
    if (AssetBundleManager* registry = GetAssetBundleRegistry())
        registry->UnregisterLoadAssetOperation(this);
}

void AssetBundleLoadAssetOperation::CollectCandidates(bool withSubAssets)
{
    // Looked up without loading: a bundle that is gone is not brought back.
    Object* object = m_BundleInstanceID != 0 ? FindInInstanceIDMap(m_BundleInstanceID, true) : nullptr;
    // The class is checked as well as the lookup, since the cast below needs an AssetBundle.
    // Returning here leaves the three lists empty, so the results are empty too.
    if (object == nullptr || !object->IsDerivedFrom(AssetBundle::GetStaticTypeRecord()))
    {
        const char* name = m_AssetBundleName.c_str();
        MORIX_LOG_WARNING("AssetBundleRequest won't complete. Asset bundle %s was already unloaded.", name != nullptr ? name : "");
        return;
    }
    const AssetBundle& bundle = static_cast<const AssetBundle&>(*object);
    const AssetBundle::Range range = m_AssetName.empty() ? bundle.AllEntries() : bundle.FindEntriesByName(m_AssetName);
    // Without sub-assets the selection stops at the first entry whose stored class itself matched.
    bundle.CollectAssetCandidates(range, m_Type, !withSubAssets, m_AssetIDs, m_PreloadIDs, m_LoadedPreloadIDs);
}

void AssetBundleLoadAssetOperation::Perform()
{
    if (AssetBundleManager* registry = GetAssetBundleRegistry())
    {
        // Both lists are completed before the copy below, so the entries found in dependencies are
        // loaded too. The already loaded list is not handed to the base class; it is kept for the
        // registry to report as in use.
        registry->CollectPreloadDependenciesOfBundle(m_BundleInstanceID, m_PreloadIDs, false);
        registry->CollectPreloadDependenciesOfBundle(m_BundleInstanceID, m_LoadedPreloadIDs, false);
    }
    GetInstanceIDs().assign(m_PreloadIDs.begin(), m_PreloadIDs.end());
    LoadObjectsOperation::Perform();
}

void AssetBundleLoadAssetOperation::CollectResults(bool firstOnly, dynamic_array<Object*>& output)
{
    output.clear();
    if (!IsDone())
        GetPreloadQueue().WaitForAllOperations();
    for (InstanceID instanceID : m_AssetIDs)
    {
        if (instanceID == 0)
            continue;
        Object* object = FindInInstanceIDMap(instanceID, true);
        if (object == nullptr)
            object = LoadObjectByInstanceID(instanceID);
        // The stored class only made this a candidate. A script component's managed class comes
        // from its script, so the final test needs the loaded object.
        if (object == nullptr || !IsManagedSubclassOf(ManagedClassOfLoadedObject(*object), m_Type))
            continue;
        output.push_back(object);
        if (firstOnly)
            return;
    }
}

Object* AssetBundleLoadAssetOperation::GetLoadedAsset()
{
    dynamic_array<Object*> results(kMemTempAlloc);
    CollectResults(true, results);
    return results.empty() ? nullptr : results[0];
}

void AssetBundleLoadAssetOperation::GetAllLoadedAssets(dynamic_array<Object*>& output) { CollectResults(false, output); }
} // namespace morix
