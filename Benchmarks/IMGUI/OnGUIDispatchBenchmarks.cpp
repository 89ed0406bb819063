// BM_OnGUIDispatch20x10: one frame of the immediate-mode GUI for 20 behaviours with an empty
// OnGUI: ten queued key-down events dispatched (a layout pass and the event's pass each) and one
// repaint (layout and repaint), 440 OnGUI calls. The peer makes the same 440 bare
// mono_runtime_invoke calls of the same methods on the same instances; the ratio is what the
// dispatch costs around the calls (the state and clip begin and end, the entry list, the sort,
// the queue walk). The module runs as the player starts it, for the row only.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Scripts/ScriptMessageMethods.h"
#include "Runtime/UserInput/InputEventQueue.h"
#include "Modules/IMGUI/Dispatch/GUIManager.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kBehaviourCount = 20;
constexpr int kEventsPerFrame = 10;
// Each event and the repaint run a layout pass and their own.
constexpr int kCallsPerFrame = (kEventsPerFrame + 1) * 2 * kBehaviourCount;

struct GUIScene
{
    bool startedModule = false;
    std::vector<MonoBehaviour*> behaviours;
    std::vector<MonoObject*> instances;
    MonoMethod* onGUI = nullptr;
};

const GUIScene& GetGUIScene(benchmark::State& state)
{
    const GUIScene& scene = bench::RowValue(
        [] {
            GUIScene made;
            MonoClass* klass = bench::FindBenchmarkClass("EmptyGUIScript");
            if (klass == nullptr)
                return made;
            if (GetGUIManager() == nullptr)
            {
                InitializeIMGUIModule();
                made.startedModule = true;
            }
            for (int i = 0; i < kBehaviourCount; ++i)
            {
                MonoBehaviour* behaviour = bench::MakeScriptBehaviour(klass);
                made.behaviours.push_back(behaviour);
                made.instances.push_back(behaviour->GetInstance());
            }
            made.onGUI = made.behaviours.front()->GetMethod(kScriptMethodOnGUI);
            if (GetGUIManager() == nullptr || GetGUIManager()->GetBehaviourCount() != kBehaviourCount)
                made.onGUI = nullptr;
            return made;
        },
        [](GUIScene& made) {
            for (MonoBehaviour* behaviour : made.behaviours)
                DestroyObjectImmediate(behaviour->GetGameObjectPtr());
            GetInputEventQueue().Clear();
            if (made.startedModule)
                CleanupIMGUIModule();
        });
    if (scene.onGUI == nullptr)
        state.SkipWithError("the scripting runtime, the benchmark scripts or the GUI module are missing");
    return scene;
}

void OnGUIDispatchMorix(benchmark::State& state)
{
    const GUIScene& scene = GetGUIScene(state);
    if (scene.onGUI == nullptr)
        return;
    InputEventQueue& queue = GetInputEventQueue();
    InputEvent key(0);
    key.type = InputEvent::kKeyDown;
    key.character = 'k';
    for (auto _ : state)
    {
        for (int i = 0; i < kEventsPerFrame; ++i)
            queue.Push(key);
        GUIManager::ProcessInputEvents();
        GUIManager::RepaintDisplay(0);
        queue.Clear();
    }
    state.counters["calls"] = kCallsPerFrame;
}

void OnGUIDispatchPeer(benchmark::State& state)
{
    const GUIScene& scene = GetGUIScene(state);
    if (scene.onGUI == nullptr)
        return;
    for (auto _ : state)
        for (int pass = 0; pass < (kEventsPerFrame + 1) * 2; ++pass)
            for (MonoObject* instance : scene.instances)
            {
                MonoObject* exception = nullptr;
                benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(scene.onGUI, instance, nullptr, &exception));
            }
    state.counters["calls"] = kCallsPerFrame;
}
} // namespace

BENCHMARK(OnGUIDispatchMorix)->Name("BM_OnGUIDispatch20x10/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(OnGUIDispatchPeer)->Name("BM_OnGUIDispatch20x10/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
