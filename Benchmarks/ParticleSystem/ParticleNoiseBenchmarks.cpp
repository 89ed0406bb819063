// The particle noise field and the noise module's jobs.
//
// - NoiseGradient3D: the three-dimensional field's derivatives at 100,000 points four at a time,
//   against a scalar routine of the same formulas one point at a time.
// - NoiseModuleJobs: the noise module's update of 20,000 particles (three-dimensional noise, two
//   octaves) with four job workers, against the same call with one worker; the load average at
//   the row's start is printed as the counter "load".

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Benchmarks/Support/BenchmarkJobs.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Noise/ParticleNoiseField.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kPoints = 100000;
constexpr int kNoiseParticles = 20000;

struct FieldPoints
{
    std::vector<float> x, y, z;
    FieldPoints()
    {
        InitNoiseGradientTables();
        std::mt19937 random(347u);
        std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
        for (int i = 0; i < kPoints; ++i)
        {
            x.push_back(coordinate(random));
            y.push_back(coordinate(random));
            z.push_back(coordinate(random));
        }
    }
};

float ScalarFade(float t) { return t * t * t * ((t * 6.0f - 15.0f) * t + 10.0f); }
float ScalarFadeDerivative(float t) { return t * t * 30.0f * ((t - 2.0f) * t + 1.0f); }

// The same formulas one point at a time.
void ScalarGradient3D(float c0, float c1, float c2, float f, float& a, float& b)
{
    const float u = c0 * f, v = c1 * f, w = c2 * f;
    const float fx = std::floor(u), fy = std::floor(v), fz = std::floor(w);
    const int X = static_cast<int>(fx) & 255, Y = static_cast<int>(fy) & 255, Z = static_cast<int>(fz) & 255;
    const float tx = u - fx, ty = v - fy, tz = w - fz;
    const int* P = kNoisePermutation;
    const int A = P[X] + Y, AA = P[A] + Z, AB = P[A + 1] + Z, B = P[X + 1] + Y, BA = P[B] + Z, BB = P[B + 1] + Z;
    const int hashes[8] = {AA, BA, AB, BB, AA + 1, BA + 1, AB + 1, BB + 1};
    float d[8];
    const Vector3f* g[8];
    for (int corner = 0; corner < 8; ++corner)
    {
        g[corner] = &kNoiseGradients3D[P[hashes[corner]] & 15];
        d[corner] = g[corner]->x * ((corner & 1) != 0 ? tx - 1.0f : tx) + g[corner]->y * ((corner & 2) != 0 ? ty - 1.0f : ty) +
                    g[corner]->z * ((corner & 4) != 0 ? tz - 1.0f : tz);
    }
    const float U = ScalarFade(tx), V = ScalarFade(ty), W = ScalarFade(tz);
    const float iu = 1.0f - U, iv = 1.0f - V, iw = 1.0f - W;
    float gx = 0.0f, gy = 0.0f;
    for (int corner = 0; corner < 8; ++corner)
    {
        const float weight = ((corner & 1) != 0 ? U : iu) * ((corner & 2) != 0 ? V : iv) * ((corner & 4) != 0 ? W : iw);
        gx += weight * g[corner]->x;
        gy += weight * g[corner]->y;
    }
    a = f * (gx + ScalarFadeDerivative(tx) * (iv * iw * (d[1] - d[0]) + V * iw * (d[3] - d[2]) + iv * W * (d[5] - d[4]) + V * W * (d[7] - d[6])));
    b = f * (gy + ScalarFadeDerivative(ty) * (iu * iw * (d[2] - d[0]) + U * iw * (d[3] - d[1]) + iu * W * (d[6] - d[4]) + U * W * (d[7] - d[5])));
}

void NoiseGradient3DMorix(benchmark::State& state)
{
    const FieldPoints& points = bench::RowFixture<FieldPoints>();
    for (auto _ : state)
    {
        Float4 sum = Splat4(0.0f);
        for (int i = 0; i < kPoints; i += 4)
        {
            const NoiseGradientPair4 pair = NoiseGradient3D({Load4(&points.x[i]), Load4(&points.y[i]), Load4(&points.z[i])}, Splat4(0.8f));
            sum = sum + pair.a + pair.b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void NoiseGradient3DPeer(benchmark::State& state)
{
    const FieldPoints& points = bench::RowFixture<FieldPoints>();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kPoints; ++i)
        {
            float a, b;
            ScalarGradient3D(points.x[i], points.y[i], points.z[i], 0.8f, a, b);
            sum += a + b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

struct NoiseSystem
{
    ParticleSystem* system = static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    NoiseSystem()
    {
        InitNoiseGradientTables();
        NoiseModule& noise = system->GetModules().noise;
        noise.enabled = true;
        noise.octaves = 2;
        ParticleStore& store = system->GetParticles();
        store.Reserve(kNoiseParticles);
        store.Resize(kNoiseParticles);
        std::mt19937 random(20000u);
        std::uniform_real_distribution<float> place(-10.0f, 10.0f);
        for (int i = 0; i < kNoiseParticles; ++i)
        {
            store.Floats(kParticlePositionX)[i] = place(random);
            store.Floats(kParticlePositionY)[i] = place(random);
            store.Floats(kParticlePositionZ)[i] = place(random);
            store.Floats(kParticleAgePercent)[i] = static_cast<float>(i % 100);
            store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(random());
        }
    }
    ~NoiseSystem() { Object::Delete(system); }
};

void RunNoiseJobs(benchmark::State& state, int32_t workers)
{
    bench::UseJobWorkersForRow(workers);
    NoiseSystem& fixture = bench::RowFixture<NoiseSystem>();
    double load[1] = {0.0};
    getloadavg(load, 1);
    ParticleSystemUpdateData update(*fixture.system);
    ParticleStore& store = fixture.system->GetParticles();
    for (auto _ : state)
        fixture.system->GetModules().noise.Update(update, store, 0, kNoiseParticles, ParticleStepLengths::Splat(0.02f), 0.5f, true);
    state.counters["load"] = load[0];
    state.SetItemsProcessed(state.iterations() * kNoiseParticles);
}

void NoiseModuleJobsMorix(benchmark::State& state) { RunNoiseJobs(state, 4); }
void NoiseModuleJobsPeer(benchmark::State& state) { RunNoiseJobs(state, 1); }
} // namespace

BENCHMARK(NoiseGradient3DMorix)->Name("NoiseGradient3D/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(NoiseGradient3DPeer)->Name("NoiseGradient3D/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(NoiseModuleJobsMorix)->Name("NoiseModuleJobs/Morix")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(NoiseModuleJobsPeer)->Name("NoiseModuleJobs/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL
