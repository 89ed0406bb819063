#include "Runtime/Files/Caching/CachingManager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Foundation/Containers/SortedArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Files/ScopedFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix
{
namespace
{
constexpr uint64_t kTemporaryFolderAttempts = 100;

const VfsListingFilter kFoldersOnly = static_cast<VfsListingFilter>(kVfsSkipHiddenFiles | kVfsSkipVisibleFiles);

uint64_t FolderSize(const String& folder)
{
    SortedPathSet files(kMemCachingManager);
    GetFolderContentsAtPathRecursive(folder, files, kFolderContentsFullPath, String());
    uint64_t total = 0;
    for (const String& file : files)
        if (!DirectoryExists(file))
            total += GetFileLength(file);
    return total;
}
// The first line of the folder's "__info" file when it holds a number, else the time a
// cache read now would give it.
int64_t ExpirationTimeOf(const String& folder)
{
    String text;
    if (ReadTextFile(JoinPaths(folder, String(CachingManager::kHeaderFileName)), text))
    {
        char* end = nullptr;
        const long long stored = std::strtoll(text.c_str(), &end, 10);
        if (end != text.c_str())
            return static_cast<int64_t>(stored);
    }
    return static_cast<int64_t>(std::time(nullptr)) + kDefaultCacheExpirationDelay;
}
} // namespace

// A cache of the list: named by its folder, no limit but the disk's, its index read on its
// own thread.
static Cache* NewListedCache(const String& path)
{
    Cache* cache = MORIX_NEW(Cache, kMemCachingManager, kMemCachingManager);
    cache->SetPath(path);
    cache->SetName(LastPathComponent(cache->GetPath()));
    cache->SetMaximumAvailableDiskSpace(Cache::kUnlimitedSpace);
    cache->ReadCacheIndex(true);
    return cache;
}

CachingManager::CachingManager() : m_Caches(kMemCachingManager), m_DefaultCache(nullptr), m_Root(kMemCachingManager), m_Compression(true) {}

CachingManager::~CachingManager()
{
    for (Cache* cache : m_Caches)
        cache->Release();
}

Cache* CachingManager::FindCacheByHandle(int32_t handle)
{
    MutexLock lock(m_Mutex);
    for (Cache* cache : m_Caches)
        if (cache->GetHandle() == handle)
            return cache;
    return nullptr;
}

int32_t CachingManager::AddCache(const char* path)
{
    MutexLock lock(m_Mutex);
    Cache* cache = NewListedCache(String(path != nullptr ? path : ""));
    m_Caches.push_back(cache);
    return cache->GetHandle();
}

bool CachingManager::RemoveCache(int32_t handle)
{
    Cache* removed = nullptr;
    {
        MutexLock lock(m_Mutex);
        for (size_t i = 0; i < m_Caches.size() && removed == nullptr; ++i)
        {
            if (m_Caches[i]->GetHandle() != handle)
                continue;
            removed = m_Caches[i];
            m_Caches.erase(m_Caches.begin() + static_cast<ptrdiff_t>(i));
        }
        if (removed == m_DefaultCache)
            m_DefaultCache = nullptr;
    }
    if (removed == nullptr)
        return false;
    removed->Release();
    return true;
}

size_t CachingManager::GetCacheCount() const
{
    MutexLock lock(m_Mutex);
    return m_Caches.size();
}

void CachingManager::SetCachingRoot(const String& path)
{
    Cache* previous = nullptr;
    {
        MutexLock lock(m_Mutex);
        m_Root.Assign(path);
        previous = m_DefaultCache;
        m_DefaultCache = nullptr;
        for (size_t i = 0; previous != nullptr && i < m_Caches.size(); ++i)
            if (m_Caches[i] == previous)
                m_Caches.erase(m_Caches.begin() + static_cast<ptrdiff_t>(i));
    }
    if (previous != nullptr)
        previous->Release();
}

const String& CachingManager::RootLocked()
{
    if (m_Root.empty())
        m_Root.Assign(GetCacheFolder());
    return m_Root;
}

String CachingManager::GetCachingRoot()
{
    MutexLock lock(m_Mutex);
    return String(RootLocked().c_str(), kMemString);
}

String CachingManager::GetCachingFolder(const String& name)
{
    const String root = GetCachingRoot();
    return name.empty() ? root : JoinPaths(root, name);
}

void CachingManager::Initialize(const String& cachingRoot)
{
    Reset();
    SetCachingRoot(cachingRoot);
    GetDefaultCache();
}

void CachingManager::Reset()
{
    dynamic_array<Cache*> caches(kMemTempAlloc);
    {
        MutexLock lock(m_Mutex);
        caches.swap(m_Caches);
        m_DefaultCache = nullptr;
        m_Root.clear();
    }
    for (Cache* cache : caches)
        cache->Release();
}

Cache* CachingManager::GetDefaultCache()
{
    MutexLock lock(m_Mutex);
    return DefaultCacheLocked();
}

Cache* CachingManager::DefaultCacheLocked()
{
    if (m_DefaultCache == nullptr)
    {
        const String& root = RootLocked();
        const String path = root.empty() ? String() : JoinPaths(root, GetDefaultCacheFolderName());
        m_DefaultCache = NewListedCache(path);
        m_Caches.insert(m_Caches.begin(), m_DefaultCache);
    }
    return m_DefaultCache;
}

Cache* CachingManager::AcquireCacheForWriting()
{
    MutexLock lock(m_Mutex);
    Cache* cache = DefaultCacheLocked();
    cache->Retain();
    return cache;
}

String CachingManager::CreateTemporaryFolder()
{
    const String root = GetCachingRoot();
    if (root.empty())
        return String();
    const String temporary = JoinPaths(root, String(kTemporaryFolderName));
    if (!DirectoryExists(temporary) && !CreateDirectoryRecursive(temporary))
        return String();
    String prefix(temporary.c_str(), kMemString);
    prefix += "/";
    return CreateUniqueTemporaryCacheDirectory(prefix, kTemporaryFolderAttempts);
}

bool CachingManager::FindCachedBundle(const String& url, const String& cacheName, const Hash128& version, Cache*& cache, String& folder,
                                      dynamic_array<String>& files)
{
    cache = nullptr;
    files.clear();
    const String key = GetCachedVersionRelativePath(url, cacheName, version);
    dynamic_array<Cache*> caches(kMemTempAlloc);
    {
        MutexLock lock(m_Mutex);
        Cache* writing = DefaultCacheLocked();
        folder = writing->GetFullPath(key, false);
        for (Cache* candidate : m_Caches)
        {
            candidate->Retain();
            caches.push_back(candidate);
        }
    }
    for (Cache* candidate : caches)
    {
        if (cache != nullptr)
        {
            candidate->Release();
            continue;
        }
        String candidateFolder(kMemString);
        dynamic_array<String> listed(kMemTempAlloc);
        // A version whose listed files are not all there cannot be loaded: not cached.
        bool complete = candidate->FindCachedVersion(key, candidateFolder, listed) && !listed.empty();
        for (size_t i = 0; complete && i < listed.size(); ++i)
            complete = FileExists(JoinPaths(candidateFolder, listed[i]));
        if (!complete)
        {
            candidate->Release();
            continue;
        }
        cache = candidate;
        folder = candidateFolder;
        for (const String& file : listed)
            files.push_back(file);
    }
    return cache != nullptr;
}

bool CachingManager::ReleaseCacheFolder(const String& folder)
{
    dynamic_array<Cache*> caches(kMemTempAlloc);
    {
        MutexLock lock(m_Mutex);
        for (Cache* cache : m_Caches)
        {
            cache->Retain();
            caches.push_back(cache);
        }
    }
    bool released = false;
    for (Cache* cache : caches)
    {
        if (!released)
            released = cache->ReleaseInUse(folder);
        cache->Release();
    }
    return released;
}

void CachingManager::GetCachedVersions(const String& bundleName, dynamic_array<Hash128>& output)
{
    // An empty name would name the cache folder itself, whose folders are bundles.
    if (PathWithoutExtension(bundleName).empty())
        return;
    dynamic_array<Cache*> caches(kMemTempAlloc);
    {
        MutexLock lock(m_Mutex);
        DefaultCacheLocked();
        for (Cache* cache : m_Caches)
        {
            cache->Retain();
            caches.push_back(cache);
        }
    }
    dynamic_array<Hash128> merged(kMemTempAlloc);
    for (Cache* cache : caches)
    {
        cache->GetCachedVersions(bundleName, merged);
        cache->Release();
    }
    for (const Hash128& hash : merged)
        output.push_back(hash);
}

void CachingManager::GetCacheFolders(dynamic_array<CacheFolderInfo>& output)
{
    const String root = GetCachingRoot();
    if (root.empty() || !DirectoryExists(root))
        return;
    SortedPathSet folders(kMemTempAlloc);
    GetFolderContentsAtPathFiltered(root, kFoldersOnly, folders, kFolderContentsFullPath, String());
    for (const String& folder : folders)
    {
        CacheFolderInfo info;
        info.name = LastPathComponent(folder);
        if (info.name == kTemporaryFolderName)
            continue;
        info.bytesUsed = static_cast<int64_t>(FolderSize(folder));
        info.expirationTime = ExpirationTimeOf(folder);
        output.push_back(info);
    }
}

bool CachingManager::IsReady() const
{
    MutexLock lock(m_Mutex);
    for (const Cache* cache : m_Caches)
        if (!cache->IsReady())
            return false;
    return true;
}

CachingManager& GetCachingManager()
{
    static CachingManager* s_Manager = MORIX_NEW(CachingManager, kMemCachingManager);
    return *s_Manager;
}
} // namespace morix
