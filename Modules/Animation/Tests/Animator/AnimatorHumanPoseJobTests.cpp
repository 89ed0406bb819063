// The human pose job step on a humanoid Animator built by the avatar builder, with outputs of
// other graphs bound to it: the flag it hands the retargeting, read through a recording
// stand-in, over the layer flag, the controller playables and their layer counts, and the bound
// outputs; and the records on which it does nothing.
#include "Modules/Animation/Animator/AnimatorHumanPoseJob.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorEvaluation.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Playables/AnimationClipPlayable.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Tests/Fixtures/ControllerPlayableObjects.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct RetargetCall
{
    const AvatarConstant* constant;
    bool singlePose;
};
std::vector<RetargetCall> s_Calls;

void RecordRetarget(const AvatarConstant& constant, const AvatarFrameInput&, AvatarEvalOutput&, AvatarEvalMemory&, AvatarHumanWorkspace&,
                    bool singlePose)
{
    s_Calls.push_back({&constant, singlePose});
}

// What feeds one bound output.
enum class Source
{
    OneLayer,
    TwoLayers,
    // A controller playable without a controller: not valid, 0 layers.
    NoController,
    Clip,
    // A mixer over two one-layer controller playables.
    MixerOfTwo,
};

class AnimatorHumanPoseJobTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        test::BuildHumanoid(m_Tree);
        m_Avatar = test::ProduceForTest<Avatar>();
        ASSERT_STREQ(AvatarBuilder::BuildAvatar(*m_Avatar, m_Tree.Root(), test::HumanoidDescription(m_Tree), {kAvatarTypeHuman, true}).c_str(),
                     "");
        m_Clip = test::ProduceForTest<AnimationClip>();
        m_Controllers[0] = MakeController(1);
        m_Controllers[1] = MakeController(2);
        m_Animator = static_cast<Animator*>(AddComponentByName(m_Tree.Root(), "Animator"));
        ASSERT_NE(m_Animator, nullptr);
        m_Animator->SetAvatar(m_Avatar);
        ASSERT_TRUE(m_Animator->IsHuman());
    }
    void TearDown() override
    {
        for (PlayableGraph* graph : m_Graphs)
            test::DestroyGraphNow(graph);
        m_Animator->SetAvatar(nullptr);
        GetDirectorManager()->ProcessPendingCommands();
        for (AnimatorController* controller : m_Controllers)
            Object::Delete(controller);
        Object::Delete(m_Clip);
        Object::Delete(m_Avatar);
    }

    // One state machine with one state; its layers all play it.
    AnimatorController* MakeController(int32_t layerCount)
    {
        BlockBlobAllocator allocator(kMemTempAlloc);
        BlendTreeConstant* trees[2] = {CreateSingleClipBlendTree(0, allocator), CreateSingleClipBlendTree(0, allocator)};
        StateConstant settings;
        StateConstant* states[1] = {CreateStateConstant(0, nullptr, uint32_t(layerCount), trees, settings, allocator)};
        StateMachineConstant* machine = CreateStateMachineConstant(1, states, 0, nullptr, 0, nullptr, 0, uint32_t(layerCount), allocator);
        LayerConstant* layers[2] = {CreateLayerConstant(0, 0, allocator), CreateLayerConstant(0, 1, allocator)};
        const uint32_t types[1] = {kFloatType};
        ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, 1, allocator);
        ValueArray* defaults = ValueArrayAlloc(*values, allocator);
        ControllerConstant* constant = CreateControllerConstant(uint32_t(layerCount), layers, 1, &machine, values, defaults, allocator);
        test::StoredTables tables;
        tables.clips = {m_Clip->GetInstanceID()};
        AnimatorController* controller = test::ReadControllerObject("Layers", constant, tables);
        controller->AwakeFromLoad(kAwakeModeDefault);
        return controller;
    }

    AnimatorControllerPlayable* MakeControllerPlayable(PlayableGraph& graph, AnimatorController* controller)
    {
        AnimatorControllerPlayable* playable = AddAnimationPlayable<AnimatorControllerPlayable>(graph);
        playable->SetAnimatorController(controller);
        return playable;
    }

    // A new graph whose output targets the Animator, fed by the source.
    void Bind(Source source)
    {
        PlayableGraph* graph = GetDirectorManager()->CreateGraph();
        m_Graphs.push_back(graph);
        AnimationPlayableOutput* output = MORIX_NEW(AnimationPlayableOutput, kMemDirector, 7u, graph);
        graph->AddOutput(*output);
        output->SetTarget(m_Animator);
        AnimationPlayable* playable = nullptr;
        switch (source)
        {
        case Source::OneLayer: playable = MakeControllerPlayable(*graph, m_Controllers[0]); break;
        case Source::TwoLayers: playable = MakeControllerPlayable(*graph, m_Controllers[1]); break;
        case Source::NoController: playable = MakeControllerPlayable(*graph, nullptr); break;
        case Source::Clip:
        {
            PlayableHandle handle;
            ASSERT_TRUE(AnimationClipPlayable::Create(graph->GetHandle(), m_Clip, &handle));
            playable = static_cast<AnimationPlayable*>(Playable::FromHandle(handle));
            break;
        }
        case Source::MixerOfTwo:
        {
            AnimationMixerPlayable* mixer = AddAnimationPlayable<AnimationMixerPlayable>(*graph);
            for (int32_t i = 0; i < 2; ++i)
                ConnectAnimationInput(MakeControllerPlayable(*graph, m_Controllers[0]), mixer, 0, -1);
            playable = mixer;
            break;
        }
        }
        ASSERT_TRUE(output->SetSourcePlayable(playable));
    }

    // The flags the step handed the retargeting for the Animator's record (index 1 of two; the
    // other record holds no Animator).
    std::vector<bool> RunStep()
    {
        s_Calls.clear();
        AnimatorWorkItem records[2];
        records[1].animator = m_Animator;
        AnimatorHumanPoseJobStep(records, 1, &RecordRetarget);
        AnimatorHumanPoseJobStep(records, 0, &RecordRetarget);
        std::vector<bool> flags;
        for (const RetargetCall& call : s_Calls)
        {
            EXPECT_EQ(call.constant, m_Animator->GetAvatarBindingSet().constant);
            flags.push_back(call.singlePose);
        }
        return flags;
    }

    test::TransformTree m_Tree;
    Avatar* m_Avatar = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controllers[2] = {};
    Animator* m_Animator = nullptr;
    std::vector<PlayableGraph*> m_Graphs;
};

