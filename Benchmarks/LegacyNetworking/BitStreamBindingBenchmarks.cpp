// 1,000,000 BitStream.Serialize(ref float) calls made by a script on a writing stream, beside
// the same floats written through the native packer from C++. The counter "vs_native" is the
// script's run over the native one: the cost of the managed transition per value.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <chrono>
#include <vector>

#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindings.h"
#include "Runtime/LegacyNetworking/BitStreamSerializer.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Benchmarks/Support/BenchmarkMachine.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Measures how much longer a managed loop of float writes takes than the same number of writes
// made in C++. Each iteration runs the native lambda and then the script lambda, each on a fresh
// stream, and keeps both durations. Only the script's duration is reported as the iteration time;
// the native one enters through the ratio of the medians.
int32_t FloatCount() { return bench::Size(1'000'000, 1000); }

void BM_BitStreamSerializeFloat(benchmark::State& state)
{
    MonoClass* klass = bench::FindBenchmarkClass("BitStreamCalls");
    MonoMethod* serialize = klass != nullptr ? SearchManagedMethod(klass, "SerializeFloats", 2) : nullptr;
    // Covers both a missing class and a missing method, since a null class skips the method lookup
    // and leaves serialize null.
    if (serialize == nullptr)
    {
        state.SkipWithError("no scripting runtime or no benchmark script");
        return;
    }
    int32_t count = FloatCount();
    auto script = [&] {
        peernet::BitStream stream;
        BitStreamSerializer writer(stream, false);
        MonoObject* managed = NewManagedBitStream(&writer);
        // Mono expects an object argument as the object pointer itself and a value type as a
        // pointer to its value, hence the address of count.
        void* arguments[] = {managed, &count};
        MonoObject* exception = nullptr;
        g_ScriptingRuntime.mono_runtime_invoke(serialize, nullptr, arguments, &exception);
        // The managed object can live on until a garbage collection, while writer and stream end
        // with this lambda, so the clearing has to come before the return.
        ClearManagedBitStream(managed);
        benchmark::DoNotOptimize(stream.GetNumberOfBitsUsed());
    };
    auto native = [&] {
        peernet::BitStream stream;
        BitStreamSerializer writer(stream, false);
        float value = 0.25f;
        for (int32_t i = 0; i < count; ++i)
        {
            writer.Serialize(value, 0.00001f);
            value += 1.0f;
        }
        benchmark::DoNotOptimize(stream.GetNumberOfBitsUsed());
    };
    std::vector<double> scriptRuns, nativeRuns;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        native();
        nativeRuns.push_back(bench::SecondsSince(start));
        start = std::chrono::steady_clock::now();
        script();
        scriptRuns.push_back(bench::SecondsSince(start));
        state.SetIterationTime(scriptRuns.back());
    }
    // A median of zero would make the division meaningless, so the counter is then left out.
    if (bench::Median(nativeRuns) > 0.0)
        state.counters["vs_native"] = bench::Median(scriptRuns) / bench::Median(nativeRuns);
    bench::ReportCoresAndLoad(state);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// With manual time the library uses the value given to SetIterationTime, so the native run in the
// same iteration does not count.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_BitStreamSerializeFloat)
    ->Name("BitStreamSerializeFloat_1M/Morix")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
