// Old content's particles read by scripts.
//
// - LegacyGetParticles: a script reading the 16,250 particles of an emitter as a new array of
//   60-byte records (radians to degrees, colour bytes to floats on the way), 20 times, against
//   a script making an array of the same length and filling it from a native buffer of the
//   same records by one internal call (a plain copy). The target is 1.5x at most.
// The row makes its game object for itself and destroys it when it ends.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"
#include "Modules/ParticlesLegacy/Bindings/ParticlesLegacyBindings.h"
#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kParticles = kMaxLegacyParticleCount;
constexpr int32_t kReads = 20;

std::vector<ScriptParticle>& NativeRecords()
{
    static std::vector<ScriptParticle> records(kParticles);
    return records;
}

void CopyNativeParticles(MonoArray* destination)
{
    const int32_t length = ManagedArrayLength(destination);
    if (length > 0)
        std::memcpy(ManagedArrayElementAddress(destination, 0, sizeof(ScriptParticle)), NativeRecords().data(),
                    sizeof(ScriptParticle) * static_cast<size_t>(std::min(length, kParticles)));
}

// The runtime with the legacy particle calls and the peer's copy registered, once for the
// process, as the player's start registers them.
bool StartLegacyParticleScripting()
{
    static const bool registered = [] {
        if (!bench::StartBenchmarkRuntime())
            return false;
        RegisterParticlesLegacyBindings();
        RegisterInternalCall("Morix.Benchmarks.LegacyParticleCalls::CopyNativeParticles", reinterpret_cast<const void*>(&CopyNativeParticles));
        return true;
    }();
    return registered;
}

MonoMethod* LegacyParticleMethod(benchmark::State& state, const char* name)
{
    MonoClass* klass = StartLegacyParticleScripting() ? bench::FindBenchmarkClass("LegacyParticleCalls") : nullptr;
    MonoMethod* method = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, name, 2) : nullptr;
    if (method == nullptr)
        state.SkipWithError("the scripting runtime did not start");
    return method;
}

void Invoke(MonoMethod* method, std::vector<void*> arguments)
{
    MonoObject* exception = nullptr;
    benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments.data(), &exception));
}

void LegacyGetParticlesMorix(benchmark::State& state)
{
    MonoMethod* method = LegacyParticleMethod(state, "ReadParticles");
    if (method == nullptr)
        return;
    GameObject* gameObject = CreateGameObject("legacy particles", "Transform", "EllipsoidParticleEmitter", static_cast<const char*>(nullptr));
    EllipsoidParticleEmitter* emitter = gameObject->QueryComponent<EllipsoidParticleEmitter>();
    ParticleArray& particles = emitter->GetParticles();
    particles.Resize(kParticles);
    for (int32_t i = 0; i < kParticles; ++i)
    {
        Particle& p = particles[static_cast<size_t>(i)];
        p = Particle{};
        p.position = Vector3f(float(i), 0.0f, 0.0f);
        p.rotation = 0.001f * float(i);
        p.energy = 1.0f;
        p.startEnergy = 2.0f;
        p.color = ColorRGBA32(255, 128, 0, 255);
    }
    int32_t reads = kReads;
    for (auto _ : state)
        Invoke(method, {GetOrCreateManagedObject(emitter), &reads});
    state.SetItemsProcessed(state.iterations() * kReads * kParticles);
    DestroyObjectImmediate(gameObject);
}

void LegacyGetParticlesPeer(benchmark::State& state)
{
    MonoMethod* method = LegacyParticleMethod(state, "CopyParticles");
    if (method == nullptr)
        return;
    int32_t length = kParticles;
    int32_t reads = kReads;
    for (auto _ : state)
        Invoke(method, {&length, &reads});
    state.SetItemsProcessed(state.iterations() * kReads * kParticles);
}

BENCHMARK(LegacyGetParticlesMorix)->Name("LegacyGetParticles/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(LegacyGetParticlesPeer)->Name("LegacyGetParticles/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
