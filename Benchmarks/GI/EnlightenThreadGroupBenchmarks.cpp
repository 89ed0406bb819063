// The GI kit's worker threads: one phase of 64 trivial tasks drained by the engine's thread group
// of 4 "EnlightenWorker" threads (one start signal and one done wait per worker) against a
// std::thread fork-join of 4 threads on a condition variable claiming the same tasks from an
// atomic counter.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"
#include "PlatformLayers/Enlighten/MultithreadCpuUpdateManager.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kWorkers = 4;
constexpr int kTasks = 64;

// The work of one task: a counter of its own, so that every task touches memory.
struct TaskCounters
{
    std::atomic<uint32_t> runs[kTasks] = {};
};

void RunTask(int32_t index, void* user) { static_cast<TaskCounters*>(user)->runs[index].fetch_add(1, std::memory_order_relaxed); }

void ThreadGroupPhaseMorix(benchmark::State& state)
{
    // The kit's manager only lends its worker's task step; its own command thread stays idle.
    Enlighten::MultithreadCpuUpdateManager source(Enlighten::UpdateManagerProperties(), nullptr);
    morix::EnlightenThreadGroup* group = morix::CreateEnlightenThreadGroup(kWorkers);
    group->Start();
    std::vector<Enlighten::TaskProcessor> processors;
    for (int32_t i = 0; i < kWorkers; ++i)
        processors.push_back({source.GetWorker(), nullptr, i});
    TaskCounters counters;
    for (auto _ : state)
    {
        source.GetWorker()->BeginPlainPhase(kTasks, &RunTask, &counters);
        group->Execute(processors.data(), "phase");
    }
    group->Release();
    benchmark::DoNotOptimize(counters.runs[0].load());
}

// Four threads wait for a new generation, claim tasks until none is left, and the last one done
// wakes the caller.
class ForkJoinPeer
{
public:
    ForkJoinPeer()
    {
        for (int i = 0; i < kWorkers; ++i)
            m_Threads.emplace_back([this] { Loop(); });
    }
    ~ForkJoinPeer()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_Start.notify_all();
        for (std::thread& thread : m_Threads)
            thread.join();
    }
    void RunPhase(TaskCounters& counters)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Counters = &counters;
        m_Next.store(0, std::memory_order_relaxed);
        m_Running = kWorkers;
        ++m_Generation;
        m_Start.notify_all();
        m_Done.wait(lock, [this] { return m_Running == 0; });
    }

private:
    void Loop()
    {
        uint64_t seen = 0;
        for (;;)
        {
            TaskCounters* counters;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Start.wait(lock, [&] { return m_Quit || m_Generation != seen; });
                if (m_Quit)
                    return;
                seen = m_Generation;
                counters = m_Counters;
            }
            for (int task; (task = m_Next.fetch_add(1, std::memory_order_acq_rel)) < kTasks;)
                RunTask(task, counters);
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (--m_Running == 0)
                m_Done.notify_one();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Start;
    std::condition_variable m_Done;
    std::atomic<int> m_Next{0};
    TaskCounters* m_Counters = nullptr;
    int m_Running = 0;
    uint64_t m_Generation = 0;
    bool m_Quit = false;
    std::vector<std::thread> m_Threads;
};

void ThreadGroupPhasePeer(benchmark::State& state)
{
    ForkJoinPeer peer;
    TaskCounters counters;
    for (auto _ : state)
        peer.RunPhase(counters);
    benchmark::DoNotOptimize(counters.runs[0].load());
}
} // namespace

BENCHMARK(ThreadGroupPhaseMorix)->Name("BM_EnlightenThreadGroupPhase64Tasks4Workers/Morix")->UseRealTime();
BENCHMARK(ThreadGroupPhasePeer)->Name("BM_EnlightenThreadGroupPhase64Tasks4Workers/Peer")->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL
