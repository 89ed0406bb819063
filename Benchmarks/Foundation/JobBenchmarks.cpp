// The job system against oneTBB: a fan-out of empty jobs, a chain of dependent jobs (also with
// a waiting thread that does not help, so that workers run every link on both sides), an
// indexed group (against a parallel loop and against one task per index), a range split
// over a million floats, bursts of small jobs spaced apart by main-thread work, a burst after a
// gap long enough for the workers to fall asleep (its cost on the submitting thread and the
// wait for the first job), then the CPU the idle workers of both burn while the process sleeps. Both sides use every
// processor: the engine's main queue has one worker per processor but one and the waiting
// main thread helps, as TBB's default arena does.

#include <benchmark/benchmark.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/flow_graph.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Benchmarks/Support/BenchmarkJobs.h"
#include "Benchmarks/Support/BenchmarkMachine.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr uint32_t kFanOutJobs = 10000;
constexpr uint32_t kChainLength = 1000;
constexpr int32_t kRangeItems = 1000000;
constexpr int32_t kMinimumItemsPerRange = 4096;

double MonotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void EmptyJob(void*) {}

void EmptyIteration(void*, uint32_t) {}

void BM_JobsFanOutMorix(benchmark::State& state)
{
    using namespace morix;
    bench::UseJobSystemForRow();
    std::vector<JobFunctionAndData> jobs(kFanOutJobs, JobFunctionAndData{&EmptyJob, nullptr});
    for (auto _ : state)
    {
        JobGroupHandle handle;
        handle.SubmitMultiple(jobs.data(), kFanOutJobs, kJobFlagStartAtOnce);
        SyncJobGroup(handle);
    }
    state.SetItemsProcessed(state.iterations() * kFanOutJobs);
}

void BM_JobsFanOutPeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        tbb::task_group group;
        for (uint32_t i = 0; i < kFanOutJobs; ++i)
            group.run([] {});
        group.wait();
    }
    state.SetItemsProcessed(state.iterations() * kFanOutJobs);
}

// A round of either side lasts a few hundred microseconds and ends with its slowest worker, so one
// run's mean follows how often other processes hold a worker off its processor (0.17x to 0.68x
// over ten runs alone, pinned to five processors at a machine load of 17; the median of five runs
// still 0.11x to 0.51x over thirteen). The two rows' figures are the medians of runs.
constexpr int kFanOutRepetitions = 5;

// The same count as one indexed group against a parallel loop that makes a task per index.
void BM_JobsIterationsMorix(benchmark::State& state)
{
    using namespace morix;
    bench::UseJobSystemForRow();
    for (auto _ : state)
    {
        JobGroupHandle handle;
        handle.SubmitIterations(&EmptyIteration, nullptr, kFanOutJobs, nullptr, kJobFlagStartAtOnce);
        SyncJobGroup(handle);
    }
    state.SetItemsProcessed(state.iterations() * kFanOutJobs);
}

void BM_JobsIterationsPeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        tbb::parallel_for(
            tbb::blocked_range<uint32_t>(0, kFanOutJobs, 1),
            [](const tbb::blocked_range<uint32_t>& range) { benchmark::DoNotOptimize(range.begin()); }, tbb::simple_partitioner());
    }
    state.SetItemsProcessed(state.iterations() * kFanOutJobs);
}

// The engine makes one job per index, so the like-for-like peer makes one task per index.
void BM_JobsIterationsTaskPerIndexPeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        tbb::task_group group;
        for (uint32_t i = 0; i < kFanOutJobs; ++i)
            group.run([i] { benchmark::DoNotOptimize(i); });
        group.wait();
    }
    state.SetItemsProcessed(state.iterations() * kFanOutJobs);
}

struct ChainCounter
{
    std::atomic<uint32_t> steps{0};
    // Links run on a thread other than the one that built the chain (a worker).
    std::atomic<uint32_t> workerSteps{0};
    std::thread::id builder = std::this_thread::get_id();
};

void ChainStep(void* userData)
{
    ChainCounter& counter = *static_cast<ChainCounter*>(userData);
    counter.steps.fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() != counter.builder)
        counter.workerSteps.fetch_add(1, std::memory_order_relaxed);
}

// A chain round runs one of two ways: workers take the links as the building thread makes them,
// or the building thread finds the links still waiting once it has built them and runs them
// itself in its wait (the workers asleep or busy). The second costs no hand-over between
// threads, so a round's time depends above all on its mode: each round counts in the mode that
// ran most of its links.
class ChainRounds
{
public:
    explicit ChainRounds(const benchmark::State& state)
    {
        m_Seconds.reserve(static_cast<size_t>(state.max_iterations));
        m_WorkerLinks.reserve(static_cast<size_t>(state.max_iterations));
    }

    void Add(double seconds, uint32_t workerLinks)
    {
        m_Seconds.push_back(seconds);
        m_WorkerLinks.push_back(workerLinks);
    }

    static bool IsWorkerRound(uint32_t workerLinks) { return workerLinks * 2 > kChainLength; }

    // The median round of one mode, in seconds (0 when none ran that way).
    double MedianOf(bool workerMode) const
    {
        std::vector<double> chosen;
        for (size_t i = 0; i < m_Seconds.size(); ++i)
            if (IsWorkerRound(m_WorkerLinks[i]) == workerMode)
                chosen.push_back(m_Seconds[i]);
        return morix::bench::Median(std::move(chosen));
    }

    // worker_links: the share of links the workers ran (percent); worker_rounds: the share of
    // rounds in the worker mode; worker_us and builder_us: each mode's median round.
    void Report(benchmark::State& state) const
    {
        double links = 0;
        double workerRounds = 0;
        for (uint32_t workerLinks : m_WorkerLinks)
        {
            links += workerLinks;
            workerRounds += IsWorkerRound(workerLinks) ? 1 : 0;
        }
        const double rounds = m_WorkerLinks.empty() ? 1.0 : static_cast<double>(m_WorkerLinks.size());
        state.counters["worker_links"] = 100.0 * links / (rounds * kChainLength);
        state.counters["worker_rounds"] = 100.0 * workerRounds / rounds;
        state.counters["worker_us"] = MedianOf(true) * 1e6;
        state.counters["builder_us"] = MedianOf(false) * 1e6;
    }

    size_t Count() const { return m_Seconds.size(); }
    double Seconds(size_t i) const { return m_Seconds[i]; }
    bool WorkerRound(size_t i) const { return IsWorkerRound(m_WorkerLinks[i]); }

private:
    std::vector<double> m_Seconds;
    std::vector<uint32_t> m_WorkerLinks;
};

// The building thread's own clock over a round: a round in which the system took its processor
// from it for a while (another process's time slice on a loaded machine) is the length of that
// slice whatever the queue does, and the workers then run the links built so far, so that such a
// round reads as a worker round. The rows count those rounds apart.
class BuilderClock
{
public:
    void Start()
    {
        m_Start = Read();
        m_Wall = MonotonicSeconds();
    }

    // True when the thread was switched out against its will during the round and spent more
    // than kLostProcessorSeconds off its processor (waiting for it or asleep).
    bool LostProcessor() const
    {
        const double wall = MonotonicSeconds() - m_Wall;
        const Reading end = Read();
        return end.involuntarySwitches != m_Start.involuntarySwitches &&
               wall - (end.cpuSeconds - m_Start.cpuSeconds) > kLostProcessorSeconds;
    }

private:
    // Longer than a whole round of the chain on a quiet machine, far shorter than a time slice.
    static constexpr double kLostProcessorSeconds = 100e-6;

    struct Reading
    {
        double cpuSeconds = 0;
        long involuntarySwitches = 0;
    };

    static Reading Read()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return Reading{static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6,
                       usage.ru_nivcsw};
    }

    Reading m_Start;
    double m_Wall = 0;
};

