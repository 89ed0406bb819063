// The texture-sheet and custom data modules' kernels.
//
// - SheetFrames: the texture-sheet frames of 100,000 particles with one polynomial frame curve
//   (the default ramp) and a constant start frame over the whole sheet, against a scalar loop of
//   the same formula (the curve's two cubic segments, the cycles and the fraction per particle).
// - CustomDataVector: the custom data module's update of 100,000 particles with one stream of
//   four components, each two constants, against a scalar loop drawing each particle's random
//   value and blending per component.
// - ParticleLightsUpdate: the lights module's step for 1,000 lit particles with a point light
//   prefab in its steady state (the pool's records reused), against copying 1,000 light
//   records from the prefab's and setting the same fields in a plain loop (each copy released).
// - ParticleLightsHandOver: the hand-over of 200 records to a camera's light culling, against
//   the same sphere test, screen rectangle and entry setup over the records in a bare loop.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Plane.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/Rendering/Culling/LightCulling.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times kernels that set how particles look: sheet frames, custom data streams and the lights
// attached to particles. AppearanceSystem serves the first two, with random ages and seeds as
// their input. LitSystem serves the light rows and holds a prefab light, a camera's culling data
// and a Step that runs the lights module once. The update peer builds its light records from the
// module's template, whereas the hand-over rows first call Step and then work on the records it
// left in use.
constexpr int kParticles = 100000;

struct AppearanceSystem
{
    ParticleSystem* system = static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    // Four floats longer than the particle count, so a write running slightly past the last
    // particle still lands in the buffer.
    std::vector<float> frames = std::vector<float>(kParticles + 4);

    AppearanceSystem()
    {
        ParticleStore& store = system->GetParticles();
        store.Reserve(kParticles);
        store.Resize(kParticles);
        std::mt19937 random(350u);
        for (int i = 0; i < kParticles; ++i)
        {
            // Ages are percentages of the lifetime, 0 to 100; the frame peer multiplies by 0.01 to
            // get the curve's 0 to 1 input.
            store.Floats(kParticleAgePercent)[i] = std::uniform_real_distribution<float>(0.0f, 100.0f)(random);
            store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(random());
        }
        ParticleSystemModules& modules = system->GetModules();
        modules.uv.enabled = true;
        modules.uv.cycles = 2.0f;
        modules.uv.tilesX = modules.uv.tilesY = 4;
        CustomDataModule& custom = modules.customData;
        custom.enabled = true;
        custom.mode[0] = kCustomDataVector;
        for (int c = 0; c < 4; ++c)
        {
            // The upper constant differs per component (1, 2, 3 and 4) while the lower one is -1
            // for the four of them, so a mixed-up component would show in the values.
            custom.Vector(0, c).Reset(kMinMaxCurveScalarRange, 1.0f + static_cast<float>(c));
            custom.Vector(0, c).minScalar = -1.0f;
        }
        // Both custom data rows write into these columns, so they are enabled here, outside the
        // timed loops.
        store.EnableCustomData(1);
    }
    ~AppearanceSystem() { Object::Delete(system); }
};

void SheetFramesMorix(benchmark::State& state)
{
    AppearanceSystem& fixture = bench::RowFixture<AppearanceSystem>();
    const UVModule& uv = fixture.system->GetModules().uv;
    const ParticleStore& store = fixture.system->GetParticles();
    for (auto _ : state)
    {
        // The kernel gets the bare particle count; the four spare floats are not part of it.
        uv.Update(store, fixture.frames.data(), kParticles);
        benchmark::DoNotOptimize(fixture.frames.data());
        benchmark::ClobberMemory();
    }
}