struct FlagCase
{
    const char* name;
    bool layersAffectMassCenter;
    std::vector<Source> outputs;
    bool singlePose;
};

class AnimatorHumanPoseJobFlagTest : public AnimatorHumanPoseJobTest, public testing::WithParamInterface<FlagCase>
{
};

// The flag: the layers move the mass centre, or every bound output holds exactly one controller
// playable (as many playables as outputs, at least one) and none has more than one layer.
TEST_P(AnimatorHumanPoseJobFlagTest, TheRetargetingGetsTheSinglePoseFlag)
{
    const FlagCase& c = GetParam();
    for (Source source : c.outputs)
        Bind(source);
    // Set on the avatar input, which a rebuild makes anew.
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    m_Animator->SetLayersAffectMassCenter(c.layersAffectMassCenter);
    EXPECT_EQ(m_Animator->GetBoundOutputs().size(), c.outputs.size());
    EXPECT_EQ(RunStep(), std::vector<bool>{c.singlePose});
}

const FlagCase kFlagCases[] = {
    {"MassCenterWithoutPlayables", true, {}, true},
    {"MassCenterOverTwoLayers", true, {Source::TwoLayers}, true},
    {"NoPlayables", false, {}, false},
    {"TwoOneLayerPlayablesOnTwoOutputs", false, {Source::OneLayer, Source::OneLayer}, true},
    {"OneOfThemWithTwoLayers", false, {Source::OneLayer, Source::TwoLayers}, false},
    {"TwoPlayablesOnOneOutput", false, {Source::MixerOfTwo}, false},
    {"OnePlayableOnTwoOutputs", false, {Source::OneLayer, Source::Clip}, false},
    {"APlayableThatIsNotValidHasNoLayers", false, {Source::NoController}, true},
    {"OnlyAClip", false, {Source::Clip}, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, AnimatorHumanPoseJobFlagTest, testing::ValuesIn(kFlagCases),
                         [](const testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

// Without its bindings (released, not built again) or without a human avatar the step does
// nothing.
TEST_F(AnimatorHumanPoseJobTest, AnAnimatorThatIsNotReadyOrNotHumanIsSkipped)
{
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    EXPECT_EQ(RunStep().size(), 1u);
    m_Animator->ReleaseBindings();
    ASSERT_FALSE(m_Animator->IsInitialized());
    EXPECT_TRUE(RunStep().empty());
    m_Animator->SetAvatar(nullptr);
    ASSERT_TRUE(m_Animator->EnsureInitialized()) << "the generic skeleton of the hierarchy";
    EXPECT_TRUE(RunStep().empty());
}
// In the director's frame the evaluation pass runs the step for a humanoid playing a controller:
// the retargeting fills the workspace's local skeleton pose (left poisoned here; nothing else
// in the pass writes it without IK), from which the write job then poses the hierarchy.
TEST_F(AnimatorHumanPoseJobTest, TheEvaluationPassRunsTheStep)
{
    static const DirectorFrameServices services = {
        [] { return 0.1f; }, [] { return 0.02f; }, [] { return 0.1f; }, [] { return 1.0f; },
        [] { return true; }, [] { return true; },  [] { return true; },
    };
    SetDirectorFrameServices(&services);
    m_Animator->SetRuntimeAnimatorController(m_Controllers[0]);
    ASSERT_TRUE(m_Animator->IsInitialized());
    SkeletonPose* local = m_Animator->GetAvatarBindingSet().workspace->m_LocalPose;
    ASSERT_NE(local, nullptr);
    ASSERT_GT(local->m_Count, 1u);
    for (uint32_t i = 0; i < local->m_Count; ++i)
        local->m_X[i].t = float3(99.0f, 99.0f, 99.0f, 0.0f);
    DirectorManager& director = *GetDirectorManager();
    director.BeginFrame();
    director.RunPhaseSlot(3);
    director.RunPhaseSlot(4);
    uint32_t poisoned = 0;
    for (uint32_t i = 0; i < local->m_Count; ++i)
        poisoned += local->m_X[i].t.x == 99.0f ? 1u : 0u;
    EXPECT_EQ(poisoned, 0u);
    SetDirectorFrameServices(nullptr);
}
// On job workers: several humanoids evaluated in one frame each get their own step (every local
// pose written), and the Animator of a hierarchy destroyed before the frame has no record.
TEST_F(AnimatorHumanPoseJobTest, OnWorkersEachLiveAnimatorGetsItsStepAndADestroyedOneNone)
{
    const bool madeQueue = !JobQueueExists();
    if (madeQueue)
        CreateJobQueue("Job", "Worker Thread", 4);
    static const DirectorFrameServices services = {
        [] { return 0.1f; }, [] { return 0.02f; }, [] { return 0.1f; }, [] { return 1.0f; },
        [] { return true; }, [] { return true; },  [] { return true; },
    };
    SetDirectorFrameServices(&services);
    constexpr int kHumanoids = 6;
    std::vector<std::unique_ptr<test::TransformTree>> trees;
    std::vector<Animator*> animators = {m_Animator};
    for (int i = 1; i < kHumanoids; ++i)
    {
        trees.push_back(std::make_unique<test::TransformTree>());
        test::BuildHumanoid(*trees.back());
        auto* animator = static_cast<Animator*>(AddComponentByName(trees.back()->Root(), "Animator"));
        ASSERT_NE(animator, nullptr);
        animator->SetAvatar(m_Avatar);
        animators.push_back(animator);
    }
    for (Animator* animator : animators)
    {
        animator->SetRuntimeAnimatorController(m_Controllers[0]);
        ASSERT_TRUE(animator->IsInitialized());
        SkeletonPose* local = animator->GetAvatarBindingSet().workspace->m_LocalPose;
        for (uint32_t i = 0; i < local->m_Count; ++i)
            local->m_X[i].t = float3(99.0f, 99.0f, 99.0f, 0.0f);
    }
    // The last humanoid goes before the frame.
    trees.back().reset();
    animators.pop_back();
    DirectorManager& director = *GetDirectorManager();
    director.ProcessPendingCommands();
    director.BeginFrame();
    director.RunPhaseSlot(3);
    director.RunPhaseSlot(4);
    for (size_t a = 0; a < animators.size(); ++a)
    {
        SCOPED_TRACE(a);
        const SkeletonPose* local = animators[a]->GetAvatarBindingSet().workspace->m_LocalPose;
        uint32_t poisoned = 0;
        for (uint32_t i = 0; i < local->m_Count; ++i)
            poisoned += local->m_X[i].t.x == 99.0f ? 1u : 0u;
        EXPECT_EQ(poisoned, 0u);
    }
    trees.clear();
    director.ProcessPendingCommands();
    SetDirectorFrameServices(nullptr);
    if (madeQueue)
        DestroyJobQueue();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
