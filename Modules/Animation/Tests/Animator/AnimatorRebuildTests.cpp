// What makes an Animator release, rebuild or go: the renderers below it for culling (pause and
// resume of the bound sources, visibility events, a destroyed renderer, a renderer added later),
// the five asset messages, and its destruction, after which no graph, playable, binding,
// controller link or renderer callback of it is left.
#include "Modules/Animation/Animator/Animator.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Records/AnimationMessages.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"
#include "Modules/Animation/Tests/Fixtures/RecordingAssetUser.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Root { Body (MeshRenderer), Arm { Hand (MeshRenderer) } } with an Animator playing the
// two-state controller.
class AnimatorRebuildTest : public testing::Test
{
protected:
    // Runs before each test and leaves a bound Animator behind: tree first, then the component,
    // then the clips and the controller that plays them. If an assertion here fails, the test body
    // is skipped but TearDown still runs.
    void SetUp() override
    {
        m_Tree.Add("Body", 0, Vector3f(0, 0, 0), Quaternionf(), Vector3f(1, 1, 1), "MeshRenderer");
        m_Tree.Add("Arm", 0);
        // The second argument is the parent's index. Root is 0 and each Add takes the next number,
        // so Body is 1, Arm is 2 and Hand, with parent 2, is 3. The tests address the objects by
        // these numbers.
        m_Tree.Add("Hand", 2, Vector3f(0, 0, 0), Quaternionf(), Vector3f(1, 1, 1), "MeshRenderer");
        m_Animator = static_cast<Animator*>(AddComponentByName(m_Tree.Root().GetGameObject(), "Animator"));
        ASSERT_NE(m_Animator, nullptr);
        for (AnimationClip*& clip : m_Clips)
            clip = test::ProduceForTest<AnimationClip>();
        m_Controller = test::MakeTwoStateController(m_Clips[0], m_Clips[1]);
        // Assigning the controller builds its playable at once, without a frame having to run, and
        // registers the Animator among the controller's users.
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        ASSERT_NE(m_Animator->GetControllerPlayable(), nullptr);
    }
    // Order matters: the tree goes first and takes the Animator with it, then the director works
    // off its queued commands, and only then are the controller and the clips it plays deleted.
    void TearDown() override
    {
        // A test may already have destroyed the root, and it must not be destroyed twice.
        if (m_Tree.Root().GetGameObjectPtr() != nullptr)
            m_Tree.Destroy(0);
        GetDirectorManager()->ProcessPendingCommands();
        Object::Delete(m_Controller);
        for (AnimationClip* clip : m_Clips)
            Object::Delete(clip);
    }

    // The index is a tree index (1 Body, 3 Hand), not a position in the Animator's list of
    // visibility renderers.
    Renderer* RendererAt(size_t index) { return m_Tree[index].GetGameObject().QueryComponent<Renderer>(); }
    // A registration is looked up by function and user data together, so this answers for this
    // Animator alone.
    bool Listens(Renderer* renderer) const { return Object::HasEventCallback(renderer, &Animator::OnRendererEvent, m_Animator); }
    // Reads the first bound output only, so it needs an Animator that is bound to at least one.
    int32_t SourcePlayState() const { return Playable::FromHandle(m_Animator->GetBoundOutputs()[0].source)->GetPlayState(); }

    test::SceneTree m_Tree{"Root"};
    Animator* m_Animator = nullptr;
    AnimationClip* m_Clips[2] = {};
    AnimatorController* m_Controller = nullptr;
};

