/*
 * Keeps an ordered list of download caches, looks up cached bundle versions in it, and passes
 * clearing and expiry on to the caches one after another. Much rests on DefaultCacheLocked, which
 * on first need settles the root, puts the default cache at the front of the list, sweeps expired
 * folders and cleans the temporary folder. Several methods hold m_Mutex while calling others that
 * take it, so the mutex must admit its own thread again; methods ending in Locked expect it to be
 * held. The list owns one reference per cache until RemoveCacheAt or Reset releases it.
 */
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
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/Caching/CachingRoot.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Files/ScopedFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix
{
namespace
{

// Skipping both kinds of file leaves the folders. The OR of the flags is an integer, so it is cast
// back to the filter type.
const VfsListingFilter kFoldersOnly = static_cast<VfsListingFilter>(kVfsSkipHiddenFiles | kVfsSkipVisibleFiles);

// The recursive listing holds subfolders as well as files, and only the files are counted: files
// of 100 and 28 bytes in two subfolders give 128, and an empty folder gives 0.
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
        // strtoll stops at the first character that does not belong to the number, so later lines
        // of the file do not matter. Text that does not start with a number leaves end at the
        // beginning, and the default below applies.
        const long long stored = std::strtoll(text.c_str(), &end, 10);
        if (end != text.c_str())
            return static_cast<int64_t>(stored);
    }
    // With the clock at 1700000000 this gives 1700000000 + 12960000 = 1712960000.
    return static_cast<int64_t>(std::time(nullptr)) + kDefaultCacheExpirationDelay;
}
} // namespace

// A cache of the list: named by its folder as given, no limit but the disk's, its index read
// on its own thread.
static Cache* NewListedCache(const String& path, bool readOnly)
{
    Cache* cache = MORIX_NEW(Cache, kMemCachingManager, kMemCachingManager);
    cache->SetReadOnly(readOnly);
    cache->SetName(LastPathComponent(path));
    cache->SetPath(path);
    cache->SetMaximumAvailableDiskSpace(Cache::kUnlimitedSpace);
    // Started last, so the path and the read-only setting are in place before another thread works
    // on the cache.
    cache->ReadCacheIndex(true);
    return cache;
}

CachingManager::CachingManager()
    : m_Caches(kMemCachingManager)
    , m_DefaultCache(nullptr)
    , m_WritingCache(nullptr)
    , m_FolderList(kMemCachingManager)
    , m_FolderListBuilt(false)
    , m_Root(kMemCachingManager)
    , m_Compression(true)
{
}

CachingManager::~CachingManager() { Reset(); }

Cache* CachingManager::FindCacheByHandle(int32_t handle)
{
    MutexLock lock(m_Mutex);
    // Makes the default cache if there is none yet, so its handle is found even by the first call.
    DefaultCacheLocked();
    for (Cache* cache : m_Caches)
        if (cache->GetHandle() == handle)
            return cache;
    return nullptr;
}

int32_t CachingManager::GetCacheIndex(int32_t handle)
{
    MutexLock lock(m_Mutex);
    DefaultCacheLocked();
    for (size_t i = 0; i < m_Caches.size(); ++i)
        if (m_Caches[i]->GetHandle() == handle)
            return static_cast<int32_t>(i);
    return -1;
}

Cache* CachingManager::FindCacheByPath(const String& path)
{
    // AddCache stores its paths with forward slashes, so the argument has to be converted before
    // comparing: "D:\Cache" finds a cache added as "d:/cache".
    String converted(path.c_str(), path.length(), kMemTempAlloc);
    ConvertBackslashesToSlashes(converted);
    MutexLock lock(m_Mutex);
    for (Cache* cache : m_Caches)
        if (CompareIgnoreCase(cache->GetPath().c_str(), converted.c_str()) == 0)
            return cache;
    return nullptr;
}

Cache* CachingManager::GetCacheAt(int32_t position)
{
    MutexLock lock(m_Mutex);
    DefaultCacheLocked();
    return position >= 0 && static_cast<size_t>(position) < m_Caches.size() ? m_Caches[static_cast<size_t>(position)] : nullptr;
}

int32_t CachingManager::AddCache(const char* path, bool readOnly)
{
    // A null path counts as an empty one, both here and for the name below.
    String converted(path != nullptr ? path : "", kMemString);
    ConvertBackslashesToSlashes(converted);
    MutexLock lock(m_Mutex);
    Cache* cache = NewListedCache(converted, readOnly);
    // Named by the path as given: a backslash path keeps its whole last component.
    cache->SetName(LastPathComponent(String(path != nullptr ? path : "")));
    m_Caches.push_back(cache);
    return cache->GetHandle();
}

