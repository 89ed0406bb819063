/*
 * Scans and tidies the caching root, and makes and moves folders for the caches. ScanCacheFolders
 * does the shared work: it fills the caller's list with live caches and deletes expired folders on
 * the way, and SweepExpiredCacheFolders runs it for the deletion alone. The functions keep no
 * state between calls, and the creating and moving ones report failure by an empty string or
 * false.
 */
#include "Runtime/Files/Caching/CachingRoot.h"

#include <ctime>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/Caching/Cache.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
namespace
{
// Must stay equal to CachingManager::kTemporaryFolderName, by which GetCacheFolders leaves out the
// same folder.
constexpr const char kTempFolderName[] = "Temp";
constexpr uint64_t kTempFolderAttempts = 100;
} // namespace

String GetCachingFolder(const String& root, const String& name) { return name.empty() ? String(root) : JoinPaths(root, name); }

void ScanCacheFolders(const String& root, dynamic_array<Cache*>& caches, bool asynchronous)
{
    // Whatever the list holds is released here, so it must come in empty or owning a reference to
    // each of its caches.
    ReleaseCacheFolderList(caches);
    if (root.empty() || !DirectoryExists(root))
        return;
    SortedPathSet entries(kMemTempAlloc);
    GetFolderContentsAtPath(root, entries, kFolderContentsFullPath, String());
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (const String& entry : entries)
    {
        const String name = LastPathComponent(entry);
        if (!DirectoryExists(entry) || name == kTempFolderName)
            continue;
        Cache* cache = MORIX_NEW(Cache, kMemCachingManager, kMemCachingManager);
        cache->SetName(name);
        cache->SetPath(JoinPaths(root, name));
        cache->ReadCacheIndex(asynchronous);
        // A time equal to now still counts as live: a folder expiring at 1000 is kept at 1000 and
        // deleted at 1001.
        if (cache->GetExpirationTime() >= now)
        {
            caches.push_back(cache);
            continue;
        }
        // The reader (when asynchronous) ends before the folder goes.
        cache->Release();
        DeletePathRecursive(entry);
    }
}

void SweepExpiredCacheFolders(const String& root)
{
    dynamic_array<Cache*> caches(kMemTempAlloc);
    // Reads each index on this thread, so no reader of these temporary caches is left running
    // afterwards.
    ScanCacheFolders(root, caches, false);
    ReleaseCacheFolderList(caches);
}

void ReleaseCacheFolderList(dynamic_array<Cache*>& caches)
{
    for (Cache* cache : caches)
        cache->Release();
    caches.clear();
}

String CreateCachingTempFolder(const String& root)
{
    const String temp = root.empty() ? String() : JoinPaths(root, String(kTempFolderName));
    if (temp.empty() || !EnsureDirectoryExists(temp.c_str(), true))
    {
        MORIX_LOG_ERROR("Failed to get Caching Temp directory!");
        return String();
    }
    String prefix(temp.c_str(), kMemString);
    // The slash makes the random digits a folder inside "Temp" instead of a longer name beside it.
    prefix += "/";
    return CreateUniqueTemporaryCacheDirectory(prefix, kTempFolderAttempts);
}

void CleanCachingTempFolder(const String& root)
{
    if (root.empty())
        return;
    const String temp = JoinPaths(root, String(kTempFolderName));
    if (!DirectoryExists(temp))
        return;
    SortedPathSet entries(kMemTempAlloc);
    GetFolderContentsAtPath(temp, entries, kFolderContentsFullPath, String());
    // A plain file in "Temp" can have no "__lock" below it, so it is deleted too.
    for (const String& entry : entries)
        if (!FileExists(JoinPaths(entry, String("__lock"))) || !IsFileLocked(entry))
            DeletePathRecursive(entry);
}

bool MoveCacheFile(const String& source, const String& destination)
{
    VfsEntry to(destination.c_str());
    if (to.Exists())
    {
        to.Detach();
        MORIX_LOG_ERROR("Unable to move cache file '%s' to '%s': destination exists", source.c_str(), destination.c_str());
        return false;
    }
    VfsEntry from(source.c_str());
    const bool moved = from.MoveTo(to, kVfsCopyMoveNone);
    // Read before the Detach calls, while both entries still hold the outcome of the move; the
    // source's error wins when both have one.
    const int32_t error = from.GetError() != 0 ? from.GetError() : to.GetError();
    from.Detach();
    to.Detach();
    if (!moved)
    {
        MORIX_LOG_ERROR("Unable to move cache file '%s' to '%s': error code - %d", source.c_str(), destination.c_str(), error);
        return false;
    }
    SetPathAttributeFlags(destination, 1, 0);
    return true;
}

bool MoveCacheFileReplacingFolder(const String& source, const String& destination)
{
    // MoveCacheFile refuses an existing destination, so an old folder has to go first. A plain
    // file at that path is not deleted, and the move then fails.
    if (DirectoryExists(destination) && !DeletePathRecursive(destination))
        return false;
    const String parent = ParentPath(destination);
    if (!parent.empty() && !DirectoryExists(parent) && !CreateDirectoryRecursive(parent))
        return false;
    return MoveCacheFile(source, destination);
}
} // namespace morix
