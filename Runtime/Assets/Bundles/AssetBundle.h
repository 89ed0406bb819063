#pragma once
// AssetBundle (class 142): the object that describes one loaded asset bundle. It names the
// bundle's assets (the container, an ordered multimap from asset path to AssetInfo), lists
// for each asset the objects to load with it (a range of the preload table), names the
// bundles it depends on, tells whether it holds streamed scenes, and holds the archive its
// files are read from once the load operation attaches it.
//
// Names are matched after backslashes become slashes and, unless the bundle has an explicit
// data layout, ASCII letters become lower case: first against the container keys, then
// (only for names without a slash) against the keys' file names without extension, then
// against the keys' file names, each short-name index existing only when its bit of
// m_PathFlags is set. The short-name indexes and the two instance-ID tables are derived from
// the container after every transfer and never written otherwise.
//
// The container, the preload table and the ranges come from a file, so nothing here trusts
// them: a range that does not lie inside the preload table is reported once (naming the
// bundle) when the tables are rebuilt and gives no preloads wherever it is used.
//
// Type queries decide candidates from the class the asset's file records, so assets of other
// classes are never loaded; the managed classes come from the scripting runtime's query table
// (ScriptComponentQueryHooks), and without one nothing matches.
//
// Threads: the bundle has no lock. Its tables are written by its transfers, while the object
// store produces it and before it is registered; afterwards it is read-only and queried from
// the main thread and the loading thread. The synchronous loads (LoadAsset, LoadAllAssets,
// LoadMainAsset) load objects and so belong to the main thread.

#include <cstdint>
#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Containers/StringHashMap.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Strings/InternedString.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"

namespace morix
{
class ArchiveReader;
struct ScriptingClass;
using ScriptingClassPtr = const ScriptingClass*;

// One container entry: the asset and its range of the preload table.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    static constexpr size_t kMinimumStoredBytes = 20;
    static constexpr bool kTriviallyRelocatable = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

constexpr int32_t kAssetBundleClassID = 142;
constexpr int32_t kAssetBundleVersion = 3;
// m_PathFlags: which short-name indexes are built.
constexpr int32_t kAssetBundlePathFileNameWithoutExtension = 1;
constexpr int32_t kAssetBundlePathFileName = 2;
constexpr int32_t kAssetBundleDefaultPathFlags = kAssetBundlePathFileNameWithoutExtension | kAssetBundlePathFileName;

class AssetBundle : public NamedObject
{
public:
    struct ByteOrder
    {
        bool operator()(const String& a, const String& b) const { return String::Less(a, b); }
    };
    using Container = std::multimap<String, AssetInfo, ByteOrder, LabelledAllocator<std::pair<const String, AssetInfo>, kMemBaseObject>>;
    using Range = std::pair<Container::const_iterator, Container::const_iterator>;

    // All empty, m_RuntimeCompatibility 1, m_PathFlags 3, no archive, hide flags 61.
    explicit AssetBundle(MemoryLabel label);
    // Frees what the bundle owns; the archive and its folder are the unload's to release.
    ~AssetBundle() override;

    MORIX_DECLARE_TYPE_RECORD();
    bool SkipsReferenceTracking() const override { return true; }

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Derives the short-name indexes and the two instance-ID tables from the container.
    void RebuildLookupTables();

    // The entries of the normalised name (see above); an empty range when none.
    Range FindEntriesByName(const String& name) const;
    Range AllEntries() const { return Range(m_Container.begin(), m_Container.end()); }
    // The class the asset's file records for a container asset; null when unknown.
    const TypeRecord* GetStoredClass(InstanceID instanceID) const;
    // Appends the asset's preload entries in table order; false when the ID names no
    // container asset.
    bool AppendPreloadData(InstanceID instanceID, dynamic_array<InstanceID>& output) const;
    // Appends the entries of the range when it lies inside the preload table.
    void AppendPreloadRange(const AssetInfo& info, dynamic_array<InstanceID>& output) const;

    // Candidate selection over the range: the candidates' IDs in order, the preload entries of
    // those not yet loaded (sorted and without duplicates unless the layout is explicit) and
    // of those already loaded. firstOnly stops at the first entry whose class itself matched.
    void CollectAssetCandidates(const Range& range, ScriptingClassPtr requestedClass, bool firstOnly, dynamic_array<InstanceID>& candidates,
                                dynamic_array<InstanceID>& toLoad, dynamic_array<InstanceID>& alreadyLoaded) const;
    // Loads the candidates with their preloads and appends those whose managed class is the
    // requested one or derives from it. Main thread.
    void LoadAssets(const Range& range, ScriptingClassPtr requestedClass, bool firstOnly, dynamic_array<Object*>& output) const;
    Object* LoadAsset(const String& name, ScriptingClassPtr requestedClass) const;
    // An empty name considers every entry.
    void LoadAllAssets(const String& name, ScriptingClassPtr requestedClass, dynamic_array<Object*>& output) const;
    Object* LoadMainAsset() const;

