/*
 * Checks in what order an update pass calls its behaviours, what changes made in the middle of a
 * pass do, and how nodes and lists come apart. Most tests make ListedBehaviour objects through the
 * fixture, add their nodes to a list the fixture owns, run a pass and compare the labels collected
 * in one shared call log. JoinCalls empties that log as it reads it, so a comparison covers just
 * the calls since the previous one. The last two tests go through the process-wide lists and game
 * objects instead.
 */
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The log is created at the first call and shared by all behaviours here, so calls made from
// different lists land in one sequence that a test can compare as a whole.
std::vector<std::string>& CallLog()
{
    static std::vector<std::string> log;
    return log;
}

// A behaviour with one node per list, recording its calls as "<label>" (Update) or
// "<label>:Fixed" / "<label>:Late". Its entries go to the lists it was given, or to the
// process's lists when it was given none. The one-shot hook runs from inside its Update.
class ListedBehaviour : public Behaviour
{
public:
    // The nodes get their behaviour here, because a list refuses a node that has none (see
    // NodeWithoutBehaviourIsRefused).
    explicit ListedBehaviour(MemoryLabel label) : Behaviour(label), updateNode(this), fixedUpdateNode(this), lateUpdateNode(this) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // The label is logged before the hook runs, so a behaviour that removes or destroys itself
    // from its hook still appears in that pass.
    void Update() override
    {
        CallLog().push_back(label);
        if (onUpdate)
        {
            // The hook may delete this behaviour, so it runs from a copy and nothing follows it.
            std::function<void(ListedBehaviour&)> hook = std::move(onUpdate);
            // A moved-from std::function may still hold a target, so it is emptied explicitly.
            // This has to come before the call, since the member may no longer exist afterwards.
            onUpdate = nullptr;
            hook(*this);
        }
    }
    void FixedUpdate() override { CallLog().push_back(label + ":Fixed"); }
    void LateUpdate() override { CallLog().push_back(label + ":Late"); }

    // All three nodes are queued under the same executionOrder. The value is read at this moment,
    // so a later change of the field has no effect until the nodes are added again.
    void AddToManager() override
    {
        ListFor(updateList, &GetUpdateList)->AddBehaviour(updateNode, executionOrder);
        ListFor(fixedUpdateList, &GetFixedUpdateList)->AddBehaviour(fixedUpdateNode, executionOrder);
        ListFor(lateUpdateList, &GetLateUpdateList)->AddBehaviour(lateUpdateNode, executionOrder);
    }
    // The list pointers must be the same as when AddToManager ran, or the removal would be asked
    // of a list that does not hold the node.
    void RemoveFromManager() override
    {
        ListFor(updateList, &GetUpdateList)->RemoveBehaviour(updateNode);
        ListFor(fixedUpdateList, &GetFixedUpdateList)->RemoveBehaviour(fixedUpdateNode);
        ListFor(lateUpdateList, &GetLateUpdateList)->RemoveBehaviour(lateUpdateNode);
    }

    std::string label = "behaviour";
    int32_t executionOrder = 0;
    // Used up by the next Update; a test that wants a second change has to set it again.
    std::function<void(ListedBehaviour&)> onUpdate;
    // Null selects the process's list for this kind of pass; Make sets all three to the fixture's
    // lists.
    BehaviourUpdateList* updateList = nullptr;
    BehaviourUpdateList* fixedUpdateList = nullptr;
    BehaviourUpdateList* lateUpdateList = nullptr;
    BehaviourListNode updateNode;
    BehaviourListNode fixedUpdateNode;
    BehaviourListNode lateUpdateNode;

private:
    // Takes the getter instead of its result, so the process's list is looked up only when no list
    // was given.
    static BehaviourUpdateList* ListFor(BehaviourUpdateList* given, BehaviourUpdateList* (*process)())
    {
        return given != nullptr ? given : process();
    }
};

// ProduceObject is later called with this class's type record, so the class has to be registered
// before the first behaviour is made. The static object below is given this function for that
// purpose.
void RegisterListedBehaviour()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&ListedBehaviour::s_TypeRecord, &Behaviour::s_TypeRecord, "ListedBehaviour", 779201,
                                                       &ProduceObjectOfClass<ListedBehaviour>, sizeof(ListedBehaviour), false));
}

test::TestClassRegistration s_ListedBehaviourRegistration(&RegisterListedBehaviour);

// Joins the calls with single spaces, so "a" and "b:Fixed" give "a b:Fixed", and an empty log
// gives "". Clearing the log is part of the job: a second call in a row returns "".
std::string JoinCalls()
{
    std::string joined;
    for (const std::string& call : CallLog())
        joined += (joined.empty() ? "" : " ") + call;
    CallLog().clear();
    return joined;
}

