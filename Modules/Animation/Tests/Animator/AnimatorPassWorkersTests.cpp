// The director's passes over many Animators on job workers: 64 Animators, eight of them on a
// child of another Animator's hierarchy and writing one transform that Animator writes too, and
// six humanoids sharing one avatar (root motion, retargeting and the IK pass on the workers),
// stepped through the frame phases with no queue and with 1, 2 and 8 workers. The writes of one
// hierarchy run in one job in the Animators' list order, so every run ends bit for bit alike.
#include "Modules/Animation/Animator/AnimatorPasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/Director/DirectorManager.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/ScopedStoppedJobQueue.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
float s_WorkerFrameDelta = 1.0f / 30.0f;
const DirectorFrameServices kWorkerFrameServices = {
    [] { return s_WorkerFrameDelta; },
    [] { return 0.02f; },
    [] { return s_WorkerFrameDelta; },
    [] { return 1.0f; },
    [] { return true; },
    [] { return true; },
    [] { return true; },
};

// A looping clip of dense position and rotation curves on the transform at path.
AnimationClip* MakeWorkerClip(uint32_t path, float phase)
{
    test::ClipRecipe recipe;
    recipe.dense = 7;
    recipe.bindings = {test::TransformBind(path, 1), test::TransformBind(path, 2)};
    AnimationClip* clip = test::MakeBindingClip(recipe);
    auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    DenseClip& dense = muscle->m_Clip.Get()->m_DenseClip;
    constexpr uint32_t kFrames = 9;
    dense.m_FrameCount = kFrames;
    dense.m_SampleRate = 8.0f;
    dense.m_BeginTime = 0.0f;
    auto* samples = static_cast<float*>(clip->GetBlockAllocator().Allocate(sizeof(float) * 7 * kFrames, 4));
    for (uint32_t f = 0; f < kFrames; ++f)
    {
        const float t = float(f) / 8.0f + phase;
        float* frame = samples + 7 * f;
        frame[0] = t * 3.0f;
        frame[1] = 1.0f - t * t;
        frame[2] = 0.5f * t;
        // A rotation about an axis that turns with the frame, left unnormalised on purpose.
        frame[3] = 0.1f * t;
        frame[4] = 0.3f - 0.2f * t;
        frame[5] = 0.05f * float(f);
        frame[6] = 1.0f;
    }
    dense.m_SampleArray.Assign(samples, 7 * kFrames);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    return clip;
}

// Every transform's local position and rotation, as bits, after some frames of the scene, on
// a queue of that many workers (none: no job system) or on a queue that has stopped.
std::vector<uint32_t> RunManyAnimators(int32_t workers, test::JobQueueState state = test::JobQueueState::kRunning)
{
    test::ScopedJobQueueState queue(state, workers);
    s_WorkerFrameDelta = 1.0f / 30.0f;
    SetDirectorFrameServices(&kWorkerFrameServices);
    AnimationClip* rootClip = MakeWorkerClip(test::ZlibCrc32("Arm/Hand"), 0.0f);
    AnimationClip* hipsClip = MakeWorkerClip(test::ZlibCrc32("Hips"), 0.25f);
    AnimationClip* childClip = MakeWorkerClip(test::ZlibCrc32("Hand"), 0.5f);
    AnimatorController* rootController = test::MakeTwoStateController(rootClip, hipsClip);
    AnimatorController* childController = test::MakeTwoStateController(childClip, childClip);
    std::vector<std::unique_ptr<test::SceneTree>> trees;
    int32_t animators = 0;
    for (int k = 0; animators < 64; ++k)
    {
        auto& tree = *trees.emplace_back(std::make_unique<test::SceneTree>("Root"));
        tree.Add("Hips", 0, Vector3f(0.0f, 1.0f, 0.0f));
        tree.Add("Arm", 0, Vector3f(1.0f, 0.0f, 0.0f));
        tree.Add("Hand", 2, Vector3f(0.5f, 0.0f, 0.0f));
        auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root().GetGameObject(), "Animator"));
        animator->SetRuntimeAnimatorController(rootController);
        animator->SetSpeed(0.5f + 0.03f * float(k));
        ++animators;
        if (k % 7 == 3)
        {
            // A second Animator in the same hierarchy, writing the hand the first one writes.
            auto* child = static_cast<Animator*>(AddComponentByName(tree[2].GetGameObject(), "Animator"));
            child->SetRuntimeAnimatorController(childController);
            child->SetSpeed(1.5f - 0.02f * float(k));
            ++animators;
        }
    }
    DirectorManager& director = *GetDirectorManager();
    for (int frame = 0; frame < 20; ++frame)
    {
        director.BeginFrame();
        director.RunPhaseSlot(3);
        director.RunPhaseSlot(4);
    }
    std::vector<uint32_t> bits;
    for (const auto& tree : trees)
        for (size_t i = 0; i < 4; ++i)
        {
            const Vector3f position = (*tree)[i].GetLocalPosition();
            const Quaternionf rotation = (*tree)[i].GetLocalRotation();
            const float values[] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w};
            for (float value : values)
            {
                uint32_t word = 0;
                std::memcpy(&word, &value, sizeof(word));
                bits.push_back(word);
            }
        }
    trees.clear();
    director.ProcessPendingCommands();
    for (Object* object : std::initializer_list<Object*>{rootController, childController, rootClip, hipsClip, childClip})
        Object::Delete(object);
    SetDirectorFrameServices(nullptr);
    return bits;
}

