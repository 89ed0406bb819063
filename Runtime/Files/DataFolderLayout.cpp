#include "Runtime/Files/DataFolderLayout.h"

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Platform/DynamicLibrary.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Foundation/Strings/PathUtilities.h"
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

String FindDataFolder(const String& applicationPath)
{
    if (applicationPath.empty())
        return String();
    String namedAfterExecutable = PathWithoutExtension(applicationPath);
    namedAfterExecutable.AppendCString("_Data");
    const String applicationFolder = ParentPath(applicationPath);
    const String candidates[] = {namedAfterExecutable, JoinPaths(applicationFolder, String("DataSource")),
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

bool PreloadPlugins()
{
    bool loaded = false;
    const String pluginsFolder = GetPluginsFolder();
    for (const String& folder : {JoinPaths(pluginsFolder, String("x86_64")), pluginsFolder})
    {
        std::vector<std::string> names;
        if (DIR* directory = opendir(folder.c_str()))
        {
            while (const dirent* entry = readdir(directory))
            {
                const std::string name = entry->d_name;
                if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
                    names.push_back(name);
            }
            closedir(directory);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
        {
            if (LoadDynamicLibrary(JoinPaths(folder, String(name.c_str())), false) == nullptr)
                continue;
            LogPrintf("Preloaded '%s'\n", name.c_str());
            loaded = true;
        }
    }
    return loaded;
}
} // namespace morix