// Owns the lists and the behaviours of a test. Behaviours made here must be deleted through
// Destroy or left to TearDown; a direct Object::Delete would leave a dangling pointer in
// m_Behaviours.
class BehaviourUpdateListTest : public testing::Test
{
public:
    void SetUp() override { CallLog().clear(); }
    void TearDown() override
    {
        // The lists are members and still exist here, so the nodes unlink from live lists as their
        // behaviours go.
        for (ListedBehaviour* behaviour : m_Behaviours)
            Object::Delete(behaviour);
        m_Behaviours.clear();
        CallLog().clear();
    }

    // A behaviour whose entries go to the test's own update list.
    ListedBehaviour* Make(const char* label, int32_t executionOrder = 0)
    {
        ListedBehaviour* behaviour = static_cast<ListedBehaviour*>(ProduceObject(
            ListedBehaviour::GetStaticTypeRecord(), ListedBehaviour::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        behaviour->label = label;
        behaviour->executionOrder = executionOrder;
        // This only chooses the lists. No node is linked until a test calls AddBehaviour or
        // AddToManager.
        behaviour->updateList = &m_List;
        behaviour->fixedUpdateList = &m_FixedList;
        behaviour->lateUpdateList = &m_LateList;
        m_Behaviours.push_back(behaviour);
        return behaviour;
    }

    // Links the update node alone and bypasses AddToManager, so the fixed and late lists know
    // nothing of this behaviour.
    ListedBehaviour* MakeAdded(const char* label, int32_t executionOrder = 0)
    {
        ListedBehaviour* behaviour = Make(label, executionOrder);
        m_List.AddBehaviour(behaviour->updateNode, executionOrder);
        return behaviour;
    }

    // The behaviour must be one that Make returned and that was not destroyed yet, because erase
    // needs a valid position. It leaves the vector first so that TearDown does not delete it a
    // second time. Its nodes are not removed from the lists here; that is left to the deletion.
    void Destroy(ListedBehaviour* behaviour)
    {
        m_Behaviours.erase(std::find(m_Behaviours.begin(), m_Behaviours.end(), behaviour));
        Object::Delete(behaviour);
    }

    // Runs one pass over m_List and returns the labels it called. Entries added since the last
    // pass become active in this one.
    std::string Pass()
    {
        m_List.ExecuteUpdate(0);
        return JoinCalls();
    }

    UpdateList m_List;
    FixedUpdateList m_FixedList;
    LateUpdateList m_LateList;
    std::vector<ListedBehaviour*> m_Behaviours;
};

// In the third case f has INT32_MIN and runs first, b and d share -3 and keep their order of
// addition, then a and c with 5, and e with INT32_MAX comes last. The two limits would expose a
// comparison that subtracts orders, since that overflows.
TEST_F(BehaviourUpdateListTest, OrdersRunAscendingAndEqualOrdersInOrderOfAddition)
{
    struct Entry
    {
        const char* label;
        int32_t order;
    };
    struct Case
    {
        std::vector<Entry> additions;
        const char* expected;
    };
    const Case cases[] = {
        {{{"a", 100}, {"b", -100}, {"c", 0}}, "b c a"},
        {{{"a", 0}, {"b", 0}, {"c", 0}}, "a b c"},
        {{{"a", 5}, {"b", -3}, {"c", 5}, {"d", -3}, {"e", INT32_MAX}, {"f", INT32_MIN}}, "f b d a c e"},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.expected);
        // A fresh list for each case, because order entries stay in a list once they are made.
        UpdateList list;
        std::vector<ListedBehaviour*> made;
        for (const Entry& addition : entry.additions)
        {
            ListedBehaviour* behaviour = Make(addition.label, addition.order);
            list.AddBehaviour(behaviour->updateNode, addition.order);
            made.push_back(behaviour);
        }
        list.ExecuteUpdate(0);
        EXPECT_EQ(JoinCalls(), entry.expected);
        // The active lists keep their order from pass to pass.
        list.ExecuteUpdate(0);
        EXPECT_EQ(JoinCalls(), entry.expected);
        // The behaviours go while this case's list still exists, and Destroy also drops them from
        // the fixture's vector.
        for (ListedBehaviour* behaviour : made)
            Destroy(behaviour);
    }
}

// AddBehaviour only queues a node. The pass moves the queue into the active list before it calls
// anything, which is why c, added between two passes, already runs in the next one.
TEST_F(BehaviourUpdateListTest, PendingEntriesJoinTheEndOfTheActiveListAtTheNextPass)
{
    MakeAdded("a");
    MakeAdded("b");
    EXPECT_EQ(m_List.CountPending(0), 2u);
    EXPECT_EQ(m_List.CountActive(0), 0u);

    EXPECT_EQ(Pass(), "a b");
    EXPECT_EQ(m_List.CountPending(0), 0u);
    EXPECT_EQ(m_List.CountActive(0), 2u);

    MakeAdded("c");
    EXPECT_EQ(m_List.CountPending(0), 1u);
    EXPECT_EQ(Pass(), "a b c");
    EXPECT_EQ(m_List.CountActive(0), 3u);
}

TEST_F(BehaviourUpdateListTest, ReAddingAnEntryMovesItToTheEnd)
{
    ListedBehaviour* a = MakeAdded("a");
    MakeAdded("b");
    // Still pending: re-adding moves it behind b in the pending list.
    m_List.AddBehaviour(a->updateNode, 0);
    // Still two entries: the node was moved, not queued twice.
    EXPECT_EQ(m_List.CountPending(0), 2u);
    EXPECT_EQ(Pass(), "b a");

    // Active: re-adding takes it out of the active list and queues it behind the others.
    ListedBehaviour* c = MakeAdded("c");
    EXPECT_EQ(Pass(), "b a c");
    m_List.AddBehaviour(a->updateNode, 0);
    EXPECT_EQ(m_List.CountActive(0), 2u);
    EXPECT_EQ(m_List.CountPending(0), 1u);
    EXPECT_EQ(Pass(), "b c a");

    // Re-adding under another order moves the entry there.
    m_List.AddBehaviour(c->updateNode, -1);
    // Order -1 runs before order 0, so c now comes first although it was the last to be added.
    EXPECT_EQ(Pass(), "c b a");
    EXPECT_EQ(m_List.CountActive(0), 2u);
    EXPECT_EQ(m_List.CountActive(-1), 1u);
}

TEST_F(BehaviourUpdateListTest, ChangesMadeDuringAPassFollowTheListRules)
{
    // a, b and c have order 0 and are active; d exists but is not listed. The hook runs once,
    // inside the Update of its owner during the first pass.
    struct Scene
    {
        BehaviourUpdateListTest& test;
        ListedBehaviour* a;
        ListedBehaviour* b;
        ListedBehaviour* c;
        ListedBehaviour* d;
    };
    struct Case
    {
        const char* name;
        char owner;
        std::function<void(Scene&)> action;
        const char* firstPass;
        const char* secondPass;
    };
    // An entry added inside a pass waits for the next one, even under order 5, which the running
    // pass has not reached yet. A removal works at once: with c removed during a's Update, the
    // first pass gives "a b". An entry that already ran is still in that pass's log, so its
    // removal shows only in the second.
    const Case cases[] = {
        {"add d", 'a', [](Scene& s) { s.test.m_List.AddBehaviour(s.d->updateNode, 0); }, "a b c", "a b c d"},
        {"add d to a new earlier order", 'b', [](Scene& s) { s.test.m_List.AddBehaviour(s.d->updateNode, -5); }, "a b c", "d a b c"},
        {"add d to a new later order", 'b', [](Scene& s) { s.test.m_List.AddBehaviour(s.d->updateNode, 5); }, "a b c", "a b c d"},
        {"remove a later one", 'a', [](Scene& s) { s.test.m_List.RemoveBehaviour(s.c->updateNode); }, "a b", "a b"},
        {"remove itself", 'b', [](Scene& s) { s.test.m_List.RemoveBehaviour(s.b->updateNode); }, "a b c", "a c"},
        {"remove an earlier one", 'c', [](Scene& s) { s.test.m_List.RemoveBehaviour(s.a->updateNode); }, "a b c", "b c"},
        {"remove and re-add a later one", 'a',
         [](Scene& s) {
             // Removing b takes it out of the active list, and adding it again only queues it. It
             // therefore misses the running pass ("a c") and comes back at the end ("a c b").
             s.test.m_List.RemoveBehaviour(s.b->updateNode);
             s.test.m_List.AddBehaviour(s.b->updateNode, 0);
         },
         "a c", "a c b"},
        {"re-add itself", 'a', [](Scene& s) { s.test.m_List.AddBehaviour(s.a->updateNode, 0); }, "a b c", "b c a"},
        {"destroy a later one", 'a',
         [](Scene& s) {
             s.test.Destroy(s.c);
             // Tells the cleanup loop that this behaviour is already gone.
             s.c = nullptr;
         },
         "a b", "a b"},
        {"destroy itself", 'b',
         [](Scene& s) {
             // Deletes the behaviour whose Update is still on the stack. That works because Update
             // runs its hook from a local copy and touches no member afterwards.
             s.test.Destroy(s.b);
             s.b = nullptr;
         },
         "a b c", "a c"},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // Initialisers in braces are evaluated from left to right, so a, b and c are sure to be
        // added in this order.
        Scene scene{*this, MakeAdded("a"), MakeAdded("b"), MakeAdded("c"), Make("d")};
        // This pass makes the three active before the hook is set, so the change happens in the
        // pass under test.
        EXPECT_EQ(Pass(), "a b c");
        ListedBehaviour* owner = entry.owner == 'a' ? scene.a : entry.owner == 'b' ? scene.b : scene.c;
        std::function<void(Scene&)> action = entry.action;
        // Captures the scene by reference, so that an action that destroys a behaviour can clear
        // the pointer read by the loop below.
        owner->onUpdate = [&scene, action](ListedBehaviour&) { action(scene); };
        EXPECT_EQ(Pass(), entry.firstPass);
        EXPECT_EQ(Pass(), entry.secondPass);
        for (ListedBehaviour* behaviour : {scene.a, scene.b, scene.c, scene.d})
            if (behaviour != nullptr)
                Destroy(behaviour);
    }
}

// a enters all three lists through AddToManager, b the update list only, so each pass shows both
// which list was run and which operation it called.
TEST_F(BehaviourUpdateListTest, EachListCallsItsOwnOperation)
{
    ListedBehaviour* a = Make("a");
    a->AddToManager();
    MakeAdded("b");
    m_FixedList.ExecuteUpdate(0);
    EXPECT_EQ(JoinCalls(), "a:Fixed");
    m_LateList.ExecuteUpdate(0);
    EXPECT_EQ(JoinCalls(), "a:Late");
    EXPECT_EQ(Pass(), "a b");

    a->RemoveFromManager();
    EXPECT_FALSE(a->updateNode.IsInList());
    EXPECT_FALSE(a->fixedUpdateNode.IsInList());
    // Both passes run before the log is read, so a stray call from either would show up in front
    // of "b".
    m_FixedList.ExecuteUpdate(0);
    m_LateList.ExecuteUpdate(0);
    EXPECT_EQ(Pass(), "b");
}

TEST_F(BehaviourUpdateListTest, EmptyPassesAndUnlinkedRemovalsChangeNothing)
{
    Pass();
    EXPECT_TRUE(CallLog().empty());

    ListedBehaviour* a = Make("a");
    // Removing a node that was never added is allowed and leaves it unlinked.
    m_List.RemoveBehaviour(a->updateNode);
    EXPECT_FALSE(a->updateNode.IsInList());

    // Order entries stay once made, even when their lists run empty.
    m_List.AddBehaviour(a->updateNode, 7);
    m_List.RemoveBehaviour(a->updateNode);
    EXPECT_EQ(Pass(), "");
    dynamic_array<int32_t> orders;
    m_List.GetExecutionOrders(orders);
    // Only order 7 is present: neither the earlier removal nor the passes made an entry for
    // another order.
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0], 7);
    EXPECT_EQ(m_List.CountActive(7), 0u);
    EXPECT_EQ(m_List.CountPending(7), 0u);
}

