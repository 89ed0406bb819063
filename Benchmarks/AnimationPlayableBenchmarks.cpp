// The animation playables' weighted mix and the module's name hash against their plainest peers.
//
// - Mix: a mixer playable's pose pass over eight inputs of weights 0.1 to 0.17, each writing
//   256 positions, rotations and scales and 256 floats (every mask entry set) into the scratch
//   result it is given, against Eigen ArrayXf weighted sums of the same data with the same end
//   (the defaults' share added, the quaternions normalised). The engine's pass also gathers its
//   inputs, takes and frees its scratch, has each input write its result and tests masks.
// - Single: a mixer whose only input has weight 1.0, against calling that input's pass on the
//   same result directly.
// - Hash: StringToHash of a 16-character ASCII managed string, against ComputeCrc32 of its bytes.

#include <benchmark/benchmark.h>

#include <Eigen/Core>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Foundation/Hashing/CRC32.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Modules/Animation/Bindings/StringToHash.h"
#include "Modules/Animation/Evaluation/ValueArrayOperations.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Benchmarks/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Compares three engine operations with minimal equivalents: a weighted mix of poses, a mix with a
// single input, and a name hash. GetMixData fills the engine's value arrays and flat Eigen arrays
// with the same random numbers, so both sides of the mix work on equal data. The pose benchmarks
// call ProcessAnimation on the playables directly and write into one shared output. They change
// none of the inputs, so they can run in any order. The hash benchmarks use none of this data but
// need the scripting runtime.
constexpr int kValues = 256;
constexpr int kInputs = 8;

// Writes its own values and full mask into the result it is given.
class ValuesPlayable : public AnimationPlayable
{
public:
    // Keeps references, not copies, so the values and the mask must outlive the playable.
    ValuesPlayable(const ValueArray& values, const ValueArrayMask& mask) : m_Values(values), m_Mask(mask) {}
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        ValueArrayCopy(m_Values, *output.values);
        ValueArrayMaskCopy(m_Mask, *output.mask);
    }

private:
    const ValueArray& m_Values;
    const ValueArrayMask& m_Mask;
};

// Made once and never destroyed: the engine's memory system is shut down before the process's
// static objects go.
struct MixData
{
    BlockBlobAllocator allocator{kMemTempAlloc};
    ValueArrayConstant* constant = nullptr;
    std::vector<ValueArray*> inputs;
    ValueArrayMask* mask = nullptr;
    ValueArray* defaults = nullptr;
    AnimationEvaluationConstant evaluation;
    AnimationEvaluationOutput output;
    PlayableGraph* graph = nullptr;
    AnimationMixerPlayable* mixer = nullptr;
    AnimationMixerPlayable* single = nullptr;
    // Kept so that the peer can call the pass of the single mixer's input without going through
    // the mixer.
    ValuesPlayable* singleInput = nullptr;
    // The mixer's input weights once more, for the peer's sums. Nothing initialises them here;
    // GetMixData sets all eight.
    float w[kInputs];
    std::vector<Eigen::ArrayXf> positions, quaternions, scales, floats;
    Eigen::ArrayXf defaultPositions, defaultQuaternions, defaultScales, defaultFloats;
};

