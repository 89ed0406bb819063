// The texture-sheet and custom data modules' kernels.
//
// - SheetFrames: the texture-sheet frames of 100,000 particles with one polynomial frame curve
//   (the default ramp) and a constant start frame over the whole sheet, against a scalar loop of
//   the same formula (the curve's two cubic segments, the cycles and the fraction per particle).
// - CustomDataVector: the custom data module's update of 100,000 particles with one stream of
//   four components, each two constants, against a scalar loop drawing each particle's random
//   value and blending per component.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Modules/ParticleSystem/Core/ParticleRandom01.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kParticles = 100000;

struct AppearanceSystem
{
    ParticleSystem* system = static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    std::vector<float> frames = std::vector<float>(kParticles + 4);

    AppearanceSystem()
    {
        ParticleStore& store = system->GetParticles();
        store.Reserve(kParticles);
        store.Resize(kParticles);
        std::mt19937 random(350u);
        for (int i = 0; i < kParticles; ++i)
        {
            store.Floats(kParticleAgePercent)[i] = std::uniform_real_distribution<float>(0.0f, 100.0f)(random);
            store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(random());
        }
        ParticleSystemModules& modules = system->GetModules();
        modules.uv.enabled = true;
        modules.uv.cycles = 2.0f;
        modules.uv.tilesX = modules.uv.tilesY = 4;
        CustomDataModule& custom = modules.customData;
        custom.enabled = true;
        custom.mode[0] = kCustomDataVector;
        for (int c = 0; c < 4; ++c)
        {
            custom.Vector(0, c).Reset(kMinMaxCurveScalarRange, 1.0f + static_cast<float>(c));
            custom.Vector(0, c).minScalar = -1.0f;
        }
        store.EnableCustomData(1);
    }
    ~AppearanceSystem() { Object::Delete(system); }
};

void SheetFramesMorix(benchmark::State& state)
{
    AppearanceSystem& fixture = bench::RowFixture<AppearanceSystem>();
    const UVModule& uv = fixture.system->GetModules().uv;
    const ParticleStore& store = fixture.system->GetParticles();
    for (auto _ : state)
    {
        uv.Update(store, fixture.frames.data(), kParticles);
        benchmark::DoNotOptimize(fixture.frames.data());
        benchmark::ClobberMemory();
    }
}

void SheetFramesPeer(benchmark::State& state)
{
    AppearanceSystem& fixture = bench::RowFixture<AppearanceSystem>();
    const UVModule& uv = fixture.system->GetModules().uv;
    const FastCubicCurve& curve = uv.frameOverTime.maxCurve->fastCubic;
    const float start = uv.startFrame.scalar;
    const float cycles = uv.cycles;
    const ParticleStore& store = fixture.system->GetParticles();
    const float* ages = store.Floats(kParticleAgePercent);
    float* out = fixture.frames.data();
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
        {
            const float t = ages[i] * 0.01f;
            const float x = start + curve.Evaluate(t) * cycles;
            out[i] = x - std::floor(x);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void CustomDataVectorMorix(benchmark::State& state)
{
    AppearanceSystem& fixture = bench::RowFixture<AppearanceSystem>();
    const CustomDataModule& custom = fixture.system->GetModules().customData;
    ParticleStore& store = fixture.system->GetParticles();
    for (auto _ : state)
    {
        custom.Update(store, 0, kParticles);
        benchmark::ClobberMemory();
    }
}

void CustomDataVectorPeer(benchmark::State& state)
{
    AppearanceSystem& fixture = bench::RowFixture<AppearanceSystem>();
    const CustomDataModule& custom = fixture.system->GetModules().customData;
    ParticleStore& store = fixture.system->GetParticles();
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    const ParticleArrayId columns[4] = {kParticleCustomData1X, kParticleCustomData1Y, kParticleCustomData1Z, kParticleCustomData1W};
    for (auto _ : state)
    {
        for (int c = 0; c < 4; ++c)
        {
            const MinMaxCurve& curve = custom.Vector(0, c);
            float* out = store.Floats(columns[c]);
            const uint32_t constant = CustomDataModule::kVectorRandomConstant + static_cast<uint32_t>(c);
            for (int i = 0; i < kParticles; ++i)
                out[i] = curve.minScalar + (curve.scalar - curve.minScalar) * ParticleRandom01(seeds[i], constant);
        }
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(SheetFramesMorix)->Name("SheetFrames/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(SheetFramesPeer)->Name("SheetFrames/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(CustomDataVectorMorix)->Name("CustomDataVector/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(CustomDataVectorPeer)->Name("CustomDataVector/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
