// The director's PrepareFrame pass over a tree of 10,000 native playables (each inner node
// with four inputs), evaluated through PlayableGraph::EvaluateOutputs with a new frame id per
// round; the peer is a bare recursive walk over a plain tree of the same shape doing the same
// time advance and weight product. The ratio is what the walk's bookkeeping costs (play
// states, delays, speeds, the once-per-frame test, the context per node).
//
// BM_DirectorPlayableChurn: 1,000 playables made, connected and destroyed through the graph in
// one frame after warm-up; "blocks" counts the memory blocks left live by a round (0 expected:
// nodes and port records come back to their pools).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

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

void DirectorEvaluateTreeMorix(benchmark::State& state)
{
    DirectorManager* manager = GetDirectorManager();
    if (manager == nullptr)
    {
        state.SkipWithError("no director manager");
        return;
    }
    PlayableGraph* graph = manager->CreateGraph();
    std::vector<Playable*> nodes;
    nodes.reserve(kTreeSize);
    for (int i = 0; i < kTreeSize; ++i)
    {
        Playable* playable = MORIX_NEW(NativePlayable, kMemDirector);
        graph->AddPlayable(*playable);
        if (i > 0)
            Playable::Connect(playable, 0, nodes[size_t((i - 1) / kFanOut)], -1);
        nodes.push_back(playable);
    }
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

struct PeerNode
{
    double time = 0.0;
    double speed = 1.0;
    float weight = 1.0f;
    std::vector<PeerNode*> inputs;
};

double WalkPeer(PeerNode& node, double delta, float weight)
{
    node.time += node.speed * delta;
    double sum = node.time * weight;
    for (PeerNode* input : node.inputs)
        sum += WalkPeer(*input, delta * input->speed, weight * input->weight);
    return sum;
}

void DirectorEvaluateTreePeer(benchmark::State& state)
{
    std::vector<PeerNode> nodes(kTreeSize);
    for (int i = 1; i < kTreeSize; ++i)
        nodes[size_t((i - 1) / kFanOut)].inputs.push_back(&nodes[size_t(i)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(WalkPeer(nodes[0], 1.0 / 60.0, 1.0f));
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
} // namespace

BENCHMARK(DirectorEvaluateTreeMorix)->Name("BM_DirectorEvaluateTree10000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectorEvaluateTreePeer)->Name("BM_DirectorEvaluateTree10000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectorPlayableChurn)->Name("BM_DirectorPlayableChurn1000")->Unit(benchmark::kMicrosecond);
