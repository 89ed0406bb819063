// The GI data store's loads: 100 systems the GI data writer made (closed boxes of 96 clusters
// under 100 names) read into a fresh store through the eight loaders' windowed stream, against
// open, fstat, read and close of the same six files per system into one buffer each.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Benchmarks/Support/BenchmarkFolder.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Tools/GIDataWriter/PatchScene.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Loads the same set of generated files in two ways and reports the time for the whole set.
// WrittenSystems makes the files once, on the first call of Systems(), and keeps both the hashes
// that the store looks systems up by and the full paths that the plain reads need. Both benchmarks
// check its ok flag before their timed loop, so a failed write is reported instead of measured.
// The files have just been written and are read again each iteration, so the reads will usually
// come from the operating system's page cache.
constexpr int kSystems = 100;
constexpr const char* kSystemFiles[] = {"iws.sse", "vis", "rsc.sse", "caw", "rgb", "ecm"};

// The files, written once into the benchmark folder and removed with their folders at exit.
struct WrittenSystems
{
    std::string folder;
    std::vector<morix::Hash128> hashes;
    // Filled in step with hashes: the files of system i start at index i * 6, 600 paths in all.
    std::vector<std::string> paths; // six a system
    // Turns true only after the last system is written, so an early return leaves it false.
    bool ok = false;

    WrittenSystems()
    {
        const std::string root = morix::bench::GetBenchmarkFolder().path;
        if (root.empty())
            return;
        // Set before anything can fail further down, so that the destructor also removes a partly
        // written set.
        folder = root + "/GIDataStore";
        std::ifstream in(std::string(MORIX_GI_SCENES_FOLDER) + "/closed_box.txt");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        GIDataWriter::PatchScene scene;
        std::string error;
        if (!GIDataWriter::ParsePatchScene(text, scene, error))
            return;
        // The geometry is generated once and copied for each system, as the 100 differ only in
        // name.
        const GIDataWriter::GeneratedSystem geometry = GIDataWriter::GenerateSystem(scene);
        for (int i = 0; i < kSystems; ++i)
        {
            scene.name = "bench_box_" + std::to_string(i);
            GIDataWriter::GeneratedSystem system = geometry;
            // Naming comes before the write and before dataHash is read, because both use the
            // named system.
            GIDataWriter::NameSystem(system, scene);
            if (!GIDataWriter::WriteGIDataFiles(folder, scene, system))
                return;
            morix::Hash128 hash;
            // Copies the 16 raw bytes of the hash from one type to the other.
            memcpy(static_cast<void*>(&hash), &system.dataHash, 16);
            hashes.push_back(hash);
            for (const char* extension : kSystemFiles)
                paths.push_back(folder + "/" + morix::GetGIDataFilePath(hash, morix::String(extension)).c_str());
        }
        ok = true;
    }
    ~WrittenSystems()
    {
        // The error_code overload reports failure without throwing, which a destructor running at
        // exit must not do.
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    WrittenSystems(const WrittenSystems&) = delete;
    WrittenSystems& operator=(const WrittenSystems&) = delete;
};

const WrittenSystems& Systems()
{
    // Built on first use, before the caller's timed loop, and shared by both benchmarks. Its
    // destructor runs at program exit.
    static const WrittenSystems written;
    return written;
}

void GIDataStoreLoadMorix(benchmark::State& state)
{
    const WrittenSystems& systems = Systems();
    if (!systems.ok)
    {
        state.SkipWithError("the GI data files could not be written");
        return;
    }
    const morix::String folder(systems.folder.c_str());
    for (auto _ : state)
    {
        // A fresh store each iteration, so no system is already present from the one before. Its
        // destruction is timed too.
        morix::GIDataStore store;
        for (const morix::Hash128& hash : systems.hashes)
            if (!store.LoadSystem(folder, hash))
                state.SkipWithError("a system did not load");
        benchmark::DoNotOptimize(store.GetSystemCount());
    }
}

void GIDataStoreLoadPeer(benchmark::State& state)
{
    const WrittenSystems& systems = Systems();
    if (!systems.ok)
    {
        state.SkipWithError("the GI data files could not be written");
        return;
    }
    for (auto _ : state)
    {
        // Keeps all the buffers until the iteration ends, so their release is timed as the store's
        // is. The reserve stops the outer vector from growing on the way.
        std::vector<std::vector<uint8_t>> buffers;
        buffers.reserve(systems.paths.size());
        for (const std::string& path : systems.paths)
        {
            const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat status;
            if (descriptor < 0 || fstat(descriptor, &status) != 0)
            {
                state.SkipWithError("a file did not open");
                break;
            }
            // The vector zero-fills the buffer before read() overwrites it, and that fill is part
            // of the peer's time.
            buffers.emplace_back(size_t(status.st_size));
            // A short read counts as an error and is not continued. An empty file passes, as 0
            // equals 0.
            if (read(descriptor, buffers.back().data(), size_t(status.st_size)) != status.st_size)
                state.SkipWithError("a file did not read whole");
            close(descriptor);
        }
        benchmark::DoNotOptimize(buffers.data());
    }
}
} // namespace

BENCHMARK(GIDataStoreLoadMorix)->Name("BM_GIDataStoreLoad100Systems/Morix")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GIDataStoreLoadPeer)->Name("BM_GIDataStoreLoad100Systems/Peer")->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL
