// The director's evaluation pass over 1,000 generic Animators, each on a 30-transform hierarchy
// playing one dense clip that turns its 29 bones (the suite prints the ratio of each pair):
// - AnimatorEvaluationPass1000: the pass on one job worker (work records, pose evaluation into
//   the value arrays, the writes grouped by hierarchy and the main-thread write pass) against a
//   plain loop sampling the same curves at the same time and setting the local rotations.
// - AnimatorEvaluationPass1000EightWorkers: the pass on eight workers against the same loop,
//   with its ratio to the pass on one worker beside it, and the plain-threads control on nine
//   threads over about the pass's work (BenchmarkThreadControl.h: control_vs_one_thread with
//   the threads' wake-up, control_awake_vs_one_thread without) run between the passes.
// Each pass row also times the loop between its passes and prints the ratios of those
// interleaved runs (vs_scalar, vs_workers) with the processors it may use and the load.
// - AnimatorStatePass1000 and AnimatorStatePass1000EightWorkers: the state pass over the same
//   Animators (work records, state machine steps in the jobs, events and root motion) on one
//   and on eight workers, each pass beside a run of the plain loop, with vs_workers as above:
//   a timeline row (no target) for the workers' start, the pass's main thread building its list
//   for some 80 us before the jobs.
// - AnimatorPlainLoopThreads1000/threads:N/state_bytes:S: what the machine gives threads that
//   share nothing. The plain loop's sampling and rotation writes over plain arrays (30 local
//   positions, rotations and scales per rig, as the transforms keep them), the 1,000 rigs split
//   over N threads started together, each thread on rigs and samples it allocated itself, every
//   block on cache lines of its own; with S, each rig also touches S bytes of state of its own
//   once (one write per cache line; 8 KB is a guess at what the pass touches per Animator beside
//   the transforms), so that the rigs no longer fit a processor's caches. Between those runs the
//   main thread runs the same loop alone over 1,000 rigs of its own; us_per_animator is a
//   thread's time over its rigs (the mean of the threads), growth that over the same on the one
//   thread alone, vs_one_thread the N-thread run's wall time over the one-thread loop's
//   (medians of the interleaved runs).
// - AnimatorSkippedRebind1000: the rebind walk of 1,000 steady controller playables, which find
//   nothing to bind (the time per Animator is the inverse of the items per second).

#include <benchmark/benchmark.h>

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Director/DirectorManager.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorEvaluation.h"
#include "Modules/Animation/Animator/AnimatorPasses.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Benchmarks/Support/BenchmarkMachine.h"
#include "Benchmarks/Support/BenchmarkThreadControl.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kPassAnimators = 1000;
constexpr int kPassTransforms = 30;
constexpr int kPassBones = kPassTransforms - 1;
constexpr uint32_t kPassFrames = 31;
constexpr float kPassRate = 30.0f;
// Where the clip stands when evaluated: between two of its frames.
constexpr float kPassTime = 0.43f;

// Frame-major samples of the bones' rotations (x, y, z, w per bone), each a turn about an
// axis of its own that grows over the clip.
std::vector<float> MakePassSamples()
{
    std::vector<float> samples;
    samples.reserve(size_t(kPassFrames) * kPassBones * 4);
    for (uint32_t f = 0; f < kPassFrames; ++f)
        for (int b = 0; b < kPassBones; ++b)
        {
            const float angle = 0.02f * float(f) * float(1 + b % 5);
            const float axis[3] = {std::sin(float(b)), std::cos(float(b)), 0.5f};
            const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            const float s = std::sin(0.5f * angle) / length;
            samples.insert(samples.end(), {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(0.5f * angle)});
        }
    return samples;
}

// One Animator's hierarchy: the root, then 29 bones, each the child of the one three before it.
struct PassRig
{
    std::vector<Transform*> transforms;
    Animator* animator = nullptr;
};

