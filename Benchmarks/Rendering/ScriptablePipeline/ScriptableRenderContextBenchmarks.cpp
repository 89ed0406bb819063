// The scriptable render context: 1,000 executions of a command buffer holding one
// SetGlobalFloat recorded into the context and submitted, against the same 1,000 executions
// made directly (the null device current, the same global shader state). The ratio is the cost
// of the recorded copy of each buffer, the command list and Submit's bookkeeping.

#include <benchmark/benchmark.h>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/Camera/RenderStateBackup.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferExecution.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableRenderContext.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kExecutions = 1000;

// The null device and the global shader state, for the run of one benchmark.
class ContextBenchmarkScope
{
public:
    ContextBenchmarkScope() : m_Device(GfxDeviceRenderer::Null), m_Saved(CurrentGfxDevice())
    {
        SetCurrentGfxDevice(&m_Device);
        m_OwnsGlobal = GetGlobalShaderPassContext() == nullptr;
        if (m_OwnsGlobal)
            CreateGlobalShaderPassContext();
        m_Buffer = RenderingCommandBuffer::Create(kMemRenderer);
        m_Buffer->AddSetGlobalFloat(ShaderPropertyNameToID("_BenchContextFloat"), 0.5f);
    }
    ~ContextBenchmarkScope()
    {
        m_Buffer->Release();
        if (m_OwnsGlobal)
            DestroyGlobalShaderPassContext();
        SetCurrentGfxDevice(m_Saved);
    }
    ContextBenchmarkScope(const ContextBenchmarkScope&) = delete;
    ContextBenchmarkScope& operator=(const ContextBenchmarkScope&) = delete;

    RenderingCommandBuffer& Buffer() const { return *m_Buffer; }

private:
    NullGfxDevice m_Device;
    GfxDevice* m_Saved;
    RenderingCommandBuffer* m_Buffer = nullptr;
    bool m_OwnsGlobal = false;
};

void BM_ScriptableContextExecuteCommandBuffers(benchmark::State& state)
{
    ContextBenchmarkScope scope;
    ScriptableRenderContext context;
    for (auto _ : state)
    {
        for (int i = 0; i < kExecutions; ++i)
            context.ExecuteCommandBuffer(scope.Buffer());
        context.Submit();
    }
    state.SetItemsProcessed(state.iterations() * kExecutions);
}
BENCHMARK(BM_ScriptableContextExecuteCommandBuffers);

// The peer: the same buffer executed directly with the parameters the context plays it with.
void BM_ScriptableContextExecuteDirectPeer(benchmark::State& state)
{
    ContextBenchmarkScope scope;
    dynamic_array<TempRTPair> temporaries(kMemTempAlloc);
    for (auto _ : state)
    {
        for (int i = 0; i < kExecutions; ++i)
        {
            RenderNodeQueue queue(kMemTempAlloc);
            CommandBufferExecutionParameters parameters;
            parameters.nodeQueue = &queue;
            parameters.context = &CameraGlobalShaderState();
            parameters.flags = kCommandBufferExecuteKeepState;
            parameters.temporaries = &temporaries;
            ExecuteCommandBuffer(scope.Buffer(), parameters);
        }
        benchmark::DoNotOptimize(&CameraGlobalShaderState());
    }
    state.SetItemsProcessed(state.iterations() * kExecutions);
}
BENCHMARK(BM_ScriptableContextExecuteDirectPeer);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
