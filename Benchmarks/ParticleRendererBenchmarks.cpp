// The particle renderer's side of the particle store and its colours, and the renderer's own
// paths, each beside a plain peer doing the same work.
//
// - ParticleEnableNoiseTotal: switching the noise-total group on for 100,000 particles (its three
//   arrays refilled with 0 by streaming stores), against std::fill of three arrays of the same size.
// - ParticleGradientBlend4: an eight-key blend gradient at four times at once (Gradient::EvaluateBlend4),
//   against four one-time evaluations of the same gradient in floats (Gradient::Evaluate) converted
//   to bytes.
// - ParticleCopyCloseGaps: closing 10,000 gaps with CopyParticle in a store with every group on
//   (trails, lights, custom data), against copying the same bytes as one struct per particle.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Foundation/Math/Gradient.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr size_t kParticles = 100000;
constexpr size_t kGaps = 10000;

void ParticleEnableNoiseTotalMorix(benchmark::State& state)
{
    ParticleStore store(kMemParticles);
    store.Reserve(kParticles);
    store.Resize(kParticles);
    store.EnableNoiseAccumulated();
    for (auto _ : state)
    {
        store.EnableNoiseAccumulated();
        benchmark::DoNotOptimize(store.Floats(kParticleNoiseAccumulatedX));
        benchmark::ClobberMemory();
    }
}

void ParticleEnableNoiseTotalPeer(benchmark::State& state)
{
    std::vector<float> x(kParticles), y(kParticles), z(kParticles);
    for (auto _ : state)
    {
        std::fill(x.begin(), x.end(), 0.0f);
        std::fill(y.begin(), y.end(), 0.0f);
        std::fill(z.begin(), z.end(), 0.0f);
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::DoNotOptimize(z.data());
        benchmark::ClobberMemory();
    }
}

Gradient EightKeyGradient()
{
    Gradient gradient;
    GradientColorKey colors[8];
    GradientAlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        colors[i] = {ColorRGBA(i / 7.0f, 1.0f - i / 7.0f, (i % 3) / 2.0f, 1.0f), i / 7.0f};
        alphas[i] = {(i % 2) ? 1.0f : 0.25f, i / 7.0f};
    }
    gradient.SetKeys(colors, 8, alphas, 8);
    return gradient;
}

std::vector<float> RandomTimes(size_t count)
{
    std::mt19937 random(3u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> times(count);
    for (float& t : times)
        t = unit(random);
    return times;
}

constexpr size_t kGradientTimes = 4096;

void ParticleGradientBlend4Morix(benchmark::State& state)
{
    const Gradient gradient = EightKeyGradient();
    const std::vector<float> times = RandomTimes(kGradientTimes);
    std::vector<ColorRGBA32> out(kGradientTimes);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kGradientTimes; i += 4)
            gradient.EvaluateBlend4(times.data() + i, out.data() + i);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void ParticleGradientBlend4Peer(benchmark::State& state)
{
    const Gradient gradient = EightKeyGradient();
    const std::vector<float> times = RandomTimes(kGradientTimes);
    std::vector<ColorRGBA32> out(kGradientTimes);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kGradientTimes; ++i)
            out[i] = ColorRGBA32(gradient.Evaluate(times[i]));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// Gap i is closed by the particle at the end of the live range, as the sweep does.
std::vector<uint32_t> GapSlots()
{
    std::mt19937 random(9u);
    std::vector<uint32_t> slots(kGaps);
    for (uint32_t& slot : slots)
        slot = static_cast<uint32_t>(random() % (kParticles - kGaps));
    return slots;
}

void ParticleCopyCloseGapsMorix(benchmark::State& state)
{
    ParticleStore store(kMemParticles);
    store.Reserve(kParticles);
    store.Resize(kParticles);
    store.EnableRotationAxis();
    store.Enable3DRotation();
    store.EnableAngularVelocity();
    store.Enable3DSize();
    store.EnableSizeScale();
    store.EnableInheritedVelocity();
    store.EnableNoiseAccumulated();
    store.EnableNoiseSample();
    store.EnableSpeedModifier();
    store.EnableLights();
    store.EnableTrails();
    store.EnableCustomData(1);
    store.EnableCustomData(2);
    store.EnableRibbonGroup();
    store.SetEmitAccumulatorCount(2);
    const std::vector<uint32_t> gaps = GapSlots();
    for (auto _ : state)
    {
        size_t last = kParticles - 1;
        for (uint32_t gap : gaps)
            store.CopyParticle(gap, last--);
        benchmark::ClobberMemory();
    }
}

// The bytes one particle has with every group on: its arrays' words, its ring of four points
// and the ring's bookkeeping.
struct AllGroupsParticle
{
    uint32_t words[kParticleArrayCount];
    ParticleTrailPoint ring[4];
    uint64_t head, start, count;
    bool light;
};

void ParticleCopyCloseGapsPeer(benchmark::State& state)
{
    std::vector<AllGroupsParticle> particles(kParticles);
    const std::vector<uint32_t> gaps = GapSlots();
    for (auto _ : state)
    {
        size_t last = kParticles - 1;
        for (uint32_t gap : gaps)
            particles[gap] = particles[last--];
        benchmark::DoNotOptimize(particles.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(ParticleEnableNoiseTotalMorix)->Name("ParticleEnableNoiseTotal/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleEnableNoiseTotalPeer)->Name("ParticleEnableNoiseTotal/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleGradientBlend4Morix)->Name("ParticleGradientBlend4/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleGradientBlend4Peer)->Name("ParticleGradientBlend4/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleCopyCloseGapsMorix)->Name("ParticleCopyCloseGaps/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleCopyCloseGapsPeer)->Name("ParticleCopyCloseGaps/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
