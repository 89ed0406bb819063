// The director's passes moving an Animator's hierarchy: a two-state controller whose first
// state plays a looping dense clip on a transform of a small hierarchy, stepped frame by frame
// through the director's phase slots 3 and 4; the local positions written against NumPy's
// linear interpolation of the clip's frames (Fixtures/AnimatorPassReference.py). The work
// records' grouping by hierarchy, the root-motion results' formulas and the root-motion step's
// messages; the clip event scan of the state clips and of windows fired on C# receivers.
#include "Modules/Animation/Animator/AnimatorPasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorEvaluation.h"
#include "Modules/Animation/Animator/AnimatorJobs.h"
#include "Modules/Animation/Animator/ClipEventWindow.h"
#include "Modules/Animation/Animator/TransformHierarchyOptimization.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Events/AnimationEvent.h"
#include "Modules/Animation/Legacy/ClipSampling.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Records/AnimationModuleClassTable.h"
#include "Modules/Animation/Records/AnimatorClipInfo.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint32_t kPosition = 1;

struct FrameWorld
{
    float delta = 0.1f;
};
FrameWorld s_World;
const DirectorFrameServices kServices = {
    [] { return s_World.delta; }, [] { return 0.02f; }, [] { return s_World.delta; }, [] { return 1.0f; },
    [] { return true; },          [] { return true; },  [] { return true; },
};

// Frame-major x, y, z of the reference's 11 frames at rate 10.
const float kSamples[] = {0.0f, -1.0f, 0.0f,         0.4f,  -0.8f, 0.309016994f, 1.6f, -0.6f, 0.587785252f,  3.6f, -0.4f, 0.809016994f,
                          6.4f, -0.2f, 0.951056516f, 10.0f, 0.0f,  1.0f,         6.4f, 0.2f,  0.951056516f,  3.6f, 0.4f,  0.809016994f,
                          1.6f, 0.6f,  0.587785252f, 0.4f,  0.8f,  0.309016994f, 0.0f, 1.0f,  1.2246468e-16f};

// A looping clip of three dense curves on the position of the transform at path.
AnimationClip* MakeDenseClip(uint32_t path)
{
    test::ClipRecipe recipe;
    recipe.dense = 3;
    recipe.bindings = {test::TransformBind(path, kPosition)};
    AnimationClip* clip = test::MakeBindingClip(recipe);
    auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    DenseClip& dense = muscle->m_Clip.Get()->m_DenseClip;
    dense.m_FrameCount = 11;
    dense.m_SampleRate = 10.0f;
    dense.m_BeginTime = 0.0f;
    auto* storage = static_cast<float*>(clip->GetBlockAllocator().Allocate(sizeof(kSamples), 4));
    std::memcpy(storage, kSamples, sizeof(kSamples));
    dense.m_SampleArray.Assign(storage, uint32_t(sizeof(kSamples) / sizeof(float)));
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    return clip;
}

// Root { Hips { Spine }, Arm } with an Animator on Root; clip 0 moves Hips, clip 1 Arm.
class AnimatorPassTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_World = FrameWorld();
        SetDirectorFrameServices(&kServices);
        m_Tree.Add("Hips", 0, Vector3f(5.0f, 5.0f, 5.0f));
        m_Tree.Add("Spine", 1, Vector3f(0.0f, 1.0f, 0.0f));
        m_Tree.Add("Arm", 0, Vector3f(2.0f, 0.0f, 0.0f));
        m_Clips[0] = MakeDenseClip(test::ZlibCrc32("Hips"));
        m_Clips[1] = MakeDenseClip(test::ZlibCrc32("Arm"));
        m_Controller = test::MakeTwoStateController(m_Clips[0], m_Clips[1]);
        m_Animator = static_cast<Animator*>(AddComponentByName(m_Tree.Root().GetGameObject(), "Animator"));
        ASSERT_NE(m_Animator, nullptr);
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        ASSERT_TRUE(m_Animator->IsInitialized());
    }
    void TearDown() override
    {
        m_Tree.Destroy(0);
        GetDirectorManager()->ProcessPendingCommands();
        Object::Delete(m_Controller);
        for (AnimationClip* clip : m_Clips)
            Object::Delete(clip);
        SetDirectorFrameServices(nullptr);
    }

    void Frame()
    {
        DirectorManager& director = *GetDirectorManager();
        director.BeginFrame();
        director.RunPhaseSlot(3);
        director.RunPhaseSlot(4);
    }

    test::SceneTree m_Tree{"Root"};
    Animator* m_Animator = nullptr;
    AnimationClip* m_Clips[2] = {};
    AnimatorController* m_Controller = nullptr;
};

