// From a native fault to the parent seeing the child's end, with the managed runtime up: the
// engine's handler (reached through the runtime's signal chaining) writes its trace and aborts,
// against the same child whose fault takes the default action. The child writes a monotonic
// time stamp into a pipe just before it faults; the parent reads its clock when waitpid
// returns. Each benchmark reports the median of 20 children.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Foundation/Platform/CrashSignalHandler.h"
#include "Benchmarks/Support/BenchmarkFreshProcess.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kChildren = 20;

int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

__attribute__((noinline, no_sanitize("undefined"))) void FaultNow()
{
    static volatile int* volatile s_Null = nullptr;
    *s_Null = 1;
}

// Seconds from the child's stamp to the parent's waitpid; negative when the child went wrong.
double OneFault(bool defaultAction)
{
    int stamp[2];
    if (pipe(stamp) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        // No core files, and the trace goes nowhere.
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (defaultAction)
            RestoreDefaultSignalAction(SIGSEGV);
        const int64_t now = MonotonicNanoseconds();
        ssize_t ignored = write(stamp[1], &now, sizeof now);
        (void)ignored;
        FaultNow();
        _exit(3);
    }
    close(stamp[1]);
    int64_t faultedAt = 0;
    const bool read = ::read(stamp[0], &faultedAt, sizeof faultedAt) == static_cast<ssize_t>(sizeof faultedAt);
    close(stamp[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const int64_t ended = MonotonicNanoseconds();
    const int expected = defaultAction ? SIGSEGV : SIGABRT;
    if (!read || !WIFSIGNALED(status) || WTERMSIG(status) != expected)
        return -1;
    return static_cast<double>(ended - faultedAt) * 1e-9;
}

void FaultToExit(benchmark::State& state, bool defaultAction)
{
    // A child's exit unmaps what it inherited: after the rows before it the process is many times
    // its size alone and the common exit cost hides the handler's, so the pair forks from a
    // fresh process.
    if (bench::SkipUnlessFreshProcess(state))
        return;
    if (!bench::StartBenchmarkRuntime())
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    for (auto _ : state)
    {
        std::vector<double> times;
        for (int i = 0; i < kChildren; ++i)
        {
            const double seconds = OneFault(defaultAction);
            if (seconds < 0)
            {
                state.SkipWithError("a child did not end as expected");
                return;
            }
            times.push_back(seconds);
        }
        std::nth_element(times.begin(), times.begin() + kChildren / 2, times.end());
        state.SetIterationTime(times[kChildren / 2]);
    }
}

void FaultToExitMorix(benchmark::State& state) { FaultToExit(state, false); }
void FaultToExitPeer(benchmark::State& state) { FaultToExit(state, true); }
} // namespace

BENCHMARK(FaultToExitMorix)->Name("BM_FaultToExitWithRuntime/Morix")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FaultToExitPeer)->Name("BM_FaultToExitWithRuntime/Peer")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
