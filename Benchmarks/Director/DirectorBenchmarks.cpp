// The director's PrepareFrame pass over a tree of 10,000 native playables (each inner node
// with four inputs), evaluated through PlayableGraph::EvaluateOutputs with a new frame id per
// round; the peer is a bare recursive walk of the same playables through their input ports,
// multiplying speeds and weights down the tree. The ratio is what the walk's bookkeeping costs
// (play states, delays, the once-per-frame test, the time advance, the context per node).
//
// BM_DirectorPlayableChurn: 1,000 playables made, connected and destroyed through the graph in
// one frame after warm-up; "blocks" counts the memory blocks left live by a round (0 expected:
// nodes and port records come back to their pools).
//
// BM_DirectorNativeGraphsInPhase1000/Workers8 and /Workers1: one Update phase of the director
// manager over 1,000 playing native-only graphs of 64 playables each, evaluated in jobs on a main
// queue of eight workers and of one; the ratio is what the jobs gain.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Benchmarks/Support/BenchmarkJobs.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kTreeSize = 10000;
constexpr int kFanOut = 4;

class NativePlayable : public Playable
{
public:
    NativePlayable() : Playable(PlayableType::Script) {}
    bool IsNativeOnly() const override { return true; }
};

class TreeOutput : public PlayableOutput
{
public:
    explicit TreeOutput(PlayableGraph* graph) : PlayableOutput(0, graph) {}
    int32_t GetOutputType() const override { return static_cast<int32_t>(PlayableType::Script); }
    void CollectPhaseCallbacks(dynamic_array<PhaseCallbackRequest>&) override {}
    void OnSourceChanged() override {}
};

// Playables made one after another, node i feeding node (i - 1) / 4.
std::vector<Playable*> BuildTree(PlayableGraph& graph)
{
    std::vector<Playable*> nodes;
    nodes.reserve(kTreeSize);
    for (int i = 0; i < kTreeSize; ++i)
    {
        Playable* playable = MORIX_NEW(NativePlayable, kMemDirector);
        graph.AddPlayable(*playable);
        if (i > 0)
            Playable::Connect(playable, 0, nodes[size_t((i - 1) / kFanOut)], -1);
        nodes.push_back(playable);
    }
    return nodes;
}

void DirectorEvaluateTreeMorix(benchmark::State& state)
{
    DirectorManager* manager = GetDirectorManager();
    if (manager == nullptr)
    {
        state.SkipWithError("no director manager");
        return;
    }
    PlayableGraph* graph = manager->CreateGraph();
    std::vector<Playable*> nodes = BuildTree(*graph);
    TreeOutput* output = MORIX_NEW(TreeOutput, kMemDirector, graph);
    graph->AddOutput(*output);
    output->SetSourcePlayable(nodes[0]);
    for (auto _ : state)
    {
        graph->AdvanceFrameId();
        graph->EvaluateOutputs(PlayableEvaluationType::Evaluate, 0, 0, true, 1.0 / 60.0);
    }
    benchmark::DoNotOptimize(nodes.back()->GetTime());
    DirectorManager::QueueDestroy(graph->GetHandle());
    manager->ProcessPendingCommands();
}

double WalkPeer(const Playable& node, double speed, float weight)
{
    double sum = speed * weight;
    for (int32_t port = 0; port < node.GetInputCount(); ++port)
    {
        const PlayableInputPort& input = node.GetInput(port);
        if (IsPlayablePeer(input.source))
            sum += WalkPeer(*input.source, speed * input.source->GetSpeed(), weight * input.weight);
    }
    return sum;
}

void DirectorEvaluateTreePeer(benchmark::State& state)
{
    DirectorManager* manager = GetDirectorManager();
    if (manager == nullptr)
    {
        state.SkipWithError("no director manager");
        return;
    }
    PlayableGraph* graph = manager->CreateGraph();
    std::vector<Playable*> nodes = BuildTree(*graph);
    for (auto _ : state)
        benchmark::DoNotOptimize(WalkPeer(*nodes[0], 1.0, 1.0f));
    DirectorManager::QueueDestroy(graph->GetHandle());
    manager->ProcessPendingCommands();
}

