/*
 * Exercises the transfer that walks an object's fields, hands each reference's instance ID and the
 * current meta flags to a functor and, when asked, writes the answer back. Small holder types
 * describe their fields in templated Transfer methods, and a recording functor notes what it was
 * given and returns a fixed answer. Later tests install a load hook that turns IDs into fixture
 * nodes, so they can check the class test on stored results and the gathering of referenced
 * objects. The hook has to be set before those calls and removed before the nodes are destroyed.
 */
#include "Runtime/Serialization/PPtrRemapTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct FixtureTarget
{
    static const TypeRecord* GetStaticTypeRecord()
    {
        // A default record is enough here, because the tests using this class only produce answers
        // that name no object.
        static const TypeRecord record;
        return &record;
    }
};
using Handle = PPtr<FixtureTarget>;

struct Inner
{
    Handle m_Target;
    float m_Weight = 0.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Target, "m_Target", kMetaFlagCollectedReference);
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

struct Holder
{
    Handle m_GameObject;
    String m_Name;
    Vector3f m_Position;
    Inner m_Inner;
    dynamic_array<Handle> m_Children;
    dynamic_array<int32_t> m_Numbers;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject", kMetaFlagCollectedReference | kMetaFlagHiddenPart);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Position, "m_Position");
        // These flags stay on the stack while the inner fields are walked, so m_Target is reported
        // with kMetaFlagEnabledToggle as well as its own flag.
        transfer.Transfer(m_Inner, "m_Inner", kMetaFlagEnabledToggle);
        transfer.Align();
        transfer.Transfer(m_Children, "m_Children", kMetaFlagNoRunningIndex);
        transfer.Transfer(m_Numbers, "m_Numbers");
    }
};

// Records the ID and flags in call order, then returns the same answer whatever the ID, so one
// field decides the result for a whole walk.
class RecordingFunctor : public PPtrRemapFunctor
{
public:
    InstanceID Remap(InstanceID instanceID, TransferMetaFlags metaFlags) override
    {
        visits.emplace_back(instanceID, metaFlags);
        return answer;
    }
    std::vector<std::pair<InstanceID, TransferMetaFlags>> visits;
    InstanceID answer = 0;
};

// Yields four references, 10, 20, 30 and a null one, plus a plain number that remapping must leave
// alone.
Holder MakeHolder()
{
    Holder holder;
    holder.m_GameObject.SetInstanceID(10);
    holder.m_Inner.m_Target.SetInstanceID(20);
    holder.m_Children.push_back(Handle::FromInstanceID(30));
    holder.m_Children.push_back(Handle::FromInstanceID(0));
    holder.m_Numbers.push_back(7);
    return holder;
}

TEST(PPtrRemapTransfer, VisitsEveryReferenceUnderItsFieldsFlags)
{
    Holder holder = MakeHolder();
    RecordingFunctor functor;
    PPtrRemapTransfer transfer(kTransferOptionNone, functor, false);
    transfer.Transfer(holder, "Base");

    // The order follows Holder::Transfer, with the inner target between the game object and the
    // children. The null child is visited too, while the name, position, weight and numbers never
    // reach the functor.
    const std::vector<std::pair<InstanceID, TransferMetaFlags>> expected = {
        {10, kMetaFlagCollectedReference | kMetaFlagHiddenPart},
        // The inner field's flags and its reference's, ORed on the stack.
        {20, kMetaFlagEnabledToggle | kMetaFlagCollectedReference},
        // An array's flags reach each element.
        {30, kMetaFlagNoRunningIndex},
        {0, kMetaFlagNoRunningIndex},
    };
    EXPECT_EQ(functor.visits, expected);
    // Without apply results nothing is stored.
    EXPECT_EQ(holder.m_GameObject.GetInstanceID(), 10);
    EXPECT_EQ(holder.m_Children[0].GetInstanceID(), 30);
    // One entry with no flags left shows that the pushes made during the walk were matched by
    // pops.
    EXPECT_EQ(transfer.GetMetaFlagDepth(), 1u);
    EXPECT_EQ(transfer.GetMetaFlags(), 0u);
}

TEST(PPtrRemapTransfer, AppliedResultsThatNameNoObjectBecomeNull)
{
    // No object lives under these IDs, so every stored answer is null.
    for (InstanceID answer : {0, -12345})
    {
        SCOPED_TRACE(answer);
        Holder holder = MakeHolder();
        RecordingFunctor functor;
        functor.answer = answer;
        PPtrRemapTransfer transfer(kTransferOptionNone, functor, true);
        transfer.Transfer(holder, "Base");
        // The null child counts as a visit, so the total is 4 for either answer.
        EXPECT_EQ(functor.visits.size(), 4u);
        EXPECT_EQ(holder.m_GameObject.GetInstanceID(), 0);
        EXPECT_EQ(holder.m_Inner.m_Target.GetInstanceID(), 0);
        EXPECT_EQ(holder.m_Children[0].GetInstanceID(), 0);
        EXPECT_EQ(holder.m_Numbers[0], 7);
    }
}

