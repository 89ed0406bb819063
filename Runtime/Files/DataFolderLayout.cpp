#include "Runtime/Files/DataFolderLayout.h"

#include "Runtime/Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/FileUtilities.h"

namespace morix
{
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
} // namespace morix