// One round of the engine's chain: every link is scheduled up front on the one before it; the
// queue starts each as its dependency completes.
void RunEngineChain(std::vector<morix::JobGroupHandle>& links, ChainCounter& counter, double& submitSeconds)
{
    using namespace morix;
    const double submitStart = MonotonicSeconds();
    links[0].Submit(&ChainStep, &counter, kJobFlagStartAtOnce);
    for (uint32_t i = 1; i < kChainLength; ++i)
        links[i].SubmitAfter(&ChainStep, &counter, links[i - 1], kJobFlagStartAtOnce);
    submitSeconds += MonotonicSeconds() - submitStart;
    SyncJobGroup(links[kChainLength - 1]);
    for (JobGroupHandle& link : links)
        link.Clear();
}

// Waits until the counter has reached target without running any link itself: it polls the
// count of links run, yielding its processor between looks.
void WaitForLinksWithoutHelping(const ChainCounter& counter, uint32_t target)
{
    while (counter.steps.load(std::memory_order_acquire) < target)
        sched_yield();
}

// The TBB side's arena for one row, as many threads as TBB's default one and made afresh for the
// row. A graph made outside any arena joins whichever arena earlier TBB calls left the making
// thread attached to, so that the chain's arena would depend on the rows run before; and after a
// parallel loop on the main thread, a head put from there and left to the workers was seen to wait
// with every TBB worker asleep, the round never ending.
struct PeerArena
{
    tbb::task_arena arena{tbb::info::default_concurrency()};

    PeerArena() { arena.initialize(); }
};

// The equivalent in TBB: a flow graph of continue nodes, each starting when the one before
// it has finished, built link by link and started at its head, then waited for. Like the
// engine side it pays for making every link inside the round. Waiting without helping first
// leaves every link to the workers, as the engine's on-workers round does: the head then goes to
// the arena's shared queue, from which TBB always has a worker take it.
void RunTbbChainRound(ChainCounter& counter, bool waitWithoutHelping)
{
    using ChainNode = tbb::flow::continue_node<tbb::flow::continue_msg>;
    tbb::task_arena& arena = morix::bench::RowFixture<PeerArena>().arena;
    const uint32_t target = counter.steps.load() + kChainLength;
    const auto step = [&counter](const tbb::flow::continue_msg&) { ChainStep(&counter); };
    std::optional<tbb::flow::graph> graph;
    std::vector<ChainNode> nodes;
    arena.execute([&] {
        graph.emplace();
        nodes.reserve(kChainLength);
        nodes.emplace_back(*graph, step);
        for (uint32_t i = 1; i < kChainLength; ++i)
        {
            nodes.emplace_back(*graph, step);
            tbb::flow::make_edge(nodes[i - 1], nodes[i]);
        }
        if (!waitWithoutHelping)
            nodes[0].try_put(tbb::flow::continue_msg());
    });
    if (waitWithoutHelping)
    {
        arena.enqueue([&nodes] { nodes[0].try_put(tbb::flow::continue_msg()); });
        WaitForLinksWithoutHelping(counter, target);
    }
    arena.execute([&] { graph->wait_for_all(); });
    nodes.clear();
}

void RunTbbChain(ChainCounter& counter) { RunTbbChainRound(counter, false); }

