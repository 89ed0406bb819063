/*
 * Switches game objects on and off through a hierarchy and checks which components are called, in
 * what order, and what the cached state, the activation state and the active lists hold. Most
 * tests start from the same four-node tree, whose root is off, and act on it through SetActive.
 * Component callbacks write to one shared event log, so a test clears it right before the step
 * whose calls it compares. A second fixture repeats the main operations on a chain of 10,000
 * nodes.
 */
#include "Runtime/SceneContent/GameObjects/GameObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/RecordingComponents.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::EventLog;
using test::RecordingBehaviour;
using test::RecordingComponent;

// R (switched off) with children A (child A1) and B, all others switched on; every node has
// a recording component named after it, and A also a recording behaviour "Ab". Nothing is
// awake yet.
class GameObjectActivationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EventLog().clear();
        // The creation order is part of the fixture: A comes before B in R's children, and the
        // expected event lists depend on it.
        R = m_Builder.MakeNode("R", nullptr, false);
        A = m_Builder.MakeNode("A", R);
        A1 = m_Builder.MakeNode("A1", A);
        B = m_Builder.MakeNode("B", R);
        for (GameObject* node : {R, A, A1, B})
            components.push_back(m_Builder.Append<RecordingComponent>(*node, node->GetName()));
        // Appended after A's recording component, so "A" precedes "Ab" in the logs.
        behaviour = m_Builder.Append<RecordingBehaviour>(*A, "Ab");
    }
    void TearDown() override
    {
        // The log is cleared after the deletion, so that whatever the deletion records is dropped
        // too.
        m_Builder.DeleteAll();
        EventLog().clear();
    }

    // The cast is unchecked. It holds because MakeNode leaves one component, the transform, at
    // index 0 and SetUp appends the recording component next.
    RecordingComponent* ComponentOf(GameObject* node) { return static_cast<RecordingComponent*>(node->GetComponentPtrAtIndex(1)); }

    test::GameObjectBuilder m_Builder;
    GameObject* R = nullptr;
    GameObject* A = nullptr;
    GameObject* A1 = nullptr;
    GameObject* B = nullptr;
    std::vector<RecordingComponent*> components;
    RecordingBehaviour* behaviour = nullptr;
};

// Children come before their parent and siblings in list order: A1, A, B, R. Within A the
// components follow their list order, and the behaviour joins its manager right after its own
// awake.
const std::vector<std::string> kActivationAwakes = {"A1 Awake 8", "A Awake 8", "Ab Awake 8", "Ab AddToManager", "B Awake 8", "R Awake 8"};
const std::vector<std::string> kDeactivations = {"A1 Deactivate 0",      "A Deactivate 0", "Ab Deactivate 0",
                                                 "Ab RemoveFromManager", "B Deactivate 0", "R Deactivate 0"};

TEST_F(GameObjectActivationTest, ChildrenAreWalkedFirstAndAwakenedAfterTheWholeWalk)
{
    // Proves that the callback ran; without it the expectations inside the lambda would pass by
    // never being reached.
    bool checkedDuringAwake = false;
    // A1 is hooked because its awake is the first one. If awakes were called during the walk, A
    // and R would not be finished at this point.
    ComponentOf(A1)->onAwake = [&](RecordingComponent&) {
        // The first awake already sees the whole subtree recomputed and idle.
        checkedDuringAwake = true;
        for (GameObject* node : {R, A, A1, B})
        {
            EXPECT_EQ(node->GetActiveInHierarchyCache(), GameObject::kActiveCacheActive) << node->GetName();
            EXPECT_EQ(node->GetActivationState(), 0u) << node->GetName();
        }
    };
    R->SetActive(true);
    EXPECT_TRUE(checkedDuringAwake);
    EXPECT_EQ(EventLog(), kActivationAwakes);
    for (GameObject* node : {R, A, A1, B})
    {
        EXPECT_TRUE(node->IsActiveInHierarchy());
        EXPECT_TRUE(node->IsInActiveList());
    }
    EXPECT_TRUE(behaviour->IsAddedToManager());
}

