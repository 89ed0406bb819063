#include "Runtime/Files/Caching/CachingManager.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
namespace
{
std::atomic<int32_t> s_NextHandle{0};

const VfsListingFilter kFoldersOnly = static_cast<VfsListingFilter>(kVfsSkipHiddenFiles | kVfsSkipVisibleFiles);

void InsertSortedOnce(dynamic_array<Hash128>& hashes, const Hash128& hash)
{
    Hash128* position = std::lower_bound(hashes.begin(), hashes.end(), hash);
    if (position != hashes.end() && *position == hash)
        return;
    hashes.insert(position, hash);
}

// The bytes of every file below the folder.
int64_t BytesBelow(const String& folder)
{
    SortedPathSet paths(kMemTempAlloc);
    GetFolderContentsAtPathRecursive(folder, paths, kFolderContentsFullPath, String());
    int64_t bytes = 0;
    for (const String& path : paths)
        if (FileExists(path))
            bytes += static_cast<int64_t>(GetFileLength(path));
    return bytes;
}

// The first line of the folder's "__info" file when it holds a number, else the time a
// cache read now would give it.
int64_t ExpirationTimeOf(const String& folder)
{
    String text;
    if (ReadTextFile(JoinPaths(folder, String("__info")), text))
    {
        char* end = nullptr;
        const long long stored = std::strtoll(text.c_str(), &end, 10);
        if (end != text.c_str())
            return static_cast<int64_t>(stored);
    }
    return static_cast<int64_t>(std::time(nullptr)) + kDefaultCacheExpirationDelay;
}
} // namespace

CachingManager::CachingManager() : m_Caches(kMemCachingManager) {}

void CachingManager::Initialize(const String& cachingRoot)
{
    Reset();
    m_CachingRoot = cachingRoot;
    const String name = GetDefaultCacheFolderName();
    const int32_t handle = AddCache(GetCachingFolder(name).c_str());
    FindCacheByHandle(handle)->name = name;
}

void CachingManager::Reset()
{
    m_Caches.clear();
    m_CachingRoot = String();
}

String CachingManager::GetCachingFolder(const String& name) const { return name.empty() ? m_CachingRoot : JoinPaths(m_CachingRoot, name); }

DownloadCache* CachingManager::FindCacheByHandle(int32_t handle)
{
    for (DownloadCache& cache : m_Caches)
        if (cache.handle == handle)
            return &cache;
    return nullptr;
}

int32_t CachingManager::AddCache(const char* path)
{
    DownloadCache cache;
    cache.handle = s_NextHandle.fetch_add(1);
    cache.path = String(path != nullptr ? path : "");
    cache.name = LastPathComponent(cache.path);
    m_Caches.push_back(cache);
    return cache.handle;
}

bool CachingManager::RemoveCache(int32_t handle)
{
    for (size_t i = 0; i < m_Caches.size(); ++i)
    {
        if (m_Caches[i].handle != handle)
            continue;
        m_Caches.erase(m_Caches.begin() + static_cast<ptrdiff_t>(i));
        return true;
    }
    return false;
}

void CachingManager::GetCachedVersions(const String& bundleName, dynamic_array<Hash128>& output) const
{
    // An empty name would name the cache folder itself, whose folders are bundles.
    const String bundleFolder = PathWithoutExtension(bundleName);
    if (bundleFolder.empty())
        return;
    dynamic_array<Hash128> merged(kMemTempAlloc);
    for (const DownloadCache& cache : m_Caches)
    {
        SortedPathSet versions(kMemTempAlloc);
        GetFolderContentsAtPathFiltered(JoinPaths(cache.path, bundleFolder), kFoldersOnly, versions, kFolderContentsFullPath, String());
        for (const String& version : versions)
            InsertSortedOnce(merged, HexToHash128(LastPathComponent(version)));
    }
    for (const Hash128& hash : merged)
        output.push_back(hash);
}

void CachingManager::GetCacheFolders(dynamic_array<CacheFolderInfo>& output) const
{
    if (m_CachingRoot.empty() || !DirectoryExists(m_CachingRoot))
        return;
    SortedPathSet folders(kMemTempAlloc);
    GetFolderContentsAtPathFiltered(m_CachingRoot, kFoldersOnly, folders, kFolderContentsFullPath, String());
    for (const String& folder : folders)
    {
        CacheFolderInfo info;
        info.name = LastPathComponent(folder);
        if (info.name == "Temp")
            continue;
        info.bytesUsed = BytesBelow(folder);
        info.expirationTime = ExpirationTimeOf(folder);
        output.push_back(info);
    }
}

String GetCachedVersionRelativePath(const String& bundleName, const Hash128& version)
{
    return JoinPaths(PathWithoutExtension(bundleName), Hash128ToString(version));
}

CachingManager& GetCachingManager()
{
    static CachingManager* s_Manager = [] {
        CachingManager* manager = MORIX_NEW(CachingManager, kMemCachingManager);
        manager->Initialize(GetCacheFolder());
        return manager;
    }();
    return *s_Manager;
}
} // namespace morix
