// A 100-command buffer (SetGlobalFloat commands) run 1,000 times a round: from a C# loop through
// Graphics.ExecuteCommandBuffer (the internal call, the transform sync, a node queue of its own,
// the run and the release of its temporaries) against the same buffer's content recorded and run
// natively through ExecuteCommandBuffer with its temporaries released, on the global shader
// state and the null device in both (the suite prints the ratio of the pair; the target is 1.1x
// or less).

#include <benchmark/benchmark.h>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferExecution.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kCommands = 100;
constexpr int32_t kRuns = 1000;
constexpr int32_t kFirstNameID = 5100;

// The null device current and the global shader state there while a benchmark runs.
class ExecutionState
{
public:
    ExecutionState() : m_Device(GfxDeviceRenderer::Null), m_Saved(CurrentGfxDevice())
    {
        SetCurrentGfxDevice(&m_Device);
        m_OwnsContext = GetGlobalShaderPassContext() == nullptr;
        if (m_OwnsContext)
            CreateGlobalShaderPassContext();
    }
    ~ExecutionState()
    {
        if (m_OwnsContext)
            DestroyGlobalShaderPassContext();
        SetCurrentGfxDevice(m_Saved);
    }
    ExecutionState(const ExecutionState&) = delete;
    ExecutionState& operator=(const ExecutionState&) = delete;

private:
    NullGfxDevice m_Device;
    GfxDevice* m_Saved;
    bool m_OwnsContext = false;
};

MonoMethod* LoopMethod(const char* name, int arguments)
{
    if (!bench::StartBenchmarkRuntime())
        return nullptr;
    MonoClass* loops = bench::FindBenchmarkClass("CommandBufferLoops");
    return loops != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(loops, name, arguments) : nullptr;
}

bool Invoke(MonoMethod* method, void** arguments)
{
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception);
    return exception == nullptr;
}

void ExecuteCommandBufferMorix(benchmark::State& state)
{
    MonoMethod* record = LoopMethod("Record", 2);
    MonoMethod* execute = LoopMethod("Execute", 1);
    MonoMethod* release = LoopMethod("Release", 0);
    if (record == nullptr || execute == nullptr || release == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
        return;
    }
    ExecutionState execution;
    int32_t first = kFirstNameID;
    int32_t commands = kCommands;
    void* recordArguments[] = {&first, &commands};
    if (!Invoke(record, recordArguments))
    {
        state.SkipWithError("recording the buffer threw");
        return;
    }
    int32_t runs = kRuns;
    void* executeArguments[] = {&runs};
    for (auto _ : state)
    {
        if (!Invoke(execute, executeArguments))
        {
            state.SkipWithError("executing the buffer threw");
            break;
        }
    }
    Invoke(release, nullptr);
    state.SetItemsProcessed(state.iterations() * kRuns);
}

void ExecuteCommandBufferPeer(benchmark::State& state)
{
    ExecutionState execution;
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    for (int32_t i = 0; i < kCommands; ++i)
        buffer->AddSetGlobalFloat(kFirstNameID + (i & 63), static_cast<float>(i));
    CommandBufferExecutionParameters parameters;
    parameters.context = GetGlobalShaderPassContext();
    for (auto _ : state)
    {
        for (int32_t run = 0; run < kRuns; ++run)
        {
            ExecuteCommandBuffer(*buffer, parameters);
            buffer->ReleaseTemporaries();
        }
        benchmark::ClobberMemory();
    }
    buffer->Release();
    state.SetItemsProcessed(state.iterations() * kRuns);
}
} // namespace

BENCHMARK(ExecuteCommandBufferMorix)->Name("ExecuteCommandBuffer/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ExecuteCommandBufferPeer)->Name("ExecuteCommandBuffer/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