void AppendBits(std::vector<uint32_t>& bits, const Transform& transform)
{
    const Vector3f position = transform.GetLocalPosition();
    const Quaternionf rotation = transform.GetLocalRotation();
    const float values[] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w};
    for (float value : values)
    {
        uint32_t word = 0;
        std::memcpy(&word, &value, sizeof(word));
        bits.push_back(word);
    }
}

// A looping humanoid clip: the motion curves (channels 0 to 6) walking forward and turning, and
// six body muscles (channels 42 to 47) swinging.
AnimationClip* MakeHumanWorkerClip()
{
    constexpr uint32_t kCurves = 13;
    test::ClipRecipe recipe;
    recipe.dense = kCurves;
    for (int c = 0; c < 7; ++c)
        recipe.index.push_back({c, c});
    for (int m = 0; m < 6; ++m)
        recipe.index.push_back({42 + m, 7 + m});
    AnimationClip* clip = test::MakeBindingClip(recipe);
    auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    DenseClip& dense = muscle->m_Clip.Get()->m_DenseClip;
    constexpr uint32_t kFrames = 9;
    dense.m_FrameCount = kFrames;
    dense.m_SampleRate = 8.0f;
    dense.m_BeginTime = 0.0f;
    auto* samples = static_cast<float*>(clip->GetBlockAllocator().Allocate(sizeof(float) * kCurves * kFrames, 4));
    for (uint32_t f = 0; f < kFrames; ++f)
    {
        const float t = float(f) / 8.0f;
        float* frame = samples + kCurves * f;
        const float turn = 0.2f * t;
        const float values[kCurves] = {
            0.3f * t,        0.0f,         1.2f * t, 0.0f,    std::sin(0.5f * turn), 0.0f, std::cos(0.5f * turn), 0.5f * t, -0.4f * t,
            0.3f - 0.6f * t, 0.8f * t * t, -0.2f,    0.1f + t};
        std::memcpy(frame, values, sizeof(values));
    }
    dense.m_SampleArray.Assign(samples, kCurves * kFrames);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    return clip;
}

// Every node's local position and rotation, as bits, of six humanoids after some frames.
std::vector<uint32_t> RunHumanoids(int32_t workers)
{
    test::ScopedJobWorkers queue(workers);
    s_WorkerFrameDelta = 1.0f / 30.0f;
    SetDirectorFrameServices(&kWorkerFrameServices);
    AnimationClip* clip = MakeHumanWorkerClip();
    AnimatorController* controller = test::MakeTwoStateController(clip, clip);
    std::vector<std::unique_ptr<test::TransformTree>> trees;
    std::vector<Animator*> animators;
    Avatar* avatar = test::ProduceForTest<Avatar>();
    for (int k = 0; k < 6; ++k)
    {
        test::TransformTree& tree = *trees.emplace_back(std::make_unique<test::TransformTree>());
        test::BuildHumanoid(tree);
        if (k == 0)
        {
            EXPECT_STREQ(
                AvatarBuilder::BuildAvatar(*avatar, tree.Root(), test::HumanoidDescription(tree), {kAvatarTypeHuman, true}).c_str(), "");
        }
        auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root(), "Animator"));
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(controller);
        animator->SetApplyRootMotion(true);
        animator->SetSpeed(0.6f + 0.15f * float(k));
        animators.push_back(animator);
    }
    DirectorManager& director = *GetDirectorManager();
    for (int frame = 0; frame < 15; ++frame)
    {
        director.BeginFrame();
        director.RunPhaseSlot(3);
        director.RunPhaseSlot(4);
    }
    std::vector<uint32_t> bits;
    for (const auto& tree : trees)
        for (size_t i = 0; i < tree->nodes.size(); ++i)
            AppendBits(bits, tree->TransformOf(int32_t(i)));
    for (Animator* animator : animators)
    {
        animator->SetRuntimeAnimatorController(nullptr);
        animator->SetAvatar(nullptr);
    }
    trees.clear();
    director.ProcessPendingCommands();
    for (Object* object : std::initializer_list<Object*>{controller, clip, avatar})
        Object::Delete(object);
    SetDirectorFrameServices(nullptr);
    return bits;
}

