/*
 * Tests how TransformHierarchyChangeDispatch hands out system entries, keeps per-element interest
 * bits and reports changes down a subtree or up through the ancestors. A typical test builds a
 * small tree, registers recorder callbacks, marks which elements each system cares about,
 * dispatches, and compares the recorded calls with a list written in node ids. The callbacks are
 * plain functions, so they report through file-level state: s_ExpectedHierarchy must be set before
 * a dispatch that reaches a recorder, and s_Calls cleared between dispatches that are compared
 * separately.
 */
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/SceneContent/Tests/Fixtures/TestTransformTree.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr HierarchyChangeKind kAllHierarchyChanges =
    kHierarchyChangeNewHierarchy | kHierarchyChangeChildrenChanged | kHierarchyChangeParentChanged | kHierarchyChangeDestroyed;

using test::AsNode;
using test::TestTransformTree;

// One callback invocation: which recorder was called and the node ids it received, in order.
struct RecordedCall
{
    int recorder;
    std::vector<int32_t> ids;
    bool operator==(const RecordedCall&) const = default;
};

std::vector<RecordedCall> s_Calls;
// Each recorded handle is compared with this pointer, so while it is null every handle a recorder
// receives fails the check.
const TransformHierarchy* s_ExpectedHierarchy = nullptr;

// The callback receives only handles and a count, nothing that tells which system it serves. The
// template argument gives each recorder its own function, and so its own number in s_Calls.
template<int Recorder>
void Record(const TransformHierarchyHandle* handles, uint32_t count)
{
    RecordedCall call{Recorder, {}};
    for (uint32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(handles[i].hierarchy, s_ExpectedHierarchy);
        // Goes from the handle's slot index to the transform and then to the node id, so
        // expectations stay readable even where slot order and id order differ.
        call.ids.push_back(AsNode(handles[i].hierarchy->transforms[handles[i].index])->id);
    }
    // Recorded even when count is 0, so a needless empty callback would show up as an extra entry.
    s_Calls.push_back(call);
}

// Position i holds Record<i>. Tests that register these in order can therefore read the recorder
// number as the system index.
constexpr TransformHierarchyChangeDispatch::Callback kRecorders[] = {Record<0>, Record<1>, Record<2>, Record<3>};

// Clears every slot up to capacity, so that afterwards only the bits a test sets itself can cause
// a callback.
void ClearHierarchyInterest(TransformHierarchy& hierarchy)
{
    for (uint32_t i = 0; i < hierarchy.capacity; ++i)
        hierarchy.hierarchyInterest[i] = 0;
}

// The framework builds a new fixture object for each test, so m_Dispatch starts without
// registrations and indices count from 0. The file-level statics outlive the fixture and have to
// be reset by hand.
class HierarchyChangeDispatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        s_ExpectedHierarchy = nullptr;
    }
    void TearDown() override { s_Calls.clear(); }

    TransformHierarchyChangeDispatch m_Dispatch;
};

TEST_F(HierarchyChangeDispatchTest, TheProcessDispatcherExistsAfterStartUpWithNoSystemsOfItsOwn)
{
    // The pointer form is asserted first because a failure here ends the test before the reference
    // form is used.
    ASSERT_NE(GetTransformHierarchyChangeDispatchPtr(), nullptr);
    EXPECT_EQ(&GetTransformHierarchyChangeDispatch(), GetTransformHierarchyChangeDispatchPtr());
    // A second create keeps the same dispatcher (and with it every registration).
    TransformHierarchyChangeDispatch* before = GetTransformHierarchyChangeDispatchPtr();
    TransformHierarchyChangeDispatch::CreateInstance();
    EXPECT_EQ(GetTransformHierarchyChangeDispatchPtr(), before);
}

TEST_F(HierarchyChangeDispatchTest, RegistrationTakesTheLowestFreeEntryAndRefusesTheThirtySecond)
{
    test::ExpectedLogRecords expected({"TransformHierarchyChangeDispatch only supports up to 31 systems"});
    std::vector<int32_t> indices;
    for (int i = 0; i < TransformHierarchyChangeDispatch::kMaxSystems; ++i)
        indices.push_back(m_Dispatch.RegisterSystem(kHierarchyChangeParentChanged, Record<0>));
    for (int i = 0; i < TransformHierarchyChangeDispatch::kMaxSystems; ++i)
        EXPECT_EQ(indices[static_cast<size_t>(i)], i);
    // Entries 0 to 30 are taken, which sets the low 31 bits and leaves bit 31 clear.
    EXPECT_EQ(m_Dispatch.GetUsedSystems(), 0x7FFFFFFFu);

    {
        test::LogCapture log;
        EXPECT_EQ(m_Dispatch.RegisterSystem(kHierarchyChangeChildrenChanged, Record<1>), -1);
        const std::vector<test::CapturedRecord> records = log.Records();
        // Has to stop the test on a mismatch, since records[0] is read next.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, "TransformHierarchyChangeDispatch only supports up to 31 systems");
        EXPECT_EQ(records[0].type, kLogTypeError);
    }

    // Freeing two entries: the next registrations get them back lowest first, with their
    // own kinds and callback.
    int32_t seventeen = 17;
    int32_t four = 4;
    m_Dispatch.UnregisterSystem(seventeen);
    m_Dispatch.UnregisterSystem(four);
    EXPECT_EQ(seventeen, -1);
    EXPECT_EQ(four, -1);
    // Bits 17 and 4 drop out of the full mask: 0x7FFFFFFF becomes 0x7FFDFFEF.
    EXPECT_EQ(m_Dispatch.GetUsedSystems(), 0x7FFFFFFFu & ~((1u << 17) | (1u << 4)));
    EXPECT_EQ(m_Dispatch.GetSystem(17).kinds, 0u);
    EXPECT_EQ(m_Dispatch.GetSystem(17).callback, nullptr);
    EXPECT_EQ(m_Dispatch.RegisterSystem(kHierarchyChangeDestroyed, Record<2>), 4);
    EXPECT_EQ(m_Dispatch.GetSystem(4).kinds, static_cast<uint32_t>(kHierarchyChangeDestroyed));
    EXPECT_EQ(m_Dispatch.GetSystem(4).callback, Record<2>);
    EXPECT_EQ(m_Dispatch.RegisterSystem(kHierarchyChangeDestroyed, Record<2>), 17);

    // Unregistering -1 (a refused registration) changes nothing.
    int32_t refused = -1;
    const uint32_t used = m_Dispatch.GetUsedSystems();
    m_Dispatch.UnregisterSystem(refused);
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(m_Dispatch.GetUsedSystems(), used);
}

// 31 is the first index past the table, 40 lies further out, and -2 is negative without being the
// silent -1. Each one logs an error, and the caller's index still becomes -1.
TEST_F(HierarchyChangeDispatchTest, UnregisteringAnIndexOutsideTheTableLogsAndKeepsEveryEntry)
{
    test::ExpectedLogRecords expected({"TransformHierarchyChangeDispatch has no system 31 to unregister",
                                       "TransformHierarchyChangeDispatch has no system 40 to unregister",
                                       "TransformHierarchyChangeDispatch has no system -2 to unregister"});
    const int32_t first = m_Dispatch.RegisterSystem(kHierarchyChangeParentChanged, Record<0>);
    ASSERT_EQ(first, 0);
    test::LogCapture log;
    for (int32_t bad : {31, 40, -2})
    {
        // A separate copy is passed because the call overwrites it, while bad is still needed for
        // the failure message.
        int32_t index = bad;
        m_Dispatch.UnregisterSystem(index);
        EXPECT_EQ(index, -1) << bad;
    }
    EXPECT_EQ(log.Records().size(), 3u);
    // Only bit 0 is left set, the entry registered before the bad calls.
    EXPECT_EQ(m_Dispatch.GetUsedSystems(), 1u);
    EXPECT_EQ(m_Dispatch.GetSystem(0).callback, Record<0>);
}

TEST_F(HierarchyChangeDispatchTest, ASystemRegisteredWithoutKindsKeepsItsEntryAndIsNeverCalled)
{
    TestTransformTree tree;
    tree.AddNodes({-1, 0});
    TransformHierarchy* hierarchy = tree.Build(0, 0);
    ASSERT_NE(hierarchy, nullptr);
    s_ExpectedHierarchy = hierarchy;
    // Every system's bit is set on every element, so only the registered kinds can keep the silent
    // system from being called.
    for (uint32_t i = 0; i < hierarchy->capacity; ++i)
        hierarchy->hierarchyInterest[i] = ~0u;

    int32_t silent = m_Dispatch.RegisterSystem(kHierarchyChangeNone, Record<0>);
    int32_t parent = m_Dispatch.RegisterSystem(kHierarchyChangeParentChanged, Record<1>);
    EXPECT_EQ(silent, 0);
    // The kinds-0 entry is taken: the next system gets its own entry, so unregistering the
    // silent one later cannot drop it.
    EXPECT_EQ(parent, 1);
    m_Dispatch.DispatchSubtree(*hierarchy, 0, kAllHierarchyChanges);
    // The second dispatch runs after entry 0 is released and must still reach entry 1, hence two
    // identical calls from recorder 1.
    m_Dispatch.UnregisterSystem(silent);
    m_Dispatch.DispatchSubtree(*hierarchy, 0, kHierarchyChangeParentChanged);
    const std::vector<RecordedCall> expected = {{1, {0, 1}}, {1, {0, 1}}};
    EXPECT_EQ(s_Calls, expected);
}

