/*
 * Keeps tables of the loaded bundles behind one reader-writer lock and answers lookups from them.
 * Registration puts an ordinary bundle into the name list and a bundle's scenes into the path and
 * scene-name maps; unregistration takes them out again. A preload request widens a list of
 * instance IDs by following preload data from bundle to bundle under the read lock, and
 * SortObjectsForLoading then puts it into load order. LoadPreloadDependencies runs that chain and
 * loads what is not yet in memory. Methods ending in Locked take no lock themselves and rely on
 * the caller's hold.
 */
#include "Runtime/Assets/Bundles/AssetBundleManager.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Startup/StaticObjectHolder.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/Assets/Bundles/AssetBundleNames.h"

namespace morix
{
namespace
{
StaticObject<AssetBundleManager> s_AssetBundleRegistry(kMemManager, "AssetBundle", "AssetBundleManager", kRuntimeInitializeOrderDefault);

// strcmp has undefined behaviour on a null pointer, so a name without characters is compared as
// the empty string.
const char* NameOrEmpty(const InternedString& name) { return name.c_str() != nullptr ? name.c_str() : ""; }

// "Assets/Scenes/Level1.unity" gives "Level1". Registration and unregistration must derive the
// name in the same way, or the keys of m_SceneBundlesByName would no longer match.
String SceneNameOfPath(const String& path) { return PathWithoutExtension(LastPathComponent(path)); }

bool EqualsIgnoringAsciiCase(const String& a, const String& b)
{
    if (a.length() != b.length())
        return false;
    for (size_t i = 0; i < a.length(); ++i)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    return true;
}

// ID 0 counts as not loaded, without a lookup.
bool IsLoadedObject(InstanceID instanceID) { return instanceID != 0 && FindInInstanceIDMap(instanceID, true) != nullptr; }

// The read lock for the span of a walk, unless the caller holds it already.
class OptionalReadLock
{
public:
    // A null m_Lock records that the caller holds the lock, so the destructor leaves that hold
    // alone.
    OptionalReadLock(ReadWriteLock& lock, bool alreadyHeld) : m_Lock(alreadyHeld ? nullptr : &lock)
    {
        if (m_Lock != nullptr)
            m_Lock->ReadLock();
    }
    ~OptionalReadLock()
    {
        if (m_Lock != nullptr)
            m_Lock->ReadUnlock();
    }
    // A copy would release the same read lock a second time.
    OptionalReadLock(const OptionalReadLock&) = delete;
    OptionalReadLock& operator=(const OptionalReadLock&) = delete;

private:
    ReadWriteLock* m_Lock;
};
} // namespace

AssetBundleManager* GetAssetBundleRegistry() { return s_AssetBundleRegistry.Get(); }

AssetBundleManager::AssetBundleManager()
    : m_BundlesByName(kMemManager)
    , m_LoadAssetOperations(kMemManager)
    , m_SceneBundlesByPath(kMemManager)
    , m_SceneBundlesByName(kMemManager)
{
}

AssetBundleManager::~AssetBundleManager() = default;

// Binary search by strcmp, so m_BundlesByName must stay sorted in that same byte order. The name
// must not be null; FindNameLocked replaces null before it calls this.
size_t AssetBundleManager::LowerBoundLocked(const char* name) const
{
    const LoadedAssetBundle* position =
        std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), name,
                         [](const LoadedAssetBundle& entry, const char* key) { return std::strcmp(NameOrEmpty(entry.name), key) < 0; });
    return static_cast<size_t>(position - m_BundlesByName.begin());
}

bool AssetBundleManager::FindNameLocked(const char* name, size_t& index) const
{
    const char* key = name != nullptr ? name : "";
    index = LowerBoundLocked(key);
    // The lower bound is only the first entry not less than the key, so it still has to be checked
    // for the end of the list and for equality. With "a" and "c" listed, "b" gives index 1 and
    // false, and 1 is where "b" belongs.
    return index < m_BundlesByName.size() && std::strcmp(NameOrEmpty(m_BundlesByName[index].name), key) == 0;
}

AssetBundle* AssetBundleManager::FindByNameLocked(const char* name) const
{
    size_t index = 0;
    return FindNameLocked(name, index) ? m_BundlesByName[index].bundle : nullptr;
}