TEST(AnimatorPassWorkers, HumanoidsSharingAnAvatarEndTheSameOnAnyNumberOfWorkers)
{
    const std::vector<uint32_t> alone = RunHumanoids(0);
    ASSERT_FALSE(alone.empty());
    // The root motion carried each character off its place (the root's local x starts at 2).
    const size_t perTree = alone.size() / 6;
    for (size_t tree = 0; tree < 6; ++tree)
    {
        float rootZ = 0.0f;
        std::memcpy(&rootZ, &alone[tree * perTree + 2], sizeof(rootZ));
        EXPECT_GT(rootZ, 3.01f) << tree;
    }
    for (int32_t workers : {1, 2, 8})
    {
        SCOPED_TRACE(workers);
        const std::vector<uint32_t> run = RunHumanoids(workers);
        ASSERT_EQ(run.size(), alone.size());
        size_t differing = 0;
        for (size_t i = 0; i < run.size(); ++i)
            differing += run[i] != alone[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
}

TEST(AnimatorPassWorkers, ManyAnimatorsWriteTheSameTransformsOnAnyNumberOfWorkers)
{
    const std::vector<uint32_t> alone = RunManyAnimators(0);
    // The clips moved the hips and the hands away from where they started.
    ASSERT_EQ(alone.size(), size_t(56 * 4 * 7));
    size_t moved = 0;
    for (size_t tree = 0; tree < 56; ++tree)
    {
        float handX = 0.0f;
        std::memcpy(&handX, &alone[(tree * 4 + 3) * 7], sizeof(handX));
        moved += handX != 0.5f ? 1 : 0;
    }
    EXPECT_EQ(moved, 56u);
    for (int32_t workers : {1, 2, 8})
    {
        SCOPED_TRACE(workers);
        const std::vector<uint32_t> run = RunManyAnimators(workers);
        ASSERT_EQ(run.size(), alone.size());
        size_t differing = 0;
        for (size_t i = 0; i < run.size(); ++i)
            differing += run[i] != alone[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
}
// A queue that has stopped (the player quitting) takes no job: the passes run on the calling
// thread and the frame's poses are written all the same.
TEST(AnimatorPassWorkers, OnAStoppedQueueThePassesRunOnTheCallingThread)
{
    const std::vector<uint32_t> alone = RunManyAnimators(0);
    std::vector<uint32_t> stopped;
    {
        test::LogCapture log;
        stopped = RunManyAnimators(0, test::JobQueueState::kStopped);
    }
    ASSERT_EQ(stopped.size(), alone.size());
    size_t differing = 0;
    for (size_t i = 0; i < stopped.size(); ++i)
        differing += stopped[i] != alone[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

// The hierarchies whose transforms the evaluation pass moved reach the change dispatch after
// it, also when the writes ran on the workers: a system interested in rotations finds every
// hand the clips turned in the frame's changes, and nothing before the frame ran.
TEST(AnimatorPassWorkers, TheHierarchiesThePassMovesReachTheChangeDispatch)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t system = dispatch.RegisterSystem(kTransformChangeRotation);
    ASSERT_GE(system, 0);
    for (int32_t workers : {0, 2})
    {
        SCOPED_TRACE(workers);
        test::ScopedJobWorkers queue(workers);
        s_WorkerFrameDelta = 1.0f / 30.0f;
        SetDirectorFrameServices(&kWorkerFrameServices);
        AnimationClip* clip = MakeWorkerClip(test::ZlibCrc32("Arm/Hand"), 0.0f);
        AnimatorController* controller = test::MakeTwoStateController(clip, clip);
        std::vector<std::unique_ptr<test::SceneTree>> trees;
        for (int k = 0; k < 12; ++k)
        {
            auto& tree = *trees.emplace_back(std::make_unique<test::SceneTree>("Root"));
            tree.Add("Arm", 0, Vector3f(1.0f, 0.0f, 0.0f));
            tree.Add("Hand", 1, Vector3f(0.5f, 0.0f, 0.0f));
            auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root().GetGameObject(), "Animator"));
            animator->SetRuntimeAnimatorController(controller);
            animator->SetSpeed(0.5f + 0.1f * float(k));
        }
        DirectorManager& director = *GetDirectorManager();
        dynamic_array<TransformHierarchyHandle> changed(kMemTempAlloc);
        for (int frame = 0; frame < 4; ++frame)
        {
            for (const auto& tree : trees)
                dispatch.SetSystemInterested(*(*tree)[2].GetHierarchy(), (*tree)[2].GetElementIndex(), system, true);
            // What earlier frames and the set-up changed is taken first.
            dispatch.GetChangedTransforms(system, changed);
            EXPECT_EQ(dispatch.GetChangedTransforms(system, changed), 0u);
            director.BeginFrame();
            director.RunPhaseSlot(3);
            director.RunPhaseSlot(4);
            dispatch.GetChangedTransforms(system, changed);
            size_t hands = 0;
            for (const auto& tree : trees)
                for (const TransformHierarchyHandle& handle : changed)
                    hands += handle.hierarchy == (*tree)[2].GetHierarchy() && handle.index == uint32_t((*tree)[2].GetElementIndex()) ? 1 : 0;
            EXPECT_EQ(hands, trees.size()) << "frame " << frame;
        }
        trees.clear();
        director.ProcessPendingCommands();
        Object::Delete(controller);
        Object::Delete(clip);
        SetDirectorFrameServices(nullptr);
    }
    dispatch.UnregisterSystem(system);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
