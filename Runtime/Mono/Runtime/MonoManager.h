#pragma once
// The scripting runtime's boot and its manager.
//
// The root-domain boot and the runtime's shutdown: once the runtime library is open
// (ScriptingRuntimeLoader.h), MonoManager::InitializeRootDomain hands the runtime the
// engine's native-library callbacks, its options and the folders of the assemblies and of
// its configuration, creates the root domain "Morix Root Domain" and registers every
// internal call of the bindings. It runs before any MonoManager object exists; what it leaves
// (the assembly search folders, the class user-data offset) serves the rest of the scripting
// runtime. CleanupScriptingRuntime ends the runtime for good at the end of the run. What the
// boot, the shutdown and the assembly load ask of the parts of the scripting layer above them
// (the bindings, the records of the layers below, the script components, the script field
// handler tables) are the steps the boot's caller hands to the boot (ScriptingRuntimeSteps.h).
//
// MonoManager (class 116, game-manager slot 5) is the global manager of the scripting runtime,
// loaded with the other global managers. Its stored data names every assembly the game uses;
// an assembly's index in "m_AssemblyNames" is its index everywhere here (images, kinds,
// search folders). Indices 0 to 47 are the engine's slots (only 0 to 46 are ever loaded),
// 48 and above the game's own assemblies. When it is awoken it loads them in two phases:
// the engine's first (then the core library's class table is filled and the class tables of
// the engine types are rebuilt), then the rest. It answers class lookups by assembly, owns
// the tables that tie managed classes to engine types, and the registry of script caches (its
// script list and that registry are defined beside the scripts, in
// Scripts/MonoManagerScriptRegistry.cpp).
//
// Threads: the boot, the shutdown, the loads and the table rebuilds run on the main thread.
// The native-library callbacks run on whichever thread the runtime loads a library on; they
// only read state that no longer changes after the boot. The class lookups and table reads
// may run on any attached thread while no load runs. The script-cache registry has a lock of
// its own: finding, making and entering a cache is one step (AcquireScriptCache).

#include <cstdint>
#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct MonoScriptCache;
struct ScriptingRuntimeSteps;
class MonoScript;

constexpr int32_t kMonoManagerVersion = 3;
// Engine slots 0 to 47; 47 is never loaded, lookups that fail in 0 go on in 1 to 46.
constexpr int32_t kEngineAssemblySlotCount = 48;
constexpr int32_t kLastLoadedEngineAssemblySlot = 46;
// "m_AssemblyTypes": 1 marks a game (user) assembly; GetAssemblyType answers 2 past the list.
constexpr int32_t kUserAssemblyType = 1;
constexpr int32_t kUnknownAssemblyType = 2;
// Search-folder entries besides an index of GetRuntimeSearchPaths.
constexpr int32_t kAssemblyNotFound = -1;
constexpr int32_t kAssemblyNotLookedUp = -2;

// ReloadAssembly's answers.
enum ReloadAssemblyResult : int32_t
{
    kReloadAssemblySucceeded = 0,
    kReloadAssemblyEngineFailed = 2,
};

// One bit per assembly index, in 32-bit words (bit i in word i / 32).
class AssemblyLoadMask
{
public:
    AssemblyLoadMask() = default;
    explicit AssemblyLoadMask(size_t bitCount) { Resize(bitCount); }

    void Resize(size_t bitCount);
    size_t GetBitCount() const { return m_BitCount; }
    bool IsEmpty() const { return m_BitCount == 0; }
    bool Test(size_t bit) const { return bit < m_BitCount && (m_Words[bit / 32] & (1u << (bit % 32))) != 0; }
    void Set(size_t bit, bool value);

private:
    dynamic_array<uint32_t> m_Words{kMemDynamicArray};
    size_t m_BitCount = 0;
};

// Created by the caller of ReloadAssembly and handed on to EndReloadAssembly.
struct ReloadAssemblyState
{
    dynamic_array<InstanceID> behaviours{kMemMono};
    int64_t startMicroseconds = 0;
};

// The class-to-type table's entries, sorted by class handle.
struct ManagedClassTypePair
{
    MonoClass* klass;
    const TypeRecord* type;
};
// Sorts by class handle, keeping equal handles in their order, and drops each entry whose
// handle equals the one before it: of several entries for one class the first appended stays.
void SortClassToTypeTable(dynamic_array<ManagedClassTypePair>& table);
// The binary search of a sorted table: the type of the entry with exactly that handle, or null.
const TypeRecord* FindTypeInClassToTypeTable(const dynamic_array<ManagedClassTypePair>& table, MonoClass* klass);

