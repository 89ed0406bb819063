/*
 * Chooses the runtime build, opens its shared library and fills g_ScriptingRuntime from it before
 * the root domain boots. The version has to be set before GetScriptingRuntimeLibraryPath is asked,
 * because the path is worked out from its current value. InitializeScriptingRuntime then loads,
 * asks the pre-boot callback and boots, and stops at the first step that fails.
 */
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Platform/DynamicLibrary.h"
#include "Foundation/Startup/BootConfig.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/DataFolderLayout.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
int32_t s_ScriptingRuntimeVersion = kScriptingRuntimeLegacy;
void* s_ScriptingRuntimeLibrary = nullptr;

template<class Function>
bool ResolveFunction(void* library, const char* name, Function& slot)
{
    void* address = LookupSymbol(library, String(name));
    // The slot is written even when the lookup gave null; LoadScriptingRuntimeLibrary clears the
    // whole table if any name was missing.
    slot = reinterpret_cast<Function>(address);
    if (address != nullptr)
        return true;
    LogPrintf("mono: function %s not found\n", name);
    return false;
}
} // namespace

void SetScriptingRuntimeVersion(int32_t version) { s_ScriptingRuntimeVersion = version; }
int32_t GetScriptingRuntimeVersion() { return s_ScriptingRuntimeVersion; }

void SetScriptingRuntimeVersionFromBootConfig()
{
    // Null as the default tells an absent option from one with a wrong value, which is reported
    // below.
    const char* value = GetBootConfigValue("scripting-runtime-version", nullptr);
    if (value == nullptr)
        return;
    if (CompareIgnoreCase(value, "legacy") == 0)
        SetScriptingRuntimeVersion(kScriptingRuntimeLegacy);
    else if (CompareIgnoreCase(value, "latest") == 0)
        SetScriptingRuntimeVersion(kScriptingRuntimeLatest);
    else
        LogPrintf("Invalid argument '%s' specified for boot config option 'scripting-runtime-version'\n", value);
}

void GetScriptingRuntimeLibraryPath(String& libraryPath, String& runtimeFolder)
{
    const bool latest = GetScriptingRuntimeVersion() == kScriptingRuntimeLatest;
    const String folderName(latest ? "MonoBleedingEdge" : "Mono");
    const String libraryName(latest ? "libmonobdwgc-2.0.so" : "libmono.so");
    const String dataFolder = GetDataFolder();
    runtimeFolder = JoinPaths(dataFolder, folderName);
    // With version 1 and a data folder "/game/Data", this gives
    // "/game/Data/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so", while runtimeFolder stops at
    // "/game/Data/MonoBleedingEdge".
    libraryPath = JoinPaths(dataFolder, JoinPaths(folderName, JoinPaths(String("x86_64"), libraryName)));
}

bool LoadScriptingRuntimeLibrary(const String& libraryPath)
{
    s_ScriptingRuntimeLibrary = LoadDynamicLibrary(libraryPath, false);
    if (s_ScriptingRuntimeLibrary == nullptr)
    {
        LogPrintf("Unable to load mono library from %s\n", libraryPath.c_str());
        return false;
    }
    // Every name is looked up, so that every missing one is reported.
    bool found = true;
// ResolveFunction stands to the left of && so that it runs even after an earlier miss; the other
// way round, the first missing name would end the lookups.
#define MORIX_SCRIPTING_RUNTIME_FUNCTION(result, name, parameters)                                                                         \
    found = ResolveFunction(s_ScriptingRuntimeLibrary, #name, g_ScriptingRuntime.name) && found;
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctions.inc"
#undef MORIX_SCRIPTING_RUNTIME_FUNCTION
    if (found)
        return true;
    LogPrintf("mono: function lookup failed\n");
    UnloadDynamicLibrary(s_ScriptingRuntimeLibrary);
    s_ScriptingRuntimeLibrary = nullptr;
    // Slots that did resolve point into the library just closed, so the whole table goes back to
    // null.
    g_ScriptingRuntime = ScriptingRuntimeFunctionTable{};
    return false;
}

void* GetScriptingRuntimeLibraryHandle() { return s_ScriptingRuntimeLibrary; }

bool InitializeScriptingRuntime(const dynamic_array<String>& assemblySearchPaths, const String& configFolder, const String& managedFolder,
                                const String& libraryPath, int argc, char** argv, bool (*preBoot)(), const ScriptingRuntimeSteps* steps)
{
    if (!LoadScriptingRuntimeLibrary(libraryPath))
        return false;
    // A refusal here leaves the library open and the function table filled; only a failed load
    // undoes them.
    if (preBoot != nullptr && !preBoot())
        return false;
    const bool booted = MonoManager::InitializeRootDomain(assemblySearchPaths, String(configFolder), String(managedFolder), argc, argv, steps);
    if (!booted)
        LogPrintf("mono: initialization failed\n");
    return booted;
}

} // namespace morix