// A record's bound playables keep their order, the internal controller's in front, as they
// outgrow the two the record holds itself: sequences of appends and front inserts against a
// std::vector doing the same.
TEST(AnimatorPlayableEntries, KeepTheirOrderInsideTheRecordAndBeyondIt)
{
    const std::vector<std::vector<int>> sequences = {
        {1}, {1, 2}, {-1, 2}, {1, 2, 3}, {1, -2, 3, -4, 5}, {-1, -2, -3}, {1, 2, -3, 4, 5, 6, -7},
    };
    for (const std::vector<int>& sequence : sequences)
    {
        AnimatorPlayableEntries entries;
        std::vector<float> expected;
        // A positive step appends its weight, a negative one puts it in front.
        for (int step : sequence)
        {
            const float weight = float(std::abs(step));
            if (step > 0)
            {
                entries.push_back(AnimatorPlayableEntry{weight, PlayableHandle()});
                expected.push_back(weight);
            }
            else
            {
                entries.push_front(AnimatorPlayableEntry{weight, PlayableHandle()});
                expected.insert(expected.begin(), weight);
            }
        }
        ASSERT_EQ(entries.size(), expected.size());
        std::vector<float> walked;
        for (const AnimatorPlayableEntry& entry : entries)
            walked.push_back(entry.weight);
        EXPECT_EQ(walked, expected) << "sequence of " << sequence.size();
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(entries[i].weight, expected[i]);
        // Moved with its record (the sort by hierarchy moves records).
        AnimatorPlayableEntries moved = std::move(entries);
        ASSERT_EQ(moved.size(), expected.size());
        EXPECT_EQ(moved[expected.size() - 1].weight, expected.back());
        EXPECT_TRUE(entries.empty()) << "the moved-from record holds nothing";
        entries = std::move(moved);
        ASSERT_EQ(entries.size(), expected.size());
        EXPECT_EQ(entries[0].weight, expected.front());
        EXPECT_TRUE(moved.empty());
    }
}

TEST_F(AnimatorPassTest, TheFirstStatesClipMovesItsTransformEveryFrameAsNumPyInterpolatesIt)
{
    const std::vector<Vector3f> expected = {
        {0.4000000f, -0.8000000f, 0.3090170f}, {1.6000001f, -0.6000000f, 0.5877853f}, {3.6000003f, -0.4000000f, 0.8090170f},
        {6.4000002f, -0.2000000f, 0.9510565f}, {10.0000000f, 0.0000000f, 1.0000000f}, {6.3999993f, 0.2000000f, 0.9510565f},
        {3.6000003f, 0.4000000f, 0.8090170f},  {1.5999999f, 0.6000000f, 0.5877852f},  {0.3999999f, 0.8000001f, 0.3090169f},
        {0.0000000f, -1.0000000f, 0.0000000f}, {0.4000003f, -0.8000000f, 0.3090171f}, {1.6000010f, -0.5999999f, 0.5877854f}};
    for (size_t k = 0; k < expected.size(); ++k)
    {
        SCOPED_TRACE(k);
        Frame();
        const Vector3f hips = m_Tree[1].GetLocalPosition();
        EXPECT_NEAR(hips.x, expected[k].x, 1e-4f);
        EXPECT_NEAR(hips.y, expected[k].y, 1e-4f);
        EXPECT_NEAR(hips.z, expected[k].z, 1e-4f);
        // What the state's clip does not animate keeps its place.
        EXPECT_EQ(m_Tree[3].GetLocalPosition(), Vector3f(2.0f, 0.0f, 0.0f));
        EXPECT_EQ(m_Tree[2].GetLocalPosition(), Vector3f(0.0f, 1.0f, 0.0f));
    }
}

TEST_F(AnimatorPassTest, AnAnimatePhysicsAnimatorMovesOncePerFixedStepAndNotInTheFramePhases)
{
    m_Animator->SetUpdateMode(AnimatorUpdateMode::AnimatePhysics);
    DirectorManager& director = *GetDirectorManager();
    director.BeginFrame();
    director.RunPhaseSlot(3);
    director.RunPhaseSlot(4);
    EXPECT_EQ(m_Tree[1].GetLocalPosition(), Vector3f(5.0f, 5.0f, 5.0f));
    // Three fixed steps of 0.02 s in one frame: the clip at 0.06 s, three fifths of the way from
    // frame 0 (0, -1, 0) to frame 1 (0.4, -0.8, 0.309017).
    for (int step = 0; step < 3; ++step)
    {
        director.SampleFixedTime();
        director.RunPhaseSlot(0);
        director.RunPhaseSlot(1);
    }
    const Vector3f hips = m_Tree[1].GetLocalPosition();
    EXPECT_NEAR(hips.x, 0.24f, 1e-4f);
    EXPECT_NEAR(hips.y, -0.88f, 1e-4f);
    EXPECT_NEAR(hips.z, 0.1854102f, 1e-4f);
}

