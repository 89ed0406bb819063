// The script side of playables, each beside its peer in one run:
// - ProcessFrame of 1,000 script playables (one tree under a script output, the director's
//   pass with the callback cache) beside 1,000 prepared calls of the same method on the same
//   behaviours, made directly;
// - GetTime of a playable from C# beside an empty internal call, a million calls per iteration.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/FrameData.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableTraversal.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kPlayables = 1000;
constexpr int32_t kScriptCalls = 1000000;

// A null graph means that the tree could not be built; the benchmarks must check it before they
// touch the other fields.
struct ScriptTree
{
    PlayableGraph* graph = nullptr;
    // Holds the one script output, in the list form that ProcessOutputs takes.
    dynamic_array<PlayableOutput*> outputs{kMemTempAlloc};
    // Playable 0 is the root and 1 to 999 are its inputs. The direct-call row reads its behaviours
    // from here.
    std::vector<Playable*> playables;
};

// A root with 999 inputs, every one a playable whose behaviour overrides ProcessFrame; the
// graph evaluated once so that each playable has its prepared frame. Made for one row and
// destroyed, with its graph, when the row ends.
const ScriptTree& GetScriptTree(benchmark::State& state)
{
    const ScriptTree& tree = *bench::RowValue(
        [] {
            // The maker returns an object even on failure, with graph left null, so that the
            // caller and the disposer have one case to test.
            ScriptTree* made = new ScriptTree;
            MonoClass* behaviourClass = bench::StartBenchmarkRuntime() ? bench::FindBenchmarkClass("ProcessBehaviour") : nullptr;
            DirectorManager* manager = GetDirectorManager();
            if (behaviourClass == nullptr || manager == nullptr)
                return made;
            made->graph = manager->CreateGraph();
            ScriptPlayableOutput* output = MORIX_NEW(ScriptPlayableOutput, kMemDirector, 0u, made->graph);
            made->graph->AddOutput(*output);
            for (int i = 0; i < kPlayables; ++i)
            {
                Playable* playable = MORIX_NEW(Playable, kMemDirector, PlayableType::Script);
                made->graph->AddPlayable(*playable);
                playable->SetScriptInstance(NewManagedObject(behaviourClass));
                // The root is the first one made and has nothing to connect to. It is already in
                // the list when playable 1 arrives, because each playable is appended after this
                // step.
                if (i > 0)
                    Playable::Connect(playable, 0, made->playables[0], -1);
                made->playables.push_back(playable);
            }
            // The source has to be set before the evaluation below, which starts from the output
            // and reaches the playables through it.
            output->SetSourcePlayable(made->playables[0]);
            made->graph->EvaluateOutputs(PlayableEvaluationType::Evaluate, 0, 0, false, 0.016);
            made->outputs.push_back(output);
            return made;
        },
        [](ScriptTree* made) {
            if (made->graph != nullptr)
            {
                // QueueDestroy only queues the request, and ProcessPendingCommands carries it out,
                // so the graph is gone before the struct that points to it is deleted.
                DirectorManager::QueueDestroy(made->graph->GetHandle());
                GetDirectorManager()->ProcessPendingCommands();
            }
            delete made;
        });
    // SkipWithError marks the row but does not leave the benchmark function, so each caller tests
    // graph again and returns.
    if (tree.graph == nullptr)
        state.SkipWithError("the scripting runtime did not start");
    return tree;
}

// Only the callback pass is timed. The tree was evaluated once when it was made, and each
// iteration reuses those prepared frames.
void ProcessFrameMorix(benchmark::State& state)
{
    const ScriptTree& tree = GetScriptTree(state);
    if (tree.graph == nullptr)
        return;
    for (auto _ : state)
        ScriptPlayableOutput::ProcessOutputs(tree.outputs);
}

