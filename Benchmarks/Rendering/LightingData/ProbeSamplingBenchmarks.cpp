// Light probe blending for 10,000 located positions: ProbeSamplingContext::InterpolateSH (baked
// coefficients) against a loop that adds the four probes' 27 floats times their weights
// directly, over the same probes, tetrahedra and weights.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Builds one random probe scene on first use and times two ways of blending four weighted probes
// into 27 coefficients. Both rows fetch the scene before their loop, so its construction stays out
// of the timing. They read the same cells and weights and write the same output array, so each
// pass overwrites whatever the pass or row before it left there.
constexpr int kPositionCount = 10000;
constexpr int kProbeCount = 2048;
constexpr int kTetrahedronCount = 8192;

struct ProbeScene
{
    std::vector<morix::SphericalHarmonicsL2> probes;
    std::vector<morix::Tetrahedron> tetrahedra;
    std::vector<morix::ProbeInterpolation> located;
    std::vector<morix::SphericalHarmonicsL2> out;
    morix::ProbeSamplingContext context;
};

ProbeScene& GetScene()
{
    // Built once, on the first call, from a fixed seed, so both rows see the same data. The object
    // lives on the heap and is not deleted here.
    static ProbeScene& scene = *[] {
        ProbeScene* made = new ProbeScene;
        std::mt19937 random(99);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::uniform_int_distribution<int32_t> probe(0, kProbeCount - 1);
        std::uniform_int_distribution<int32_t> tetrahedron(0, kTetrahedronCount - 1);
        made->probes.resize(kProbeCount);
        for (morix::SphericalHarmonicsL2& sh : made->probes)
            for (float& coefficient : sh.sh)
                coefficient = value(random);
        made->tetrahedra.resize(kTetrahedronCount);
        // Corners are drawn at random and may repeat within a cell. The cells describe no real
        // geometry; they only supply probe indices, scattered over the probe array.
        for (morix::Tetrahedron& cell : made->tetrahedra)
            for (int32_t& index : cell.indices)
                index = probe(random);
        made->located.resize(kPositionCount);
        for (morix::ProbeInterpolation& where : made->located)
        {
            where.tetrahedron = tetrahedron(random);
            float sum = 0.0f;
            // The inner assignment stores the weight, from 0 up to 2, before it is added. Dividing
            // by the sum then makes the four weights total 1: 0.5, 1, 1.5 and 1 add up to 4 and
            // become 0.125, 0.25, 0.375 and 0.25.
            for (float& weight : where.weights)
                sum += weight = value(random) + 1.0f;
            for (float& weight : where.weights)
                weight /= sum;
        }
        made->out.resize(kPositionCount);
        // The context borrows these arrays, so the vectors must not be resized or freed while it
        // is in use.
        made->context.set.bakedCoefficients = made->probes.data();
        made->context.set.bakedCount = kProbeCount;
        made->context.set.tetrahedra = made->tetrahedra.data();
        made->context.set.tetrahedronCount = kTetrahedronCount;
        made->context.flags = morix::kProbeContextHasPositions | morix::kProbeContextHasTetrahedra;
        return made;
    }();
    return scene;
}

void InterpolateSHMorix(benchmark::State& state)
{
    ProbeScene& scene = GetScene();
    for (auto _ : state)
    {
        for (int i = 0; i < kPositionCount; ++i)
            scene.context.InterpolateSH(scene.located[size_t(i)], morix::kProbeSHBaked, scene.out[size_t(i)]);
        benchmark::DoNotOptimize(scene.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPositionCount);
}

void InterpolateSHPeer(benchmark::State& state)
{
    ProbeScene& scene = GetScene();
    for (auto _ : state)
    {
        for (int i = 0; i < kPositionCount; ++i)
        {
            const morix::ProbeInterpolation& where = scene.located[size_t(i)];
            const int32_t* indices = scene.tetrahedra[size_t(where.tetrahedron)].indices;
            float* out = scene.out[size_t(i)].sh;
            // The sums below accumulate into the output, which still holds the previous pass's
            // result, so it is cleared first.
            for (int k = 0; k < 27; ++k)
                out[k] = 0.0f;
            for (int p = 0; p < 4; ++p)
            {
                const float* probe = scene.probes[size_t(indices[p])].sh;
                const float weight = where.weights[p];
                for (int k = 0; k < 27; ++k)
                    out[k] += probe[k] * weight;
            }
        }
        benchmark::DoNotOptimize(scene.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPositionCount);
}

BENCHMARK(InterpolateSHMorix)->Name("BM_InterpolateSH10k/Morix");
BENCHMARK(InterpolateSHPeer)->Name("BM_InterpolateSH10k/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