void DirectorPlayableChurn(benchmark::State& state)
{
    DirectorManager* manager = GetDirectorManager();
    if (manager == nullptr)
    {
        state.SkipWithError("no director manager");
        return;
    }
    PlayableGraph* graph = manager->CreateGraph();
    auto round = [graph] {
        Playable* root = MORIX_NEW(NativePlayable, kMemDirector);
        graph->AddPlayable(*root);
        for (int i = 1; i < 1000; ++i)
        {
            Playable* playable = MORIX_NEW(NativePlayable, kMemDirector);
            graph->AddPlayable(*playable);
            Playable::Connect(playable, 0, root, -1);
        }
        graph->DestroySubgraph(root->GetHandle());
        graph->DestroyPendingPlayables();
        PlayablePortsPool::TopUp();
    };
    round();
    round();
    int64_t left = 0;
    for (auto _ : state)
    {
        const int64_t before = test::LiveAllocationCount();
        round();
        left += test::LiveAllocationCount() - before;
    }
    state.counters["blocks"] = benchmark::Counter(double(left), benchmark::Counter::kAvgIterations);
    DirectorManager::QueueDestroy(graph->GetHandle());
    manager->ProcessPendingCommands();
}
constexpr int kPhaseGraphs = 1000;
constexpr int kGraphPlayables = 64;

void DirectorNativeGraphsInPhase(benchmark::State& state, int32_t workers)
{
    DirectorManager* manager = GetDirectorManager();
    if (manager == nullptr)
    {
        state.SkipWithError("no director manager");
        return;
    }
    // The queue of this many workers for this row only.
    bench::UseJobWorkersForRow(workers);
    std::vector<PlayableGraph*> graphs;
    for (int g = 0; g < kPhaseGraphs; ++g)
    {
        PlayableGraph* graph = manager->CreateGraph();
        graph->SetTimeUpdateMode(GraphTimeUpdateMode::GameTime);
        Playable* root = MORIX_NEW(NativePlayable, kMemDirector);
        graph->AddPlayable(*root);
        for (int i = 1; i < kGraphPlayables; ++i)
        {
            Playable* playable = MORIX_NEW(NativePlayable, kMemDirector);
            graph->AddPlayable(*playable);
            Playable::Connect(playable, 0, root, -1);
        }
        TreeOutput* output = MORIX_NEW(TreeOutput, kMemDirector, graph);
        graph->AddOutput(*output);
        output->SetSourcePlayable(root);
        graph->Play();
        graphs.push_back(graph);
    }
    manager->ProcessPendingCommands();
    if (manager->GetJobSafeGraphs(static_cast<int32_t>(DirectorPhase::Update)).size() != size_t(kPhaseGraphs))
        state.SkipWithError("the graphs are not job-safe");
    for (auto _ : state)
    {
        manager->BeginFrame();
        manager->RunPhase(static_cast<int32_t>(DirectorPhase::Update));
    }
    for (PlayableGraph* graph : graphs)
        DirectorManager::QueueDestroy(graph->GetHandle());
    manager->ProcessPendingCommands();
}

void DirectorNativeGraphsWorkers8(benchmark::State& state) { DirectorNativeGraphsInPhase(state, 8); }
void DirectorNativeGraphsWorkers1(benchmark::State& state) { DirectorNativeGraphsInPhase(state, 1); }
} // namespace

BENCHMARK(DirectorNativeGraphsWorkers8)->Name("BM_DirectorNativeGraphsInPhase1000/Workers8")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DirectorNativeGraphsWorkers1)->Name("BM_DirectorNativeGraphsInPhase1000/Workers1")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DirectorEvaluateTreeMorix)->Name("BM_DirectorEvaluateTree10000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectorEvaluateTreePeer)->Name("BM_DirectorEvaluateTree10000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectorPlayableChurn)->Name("BM_DirectorPlayableChurn1000")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
