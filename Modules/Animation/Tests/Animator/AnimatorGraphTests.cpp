// The Animator's own graph and the outputs bound to it, on real hierarchies of the booted
// runtime: the generic constant of a hierarchy without avatar (node IDs and names against
// zlib's CRC-32 of the paths and names), the "AnimatorOuput" output (its hash against zlib),
// the internal controller playable a controller brings, the controller changes that keep or
// rebuild the graph, and AnimationPlayableOutput's registration rules and phases.
#include "Modules/Animation/Animator/Animator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/AnimatorJobs.h"
#include "Modules/Animation/Animator/AnimatorPasses.h"
#include "Modules/Animation/Assets/AnimatorOverrideController.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Playables/AnimationClipPlayable.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Root { Hips { Spine }, Arm }, with the Animator added last (awakened on an active object).
class AnimatorGraphTest : public testing::Test
{
protected:
    // Parents are given by index in order of creation, with 0 for the root, so "Spine" goes under
    // "Hips" (1) and "Arm" back under the root. The Animator must come after these calls: the
    // first test expects its skeleton to hold all four nodes without any rebuild.
    void SetUp() override
    {
        m_Tree.Add("Hips", 0);
        m_Tree.Add("Spine", 1);
        m_Tree.Add("Arm", 0);
        m_Animator = static_cast<Animator*>(AddComponentByName(m_Tree.Root().GetGameObject(), "Animator"));
        ASSERT_NE(m_Animator, nullptr);
        for (AnimationClip*& clip : m_Clips)
            clip = test::ProduceForTest<AnimationClip>();
        // The controller plays these two clips, so they are produced before it and deleted after
        // it.
        m_Controller = test::MakeTwoStateController(m_Clips[0], m_Clips[1]);
    }
    // The order runs from users to used: graphs that may still target the Animator, then the tree
    // that holds it, then the overrides and other extra objects, the controller they refer to, and
    // last the clips.
    void TearDown() override
    {
        for (PlayableGraph* graph : m_Graphs)
            test::DestroyGraphNow(graph);
        m_Tree.Destroy(0);
        // Commands still waiting in the director run here, while the controller, the overrides and
        // the clips still exist.
        GetDirectorManager()->ProcessPendingCommands();
        for (Object* object : m_Objects)
            Object::Delete(object);
        Object::Delete(m_Controller);
        for (AnimationClip* clip : m_Clips)
            Object::Delete(clip);
    }

    // The graph is destroyed in TearDown. A test that destroys one itself has to take it out of
    // m_Graphs first or right after, or it would be destroyed twice.
    PlayableGraph* MakeGraph()
    {
        m_Graphs.push_back(GetDirectorManager()->CreateGraph());
        return m_Graphs.back();
    }
    // The output starts with neither target nor source, so it is not yet bound to an Animator. The
    // fixture keeps no list of outputs; they go away with their graph.
    AnimationPlayableOutput* MakeOutput(PlayableGraph& graph)
    {
        AnimationPlayableOutput* output = MORIX_NEW(AnimationPlayableOutput, kMemDirector, 7u, &graph);
        graph.AddOutput(*output);
        return output;
    }
    // Looks the output up by handle in the Animator's list. Node and version must both match, so a
    // record with the same node but another version does not count.
    bool IsBound(PlayableOutput& output) const
    {
        const PlayableOutputHandle handle = output.GetHandle();
        for (const AnimatorBoundOutput& record : m_Animator->GetBoundOutputs())
            if (record.output.node == handle.node && record.output.version == handle.version)
                return true;
        return false;
    }

    test::SceneTree m_Tree{"Root"};
    // Belongs to the root GameObject and goes with the tree, so it is not deleted on its own.
    Animator* m_Animator = nullptr;
    AnimationClip* m_Clips[2] = {};
    AnimatorController* m_Controller = nullptr;
    std::vector<PlayableGraph*> m_Graphs;
    // Objects a test produces beyond the clips and the controller. They are deleted before the
    // controller, because an override refers to it.
    std::vector<Object*> m_Objects;
};

