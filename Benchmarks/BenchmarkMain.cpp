// Runs the registered benchmarks and then prints, for every pair named "<Name>/Morix" and
// "<Name>/Peer", how the engine path compares with its peer in this very run. With
// repetitions the ratio is that of the two medians.

#include <benchmark/benchmark.h>

#include "Runtime/Foundation/Threads/MainThread.h"
#include "Runtime/Player/PlayerLayer.h"
#include "Benchmarks/BenchmarkAssetFiles.h"
#include "Benchmarks/RawSampleVulkanFrame.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
struct PairTimes
{
    double morix = 0;
    double peer = 0;
    bool hasMorix = false;
    bool hasPeer = false;
    bool morixIsMedian = false;
    bool peerIsMedian = false;
};

// Collects per-iteration CPU times while the console reporter prints as usual.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colour only on a terminal, so that logs of scripts/run stay plain text.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            // A median, when repetitions make one, stands for the pair over any single run.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            const std::string name = run.run_name.str();
            const size_t slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            const std::string base = name.substr(0, slash);
            const std::string side = name.substr(slash + 1, 5);
            PairTimes& times = m_Pairs[base];
            if (side.rfind("Morix", 0) == 0 && (median || !times.morixIsMedian))
            {
                times.morix = run.GetAdjustedRealTime();
                times.hasMorix = true;
                times.morixIsMedian = median;
            }
            else if (side.rfind("Peer", 0) == 0 && (median || !times.peerIsMedian))
            {
                times.peer = run.GetAdjustedRealTime();
                times.hasPeer = true;
                times.peerIsMedian = median;
            }
        }
    }

    void PrintRatios() const
    {
        std::printf("\nEngine path against its peer (time ratio; below 1.00 means the engine is faster):\n");
        for (const auto& [name, times] : m_Pairs)
        {
            if (!times.hasMorix || !times.hasPeer || times.peer <= 0)
                continue;
            std::printf("  %-48s %6.2fx\n", name.c_str(), times.morix / times.peer);
        }
    }

private:
    std::map<std::string, PairTimes> m_Pairs;
};
} // namespace

int main(int argc, char** argv)
{
    // The engine starts as the player does, up to the highest layer the benchmarks time, so
    // every path runs on its real allocators, file system and class registry. The benchmarks
    // run on this thread, the player's main thread: it is recorded first, as the player's
    // start does, so that the main thread's heaps and waits are the ones timed whichever
    // benchmark runs first (or alone).
    morix::RecordCurrentThreadAsMainThread();
    morix::InitializePlayerLayer(argc, argv);
    // The benchmarks' own classes joined the registry at start-up, with the engine's.
    morix::bench::EnsureBenchClassesRegistered();
    // A row's raw program run in a process of its own (its option, then the file for its figure).
    if (argc == 3 && std::strcmp(argv[1], morix::benchmarks::kRawSampleVulkanFrameOption) == 0)
    {
        const int status = morix::benchmarks::RunRawSampleVulkanFrameProcess(argv[2]);
        morix::CleanupPlayerLayer();
        return status;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        morix::CleanupPlayerLayer();
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    morix::CleanupPlayerLayer();
    return 0;
}
