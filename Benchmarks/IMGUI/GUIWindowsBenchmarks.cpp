// BM_GUIWindows32: one mouse-move event of the immediate-mode GUI for a behaviour declaring 32
// windows with an empty window function (the layout pass declares them and runs the 32 window
// layouts, the event's pass declares them again; the mouse is over none). The peer makes 32 bare
// mono_runtime_invoke calls of the same window function on the same instance; the ratio is what
// the windows cost around the calls (the declarations with their handles and snapshots, the
// routing, the sort, the window runs' clip, state and control-ID lists, the managed hop). The
// module runs as the player starts it, for the row only.

#include <benchmark/benchmark.h>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/UserInput/InputEventQueue.h"
#include "Modules/IMGUI/Controls/GUIWindows.h"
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

constexpr int kWindows = 32;

struct WindowScene
{
    bool startedModule = false;
    MonoBehaviour* behaviour = nullptr;
    MonoObject* instance = nullptr;
    MonoMethod* windowFunction = nullptr;
};

const WindowScene& GetWindowScene(benchmark::State& state)
{
    const WindowScene& scene = bench::RowValue(
        [] {
            WindowScene made;
            MonoClass* klass = bench::FindBenchmarkClass("WindowsGUIScript");
            if (klass == nullptr)
                return made;
            if (GetGUIManager() == nullptr)
            {
                InitializeIMGUIModule();
                made.startedModule = true;
            }
            MonoBehaviour* behaviour = bench::MakeScriptBehaviour(klass);
            made.behaviour = behaviour;
            made.instance = behaviour->GetInstance();
            made.windowFunction = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "EmptyWindow", 1);
            if (GetGUIManager() == nullptr || GetGUIManager()->GetBehaviourCount() != 1 || made.instance == nullptr)
                made.windowFunction = nullptr;
            return made;
        },
        [](WindowScene& made) {
            if (made.behaviour != nullptr)
                DestroyObjectImmediate(made.behaviour->GetGameObjectPtr());
            if (GUIManager* manager = GetGUIManager())
            {
                GUIKeyboardState& keyboard = manager->GetKeyboardState(0);
                DestroyGUIWindowState(keyboard.windowState);
                keyboard.windowState = nullptr;
            }
            GetInputEventQueue().Clear();
            if (made.startedModule)
                CleanupIMGUIModule();
        });
    if (scene.windowFunction == nullptr)
        state.SkipWithError("the scripting runtime, the benchmark scripts or the GUI module are missing");
    return scene;
}

void GUIWindowsMorix(benchmark::State& state)
{
    const WindowScene& scene = GetWindowScene(state);
    if (scene.windowFunction == nullptr)
        return;
    InputEvent move(0);
    move.type = InputEvent::kMouseMove;
    move.mousePosition = Vector2f(-500.0f, -500.0f);
    for (auto _ : state)
    {
        InputEvent event = move;
        GetGUIManager()->DoGUIEvent(event, true);
    }
    const GUIWindowState* windows = GetGUIManager()->GetKeyboardState(0).windowState;
    if (windows == nullptr || windows->windows.size() != static_cast<size_t>(kWindows))
        state.SkipWithError("the script's windows were not declared");
}

void GUIWindowsPeer(benchmark::State& state)
{
    const WindowScene& scene = GetWindowScene(state);
    if (scene.windowFunction == nullptr)
        return;
    for (auto _ : state)
        for (int id = 1; id <= kWindows; ++id)
        {
            int32_t argument = id;
            void* arguments[] = {&argument};
            MonoObject* exception = nullptr;
            benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(scene.windowFunction, scene.instance, arguments, &exception));
        }
}
} // namespace

BENCHMARK(GUIWindowsMorix)->Name("BM_GUIWindows32/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(GUIWindowsPeer)->Name("BM_GUIWindows32/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
