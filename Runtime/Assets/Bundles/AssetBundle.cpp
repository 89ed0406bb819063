/*
 * Keeps the contents list of an asset bundle and turns asset names into loaded objects. Transfer
 * moves the stored fields and ends by rebuilding lookup tables derived from the container, some of
 * which point into it. A load resolves the name to a range of entries, picks candidates by their
 * stored class, runs the preload passes and then filters by the class the loaded objects really
 * have. The bundle also holds one reference to its archive, from AttachArchive until TakeArchive
 * or the destructor gives it up.
 */
#include "Runtime/Assets/Bundles/AssetBundle.h"

#include <algorithm>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/Archive/ArchiveRedirectFileSystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/ClassAttributeSet.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"

namespace morix
{
namespace
{
using ContainerPair = TransferPair<String, AssetInfo>;
// Version 1 stored plain references in its container.
using ContainerPairVersion1 = TransferPair<String, PPtr<Object>>;
using SceneHashPair = TransferPair<String, String>;

// Null text becomes an empty string, so an unset interned name can be transferred like a set one.
String CopyString(const char* text) { return String(text != nullptr ? text : ""); }

// Brings a requested name into the form used for lookups: "Assets\UI\Hero.PNG" becomes
// "assets/ui/hero.png", or "Assets/UI/Hero.PNG" with an explicit data layout, where case is kept.
// The stored keys are not converted here, so they must already have this form to be found.
String NormalisedName(const String& name, bool explicitDataLayout)
{
    String normalised(name.c_str(), name.length(), kMemTempAlloc);
    char* characters = normalised.GetMutableData();
    for (size_t i = 0; i < normalised.length(); ++i)
    {
        if (characters[i] == '\\')
            characters[i] = '/';
        else if (!explicitDataLayout)
            characters[i] = ToLowerAscii(characters[i]);
    }
    return normalised;
}

// Looks for '/' alone, which is enough because the caller passes a name whose backslashes are
// already converted.
bool HasSlash(const String& text) { return std::find(text.c_str(), text.c_str() + text.length(), '/') != text.c_str() + text.length(); }

bool IsLoaded(InstanceID instanceID) { return instanceID != 0 && FindInInstanceIDMap(instanceID, true) != nullptr; }

// Prefers the object in memory and reads it otherwise. ID 0 gives null without asking the store.
Object* FindOrLoad(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = FindInInstanceIDMap(instanceID, true))
        return object;
    return LoadObjectByInstanceID(instanceID);
}
} // namespace

// All script components share one native type, so for them the class must come from the object
// itself; other objects are identified by their type index. The null check covers a script
// component type that is not registered.
ScriptingClassPtr ManagedClassOfLoadedObject(const Object& object)
{
    const TypeRecord* scriptComponentType = GetScriptComponentType();
    if (scriptComponentType != nullptr && object.IsDerivedFrom(scriptComponentType))
        return GetBehaviourScriptClass(static_cast<const Component&>(object));
    return GetClassForTypeIndex(object.GetTypeRecord()->typeIndex);
}

// The order of these calls is the order of the fields in the stored data, so changing it breaks
// the reading of existing bundles.
template<class TransferFunction>
void AssetInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(preloadIndex, "preloadIndex");
    transfer.Transfer(preloadSize, "preloadSize");
    transfer.Transfer(asset, "asset");
}

MORIX_IMPLEMENT_TYPE_RECORD(AssetBundle);

// A bundle built in memory starts with compatibility 1 and so passes IsCompatibleWithRuntime. A
// read resets the value to 0 first, so there the stored field has to supply it.
AssetBundle::AssetBundle(MemoryLabel label)
    : NamedObject(label)
    , m_RuntimeCompatibility(1)
    , m_PreloadTable(label)
    , m_AssetInfoByInstanceID(label)
    , m_StoredClassByInstanceID(label)
    , m_Archive(nullptr)
    , m_ArchiveFolder(kMemString)
    , m_ArchiveFolderIsCached(false)
    , m_Dependencies(kMemDynamicArray)
    , m_IsStreamedSceneAssetBundle(false)
    , m_ExplicitDataLayout(false)
    , m_PathFlags(kAssetBundleDefaultPathFlags)
    , m_SceneHashes(kMemHashMap)
{
    SetHideFlags(kHideFlagsHiddenAndNotSaved);
}

AssetBundle::~AssetBundle()
{
    // A bundle destroyed without its unload (the teardown at quit destroys every object):
    // its registration and mount must not outlive it, and its archive would never be freed.
    if (m_Archive != nullptr)
    {
        // The registry may already be gone during teardown, hence the check.
        if (AssetBundleManager* registry = GetAssetBundleRegistry())
            registry->UnregisterAssetBundle(*this);
        // Unmount before releasing: the file system is given the archive pointer, and Release may
        // drop the last reference to it.
        GetArchiveRedirectFileSystem()->UnmountArchive(m_Archive);
        m_Archive->Release();
        m_Archive = nullptr;
    }
    m_SceneHashes.clear();
    m_Dependencies.clear();
}

// One body serves reading, writing and reference remapping. Fields that need conversion go through
// temporaries, which are copied back to the members on a read, or for remapping only where
// references can change.
template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
    {
        // Fields an older file lacks keep these: a bundle without the field is refused.
        m_RuntimeCompatibility = 0;
        m_PathFlags = kAssetBundleDefaultPathFlags;
    }
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kAssetBundleVersion);

    // A type tree read is the one transfer here that is asked for the stored version; the others
    // use the current layout.
    bool storedVersion1 = false;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        storedVersion1 = transfer.IsStoredVersionAtMost(1);

    if (storedVersion1)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            // Plain references, no preload table: every entry gets an empty range.
            dynamic_array<ContainerPairVersion1> entries(kMemTempAlloc);
            transfer.TransferWithTypeString(entries, "m_Container", "map");
            // When the file has no such field, the entries already present are kept.
            if (transfer.DidReadLastField())
            {
                m_Container.clear();
                for (ContainerPairVersion1& entry : entries)
                {
                    // A new AssetInfo supplies the range, since this version stored none. The hint
                    // at the end suits entries that arrive in key order and keeps equal keys in
                    // their stored order.
                    AssetInfo info;
                    info.asset = entry.second;
                    m_Container.emplace_hint(m_Container.end(), String(entry.first.c_str(), entry.first.length(), kMemString), info);
                }
            }
            // Starts from the present reference and is taken over only if the field was read. The
            // range {0, 0} is valid even with an empty preload table.
            PPtr<Object> mainAsset = m_MainAsset.asset;
            transfer.Transfer(mainAsset, "m_MainAsset");
            if (transfer.DidReadLastField())
                m_MainAsset = AssetInfo{0, 0, mainAsset};
        }
    }
    else
    {
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        // The container moves as an array of pairs in key order; a read keeps the stored order
        // of equal keys. A tolerant read that finds no stored container keeps the entries.
        dynamic_array<ContainerPair> entries(kMemTempAlloc);
        entries.reserve(m_Container.size());
        for (const Container::value_type& entry : m_Container)
            entries.push_back(ContainerPair{String(entry.first.c_str(), entry.first.length(), kMemTempAlloc), entry.second});
        transfer.TransferWithTypeString(entries, "m_Container", "map");
        if constexpr (TransferFunction::IsReading())
        {
            m_Container.clear();
            for (ContainerPair& entry : entries)
                m_Container.emplace_hint(m_Container.end(), String(entry.first.c_str(), entry.first.length(), kMemString), entry.second);
        }
        else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            // Remapping changes references but neither keys nor order, so entry number index in
            // the array still belongs to the same container entry and the two can be walked side
            // by side. Until results are applied there is nothing to copy back.
            if (transfer.IsApplyingResults())
            {
                size_t index = 0;
                for (Container::value_type& entry : m_Container)
                    entry.second.asset = entries[index++].second.asset;
            }
        }
        transfer.Transfer(m_MainAsset, "m_MainAsset");
    }

    transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");

    // The interned name travels as a plain String and is interned again only on a read.
    String bundleName = CopyString(m_AssetBundleName.c_str());
    transfer.Transfer(bundleName, "m_AssetBundleName");
    if constexpr (TransferFunction::IsReading())
        m_AssetBundleName.Assign(bundleName.c_str(), kMemString);

    dynamic_array<String> dependencies(kMemTempAlloc);
    dependencies.reserve(m_Dependencies.size());
    for (const InternedString& dependency : m_Dependencies)
        dependencies.push_back(CopyString(dependency.c_str()));
    transfer.Transfer(dependencies, "m_Dependencies");
    if constexpr (TransferFunction::IsReading())
    {
        m_Dependencies.clear();
        m_Dependencies.reserve(dependencies.size());
        for (const String& dependency : dependencies)
            m_Dependencies.push_back(InternedString(dependency.c_str(), kMemString));
    }

    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    // Pads after the bool, so that the 32-bit field that follows starts aligned.
    transfer.Align();

    // Stored as a 32-bit integer rather than a bool; a read takes any non-zero value as true.
    int32_t explicitDataLayout = m_ExplicitDataLayout ? 1 : 0;
    transfer.Transfer(explicitDataLayout, "m_ExplicitDataLayout");
    if constexpr (TransferFunction::IsReading())
        m_ExplicitDataLayout = explicitDataLayout != 0;

    transfer.Transfer(m_PathFlags, "m_PathFlags");

    // The scene hashes as a map of string pairs, in whatever order the table holds them.
    dynamic_array<SceneHashPair> sceneHashes(kMemTempAlloc);
    sceneHashes.reserve(m_SceneHashes.size());
    for (const auto& entry : m_SceneHashes)
        sceneHashes.push_back(SceneHashPair{String(entry.key().c_str(), entry.key().length(), kMemTempAlloc),
                                            String(entry.value().c_str(), entry.value().length(), kMemTempAlloc)});
    transfer.TransferWithTypeString(sceneHashes, "m_SceneHashes", "map");
    if constexpr (TransferFunction::IsReading())
    {
        // A type tree read that finds no stored hashes leaves the table alone; other reads replace
        // it.
        bool replace = true;
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            replace = transfer.DidReadLastField();
        if (replace)
        {
            m_SceneHashes = StringHashMap<String>(kMemHashMap);
            for (const SceneHashPair& entry : sceneHashes)
                m_SceneHashes.insert(entry.first, String(entry.second.c_str(), entry.second.length(), kMemHashMap));
        }
    }

    // Must come last, because it uses the preload table, the container and the path flags read
    // above. It is also needed after remapping: the tables are keyed by instance ID, and a read
    // has destroyed the entries the old pointers referred to.
    RebuildLookupTables();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AssetBundle);