class MonoManager : public GlobalGameManager
{
public:
    // False only when the root domain cannot be created (nothing is logged here). The steps
    // (may be null) are kept until CleanupScriptingRuntime.
    static bool InitializeRootDomain(const dynamic_array<String>& assemblySearchPaths, String configFolder, String managedFolder, int argc,
                                     char** argv, const ScriptingRuntimeSteps* steps);
    // Logs "Mono path[%d] = '%s'" per path and "Mono config path = '%s'", then hands the
    // folders to the runtime. The list holds at least one path.
    static void SetSearchPaths(const dynamic_array<String>& paths, const String& configFolder);

    // Takes game-manager slot 5.
    explicit MonoManager(MemoryLabel label);
    // Runs the domain-unloading callbacks (ClearCorlibClassTable), then frees the tables. The
    // caches the registry points at are not released here.
    ~MonoManager() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The whole assembly load (the mode is not used). Without a running runtime nothing loads.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Removes the log dispatcher's message hook, then leaves every manager slot.
    void CleanupBeforeDestroy() override;

    // The two phases. ReloadAssembly loads the engine slots; EndReloadAssembly the rest and
    // answers whether some assembly failed.
    ReloadAssemblyResult ReloadAssembly(ReloadAssemblyState& state);
    bool EndReloadAssembly(const ReloadAssemblyState& state, AssemblyLoadMask mask);
    // Loads every assembly whose bit is set (engine slots already loaded are kept); true when
    // one failed. Calls "ClassLibraryInitializer.Init" when it loaded an engine assembly.
    bool LoadAssemblies(AssemblyLoadMask mask);
    // Finds the file of assembly index (once per load) and records its folder.
    bool FindAssemblies(int32_t index);
    bool AssemblyFileExists(int32_t index, int32_t searchFolder) const;
    String GetAssemblyPath(int32_t index) const;
    AssemblyLoadMask BuildAssemblyLoadMask();
    // The core library's class table, then the project folder for managed stack traces.
    virtual void OnEngineAssembliesLoaded();

    // Classes by assembly file name: "mscorlib.dll" is the core library; a listed name is its
    // slot (a miss in slot 0 goes on in 1 to 46); another name is an assembly already loaded
    // under that name without its ".dll". Null before the runtime is up.
    MonoClass* FindClassInAssembly(const char* className, const char* nameSpace, const char* assemblyFileName) const;
    // The core library first, then every loaded image in index order.
    MonoClass* FindClassInAllImages(const char* className, const char* nameSpace) const;
    int32_t GetAssemblyIndexOfImage(MonoImage* image) const;
    // Null where the assembly is not loaded (and past the list).
    MonoImage* GetAssemblyImage(int32_t index) const;
    // Whether some engine slot holds a loaded image.
    bool HasEngineAssemblies() const;
    // The stored name of a loaded slot (under its own label); else an empty String.
    String GetLoadedAssemblyName(int32_t index) const;
    // "m_AssemblyTypes"[index], 2 outside the list.
    int32_t GetAssemblyType(int32_t index) const;
    const dynamic_array<String>& GetAssemblyNames() const { return m_AssemblyNames; }
    const dynamic_array<int32_t>& GetAssemblyTypes() const { return m_AssemblyTypes; }
    // The lists a build writes (the editor's side of the stored data); types parallel to names.
    void SetAssemblyNames(const dynamic_array<String>& names, const dynamic_array<int32_t>& types);
    // The search folder of each index (kAssemblyNotLookedUp, kAssemblyNotFound or an index).
    const dynamic_array<int32_t>& GetSearchFolderIndices() const { return m_SearchFolderIndices; }

    // "m_Scripts", sorted by instance ID without duplicates.
    const dynamic_array<InstanceID>& GetScripts() const { return m_Scripts; }
    // Enters the script's instance ID (0 for null) in its sorted place, once.
    void RegisterScript(const MonoScript* script);
    // The first script of "m_Scripts", in ID order, whose class is the class (identity), or
    // whose class name matches: a dotted name splits at its last '.' into namespace and class
    // name, a name without '.' matches any namespace. Scripts not in memory are loaded;
    // destroyed ones are skipped.
    MonoScript* FindScriptForClass(MonoClass* klass) const;
    MonoScript* FindScriptByClassName(const char* fullName) const;

    CorlibClassTable& GetCorlibClassTableStorage() { return m_CorlibClassTable; }

    // The managed type tables (rebuilt after every load of the engine assemblies).
    void RebuildManagedTypeTables();
    // The per-type class table's slot; null outside it.
    MonoClass* GetManagedClassForTypeIndex(uint32_t typeIndex) const
    {
        return typeIndex < m_ClassesByTypeIndex.size() ? m_ClassesByTypeIndex[typeIndex] : nullptr;
    }
    const dynamic_array<MonoClass*>& GetClassesByTypeIndex() const { return m_ClassesByTypeIndex; }
    const dynamic_array<ManagedClassTypePair>& GetClassToTypeTable() const { return m_ClassToType; }
    // Binary search of the class-to-type table.
    const TypeRecord* FindNativeTypeForClass(MonoClass* klass) const;

