// BM_GUILabels200: one repaint of the immediate-mode GUI for a behaviour drawing 200 labels of
// one style and content (the layout pass and the repaint pass, 400 GUI.Label calls, 200 of them
// drawing). The peer makes the 200 style draws of the repaint directly, with a native style and
// content of the same settings; the ratio is what the script's frame costs around the drawing
// (the dispatch, the managed calls, the content conversion). The module runs as the player
// starts it, for the row only.

#include <benchmark/benchmark.h>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/Dispatch/GUIManager.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kLabels = 200;

struct LabelScene
{
    bool startedModule = false;
    MonoBehaviour* behaviour = nullptr;
};

const LabelScene& GetLabelScene(benchmark::State& state)
{
    const LabelScene& scene = bench::RowValue(
        [] {
            LabelScene made;
            MonoClass* klass = bench::FindBenchmarkClass("LabelsGUIScript");
            if (klass == nullptr)
                return made;
            if (GetGUIManager() == nullptr)
            {
                InitializeIMGUIModule();
                made.startedModule = true;
            }
            made.behaviour = bench::MakeScriptBehaviour(klass);
            if (GetGUIManager() == nullptr || GetGUIManager()->GetBehaviourCount() != 1)
            {
                DestroyObjectImmediate(made.behaviour->GetGameObjectPtr());
                made.behaviour = nullptr;
            }
            return made;
        },
        [](LabelScene& made) {
            if (made.behaviour != nullptr)
                DestroyObjectImmediate(made.behaviour->GetGameObjectPtr());
            if (made.startedModule)
                CleanupIMGUIModule();
        });
    if (scene.behaviour == nullptr)
        state.SkipWithError("the scripting runtime, the benchmark scripts or the GUI module are missing");
    return scene;
}

void GUILabelsMorix(benchmark::State& state)
{
    if (GetLabelScene(state).behaviour == nullptr)
        return;
    for (auto _ : state)
        GUIManager::RepaintDisplay(0);
    state.counters["labels"] = kLabels;
}

void GUILabelsPeer(benchmark::State& state)
{
    // The state's own event (when it has one) is made a repaint for the row and put back.
    GUIState& gui = GetGUIState(0);
    InputEvent repaint(0);
    const bool hadEvent = gui.event != nullptr;
    if (!hadEvent)
        gui.SetEventPointer(&repaint);
    const InputEvent::Type previousType = gui.event->type;
    gui.event->type = InputEvent::kRepaint;
    GUIStyle style;
    GUIContent content;
    content.text = UTF16String("Label", kMemUTF16String);
    for (auto _ : state)
        for (int i = 0; i < kLabels; ++i)
            DrawGUIStyle(gui, &style, Rectf(static_cast<float>(10 * (i % 20)), static_cast<float>(12 * (i / 20)), 60.0f, 12.0f), content, false,
                         false, false, false);
    gui.event->type = previousType;
    if (!hadEvent)
        gui.SetEventPointer(nullptr);
    state.counters["labels"] = kLabels;
}
} // namespace

BENCHMARK(GUILabelsMorix)->Name("BM_GUILabels200/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(GUILabelsPeer)->Name("BM_GUILabels200/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