// The engine's rounds, each followed by a round of the TBB chain outside the row's time, so that
// each mode is held to the peer under the same load: worker_vs_peer and builder_vs_peer are the
// medians of each mode's round over the TBB round right after it. SubmitUs is the part of a
// round the main thread spends building the chain (the links run meanwhile), in microseconds.
// lost_rounds and peer_lost_rounds are the shares of rounds (percent) in which the building
// thread lost its processor (BuilderClock); worker_kept_vs_peer and builder_kept_vs_peer are the
// two modes' ratios over the pairs in which neither side's building thread lost it, and
// worker_kept_rounds the share of worker rounds among those pairs.
void BM_JobsDependencyChainMorix(benchmark::State& state)
{
    using namespace morix;
    bench::UseJobSystemForRow();
    bench::RowFixture<PeerArena>();
    std::vector<JobGroupHandle> links(kChainLength);
    ChainCounter counter;
    ChainCounter peerCounter;
    ChainRounds rounds(state);
    std::vector<double> workerRatios;
    std::vector<double> builderRatios;
    std::vector<double> workerKeptRatios;
    std::vector<double> builderKeptRatios;
    double lostRounds = 0;
    double peerLostRounds = 0;
    double submitSeconds = 0;
    BuilderClock builderClock;
    for (auto _ : state)
    {
        const uint32_t workerStepsBefore = counter.workerSteps.load();
        builderClock.Start();
        const double start = MonotonicSeconds();
        RunEngineChain(links, counter, submitSeconds);
        const double seconds = MonotonicSeconds() - start;
        const bool lost = builderClock.LostProcessor();
        state.SetIterationTime(seconds);
        const uint32_t workerLinks = counter.workerSteps.load() - workerStepsBefore;
        rounds.Add(seconds, workerLinks);
        builderClock.Start();
        const double peerStart = MonotonicSeconds();
        RunTbbChain(peerCounter);
        const double peerSeconds = MonotonicSeconds() - peerStart;
        const bool peerLost = builderClock.LostProcessor();
        lostRounds += lost ? 1 : 0;
        peerLostRounds += peerLost ? 1 : 0;
        if (peerSeconds <= 0)
            continue;
        const bool workerRound = ChainRounds::IsWorkerRound(workerLinks);
        (workerRound ? workerRatios : builderRatios).push_back(seconds / peerSeconds);
        if (!lost && !peerLost)
            (workerRound ? workerKeptRatios : builderKeptRatios).push_back(seconds / peerSeconds);
    }
    if (counter.steps.load() != state.iterations() * kChainLength || peerCounter.steps.load() != state.iterations() * kChainLength)
        state.SkipWithError("the chain lost a link");
    rounds.Report(state);
    state.counters["worker_vs_peer"] = morix::bench::Median(std::move(workerRatios));
    state.counters["builder_vs_peer"] = morix::bench::Median(std::move(builderRatios));
    const double iterations = static_cast<double>(state.iterations());
    const double keptPairs = static_cast<double>(workerKeptRatios.size() + builderKeptRatios.size());
    state.counters["lost_rounds"] = 100.0 * lostRounds / iterations;
    state.counters["peer_lost_rounds"] = 100.0 * peerLostRounds / iterations;
    state.counters["worker_kept_rounds"] = keptPairs > 0 ? 100.0 * static_cast<double>(workerKeptRatios.size()) / keptPairs : 0.0;
    state.counters["worker_kept_vs_peer"] = morix::bench::Median(std::move(workerKeptRatios));
    state.counters["builder_kept_vs_peer"] = morix::bench::Median(std::move(builderKeptRatios));
    state.counters["SubmitUs"] = submitSeconds * 1e6 / static_cast<double>(state.iterations());
    morix::bench::ReportCoresAndLoad(state);
    state.SetItemsProcessed(state.iterations() * kChainLength);
}

// TBB's chain alone, run by run; its worker_links shows where TBB ran the links.
void RunPeerChainRows(benchmark::State& state, void (*run)(ChainCounter&))
{
    morix::bench::RowFixture<PeerArena>();
    ChainCounter counter;
    ChainRounds rounds(state);
    for (auto _ : state)
    {
        const uint32_t workerStepsBefore = counter.workerSteps.load();
        const double start = MonotonicSeconds();
        run(counter);
        const double seconds = MonotonicSeconds() - start;
        state.SetIterationTime(seconds);
        rounds.Add(seconds, counter.workerSteps.load() - workerStepsBefore);
    }
    if (counter.steps.load() != state.iterations() * kChainLength)
        state.SkipWithError("the chain lost a link");
    rounds.Report(state);
    morix::bench::ReportCoresAndLoad(state);
    state.SetItemsProcessed(state.iterations() * kChainLength);
}