bool CachingManager::RemoveCacheAt(int32_t position)
{
    Cache* removed = nullptr;
    {
        MutexLock lock(m_Mutex);
        if (position < 0 || static_cast<size_t>(position) >= m_Caches.size())
            return false;
        removed = m_Caches[static_cast<size_t>(position)];
        if (removed == m_DefaultCache)
        {
            MORIX_LOG_WARNING("Cannot remove the default cache.");
            return false;
        }
        // m_WritingCache holds no reference of its own, so it must let go of the removed cache
        // before the list's reference is released, or it would dangle.
        if (removed == m_WritingCache)
            m_WritingCache = m_DefaultCache;
        m_Caches.erase(m_Caches.begin() + position);
    }
    // A download still holding a reference keeps the cache alive.
    removed->Release();
    return true;
}

// One lock covers both steps, because a position is only good while the list stays unchanged. The
// two calls inside take the same mutex again.
bool CachingManager::RemoveCache(int32_t handle)
{
    MutexLock lock(m_Mutex);
    const int32_t position = GetCacheIndex(handle);
    return position >= 0 && RemoveCacheAt(position);
}

int32_t CachingManager::FirstPositionLocked(const Cache* cache) const
{
    for (size_t i = 0; i < m_Caches.size(); ++i)
        if (m_Caches[i] == cache)
            return static_cast<int32_t>(i);
    return -1;
}

void CachingManager::MoveCache(Cache* source, Cache* destination, bool after)
{
    MutexLock lock(m_Mutex);
    const int32_t from = FirstPositionLocked(source);
    const int32_t to = FirstPositionLocked(destination);
    if (from < 0 || to < 0 || from == to)
        return;
    m_Caches.erase(m_Caches.begin() + from);
    // Looked up again because the erase shifts later entries down by one. With [A, B, C], moving A
    // after C erases to [B, C], finds C at 1 and inserts at 2, giving [B, C, A]; moving A before C
    // inserts at 1, giving [B, A, C].
    const int32_t again = FirstPositionLocked(destination);
    m_Caches.insert(m_Caches.begin() + again + (after ? 1 : 0), source);
}

void CachingManager::MoveCacheBefore(Cache* source, Cache* destination) { MoveCache(source, destination, false); }

void CachingManager::MoveCacheAfter(Cache* source, Cache* destination) { MoveCache(source, destination, true); }

// The default cache is made here if needed and cannot be removed, so the count is at least 1.
size_t CachingManager::GetCacheCount()
{
    MutexLock lock(m_Mutex);
    DefaultCacheLocked();
    return m_Caches.size();
}

void CachingManager::SetCachingRoot(const String& path)
{
    // Reset clears m_Root, so it has to run before the new path is assigned. An empty path leaves
    // the root unset, and RootLocked then falls back to the user's cache folder.
    Reset();
    MutexLock lock(m_Mutex);
    m_Root.Assign(path);
}

// An empty m_Root means that no root is settled yet. The result refers to the member itself, so
// the caller must hold m_Mutex for as long as it uses it; GetCachingRoot makes its copy before the
// lock ends.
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

String CachingManager::GetCachingFolder(const String& name) { return morix::GetCachingFolder(GetCachingRoot(), name); }

void CachingManager::Initialize(const String& cachingRoot)
{
    SetCachingRoot(cachingRoot);
    GetDefaultCache();
}

void CachingManager::DropCacheFolderListLocked()
{
    ReleaseCacheFolderList(m_FolderList);
    // Without this the next GetCacheFolderList would return the emptied list instead of scanning
    // again.
    m_FolderListBuilt = false;
}

