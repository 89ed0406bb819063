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
} // namespace morix
