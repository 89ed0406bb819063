#pragma once
// A row that times the engine's run and its peer's run in turn, in the same process on the same
// cores, so that their ratio compares runs made under the same load. The row's own time is the
// engine's (registered with UseManualTime()); "vs_peer" is the median engine run over the median
// peer run, printed beside the processors the process may use ("cores") and the one-minute load.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Benchmarks/Support/BenchmarkMachine.h"

namespace morix::bench
{
template<class Engine, class Peer>
void RunPairedRow(benchmark::State& state, Engine&& engine, Peer&& peer)
{
    std::vector<double> engineRuns;
    std::vector<double> peerRuns;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        peer();
        peerRuns.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        start = std::chrono::steady_clock::now();
        engine();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        engineRuns.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    const double peerMedian = Median(peerRuns);
    if (peerMedian > 0.0)
        state.counters["vs_peer"] = Median(engineRuns) / peerMedian;
    ReportCoresAndLoad(state);
}
} // namespace morix::bench