    // The script-cache registry, keyed by the complement of the class handle. The registry
    // holds one counted reference on each cache it stores.
    MonoScriptCache* FindScriptCache(int64_t key) const;
    // Keeps an existing cache under the key; fills an empty entry; else inserts.
    void RegisterScriptCache(MonoScriptCache* cache);
    // Drops the entry when only the registry still holds its cache (count below 2), releasing
    // the registry's reference.
    void ReleaseScriptCacheIfUnused(int64_t key);
    // One step under the registry's lock: the registered cache of the class (its execution
    // order updated when executionOrder is not 0), or a new one from create entered with the
    // registry's reference; either way with one more reference for the caller.
    using ScriptCacheFactory = MonoScriptCache* (*)(MonoClass* klass, Object* holder, int32_t executionOrder);
    MonoScriptCache* AcquireScriptCache(MonoClass* klass, Object* holder, int32_t executionOrder, ScriptCacheFactory create);
    size_t GetScriptCacheCount() const;

private:
    using ScriptCacheRegistry = std::map<int64_t, MonoScriptCache*, std::less<int64_t>,
                                         LabelledAllocator<std::pair<const int64_t, MonoScriptCache*>, kMemScriptManager>>;

    template<class TransferFunction>
    void TransferScripts(TransferFunction& transfer);
    void SortScripts();
    void ClearEngineImages();
    void LogManagerError(const char* message, int32_t line) const;

    // Declared in the order the members are torn down backwards.
    dynamic_array<InstanceID> m_Scripts{kMemScriptManager};
    CorlibClassTable m_CorlibClassTable{};
    dynamic_array<MonoClass*> m_ClassesByTypeIndex{kMemScriptManager};
    ScriptCacheRegistry m_ScriptCaches;
    mutable Mutex m_ScriptCacheLock;
    dynamic_array<ManagedClassTypePair> m_ClassToType{kMemScriptManager};
    dynamic_array<String> m_AssemblyNames{kMemScriptManager};
    dynamic_array<int32_t> m_AssemblyTypes{kMemDynamicArray};
    dynamic_array<MonoImage*> m_AssemblyImages{kMemScriptManager};
    dynamic_array<int32_t> m_SearchFolderIndices{kMemDynamicArray};
    int32_t m_OverrideSearchState = -1;
};

// The manager in slot 5, or null.
MonoManager* GetMonoManagerInstance();
// The per-type class table, the class-to-type table and the classes' user data, rebuilt.
void RebuildManagedTypeTables(MonoManager& manager);
// Calls the managed MorixSynchronizationContext.InitializeSynchronizationContext (a thrown
// exception is logged there).
void InitializeManagedSynchronizationContext();

// Class 116, concrete. Main thread, before type indices are assigned.
void RegisterClass_MonoManager();

bool IsScriptingRuntimeInitialized();
// The runtime's shut-down, once, after the main loop: the runtime's own clean-up, default
// actions for SIGSEGV and SIGABRT, and the boot's state freed.
void CleanupScriptingRuntime();

// The assembly search folders in search order; empty outside the boot's lifetime.
const dynamic_array<String>& GetRuntimeSearchPaths();
// True when the path names (same device and inode) one of the search folders.
bool IsAssemblySearchFolder(const String& path);
// The runtime's platform-assembly test: whether the assembly's folder (backslashes read as
// slashes) is a search folder.
bool IsPlatformAssemblyPath(const char* assemblyPath);
// What the runtime answered for the offset of a class's user-data slot.
int32_t GetClassUserDataOffset();
// The folder native fallbacks are opened from, fixed at the start of the boot.
const char* GetRuntimeFallbackLibraryFolder();

// The callbacks handed to the runtime, public for their tests. The plug-in finder maps
// the last path component of the name under the latest runtime and the whole name under
// the legacy one. The library fallback leaves names that are paths (existing ones, and
// absolute ones) to the runtime (null) and opens the others from the fallback folder; its failures are printed only when
// the runtime asked for an error ("Fallback handler could not load library %s", "...
// symbol %s").
const char* FindNativePluginForRuntime(const char* name);
void* RuntimeFallbackLoadLibrary(const char* name, int32_t flags, char** error, void* userData);
void* RuntimeFallbackLookupSymbol(void* library, const char* name, char** error, void* userData);
void* RuntimeFallbackCloseLibrary(void* library, void* userData);

} // namespace morix
