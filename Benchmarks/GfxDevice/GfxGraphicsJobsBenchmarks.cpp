// Graphics jobs of threading mode 3: four jobs, each recording 10,000 device calls (a world
// matrix, blend and raster states and a draw, in turn) into its own job client on the job
// workers, replayed in job order by the render thread into the null device; beside the main
// client recording the same 40,000 calls on one thread. Timed: until every call is recorded
// (the jobs finished), while the render thread replays; the wait for the rest of its replay
// between batches is not timed. Run on two cores (taskset -c 0,1) for the figure the target
// names.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Benchmarks/Support/BenchmarkThreadedClient.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kJobs = 4;
constexpr int kCallsPerJob = 10000;

struct RecordedStates
{
    const DeviceBlendState* blend = nullptr;
    const DeviceRasterState* raster = nullptr;
};

// The calls one job (or a quarter of the single thread's work) records.
void RecordCalls(GfxDevice& device, const RecordedStates& states, int calls)
{
    Matrix4x4f world = Matrix4x4f::Identity();
    for (int i = 0; i < calls; i += 4)
    {
        world[12] = float(i);
        device.SetWorldMatrix(world);
        device.SetBlendState(states.blend);
        device.SetRasterState(states.raster);
        device.DrawNullGeometry(kPrimitiveTriangles, 36, 1);
    }
}

struct CallsJob final : GraphicsJobContext
{
    const RecordedStates* states = nullptr;
};

void RunCallsJob(GraphicsJobContext* context, void*)
{
    auto* job = static_cast<CallsJob*>(context);
    RecordCalls(*job->device, *job->states, kCallsPerJob);
}

// A mode-3 client with its render thread in front of the null device, and four job workers.
struct JobsScene
{
    JobsScene() : workers(kJobs), threaded(device, kGfxThreadingModeLegacyJobs), client(threaded.client.get())
    {
        states.blend = client->CreateBlendState(GfxBlendState());
        states.raster = client->CreateRasterState(GfxRasterState());
    }
    test::ScopedJobWorkers workers;
    NullGfxDevice device;
    benchmarks::ThreadedClient threaded;
    GfxDeviceClient* client;
    RecordedStates states;
};

void GraphicsJobsMorix(benchmark::State& state)
{
    JobsScene scene;
    for (auto _ : state)
    {
        CallsJob* jobs[kJobs] = {};
        GraphicsJobContext* contexts[kJobs] = {};
        for (int i = 0; i < kJobs; ++i)
        {
            jobs[i] = MORIX_NEW(CallsJob, kMemGfxDevice);
            jobs[i]->states = &scene.states;
            contexts[i] = jobs[i];
        }
        scene.client->ExecuteGraphicsJobs(kJobs, &RunCallsJob, contexts, nullptr, JobGroupHandle{});
        scene.client->WaitForDeviceJobs();
        state.PauseTiming();
        scene.client->FinishRendering();
        for (CallsJob* job : jobs)
            job->Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kJobs * kCallsPerJob);
}

void GraphicsJobsPeer(benchmark::State& state)
{
    JobsScene scene;
    for (auto _ : state)
    {
        RecordCalls(*scene.client, scene.states, kJobs * kCallsPerJob);
        state.PauseTiming();
        scene.client->FinishRendering();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kJobs * kCallsPerJob);
}

BENCHMARK(GraphicsJobsMorix)->Name("GfxFourGraphicsJobsAgainstOneThread/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphicsJobsPeer)->Name("GfxFourGraphicsJobsAgainstOneThread/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