// Mostly on the thread that waits for the graph.
void BM_JobsDependencyChainPeer(benchmark::State& state) { RunPeerChainRows(state, &RunTbbChain); }

// The chain in the worker mode on both sides: the building thread makes the chain and starts it
// as in the rows above, then waits for its last link without running any (it polls the count of
// links run: WaitForLinksWithoutHelping), so that every link runs on a worker and each link's
// hand-over is the queue's own. worker_links shows that the workers ran them all;
// vs_peer is the median of each engine round over the TBB round right after it.
void RunEngineChainOnWorkers(std::vector<morix::JobGroupHandle>& links, ChainCounter& counter)
{
    using namespace morix;
    const uint32_t target = counter.steps.load() + kChainLength;
    links[0].Submit(&ChainStep, &counter, kJobFlagStartAtOnce);
    for (uint32_t i = 1; i < kChainLength; ++i)
        links[i].SubmitAfter(&ChainStep, &counter, links[i - 1], kJobFlagStartAtOnce);
    WaitForLinksWithoutHelping(counter, target);
    // Every link has run: the last group only has its completion left, and nothing to help with.
    SyncJobGroup(links[kChainLength - 1]);
    for (JobGroupHandle& link : links)
        link.Clear();
}

void RunTbbChainOnWorkers(ChainCounter& counter) { RunTbbChainRound(counter, true); }

void BM_JobsChainOnWorkersMorix(benchmark::State& state)
{
    using namespace morix;
    bench::UseJobSystemForRow();
    bench::RowFixture<PeerArena>();
    std::vector<JobGroupHandle> links(kChainLength);
    ChainCounter counter;
    ChainCounter peerCounter;
    ChainRounds rounds(state);
    std::vector<double> ratios;
    double peerSeconds = 0;
    for (auto _ : state)
    {
        const uint32_t workerStepsBefore = counter.workerSteps.load();
        const double start = MonotonicSeconds();
        RunEngineChainOnWorkers(links, counter);
        const double seconds = MonotonicSeconds() - start;
        state.SetIterationTime(seconds);
        rounds.Add(seconds, counter.workerSteps.load() - workerStepsBefore);
        const double peerStart = MonotonicSeconds();
        RunTbbChainOnWorkers(peerCounter);
        const double peerRound = MonotonicSeconds() - peerStart;
        peerSeconds += peerRound;
        if (peerRound > 0)
            ratios.push_back(seconds / peerRound);
    }
    if (counter.steps.load() != state.iterations() * kChainLength || peerCounter.steps.load() != state.iterations() * kChainLength)
        state.SkipWithError("the chain lost a link");
    rounds.Report(state);
    state.counters["peer_worker_links"] =
        100.0 * static_cast<double>(peerCounter.workerSteps.load()) / (static_cast<double>(state.iterations()) * kChainLength);
    state.counters["peer_us"] = peerSeconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["vs_peer"] = morix::bench::Median(std::move(ratios));
    morix::bench::ReportCoresAndLoad(state);
    state.SetItemsProcessed(state.iterations() * kChainLength);
}

void BM_JobsChainOnWorkersPeer(benchmark::State& state) { RunPeerChainRows(state, &RunTbbChainOnWorkers); }

// Every link waits for the worker it went to, so a round takes as long as another process holds
// any of those workers off its processor, and one run's mean follows the machine's load (0.33x to
// 1.8x alone at a load of 17 on ten processors). The two rows' figures are the medians of runs.
constexpr int kChainOnWorkersRepetitions = 5;

struct ScaleAndSum
{
    float* values;
    morix::JobRange ranges[morix::kMaxJobRanges];
    double partialSums[morix::kMaxJobRanges];
};

void ScaleAndSumRange(void* userData, uint32_t index)
{
    ScaleAndSum* work = static_cast<ScaleAndSum*>(userData);
    const morix::JobRange& range = work->ranges[index];
    float* values = work->values + range.start;
    double sum = 0;
    for (uint64_t i = 0; i < range.count; ++i)
    {
        values[i] = values[i] * 0.5f + 1.0f;
        sum += values[i];
    }
    work->partialSums[index] = sum;
}

