// The director's evaluation pass over 1,000 generic Animators, each on a 30-transform hierarchy
// playing one dense clip that turns its 29 bones (the suite prints the ratio of each pair):
// - AnimatorEvaluationPass1000: the pass on one job worker (work records, pose evaluation into
//   the value arrays, the write jobs grouped by hierarchy and the main-thread write pass) against
//   a plain loop sampling the same curves at the same time and setting the local rotations.
// - AnimatorEvaluationPass1000EightWorkers: the pass on eight workers against the pass on one.
// - AnimatorSkippedRebind1000: the rebind walk of 1,000 steady controller playables, which find
//   nothing to bind (the time per Animator is the inverse of the items per second).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Foundation/Hashing/CRC32.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Director/DirectorManager.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorEvaluation.h"
#include "Modules/Animation/Animator/AnimatorPasses.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Playables/AnimationPlayableOutput.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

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
void EvaluationPassPeer(benchmark::State& state)
{
    PassScene scene;
    const float frame = kPassTime * kPassRate;
    const uint32_t first = uint32_t(frame);
    const float fraction = frame - float(first);
    int64_t written = 0;
    for (auto _ : state)
    {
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
            written += kPassBones;
        }
    }
    benchmark::DoNotOptimize(written);
    state.SetItemsProcessed(state.iterations() * kPassAnimators);
}

void RunEvaluationPass(benchmark::State& state, int32_t workers)
{
    PassScene scene;
    test::ScopedJobWorkers queue(workers);
    for (auto _ : state)
        RunAnimatorEvaluationPass(scene.outputs);
    // The pose the pass wrote is the clip's: one bone's rotation against the plain blend.
    const Quaternionf written = scene.rigs.back().transforms[1]->GetLocalRotation();
    const float frame = kPassTime * kPassRate;
    const size_t first = size_t(frame);
    const float fraction = frame - float(first);
    const float* a = scene.samples.data() + first * kPassBones * 4;
    const float* b = a + kPassBones * 4;
    if (std::fabs(written.w - (a[3] + (b[3] - a[3]) * fraction)) > 1e-3f)
        state.SkipWithError("the pass did not write the clip's pose");
    state.SetItemsProcessed(state.iterations() * kPassAnimators);
}

void EvaluationPassOneWorker(benchmark::State& state) { RunEvaluationPass(state, 1); }
void EvaluationPassEightWorkers(benchmark::State& state) { RunEvaluationPass(state, 8); }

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
// Real time: the worker does part of the work, which the main thread's CPU time leaves out.
BENCHMARK(EvaluationPassOneWorker)->Name("AnimatorEvaluationPass1000/Morix")->Unit(benchmark::kMillisecond)->UseRealTime();
// The pair of worker counts: the one-worker pass stands as the peer of the eight-worker pass.
BENCHMARK(EvaluationPassOneWorker)->Name("AnimatorEvaluationPass1000EightWorkers/Peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EvaluationPassEightWorkers)->Name("AnimatorEvaluationPass1000EightWorkers/Morix")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SkippedRebindWalk)->Name("AnimatorSkippedRebind1000")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