TEST_F(AnimatorRebuildTest, CullingCompletelyWithNothingVisiblePausesTheSourcesAndAlwaysAnimatePlaysThem)
{
    // In the starting mode the Animator counts as visible although it lists no renderer: the list
    // exists only while a culling mode is set.
    EXPECT_TRUE(m_Animator->IsVisible());
    EXPECT_TRUE(m_Animator->GetVisibilityRenderers().empty());
    m_Animator->SetCullingMode(AnimatorCullingMode::CullCompletely);
    // Depth first: Body before Hand.
    ASSERT_EQ(m_Animator->GetVisibilityRenderers().size(), 2u);
    // The list holds instance IDs, not pointers.
    EXPECT_EQ(m_Animator->GetVisibilityRenderers()[0], RendererAt(1)->GetInstanceID());
    EXPECT_EQ(m_Animator->GetVisibilityRenderers()[1], RendererAt(3)->GetInstanceID());
    EXPECT_TRUE(Listens(RendererAt(1)) && Listens(RendererAt(3)));
    // No renderer has become visible yet, so switching the mode is enough to make the Animator
    // invisible and pause its source.
    EXPECT_FALSE(m_Animator->IsVisible());
    EXPECT_EQ(SourcePlayState(), static_cast<int32_t>(PlayState::Paused));

    // Culling of the updates only keeps the sources playing.
    m_Animator->SetCullingMode(AnimatorCullingMode::CullUpdateTransforms);
    // No renderer event came in between, so the mode alone resumes the source: being invisible
    // pauses it only under CullCompletely.
    EXPECT_EQ(SourcePlayState(), static_cast<int32_t>(PlayState::Playing));
    // Back to the paused state, so that the next change has something to resume.
    m_Animator->SetCullingMode(AnimatorCullingMode::CullCompletely);
    EXPECT_EQ(SourcePlayState(), static_cast<int32_t>(PlayState::Paused));
    m_Animator->SetCullingMode(AnimatorCullingMode::AlwaysAnimate);
    EXPECT_TRUE(m_Animator->IsVisible());
    EXPECT_EQ(SourcePlayState(), static_cast<int32_t>(PlayState::Playing));
    // False only if neither renderer still has the callback; an "and" here would miss one left
    // behind.
    EXPECT_FALSE(Listens(RendererAt(1)) || Listens(RendererAt(3)));
}

TEST_F(AnimatorRebuildTest, VisibilityFollowsTheRenderersEvents)
{
    m_Animator->SetCullingMode(AnimatorCullingMode::CullUpdateTransforms);
    ASSERT_FALSE(m_Animator->IsVisible());
    // Hand alone is enough, with no event from Body: one visible renderer in the list makes the
    // Animator visible.
    RendererAt(3)->BecameVisible();
    EXPECT_TRUE(m_Animator->IsVisible());
    // Invisible again: visible only while a listed renderer is visible in the scene.
    RendererAt(3)->BecameInvisible();
    // The expectation comes from the renderers' own state instead of a fixed false, so it tests
    // that the Animator agrees with them after the event.
    EXPECT_EQ(m_Animator->IsVisible(), RendererAt(1)->IsVisibleInScene() || RendererAt(3)->IsVisibleInScene());
}

TEST_F(AnimatorRebuildTest, ADestroyedRendererLeavesTheListAndVisibilityIsRecomputed)
{
    m_Animator->SetCullingMode(AnimatorCullingMode::CullUpdateTransforms);
    // Body is made the renderer that keeps the Animator visible, so its destruction takes away the
    // reason for the cached answer.
    RendererAt(1)->BecameVisible();
    ASSERT_TRUE(m_Animator->IsVisible());
    const InstanceID hand = RendererAt(3)->GetInstanceID();
    m_Tree.Destroy(1);
    ASSERT_EQ(m_Animator->GetVisibilityRenderers().size(), 1u);
    EXPECT_EQ(m_Animator->GetVisibilityRenderers()[0], hand);
    // Without a recomputation the Animator would stay visible on account of a renderer that no
    // longer exists.
    EXPECT_EQ(m_Animator->IsVisible(), RendererAt(3)->IsVisibleInScene());
}

