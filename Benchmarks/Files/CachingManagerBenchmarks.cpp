// Finding a bundle version across the cache list: 8 caches of 1,000 versions each (and the
// empty default cache first), the version asked for in the last cache, against stat() of the
// eight candidate "__info" paths (the least any lookup must touch on disk).

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Files/Caching/Cache.h"
#include "Runtime/Files/Caching/CachingManager.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Both rows search one tree in a temporary folder, which List() builds on its first call and later
// calls reuse. Version numbers run on from cache to cache, so the one Wanted() formats lies in a
// single cache, and both rows ask for it. The first row goes through the manager's own lookup; the
// second builds its eight paths ahead and calls stat() on them. Each row calls List() before its
// loop, which keeps the building of the tree out of the timings.
constexpr int kCaches = 8;
constexpr int kVersionsPerCache = 1000;

struct CacheList
{
    std::string root;
    morix::CachingManager manager;
};

CacheList& List()
{
    static CacheList* list = [] {
        CacheList* made = new CacheList();
        char pattern[] = "/tmp/morix-caching-find-XXXXXX";
        const char* folder = mkdtemp(pattern);
        if (folder == nullptr)
            return made;
        made->root = folder;
        const long long now = static_cast<long long>(std::time(nullptr));
        made->manager.Initialize(morix::String((made->root + "/root").c_str()));
        for (int c = 0; c < kCaches; ++c)
        {
            const std::string cache = made->root + "/cache" + std::to_string(c);
            for (int v = 0; v < kVersionsPerCache; ++v)
            {
                char version[40];
                std::snprintf(version, sizeof version, "/b/%032x", c * kVersionsPerCache + v);
                std::filesystem::create_directories(cache + version);
                std::ofstream(cache + version + "/__data") << "data";
                std::ofstream(cache + version + "/__info") << "-1\n" << now << "\n1\n__data\n";
            }
            // The version folders are complete on disk before the manager is told of the cache.
            made->manager.AddCache(cache.c_str());
        }
        // Polls every millisecond, so no lookup is timed before the manager reports ready.
        while (!made->manager.IsReady())
            morix::Thread::SleepSeconds(0.001);
        // The list is never deleted, so its root can still be read when this handler runs at exit.
        std::atexit([] { std::filesystem::remove_all(List().root); });
        return made;
    }();
    return *list;
}

// In the last cache only.
morix::Hash128 Wanted()
{
    char hex[40];
    // 7 * 1000 + 17 = 7017, hex 1b69 padded to 32 digits: the same format as the folder names, and
    // version 17 of cache7.
    std::snprintf(hex, sizeof hex, "%032x", (kCaches - 1) * kVersionsPerCache + 17);
    return morix::HexToHash128(morix::String(hex));
}

void BM_FindCachedVersionMorix(benchmark::State& state)
{
    CacheList& list = List();
    const morix::Hash128 wanted = Wanted();
    for (auto _ : state)
    {
        // Fresh outputs for each lookup, so their construction and release count in the time.
        morix::Cache* cache = nullptr;
        morix::String folder;
        morix::dynamic_array<morix::String> files(morix::kMemTempAlloc);
        benchmark::DoNotOptimize(list.manager.FindCachedVersion(morix::String(), morix::String("b"), wanted, cache, folder, files));
    }
}

void BM_FindCachedVersionPeer(benchmark::State& state)
{
    CacheList& list = List();
    const std::string relative = std::string("/b/") + morix::Hash128ToString(Wanted()).c_str() + "/__info";
    std::vector<std::string> candidates;
    for (int c = 0; c < kCaches; ++c)
        candidates.push_back(list.root + "/cache" + std::to_string(c) + relative);
    for (auto _ : state)
    {
        struct stat status;
        int found = 0;
        // Goes on after a hit, so each pass makes eight calls: seven miss, the last finds the
        // file, and found ends at 1.
        for (const std::string& path : candidates)
            found += stat(path.c_str(), &status) == 0 ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
} // namespace

BENCHMARK(BM_FindCachedVersionMorix)->Name("FindCachedVersion_8Caches/Morix");
BENCHMARK(BM_FindCachedVersionPeer)->Name("FindCachedVersion_8Caches/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
