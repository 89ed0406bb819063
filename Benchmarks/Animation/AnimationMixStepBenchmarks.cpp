// The two value-set steps of a mixer pass against their plainest peers.
//
// - Accumulate: eight ValueArrayBlendAdd calls over 1000 positions, rotations, scales and floats,
//   each input with its own mask (seven entries in ten set), against a plain scalar loop over the
//   same arrays and masks with the same rule (first touch starts the sum, rotations added in the
//   sum's hemisphere).
// - Complete: ValueArrayBlendEnd over 1000 values of each kind, every mask entry set, totals in
//   [0, 1.5), against the Eigen ArrayXf expression of the same completion (the defaults' share
//   where the total is below 1, the default rotations sign-aligned, the rotations normalised).

#include <benchmark/benchmark.h>

#include <Eigen/Core>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"
#include "Benchmarks/Animation/BenchmarkValueMixPeer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Number of values of each kind. PlainAccumulateVectors loops to this count without checking
// sizes, so arrays passed to it need this many entries, or four times as many floats for the
// vector kinds.
constexpr int kValues = 1000;
constexpr int kInputs = 8;

// The peer's copy of one input's masks, one byte a value of each kind.
struct PlainMask
{
    // Bytes rather than vector<bool>, which has no data() to give the peer loop a plain pointer.
    std::vector<uint8_t> positions, quaternions, scales, floats;
};

// Shared by all four rows. The engine's accumulate and complete rows use the same accumulator and
// written mask, so each must put the mask into the state it needs before it starts timing or at
// the start of a pass.
struct StepData : benchmarks::MixValueSets<kInputs>
{
    std::vector<ValueArrayMask*> masks;
    std::vector<PlainMask> plainMasks;
    ValueArray* accumulator = nullptr;
    ValueArrayMask* written = nullptr;
    // Running weight sums of the accumulate row, kept apart from totals so that accumulating does
    // not disturb the fixed totals the completion reads.
    ValueArrayWeight* weights = nullptr;
    // The completion's totals, the engine's and the peer's.
    ValueArrayWeight* totals = nullptr;
    // One array serves all the kinds, because setup gives the four kinds the same total at a given
    // index.
    Eigen::ArrayXf peerTotals;
};

// Stores one draw in both masks, so the engine and the peer skip exactly the same values.
// Remainders 0 to 6 set the entry and 7 to 9 clear it: a draw of 16 sets it, a draw of 27 does
// not.
void FillMask(BlobArray<bool>& mask, std::vector<uint8_t>& plain, std::mt19937& random)
{
    plain.resize(mask.size());
    for (uint32_t i = 0; i < mask.size(); ++i)
        plain[i] = mask[i] = (random() % 10) < 7;
}

// Built once on the first call and kept for the whole process. One generator with a fixed seed
// feeds the masks and then the totals, so adding or reordering draws changes the data that
// follows.
StepData& GetStepData()
{
    static StepData* data = [] {
        StepData* d = new StepData();
        // Must come first: the allocations below dereference d->constant, which this function does
        // not set itself.
        d->MakeSets(kValues, 1.0f);
        std::mt19937 random(11);
        d->plainMasks.resize(kInputs);
        for (int k = 0; k < kInputs; ++k)
        {
            ValueArrayMask* mask = ValueArrayMaskAlloc(*d->constant, d->allocator);
            FillMask(mask->m_PositionValues, d->plainMasks[k].positions, random);
            FillMask(mask->m_QuaternionValues, d->plainMasks[k].quaternions, random);
            FillMask(mask->m_ScaleValues, d->plainMasks[k].scales, random);
            FillMask(mask->m_FloatValues, d->plainMasks[k].floats, random);
            d->masks.push_back(mask);
        }
        d->accumulator = ValueArrayAlloc(*d->constant, d->allocator);
        d->written = ValueArrayMaskAlloc(*d->constant, d->allocator);
        d->weights = ValueArrayWeightAlloc(*d->constant, d->allocator);
        d->totals = ValueArrayWeightAlloc(*d->constant, d->allocator);
        std::uniform_real_distribution<float> total(0.0f, 1.5f);
        d->peerTotals.resize(kValues);
        for (int i = 0; i < kValues; ++i)
        {
            const float t = total(random);
            d->totals->m_PositionValues[i] = d->totals->m_QuaternionValues[i] = d->totals->m_ScaleValues[i] = t;
            d->totals->m_FloatValues[i] = t;
            d->peerTotals[i] = t;
        }
        return d;
    }();
    return *data;
}

void BM_AccumulateValueArrayMorix(benchmark::State& state)
{
    StepData& d = GetStepData();
    for (auto _ : state)
    {
        // The only reset in a pass. Weights and accumulator keep the last pass's numbers, and a
        // sum restarts only where its written entry is clear, so without this the sums would carry
        // over between iterations.
        ValueArrayMaskClear(*d.written);
        for (int k = 0; k < kInputs; ++k)
            ValueArrayBlendAdd(*d.inputs[k], *d.masks[k], *d.accumulator, *d.written, *d.weights, d.w[k]);
        benchmark::DoNotOptimize(d.accumulator->m_QuaternionValues.data());
        benchmark::ClobberMemory();
    }
}