// Prefers the bundle name and falls back to the object's own name when that is null or empty.
const char* AssetBundle::GetNameForMessages() const
{
    const char* bundleName = m_AssetBundleName.c_str();
    return bundleName != nullptr && bundleName[0] != '\0' ? bundleName : GetName();
}

// The sum is formed in 64 bits, so two large 32-bit values cannot wrap round and pass. With a
// table of 10 entries, index 8 and size 2 give 10 and are valid, while size 3 gives 11 and is not.
// An empty range at index 10 is still valid.
bool AssetBundle::PreloadRangeIsValid(const AssetInfo& info) const
{
    if (info.preloadIndex < 0 || info.preloadSize < 0)
        return false;
    return static_cast<uint64_t>(info.preloadIndex) + static_cast<uint64_t>(info.preloadSize) <= m_PreloadTable.size();
}

// Only reports. The entry stays in the container, and AppendPreloadRange later skips its range.
void AssetBundle::ReportBadPreloadRange(const char* key, const AssetInfo& info) const
{
    MORIX_LOG_ERROR("AssetBundle '%s': the preload range of '%s' (index %d, size %d) lies outside its preload table of %zu entries; "
                    "the asset is loaded without its preloads",
                    GetNameForMessages(), key, info.preloadIndex, info.preloadSize, m_PreloadTable.size());
}