TEST_F(AnimatorRebuildTest, ARendererAddedBelowTheAnimatorJoinsTheList)
{
    // A culling mode is needed first, since under AlwaysAnimate the list is empty and could not
    // show an addition.
    m_Animator->SetCullingMode(AnimatorCullingMode::CullUpdateTransforms);
    ASSERT_EQ(m_Animator->GetVisibilityRenderers().size(), 2u);
    // Any other component changes nothing.
    ASSERT_NE(AddComponentByName(m_Tree[2].GetGameObject(), "MeshFilter"), nullptr);
    EXPECT_EQ(m_Animator->GetVisibilityRenderers().size(), 2u);
    Component* added = AddComponentByName(m_Tree.Root().GetGameObject(), "MeshRenderer");
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(m_Animator->GetVisibilityRenderers().size(), 3u);
    // The new renderer sits on Root, which comes before its children depth first, so the order is
    // Root, Body, Hand. Appending it to the old list would put it last.
    EXPECT_EQ(m_Animator->GetVisibilityRenderers()[0], added->GetInstanceID());
}

// Each asset message, sent as the assets send it (to their users), and what it leaves.
TEST_F(AnimatorRebuildTest, TheAssetMessagesReleaseOrRebuildAsTheirTableSays)
{
    struct Case
    {
        MessageId* message;
        // Whether the bindings are gone, that is, IsInitialized answers false right after the
        // message.
        bool released;
        // Whether the controller playable is gone too; otherwise the very same object must remain.
        bool playableCleared;
        // Whether the Animator passes a deleted motion message on to its own users.
        bool usersHearDeletedMotion;
    };
    // Only a changed controller costs the playable. A modified motion (true, false, true) releases
    // the bindings, keeps the playable and reaches the users as a deleted motion, while a modified
    // override clip leaves everything in place.
    const Case cases[] = {
        {&kOnDidModifyAnimatorControllerMessage, true, true, false},
        {&kOnDidModifyOverrideClipMessage, false, false, false},
        {&kOnDidModifyMotionMessage, true, false, true},
        {&kOnDidDeleteMotionMessage, true, false, true},
        {&kOnDidModifyAvatarMessage, true, false, false},
    };
    auto* user = test::ProduceForTest<test::RecordingAssetUser>();
    // The recorder stands in for whatever uses the Animator, one step further along the chain than
    // the assets' users.
    m_Animator->AddUser(user->users);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message->messageName);
        // Each row needs a bound Animator with a playable, whatever the row before it left. The
        // first row clears the playable, so AddToManager is called if binding alone has not
        // brought it back.
        ASSERT_TRUE(m_Animator->EnsureInitialized());
        if (m_Animator->GetControllerPlayable() == nullptr)
            m_Animator->AddToManager();
        ASSERT_NE(m_Animator->GetControllerPlayable(), nullptr);
        AnimatorControllerPlayable* playable = m_Animator->GetControllerPlayable();
        // Cleared after the preparation, so the count covers this message alone and starts from 0
        // in each row.
        user->Forget();
        m_Animator->InvokeMessage(*c.message, MessageData{});
        EXPECT_EQ(!m_Animator->IsInitialized(), c.released);
        EXPECT_EQ(m_Animator->GetControllerPlayable() == nullptr, c.playableCleared);
        if (!c.playableCleared)
        {
            // Comparing pointers tells a kept playable from one that was destroyed and built
            // again.
            EXPECT_EQ(m_Animator->GetControllerPlayable(), playable);
        }
        EXPECT_EQ(user->deletedMotion, c.usersHearDeletedMotion ? 1 : 0);
        // A released Animator binds again when asked.
        EXPECT_TRUE(m_Animator->EnsureInitialized());
    }
    Object::Delete(user);
}

TEST_F(AnimatorRebuildTest, AControllerChangeReachesTheAnimatorThroughTheControllersUsers)
{
    ASSERT_TRUE(m_Animator->IsInitialized());
    // Nothing is sent to the Animator directly; the outcome equals the first row of the message
    // table, which shows that the controller's user list leads to it.
    m_Controller->NotifyControllerModified();
    EXPECT_FALSE(m_Animator->IsInitialized());
    EXPECT_EQ(m_Animator->GetControllerPlayable(), nullptr);
}

