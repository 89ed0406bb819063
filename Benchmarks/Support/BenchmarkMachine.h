#pragma once
// What a figure of work shared between threads depends on, printed beside it: the processors
// this process may run on ("cores") and the system's one-minute load ("load"); and the median
// that paired rows take of their runs.

#include <benchmark/benchmark.h>

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace morix::bench
{
// The middle value (the upper one of an even count); 0 for none.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The seconds since start, for rows that time their runs by hand.
inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void ReportCoresAndLoad(benchmark::State& state)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    state.counters["cores"] = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
    double load[1] = {0.0};
    state.counters["load"] = getloadavg(load, 1) == 1 ? load[0] : -1.0;
}
} // namespace morix::bench
