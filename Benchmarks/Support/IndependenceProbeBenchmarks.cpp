// Two rows that prove the independence check (scripts/bench-independence --self-check) finds a
// row whose figure depends on the rows before it. With MORIX_BENCH_PROBE_LEAK=1 in the
// environment, the first row leaves a long list of scattered nodes behind, a state the
// program's own check between rows does not watch, and the second row walks whatever list it
// finds: alone it walks none, after the first it walks them all. Without the variable both rows
// do the same small sum, and nothing is left behind.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <numeric>
#include <vector>

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kProbeLeftNodes = 400000;
constexpr int kProbeSumLength = 50000;

// Left here by the first row on purpose, only when asked to.
std::list<int>& ProbeLeftList()
{
    static std::list<int> left;
    return left;
}

bool ProbeLeakAsked()
{
    const char* value = std::getenv("MORIX_BENCH_PROBE_LEAK");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

int64_t ProbeSum()
{
    static const std::vector<int> values = [] {
        std::vector<int> made(kProbeSumLength);
        std::iota(made.begin(), made.end(), 1);
        return made;
    }();
    int64_t sum = 0;
    for (int value : values)
    {
        sum += value;
        benchmark::DoNotOptimize(sum);
    }
    return sum;
}

void BM_ProbeLeaverMorix(benchmark::State& state)
{
    if (ProbeLeakAsked() && ProbeLeftList().empty())
    {
        // Nodes made between other allocations scatter, so a walk misses the cache on each.
        std::vector<std::vector<char>> spacers;
        for (int i = 0; i < kProbeLeftNodes; ++i)
        {
            ProbeLeftList().push_back(i);
            spacers.emplace_back(64 + (i * 37) % 192);
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ProbeSum());
}

void BM_ProbeLeaverPeer(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ProbeSum());
}

void BM_ProbeVictimMorix(benchmark::State& state)
{
    for (auto _ : state)
    {
        int64_t walked = 0;
        for (int value : ProbeLeftList())
        {
            walked += value;
            benchmark::DoNotOptimize(walked);
        }
        benchmark::DoNotOptimize(ProbeSum() + walked);
    }
}

void BM_ProbeVictimPeer(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ProbeSum());
}
} // namespace

// The leaver registers before the victim, so a run of both runs it first.
BENCHMARK(BM_ProbeLeaverMorix)->Name("IndependenceProbeLeaver/Morix");
BENCHMARK(BM_ProbeLeaverPeer)->Name("IndependenceProbeLeaver/Peer");
BENCHMARK(BM_ProbeVictimMorix)->Name("IndependenceProbeVictim/Morix");
BENCHMARK(BM_ProbeVictimPeer)->Name("IndependenceProbeVictim/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
