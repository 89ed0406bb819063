// SpeedTree wind.
//
// - SpeedTreeWindAdvance10000: SpeedTreeWind::Advance of 10,000 winds (random parameters, all in
//   a turn and a strength change when the row starts), 1/50 s a step, against a plain loop doing
//   the same span fractions, direction and strength blends, level interpolations, phase sums and
//   the 60 shader floats on flat arrays (the parameters as 337 floats a wind, the state as float
//   and double arrays).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Modules/Terrain/SpeedTreeWind.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Advances a large set of winds by a fixed time step, once through SpeedTreeWind and once through
// a flat-array rewrite of the same arithmetic. WindSet builds both forms from the same random
// numbers, so each wind has a twin in the peer arrays that starts the same turn and strength
// change at time 0. The peer finds everything by fixed float offsets, so the parameter order, the
// state layout and the constants here have to change together. Phases and shader values carry over
// from step to step, so the steps must run in order.
constexpr int kWinds = 10000;
// 333 floats of wind parameters, then 3 for the branch anchor and 1 for the branch length.
constexpr int kParams = 337;

struct WindSet
{
    std::vector<SpeedTreeWind> winds;
    // The peer's copy: parameters, then per wind direction, start direction, half-way direction,
    // target (3 each), strength at start, target strength, strength, phases (10), values (60).
    std::vector<float> params;
    std::vector<float> state;
    std::vector<double> spans; // direction start, end, strength start, end

    // 85 floats a wind. The peer relies on the offsets this sum implies: strengths from 12, phases
    // from 15 and shader values from 25.
    static constexpr int kStateFloats = 12 + 3 + 10 + 60;

    // The state vector starts zero-filled, which the peer needs: phases begin at 0, and shader
    // values it does not compute keep that 0.
    WindSet() : winds(kWinds), params(size_t(kWinds) * kParams), state(size_t(kWinds) * kStateFloats), spans(size_t(kWinds) * 4)
    {
        XorshiftRandom random(439u);
        for (int w = 0; w < kWinds; ++w)
        {
            float* p = &params[size_t(w) * kParams];
            for (int i = 0; i < kParams; ++i)
                p[i] = random.GetFloat() * 2.0f;
            // These overwrite three values of the general fill. The first two are the durations of
            // the strength and direction changes and the third is used as a divisor, so the added
            // 1 and 10 hold them away from zero.
            p[0] = 1.0f + random.GetFloat() * 4.0f;
            p[1] = 1.0f + random.GetFloat() * 4.0f;
            p[104] = 10.0f + random.GetFloat() * 40.0f;
            SpeedTreeWind& wind = winds[size_t(w)];
            // Copies by layout, so m_sParams must begin with 333 packed floats in the very order
            // the peer indexes them.
            std::memcpy(static_cast<void*>(&wind.m_sParams), p, 333 * sizeof(float));
            std::memcpy(wind.m_afBranchWindAnchor, p + 333, 3 * sizeof(float));
            wind.m_fMaxBranchLevel1Length = p[336];
            // Sets the wind's clock to 0 before the new target is given, so its change starts at
            // the same moment as the peer's spans.
            wind.Advance(true, 0.0);
            // The fixed 0.1 in y means the vector never has zero length, and that its mean with
            // the x axis below never cancels out.
            const Vector3f target = Normalize(Vector3f(random.GetFloat() - 0.5f, 0.1f, random.GetFloat() - 0.5f));
            const float strength = random.GetFloat();
            wind.SetDirectionAndStrength(target, strength);

            float* s = &state[size_t(w) * kStateFloats];
            const float start[3] = {1.0f, 0.0f, 0.0f};
            const Vector3f middle = Normalize((target + Vector3f::xAxis) / 2.0f);
            for (int i = 0; i < 3; ++i)
            {
                s[i] = s[3 + i] = start[i];
                s[6 + i] = middle[i];
                s[9 + i] = target[i];
            }
            s[12] = 0.0f;
            s[13] = strength;
            // Measures how far the turn goes from the x axis: 0 for no turn, 0.5 for a right
            // angle, 1 for a full reversal.
            const float a = 1.0f - (target.x + 1.0f) / 2.0f;
            double* span = &spans[size_t(w) * 4];
            span[0] = 0.0;
            // A turn takes from half to all of p[1]. With p[1] = 4 and a right angle, 4 * 0.5 *
            // 0.5 + 4 * 0.5 = 3 seconds.
            span[1] = p[1] * 0.5f * (1.0f - a) + p[1] * a;
            span[2] = 0.0;
            // Same rule for strength, by the size of the change from 0. With p[0] = 2 and strength
            // 0.5 it lasts 1.5 seconds.
            span[3] = p[0] * 0.5f * (1.0f - strength) + p[0] * strength;
        }
    }
};

void AdvanceMorix(benchmark::State& state)
{
    WindSet& set = bench::RowFixture<WindSet>();
    double time = 0.0;
    for (auto _ : state)
    {
        time += 0.02;
        for (SpeedTreeWind& wind : set.winds)
            wind.Advance(true, time);
        benchmark::DoNotOptimize(set.winds.data());
    }
}