// Ten frames recorded: frame k (time 0.1 k) holds the clip at 0.1 (k + 1). Playback at 0.35
// restores frame 3 and steps the 0.05 left: the clip at 0.45, halfway between the clip's frames
// 4 and 5; a frame without a new time holds the pose.
TEST_F(AnimatorPassTest, PlaybackRestoresTheRecordedFrameAndStepsTheRestOfTheTime)
{
    EXPECT_EQ(m_Animator->GetRecorderStartTime(), -1.0f);
    m_Animator->StartRecording(0);
    ASSERT_EQ(m_Animator->GetRecorderMode(), AnimatorRecorderMode::Record);
    for (int k = 0; k < 10; ++k)
        Frame();
    EXPECT_EQ(m_Animator->GetRecorder().GetFrames().size(), 10u);
    EXPECT_EQ(m_Animator->GetRecorderStartTime(), 0.0f);
    EXPECT_NEAR(m_Animator->GetRecorderStopTime(), 0.9f, 1e-5f);
    m_Animator->StopRecording();
    m_Animator->StartPlayback();
    ASSERT_EQ(m_Animator->GetRecorderMode(), AnimatorRecorderMode::Playback);
    m_Animator->SetPlaybackTime(0.35f);
    EXPECT_EQ(m_Animator->GetPlaybackTime(), 0.35f);
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k);
        Frame();
        const Vector3f hips = m_Tree[1].GetLocalPosition();
        EXPECT_NEAR(hips.x, 8.2f, 1e-4f);
        EXPECT_NEAR(hips.y, -0.1f, 1e-4f);
        EXPECT_NEAR(hips.z, 0.97552826f, 1e-4f);
    }
    // Playing back records nothing.
    EXPECT_EQ(m_Animator->GetRecorder().GetFrames().size(), 10u);
    m_Animator->StopPlayback();
    EXPECT_EQ(m_Animator->GetPlaybackTime(), -1.0f);
}

// Recording at speed -0.5 plays the recording back from the current frame by the step at that
// speed: from frame 9 (0.9) to 0.85, frame 8 and 0.05 left (clip at 0.95); then from frame 8 to
// 0.75, frame 7 and 0.05 left (clip at 0.85). Nothing is recorded meanwhile.
TEST_F(AnimatorPassTest, RecordingAtANegativeSpeedPlaysTheRecordingBackward)
{
    m_Animator->StartRecording(0);
    for (int k = 0; k < 10; ++k)
        Frame();
    m_Animator->SetSpeed(-0.5f);
    ASSERT_EQ(m_Animator->GetSpeed(), -0.5f);
    struct Step
    {
        Vector3f hips;
        int32_t frame;
    };
    const Step steps[] = {{{0.2f, 0.9f, 0.1545085f}, 8}, {{1.0f, 0.7f, 0.4484011f}, 7}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.frame);
        Frame();
        EXPECT_EQ(m_Animator->GetRecorder().GetCurrentIndex(), step.frame);
        const Vector3f hips = m_Tree[1].GetLocalPosition();
        EXPECT_NEAR(hips.x, step.hips.x, 1e-4f);
        EXPECT_NEAR(hips.y, step.hips.y, 1e-4f);
        EXPECT_NEAR(hips.z, step.hips.z, 1e-4f);
    }
    EXPECT_EQ(m_Animator->GetRecorder().GetFrames().size(), 10u);
}

// Optimized to the exposed Hips, with a generic avatar of the hierarchy: the Animator poses its
// skeleton itself and writes the Hips its node's pose below the root, the clip's frames as
// NumPy interpolates them.
TEST_F(AnimatorPassTest, AnOptimizedHierarchyHasItsExposedTransformsWrittenFromTheSkeleton)
{
    auto* avatar = test::ProduceForTest<Avatar>();
    HumanDescription description;
    const struct
    {
        const char* name;
        Vector3f position;
    } bones[] = {{"Root", {0, 0, 0}}, {"Hips", {5, 5, 5}}, {"Spine", {0, 1, 0}}, {"Arm", {2, 0, 0}}};
    for (const auto& bone : bones)
        description.skeletonBones.push_back(SkeletonBone{String(bone.name), String(), bone.position, Quaternionf(), Vector3f(1, 1, 1)});
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(*avatar, m_Tree.Root().GetGameObject(), description, {kAvatarTypeGeneric, true}).c_str(), "");
    m_Animator->SetAvatar(avatar);
    const String exposed[] = {String("Hips"), String("Spine"), String("Arm")};
    OptimizeTransformHierarchy(m_Tree.Root().GetGameObject(), exposed, 3);
    ASSERT_FALSE(m_Animator->GetHasTransformHierarchy());
    Transform& hips = m_Tree[1];
    Transform& spine = m_Tree[2];
    ASSERT_EQ(hips.GetParent(), &m_Tree.Root());
    ASSERT_EQ(spine.GetParent(), &m_Tree.Root());
    for (const Vector3f& expected : {Vector3f(0.4f, -0.8f, 0.309017f), Vector3f(1.6f, -0.6f, 0.5877853f)})
    {
        Frame();
        ASSERT_TRUE(m_Animator->IsInitialized());
        // The spine, flattened beside the hips, stands at its node: the hips' pose and its offset.
        for (const auto& [transform, offset] : {std::pair{&hips, Vector3f(0, 0, 0)}, std::pair{&spine, Vector3f(0, 1, 0)}})
        {
            const Vector3f position = transform->GetLocalPosition();
            EXPECT_NEAR(position.x, expected.x + offset.x, 1e-4f);
            EXPECT_NEAR(position.y, expected.y + offset.y, 1e-4f);
            EXPECT_NEAR(position.z, expected.z + offset.z, 1e-4f);
        }
        EXPECT_EQ(m_Animator->GetAvatarBindingSet().memory->m_SkeletonPoseOutputReady, 1);
    }
    m_Animator->SetAvatar(nullptr);
    Object::Delete(avatar);
}

