/*
 * Boots and ends the embedded Mono runtime, loads the listed assemblies into it and keeps the
 * tables that relate managed classes to native types. InitializeRootDomain creates the shared
 * runtime record and must run before a manager awakes, since AwakeFromLoad does nothing without
 * that record. The awake loads in two passes: ReloadAssembly opens the engine slots, the class
 * tables are built from them, and EndReloadAssembly opens the rest. Names, images and types share
 * one slot index throughout, and the class lookups read the images by it. CleanupScriptingRuntime
 * ends the runtime first and frees the record last.
 */
#include "Runtime/Mono/Runtime/MonoManager.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/CrashSignalHandler.h"
#include "Foundation/Startup/BootConfig.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Startup/DebuggerWait.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Files/DataFolderLayout.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/NativePluginLoader.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeSteps.h"

namespace morix
{
namespace
{
constexpr const char kRootDomainName[] = "Morix Root Domain";
constexpr const char kLatestRuntimeVersion[] = "v4.0.30319";
constexpr const char kLegacyRuntimeVersion[] = "v2.0.50727";

// Exists from the boot to CleanupScriptingRuntime; its presence means the runtime is up.
struct RuntimeState
{
    // The folders last given to SetSearchPaths, in search order. MonoManager's
    // m_SearchFolderIndices holds positions in this list, so a changed list makes them stale until
    // the next ReloadAssembly resets them.
    dynamic_array<String> searchPaths{kMemMono};
    // The bytes of every assembly image opened from memory: the runtime reads them in place
    // (opened without a copy of its own) for as long as it runs.
    dynamic_array<String> assemblyBytes{kMemMono};
    // Handed down by the boot's caller.
    const ScriptingRuntimeSteps* steps = nullptr;
};

RuntimeState* s_RuntimeState = nullptr;
// Asked from the runtime during the boot; 0 before that.
int32_t s_ClassUserDataOffset = 0;
// Copied once at the start of the boot and kept to the end of the process: the runtime may
// load libraries on any thread until then.
char* s_FallbackFolder = nullptr;

const ScriptingRuntimeSteps* RuntimeSteps() { return s_RuntimeState != nullptr ? s_RuntimeState->steps : nullptr; }

// Takes the bytes of an image the runtime opened in place, for the runtime's life; they go
// with the runtime's record after its end. An image's bytes are on the heap (a file the inline
// buffer of a String holds is no image), so the record's list may move the Strings.
void KeepAssemblyBytes(String& bytes)
{
    // An empty String is added and then swapped with the argument, so the heap buffer changes
    // owner without moving and the address the runtime reads from stays valid. A copy would put
    // the bytes elsewhere. The caller must have checked that the record exists.
    s_RuntimeState->assemblyBytes.push_back(String(kMemMono));
    s_RuntimeState->assemblyBytes.back().swap(bytes);
}

const dynamic_array<String>& EmptyPaths()
{
    // Gives GetRuntimeSearchPaths something to refer to while no runtime record exists, so its
    // callers can loop without a null test.
    static const dynamic_array<String> empty(kMemMono);
    return empty;
}
} // namespace

// The sequence follows the runtime's needs: callbacks, search paths, signal chaining, options and
// arguments are set before mono_jit_init_version creates the domain, and the calls that use the
// domain or the current thread come after it. False means that the domain could not be created; no
// services or bindings have been registered then.
bool MonoManager::InitializeRootDomain(const dynamic_array<String>& assemblySearchPaths, String configFolder, String managedFolder,
                                       int argc, char** argv, const ScriptingRuntimeSteps* steps)
{
    ScriptingRuntimeFunctionTable& runtime = g_ScriptingRuntime;
    runtime.mono_set_find_plugin_callback(&FindNativePluginForRuntime);

    // A repeated boot replaces the earlier copy. strdup allocates with malloc, so the copy is
    // released with free and not through the engine's memory labels.
    std::free(s_FallbackFolder);
    s_FallbackFolder = strdup(GetMonoFolder().c_str());
    runtime.mono_dl_fallback_register(&RuntimeFallbackLoadLibrary, &RuntimeFallbackLookupSymbol, &RuntimeFallbackCloseLibrary, nullptr);
    s_ClassUserDataOffset = runtime.mono_class_get_userdata_offset();

    // The record has to exist before SetSearchPaths runs, which stores the folders in it only when
    // it is there.
    if (s_RuntimeState == nullptr)
        s_RuntimeState = MORIX_NEW(RuntimeState, kMemMono);
    s_RuntimeState->steps = steps;

    WaitForNativeDebuggerIfRequested();

    const String overrideFolder = GetCommandLineOptionValue(command_line::kOverrideMonoSearchPath);
    if (!overrideFolder.empty() && DirectoryExists(overrideFolder))
    {
        // The override folder is put in front of the regular ones and does not replace them: with
        // override O and paths A and B the list is O, A, B, and a file present in both O and A is
        // taken from O. A folder that does not exist is ignored.
        dynamic_array<String> paths;
        paths.push_back(overrideFolder);
        for (const String& path : assemblySearchPaths)
            paths.push_back(path);
        SetSearchPaths(paths, configFolder);
    }
    else
    {
        SetSearchPaths(assemblySearchPaths, configFolder);
    }

    // The runtime installs its own handlers when the domain is created and passes on the
    // signals it does not handle to these.
    InstallCrashSignalHandlers();
    runtime.mono_set_signal_chaining(1);

    runtime.mono_set_defaults(0, runtime.mono_parse_default_optimizations(nullptr));
    // The runtime takes a char** of writable strings, so a literal will not do; static storage
    // keeps the pointers valid after this method returns.
    static char s_EmptyArgument[] = "";
    static char* s_EmptyArguments[] = {s_EmptyArgument};
    runtime.mono_morix_runtime_set_main_args(argc, argv != nullptr ? argv : s_EmptyArguments);
    runtime.mono_morix_set_data_dir(managedFolder.c_str());

    // One test picks the version string: v4.0.30319 for the latest runtime, v2.0.50727 for any
    // other setting.
    const bool latest = GetScriptingRuntimeVersion() == kScriptingRuntimeLatest;
    MonoDomain* domain = runtime.mono_jit_init_version(kRootDomainName, latest ? kLatestRuntimeVersion : kLegacyRuntimeVersion);
    if (domain == nullptr)
        return false;
    // The runtime took SIGILL and SIGABRT for its own crash report: it does not chain SIGILL, and
    // after an abort its handler may call exit inside the handler, which waits for the heap lock
    // a fault in malloc holds. The engine's handler takes both back (the runtime gives neither a
    // meaning in managed code). Its SIGFPE handler makes a managed exception before it looks
    // where the trap is, and faults on a thread it does not know: the engine's handler comes
    // first and hands it the traps of compiled managed code only.
    InstallCrashSignalHandler(SIGILL);
    InstallCrashSignalHandler(SIGABRT);
    TakeCrashSignalFromRuntime(SIGFPE);
    if (steps != nullptr && steps->installRuntimeServices != nullptr)
        steps->installRuntimeServices();

    runtime.mono_config_parse(nullptr);
    runtime.mono_thread_set_main(runtime.mono_thread_current());
    // The name is the application path with the suffix added, so /a/b becomes /a/b.config. It goes
    // to the domain together with the application folder.
    String configFile = GetApplicationPath();
    configFile.AppendCString(".config");
    runtime.mono_morix_domain_set_config(domain, GetApplicationFolder().c_str(), configFile.c_str());
    runtime.mono_morix_set_embeddinghostname("Morix");
    runtime.mono_runtime_unhandled_exception_policy_set(0);
    if (steps != nullptr && steps->registerBindings != nullptr)
        steps->registerBindings();
    // Comes after the registration of the bindings, so a managed debugger attaches to a domain
    // that has them, unlike the native wait, which comes before the domain exists.
    WaitForManagedDebuggerIfRequested();
    return true;
}

void MonoManager::SetSearchPaths(const dynamic_array<String>& paths, const String& configFolder)
{
    for (size_t i = 0; i < paths.size(); ++i)
        LogPrintf("Mono path[%d] = '%s'\n", static_cast<int>(i), paths[i].c_str());
    LogPrintf("Mono config path = '%s'\n", configFolder.c_str());

    // mono_set_dirs takes a single assembly folder and gets the first path; the complete list
    // follows below. Separators are converted on copies, so the logged and recorded paths keep the
    // form they were given in.
    String firstPath = paths.empty() ? String() : paths[0];
    String config(configFolder);
    ToPlatformPathSeparators(firstPath);
    ToPlatformPathSeparators(config);
    g_ScriptingRuntime.mono_set_dirs(firstPath.c_str(), config.c_str());

    // Each path followed by a NUL, and one more NUL at the end.
    String joined;
    // Paths a and bc give the bytes a, NUL, bc, NUL, NUL. The double NUL is how the runtime finds
    // the end of the list, since no length is passed.
    for (const String& path : paths)
    {
        joined.Append(path.c_str(), path.length());
        joined.push_back('\0');
    }
    joined.push_back('\0');
    g_ScriptingRuntime.mono_set_assemblies_path_null_separated(joined.c_str());

    if (s_RuntimeState != nullptr)
    {
        // Cleared before copying, so paths must be another list than the recorded one.
        s_RuntimeState->searchPaths.clear();
        for (const String& path : paths)
            s_RuntimeState->searchPaths.push_back(path);
    }
}

bool IsScriptingRuntimeInitialized() { return s_RuntimeState != nullptr; }

// Does nothing without a runtime record, so a second call returns at once. The order below
// matters: whatever could still call into the runtime is stopped before the runtime is cleaned up,
// and memory the runtime reads is freed after it.
void CleanupScriptingRuntime()
{
    if (s_RuntimeState == nullptr)
        return;
    // Log records no longer ask the runtime for their traces.
    SetScriptStackTraceProvider(nullptr);
    // The loading thread runs attached to the runtime, whose clean-up waits for the threads
    // attached to it: the thread ends first.
    if (PreloadQueue* queue = GetPreloadQueuePtr())
        queue->StopThread();
    g_ScriptingRuntime.mono_morix_jit_cleanup(g_ScriptingRuntime.mono_get_root_domain());
    // The pointer is read out of the record while the record still exists; it is deleted at the
    // end of this function.
    const ScriptingRuntimeSteps* steps = s_RuntimeState->steps;
    if (steps != nullptr && steps->removeRuntimeServices != nullptr)
        steps->removeRuntimeServices();
    RemoveCrashHandlers();
    // The runtime's clean-up leaves these three on handlers of its own that it has freed:
    // the engine's handlers take them back, as they were before the runtime started.
    InstallCrashSignalHandler(SIGBUS);
    InstallCrashSignalHandler(SIGFPE);
    InstallCrashSignalHandler(SIGILL);
    // Deleted last, because this frees the assembly bytes that the runtime read in place until its
    // clean-up. The null pointer then makes IsScriptingRuntimeInitialized answer false.
    MORIX_DELETE(s_RuntimeState, kMemMono);
    s_RuntimeState = nullptr;
}

const dynamic_array<String>& GetRuntimeSearchPaths() { return s_RuntimeState != nullptr ? s_RuntimeState->searchPaths : EmptyPaths(); }

// Compares device and inode instead of text, so /a/b, /a/./b and a symbolic link to the folder all
// match. A path that does not exist gives false, and a search folder that does not exist is passed
// over.
bool IsAssemblySearchFolder(const String& path)
{
    struct stat pathStatus;
    if (stat(path.c_str(), &pathStatus) != 0)
        return false;
    for (const String& folder : GetRuntimeSearchPaths())
    {
        struct stat folderStatus;
        if (stat(folder.c_str(), &folderStatus) == 0 && folderStatus.st_dev == pathStatus.st_dev &&
            folderStatus.st_ino == pathStatus.st_ino)
            return true;
    }
    return false;
}

int32_t GetClassUserDataOffset() { return s_ClassUserDataOffset; }
const char* GetRuntimeFallbackLibraryFolder() { return s_FallbackFolder != nullptr ? s_FallbackFolder : ""; }

const char* FindNativePluginForRuntime(const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (GetScriptingRuntimeVersion() != kScriptingRuntimeLatest)
        return FindNativePlugin(name);
    // The latest runtime may ask with a path: /x/libfoo.so is looked up as libfoo.so. For the
    // other runtime version the name is passed on whole.
    const String lastComponent = LastPathComponent(String(name));
    return FindNativePlugin(lastComponent.c_str());
}

void* RuntimeFallbackLoadLibrary(const char* name, int32_t, char** error, void*)
{
    // Names that are paths already (an existing file, or any absolute path: the runtime asks
    // for its precompiled images that way) are the runtime's own loader's.
    if (name == nullptr || name[0] == '/' || PathEntryExists(String(name)))
        return nullptr;
    // What arrives here is a relative name that is no existing entry: libfoo.so is tried as
    // libfoo.so inside the fallback folder. RTLD_NOW resolves all symbols at once, so a library
    // with missing dependencies fails here and not at a later call.
    const String path = JoinPaths(String(GetRuntimeFallbackLibraryFolder()), String(name));
    void* library = dlopen(path.c_str(), RTLD_NOW);
    // A non-null error pointer serves as the sign that the caller wants failures reported; the
    // report goes to the log.
    if (library == nullptr && error != nullptr)
        LogPrintf("Fallback handler could not load library %s\n", path.c_str());
    return library;
}

void* RuntimeFallbackLookupSymbol(void* library, const char* name, char** error, void*)
{
    void* address = dlsym(library, name);
    if (address == nullptr && error != nullptr)
        LogPrintf("Fallback handler could not load symbol %s\n", name);
    return address;
}

void* RuntimeFallbackCloseLibrary(void* library, void*)
{
    dlclose(library);
    return nullptr;
}

// ---- The scripting manager.

namespace
{
constexpr const char kMonoManagerSource[] = "Runtime/Mono/MonoManager";
constexpr const char kManagedFolder[] = "Managed";
constexpr const char kCorlibAssemblyName[] = "mscorlib.dll";
constexpr const char kEngineAssemblyName[] = "MorixEngine.dll";
constexpr int32_t kProfilerGCEvents = 256;
// The search mode has three states: unknown after each ReloadAssembly, then off or on once
// FindAssemblies has read the command line, which spares a lookup per assembly.
constexpr int32_t kOverrideSearchUnknown = -1;
constexpr int32_t kOverrideSearchOff = 0;
constexpr int32_t kOverrideSearchOn = 1;
// Mono 6.8 keeps its assembly-name record private: the runtime layer fills a record of at
// least 16 bytes that the caller owns.
constexpr size_t kAssemblyNameRecordSize = 256;

// An entry of "m_Scripts" as it is stored: a reference to a script asset.
struct StoredScriptReference
{
    InstanceID instanceID = 0;

