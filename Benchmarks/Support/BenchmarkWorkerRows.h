#pragma once
// The timed loop of a row that shares its work among job workers: each timed run of the work is
// followed, when the row has its thread control, by a run of the control outside the timing, and
// after every block of runs by half a block on one worker, the row's own queue restored before
// the next timed run (the row's end still restores the queue from before the row). Reports
// vs_one_worker (the median run over the median one-worker run) beside the control, cores and
// load. Threads: the row's thread.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Benchmarks/Support/BenchmarkMachine.h"
#include "Benchmarks/Support/BenchmarkThreadControl.h"

namespace morix::bench
{
// runSeconds() does one run of the work and answers its seconds.
template<typename RunSeconds>
void TimeWorkerRuns(benchmark::State& state, int32_t workers, ThreadControl* control, int block, RunSeconds&& runSeconds)
{
    std::vector<double> runs;
    std::vector<double> oneWorker;
    int inBlock = 0;
    for (auto _ : state)
    {
        const double seconds = runSeconds();
        runs.push_back(seconds);
        state.SetIterationTime(seconds);
        if (control == nullptr)
            continue;
        control->RunOnce();
        if (++inBlock == block)
        {
            inBlock = 0;
            test::ScopedJobWorkers::SetMainQueueWorkers(1);
            for (int i = 0; i < block / 2; ++i)
                oneWorker.push_back(runSeconds());
            test::ScopedJobWorkers::SetMainQueueWorkers(workers);
        }
    }
    if (control == nullptr)
        return;
    if (!oneWorker.empty())
        state.counters["vs_one_worker"] = Median(runs) / Median(oneWorker);
    control->Report(state);
    ReportCoresAndLoad(state);
}
} // namespace morix::bench
