// Root motion through the director's passes: a humanoid plays a clip whose motion curves move at
// a constant velocity. The built-in application moves the character by deltaPosition each frame,
// which is that velocity times the frame's time and the human scale in world space; a C# script
// with "OnAnimatorMove" takes the motion over, and hands it back by calling
// Animator.ApplyBuiltinRootMotion from there (the call does nothing anywhere else).
#include "Modules/Animation/Animator/AnimatorPasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Playables/AnimationClipPlayable.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
float s_MotionFrameDelta = 0.1f;
const DirectorFrameServices kMotionFrameServices = {
    [] { return s_MotionFrameDelta; },
    [] { return 0.02f; },
    [] { return s_MotionFrameDelta; },
    [] { return 1.0f; },
    [] { return true; },
    [] { return true; },
    [] { return true; },
};

// Motion velocity of the clip in the human's normalised space: 2 along x, 0.5 along z.
constexpr float kVelocityX = 2.0f;
constexpr float kVelocityZ = 0.5f;

// A four-second clip of the seven motion curves (channels 0 to 6): the position moving at the
// constant velocity times the factor, no turn.
AnimationClip* MakeMotionClip(float factor = 1.0f)
{
    test::ClipRecipe recipe;
    recipe.dense = 7;
    for (int channel = 0; channel < 7; ++channel)
        recipe.index.push_back({channel, channel});
    AnimationClip* clip = test::MakeBindingClip(recipe);
    auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    DenseClip& dense = muscle->m_Clip.Get()->m_DenseClip;
    constexpr uint32_t kFrames = 5;
    dense.m_FrameCount = kFrames;
    dense.m_SampleRate = 1.0f;
    dense.m_BeginTime = 0.0f;
    auto* samples = static_cast<float*>(clip->GetBlockAllocator().Allocate(sizeof(float) * 7 * kFrames, 4));
    for (uint32_t f = 0; f < kFrames; ++f)
    {
        const float frame[7] = {factor * kVelocityX * float(f), 0.0f, factor * kVelocityZ * float(f), 0.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(samples + 7 * f, frame, sizeof(frame));
    }
    dense.m_SampleArray.Assign(samples, 7 * kFrames);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = float(kFrames - 1);
    muscle->m_LoopTime = false;
    return clip;
}

MonoClass* MotionScriptClass(const char* name)
{
    return g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                   "Morix.AnimationTests", name);
}

std::string TakeMotionLog()
{
    MonoObject* text = CallStaticMethodByName(MotionScriptClass("AnimatorEventReceiver"), "TakeLog", nullptr);
    return test::ToStdString(reinterpret_cast<MonoString*>(text));
}

class AnimatorRootMotionPassTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAnimationModuleBindings();
        s_MotionFrameDelta = 0.1f;
        SetDirectorFrameServices(&kMotionFrameServices);
        test::BuildHumanoid(m_Tree);
        m_Avatar = test::ProduceForTest<Avatar>();
        ASSERT_STREQ(
            AvatarBuilder::BuildAvatar(*m_Avatar, m_Tree.Root(), test::HumanoidDescription(m_Tree), {kAvatarTypeHuman, true}).c_str(), "");
        m_Clip = MakeMotionClip();
        m_Controller = test::MakeTwoStateController(m_Clip, m_Clip);
        m_Animator = static_cast<Animator*>(AddComponentByName(m_Tree.Root(), "Animator"));
        ASSERT_NE(m_Animator, nullptr);
        m_Animator->SetAvatar(m_Avatar);
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        m_Animator->SetApplyRootMotion(true);
        ASSERT_TRUE(m_Animator->IsInitialized());
        TakeMotionLog();
    }
    void TearDown() override
    {
        if (m_Animator != nullptr)
        {
            m_Animator->SetRuntimeAnimatorController(nullptr);
            m_Animator->SetAvatar(nullptr);
        }
        for (PlayableGraph* graph : m_Graphs)
            test::DestroyGraphNow(graph);
        GetDirectorManager()->ProcessPendingCommands();
        for (AnimationClip* clip : m_OtherClips)
            Object::Delete(clip);
        Object::Delete(m_Controller);
        Object::Delete(m_Clip);
        Object::Delete(m_Avatar);
        SetDirectorFrameServices(nullptr);
    }

    void Frame()
    {
        DirectorManager& director = *GetDirectorManager();
        director.BeginFrame();
        director.RunPhaseSlot(3);
        director.RunPhaseSlot(4);
    }
    Vector3f RootPosition() { return m_Tree.Root().QueryTransform()->GetPosition(); }

    // The step of one frame in world space: the rig stands unturned and unscaled.
    Vector3f ExpectedStep() const
    {
        const float h = m_Animator->GetHumanScale();
        return Vector3f(kVelocityX * s_MotionFrameDelta * h, 0.0f, kVelocityZ * s_MotionFrameDelta * h);
    }

    test::ScopedScriptingManager m_Scripting;
    test::TestObjects m_Objects;
    test::TransformTree m_Tree;
    Avatar* m_Avatar = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    Animator* m_Animator = nullptr;
    std::vector<PlayableGraph*> m_Graphs;
    std::vector<AnimationClip*> m_OtherClips;
};

