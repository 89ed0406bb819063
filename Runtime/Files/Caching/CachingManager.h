#pragma once
// CachingManager: the download caches, folders where downloaded asset bundles are kept
// between runs, each known to scripts by an integer handle.
//
// Layout under the caching root (the default cache's folder):
//     <root>/<bundle name>/<version: 32 hex digits>/__data   the bundle's archive
//                                                 /__info   header: file list and time
//                                                 /__lock   held while the folder is written
//                                                           or a loaded bundle reads it
//     <root>/Temp/<32 hex digits>/                           folders being written
// A bundle's folder key is "<bundle name>/<version hex>". Every cache holds one folder per
// bundle name and in it one per version.
//
// Each cache keeps an index of its bundle folders (size and last access, built from the disk
// when the cache is made) and the folders in use by loaded bundles; making room deletes
// folders that are neither in use nor locked, oldest access first.
//
//     DownloadCache* cache = GetCachingManager().AcquireCacheForWriting();   // one reference
//     String folder = cache->GetFolderPath(key, false);
//     ...
//     cache->Release();
//
// The manager is made on first use and lives for the run (label "CachingManager"). Threads:
// any; the manager's list and each cache's index have their own locks.

#include <atomic>
#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Hashing/Hash128.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Foundation/Threads/Mutex.h"

namespace morix
{
class ScopedFile;

class DownloadCache
{
public:
    // Far more than any bundle set: a cache is bounded by its disk unless a script sets less.
    static constexpr uint64_t kDefaultMaximumBytes = uint64_t(1) << 42;

    DownloadCache(int32_t handle, const String& path);
    // Through Release only.
    ~DownloadCache();
    DownloadCache(const DownloadCache&) = delete;
    DownloadCache& operator=(const DownloadCache&) = delete;

    // The count starts at 1 (the manager's); the last Release destroys the cache.
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    int32_t GetHandle() const { return m_Handle; }
    const String& GetPath() const { return m_Path; }

    // The cache folder joined with the key; with create, the folder is made when missing
    // and an empty text answers a failure.
    String GetFolderPath(const String& key, bool create) const;

    void SetMaximumBytes(uint64_t bytes);
    uint64_t GetMaximumBytes() const;
    uint64_t GetBytesUsed() const;
    // The smaller of the limit minus the use and the disk's free space.
    uint64_t GetFreeSpace() const;
    // Deletes indexed folders that are neither in use nor locked, oldest access first, until
    // the bytes are free; whether they are.
    bool MakeRoom(uint64_t bytes);

    // A folder a loaded bundle reads: counted, and its "__lock" held shared so that no other
    // process evicts it. Unregistering gives one use back; false when the folder had none.
    void RegisterFolderInUse(const String& folder);
    bool UnregisterFolderInUse(const String& folder);
    bool IsFolderInUse(const String& folder) const;

    // Accounts bytes to the folder (adding it to the index), records its last access.
    void AddSize(const String& folder, uint64_t bytes);
    void RecordAccessTime(const String& folder, int64_t time);
    // Forgets the folder (its bytes no longer count); the caller deletes it.
    void ForgetFolder(const String& folder);
    bool IsIndexed(const String& folder) const;

private:
    struct IndexEntry
    {
        String folder;
        uint64_t size;
        int64_t accessTime;
    };
    struct FolderInUse
    {
        String folder;
        ScopedFile* lock;
        int32_t uses;
    };

    void ScanFolders();
    IndexEntry* FindEntry(const String& folder);
    const FolderInUse* FindInUse(const String& folder) const;

    std::atomic<int32_t> m_References;
    int32_t m_Handle;
    String m_Path;
    mutable Mutex m_Mutex;
    uint64_t m_MaximumBytes;
    uint64_t m_BytesUsed;
    dynamic_array<IndexEntry> m_Index;
    dynamic_array<FolderInUse> m_InUse;
};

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

    // The cache with the handle, or null (also for handle 0, which names none). No reference
    // is taken: for callers that only look.
    DownloadCache* FindCacheByHandle(int32_t handle);
    DownloadCache* FindCache(int32_t handle) { return FindCacheByHandle(handle); }
    // A new cache of the folder; its handle, never 0 and never reused.
    int32_t AddCache(const char* path);
    // False when no cache has the handle.
    bool RemoveCache(int32_t handle);
    size_t GetCacheCount() const;

    // The caching root: the default cache's folder. Tests set it; by default the user cache
    // folder joined with the default cache folder name. Setting it replaces the default cache.
    void SetCachingRoot(const String& path);
    String GetCachingRoot();
    // Whether bundles are written LZ4-compressed into the cache (on by default).
    bool GetCompressionEnabled() const { return m_Compression.load(std::memory_order_relaxed); }
    void SetCompressionEnabled(bool enabled) { m_Compression.store(enabled, std::memory_order_relaxed); }

    // The cache bundles are written into, with a reference for the caller (made on first use).
    DownloadCache* AcquireCacheForWriting();
    // "<name>/<version hex>": the cache name when given, else the URL's last path component
    // without query; characters that would leave the folder become '_'.
    static String GetBundleFolderKey(const String& url, const String& cacheName, const Hash128& version);
    // A new folder under the root's "Temp" folder, named by 32 random hex digits; empty when
    // it cannot be made.
    String CreateTemporaryFolder();

    // True when a cache holds a complete copy (a readable header whose files all exist): the
    // cache (with a reference for the caller), its folder and the header's file list. False
    // otherwise, with folder naming the writing cache's folder for the key (which may hold an
    // incomplete copy) and cache null.
    bool FindCachedBundle(const String& url, const String& cacheName, const Hash128& version, DownloadCache*& cache, String& folder,
                          dynamic_array<String>& files);

    // Writes the folder's "__info": the file list and the time. Its size in bytes, 0 on failure.
    static uint64_t WriteCacheHeader(const String& folder, const dynamic_array<String>& files, int64_t time);
    // False for a missing or malformed header.
    static bool ReadCacheHeader(const String& folder, dynamic_array<String>& files, int64_t& time);

    // Offers the folder to each cache until one had it in use; whether one did.
    bool ReleaseCacheFolder(const String& folder);

private:
    DownloadCache* DefaultCacheLocked();

    mutable Mutex m_Mutex;
    dynamic_array<DownloadCache*> m_Caches;
    DownloadCache* m_DefaultCache;
    String m_Root;
    int32_t m_NextHandle = 1;
    std::atomic<bool> m_Compression;
};

// The manager, made on first use.
CachingManager& GetCachingManager();
} // namespace morix
