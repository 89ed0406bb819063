#pragma once
// Cache: one download-cache folder on the local disk. Each cached version of an asset bundle
// is a folder "<bundle name>/<32 hex digits>" holding "__data", its version info file
// "__info" and, while some process reads it, a "__lock" file held with an exclusive flock.
// The cache folder's own "__info" records its expiration time.
//
// The entries (folder, size, last-used time) are rebuilt from the disk every run by the
// "ReadCacheIndex" thread (CacheIndex.cpp); eviction takes the least recently used first
// and never touches a folder whose files some process holds locked.
//
//     Cache* cache = MORIX_NEW(Cache, kMemCachingManager, kMemCachingManager);
//     cache->SetPath(folder);
//     cache->ReadCacheIndex(true);
//     ...
//     cache->Release();
//
// Threads: any. A recursive mutex guards the entries, the used bytes and the in-use map.

#include <atomic>
#include <cstdint>
#include <map>
#include <set>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Thread.h"

namespace morix
{
class VfsEntry;

// Byte-wise order of unsigned characters; a proper prefix goes before the longer path.
struct CachePathLess
{
    bool operator()(const String& a, const String& b) const;
};
using CacheFolderSizes = std::map<String, int64_t, CachePathLess>;

struct CacheEntry
{
    String folder;
    int64_t size = 0;
    int64_t lastUsed = 0;
};

class Cache
{
public:
    static constexpr int64_t kInitialExpirationTime = 2147483647;
    static constexpr int32_t kMaximumExpirationDelay = 12960000;
    static constexpr int64_t kUnlimitedSpace = 9223372036854775807LL;

    explicit Cache(MemoryLabel label);
    // Through Release only.
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // The holder that drops the last reference destroys the cache.
    void Release();

    int32_t GetHandle() const { return m_Handle; }
    MemoryLabel GetMemoryLabel() const { return m_Label; }
    bool IsReadOnly() const { return m_ReadOnly; }
    void SetReadOnly(bool readOnly) { m_ReadOnly = readOnly; }
    const String& GetName() const { return m_Name; }
    void SetName(const String& name) { m_Name.Assign(name); }
    const String& GetPath() const { return m_Path; }
    // Backslashes become '/'.
    void SetPath(const String& path);
    int64_t GetExpirationTime() const { return m_ExpirationTime.load(std::memory_order_relaxed); }
    void SetExpirationTime(int64_t time) { m_ExpirationTime.store(time, std::memory_order_relaxed); }
    int64_t GetUsedBytes() const { return m_UsedBytes.load(std::memory_order_relaxed); }
    int64_t GetMaximumAvailableDiskSpace() const { return m_MaximumSpace.load(std::memory_order_relaxed); }
    void SetMaximumAvailableDiskSpace(int64_t bytes) { m_MaximumSpace.store(bytes, std::memory_order_relaxed); }
    int32_t GetExpirationDelay() const { return m_ExpirationDelay.load(std::memory_order_relaxed); }
    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }
    // Stops a running index reader early and waits for it (it still writes the info file).
    void FinishIndexReading() { m_IndexReader.Join(true); }

    // The cache path joined with the relative path; with create, the folder and its parents
    // are made when missing and an empty text answers a failure. A relative path that would
    // leave the cache folder is refused (empty, warned).
    String GetFullPath(const String& relative, bool create) const;

    void MarkAsUsed(const String& folder, int64_t time);
    // The caller holds the mutex (it is recursive, so taking it again is harmless).
    void RemoveEntry(const String& folder);
    void MarkInUse(const String& folder);
    bool ReleaseInUse(const String& folder);
    bool IsInUse(const String& folder) const;

    int64_t GetSpaceFree() const;
    bool FreeSpace(uint64_t needed);
    bool ClearExpired(int32_t seconds);
    bool ClearCache();
    bool ClearCachedVersion(const String& name, const Hash128& hash);
    bool ClearCachedVersions(const String& name, const Hash128& hash, bool keep);
    // Merges the versions on disk into the array (sorted, each once).
    void GetCachedVersions(const String& name, dynamic_array<Hash128>& hashes) const;

    // Index and info files (CacheIndex.cpp).
    bool ReadCacheIndex(bool asynchronous);
    void AddEntry(const String& folder, int64_t size);
    bool ReadInfoFile();
    void WriteInfoFile();
    void SetExpirationDelay(int32_t seconds);
    bool FindCachedVersion(const String& relative, String& fullPath, dynamic_array<String>& names) const;

    // A copy of the entries, least recently used first (for tests and the scripting view).
    void GetEntries(dynamic_array<CacheEntry>& entries) const;
    Mutex& GetMutex() const { return m_Mutex; }

private:
    struct EntryOrder
    {
        bool operator()(const CacheEntry& a, const CacheEntry& b) const { return a.lastUsed < b.lastUsed; }
    };
    using EntrySet = std::multiset<CacheEntry, EntryOrder>;

    static void* ReadCacheIndexThread(void* data);
    EntrySet::iterator FindEntry(const String& folder);
    // The four tests of eviction; true when the entry's folder was deleted.
    bool TryDeleteEntryFolder(const CacheEntry& entry);
    void WriteInfoFileText();
    // Whether the relative path stays inside the cache folder once "." and ".." are applied.
    bool StaysInside(const String& relative) const;

    MemoryLabel m_Label;
    std::atomic<int32_t> m_References;
    int32_t m_Handle;
    bool m_ReadOnly;
    String m_Name;
    String m_Path;
    std::atomic<int64_t> m_ExpirationTime;
    std::atomic<int64_t> m_UsedBytes;
    std::atomic<int64_t> m_MaximumSpace;
    std::atomic<int32_t> m_ExpirationDelay;
    Thread m_IndexReader;
    mutable Mutex m_Mutex;
    std::atomic<bool> m_Ready;
    EntrySet m_Entries;
    std::map<String, VfsEntry*, CachePathLess> m_InUse;
};

// "<name without extension>/<hash hex>", or from the URL's last component when no name.
String GetCachedVersionRelativePath(const String& url, const String& name, const Hash128& hash);
// The SHA-1 hex of the URL's last component (cut at '?') and the hash digits when not zero.
String GetLegacyCacheFolderName(const String& url, const Hash128& hash);

// Version info files ("__info" in a version folder). WriteVersionInfo answers the bytes
// written, 0 on failure; the file is replaced whole.
int32_t WriteVersionInfo(const String& folder, const dynamic_array<String>& names, int64_t time);
int32_t WriteVersionInfoNow(const String& folder, const dynamic_array<String>& names);
bool ReadVersionInfo(const String& folder, int64_t* time, dynamic_array<String>* names);
// Sums the files directly in each folder below the folder into the map (non-zero sums).
bool CollectFolderSizes(const String& folder, CacheFolderSizes& sizes, bool topLevel);

// The process-wide handle counter's next value (for tests that check numbering).
int32_t PeekNextCacheHandle();
} // namespace morix