    // The type name stored for each entry. In memory the manager keeps bare instance IDs, so
    // TransferScripts copies between the two forms; changing this string changes the stored type
    // description.
    static const char* GetTypeString() { return "PPtr<MonoScript>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The script class registers later in the build; until then any class is accepted.
        TransferObjectReference(transfer, instanceID, FindTypeByName("MonoScript"));
    }
};

const TypeRecord* FindTypeOrNull(const char* name) { return GetTypeRegistryPtr() != nullptr ? FindTypeByName(name) : nullptr; }

void CollectInstanceIDsOfClass(const char* className, dynamic_array<InstanceID>& output)
{
    // A name without a type record, or a missing type registry, leaves output as it was.
    if (const TypeRecord* type = FindTypeOrNull(className))
        Object::FindAllInstanceIDsOfType(type, output, false);
}

int64_t TickMicroseconds() { return static_cast<int64_t>(GetWallClockTicks()); }

// When true, LoadAssemblies leaves a slot without an image as null and neither logs an error nor
// counts it as a failure.
bool CodegenSkipsFailures() { return BootConfigValueEquals("mono-codegen", "tarvex"); }

void ApplyRuntimeSecuritySettings()
{
    ScriptingRuntimeFunctionTable& runtime = g_ScriptingRuntime;
    // The lambda captures nothing and therefore converts to the plain function pointer the runtime
    // takes; it also turns bool into the runtime's mono_bool. An assembly counts as platform code
    // when its folder is one of the search folders.
    runtime.mono_security_set_core_clr_platform_callback(
        [](const char* path) -> mono_bool { return IsPlatformAssemblyPath(path) ? 1 : 0; });
    runtime.mono_security_set_mode(0);
    runtime.mono_verifier_set_mode(0);
    runtime.mono_morix_socket_security_enabled_set(0);
}

// The behaviour lets go of its instance, its method table and its cache.
void ReleaseScriptInstance(Object& behaviour)
{
    // Without a release step the behaviour still has to drop its managed object, which the
    // fallback does through the script handle alone.
    const ScriptingRuntimeSteps* steps = RuntimeSteps();
    if (steps != nullptr && steps->releaseScriptComponent != nullptr)
        steps->releaseScriptComponent(behaviour);
    else
        behaviour.SetCachedScriptObject(nullptr);
}

// Asks the runtime for an assembly it has loaded already and opens none itself. The runtime knows
// assemblies by simple name, so MorixEngine.dll is asked for as MorixEngine; a name of just ".dll"
// is 4 long and stays whole.
MonoImage* ImageOfLoadedAssembly(const String& fileName)
{
    String name(fileName);
    if (name.length() > 4 && std::strcmp(name.c_str() + name.length() - 4, ".dll") == 0)
        name.resize(name.length() - 4);
    alignas(16) unsigned char record[kAssemblyNameRecordSize] = {};
    MonoAssemblyName* assemblyName = reinterpret_cast<MonoAssemblyName*>(record);
    if (!g_ScriptingRuntime.mono_assembly_name_parse(name.c_str(), assemblyName))
        return nullptr;
    MonoAssembly* assembly = g_ScriptingRuntime.mono_assembly_loaded(assemblyName);
    return assembly != nullptr ? g_ScriptingRuntime.mono_assembly_get_image(assembly) : nullptr;
}

// Accepts a null image, so callers can pass the image of an empty slot without testing it.
MonoClass* ClassInImage(MonoImage* image, const char* nameSpace, const char* className)
{
    return image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, nameSpace, className) : nullptr;
}
} // namespace