void SheetFramesPeer(benchmark::State& state)
{
    AppearanceSystem& fixture = bench::RowFixture<AppearanceSystem>();
    const UVModule& uv = fixture.system->GetModules().uv;
    // Reads the curve's cubic form directly, so this row depends on frameOverTime holding a curve
    // that has one.
    const FastCubicCurve& curve = uv.frameOverTime.maxCurve->fastCubic;
    // Read once before the loop: start frame and cycles are constants here, so the age is the only
    // input that varies per particle.
    const float start = uv.startFrame.scalar;
    const float cycles = uv.cycles;
    const ParticleStore& store = fixture.system->GetParticles();
    const float* ages = store.Floats(kParticleAgePercent);
    float* out = fixture.frames.data();
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
        {
            const float t = ages[i] * 0.01f;
            const float x = start + curve.Evaluate(t) * cycles;
            // Keeps the fraction, so the frame repeats with each cycle. A start of 0, a curve
            // value of 0.75 and 2 cycles give 1.5, hence 0.5. Because floor rounds down, a
            // negative value also wraps into the range: -0.25 becomes 0.75.
            out[i] = x - std::floor(x);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void CustomDataVectorMorix(benchmark::State& state)
{
    AppearanceSystem& fixture = bench::RowFixture<AppearanceSystem>();
    const CustomDataModule& custom = fixture.system->GetModules().customData;
    ParticleStore& store = fixture.system->GetParticles();
    for (auto _ : state)
    {
        // The particle range starts at 0 and spans the whole store, as the peer's loops do.
        custom.Update(store, 0, kParticles);
        benchmark::ClobberMemory();
    }
}

void CustomDataVectorPeer(benchmark::State& state)
{
    AppearanceSystem& fixture = bench::RowFixture<AppearanceSystem>();
    const CustomDataModule& custom = fixture.system->GetModules().customData;
    ParticleStore& store = fixture.system->GetParticles();
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    const ParticleArrayId columns[4] = {kParticleCustomData1X, kParticleCustomData1Y, kParticleCustomData1Z, kParticleCustomData1W};
    for (auto _ : state)
    {
        // Components on the outside, particles on the inside: a pass reads the seeds and fills one
        // output column from end to end.
        for (int c = 0; c < 4; ++c)
        {
            const MinMaxCurve& curve = custom.Vector(0, c);
            float* out = store.Floats(columns[c]);
            // A separate constant per component keeps the four values of a particle from sharing
            // one draw, although they start from the same seed.
            const uint32_t constant = CustomDataModule::kVectorRandomConstant + static_cast<uint32_t>(c);
            // Blends from the lower constant to the upper one. With -1 and 3, a draw of 0.5 gives
            // -1 + 4 * 0.5 = 1.
            for (int i = 0; i < kParticles; ++i)
                out[i] = curve.minScalar + (curve.scalar - curve.minScalar) * ParticleRandom01(seeds[i], constant);
        }
        benchmark::ClobberMemory();
    }
}

// 1,000 lit particles in view of a camera at the origin, a point light prefab.
struct LitSystem
{
    static constexpr int kLit = 1000;
    ParticleSystem* system = static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    // Created with a Light component, which the constructor looks up and dereferences without a
    // test.
    GameObject* prefabObject = CreateGameObject("Prefab", "Transform", "Light", nullptr);
    ShadowCullData shadow;
    NodeCullParameters parameters;
    // Points at shadow and parameters, and shadow points at parameters as well. The fixture must
    // therefore stay where it was built, since a copy would refer back to the original.
    LightCullJobData job;

    LitSystem()
    {
        Light& prefab = *prefabObject->QueryComponent<Light>();
        prefab.SetType(LightType::Point);
        prefab.SetRange(0.5f);
        ParticleStore& store = system->GetParticles();
        store.Reserve(kLit);
        store.Resize(kLit);
        // Light storage is enabled before the loop sets the light bits.
        store.EnableLights();
        std::mt19937 random(343u);
        for (int i = 0; i < kLit; ++i)
        {
            // At the nearest depth, 8, a 60 degree view is about 4.6 units high to either side of
            // the axis, and the aspect is square. Centres within 4 units therefore lie inside the
            // frustum at any depth drawn here.
            store.Floats(kParticlePositionX)[i] = std::uniform_real_distribution<float>(-4.0f, 4.0f)(random);
            store.Floats(kParticlePositionY)[i] = std::uniform_real_distribution<float>(-4.0f, 4.0f)(random);
            store.Floats(kParticlePositionZ)[i] = std::uniform_real_distribution<float>(8.0f, 20.0f)(random);
            store.Floats(kParticleAgePercent)[i] = std::uniform_real_distribution<float>(0.0f, 100.0f)(random);
            // Stored as a reciprocal, so 0.5 stands for a lifetime of 2.
            store.Floats(kParticleInvStartLifetime)[i] = 0.5f;
            store.Floats(kParticleStartSizeX)[i] = 1.0f;
            store.Words(kParticleColor)[i] = 0xFFFFFFFFu;
            store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(random());
            store.SetLightBit(i, true);
        }
        system->GetState().localToWorld = Matrix4x4f::Identity();
        system->GetState().emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
        LightsModule& lights = system->GetModules().lights;
        lights.enabled = true;
        lights.light = PPtr<Light>(&prefab);
        // Called once the prefab has its type and range and the module refers to it. The update
        // peer reads the resulting template through GetTemplate.
        lights.UpdateTemplate();

        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        Matrix4x4f flip;
        // The particles sit at positive z and the view direction is +z, while the perspective
        // matrix looks along negative z. Negating z first puts them in front of the camera;
        // without it they would fall behind.
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        shadow.worldToClip = projection * flip;
        shadow.cullingMask = ~0u;
        shadow.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
        shadow.nearClip = shadow.projectionNear = 0.3f;
        shadow.farClip = 100.0f;
        Plane planes[6];
        // The planes come from the finished clip matrix, so they agree with the matrix used for
        // the screen rectangles. The local array only has to last until Init has run.
        ExtractFrustumPlanes(shadow.worldToClip, planes);
        parameters.Init(LodCameraParameters(), ~0u, planes, 6);
        shadow.cullParameters = &parameters;
        job.parameters = &parameters;
        job.shadowCullData = &shadow;
        job.context.cullingMask = ~0u;
        job.context.farDistance = 100.0f;
    }
    ~LitSystem()
    {
        // The lights are given back while the module still exists. The system then goes before the
        // prefab its module refers to.
        system->GetModules().lights.ReleaseLights();
        Object::Delete(system);
        DestroyObjectImmediate(prefabObject);
    }
    // Runs the lights module by itself with a step of 0.02. No other module is stepped, so nothing
    // here moves or ages the particles, and repeated calls see the same scene.
    void Step()
    {
        ParticleSystemUpdateData data(*system, nullptr);
        ParticleSystemModules& modules = system->GetModules();
        modules.lights.UpdateLights(data, system->GetParticles(), 0, ParticleStepLengths::Splat(0.02f), modules.color,
                                    modules.colorBySpeed);
    }
};

void ParticleLightsUpdateMorix(benchmark::State& state)
{
    LitSystem& fixture = bench::RowFixture<LitSystem>();
    // An untimed first step, so the cost of lighting the particles for the first time stays out of
    // the measurement.
    fixture.Step();
    for (auto _ : state)
    {
        fixture.Step();
        benchmark::ClobberMemory();
    }
}

void ParticleLightsUpdatePeer(benchmark::State& state)
{
    LitSystem& fixture = bench::RowFixture<LitSystem>();
    // Dereferenced directly, which relies on the fixture's UpdateTemplate call having produced a
    // template.
    const LightRenderData& source = *fixture.system->GetModules().lights.GetTemplate();
    const ParticleStore& store = fixture.system->GetParticles();
    std::vector<LightRenderData*> records(LitSystem::kLit);
    for (auto _ : state)
    {
        for (int i = 0; i < LitSystem::kLit; ++i)
        {
            // A fresh copy per particle and pass, so allocation and release are part of the peer's
            // time.
            LightRenderData* record = LightRenderData::CreateCopy(source, kMemParticles);
            Matrix4x4f placed = Matrix4x4f::Identity();
            placed.SetTranslate(Vector3f(store.Floats(kParticlePositionX)[i], store.Floats(kParticlePositionY)[i], store.Floats(kParticlePositionZ)[i]));
            record->localToWorld = placed;
            // InvertAffine writes the inverse straight into the record, keeping its two matrices a
            // matching pair.
            placed.InvertAffine(record->worldToLocal);
            record->color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
            record->intensity = source.intensity;
            // The particle's size scales the template's range: the prefab's 0.5 times a size of 1
            // stays 0.5.
            record->range = source.range * store.Floats(kParticleStartSizeX)[i];
            // Comes after the matrices, colour, intensity and range, as values derived from them
            // would otherwise be out of date.
            record->UpdateDerivedValues();
            records[static_cast<size_t>(i)] = record;
        }
        // Released in a second loop, so the 1,000 records are alive together in each pass. The
        // vector keeps stale pointers afterwards, and the next pass overwrites them before they
        // are read.
        for (LightRenderData* record : records)
            record->Release();
        benchmark::ClobberMemory();
    }
}

// Has to stay at or below LitSystem::kLit, as there is one light at most per lit particle.
constexpr size_t kHandedOver = 200;

void ParticleLightsHandOverMorix(benchmark::State& state)
{
    LitSystem& fixture = bench::RowFixture<LitSystem>();
    LightsModule& lights = fixture.system->GetModules().lights;
    // The limit is set before the step, so the step picks its lights under it and the timed call
    // hands over no more than these.
    lights.maxLights = static_cast<int32_t>(kHandedOver);
    fixture.Step();
    VisibleLightList list(kMemTempAlloc);
    for (auto _ : state)
    {
        // The counter restarts in each pass, and the list is released at the end of it, so a pass
        // does not build on the entries of the one before.
        int32_t counter = 0;
        lights.AddVisibleLights(&fixture.job, nullptr, &list, &counter, static_cast<int32_t>(LightType::Point));
        benchmark::DoNotOptimize(counter);
        list.Release();
    }
}

void ParticleLightsHandOverPeer(benchmark::State& state)
{
    LitSystem& fixture = bench::RowFixture<LitSystem>();
    fixture.Step();
    // Fetched after the step, which decides which records are in use. The loop below indexes the
    // first 200, so the step has to leave at least that many.
    const auto& records = fixture.system->GetModules().lights.GetUsedLights();
    VisibleLightList list(kMemTempAlloc);
    for (auto _ : state)
    {
        int32_t counter = 0;
        for (size_t k = 0; k < kHandedOver; ++k)
        {
            LightRenderData* record = records[k];
            const Vector3f centre = record->GetPosition();
            // Written as a negated less-than, so a value equal to the range is dropped, and so is
            // a NaN, for which the comparison is false. With a range of 0.5, 0.3 goes on and 0.5
            // is skipped.
            if (!(GetSmallestPlaneViolation(centre, fixture.parameters.cullingPlanes, fixture.parameters.cullingPlaneCount) < record->range))
                continue;
            Vector4f rects[2];
            int32_t eyeMask = 0;
            CalculateLightScreenRect(fixture.shadow, *record, 1, rects, eyeMask);
            // An empty mask means the light shows in no eye, so it gets no entry.
            if (eyeMask == 0)
                continue;
            // The reference is taken after both tests have passed, so a skipped record's count
            // stays untouched and the counter matches the number of entries.
            record->AddRef();
            ++counter;
            // Refers into the list, so it is filled completely before another emplace_back can
            // move the entries.
            VisibleLight& entry = list.entries.emplace_back();
            entry.lightData = record;
            SetupLocalLightEntry(fixture.job.context, fixture.shadow, Vector4f(centre.x, centre.y, centre.z, record->range), rects, false, true,
                                 1.0f, entry);
        }
        benchmark::DoNotOptimize(counter);
        list.Release();
    }
}
} // namespace

// The update and hand-over pairs handle 1,000 and 200 lights per pass against 100,000 particles in
// the first two pairs, so times compare within a pair and not across pairs.
BENCHMARK(SheetFramesMorix)->Name("SheetFrames/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(SheetFramesPeer)->Name("SheetFrames/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(CustomDataVectorMorix)->Name("CustomDataVector/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(CustomDataVectorPeer)->Name("CustomDataVector/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleLightsUpdateMorix)->Name("ParticleLightsUpdate/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleLightsUpdatePeer)->Name("ParticleLightsUpdate/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleLightsHandOverMorix)->Name("ParticleLightsHandOver/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleLightsHandOverPeer)->Name("ParticleLightsHandOver/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