TEST_F(AnimatorGraphTest, WithoutAvatarOrControllerTheHierarchyGivesTheGenericConstantAGraphAndNothingBound)
{
    const AnimatorAvatarBindingSet& avatar = m_Animator->GetAvatarBindingSet();
    ASSERT_NE(avatar.constant, nullptr);
    // With no avatar to supply a constant, the Animator builds one from the hierarchy and
    // therefore owns it.
    EXPECT_TRUE(avatar.ownsConstant);
    EXPECT_TRUE(avatar.bound);
    const Skeleton* skeleton = avatar.constant->m_AvatarSkeleton.Get();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(skeleton->m_Count, 4u);
    // Node IDs hash the path from the root, names just the last part. "Hips" and "Arm" give the
    // same value in both lists; "Spine" differs, since its ID comes from "Hips/Spine".
    const std::vector<uint32_t> ids = test::ZlibCrc32({"", "Hips", "Hips/Spine", "Arm"});
    const std::vector<uint32_t> names = test::ZlibCrc32({"", "Hips", "Spine", "Arm"});
    // Nodes are stored depth first, so a parent stands before its children: "Spine" at index 2 has
    // parent 1, "Arm" at index 3 has parent 0, and -1 marks the root.
    const int32_t parents[4] = {-1, 0, 1, 0};
    for (uint32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(skeleton->m_ID[i], ids[i]);
        EXPECT_EQ(skeleton->m_Node[i].m_ParentId, parents[i]);
        EXPECT_EQ(avatar.constant->m_SkeletonNameIDArray[i], names[i]);
    }
    EXPECT_EQ(avatar.constant->m_Human.Get(), nullptr);

    PlayableGraph* graph = m_Animator->GetGraph();
    ASSERT_NE(graph, nullptr);
    // Phase 3 and game time come from the update mode the Animator starts with. The last test
    // shows AnimatePhysics moving the graph to phase 0.
    EXPECT_EQ(graph->GetUpdatePhase(), 3);
    EXPECT_EQ(graph->GetTimeUpdateMode(), GraphTimeUpdateMode::GameTime);
    AnimationPlayableOutput* output = m_Animator->GetOutput();
    ASSERT_NE(output, nullptr);
    // The hash is checked against an independent CRC of the string and against the constant, so
    // neither can change alone. The spelling counts letter by letter, as another spelling gives
    // another hash.
    EXPECT_EQ(output->GetNameHash(), test::ZlibCrc32("AnimatorOuput"));
    EXPECT_EQ(output->GetNameHash(), Animator::kOutputNameHash);
    EXPECT_EQ(output->GetTarget(), m_Animator);
    // The output exists and has its target, but without a source it is not entered in the bound
    // list. The Animator still counts as initialized in that state.
    EXPECT_EQ(output->GetSourcePlayable(), nullptr);
    EXPECT_FALSE(m_Animator->HasBoundPlayables());
    EXPECT_EQ(m_Animator->GetControllerPlayable(), nullptr);
    EXPECT_TRUE(m_Animator->IsInitialized());
}

TEST_F(AnimatorGraphTest, AControllerBringsTheInternalPlayableThatBindsTheOwnOutputWithTheControllersDescription)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    AnimatorControllerPlayable* playable = m_Animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    EXPECT_EQ(playable->GetAnimatorController(), m_Controller);
    AnimationPlayableOutput* output = m_Animator->GetOutput();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetSourcePlayable(), playable);
    ASSERT_EQ(m_Animator->GetBoundOutputs().size(), 1u);
    // The bound record holds the source as a handle, which has to be resolved before it can be
    // compared with a pointer.
    EXPECT_EQ(Playable::FromHandle(m_Animator->GetBoundOutputs()[0].source), playable);
    EXPECT_EQ(m_Animator->GetControllerPlayables().size(), 1u);
    EXPECT_EQ(m_Animator->GetMaxLayerCount(), 1);
    EXPECT_TRUE(m_Animator->IsInitialized());
    // With one bound output the description is the controller's own object, compared here by
    // pointer, and not one built for this Animator. The test with two graphs shows the other case.
    EXPECT_EQ(m_Animator->GetControllerBindingSet().description, m_Controller->GetAnimationSetBindings());
    EXPECT_NE(m_Animator->GetEvaluationConstant().valueConstant, nullptr);
    EXPECT_TRUE(playable->IsBound());
    EXPECT_FALSE(playable->GetSubtreeNeedsBind());
    // The controller's users hear of its changes.
    EXPECT_GT(m_Controller->GetObjectUsers().GetEntryCount(), 0u);
}

