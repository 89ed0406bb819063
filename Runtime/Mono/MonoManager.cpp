#include "Runtime/Mono/MonoManager.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Platform/CrashSignalHandler.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Startup/DebuggerWait.h"
#include "Runtime/Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/DataFolderLayout.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Mono/BindingRegistration.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/NativePluginLoader.h"
#include "Runtime/Mono/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/ScriptingRuntimeLoader.h"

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
    dynamic_array<String> searchPaths{kMemMono};
};

RuntimeState* s_RuntimeState = nullptr;
int32_t s_ClassUserDataOffset = 0;
// Copied once at the start of the boot and kept to the end of the process: the runtime may
// load libraries on any thread until then.
char* s_FallbackFolder = nullptr;

const dynamic_array<String>& EmptyPaths()
{
    static const dynamic_array<String> empty(kMemMono);
    return empty;
}
} // namespace

bool MonoManager::InitializeRootDomain(const dynamic_array<String>& assemblySearchPaths, String configFolder, String managedFolder,
                                       int argc, char** argv)
{
    ScriptingRuntimeFunctionTable& runtime = g_ScriptingRuntime;
    runtime.mono_set_find_plugin_callback(&FindNativePluginForRuntime);

    std::free(s_FallbackFolder);
    s_FallbackFolder = strdup(GetMonoFolder().c_str());
    runtime.mono_dl_fallback_register(&RuntimeFallbackLoadLibrary, &RuntimeFallbackLookupSymbol, &RuntimeFallbackCloseLibrary, nullptr);
    s_ClassUserDataOffset = runtime.mono_class_get_userdata_offset();

    if (s_RuntimeState == nullptr)
        s_RuntimeState = MORIX_NEW(RuntimeState, kMemMono);

    WaitForNativeDebuggerIfRequested();

    const String overrideFolder = GetCommandLineOptionValue("overrideMonoSearchPath");
    if (!overrideFolder.empty() && DirectoryExists(overrideFolder))
    {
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
    static char s_EmptyArgument[] = "";
    static char* s_EmptyArguments[] = {s_EmptyArgument};
    runtime.mono_morix_runtime_set_main_args(argc, argv != nullptr ? argv : s_EmptyArguments);
    runtime.mono_morix_set_data_dir(managedFolder.c_str());

    const bool latest = GetScriptingRuntimeVersion() == kScriptingRuntimeLatest;
    MonoDomain* domain = runtime.mono_jit_init_version(kRootDomainName, latest ? kLatestRuntimeVersion : kLegacyRuntimeVersion);
    if (domain == nullptr)
        return false;
    // The runtime took SIGILL for its own crash report, which it does not chain: the engine's
    // handler takes it back (the runtime gives SIGILL no meaning in managed code).
    InstallCrashSignalHandler(SIGILL);
    InstallScriptingRuntimeServices();

    runtime.mono_config_parse(nullptr);
    runtime.mono_thread_set_main(runtime.mono_thread_current());
    String configFile = GetApplicationPath();
    configFile.AppendCString(".config");
    runtime.mono_morix_domain_set_config(domain, GetApplicationFolder().c_str(), configFile.c_str());
    runtime.mono_morix_set_embeddinghostname("Morix");
    runtime.mono_runtime_unhandled_exception_policy_set(0);
    RegisterAllBindings();
    WaitForManagedDebuggerIfRequested();
    return true;
}

void MonoManager::SetSearchPaths(const dynamic_array<String>& paths, const String& configFolder)
{
    for (size_t i = 0; i < paths.size(); ++i)
        LogPrintf("Mono path[%d] = '%s'\n", static_cast<int>(i), paths[i].c_str());
    LogPrintf("Mono config path = '%s'\n", configFolder.c_str());

    String firstPath = paths.empty() ? String() : paths[0];
    String config(configFolder);
    ToPlatformPathSeparators(firstPath);
    ToPlatformPathSeparators(config);
    g_ScriptingRuntime.mono_set_dirs(firstPath.c_str(), config.c_str());

    // Each path followed by a NUL, and one more NUL at the end.
    String joined;
    for (const String& path : paths)
    {
        joined.Append(path.c_str(), path.length());
        joined.push_back('\0');
    }
    joined.push_back('\0');
    g_ScriptingRuntime.mono_set_assemblies_path_null_separated(joined.c_str());

    if (s_RuntimeState != nullptr)
    {
        s_RuntimeState->searchPaths.clear();
        for (const String& path : paths)
            s_RuntimeState->searchPaths.push_back(path);
    }
}

bool IsScriptingRuntimeInitialized() { return s_RuntimeState != nullptr; }

void CleanupScriptingRuntime()
{
    if (s_RuntimeState == nullptr)
        return;
    // Log records no longer ask the runtime for their traces.
    SetScriptStackTraceProvider(nullptr);
    g_ScriptingRuntime.mono_morix_jit_cleanup(g_ScriptingRuntime.mono_get_root_domain());
    RemoveScriptingRuntimeServices();
    RestoreDefaultSignalAction(SIGSEGV);
    RestoreDefaultSignalAction(SIGABRT);
    // The runtime's clean-up leaves these three on handlers of its own that it has freed:
    // the engine's handlers take them back, as they were before the runtime started.
    InstallCrashSignalHandler(SIGBUS);
    InstallCrashSignalHandler(SIGFPE);
    InstallCrashSignalHandler(SIGILL);
    MORIX_DELETE(s_RuntimeState, kMemMono);
    s_RuntimeState = nullptr;
}

const dynamic_array<String>& GetRuntimeSearchPaths() { return s_RuntimeState != nullptr ? s_RuntimeState->searchPaths : EmptyPaths(); }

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
    const String lastComponent = LastPathComponent(String(name));
    return FindNativePlugin(lastComponent.c_str());
}

void* RuntimeFallbackLoadLibrary(const char* name, int32_t, char** error, void*)
{
    // Names that are paths already (an existing file, or any absolute path: the runtime asks
    // for its precompiled images that way) are the runtime's own loader's.
    if (name == nullptr || name[0] == '/' || PathEntryExists(String(name)))
        return nullptr;
    const String path = JoinPaths(String(GetRuntimeFallbackLibraryFolder()), String(name));
    void* library = dlopen(path.c_str(), RTLD_NOW);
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
} // namespace morix
