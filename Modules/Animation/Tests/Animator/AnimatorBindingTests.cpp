// What an Animator binds on a real hierarchy: its controller's clips to the transforms they
// animate (the rest values read from the scene and written back), an avatar asset in place of
// the generic constant (linked as its user, released when it changes), skinned-mesh bones mapped
// through the Animator's skeleton once its hierarchy is optimized, and a change below a bound
// output's source rebinding the new playables.
#include "Modules/Animation/Animator/Animator.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/AnimatorSkeletonQuery.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"
#include "Modules/Animation/Values/ValueArray.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds a small Root, Hips, Spine hierarchy with an Animator on its root and checks what that
// Animator binds, drops and binds again. The fixture makes the tree and the component; the tests
// then give the Animator a controller, an avatar, a playable output or a changed hierarchy flag
// and read its binding sets back. Assets listed in m_Objects must outlive the Animator that uses
// them, so teardown deletes them last.
constexpr uint32_t kPosition = 1;
constexpr uint32_t kRotation = 2;

class AnimatorBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The second argument is the parent's index, which puts Spine at the path Hips/Spine. Both
        // rest values differ from the defaults so that reading them from the scene can be told
        // from falling back to zero or identity; 0.6 and 0.8 make a unit quaternion (0.36 + 0.64 =
        // 1).
        m_Tree.Add("Hips", 0, Vector3f(1.0f, 2.0f, 3.0f));
        m_Tree.Add("Spine", 1, Vector3f(0, 0, 0), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
        m_Animator = static_cast<Animator*>(AddComponentByName(m_Tree.Root().GetGameObject(), "Animator"));
        ASSERT_NE(m_Animator, nullptr);
    }
    void TearDown() override
    {
        // The root takes the Animator with it, and the director's queued commands run before the
        // assets go, so neither step meets a deleted controller, clip or avatar.
        m_Tree.Destroy(0);
        GetDirectorManager()->ProcessPendingCommands();
        for (Object* object : m_Objects)
            Object::Delete(object);
    }

    // Indexed in order of adding: 0 is Root, 1 is Hips, 2 is Spine.
    test::SceneTree m_Tree{"Root"};
    Animator* m_Animator = nullptr;
    // Owned by the fixture and deleted front to back; a test fills it before its first assertion
    // so that an early return still frees the assets.
    std::vector<Object*> m_Objects;
};

TEST_F(AnimatorBindingTest, TheControllersClipsBindTheTransformsTheyAnimateAndTheRestValuesWriteBack)
{
    // A binding names its transform by the CRC-32 of its path below the Animator's object, so the
    // root's own name is not part of it.
    const uint32_t hips = test::ZlibCrc32("Hips");
    const uint32_t spine = test::ZlibCrc32("Hips/Spine");
    test::ClipRecipe positions;
    // The curve count has to match the bindings: three floats for a position, four for the
    // rotation below.
    positions.streamed = 3;
    positions.bindings = {test::TransformBind(hips, kPosition)};
    test::ClipRecipe rotations;
    rotations.streamed = 4;
    rotations.bindings = {test::TransformBind(spine, kRotation)};
    AnimationClip* a = test::MakeBindingClip(positions);
    AnimationClip* b = test::MakeBindingClip(rotations);
    AnimatorController* controller = test::MakeTwoStateController(a, b);
    m_Objects = {controller, a, b};
    m_Animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(m_Animator->IsInitialized());

    const AnimatorBindingSet* set = m_Animator->GetControllerBindingSet().set;
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->transformCount, 2u);
    // Compared as a set because the order of the entries is not part of what is checked.
    std::set<const Object*> targets = {set->transformEntries[0].target, set->transformEntries[1].target};
    EXPECT_EQ(targets, (std::set<const Object*>{&m_Tree[1], &m_Tree[2]}));
    const ValueArray* defaults = m_Animator->GetEvaluationConstant().defaultValues;
    ASSERT_NE(defaults, nullptr);
    // Slots exist per animated property, not per transform: two bound transforms give one position
    // (Hips) and one rotation (Spine).
    ASSERT_EQ(defaults->m_PositionValues.size(), 1u);
    ASSERT_EQ(defaults->m_QuaternionValues.size(), 1u);
    EXPECT_EQ(defaults->m_PositionValues[0].y, 2.0f);
    EXPECT_EQ(defaults->m_QuaternionValues[0].y, 0.6f);
    // The clips the playables look up carry their curve maps.
    EXPECT_EQ(m_Animator->GetEvaluationConstant().clipBindingCount, 2);

    // Both transforms leave their rest pose after the defaults were captured, so the write-back
    // must restore the stored values rather than read the scene again.
    m_Tree[1].SetLocalPosition(Vector3f(7.0f, 7.0f, 7.0f));
    m_Tree[2].SetLocalRotation(Quaternionf::identity());
    m_Animator->WriteDefaultValues();
    EXPECT_EQ(m_Tree[1].GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(m_Tree[2].GetLocalRotation().y, 0.6f, 1e-6f);
    EXPECT_NEAR(m_Tree[2].GetLocalRotation().w, 0.8f, 1e-6f);
}

