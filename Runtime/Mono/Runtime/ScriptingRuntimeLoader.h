#pragma once
// Opening the managed runtime. The runtime is not linked into the player: it is a shared
// library in the data folder, in one of two builds chosen by the boot option
// "scripting-runtime-version", and the engine reaches it only through the function table
// (ScriptingRuntimeFunctionTable.h), filled by name when the library is opened.
//
//   version  boot option          runtime folder       library (in <folder>/x86_64)
//   0        "legacy", default    "Mono"               "libmono.so"
//   1        "latest"             "MonoBleedingEdge"   "libmonobdwgc-2.0.so"
//
// Every failure here is fatal for the player: its start (StartScriptingRuntime, MonoModule.h)
// prints the lines that tell the cause, then "Failed to load mono", and the player exits with status 1. There is no
// second load in a run. Main thread only, during start-up.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
struct ScriptingRuntimeSteps;

enum ScriptingRuntimeVersion : int32_t
{
    kScriptingRuntimeLegacy = 0,
    kScriptingRuntimeLatest = 1,
};

// Readers treat any value other than 1 as legacy.
void SetScriptingRuntimeVersion(int32_t version);
int32_t GetScriptingRuntimeVersion();
// "legacy" or "latest" (ignoring case) set the version; an absent option changes nothing;
// any other text prints "Invalid argument '%s' specified for boot config option
// 'scripting-runtime-version'" and changes nothing.
void SetScriptingRuntimeVersionFromBootConfig();

// The library and its folder in the data folder for the current version; computed whether
// or not they exist.
void GetScriptingRuntimeLibraryPath(String& libraryPath, String& runtimeFolder);

// Opens the library (local symbols, immediate binding) and resolves every function in table
// order, reporting each missing one; true only when all were found. On failure the library
// is closed again and the table left empty.
bool LoadScriptingRuntimeLibrary(const String& libraryPath);
// Null while no library is loaded.
void* GetScriptingRuntimeLibraryHandle();

// Loads the library, asks the pre-boot callback (may be null; false stops the start) and
// boots the root domain (MonoManager::InitializeRootDomain) with the caller's steps (may be
// null; ScriptingRuntimeSteps.h); a failed boot prints "mono: initialization failed". The
// player's start is the layer's StartScriptingRuntime (MonoModule.h).
bool InitializeScriptingRuntime(const dynamic_array<String>& assemblySearchPaths, const String& configFolder, const String& managedFolder,
                                const String& libraryPath, int argc, char** argv, bool (*preBoot)(), const ScriptingRuntimeSteps* steps);
} // namespace morix