void CachingManager::Reset()
{
    // The same label as the list: swapping storage keeps each array's label.
    dynamic_array<Cache*> caches(kMemCachingManager);
    {
        MutexLock lock(m_Mutex);
        DropCacheFolderListLocked();
        // The list moves into a local so that its caches are released after the lock ends. By then
        // both pointers are null, and the manager no longer leads anyone to a cache that is going
        // away.
        caches.swap(m_Caches);
        m_DefaultCache = nullptr;
        m_WritingCache = nullptr;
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

// Needs m_Mutex held. Once m_DefaultCache is set, calls return at the first test, so the sweep and
// the cleaning run once until Reset clears the pointer.
Cache* CachingManager::DefaultCacheLocked()
{
    if (m_DefaultCache != nullptr)
        return m_DefaultCache;
    const String root(RootLocked().c_str(), kMemString);
    const String name = GetDefaultCacheFolderName(root);
    // Made before the sweep's caches, so it is the first cache of the run (handle 0); its index
    // is read only after the sweep, so an expired folder of this product goes too instead of
    // being deleted under a running index read.
    m_DefaultCache = MORIX_NEW(Cache, kMemCachingManager, kMemCachingManager);
    m_DefaultCache->SetName(name);
    m_DefaultCache->SetPath(root.empty() ? String() : morix::GetCachingFolder(root, name));
    m_DefaultCache->SetMaximumAvailableDiskSpace(Cache::kUnlimitedSpace);
    // Goes to the front because AddCache does not make the default cache and may already have
    // filled the list. FindCachedVersion searches in list order, so the default cache is asked
    // first unless the list is rearranged.
    m_Caches.insert(m_Caches.begin(), m_DefaultCache);
    m_WritingCache = m_DefaultCache;
    SweepExpiredCacheFolders(root);
    m_DefaultCache->ReadCacheIndex(true);
    CleanCachingTempFolder(root);
    return m_DefaultCache;
}

Cache* CachingManager::GetCurrentCacheForWriting()
{
    MutexLock lock(m_Mutex);
    DefaultCacheLocked();
    return m_WritingCache;
}

void CachingManager::SetCurrentCacheForWriting(Cache* cache)
{
    MutexLock lock(m_Mutex);
    m_WritingCache = cache;
}

Cache* CachingManager::AcquireCacheForWriting()
{
    MutexLock lock(m_Mutex);
    DefaultCacheLocked();
    // Taken under the lock, so RemoveCacheAt on another thread cannot release the list's reference
    // between reading the pointer and retaining it.
    m_WritingCache->Retain();
    return m_WritingCache;
}

String CachingManager::CreateTemporaryFolder() { return CreateCachingTempFolder(GetCachingRoot()); }

// Callers must go by the result, since a false return can still leave values in folder and files.
// The returned cache carries no reference, so a caller that needs it beyond the lookup holds
// m_Mutex around the call, as MarkAsUsed and FindCachedBundle do.
bool CachingManager::FindCachedVersion(const String& url, const String& name, const Hash128& hash, Cache*& cache, String& folder,
                                       dynamic_array<String>& files)
{
    cache = nullptr;
    MutexLock lock(m_Mutex);
    DefaultCacheLocked();
    const String relative = GetCachedVersionRelativePath(url, name, hash);
    for (Cache* candidate : m_Caches)
    {
        if (candidate->FindCachedVersion(relative, folder, files))
        {
            cache = candidate;
            return true;
        }
    }
    // The older folder name is derived from the URL, so without one there is nothing more to try.
    if (url.empty())
        return false;
    const String legacy = GetLegacyCacheFolderName(url, hash);
    if (!m_DefaultCache->FindCachedVersion(legacy, folder, files))
        return false;
    // Copied because folder is overwritten with the new location on the next line. The entries of
    // files are joined to a folder by the callers, so they still fit after the move.
    const String legacyFolder = folder;
    folder = m_WritingCache->GetFullPath(relative, false);
    if (folder.empty() || !MoveCacheFileReplacingFolder(legacyFolder, folder))
        return false;
    cache = m_WritingCache;
    return true;
}

// Not a pure query: a version found under its older name is moved to the new one by the lookup.
bool CachingManager::IsVersionCached(const String& url, const String& name, const Hash128& hash)
{
    Cache* cache = nullptr;
    String folder(kMemTempAlloc);
    dynamic_array<String> files(kMemTempAlloc);
    return FindCachedVersion(url, name, hash, cache, folder, files);
}

// The lock spans the lookup and both updates, which keeps the cache in the list while it is used
// without a reference.
bool CachingManager::MarkAsUsed(const String& url, const String& name, const Hash128& hash)
{
    MutexLock lock(m_Mutex);
    Cache* cache = nullptr;
    String folder(kMemTempAlloc);
    dynamic_array<String> files(kMemTempAlloc);
    if (!FindCachedVersion(url, name, hash, cache, folder, files))
        return false;
    // One clock reading serves both calls, so the info file and the cache's index get the same
    // time.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    WriteVersionInfo(folder, files, now);
    cache->MarkAsUsed(folder, now);
    return true;
}

bool CachingManager::FindCachedBundle(const String& url, const String& cacheName, const Hash128& version, Cache*& cache, String& folder,
                                      dynamic_array<String>& files)
{
    MutexLock lock(m_Mutex);
    if (!FindCachedVersion(url, cacheName, version, cache, folder, files))
        return false;
    // A version whose listed files are not all there cannot be loaded: not cached.
    bool complete = !files.empty();
    // Stops at the first missing file. An empty list starts out incomplete, so a version that
    // names no files is refused as well.
    for (size_t i = 0; complete && i < files.size(); ++i)
        complete = FileExists(JoinPaths(folder, files[i]));
    if (!complete)
    {
        cache = nullptr;
        files.clear();
        return false;
    }
    // Still under the lock that covered the lookup, so the cache cannot have left the list before
    // the caller's reference is taken.
    cache->Retain();
    return true;
}

bool CachingManager::ClearCache()
{
    MutexLock lock(m_Mutex);
    // The folder list holds its own objects for the same folders; a reader of theirs still
    // writing an info file would make the folder's deletion fail.
    for (Cache* listed : m_FolderList)
        listed->FinishIndexReading();
    for (Cache* cache : m_Caches)
        if (!cache->ClearCache())
            return false;
    // Reached only when every cache was cleared; an early return above leaves the folder list in
    // place.
    DropCacheFolderListLocked();
    return true;
}

// An empty list answers true. After a failure the caches further down the list are not asked.
bool CachingManager::ClearExpired(int32_t seconds)
{
    MutexLock lock(m_Mutex);
    for (Cache* cache : m_Caches)
        if (!cache->ClearExpired(seconds))
            return false;
    return true;
}

bool CachingManager::ClearCachedVersion(const String& name, const Hash128& hash)
{
    MutexLock lock(m_Mutex);
    for (Cache* cache : m_Caches)
        if (!cache->ClearCachedVersion(name, hash))
            return false;
    return true;
}

bool CachingManager::ClearCachedVersions(const String& name, const Hash128& hash, bool keepHash)
{
    MutexLock lock(m_Mutex);
    for (Cache* cache : m_Caches)
        if (!cache->ClearCachedVersions(name, hash, keepHash))
            return false;
    return true;
}

const dynamic_array<Cache*>& CachingManager::GetCacheFolderList()
{
    MutexLock lock(m_Mutex);
    // A flag is tested rather than the list's size, because a root without cache folders gives an
    // empty list that is still a finished scan. The reference returned below outlives the lock,
    // but its caches last only until ClearCache or Reset drops them.
    if (!m_FolderListBuilt)
    {
        ScanCacheFolders(RootLocked(), m_FolderList, true);
        m_FolderListBuilt = true;
    }
    return m_FolderList;
}

bool CachingManager::ReleaseCacheFolder(const String& folder)
{
    MutexLock lock(m_Mutex);
    for (Cache* cache : m_Caches)
        if (cache->ReleaseInUse(folder))
            return true;
    return false;
}

void CachingManager::GetCachedVersions(const String& bundleName, dynamic_array<Hash128>& output)
{
    // An empty name would name the cache folder itself, whose folders are bundles.
    if (PathWithoutExtension(bundleName).empty())
        return;
    MutexLock lock(m_Mutex);
    DefaultCacheLocked();
    // Gathered in a separate list, so entries already in output stay where they are and take no
    // part in the merge.
    dynamic_array<Hash128> merged(kMemTempAlloc);
    for (Cache* cache : m_Caches)
        cache->GetCachedVersions(bundleName, merged);
    for (const Hash128& hash : merged)
        output.push_back(hash);
}

void CachingManager::GetCacheFolders(dynamic_array<CacheFolderInfo>& output)
{
    // Works on a copy of the root, so the disk walk below runs without holding m_Mutex. A missing
    // root leaves output as it was.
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

namespace
{
std::atomic<CachingManager*> g_CachingManager{nullptr};
Mutex g_CachingManagerCreation;

// At engine shutdown: the caches' index readers stop and their memory goes back before the
// memory system reports what is still live. A later use makes a new manager.
void CleanupCachingManager(void*)
{
    // The exchange hands the pointer to one caller only, so the manager is deleted once.
    // References obtained earlier from GetCachingManager are dead afterwards.
    CachingManager* manager = g_CachingManager.exchange(nullptr, std::memory_order_acq_rel);
    if (manager != nullptr)
        MORIX_DELETE(manager, kMemCachingManager);
}
RegisterRuntimeInitializeAndCleanup g_CachingManagerCleanup(nullptr, &CleanupCachingManager, 0);
} // namespace

CachingManager& GetCachingManager()
{
    // Pairs with the release store below: a thread that sees the pointer also sees the finished
    // manager, and need not take the creation lock.
    CachingManager* manager = g_CachingManager.load(std::memory_order_acquire);
    if (manager != nullptr)
        return *manager;
    MutexLock lock(g_CachingManagerCreation);
    // Another thread may have made the manager while this one waited for the lock; without this
    // second look there would be two.
    manager = g_CachingManager.load(std::memory_order_acquire);
    if (manager == nullptr)
    {
        manager = MORIX_NEW(CachingManager, kMemCachingManager);
        // Made whole at once: the default cache (handle 0) reads its index, expired folders of
        // the root are swept and "Temp" is cleaned before any download of the run starts.
        manager->GetDefaultCache();
        // Published only after GetDefaultCache has returned. Until then nothing reached from that
        // call may use GetCachingManager, which would find null and start on another manager.
        g_CachingManager.store(manager, std::memory_order_release);
    }
    return *manager;
}
} // namespace morix