TEST_F(AnimatorBindingTest, AnAvatarTakesThePlaceOfTheGenericConstantAndItsChangeReleasesTheAnimator)
{
    // The second list holds parent indices, -1 for the root node, so Hips/Spine is skeleton node
    // 2.
    test::BindingAvatar rig({"", "Hips", "Hips/Spine"}, {-1, 0, 1});
    auto* avatar = test::ProduceForTest<Avatar>();
    m_Objects = {avatar};
    avatar->SetAsset(rig.Constant(), AvatarTOS(kMemTempAlloc));
    ASSERT_NE(avatar->GetAsset(), nullptr);
    m_Animator->SetAvatar(avatar);
    // The same pointer, not a copy: the constant stays the avatar's, which is why ownsConstant is
    // false.
    EXPECT_EQ(m_Animator->GetAvatarBindingSet().constant, avatar->GetAsset());
    EXPECT_FALSE(m_Animator->GetAvatarBindingSet().ownsConstant);
    EXPECT_TRUE(m_Animator->IsInitialized());
    EXPECT_GT(avatar->GetObjectUsers().GetEntryCount(), 0u);

    // Bones of a skinned mesh map through the avatar's skeleton only once the hierarchy is
    // optimized away.
    const uint32_t spine = test::ZlibCrc32("Hips/Spine");
    uint16_t index = 0;
    EXPECT_FALSE(MapAnimatorBonesToSkeleton(*m_Animator, &spine, 1, &index));
    m_Animator->SetHasTransformHierarchy(false);
    // Changing the flag drops the current bindings, so they must be made again before the binding
    // set is read.
    EXPECT_FALSE(m_Animator->IsInitialized());
    // Optimized away, the hierarchy binds the root's children that stand for skeleton nodes.
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    const AvatarTransformBindings* exposed = m_Animator->GetAvatarBindingSet().skeletonBindings;
    ASSERT_NE(exposed, nullptr);
    // No transform is bound per skeleton node now. Spine lies under Hips rather than directly
    // under the root, which leaves Hips, node 1, as the single exposed entry.
    EXPECT_EQ(exposed->nodeCount, 0u);
    ASSERT_EQ(exposed->exposedCount, 1u);
    EXPECT_EQ(exposed->exposed[0].transform, &m_Tree[1]);
    EXPECT_EQ(exposed->exposed[0].nodeIndex, 1);
    ASSERT_TRUE(MapAnimatorBonesToSkeleton(*m_Animator, &spine, 1, &index));
    // Spine resolves to node 2 although its transform is not exposed, since the lookup goes
    // through the skeleton.
    EXPECT_EQ(index, 2u);
    if (const AnimationModuleInterface* animation = GetAnimationInterface())
    {
        EXPECT_EQ(animation->MapBoneHashes, &MapAnimatorBonesToSkeleton);
    }
    {
        // Scoped to this one lookup, so the count covers just the message for the unknown hash.
        test::LogCapture log;
        const uint32_t unknown = 12345;
        EXPECT_FALSE(MapAnimatorBonesToSkeleton(*m_Animator, &unknown, 1, &index));
        EXPECT_EQ(log.Messages().size(), 1u);
    }
    m_Animator->SetHasTransformHierarchy(true);

    // The Animator has to be bound and linked to the avatar again, or the notification would have
    // nothing to release.
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    avatar->NotifyUsers();
    EXPECT_FALSE(m_Animator->IsInitialized());
    EXPECT_EQ(avatar->GetObjectUsers().GetEntryCount(), 0u);

    // Clearing the avatar rebinds at once, this time with a generic constant that the Animator
    // owns itself.
    m_Animator->SetAvatar(nullptr);
    EXPECT_TRUE(m_Animator->GetAvatarBindingSet().ownsConstant);
    EXPECT_TRUE(m_Animator->IsInitialized());
}

TEST_F(AnimatorBindingTest, WithoutAvatarOrHierarchyNothingIsBound)
{
    // With neither a skeleton nor transforms to build a constant from, initialization reports
    // failure and leaves the set empty.
    m_Animator->SetHasTransformHierarchy(false);
    EXPECT_FALSE(m_Animator->EnsureInitialized());
    EXPECT_EQ(m_Animator->GetAvatarBindingSet().constant, nullptr);
    EXPECT_FALSE(m_Animator->GetAvatarBindingSet().bound);
}

TEST_F(AnimatorBindingTest, AChangeBelowABoundSourceBindsTheNewPlayables)
{
    PlayableGraph* graph = GetDirectorManager()->CreateGraph();
    AnimationPlayableOutput* output = MORIX_NEW(AnimationPlayableOutput, kMemDirector, 5u, graph);
    graph->AddOutput(*output);
    AnimationMixerPlayable* mixer = AddAnimationPlayable<AnimationMixerPlayable>(*graph);
    // Target and source are set before initialization, so that binding reaches the mixer through
    // the output.
    output->SetTarget(m_Animator);
    output->SetSourcePlayable(mixer);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    EXPECT_TRUE(mixer->IsBound());

    AnimationMixerPlayable* added = AddAnimationPlayable<AnimationMixerPlayable>(*graph);
    // Connecting only marks the mixer as changed; the added playable stays unbound until the
    // output handles the change.
    ASSERT_TRUE(Playable::Connect(added, 0, mixer, -1));
    ASSERT_TRUE(mixer->HasInputChanges());
    EXPECT_FALSE(added->IsBound());
    // Binds the new playable and clears the mixer's change mark while the Animator stays
    // initialized.
    output->OnSourceChanged();
    EXPECT_TRUE(added->IsBound());
    EXPECT_TRUE(m_Animator->IsInitialized());
    EXPECT_FALSE(mixer->HasInputChanges());
    // The graph goes while the Animator still exists, which shows that the Animator lets go of
    // playables destroyed under it.
    test::DestroyGraphNow(graph);
    EXPECT_FALSE(m_Animator->HasBoundPlayables());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