TEST_F(BehaviourUpdateListTest, NodeWithoutBehaviourIsRefused)
{
    test::ExpectedLogRecords expected({"An update-list node without a behaviour cannot be added."});
    test::LogCapture capture;
    BehaviourListNode orphan;
    m_List.AddBehaviour(orphan, 0);
    EXPECT_FALSE(orphan.IsInList());
    EXPECT_TRUE(capture.Contains("without a behaviour"));
    EXPECT_EQ(Pass(), "");
}

// a and c are the two ends of the active list, so this covers unlinking at the front and at the
// back while b stays.
TEST_F(BehaviourUpdateListTest, DeletingAListedBehaviourTakesItOutOfTheList)
{
    ListedBehaviour* a = MakeAdded("a");
    MakeAdded("b");
    ListedBehaviour* c = MakeAdded("c");
    EXPECT_EQ(Pass(), "a b c");
    // Deleted without leaving the lists first: the nodes unlink themselves.
    Destroy(a);
    Destroy(c);
    EXPECT_EQ(m_List.CountActive(0), 1u);
    EXPECT_EQ(Pass(), "b");
}

TEST_F(BehaviourUpdateListTest, DestroyingAListLeavesItsNodesUnlinked)
{
    ListedBehaviour* a = Make("a");
    ListedBehaviour* b = Make("b", 3);
    {
        UpdateList list;
        list.AddBehaviour(a->updateNode, 0);
        list.AddBehaviour(b->updateNode, 3);
        list.ExecuteUpdate(0);
        // Queues a again, so that the list is destroyed with one pending node (a) and one active
        // node (b, order 3).
        list.AddBehaviour(a->updateNode, 0);
        EXPECT_EQ(JoinCalls(), "a b");
    }
    EXPECT_FALSE(a->updateNode.IsInList());
    EXPECT_FALSE(b->updateNode.IsInList());
    // The nodes are usable again in another list.
    m_List.AddBehaviour(a->updateNode, 0);
    EXPECT_EQ(Pass(), "a");
}