TEST(PPtrRemapTransfer, MetaFlagStackPushesOrsAddsAndPops)
{
    RecordingFunctor functor;
    PPtrRemapTransfer transfer(kTransferOptionNone, functor, false);
    EXPECT_EQ(transfer.GetMetaFlags(), 0u);
    transfer.PushMetaFlags(kMetaFlagCollectedReference);
    transfer.PushMetaFlags(kMetaFlagHiddenPart);
    // A push ORs its flags onto those already in force: 0x40 from the first, then 0x40 | 0x01 =
    // 0x41.
    EXPECT_EQ(transfer.GetMetaFlags(), 0x41u);
    // Adding changes only the top entry, from 0x41 to 0x141. The entry beneath keeps 0x40, which
    // the next pop uncovers.
    transfer.AddMetaFlags(kMetaFlagEnabledToggle);
    EXPECT_EQ(transfer.GetMetaFlags(), 0x141u);
    transfer.PopMetaFlags();
    EXPECT_EQ(transfer.GetMetaFlags(), 0x40u);
    transfer.PopMetaFlags();
    EXPECT_EQ(transfer.GetMetaFlags(), 0u);
    EXPECT_EQ(transfer.GetMetaFlagDepth(), 1u);
}

TEST(PPtrRemapTransfer, UnbalancedPopKeepsTheBottomEntry)
{
    test::ExpectedLogRecords expected({"Reference remapping: meta flags popped more often than pushed"});
    RecordingFunctor functor;
    PPtrRemapTransfer transfer(kTransferOptionNone, functor, false);
    // Nothing was pushed, so this writes into the bottom entry. The pop that follows is logged and
    // must leave both that entry and its 0x40 in place.
    transfer.AddMetaFlags(kMetaFlagCollectedReference);
    transfer.PopMetaFlags();
    EXPECT_EQ(transfer.GetMetaFlagDepth(), 1u);
    EXPECT_EQ(transfer.GetMetaFlags(), 0x40u);
}
// Objects made outside the registry keep the uncached type index; a record whose range
// covers that index accepts them and any other record refuses them.
struct AcceptingTarget
{
    static const TypeRecord* GetStaticTypeRecord()
    {
        static const TypeRecord record = [] {
            TypeRecord made;
            made.typeIndex = Object::kTypeIndexNotCached;
            // A count of one limits the range to this single index.
            made.descendantCount = 1;
            return made;
        }();
        return &record;
    }
};
struct RefusingTarget
{
    static const TypeRecord* GetStaticTypeRecord()
    {
        static const TypeRecord record = [] {
            TypeRecord made;
            made.typeIndex = 0;
            made.descendantCount = 1;
            return made;
        }();
        return &record;
    }
};

// A graph node: "m_Followed" references are collected, "m_Plain" ones are not.
class GraphNode : public Object
{
public:
    GraphNode() : Object(kMemBaseObject) {}
    MORIX_DEFINE_OBJECT_TRANSFER_IN_CLASS(*this);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Followed, "m_Followed", kMetaFlagCollectedReference);
        transfer.Transfer(m_Plain, "m_Plain");
        // Counts walks over this node, so collecting the same object twice would show up as 2.
        ++visits;
    }
    dynamic_array<PPtr<AcceptingTarget>> m_Followed;
    PPtr<AcceptingTarget> m_Plain;
    int visits = 0;
};

// Stands in for the object store: positive IDs 100, 102, ... name the nodes.
class PPtrRemapTransferWithStore : public testing::Test
{
protected:
    // Static because Load is installed as a plain function pointer and has no fixture instance to
    // read from.
    static inline std::vector<GraphNode*> s_Nodes;
    static inline std::vector<InstanceID> s_Loads;
    static Object* Load(InstanceID instanceID)
    {
        // Noted before the lookup, so requests for IDs without an object are recorded as well.
        s_Loads.push_back(instanceID);
        // The division alone would let wrong IDs through: 99 and 101 both truncate to slot 0. The
        // range and parity tests below reject them before the slot is used.
        const int slot = (instanceID - 100) / 2;
        if (instanceID < 100 || instanceID % 2 != 0 || slot >= static_cast<int>(s_Nodes.size()))
            return nullptr;
        return s_Nodes[static_cast<size_t>(slot)];
    }
    static InstanceID IDOf(int slot) { return 100 + 2 * slot; }

