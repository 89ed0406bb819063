// The mixing of motion records against a plain loop over the same floats.
//
// - Mix: 256 mixers, each clearing its accumulator, adding eight clip records with their
//   weights and finishing (MotionOutputClearForBlend, 8 x MotionOutputBlendAdd,
//   MotionOutputBlendEnd) for a humanoid with the root and both feet selected: every group is
//   mixed. The peer does the same arithmetic on the records' floats in plain loops over fixed
//   offsets (the xyz sums, the sign-aligned quaternion sums, the foot speed maxima, then the
//   identity share and normalisation), without the selectors.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/MotionOutput.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Mixes eight weighted motion records into each of 256 accumulators, once through the engine's
// clear, add and end calls and once through plain float loops. Both benchmarks use one lazily
// built data set and write to the same accumulators, which works because each mix starts by
// clearing its accumulator. The peer treats a record as an array of floats, so its offsets depend
// on the layout of MotionOutput.
constexpr int kMixers = 256;
constexpr int kInputs = 8;

struct MotionMixData
{
    // Records are grouped by mixer: mixer m reads the eight from m * kInputs on, so input 3 of
    // mixer 2 is record 19.
    std::vector<MotionOutput> inputs;
    std::vector<MotionOutput> accumulators;
    float weights[kInputs];
    float totalWeight = 0.0f;
};

// Lists the transforms to fill with random values. TransformAt reaches the same nine by offset, so
// a transform added to the record has to be added in both places.
xform MotionOutput::*const kAllTransforms[] = {
    &MotionOutput::m_RootLocalX,     &MotionOutput::m_MotionX,         &MotionOutput::m_MotionStartX,
    &MotionOutput::m_MotionStopX,    &MotionOutput::m_LeftFootGoalX,   &MotionOutput::m_RightFootGoalX,
    &MotionOutput::m_LeftFootDeltaX, &MotionOutput::m_RightFootDeltaX, &MotionOutput::m_ExtraX};

// Built on first use and kept until the process ends, so filling it stays outside the timed loops.
// The fixed seed gives both benchmarks the same inputs whichever runs first.
MotionMixData& GetMotionMixData()
{
    static MotionMixData* data = [] {
        MotionMixData* d = new MotionMixData();
        std::mt19937 random(115);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        d->inputs.resize(size_t(kMixers) * kInputs);
        d->accumulators.resize(kMixers);
        for (MotionOutput& r : d->inputs)
        {
            // The reset comes first, so members not assigned below still hold defined values.
            MotionOutputReset(r);
            r.m_DeltaTime = 0.016f;
            r.m_Velocity = float4(u(random), u(random), u(random), 0.0f);
            r.m_AngularVelocity = float4(u(random), u(random), u(random), 0.0f);
            for (xform MotionOutput::*x : kAllTransforms)
            {
                (r.*x).t = float3(u(random), u(random), u(random), 0.0f);
                // Components of either sign give quaternions from both halves of the sphere, so
                // the sign alignment in the mix takes both of its branches.
                const float4 q(u(random), u(random), u(random), u(random));
                (r.*x).q = QuatNormalize(q);
            }
            // Adding one moves the range to 0 to 2. Speeds are mixed by maximum from a cleared 0,
            // so a negative speed would never show.
            r.m_LeftFootSpeedT = u(random) + 1.0f;
            r.m_RightFootSpeedQ = u(random) + 1.0f;
            r.m_GravityWeight = 0.5f * (u(random) + 1.0f);
            r.m_RootXZWeight = 1.0f;
        }
        for (int i = 0; i < kInputs; ++i)
        {
            // One eighth is exact in binary, so the eight weights sum to exactly 1 and the
            // identity share at the end of the mix is 0.
            d->weights[i] = 1.0f / kInputs;
            d->totalWeight += d->weights[i];
        }
        for (MotionOutput& a : d->accumulators)
            MotionOutputReset(a);
        return d;
    }();
    return *data;
}

// Float offsets of the record's pieces, for the peer.
constexpr size_t Floats(size_t bytes) { return bytes / sizeof(float); }
constexpr size_t kVelocity = Floats(offsetof(MotionOutput, m_Velocity));
constexpr size_t kAngular = Floats(offsetof(MotionOutput, m_AngularVelocity));
// Only the first transform's offset is taken from the record; the next seven are assumed to follow
// without gaps, kXformFloats apart. Reordering or inserting members there would make the peer read
// the wrong floats.
constexpr size_t kFirstX = Floats(offsetof(MotionOutput, m_RootLocalX));
constexpr size_t kSpeeds = Floats(offsetof(MotionOutput, m_LeftFootSpeedT));
constexpr size_t kGravity = Floats(offsetof(MotionOutput, m_GravityWeight));
constexpr size_t kRootXZ = Floats(offsetof(MotionOutput, m_RootXZWeight));
constexpr size_t kExtraX = Floats(offsetof(MotionOutput, m_ExtraX));
// Within these twelve floats the peer uses 0 to 2 as the translation and 4 to 7 as the quaternion;
// the last four are set to one when clearing and not mixed.
constexpr size_t kXformFloats = 12;