// Derives the two file name indexes and the two instance ID tables from the container, dropping
// their old contents first. The file name indexes hold copies of the AssetInfo values, whereas
// m_AssetInfoByInstanceID holds pointers to those in the container, so it must be rebuilt whenever
// the container's entries are replaced.
void AssetBundle::RebuildLookupTables()
{
    m_FileNameWithoutExtensionIndex.clear();
    m_FileNameIndex.clear();
    m_AssetInfoByInstanceID = IntHashMap<InstanceID, const AssetInfo*>(GetMemoryLabel());
    m_StoredClassByInstanceID = IntHashMap<InstanceID, const TypeRecord*>(GetMemoryLabel());

    if (!PreloadRangeIsValid(m_MainAsset))
        ReportBadPreloadRange("<main asset>", m_MainAsset);

    // Holds one ID per container entry, in key order, so that the classes can be asked for in a
    // single call.
    dynamic_array<InstanceID> assets(kMemTempAlloc);
    assets.reserve(m_Container.size());
    m_AssetInfoByInstanceID.reserve(m_Container.size());
    for (const Container::value_type& entry : m_Container)
    {
        const InstanceID instanceID = entry.second.asset.GetInstanceID();
        assets.push_back(instanceID);
        if (!PreloadRangeIsValid(entry.second))
            ReportBadPreloadRange(entry.first.c_str(), entry.second);
        if ((m_PathFlags & (kAssetBundlePathFileNameWithoutExtension | kAssetBundlePathFileName)) != 0)
        {
            // For the key "assets/ui/hero.png" the file name is "hero.png", and the index without
            // extensions gets "hero". Files of the same name in different folders share a key in
            // these indexes.
            const String fileName = LastPathComponent(entry.first);
            if ((m_PathFlags & kAssetBundlePathFileNameWithoutExtension) != 0)
                m_FileNameWithoutExtensionIndex.emplace(PathWithoutExtension(fileName), entry.second);
            if ((m_PathFlags & kAssetBundlePathFileName) != 0)
                m_FileNameIndex.emplace(fileName, entry.second);
        }
        // The first entry in key order wins for an asset with several names.
        m_AssetInfoByInstanceID.insert(instanceID, &entry.second);
    }

    // The classes come back in the order of the IDs. Without a store the list stays empty and each
    // asset is recorded with a null class, which makes CollectAssetCandidates skip it.
    dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
    if (ObjectStore* store = GetObjectStorePtr())
        store->ClassesOfInstanceIDs(assets.data(), assets.size(), classes);
    m_StoredClassByInstanceID.reserve(assets.size());
    for (size_t i = 0; i < assets.size(); ++i)
        m_StoredClassByInstanceID.insert(assets[i], i < classes.size() ? classes[i] : nullptr);
}

// Tries the full key, then the file name without its extension, then the file name, and stops at
// the first that matches. A name containing a slash is compared with full keys only. "Hero" thus
// finds "assets/ui/hero.png" if the path flags built that index, while "ui/hero" does not. The
// returned iterators are valid only until the tables are rebuilt.
AssetBundle::Range AssetBundle::FindEntriesByName(const String& name) const
{
    const String normalised = NormalisedName(name, m_ExplicitDataLayout);
    Range range = m_Container.equal_range(normalised);
    if (range.first != range.second || HasSlash(normalised))
        return range;
    range = m_FileNameWithoutExtensionIndex.equal_range(normalised);
    if (range.first != range.second)
        return range;
    return m_FileNameIndex.equal_range(normalised);
}

// Null means either that the ID is not an asset of this bundle or that its class is unknown.
const TypeRecord* AssetBundle::GetStoredClass(InstanceID instanceID) const
{
    auto found = m_StoredClassByInstanceID.find(instanceID);
    return found != m_StoredClassByInstanceID.end() ? found->value() : nullptr;
}

// Appends without clearing the output. A range outside the table adds nothing; RebuildLookupTables
// is where it gets reported.
void AssetBundle::AppendPreloadRange(const AssetInfo& info, dynamic_array<InstanceID>& output) const
{
    if (!PreloadRangeIsValid(info))
        return;
    const size_t first = static_cast<size_t>(info.preloadIndex);
    const size_t end = first + static_cast<size_t>(info.preloadSize);
    output.reserve(output.size() + (end - first));
    for (size_t i = first; i < end; ++i)
        output.push_back(m_PreloadTable[i].GetInstanceID());
}

// False means that the container has no such asset. True does not promise that something was
// appended, since the range may be empty or invalid.
bool AssetBundle::AppendPreloadData(InstanceID instanceID, dynamic_array<InstanceID>& output) const
{
    auto found = m_AssetInfoByInstanceID.find(instanceID);
    if (found == m_AssetInfoByInstanceID.end())
        return false;
    AppendPreloadRange(*found->value(), output);
    return true;
}

