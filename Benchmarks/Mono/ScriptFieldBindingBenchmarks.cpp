// Animated values written into bound fields of script playables' behaviours: SetValue of 10,000
// bound float fields (one binding each, in blocks laid out as the behaviour object) against
// plain stores at the same offsets, the physical limit of the write.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Services/ScriptFieldBinding.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr size_t kFieldCount = 10000;

struct BoundFields
{
    std::vector<ScriptFieldBinding> bindings;
    std::vector<std::vector<uint8_t>> objects;
    bool ready = false;
};

// The binding resolved once on a real behaviour, then one block per animated object.
BoundFields& Fields(benchmark::State& state)
{
    static BoundFields fields;
    if (fields.ready)
        return fields;
    MonoManager* manager = bench::StartBenchmarkRuntime() ? GetMonoManagerInstance() : nullptr;
    MonoImage* image = manager != nullptr ? manager->GetAssemblyImage(48) : nullptr;
    MonoClass* klass = image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.Benchmarks", "AnimatedBehaviour") : nullptr;
    MonoObject* behaviour = klass != nullptr ? NewManagedObject(klass) : nullptr;
    ScriptFieldBinding binding;
    if (behaviour == nullptr || !BindScriptField("value", behaviour, binding))
    {
        state.SkipWithError("the behaviour's field did not bind");
        return fields;
    }
    const size_t size = GetManagedObjectSize(behaviour);
    fields.bindings.assign(kFieldCount, binding);
    fields.objects.assign(kFieldCount, std::vector<uint8_t>(size, 0));
    fields.ready = true;
    return fields;
}

void SetValueMorix(benchmark::State& state)
{
    BoundFields& fields = Fields(state);
    if (!fields.ready)
        return;
    float value = 0.0f;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kFieldCount; ++i)
            fields.bindings[i].SetValue(fields.objects[i].data(), value);
        value += 1.0f;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFieldCount));
}

void SetValuePeer(benchmark::State& state)
{
    BoundFields& fields = Fields(state);
    if (!fields.ready)
        return;
    float value = 0.0f;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kFieldCount; ++i)
            std::memcpy(fields.objects[i].data() + fields.bindings[i].offset, &value, sizeof(value));
        value += 1.0f;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFieldCount));
}
} // namespace

BENCHMARK(SetValueMorix)->Name("BM_ScriptFieldBindingSetValue10000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(SetValuePeer)->Name("BM_ScriptFieldBindingSetValue10000/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