AssetBundle* AssetBundleManager::FindAssetBundleByName(const char* name)
{
    ReadLockScope lock(m_Lock);
    return FindByNameLocked(name);
}

void AssetBundleManager::RegisterAssetBundle(AssetBundle& bundle)
{
    // Gathered before the lock is taken, so the write hold covers only the changes to the tables.
    dynamic_array<String> scenePaths(kMemTempAlloc);
    bundle.GetAllScenePaths(scenePaths);
    WriteLockScope lock(m_Lock);
    if (!bundle.IsStreamedSceneAssetBundle())
    {
        size_t index = 0;
        // A second bundle of the same name takes over the existing entry, so a name is listed
        // once. Otherwise index is already the insertion point that keeps the list sorted.
        if (FindNameLocked(bundle.GetAssetBundleName().c_str(), index))
            m_BundlesByName[index].bundle = &bundle;
        else
            m_BundlesByName.insert(m_BundlesByName.begin() + index, LoadedAssetBundle{bundle.GetAssetBundleName(), &bundle});
    }
    for (const String& path : scenePaths)
    {
        auto inserted = m_SceneBundlesByPath.insert(path, &bundle);
        // The first bundle to register a path keeps it. The later one is only logged, and its
        // scene name is skipped too, so it does not enter the name map through this path.
        if (!inserted.second)
        {
            MORIX_LOG_WARNING("Scene '%s' from AssetBundle '%s' is already registered with another AssetBundle '%s'.", path.c_str(),
                              bundle.GetName(), inserted.first->value()->GetName());
            continue;
        }
        // Scenes of the same name in different folders share one key here, and the first one
        // registered stays. The others are still reachable by path.
        m_SceneBundlesByName.insert(SceneNameOfPath(path), &bundle);
    }
}

void AssetBundleManager::UnregisterAssetBundle(AssetBundle& bundle)
{
    dynamic_array<String> scenePaths(kMemTempAlloc);
    bundle.GetAllScenePaths(scenePaths);
    WriteLockScope lock(m_Lock);
    if (!bundle.IsStreamedSceneAssetBundle())
    {
        // By name, whichever bundle the entry points to now.
        size_t index = 0;
        if (FindNameLocked(bundle.GetAssetBundleName().c_str(), index))
            m_BundlesByName.erase(m_BundlesByName.begin() + index);
    }
    for (const String& path : scenePaths)
    {
        auto byPath = m_SceneBundlesByPath.find(path);
        // The path may belong to another bundle that registered it first; that bundle's entry must
        // survive this one's unload.
        if (byPath != m_SceneBundlesByPath.end() && byPath->value() == &bundle)
            m_SceneBundlesByPath.erase(byPath);
        const String sceneName = SceneNameOfPath(path);
        auto byName = m_SceneBundlesByName.find(sceneName);
        // The same ownership check for the scene name, made separately because the two maps can
        // name different bundles for one scene.
        if (byName != m_SceneBundlesByName.end() && byName->value() == &bundle)
            m_SceneBundlesByName.erase(byName);
    }
}

void AssetBundleManager::GetLoadedAssetBundles(dynamic_array<LoadedAssetBundle>& output)
{
    WriteLockScope lock(m_Lock);
    output.clear();
    output.reserve(m_BundlesByName.size());
    for (const LoadedAssetBundle& entry : m_BundlesByName)
        output.push_back(entry);
}

AssetBundle* AssetBundleManager::FindSceneAssetBundleLocked(const String& nameOrPath, String& fullPath) const
{
    // A '/' decides how the text is read: "Scenes/Level1" is completed to a full path and looked
    // up by path, "Level1" goes to the scene-name map.
    if (std::memchr(nameOrPath.c_str(), '/', nameOrPath.length()) != nullptr)
    {
        const String completed = BuildSettings::GetFullScenePath(nameOrPath);
        auto found = m_SceneBundlesByPath.find(completed);
        if (found == m_SceneBundlesByPath.end())
            return nullptr;
        fullPath = found->key();
        return found->value();
    }
    auto found = m_SceneBundlesByName.find(nameOrPath);
    if (found == m_SceneBundlesByName.end())
        return nullptr;
    AssetBundle* bundle = found->value();
    // The name map holds no path, so the bundle's container is searched for the first entry whose
    // scene name matches. If none does, fullPath keeps what the caller passed in and the bundle is
    // still returned.
    for (const AssetBundle::Container::value_type& entry : bundle->GetContainer())
    {
        if (EqualsIgnoringAsciiCase(SceneNameOfPath(entry.first), nameOrPath))
        {
            fullPath = entry.first;
            break;
        }
    }
    return bundle;
}