// The rule, one value at a time over four-float vectors (a vector keeps its fourth float).
void PlainAccumulateVectors(const float* source, const uint8_t* mask, float* sum, uint8_t* written, float* total, float w, bool rotation)
{
    for (int i = 0; i < kValues; ++i)
    {
        // A masked-out value leaves its sum, total and written flag alone. If no input touches an
        // index, it keeps an old sum with its flag still 0.
        if (!mask[i])
            continue;
        float* s = sum + 4 * i;
        const float* v = source + 4 * i;
        if (!written[i])
        {
            s[0] = s[1] = s[2] = 0.0f;
            if (rotation)
                s[3] = 0.0f;
            total[i] = 0.0f;
            written[i] = 1;
        }
        total[i] += w;
        // A rotation and its negation are the same rotation, so opposite signs must not cancel
        // out. With a sum of (0, 0, 0, 0.1), input (0, 0, 0, -1) and w 0.2, the dot product is
        // -0.1, the sign flips and the last float becomes 0.3 instead of -0.1. On first touch the
        // sum is zero, so the sign stays +1 and that input picks the hemisphere.
        float sign = 1.0f;
        if (rotation && s[0] * v[0] + s[1] * v[1] + s[2] * v[2] + s[3] * v[3] < 0.0f)
            sign = -1.0f;
        const int lanes = rotation ? 4 : 3;
        for (int c = 0; c < lanes; ++c)
            s[c] += w * sign * v[c];
    }
}

void BM_AccumulateValueArrayPeer(benchmark::State& state)
{
    StepData& d = GetStepData();
    std::vector<float> positions(4 * kValues), quaternions(4 * kValues), scales(4 * kValues), floats(kValues);
    std::vector<float> tp(kValues), tq(kValues), ts(kValues), tf(kValues);
    std::vector<uint8_t> wp(kValues), wq(kValues), ws(kValues), wf(kValues);
    for (auto _ : state)
    {
        // As in the engine's row, only the flags are cleared; the first-touch branches zero the
        // sums and totals.
        for (std::vector<uint8_t>* written : {&wp, &wq, &ws, &wf})
            std::memset(written->data(), 0, written->size());
        for (int k = 0; k < kInputs; ++k)
        {
            const benchmarks::MixPeerValues& in = d.peerInputs[k];
            const PlainMask& m = d.plainMasks[k];
            const float w = d.w[k];
            PlainAccumulateVectors(in.positions.data(), m.positions.data(), positions.data(), wp.data(), tp.data(), w, false);
            PlainAccumulateVectors(in.quaternions.data(), m.quaternions.data(), quaternions.data(), wq.data(), tq.data(), w, true);
            PlainAccumulateVectors(in.scales.data(), m.scales.data(), scales.data(), ws.data(), ts.data(), w, false);
            for (int i = 0; i < kValues; ++i)
            {
                if (!m.floats[i])
                    continue;
                if (!wf[i])
                    floats[i] = 0.0f, tf[i] = 0.0f, wf[i] = 1;
                tf[i] += w;
                floats[i] += w * in.floats[i];
            }
        }
        benchmark::DoNotOptimize(quaternions.data());
        benchmark::ClobberMemory();
    }
}

void BM_CompleteValueArrayMorix(benchmark::State& state)
{
    StepData& d = GetStepData();
    // The accumulate row can leave entries clear where no input's mask was set, so the shared mask
    // is filled again before timing.
    ValueArrayMaskFill(*d.written, true);
    for (auto _ : state)
    {
        ValueArrayBlendEnd(d.defaults, *d.written, *d.totals, *d.accumulator);
        benchmark::DoNotOptimize(d.accumulator->m_QuaternionValues.data());
        benchmark::ClobberMemory();
    }
}

void BM_CompleteValueArrayPeer(benchmark::State& state)
{
    StepData& d = GetStepData();
    // Copies, since the loop updates them in place while the accumulate peer reads the same
    // inputs.
    Eigen::ArrayXf p = d.peerInputs[0].positions, q = d.peerInputs[0].quaternions, s = d.peerInputs[0].scales, f = d.peerInputs[0].floats;
    const benchmarks::MixPeerValues& defaults = d.peerDefaults;
    // Views the flat arrays as 4 rows by kValues columns, one value a column, without copying.
    const Eigen::Map<const Eigen::ArrayXXf> dp(defaults.positions.data(), 4, kValues), dq(defaults.quaternions.data(), 4, kValues),
        ds(defaults.scales.data(), 4, kValues);
    Eigen::Map<Eigen::ArrayXXf> P(p.data(), 4, kValues), Q(q.data(), 4, kValues), S(s.data(), 4, kValues);
    for (auto _ : state)
    {
        // The defaults' share for each value: a total of 0.4 leaves 0.6, and a total of 1.3 is
        // clamped to 0 rather than subtracting defaults.
        const Eigen::ArrayXf rest = (1.0f - d.peerTotals).max(0.0f);
        // Scales column i by rest[i]; taking the top three rows keeps the fourth float as it was.
        P.topRows<3>() += dp.topRows<3>().rowwise() * rest.transpose();
        S.topRows<3>() += ds.topRows<3>().rowwise() * rest.transpose();
        f += rest * defaults.floats;
        // The column sums are dot products of each rotation with its default. A negative one
        // negates the share, so a rest of 0.6 becomes -0.6 and the default is added in the
        // rotation's own hemisphere.
        const Eigen::ArrayXf aligned = ((Q * dq).colwise().sum().transpose() < 0.0f).select(-rest, rest);
        Q += dq.rowwise() * aligned.transpose();
        Q.rowwise() *= Q.square().colwise().sum().rsqrt();
        benchmark::DoNotOptimize(q.data());
        benchmark::ClobberMemory();
    }
}

// The two rows of a pair share the name before the slash, so one filter selects both.
BENCHMARK(BM_AccumulateValueArrayMorix)->Name("BM_AccumulateValueArray/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccumulateValueArrayPeer)->Name("BM_AccumulateValueArray/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompleteValueArrayMorix)->Name("BM_CompleteValueArray/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompleteValueArrayPeer)->Name("BM_CompleteValueArray/Peer")->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