TEST_F(BehaviourUpdateListTest, ProcessListsFollowTheBehaviourRule)
{
    ASSERT_NE(GetUpdateList(), nullptr);
    ASSERT_NE(GetFixedUpdateList(), nullptr);
    ASSERT_NE(GetLateUpdateList(), nullptr);
    EXPECT_NE(GetUpdateList(), GetFixedUpdateList());
    EXPECT_NE(GetFixedUpdateList(), GetLateUpdateList());

    GameObject* gameObject = static_cast<GameObject*>(
        ProduceObject(GameObject::GetStaticTypeRecord(), GameObject::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    gameObject->Reset();
    ListedBehaviour* behaviour = Make("p");
    // Make pointed the behaviour at the fixture's lists; null sends its nodes to the process's
    // lists instead.
    behaviour->updateList = nullptr;
    behaviour->fixedUpdateList = nullptr;
    behaviour->lateUpdateList = nullptr;
    gameObject->AppendComponentPair(behaviour);
    behaviour->SetGameObjectInternal(gameObject);

    // This leads to AddToManager, which links all three nodes, as the three passes below show.
    behaviour->UpdateManagerState(true);
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_TRUE(behaviour->updateNode.IsInList());
    GetUpdateList()->ExecuteUpdate(0);
    GetFixedUpdateList()->ExecuteUpdate(0);
    GetLateUpdateList()->ExecuteUpdate(0);
    EXPECT_EQ(JoinCalls(), "p p:Fixed p:Late");

    behaviour->Deactivate(kDeactivateNormal);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_FALSE(behaviour->updateNode.IsInList());
    EXPECT_FALSE(behaviour->lateUpdateNode.IsInList());
    GetUpdateList()->ExecuteUpdate(0);
    EXPECT_EQ(JoinCalls(), "");

    // The pair is taken apart by hand before the game object is deleted, because the behaviour
    // belongs to the fixture, which deletes it in TearDown.
    gameObject->GetComponentContainerInternal().clear();
    behaviour->SetGameObjectInternal(nullptr);
    Object::Delete(gameObject);
}
TEST_F(BehaviourUpdateListTest, EnablingAndActivationChangesDuringAPassGoThroughTheLists)
{
    test::GameObjectBuilder builder;
    GameObject* owner = builder.MakeGameObject("owner", true);
    GameObject* other = builder.MakeGameObject("other", true);
    // These behaviours come from the builder and keep their null list pointers, so they run in the
    // process's lists and are not in m_Behaviours.
    auto append = [&builder](GameObject& gameObject, const char* label) {
        ListedBehaviour* behaviour = builder.Append<ListedBehaviour>(gameObject, label);
        behaviour->AwakeFromLoad(kAwakeModeActivation);
        return behaviour;
    };
    ListedBehaviour* a = append(*owner, "a");
    ListedBehaviour* b = append(*owner, "b");
    append(*other, "c");
    append(*owner, "d");
    auto pass = []() {
        GetUpdateList()->ExecuteUpdate(0);
        return JoinCalls();
    };
    EXPECT_EQ(pass(), "a b c d");

    // Disabled and enabled again: b waits for the next pass and moves to the end; deactivating
    // c's game object takes c out before its turn.
    a->onUpdate = [b, other](ListedBehaviour&) {
        b->SetEnabled(false);
        b->SetEnabled(true);
        other->SetActive(false);
    };
    // b is queued again and c is out of the list, which leaves a and d for the rest of this pass.
    EXPECT_EQ(pass(), "a d");
    EXPECT_TRUE(b->IsAddedToManager());
    EXPECT_EQ(pass(), "a d b");

    // Activating the object again queues c like a new entry, so it ends up behind b instead of in
    // its old place.
    other->SetActive(true);
    EXPECT_EQ(pass(), "a d b c");
    EXPECT_EQ(GetUpdateList()->CountActive(0), 4u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