void AssemblyLoadMask::Resize(size_t bitCount)
{
    // Rounds up to whole 32-bit words: 32 bits need (32 + 31) / 32 = 1 word, 33 bits need 2, and 0
    // bits need none.
    m_Words.resize_initialized((bitCount + 31) / 32, 0u);
    m_BitCount = bitCount;
}

// Bit 37 lies in word 37 / 32 = 1 under the flag 1 << 5. A bit past the end is ignored, which lets
// BuildAssemblyLoadMask set the engine slots even when fewer assemblies are named.
void AssemblyLoadMask::Set(size_t bit, bool value)
{
    if (bit >= m_BitCount)
        return;
    const uint32_t flag = 1u << (bit % 32);
    m_Words[bit / 32] = value ? (m_Words[bit / 32] | flag) : (m_Words[bit / 32] & ~flag);
}

MORIX_IMPLEMENT_TYPE_RECORD(MonoManager);

MonoManager::MonoManager(MemoryLabel label) : GlobalGameManager(label) { SetGameManagerByIndex(kManagerSlotMonoManager, this); }

MonoManager::~MonoManager()
{
    ClearCorlibClassTable(m_CorlibClassTable);
    m_SearchFolderIndices.ReleaseStorage();
}

void MonoManager::CleanupBeforeDestroy()
{
    // The hook is removed before the base clean-up, so messages logged during that clean-up no
    // longer reach it.
    SetLogMessageHook(nullptr);
    GlobalGameManager::CleanupBeforeDestroy();
}