    void SetUp() override
    {
        // Static vectors outlive a single test, while the nodes belong to one fixture instance, so
        // pointers from an earlier test must be dropped first.
        s_Nodes.clear();
        s_Loads.clear();
        for (GraphNode& node : m_Nodes)
            s_Nodes.push_back(&node);
        m_Hooks.loadObject = &Load;
        SetObjectStoreHooks(&m_Hooks);
    }
    // The hooks and nodes are members of this fixture, so the store must let go of them before it
    // is destroyed.
    void TearDown() override { SetObjectStoreHooks(nullptr); }

    GraphNode m_Nodes[5];
    ObjectStoreHooks m_Hooks;
};

struct TypedHolder
{
    PPtr<AcceptingTarget> m_Accepting;
    PPtr<RefusingTarget> m_Refusing;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Accepting, "m_Accepting");
        transfer.Transfer(m_Refusing, "m_Refusing");
    }
};

TEST_F(PPtrRemapTransferWithStore, AppliedResultIsStoredOnlyForAnObjectOfTheExpectedClass)
{
    struct Case
    {
        InstanceID answer;
        InstanceID accepting;
        InstanceID refusing;
    };
    // ID 102 loads node 1, whose uncached type index only the accepting record covers, so the
    // refusing field becomes null. ID 118 means slot 9, beyond the five nodes, and loads nothing.
    const Case cases[] = {
        {IDOf(1), IDOf(1), 0},
        // No object under the answer: both become null.
        {IDOf(9), 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        TypedHolder holder;
        // Nonzero starting IDs that match no expected result show that a null was really written.
        holder.m_Accepting.SetInstanceID(7);
        holder.m_Refusing.SetInstanceID(8);
        RecordingFunctor functor;
        functor.answer = c.answer;
        PPtrRemapTransfer transfer(kTransferOptionNone, functor, true);
        transfer.Transfer(holder, "Base");
        EXPECT_EQ(holder.m_Accepting.GetInstanceID(), c.accepting);
        EXPECT_EQ(holder.m_Refusing.GetInstanceID(), c.refusing);
    }
}

TEST_F(PPtrRemapTransferWithStore, CollectingFollowsOnlyFlaggedReferencesAndVisitsEachObjectOnce)
{
    // 0 -> {1, 0 (itself)}, 1 -> {2, 2}, plain 0 -> 3; 3 and 4 are not reachable through
    // followed references; a reference to a missing object is skipped.
    m_Nodes[0].m_Followed.push_back(PPtr<AcceptingTarget>::FromInstanceID(IDOf(1)));
    m_Nodes[0].m_Followed.push_back(PPtr<AcceptingTarget>::FromInstanceID(IDOf(0)));
    m_Nodes[0].m_Plain.SetInstanceID(IDOf(3));
    m_Nodes[1].m_Followed.push_back(PPtr<AcceptingTarget>::FromInstanceID(IDOf(2)));
    m_Nodes[1].m_Followed.push_back(PPtr<AcceptingTarget>::FromInstanceID(IDOf(2)));
    // ID 180 lies past the last node, so loading it gives null.
    m_Nodes[2].m_Followed.push_back(PPtr<AcceptingTarget>::FromInstanceID(IDOf(40)));
    m_Nodes[2].m_Followed.push_back(PPtr<AcceptingTarget>::FromInstanceID(0));

    dynamic_array<InstanceID> set;
    CollectReferencedObjects(IDOf(0), set);

    // The starting object comes first and the others follow in the order they were reached. The
    // self reference and the repeated reference to node 2 add no second entry.
    EXPECT_EQ(std::vector<InstanceID>(set.begin(), set.end()), (std::vector<InstanceID>{IDOf(0), IDOf(1), IDOf(2)}));
    EXPECT_EQ(m_Nodes[0].visits, 1);
    EXPECT_EQ(m_Nodes[1].visits, 1);
    EXPECT_EQ(m_Nodes[2].visits, 1);
    // Node 3 hangs only on the unflagged m_Plain field, so it is never walked.
    EXPECT_EQ(m_Nodes[3].visits, 0);
    // The missing object was asked for, so its absence from the set comes from the failed load and
    // not from a skipped reference.
    EXPECT_NE(std::find(s_Loads.begin(), s_Loads.end(), IDOf(40)), s_Loads.end());
}

TEST_F(PPtrRemapTransferWithStore, CollectingFromNoneOrAMissingObjectAddsNothing)
{
    // Covers a null start and ID 160, which is well formed but has no node behind it.
    for (InstanceID start : {0, IDOf(30)})
    {
        dynamic_array<InstanceID> set;
        CollectReferencedObjects(start, set);
        EXPECT_TRUE(set.empty()) << start;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
