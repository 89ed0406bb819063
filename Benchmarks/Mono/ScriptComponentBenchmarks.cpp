// Script components' hot paths beside the raw runtime calls: the Update list's pass over 1,000
// behaviours against a plain loop of mono_runtime_invoke over the same methods and instances
// (the counter "ns_per_behaviour" gives the cost of one), and FindMethodCached's hits against
// the runtime's own lookup by name. The method table's build of a class of 40 methods is timed
// alone (no peer does the same work).

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Behaviours/ScriptMethodCalls.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kBehaviourCount = 1000;

// 1,000 active game objects, each with a bound UpdateScript in the Update list, for one row: the
// Update list is the process's, and every later frame would run them.
struct UpdateScene
{
    std::vector<MonoBehaviour*> behaviours;
    std::vector<MonoObject*> instances;
    MonoMethod* update = nullptr;
};

const UpdateScene& GetUpdateScene(benchmark::State& state)
{
    const UpdateScene& scene = bench::RowValue(
        [] {
            UpdateScene made;
            MonoClass* klass = bench::FindBenchmarkClass("UpdateScript");
            if (klass == nullptr || GetUpdateList() == nullptr)
                return made;
            for (int i = 0; i < kBehaviourCount; ++i)
            {
                MonoBehaviour* behaviour = bench::MakeScriptBehaviour(klass);
                made.behaviours.push_back(behaviour);
                made.instances.push_back(behaviour->GetInstance());
            }
            made.update = made.behaviours.front()->GetMethod(kScriptMethodUpdate);
            // The start step is done once, outside the timing.
            GetUpdateList()->ExecuteUpdate(0);
            return made;
        },
        [](UpdateScene& made) {
            for (MonoBehaviour* behaviour : made.behaviours)
                DestroyObjectImmediate(behaviour->GetGameObjectPtr());
        });
    if (scene.update == nullptr)
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
    return scene;
}

void PerBehaviour(benchmark::State& state)
{
    state.counters["ns_per_behaviour"] =
        benchmark::Counter(kBehaviourCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void UpdateDispatchMorix(benchmark::State& state)
{
    const UpdateScene& scene = GetUpdateScene(state);
    if (scene.update == nullptr)
        return;
    BehaviourUpdateList* list = GetUpdateList();
    for (auto _ : state)
        list->ExecuteUpdate(0);
    PerBehaviour(state);
}

void UpdateDispatchPeer(benchmark::State& state)
{
    const UpdateScene& scene = GetUpdateScene(state);
    if (scene.update == nullptr)
        return;
    for (auto _ : state)
    {
        for (MonoObject* instance : scene.instances)
        {
            MonoObject* exception = nullptr;
            benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(scene.update, instance, nullptr, &exception));
        }
    }
    PerBehaviour(state);
}

const char* const kLookedUpNames[] = {"Method00", "Method07", "Method13", "Method25", "Update", "OnGUI", "Missing", "Method19"};

void FindMethodCachedMorix(benchmark::State& state)
{
    MonoClass* klass = bench::FindBenchmarkClass("ManyMethods");
    if (klass == nullptr)
    {
        state.SkipWithError("the benchmark scripts are missing");
        return;
    }
    for (const char* name : kLookedUpNames)
        FindMethodCached(klass, name);
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FindMethodCached(klass, kLookedUpNames[next]));
        next = (next + 1) % (sizeof(kLookedUpNames) / sizeof(kLookedUpNames[0]));
    }
}

void FindMethodCachedPeer(benchmark::State& state)
{
    MonoClass* klass = bench::FindBenchmarkClass("ManyMethods");
    if (klass == nullptr)
    {
        state.SkipWithError("the benchmark scripts are missing");
        return;
    }
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_class_get_method_from_name(klass, kLookedUpNames[next], -1));
        next = (next + 1) % (sizeof(kLookedUpNames) / sizeof(kLookedUpNames[0]));
    }
}

void BuildScriptMethodCache40(benchmark::State& state)
{
    MonoClass* klass = bench::FindBenchmarkClass("ManyMethods");
    if (klass == nullptr)
    {
        state.SkipWithError("the benchmark scripts are missing");
        return;
    }
    MonoScriptCache* cache = CreateScriptCache(klass, nullptr, 0);
    for (auto _ : state)
        BuildScriptMethodCache(*cache, klass, nullptr);
    ReleaseScriptCache(cache);
}
} // namespace

BENCHMARK(UpdateDispatchMorix)->Name("BM_UpdateDispatch1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateDispatchPeer)->Name("BM_UpdateDispatch1000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(FindMethodCachedMorix)->Name("BM_FindMethodCachedHit/Morix");
BENCHMARK(FindMethodCachedPeer)->Name("BM_FindMethodCachedHit/Peer");
BENCHMARK(BuildScriptMethodCache40)->Name("BM_BuildScriptMethodCache40")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
