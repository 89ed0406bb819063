// Module settings written by scripts.
//
// - ParticleModuleSetter: 100,000 writes of the main module's start speed multiplier from a
//   script (the live-system test, the wait for a job that is not pending, the module's limits and
//   the fast form's rebuild), against 100,000 calls of an empty internal call with the same
//   signature. The target is 3x at most.
// - ParticleCurveGetter: 100,000 reads of the start lifetime (a curve mode, so each read makes a
//   managed curve owning a copy) against 100,000 writes of its multiplier; for the record only.
// - ParticleDragSetter: 100,000 writes of the limit velocity module's drag multiplier (its own
//   limits) against the start speed multiplier's writes above. The target is 1.2x at most.
// - ParticleSubEmitterRead: 100,000 reads of a sub-emitter's system from a list of 8 (the index
//   check, the count's look at a lone entry, the object lookup) against an empty internal call
//   that takes the same arguments and returns null; for the record only.
// The row makes its game object for itself and destroys it when it ends.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kCalls = 100000;

void EmptySetter(MonoObject*, float) {}
MonoObject* EmptyGetter(MonoObject*, int32_t) { return nullptr; }

// The runtime with the particle module's calls and the peer's empty call registered, once for
// the process, as the player's start registers them.
bool StartParticleScripting()
{
    static const bool registered = [] {
        if (!bench::StartBenchmarkRuntime())
            return false;
        RegisterParticleSystemScriptingCalls();
        RegisterInternalCall("Morix.Benchmarks.ParticleSystemCalls::EmptySetter", reinterpret_cast<const void*>(&EmptySetter));
        RegisterInternalCall("Morix.Benchmarks.ParticleSystemCalls::EmptyGetter", reinterpret_cast<const void*>(&EmptyGetter));
        return true;
    }();
    return registered;
}

MonoMethod* ParticleCallMethod(benchmark::State& state, const char* name)
{
    MonoClass* klass = StartParticleScripting() ? bench::FindBenchmarkClass("ParticleSystemCalls") : nullptr;
    MonoMethod* method = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, name, 2) : nullptr;
    if (method == nullptr)
        state.SkipWithError("the scripting runtime did not start");
    return method;
}

void RunRow(benchmark::State& state, const char* name, bool curveMode = false)
{
    MonoMethod* method = ParticleCallMethod(state, name);
    if (method == nullptr)
        return;
    GameObject* gameObject = CreateGameObject("script particles", "ParticleSystem", static_cast<const char*>(nullptr));
    ParticleSystem* system = gameObject->QueryComponent<ParticleSystem>();
    if (curveMode)
    {
        system->GetModules().initial.startLifetime.Reset(kMinMaxCurveScaledCurve, 5.0f);
        system->GetModules().initial.ClampAll();
    }
    // Eight sub-emitter entries, each naming the system itself (a live object to look up).
    for (int32_t i = 0; i < 8; ++i)
        system->GetModules().sub.subEmitters.push_back(SubEmitterData{system->GetInstanceID(), i % 3, 0});
    int32_t calls = kCalls;
    std::vector<void*> arguments = {GetOrCreateManagedObject(system), &calls};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments.data(), &exception));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    DestroyObjectImmediate(gameObject);
}

void ParticleModuleSetterMorix(benchmark::State& state) { RunRow(state, "SetStartSpeed"); }
void ParticleModuleSetterPeer(benchmark::State& state) { RunRow(state, "CallEmpty"); }

void ParticleCurveGetterMorix(benchmark::State& state) { RunRow(state, "GetStartLifetime", true); }
void ParticleCurveGetterPeer(benchmark::State& state) { RunRow(state, "SetStartLifetimeMultiplier", true); }

void ParticleDragSetterMorix(benchmark::State& state) { RunRow(state, "SetDrag"); }
void ParticleDragSetterPeer(benchmark::State& state) { RunRow(state, "SetStartSpeed"); }

void ParticleSubEmitterReadMorix(benchmark::State& state) { RunRow(state, "GetSubEmitterSystem"); }
void ParticleSubEmitterReadPeer(benchmark::State& state) { RunRow(state, "CallEmptyGetter"); }

BENCHMARK(ParticleModuleSetterMorix)->Name("ParticleModuleSetter/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(ParticleModuleSetterPeer)->Name("ParticleModuleSetter/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(ParticleCurveGetterMorix)->Name("ParticleCurveGetter/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(ParticleCurveGetterPeer)->Name("ParticleCurveGetter/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(ParticleDragSetterMorix)->Name("ParticleDragSetter/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(ParticleDragSetterPeer)->Name("ParticleDragSetter/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(ParticleSubEmitterReadMorix)->Name("ParticleSubEmitterRead/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(ParticleSubEmitterReadPeer)->Name("ParticleSubEmitterRead/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
