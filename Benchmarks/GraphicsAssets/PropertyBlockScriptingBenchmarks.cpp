// 100,000 float writes into a property block: from a C# loop through
// MaterialPropertyBlock.SetFloat (its internal call into the block's native store) against the
// same number of ShaderPropertyStore::SetFloat calls made natively on a store of the same
// content (the suite prints the ratio of the pair; the target is 3x or less).

#include <benchmark/benchmark.h>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kWrites = 100000;
constexpr int32_t kNameID = 4321;

MonoMethod* SetFloatsMethod()
{
    static MonoMethod* s_Method = [] {
        if (!bench::StartBenchmarkRuntime())
            return static_cast<MonoMethod*>(nullptr);
        MonoClass* loops = bench::FindBenchmarkClass("PropertyBlockLoops");
        return loops != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(loops, "SetFloats", 2) : nullptr;
    }();
    return s_Method;
}

void PropertyBlockSetFloatMorix(benchmark::State& state)
{
    MonoMethod* method = SetFloatsMethod();
    if (method == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
        return;
    }
    int32_t name = kNameID;
    int32_t count = kWrites;
    void* arguments[] = {&name, &count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception);
        benchmark::DoNotOptimize(exception);
    }
    state.SetItemsProcessed(state.iterations() * kWrites);
}

void PropertyBlockSetFloatPeer(benchmark::State& state)
{
    ShaderPropertyStore* store = ShaderPropertyStore::Create(kMemRenderer);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kWrites; ++i)
            store->SetFloat(kNameID, kShaderPropertyFlagsNone, static_cast<float>(i));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWrites);
    store->Release();
}
} // namespace

BENCHMARK(PropertyBlockSetFloatMorix)->Name("PropertyBlockSetFloat/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(PropertyBlockSetFloatPeer)->Name("PropertyBlockSetFloat/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
