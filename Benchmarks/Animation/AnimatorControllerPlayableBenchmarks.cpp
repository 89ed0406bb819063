// The controller playable's script calls and its sub-graph against their plainest peers.
//
// - SetFloatID: the registered call of "AnimatorControllerPlayable.SetFloatID" on a playable
//   of four parameters (the float last, so the search passes the other three), handle check and
//   parameter search included, against a store into the memory's m_FloatValues at the index
//   resolved in advance.
// - SubGraph: BuildPlayableTree of a four-layer controller (four machines, states of one clip)
//   with the destruction of the previous tree, against creating and destroying as many
//   animation mixer playables in a loop.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Modules/Animation/Bindings/AnimationModuleCallFunctions.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Tests/Fixtures/ControllerPlayableObjects.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr uint32_t kFloatID = 0x13;
constexpr uint32_t kLayers = 4;

// layers controllers of as many machines, each of two single-clip states.
AnimatorController* MakeController(uint32_t layers)
{
    // The constant is written out and read into the controller's own blocks.
    LinearBlobAllocator allocator(kMemTempAlloc);
    std::vector<StateMachineConstant*> machines;
    std::vector<LayerConstant*> layerConstants;
    for (uint32_t l = 0; l < layers; ++l)
    {
        BlendTreeConstant* aTrees[1] = {CreateSingleClipBlendTree(0, allocator)};
        BlendTreeConstant* bTrees[1] = {CreateSingleClipBlendTree(0, allocator)};
        StateConstant settings;
        StateConstant* states[2] = {CreateStateConstant(0, nullptr, 1, aTrees, settings, allocator),
                                    CreateStateConstant(0, nullptr, 1, bTrees, settings, allocator)};
        machines.push_back(CreateStateMachineConstant(2, states, 0, nullptr, 0, nullptr, 0, 1, allocator));
        layerConstants.push_back(CreateLayerConstant(l, 0, allocator));
        layerConstants.back()->m_DefaultWeight = 1.0f;
    }
    const uint32_t types[4] = {kIntType, kBoolType, kTriggerType, kFloatType};
    ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, 4, allocator);
    for (uint32_t i = 0; i < 4; ++i)
        values->m_ValueArray[i].m_ID = 0x10 + i;
    ValueArray* defaults = ValueArrayAlloc(*values, allocator);
    ControllerConstant* constant =
        CreateControllerConstant(layers, layerConstants.data(), layers, machines.data(), values, defaults, allocator);
    test::StoredTables tables;
    return test::ReadControllerObject("Bench", constant, tables);
}

struct Setup
{
    PlayableGraph* graph = nullptr;
    AnimatorController* controller = nullptr;
    AnimatorControllerPlayable* playable = nullptr;
    PlayableHandle handle;
};

Setup& GetSetup()
{
    Setup& setup = bench::RowValue([] {
        Setup made;
        made.graph = GetDirectorManager()->CreateGraph();
        made.controller = MakeController(kLayers);
        made.playable = AddAnimationPlayable<AnimatorControllerPlayable>(*made.graph);
        made.playable->SetAnimatorController(made.controller);
        made.handle = made.playable->GetHandle();
        return made;
    }, [](Setup& made) {
        DirectorManager::QueueDestroy(made.graph->GetHandle());
        GetDirectorManager()->ProcessPendingCommands();
        DestroyObjectImmediate(made.controller);
    });
    return setup;
}

void BM_ControllerSetFloatIDMorix(benchmark::State& state)
{
    Setup& setup = GetSetup();
    PlayableHandle handle = setup.handle;
    float value = 0.0f;
    for (auto _ : state)
    {
        AnimatorControllerPlayable_SetFloatID(&handle, int32_t(kFloatID), value);
        value += 1.0f;
    }
    benchmark::DoNotOptimize(setup.playable->GetControllerMemory()->m_Values->m_FloatValues[0]);
}

void BM_ControllerSetFloatIDPeer(benchmark::State& state)
{
    Setup& setup = GetSetup();
    float* floats = setup.playable->GetControllerMemory()->m_Values->m_FloatValues.data();
    const uint32_t index = setup.controller->GetControllerConstant(true)->m_Values->m_ValueArray[3].m_Index;
    float value = 0.0f;
    for (auto _ : state)
    {
        floats[index] = value;
        benchmark::ClobberMemory();
        value += 1.0f;
    }
}

void BM_ControllerSubGraphMorix(benchmark::State& state)
{
    Setup& setup = GetSetup();
    const uint32_t before = setup.graph->GetPlayableCount();
    for (auto _ : state)
    {
        setup.playable->BuildPlayableTree();
        setup.graph->DestroyPendingPlayables();
    }
    state.counters["playables"] = double(setup.graph->GetPlayableCount() - 1);
    benchmark::DoNotOptimize(before);
}

void BM_ControllerSubGraphPeer(benchmark::State& state)
{
    Setup& setup = GetSetup();
    // The tree's own size: the graph holds the controller playable and its tree.
    const uint32_t count = setup.graph->GetPlayableCount() - 1;
    std::vector<PlayableHandle> made(count);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < count; ++i)
            made[i] = AddAnimationPlayable<AnimationMixerPlayable>(*setup.graph)->GetHandle();
        for (const PlayableHandle& handle : made)
            setup.graph->DestroyPlayable(handle);
        setup.graph->DestroyPendingPlayables();
    }
    state.counters["playables"] = double(count);
}
} // namespace

BENCHMARK(BM_ControllerSetFloatIDMorix)->Name("BM_ControllerSetFloatID/Morix");
BENCHMARK(BM_ControllerSetFloatIDPeer)->Name("BM_ControllerSetFloatID/Peer");
BENCHMARK(BM_ControllerSubGraphMorix)->Name("BM_ControllerSubGraph4Layers/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ControllerSubGraphPeer)->Name("BM_ControllerSubGraph4Layers/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