// Pairs a node id, translated to its element when the case runs, with the index of the system that
// gets interested in it.
struct InterestSetting
{
    int node;
    int system;
};

// One row of the subtree test. The expected calls are listed in system order, and the ids within a
// call in depth-first order.
struct SubtreeCase
{
    const char* name;
    std::vector<uint32_t> systemKinds; // entry i gets recorder i
    std::vector<InterestSetting> interest;
    int startNode;
    uint32_t kind;
    std::vector<RecordedCall> expected;
};

// Tree (node ids; children in order): 0 has 1, 4, 6; 1 has 2, 3; 6 has 7; 7 has 5.
TEST_F(HierarchyChangeDispatchTest, SubtreeDispatchHandsEachMatchingSystemOnlyItsOwnElementsInDepthFirstOrder)
{
    // Depth-first order of the whole tree is 0, 1, 2, 3, 4, 6, 7, 5. In the first case system 1 is
    // interested in 0, 5 and 6 and receives 0, 6, 5, because 5 sits below 6 by way of 7.
    const std::vector<SubtreeCase> cases = {
        {"two systems of one kind, entry order, own elements only",
         {kHierarchyChangeParentChanged, kHierarchyChangeParentChanged},
         {{0, 1}, {1, 0}, {3, 0}, {6, 1}, {5, 0}, {5, 1}},
         0,
         kHierarchyChangeParentChanged,
         {{0, {1, 3, 5}}, {1, {0, 6, 5}}}},
        {"a subtree leaves out elements outside it",
         {kHierarchyChangeParentChanged},
         {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {6, 0}, {7, 0}, {5, 0}},
         6,
         kHierarchyChangeParentChanged,
         {{0, {6, 7, 5}}}},
        {"a system without interested elements is not called",
         {kHierarchyChangeParentChanged, kHierarchyChangeParentChanged},
         {{2, 1}},
         1,
         kHierarchyChangeParentChanged,
         {{1, {2}}}},
        {"only systems whose kinds share a bit with the dispatched kind",
         {kHierarchyChangeChildrenChanged, kHierarchyChangeNewHierarchy | kHierarchyChangeParentChanged, 15, kHierarchyChangeDestroyed},
         {{4, 0}, {4, 1}, {4, 2}, {4, 3}},
         0,
         kHierarchyChangeNewHierarchy | kHierarchyChangeParentChanged,
         {{1, {4}}, {2, {4}}}},
        {"a leaf subtree is the leaf alone", {kHierarchyChangeDestroyed}, {{3, 0}, {1, 0}}, 3, kHierarchyChangeDestroyed, {{0, {3}}}},
    };

    TestTransformTree tree;
    // Each entry is the parent id of the next node, with -1 for the root. This makes nodes 0 to 4,
    // and the later call adds 6 below 0 and 7 below 6.
    tree.AddNodes({-1, 0, 1, 1, 0});
    // Node 5 hangs below node 7, which is made after it, so its element does not follow its id.
    tree.AddNode(nullptr);
    tree.AddNodes({0, 6});
    // Node 5 was added without a parent, so both directions of the link are set by hand, and this
    // must happen before Build lays out the hierarchy.
    tree.Node(5).parent = &tree.Node(7);
    tree.Node(7).children.push_back(&tree.Node(5));
    TransformHierarchy* hierarchy = tree.Build(0, 0);
    ASSERT_NE(hierarchy, nullptr);
    ASSERT_EQ(test::CheckTransformHierarchy(*hierarchy), "");
    s_ExpectedHierarchy = hierarchy;

    for (const SubtreeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new dispatcher per case makes indices start at 0 again, matching the system numbers in
        // the table.
        TransformHierarchyChangeDispatch dispatch;
        for (size_t i = 0; i < c.systemKinds.size(); ++i)
            ASSERT_EQ(dispatch.RegisterSystem(static_cast<HierarchyChangeKind>(c.systemKinds[i]), kRecorders[i]), static_cast<int32_t>(i));
        // All cases share one hierarchy, so bits from the previous case would otherwise leak into
        // this one.
        ClearHierarchyInterest(*hierarchy);
        for (const InterestSetting& setting : c.interest)
            TransformHierarchyChangeDispatch::SetSystemInterested(*hierarchy, tree.Node(static_cast<size_t>(setting.node)).element,
                                                                  setting.system, true);
        s_Calls.clear();
        dispatch.DispatchSubtree(*hierarchy, tree.Node(static_cast<size_t>(c.startNode)).element, static_cast<HierarchyChangeKind>(c.kind));
        EXPECT_EQ(s_Calls, c.expected);
    }
}

