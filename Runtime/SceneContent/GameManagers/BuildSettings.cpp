/*
 * Holds the settings a build was made with: its scenes, plugins to preload, feature flags, version
 * and hash tables. Transfer reads or writes them in a fixed order and, on reading, checks the
 * version and sorts the class hashes for the binary search behind the getters. AwakeFromLoad then
 * derives the level file names from the scenes, so it has to run after every change to them. Scene
 * lookups work on those two lists by index, name or path. The settings object is found through its
 * manager slot, and a callback registered by the constructor hands its plugin list to the
 * installed loader.
 */
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/Utilities/EngineVersion.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
const char* const kMinimumBuildSettingsVersion = "5.0.0a1";

namespace
{
const char kAssetsFolder[] = "Assets/";
const char kSceneExtension[] = ".morix";
// A new object carries this version, which is older than kMinimumBuildSettingsVersion: a read that
// leaves m_Version untouched therefore fails CheckStoredVersion.
const char kDefaultVersion[] = "1.6.0";
constexpr int32_t kNullClassID = -1;

// The stored bytes nothing reads have no names of their own in stored data; these are the
// names this build describes them under.
constexpr const char* kReservedFlagNames[kBuildSettingsReservedFlagCount] = {
    "reservedFlag0", "reservedFlag1", "reservedFlag2", "reservedFlag3", "reservedFlag4", "reservedFlag5", "reservedFlag6",
};

UpCallSlot<const NativePluginLoader*> s_NativePluginLoader;

[[noreturn]] void ExitProcessWithStatus1() { std::exit(1); }

// Null means the process exits with status 1.
IncompatibleBuildSettingsExit s_IncompatibleExit = nullptr;

// The lengths are compared first because the comparison covers a's length only: without that,
// "Main" would match "MainMenu".
bool MatchesIgnoringCase(const String& a, const String& b)
{
    return a.length() == b.length() && CompareIgnoreCaseN(a.c_str(), b.c_str(), a.length()) == 0;
}

// Longer than the folder name, its six letters in any case, then '/'.
bool BeginsWithAssetsFolder(const String& text)
{
    return text.length() > 6 && CompareIgnoreCaseN(text.c_str(), "assets", 6) == 0 && text.c_str()[6] == '/';
}

bool ContainsSlash(const String& text) { return std::memchr(text.c_str(), '/', text.length()) != nullptr; }

// The stored class ID's record: null for -1, a placeholder for a class this build lacks, so
// that an unknown class keeps an identity of its own (and is written back with its ID).
const TypeRecord* ResolveStoredClassID(int32_t classID)
{
    if (classID == kNullClassID)
        return nullptr;
    const TypeRecord* type = FindTypeByClassID(classID);
    return type != nullptr ? type : FindOrCreateTypeByClassID(classID);
}

// Type records ordered by identity; the null type (address 0) comes first.
bool TypeOrderedBefore(const TypeRecord* a, const TypeRecord* b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); }

// A "Type*" field: a native class stored as its persistent class ID (4 bytes).
template<class TransferFunction>
void TransferClassReference(TransferFunction& transfer, const TypeRecord*& type, const char* name)
{
    if constexpr (kIsTypeTreeBuildKind<TransferFunction>)
    {
        transfer.BeginTransfer(name, "Type*", &type, kMetaFlagNone);
        // The size is given by hand, since the field in memory is a pointer while the stored value
        // is a 4-byte ID.
        transfer.SetCurrentByteSize(4);
        transfer.EndTransfer();
    }
    else if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        // Stored as "Type*" the value is the class ID; stored as another integer type, the
        // registered conversion resolves it.
        ConversionFunction conversion = nullptr;
        // A positive result means the stored type is "Type*" itself. When the field is not stored,
        // type keeps its value and the early return skips EndTransfer.
        const int found = transfer.BeginTransfer(name, "Type*", &conversion, false);
        if (found == TypeTreeReadTransfer::kNotStored)
            return;
        if (found > 0)
            type = ResolveStoredClassID(transfer.template ReadCurrentValue<int32_t>());
        else if (conversion != nullptr)
            conversion(&type, transfer);
        transfer.EndTransfer();
    }
    else
    {
        // One local serves both directions: writing sends the ID, or -1 for null, and reading
        // overwrites it before it is resolved to a record.
        int32_t classID = type != nullptr ? type->classID : kNullClassID;
        transfer.Transfer(classID, name);
        if constexpr (TransferFunction::IsReading())
            type = ResolveStoredClassID(classID);
    }
}