// Update(deltaTime) steps a disabled Animator by the given time at once, without a frame: the
// clip at 0.25, then at 0.5.
TEST_F(AnimatorPassTest, AManualUpdateStepsADisabledAnimatorByItsTime)
{
    m_Animator->SetEnabled(false);
    struct Step
    {
        float delta;
        Vector3f hips;
    };
    const Step steps[] = {{0.25f, {2.6f, -0.5f, 0.6984011f}}, {0.25f, {10.0f, 0.0f, 1.0f}}};
    for (const Step& step : steps)
    {
        RunAnimatorManualUpdate(*m_Animator, step.delta);
        const Vector3f hips = m_Tree[1].GetLocalPosition();
        EXPECT_NEAR(hips.x, step.hips.x, 1e-4f);
        EXPECT_NEAR(hips.y, step.hips.y, 1e-4f);
        EXPECT_NEAR(hips.z, step.hips.z, 1e-4f);
    }
    // An inactive game object is not stepped.
    m_Tree.Root().GetGameObject().SetActive(false);
    RunAnimatorManualUpdate(*m_Animator, 0.25f);
    m_Tree.Root().GetGameObject().SetActive(true);
    EXPECT_NEAR(m_Tree[1].GetLocalPosition().x, 10.0f, 1e-4f);
}

// A clip sampled through the Animator poses what that clip binds, its loop wrapping the time
// (1.35 s samples 0.35 s, between the clip's frames 3 and 4), and leaves the rest; without a
// controller the Animator samples nothing.
TEST_F(AnimatorPassTest, AClipSampledThroughTheAnimatorPosesWhatItBinds)
{
    ASSERT_FALSE(m_Clips[1]->IsLegacy());
    test::LogCapture log;
    SampleAnimation(m_Tree.Root().GetGameObject(), *m_Clips[1], kClipWrapLoop, 1.35f);
    EXPECT_FALSE(log.Contains("Non-Legacy animations cannot be sampled"));
    const Vector3f arm = m_Tree[3].GetLocalPosition();
    EXPECT_NEAR(arm.x, 5.0f, 1e-4f);
    EXPECT_NEAR(arm.y, -0.3f, 1e-4f);
    EXPECT_NEAR(arm.z, 0.88003676f, 1e-4f);
    EXPECT_EQ(m_Tree[1].GetLocalPosition(), Vector3f(5.0f, 5.0f, 5.0f));
    EXPECT_EQ(m_Animator->GetFlags() & kAnimatorSamplingClip, 0u);

    m_Animator->SetRuntimeAnimatorController(nullptr);
    m_Tree[3].SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(SampleAnimatorClip(*m_Animator, *m_Clips[1], 0.35f));
    EXPECT_EQ(m_Tree[3].GetLocalPosition(), Vector3f(2.0f, 0.0f, 0.0f));
}

// A humanoid matching its root to a goal from 0.2 to 0.6 of a one-second state, frames of
// 0.1 s: each step's deltaPosition is its weight's share of what remains to the goal (the root
// itself stays where it is), 0.2, 0.25, 1/3 and 0.5 of it; the step that reaches the end takes
// weight 1 and ends the match. A completed match takes all of it in the next step.
TEST(AnimatorTargetMatchingPass, EachStepOfAMatchTakesItsShareOfTheWayToTheGoal)
{
    s_World = FrameWorld();
    SetDirectorFrameServices(&kServices);
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    auto* avatar = test::ProduceForTest<Avatar>();
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(*avatar, tree.Root(), test::HumanoidDescription(tree), {kAvatarTypeHuman, true}).c_str(), "");
    AnimationClip* clip = MakeDenseClip(test::ZlibCrc32("Hips"));
    AnimatorController* controller = test::MakeTwoStateController(clip, clip);
    auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root(), "Animator"));
    ASSERT_NE(animator, nullptr);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    auto frame = [] {
        DirectorManager& director = *GetDirectorManager();
        director.BeginFrame();
        director.RunPhaseSlot(3);
        director.RunPhaseSlot(4);
    };
    frame();
    const Vector3f root = tree.Root().QueryTransform()->GetPosition();
    const Vector3f goal = root + Vector3f(1.0f, 2.0f, 3.0f);
    MatchTargetWeightMask mask;
    mask.positionXYZWeight = Vector3f(1.0f, 1.0f, 1.0f);
    animator->MatchTarget(goal, Quaternionf::identity(), 0, mask, 0.2f, 0.6f);
    ASSERT_TRUE(animator->IsMatchingTarget());
    for (float weight : {0.2f, 0.25f, 1.0f / 3.0f, 0.5f})
    {
        SCOPED_TRACE(weight);
        frame();
        EXPECT_TRUE(animator->IsMatchingTarget());
        const Vector3f delta = animator->GetDeltaPosition();
        EXPECT_NEAR(delta.x, weight * 1.0f, 1e-3f);
        EXPECT_NEAR(delta.y, weight * 2.0f, 1e-3f);
        EXPECT_NEAR(delta.z, weight * 3.0f, 1e-3f);
    }
    // 0.6 is reached in this step or, rounding aside, the next.
    frame();
    if (animator->IsMatchingTarget())
        frame();
    EXPECT_FALSE(animator->IsMatchingTarget());
    EXPECT_NEAR(animator->GetDeltaPosition().z, 3.0f, 1e-3f);

    animator->MatchTarget(goal, Quaternionf::identity(), 0, mask, 0.9f, 0.95f);
    ASSERT_TRUE(animator->IsMatchingTarget());
    frame();
    EXPECT_EQ(animator->GetDeltaPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    animator->InterruptMatchTarget(true);
    frame();
    EXPECT_FALSE(animator->IsMatchingTarget());
    EXPECT_NEAR(animator->GetDeltaPosition().y, 2.0f, 1e-3f);

    animator->SetRuntimeAnimatorController(nullptr);
    animator->SetAvatar(nullptr);
    GetDirectorManager()->ProcessPendingCommands();
    Object::Delete(controller);
    Object::Delete(clip);
    Object::Delete(avatar);
    SetDirectorFrameServices(nullptr);
}

