#pragma once
// The machine's plain-threads control for a row that shares its work among job workers: what
// threads that share nothing get from this machine at this moment, run in the row's process on
// the row's cores between its timed runs. N threads (the calling one and N - 1 others, asleep on
// a futex between runs as idle workers are) split a fixed amount of work evenly; the same work on
// the calling thread alone is timed beside each run. The work is arithmetic on a register chain of
// about the given seconds on one thread, and optionally one read-modify-write pass over a buffer
// of the given bytes (each thread its own part, made by that thread), for rows whose work streams
// through memory.
//
// Counters (medians of the runs):
// - control_vs_one_thread: the N threads' wall time, from the wake-up call to the last thread's
//   end, over the one thread's: 1/N is perfect scaling, 1 none. The wake-up is in it, as it is
//   in a pass that hands its jobs to sleeping workers.
// - control_awake_vs_one_thread: the same from the first thread's start, without the wake-up.
// - control_wake_us: from the wake-up call to the last thread's start, in microseconds.
//
// Threads: construction, RunOnce, Report and destruction on the row's thread.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace morix::bench
{
class ThreadControl
{
public:
    ThreadControl(int threads, double workSeconds, size_t streamBytes = 0);
    ~ThreadControl();
    ThreadControl(const ThreadControl&) = delete;
    ThreadControl& operator=(const ThreadControl&) = delete;

    // One run alone and one run on the N threads, outside the row's timing.
    void RunOnce();
    // The counters under the given prefix ("control" gives control_vs_one_thread, ...).
    void Report(benchmark::State& state, const char* prefix = "control") const;

private:
    struct alignas(64) Slot
    {
        uint64_t iterations = 0;
        size_t floats = 0;
        float* buffer = nullptr;
        double start = 0;
        double end = 0;
        uint64_t result = 0;
    };

    void Serve(size_t index);
    void Work(Slot& slot);

    std::vector<Slot> m_Slots;
    std::vector<std::thread> m_Threads;
    std::vector<std::unique_ptr<float[]>> m_Buffers;
    std::unique_ptr<float[]> m_AloneBuffer;
    uint64_t m_TotalIterations = 0;
    size_t m_TotalFloats = 0;
    std::vector<double> m_Together;
    std::vector<double> m_Awake;
    std::vector<double> m_Wake;
    std::vector<double> m_Alone;
    alignas(64) std::atomic<uint32_t> m_Generation{0};
    alignas(64) std::atomic<int> m_Done{0};
    alignas(64) std::atomic<int> m_Ready{0};
    std::atomic<bool> m_Stop{false};
};
} // namespace morix::bench