void MonoManager::LogManagerError(const char* message, int32_t line) const
{
    PostLogMessage(message, 0, kMonoManagerSource, line, kLogModeError, GetInstanceID());
}

// ---- Serialization.

template<class TransferFunction>
void MonoManager::TransferScripts(TransferFunction& transfer)
{
    dynamic_array<StoredScriptReference> scripts(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        // The elements may start uninitialized because the loop writes each one before the
        // transfer reads it.
        scripts.resize_uninitialized(m_Scripts.size());
        for (size_t i = 0; i < m_Scripts.size(); ++i)
            scripts[i].instanceID = m_Scripts[i];
    }
    transfer.TransferWithTypeString(scripts, "m_Scripts", "set");

    // Decides whether the transferred list becomes m_Scripts. Writing never replaces it, and a
    // plain reader does. A transfer with IsApplyingResults decides at run time, and a type-tree
    // read replaces the list only if the data held the field, so data without it leaves the
    // current scripts alone.
    bool replace = TransferFunction::IsReading();
    if constexpr (requires { transfer.IsApplyingResults(); })
        replace = transfer.IsApplyingResults();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        replace = transfer.DidReadLastField();
    if (!replace)
        return;
    m_Scripts.resize_uninitialized(scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i)
        m_Scripts[i] = scripts[i].instanceID;
    SortScripts();
}

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout: moving a field or an Align makes existing
    // data read wrongly. Each array is followed by an alignment, since its bytes may end off a
    // boundary.
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kMonoManagerVersion);
    TransferScripts(transfer);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Align();
    transfer.Transfer(m_AssemblyTypes, "m_AssemblyTypes");
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(MonoManager);

// Keeps m_Scripts a set, as its stored type says: 7, 3, 7 becomes 3, 7. unique drops only
// neighbours that are equal, so the sort has to come first.
void MonoManager::SortScripts()
{
    std::sort(m_Scripts.begin(), m_Scripts.end());
    m_Scripts.erase(std::unique(m_Scripts.begin(), m_Scripts.end()), m_Scripts.end());
}

// The two lists belong together by index, though equal lengths are not enforced: GetAssemblyType
// answers kUnknownAssemblyType past the end of the types. No assembly is loaded here.
void MonoManager::SetAssemblyNames(const dynamic_array<String>& names, const dynamic_array<int32_t>& types)
{
    m_AssemblyNames.clear();
    for (const String& name : names)
        m_AssemblyNames.push_back(name);
    m_AssemblyTypes.assign(types.begin(), types.end());
}

// ---- The assembly load.

void MonoManager::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    GlobalGameManager::AwakeFromLoad(awakeMode);
    // A manager made where no runtime runs (a program without the scripting runtime, or one
    // that failed to start it) has nothing to load into.
    if (!IsScriptingRuntimeInitialized())
        return;
    ReloadAssemblyState state;
    // The engine pass comes first because the class tables need its images. If it fails, neither
    // the tables nor the remaining assemblies are attempted. The second pass gets the full mask
    // and keeps engine images that are already loaded.
    if (ReloadAssembly(state) == kReloadAssemblyEngineFailed)
        return;
    OnEngineAssembliesLoaded();
    morix::RebuildManagedTypeTables(*this);
    EndReloadAssembly(state, BuildAssemblyLoadMask());
}