// A humanoid whose clip holds its body pitched forward (constant root rotation curves: the
// motion keeps the heading, the body keeps the pitch) has its body matched to a goal rotation,
// completed at once: the completing step turns the root so that the body as it is posed ends on
// the goal, goal x pitch^-1, not so that the root itself does.
TEST(AnimatorTargetMatchingPass, ACompletedBodyMatchTurnsTheRootByThePosedBodyRotation)
{
    s_World = FrameWorld();
    SetDirectorFrameServices(&kServices);
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    auto* avatar = test::ProduceForTest<Avatar>();
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(*avatar, tree.Root(), test::HumanoidDescription(tree), {kAvatarTypeHuman, true}).c_str(), "");
    const float pitch = 0.5f;
    const Quaternionf bodyPitch(std::sin(0.5f * pitch), 0.0f, 0.0f, std::cos(0.5f * pitch));
    test::ClipRecipe recipe;
    recipe.constants = {bodyPitch.x, bodyPitch.y, bodyPitch.z, bodyPitch.w};
    // Curves 0 to 3 are the root rotation channels 10 to 13.
    for (int k = 0; k < 4; ++k)
        recipe.index.push_back({10 + k, k});
    AnimationClip* clip = test::MakeBindingClip(recipe);
    auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    AnimatorController* controller = test::MakeTwoStateController(clip, clip);
    auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root(), "Animator"));
    ASSERT_NE(animator, nullptr);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    auto frame = [] {
        DirectorManager& director = *GetDirectorManager();
        director.BeginFrame();
        director.RunPhaseSlot(3);
        director.RunPhaseSlot(4);
    };
    frame();
    frame();
    const Quaternionf goal(0.0f, std::sin(0.15f), 0.0f, std::cos(0.15f));
    MatchTargetWeightMask mask;
    mask.positionXYZWeight = Vector3f(0.0f, 0.0f, 0.0f);
    mask.rotationWeight = 1.0f;
    animator->MatchTarget(Vector3f(0.0f, 0.0f, 0.0f), goal, 1, mask, 0.9f, 0.95f);
    ASSERT_TRUE(animator->IsMatchingTarget());
    animator->InterruptMatchTarget(true);
    frame();
    EXPECT_FALSE(animator->IsMatchingTarget());
    const Quaternionf body = animator->GetDeltaRotation() * bodyPitch;
    const float sign = Dot(body, goal) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(body.x, sign * goal.x, 1e-4f);
    EXPECT_NEAR(body.y, sign * goal.y, 1e-4f);
    EXPECT_NEAR(body.z, sign * goal.z, 1e-4f);
    EXPECT_NEAR(body.w, sign * goal.w, 1e-4f);

    animator->SetRuntimeAnimatorController(nullptr);
    animator->SetAvatar(nullptr);
    GetDirectorManager()->ProcessPendingCommands();
    Object::Delete(controller);
    Object::Delete(clip);
    Object::Delete(avatar);
    SetDirectorFrameServices(nullptr);
}

// On a humanoid a clip without curve data samples to the cleared human pose: every bone as the
// Animator's own passes pose it while playing nothing, whatever a script did to it since; the
// answer is false so that the legacy curves are sampled too.
TEST(AnimatorHumanClipSampling, AClipWithoutCurvesSamplesTheClearedHumanPose)
{
    s_World = FrameWorld();
    SetDirectorFrameServices(&kServices);
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    auto* avatar = test::ProduceForTest<Avatar>();
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(*avatar, tree.Root(), test::HumanoidDescription(tree), {kAvatarTypeHuman, true}).c_str(), "");
    AnimationClip* clip = test::ProduceForTest<AnimationClip>();
    ASSERT_FALSE(clip->IsLegacy());
    AnimatorController* controller = test::MakeTwoStateController(clip, clip);
    auto* animator = static_cast<Animator*>(AddComponentByName(tree.Root(), "Animator"));
    ASSERT_NE(animator, nullptr);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    DirectorManager& director = *GetDirectorManager();
    director.BeginFrame();
    director.RunPhaseSlot(3);
    director.RunPhaseSlot(4);
    std::vector<Quaternionf> posed;
    for (const test::TreeNode& node : tree.nodes)
        posed.push_back(node.gameObject->QueryTransform()->GetLocalRotation());
    for (size_t i = 1; i < tree.nodes.size(); ++i)
        tree.nodes[i].gameObject->QueryTransform()->SetLocalRotation(Normalize(Quaternionf(0.3f, 0.1f, 0.2f, 0.9f)));

    EXPECT_FALSE(SampleAnimatorClip(*animator, *clip, 0.2f));
    int bones = 0;
    for (size_t i = 1; i < tree.nodes.size(); ++i)
    {
        SCOPED_TRACE(tree.nodes[i].name);
        const Transform* transform = tree.nodes[i].gameObject->QueryTransform();
        const Quaternionf q = transform->GetLocalRotation();
        // What is no bone of the avatar has no curve of the clip either: left as it is.
        const Quaternionf expected = animator->IsBoneTransform(transform) ? posed[i] : Normalize(Quaternionf(0.3f, 0.1f, 0.2f, 0.9f));
        bones += animator->IsBoneTransform(transform) ? 1 : 0;
        EXPECT_NEAR(std::fabs(q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w), 1.0f, 1e-5f);
    }
    EXPECT_GT(bones, 10);

    animator->SetRuntimeAnimatorController(nullptr);
    animator->SetAvatar(nullptr);
    GetDirectorManager()->ProcessPendingCommands();
    Object::Delete(controller);
    Object::Delete(clip);
    Object::Delete(avatar);
    SetDirectorFrameServices(nullptr);
}

