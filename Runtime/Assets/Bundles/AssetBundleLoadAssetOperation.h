#pragma once
// AssetBundleLoadAssetOperation: the background load of the assets of one loaded bundle that
// match a name (every asset for an empty name) and a managed class, with or without the other
// matching entries of the name. Creation, on the main thread, picks the candidates from the
// bundle's container (by stored class, so nothing of another class is loaded) and their
// preload entries, registers the request with the bundle registry and queues it; the loading
// thread completes the preload lists across the bundle's dependencies and loads them; the
// results are the candidates whose managed class matches once they are loaded.
//
// A request made for a bundle that no longer exists logs "AssetBundleRequest won't complete.
// Asset bundle %s was already unloaded." and is queued all the same, with empty lists.
//
// While it exists, the request is in the registry's request set; once done, the registry
// reports its two preload lists to the unused-asset collection as in use.
//
// Threads: Create and the results on the main thread (the results wait for the whole queue
// while the request is not done); Perform on the loading thread.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/InternedString.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Assets/LoadObjectsOperation.h"

namespace morix
{
class AssetBundle;
struct ScriptingClass;
using ScriptingClassPtr = const ScriptingClass*;

class AssetBundleLoadAssetOperation : public LoadObjectsOperation
{
public:
    // Made under "File" and queued; the caller owns the reference it returns.
    static AssetBundleLoadAssetOperation* Create(const AssetBundle& bundle, const String& assetName, ScriptingClassPtr type,
                                                 bool withSubAssets);
    // The same for the bundle with the ID, looked up here; the name is for the message.
    static AssetBundleLoadAssetOperation* Create(InstanceID bundleInstanceID, const InternedString& bundleName, const String& assetName,
                                                 ScriptingClassPtr type, bool withSubAssets);

    AssetBundleLoadAssetOperation(MemoryLabel label, InstanceID bundleInstanceID, const InternedString& bundleName, const String& assetName,
                                  ScriptingClassPtr type);
    ~AssetBundleLoadAssetOperation() override;

    void Perform() override;

    // The first matching loaded object, or null.
    Object* GetLoadedAsset();
    // Cleared first.
    void GetAllLoadedAssets(dynamic_array<Object*>& output);

    InstanceID GetBundleInstanceID() const { return m_BundleInstanceID; }
    const String& GetAssetName() const { return m_AssetName; }
    const dynamic_array<InstanceID>& GetAssetIDs() const { return m_AssetIDs; }
    // Read by the registry for done requests only.
    const dynamic_array<InstanceID>& GetPreloadIDs() const { return m_PreloadIDs; }
    const dynamic_array<InstanceID>& GetLoadedPreloadIDs() const { return m_LoadedPreloadIDs; }

private:
    // Steps 4 to 6 of creation: the bundle looked up without loading it, then its candidates.
    void CollectCandidates(bool withSubAssets);
    void CollectResults(bool firstOnly, dynamic_array<Object*>& output);

    InstanceID m_BundleInstanceID;
    InternedString m_AssetBundleName;
    String m_AssetName;
    ScriptingClassPtr m_Type;
    dynamic_array<InstanceID> m_AssetIDs;
    dynamic_array<InstanceID> m_PreloadIDs;
    dynamic_array<InstanceID> m_LoadedPreloadIDs;
};
} // namespace morix
