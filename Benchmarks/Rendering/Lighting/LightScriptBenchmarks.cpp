// A light's intensity written 100,000 times from a C# loop (Light.intensity, through its
// internal call) beside the same number of native Light::SetIntensity calls on the same light.
// Each pass begins with the light's render data shared with one more holder, as after a cull,
// so both sides pay the one copy-on-write of the pass; every write then refreshes the light's
// derived values, halo and flare as the setter does.

#include <benchmark/benchmark.h>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kIntensityWrites = 100000;

struct BoundLight
{
    GameObject* gameObject = nullptr;
    MonoObject* wrapper = nullptr;
};

// An active point light on its own game object, bound to its wrapper, for one row.
MonoObject* GetBoundLight(benchmark::State& state)
{
    MonoObject* const wrapper = bench::RowValue(
                                    [] {
                                        BoundLight made;
                                        if (!bench::StartBenchmarkRuntime())
                                            return made;
                                        made.gameObject = CreateGameObject("Lamp", "Transform", "Light", static_cast<const char*>(nullptr));
                                        Light* light = made.gameObject != nullptr ? made.gameObject->QueryComponent<Light>() : nullptr;
                                        made.wrapper = light != nullptr ? GetOrCreateManagedObject(light) : nullptr;
                                        return made;
                                    },
                                    [](BoundLight& made) { DestroyObjectImmediate(made.gameObject); })
                                    .wrapper;
    if (wrapper == nullptr)
        state.SkipWithError("no light wrapper could be bound");
    return wrapper;
}

Light& NativeLight(MonoObject* wrapper) { return *static_cast<Light*>(GetManagedObjectNativePointer(wrapper)); }

void LightIntensityMorix(benchmark::State& state)
{
    MonoObject* light = GetBoundLight(state);
    MonoClass* calls = bench::FindBenchmarkClass("Calls");
    MonoMethod* method = light != nullptr && calls != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(calls, "SetLightIntensities", 2)
                                                             : nullptr;
    if (method == nullptr)
    {
        state.SkipWithError("the benchmark scripts are missing");
        return;
    }
    int32_t count = kIntensityWrites;
    void* arguments[] = {light, &count};
    for (auto _ : state)
    {
        LightRenderData* held = NativeLight(light).AcquireLightData();
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception));
        held->Release();
    }
}

void LightIntensityPeer(benchmark::State& state)
{
    MonoObject* wrapper = GetBoundLight(state);
    if (wrapper == nullptr)
        return;
    Light& light = NativeLight(wrapper);
    for (auto _ : state)
    {
        LightRenderData* held = light.AcquireLightData();
        for (int32_t i = 0; i < kIntensityWrites; ++i)
            light.SetIntensity(static_cast<float>(i) * 0.001f);
        held->Release();
    }
}
} // namespace

BENCHMARK(LightIntensityMorix)->Name("BM_ScriptLightIntensity100000/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(LightIntensityPeer)->Name("BM_ScriptLightIntensity100000/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