TEST_F(AnimatorGraphTest, TheSameControllerAgainChangesNothingAndAnOverrideOfItKeepsGraphAndPlayable)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    // The handle is copied before the change. Comparing node and version afterwards shows that the
    // graph was kept, not replaced by a new one.
    const PlayableGraphHandle graph = m_Animator->GetCurrentGraph();
    AnimatorControllerPlayable* playable = m_Animator->GetControllerPlayable();
    // Setting the same controller again must not register the Animator a second time, which would
    // raise this count.
    const size_t users = m_Controller->GetObjectUsers().GetEntryCount();
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    EXPECT_EQ(m_Animator->GetControllerPlayable(), playable);
    EXPECT_EQ(m_Controller->GetObjectUsers().GetEntryCount(), users);

    auto* override = test::ProduceForTest<AnimatorOverrideController>();
    m_Objects.push_back(override);
    // The override holds its base controller by instance ID, so the controller must exist before
    // this call.
    override->SetAnimatorController(m_Controller->GetInstanceID());
    m_Animator->SetRuntimeAnimatorController(override);
    EXPECT_EQ(m_Animator->GetRuntimeAnimatorController(), override);
    EXPECT_EQ(m_Animator->GetCurrentGraph().node, graph.node);
    EXPECT_EQ(m_Animator->GetCurrentGraph().version, graph.version);
    // The playable stays the same object while its controller is swapped to the override, so
    // pointers to the playable remain usable across the change.
    ASSERT_EQ(m_Animator->GetControllerPlayable(), playable);
    EXPECT_EQ(playable->GetAnimatorController(), override);
    EXPECT_TRUE(m_Animator->IsInitialized());
    EXPECT_EQ(m_Animator->GetControllerBindingSet().description, override->GetAnimationSetBindings());
}

// An override's clip edit reaches the clip playables already playing the replaced clip, and the
// bindings are made again over the new clips.
TEST_F(AnimatorGraphTest, AnOverridesClipEditReachesThePlayingClipPlayables)
{
    auto* override = test::ProduceForTest<AnimatorOverrideController>();
    auto* replacement = test::ProduceForTest<AnimationClip>();
    m_Objects = {override, replacement};
    override->SetAnimatorController(m_Controller->GetInstanceID());
    m_Animator->SetRuntimeAnimatorController(override);
    AnimatorControllerPlayable* playable = m_Animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    // A step of zero time is enough to give the state machine clip playables to collect. It has to
    // run before the first count.
    playable->UpdateStateMachines(0.0f);
    // Collects the clip playables anew on each call, so no pointer from before the edit is used
    // after it.
    auto playing = [&](const Object* clip) {
        dynamic_array<AnimationClipPlayable*> clips(kMemTempAlloc);
        playable->CollectClipPlayables(clips);
        int count = 0;
        for (AnimationClipPlayable* p : clips)
            count += p->GetClip() == clip ? 1 : 0;
        return count;
    };
    // Without this check the zero expected after the edit could also mean that the clip was not
    // playing in the first place.
    ASSERT_GT(playing(m_Clips[0]), 0);

    // Neither the controller is set again nor the state machine updated after this call, so the
    // edit itself has to reach the playables and renew the bindings.
    override->SetClip(m_Clips[0]->GetInstanceID(), replacement->GetInstanceID(), true);
    EXPECT_EQ(playing(m_Clips[0]), 0);
    EXPECT_GT(playing(replacement), 0);
    EXPECT_EQ(m_Animator->GetControllerPlayable(), playable);
    EXPECT_TRUE(m_Animator->IsInitialized());
    EXPECT_EQ(m_Animator->GetControllerBindingSet().description, override->GetAnimationSetBindings());
    // Two null descriptions would also compare equal above, so this makes sure there is one.
    EXPECT_NE(m_Animator->GetControllerBindingSet().description, nullptr);
}

