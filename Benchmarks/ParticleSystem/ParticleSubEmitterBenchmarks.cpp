// The sub-emitters module's birth pass.
//
// - SubEmitterBirthPass: the birth pass of 100,000 parents of ages spread over their lives into
//   one child whose start delay (two constants, 0 to 4 s) puts about half of them in its window,
//   against a loop over the same parents one at a time: each particle's delay draw and window,
//   then the same call into the core for those inside it. The child's rate is 0, so both time the
//   windows and the core's counting, not the spawning.

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// The count is a multiple of the 1,000 age steps the scene cycles through, so 100 parents share
// each age and the ages stay evenly spread.
constexpr int kParents = 100000;
constexpr float kStep = 0.02f;

ParticleSystem* MakeSystem()
{
    return static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

// One parent system full of hand-written particles and one child system behind a birth entry. The
// members initialise in declaration order, so the child exists before the entry takes its pointer.
// The scene deletes both systems itself, which is why it cannot be copied.
struct BirthScene
{
    ParticleSystem* parent = MakeSystem();
    ParticleSystem* child = MakeSystem();
    ParticleSubEmitterEntry entry{0, child};

    BirthScene()
    {
        ParticleStore& store = parent->GetParticles();
        store.Reserve(kParents);
        store.Resize(kParents);
        // There is one accumulator array for the one birth entry; the peer loop reads and writes
        // it as kParticleEmitAccumulator0.
        store.SetEmitAccumulatorCount(1);
        for (int i = 0; i < kParents; ++i)
        {
            // Ages are in percent of the life, from 0 to 99.9 in steps of 0.1. The inverse
            // lifetime of 0.125 below makes each life 8 seconds.
            store.Floats(kParticleAgePercent)[i] = static_cast<float>(i % 1000) * 0.1f;
            store.Floats(kParticleInvStartLifetime)[i] = 0.125f;
            // The multiplier is odd, so the product modulo 2^32 differs for each parent and no two
            // share a seed.
            store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(i) * 2654435761u;
        }
        child->GetSettings().startDelay.Reset(kMinMaxCurveScalarRange, 4.0f);
        child->GetSettings().startDelay.minScalar = 0.0f;
        child->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    }
    ~BirthScene()
    {
        Object::Delete(parent);
        Object::Delete(child);
    }
    BirthScene(const BirthScene&) = delete;
    BirthScene& operator=(const BirthScene&) = delete;
};

void SubEmitterBirthPassMorix(benchmark::State& state)
{
    BirthScene& scene = bench::RowFixture<BirthScene>();
    ParticleSystemUpdateData data(*scene.parent, nullptr);
    data.birthCount = 1;
    // The update data only borrows the scene's entry, so the loop's end takes the pointer and the
    // count back before the data is destroyed.
    data.birthEmitters = &scene.entry;
    ParticleStore& store = scene.parent->GetParticles();
    const SubModule& sub = scene.parent->GetModules().sub;
    for (auto _ : state)
    {
        sub.Update(data, store, 0, kParents, ParticleStepLengths::Splat(kStep));
        benchmark::ClobberMemory();
    }
    data.birthCount = 0;
    data.birthEmitters = nullptr;
    state.SetItemsProcessed(state.iterations() * kParents);
}

void SubEmitterBirthPassPeer(benchmark::State& state)
{
    BirthScene& scene = bench::RowFixture<BirthScene>();
    ParticleSystemUpdateData data(*scene.parent, nullptr);
    data.birthCount = 1;
    data.birthEmitters = &scene.entry;
    ParticleStore& store = scene.parent->GetParticles();
    const MinMaxCurve& delayCurve = scene.child->GetSettings().startDelay;
    // The system's seed word is added to each particle's seed below, so a record's random stream
    // depends on both.
    const uint32_t systemSeed = scene.parent->GetState().emission.random.GetSeedWord();
    for (auto _ : state)
    {
        const float* ages = store.Floats(kParticleAgePercent);
        const float* inverse = store.Floats(kParticleInvStartLifetime);
        const uint32_t* seeds = store.Words(kParticleRandomSeed);
        float* accumulator = store.Floats(kParticleEmitAccumulator0);
        for (int i = 0; i < kParents; ++i)
        {
            // The draw depends only on the particle's seed and a fixed constant, so a parent gets
            // the same delay on each pass.
            const float delay = delayCurve.Evaluate(0.0f, ParticleRandom01(seeds[i], SubModule::kStartDelayRandomConstant));
            const float l = inverse[i];
            // The share of the life past the delay. At age 50, a 2 s delay and an 8 s life this is
            // 0.5 - 2 * 0.125 = 0.25.
            const float h = ages[i] * 0.01f - delay * l;
            // Written as a negated test so that a NaN is skipped as well as a parent still inside
            // its delay.
            if (!(h >= 0.0f && h < 1.0f))
                continue;
            const float tNow = h / l;
            // The same time one step earlier, in seconds since the delay ended. In the example
            // above, tNow is 0.25 / 0.125 = 2 s and tPrev is 1.98 s. It is negative when the delay
            // ended during this step.
            const float tPrev = (0.01f * (ages[i] - 100.0f * kStep * l) - delay * l) / l;
            EmissionState record;
            // The accumulator goes through a local record and is stored back after the call, so
            // what the core leaves in it carries over to the next pass.
            record.accumulator = accumulator[i];
            record.random.SetSeed(seeds[i] + systemSeed);
            data.TriggerSubEmitter(record, store, kParticleSubEmitterBirth, 0, tPrev, tNow, h, FLT_MAX, static_cast<size_t>(i));
            accumulator[i] = record.accumulator;
        }
        benchmark::ClobberMemory();
    }
    data.birthCount = 0;
    data.birthEmitters = nullptr;
    state.SetItemsProcessed(state.iterations() * kParents);
}
} // namespace

BENCHMARK(SubEmitterBirthPassMorix)->Name("SubEmitterBirthPass/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(SubEmitterBirthPassPeer)->Name("SubEmitterBirthPass/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