bool AssetBundleManager::GetSceneFilePaths(const String& nameOrPath, String& scenePath, String& sceneFile, String& sharedAssetsFile)
{
    String prefix;
    String fileName;
    String sharedAssetsBase;
    {
        // The bundle and its archive are read only inside this block. What the joins below need is
        // copied into the three locals, so they can run after the lock is released.
        ReadLockScope lock(m_Lock);
        AssetBundle* bundle = FindSceneAssetBundleLocked(nameOrPath, scenePath);
        ArchiveReader* archive = bundle != nullptr ? bundle->GetArchive() : nullptr;
        if (archive == nullptr || !archive->IsDirectoryLoaded() || archive->GetDirectory().empty())
            return false;
        const String& mountDirectory = archive->GetMountPrefix();
        prefix = JoinPaths(String(kAssetBundleArchiveRoot), mountDirectory);
        // A scene with a stored hash uses it as its file name, and its shared-assets file is named
        // after the mount prefix without the last character. The test for an empty prefix keeps
        // length() - 1 from wrapping around.
        if (bundle->FindSceneHash(scenePath, fileName))
            sharedAssetsBase.AssignChars(mountDirectory.c_str(), mountDirectory.empty() ? 0 : mountDirectory.length() - 1);
        else
        {
            // Without a hash both files are named after the scene: "Scenes/Level1.unity" gives the
            // scene prefix followed by "Level1", and the shared-assets file adds its extension to
            // the same base.
            fileName = String(kAssetBundleScenePrefix);
            fileName += SceneNameOfPath(nameOrPath);
            sharedAssetsBase = fileName;
        }
    }
    sceneFile = JoinPaths(prefix, fileName);
    sharedAssetsFile = AppendPathExtension(JoinPaths(prefix, sharedAssetsBase), String("sharedAssets"));
    return true;
}

void AssetBundleManager::RegisterLoadAssetOperation(AssetBundleLoadAssetOperation* operation)
{
    if (operation == nullptr)
        return;
    WriteLockScope lock(m_Lock);
    // Counted only when the set really grew, so registering a request twice does not leave the
    // count above zero after it is gone.
    if (m_LoadAssetOperations.insert(operation, true).second)
        m_LoadAssetOperationCount.fetch_add(1, std::memory_order_acq_rel);
}

void AssetBundleManager::UnregisterLoadAssetOperation(AssetBundleLoadAssetOperation* operation)
{
    if (operation == nullptr)
        return;
    WriteLockScope lock(m_Lock);
    // Erasing a request that was not listed must not lower the count, which is unsigned and would
    // wrap below zero.
    if (m_LoadAssetOperations.erase(operation))
        m_LoadAssetOperationCount.fetch_sub(1, std::memory_order_acq_rel);
}

void AssetBundleManager::CollectLoadAssetOperationObjects(dynamic_array<InstanceID>& output)
{
    if (m_LoadAssetOperationCount.load(std::memory_order_acquire) == 0)
        return;
    // A request is unregistered under the write lock, so those listed stay registered while their
    // ID lists are read.
    ReadLockScope lock(m_Lock);
    dynamic_array<InstanceID> collected(kMemTempAlloc);
    for (const auto& entry : m_LoadAssetOperations)
    {
        const AssetBundleLoadAssetOperation& operation = *entry.key();
        if (!operation.IsDone())
            continue;
        collected.insert(collected.end(), operation.GetPreloadIDs().begin(), operation.GetPreloadIDs().end());
        collected.insert(collected.end(), operation.GetLoadedPreloadIDs().begin(), operation.GetLoadedPreloadIDs().end());
    }
    // std::unique drops only neighbouring duplicates, so the sort must come first. Lists 7, 3 and
    // 3, 9 become 3, 7, 9. IDs already in output are neither sorted nor compared with these.
    std::sort(collected.begin(), collected.end());
    collected.erase(std::unique(collected.begin(), collected.end()), collected.end());
    output.insert(output.end(), collected.begin(), collected.end());
}

