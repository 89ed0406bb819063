#pragma once
// A row that times the engine's run and its peer's run in turn, in the same process on the same
// cores, so that their ratio compares runs made under the same load. The row's own time is the
// engine's (registered with UseManualTime()); "vs_peer" is the median engine run over the median
// peer run, printed beside the processors the process may use ("cores") and the one-minute load.

#include <benchmark/benchmark.h>

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace morix::bench
{
inline double MedianSeconds(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

inline void ReportCoresAndLoad(benchmark::State& state)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    state.counters["cores"] = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
    double load[1] = {0.0};
    state.counters["load"] = getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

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
    const double peerMedian = MedianSeconds(peerRuns);
    if (peerMedian > 0.0)
        state.counters["vs_peer"] = MedianSeconds(engineRuns) / peerMedian;
    ReportCoresAndLoad(state);
}
} // namespace morix::bench