inline float Fraction(double time, double start, double end)
{
    const double t = (time - start) / (end - start);
    // The negated test also catches NaN, so an empty span gives 0 at its own start (0 / 0) and 1
    // at any later time (infinity). Times outside the span are held to 0 or 1.
    return !(t > 0.0) ? 0.0f : t >= 1.0 ? 1.0f : static_cast<float>(t);
}

void AdvancePeer(benchmark::State& state)
{
    WindSet& set = bench::RowFixture<WindSet>();
    double time = 0.0;
    const double dt = 0.02;
    for (auto _ : state)
    {
        time += dt;
        for (int w = 0; w < kWinds; ++w)
        {
            const float* p = &set.params[size_t(w) * kParams];
            float* s = &set.state[size_t(w) * WindSet::kStateFloats];
            const double* span = &set.spans[size_t(w) * 4];
            float* out = s + 25;
            const float t = Fraction(time, span[0], span[1]);
            // The mean of a smoothstep and a straight line. At t = 0.25 it gives 0.078125 + 0.125
            // = 0.203125.
            const float u = 0.5f * t * t * (3.0f - 2.0f * t) + 0.5f * t;
            const float v = u < 0.5f ? 2.0f * u : 2.0f * (u - 0.5f);
            // The turn goes through the half-way direction in two legs, each with v running from 0
            // to 1. For u = 0.203125 the first leg is at v = 0.40625, and at u = 0.5 the second
            // leg starts exactly where the first ends.
            const float* from = u < 0.5f ? s + 3 : s + 6;
            const float* to = u < 0.5f ? s + 6 : s + 9;
            float d[3] = {(1.0f - v) * from[0] + v * to[0], (1.0f - v) * from[1] + v * to[1], (1.0f - v) * from[2] + v * to[2]};
            // Blending unit vectors shortens them, so the result is normalized again; a zero
            // vector stays zero instead of dividing by zero.
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (float& c : d)
                c = length == 0.0f ? 0.0f : c / length;
            const float ts = Fraction(time, span[2], span[3]);
            const float us = ts * ts * (3.0f - 2.0f * ts);
            float e = (1.0f - us) * s[12] + us * s[13];
            e = e >= 1.0f ? 1.0f : e <= 0.0f ? 0.0f : e;
            // Maps strength 0..1 onto ten table levels. A strength of 0.5 gives 4.5, half-way
            // between levels 4 and 5. At full strength i1 would be 10, past the table, so both
            // indices are held at 9 with weight 0.
            const float f = 9.0f * e;
            int i0 = static_cast<int>(f), i1 = i0 + 1;
            float wt = f - float(i0);
            if (i1 > 9)
                i0 = i1 = 9, wt = 0.0f;
            // Reads a ten-entry table that starts at the given parameter index, with the levels
            // and weight found above.
            const auto at = [&](int first) { return p[first + i0] * (1.0f - wt) + p[first + i1] * wt; };
            float* phases = s + 15;
            // The ten tables lie back to back from index 4 to 103. Each phase is a running sum and
            // not a function of time, so a changing strength alters its speed without a jump.
            for (int k = 0; k < 10; ++k)
                phases[k] += static_cast<float>(at(4 + 10 * k) * dt);
            const float a[3] = {d[0], d[1] + p[2], d[2]};
            const float al = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
            float anchor[3];
            for (int i = 0; i < 3; ++i)
                anchor[i] = (al == 0.0f ? 0.0f : a[i] / al) * p[336] * p[3] + p[333 + i];
            const float l = std::sqrt(anchor[0] * anchor[0] + anchor[1] * anchor[1] + anchor[2] * anchor[2]);
            // These are the tables that also drive phases 5 and 8. Below they act as divisors,
            // with a test against float epsilon that writes 0 instead of dividing. The value table
            // reads its out[...] entries from the previous step, so it is built apart and copied
            // over afterwards.
            const float o5 = at(54), o8 = at(84);
            // clang-format off
            const float values[60] = {
                d[0], d[1], d[2], e,
                phases[0], at(106), p[104] == 0.0f ? 1.0f : 1.0f / p[104], p[105],
                phases[1], at(126), phases[2], at(159),
                p[157], p[158], p[190], p[191],
                at(146), at(179), out[18], out[19],
                anchor[0] / l, anchor[1] / l, anchor[2] / l, l,
                at(116), at(136), at(169), out[27],
                p[156], p[189], out[30], out[31],
                phases[3], at(192), p[247], out[35],
                phases[4], at(202), at(212), at(222),
                at(232), o5 >= 1.1920929e-7f ? 10.0f * p[242] / o5 : 0.0f, phases[5], out[43],
                phases[6], at(248), p[303], out[47],
                phases[7], at(258), at(268), at(278),
                at(288), o8 >= 1.1920929e-7f ? 10.0f * p[298] / o8 : 0.0f, phases[8], out[55],
                phases[9], at(304), p[314], p[315]
            };
            // clang-format on
            std::memcpy(out, values, sizeof(values));
        }
        benchmark::DoNotOptimize(set.state.data());
    }
}

BENCHMARK(AdvanceMorix)->Name("SpeedTreeWindAdvance10000/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(AdvancePeer)->Name("SpeedTreeWindAdvance10000/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