// First half of a load: cuts the ties between native objects and their managed ones, forgets the
// old images and resets the search, then loads the engine slots alone. The start time goes into
// state for EndReloadAssembly to report.
ReloadAssemblyResult MonoManager::ReloadAssembly(ReloadAssemblyState& state)
{
    LogPrintf("Begin MonoManager ReloadAssembly\n");
    // No loading-thread work may touch scripts while the assemblies change.
    GetPreloadQueue().WaitForAllOperations();
    state.startMicroseconds = TickMicroseconds();
    // Logged only; the reload goes on regardless.
    if (!m_AssemblyImages.empty())
        LogManagerError("Reload Assembly may not be called multiple times in the player", __LINE__);

    CollectInstanceIDsOfClass("MonoBehaviour", state.behaviours);
    // The IDs were collected beforehand and each is resolved again here, so a behaviour that no
    // longer exists is passed over.
    for (InstanceID instanceID : state.behaviours)
        if (Object* behaviour = DereferenceInstanceID(instanceID))
            ReleaseScriptInstance(*behaviour);

    // Behaviours went through their own release above; this pass drops the handle of whatever
    // object still has one, such as the wrapper of an engine object.
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindAllOfType(Object::GetStaticTypeRecord(), objects, true);
    for (Object* object : objects)
        if (object->GetScriptObjectHandle().HasHandle())
            object->SetCachedScriptObject(nullptr);

    // Forgotten, not closed: the domain keeps its assemblies.
    for (size_t i = kEngineAssemblySlotCount; i < m_AssemblyImages.size(); ++i)
        m_AssemblyImages[i] = nullptr;
    ClearEngineImages();

    ClearCorlibClassTable(m_CorlibClassTable);
    ApplyRuntimeSecuritySettings();
    g_ScriptingRuntime.mono_profiler_set_events(kProfilerGCEvents);

    m_OverrideSearchState = kOverrideSearchUnknown;
    // Cleared before resizing so that each slot, and not only added ones, starts as not looked up.
    m_SearchFolderIndices.clear();
    m_SearchFolderIndices.resize_initialized(m_AssemblyNames.size(), kAssemblyNotLookedUp);

    // This mask ends with the engine slots, so LoadAssemblies does not reach the script
    // assemblies. With an override search, FindAssemblies also records the folder in which
    // GetAssemblyPath then finds the file.
    AssemblyLoadMask engineMask(kEngineAssemblySlotCount);
    for (int32_t i = 0; i <= kLastLoadedEngineAssemblySlot; ++i)
        engineMask.Set(static_cast<size_t>(i), FindAssemblies(i));
    const bool failed = LoadAssemblies(engineMask);

    // Collects up to the oldest generation, after the handles above were dropped, so the managed
    // objects they held can go. It runs whether or not the load succeeded.
    g_ScriptingRuntime.mono_gc_collect(g_ScriptingRuntime.mono_gc_max_generation());

    if (!failed)
        return kReloadAssemblySucceeded;
    // A failed load leaves no engine image or class behind for lookups to find, including those
    // that did load.
    ClearEngineImages();
    m_ClassesByTypeIndex.clear();
    m_CorlibClassTable = CorlibClassTable{};
    return kReloadAssemblyEngineFailed;
}

void MonoManager::ClearEngineImages()
{
    // The list may still be shorter than the engine slots. Entries are nulled and not erased,
    // which keeps later slots at their index; LoadAssemblies skips an engine slot that is not
    // null, so without this a reload would keep the old images.
    const size_t count = std::min<size_t>(m_AssemblyImages.size(), kEngineAssemblySlotCount);
    for (size_t i = 0; i < count; ++i)
        m_AssemblyImages[i] = nullptr;
}

// Second half of a load. A failed assembly does not stop it: the remaining steps and callbacks
// still run, and the failure is only returned.
bool MonoManager::EndReloadAssembly(const ReloadAssemblyState& state, AssemblyLoadMask mask)
{
    const bool failed = LoadAssemblies(mask);
    InitializeManagedSynchronizationContext();
    const ScriptingRuntimeSteps* steps = RuntimeSteps();
    if (steps != nullptr && steps->rebuildScriptFieldHandlerTables != nullptr)
        steps->rebuildScriptFieldHandlerTables();
    GetEngineCallbacks().assemblyReloadBeforeObjectCheck.Invoke();

    // Looks for objects that should not exist yet at this point. Finding some is reported as an
    // error, but the completion callbacks follow all the same.
    dynamic_array<InstanceID> scriptObjects(kMemTempAlloc);
    CollectInstanceIDsOfClass("MonoBehaviour", scriptObjects);
    CollectInstanceIDsOfClass("MonoScript", scriptObjects);
    if (!scriptObjects.empty())
        LogManagerError("Instances of MonoBehaviour or MonoScript found during assembly reload.", __LINE__);

    GetEngineCallbacks().assemblyReloadCompleted.Invoke();
    // Ticks are microseconds: a difference of 1500000 is printed as 1.500 seconds.
    const double seconds = static_cast<double>(TickMicroseconds() - state.startMicroseconds) / 1000000.0;
    LogPrintf("- Completed reload, in %6.3f seconds\n", seconds);
    return failed;
}

