// - BM_GUIStyleDraw1000: a background-only style drawn 1,000 times in one repaint of display 0
//   on the OpenGL device (llvmpipe, the GUI's texture clip shader, a 16 x 16 background of
//   4-texel borders over 120 x 40 grown by an overflow of 2), then a finish. The peer makes the
//   1,000 DrawGUITexture calls the style makes (the grown rect, the borders, the packed colour,
//   the clip material, every pass), then the same finish; the ratio is what the state choice,
//   the colours, the clip texture rect and the empty content cost around the texture drawing.
// - BM_GUIStyleCalcSize1000: 1,000 labels of distinct texts measured by a style (text only),
//   every layout already in the text module's cache (DejaVu Sans as a dynamic font). The peer
//   asks the text module's generator lookup for the same 1,000 keys; the ratio is what the
//   measurement costs around the cached lookup (the font, the padded rect, the colour, the
//   sizes). Without DejaVu Sans the rows say so and skip.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"
#include "Modules/IMGUI/Drawing/GUIMaterials.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/Styles/GUIStyleDrawing.h"
#include "Modules/IMGUI/Styles/GUIStyleText.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Tools/BuiltinShaders/GUIShaders.h"
#include "Benchmarks/Support/BenchmarkBlitShader.h"
#include "Benchmarks/Support/BenchmarkDejaVuFont.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kDraws = 1000;
constexpr int kLabels = 1000;
constexpr int kTargetSize = 160;

// The GL device with the GUI's texture clip shader listed by name in a mapper of the row's own,
// the shader context, the background texture and the style; all undone at the end.
class StyleDrawScene
{
public:
    StyleDrawScene()
        : m_GL(kTargetSize)
    {
        if (m_GL.Device() == nullptr)
            return;
        m_Installed = new benchmarks::InstalledDevice(*m_GL.Device());
        m_OwnsContext = GetGlobalShaderPassContext() == nullptr;
        if (m_OwnsContext)
            CreateGlobalShaderPassContext();
        CreatePredefinedVertexLayouts();
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = bench::Produce<ScriptMapper>();
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        ForgetGUIMaterials();
        m_Shader = benchmarks::WakeStoredShader(MakeGUIShaderAsset(kGUIShaderTextureClip));
        m_Mapper->AddShader(m_Shader);
        m_Background = bench::Produce<Texture2D>();
        m_Background->InitTexture(16, 16, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0);
        std::vector<ColorRGBA32> texels(256, ColorRGBA32(200, 120, 40, 255));
        m_Background->SetPixels32(0, texels.data(), int32_t(texels.size()));
        m_Background->Apply(false, false);
        style.m_States[kGUIStyleNormal].m_Background = m_Background->GetInstanceID();
        style.m_Offsets[kGUIStyleBorder] = RectOffset{4, 4, 4, 4};
        style.m_Offsets[kGUIStyleOverflow] = RectOffset{2, 2, 2, 2};
        SetGUIMatrix(Matrix4x4f::Identity(), Matrix4x4f::Identity());
        ready = GetGUITextureClipMaterial() != nullptr;
    }
    ~StyleDrawScene()
    {
        if (m_Installed == nullptr)
            return;
        Object::Delete(GetGUITextureClipMaterial());
        Object::Delete(EnsureGUIClipTexture());
        ForgetGUIMaterials();
        Object::Delete(m_Background);
        Object::Delete(m_Shader);
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        Object::Delete(m_Mapper);
        ResetPredefinedVertexLayouts();
        if (m_OwnsContext)
            DestroyGlobalShaderPassContext();
        delete m_Installed;
    }
    StyleDrawScene(const StyleDrawScene&) = delete;
    StyleDrawScene& operator=(const StyleDrawScene&) = delete;

    // The repaint's frame around the draws: the clip state programs the device, the device
    // finishes its work.
    template<class Draws>
    void Repaint(GUIState& gui, Draws draws)
    {
        InputEvent event(0);
        event.type = InputEvent::kRepaint;
        gui.clipState.BeginOnGUI(event);
        draws();
        gui.clipState.EndOnGUI(event);
        m_GL.Device()->GetGLApi().gl.glFinish();
    }

    Texture2D* Background() const { return m_Background; }
    static Rectf RectOf(int i) { return Rectf(static_cast<float>(i % 20), static_cast<float>(i % 50), 120.0f, 40.0f); }

    GUIStyle style;
    bool ready = false;

private:
    benchmarks::OffscreenGLDevice m_GL;
    benchmarks::InstalledDevice* m_Installed = nullptr;
    bool m_OwnsContext = false;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Shader = nullptr;
    Texture2D* m_Background = nullptr;
};

StyleDrawScene* GetStyleDrawScene(benchmark::State& state)
{
    StyleDrawScene& scene = bench::RowFixture<StyleDrawScene>();
    if (!scene.ready)
    {
        state.SkipWithError("no OpenGL 4.5 device or no GUI clip material");
        return nullptr;
    }
    return &scene;
}