    // One name per asset path, in key order; nothing for a streamed-scene bundle.
    void GetAllAssetNames(dynamic_array<String>& output) const;
    // Every key in order, duplicates kept; nothing unless this is a streamed-scene bundle.
    void GetAllScenePaths(dynamic_array<String>& output) const;
    bool FindSceneHash(const String& scenePath, String& hash) const;

    // The runtime check: false, with the message formatted with the bundle name for messages,
    // when m_RuntimeCompatibility is 0.
    bool IsCompatibleWithRuntime(const String& bundleName, String& error) const;

    // Unloads the bundle: its files, its archive and, as asked, the objects loaded from its
    // files and their instance-ID mappings. The bundle object itself is destroyed. A bundle
    // that was unloaded already (no archive) logs "Resource file has already been unloaded.".
    // Main thread.
    static void Unload(AssetBundle* bundle, bool unloadAllLoadedObjects, bool forgetInstanceIDs);

    const InternedString& GetAssetBundleName() const { return m_AssetBundleName; }
    const dynamic_array<InternedString>& GetDependencies() const { return m_Dependencies; }
    bool IsStreamedSceneAssetBundle() const { return m_IsStreamedSceneAssetBundle; }
    bool HasExplicitDataLayout() const { return m_ExplicitDataLayout; }
    int32_t GetPathFlags() const { return m_PathFlags; }
    uint32_t GetRuntimeCompatibility() const { return m_RuntimeCompatibility; }
    const AssetInfo& GetMainAssetInfo() const { return m_MainAsset; }
    const dynamic_array<PPtr<Object>>& GetPreloadTable() const { return m_PreloadTable; }
    const Container& GetContainer() const { return m_Container; }
    const Container& GetFileNameWithoutExtensionIndex() const { return m_FileNameWithoutExtensionIndex; }
    const Container& GetFileNameIndex() const { return m_FileNameIndex; }
    const StringHashMap<String>& GetSceneHashes() const { return m_SceneHashes; }
    // The name messages give the bundle: its bundle name, else its object (internal) name.
    const char* GetNameForMessages() const;

    // The load operation attaches the archive (the bundle takes over the reference it is
    // given) and the conversion folder; the unload takes the reference out again.
    ArchiveReader* GetArchive() const { return m_Archive; }
    void AttachArchive(ArchiveReader* archive, const String& archiveFolder, bool archiveFolderIsCached);
    ArchiveReader* TakeArchive();
    const String& GetArchiveFolder() const { return m_ArchiveFolder; }
    bool IsArchiveFolderCached() const { return m_ArchiveFolderIsCached; }

    // For the bundle writer and tests; call RebuildLookupTables after a series of changes.
    void SetRuntimeCompatibility(uint32_t value) { m_RuntimeCompatibility = value; }
    void SetMainAsset(const AssetInfo& info) { m_MainAsset = info; }
    // Appends to the preload table; returns the index of the entry.
    int32_t AddPreloadEntry(InstanceID instanceID);
    void AddContainerEntry(const String& key, const AssetInfo& info);
    void SetAssetBundleName(const char* name) { m_AssetBundleName.Assign(name, kMemString); }
    void AddDependency(const char* name) { m_Dependencies.push_back(InternedString(name, kMemString)); }
    void SetIsStreamedSceneAssetBundle(bool value) { m_IsStreamedSceneAssetBundle = value; }
    void SetExplicitDataLayout(bool value) { m_ExplicitDataLayout = value; }
    void SetPathFlags(int32_t flags) { m_PathFlags = flags; }
    void AddSceneHash(const String& scenePath, const String& hash);

private:
    // The range's position in the preload table, false when it does not lie inside it.
    bool PreloadRangeIsValid(const AssetInfo& info) const;
    void ReportBadPreloadRange(const char* key, const AssetInfo& info) const;
    // A preload pass of the synchronous loads: the list's closure through the bundle
    // registry, then every object of it that is not loaded yet.
    void RunPreloadPass(const dynamic_array<InstanceID>& list, bool scriptsOnly) const;

    uint32_t m_RuntimeCompatibility;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object>> m_PreloadTable;
    Container m_Container;
    Container m_FileNameWithoutExtensionIndex;
    Container m_FileNameIndex;
    IntHashMap<InstanceID, const AssetInfo*> m_AssetInfoByInstanceID;
    IntHashMap<InstanceID, const TypeRecord*> m_StoredClassByInstanceID;
    ArchiveReader* m_Archive;
    String m_ArchiveFolder;
    bool m_ArchiveFolderIsCached;
    InternedString m_AssetBundleName;
    dynamic_array<InternedString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle;
    bool m_ExplicitDataLayout;
    int32_t m_PathFlags;
    StringHashMap<String> m_SceneHashes;
};

// The managed class a loaded object presents to scripts: its script's class for a script
// component (none without a script), else the class the scripting runtime keeps for its
// native class.
ScriptingClassPtr ManagedClassOfLoadedObject(const Object& object);

// Class 142, concrete. Main thread, before type indices are assigned.
void RegisterClass_AssetBundle();
} // namespace morix
