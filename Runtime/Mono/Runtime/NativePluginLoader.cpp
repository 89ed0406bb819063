/*
 * Turns a plug-in name into a file path, remembers the answer, and opens and registers the library
 * behind it. FindAndLoadPlugin asks CachedPath, which searches the cache under its lock and calls
 * ResolvePlugin for a new name; dlopen and RegisterNativePlugin run after that lock is released.
 * The cache is made on first use and freed by the registered clean-up, which ends the life of the
 * texts handed out.
 */
#include "Runtime/Mono/Runtime/NativePluginLoader.h"

#include <dlfcn.h>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Files/DataFolderLayout.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Mono/Runtime/NativePluginRegistry.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"

namespace morix
{
namespace
{
struct CachedPlugin
{
    String name;
    String path;
};

// Entries are never removed before the clean-up: their texts are handed out. Kept in a
// growable array of pointers so that the entries themselves do not move.
struct PluginCache
{
    Mutex mutex;
    dynamic_array<CachedPlugin*> entries{kMemMono};
};

PluginCache* s_PluginCache = nullptr;

PluginCache& GetCache()
{
    if (s_PluginCache == nullptr)
        s_PluginCache = MORIX_NEW(PluginCache, kMemMono);
    return *s_PluginCache;
}

void DestroyCache(void*)
{
    if (s_PluginCache == nullptr)
        return;
    for (CachedPlugin* entry : s_PluginCache->entries)
        MORIX_DELETE(entry, kMemMono);
    MORIX_DELETE(s_PluginCache, kMemMono);
    s_PluginCache = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_CacheRegistration(nullptr, &DestroyCache, kRuntimeInitializeOrderDefault);

String ResolvePlugin(const char* name)
{
    const bool latest = GetScriptingRuntimeVersion() == kScriptingRuntimeLatest;
    // The version counts only when a name is first resolved: CachedPath keeps the answer, so a
    // later version change does not move names already looked up.
    String inRuntimeFolder = JoinPaths(GetDataFolder(), String(latest ? "MonoBleedingEdge/x86_64" : "Mono/x86_64"));
    inRuntimeFolder = JoinPaths(inRuntimeFolder, String(name));
    if (FileExists(inRuntimeFolder))
        return inRuntimeFolder;
    return FindPluginPath(name);
}

const String& CachedPath(const char* name)
{
    PluginCache& cache = GetCache();
    MutexLock lock(cache.mutex);
    for (const CachedPlugin* entry : cache.entries)
        if (entry->name == name)
            return entry->path;
    CachedPlugin* entry = MORIX_NEW(CachedPlugin, kMemMono);
    entry->name = name;
    // Whatever the search answers is kept, a failed search included, so a file that appears later
    // under this name is not noticed.
    entry->path = ResolvePlugin(name);
    cache.entries.push_back(entry);
    return entry->path;
}
} // namespace

const char* FindAndLoadPlugin(const char* name, void** library)
{
    if (library != nullptr)
        *library = nullptr;
    if (name == nullptr)
        return nullptr;
    // The cached text, not the caller's: it must outlive the call.
    const String& path = CachedPath(name);
    if (path.empty() || path == name)
        return path.c_str();
    // RTLD_NOW binds every function symbol here, so an unresolved one fails the open instead of a
    // later call. Each request for the name opens the library again, and nothing here closes it.
    void* opened = dlopen(path.c_str(), RTLD_NOW);
    if (opened == nullptr)
    {
        // Reading dlerror also clears it, so the text is fetched once and kept for both uses
        // below.
        const char* error = dlerror();
        MORIX_LOG_WARNING("Plugins: Couldn't open %s, error: %s", path.c_str(), error != nullptr ? error : "");
        return path.c_str();
    }
    // Opening a library again gives the handle it already has: the table keeps one record.
    void* entries[kNativePluginEntryCount] = {};
    // An export the library lacks leaves null in its slot, which the registry reads as "not
    // offered".
    for (int i = 0; i < kNativePluginEntryCount; ++i)
        entries[i] = dlsym(opened, kNativePluginEntryNames[i]);
    RegisterNativePlugin(opened, entries);
    if (library != nullptr)
        *library = opened;
    return path.c_str();
}

const char* FindNativePlugin(const char* name) { return FindAndLoadPlugin(name, nullptr); }
} // namespace morix