TEST_F(AnimatorGraphTest, NoControllerClearsThePlayableAndKeepsTheGraph)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    const PlayableGraphHandle graph = m_Animator->GetCurrentGraph();
    m_Animator->SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(m_Animator->GetControllerPlayable(), nullptr);
    EXPECT_FALSE(m_Animator->HasBoundPlayables());
    EXPECT_EQ(m_Animator->GetCurrentGraph().node, graph.node);
    EXPECT_EQ(m_Animator->GetCurrentGraph().version, graph.version);
    // The output stays in the graph and just loses its source, which is why it drops out of the
    // bound list.
    EXPECT_EQ(m_Animator->GetOutput()->GetSourcePlayable(), nullptr);
    EXPECT_EQ(m_Animator->GetControllerID(), 0);
    // The Animator has to leave the controller's user list. The count goes back to zero because no
    // other user was registered here.
    EXPECT_EQ(m_Controller->GetObjectUsers().GetEntryCount(), 0u);
}

TEST_F(AnimatorGraphTest, AnOverrideWithoutAControllerIsRefusedWithItsError)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    auto* override = test::ProduceForTest<AnimatorOverrideController>();
    m_Objects.push_back(override);
    override->SetName("Lonely");
    // Capturing starts after the valid controller is set, so the single message counted below
    // comes from the refused call.
    test::LogCapture log;
    m_Animator->SetRuntimeAnimatorController(override);
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Could not set Runtime Animator Controller. The controller Lonely is an AnimatorOverrideController with no "
                           "AnimatorController to override.");
    // The refusal comes before anything is taken down, so the earlier controller and its playable
    // stay in place.
    EXPECT_EQ(m_Animator->GetRuntimeAnimatorController(), m_Controller);
    EXPECT_NE(m_Animator->GetControllerPlayable(), nullptr);
}

TEST_F(AnimatorGraphTest, AnOutputIsBoundOnlyWithTargetAndSourceAndOnceForOneTargetSetTwice)
{
    PlayableGraph* graph = MakeGraph();
    AnimationPlayableOutput* output = MakeOutput(*graph);
    AnimationMixerPlayable* mixer = AddAnimationPlayable<AnimationMixerPlayable>(*graph);
    output->SetTarget(m_Animator);
    // A target alone does not bind. The record appears with the call that supplies the missing
    // half, here the source.
    EXPECT_FALSE(IsBound(*output));
    EXPECT_TRUE(output->SetSourcePlayable(mixer));
    EXPECT_TRUE(IsBound(*output));
    // Repeating the target must not add a second record for the same output.
    output->SetTarget(m_Animator);
    EXPECT_EQ(m_Animator->GetBoundOutputs().size(), 1u);
    EXPECT_EQ(Playable::FromHandle(m_Animator->GetBoundOutputs()[0].source), mixer);
    // Clearing the target removes the record even though the mixer is still the output's source.
    output->SetTarget(nullptr);
    EXPECT_FALSE(m_Animator->HasBoundPlayables());
}

TEST_F(AnimatorGraphTest, AnAudioSourceIsRefusedAndAScriptPlayableAcceptedAndLookedThroughAlongThePort)
{
    PlayableGraph* graph = MakeGraph();
    AnimationPlayableOutput* output = MakeOutput(*graph);
    AnimationMixerPlayable* mixer = AddAnimationPlayable<AnimationMixerPlayable>(*graph);
    output->SetTarget(m_Animator);
    ASSERT_TRUE(output->SetSourcePlayable(mixer));

    Playable* audio = MORIX_NEW(Playable, kMemDirector, PlayableType::Audio);
    // The graph takes the playable in whether or not the output later accepts it as source, so the
    // test does not delete it.
    graph->AddPlayable(*audio);
    // The refusal returns false and leaves both the source and the bound record as they were.
    EXPECT_FALSE(output->SetSourcePlayable(audio));
    EXPECT_EQ(output->GetSourcePlayable(), mixer);
    ASSERT_EQ(m_Animator->GetBoundOutputs().size(), 1u);
    EXPECT_EQ(Playable::FromHandle(m_Animator->GetBoundOutputs()[0].source), mixer);

    Playable* script = MORIX_NEW(Playable, kMemDirector, PlayableType::Script);
    graph->AddPlayable(*script);
    // With -1 no input port is named. The mixer lands on input 0 of the script playable, as the
    // lookup through port 0 below confirms.
    ASSERT_TRUE(Playable::Connect(mixer, 0, script, -1));
    output->SetSourceInputPort(0);
    EXPECT_TRUE(output->SetSourcePlayable(script));
    ASSERT_EQ(m_Animator->GetBoundOutputs().size(), 1u);
    // The record names the mixer behind the script playable's input 0, although the output's own
    // source is now the script playable.
    EXPECT_EQ(Playable::FromHandle(m_Animator->GetBoundOutputs()[0].source), mixer);
    EXPECT_EQ(m_Animator->GetBoundOutputs()[0].port, 0);
    // A port the script playable does not have leads nowhere.
    output->SetSourceInputPort(3);
    // The output stays bound although the port leads to no playable: the count is still 1 and the
    // source resolves to null, so code walking the list must expect null sources.
    ASSERT_EQ(m_Animator->GetBoundOutputs().size(), 1u);
    EXPECT_EQ(Playable::FromHandle(m_Animator->GetBoundOutputs()[0].source), nullptr);
}