// Builds everything on the first call and returns the same object from then on, so the set-up cost
// falls outside the timed loops.
MixData& GetMixData()
{
    static MixData* data = [] {
        MixData* d = new MixData();
        std::vector<uint32_t> types;
        // Lists 256 entries of each of the four types, 1024 in all, grouped by type.
        for (uint32_t type : {kPositionType, kQuaternionType, kScaleType, kFloatType})
            types.insert(types.end(), kValues, type);
        d->constant = ValueArrayConstantAllocFromTypes(types.data(), uint32_t(types.size()), d->allocator);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // Writes one set of random values twice, into the engine's arrays and into the Eigen
        // arrays, so that both hold the same numbers. It is used for each input and for the
        // defaults.
        auto fill = [&](ValueArray& v, Eigen::ArrayXf& p, Eigen::ArrayXf& q, Eigen::ArrayXf& s, Eigen::ArrayXf& f) {
            p.resize(4 * kValues);
            q.resize(4 * kValues);
            s.resize(4 * kValues);
            f.resize(kValues);
            for (int i = 0; i < kValues; ++i)
            {
                v.m_PositionValues[i] = float3(unit(random), unit(random), unit(random), 0.0f);
                // Each source rotation is made a unit quaternion, but a weighted sum of them
                // generally is not one, hence the normalisation at the end of the peer's loop.
                v.m_QuaternionValues[i] = QuatNormalize(float4(unit(random), unit(random), unit(random), unit(random)));
                v.m_ScaleValues[i] = float3(unit(random), unit(random), unit(random), 0.0f);
                v.m_FloatValues[i] = unit(random);
                // Copies all four floats of a value, the unused fourth included, so value 2 fills
                // elements 8 to 11. The flat layout thus matches the engine's 16-byte stride, and
                // the peer sums the same number of floats.
                std::memcpy(&p[4 * i], &v.m_PositionValues[i], 16);
                std::memcpy(&q[4 * i], &v.m_QuaternionValues[i], 16);
                std::memcpy(&s[4 * i], &v.m_ScaleValues[i], 16);
                f[i] = v.m_FloatValues[i];
            }
        };
        d->positions.resize(kInputs);
        d->quaternions.resize(kInputs);
        d->scales.resize(kInputs);
        d->floats.resize(kInputs);
        d->mask = ValueArrayMaskAlloc(*d->constant, d->allocator);
        ValueArrayMaskFill(*d->mask, true);
        d->graph = GetDirectorManager()->CreateGraph();
        d->mixer = AddAnimationPlayable<AnimationMixerPlayable>(*d->graph);
        for (int k = 0; k < kInputs; ++k)
        {
            d->inputs.push_back(ValueArrayAlloc(*d->constant, d->allocator));
            fill(*d->inputs.back(), d->positions[k], d->quaternions[k], d->scales[k], d->floats[k]);
            // Runs from 0.10 for input 0 to 0.17 for input 7.
            d->w[k] = 0.1f + 0.01f * k;
            ValuesPlayable* input = AddAnimationPlayable<ValuesPlayable>(*d->graph, *d->inputs.back(), *d->mask);
            ConnectAnimationInput(input, d->mixer, -1, -1);
            // Uses the loop counter as the input's index, which relies on the connections being
            // made in this order, one for each pass.
            d->mixer->SetInputWeight(k, d->w[k]);
        }
        d->single = AddAnimationPlayable<AnimationMixerPlayable>(*d->graph);
        // A separate playable over the data of input 0, since the first eight are already
        // connected to the other mixer.
        d->singleInput = AddAnimationPlayable<ValuesPlayable>(*d->graph, *d->inputs[0], *d->mask);
        // No weight is set after this connection; the comparison relies on the input having the
        // full weight of 1.0.
        ConnectAnimationInput(d->singleInput, d->single, -1, -1);
        d->defaults = ValueArrayAlloc(*d->constant, d->allocator);
        fill(*d->defaults, d->defaultPositions, d->defaultQuaternions, d->defaultScales, d->defaultFloats);
        // The constant and the defaults are set before the output is allocated, because the
        // allocation is given this structure.
        d->evaluation.valueConstant = d->constant;
        d->evaluation.defaultValues = d->defaults;
        AnimationEvaluationOutputAlloc(d->evaluation, d->allocator, d->output);
        return d;
    }();
    return *data;
}