struct PassScene
{
    PassScene()
    {
        samples = MakePassSamples();
        std::vector<uint32_t> paths;
        std::vector<uint32_t> states = {0xFFFFFFFFu};
        char name[32];
        for (int i = 1; i < kPassTransforms; ++i)
        {
            std::snprintf(name, sizeof(name), "Bone%d", i);
            const int parent = i < 4 ? 0 : i - 3;
            const uint32_t parentState = states[size_t(parent)];
            uint32_t state = parentState == 0xFFFFFFFFu ? 0xFFFFFFFFu : Crc32Update(parentState, "/", 1);
            state = Crc32Update(state, name, std::strlen(name));
            states.push_back(state);
            paths.push_back(~state);
        }
        test::ClipRecipe recipe;
        recipe.dense = uint32_t(kPassBones * 4);
        for (uint32_t path : paths)
            recipe.bindings.push_back(test::TransformBind(path, 2));
        clip = test::MakeBindingClip(recipe);
        auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
        DenseClip& dense = muscle->m_Clip.Get()->m_DenseClip;
        dense.m_FrameCount = kPassFrames;
        dense.m_SampleRate = kPassRate;
        dense.m_BeginTime = 0.0f;
        auto* storage = static_cast<float*>(clip->GetBlockAllocator().Allocate(samples.size() * sizeof(float), 4));
        std::memcpy(storage, samples.data(), samples.size() * sizeof(float));
        dense.m_SampleArray.Assign(storage, uint32_t(samples.size()));
        muscle->m_StartTime = 0.0f;
        muscle->m_StopTime = float(kPassFrames - 1) / kPassRate;
        muscle->m_LoopTime = true;
        controller = test::MakeTwoStateController(clip, clip);

        outputs.reserve(kPassAnimators);
        for (int a = 0; a < kPassAnimators; ++a)
        {
            PassRig& rig = rigs.emplace_back();
            GameObject* root = CreateGameObject("Root", "Transform", nullptr);
            rig.transforms.push_back(root->QueryTransform());
            for (int i = 1; i < kPassTransforms; ++i)
            {
                std::snprintf(name, sizeof(name), "Bone%d", i);
                Transform* child = CreateGameObject(name, "Transform", nullptr)->QueryTransform();
                child->SetParent(rig.transforms[size_t(i < 4 ? 0 : i - 3)], kSetParentKeepLocalPose);
                child->SetLocalPosition(Vector3f(0.0f, 0.1f, 0.0f));
                rig.transforms.push_back(child);
            }
            rig.animator = static_cast<Animator*>(AddComponentByName(*root, "Animator"));
            rig.animator->SetRuntimeAnimatorController(controller);
            outputs.push_back(rig.animator->GetOutput());
        }
        // Each Animator stepped once to the clip's time: its state machine weights the clip.
        for (const PassRig& rig : rigs)
            RunAnimatorManualUpdate(*rig.animator, kPassTime);
    }
    ~PassScene()
    {
        for (PassRig& rig : rigs)
            DestroyGameObjectHierarchy(rig.transforms[0]->GetGameObject());
        if (DirectorManager* manager = GetDirectorManager())
            manager->ProcessPendingCommands();
        Object::Delete(controller);
        Object::Delete(clip);
    }

    std::vector<float> samples;
    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<PassRig> rigs;
    dynamic_array<PlayableOutput*> outputs{kMemTempAlloc};
};

// The plain form: the clip's two frames around the time blended and normalised per bone, set
// as each bone's local rotation.
void RunPlainLoop(PassScene& scene)
{
    const float frame = kPassTime * kPassRate;
    const uint32_t first = uint32_t(frame);
    const float fraction = frame - float(first);
    for (PassRig& rig : scene.rigs)
    {
        const float* a = scene.samples.data() + size_t(first) * kPassBones * 4;
        const float* b = a + kPassBones * 4;
        for (int bone = 0; bone < kPassBones; ++bone, a += 4, b += 4)
        {
            Quaternionf q(a[0] + (b[0] - a[0]) * fraction, a[1] + (b[1] - a[1]) * fraction, a[2] + (b[2] - a[2]) * fraction,
                          a[3] + (b[3] - a[3]) * fraction);
            const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            rig.transforms[size_t(bone + 1)]->SetLocalRotation(Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length));
        }
    }
}