MonoClass* ScriptClass(const char* name)
{
    return g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                   "Morix.AnimationTests", name);
}

std::string TakeLog()
{
    MonoObject* result = CallStaticMethodByName(ScriptClass("AnimatorEventReceiver"), "TakeLog", nullptr);
    return result != nullptr ? test::ToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
}

// The pass fixture with C# receivers on the Animator's game object.
class AnimatorScriptTest : public AnimatorPassTest
{
protected:
    void SetUp() override
    {
        RegisterAnimationModuleBindings();
        AnimatorPassTest::SetUp();
        ASSERT_NE(ScriptClass("AnimatorEventReceiver"), nullptr);
        TakeLog();
    }
    MonoBehaviour* AddReceiver(const char* klass, const char* label = "")
    {
        MonoBehaviour* behaviour = test::AddScriptComponent(m_Objects, &m_Tree.Root().GetGameObject(), ScriptClass(klass));
        if (behaviour != nullptr && behaviour->GetInstance() != nullptr)
            if (MonoClassField* field = GetManagedClassField(ScriptClass(klass), "label"))
                SetManagedFieldValue(behaviour->GetInstance(), field, NewManagedString(label));
        return behaviour;
    }
    AnimationEvent Event(const char* function)
    {
        AnimationEvent event;
        event.functionName = function;
        event.floatParameter = 0.5f;
        event.intParameter = 3;
        event.stringParameter = "s";
        return event;
    }

    test::ScopedScriptingManager m_Scripting;
    test::TestObjects m_Objects;
};