// Asks the given bundle first and then the named ones in order, stopping at the first that has
// preload data for the object. Names that are not registered are passed over. The returned owner
// matters to the walk, because the IDs found are resolved through that bundle's own dependencies.
const AssetBundle* AssetBundleManager::FindAssetBundleForObjectLocked(InstanceID instanceID, const AssetBundle* bundle,
                                                                      const dynamic_array<InternedString>& dependencyNames,
                                                                      dynamic_array<InstanceID>& output) const
{
    if (bundle != nullptr && bundle->AppendPreloadData(instanceID, output))
        return bundle;
    for (const InternedString& name : dependencyNames)
    {
        const AssetBundle* dependency = FindByNameLocked(name.c_str());
        if (dependency != nullptr && dependency->AppendPreloadData(instanceID, output))
            return dependency;
    }
    return nullptr;
}

// Walks the preload graph with an explicit stack, so depth is not limited by the call stack. Each
// ID enters visitedList once, which also ends cycles. Starting from 5, if its bundle lists 5 and 9
// for it, 5 is skipped as visited and 9 is pushed with that bundle as owner; the result is 5, 9.
void AssetBundleManager::CollectPreloadClosure(const AssetBundle* bundle, const dynamic_array<InternedString>& dependencyNames,
                                               dynamic_array<InstanceID>& list, bool lockHeld)
{
    struct Item
    {
        InstanceID instanceID;
        const AssetBundle* bundle;
        // Points into the caller's list or into a bundle's dependency table, so both must outlive
        // the walk.
        const dynamic_array<InternedString>* names;
    };
    // Held for the whole walk: the bundles found by name must stay registered (and so alive)
    // while their tables are read.
    OptionalReadLock lock(m_Lock, lockHeld);

    IntHashMap<InstanceID, bool> visited(kMemTempAlloc);
    visited.reserve(list.size());
    dynamic_array<InstanceID> visitedList(kMemTempAlloc);
    visitedList.reserve(list.size());
    dynamic_array<Item> stack(kMemDynamicArray);
    auto pushAll = [&](const dynamic_array<InstanceID>& ids, const AssetBundle* owner, const dynamic_array<InternedString>* names) {
        for (InstanceID instanceID : ids)
        {
            if (!visited.insert(instanceID, true).second)
                continue;
            visitedList.push_back(instanceID);
            // Objects in memory keep their place but their own preloads are not followed.
            if (IsLoadedObject(instanceID))
                continue;
            stack.push_back(Item{instanceID, owner, names});
        }
    };
    pushAll(list, bundle, &dependencyNames);

    dynamic_array<InstanceID> found(kMemTempAlloc);
    while (!stack.empty())
    {
        // Copied, because pushAll may grow the stack and move its storage.
        const Item item = stack.back();
        stack.pop_back();
        // The lookup appends, so results of the previous item have to go first.
        found.clear();
        const AssetBundle* owner = FindAssetBundleForObjectLocked(item.instanceID, item.bundle, *item.names, found);
        if (owner != nullptr)
            pushAll(found, owner, &owner->GetDependencies());
    }
    // Hash order is not used for the result. Ascending IDs give the later stable sort a fixed
    // order for objects with equal keys.
    std::sort(visitedList.begin(), visitedList.end());
    list.assign(visitedList.begin(), visitedList.end());
}

void AssetBundleManager::CollectPreloadDependencies(const AssetBundle* bundle, const dynamic_array<InternedString>& dependencyNames,
                                                    dynamic_array<InstanceID>& list, bool scriptsOnly, bool lockHeld)
{
    if (list.empty() || (bundle != nullptr && bundle->HasExplicitDataLayout()))
        return;
    CollectPreloadClosure(bundle, dependencyNames, list, lockHeld);
    SortObjectsForLoading(list, scriptsOnly);
}

