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
// - ParticleFacingQuads: the facing-point corners of 100,000 particles with three rotations and
//   their simple vertices (ComputeQuadCornersFacingPoint3D, WriteQuadVertices), against a scalar
//   loop building the same 36-byte vertices with std::sin, std::cos and normalised cross products.
// - ParticleSheetUVs: the grid coordinates of 100,000 frame values, both sets (ComputeSheetUVs),
//   against a scalar loop dividing by the column count per particle.
// - ParticleSortByDistance: SortParticles of 100,000 particles by view distance, against std::sort
//   of the same (index, key) pairs by the same keys' bits.
// - ParticleVertexLayoutUnchanged: UpdateVertexLayout with an unchanged hash (it returns at once),
//   against a fresh derivation of the same custom list each time.
// - ParticleQuadsViewAligned: WriteParticleQuads' simple view-aligned member over 100,000 particles
//   in the fixed layout, against a plain scalar loop writing the same 36-byte vertices.
// - ParticleQuadsGeneral: the general view-aligned member (pivot, per-axis size) against the
//   simple one on the same particles.
// - ParticleGeometryJobsFourWorkers: one camera's geometry of 64 systems of 1,000 billboards
//   (PrepareGeometryJobs on the null device, then the wait for the jobs) on four job workers,
//   against the same on one worker; the Morix row prints the plain-threads control on five
//   threads beside it (BenchmarkThreadControl.h) with the cores and the load, and vs_one_worker:
//   its median run over the median of runs on one worker made in blocks between its own (the
//   queue replaced outside the timing), under the same load.
// - ParticleGeometryPrepare: the main thread's time in PrepareGeometryJobs for those 64 systems
//   (four workers, the jobs left running), against the total time of the jobs themselves (each
//   fill timed, run in place without workers).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <cmath>

#include "Foundation/Math/Gradient.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Geometry/BillboardQuadWriters.h"
#include "Modules/ParticleSystem/Geometry/ParticleRenderScratch.h"
#include "Modules/ParticleSystem/Geometry/ParticleVertexHelpers.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Renderer/ParticleGeometryJobs.h"
#include "Modules/ParticleSystem/Renderer/ParticleRenderPreparation.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Benchmarks/Support/BenchmarkMachine.h"
#include "Benchmarks/Support/BenchmarkThreadControl.h"
#include "Benchmarks/Support/BenchmarkWorkerRows.h"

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
struct QuadParticles
{
    std::vector<float> px, py, pz, rx, ry, rz, size;
    std::vector<ColorRGBA32> colors;
    QuadParticles()
        : px(kParticles)
        , py(kParticles)
        , pz(kParticles)
        , rx(kParticles)
        , ry(kParticles)
        , rz(kParticles)
        , size(kParticles)
        , colors(kParticles)
    {
        std::mt19937 random(17u);
        std::uniform_real_distribution<float> spread(-10.0f, 10.0f);
        for (size_t i = 0; i < kParticles; ++i)
        {
            px[i] = spread(random);
            py[i] = spread(random);
            pz[i] = spread(random) + 30.0f;
            rx[i] = spread(random) * 0.3f;
            ry[i] = spread(random) * 0.3f;
            rz[i] = spread(random) * 0.3f;
            size[i] = 0.5f + std::fabs(spread(random)) * 0.1f;
            colors[i] = ColorRGBA32(255, 128, 64, 255);
        }
    }
};

