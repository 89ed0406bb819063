#pragma once
// AssetBundleManager: the one registry of the asset bundles loaded now, reached through
// GetAssetBundleRegistry. It answers which bundle has a name (bundles that are not streamed
// scenes, by m_AssetBundleName), which streamed-scene bundle holds a scene (by path or by
// scene name) and under which archive paths its two files open, which objects must be loaded
// before a bundle's assets (the preload closure across the bundles named as dependencies,
// ordered scripts first, then by file and local identifier), and which asset requests exist,
// so that the unused-asset collection keeps what finished requests hold.
//
// Registration, unregistration, the request set and GetLoadedAssetBundles hold the registry's
// reader-writer lock for writing; every other lookup holds it for reading. The lock is not
// recursive: the preload closure takes it once for its whole walk (or runs under a caller's
// hold, the lock-held flag), and never calls back into the registry. Lock order: the registry
// lock may be held while the object registry's lock is taken, never the reverse; the object
// store is asked for the load order after the registry lock is released.
//
// The pointers to bundles and requests are not owned: a bundle stays registered from its load
// until its unload, a request from its construction to its destruction.
//
// Threads: any thread (the main thread and the loading thread both call it).

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Containers/StringHashMap.h"
#include "Foundation/Strings/InternedString.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/ReadWriteLock.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class AssetBundle;
class AssetBundleLoadAssetOperation;

struct LoadedAssetBundle
{
    InternedString name;
    AssetBundle* bundle = nullptr;

    static constexpr bool kTriviallyRelocatable = true;
};

class AssetBundleManager
{
public:
    AssetBundleManager();
    ~AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    void RegisterAssetBundle(AssetBundle& bundle);
    void UnregisterAssetBundle(AssetBundle& bundle);
    // Replaced by a copy of the name list, in byte order of the names.
    void GetLoadedAssetBundles(dynamic_array<LoadedAssetBundle>& output);
    // The bundle registered under the name (not streamed scenes), or null.
    AssetBundle* FindAssetBundleByName(const char* name);

    // For a scene path (with a '/') or a scene name of a registered streamed-scene bundle:
    // the full scene path and the archive paths of the scene file and its shared-assets
    // file. False (the file paths untouched) when no bundle with a readable archive holds it.
    bool GetSceneFilePaths(const String& nameOrPath, String& scenePath, String& sceneFile, String& sharedAssetsFile);

    // Null is ignored.
    void RegisterLoadAssetOperation(AssetBundleLoadAssetOperation* operation);
    void UnregisterLoadAssetOperation(AssetBundleLoadAssetOperation* operation);
    // Appends, ascending and without duplicates, every ID of the preload lists of the
    // requests that are done.
    void CollectLoadAssetOperationObjects(dynamic_array<InstanceID>& output);

    // Replaces the list by its preload closure (through the bundle, when given, and the
    // bundles of the names) in load order; with scriptsOnly only the scripts are kept.
    // Nothing for an empty list or an explicit-data-layout bundle.
    void CollectPreloadDependencies(const AssetBundle* bundle, const dynamic_array<InternedString>& dependencyNames,
                                    dynamic_array<InstanceID>& list, bool scriptsOnly, bool lockHeld);
    // The same for the bundle with the instance ID and its own dependency names; a bundle
    // that no longer exists logs "Asset bundle was already unloaded." and leaves the list.
    void CollectPreloadDependenciesOfBundle(InstanceID bundleInstanceID, dynamic_array<InstanceID>& list, bool scriptsOnly);

    // For tests of the lock protocol.
    ReadWriteLock& GetLockForTesting() { return m_Lock; }
    size_t GetLoadAssetOperationCount() const { return m_LoadAssetOperationCount.load(std::memory_order_acquire); }

private:
    // The position of the name in m_BundlesByName, or where it would go.
    size_t LowerBoundLocked(const char* name) const;
    // Whether the name (null: the empty name) is listed; its position or where it would go.
    bool FindNameLocked(const char* name, size_t& index) const;
    AssetBundle* FindByNameLocked(const char* name) const;
    // Read lock held.
    AssetBundle* FindSceneAssetBundleLocked(const String& nameOrPath, String& fullPath) const;
    // Read lock held: the bundle whose preload data lists the object, appended to output.
    const AssetBundle* FindAssetBundleForObjectLocked(InstanceID instanceID, const AssetBundle* bundle,
                                                      const dynamic_array<InternedString>& dependencyNames,
                                                      dynamic_array<InstanceID>& output) const;
    void CollectPreloadClosure(const AssetBundle* bundle, const dynamic_array<InternedString>& dependencyNames,
                               dynamic_array<InstanceID>& list, bool lockHeld);

    dynamic_array<LoadedAssetBundle> m_BundlesByName;
    IntHashMap<AssetBundleLoadAssetOperation*, bool> m_LoadAssetOperations;
    // Lets the collection skip the lock when no request exists.
    std::atomic<size_t> m_LoadAssetOperationCount{0};
    StringHashMap<AssetBundle*> m_SceneBundlesByPath;
    StringHashMap<AssetBundle*> m_SceneBundlesByName;
    ReadWriteLock m_Lock;
};

// The registry, made at start-up; null before and after.
AssetBundleManager* GetAssetBundleRegistry();

// Scripts first (when scriptsOnly, scripts only), then by serialized file and local
// identifier, IDs the store does not know first. One call to the object store.
void SortObjectsForLoading(dynamic_array<InstanceID>& list, bool scriptsOnly);

// The synchronous loads' preload pass: the closure through the registry (the list as it is
// without one), then every listed object that is not in memory is loaded. Main thread.
void LoadPreloadDependencies(const AssetBundle* bundle, dynamic_array<InstanceID>& list, bool scriptsOnly);
} // namespace morix