// A "map" of pairs: the count and the entries, with no padding after them in any kind.
template<class TransferFunction, class Entry>
void TransferHashTable(TransferFunction& transfer, dynamic_array<Entry>& table, const char* name)
{
    if constexpr (kIsTypeTreeBuildKind<TransferFunction>)
    {
        transfer.BeginTransfer(name, "map", &table, kMetaFlagNone);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagNone);
        // A default entry stands for the element, so the layout is described even when the table
        // is empty.
        Entry entry;
        transfer.Transfer(entry, "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (kIsBinaryReadKind<TransferFunction>)
    {
        const int32_t count = transfer.ReadCount(Entry::kMinimumStoredBytes);
        table.resize(static_cast<size_t>(count));
        if (table.size() != static_cast<size_t>(count))
        {
            // The storage could not be had (reported by the memory system).
            table.clear();
            return;
        }
        for (Entry& entry : table)
            entry.Transfer(transfer);
    }
    else if constexpr (kIsBinaryWriteKind<TransferFunction>)
    {
        // The count goes out as 32 bits ahead of the entries, in the order the binary read above
        // takes them.
        int32_t count = static_cast<int32_t>(table.size());
        transfer.TransferBasicData(count);
        for (Entry& entry : table)
            entry.Transfer(transfer);
    }
    else
        transfer.TransferWithTypeString(table, name, "map");
}
} // namespace

// The members are named "first" and "second" because a table entry is stored as a pair of a map.
// The names are part of the stored layout.
template<class TransferFunction>
void RuntimeClassHash::Transfer(TransferFunction& transfer)
{
    TransferClassReference(transfer, type, "first");
    transfer.Transfer(hash, "second");
}

template<class TransferFunction>
void ScriptHash::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(key, "first");
    transfer.Transfer(hash, "second");
}

MORIX_IMPLEMENT_TYPE_RECORD(BuildSettings);

// Constructing the settings is what hooks up plugin preloading. The callback holds no pointer to
// this object but looks the settings up when it runs, so it may stay registered after the object
// is gone.
BuildSettings::BuildSettings(MemoryLabel label)
    : GlobalGameManager(label)
    , scenes(kMemDynamicArray)
    , levelFileNames(kMemDynamicArray)
    , preloadedPlugins(kMemDynamicArray)
    , enabledVRDevices(kMemDynamicArray)
    , buildTags(kMemDynamicArray)
    , runtimeClassHashes(kMemDynamicArray)
    , scriptHashes(kMemDynamicArray)
    , m_AuthToken(kMemString)
    , m_Version(kDefaultVersion, kMemString)
    , m_GraphicsAPIs(kMemDynamicArray)
{
    // Once per process: RegisterUnique leaves the list alone when the callback is there, and
    // logs "Callback registration failed. Increase kMaxCallback." when the list is full.
    GetEngineCallbacks().engineInitializedNoGraphics.RegisterUnique(&PluginPreloadCallback);
}

BuildSettings::~BuildSettings() = default;

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    GlobalGameManager::AwakeFromLoad(awakeMode);
    // The names are derived and not stored: three scenes give level0, level1 and level2. Clearing
    // first keeps a second awake from appending them again.
    levelFileNames.clear();
    levelFileNames.reserve(scenes.size());
    for (size_t index = 0; index < scenes.size(); ++index)
        levelFileNames.push_back(FormatString("level%d", static_cast<int>(index)));
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
    {
        // Nothing here refers to objects.
        (void)transfer;
    }
    else
    {
        // The order of the calls below is the stored layout. Binary data is read by position, so
        // moving, adding or dropping a field shifts everything after it.
        transfer.SetVersion(kBuildSettingsVersion);
        transfer.Transfer(scenes, "scenes");
        transfer.Transfer(preloadedPlugins, "preloadedPlugins");
        transfer.Transfer(enabledVRDevices, "enabledVRDevices");
        transfer.Transfer(buildTags, "buildTags");
        transfer.Transfer(buildGUID, "buildGUID");
        // Six of the seven reserved flags lie together here; the seventh has its place further
        // down, between hasLocalLightShadows and enableDynamicBatching.
        for (int i = 0; i < 6; ++i)
            transfer.TransferWithTypeString(reservedFlags[i], kReservedFlagNames[i], "bool");
        transfer.Transfer(hasShadows, "hasShadows");
        transfer.Transfer(hasSoftShadows, "hasSoftShadows");
        transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
        transfer.TransferWithTypeString(reservedFlags[6], kReservedFlagNames[6], "bool");
        transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
        transfer.Transfer(isDebugBuild, "isDebugBuild");
        transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
        transfer.Transfer(hasClusterRendering, "hasClusterRendering");
        // Fourteen flags end here, and the alignment has to be restored before the strings that
        // follow.
        transfer.Align();
        transfer.Transfer(m_Version, "m_Version");
        transfer.Transfer(m_AuthToken, "m_AuthToken");
        // The check comes as soon as the version is known, before the hash tables of incompatible
        // data are read.
        if constexpr (TransferFunction::IsReading())
            CheckStoredVersion();
        TransferHashTable(transfer, runtimeClassHashes, "runtimeClassHashes");
        // Records are ordered by address, which can differ from run to run, so the stored order is
        // of no use to the binary search.
        if constexpr (TransferFunction::IsReading())
            SortRuntimeClassHashes();
        // These entries are not sorted after reading: GetScriptHash relies on their being stored
        // in ascending order of key.
        TransferHashTable(transfer, scriptHashes, "scriptHashes");
        transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(BuildSettings);

// The minimum itself passes: "5.0.0a1" is accepted, while "1.6.0" logs the error and takes the
// exit.
void BuildSettings::CheckStoredVersion() const
{
    const EngineVersion minimum = ParseEngineVersion(kMinimumBuildSettingsVersion);
    if (!(ParseEngineVersion(m_Version.c_str()) < minimum))
        return;
    MORIX_LOG_ERROR("Incompatible build settings.");
    if (s_IncompatibleExit != nullptr)
        s_IncompatibleExit();
    else
        ExitProcessWithStatus1();
}

// The function replaces the process exit, and null brings the exit back. If the function returns,
// the read carries on with the remaining fields.
void SetIncompatibleBuildSettingsExit(IncompatibleBuildSettingsExit exitFunction) { s_IncompatibleExit = exitFunction; }

void BuildSettings::SortRuntimeClassHashes()
{
    std::sort(runtimeClassHashes.begin(), runtimeClassHashes.end(), [](const RuntimeClassHash& a, const RuntimeClassHash& b) {
        // Entries of one type are ordered by hash, so duplicates end up in a fixed order and a
        // lookup finds the smallest hash.
        if (a.type != b.type)
            return TypeOrderedBefore(a.type, b.type);
        return a.hash < b.hash;
    });
}

namespace
{
// The first entry not ordered before the wanted key (std::lower_bound's answer), with the
// halving step taken by a conditional move rather than a branch: the keys are hashes, so a
// branch would be mispredicted at every other step.
template<class Entry, class Key, class Before>
const Entry* FindFirstNotBeforeBuildEntry(const Entry* first, size_t count, const Key& wanted, Before before)
{
    // The last line reads *base, which an empty table does not have.
    if (count == 0)
        return first;
    const Entry* base = first;
    while (count > 1)
    {
        const size_t half = count / 2;
        // The answer stays within base to base + count, the end included. With keys 10 20 30 40 50
        // and 35 wanted, 30 is before it, so base moves to 30 and count becomes 3. Then 40 is not
        // before it, twice, and count falls to 2 and 1. The final test finds 30 before 35 and
        // steps on to 40.
        base += before(base[half], wanted) ? half : 0;
        count -= half;
    }
    return base + (before(*base, wanted) ? 1 : 0);
}
} // namespace

Hash128 BuildSettings::GetRuntimeClassHash(const TypeRecord* type) const
{
    const RuntimeClassHash* found =
        FindFirstNotBeforeBuildEntry(runtimeClassHashes.begin(), runtimeClassHashes.size(), type,
                                     [](const RuntimeClassHash& entry, const TypeRecord* wanted) { return TypeOrderedBefore(entry.type, wanted); });
    // The search gives the place where the type would stand, which may be the end or another
    // type's entry, so both are ruled out. An unknown type gets a default Hash128.
    if (found != runtimeClassHashes.end() && found->type == type)
        return found->hash;
    return Hash128();
}

Hash128 BuildSettings::GetScriptHash(const Hash128& scriptKey) const
{
    const ScriptHash* found = FindFirstNotBeforeBuildEntry(scriptHashes.begin(), scriptHashes.size(), scriptKey,
                                                           [](const ScriptHash& entry, const Hash128& wanted) { return entry.key < wanted; });
    if (found != scriptHashes.end() && found->key == scriptKey)
        return found->hash;
    return Hash128();
}

void BuildSettings::SetScenes(const dynamic_array<String>& scenePaths)
{
    // The argument must not be this object's own scenes, which would be emptied here before being
    // copied.
    scenes.clear();
    for (const String& scenePath : scenePaths)
        scenes.push_back(scenePath);
    // Rebuilds the level file names, which would otherwise still match the old list.
    AwakeFromLoad(kAwakeModeDefault);
}

String BuildSettings::GetScenePath(int index) const
{
    if (index < 0 || index >= GetSceneCount())
        return String(kMemString);
    return scenes[static_cast<size_t>(index)];
}

// Case is ignored and the first match wins. "Assets/Levels/Main.morix" is found by that full path,
// by "Levels/Main" or by "Main", but not by "Levels/Main.morix" or "Assets/Levels/Main", since
// each form is compared whole.
int BuildSettings::FindSceneIndex(const String& nameOrPath) const
{
    if (scenes.empty())
        return -1;
    if (ContainsSlash(nameOrPath))
    {
        // Full paths are tried over the whole list first, so an exact path beats an earlier scene
        // that matches only by its relative path.
        for (size_t index = 0; index < scenes.size(); ++index)
        {
            if (MatchesIgnoringCase(scenes[index], nameOrPath))
                return static_cast<int>(index);
        }
        for (size_t index = 0; index < scenes.size(); ++index)
        {
            if (MatchesIgnoringCase(GetAssetRelativeScenePath(scenes[index]), nameOrPath))
                return static_cast<int>(index);
        }
        return -1;
    }
    // Without a slash only the bare file name counts, so of two scenes with the same name in
    // different folders the earlier one is returned.
    for (size_t index = 0; index < scenes.size(); ++index)
    {
        if (MatchesIgnoringCase(PathWithoutExtension(LastPathComponent(scenes[index])), nameOrPath))
            return static_cast<int>(index);
    }
    return -1;
}

int BuildSettings::FindSceneIndexOrLogError(const String& nameOrPath) const
{
    const int index = FindSceneIndex(nameOrPath);
    // The error is only logged; the caller still gets -1 and has to handle it.
    if (index == -1)
        MORIX_LOG_ERROR(
            "Level %s couldn't be found because it has not been added to the build settings.\nTo add a level to the build settings "
            "use the menu File->Build Settings...",
            nameOrPath.c_str());
    return index;
}

String BuildSettings::GetLevelFileName(int index) const
{
    // The bound is the derived list's own size, as it can differ from the scene count until
    // AwakeFromLoad has run.
    if (index < 0 || static_cast<size_t>(index) >= levelFileNames.size())
        return String(kMemString);
    return levelFileNames[static_cast<size_t>(index)];
}

// An unknown scene gives index -1, which GetLevelFileName turns into an empty string.
String BuildSettings::GetLevelFileNameForScene(const String& nameOrPath) const { return GetLevelFileName(FindSceneIndex(nameOrPath)); }

String BuildSettings::GetSceneName(int index) const
{
    if (index < 0 || index >= GetSceneCount())
        return String(kMemString);
    return PathWithoutExtension(LastPathComponent(scenes[static_cast<size_t>(index)]));
}

// "Assets/Levels/Main.morix" becomes "Levels/Main". A path outside the assets folder loses its
// extension only.
String BuildSettings::GetAssetRelativeScenePath(const String& path)
{
    const String withoutExtension = PathWithoutExtension(path);
    if (BeginsWithAssetsFolder(path))
        return PathWithoutFirstComponent(withoutExtension);
    return withoutExtension;
}

// Adds just the parts that are absent: "Levels/Main" becomes "Assets/Levels/Main.morix", while
// "assets/Main.MORIX" comes back unchanged because both tests ignore case.
String BuildSettings::GetFullScenePath(const String& nameOrPath)
{
    String full(kMemString);
    if (!BeginsWithAssetsFolder(nameOrPath))
        full.AppendCString(kAssetsFolder);
    full.Append(nameOrPath);
    if (!HasSuffixIgnoreCase(nameOrPath.c_str(), nameOrPath.length(), kSceneExtension, sizeof(kSceneExtension) - 1))
        full.AppendCString(kSceneExtension);
    return full;
}

BuildSettings* GetBuildSettingsIfPresent()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotBuildSettings);
    // The slot is fetched unchecked, so the type is verified before the cast; an empty slot and a
    // manager of another class both give null.
    if (manager == nullptr || !manager->IsDerivedFrom(BuildSettings::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<BuildSettings*>(manager);
}

// Differs from GetBuildSettingsIfPresent only in logging the absence; the result can still be
// null.
BuildSettings* GetBuildSettings()
{
    BuildSettings* settings = GetBuildSettingsIfPresent();
    if (settings == nullptr)
        MORIX_LOG_ERROR("GetBuildSettings: the build settings are not loaded");
    return settings;
}

void PluginPreloadCallback()
{
    // Having no settings or no loader is an accepted case here, so the quiet getter is used and
    // nothing is logged. The loader is fetched when the callback runs, so it may be installed
    // after the settings are constructed but has to be there by then. Plugins are passed on in
    // list order.
    const BuildSettings* settings = GetBuildSettingsIfPresent();
    if (settings == nullptr)
        return;
    const NativePluginLoader* loader = s_NativePluginLoader.Get();
    if (loader == nullptr || loader->preloadPlugin == nullptr)
        return;
    for (const String& pluginName : settings->preloadedPlugins)
        loader->preloadPlugin(pluginName);
}

void SetNativePluginLoader(const NativePluginLoader* loader) { s_NativePluginLoader.Set(loader); }

const NativePluginLoader* GetNativePluginLoader() { return s_NativePluginLoader.Get(); }

void RegisterClass_BuildSettings()
{
    // The class ID identifies the class in stored data, so it has to stay the same.
    RegisterClass<BuildSettings>({.className = "BuildSettings", .classID = 141, .base = &GlobalGameManager::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(BuildSettings);
} // namespace morix