void ParticleFacingQuadsMorix(benchmark::State& state)
{
    const QuadParticles particles;
    std::vector<uint8_t> vertices(kParticles * 4 * 36);
    ParticleSheetUVs uv;
    ParticleSheetUVs2 second;
    SetDefaultSheetUVs(uv, second);
    Int4 identity[4];
    for (int j = 0; j < 4; ++j)
        identity[j] = Int4{j, j, j, j};
    const Float4x3 zero{Splat4(0.0f), Splat4(0.0f), Splat4(0.0f)};
    for (auto _ : state)
    {
        uint8_t* cursor = vertices.data();
        for (size_t i = 0; i < kParticles; i += 4)
        {
            const Float4x3 positions{Load4(&particles.px[i]), Load4(&particles.py[i]), Load4(&particles.pz[i])};
            const Float4x3 rotations{Load4(&particles.rx[i]), Load4(&particles.ry[i]), Load4(&particles.rz[i])};
            const Float4 half = Load4(&particles.size[i]) * 0.5f;
            ParticleQuadCorners corners;
            ComputeQuadCornersFacingPoint3D(positions, rotations, Vector3f(0, 0, 1), Vector3f(0, 0, -10), Vector3f(0, 1, 0),
                                            Vector3f(1, 0, 0), Vector3f(1, 1, 1), half, half, zero, corners);
            ParticleQuadVertexInput input;
            input.start = i;
            input.bend = Splat4(0.7f);
            input.corners = &corners;
            input.colors = particles.colors.data();
            input.uv = &uv;
            input.permutation = identity;
            WriteQuadVertices(input, cursor);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
}

struct ScalarVector
{
    float x, y, z;
};
ScalarVector Cross(const ScalarVector& a, const ScalarVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
ScalarVector Unit(const ScalarVector& v, const ScalarVector& fallback)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-15f ? ScalarVector{v.x / length, v.y / length, v.z / length} : fallback;
}

void ParticleFacingQuadsPeer(benchmark::State& state)
{
    const QuadParticles particles;
    std::vector<uint8_t> vertices(kParticles * 4 * 36);
    const float cornerU[4] = {0, 1, 1, 0};
    const float cornerV[4] = {1, 1, 0, 0};
    for (auto _ : state)
    {
        uint8_t* cursor = vertices.data();
        for (size_t i = 0; i < kParticles; ++i)
        {
            const ScalarVector p{particles.px[i], particles.py[i], particles.pz[i]};
            const ScalarVector f = Unit({p.x, p.y, p.z + 10.0f}, {0, 0, 1});
            const ScalarVector r = Unit(Cross({0, 1, 0}, f), {1, 0, 0});
            const ScalarVector u = Cross(f, r);
            const float cx = std::cos(particles.rx[i]), sx = std::sin(particles.rx[i]);
            const float cy = std::cos(particles.ry[i]), sy = std::sin(particles.ry[i]);
            const float cz = std::cos(particles.rz[i]), sz = std::sin(particles.rz[i]);
            const float c0[3] = {cy * cz - sx * sy * sz, -cx * sz, sy * cz + cy * sx * sz};
            const float c1[3] = {sx * sy * cz + cy * sz, cx * cz, sy * sz - sx * cy * cz};
            const ScalarVector x{r.x * c0[0] + u.x * c0[1] + f.x * c0[2], r.y * c0[0] + u.y * c0[1] + f.y * c0[2],
                                 r.z * c0[0] + u.z * c0[1] + f.z * c0[2]};
            const ScalarVector y{r.x * c1[0] + u.x * c1[1] + f.x * c1[2], r.y * c1[0] + u.y * c1[1] + f.y * c1[2],
                                 r.z * c1[0] + u.z * c1[1] + f.z * c1[2]};
            const float h = particles.size[i] * 0.5f;
            const float signX[4] = {-1, 1, 1, -1};
            const float signY[4] = {1, 1, -1, -1};
            const ScalarVector o0{x.x * -h + y.x * h, x.y * -h + y.y * h, x.z * -h + y.z * h};
            const ScalarVector o1{x.x * h + y.x * h, x.y * h + y.y * h, x.z * h + y.z * h};
            const ScalarVector n0 = Unit(o0, {0, 0, 0});
            const ScalarVector n1 = Unit(o1, {0, 0, 0});
            const ScalarVector normals[4] = {{0.7f * n0.x, 0.7f * n0.y, 1 + 0.7f * n0.z},
                                             {0.7f * n1.x, 0.7f * n1.y, 1 + 0.7f * n1.z},
                                             {-0.7f * n0.x, -0.7f * n0.y, 1 - 0.7f * n0.z},
                                             {-0.7f * n1.x, -0.7f * n1.y, 1 - 0.7f * n1.z}};
            const uint32_t color = particles.colors[i].GetPackedLittleEndian();
            for (int j = 0; j < 4; ++j)
            {
                const float vertex[9] = {p.x + x.x * signX[j] * h + y.x * signY[j] * h,
                                         p.y + x.y * signX[j] * h + y.y * signY[j] * h,
                                         p.z + x.z * signX[j] * h + y.z * signY[j] * h,
                                         normals[j].x,
                                         normals[j].y,
                                         normals[j].z,
                                         0.0f,
                                         cornerU[j],
                                         cornerV[j]};
                std::memcpy(cursor, vertex, sizeof(vertex));
                std::memcpy(cursor + 24, &color, sizeof(color));
                cursor += sizeof(vertex);
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
}

std::vector<float> FrameValues()
{
    std::mt19937 random(21u);
    std::uniform_real_distribution<float> frames(0.0f, 15.99f);
    std::vector<float> values(kParticles);
    for (float& value : values)
        value = frames(random);
    return values;
}

void ParticleSheetUVsMorix(benchmark::State& state)
{
    const std::vector<float> frames = FrameValues();
    std::vector<float> out(kParticles * 16);
    ParticleTextureSheetView grid;
    grid.enabled = true;
    const ParticleSheetParameters sheet{4, 0.25f, 0.25f, 0};
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; i += 4)
        {
            ParticleSheetUVs first;
            ParticleSheetUVs2 second;
            ComputeSheetUVs(sheet, Load4(&frames[i]), kParticleSheetFirstSet | kParticleSheetSecondSet, grid, false, first, second);
            std::memcpy(&out[i * 4], &first, sizeof(float) * 16);
            std::memcpy(&out[i * 4 + 16], &second, sizeof(float) * 16);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void ParticleSheetUVsPeer(benchmark::State& state)
{
    const std::vector<float> frames = FrameValues();
    std::vector<float> out(kParticles * 16);
    const int columns = 4;
    const float su = 0.25f;
    const float sv = 0.25f;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float f = frames[i];
            const int k = static_cast<int>(f);
            const int row = k / columns;
            const int column = k - row * columns;
            const int nextRow = (k + 1) / columns;
            const int nextColumn = k + 1 - nextRow * columns;
            float* o = &out[i * 16];
            const float left = column * su, bottom = 1.0f - sv - row * sv;
            const float left2 = nextColumn * su, bottom2 = 1.0f - sv - nextRow * sv;
            const float values[16] = {left,  bottom + sv,  left + su,  bottom + sv,  left + su,  bottom,  left,  bottom,
                                      left2, bottom2 + sv, left2 + su, bottom2 + sv, left2 + su, bottom2, f - k, f};
            std::memcpy(o, values, sizeof(values));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
void FillSortStore(ParticleStore& store, Matrix4x4f& view, Matrix4x4f& inverse)
{
    store.Reserve(kParticles);
    store.Resize(kParticles);
    std::mt19937 random(31u);
    std::uniform_real_distribution<float> spread(-50.0f, 50.0f);
    for (size_t i = 0; i < kParticles; ++i)
    {
        store.Floats(kParticlePositionX)[i] = spread(random);
        store.Floats(kParticlePositionY)[i] = spread(random);
        store.Floats(kParticlePositionZ)[i] = spread(random);
    }
    view.SetIdentity();
    view(2, 3) = -100.0f;
    inverse.SetIdentity();
    inverse(2, 3) = 100.0f;
}

void ParticleSortByDistanceMorix(benchmark::State& state)
{
    ParticleStore store(kMemParticles);
    Matrix4x4f view;
    Matrix4x4f inverse;
    FillSortStore(store, view, inverse);
    std::vector<ParticleSortEntry> entries(kParticles + 4);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(SortParticles(view, inverse, store, kParticleSortByDistance, entries.data()));
        benchmark::ClobberMemory();
    }
}

void ParticleSortByDistancePeer(benchmark::State& state)
{
    ParticleStore store(kMemParticles);
    Matrix4x4f view;
    Matrix4x4f inverse;
    FillSortStore(store, view, inverse);
    std::vector<ParticleSortEntry> entries(kParticles);
    const float* z = store.Floats(kParticlePositionZ);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
            entries[i] = ParticleSortEntry{static_cast<uint32_t>(i), std::min(z[i] - 100.0f, -0.000001f)};
        std::sort(entries.begin(), entries.end(), [](const ParticleSortEntry& a, const ParticleSortEntry& b) {
            uint32_t ka;
            uint32_t kb;
            std::memcpy(&ka, &a.key, 4);
            std::memcpy(&kb, &b.key, 4);
            return ka > kb;
        });
        benchmark::DoNotOptimize(entries.data());
        benchmark::ClobberMemory();
    }
}

ParticleSystemRenderer* MakeLayoutRenderer()
{
    ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(ProduceObject(
        &ParticleSystemRenderer::s_TypeRecord, &ParticleSystemRenderer::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    const int32_t codes[8] = {0, 1, 3, 4, 26, 11, 14, 44};
    renderer->SetActiveVertexStreams(codes, 8);
    renderer->UpdateVertexLayout();
    return renderer;
}

void ParticleVertexLayoutUnchangedMorix(benchmark::State& state)
{
    ParticleSystemRenderer* renderer = MakeLayoutRenderer();
    for (auto _ : state)
    {
        renderer->UpdateVertexLayout();
        benchmark::DoNotOptimize(renderer->vertexStride);
    }
    Object::Delete(renderer);
}

void ParticleVertexLayoutUnchangedPeer(benchmark::State& state)
{
    ParticleSystemRenderer* renderer = MakeLayoutRenderer();
    for (auto _ : state)
    {
        renderer->layoutHash = 0;
        renderer->UpdateVertexLayout();
        benchmark::DoNotOptimize(renderer->vertexStride);
    }
    Object::Delete(renderer);
}
// 100,000 particles in front of a view-aligned camera.
struct QuadJob
{
    ParticleStore store{kMemParticles};
    ParticleRenderSnapshot render;
    ParticleParameterSnapshot parameters;
    ParticleRenderScratch scratch;
    std::vector<uint8_t> vertices;

    explicit QuadJob(bool general)
    {
        store.Reserve(kParticles);
        store.Resize(kParticles);
        if (general)
            store.Enable3DSize();
        std::mt19937 random(41u);
        std::uniform_real_distribution<float> spread(-10.0f, 10.0f);
        for (size_t i = 0; i < kParticles; ++i)
        {
            store.Floats(kParticlePositionX)[i] = spread(random);
            store.Floats(kParticlePositionY)[i] = spread(random);
            store.Floats(kParticlePositionZ)[i] = spread(random) - 30.0f;
            store.Floats(kParticleRotationZ)[i] = spread(random) * 0.3f;
            store.Floats(kParticleStartSizeX)[i] = 0.5f;
            store.Floats(kParticleAgePercent)[i] = 50.0f;
            if (general)
                store.Floats(kParticleStartSizeY)[i] = 0.75f;
        }
        render.cameraToWorld.SetIdentity();
        render.particleToWorld.SetIdentity();
        render.particleToCamera.SetIdentity();
        render.localAlignment.SetIdentity();
        render.depthRow = Vector4f(0, 0, 1, 0);
        render.maxSizeConstant = -1.0f;
        render.normalBend = 0.7f;
        render.baseNormal = Vector3f(0, 0, 0.7f);
        if (general)
            parameters.pivot = Vector3f(0.1f, 0.2f, 0.0f);
        scratch.Allocate(kParticles, false, false);
        std::fill(scratch.colors, scratch.colors + scratch.capacity, ColorRGBA32(255, 255, 255, 255));
        vertices.resize(kParticles * 4 * 36);
    }
    ~QuadJob() { scratch.Release(); }

    void Write()
    {
        BillboardQuadInput input;
        input.vertices = vertices.data();
        input.render = &render;
        input.parameters = &parameters;
        input.store = &store;
        input.scratch = &scratch;
        BillboardQuadMember member;
        member.general = store.has3DSize;
        member.valid = true;
        WriteParticleQuads(member, input);
    }
};

void ParticleQuadsViewAlignedMorix(benchmark::State& state)
{
    QuadJob job(false);
    for (auto _ : state)
    {
        job.Write();
        benchmark::ClobberMemory();
    }
}

void ParticleQuadsViewAlignedPeer(benchmark::State& state)
{
    QuadJob job(false);
    const float* x = job.store.Floats(kParticlePositionX);
    const float* y = job.store.Floats(kParticlePositionY);
    const float* z = job.store.Floats(kParticlePositionZ);
    const float* rotation = job.store.Floats(kParticleRotationZ);
    const float* size = job.store.Floats(kParticleStartSizeX);
    const float cornerU[4] = {0, 1, 1, 0};
    const float cornerV[4] = {1, 1, 0, 0};
    const float signX[4] = {-1, 1, 1, -1};
    const float signY[4] = {1, 1, -1, -1};
    for (auto _ : state)
    {
        uint8_t* cursor = job.vertices.data();
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float c = std::cos(rotation[i]);
            const float s = std::sin(rotation[i]);
            const float h = 0.5f * size[i];
            const ScalarVector r{c, s, 0.0f};
            const ScalarVector u{-s, c, 0.0f};
            const ScalarVector o0{(-r.x + u.x) * h, (-r.y + u.y) * h, 0.0f};
            const ScalarVector o1{(r.x + u.x) * h, (r.y + u.y) * h, 0.0f};
            const ScalarVector n0 = Unit(o0, {0, 0, 0});
            const ScalarVector n1 = Unit(o1, {0, 0, 0});
            const ScalarVector normals[4] = {{0.7f * n0.x, 0.7f * n0.y, 0.7f},
                                             {0.7f * n1.x, 0.7f * n1.y, 0.7f},
                                             {-0.7f * n0.x, -0.7f * n0.y, 0.7f},
                                             {-0.7f * n1.x, -0.7f * n1.y, 0.7f}};
            const uint32_t color = job.scratch.colors[i].GetPackedLittleEndian();
            for (int j = 0; j < 4; ++j)
            {
                const float vertex[9] = {x[i] + (r.x * signX[j] + u.x * signY[j]) * h,
                                         y[i] + (r.y * signX[j] + u.y * signY[j]) * h,
                                         z[i],
                                         normals[j].x,
                                         normals[j].y,
                                         normals[j].z,
                                         0.0f,
                                         cornerU[j],
                                         cornerV[j]};
                std::memcpy(cursor, vertex, sizeof(vertex));
                std::memcpy(cursor + 24, &color, sizeof(color));
                cursor += sizeof(vertex);
            }
        }
        benchmark::DoNotOptimize(job.vertices.data());
        benchmark::ClobberMemory();
    }
}

void ParticleQuadsGeneralMorix(benchmark::State& state)
{
    QuadJob job(true);
    for (auto _ : state)
    {
        job.Write();
        benchmark::ClobberMemory();
    }
}

void ParticleQuadsGeneralPeer(benchmark::State& state)
{
    QuadJob job(false);
    for (auto _ : state)
    {
        job.Write();
        benchmark::ClobberMemory();
    }
}

// Dynamic geometry in host memory, one chunk reused: the null device's own maps no memory.
class HostGeometryBuffer : public DynamicGeometryBuffer
{
public:
    explicit HostGeometryBuffer(GfxDevice* device) : DynamicGeometryBuffer(device, kDynamicGeometryBufferPerChunk, 0, 0) {}

    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, GfxPrimitiveType,
                  DynamicGeometryChunkHandle& outChunk) override
    {
        m_Vertices.resize(size_t(vertexStride) * maxVertices);
        m_Indices.resize(size_t(indexSize) * maxIndices);
        outChunk.chunkIndex = 0;
        outChunk.frameAndSide = GetFrame() | (IsRenderThreadSide() ? kDynamicChunkRenderThreadSideBit : 0u);
        outChunk.vertexData = m_Vertices.empty() ? nullptr : m_Vertices.data();
        outChunk.indexData = m_Indices.empty() ? nullptr : m_Indices.data();
        return true;
    }
    void ReleaseChunk(DynamicGeometryChunkHandle&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicGeometryChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, const DynamicChunkRange*, int) override {}
    void* AcquireVertexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void* AcquireIndexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void DrawChunkBuffers(const DynamicGeometryChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange*, int, uint32_t,
                          uint32_t) override
    {
    }
    void CommitChunk(const DynamicGeometryChunkHandle&, uint32_t, uint32_t) override {}

private:
    std::vector<uint8_t> m_Vertices;
    std::vector<uint8_t> m_Indices;
};

// The null device over host geometry, its fills timed one by one (for the jobs' total).
class FillTimingDevice : public NullGfxDevice
{
public:
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override { return MORIX_NEW(HostGeometryBuffer, GetMemoryLabel(), this); }
    void ScheduleDynamicGeometryJobs(DynamicGeometryJobFillFunction fill, DynamicGeometryJobCombineFunction combine,
                                     DynamicGeometryJobFinishFunction finish, DynamicGeometryJobData* jobData, uint32_t count,
                                     GfxPrimitiveType topology, DynamicGeometryChunkHandle& outChunk) override
    {
        s_Fill = fill;
        NullGfxDevice::ScheduleDynamicGeometryJobs(fill != nullptr ? &TimedFill : nullptr, combine, finish, jobData, count, topology,
                                                   outChunk);
    }
    static std::atomic<int64_t> s_FillNanoseconds;

private:
    static void TimedFill(void* jobData, uint32_t index)
    {
        const auto start = std::chrono::steady_clock::now();
        s_Fill(jobData, index);
        s_FillNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    }
    inline static DynamicGeometryJobFillFunction s_Fill = nullptr;
};
std::atomic<int64_t> FillTimingDevice::s_FillNanoseconds{0};

// 64 systems of 1,000 billboards each in front of the camera, the device current.
struct GeometryScene
{
    static constexpr int kSystems = 64;
    static constexpr size_t kSystemParticles = 1000;

    FillTimingDevice device;
    std::vector<GameObject*> objects;
    std::vector<RendererCore*> renderers;
    ParticleCameraState camera;
    Matrix4x4f view;

    GeometryScene()
    {
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        camera.viewSizeFactor = 2.0f;
        camera.projectionFactor = 1.0f;
        view.SetIdentity();
        view(2, 3) = -20.0f;
        std::mt19937 random(57u);
        std::uniform_real_distribution<float> spread(-10.0f, 10.0f);
        for (int k = 0; k < kSystems; ++k)
        {
            GameObject* object = CreateGameObject("Particles", "Transform", nullptr);
            auto* system = static_cast<ParticleSystem*>(AddComponent(*object, ParticleSystem::GetStaticTypeRecord()));
            ParticleStore& store = system->GetParticles();
            store.Reserve(kSystemParticles);
            store.Resize(kSystemParticles);
            for (size_t i = 0; i < kSystemParticles; ++i)
            {
                store.Floats(kParticlePositionX)[i] = spread(random);
                store.Floats(kParticlePositionY)[i] = spread(random);
                store.Floats(kParticlePositionZ)[i] = spread(random);
                store.Floats(kParticleRotationZ)[i] = spread(random) * 0.3f;
                store.Floats(kParticleStartSizeX)[i] = 0.5f;
                store.Floats(kParticleInvStartLifetime)[i] = 1.0f;
                store.Words(kParticleColor)[i] = 0xFFFFFFFFu;
            }
            objects.push_back(object);
            renderers.push_back(object->QueryComponent<ParticleSystemRenderer>());
        }
    }
    ~GeometryScene()
    {
        GetParticleSystemManager().WaitForGeometryJobs();
        device.GetGeometryJobTasks().ReleasePendingChunk(device);
        for (GameObject* object : objects)
            DestroyObjectImmediate(object);
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    void Prepare() { PrepareGeometryJobs(device, renderers.data(), int32_t(renderers.size()), camera, view); }
    // The last system's quads were written: its first vertex is no longer zero.
    bool Drew() const
    {
        const ParticleGeometryFrameState& geometry = static_cast<const ParticleSystemRenderer*>(renderers.back())->frameGeometry;
        if (geometry.particleCount != kSystemParticles || geometry.geometryChunk.vertexData == nullptr)
            return false;
        float first[3];
        std::memcpy(first, static_cast<const uint8_t*>(geometry.geometryChunk.vertexData) + geometry.vertexByteOffset, sizeof(first));
        return first[0] != 0.0f || first[1] != 0.0f || first[2] != 0.0f;
    }
};

// About the geometry's work on one thread (the row on one worker), for the plain-threads control.
constexpr double kGeometryControlSeconds = 750e-6;

// With control set, each timed run is followed by a run of the plain-threads control on as many
// threads as the jobs have (the workers and the waiting main thread), outside the timing.
void RunGeometryJobs(benchmark::State& state, int32_t workers, bool control)
{
    // The queue first: the scene's end waits for its last chunk while the workers are there.
    test::ScopedJobWorkers queue(workers);
    GeometryScene scene;
    std::unique_ptr<bench::ThreadControl> threads;
    if (control)
        threads = std::make_unique<bench::ThreadControl>(workers + 1, kGeometryControlSeconds);
    const auto prepareSeconds = [&scene] {
        const auto start = std::chrono::steady_clock::now();
        scene.Prepare();
        GetParticleSystemManager().WaitForGeometryJobs();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    bench::TimeWorkerRuns(state, workers, threads.get(), 16, prepareSeconds);
    if (!scene.Drew())
        state.SkipWithError("the systems got no geometry");
    state.SetItemsProcessed(state.iterations() * GeometryScene::kSystems * int64_t(GeometryScene::kSystemParticles));
}

void ParticleGeometryJobsFourWorkers(benchmark::State& state) { RunGeometryJobs(state, 4, true); }
void ParticleGeometryJobsOneWorker(benchmark::State& state) { RunGeometryJobs(state, 1, false); }

void ParticleGeometryPrepareMainThread(benchmark::State& state)
{
    // The queue first: the scene's end waits for its last chunk while the workers are there.
    test::ScopedJobWorkers queue(4);
    GeometryScene scene;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        scene.Prepare();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        GetParticleSystemManager().WaitForGeometryJobs();
    }
    if (!scene.Drew())
        state.SkipWithError("the systems got no geometry");
}

void ParticleGeometryPrepareJobsTotal(benchmark::State& state)
{
    // The queue first: the scene's end waits for its last chunk while the workers are there.
    test::ScopedJobWorkers queue(0);
    GeometryScene scene;
    for (auto _ : state)
    {
        FillTimingDevice::s_FillNanoseconds = 0;
        scene.Prepare();
        GetParticleSystemManager().WaitForGeometryJobs();
        state.SetIterationTime(double(FillTimingDevice::s_FillNanoseconds.load()) * 1e-9);
    }
    if (!scene.Drew())
        state.SkipWithError("the systems got no geometry");
}
} // namespace

BENCHMARK(ParticleEnableNoiseTotalMorix)->Name("ParticleEnableNoiseTotal/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleEnableNoiseTotalPeer)->Name("ParticleEnableNoiseTotal/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleGradientBlend4Morix)->Name("ParticleGradientBlend4/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleGradientBlend4Peer)->Name("ParticleGradientBlend4/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleCopyCloseGapsMorix)->Name("ParticleCopyCloseGaps/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleCopyCloseGapsPeer)->Name("ParticleCopyCloseGaps/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleFacingQuadsMorix)->Name("ParticleFacingQuads/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleFacingQuadsPeer)->Name("ParticleFacingQuads/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleSheetUVsMorix)->Name("ParticleSheetUVs/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleSheetUVsPeer)->Name("ParticleSheetUVs/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleSortByDistanceMorix)->Name("ParticleSortByDistance/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleSortByDistancePeer)->Name("ParticleSortByDistance/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleVertexLayoutUnchangedMorix)->Name("ParticleVertexLayoutUnchanged/Morix");
BENCHMARK(ParticleVertexLayoutUnchangedPeer)->Name("ParticleVertexLayoutUnchanged/Peer");
BENCHMARK(ParticleQuadsViewAlignedMorix)->Name("ParticleQuadsViewAligned/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleQuadsViewAlignedPeer)->Name("ParticleQuadsViewAligned/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleQuadsGeneralMorix)->Name("ParticleQuadsGeneral/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleQuadsGeneralPeer)->Name("ParticleQuadsGeneral/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleGeometryJobsFourWorkers)->Name("ParticleGeometryJobsFourWorkers/Morix")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(ParticleGeometryJobsOneWorker)->Name("ParticleGeometryJobsFourWorkers/Peer")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(ParticleGeometryPrepareMainThread)->Name("ParticleGeometryPrepare/Morix")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(ParticleGeometryPrepareJobsTotal)->Name("ParticleGeometryPrepare/Peer")->Unit(benchmark::kMicrosecond)->UseManualTime();
} // namespace MORIX_BENCHMARK_LOCAL
