#pragma once
// The root-domain boot and the runtime's shutdown. Once the runtime library is open
// (ScriptingRuntimeLoader.h), MonoManager::InitializeRootDomain hands the runtime the
// engine's native-library callbacks, its options and the folders of the assemblies and of
// its configuration, creates the root domain "Morix Root Domain" and registers every
// internal call of the bindings. It runs before any MonoManager object exists; what it leaves
// (the assembly search folders, the class user-data offset) serves the rest of the scripting
// runtime. CleanupScriptingRuntime ends the runtime for good at the end of the run.
//
// The boot and the shutdown run on the main thread. The native-library callbacks run on
// whichever thread the runtime loads a library on; they only read state that no longer
// changes after the boot.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
class MonoManager
{
public:
    // False only when the root domain cannot be created (nothing is logged here).
    static bool InitializeRootDomain(const dynamic_array<String>& assemblySearchPaths, String configFolder, String managedFolder, int argc,
                                     char** argv);
    // Logs "Mono path[%d] = '%s'" per path and "Mono config path = '%s'", then hands the
    // folders to the runtime. The list holds at least one path.
    static void SetSearchPaths(const dynamic_array<String>& paths, const String& configFolder);
};

bool IsScriptingRuntimeInitialized();
// The runtime's shut-down, once, after the main loop: the runtime's own clean-up, default
// actions for SIGSEGV and SIGABRT, and the boot's state freed.
void CleanupScriptingRuntime();

// The assembly search folders in search order; empty outside the boot's lifetime.
const dynamic_array<String>& GetRuntimeSearchPaths();
// True when the path names (same device and inode) one of the search folders.
bool IsAssemblySearchFolder(const String& path);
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