void ExpectNearVector(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(AnimatorRootMotionPassTest, TheBuiltinApplicationMovesTheCharacterByTheClipsVelocityTimesTheFrame)
{
    ASSERT_GT(m_Animator->GetHumanScale(), 0.0f);
    // The first advance starts the clip; each frame after it moves by one step.
    Frame();
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        const Vector3f before = RootPosition();
        Frame();
        ExpectNearVector(m_Animator->GetDeltaPosition(), ExpectedStep());
        ExpectNearVector(RootPosition() - before, ExpectedStep());
    }
}

TEST_F(AnimatorRootMotionPassTest, OnAnimatorMoveTakesTheMotionOverAndApplyBuiltinRootMotionFromThereHandsItBack)
{
    MonoBehaviour* taker = test::AddScriptComponent(m_Objects, &m_Tree.Root(), MotionScriptClass("AnimatorCallbackReceiver"));
    ASSERT_NE(taker, nullptr);
    Frame();
    const Vector3f start = RootPosition();
    Frame();
    Frame();
    // The test controller's one layer has an IK pass: the IK callback follows each move.
    EXPECT_EQ(TakeMotionLog(), "move ik0 move ik0 move ik0");
    // The script took the motion and did nothing with it.
    EXPECT_EQ(RootPosition(), start);
    ExpectNearVector(m_Animator->GetDeltaPosition(), ExpectedStep());

    // Called outside the step the built-in application finds nothing to do.
    void* arguments[] = {GetOrCreateManagedObject(m_Animator)};
    CallStaticMethodByName(MotionScriptClass("RootMotionApplier"), "ApplyOutside", arguments);
    EXPECT_EQ(RootPosition(), start);

    // A script that calls it from "OnAnimatorMove" moves the character as the built-in motion does.
    taker->SetEnabled(false);
    ASSERT_NE(test::AddScriptComponent(m_Objects, &m_Tree.Root(), MotionScriptClass("RootMotionApplier")), nullptr);
    for (int k = 1; k <= 2; ++k)
    {
        SCOPED_TRACE(k);
        Frame();
        EXPECT_EQ(TakeMotionLog(), "apply");
        ExpectNearVector(RootPosition() - start, ExpectedStep() * float(k));
    }
}
// With no time passing (linear velocity blending off) the motion has no velocity: nothing moves.
TEST_F(AnimatorRootMotionPassTest, AFrameWithoutTimeGivesZeroVelocitiesAndMovesNothing)
{
    Frame();
    Frame();
    s_MotionFrameDelta = 0.0f;
    const Vector3f start = RootPosition();
    Frame();
    EXPECT_EQ(m_Animator->GetVelocity(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_Animator->GetAngularVelocity(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_Animator->GetDeltaPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    // A motion without a turn gives the identity delta rotation.
    EXPECT_EQ(m_Animator->GetDeltaRotation(), Quaternionf::identity());
    EXPECT_EQ(RootPosition(), start);
}

// A second graph plays a clip three times as fast on the Animator through an output of weight
// 0.5: the two outputs go through the temporary output and their motions add by weight.
TEST_F(AnimatorRootMotionPassTest, OutputsOfWeightsOneAndAHalfAddTheirMotionsByWeight)
{
    PlayableGraph* graph = m_Graphs.emplace_back(GetDirectorManager()->CreateGraph());
    AnimationPlayableOutput* output = MORIX_NEW(AnimationPlayableOutput, kMemDirector, 7u, graph);
    graph->AddOutput(*output);
    AnimationClip* fast = m_OtherClips.emplace_back(MakeMotionClip(3.0f));
    AnimationClipPlayable* playable = AddAnimationPlayable<AnimationClipPlayable>(*graph);
    ASSERT_NE(playable, nullptr);
    playable->SetClip(fast);
    output->SetTarget(m_Animator);
    ASSERT_TRUE(output->SetSourcePlayable(playable));
    output->SetWeight(0.5f);
    // Prepared in the frame's animation phase, as the Animator's own graph.
    graph->SetTimeUpdateMode(GraphTimeUpdateMode::GameTime);
    graph->SetUpdatePhase(3);
    graph->Play();
    ASSERT_EQ(m_Animator->GetBoundOutputs().size(), 2u);
    Frame();
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        const Vector3f before = RootPosition();
        Frame();
        const Vector3f expected = ExpectedStep() * (1.0f + 0.5f * 3.0f);
        ExpectNearVector(m_Animator->GetDeltaPosition(), expected);
        ExpectNearVector(RootPosition() - before, expected);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