// Prepares one call per behaviour off the clock, so that the loop holds nothing but 1,000
// invocations, the same number of ProcessFrame calls as the tree makes.
void ProcessFrameCallsPeer(benchmark::State& state)
{
    const ScriptTree& tree = GetScriptTree(state);
    if (tree.graph == nullptr)
        return;
    MonoObject* first = static_cast<MonoObject*>(tree.playables[0]->GetScriptInstance());
    // All behaviours are instances of one class, so the method found on the first fits every call.
    // The 3 is its parameter count and matches the three arguments added below.
    MonoMethod* method = g_ScriptingRuntime.mono_class_get_method_from_name(GetClassOfManagedObject(first), "ProcessFrame", 3);
    // The arguments are given by address, so these vectors get their full size at once and are not
    // resized while the calls exist.
    std::vector<PlayableHandle> handles(kPlayables);
    std::vector<ManagedFrameData> infos(kPlayables);
    std::vector<ManagedMethodCall> calls(kPlayables);
    for (int i = 0; i < kPlayables; ++i)
    {
        handles[i] = tree.playables[i]->GetHandle();
        infos[i] = ManagedFrameData{};
        calls[i].InitInstance(static_cast<MonoObject*>(tree.playables[i]->GetScriptInstance()), method);
        // Arguments go in the order of the method's parameters: the handle, the frame data, then a
        // null object.
        calls[i].Arguments().AddStruct(&handles[i]);
        calls[i].Arguments().AddStruct(&infos[i]);
        calls[i].Arguments().AddObject(nullptr);
    }
    for (auto _ : state)
        for (ManagedMethodCall& call : calls)
            call.InvokeNoResult();
}

// Runs a static managed method that takes an int count and does its own loop. Both GetTime rows go
// through here, so the cost of entering managed code is the same for each.
void RunLoop(benchmark::State& state, const char* className, const char* name)
{
    MonoClass* klass = bench::StartBenchmarkRuntime() ? bench::FindBenchmarkClass(className) : nullptr;
    MonoMethod* method = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, name, 1) : nullptr;
    // A runtime that did not start, a missing class and a missing method all arrive here as null,
    // since each lookup is skipped when the one before it failed.
    if (method == nullptr)
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    // Mono takes a value-type argument as a pointer to it, so count must outlive the timing loop.
    // One invoke covers a million calls, so its own cost is spread thin.
    int32_t count = kScriptCalls;
    void* arguments[] = {&count};
    for (auto _ : state)
    {
        // Given this slot, Mono stores a managed exception in it instead of letting it propagate.
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception));
    }
}

// The loop's graph, made by its first call, goes when the row ends.
void GetTimeMorix(benchmark::State& state)
{
    // The library may call this function several times for one row while it settles the iteration
    // count. The flag keeps the release to one registration per row, and the callback clears it so
    // that a later row registers again.
    static bool releaseRegistered = false;
    if (!releaseRegistered)
    {
        releaseRegistered = true;
        bench::AtRowEnd([] {
            releaseRegistered = false;
            MonoClass* klass = bench::FindBenchmarkClass("PlayableCalls");
            MonoMethod* release = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, "Release", 0) : nullptr;
            if (release == nullptr)
                return;
            MonoObject* exception = nullptr;
            g_ScriptingRuntime.mono_runtime_invoke(release, nullptr, nullptr, &exception);
            // Commands still queued after Release are carried out here, so they do not run during
            // the next row.
            if (DirectorManager* manager = GetDirectorManager())
                manager->ProcessPendingCommands();
        });
    }
    RunLoop(state, "PlayableCalls", "GetTimes");
}
// The same count and the same invoke as the row above, so the difference between the two is the
// cost of GetTime over an empty internal call.
void GetTimePeer(benchmark::State& state) { RunLoop(state, "Calls", "EmptyInternalCalls"); }
} // namespace

// With 1,000 calls per iteration, a reading in microseconds is also nanoseconds per call: 50 us
// means 50 ns each.
BENCHMARK(ProcessFrameMorix)->Name("BM_PlayableProcessFrame1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ProcessFrameCallsPeer)->Name("BM_PlayableProcessFrame1000/Peer")->Unit(benchmark::kMicrosecond);
// A million calls per iteration make one millisecond equal to one nanosecond per call.
BENCHMARK(GetTimeMorix)->Name("BM_ScriptPlayableGetTime/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(GetTimePeer)->Name("BM_ScriptPlayableGetTime/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