TEST_F(GameObjectActivationTest, DeactivationCallsComponentsChildrenFirstDuringTheWalk)
{
    R->SetActive(true);
    EventLog().clear();
    R->SetActive(false);
    EXPECT_EQ(EventLog(), kDeactivations);
    for (GameObject* node : {R, A, A1, B})
    {
        EXPECT_FALSE(node->IsActiveInHierarchy());
        EXPECT_FALSE(node->IsInActiveList());
    }
    // The behaviour left the lists but stays enabled, and returns with its game object.
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EventLog().clear();
    // The second activation must give the complete list again, so awakes are repeated on
    // reactivation and the children kept their own flags while R was off.
    R->SetActive(true);
    EXPECT_EQ(EventLog(), kActivationAwakes);
}

TEST_F(GameObjectActivationTest, AWalkThroughAGameObjectBeingDestroyedKeepsItsMark)
{
    test::ExpectedLogRecords expected({"GameObjects can not be made active when they are being destroyed."});
    R->SetActive(true);
    A->WillDestroyGameObject();
    EventLog().clear();
    R->SetActive(false);
    EXPECT_TRUE(A->IsBeingDestroyed());
    // The comparison is for equality: the walk has to take back its own marks on A without
    // touching the destruction mark, while R, which has no such mark, returns to 0.
    EXPECT_EQ(A->GetActivationState(), GameObject::kBeingDestroyed);
    EXPECT_EQ(R->GetActivationState(), 0u);
    // Still refused afterwards, as for any object on its way out.
    test::LogCapture log;
    A->SetActive(true);
    EXPECT_TRUE(log.Contains("GameObjects can not be made active when they are being destroyed."));
}

TEST_F(GameObjectActivationTest, ReentryFromADeactivateCallbackIsRefusedWithAnError)
{
    test::ExpectedLogRecords expected({"GameObject is already being activated or deactivated."});
    R->SetActive(true);
    EventLog().clear();
    struct Case
    {
        const char* name;
        GameObject* target;
    };
    // Both targets are in the middle of the deactivation when A1's component is called: A1 is the
    // node being processed, and R is where the walk began.
    const Case cases[] = {{"own game object", A1}, {"ancestor being walked", R}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        GameObject* target = entry.target;
        ComponentOf(A1)->onDeactivate = [&](RecordingComponent&) { target->SetActive(true); };
        test::LogCapture log;
        R->SetActive(false);
        // The callback refers to a variable of this loop pass, so it has to be removed before the
        // pass ends. It also must not fire in the next deactivation with an old target.
        ComponentOf(A1)->onDeactivate = nullptr;
        EXPECT_EQ(EventLog(), kDeactivations);
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, "GameObject is already being activated or deactivated.");
        // The error names the object whose SetActive was refused, not the one whose callback made
        // the call: in the second case that is R, although A1's component called.
        EXPECT_EQ(log.Records()[0].instanceID, target->GetInstanceID());
        for (GameObject* node : {R, A, A1, B})
            EXPECT_FALSE(node->IsActiveInHierarchy()) << node->GetName();
        // Back to the starting point for the next case.
        A1->SetActive(true);
        R->SetActive(true);
        EventLog().clear();
    }
}

TEST_F(GameObjectActivationTest, AwakeCallbackMaySwitchItsGameObjectOffAgain)
{
    // Unlike the call from a deactivate callback, this one is accepted, because the activation
    // states are already back to 0 when awakes run. B's deactivation therefore appears in the log
    // between B's awake and R's.
    ComponentOf(B)->onAwake = [&](RecordingComponent&) { B->SetActive(false); };
    test::LogCapture log;
    R->SetActive(true);
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"A1 Awake 8", "A Awake 8", "Ab Awake 8", "Ab AddToManager", "B Awake 8",
                                                    "B Deactivate 0", "R Awake 8"}));
    EXPECT_FALSE(B->IsActiveInHierarchy());
    EXPECT_FALSE(B->IsActive());
    EXPECT_TRUE(R->IsActiveInHierarchy());
}