TEST_F(AnimatorGraphTest, TwoGraphsBindToOneAnimatorAndRemovalKeepsTheOrder)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    AnimationPlayableOutput* own = m_Animator->GetOutput();
    PlayableGraph* first = MakeGraph();
    PlayableGraph* second = MakeGraph();
    AnimationPlayableOutput* a = MakeOutput(*first);
    AnimationPlayableOutput* b = MakeOutput(*second);
    a->SetTarget(m_Animator);
    b->SetTarget(m_Animator);
    // Binding happens here and not at SetTarget, since the source is what was missing. That fixes
    // the list order as own, a, b.
    a->SetSourcePlayable(AddAnimationPlayable<AnimationMixerPlayable>(*first));
    b->SetSourcePlayable(AddAnimationPlayable<AnimationMixerPlayable>(*second));
    ASSERT_EQ(m_Animator->GetBoundOutputs().size(), 3u);
    EXPECT_TRUE(IsBound(*own) && IsBound(*a) && IsBound(*b));
    // More than one bound output: the description is built from the bound clips.
    EXPECT_TRUE(m_Animator->EnsureInitialized());
    EXPECT_NE(m_Animator->GetControllerBindingSet().description, m_Controller->GetAnimationSetBindings());
    EXPECT_NE(m_Animator->GetControllerBindingSet().description, nullptr);

    // Taking out the middle record turns own, a, b into own, b.
    a->SetTarget(nullptr);
    const dynamic_array<AnimatorBoundOutput>& bound = m_Animator->GetBoundOutputs();
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[0].output.node, own->GetHandle().node);
    EXPECT_EQ(bound[1].output.node, b->GetHandle().node);
    // A graph destroyed with its outputs leaves the list.
    test::DestroyGraphNow(second);
    // The second graph was made last, so pop_back removes exactly the one just destroyed and
    // TearDown does not destroy it again.
    m_Graphs.pop_back();
    ASSERT_EQ(m_Animator->GetBoundOutputs().size(), 1u);
    EXPECT_EQ(m_Animator->GetBoundOutputs()[0].output.node, own->GetHandle().node);
}

// The phase lists the other graph's output before the Animator's own: the passes still make one
// record, with the internal controller playable's entry first and each output's weight.
TEST_F(AnimatorGraphTest, TwoGraphsOnOneAnimatorMakeOneWorkRecordWithTheInternalPlayableFirst)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    PlayableGraph* other = MakeGraph();
    AnimationPlayableOutput* output = MakeOutput(*other);
    output->SetTarget(m_Animator);
    AnimationMixerPlayable* mixer = AddAnimationPlayable<AnimationMixerPlayable>(*other);
    ASSERT_TRUE(output->SetSourcePlayable(mixer));
    output->SetWeight(0.5f);
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(output);
    outputs.push_back(m_Animator->GetOutput());
    // Both passes build their list from the same outputs, and both must give the same grouping,
    // order and weights.
    for (bool evaluation : {false, true})
    {
        SCOPED_TRACE(evaluation);
        AnimatorWorkList list(kMemTempJobAlloc);
        BuildAnimatorWorkList(outputs, evaluation, false, list, nullptr);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].animator, m_Animator);
        ASSERT_EQ(list[0].playables.size(), 2u);
        EXPECT_EQ(Playable::FromHandle(list[0].playables[0].playable), m_Animator->GetControllerPlayable());
        // The Animator's own output keeps the full weight of 1, while the other entry carries the
        // 0.5 set on its output. The weights are passed on as set and not normalized to a sum of
        // 1.
        EXPECT_EQ(list[0].playables[0].weight, 1.0f);
        EXPECT_EQ(Playable::FromHandle(list[0].playables[1].playable), mixer);
        EXPECT_EQ(list[0].playables[1].weight, 0.5f);
    }
    // A disabled Animator makes none, unless the pass takes disabled ones.
    m_Animator->SetEnabled(false);
    AnimatorWorkList none(kMemTempJobAlloc);
    BuildAnimatorWorkList(outputs, false, false, none, nullptr);
    EXPECT_TRUE(none.empty());
    AnimatorWorkList taken(kMemTempJobAlloc);
    BuildAnimatorWorkList(outputs, false, true, taken, nullptr);
    EXPECT_EQ(taken.size(), 1u);
}