void BM_AnimationPlayableMixMorix(benchmark::State& state)
{
    MixData& d = GetMixData();
    const AnimationEvaluationInput input;
    for (auto _ : state)
    {
        d.mixer->ProcessAnimation(d.evaluation, input, d.output);
        benchmark::DoNotOptimize(d.output.values->m_QuaternionValues.data());
        benchmark::ClobberMemory();
    }
}
void BM_AnimationPlayableMixPeer(benchmark::State& state)
{
    MixData& d = GetMixData();
    // Allocated once before timing and reused in each iteration.
    Eigen::ArrayXf p(4 * kValues), q(4 * kValues), s(4 * kValues), f(kValues);
    for (auto _ : state)
    {
        // The sums below add to these arrays, so without clearing them the last iteration's result
        // would be carried into this one.
        p.setZero();
        q.setZero();
        s.setZero();
        f.setZero();
        float total = 0.0f;
        for (int k = 0; k < kInputs; ++k)
        {
            p += d.w[k] * d.positions[k];
            q += d.w[k] * d.quaternions[k];
            s += d.w[k] * d.scales[k];
            f += d.w[k] * d.floats[k];
            total += d.w[k];
        }
        const float rest = 1.0f - total;
        p += rest * d.defaultPositions;
        q += rest * d.defaultQuaternions;
        s += rest * d.defaultScales;
        f += rest * d.defaultFloats;
        // Views the flat array as 4 rows by 256 columns, one quaternion to a column, without
        // copying. Each column is then multiplied by the reciprocal root of its sum of squares:
        // (0, 0, 0, 2) has the sum 4 and the factor 0.5, and becomes (0, 0, 0, 1). An all-zero
        // column would have no finite factor.
        Eigen::Map<Eigen::ArrayXXf> quats(q.data(), 4, kValues);
        quats.rowwise() *= quats.square().colwise().sum().rsqrt();
        benchmark::DoNotOptimize(q.data());
        benchmark::ClobberMemory();
    }
}

void BM_AnimationPlayableSingleMorix(benchmark::State& state)
{
    MixData& d = GetMixData();
    const AnimationEvaluationInput input;
    for (auto _ : state)
    {
        // Writes into the same output as the peer below, so the difference between the two is the
        // mixer's own work around its one input.
        d.single->ProcessAnimation(d.evaluation, input, d.output);
        benchmark::ClobberMemory();
    }
}
void BM_AnimationPlayableSinglePeer(benchmark::State& state)
{
    MixData& d = GetMixData();
    const AnimationEvaluationInput input;
    for (auto _ : state)
    {
        d.singleInput->ProcessAnimation(d.evaluation, input, d.output);
        benchmark::ClobberMemory();
    }
}

constexpr char kName[] = "Base Layer.Run_1";
// The size counts the terminating zero. The peer passes the length 16 as a literal, and this check
// stops the build if the name's length changes without it.
static_assert(sizeof(kName) == 17, "a 16-character name");

// Returns the managed form of the name, or null after marking the benchmark as skipped; on null
// the caller must return without timing anything.
MonoString* HashedName(benchmark::State& state)
{
    // The class table is asked for only once the runtime has started, as the order of the two
    // tests ensures.
    if (!bench::StartBenchmarkRuntime() || GetCorlibClassTable() == nullptr)
    {
        state.SkipWithError("no scripting runtime");
        return nullptr;
    }
    return NewManagedString(kName);
}

void BM_AnimationNameHashMorix(benchmark::State& state)
{
    MonoString* name = HashedName(state);
    if (name == nullptr)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(StringToHash(name));
}
void BM_AnimationNameHashPeer(benchmark::State& state)
{
    // The peer does not use the string. It makes this call to be skipped under the same conditions
    // as the engine's benchmark, so neither figure appears alone.
    if (HashedName(state) == nullptr)
        return;
    for (auto _ : state)
    {
        const char* bytes = kName;
        // Hides where the pointer leads from the compiler, which could otherwise work out the
        // checksum of a constant string in advance.
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(ComputeCrc32(bytes, 16));
    }
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// Registered outside the namespace, so the functions are named in full here and Name gives the
// shorter name that is reported.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationPlayableMixMorix)->Name("BM_AnimationPlayableMix/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationPlayableMixPeer)->Name("BM_AnimationPlayableMix/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationPlayableSingleMorix)->Name("BM_AnimationPlayableSingle/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationPlayableSinglePeer)->Name("BM_AnimationPlayableSingle/Peer")->Unit(benchmark::kMicrosecond);
// No unit is given for the hash pair, so it is reported in the library's default, nanoseconds.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationNameHashMorix)->Name("BM_AnimationNameHash/Morix");
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationNameHashPeer)->Name("BM_AnimationNameHash/Peer");