// Chooses entries by the class recorded for them, before the assets themselves are loaded.
// Preloads of assets not yet in memory go to toLoad, those of loaded ones to alreadyLoaded, so the
// load list covers just the missing assets.
void AssetBundle::CollectAssetCandidates(const Range& range, ScriptingClassPtr requestedClass, bool firstOnly,
                                         dynamic_array<InstanceID>& candidates, dynamic_array<InstanceID>& toLoad,
                                         dynamic_array<InstanceID>& alreadyLoaded) const
{
    const TypeRecord* scriptComponentType = GetScriptComponentType();
    for (Container::const_iterator entry = range.first; entry != range.second; ++entry)
    {
        const InstanceID instanceID = entry->second.asset.GetInstanceID();
        const TypeRecord* storedClass = GetStoredClass(instanceID);
        if (storedClass == nullptr || storedClass->factory == nullptr)
            continue;
        // A script component's class is known only once it is loaded: it stays a candidate
        // and the results are filtered afterwards.
        const bool classMatches = IsManagedSubclassOf(GetClassForTypeIndex(storedClass->typeIndex), requestedClass);
        if (!classMatches && storedClass != scriptComponentType)
            continue;
        candidates.push_back(instanceID);
        AppendPreloadRange(entry->second, IsLoaded(instanceID) ? alreadyLoaded : toLoad);
        // A script component does not end the search, because it may turn out to be of the wrong
        // class. If a texture is requested and the range holds a script component followed by two
        // textures, the candidates are the script component and the first texture.
        if (firstOnly && classMatches)
            break;
    }
    // Assets often share preloads, so repeats are removed: 7, 3, 7 becomes 3, 7. With an explicit
    // data layout the stored order matters and is kept, repeats included.
    if (!m_ExplicitDataLayout)
    {
        std::sort(toLoad.begin(), toLoad.end());
        toLoad.erase(std::unique(toLoad.begin(), toLoad.end()), toLoad.end());
    }
}

// Passes on a copy, so the caller's list is unchanged for its next pass.
void AssetBundle::RunPreloadPass(const dynamic_array<InstanceID>& list, bool scriptsOnly) const
{
    dynamic_array<InstanceID> copy(list, kMemTempAlloc);
    LoadPreloadDependencies(this, copy, scriptsOnly);
}

// Without an explicit data layout the order is: the scripts-only pass, the candidates themselves,
// then the full preload pass. With one, the full pass runs first and the candidates are fetched
// after it. Results are appended to the output in entry order.
void AssetBundle::LoadAssets(const Range& range, ScriptingClassPtr requestedClass, bool firstOnly, dynamic_array<Object*>& output) const
{
    dynamic_array<InstanceID> candidates(kMemTempAlloc);
    dynamic_array<InstanceID> toLoad(kMemTempAlloc);
    dynamic_array<InstanceID> alreadyLoaded(kMemTempAlloc);
    CollectAssetCandidates(range, requestedClass, firstOnly, candidates, toLoad, alreadyLoaded);
    if (!m_ExplicitDataLayout)
    {
        RunPreloadPass(toLoad, true);
        for (InstanceID candidate : candidates)
            if (!IsLoaded(candidate))
                LoadObjectByInstanceID(candidate);
    }
    RunPreloadPass(toLoad, false);
    for (InstanceID candidate : candidates)
    {
        // Looks each candidate up again, since with an explicit layout it may not be loaded yet
        // and a load may have failed. The class test here is the final one and drops script
        // components that were only possible matches.
        Object* object = FindOrLoad(candidate);
        if (object != nullptr && IsManagedSubclassOf(ManagedClassOfLoadedObject(*object), requestedClass))
            output.push_back(object);
    }
}

// Returns the first result in entry order, or null when no entry has the name or none that loads
// is of the class.
Object* AssetBundle::LoadAsset(const String& name, ScriptingClassPtr requestedClass) const
{
    dynamic_array<Object*> results(kMemTempAlloc);
    LoadAssets(FindEntriesByName(name), requestedClass, true, results);
    return results.empty() ? nullptr : results[0];
}

// An empty name selects the whole container. Candidates are not made unique, so an asset stored
// under two matching keys appears twice in the output.
void AssetBundle::LoadAllAssets(const String& name, ScriptingClassPtr requestedClass, dynamic_array<Object*>& output) const
{
    LoadAssets(name.empty() ? AllEntries() : FindEntriesByName(name), requestedClass, false, output);
}

