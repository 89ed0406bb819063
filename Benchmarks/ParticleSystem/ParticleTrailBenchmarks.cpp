// Particle trails, each engine path beside a plain peer doing the same work.
//
// - ParticleTrailRings: one step of the trail module's rings for 20,000 moving particles whose
//   rings hold about 15 points (TrailModule::UpdateRings: expiry against the oldest point, the
//   distance test, recording), against a std::deque of points per particle doing the same expiry
//   and recording.
// - ParticleTrailStrips: the strips of 1,000 particles with 16 recorded points each
//   (WriteParticleTrails: the ring walk, the strip preparation and the trail vertices), against
//   1,000 calls of the line renderers' BuildStrip on the same 17 points.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Rendering/Lines/LineParameters.h"
#include "Runtime/Rendering/Lines/StripBuilder.h"
#include "Modules/ParticleSystem/Core/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Renderer/ParticleTrailGeometry.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr size_t kRingParticles = 20000;
// At 30 steps a second, the half-second lives of the ring scene hold about 15 points.
constexpr float kStep = 1.0f / 30.0f;
constexpr size_t kStripParticles = 1000;
constexpr uint64_t kStripPoints = 16;

// Moving particles with two sets of trails over the same store: the module's rings and one deque
// per particle. Both read their positions from the store, so Move must run before either is
// updated.
struct RingScene
{
    ParticleStore store{kMemParticles};
    TrailModule trail{kMemParticles};
    std::vector<Vector3f> velocities;
    Matrix4x4f identity = Matrix4x4f::Identity();
    std::vector<std::deque<ParticleTrailPoint>> peers;
    float peerClock = 0.0f;

    RingScene()
    {
        // A fixed seed gives the same positions and velocities each time the scene is built.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        store.Reserve(kRingParticles);
        store.Resize(kRingParticles);
        store.EnableTrails();
        trail.enabled = true;
        // In a step of 1/30 s a particle passes this distance when its speed is above 0.3 units a
        // second, so most of them record a point at each step and the slow ones less often.
        trail.minVertexDistance = 0.01f;
        for (size_t i = 0; i < kRingParticles; ++i)
        {
            store.Floats(kParticlePositionX)[i] = unit(random);
            store.Floats(kParticlePositionY)[i] = unit(random);
            store.Floats(kParticlePositionZ)[i] = unit(random);
            // Neither Move nor UpdatePeers advances the age, so the particles stay at a tenth of
            // their lives however many iterations run.
            store.Floats(kParticleAgePercent)[i] = 10.0f;
            // Half a second of points: about 15 steps.
            store.Floats(kParticleInvStartLifetime)[i] = 2.0f;
            store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(random());
            velocities.emplace_back(unit(random) * 3.0f, unit(random) * 3.0f, unit(random) * 3.0f);
        }
        peers.resize(kRingParticles);
        // Forty steps are about 1.33 s, more than twice the half-second life of a point. By then
        // the deques drop old points as they record new ones, and the timed loops start from that
        // steady state, not from empty trails.
        for (int step = 0; step < 40; ++step)
        {
            Move();
            trail.UpdateRings(store, 0, kStep, false, identity);
            UpdatePeers();
        }
    }
    void Move()
    {
        // Only positions change, by a constant velocity, so the distance covered in each step
        // stays the same throughout the run.
        for (size_t i = 0; i < kRingParticles; ++i)
        {
            store.Floats(kParticlePositionX)[i] += velocities[i].x * kStep;
            store.Floats(kParticlePositionY)[i] += velocities[i].y * kStep;
            store.Floats(kParticlePositionZ)[i] += velocities[i].z * kStep;
        }
    }
    void UpdatePeers()
    {
        peerClock += kStep;
        // Squared once here so that the distance test below needs no square root.
        const float d2 = trail.minVertexDistance * trail.minVertexDistance;
        for (size_t i = 0; i < kRingParticles; ++i)
        {
            std::deque<ParticleTrailPoint>& points = peers[i];
            const float life = 1.0f / store.Floats(kParticleInvStartLifetime)[i];
            // Points are appended in time order, so the oldest is at the front and the loop can
            // stop at the first one still alive. With a life of 0.5 s, a point recorded at 1.0 is
            // dropped once the clock passes 1.5.
            while (!points.empty() && peerClock > points.front().time + life)
                points.pop_front();
            const Vector3f p(store.Floats(kParticlePositionX)[i], store.Floats(kParticlePositionY)[i], store.Floats(kParticlePositionZ)[i]);
            // An empty trail has nothing to measure from, so its first point is recorded whatever
            // the distance.
            if (!points.empty())
            {
                // Measured from the last recorded point, not the last step's position, so slow
                // motion adds up. At 0.2 units a second a step covers about 0.0067, which is too
                // short, but two steps cover 0.0133 and record a point.
                const Vector3f d = p - points.back().position;
                if (!(d2 < Dot(d, d)))
                    continue;
            }
            points.push_back(ParticleTrailPoint{p, peerClock});
        }
    }
};