// Opens each assembly whose bit is set and stores its image in the slot of its name. True means
// that at least one failed; an empty name list or mask has nothing to load and counts as success.
bool MonoManager::LoadAssemblies(AssemblyLoadMask mask)
{
    if (m_AssemblyNames.empty() || mask.IsEmpty())
        return false;
    bool failed = false;
    bool loadedEngineAssembly = false;
    // With 40 names and a mask of 10 bits only slots 0 to 9 are visited, and later slots keep what
    // they hold.
    const size_t count = std::min(m_AssemblyNames.size(), mask.GetBitCount());
    for (size_t i = 0; i < count; ++i)
    {
        if (m_AssemblyImages.size() <= i)
            m_AssemblyImages.resize_initialized(i + 1, nullptr);
        // A clear bit also forgets an image from an earlier load, so lookups do not find classes
        // of an assembly left out this time.
        if (!mask.Test(i))
        {
            m_AssemblyImages[i] = nullptr;
            continue;
        }
        if (i < kEngineAssemblySlotCount)
        {
            // An engine image from the first pass is kept. When the second pass finds all its
            // engine slots filled, the flag below stays false and the class library is not
            // initialized again.
            if (m_AssemblyImages[i] != nullptr)
                continue;
            loadedEngineAssembly = true;
        }

        const String path = GetAssemblyPath(static_cast<int32_t>(i));
        m_AssemblyImages[i] = nullptr;
        const String resolved = ResolveFileSystemPath(path);
        MonoImage* loaded = nullptr;
        String bytes(kMemMono);
        if (ReadTextFile(resolved, bytes))
        {
            // Read in place, not copied, where the runtime's record can keep the bytes: an image
            // the runtime opened holds them to the runtime's end (copying every engine assembly
            // took 3 % of a start's processor time).
            const bool inPlace = s_RuntimeState != nullptr;
            int32_t status = 0;
            MonoImage* image = g_ScriptingRuntime.mono_image_open_from_data_with_name(
                bytes.GetMutableData(), static_cast<uint32_t>(bytes.length()), inPlace ? 0 : 1, &status, 0, resolved.c_str());
            // Handed over before the status is looked at: an image that exists points into this
            // buffer, and the local String would free it at the end of the loop pass.
            if (image != nullptr && inPlace)
                KeepAssemblyBytes(bytes);
            if (status != 0 || image == nullptr)
                LogPrintf("Failed loading assembly %s\n", path.c_str());
            else
            {
                MonoAssembly* assembly = g_ScriptingRuntime.mono_assembly_load_from_full(image, resolved.c_str(), &status, 0);
                // The assembly keeps a reference of its own.
                g_ScriptingRuntime.mono_image_close(image);
                if (status != 0 || assembly == nullptr)
                    LogPrintf("Failed loading assembly '%s'\n", path.c_str());
                else
                    loaded = g_ScriptingRuntime.mono_assembly_get_image(assembly);
            }
        }
        m_AssemblyImages[i] = loaded;
        // Unreadable files, refused images and refused assemblies all end up here as a null image,
        // so the failure is counted in one place. The loop continues with the next slot.
        if (loaded == nullptr && !CodegenSkipsFailures())
        {
            String message("Loading script assembly \"");
            message.Append(path);
            message.AppendCString("\" failed!");
            LogManagerError(message.c_str(), __LINE__);
            failed = true;
        }
    }

    if (loadedEngineAssembly)
    {
        // Runs after the loop, when the assemblies of this pass are open, so the initializer can
        // use types from any engine module among them. A class library without the method is left
        // uninitialized.
        ManagedMethodCall initialize;
        initialize.InitByPath(kEngineAssemblyName, "MorixEngine", "ClassLibraryInitializer", "Init");
        if (initialize.GetMethod() != nullptr)
            initialize.InvokeForObject();
    }
    return failed;
}

bool MonoManager::FindAssemblies(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_AssemblyNames.size())
        return false;
    // Read once per reload. Only the presence of the option counts here; the folders themselves
    // come from the runtime's search paths.
    if (m_OverrideSearchState == kOverrideSearchUnknown)
        m_OverrideSearchState =
            GetCommandLineOptionValue(command_line::kOverrideMonoSearchPath).empty() ? kOverrideSearchOff : kOverrideSearchOn;
    if (m_OverrideSearchState == kOverrideSearchOff)
        return AssemblyFileExists(index, kAssemblyNotFound);

    const size_t slot = static_cast<size_t>(index);
    // A slot that was looked up before is not searched again; its remembered result decides where
    // AssemblyFileExists looks.
    if (slot < m_SearchFolderIndices.size() && m_SearchFolderIndices[slot] != kAssemblyNotLookedUp)
        return AssemblyFileExists(index, m_SearchFolderIndices[slot]);
    if (m_SearchFolderIndices.size() <= slot)
        m_SearchFolderIndices.resize_initialized(slot + 1, kAssemblyNotLookedUp);

    const dynamic_array<String>& folders = GetRuntimeSearchPaths();
    // The first folder with the file wins, which gives the override folder its precedence. An
    // empty name ends the loop before any disk query.
    for (size_t folder = 0; folder < folders.size() && !m_AssemblyNames[slot].empty(); ++folder)
    {
        if (FileExists(JoinPaths(folders[folder], m_AssemblyNames[slot])))
        {
            // Stored before the log line, because GetAssemblyPath reads this entry to build the
            // path.
            m_SearchFolderIndices[slot] = static_cast<int32_t>(folder);
            LogPrintf("Found Assembly:%s\n", GetAssemblyPath(index).c_str());
            return true;
        }
    }
    m_SearchFolderIndices[slot] = kAssemblyNotFound;
    return false;
}

bool MonoManager::AssemblyFileExists(int32_t index, int32_t searchFolder) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_AssemblyNames.size())
        return false;
    const String& name = m_AssemblyNames[static_cast<size_t>(index)];
    // An empty slot would name the folder itself, which is no file: no disk query for it.
    if (name.empty())
        return false;
    const dynamic_array<String>& folders = GetRuntimeSearchPaths();
    // An index outside the folder list, such as a negative one, means the Managed folder.
    if (searchFolder < 0 || static_cast<size_t>(searchFolder) >= folders.size())
        return FileExists(JoinPaths(String(kManagedFolder), name));
    return FileExists(JoinPaths(folders[static_cast<size_t>(searchFolder)], name));
}

// Chooses the folder from the remembered index if the override search is on and found one, and
// otherwise the Managed folder, giving for example Managed/MorixEngine.dll. An index without a
// name gives an empty path.
String MonoManager::GetAssemblyPath(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_AssemblyNames.size())
        return String();
    const size_t slot = static_cast<size_t>(index);
    const dynamic_array<String>& folders = GetRuntimeSearchPaths();
    if (m_OverrideSearchState == kOverrideSearchOn && slot < m_SearchFolderIndices.size())
    {
        const int32_t folder = m_SearchFolderIndices[slot];
        if (folder >= 0 && static_cast<size_t>(folder) < folders.size())
            return JoinPaths(folders[static_cast<size_t>(folder)], m_AssemblyNames[slot]);
    }
    return JoinPaths(String(kManagedFolder), m_AssemblyNames[slot]);
}

