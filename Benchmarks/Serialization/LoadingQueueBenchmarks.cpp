// Loads of whole asset files through the background loading queue beside the object store's
// synchronous load of the same files (BenchmarkAssetFiles.h: 100,000 objects of 64 bytes and
// 1,000 of 64 KiB).
//
// "/Morix" queues one LoadObjectsOperation listing every object of the file (their instance
// IDs are taken inside the timed part, as the synchronous load maps its file's objects too)
// and runs the main thread's per-frame Update back to back until the operation is done: the
// "MorixPreload" thread reads the objects and the main thread integrates them in slices of
// the frame budget. "/Peer" is the store's synchronous load on the main thread:
// LoadFileObjects of every listed object, then every pending object integrated. Between
// iterations, untimed, the loaded objects are checked, destroyed and the file unloaded.
//
// "LoadQueueFrames<size>/<priority class>" times every Update of such a load at the loading
// priority class given (budgets 4 and 50 ms) and reports the 50th and 99th percentiles and
// the longest frame in milliseconds; a frame should stay within its budget plus 1 ms.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <optional>

#include <algorithm>
#include <chrono>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/LoadObjectsOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Benchmarks/Support/BenchmarkAssetFiles.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using namespace morix::bench;

using Clock = std::chrono::steady_clock;

// Where a load's time went, summed over the iterations: the loading thread's Perform and the
// main thread's time-sliced integration, in microseconds.
struct LoadTimes
{
    int64_t perform = 0;
    int64_t integration = 0;
};

// One load of the whole file through the queue; the frames' durations in milliseconds when
// asked for.
bool LoadThroughQueue(PreloadQueue& queue, const BenchFile& file, std::vector<double>* frames, LoadTimes& times)
{
    ObjectStore& store = GetObjectStore();
    const String path(file.path.c_str());
    LoadObjectsOperation* operation = MORIX_NEW(LoadObjectsOperation, kMemDefault, kMemDefault);
    dynamic_array<InstanceID>& ids = operation->GetInstanceIDs();
    ids.reserve(file.objectCount);
    for (size_t pathID = 1; pathID <= file.objectCount; ++pathID)
        ids.push_back(store.InstanceIDForFileObject(path, static_cast<int64_t>(pathID)));
    queue.AddOperation(operation);
    while (!operation->IsDone())
    {
        const Clock::time_point start = Clock::now();
        queue.Update();
        if (frames != nullptr)
            frames->push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    times.perform += operation->performTime;
    times.integration += operation->timeSlicedIntegrationTime;
    operation->Release();
    return !store.HasPendingObjects();
}

// Loads of the file through a queue of its own at the loading priority class given; with
// frames, every frame's duration.
bool RunQueueLoads(benchmark::State& state, BenchFile& file, int32_t priorityClass, std::vector<double>* frames, int64_t& timedFaults)
{
    if (!file.ready)
    {
        state.SkipWithError("the asset file could not be made or loaded");
        return false;
    }
    // The store for this run only, unless the scripting runtime has one already.
    std::optional<bench::ScopedBenchmarkObjectStore> scopedStore(std::in_place);
    PreloadQueue* queue = MORIX_NEW(PreloadQueue, kMemDefault);
    queue->SetBackgroundLoadingPriority(static_cast<Thread::PriorityClass>(priorityClass));
    const String path(file.path.c_str());
    bool ok = true;
    LoadTimes times;
    for (auto _ : state)
    {
        const int64_t faultsBefore = MinorFaults();
        ok = LoadThroughQueue(*queue, file, frames, times);
        timedFaults += MinorFaults() - faultsBefore;
        state.PauseTiming();
        ok = ok && LoadedObjectsMatch(file);
        ok = DestroyLoaded(GetObjectStore(), path) == file.objectCount && ok;
        state.ResumeTiming();
        if (!ok)
            break;
    }
    MORIX_DELETE(queue, kMemDefault);
    scopedStore.reset();
    if (!ok)
    {
        state.SkipWithError("a load failed");
        return false;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["perform_ms"] = static_cast<double>(times.perform) / 1000.0 / iterations;
    state.counters["integrate_ms"] = static_cast<double>(times.integration) / 1000.0 / iterations;
    return true;
}

void RunQueueLoad(benchmark::State& state, BenchFile& file)
{
    int64_t timedFaults = 0;
    if (RunQueueLoads(state, file, Thread::kBelowNormalPriority, nullptr, timedFaults))
        ReportPerObject(state, file.objectCount, file.objectSize, timedFaults);
}

double Percentile(std::vector<double>& values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5));
    return values[index];
}

void RunFrameTimes(benchmark::State& state, BenchFile& file)
{
    std::vector<double> frames;
    int64_t timedFaults = 0;
    const int32_t priorityClass = static_cast<int32_t>(state.range(0));
    if (!RunQueueLoads(state, file, priorityClass, &frames, timedFaults))
        return;
    state.counters["budget_ms"] = PreloadQueue::GetIntegrationBudget(priorityClass);
    state.counters["frames"] = static_cast<double>(frames.size()) / static_cast<double>(state.iterations());
    state.counters["p50_ms"] = Percentile(frames, 0.50);
    state.counters["p99_ms"] = Percentile(frames, 0.99);
    state.counters["max_ms"] = frames.empty() ? 0.0 : frames.back();
}

void BM_QueueSmallMorix(benchmark::State& state) { RunQueueLoad(state, SmallFile()); }
void BM_QueueSmallPeer(benchmark::State& state) { RunSynchronousStoreLoad(state, SmallFile()); }
void BM_QueueLargeMorix(benchmark::State& state) { RunQueueLoad(state, LargeFile()); }
void BM_QueueLargePeer(benchmark::State& state) { RunSynchronousStoreLoad(state, LargeFile()); }
void BM_QueueSmallFrames(benchmark::State& state) { RunFrameTimes(state, SmallFile()); }
void BM_QueueLargeFrames(benchmark::State& state) { RunFrameTimes(state, LargeFile()); }
} // namespace

BENCHMARK(BM_QueueSmallMorix)->Name("LoadQueue100k64B/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueSmallPeer)->Name("LoadQueue100k64B/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueLargeMorix)->Name("LoadQueue1000x64KiB/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueLargePeer)->Name("LoadQueue1000x64KiB/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueSmallFrames)->Name("LoadQueueFrames100k64B")->Arg(1)->Arg(4)->Iterations(morix::bench::Runs(3))->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueLargeFrames)
    ->Name("LoadQueueFrames1000x64KiB")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(morix::bench::Runs(3))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