void EvaluationPassPeer(benchmark::State& state)
{
    PassScene scene;
    for (auto _ : state)
        RunPlainLoop(scene);
    state.SetItemsProcessed(state.iterations() * kPassAnimators);
}

double SecondsOf(void (*run)(PassScene&), PassScene& scene)
{
    const auto start = std::chrono::steady_clock::now();
    run(scene);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RunPass(PassScene& scene) { RunAnimatorEvaluationPass(scene.outputs); }
void RunStatePass(PassScene& scene) { RunAnimatorStatePass(scene.outputs); }

// About the evaluation pass's work on one thread (its time on one worker with the waiting main
// thread helping), for the plain-threads control beside the eight-worker rows.
constexpr double kPassControlSeconds = 300e-6;

// The pass on the given workers, each timed pass beside a run of the plain loop over the same
// scene (and, with a second worker count, a pass on those workers in blocks between them, the
// queue replaced outside the timing), so that the ratios in the counters compare runs made
// under the same load: vs_scalar is the median pass over the median loop, vs_workers the median
// pass over the median pass on the other count.
void RunAnimatorPass(benchmark::State& state, void (*pass)(PassScene&), int32_t workers, int32_t otherWorkers)
{
    PassScene scene;
    test::ScopedJobWorkers queue(workers);
    // The plain-threads control on as many threads as the pass has (its workers and the main
    // thread), over about the pass's work on one thread.
    std::unique_ptr<bench::ThreadControl> control;
    if (otherWorkers > 0)
        control = std::make_unique<bench::ThreadControl>(workers + 1, kPassControlSeconds);
    std::vector<double> passes;
    std::vector<double> loops;
    std::vector<double> others;
    constexpr int kBlock = 16;
    int inBlock = 0;
    for (auto _ : state)
    {
        loops.push_back(SecondsOf(&RunPlainLoop, scene));
        const double seconds = SecondsOf(pass, scene);
        passes.push_back(seconds);
        state.SetIterationTime(seconds);
        if (control)
            control->RunOnce();
        if (otherWorkers > 0 && ++inBlock == kBlock)
        {
            inBlock = 0;
            test::ScopedJobWorkers::SetMainQueueWorkers(otherWorkers);
            for (int i = 0; i < kBlock / 2; ++i)
                others.push_back(SecondsOf(pass, scene));
            test::ScopedJobWorkers::SetMainQueueWorkers(workers);
        }
    }
    // The pose the pass wrote is the clip's: one bone's rotation against the plain blend. (The
    // state rows' passes move the clip's time on; their results are the state pass tests'.)
    if (pass != &RunPass)
    {
        state.SetItemsProcessed(state.iterations() * kPassAnimators);
        if (!others.empty())
            state.counters["vs_workers"] = bench::Median(passes) / bench::Median(others);
        if (control)
            control->Report(state);
        bench::ReportCoresAndLoad(state);
        return;
    }
    RunPass(scene);
    const Quaternionf written = scene.rigs.back().transforms[1]->GetLocalRotation();
    const float frame = kPassTime * kPassRate;
    const size_t first = size_t(frame);
    const float fraction = frame - float(first);
    const float* a = scene.samples.data() + first * kPassBones * 4;
    const float* b = a + kPassBones * 4;
    if (std::fabs(written.w - (a[3] + (b[3] - a[3]) * fraction)) > 1e-3f)
        state.SkipWithError("the pass did not write the clip's pose");
    state.SetItemsProcessed(state.iterations() * kPassAnimators);
    const double loop = bench::Median(loops);
    if (loop > 0.0)
        state.counters["vs_scalar"] = bench::Median(passes) / loop;
    if (!others.empty())
        state.counters["vs_workers"] = bench::Median(passes) / bench::Median(others);
    if (control)
        control->Report(state);
    bench::ReportCoresAndLoad(state);
}

void EvaluationPassOneWorker(benchmark::State& state) { RunAnimatorPass(state, &RunPass, 1, 0); }
void EvaluationPassEightWorkers(benchmark::State& state) { RunAnimatorPass(state, &RunPass, 8, 1); }
void StatePassOneWorker(benchmark::State& state) { RunAnimatorPass(state, &RunStatePass, 1, 0); }
void StatePassEightWorkers(benchmark::State& state) { RunAnimatorPass(state, &RunStatePass, 8, 1); }

// One rig of the plain-array loop: a transform's local position, rotation and scale.
struct alignas(16) PlainTRS
{
    float position[4];
    float rotation[4];
    float scale[4];
};

// Rigs and a copy of the clip's samples in one block of the thread that made it, on cache
// lines of its own (its size rounded up to whole lines).
class PlainRigBlock
{
public:
    PlainRigBlock(int rigs, const std::vector<float>& samples, size_t stateBytes) : m_Rigs(rigs), m_StateBytes(RoundToLine(stateBytes))
    {
        const size_t trsBytes = size_t(rigs) * kPassTransforms * sizeof(PlainTRS);
        const size_t sampleBytes = samples.size() * sizeof(float);
        m_Bytes = RoundToLine(trsBytes) + RoundToLine(sampleBytes) + size_t(rigs) * m_StateBytes;
        m_Memory = static_cast<char*>(::operator new(m_Bytes, std::align_val_t(64)));
        m_TRS = reinterpret_cast<PlainTRS*>(m_Memory);
        m_Samples = reinterpret_cast<float*>(m_Memory + RoundToLine(trsBytes));
        m_State = reinterpret_cast<uint32_t*>(m_Memory + RoundToLine(trsBytes) + RoundToLine(sampleBytes));
        std::memcpy(m_Samples, samples.data(), sampleBytes);
        std::memset(m_State, 0, size_t(rigs) * m_StateBytes);
        for (size_t i = 0, n = size_t(rigs) * kPassTransforms; i < n; ++i)
            m_TRS[i] = PlainTRS{{0.0f, 0.1f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
    }
    ~PlainRigBlock() { ::operator delete(m_Memory, std::align_val_t(64)); }
    PlainRigBlock(const PlainRigBlock&) = delete;
    PlainRigBlock& operator=(const PlainRigBlock&) = delete;

    // The plain loop over this block's rigs: the clip's two frames around the time blended and
    // normalised per bone, stored as the bone's local rotation; with state bytes, each rig's
    // own state beside (one word of each of its cache lines counted up), as the pass keeps its
    // records, playables and value arrays per Animator.
    void Run()
    {
        const float frame = kPassTime * kPassRate;
        const uint32_t first = uint32_t(frame);
        const float fraction = frame - float(first);
        for (int rig = 0; rig < m_Rigs; ++rig)
        {
            PlainTRS* bones = m_TRS + size_t(rig) * kPassTransforms + 1;
            const float* a = m_Samples + size_t(first) * kPassBones * 4;
            const float* b = a + kPassBones * 4;
            for (int bone = 0; bone < kPassBones; ++bone, a += 4, b += 4)
            {
                float q[4];
                for (int c = 0; c < 4; ++c)
                    q[c] = a[c] + (b[c] - a[c]) * fraction;
                const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
                for (int c = 0; c < 4; ++c)
                    bones[bone].rotation[c] = q[c] / length;
            }
            uint32_t* state = m_State + size_t(rig) * (m_StateBytes / sizeof(uint32_t));
            for (size_t word = 0; word < m_StateBytes / sizeof(uint32_t); word += 64 / sizeof(uint32_t))
                ++state[word];
            benchmark::ClobberMemory();
        }
    }
    int Rigs() const { return m_Rigs; }
    // The last rig's first bone, to check that the loop wrote the clip's pose.
    float LastFirstBoneW() const { return m_TRS[size_t(m_Rigs - 1) * kPassTransforms + 1].rotation[3]; }

private:
    static size_t RoundToLine(size_t bytes) { return (bytes + 63) & ~size_t(63); }

    int m_Rigs;
    size_t m_StateBytes;
    size_t m_Bytes = 0;
    char* m_Memory = nullptr;
    PlainTRS* m_TRS = nullptr;
    float* m_Samples = nullptr;
    uint32_t* m_State = nullptr;
};

// N threads (the main one and N - 1 others) that run the plain loop together, each over its own
// block, made by that thread. A run starts them through a generation word the others wait on
// (asleep), then a spinning barrier, so that all start the loop at the same moment.
class PlainLoopThreads
{
public:
    PlainLoopThreads(int threads, const std::vector<float>& samples, size_t stateBytes) : m_Slots(size_t(threads))
    {
        for (int t = 0; t < threads; ++t)
            m_Slots[size_t(t)].rigs = kPassAnimators * (t + 1) / threads - kPassAnimators * t / threads;
        m_Main = std::make_unique<PlainRigBlock>(m_Slots[0].rigs, samples, stateBytes);
        for (int t = 1; t < threads; ++t)
            m_Threads.emplace_back([this, t, &samples, stateBytes] { Serve(size_t(t), samples, stateBytes); });
        // Every thread has made its block before the first run.
        while (m_Ready.load(std::memory_order_acquire) != threads - 1)
            std::this_thread::yield();
    }
    ~PlainLoopThreads()
    {
        m_Stop.store(true, std::memory_order_relaxed);
        m_Generation.fetch_add(1, std::memory_order_release);
        m_Generation.notify_all();
        for (std::thread& thread : m_Threads)
            thread.join();
    }
    PlainLoopThreads(const PlainLoopThreads&) = delete;
    PlainLoopThreads& operator=(const PlainLoopThreads&) = delete;

    struct Run
    {
        double wall = 0.0;
        // The mean over the threads of each one's seconds per rig.
        double perRig = 0.0;
    };

    Run RunOnce()
    {
        m_Arrived.store(0, std::memory_order_relaxed);
        m_Done.store(0, std::memory_order_relaxed);
        m_Generation.fetch_add(1, std::memory_order_release);
        m_Generation.notify_all();
        Work(0, *m_Main);
        while (m_Done.load(std::memory_order_acquire) != int(m_Threads.size()))
            Pause();
        Run run;
        double first = m_Slots[0].start;
        double last = m_Slots[0].end;
        for (const Slot& slot : m_Slots)
        {
            first = std::min(first, slot.start);
            last = std::max(last, slot.end);
            run.perRig += (slot.end - slot.start) / double(slot.rigs);
        }
        run.wall = last - first;
        run.perRig /= double(m_Slots.size());
        return run;
    }
    float MainLastFirstBoneW() const { return m_Main->LastFirstBoneW(); }

private:
    struct alignas(64) Slot
    {
        int rigs = 0;
        double start = 0.0;
        double end = 0.0;
    };

    static void Pause() { __builtin_ia32_pause(); }
    static double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

    void Work(size_t index, PlainRigBlock& block)
    {
        m_Arrived.fetch_add(1, std::memory_order_acq_rel);
        while (m_Arrived.load(std::memory_order_acquire) != int(m_Slots.size()))
            Pause();
        Slot& slot = m_Slots[index];
        slot.start = Now();
        block.Run();
        slot.end = Now();
    }

    void Serve(size_t index, const std::vector<float>& samples, size_t stateBytes)
    {
        PlainRigBlock block(m_Slots[index].rigs, samples, stateBytes);
        uint64_t seen = m_Generation.load(std::memory_order_acquire);
        m_Ready.fetch_add(1, std::memory_order_release);
        for (;;)
        {
            m_Generation.wait(seen, std::memory_order_acquire);
            seen = m_Generation.load(std::memory_order_acquire);
            if (m_Stop.load(std::memory_order_relaxed))
                return;
            Work(index, block);
            m_Done.fetch_add(1, std::memory_order_release);
        }
    }

    std::vector<Slot> m_Slots;
    std::unique_ptr<PlainRigBlock> m_Main;
    std::vector<std::thread> m_Threads;
    alignas(64) std::atomic<uint64_t> m_Generation{0};
    alignas(64) std::atomic<int> m_Arrived{0};
    alignas(64) std::atomic<int> m_Done{0};
    alignas(64) std::atomic<int> m_Ready{0};
    std::atomic<bool> m_Stop{false};
};

// The plain loop on the row's thread count, each run beside the loop on the main thread alone
// over 1,000 rigs of its own (the others asleep), so that the counters compare runs made under
// the same load.
void PlainLoopThreadsRow(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const size_t stateBytes = size_t(state.range(1));
    const std::vector<float> samples = MakePassSamples();
    PlainRigBlock alone(kPassAnimators, samples, stateBytes);
    PlainLoopThreads team(threads, samples, stateBytes);
    std::vector<double> walls;
    std::vector<double> perRigs;
    std::vector<double> aloneRuns;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        alone.Run();
        aloneRuns.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const PlainLoopThreads::Run run = team.RunOnce();
        walls.push_back(run.wall);
        perRigs.push_back(run.perRig);
        state.SetIterationTime(run.wall);
    }
    // Both wrote the clip's pose: one bone's rotation against the plain blend.
    const float frame = kPassTime * kPassRate;
    const size_t first = size_t(frame);
    const float fraction = frame - float(first);
    const float* a = samples.data() + first * kPassBones * 4;
    const float* b = a + kPassBones * 4;
    const float expected = a[3] + (b[3] - a[3]) * fraction;
    if (std::fabs(alone.LastFirstBoneW() - expected) > 1e-3f || std::fabs(team.MainLastFirstBoneW() - expected) > 1e-3f)
        state.SkipWithError("the plain loop did not write the clip's pose");
    state.SetItemsProcessed(state.iterations() * kPassAnimators);
    const double aloneLoop = bench::Median(aloneRuns);
    state.counters["us_per_animator"] = bench::Median(perRigs) * 1e6;
    if (aloneLoop > 0.0)
    {
        state.counters["one_thread_us"] = aloneLoop / kPassAnimators * 1e6;
        state.counters["growth"] = bench::Median(perRigs) * kPassAnimators / aloneLoop;
        state.counters["vs_one_thread"] = bench::Median(walls) / aloneLoop;
    }
    bench::ReportCoresAndLoad(state);
}

void SkippedRebindWalk(benchmark::State& state)
{
    PassScene scene;
    std::vector<std::pair<AnimationPlayable*, const AnimationEvaluationConstant*>> trees;
    for (const PassRig& rig : scene.rigs)
        if (AnimatorControllerPlayable* playable = rig.animator->GetControllerPlayable())
            trees.push_back({playable, &rig.animator->GetEvaluationConstant()});
    for (auto _ : state)
        for (const auto& [playable, constant] : trees)
            RebindAnimationSubtree(*playable, *constant);
    // Items per second: one item is one Animator's walk.
    state.SetItemsProcessed(state.iterations() * int64_t(trees.size()));
}
} // namespace

BENCHMARK(EvaluationPassPeer)->Name("AnimatorEvaluationPass1000/Peer")->Unit(benchmark::kMillisecond)->UseRealTime();
// Manual time, the pass's own wall time: the workers do part of the work, which the main
// thread's CPU time leaves out, and the plain loop timed beside it is not counted.
BENCHMARK(EvaluationPassOneWorker)->Name("AnimatorEvaluationPass1000/Morix")->Unit(benchmark::kMillisecond)->UseManualTime();
// Against the plain loop as well: vs_workers compares it with the pass on one worker.
BENCHMARK(EvaluationPassPeer)->Name("AnimatorEvaluationPass1000EightWorkers/Peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EvaluationPassEightWorkers)->Name("AnimatorEvaluationPass1000EightWorkers/Morix")->Unit(benchmark::kMillisecond)->UseManualTime();
// Manual time, the wall time from the first thread's start to the last one's end.
BENCHMARK(StatePassOneWorker)->Name("AnimatorStatePass1000/Morix")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(StatePassEightWorkers)->Name("AnimatorStatePass1000EightWorkers/Morix")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(PlainLoopThreadsRow)
    ->Name("AnimatorPlainLoopThreads1000")
    ->ArgNames({"threads", "state_bytes"})
    ->ArgsProduct({{1, 2, 4, 8, 9}, {0, 8192}})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(SkippedRebindWalk)->Name("AnimatorSkippedRebind1000")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
