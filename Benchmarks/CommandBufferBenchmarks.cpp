// Command buffers: recording 10,000 SetGlobalFloat commands against the same 12-byte records
// appended to a std::vector<uint8_t>, and playing them against direct SetFloat calls on the
// same property store (the null device current in both). The ratio is the per-command cost of
// the stream's alignment, growth and interpreter.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferExecution.h"

namespace
{
using namespace morix;

constexpr int kCommands = 10000;

const int32_t* Names()
{
    static std::vector<int32_t> names = [] {
        std::vector<int32_t> made;
        for (int i = 0; i < 64; ++i)
            made.push_back(ShaderPropertyNameToID(("_BenchFloat" + std::to_string(i)).c_str()));
        return made;
    }();
    return names.data();
}

void BM_CommandBufferRecordSetGlobalFloat(benchmark::State& state)
{
    const int32_t* names = Names();
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    for (auto _ : state)
    {
        buffer->Clear();
        for (int i = 0; i < kCommands; ++i)
            buffer->AddSetGlobalFloat(names[i & 63], static_cast<float>(i));
        benchmark::DoNotOptimize(buffer->GetStream().data());
    }
    buffer->Release();
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandBufferRecordSetGlobalFloat);

// The peer: the same records appended to a vector whose capacity is kept between rounds.
void BM_CommandBufferRecordVectorPeer(benchmark::State& state)
{
    const int32_t* names = Names();
    std::vector<uint8_t> bytes;
    for (auto _ : state)
    {
        bytes.clear();
        for (int i = 0; i < kCommands; ++i)
        {
            const int32_t record[3] = {kRenderCommandSetGlobalFloat, names[i & 63], 0};
            float value = static_cast<float>(i);
            const size_t at = bytes.size();
            bytes.resize(at + 12);
            std::memcpy(bytes.data() + at, record, 8);
            std::memcpy(bytes.data() + at + 8, &value, 4);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandBufferRecordVectorPeer);

void BM_CommandBufferExecuteSetGlobalFloat(benchmark::State& state)
{
    NullGfxDevice device(GfxDeviceRenderer::Null);
    GfxDevice* saved = CurrentGfxDevice();
    SetCurrentGfxDevice(&device);
    const int32_t* names = Names();
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    for (int i = 0; i < kCommands; ++i)
        buffer->AddSetGlobalFloat(names[i & 63], static_cast<float>(i));
    ShaderPassContext context(kMemTempAlloc);
    CommandBufferExecutionParameters parameters;
    parameters.context = &context;
    for (auto _ : state)
    {
        ExecuteCommandBuffer(*buffer, parameters);
        buffer->ReleaseTemporaries();
    }
    buffer->Release();
    SetCurrentGfxDevice(saved);
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandBufferExecuteSetGlobalFloat);

// The peer: the same floats set straight into the same kind of store.
void BM_CommandBufferExecuteDirectPeer(benchmark::State& state)
{
    const int32_t* names = Names();
    ShaderPassContext context(kMemTempAlloc);
    for (auto _ : state)
    {
        for (int i = 0; i < kCommands; ++i)
            context.properties.SetFloat(names[i & 63], 0, static_cast<float>(i));
        benchmark::DoNotOptimize(&context.properties);
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandBufferExecuteDirectPeer);
} // namespace
