#pragma once
// BuildSettings: the global manager that describes the build the player runs (game-manager
// slot 10): the scenes in build order, the native plug-ins to preload, the VR devices and
// graphics device kinds to try, the feature switches the build was made with, the engine
// version that produced the data, and the two hash tables with which asset bundles made for
// other class or script layouts are told apart.
//
// A scene's position in `scenes` is its build index; its data lies in the data folder's file
// "level<index>" (levelFileNames, rebuilt by AwakeFromLoad). Scene references: a name has no
// '/' and is the path's file name without extension; a path has a '/' and is the stored path
// itself, or that path without extension and without a leading "Assets/" folder.
// Comparisons ignore ASCII case and need equal lengths.
//
// Both read kinds check the stored engine version right after "m_AuthToken": data older than
// "5.0.0a1" logs "Incompatible build settings." and ends the process with exit status 1
// from inside the read (no clean-up runs), through a replaceable exit function. Every read
// sorts runtimeClassHashes, so both hash tables are searched by bisection.
//
// The constructor registers the plug-in preload callback once into the engine callback list
// that start-up fires once the global managers have loaded (engineInitializedNoGraphics); the
// callback hands each name of preloadedPlugins to the native plug-in loader's record.
//
// Threads: filled on the main thread while the global managers load; read-only afterwards,
// so any thread may read it then.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

namespace morix
{
constexpr int32_t kBuildSettingsVersion = 2;
// Data made by an engine older than this is refused.
extern const char* const kMinimumBuildSettingsVersion; // "5.0.0a1"
constexpr int kBuildSettingsReservedFlagCount = 7;

// A native class's layout hash. The type is null for a stored class ID of -1, a placeholder
// record ("[UNREGISTERED]") for a class ID this build does not know.
struct RuntimeClassHash
{
    const TypeRecord* type = nullptr;
    Hash128 hash;

    static constexpr size_t kMinimumStoredBytes = 20;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A script class's layout hash, keyed by the script's identity hash.
struct ScriptHash
{
    Hash128 key;
    Hash128 hash;

    static constexpr size_t kMinimumStoredBytes = 32;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class BuildSettings : public GlobalGameManager
{
public:
    explicit BuildSettings(MemoryLabel label);
    ~BuildSettings() override;

    MORIX_DECLARE_TYPE_RECORD();

    // Rebuilds levelFileNames from scenes ("level0", "level1", ...); the mode is not read.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Replaces the scene list and rebuilds the level file names.
    void SetScenes(const dynamic_array<String>& scenePaths);
    int GetSceneCount() const { return static_cast<int>(scenes.size()); }
    // The stored path of a build index; an empty string for an index out of range.
    String GetScenePath(int index) const;

    // The build index of a scene name or path, -1 when none matches (first match wins; with
    // a '/' the stored paths are all compared before the shortened ones).
    int FindSceneIndex(const String& nameOrPath) const;
    // FindSceneIndex, logging the "couldn't be found" error on -1.
    int FindSceneIndexOrLogError(const String& nameOrPath) const;
    // Empty strings for an index out of range or a scene not found; no message.
    String GetLevelFileName(int index) const;
    String GetLevelFileNameForScene(const String& nameOrPath) const;
    // The file name without extension of the stored path.
    String GetSceneName(int index) const;
    // The path without extension and without a leading "Assets/" folder.
    static String GetAssetRelativeScenePath(const String& path);
    // "Assets/" in front unless the text begins so, ".morix" behind unless it ends so (any
    // letter case for both tests); the text keeps its own case.
    static String GetFullScenePath(const String& nameOrPath);

    // The stored hash of a native class (the first in sort order when the class has several),
    // the zero hash when it has none.
    Hash128 GetRuntimeClassHash(const TypeRecord* type) const;
    // The stored hash of a script identity hash, the zero hash when none. The table keeps its
    // stored order, which the build writes ascending.
    Hash128 GetScriptHash(const Hash128& scriptKey) const;
    // Orders runtimeClassHashes by type record (null first), then by hash; every read ends
    // with it.
    void SortRuntimeClassHashes();

    dynamic_array<String> scenes;
    dynamic_array<String> levelFileNames; // derived, never stored
    dynamic_array<String> preloadedPlugins;
    dynamic_array<String> enabledVRDevices;
    dynamic_array<String> buildTags;
    GUID buildGUID;
    dynamic_array<RuntimeClassHash> runtimeClassHashes;
    dynamic_array<ScriptHash> scriptHashes;
    // Seven stored bytes nothing reads: six before "hasShadows", one after
    // "hasLocalLightShadows". Kept so that a write puts them back where they were.
    uint8_t reservedFlags[kBuildSettingsReservedFlagCount] = {};
    bool enableDynamicBatching = true;
    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool hasLocalLightShadows = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    bool hasClusterRendering = false;
    String m_AuthToken;
    String m_Version;
    dynamic_array<int32_t> m_GraphicsAPIs;

private:
    // Logs and ends the process when m_Version is older than the minimum version.
    void CheckStoredVersion() const;
};

// The manager in slot 10. GetBuildSettings logs an error when the slot is empty or holds
// another class, and returns null then; GetBuildSettingsIfPresent is silent.
BuildSettings* GetBuildSettings();
BuildSettings* GetBuildSettingsIfPresent();

// What a read of data older than the minimum version does once it has logged "Incompatible
// build settings.": by default it ends the process with exit status 1. A function installed
// here runs instead and the read goes on (tests and the fuzz target record the call); null
// restores the default. Main thread.
using IncompatibleBuildSettingsExit = void (*)();
void SetIncompatibleBuildSettingsExit(IncompatibleBuildSettingsExit exitFunction);

// Loads the native plug-ins named in the build settings' preloadedPlugins, in list order,
// through the installed NativePluginLoader; nothing when the build settings are not loaded.
// Registered by the build settings' constructor, without user data.
void PluginPreloadCallback();

// The native plug-in loader of the player's start-up, reached from the preload callback.
// Without a record (or a member) the callback loads nothing.
struct NativePluginLoader
{
    // Finds and loads the plug-in of that name, with the loader's own notifications.
    void (*preloadPlugin)(const String& pluginName);
};
void SetNativePluginLoader(const NativePluginLoader* loader);
const NativePluginLoader* GetNativePluginLoader();

// Class 141, concrete. Main thread, before type indices are assigned.
void RegisterClass_BuildSettings();
} // namespace morix
