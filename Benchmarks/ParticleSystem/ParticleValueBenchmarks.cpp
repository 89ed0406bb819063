// The particle setting values over 100,000 particles, four at a time as the update kernels take
// them.
//
// - MinMaxCurveEvaluate4: a three-key CurveRange value in its fast polynomial form, against the
//   same two curves evaluated one particle at a time through AnimationCurve::EvaluateWithoutCache
//   (times the scalar, blended by the particle's random value).
// - MinMaxGradientStartColors: the two-colour start colour blended in bytes, against a scalar
//   loop blending the same two colours in floats and rounding each channel to a byte.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Modules/ParticleSystem/Values/MinMaxCurve.h"
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// This must stay a multiple of four. The Evaluate4 loops have no remainder step, so with 100,001
// particles the last call would start at 100,000 and reach past the end of the arrays.
constexpr int kParticles = 100000;

// Inputs and outputs shared in form by all four rows. The fixed seed gives each row the same ages
// and random values, so a pair of rows evaluates identical particles.
struct Particles
{
    std::vector<float> ages;
    std::vector<float> randoms;
    std::vector<float> values;
    std::vector<ColorRGBA32> colors;

    Particles() : ages(kParticles), randoms(kParticles), values(kParticles), colors(kParticles)
    {
        std::mt19937 random(11u);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kParticles; ++i)
        {
            ages[i] = unit(random);
            randoms[i] = unit(random);
        }
    }
};

// Fills a value with two three-key curves and a scalar of 2. Both rows build their curves here, so
// they cannot drift apart.
void MakeCurveRange(MinMaxCurve& value)
{
    value.Reset(kMinMaxCurveCurveRange, 2.0f);
    Keyframe maxKeys[3] = {Keyframe(0.0f, 0.0f), Keyframe(0.4f, 1.5f), Keyframe(1.0f, 0.5f)};
    maxKeys[0].outSlope = 2.0f;
    maxKeys[2].inSlope = -1.0f;
    const Keyframe minKeys[3] = {Keyframe(0.0f, -1.0f), Keyframe(0.6f, 0.5f), Keyframe(1.0f, 0.0f)};
    value.maxCurve->curve.Assign(maxKeys, maxKeys + 3);
    value.minCurve->curve.Assign(minKeys, minKeys + 3);
    // The keys were changed directly on the curves, so the fast-form state is worked out again
    // after both are assigned.
    value.UpdatePolynomialReady();
}

void MinMaxCurveEvaluate4Morix(benchmark::State& state)
{
    MinMaxCurve value(kMemParticles);
    MakeCurveRange(value);
    // Without the fast form the row would time a different path, so it ends with an error before
    // the loop.
    if (!value.IsPolynomialReady())
    {
        state.SkipWithError("the curves did not take the fast form");
        return;
    }
    Particles particles;
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; i += 4)
            value.Evaluate4(&particles.ages[i], &particles.randoms[i], &particles.values[i]);
        benchmark::DoNotOptimize(particles.values.data());
        benchmark::ClobberMemory();
    }
}

void MinMaxCurveEvaluate4Peer(benchmark::State& state)
{
    MinMaxCurve value(kMemParticles);
    MakeCurveRange(value);
    // These refer to curves held by the value, which must outlive the loop.
    const AnimationCurve& hi = value.maxCurve->curve;
    const AnimationCurve& lo = value.minCurve->curve;
    const float scalar = value.scalar;
    Particles particles;
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
        {
            // Both curves are scaled before the blend, so a random value of 0 gives the low curve
            // and 1 approaches the high one. At age 0 the curves give 0 and -1, scaled to 0 and
            // -2, and a random value of 0.25 gives 2 * 0.25 - 2 = -1.5.
            const float high = hi.EvaluateWithoutCache(particles.ages[i]) * scalar;
            const float low = lo.EvaluateWithoutCache(particles.ages[i]) * scalar;
            particles.values[i] = (high - low) * particles.randoms[i] + low;
        }
        benchmark::DoNotOptimize(particles.values.data());
        benchmark::ClobberMemory();
    }
}

void MinMaxGradientStartColorsMorix(benchmark::State& state)
{
    MinMaxGradient value(kMemParticles);
    value.SetState(kMinMaxGradientColorRange);
    // The peer repeats these two colours as its own constants, so a change here must be made there
    // too.
    value.minColor = ColorRGBA(0.1f, 0.9f, 0.3f, 1.0f);
    value.maxColor = ColorRGBA(0.8f, 0.2f, 0.6f, 0.5f);
    Particles particles;
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; i += 4)
            value.Evaluate4(&particles.ages[i], &particles.randoms[i], &particles.colors[i]);
        benchmark::DoNotOptimize(particles.colors.data());
        benchmark::ClobberMemory();
    }
}

// Clamps first, so the cast cannot overflow a byte, then adds a half so that truncation rounds to
// nearest: 0.45 becomes 114.75 + 0.5 = 115.25, stored as 115. A NaN becomes 0, because fmax
// returns its other argument.
uint8_t RoundedByte(float channel) { return static_cast<uint8_t>(std::fmin(std::fmax(channel, 0.0f), 1.0f) * 255.0f + 0.5f); }

void MinMaxGradientStartColorsPeer(benchmark::State& state)
{
    const ColorRGBA low(0.1f, 0.9f, 0.3f, 1.0f);
    const ColorRGBA high(0.8f, 0.2f, 0.6f, 0.5f);
    Particles particles;
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
        {
            // One random value drives all four channels, so the result lies on the straight line
            // between the two colours. At 0.5 red is 0.45 and is stored as 115, and alpha is 0.75
            // and is stored as 191.
            const float r = particles.randoms[i];
            particles.colors[i] = ColorRGBA32(RoundedByte(low.r + (high.r - low.r) * r), RoundedByte(low.g + (high.g - low.g) * r),
                                              RoundedByte(low.b + (high.b - low.b) * r), RoundedByte(low.a + (high.a - low.a) * r));
        }
        benchmark::DoNotOptimize(particles.colors.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(MinMaxCurveEvaluate4Morix)->Name("MinMaxCurveEvaluate4/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MinMaxCurveEvaluate4Peer)->Name("MinMaxCurveEvaluate4/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(MinMaxGradientStartColorsMorix)->Name("MinMaxGradientStartColors/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MinMaxGradientStartColorsPeer)->Name("MinMaxGradientStartColors/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
