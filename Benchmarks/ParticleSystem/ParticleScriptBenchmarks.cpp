// What scripts ask of a particle system's particles, and the procedural path's spawn.
//
// - ParticleGetParticles: 100,000 particles gathered from the store's arrays into 120-byte
//   script records (rotation axes and both emission accumulators present, as the script call
//   makes them), against a memcpy of the same number of records.
// - ParticleSpawnBatch: 100,000 particles turned from 50 recorded batches of 2,000 (half of each
//   spaced, all alive) into particles at their ages, against the main spawn kernel's start
//   values of the same 100,000 particles.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times two particle operations, each as a row for the engine and a row for its peer. The rows get
// their particle system and record buffers from one fixture type, whose constructor fills the
// store before timing starts. The spawn rows then resize that store and set a constant start
// lifetime ahead of their loops, so the loops hold only the measured work. Items are counted as
// particles, which makes the rates of a pair comparable.
constexpr int kParticles = 100000;
// Must divide kParticles evenly: 100,000 / 50 gives 2,000 per batch, while a remainder would be
// dropped and the item count would overstate the work.
constexpr int kBatches = 50;

struct ScriptSystem
{
    // Owned by the fixture and deleted in its destructor, which is why copying is disabled: two
    // copies would delete the same object.
    ParticleSystem* system = static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    std::vector<ParticleSystemParticle> records = std::vector<ParticleSystemParticle>(kParticles);
    std::vector<ParticleSystemParticle> copies = std::vector<ParticleSystemParticle>(kParticles);

    ScriptSystem()
    {
        ParticleStore& store = system->GetParticles();
        // The optional arrays are turned on before the store is sized, so the gather has them to
        // read for every particle.
        store.EnableRotationAxis();
        store.SetEmitAccumulatorCount(2);
        store.Reserve(kParticles + 32);
        store.Resize(kParticles);
        for (int i = 0; i < kParticles; ++i)
        {
            store.Floats(kParticlePositionX)[i] = static_cast<float>(i);
            // Half of the lifetime is used up, so the particles count as live; an inverse lifetime
            // of 0.5 means 2 seconds.
            store.Floats(kParticleAgePercent)[i] = 50.0f;
            store.Floats(kParticleInvStartLifetime)[i] = 0.5f;
        }
    }
    ~ScriptSystem() { Object::Delete(system); }
    ScriptSystem(const ScriptSystem&) = delete;
    ScriptSystem& operator=(const ScriptSystem&) = delete;
};

void GetParticlesMorix(benchmark::State& state)
{
    ScriptSystem& fixture = bench::RowFixture<ScriptSystem>();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(fixture.system->GetParticles().GetParticles(fixture.records.data(), kParticles, 0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void GetParticlesPeer(benchmark::State& state)
{
    ScriptSystem& fixture = bench::RowFixture<ScriptSystem>();
    for (auto _ : state)
    {
        // One pass moves 100,000 records of 120 bytes, 12,000,000 bytes in all.
        std::memcpy(static_cast<void*>(fixture.copies.data()), fixture.records.data(),
                    fixture.records.size() * sizeof(ParticleSystemParticle));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void SpawnBatchMorix(benchmark::State& state)
{
    ScriptSystem& fixture = bench::RowFixture<ScriptSystem>();
    ParticleSystem& system = *fixture.system;
    ParticleStore& store = system.GetParticles();
    store.Reserve(kParticles + 32);
    store.Resize(kParticles + 3);
    // A lifetime of 100 is far above any time in the batches, 4.9 at most.
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 100.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    std::vector<EmissionBatch> batches;
    for (int b = 0; b < kBatches; ++b)
        batches.push_back(EmissionBatch{0.1f * static_cast<float>(b), 0.05f * static_cast<float>(kBatches - b), 0.25f, 0.001f,
                                        kParticles / kBatches, kParticles / kBatches / 2});
    for (auto _ : state)
    {
        // Restarts at 0 on each pass, so the passes refill the same slots of a store sized once
        // before the loop.
        size_t index = 0;
        for (const EmissionBatch& batch : batches)
            system.GetModules().initial.SpawnBatch(system.GetSettings(), store, identity, Vector3f(0.0f, 0.0f, 0.0f), batch, index);
        benchmark::DoNotOptimize(index);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void SpawnBatchPeer(benchmark::State& state)
{
    ScriptSystem& fixture = bench::RowFixture<ScriptSystem>();
    ParticleSystem& system = *fixture.system;
    ParticleStore& store = system.GetParticles();
    store.Reserve(kParticles + 32);
    // Spawn is given a first index of 0 but no count, so the store is set to exactly the number of
    // particles reported.
    store.Resize(kParticles);
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 100.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    const float times[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    for (auto _ : state)
    {
        system.GetModules().initial.Spawn(store, identity, 0, times);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
} // namespace

BENCHMARK(GetParticlesMorix)->Name("ParticleGetParticles/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(GetParticlesPeer)->Name("ParticleGetParticles/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(SpawnBatchMorix)->Name("ParticleSpawnBatch/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(SpawnBatchPeer)->Name("ParticleSpawnBatch/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