// The nine transforms' first floats: eight in a row, then m_ExtraX.
inline size_t TransformAt(int k) { return k < 8 ? kFirstX + size_t(k) * kXformFloats : kExtraX; }

// Clears the quaternions to zero, not identity, so that they can take up weighted sums; PeerEnd
// adds any missing identity.
void PeerClear(float* a)
{
    for (size_t c = 0; c < 4; ++c)
        a[kVelocity + c] = a[kAngular + c] = 0.0f;
    for (int k = 0; k < 9; ++k)
    {
        float* x = a + TransformAt(k);
        for (size_t c = 0; c < 8; ++c)
            x[c] = 0.0f;
        for (size_t c = 8; c < 12; ++c)
            x[c] = 1.0f;
    }
    // Six floats cover the four foot speeds and the two weights at kGravity and kRootXZ, which
    // relies on those weights directly following the speeds.
    for (size_t c = 0; c < 6; ++c)
        a[kSpeeds + c] = 0.0f;
}

void PeerAdd(float* a, const float* s, float w)
{
    for (size_t c = 0; c < 3; ++c)
    {
        a[kVelocity + c] += s[kVelocity + c] * w;
        a[kAngular + c] += s[kAngular + c] * w;
    }
    for (int k = 0; k < 9; ++k)
    {
        float* x = a + TransformAt(k);
        const float* y = s + TransformAt(k);
        for (size_t c = 0; c < 3; ++c)
            x[c] += y[c] * w;
        // A quaternion and its negative are the same rotation, so an input facing away from the
        // sum is added negated. With a sum of (0, 0, 0, 0.125), an input of (0, 0, 0, -1) and
        // weight 0.125, the dot product is negative and w grows to 0.25 instead of cancelling to
        // 0. The first input meets a zero sum and keeps its sign.
        const float dot = x[4] * y[4] + x[5] * y[5] + x[6] * y[6] + x[7] * y[7];
        const float signedW = dot < 0.0f ? -w : w;
        for (size_t c = 4; c < 8; ++c)
            x[c] += y[c] * signedW;
    }
    // Foot speeds take the largest input and ignore the weight.
    for (size_t c = 0; c < 4; ++c)
        a[kSpeeds + c] = std::max(a[kSpeeds + c], s[kSpeeds + c]);
    a[kGravity] += s[kGravity] * w;
    a[kRootXZ] += s[kRootXZ] * w;
}

void PeerEnd(float* a, float total)
{
    // Weight missing from a full 1 goes to the identity rotation: a total of 0.75 adds 0.25 to
    // each quaternion's w. Totals above 1 add nothing.
    const float share = std::clamp(1.0f - total, 0.0f, 1.0f);
    for (int k = 0; k < 9; ++k)
    {
        float* q = a + TransformAt(k) + 4;
        q[3] += share;
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // A zero-length sum stays zero instead of dividing by zero.
        const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
        for (size_t c = 0; c < 4; ++c)
            q[c] *= inverse;
    }
    // These two weights become true averages, which needs a total above zero. Translations and
    // velocities stay plain weighted sums.
    if (total > 0.0f)
    {
        a[kGravity] /= total;
        a[kRootXZ] /= total;
    }
}

void BM_MotionOutputMixMorix(benchmark::State& state)
{
    MotionMixData& d = GetMotionMixData();
    const HumanPoseMask mask = HumanPoseMaskFull();
    for (auto _ : state)
    {
        for (int m = 0; m < kMixers; ++m)
        {
            MotionOutput& acc = d.accumulators[m];
            MotionOutputClearForBlend(acc);
            for (int i = 0; i < kInputs; ++i)
                MotionOutputBlendAdd(acc, d.inputs[size_t(m) * kInputs + i], false, true, mask, d.weights[i]);
            MotionOutputBlendEnd(acc, false, true, mask, d.totalWeight);
        }
        benchmark::DoNotOptimize(d.accumulators.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMixers);
}

void BM_MotionOutputMixPeer(benchmark::State& state)
{
    MotionMixData& d = GetMotionMixData();
    for (auto _ : state)
    {
        for (int m = 0; m < kMixers; ++m)
        {
            // The offsets above count floats from the start of the record, so the cast has to be
            // taken from the record's own address.
            float* acc = reinterpret_cast<float*>(&d.accumulators[m]);
            PeerClear(acc);
            for (int i = 0; i < kInputs; ++i)
                PeerAdd(acc, reinterpret_cast<const float*>(&d.inputs[size_t(m) * kInputs + i]), d.weights[i]);
            PeerEnd(acc, d.totalWeight);
        }
        benchmark::DoNotOptimize(d.accumulators.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMixers);
}
} // namespace

BENCHMARK(BM_MotionOutputMixMorix)->Name("BM_MotionOutputMix/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MotionOutputMixPeer)->Name("BM_MotionOutputMix/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
