#include "Runtime/Files/LocalFileSystem.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/DateTime.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Strings/PathUtilities.h"
#include "Runtime/Foundation/Strings/StringUtilities.h"

namespace morix
{
namespace
{
bool NameBeginsWithDot(const char* name) { return name[0] == '.'; }

bool EndsWithIgnoreCase(const char* name, const char* suffix)
{
    return HasSuffixIgnoreCase(name, std::strlen(name), suffix, std::strlen(suffix));
}

// What the listing filter flags drop.
bool IsFilteredOut(const char* name, bool isDirectory, uint32_t flags)
{
    const bool hidden = NameBeginsWithDot(name);
    if (!isDirectory && hidden && (flags & kVfsSkipHiddenFiles) != 0)
        return true;
    if (!isDirectory && !hidden && (flags & kVfsSkipVisibleFiles) != 0)
        return true;
    if (isDirectory && hidden && (flags & kVfsSkipHiddenFolders) != 0)
        return true;
    if (isDirectory && !hidden && (flags & kVfsSkipVisibleFolders) != 0)
        return true;
    if ((flags & kVfsSkipHiddenAndBackupItems) != 0)
    {
        const size_t length = std::strlen(name);
        if (hidden || CompareIgnoreCase(name, "cvs") == 0 || (length != 0 && name[length - 1] == '~'))
            return true;
    }
    if ((flags & kVfsSkipTemporaryFiles) != 0 && !isDirectory && EndsWithIgnoreCase(name, ".tmp"))
        return true;
    return false;
}
} // namespace

LocalFileSystem::LocalFileSystem() = default;

LocalFileSystem::~LocalFileSystem() = default;

bool LocalFileSystem::HandlesPath(const char*) { return true; }

String LocalFileSystem::ToLocalPath(const char* path)
{
    if (IsAbsolutePath(path))
        return String(path);
    if (path[0] == '~')
    {
        String result = GetHomeFolder();
        result.AppendCString(path + 1);
        return result;
    }
    const VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    const String current = fileSystem != nullptr ? fileSystem->GetCurrentDirectory() : String();
    return JoinPaths(current, String(path));
}

bool LocalFileSystem::IsAbsolutePath(const char* path) { return path[0] == '/'; }

// Entries keep the letter case they were given.
void LocalFileSystem::Attach(VfsEntry& entry) { entry.SetHandlerAndStream(this, this); }

void LocalFileSystem::Detach(VfsEntry&) {}

const char* LocalFileSystem::Name() { return "Local"; }

bool LocalFileSystem::IsDirectory(VfsEntry& entry)
{
    struct stat status;
    return stat(entry.GetPath(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool LocalFileSystem::IsSymbolicLink(VfsEntry& entry)
{
    struct stat status;
    return lstat(entry.GetPath(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool LocalFileSystem::Delete(VfsEntry& entry, bool recursive)
{
    if (IsDirectory(entry))
    {
        const bool isLink = IsSymbolicLink(entry);
        if (recursive && !isLink)
        {
            VfsDirectoryList items(kMemFile);
            Enumerate(entry, items, false, 0);
            for (uint64_t i = 0; i < items.GetCount(); ++i)
            {
                VfsEntry item;
                item.SetWithHandler(items[i].path, this);
                Delete(item, true);
                item.Detach();
            }
        }
        if (!isLink)
            return rmdir(entry.GetPath()) == 0;
    }
    return unlink(entry.GetPath()) == 0;
}

bool LocalFileSystem::Enumerate(VfsEntry& folder, VfsDirectoryList& list, bool recursive, uint32_t filterFlags)
{
    DIR* directory = opendir(folder.GetPath());
    if (directory == nullptr)
        return false;
    String prefix(folder.GetPath(), kMemFile);
    if (prefix.empty() || prefix[prefix.length() - 1] != '/')
        prefix.push_back('/');
    bool listed = true;
    while (const dirent* record = readdir(directory))
    {
        const char* name = record->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        String itemPath(prefix);
        itemPath.AppendCString(name);
        // A cut item path would name another file: such an item is counted with an empty
        // path, which no operation can act on by mistake.
        const bool pathFits = itemPath.length() <= VfsEntry::kMaxPathLength;
        if (!pathFits)
            MORIX_LOG_ERROR("LocalFileSystem: listed item of %zu characters in %s is longer than a path entry holds",
                            itemPath.length(), folder.GetPath());
        struct stat status;
        const bool haveStatus = stat(itemPath.c_str(), &status) == 0;
        const bool isDirectory = haveStatus && S_ISDIR(status.st_mode);
        if (filterFlags != 0 && IsFilteredOut(name, isDirectory, filterFlags))
            continue;
        VfsDirectoryItem* item = list.Append();
        if (item == nullptr)
        {
            listed = false;
            break;
        }
        if (pathFits)
            std::snprintf(item->path, sizeof(item->path), "%s", itemPath.c_str());
        item->lastWriteTime = haveStatus ? DateTime::FromUnixSeconds(status.st_mtime) : DateTime();
        item->isDirectory = isDirectory;
        struct stat linkStatus;
        item->isLink = lstat(itemPath.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode);
        item->isHidden = NameBeginsWithDot(name);
        if (recursive && isDirectory && pathFits)
        {
            VfsEntry child;
            child.SetWithHandler(itemPath.c_str(), this);
            const bool nested = Enumerate(child, list, true, filterFlags);
            child.Detach();
            if (!nested)
            {
                listed = false;
                break;
            }
        }
    }
    closedir(directory);
    return listed;
}

bool LocalFileSystem::Exists(VfsEntry& entry) { return access(entry.GetPath(), F_OK) == 0; }

bool LocalFileSystem::IsLocal(const char*) { return true; }

String LocalFileSystem::GetHomeFolder()
{
    MutexLock lock(m_HomeFolderMutex);
    if (!m_HomeFolder.empty())
        return m_HomeFolder;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        m_HomeFolder = home;
    else
    {
        passwd record;
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &record, buffer, sizeof(buffer), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
            m_HomeFolder = found->pw_dir;
    }
    return m_HomeFolder;
}
} // namespace morix