void GUIStyleDrawMorix(benchmark::State& state)
{
    StyleDrawScene* scene = GetStyleDrawScene(state);
    if (scene == nullptr)
        return;
    GUIState& gui = GetGUIState(0);
    const GUIContent content;
    for (auto _ : state)
        scene->Repaint(gui, [&] {
            for (int i = 0; i < kDraws; ++i)
                DrawGUIStyle(gui, &scene->style, StyleDrawScene::RectOf(i), content, false, false, false, false);
        });
    state.counters["draws"] = kDraws;
}

void GUIStyleDrawPeer(benchmark::State& state)
{
    StyleDrawScene* scene = GetStyleDrawScene(state);
    if (scene == nullptr)
        return;
    GUIState& gui = GetGUIState(0);
    const uint32_t white = PackGUIColor(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    Material* material = GetGUITextureClipMaterial();
    for (auto _ : state)
        scene->Repaint(gui, [&] {
            for (int i = 0; i < kDraws; ++i)
            {
                const Rectf r = StyleDrawScene::RectOf(i);
                DrawGUITexture(Rectf(r.x - 2.0f, r.y - 2.0f, r.width + 4.0f, r.height + 4.0f), scene->Background(), Rectf(0.0f, 0.0f, 1.0f, 1.0f),
                               4, 4, 4, 4, 1.0f, white, material, -1);
            }
        });
    state.counters["draws"] = kDraws;
}

// DejaVu Sans as a dynamic font of size 16, the text module's service (started for the row when
// the program has none), 1,000 label texts and a text-only style, every layout cached once.
class LabelMeasureScene
{
public:
    LabelMeasureScene() : m_Font(16), font(m_Font.Get())
    {
        if (font == nullptr)
            return;
        style.m_Font = font->GetInstanceID();
        style.m_ImagePosition = kGUITextOnly;
        style.m_Offsets[kGUIStylePadding] = RectOffset{4, 4, 2, 2};
        labels.resize(kLabels);
        for (int i = 0; i < kLabels; ++i)
            labels[size_t(i)].text.AssignUTF8(("Label " + std::to_string(i)).c_str());
        SetGUIMatrix(Matrix4x4f::Identity(), Matrix4x4f::Identity());
        for (const GUIContent& label : labels)
            CalcGUIStyleSize(style, label);
        ready = TextMeshGenerator::GetCacheSize() >= size_t(kLabels);
    }
    LabelMeasureScene(const LabelMeasureScene&) = delete;
    LabelMeasureScene& operator=(const LabelMeasureScene&) = delete;

private:
    bench::DejaVuDynamicFont m_Font;

public:
    GUIStyle style;
    Font* font = nullptr;
    std::vector<GUIContent> labels;
    bool ready = false;
};

LabelMeasureScene* GetLabelMeasureScene(benchmark::State& state)
{
    LabelMeasureScene& scene = bench::RowFixture<LabelMeasureScene>();
    if (!scene.ready)
    {
        state.SkipWithError("DejaVu Sans or the text module is missing");
        return nullptr;
    }
    return &scene;
}

void GUIStyleCalcSizeMorix(benchmark::State& state)
{
    LabelMeasureScene* scene = GetLabelMeasureScene(state);
    if (scene == nullptr)
        return;
    for (auto _ : state)
        for (const GUIContent& label : scene->labels)
            benchmark::DoNotOptimize(CalcGUIStyleSize(scene->style, label));
    state.counters["labels"] = kLabels;
}

void GUIStyleCalcSizePeer(benchmark::State& state)
{
    LabelMeasureScene* scene = GetLabelMeasureScene(state);
    if (scene == nullptr)
        return;
    const TextRenderingModuleInterface& text = *GetTextRenderingInterface();
    const GUIState& gui = GetCurrentGUIState();
    const float scale = gui.clipState.GetScale() * gui.pixelsPerPoint;
    // The key the measurement uses: the normal state's black under white GUI colours.
    const ColorRGBA32 black(0, 0, 0, 255);
    for (auto _ : state)
        for (const GUIContent& label : scene->labels)
        {
            const TextMeshGeneratorResult* generator =
                text.GetTextMeshGenerator(label.text, *scene->font, 0, 3, true, true, 0.0f, 16.0f, 1.0f, scale, black, 0, 0);
            benchmark::DoNotOptimize(Vector2f(generator->boundsWidth, generator->boundsHeight));
        }
    state.counters["labels"] = kLabels;
}
} // namespace

BENCHMARK(GUIStyleDrawMorix)->Name("BM_GUIStyleDraw1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(GUIStyleDrawPeer)->Name("BM_GUIStyleDraw1000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(GUIStyleCalcSizeMorix)->Name("BM_GUIStyleCalcSize1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(GUIStyleCalcSizePeer)->Name("BM_GUIStyleCalcSize1000/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
