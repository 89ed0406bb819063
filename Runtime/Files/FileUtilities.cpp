#include "Runtime/Files/FileUtilities.h"

#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Foundation/Logging/Log.h"

namespace morix
{
namespace
{
VirtualFileSystem* FileSystemFor(const char* function)
{
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    if (fileSystem == nullptr)
        MORIX_LOG_ERROR("%s: the virtual file system does not exist", function);
    return fileSystem;
}

// The resolved path, or false (logged) when there is no file system or the path is
// longer than an entry holds.
bool ResolveForEntry(const String& path, const char* function, VirtualFileSystem*& fileSystem, String& resolved)
{
    fileSystem = FileSystemFor(function);
    if (fileSystem == nullptr)
        return false;
    resolved = fileSystem->ResolvePath(path.c_str());
    if (resolved.length() > VfsEntry::kMaxPathLength)
    {
        MORIX_LOG_ERROR("%s: refusing a path of %zu characters (at most %zu): %.64s...", function, resolved.length(),
                        VfsEntry::kMaxPathLength, resolved.c_str());
        return false;
    }
    return true;
}

bool DeleteResolved(const String& path, bool recursive, const char* function)
{
    VirtualFileSystem* fileSystem = nullptr;
    String resolved;
    if (!ResolveForEntry(path, function, fileSystem, resolved))
        return false;
    return fileSystem->DeletePath(resolved.c_str(), recursive);
}
} // namespace

String ResolveFileSystemPath(const String& path)
{
    VirtualFileSystem* fileSystem = FileSystemFor("ResolveFileSystemPath");
    if (fileSystem == nullptr)
        return String();
    return fileSystem->ResolvePath(path.c_str());
}

bool DirectoryExists(const String& path)
{
    VirtualFileSystem* fileSystem = nullptr;
    String resolved;
    if (!ResolveForEntry(path, "DirectoryExists", fileSystem, resolved))
        return false;
    VfsEntry entry(resolved.c_str());
    const bool exists = entry.IsDirectory() && entry.Exists();
    entry.Detach();
    return exists;
}

bool FileExists(const String& path)
{
    VirtualFileSystem* fileSystem = nullptr;
    String resolved;
    if (!ResolveForEntry(path, "FileExists", fileSystem, resolved))
        return false;
    VfsEntry entry(resolved.c_str());
    const bool exists = !entry.IsDirectory() && entry.Exists();
    entry.Detach();
    return exists;
}

bool IsServedPath(const String& path)
{
    VirtualFileSystem* fileSystem = FileSystemFor("IsServedPath");
    return fileSystem != nullptr && fileSystem->IsHandledPath(path.c_str());
}

bool IsDirectoryEmpty(const String& path)
{
    VirtualFileSystem* fileSystem = nullptr;
    String resolved;
    if (!ResolveForEntry(path, "IsDirectoryEmpty", fileSystem, resolved))
        return false;
    VfsEntry entry(resolved.c_str());
    DirectoryListing listing(kMemDynamicArray);
    fileSystem->EnumerateDirectory(entry.GetPath(), listing, false, 0);
    const bool empty = listing.GetCount() == 0;
    listing.Clear();
    entry.Detach();
    return empty;
}

bool DeletePath(const String& path) { return DeleteResolved(path, false, "DeletePath"); }

bool DeletePathRecursive(const String& path) { return DeleteResolved(path, true, "DeletePathRecursive"); }
} // namespace morix