void BM_JobsRangeSplitMorix(benchmark::State& state)
{
    using namespace morix;
    bench::UseJobSystemForRow();
    std::vector<float> values(kRangeItems, 2.0f);
    ScaleAndSum work;
    work.values = values.data();
    double total = 0;
    for (auto _ : state)
    {
        const uint32_t rangeCount = SplitWorkIntoJobRanges(work.ranges, kRangeItems, kMinimumItemsPerRange);
        JobGroupHandle handle;
        handle.SubmitIterations(&ScaleAndSumRange, &work, rangeCount, nullptr, kJobFlagStartAtOnce);
        SyncJobGroup(handle);
        total = 0;
        for (uint32_t i = 0; i < rangeCount; ++i)
            total += work.partialSums[i];
        // Not DoNotOptimize: its register form garbles a double under this compiler at -O3.
        benchmark::ClobberMemory();
    }
    // Every value stays 2 under x * 0.5 + 1, so a lost or repeated range shows in the sum.
    if (total != 2.0 * kRangeItems)
        state.SkipWithError("the ranges did not cover every item once");
    state.SetItemsProcessed(state.iterations() * kRangeItems);
}

// TBB's own reduction body: split starts a fresh sum, join adds a finished one.
struct TbbScaleAndSum
{
    float* values;
    double sum = 0;

    TbbScaleAndSum(float* data) : values(data) {}
    TbbScaleAndSum(TbbScaleAndSum& other, tbb::split) : values(other.values) {}
    void operator()(const tbb::blocked_range<size_t>& range)
    {
        double local = sum;
        for (size_t i = range.begin(); i != range.end(); ++i)
        {
            values[i] = values[i] * 0.5f + 1.0f;
            local += values[i];
        }
        sum = local;
    }
    void join(const TbbScaleAndSum& other) { sum += other.sum; }
};

void BM_JobsRangeSplitPeer(benchmark::State& state)
{
    std::vector<float> values(kRangeItems, 2.0f);
    double total = 0;
    for (auto _ : state)
    {
        TbbScaleAndSum body(values.data());
        tbb::parallel_reduce(tbb::blocked_range<size_t>(0, kRangeItems), body);
        total = body.sum;
        // Not DoNotOptimize: its register form garbles a double under this compiler at -O3.
        benchmark::ClobberMemory();
    }
    if (total != 2.0 * kRangeItems)
        state.SkipWithError("the ranges did not cover every item once");
    state.SetItemsProcessed(state.iterations() * kRangeItems);
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double ProcessCpuSeconds() { return CpuSeconds(RUSAGE_SELF); }

// Bursts of a few short jobs, as a frame schedules them, each followed by a stretch of work
// on the main thread alone. The time is the burst's, from scheduling to the end of the wait;
// WorkerCpuUs is the CPU the rest of the process (the workers) spent per burst and its gap,
// which is where an idle rule that keeps workers awake between bursts shows its price.
constexpr uint32_t kBurstJobs = 16;
constexpr double kBurstGapSeconds = 200e-6;
constexpr int kBurstJobWork = 400;

void SmallWorkJob(void* userData)
{
    uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(userData));
    for (int i = 0; i < kBurstJobWork; ++i)
        value = value * 1664525u + 1013904223u;
    benchmark::DoNotOptimize(value);
}

void MainThreadWorkFor(double seconds)
{
    const double end = MonotonicSeconds() + seconds;
    while (MonotonicSeconds() < end)
    {
    }
}

template<class RunBurst>
void RunSpacedBursts(benchmark::State& state, RunBurst&& runBurst)
{
    const double cpuBefore = ProcessCpuSeconds() - CpuSeconds(RUSAGE_THREAD);
    for (auto _ : state)
    {
        const double start = MonotonicSeconds();
        runBurst();
        state.SetIterationTime(MonotonicSeconds() - start);
        MainThreadWorkFor(kBurstGapSeconds);
    }
    const double workerCpu = ProcessCpuSeconds() - CpuSeconds(RUSAGE_THREAD) - cpuBefore;
    state.counters["WorkerCpuUs"] = workerCpu * 1e6 / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kBurstJobs);
}

void BM_JobsSpacedBurstsMorix(benchmark::State& state)
{
    using namespace morix;
    bench::UseJobSystemForRow();
    std::vector<JobFunctionAndData> jobs;
    for (uint32_t i = 0; i < kBurstJobs; ++i)
        jobs.push_back(JobFunctionAndData{&SmallWorkJob, reinterpret_cast<void*>(uintptr_t(i + 1))});
    RunSpacedBursts(state, [&] {
        JobGroupHandle handle;
        handle.SubmitMultiple(jobs.data(), kBurstJobs, kJobFlagStartAtOnce);
        SyncJobGroup(handle);
    });
}

void BM_JobsSpacedBurstsPeer(benchmark::State& state)
{
    RunSpacedBursts(state, [] {
        tbb::task_group group;
        for (uint32_t i = 0; i < kBurstJobs; ++i)
            group.run([i] { SmallWorkJob(reinterpret_cast<void*>(uintptr_t(i + 1))); });
        group.wait();
    });
}

// A frame's pass after its gap: the workers of both sides have been idle for 1.5 ms (long enough
// to have gone to sleep) when 16 jobs of a few microseconds are submitted and waited for, on eight
// workers and the waiting main thread. The time is the submission and the wait; SubmitUs is the
// main thread's time in the submit call, FirstJobUs the time from the start of the submission to
// the start of the first job, wherever it runs. A round lasts its gap, so the rows run a fixed
// count of rounds.
constexpr uint32_t kWakeJobs = 16;
constexpr int32_t kWakeWorkers = 8;
constexpr int kWakeJobWork = 2000;
constexpr timespec kWakeGap{0, 1500000};

struct WakeRound
{
    std::atomic<double> firstStart{0};
};

void StartWakeJob(void* userData)
{
    WakeRound* round = static_cast<WakeRound*>(userData);
    double expected = 0;
    if (round->firstStart.load(std::memory_order_relaxed) == 0)
        round->firstStart.compare_exchange_strong(expected, MonotonicSeconds());
    uint32_t value = 1;
    for (int i = 0; i < kWakeJobWork; ++i)
        value = value * 1664525u + 1013904223u;
    benchmark::DoNotOptimize(value);
}