void ParticleTrailRingsMorix(benchmark::State& state)
{
    RingScene& scene = bench::RowFixture<RingScene>();
    for (auto _ : state)
    {
        // The move is timed here and in the peer alike, so it adds the same work to both rows.
        scene.Move();
        scene.trail.UpdateRings(scene.store, 0, kStep, false, scene.identity);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRingParticles));
}

void ParticleTrailRingsPeer(benchmark::State& state)
{
    RingScene& scene = bench::RowFixture<RingScene>();
    for (auto _ : state)
    {
        scene.Move();
        scene.UpdatePeers();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRingParticles));
}

// The same trails held in two shapes: rings in the particle store for WriteParticleTrails, and a
// flat array of 17 points per particle for BuildStrip. Both rows write into the one vertex buffer.
// The record points at the store and modules, which the scene owns and must keep alive.
struct StripScene
{
    std::unique_ptr<ParticleStore> store = std::make_unique<ParticleStore>(kMemParticles);
    std::unique_ptr<ParticleSystemModules> modules = std::make_unique<ParticleSystemModules>(kMemParticles);
    ParticleTrailJobRecord record;
    LineParameters parameters{kMemParticles};
    std::vector<Vector3f> points;
    std::vector<uint8_t> vertices;
    uint32_t vertexCount = 0;

    StripScene()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        ParticleStore& s = *store;
        s.Reserve(kStripParticles);
        s.Resize(kStripParticles);
        s.EnableTrails();
        // This must match the stride used to index TrailPoints below, where particle i owns the 16
        // slots from i * 16.
        s.SetTrailPointsPerParticle(kStripPoints);
        modules->trail.enabled = true;
        for (size_t i = 0; i < kStripParticles; ++i)
        {
            Vector3f p(unit(random) * 5.0f, unit(random) * 5.0f, unit(random) * 5.0f + 10.0f);
            s.Floats(kParticlePositionX)[i] = p.x;
            s.Floats(kParticlePositionY)[i] = p.y;
            s.Floats(kParticlePositionZ)[i] = p.z;
            s.Floats(kParticleAgePercent)[i] = 10.0f;
            s.Floats(kParticleInvStartLifetime)[i] = 1.0f;
            s.Floats(kParticleStartSizeX)[i] = 0.3f;
            s.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(random());
            s.Words(kParticleColor)[i] = 0xFFFFFFFFu;
            // The particle's own position comes first in the flat array, ahead of its 16 recorded
            // points; this makes the seventeenth point.
            points.push_back(p);
            s.TrailCount()[i] = kStripPoints;
            s.TrailStart()[i] = 0;
            // The ring is full and has not wrapped: it starts at slot 0 and its head, the newest
            // point, is in slot 15.
            s.TrailHead()[i] = kStripPoints - 1;
            for (uint64_t k = 0; k < kStripPoints; ++k)
            {
                p += Vector3f(unit(random), unit(random), unit(random)) * 0.2f;
                // The path is generated from the particle backwards, so the ring is filled from
                // its head down while the flat array is filled forwards. For particle 2, k = 0
                // lands in slot 47 and k = 15 in slot 32.
                s.TrailPoints()[i * kStripPoints + (kStripPoints - 1 - k)].position = p;
                points.push_back(p);
            }
        }
        record.store = store.get();
        record.modules = modules.get();
        record.stripSpace.SetIdentity();
        record.output.SetIdentity();
        record.localToWorld.SetIdentity();
        // Counted only after the rings are filled, since the buffer's size and the count passed to
        // WriteParticleTrails both come from it.
        vertexCount = static_cast<uint32_t>(CountParticleTrailVertices(s, modules->trail));
        vertices.resize(size_t(vertexCount) * kStripVertexSize);
    }
};

void ParticleTrailStripsMorix(benchmark::State& state)
{
    StripScene& scene = bench::RowFixture<StripScene>();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(WriteParticleTrails(scene.record, scene.vertices.data(), scene.vertexCount));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kStripParticles));
}

void ParticleTrailStripsPeer(benchmark::State& state)
{
    StripScene& scene = bench::RowFixture<StripScene>();
    const Matrix4x4f identity = Matrix4x4f::Identity();
    for (auto _ : state)
    {
        // Back to the start of the buffer for each pass, so every iteration writes over the same
        // memory.
        uint8_t* cursor = scene.vertices.data();
        // Each particle's run is 17 points long, so particle 3 starts at point 51.
        for (size_t i = 0; i < kStripParticles; ++i)
            BuildStrip(cursor, scene.parameters, identity, identity, scene.points.data() + i * (kStripPoints + 1), kStripPoints + 1, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kStripParticles));
}
} // namespace

BENCHMARK(ParticleTrailRingsMorix)->Name("ParticleTrailRings/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleTrailRingsPeer)->Name("ParticleTrailRings/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleTrailStripsMorix)->Name("ParticleTrailStrips/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleTrailStripsPeer)->Name("ParticleTrailStrips/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
