#pragma once
// CachingManager: the list of download caches (folders where downloaded bundles are kept),
// each known to scripts by an integer handle. A cache folder holds one folder per bundle name
// (the name without its extension) and inside it one folder per cached version, named by the
// version's Hash128 in 32 hexadecimal digits. The caching root holds the default caches of
// every product side by side, and a "Temp" folder where downloads are assembled.
//
// What exists today is the list and what scripts read from the disk: the default cache made
// in the caching root on first use, caches added and found by handle, the cached versions of
// a bundle across every cache, and the cache folders of the caching root. The index files,
// the expiry, the space accounting and the writing of downloads come with the web requests.
//
// Handles come from one process-wide counter that starts at 0 and are never reused; the
// default cache is the first cache made, so it has handle 0 in a normal run.
//
// The manager is made on first use (in the user's cache folder) and lives for the run (label
// "CachingManager"); tests give it a caching root of their own with Initialize.
//
// Threads: main thread only.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Hashing/Hash128.h"
#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
struct DownloadCache
{
    int32_t handle = 0;
    String name;
    String path;
};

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
    CachingManager();

    // Drops every cache, then makes the default cache in the caching root (the product's
    // default cache folder name joined to it). The singleton does this on first use with the
    // user's cache folder.
    void Initialize(const String& cachingRoot);
    // No caches and no caching root.
    void Reset();

    const String& GetCachingRoot() const { return m_CachingRoot; }
    // The caching root for an empty name, else the root joined with the name.
    String GetCachingFolder(const String& name) const;

    // The first cache of the list with the handle, or null.
    DownloadCache* FindCacheByHandle(int32_t handle);
    // A new cache of the folder at the end of the list; its handle.
    int32_t AddCache(const char* path);
    // False when no cache has the handle.
    bool RemoveCache(int32_t handle);
    size_t GetCacheCount() const { return m_Caches.size(); }
    const DownloadCache* GetDefaultCache() const { return m_Caches.empty() ? nullptr : &m_Caches[0]; }

    // Appends the versions of the bundle name held by any cache: one sorted list (by the
    // hash's two words, unsigned) without duplicates, whatever the order of the caches.
    // An empty name (or one that is all extension) has none.
    void GetCachedVersions(const String& bundleName, dynamic_array<Hash128>& output) const;
    // Every folder of the caching root but "Temp" (case-sensitive), by path.
    void GetCacheFolders(dynamic_array<CacheFolderInfo>& output) const;

private:
    dynamic_array<DownloadCache> m_Caches;
    String m_CachingRoot;
};

// The folder of a cached version below a cache: the bundle name without the extension of its
// last component, then the hash's 32 digits.
String GetCachedVersionRelativePath(const String& bundleName, const Hash128& version);

// The manager, made and initialised on first use.
CachingManager& GetCachingManager();
} // namespace morix
