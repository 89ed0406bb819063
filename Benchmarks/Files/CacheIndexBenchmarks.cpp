// The download cache's index read (the "ReadCacheIndex" walk: sizes of every version folder's
// files and each version info file read) over 5,000 version folders, against Python's os.walk
// summing the sizes of the same files, both on a warm page cache.

#include <benchmark/benchmark.h>
#include <ftw.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Files/Caching/Cache.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kVersions = 5000;

// The folder's path for its removal at exit, kept outside the engine's heap: the exit handlers
// run after the memory system has shut down.
char g_CacheRoot[32] = {};

// The cache folder, made once: "b<i/100>/<32 hex digits>/" with "__data" and "__info".
const std::string& CacheFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/morix-cache-index-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
            return std::string();
        std::snprintf(g_CacheRoot, sizeof g_CacheRoot, "%s", made);
        const std::string root = made;
        const long long now = static_cast<long long>(std::time(nullptr));
        for (int i = 0; i < kVersions; ++i)
        {
            char relative[64];
            std::snprintf(relative, sizeof relative, "/b%d/%032x", i / 100, i);
            const std::string version = root + relative;
            std::filesystem::create_directories(version);
            std::ofstream(version + "/__data") << std::string(100 + i % 50, 'd');
            std::ofstream(version + "/__info") << "-1\n" << now << "\n1\n__data\n";
        }
        // nftw, not std::filesystem: the removal allocates nothing.
        std::atexit([] {
            nftw(
                g_CacheRoot, [](const char* path, const struct stat*, int, FTW*) { return std::remove(path); }, 16, FTW_DEPTH | FTW_PHYS);
        });
        return root;
    }();
    return folder;
}

void BM_CacheIndexReadMorix(benchmark::State& state)
{
    using namespace morix;
    const std::string& folder = CacheFolder();
    if (folder.empty())
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Cache* cache = MORIX_NEW(Cache, kMemCachingManager, kMemCachingManager);
        cache->SetPath(String(folder.c_str()));
        cache->SetReadOnly(true);
        cache->ReadCacheIndex(true);
        while (!cache->IsReady())
            Thread::SleepSeconds(0.0002);
        benchmark::DoNotOptimize(cache->GetUsedBytes());
        cache->Release();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_CacheIndexReadPeer(benchmark::State& state)
{
    const std::string& folder = CacheFolder();
    const std::string command = "/usr/bin/python3 -c \"import os, sys, time\n"
                                "def walk():\n"
                                "  total = 0\n"
                                "  for top, dirs, files in os.walk(sys.argv[1]):\n"
                                "    for f in files: total += os.stat(os.path.join(top, f)).st_size\n"
                                "  return total\n"
                                "walk()\nstart = time.perf_counter()\nfor _ in range(5): walk()\n"
                                "print((time.perf_counter() - start) / 5)\" " +
                                folder + " 2>/dev/null";
    double seconds = 0;
    if (FILE* child = popen(command.c_str(), "r"))
    {
        if (std::fscanf(child, "%lf", &seconds) != 1)
            seconds = 0;
        pclose(child);
    }
    if (seconds <= 0)
    {
        state.SkipWithError("python3 could not be run");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(seconds);
}
} // namespace

BENCHMARK(BM_CacheIndexReadMorix)->Name("CacheIndexRead_5000Versions/Morix")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheIndexReadPeer)->Name("CacheIndexRead_5000Versions/Peer")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace MORIX_BENCHMARK_LOCAL