AssemblyLoadMask MonoManager::BuildAssemblyLoadMask()
{
    const size_t count = m_AssemblyNames.size();
    AssemblyLoadMask mask(count);
    // Engine slots after kLastLoadedEngineAssemblySlot, if there are any, are covered by neither
    // loop; their bits stay clear and LoadAssemblies leaves them empty.
    for (int32_t i = 0; i <= kLastLoadedEngineAssemblySlot; ++i)
        mask.Set(static_cast<size_t>(i), FindAssemblies(i));
    for (size_t i = kEngineAssemblySlotCount; i < count; ++i)
        mask.Set(i, FindAssemblies(static_cast<int32_t>(i)));
    return mask;
}

void MonoManager::OnEngineAssembliesLoaded()
{
    // Has to precede RebuildManagedTypeTables, which takes the classes of bool, int and float from
    // this table.
    SetupCorlibClassTable(m_CorlibClassTable);
    if (GetEngineMethod(kEngineMethodStackTraceUtilitySetProjectFolder) == nullptr)
        return;
    // /p becomes /p/, while an empty folder stays empty: a slash alone would name the root of the
    // file system.
    String folder = GetProjectFolder();
    if (!folder.empty())
        folder.push_back('/');
    InvokeStackTraceUtilitySetProjectFolder::Invoke(folder.c_str());
}

// ---- Classes by assembly.

MonoClass* MonoManager::FindClassInAssembly(const char* className, const char* nameSpace, const char* assemblyFileName) const
{
    if (!IsScriptingRuntimeInitialized() || className == nullptr || assemblyFileName == nullptr)
        return nullptr;
    if (nameSpace == nullptr)
        nameSpace = "";
    // The core library is asked for directly, since the runtime holds it whether or not
    // m_AssemblyNames lists it.
    if (std::strcmp(assemblyFileName, kCorlibAssemblyName) == 0)
        return ClassInImage(g_ScriptingRuntime.mono_get_corlib(), nameSpace, className);

    const String fileName(assemblyFileName);
    int32_t index = -1;
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (m_AssemblyNames[i] == fileName)
        {
            index = static_cast<int32_t>(i);
            break;
        }
    }
    // A listed assembly is looked up by its slot only: if it is not loaded, the image is null and
    // the runtime is not asked. A name that is not listed goes to the assemblies the runtime has
    // loaded.
    MonoImage* image = index >= 0 ? GetAssemblyImage(index) : ImageOfLoadedAssembly(fileName);
    if (MonoClass* klass = ClassInImage(image, nameSpace, className))
        return klass;
    // Only a miss in slot 0 goes on to the other engine slots, so a caller can name the first
    // assembly and still get a class that lives in another engine assembly.
    if (index != 0)
        return nullptr;
    const size_t last = std::min<size_t>(m_AssemblyImages.size(), kLastLoadedEngineAssemblySlot + 1);
    for (size_t i = 1; i < last; ++i)
        if (MonoClass* klass = ClassInImage(m_AssemblyImages[i], nameSpace, className))
            return klass;
    return nullptr;
}

// The core library comes first and the slots follow in order, so a class name present in several
// assemblies gives the one in the lowest slot.
MonoClass* MonoManager::FindClassInAllImages(const char* className, const char* nameSpace) const
{
    if (!IsScriptingRuntimeInitialized() || className == nullptr)
        return nullptr;
    if (nameSpace == nullptr)
        nameSpace = "";
    if (MonoClass* klass = ClassInImage(g_ScriptingRuntime.mono_get_corlib(), nameSpace, className))
        return klass;
    for (MonoImage* image : m_AssemblyImages)
        if (MonoClass* klass = ClassInImage(image, nameSpace, className))
            return klass;
    return nullptr;
}

// Compares pointers only. Empty slots hold null, so the caller has to pass a real image to get a
// meaningful index.
int32_t MonoManager::GetAssemblyIndexOfImage(MonoImage* image) const
{
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] == image)
            return static_cast<int32_t>(i);
    return -1;
}

MonoImage* MonoManager::GetAssemblyImage(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_AssemblyImages.size() ? m_AssemblyImages[static_cast<size_t>(index)] : nullptr;
}

bool MonoManager::HasEngineAssemblies() const
{
    const size_t count = std::min<size_t>(m_AssemblyImages.size(), kEngineAssemblySlotCount);
    for (size_t i = 0; i < count; ++i)
        if (m_AssemblyImages[i] != nullptr)
            return true;
    return false;
}

String MonoManager::GetLoadedAssemblyName(int32_t index) const
{
    // A slot whose assembly did not load gives an empty name, although the name itself is known.
    if (GetAssemblyImage(index) == nullptr || static_cast<size_t>(index) >= m_AssemblyNames.size())
        return String(kMemString);
    return m_AssemblyNames[static_cast<size_t>(index)];
}

int32_t MonoManager::GetAssemblyType(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_AssemblyTypes.size())
        return kUnknownAssemblyType;
    return m_AssemblyTypes[static_cast<size_t>(index)];
}

// ---- The managed type tables.

void MonoManager::RebuildManagedTypeTables()
{
    dynamic_array<const TypeRecord*> records(kMemTempAlloc);
    FindAllDerivedTypes(Object::GetStaticTypeRecord(), records, false);
    // Emptied before resizing, so each type index starts with null and no class of an earlier load
    // survives.
    m_ClassesByTypeIndex.clear();
    m_ClassesByTypeIndex.resize_initialized(GetTypeRegistry().GetTypeIndexCount(), nullptr);
    m_ClassToType.clear();

    // Without this class no engine type can be checked, so the type slots stay null and only the
    // pseudo types below are entered.
    MonoClass* objectClass = FindManagedClassInAssembly(kEngineAssemblyName, "MorixEngine", "Object");
    if (objectClass != nullptr)
    {
        for (const TypeRecord* record : records)
        {
            if (record->typeIndex >= m_ClassesByTypeIndex.size())
                continue;
            MonoClass* klass = FindModuleClass(record->className, record->module);
            // A core class whose managed twin needs a feature module's types ships in that
            // module's assembly (the Animator in the animation module's): the other module
            // assemblies are asked in load order.
            for (size_t i = 0; klass == nullptr && i < m_AssemblyNames.size(); ++i)
            {
                // MorixEngine.AnimationModule.dll passes this test, while MorixEngine.dll does
                // not, as it lacks the Module.dll ending.
                const std::string_view name(m_AssemblyNames[i].c_str(), m_AssemblyNames[i].length());
                if (name.starts_with("MorixEngine.") && name.ends_with("Module.dll") && i < m_AssemblyImages.size() &&
                    m_AssemblyImages[i] != nullptr)
                    klass = GetManagedClassFromName(m_AssemblyImages[i], "MorixEngine", record->className);
            }
            // A class that merely has the same name but does not derive from the managed Object is
            // refused. A type without a fitting class takes the one found for its base, in the
            // forward table only: with no entry in m_ClassToType, the managed class still leads
            // back to its own native type.
            if (klass != nullptr && IsManagedSubclassOf(klass, objectClass))
            {
                m_ClassesByTypeIndex[record->typeIndex] = klass;
                m_ClassToType.push_back(ManagedClassTypePair{klass, record});
                SetManagedClassUserData(klass, const_cast<TypeRecord*>(record));
            }
            else if (record != Object::GetStaticTypeRecord() && record->base != nullptr)
                m_ClassesByTypeIndex[record->typeIndex] = FindModuleClassForType(record->base, objectClass);
        }
    }

    // The message-parameter pseudo types; they get no class user data.
    const struct
    {
        MonoClass* klass;
        const TypeRecord* type;
    } pseudoEntries[] = {
        {FindModuleClass("Collision", "Physics"), &pseudo_types::kCollision},
        {FindModuleClass("Collision2D", "Physics2D"), &pseudo_types::kCollision2D},
        {m_CorlibClassTable.booleanClass, &pseudo_types::kBool},
        {m_CorlibClassTable.int32Class, &pseudo_types::kInt},
        {m_CorlibClassTable.singleClass, &pseudo_types::kFloat},
    };
    // A class that was not found, for instance because its module is not loaded, gets no entry; a
    // null key would otherwise answer lookups for null.
    for (const auto& entry : pseudoEntries)
        if (entry.klass != nullptr)
            m_ClassToType.push_back(ManagedClassTypePair{entry.klass, entry.type});

    // Engine classes in type-index order come before the pseudo entries, so each class keeps
    // its lowest-index engine type.
    SortClassToTypeTable(m_ClassToType);
}

void SortClassToTypeTable(dynamic_array<ManagedClassTypePair>& table)
{
    // The stable sort keeps equal classes in the order they were added, so unique leaves the
    // first: (A, 5), (B, 2), (A, 9) becomes (A, 5), (B, 2) if A sorts before B. std::less gives
    // unrelated pointers a total order, which a bare < does not promise.
    std::stable_sort(table.begin(), table.end(), [](const ManagedClassTypePair& a, const ManagedClassTypePair& b) {
        return std::less<MonoClass*>()(a.klass, b.klass);
    });
    table.erase(std::unique(table.begin(), table.end(),
                            [](const ManagedClassTypePair& a, const ManagedClassTypePair& b) { return a.klass == b.klass; }),
                table.end());
}

const TypeRecord* MonoManager::FindNativeTypeForClass(MonoClass* klass) const { return FindTypeInClassToTypeTable(m_ClassToType, klass); }

// Needs a table as SortClassToTypeTable leaves it, ordered by the same std::less. The binary
// search ends at the first entry not below the key, so equality is still tested; an unknown class
// or an empty table gives null.
const TypeRecord* FindTypeInClassToTypeTable(const dynamic_array<ManagedClassTypePair>& table, MonoClass* klass)
{
    const ManagedClassTypePair* found =
        std::lower_bound(table.begin(), table.end(), klass,
                         [](const ManagedClassTypePair& pair, MonoClass* key) { return std::less<MonoClass*>()(pair.klass, key); });
    return found != table.end() && found->klass == klass ? found->type : nullptr;
}

void RebuildManagedTypeTables(MonoManager& manager) { manager.RebuildManagedTypeTables(); }

void InitializeManagedSynchronizationContext() { InvokeMorixSynchronizationContextInitializeSynchronizationContext::Invoke(); }

MonoManager* GetMonoManagerInstance()
{
    Object* manager = GetMonoManagerPtr();
    // The pointer comes as a plain Object, so its type is checked before the static cast, which
    // checks nothing itself.
    if (manager == nullptr || !manager->IsDerivedFrom(MonoManager::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<MonoManager*>(manager);
}

bool IsPlatformAssemblyPath(const char* assemblyPath)
{
    if (assemblyPath == nullptr)
        return false;
    // Works on a copy in which a\b\c.dll becomes a/b/c.dll, so the parent is a/b. Only the direct
    // parent counts: an assembly in a subfolder of a search folder is not a platform assembly.
    String path(assemblyPath);
    for (size_t i = 0; i < path.length(); ++i)
        if (path[i] == '\\')
            path[i] = '/';
    return IsAssemblySearchFolder(ParentPath(path));
}

void RegisterClass_MonoManager()
{
    RegisterClass<MonoManager>({.className = "MonoManager", .classID = 116, .base = &GlobalGameManager::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(MonoManager);
} // namespace morix
