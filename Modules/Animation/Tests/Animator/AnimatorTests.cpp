// The Animator's class hooks on a real component and graph: the update phase its mode maps to,
// the removal from its update list, the behaviour list it answers and the class clean-up.
#include "Modules/Animation/Animator/Animator.h"

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/HumanCurveChannels.h"
#include "Modules/Animation/Human/HumanTrait.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class AnimatorHooksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Tree.Add("Hips", 0);
        m_Animator = static_cast<Animator*>(AddComponentByName(m_Tree.Root().GetGameObject(), "Animator"));
        ASSERT_NE(m_Animator, nullptr);
        for (AnimationClip*& clip : m_Clips)
            clip = test::ProduceForTest<AnimationClip>();
        m_Controller = test::MakeTwoStateController(m_Clips[0], m_Clips[1]);
    }
    void TearDown() override
    {
        m_Tree.Destroy(0);
        GetDirectorManager()->ProcessPendingCommands();
        Object::Delete(m_Controller);
        for (AnimationClip* clip : m_Clips)
            Object::Delete(clip);
    }

    test::SceneTree m_Tree{"Root"};
    Animator* m_Animator = nullptr;
    AnimationClip* m_Clips[2] = {};
    AnimatorController* m_Controller = nullptr;
};

// Mode 1 (the physics step) runs the graph in phase 0, every other stored mode in phase 3. The
// hook is shown on a stopped graph left in another phase, since a playing one refuses the change.
TEST_F(AnimatorHooksTest, TheUpdateModeSetsTheGraphsPhase)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    PlayableGraph* graph = m_Animator->GetGraph();
    ASSERT_NE(graph, nullptr);
    const struct
    {
        int32_t mode;
        int32_t phase;
    } cases[] = {{0, 3}, {1, 0}, {2, 3}, {7, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        m_Animator->SetUpdateMode(static_cast<AnimatorUpdateMode>(c.mode));
        EXPECT_EQ(m_Animator->GetStoredUpdateMode(), c.mode);
        EXPECT_EQ(graph->GetUpdatePhase(), c.phase);
        EXPECT_TRUE(graph->IsPlaying());
        graph->Stop();
        GetDirectorManager()->ProcessPendingCommands();
        graph->SetUpdatePhase(5);
        ASSERT_EQ(graph->GetUpdatePhase(), 5);
        m_Animator->ApplyUpdateModeToGraph();
        EXPECT_EQ(graph->GetUpdatePhase(), c.phase);
        graph->Play();
    }
}

// While the update-list flag is still set the removal does nothing: the graph plays on. Once the
// component leaves the list for real, the graph stops.
TEST_F(AnimatorHooksTest, RemovalWhileStillListedKeepsTheGraphPlaying)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    PlayableGraph* graph = m_Animator->GetGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(m_Animator->IsAddedToManager());
    ASSERT_TRUE(graph->IsPlaying());
    m_Animator->RemoveFromManager();
    GetDirectorManager()->ProcessPendingCommands();
    EXPECT_TRUE(graph->IsPlaying());
    m_Animator->SetEnabled(false);
    EXPECT_FALSE(m_Animator->IsAddedToManager());
    GetDirectorManager()->ProcessPendingCommands();
    EXPECT_FALSE(graph->IsPlaying());
}

// The clean-up releases the name tables and takes out the first registration of the rebuild
// callback without user data (the class start-up's); a later one without user data and one with
// user data stay, in their order.
TEST_F(AnimatorHooksTest, ClassCleanupReleasesTheNameTablesAndOnlyTheFirstRebuildRegistration)
{
    auto& list = GetEngineCallbacks().assemblyReloadCompleted;
    using WithUserData = void (*)(void*);
    const auto rebuild = reinterpret_cast<CallbackListBase::AnyFunction>(&AnimatorRebuildCallback);
    int marker = 0;
    auto entries = [&] {
        std::vector<std::pair<bool, void*>> found;
        for (uint32_t i = 0; i < list.GetCount(); ++i)
        {
            CallbackListBase::Entry entry;
            if (list.ReadEntry(i, entry) && entry.function == rebuild)
                found.emplace_back(entry.hasUserData, entry.userData);
        }
        return found;
    };
    ASSERT_EQ(entries(), (std::vector<std::pair<bool, void*>>{{false, nullptr}})) << "the class start-up's registration";
    ASSERT_TRUE(list.Register(reinterpret_cast<WithUserData>(&AnimatorRebuildCallback), &marker));
    ASSERT_TRUE(list.Register(&AnimatorRebuildCallback));
    ASSERT_FALSE(HumanTrait::GetMuscleNames().empty());
    InitHumanCurveChannels();
    ASSERT_EQ(GetHumanCurveChannelNameCount(), 200u);
    const uint32_t count = list.GetCount();

    AnimatorClassCleanup();
    EXPECT_EQ(list.GetCount(), count - 1);
    EXPECT_EQ(entries(), (std::vector<std::pair<bool, void*>>{{true, &marker}, {false, nullptr}}));
    EXPECT_TRUE(HumanTrait::GetMuscleNames().empty());
    EXPECT_TRUE(HumanTrait::GetBoneNames().empty());
    EXPECT_EQ(GetHumanCurveChannelNameCount(), 0u);
    EXPECT_EQ(GetHumanCurveChannelNameCapacity(), 0u);

    // Back as the class start-up left it.
    list.Unregister(reinterpret_cast<WithUserData>(&AnimatorRebuildCallback), &marker);
    HumanTrait::InitializeNameTables();
    InitHumanCurveChannels();
    EXPECT_EQ(entries(), (std::vector<std::pair<bool, void*>>{{false, nullptr}}));
}

// After a domain reload every Animator binds again, with a new internal controller playable.
TEST_F(AnimatorHooksTest, TheRebuildCallbackRebindsEveryAnimator)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    AnimatorControllerPlayable* before = m_Animator->GetControllerPlayable();
    ASSERT_NE(before, nullptr);
    const PlayableHandle handle = static_cast<Playable*>(before)->GetHandle();
    ASSERT_TRUE(m_Animator->IsInitialized());
    GetEngineCallbacks().assemblyReloadCompleted.Invoke();
    GetDirectorManager()->ProcessPendingCommands();
    EXPECT_TRUE(m_Animator->IsInitialized());
    ASSERT_NE(m_Animator->GetControllerPlayable(), nullptr);
    EXPECT_NE(m_Animator->GetControllerPlayable(), before);
    const Playable* old = Playable::FromHandle(handle);
    EXPECT_TRUE(old == nullptr || old->IsDestroyed()) << "the old playable is let go";
    EXPECT_EQ(m_Animator->GetGraph()->GetUpdatePhase(), 3);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
