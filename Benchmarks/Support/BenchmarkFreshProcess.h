#pragma once
// Rows whose subject is the process's heap history (an allocator against glibc's or mimalloc's
// heap) give a figure that depends on every block the rows before them took and gave back. Such a
// row starts with SkipUnlessFreshProcess: in a measurement it skips in the program's own process,
// which then runs its family (engine side and peer side together) again in a new process of its
// own, so both sides start from the same fresh heap whichever rows ran before and whatever the
// filter. The smoke run, whose figures are not read, runs the row in place.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace morix::bench
{
// The skip reason that asks the program to run the row's family in a process of its own.
inline constexpr char kFreshProcessRow[] = "runs in a fresh process of its own, its heap unlike the rows' before it";

// Set in the environment of the process made for such a family.
inline constexpr char kFreshProcessVariable[] = "MORIX_BENCHMARK_FRESH_PROCESS";

inline bool InFreshProcess()
{
    const char* value = std::getenv(kFreshProcessVariable);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// True when the row must not run here (it has skipped; the caller returns at once).
inline bool SkipUnlessFreshProcess(benchmark::State& state)
{
    if (InFreshProcess() || IsSmokeRun())
        return false;
    state.SkipWithError(kFreshProcessRow);
    for (auto _ : state)
    {
    }
    return true;
}
} // namespace morix::bench