// Applies no class filter. A main asset already in memory is returned at once, without running its
// preloads. If the reference is 0, the preloads still run and the result is null.
Object* AssetBundle::LoadMainAsset() const
{
    const InstanceID mainAsset = m_MainAsset.asset.GetInstanceID();
    if (Object* loaded = mainAsset != 0 ? FindInInstanceIDMap(mainAsset, true) : nullptr)
        return loaded;
    dynamic_array<InstanceID> toLoad(kMemTempAlloc);
    AppendPreloadRange(m_MainAsset, toLoad);
    if (!m_ExplicitDataLayout)
    {
        RunPreloadPass(toLoad, true);
        if (mainAsset != 0 && !IsLoaded(mainAsset))
            LoadObjectByInstanceID(mainAsset);
    }
    RunPreloadPass(toLoad, false);
    return FindOrLoad(mainAsset);
}

void AssetBundle::GetAllAssetNames(dynamic_array<String>& output) const
{
    if (m_IsStreamedSceneAssetBundle)
        return;
    // Keys are sorted, so equal ones are neighbours and comparing with the previous key is enough
    // to list a name once. The pointer refers to a key inside the container, which does not change
    // during the loop.
    const String* last = nullptr;
    for (const Container::value_type& entry : m_Container)
    {
        if (last != nullptr && *last == entry.first)
            continue;
        output.push_back(entry.first);
        last = &entry.first;
    }
}

// In a streamed scene bundle the container keys are the scene paths. This is why GetAllAssetNames
// returns nothing for such a bundle and this method nothing for the others.
void AssetBundle::GetAllScenePaths(dynamic_array<String>& output) const
{
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const Container::value_type& entry : m_Container)
        output.push_back(entry.first);
}

// The path is looked up exactly as given, without the conversion that asset names get. When it is
// not found, hash keeps its old value.
bool AssetBundle::FindSceneHash(const String& scenePath, String& hash) const
{
    auto found = m_SceneHashes.find(scenePath);
    if (found == m_SceneHashes.end())
        return false;
    hash = found->value();
    return true;
}

// The error is cleared even on success, so a caller can reuse the string. The name in the message
// is the caller's, not the one stored in the bundle.
bool AssetBundle::IsCompatibleWithRuntime(const String& bundleName, String& error) const
{
    error.clear();
    if (m_RuntimeCompatibility != 0)
        return true;
    error =
        FormatString("The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Morix runtime. "
                     "Rebuild the AssetBundle to fix this error.",
                     bundleName.c_str());
    return false;
}

// Takes over the caller's reference without adding one, and releases the archive held before.
void AssetBundle::AttachArchive(ArchiveReader* archive, const String& archiveFolder, bool archiveFolderIsCached)
{
    if (m_Archive != nullptr)
        m_Archive->Release();
    m_Archive = archive;
    m_ArchiveFolder.Assign(archiveFolder);
    m_ArchiveFolderIsCached = archiveFolderIsCached;
}

// Passes the reference to the caller, who must then release it. With the pointer null, the
// destructor no longer unregisters the bundle or unmounts the archive, so that becomes the
// caller's task too.
ArchiveReader* AssetBundle::TakeArchive()
{
    ArchiveReader* archive = m_Archive;
    m_Archive = nullptr;
    return archive;
}

// Returns the position of the new entry, for use as a preloadIndex: with three entries present the
// result is 3. Repeated IDs are added again.
int32_t AssetBundle::AddPreloadEntry(InstanceID instanceID)
{
    m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(instanceID));
    return static_cast<int32_t>(m_PreloadTable.size() - 1);
}

// The key is stored as given, and an equal key does not replace the earlier entry. The new entry
// can be found by its full key at once, but by file name or instance ID only after
// RebuildLookupTables has run.
void AssetBundle::AddContainerEntry(const String& key, const AssetInfo& info)
{
    m_Container.emplace(String(key.c_str(), key.length(), kMemString), info);
}

// A second hash for the same path replaces the first.
void AssetBundle::AddSceneHash(const String& scenePath, const String& hash)
{
    m_SceneHashes[scenePath] = String(hash.c_str(), hash.length(), kMemHashMap);
}

void RegisterClass_AssetBundle()
{
    RegisterClass<AssetBundle>({.className = "AssetBundle",
                                .classID = kAssetBundleClassID,
                                .base = &NamedObject::s_TypeRecord,
                                .attributes = kNoFollowClassAttributeList});
}
MORIX_REGISTER_CORE_CLASS(AssetBundle);
} // namespace morix
