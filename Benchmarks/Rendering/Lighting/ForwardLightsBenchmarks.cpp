// Forward lights: building the light blocks of 10,000 renderers, each reached by the same 8
// visible lights (the main directional light and seven point lights, two per pixel, the rest
// per vertex and in the harmonics), against copying the same sorted light lists into the same
// kind of growing byte buffer, the floor of any per-renderer block. The engine run reports the
// allocations made by a frame after the first (live blocks before and after, and whether the
// buffer kept its storage): both must be 0.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Rendering/Lighting/ForwardLights.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kRendererCount = 10000;
constexpr int32_t kLightCount = 8;

struct LightField
{
    std::vector<std::unique_ptr<LightRenderData>> data;
    VisibleLightList lights{kMemDefault};
    std::vector<RenderNode> renderers;
    // kLightCount sorted entries per renderer.
    std::vector<SortedLight> sorted;

    LightField()
    {
        for (int32_t i = 0; i < kLightCount; ++i)
        {
            data.push_back(std::make_unique<LightRenderData>(kMemDefault));
            LightRenderData& light = *data.back();
            light.type = i == 0 ? LightType::Directional : LightType::Point;
            light.localToWorld.SetTranslate(Vector3f(float(i) * 3.0f - 10.0f, 2.0f, float(i % 3)));
            light.range = 8.0f;
            light.finalColor = ColorRGBA(1.0f, 0.9f, 0.8f, 1.0f);
            light.BuildVertexLightRecord();
            VisibleLight& entry = lights.entries.emplace_back();
            entry.lightData = &light;
            entry.lightType = static_cast<int32_t>(light.type);
        }
        lights.hasMainLight = true;
        renderers.resize(kRendererCount);
        sorted.resize(size_t(kRendererCount) * kLightCount);
        for (int32_t r = 0; r < kRendererCount; ++r)
        {
            RenderNode& node = renderers[size_t(r)];
            node.renderData.worldAABB =
                AABB(Vector3f(float(r % 100) * 0.2f - 10.0f, 0.0f, float(r / 100) * 0.2f), Vector3f(0.5f, 0.5f, 0.5f));
            // Importances fall off differently per renderer, so fades vary.
            for (int32_t i = 0; i < kLightCount; ++i)
                sorted[size_t(r) * kLightCount + size_t(i)] = {i, 100.0f - float(i) * (1.0f + float((r + i) % 7) * 0.5f)};
        }
    }
};

LightField& Field()
{
    static LightField* field = new LightField;
    return *field;
}

void ForwardLightsMorix(benchmark::State& state)
{
    LightField& field = Field();
    ForwardLightsSettings settings;
    settings.maxPixelLights = 2;
    settings.flags = uint8_t(1u << kForwardLightsSHModeShift);
    dynamic_array<uint8_t> buffer(kMemDefault);
    auto frame = [&] {
        buffer.clear();
        for (int32_t r = 0; r < kRendererCount; ++r)
            BuildForwardLightsBlock(buffer, field.sorted.data() + size_t(r) * kLightCount, kLightCount, field.lights,
                                    field.renderers[size_t(r)], false, settings, 0.0f);
        benchmark::DoNotOptimize(buffer.data());
    };
    frame();
    const uint8_t* storage = buffer.data();
    const int64_t before = test::LiveAllocationCount();
    for (auto _ : state)
        frame();
    state.counters["allocations"] = double(test::LiveAllocationCount() - before);
    state.counters["regrown"] = buffer.data() != storage ? 1.0 : 0.0;
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}

void ForwardLightsPeer(benchmark::State& state)
{
    LightField& field = Field();
    dynamic_array<uint8_t> buffer(kMemDefault);
    const size_t listBytes = kLightCount * sizeof(SortedLight);
    auto frame = [&] {
        buffer.clear();
        for (int32_t r = 0; r < kRendererCount; ++r)
        {
            const size_t at = buffer.size();
            buffer.resize_uninitialized(at + listBytes);
            std::memcpy(buffer.data() + at, field.sorted.data() + size_t(r) * kLightCount, listBytes);
        }
        benchmark::DoNotOptimize(buffer.data());
    };
    frame();
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations() * kRendererCount);
}
} // namespace

BENCHMARK(ForwardLightsMorix)->Name("BM_ForwardLightsBlock10k8/Morix")->UseRealTime();
BENCHMARK(ForwardLightsPeer)->Name("BM_ForwardLightsBlock10k8/Peer")->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL
