#pragma once
// The value sets of the animation mix benchmarks and their Eigen peer: sets of positions,
// rotations, scales and floats filled with random values, copied for the peer four floats a
// vector, and the peer's weighted sum of them with the defaults' share added and the quaternions
// normalised.

#include <benchmark/benchmark.h>

#include <Eigen/Core>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Modules/Animation/Math/AnimationMath.h"
#include "Modules/Animation/Values/ValueArray.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"

namespace morix::benchmarks
{
// One value set as the peer holds it: four floats a position, rotation and scale, one a float.
struct MixPeerValues
{
    Eigen::ArrayXf positions, quaternions, scales, floats;
};

// Fills the first count entries of each kind with values in [-1, 1) (scales in
// [scaleBase - 1, scaleBase + 1), rotations normalised) and copies them into peer.
inline void FillMixValues(ValueArray& values, int count, float scaleBase, std::mt19937& random, MixPeerValues& peer)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    peer.positions.resize(4 * count);
    peer.quaternions.resize(4 * count);
    peer.scales.resize(4 * count);
    peer.floats.resize(count);
    for (int i = 0; i < count; ++i)
    {
        values.m_PositionValues[i] = float3(unit(random), unit(random), unit(random), 0.0f);
        values.m_QuaternionValues[i] = QuatNormalize(float4(unit(random), unit(random), unit(random), unit(random)));
        values.m_ScaleValues[i] = float3(scaleBase + unit(random), scaleBase + unit(random), scaleBase + unit(random), 0.0f);
        values.m_FloatValues[i] = unit(random);
        std::memcpy(&peer.positions[4 * i], &values.m_PositionValues[i], 16);
        std::memcpy(&peer.quaternions[4 * i], &values.m_QuaternionValues[i], 16);
        std::memcpy(&peer.scales[4 * i], &values.m_ScaleValues[i], 16);
        peer.floats[i] = values.m_FloatValues[i];
    }
}

// Inputs value sets of count entries of each kind, weighed 0.1, 0.11, ..., a set of defaults and
// a mask with every entry set, with the peer's copies of the sets. Made once by the benchmark
// and never destroyed: the engine's memory system is shut down before the process's static
// objects go. Their blocks are the heap's: kept on the main thread's temporary stack, they
// pushed every later row's temporary memory past it.
template<int Inputs>
struct MixValueSets
{
    BlockBlobAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant = nullptr;
    std::vector<ValueArray*> inputs;
    ValueArray* defaults = nullptr;
    ValueArrayMask* mask = nullptr;
    float w[Inputs];
    std::vector<MixPeerValues> peerInputs;
    MixPeerValues peerDefaults;

    // Seeded alike each time; scales about scaleBase (see FillMixValues).
    void MakeSets(int count, float scaleBase)
    {
        std::vector<uint32_t> types;
        for (uint32_t type : {kPositionType, kQuaternionType, kScaleType, kFloatType})
            types.insert(types.end(), count, type);
        constant = ValueArrayConstantAllocFromTypes(types.data(), uint32_t(types.size()), allocator);
        std::mt19937 random(7);
        peerInputs.resize(Inputs);
        for (int k = 0; k < Inputs; ++k)
        {
            inputs.push_back(ValueArrayAlloc(*constant, allocator));
            FillMixValues(*inputs.back(), count, scaleBase, random, peerInputs[k]);
            w[k] = 0.1f + 0.01f * k;
        }
        defaults = ValueArrayAlloc(*constant, allocator);
        FillMixValues(*defaults, count, scaleBase, random, peerDefaults);
        mask = ValueArrayMaskAlloc(*constant, allocator);
        ValueArrayMaskFill(*mask, true);
    }
};

// The inputs' weighted sum plus the defaults times what the weights leave, the quaternions
// normalised after.
inline void RunMixPeer(benchmark::State& state, int count, const std::vector<MixPeerValues>& inputs, const float* weights,
                       const MixPeerValues& defaults)
{
    Eigen::ArrayXf p(4 * count), q(4 * count), s(4 * count), f(count);
    for (auto _ : state)
    {
        p.setZero();
        q.setZero();
        s.setZero();
        f.setZero();
        float total = 0.0f;
        for (size_t k = 0; k < inputs.size(); ++k)
        {
            p += weights[k] * inputs[k].positions;
            q += weights[k] * inputs[k].quaternions;
            s += weights[k] * inputs[k].scales;
            f += weights[k] * inputs[k].floats;
            total += weights[k];
        }
        const float rest = 1.0f - total;
        p += rest * defaults.positions;
        q += rest * defaults.quaternions;
        s += rest * defaults.scales;
        f += rest * defaults.floats;
        Eigen::Map<Eigen::ArrayXXf> quats(q.data(), 4, count);
        quats.rowwise() *= quats.square().colwise().sum().rsqrt();
        benchmark::DoNotOptimize(q.data());
        benchmark::ClobberMemory();
    }
}
} // namespace morix::benchmarks
