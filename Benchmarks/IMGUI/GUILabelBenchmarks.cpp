// BM_GUILabels200: one repaint of the immediate-mode GUI for a behaviour drawing 200 labels of
// one style and content (the layout pass and the repaint pass, 400 GUI.Label calls, 200 of them
// drawing). The peer makes the 200 style draws of the repaint directly, with a native style and
// content of the same settings; the ratio is what the script's frame costs around the drawing
// (the dispatch, the managed calls, the content conversion). The module runs as the player
// starts it, for the row only. Both rows lay their text out in DejaVu Sans, a dynamic font made
// the GUI's default font for the row (the text module's service started for it when the program
// has none), so that each label's text is found in the layout cache and drawn; without a font
// every label would only log that no default font loads.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/Dispatch/GUIManager.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/IMGUI/Skin/GUISkinDefaults.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Benchmarks/Support/BenchmarkDejaVuFont.h"
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kLabels = 200;

// The labels' font for the row: DejaVu Sans of size 16 as the GUI's script default font, the
// previous default put back, the layouts made with it dropped and the font deleted at the end.
class LabelFont
{
public:
    LabelFont() : m_Font(16)
    {
        if (m_Font.Get() == nullptr)
            return;
        m_Previous = GetGUIDefaultFont();
        SetGUIDefaultFont(m_Font.Get());
    }
    ~LabelFont()
    {
        if (m_Font.Get() != nullptr)
            SetGUIDefaultFont(m_Previous);
    }
    LabelFont(const LabelFont&) = delete;
    LabelFont& operator=(const LabelFont&) = delete;

    bool Ready() const { return m_Font.Get() != nullptr && GetTextRenderingInterface() != nullptr; }

private:
    bench::DejaVuDynamicFont m_Font;
    Font* m_Previous = nullptr;
};

bool UseLabelFont(benchmark::State& state)
{
    if (bench::RowFixture<LabelFont>().Ready())
        return true;
    state.SkipWithError("DejaVu Sans or the text module is missing");
    return false;
}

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
    if (GetLabelScene(state).behaviour == nullptr || !UseLabelFont(state))
        return;
    for (auto _ : state)
        GUIManager::RepaintDisplay(0);
    state.counters["labels"] = kLabels;
}

void GUILabelsPeer(benchmark::State& state)
{
    if (!UseLabelFont(state))
        return;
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
