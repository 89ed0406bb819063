// The particle frame update beside the same work done plainly.
//
// - ParticleFrameUpdate: one frame (positions 72 and 82) of 256 playing systems of 2,000
//   particles each, stepped in jobs on 8 workers, against the same updates (preparation, one
//   update, completion) run one after another on the calling thread; vs_one_worker holds it to
//   the frame on one worker, beside the plain-threads controls (BenchmarkThreadControl.h).
// - ParticleStepLoop: one step of one 100,000-particle system with no modules (ageing, motion
//   and the sweep of the dead), against a scalar loop doing the same to the same arrays.
// - ParticleBounds: the bounds of 100,000 stretched billboards (positions and tails), against a
//   scalar minimum and maximum over the same arrays with the same tail per particle.
// - ParticleFinishFrame: the frame's end over 2,000 listed systems with nothing pending and
//   nothing finished, against a bare loop over the same list asking the same of each.
//
// Each row makes its systems and a time manager of its own and leaves neither behind.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Benchmarks/Support/BenchmarkMachine.h"
#include "Benchmarks/Support/BenchmarkThreadControl.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr float kFrame = 1.0f / 60.0f;

// A time manager in its slot whose every frame is 1/60 s.
class FrameClock
{
public:
    FrameClock() : m_Previous(GetGameManagerByIndexUnchecked(kManagerSlotTimeManager))
    {
        m_Time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::s_TypeRecord, &TimeManager::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kAwakeModeDefault);
        m_Time->SetCaptureFrameRate(60);
        m_Time->ResetTime(true);
        m_Time->Update();
    }
    ~FrameClock()
    {
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Previous);
        Object::Delete(m_Time);
    }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;
    void Next() { m_Time->Update(); }

private:
    TimeManager* m_Time = nullptr;
    Object* m_Previous = nullptr;
};

// Systems on game objects of their own, playing, with particles that outlive the run.
class Systems
{
public:
    Systems(int count, size_t particles, ParticleSystemRenderMode mode = kParticleSystemRenderBillboard)
    {
        std::mt19937 random(7u);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int i = 0; i < count; ++i)
        {
            GameObject* gameObject = CreateGameObject("Particles", "ParticleSystem", nullptr);
            ParticleSystem& system = *gameObject->QueryComponent<ParticleSystem>();
            system.GetParticleRenderer()->SetRenderMode(mode);
            system.SetRandomSeed(static_cast<uint32_t>(i + 1));
            system.Play(false);
            ParticleStore& store = system.GetParticles();
            store.Reserve(particles);
            store.Resize(particles);
            for (size_t p = 0; p < particles; ++p)
            {
                for (ParticleArrayId id : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityX,
                                           kParticleVelocityY, kParticleVelocityZ})
                    store.Floats(id)[p] = unit(random) * 10.0f;
                store.Floats(kParticleAgePercent)[p] = 10.0f + 10.0f * unit(random);
                store.Floats(kParticleInvStartLifetime)[p] = 1e-6f;
                store.Floats(kParticleStartSizeX)[p] = 1.0f;
            }
            // Written as a script writes particles: no procedural culling.
            system.GetState().settingsDirty = true;
            m_Systems.push_back(&system);
        }
    }
    ~Systems()
    {
        for (ParticleSystem* system : m_Systems)
            DestroyObjectImmediate(&system->GetGameObject());
    }
    Systems(const Systems&) = delete;
    Systems& operator=(const Systems&) = delete;

    const std::vector<ParticleSystem*>& Get() const { return m_Systems; }

private:
    std::vector<ParticleSystem*> m_Systems;
};

constexpr int32_t kFrameUpdateWorkers = 8;
// About the frame's work on one thread (the peer's time), and the bytes the update's ageing and
// motion pass over (16 floats of each of 2,000 particles in each of 256 systems), for the
// controls.
constexpr double kFrameUpdateControlSeconds = 1e-3;
constexpr size_t kFrameUpdateStreamBytes = size_t(256) * 2000 * 16 * sizeof(float);

double FrameUpdateSeconds(FrameClock& clock, ParticleSystemManager& manager)
{
    const auto start = std::chrono::steady_clock::now();
    clock.Next();
    manager.ScheduleFrameUpdate();
    manager.FinishFrameUpdate();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The frame on eight workers, each frame beside a run of the plain-threads control on nine
// threads (and every eighth beside the streaming control over the systems' bytes), with blocks
// of frames on one worker between them (the queue replaced outside the timing): vs_one_worker is
// the median frame over the median frame on one worker.
void ParticleFrameUpdateMorix(benchmark::State& state)
{
    test::ScopedJobWorkers workers(kFrameUpdateWorkers);
    FrameClock clock;
    Systems systems(256, 2000);
    ParticleSystemManager& manager = GetParticleSystemManager();
    bench::ThreadControl control(kFrameUpdateWorkers + 1, kFrameUpdateControlSeconds);
    bench::ThreadControl stream(kFrameUpdateWorkers + 1, 0.0, kFrameUpdateStreamBytes);
    std::vector<double> frames;
    std::vector<double> oneWorker;
    constexpr int kBlock = 16;
    int inBlock = 0;
    for (auto _ : state)
    {
        const double seconds = FrameUpdateSeconds(clock, manager);
        frames.push_back(seconds);
        state.SetIterationTime(seconds);
        control.RunOnce();
        if (++inBlock % 8 == 0)
            stream.RunOnce();
        if (inBlock == kBlock)
        {
            inBlock = 0;
            test::ScopedJobWorkers::SetMainQueueWorkers(1);
            for (int i = 0; i < kBlock / 2; ++i)
                oneWorker.push_back(FrameUpdateSeconds(clock, manager));
            test::ScopedJobWorkers::SetMainQueueWorkers(kFrameUpdateWorkers);
        }
    }
    benchmark::DoNotOptimize(systems.Get().front()->GetState().time);
    if (!oneWorker.empty())
        state.counters["vs_one_worker"] = bench::Median(frames) / bench::Median(oneWorker);
    control.Report(state);
    stream.Report(state, "stream_control");
    bench::ReportCoresAndLoad(state);
}

void ParticleFrameUpdatePeer(benchmark::State& state)
{
    test::ScopedJobWorkers workers(8);
    FrameClock clock;
    Systems systems(256, 2000);
    for (auto _ : state)
    {
        clock.Next();
        for (ParticleSystem* system : systems.Get())
        {
            ParticleSystemUpdateData data(*system);
            data.Prepare();
            data.Run(kParticleUpdateNone, 0, kFrame);
            system->CompleteUpdate(kParticleUpdateNone);
        }
    }
    benchmark::DoNotOptimize(systems.Get().front()->GetState().time);
}

void ParticleStepLoopMorix(benchmark::State& state)
{
    FrameClock clock;
    Systems systems(1, 100000);
    ParticleSystem& system = *systems.Get().front();
    system.GetModules().shape.enabled = false;
    system.GetModules().emission.enabled = false;
    ParticleSystemUpdateData data(system);
    for (auto _ : state)
    {
        system.GetState().simulateRemaining = kFrame;
        data.StepLoop(system.GetParticles(), kParticleUpdateNone, kFrame);
    }
    benchmark::DoNotOptimize(system.GetParticles().Floats(kParticlePositionX)[0]);
}

void ParticleStepLoopPeer(benchmark::State& state)
{
    FrameClock clock;
    Systems systems(1, 100000);
    ParticleStore& store = systems.Get().front()->GetParticles();
    float* age = store.Floats(kParticleAgePercent);
    const float* inv = store.Floats(kParticleInvStartLifetime);
    float* position[3] = {store.Floats(kParticlePositionX), store.Floats(kParticlePositionY), store.Floats(kParticlePositionZ)};
    const float* velocity[3] = {store.Floats(kParticleVelocityX), store.Floats(kParticleVelocityY), store.Floats(kParticleVelocityZ)};
    const float* module[3] = {store.Floats(kParticleModuleVelocityX), store.Floats(kParticleModuleVelocityY),
                              store.Floats(kParticleModuleVelocityZ)};
    const size_t count = store.GetCount();
    for (auto _ : state)
    {
        size_t dead = 0;
        for (size_t i = 0; i < count; ++i)
        {
            age[i] = std::min(age[i] + inv[i] * (kFrame * 100.0f), kParticleDeadAgeCap);
            for (int axis = 0; axis < 3; ++axis)
                position[axis][i] += (velocity[axis][i] + module[axis][i]) * kFrame;
            dead += age[i] > 100.0f ? 1 : 0;
        }
        benchmark::DoNotOptimize(dead);
    }
    benchmark::DoNotOptimize(position[0][0]);
}

void ParticleBoundsMorix(benchmark::State& state)
{
    FrameClock clock;
    Systems systems(1, 100000, kParticleSystemRenderStretched);
    ParticleSystem& system = *systems.Get().front();
    for (auto _ : state)
        system.UpdateBounds();
    benchmark::DoNotOptimize(system.GetState().bounds[0]);
}

void ParticleBoundsPeer(benchmark::State& state)
{
    FrameClock clock;
    Systems systems(1, 100000, kParticleSystemRenderStretched);
    ParticleSystem& system = *systems.Get().front();
    const ParticleStore& store = system.GetParticles();
    const ParticleSystemRenderer& renderer = *system.GetParticleRenderer();
    const size_t count = store.GetCount();
    const float* p[3] = {store.Floats(kParticlePositionX), store.Floats(kParticlePositionY), store.Floats(kParticlePositionZ)};
    const float* v[3] = {store.Floats(kParticleVelocityX), store.Floats(kParticleVelocityY), store.Floats(kParticleVelocityZ)};
    const float* m[3] = {store.Floats(kParticleModuleVelocityX), store.Floats(kParticleModuleVelocityY),
                         store.Floats(kParticleModuleVelocityZ)};
    const float* size = store.Floats(kParticleStartSizeX);
    for (auto _ : state)
    {
        float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
        float high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (size_t i = 0; i < count; ++i)
        {
            float w[3];
            for (int axis = 0; axis < 3; ++axis)
                w[axis] = v[axis][i] + m[axis][i];
            const float lengthSquared = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
            const float k = renderer.GetVelocityScale() +
                            (lengthSquared > 1e-30f ? renderer.GetLengthScale() * size[i] / std::sqrt(lengthSquared) : 0.0f);
            for (int axis = 0; axis < 3; ++axis)
            {
                const float tail = p[axis][i] - w[axis] * k;
                low[axis] = std::min({low[axis], p[axis][i], tail});
                high[axis] = std::max({high[axis], p[axis][i], tail});
            }
        }
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
    }
}

void ParticleFinishFrameMorix(benchmark::State& state)
{
    FrameClock clock;
    Systems systems(2000, 4);
    ParticleSystemManager& manager = GetParticleSystemManager();
    for (auto _ : state)
        manager.FinishFrameUpdate();
    benchmark::DoNotOptimize(manager.GetActiveSystems().size());
}

void ParticleFinishFramePeer(benchmark::State& state)
{
    FrameClock clock;
    Systems systems(2000, 4);
    const dynamic_array<ParticleSystem*>& list = GetParticleSystemManager().GetActiveSystems();
    for (auto _ : state)
    {
        size_t finished = 0;
        for (size_t i = 0; i < list.size(); ++i)
        {
            const ParticleSystem& system = *list[i];
            if (system.jobPending)
                ++finished;
            if (system.GetParticleCount() == 0 && system.GetState().stopEmitting)
                ++finished;
        }
        benchmark::DoNotOptimize(finished);
    }
}
} // namespace

BENCHMARK(ParticleFrameUpdateMorix)->Name("ParticleFrameUpdate/Morix")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(ParticleFrameUpdatePeer)->Name("ParticleFrameUpdate/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ParticleStepLoopMorix)->Name("ParticleStepLoop/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleStepLoopPeer)->Name("ParticleStepLoop/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleBoundsMorix)->Name("ParticleBounds/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleBoundsPeer)->Name("ParticleBounds/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleFinishFrameMorix)->Name("ParticleFinishFrame/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleFinishFramePeer)->Name("ParticleFinishFrame/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