TEST_F(GameObjectActivationTest, SetActiveUnderAnInactiveParentCallsNoComponent)
{
    // R is off, so B is inactive in the hierarchy whatever its own flag says. The flag is stored
    // silently and takes effect when R is switched on below.
    B->SetActive(false);
    EXPECT_FALSE(B->IsActive());
    EXPECT_TRUE(EventLog().empty());
    B->SetActive(true);
    EXPECT_TRUE(B->IsActive());
    EXPECT_FALSE(B->IsActiveInHierarchy());
    EXPECT_FALSE(B->IsInActiveList());
    EXPECT_TRUE(EventLog().empty());
    R->SetActive(true);
    EXPECT_TRUE(B->IsActiveInHierarchy());
}

TEST_F(GameObjectActivationTest, SelfAndParentsActiveUsesNoCache)
{
    EXPECT_FALSE(A1->IsSelfAndParentsActive());
    EXPECT_EQ(A1->GetActiveInHierarchyCache(), GameObject::kActiveCacheUnknown);
    EXPECT_EQ(A->GetActiveInHierarchyCache(), GameObject::kActiveCacheUnknown);
    // From here the answers follow the own flags along the parent links. With R on, A1 sees A1, A
    // and R all on; with A off, A1 fails but B does not, as A is not among B's parents.
    R->SetIsActiveInternal(true);
    EXPECT_TRUE(A1->IsSelfAndParentsActive());
    A->SetIsActiveInternal(false);
    EXPECT_FALSE(A1->IsSelfAndParentsActive());
    EXPECT_TRUE(B->IsSelfAndParentsActive());
}

TEST_F(GameObjectActivationTest, RefreshActivationTakesTheNewParentsState)
{
    R->SetActive(true);
    GameObject* off = m_Builder.MakeNode("off", nullptr, false);
    ASSERT_FALSE(off->IsActiveInHierarchy());
    // Move B under the inactive root by hand, as re-parenting leaves the links.
    Transform* bTransform = B->QueryTransform();
    dynamic_array<Transform*>& rChildren = R->QueryTransform()->GetChildrenInternal();
    // Index 1 is B, the second child. Both directions need changing by hand: R's list loses B, B's
    // parent becomes "off", and the list of "off" gains B.
    rChildren.erase(rChildren.begin() + 1);
    bTransform->SetParentInternal(off->QueryTransform());
    off->QueryTransform()->GetChildrenInternal().push_back(bTransform);
    EventLog().clear();
    // B's cache still says active from the earlier activation, while its new parent is inactive.
    // The refresh finds that difference and deactivates B once.
    B->RefreshActivation();
    EXPECT_EQ(EventLog(), std::vector<std::string>{"B Deactivate 0"});
    EXPECT_FALSE(B->IsActiveInHierarchy());

    // With an unknown cache nothing runs.
    GameObject* fresh = m_Builder.MakeNode("fresh", off);
    m_Builder.Append<RecordingComponent>(*fresh, "fresh");
    EventLog().clear();
    fresh->RefreshActivation();
    EXPECT_TRUE(EventLog().empty());
    EXPECT_EQ(fresh->GetActiveInHierarchyCache(), GameObject::kActiveCacheUnknown);
}

TEST_F(GameObjectActivationTest, SetActiveRecursivelySetsEveryOwnFlag)
{
    // The log equals that of a plain SetActive because A, A1 and B were already switched on; the
    // recursive form shows its difference in the own flags checked after switching off.
    R->SetActiveRecursively(true);
    EXPECT_EQ(EventLog(), kActivationAwakes);
    EventLog().clear();
    R->SetActiveRecursively(false);
    EXPECT_EQ(EventLog(), kDeactivations);
    for (GameObject* node : {R, A, A1, B})
        EXPECT_FALSE(node->IsActive()) << node->GetName();
}

