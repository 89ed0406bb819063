#include "Runtime/Files/DataFolderLayout.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"

namespace morix
{
namespace
{
RegisterRuntimeInitializeAndCleanup s_DataFolderCacheEntry(nullptr, [](void*) { ClearDataFolderCache(); }, kRuntimeInitializeOrderDefault);
} // namespace

bool IsDataFolder(const String& folder)
{
    return FileExists(JoinPaths(folder, String("globalgamemanagers"))) || FileExists(JoinPaths(folder, String("data.morix3d")));
}

String ExpectedDataFolder(const String& applicationPath)
{
    if (applicationPath.empty())
        return String();
    String namedAfterExecutable = PathWithoutExtension(applicationPath);
    namedAfterExecutable.AppendCString("_Data");
    return namedAfterExecutable;
}

String FindDataFolder(const String& applicationPath)
{
    if (applicationPath.empty())
        return String();
    const String applicationFolder = ParentPath(applicationPath);
    const String candidates[] = {ExpectedDataFolder(applicationPath), JoinPaths(applicationFolder, String("DataSource")),
                                 JoinPaths(applicationFolder, String("Data"))};
    for (const String& candidate : candidates)
    {
        if (IsDataFolder(candidate))
            return candidate;
    }
    return String();
}

void ClearDataFolderCache() { LocalFileSystem::SetDataFolder(nullptr); }

String GetMonoFolder()
{
    const String monoFolder = JoinPaths(GetDataFolder(), String("Mono"));
    String platformFolder = JoinPaths(monoFolder, String("x86_64"));
    return DirectoryExists(platformFolder) ? platformFolder : monoFolder;
}

String GetPluginsFolder() { return JoinPaths(GetDataFolder(), String("Plugins")); }

String FindPluginPath(const char* name)
{
    if (name == nullptr)
        return String();
    String pluginName(name);
    ToPlatformPathSeparators(pluginName);
    const String pluginsFolder = GetPluginsFolder();
    const String platformFolder = JoinPaths(pluginsFolder, String("x86_64"));
    // Without the platform folder the plug-in folder is searched twice, as the rule has it.
    const String folders[] = {DirectoryExists(platformFolder) ? platformFolder : pluginsFolder, pluginsFolder};
    const String parent = ParentPath(pluginName);
    const String lastComponent = LastPathComponent(pluginName);
    for (const String& folder : folders)
    {
        for (const char* prefix : {"lib", ""})
        {
            String fileName(prefix);
            fileName.Append(lastComponent);
            fileName.AppendCString(".so");
            const String candidate = JoinPaths(parent.empty() ? folder : JoinPaths(folder, parent), fileName);
            if (FileExists(candidate))
                return candidate;
        }
    }
    return pluginName;
}

namespace
{
bool EndsWith(const String& text, const char* suffix, bool ignoreCase)
{
    const size_t length = std::strlen(suffix);
    if (text.length() < length)
        return false;
    const char* tail = text.c_str() + text.length() - length;
    return ignoreCase ? strcasecmp(tail, suffix) == 0 : std::strcmp(tail, suffix) == 0;
}

bool IsPluginCandidate(const String& path)
{
    const bool sharedObject = EndsWith(path, ".so", false) || (path.length() > 3 && std::strstr(path.c_str(), ".so.") != nullptr);
    return sharedObject && !EndsWith(path, ".meta", true) && !DirectoryExists(path);
}
} // namespace

bool PreloadPluginsInFolder(const String& folder)
{
    SortedPathSet entries;
    GetFolderContentsAtPathRecursive(folder, entries, kFolderContentsFullPath, String());
    SortedPathSet pending;
    for (const String& entry : entries)
        if (IsPluginCandidate(entry))
            pending.Insert(entry);

    bool loadedAny = false;
    for (;;)
    {
        SortedPathSet loaded;
        for (const String& path : pending)
        {
            // The handle is kept by the process; a failure is silent until the final list.
            if (dlopen(path.c_str(), RTLD_NOW) == nullptr)
                continue;
            LogPrintf("Preloaded '%s'\n", LastPathComponent(path).c_str());
            loaded.Insert(path);
        }
        if (loaded.empty())
            break;
        loadedAny = true;
        SortedPathSet remaining;
        for (const String& path : pending)
            if (!loaded.Contains(path))
                remaining.Insert(path);
        pending = remaining;
    }
    if (!pending.empty())
    {
        LogPrintf("Unable to preload the following plugins:\n");
        for (const String& path : pending)
            LogPrintf("\t%s\n", LastPathComponent(path).c_str());
    }
    return loadedAny;
}

bool PreloadPlugins() { return PreloadPluginsInFolder(GetPluginsFolder()); }
} // namespace morix