void AssetBundleManager::CollectPreloadDependenciesOfBundle(InstanceID bundleInstanceID, dynamic_array<InstanceID>& list, bool scriptsOnly)
{
    {
        ReadLockScope lock(m_Lock);
        // Looked up under the read lock, so that the bundle found cannot be unregistered before
        // its tables have been walked.
        Object* object = bundleInstanceID != 0 ? FindInInstanceIDMap(bundleInstanceID, true) : nullptr;
        // An object of another class under the ID is no bundle of ours either.
        if (object == nullptr || !object->IsDerivedFrom(AssetBundle::GetStaticTypeRecord()))
        {
            MORIX_LOG_WARNING("Asset bundle was already unloaded.");
            return;
        }
        const AssetBundle& bundle = static_cast<const AssetBundle&>(*object);
        if (list.empty() || bundle.HasExplicitDataLayout())
            return;
        // The lock is already held here and is not recursive, so the walk is told not to take it
        // again.
        CollectPreloadClosure(&bundle, bundle.GetDependencies(), list, true);
    }
    // The store is asked without the registry lock.
    SortObjectsForLoading(list, scriptsOnly);
}

// Builds one sort key for each ID from a single batch query and writes the sorted IDs back. With
// scriptsOnly the list shrinks to the scripts, possibly to nothing.
void SortObjectsForLoading(dynamic_array<InstanceID>& list, bool scriptsOnly)
{
    struct Record
    {
        InstanceID instanceID;
        int32_t scriptFlag;
        int32_t fileIndex;
        int64_t localIdentifier;
    };
    ObjectStore* store = GetObjectStorePtr();
    dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
    dynamic_array<FileObjectReference> references(kMemTempAlloc);
    classes.reserve(list.size());
    references.reserve(list.size());
    // Without a store both arrays stay empty. The bounds checks below then give every ID no type
    // and a default reference, so the list keeps its order, or becomes empty with scriptsOnly.
    if (store != nullptr)
        store->ClassesOfInstanceIDs(list.data(), list.size(), classes, references);
    const TypeRecord* scriptType = GetTypeRegistryPtr() != nullptr ? FindTypeByName("MonoScript") : nullptr;

    dynamic_array<Record> records(kMemTempAlloc);
    records.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        const TypeRecord* type = i < classes.size() ? classes[i] : nullptr;
        // The null test matters when the script type is not found either: two null pointers would
        // otherwise compare equal and make every unknown object a script.
        const bool isScript = type != nullptr && type == scriptType;
        if (scriptsOnly && !isScript)
            continue;
        const FileObjectReference reference = i < references.size() ? references[i] : FileObjectReference{};
        records.push_back(Record{list[i], isScript ? -1 : 0, reference.serializedFileIndex, reference.pathID});
    }
    // Script (file 5, ID 1) sorts before (2, 3) and (2, 10), since its flag -1 beats 0 before the
    // file index is compared. Stability keeps equal keys in their incoming order.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (a.scriptFlag != b.scriptFlag)
            return a.scriptFlag < b.scriptFlag;
        if (a.fileIndex != b.fileIndex)
            return a.fileIndex < b.fileIndex;
        return a.localIdentifier < b.localIdentifier;
    });
    list.resize_uninitialized(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        list[i] = records[i].instanceID;
}

void LoadPreloadDependencies(const AssetBundle* bundle, dynamic_array<InstanceID>& list, bool scriptsOnly)
{
    if (bundle != nullptr)
    {
        // Passes false for the lock flag, so the calling thread must not hold the registry lock
        // here.
        if (AssetBundleManager* registry = GetAssetBundleRegistry())
            registry->CollectPreloadDependencies(bundle, bundle->GetDependencies(), list, scriptsOnly, false);
    }
    for (InstanceID instanceID : list)
    {
        // Tested just before each load, so an object that an earlier load in this loop brought in
        // is not requested again.
        if (instanceID != 0 && FindInInstanceIDMap(instanceID, true) == nullptr)
            LoadObjectByInstanceID(instanceID);
    }
}
} // namespace morix
