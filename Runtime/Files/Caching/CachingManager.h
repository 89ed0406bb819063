#pragma once
// CachingManager: the download caches, folders where downloaded asset bundles are kept
// between runs, each known to scripts by an integer handle.
//
// The caching root (by default the user's cache folder) holds the default caches of every
// product side by side, each named by the product's default cache folder name, and "Temp":
//     <root>/<cache>/<bundle name>/<version: 32 hex digits>/__data   the bundle's archive
//                                                          /__info   header: file list and time
//                                                          /__lock   held while the folder is
//                                                                    written or a loaded bundle
//                                                                    reads it
//     <root>/Temp/<32 hex digits>/                                    folders being written
// A bundle's folder key is "<bundle name without extension>/<version hex>".
//
// Each cache keeps an index of its bundle folders (size and last access, built from the disk
// when the cache is made) and the folders in use by loaded bundles; making room deletes
// folders that are neither in use nor locked, oldest access first.
//
//     Cache* cache = GetCachingManager().AcquireCacheForWriting();   // one reference
//     String folder = cache->GetFullPath(GetCachedVersionRelativePath(url, name, hash), false);
//     ...
//     cache->Release();
//
// Handles come from one process-wide counter that starts at 0 and are never reused; the
// default cache is the first cache made, so it has handle 0 in a normal run.
//
// The manager is made on first use and lives for the run (label "CachingManager"). Threads:
// any; the manager's list and each cache's index have their own locks, the manager's first.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Files/Caching/Cache.h"

namespace morix
{
// One folder of the caching root as scripts see it: its name, the bytes its files take and
// when it expires (seconds since the epoch).
struct CacheFolderInfo
{
    String name;
    int64_t bytesUsed = 0;
    int64_t expirationTime = 0;
};

// How long a cached bundle is kept without use when its folder records no expiration time:
// 150 days.
constexpr int64_t kDefaultCacheExpirationDelay = 12960000;

class CachingManager
{
public:
    static constexpr const char* kTemporaryFolderName = "Temp";
    static constexpr const char* kHeaderFileName = "__info";
    static constexpr const char* kDataFileName = "__data";
    static constexpr const char* kLockFileName = "__lock";

    CachingManager();
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    // The first cache of the list with the handle, or null. No reference is taken: for callers
    // that only look.
    Cache* FindCacheByHandle(int32_t handle);
    // Its position in the list, -1 when none.
    int32_t GetCacheIndex(int32_t handle);
    // Backslashes become '/', then the first cache whose path equals it ignoring ASCII case.
    Cache* FindCacheByPath(const String& path);
    // The cache at the position, null outside the list; no reference.
    Cache* GetCacheAt(int32_t position);
    // A new cache of the folder at the end of the list, its index read on its own thread; its
    // handle, never reused. Never fails.
    int32_t AddCache(const char* path, bool readOnly = false);
    // False for the default cache (warned) or a position outside the list; removing the cache
    // for writing makes the default cache the one for writing.
    bool RemoveCacheAt(int32_t position);
    // RemoveCacheAt of the handle's position; false when no cache has it.
    bool RemoveCache(int32_t handle);
    // Moves src to just before (after) dst; nothing when either is not listed or both are one.
    void MoveCacheBefore(Cache* source, Cache* destination);
    void MoveCacheAfter(Cache* source, Cache* destination);
    size_t GetCacheCount();

    // The caching root. Tests set it; by default the user's cache folder. Setting it replaces
    // the default cache, which is made again on first use in the new root.
    void SetCachingRoot(const String& path);
    String GetCachingRoot();
    // The caching root for an empty name, else the root joined with the name.
    String GetCachingFolder(const String& name);
    // Sets the caching root and initialises the manager in it at once: expired cache folders
    // of the root swept, the default cache made, the root's "Temp" cleaned.
    void Initialize(const String& cachingRoot);
    // No caches and no caching root (the next use takes the user's cache folder again).
    void Reset();
    // The default cache (made on first use), without a reference.
    Cache* GetDefaultCache();
    Cache* GetCurrentCacheForWriting();
    // The caller checks the cache is listed and writable.
    void SetCurrentCacheForWriting(Cache* cache);
    // Whether bundles are written LZ4-compressed into the cache (on by default).
    bool GetCompressionEnabled() const { return m_Compression.load(std::memory_order_relaxed); }
    void SetCompressionEnabled(bool enabled) { m_Compression.store(enabled, std::memory_order_relaxed); }

    // The cache bundles are written into, with a reference for the caller (made on first use).
    Cache* AcquireCacheForWriting();
    // A new folder under the root's "Temp" folder, named by 32 random hex digits; empty when
    // it cannot be made.
    String CreateTemporaryFolder();

    // The caches in list order by the version's relative path, then (with a URL) the older
    // SHA-1 name in the default cache only, moved into the cache for writing under the new
    // name. Out: the cache (no reference), its version folder and file names; on false the
    // folder is the last one tried.
    bool FindCachedVersion(const String& url, const String& name, const Hash128& hash, Cache*& cache, String& folder,
                           dynamic_array<String>& files);
    bool IsVersionCached(const String& url, const String& name, const Hash128& hash);
    // Rewrites the version's info file with now and re-files its entry; whether it was found.
    bool MarkAsUsed(const String& url, const String& name, const Hash128& hash);
    // FindCachedVersion for the loader: also every listed file must exist, and the cache comes
    // with a reference for the caller.
    bool FindCachedBundle(const String& url, const String& cacheName, const Hash128& version, Cache*& cache, String& folder,
                          dynamic_array<String>& files);

    // Appends the versions of the bundle name held by any cache: one sorted list (by the
    // hash's two words, unsigned) without duplicates, whatever the order of the caches. An
    // empty name (or one that is all extension) has none.
    void GetCachedVersions(const String& bundleName, dynamic_array<Hash128>& output);
    // Every folder of the caching root but "Temp" (case-sensitive), by path.
    void GetCacheFolders(dynamic_array<CacheFolderInfo>& output);
    // One Cache per unexpired folder of the root (separate objects from the list's), built on
    // first use; the manager keeps the references. Dropped by a full clear and a reset.
    const dynamic_array<Cache*>& GetCacheFolderList();

    // Fan-outs in list order, stopping at the first cache that answers false.
    bool ClearCache();
    bool ClearExpired(int32_t seconds);
    bool ClearCachedVersion(const String& name, const Hash128& hash);
    bool ClearCachedVersions(const String& name, const Hash128& hash, bool keepHash);

    // Offers the folder to each cache until one had it in use; whether one did.
    bool ReleaseCacheFolder(const String& folder);
    bool ReleaseInUse(const String& folder) { return ReleaseCacheFolder(folder); }
    // Whether every cache has read its index (true without caches).
    bool IsReady() const;

private:
    Cache* DefaultCacheLocked();
    const String& RootLocked();
    int32_t FirstPositionLocked(const Cache* cache) const;
    void MoveCache(Cache* source, Cache* destination, bool after);
    void DropCacheFolderListLocked();

    // Guards the list, the two cache pointers and the folder list: the bundle loader's
    // workers use the manager beside the main thread. Taken before any cache's own lock.
    mutable Mutex m_Mutex;
    dynamic_array<Cache*> m_Caches;
    Cache* m_DefaultCache;
    Cache* m_WritingCache;
    dynamic_array<Cache*> m_FolderList;
    bool m_FolderListBuilt;
    String m_Root;
    std::atomic<bool> m_Compression;
};

// The manager, made on first use.
CachingManager& GetCachingManager();
} // namespace morix