TEST_F(AnimatorGraphTest, ThePassesRunInThePhasesOfTheTargetsUpdateMode)
{
    PlayableGraph* graph = MakeGraph();
    AnimationPlayableOutput* output = MakeOutput(*graph);
    // Checks that the state pass is requested before the evaluation pass and returns their two
    // phases. The checks are EXPECT because the fatal ASSERT forms cannot be used in a lambda that
    // returns a value.
    auto phases = [&] {
        dynamic_array<PhaseCallbackRequest> requests(kMemTempAlloc);
        output->CollectPhaseCallbacks(requests);
        EXPECT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].function, &AnimationPlayableOutput::StatePass);
        EXPECT_EQ(requests[1].function, &AnimationPlayableOutput::EvaluationPass);
        return std::vector<int32_t>{requests[0].phase, requests[1].phase};
    };
    // Without a target there is no update mode to read, and the output falls back to the same
    // phases as Normal.
    EXPECT_EQ(phases(), (std::vector<int32_t>{3, 4}));
    output->SetTarget(m_Animator);
    struct Case
    {
        AnimatorUpdateMode mode;
        std::vector<int32_t> expected;
    };
    // The value 7 is cast in to stand for a mode without a case of its own. Both passes then land
    // in phase 0, instead of two consecutive phases as with the named modes.
    for (const Case& c : {Case{AnimatorUpdateMode::AnimatePhysics, {0, 1}}, Case{AnimatorUpdateMode::UnscaledTime, {3, 4}},
                          Case{AnimatorUpdateMode::Normal, {3, 4}}, Case{static_cast<AnimatorUpdateMode>(7), {0, 0}}})
    {
        SCOPED_TRACE(static_cast<int32_t>(c.mode));
        m_Animator->SetUpdateMode(c.mode);
        // The target is not set again after the mode changes, so the phases must be read from the
        // Animator at each collection and not stored in the output.
        EXPECT_EQ(phases(), c.expected);
    }
}

TEST_F(AnimatorGraphTest, TheGraphFollowsTheUpdateMode)
{
    m_Animator->SetUpdateMode(AnimatorUpdateMode::UnscaledTime);
    // A graph made now takes the mode.
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    PlayableGraph* graph = m_Animator->GetGraph();
    ASSERT_NE(graph, nullptr);
    // The graph pointer taken before this switch is used after it, so the checks below also rely
    // on the graph outliving deactivation and reactivation.
    m_Tree.Root().GetGameObject().SetActive(false);
    m_Tree.Root().GetGameObject().SetActive(true);
    m_Animator->SetUpdateMode(AnimatorUpdateMode::AnimatePhysics);
    // An existing graph is changed in place. Its phase matches that of the state pass in the same
    // mode: 0 for AnimatePhysics and 3 for UnscaledTime.
    EXPECT_EQ(graph->GetUpdatePhase(), 0);
    EXPECT_EQ(graph->GetTimeUpdateMode(), GraphTimeUpdateMode::GameTime);
    m_Animator->SetUpdateMode(AnimatorUpdateMode::UnscaledTime);
    EXPECT_EQ(graph->GetUpdatePhase(), 3);
    // Phase 3 is shared with the starting mode, so the time mode is what tells UnscaledTime apart
    // from it.
    EXPECT_EQ(graph->GetTimeUpdateMode(), GraphTimeUpdateMode::UnscaledGameTime);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
