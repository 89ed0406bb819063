#pragma once
// CachingManager: the list of download caches (folders where downloaded bundles are kept),
// each known to scripts by an integer handle. What exists today is the list itself: caches are
// added with their folder, found and removed by handle. The caches' contents, their index files
// and the scripting surface of "Caching" come with the web requests.
//
// The manager is made on first use and lives for the run (label "CachingManager").
//
// Threads: main thread only.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
struct DownloadCache
{
    int32_t handle = 0;
    String path;
};

class CachingManager
{
public:
    CachingManager();

    // The cache with the handle, or null (also for handle 0, which names none).
    DownloadCache* FindCache(int32_t handle);
    // A new cache of the folder; its handle, never 0 and never reused.
    int32_t AddCache(const char* path);
    // False when no cache has the handle.
    bool RemoveCache(int32_t handle);
    size_t GetCacheCount() const { return m_Caches.size(); }

private:
    dynamic_array<DownloadCache> m_Caches;
    int32_t m_NextHandle = 1;
};

// The manager, made on first use.
CachingManager& GetCachingManager();
} // namespace morix