TEST_F(AnimatorScriptTest, OnAnimatorMoveIsSentOncePerFrameAndTakesTheMotionOverFromTheBuiltinApplication)
{
    ASSERT_NE(AddReceiver("AnimatorCallbackReceiver"), nullptr);
    m_Animator->SetApplyRootMotion(true);
    m_Tree.Root().SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    for (int k = 0; k < 3; ++k)
        Frame();
    // A generic Animator has no IK layer: only the move callback.
    EXPECT_EQ(TakeLog(), "move move move");
    EXPECT_EQ(m_Tree.Root().GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    // Outside the root-motion step the built-in application does nothing.
    ApplyBuiltinRootMotion(*m_Animator);
    EXPECT_EQ(m_Tree.Root().GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
}

TEST_F(AnimatorScriptTest, AnInvisibleAnimatorRunsTheStatePassOnlyWhenItsCullingModeAllowsIt)
{
    ASSERT_NE(AddReceiver("AnimatorCallbackReceiver"), nullptr);
    struct Case
    {
        AnimatorCullingMode mode;
        const char* log;
    };
    // A fresh Animator's pending first update runs its state pass once even when culled completely.
    for (const Case& c : {Case{AnimatorCullingMode::CullCompletely, "move"}, Case{AnimatorCullingMode::CullUpdateTransforms, "move move"},
                          Case{AnimatorCullingMode::CullCompletely, ""}})
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        m_Animator->SetCullingMode(c.mode);
        m_Animator->OnVisibilityChanged(false);
        m_Tree[1].SetLocalPosition(Vector3f(5.0f, 5.0f, 5.0f));
        Frame();
        Frame();
        EXPECT_EQ(TakeLog(), c.log);
        // No evaluation pass while invisible: the pose is not written.
        EXPECT_EQ(m_Tree[1].GetLocalPosition(), Vector3f(5.0f, 5.0f, 5.0f));
    }
    m_Animator->OnVisibilityChanged(true);
    Frame();
    EXPECT_EQ(TakeLog(), "move");
    EXPECT_NE(m_Tree[1].GetLocalPosition(), Vector3f(5.0f, 5.0f, 5.0f));
}

TEST_F(AnimatorScriptTest, AnEventCallsEveryBehaviourWithTheArgumentItsParameterAsksFor)
{
    MonoBehaviour* first = AddReceiver("AnimatorEventReceiver", "a.");
    MonoBehaviour* second = AddReceiver("AnimatorEventReceiver", "b.");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A disabled behaviour is called too, in component order.
    second->SetEnabled(false);
    AnimatorClipInfo clipInfo;
    clipInfo.weight = 1.0f;
    struct Case
    {
        const char* function;
        int32_t intParameter;
        const char* expected;
    };
    for (const Case& c :
         {Case{"Bare", 3, "a.bare b.bare"}, Case{"Number", 3, "a.float0.5 b.float0.5"}, Case{"Count", 3, "a.int3 b.int3"},
          Case{"Text", 3, "a.text:s b.text:s"}, Case{"Mood", 3, "a.mood:Angry b.mood:Angry"},
          Case{"Target", 3, "a.target:null b.target:null"}, Case{"Whole", 3, "a.event:Whole/s/3/animator b.event:Whole/s/3/animator"},
          Case{"Routine", 3, "a.routine b.routine"}, Case{"Missing", 3, ""}})
    {
        SCOPED_TRACE(c.function);
        AnimationEvent event = Event(c.function);
        event.intParameter = c.intParameter;
        EXPECT_TRUE(FireAnimationEvent(event, *m_Animator, nullptr, nullptr, &clipInfo));
        EXPECT_EQ(TakeLog(), c.expected);
        EXPECT_EQ(event.clipInfo, nullptr);
    }
    // At rest the event carries no source.
    AnimationEvent whole = Event("Whole");
    FireAnimationEvent(whole, *m_Animator, nullptr, nullptr, nullptr);
    EXPECT_EQ(TakeLog(), "a.event:Whole/s/3/none b.event:Whole/s/3/none");

    // Two parameters: the error once per behaviour per firing, nothing called.
    test::LogCapture log;
    AnimationEvent two = Event("TwoParameters");
    FireAnimationEvent(two, *m_Animator, nullptr, nullptr, &clipInfo);
    EXPECT_EQ(TakeLog(), "");
    size_t errors = 0;
    for (const std::string& message : log.Messages())
        errors += message.find("Failed to call AnimationEvent TwoParameters of class AnimatorEventReceiver.\nThe function must have") !=
                  std::string::npos;
    EXPECT_EQ(errors, 2u);
    EXPECT_TRUE(log.ContainsFor("Failed to call AnimationEvent TwoParameters", second->GetInstanceID()));
    EXPECT_EQ(two.clipInfo, nullptr);
}

TEST_F(AnimatorScriptTest, TheStatesClipFiresTheEventsEachFramePassedInPlaybackOrderAcrossTheLoop)
{
    ASSERT_NE(AddReceiver("AnimatorEventReceiver"), nullptr);
    s_World.delta = 0.125f;
    const struct
    {
        float time;
        const char* function;
    } events[] = {{0.0f, "Bare"}, {0.25f, "Count"}, {0.25f, "Text"}, {0.6f, "Whole"}};
    for (const auto& e : events)
    {
        AnimationEvent event = Event(e.function);
        event.time = e.time;
        m_Clips[0]->GetEvents().push_back(event);
    }
    // Frames of 0.125 s over a one-second loop: the first advance takes in time 0; frame 8 ends
    // on the wrap exactly and fires the next loop's event at 0 there, not again in frame 9.
    const char* expected[] = {"bare", "int3 text:s", "", "", "event:Whole/s/3/animator", "", "", "bare", "", "int3 text:s", "", ""};
    for (size_t k = 0; k < std::size(expected); ++k)
    {
        SCOPED_TRACE(k + 1);
        Frame();
        EXPECT_EQ(TakeLog(), expected[k]);
    }
}

// Windows over the second clip (not playing) with a recording receiver; each event calls
// Number with its own time, so the log is the fired events' times in firing order.
TEST_F(AnimatorScriptTest, AWindowFiresTheEventsItPassedPassByPassInPlaybackOrder)
{
    ASSERT_NE(AddReceiver("AnimatorEventReceiver"), nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        float previous, time, length;
        bool looping;
        int32_t direction;
        bool timeZero;
        std::vector<float> events;
        const char* fired;
    };
    const Case cases[] = {
        {"wrap with time 0 allowed", 0.9f, 1.3f, 1.0f, true, 1, true, {0.0f, 0.25f}, "float0 float0.25"},
        {"wrap with time 0 skipped in the last pass", 0.9f, 1.3f, 1.0f, true, 1, false, {0.0f, 0.25f}, "float0.25"},
        {"no time passed", 2.0f, 2.0f, 1.0f, true, 1, true, {0.0f, 2.0f}, ""},
        {"forward times with the sign set", 0.2f, 0.8f, 1.0f, true, -1, true, {0.5f}, ""},
        {"one pass: previous out, time in", 0.1f, 0.6f, 1.0f, true, 1, true, {0.1f, 0.3f, 0.6f, 0.7f}, "float0.3 float0.6"},
        {"not looping: one pass past the end", 0.9f, 1.3f, 1.0f, false, 1, true, {0.0f, 0.25f, 1.2f}, "float1.2"},
        {"three passes", 0.5f, 2.3f, 1.0f, true, 1, true, {0.25f, 0.75f}, "float0.75 float0.25 float0.75 float0.25"},
        {"zero length: one pass", 0.5f, 2.5f, 0.0f, true, 1, true, {0.25f, 0.75f, 2.5f}, "float0.75 float2.5"},
        {"backward from last to first", 0.8f, 0.2f, 1.0f, true, 1, true, {0.1f, 0.2f, 0.5f, 0.8f}, "float0.5 float0.2"},
        {"backward with the sign set", 0.8f, 0.2f, 1.0f, true, -1, true, {0.1f, 0.2f, 0.5f, 0.8f}, "float0.5 float0.2"},
        {"backward over two passes", 1.6f, 1.2f, 1.0f, true, -1, true, {0.25f, 0.5f, 1.4f}, "float1.4"},
        {"NaN time", 0.5f, nan, 1.0f, true, 1, true, {0.25f}, ""},
        {"previous time beyond the saturated passes", 3.0e9f, 3.0e9f + 1024.0f, 1.0f, true, 1, true, {0.5f}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* muscle = const_cast<ClipMuscleConstant*>(m_Clips[1]->GetMuscleClip());
        muscle->m_StopTime = c.length;
        muscle->m_LoopTime = c.looping;
        m_Clips[1]->GetEvents().clear();
        for (float time : c.events)
        {
            AnimationEvent event = Event("Number");
            event.time = time;
            event.floatParameter = time;
            m_Clips[1]->GetEvents().push_back(event);
        }
        ClipEventWindow window;
        window.clip = m_Clips[1]->GetInstanceID();
        window.previousTime = c.previous;
        window.time = c.time;
        window.direction = c.direction;
        window.fireTimeZeroInLastPass = c.timeZero;
        FireAnimationEvents(window, *m_Animator);
        EXPECT_EQ(TakeLog(), c.fired);
    }
}

TEST_F(AnimatorScriptTest, AHugeTimeSaturatesThePassesAndFiresOnlyTheBoundedFirstPasses)
{
    ASSERT_NE(AddReceiver("AnimatorEventReceiver"), nullptr);
    EXPECT_EQ(ClipEventPassCount(1e30f, 1.0f, true), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ClipEventPassCount(std::numeric_limits<float>::infinity(), 1.0f, true), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ClipEventPassCount(std::numeric_limits<float>::quiet_NaN(), 1.0f, true), 0);
    EXPECT_EQ(ClipEventPassCount(2.5f, 1.0f, true), 3);
    EXPECT_EQ(ClipEventPassCount(0.5f, 1.0f, true), 1);
    AnimationEvent event = Event("Count");
    event.time = 0.25f;
    m_Clips[1]->GetEvents().push_back(event);
    ClipEventWindow window;
    window.clip = m_Clips[1]->GetInstanceID();
    window.previousTime = 0.5f;
    window.time = 1e30f;
    FireAnimationEvents(window, *m_Animator);
    // Pass 0 lies before the previous time; passes 1 to 1023 fire the event once each.
    const std::string log = TakeLog();
    size_t calls = 0;
    for (size_t at = log.find("int3"); at != std::string::npos; at = log.find("int3", at + 1))
        ++calls;
    EXPECT_EQ(calls, size_t(kMaxClipEventPasses - 1));
}

TEST_F(AnimatorScriptTest, ACallbackThatDestroysTheClipEndsTheWalk)
{
    ASSERT_NE(AddReceiver("AnimatorEventReceiver"), nullptr);
    for (const auto& [time, function] : {std::pair{0.2f, "Bare"}, std::pair{0.3f, "DestroyClip"}, std::pair{0.4f, "Bare"}})
    {
        AnimationEvent event = Event(function);
        event.time = time;
        m_Clips[1]->GetEvents().push_back(event);
    }
    const InstanceID id = m_Clips[1]->GetInstanceID();
    AnimatorClipInfo clipInfo;
    clipInfo.clip = PPtr<AnimationClip>(m_Clips[1]);
    clipInfo.weight = 1.0f;
    ClipEventWindow window;
    window.clip = id;
    window.previousTime = 0.1f;
    window.time = 0.5f;
    window.clipInfo = &clipInfo;
    FireAnimationEvents(window, *m_Animator);
    EXPECT_EQ(TakeLog(), "bare destroy");
    EXPECT_EQ(FindInInstanceIDMap(id, false), nullptr);
    m_Clips[1] = nullptr;
}

TEST_F(AnimatorScriptTest, TheManagedEventCarriesTheFieldsBackAndForth)
{
    AnimationEvent event = Event("Whole");
    event.time = 1.25f;
    event.messageOptions = 2;
    event.objectReferenceParameter = m_Animator->GetInstanceID();
    MonoClass* klass = GetAnimationModuleClassTable()->Get(kAnimationClassAnimationEvent);
    MonoObject* managed = NewManagedObject(klass);
    ASSERT_NE(managed, nullptr);
    AnimationEventToManaged(event, managed);
    AnimationEvent back;
    AnimationEventFromManaged(managed, back);
    EXPECT_EQ(back.time, 1.25f);
    EXPECT_EQ(back.functionName, String("Whole"));
    EXPECT_EQ(back.stringParameter, String("s"));
    EXPECT_EQ(back.objectReferenceParameter, m_Animator->GetInstanceID());
    EXPECT_EQ(back.floatParameter, 0.5f);
    EXPECT_EQ(back.intParameter, 3);
    EXPECT_EQ(back.messageOptions, 2);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