TEST_F(AnimatorRebuildTest, DeactivationReleasesTheBindingsAndTheRendererCallbacksAndStopsTheGraph)
{
    // Only a culling mode registers renderer callbacks, so without it there would be none to
    // release.
    m_Animator->SetCullingMode(AnimatorCullingMode::CullCompletely);
    ASSERT_TRUE(m_Animator->IsInitialized());
    ASSERT_TRUE(Listens(RendererAt(1)));
    // The pointer is kept across both switches: deactivation stops this graph and activation
    // starts the same one again, without replacing it.
    PlayableGraph* graph = m_Animator->GetGraph();
    ASSERT_TRUE(graph->IsPlaying());
    m_Tree.Root().GetGameObject().SetActive(false);
    EXPECT_FALSE(m_Animator->IsInitialized());
    EXPECT_FALSE(Listens(RendererAt(1)) || Listens(RendererAt(3)));
    EXPECT_TRUE(m_Animator->GetVisibilityRenderers().empty());
    EXPECT_FALSE(graph->IsPlaying());
    // An inactive Animator does not bind.
    EXPECT_FALSE(m_Animator->EnsureInitialized());
    m_Tree.Root().GetGameObject().SetActive(true);
    // Activation restarts the graph by itself, before anything asks the Animator to bind.
    EXPECT_TRUE(graph->IsPlaying());
    EXPECT_TRUE(m_Animator->EnsureInitialized());
}

TEST_F(AnimatorRebuildTest, AfterItsDestructionNothingOfTheAnimatorIsLeft)
{
    m_Animator->SetCullingMode(AnimatorCullingMode::CullCompletely);
    // A second graph, not owned by the Animator, drives it as well, giving two bound outputs: its
    // own and this one. The destruction must remove the first graph and only detach from the
    // second.
    PlayableGraph* other = GetDirectorManager()->CreateGraph();
    AnimationPlayableOutput* output = MORIX_NEW(AnimationPlayableOutput, kMemDirector, 9u, other);
    other->AddOutput(*output);
    output->SetTarget(m_Animator);
    output->SetSourcePlayable(AddAnimationPlayable<AnimationMixerPlayable>(*other));
    ASSERT_EQ(m_Animator->GetBoundOutputs().size(), 2u);
    // Counts both graphs, so one fewer afterwards means that the Animator's own went and the other
    // stayed.
    const size_t graphsBefore = GetDirectorManager()->GetGraphCount();
    Renderer* hand = RendererAt(3);
    // A handle, unlike a pointer, can still be asked about validity once the graph is gone.
    const PlayableGraphHandle own = m_Animator->GetCurrentGraph();
    ASSERT_TRUE(PlayableGraph::IsValidHandle(own));

    // Destroys the component only; its GameObject and the renderers below live on, and TearDown
    // still has a tree to destroy.
    DestroyObjectImmediate(m_Animator);
    GetDirectorManager()->ProcessPendingCommands();
    EXPECT_FALSE(PlayableGraph::IsValidHandle(own));
    EXPECT_EQ(GetDirectorManager()->GetGraphCount(), graphsBefore - 1);
    // The output outlives its target, so it must have dropped the pointer or its graph would go on
    // to use a deleted Animator.
    EXPECT_EQ(output->GetTarget(), nullptr);
    EXPECT_EQ(m_Controller->GetObjectUsers().GetEntryCount(), 0u);
    // Hand is still alive, and a callback left on it would call into the destroyed Animator at its
    // next visibility change.
    EXPECT_FALSE(Object::HasEventCallback(hand, &Animator::OnRendererEvent, m_Animator));
    test::DestroyGraphNow(other);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
