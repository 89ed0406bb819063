// Whole-file loads through the object store beside pread of the same objects' bytes. Two
// asset files are written once per process by the asset-file writer into a temporary
// folder and stay in the page cache: 100,000 objects of 64 bytes and 1,000 of 64 KiB, each
// one registered benchmark class holding a typeless byte block.
//
// "/Morix" loads the file the way a scene load loads its shared assets: LoadFileObjects
// with every listed object (count -1, no range mode), then every pending object is
// integrated and awoken on the main thread. The file opens lazily inside the timed part.
// Between iterations, untimed, the loaded objects are destroyed and the file is unloaded,
// so every iteration opens the file and reads each object again.
//
// "/Peer" opens the file once and preads each object's byte range (as the file's object
// table gives it, in the same order) into one reused buffer: the cost of just moving the
// bytes, the physical limit. The store's heap gives a pool back to the system as soon as the
// pool's last block is freed; the system heap keeps such regions mapped for the next pass,
// so reused pages are not faulted in again (faults_per_object counts first touches). The
// second pair for the large objects is the like-for-like comparison: the peer preads each
// object into its own malloc'd buffer, freed between passes, as the store reads each object
// into memory of its own. The third preads each object into a buffer of its own made once and
// kept across passes: the limit of a store whose heap keeps its memory between loads, each
// object's bytes landing in memory of their own rather than in one buffer hot in the cache.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/BaseObject/IntKeyPointerMap.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/AssetFile/AssetFile.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypelessData.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Benchmarks/Support/BenchmarkAssetFiles.h"
#include "Benchmarks/Support/BenchmarkFreshProcess.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using morix::bench::BenchFile;
using morix::bench::ByteRange;
using morix::bench::DestroyLoaded;
using morix::bench::LargeFile;
using morix::bench::MinorFaults;
using morix::bench::ReportPerObject;
using morix::bench::RunSynchronousStoreLoad;
using morix::bench::SmallFile;

// pread of every object's range, in load order, with the file opened once. With fresh buffers
// each read goes into storage of its own from glibc's malloc, all freed untimed between
// iterations: the store, too, reads every object into memory of its own.
enum class PreadBuffers
{
    kOneShared,
    kFreshEachPass,
    kKeptPerObject,
};

void RunPread(benchmark::State& state, BenchFile& file, PreadBuffers mode)
{
    const bool freshBuffers = mode == PreadBuffers::kFreshEachPass;
    const bool keptBuffers = mode == PreadBuffers::kKeptPerObject;
    if (!file.ready)
    {
        state.SkipWithError("the asset file could not be made or loaded");
        return;
    }
    const int descriptor = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
        state.SkipWithError("the asset file could not be opened");
        return;
    }
    std::vector<uint8_t> shared(mode == PreadBuffers::kOneShared ? file.objectSize : 0);
    std::vector<void*> buffers(mode == PreadBuffers::kOneShared ? 0 : file.ranges.size(), nullptr);
    if (keptBuffers)
    {
        // Made and touched once, before the timing, as reused memory is.
        for (size_t i = 0; i < buffers.size(); ++i)
        {
            buffers[i] = std::malloc(file.ranges[i].size);
            if (buffers[i] != nullptr)
                std::memset(buffers[i], 0, file.ranges[i].size);
        }
    }
    bool ok = true;
    int64_t timedFaults = 0;
    for (auto _ : state)
    {
        const int64_t faultsBefore = MinorFaults();
        for (size_t i = 0; i < file.ranges.size() && ok; ++i)
        {
            const ByteRange& range = file.ranges[i];
            void* buffer = shared.data();
            if (freshBuffers)
                buffer = buffers[i] = std::malloc(range.size);
            else if (keptBuffers)
                buffer = buffers[i];
            ok = buffer != nullptr &&
                 pread(descriptor, buffer, range.size, static_cast<off_t>(range.start)) == static_cast<ssize_t>(range.size);
            benchmark::DoNotOptimize(buffer);
        }
        timedFaults += MinorFaults() - faultsBefore;
        if (freshBuffers)
        {
            state.PauseTiming();
            for (void*& buffer : buffers)
            {
                std::free(buffer);
                buffer = nullptr;
            }
            state.ResumeTiming();
        }
        if (!ok)
            break;
    }
    close(descriptor);
    if (keptBuffers)
    {
        for (void* buffer : buffers)
            std::free(buffer);
    }
    if (!ok)
    {
        state.SkipWithError("a read failed");
        return;
    }
    ReportPerObject(state, file.objectCount, file.objectSize, timedFaults);
}

void BM_ObjectStoreSmallMorix(benchmark::State& state) { RunSynchronousStoreLoad(state, SmallFile()); }
void BM_ObjectStoreSmallPeer(benchmark::State& state) { RunPread(state, SmallFile(), PreadBuffers::kOneShared); }
void BM_ObjectStoreLargeMorix(benchmark::State& state) { RunSynchronousStoreLoad(state, LargeFile()); }
void BM_ObjectStoreLargePeer(benchmark::State& state) { RunPread(state, LargeFile(), PreadBuffers::kOneShared); }
void BM_ObjectStoreLargeKeptPeer(benchmark::State& state) { RunPread(state, LargeFile(), PreadBuffers::kKeptPerObject); }

// The pair of fresh memory times first touches of memory both heaps take and give back, which
// the blocks and holes of the rows before decide: it runs from a fresh process's heap.
void BM_ObjectStoreLargeFreshMemoryMorix(benchmark::State& state)
{
    if (!morix::bench::SkipUnlessFreshProcess(state))
        RunSynchronousStoreLoad(state, LargeFile());
}
void BM_ObjectStoreLargeFreshMemoryPeer(benchmark::State& state)
{
    if (!morix::bench::SkipUnlessFreshProcess(state))
        RunPread(state, LargeFile(), PreadBuffers::kFreshEachPass);
}
} // namespace

BENCHMARK(BM_ObjectStoreSmallMorix)->Name("ObjectStoreLoad100k64B/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectStoreSmallPeer)->Name("ObjectStoreLoad100k64B/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectStoreLargeMorix)->Name("ObjectStoreLoad1000x64KiB/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectStoreLargePeer)->Name("ObjectStoreLoad1000x64KiB/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectStoreLargeFreshMemoryMorix)
    ->Name("ObjectStoreLoad1000x64KiBFreshMemory/Morix")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectStoreLargeFreshMemoryPeer)
    ->Name("ObjectStoreLoad1000x64KiBFreshMemory/Peer")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectStoreLargeMorix)->Name("ObjectStoreLoad1000x64KiBKeptMemory/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectStoreLargeKeptPeer)->Name("ObjectStoreLoad1000x64KiBKeptMemory/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