template<class Submit, class Wait>
void RunWakeRounds(benchmark::State& state, WakeRound& round, Submit&& submit, Wait&& wait)
{
    double submitSeconds = 0;
    double firstJobSeconds = 0;
    for (auto _ : state)
    {
        nanosleep(&kWakeGap, nullptr);
        round.firstStart.store(0);
        const double start = MonotonicSeconds();
        submit();
        const double submitted = MonotonicSeconds();
        wait();
        const double end = MonotonicSeconds();
        state.SetIterationTime(end - start);
        submitSeconds += submitted - start;
        firstJobSeconds += round.firstStart.load() - start;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["SubmitUs"] = submitSeconds * 1e6 / rounds;
    state.counters["FirstJobUs"] = firstJobSeconds * 1e6 / rounds;
    state.SetItemsProcessed(state.iterations() * kWakeJobs);
}

void BM_JobsWakeAfterIdleMorix(benchmark::State& state)
{
    using namespace morix;
    bench::UseJobWorkersForRow(kWakeWorkers);
    WakeRound round;
    std::vector<JobFunctionAndData> jobs(kWakeJobs, JobFunctionAndData{&StartWakeJob, &round});
    JobGroupHandle handle;
    RunWakeRounds(
        state, round, [&] { handle.SubmitMultiple(jobs.data(), kWakeJobs, kJobFlagStartAtOnce); }, [&] { SyncJobGroup(handle); });
}

void BM_JobsWakeAfterIdlePeer(benchmark::State& state)
{
    // Eight workers and the calling thread, as on the engine's side.
    tbb::task_arena arena(kWakeWorkers + 1);
    arena.initialize();
    WakeRound round;
    tbb::task_group group;
    RunWakeRounds(
        state, round,
        [&] {
            arena.execute([&] {
                for (uint32_t i = 0; i < kWakeJobs; ++i)
                    group.run([&round] { StartWakeJob(&round); });
            });
        },
        [&] { arena.execute([&] { group.wait(); }); });
}

// The process's CPU time over half a second of sleep on the main thread, in percent of one
// core. Both pools live in the process, so each figure holds the other's idle cost too.
double MeasureIdleCpuPercent()
{
    const timespec half{0, 500000000};
    const double cpuBefore = ProcessCpuSeconds();
    const double wallBefore = MonotonicSeconds();
    nanosleep(&half, nullptr);
    const double wall = MonotonicSeconds() - wallBefore;
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    return wall > 0 ? 100.0 * cpu / wall : 0.0;
}

// The workers of each side are woken by one round of work, then left idle.
void BM_JobsIdleWorkersCpu(benchmark::State& state)
{
    using namespace morix;
    bench::UseJobSystemForRow();
    double morixPercent = 0;
    double tbbPercent = 0;
    for (auto _ : state)
    {
        {
            std::vector<JobFunctionAndData> jobs(kFanOutJobs, JobFunctionAndData{&EmptyJob, nullptr});
            JobGroupHandle handle;
            handle.SubmitMultiple(jobs.data(), kFanOutJobs, kJobFlagStartAtOnce);
            SyncJobGroup(handle);
        }
        morixPercent = MeasureIdleCpuPercent();
        {
            tbb::task_group group;
            for (uint32_t i = 0; i < kFanOutJobs; ++i)
                group.run([] {});
            group.wait();
        }
        tbbPercent = MeasureIdleCpuPercent();
    }
    state.counters["MorixIdleCpuPercent"] = morixPercent;
    state.counters["TbbIdleCpuPercent"] = tbbPercent;
    std::printf("Idle workers, process CPU during 0.5 s of sleep: after engine jobs %.2f%% of a core "
                "(%d workers), after TBB tasks %.2f%% of a core\n",
                morixPercent, GetJobWorkerCount(), tbbPercent);
}
} // namespace

BENCHMARK(BM_JobsFanOutMorix)
    ->Name("BM_JobsFanOut10k/Morix")
    ->Repetitions(kFanOutRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsFanOutPeer)->Name("BM_JobsFanOut10k/Peer")->Repetitions(kFanOutRepetitions)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsIterationsMorix)->Name("BM_JobsIterations10k/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsIterationsPeer)->Name("BM_JobsIterations10k/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsIterationsMorix)->Name("BM_JobsIterations10kTaskPerIndex/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsIterationsTaskPerIndexPeer)->Name("BM_JobsIterations10kTaskPerIndex/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsDependencyChainMorix)->Name("BM_JobsChain1000/Morix")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsDependencyChainPeer)->Name("BM_JobsChain1000/Peer")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsChainOnWorkersMorix)
    ->Name("BM_JobsChain1000OnWorkers/Morix")
    ->Repetitions(kChainOnWorkersRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsChainOnWorkersPeer)
    ->Name("BM_JobsChain1000OnWorkers/Peer")
    ->Repetitions(kChainOnWorkersRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsRangeSplitMorix)->Name("BM_JobsRangeSplit1M/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsRangeSplitPeer)->Name("BM_JobsRangeSplit1M/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsSpacedBurstsMorix)->Name("BM_JobsSpacedBursts16/Morix")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsSpacedBurstsPeer)->Name("BM_JobsSpacedBursts16/Peer")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsWakeAfterIdleMorix)
    ->Name("BM_JobsWakeAfterIdle16/Morix")
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsWakeAfterIdlePeer)->Name("BM_JobsWakeAfterIdle16/Peer")->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JobsIdleWorkersCpu)->Name("BM_JobsIdleWorkersCpu")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
