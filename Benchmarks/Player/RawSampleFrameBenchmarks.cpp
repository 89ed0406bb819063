// The raw GL program of the sample game's drawn frame on its own (Tools/SampleGame/RawFrame), the
// yardstick the game's frame rows are held to.
//
// "SampleRawFrame": the raw program's shadowed frame (the light's map first, the ground sampling
// it) and, right after it in the same process on the same cores, its unshadowed frame, each the
// wall time of 300 frames after 30 over their count to a glFinish after the last, with no frame
// cap under them; the iteration's time is the shadowed frame, "unshadowed_ms" the other and
// "shadow_pass_ms" the median of the pairs' differences: what the map costs the raw program.
// At 320 x 240 with the 1024 x 1024 map the drawn-frame rows use, and at 1280 x 720 with the
// 4096 x 4096 map the engine sizes for that screen. "cores" and "load" tell the machine's state.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkMachine.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Tools/SampleGame/RawFrame/RawSampleFrame.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kWarmUpFrames = 30;
constexpr int kTimedFrames = 300;

// The raw program's frame time in seconds at the size, with or without the light's map; 0, with
// the reason, when it cannot run.
double RawFrameSeconds(bool shadowed, int width, int height, int mapSize, std::string& error)
{
    RawSampleFrameOptions options;
    options.shadowed = shadowed;
    options.width = width;
    options.height = height;
    options.shadowMapSize = mapSize;
    double seconds = 0.0;
    const bool ran = RunRawSampleFrames(
        MORIX_BENCHMARK_SAMPLE_SCENE_FILE, options,
        [&seconds](const RawGL& gl, const std::function<void()>& drawFrame) {
            for (int i = 0; i < kWarmUpFrames; ++i)
                drawFrame();
            gl.Finish();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kTimedFrames; ++i)
                drawFrame();
            gl.Finish();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kTimedFrames;
        },
        error);
    return ran ? seconds : 0.0;
}

void SampleRawFrame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int mapSize = static_cast<int>(state.range(2));
    double unshadowedSeconds = 0.0;
    std::vector<double> passes;
    for (auto _ : state)
    {
        std::string error;
        const double shadowed = RawFrameSeconds(true, width, height, mapSize, error);
        const double unshadowed = shadowed > 0.0 ? RawFrameSeconds(false, width, height, mapSize, error) : 0.0;
        if (shadowed <= 0.0 || unshadowed <= 0.0)
        {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(shadowed);
        unshadowedSeconds += unshadowed;
        passes.push_back(shadowed - unshadowed);
    }
    if (state.iterations() > 0)
        state.counters["unshadowed_ms"] = unshadowedSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["shadow_pass_ms"] = bench::Median(passes) * 1e3;
    bench::ReportCoresAndLoad(state);
}
BENCHMARK(SampleRawFrame)
    ->Name("SampleRawFrame")
    ->Args({320, 240, 1024})
    ->Args({1280, 720, 4096})
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