TEST_F(HierarchyChangeDispatchTest, AncestorDispatchWalksFromTheElementUpToTheRoot)
{
    TestTransformTree tree;
    // A chain 0, 1, 2, 3 plus node 4 directly below the root.
    tree.AddNodes({-1, 0, 1, 2, 0});
    TransformHierarchy* hierarchy = tree.Build(0, 0);
    ASSERT_NE(hierarchy, nullptr);
    s_ExpectedHierarchy = hierarchy;
    ClearHierarchyInterest(*hierarchy);
    const int32_t first = m_Dispatch.RegisterSystem(kHierarchyChangeChildrenChanged, Record<0>);
    const int32_t second = m_Dispatch.RegisterSystem(kHierarchyChangeChildrenChanged | kHierarchyChangeDestroyed, Record<1>);
    for (int node : {0, 1, 2, 3, 4})
        TransformHierarchyChangeDispatch::SetSystemInterested(*hierarchy, tree.Node(static_cast<size_t>(node)).element, first, true);
    for (int node : {3, 1})
        TransformHierarchyChangeDispatch::SetSystemInterested(*hierarchy, tree.Node(static_cast<size_t>(node)).element, second, true);

    // The walk includes the starting element itself: the first system gets 3, 2, 1, 0, while the
    // second gets only 3 and 1, where its bit is set.
    m_Dispatch.DispatchAncestors(*hierarchy, tree.Node(3).element, kHierarchyChangeChildrenChanged);
    std::vector<RecordedCall> expected = {{0, {3, 2, 1, 0}}, {1, {3, 1}}};
    EXPECT_EQ(s_Calls, expected);

    s_Calls.clear();
    m_Dispatch.DispatchAncestors(*hierarchy, tree.Node(4).element, kHierarchyChangeChildrenChanged);
    // The path from node 4 is 4, 0. The second system has no interest in either and is not called
    // at all.
    expected = {{0, {4, 0}}};
    EXPECT_EQ(s_Calls, expected);

    s_Calls.clear();
    // An element of -1 reaches no callback even with all kinds given. The next dispatch starts at
    // an interested element, but neither system registered for its kind.
    m_Dispatch.DispatchAncestors(*hierarchy, -1, kAllHierarchyChanges);
    m_Dispatch.DispatchAncestors(*hierarchy, tree.Node(3).element, kHierarchyChangeNewHierarchy);
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(HierarchyChangeDispatchTest, LargeWalksGoThroughTemporaryMemoryWithTheSameResult)
{
    // A chain of nodes deep enough for the ancestor walk and wide enough for the subtree walk
    // on both sides of the stack limit.
    for (const uint32_t count : {124u, 125u, 126u, 400u})
    {
        SCOPED_TRACE(count);
        TestTransformTree tree;
        std::vector<int> parents = {-1};
        // Each node hangs below the one before it, so the subtree of the root and the ancestor
        // path of the last node both cover all count elements.
        for (uint32_t i = 1; i < count; ++i)
            parents.push_back(static_cast<int>(i) - 1);
        tree.AddNodes(parents);
        TransformHierarchy* hierarchy = tree.Build(0, 0);
        ASSERT_NE(hierarchy, nullptr);
        s_ExpectedHierarchy = hierarchy;
        TransformHierarchyChangeDispatch dispatch;
        const int32_t all = dispatch.RegisterSystem(kAllHierarchyChanges, Record<0>);
        const int32_t even = dispatch.RegisterSystem(kAllHierarchyChanges, Record<1>);
        for (uint32_t i = 0; i < count; ++i)
        {
            // The loop index is used as the element here and as the node id in the expected lists,
            // which relies on the two being equal in this unbranched chain.
            TransformHierarchyChangeDispatch::SetSystemInterested(*hierarchy, static_cast<int32_t>(i), all, true);
            TransformHierarchyChangeDispatch::SetSystemInterested(*hierarchy, static_cast<int32_t>(i), even, i % 2 == 0);
        }
        RecordedCall down{0, {}};
        RecordedCall downEven{1, {}};
        RecordedCall up{0, {}};
        RecordedCall upEven{1, {}};
        for (uint32_t i = 0; i < count; ++i)
        {
            down.ids.push_back(static_cast<int32_t>(i));
            up.ids.push_back(static_cast<int32_t>(count - 1 - i));
            if (i % 2 == 0)
                downEven.ids.push_back(static_cast<int32_t>(i));
            // The upward list starts at the last id. With 125 nodes the even system gets 124, 122
            // and so on down to 0; with 124 nodes the last id is 123, so it starts at 122.
            if ((count - 1 - i) % 2 == 0)
                upEven.ids.push_back(static_cast<int32_t>(count - 1 - i));
        }
        s_Calls.clear();
        dispatch.DispatchSubtree(*hierarchy, 0, kHierarchyChangeNewHierarchy);
        dispatch.DispatchAncestors(*hierarchy, static_cast<int32_t>(count - 1), kHierarchyChangeChildrenChanged);
        // Both dispatches add to one list. Each makes a single call per system, in entry order,
        // however long the walk is.
        const std::vector<RecordedCall> expected = {down, downEven, up, upEven};
        EXPECT_EQ(s_Calls, expected);
    }
}

TEST_F(HierarchyChangeDispatchTest, InterestBitsAreSetClearedAndCheckedPerElement)
{
    test::ExpectedLogRecords expected({"Hierarchy change interest of system 31 in element 1 is out of range",
                                       "Hierarchy change interest of system 0 in element 2 is out of range",
                                       "Hierarchy change interest of system 0 in element -1 is out of range",
                                       "Hierarchy change dispatch for element 7 of a hierarchy of 2 slots",
                                       "Hierarchy change dispatch for element 2 of a hierarchy of 2 slots"});
    TestTransformTree tree;
    tree.AddNodes({-1, 0});
    TransformHierarchy* hierarchy = tree.Build(0, 0);
    ASSERT_NE(hierarchy, nullptr);
    // The checks below compare whole interest words, so they need to start from zero.
    ClearHierarchyInterest(*hierarchy);
    TransformHierarchyChangeDispatch::SetSystemInterested(*hierarchy, 1, 30, true);
    TransformHierarchyChangeDispatch::SetSystemInterested(*hierarchy, 1, 2, true);
    // 30 is the highest valid system index. Setting bit 2 afterwards must keep bit 30, and element
    // 0 must stay untouched.
    EXPECT_EQ(hierarchy->hierarchyInterest[1], (1u << 30) | (1u << 2));
    EXPECT_EQ(hierarchy->hierarchyInterest[0], 0u);
    TransformHierarchyChangeDispatch::SetSystemInterested(*hierarchy, 1, 30, false);
    EXPECT_EQ(hierarchy->hierarchyInterest[1], 1u << 2);
    EXPECT_TRUE(TransformHierarchyChangeDispatch::IsSystemInterested(*hierarchy, 1, 2));
    EXPECT_FALSE(TransformHierarchyChangeDispatch::IsSystemInterested(*hierarchy, 1, 30));
    EXPECT_FALSE(TransformHierarchyChangeDispatch::IsSystemInterested(*hierarchy, 0, 2));

    // Systems past the table and elements past the slots are refused without touching memory.
    test::LogCapture log;
    TransformHierarchyChangeDispatch::SetSystemInterested(*hierarchy, 1, 31, true);
    TransformHierarchyChangeDispatch::SetSystemInterested(*hierarchy, 2, 0, true);
    TransformHierarchyChangeDispatch::SetSystemInterested(*hierarchy, -1, 0, true);
    EXPECT_EQ(log.Records().size(), 3u);
    // Queries out of range answer false without logging: the count is 3 before them and reaches 5
    // only through the two refused dispatches below.
    EXPECT_FALSE(TransformHierarchyChangeDispatch::IsSystemInterested(*hierarchy, 1, 31));
    EXPECT_FALSE(TransformHierarchyChangeDispatch::IsSystemInterested(*hierarchy, 5, 2));
    EXPECT_EQ(hierarchy->hierarchyInterest[1], 1u << 2);

    m_Dispatch.RegisterSystem(kAllHierarchyChanges, Record<0>);
    // The hierarchy has two slots, so valid elements are 0 and 1. Both 7 and 2, the first one past
    // the end, are logged and reach no callback.
    m_Dispatch.DispatchSubtree(*hierarchy, 7, kAllHierarchyChanges);
    m_Dispatch.DispatchAncestors(*hierarchy, 2, kAllHierarchyChanges);
    EXPECT_EQ(log.Records().size(), 5u);
    EXPECT_TRUE(s_Calls.empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