TEST_F(GameObjectActivationTest, SceneCullingMaskIsSetTopDownAndAnnouncedBottomUp)
{
    // R is still off here, so the mask and its message reach inactive objects as well.
    R->SetSceneCullingMaskRecursive(0x30);
    for (GameObject* node : {R, A, A1, B})
        EXPECT_EQ(node->GetStoredSceneCullingMask(), 0x30u) << node->GetName();
    EXPECT_EQ(EventLog(),
              (std::vector<std::string>{"A1 Message OnCullSceneChanged", "A Message OnCullSceneChanged", "Ab Message OnCullSceneChanged",
                                        "B Message OnCullSceneChanged", "R Message OnCullSceneChanged"}));
}

TEST_F(GameObjectActivationTest, ActiveInHierarchyTerminatesOnAParentCycle)
{
    // A1 becomes A's parent as well as its child: damaged data, not a reachable state.
    Transform* aTransform = A->QueryTransform();
    Transform* a1Transform = A1->QueryTransform();
    aTransform->SetParentInternal(a1Transform);
    // The parent links now run A1, A, A1 and so on, and never reach R, so R's off flag is not
    // seen. The two queries end differently on the cycle: this one answers true, the uncached one
    // false.
    EXPECT_TRUE(A1->IsActiveInHierarchy());
    // The cached-free walk detects the cycle instead of looping forever.
    EXPECT_FALSE(A1->IsSelfAndParentsActive());
    // Only the upward link was changed, so this restores the tree before TearDown deletes it.
    aTransform->SetParentInternal(R->QueryTransform());
}

class GameObjectDeepChainTest : public testing::Test
{
protected:
    static constexpr int kDepth = 10000;

    void SetUp() override
    {
        EventLog().clear();
        GameObject* parent = nullptr;
        for (int i = 0; i < kDepth; ++i)
        {
            // Only the root is off, so a single SetActive on it decides the state of the whole
            // chain.
            parent = m_Builder.MakeNode("link", parent, i != 0);
            m_Chain.push_back(parent);
        }
        // The leaf alone records, so each log below has one entry although 10,000 objects change
        // state.
        m_Leaf = m_Builder.Append<RecordingComponent>(*m_Chain.back(), "leaf");
    }
    void TearDown() override
    {
        m_Builder.DeleteAll();
        EventLog().clear();
    }

    test::GameObjectBuilder m_Builder;
    std::vector<GameObject*> m_Chain;
    RecordingComponent* m_Leaf = nullptr;
};

TEST_F(GameObjectDeepChainTest, TenThousandNestedGameObjectsActivateAndDeactivate)
{
    // The leaf asks first, with every cache unknown: the walk up is as deep as the chain.
    EXPECT_FALSE(m_Chain.back()->IsActiveInHierarchy());
    EXPECT_FALSE(m_Chain.back()->IsSelfAndParentsActive());

    // The list may already hold other objects, so the counts are compared with this baseline and
    // not with zero.
    const size_t listedBefore = GetActiveGameObjectLists()->untagged.CountEntries();
    m_Chain.front()->SetActive(true);
    EXPECT_TRUE(m_Chain.back()->IsActiveInHierarchy());
    EXPECT_EQ(GetActiveGameObjectLists()->untagged.CountEntries(), listedBefore + kDepth);
    EXPECT_EQ(EventLog(), std::vector<std::string>{"leaf Awake 8"});

    EventLog().clear();
    m_Chain.front()->SetActive(false);
    EXPECT_FALSE(m_Chain.back()->IsActiveInHierarchy());
    EXPECT_EQ(GetActiveGameObjectLists()->untagged.CountEntries(), listedBefore);
    EXPECT_EQ(EventLog(), std::vector<std::string>{"leaf Deactivate 0"});

    m_Chain.front()->SetSceneCullingMaskRecursive(0x2);
    EXPECT_EQ(m_Chain.back()->GetStoredSceneCullingMask(), 0x2u);
    // The second query after this needs the root's flag on again, as SetActive(false) above had
    // switched it off.
    m_Chain.front()->SetActiveRecursively(true);
    EXPECT_TRUE(m_Chain.back()->IsSelfAndParentsActive());
    EXPECT_TRUE(m_Chain.back()->IsActiveInHierarchy());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
