/*
 * Checks how a transform write turns into change reports: the write stores its value and marks
 * change bits on watched elements, the caller queues the hierarchy, and a pass over the queue
 * hands out the bits of the systems it was asked for and clears them. A hierarchy stays queued
 * while a queued system still has unread bits in it, and it records its own queue position, which
 * the tests compare with the queue. The dispatcher is shared by the process, so the base fixture
 * requires an empty queue, registers its own systems and gives them back. A second fixture runs
 * the same passes with worker threads, where the callbacks share their record under a lock.
 */
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Platform/ProcessorCount.h"
#include "Runtime/SceneContent/Tests/Fixtures/TestTransformTree.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TestTransformNode;
using test::TestTransformTree;

// The cast comes before the shift because system indices reach 63 and shifting a plain int that
// far is undefined. The index must not be negative: -1 marks a system that is not registered and
// has no bit. Bit(3) is 8.
constexpr uint64_t Bit(int32_t system) { return uint64_t(1) << system; }

// Three systems on the process's dispatcher: the polled hasChanged flag (unqueued) and two
// queued ones, "first" watching positions and "second" positions and rotations.
class TransformChangeDispatchTest : public testing::Test
{
protected:
    // The order matters: hasChanged has to be registered before its bit can go into the unqueued
    // mask, and the old mask has to be saved before it is replaced, so that TearDown can restore
    // it.
    void SetUp() override
    {
        ASSERT_NE(GetTransformChangeDispatchPtr(), nullptr);
        ASSERT_EQ(dispatch.GetQueueSize(), 0u);
        savedUnqueued = dispatch.GetUnqueuedSystems();
        hasChanged = dispatch.RegisterSystem(kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
        dispatch.SetUnqueuedSystems(Bit(hasChanged));
        first = dispatch.RegisterSystem(kTransformChangePosition);
        second = dispatch.RegisterSystem(kTransformChangePosition | kTransformChangeRotation);
        // A registration answers a negative index when no bit is free, and nothing is released
        // between the three calls, so a valid last index means the two before it are valid as
        // well.
        ASSERT_GE(second, 0);
    }

    // The hierarchies go first, while the systems whose bits they carry are still registered. The
    // systems are then released in the reverse order of their registration.
    void TearDown() override
    {
        tree.DestroyHierarchies();
        // Destroying a hierarchy is expected to take it out of the queue too. An entry left behind
        // would carry over to the next test, whose SetUp asserts an empty queue.
        EXPECT_EQ(dispatch.GetQueueSize(), 0u);
        dispatch.UnregisterSystem(second);
        dispatch.UnregisterSystem(first);
        dispatch.UnregisterSystem(hasChanged);
        dispatch.SetUnqueuedSystems(savedUnqueued);
        // Leave nothing pending for the next test.
        dispatch.ForEachChangedHierarchy(~uint64_t(0), nullptr, nullptr, nullptr);
    }

    // A new tree from parent offsets (-1 for its root), built with the hasChanged bit.
    TransformHierarchy* BuildTree(const std::vector<int>& parents, std::vector<TestTransformNode*>* nodesOut = nullptr)
    {
        // Nodes of earlier calls stay in the tree, so parent offsets count from the first node of
        // this call. With three nodes already present, {-1, 0} adds nodes 3 and 4, and node 4 gets
        // node 3 as its parent. A parent must come before its children in the list, since AddNode
        // takes a reference to it.
        const size_t base = tree.Size();
        for (int parent : parents)
            tree.AddNode(parent >= 0 ? &tree.Node(base + static_cast<size_t>(parent)) : nullptr);
        if (nodesOut != nullptr)
        {
            // Cleared so that a caller can pass the same vector for one tree after another and
            // find just the newest nodes in it.
            nodesOut->clear();
            for (size_t i = 0; i < parents.size(); ++i)
                nodesOut->push_back(&tree.Node(base + i));
        }
        // The bits given here are the starting change bits of the new elements, so a fresh
        // hierarchy already reads as changed for hasChanged while it is in no queue.
        return tree.Build(base, Bit(hasChanged));
    }

    // Interest is kept per element and per system. The root's subtree size serves as the element
    // count, which fits a freshly built hierarchy whose elements run from 0 without gaps; it would
    // not fit after elements in the middle have been released.
    void Watch(TransformHierarchy& hierarchy, int32_t system)
    {
        for (int32_t element = 0; element < static_cast<int32_t>(hierarchy.subtreeSizes[0]); ++element)
            dispatch.SetSystemInterested(hierarchy, element, system, true);
    }

    // A transform write as the component makes it: store, compare, mark, queue.
    void WritePosition(const TestTransformNode& node, const Vector3f& position)
    {
        // The setter does the marking but does not queue, so leaving out the second step would
        // hide the change from passes. A value equal to the stored one gives false and the
        // dispatcher is not called.
        if (node.hierarchy->SetLocalPosition(node.element, position))
            dispatch.QueueHierarchy(*node.hierarchy);
    }

    // Asking consumes: the pass clears the system's bits, so a second call without a new write
    // gives an empty list. The order of the pass is kept, which the chain order test depends on.
    std::vector<std::pair<TransformHierarchy*, uint32_t>> Changed(int32_t system)
    {
        dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
        const uint32_t count = dispatch.GetChangedTransforms(system, handles);
        EXPECT_EQ(count, handles.size());
        std::vector<std::pair<TransformHierarchy*, uint32_t>> result;
        for (const TransformHierarchyHandle& handle : handles)
            result.emplace_back(handle.hierarchy, handle.index);
        return result;
    }

    // Bound when the fixture object is constructed, which is before SetUp runs, so the dispatcher
    // has to exist by then.
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TestTransformTree tree;
    uint64_t savedUnqueued = 0;
    // The index -1 means no registered system, and UnregisterSystem accepts it without effect.
    // TearDown relies on that, since it also runs after a failed assertion in SetUp, when later
    // systems were not registered yet.
    int32_t hasChanged = -1;
    int32_t first = -1;
    int32_t second = -1;
};

// The same with the job system running seven workers.
class TransformChangeDispatchJobsTest : public TransformChangeDispatchTest
{
protected:
    // The processor count is overridden before the job system starts, because the number of
    // workers follows from it: eight processors give seven workers, one fewer than the count. The
    // parallel test computes its number of ranges from those seven, so the result does not depend
    // on the machine.
    void SetUp() override
    {
        SetOnlineProcessorCountOverride(8);
        InitializeJobSystem();
        SetOnlineProcessorCountOverride(0);
        ASSERT_EQ(GetJobWorkerCount(), 7);
        TransformChangeDispatchTest::SetUp();
    }
    // The base clean-up ends with a pass over the dispatcher, so the workers are stopped after it
    // and not before.
    void TearDown() override
    {
        TransformChangeDispatchTest::TearDown();
        StopJobWorkers();
        ShutdownJobSystem();
    }
};

// Fills up whatever bits the fixture and the rest of the process have left, then frees exactly
// one. With a single free bit, the next registration has to return that index.
TEST_F(TransformChangeDispatchTest, RegistrationTakesTheLowestFreeBitUpToSixtyFour)
{
    test::ExpectedLogRecords expected({"Only up to 64 systems are supported in TransformChangeDispatch"});
    test::LogCapture capture;
    std::vector<int32_t> taken;
    for (;;)
    {
        // Registered without kinds, so these fillers add nothing to the interest masks that are
        // checked further down.
        const int32_t system = dispatch.RegisterSystem(kTransformChangeNone);
        if (system < 0)
            break;
        taken.push_back(system);
    }
    EXPECT_EQ(dispatch.GetUsedSystems(), ~uint64_t(0));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Only up to 64 systems are supported in TransformChangeDispatch"});
    ASSERT_GE(taken.size(), 2u);
    // UnregisterSystem takes its argument by reference and sets it to -1. Working on a copy leaves
    // taken[1] in place, and freedIndex keeps the number for the comparisons.
    int32_t freed = taken[1];
    const int32_t freedIndex = freed;
    dispatch.UnregisterSystem(freed);
    EXPECT_EQ(freed, -1);
    // The second release gets -1. It must change nothing, so the used mask below lacks one bit and
    // not two.
    dispatch.UnregisterSystem(freed);
    EXPECT_EQ(dispatch.GetUsedSystems(), ~Bit(freedIndex));
    // The reused bit now comes with a kind, although its previous owner had none. The interest
    // mask must follow the new registration, and lose the bit again once the system is released.
    taken[1] = dispatch.RegisterSystem(kTransformChangeScale);
    EXPECT_EQ(taken[1], freedIndex);
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangeScale) & Bit(freedIndex), Bit(freedIndex));
    for (int32_t& system : taken)
        dispatch.UnregisterSystem(system);
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangeScale) & Bit(freedIndex), 0u);
    // Still the one record of the failed registration: releasing -1 and releasing the taken
    // systems logged nothing more.
    EXPECT_EQ(capture.Records().size(), 1u);
}

TEST_F(TransformChangeDispatchTest, InterestMasksFollowTheRegisteredKinds)
{
    // The masks are cut down to the fixture's own bits because other systems of the process may be
    // registered on the same dispatcher.
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangePosition) & (Bit(first) | Bit(second) | Bit(hasChanged)),
              Bit(first) | Bit(second) | Bit(hasChanged));
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangeRotation) & (Bit(first) | Bit(second)), Bit(second));
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangeScale) & (Bit(first) | Bit(second)), 0u);
    // Asking for two kinds at once joins their masks, so one zero here shows that neither system
    // is listed under either kind.
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangeBounds | kTransformChangeAnimation) & (Bit(first) | Bit(second)), 0u);
}

TEST_F(TransformChangeDispatchTest, TwoSystemsEachSeeOnlyTheirOwnElementsOfOneWrite)
{
    // 0 { 1 { 2 }, 3 }: first watches everything, second only nodes 2 and 3.
    std::vector<TestTransformNode*> nodes;
    TransformHierarchy* hierarchy = BuildTree({-1, 0, 1, 0}, &nodes);
    ASSERT_NE(hierarchy, nullptr);
    Watch(*hierarchy, first);
    dispatch.SetSystemInterested(*hierarchy, nodes[2]->element, second, true);
    dispatch.SetSystemInterested(*hierarchy, nodes[3]->element, second, true);

    // Moving node 1 also moves its child, node 2, but not its sibling, node 3. For first that
    // gives elements 1 and 2. For second it gives element 2 alone, since second does not watch
    // node 1 and node 3 did not move.
    WritePosition(*nodes[1], Vector3f(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(dispatch.GetQueueSize(), 1u);
    EXPECT_EQ(hierarchy->queueIndex, 0);

    using Handles = std::vector<std::pair<TransformHierarchy*, uint32_t>>;
    const uint32_t element1 = static_cast<uint32_t>(nodes[1]->element);
    const uint32_t element2 = static_cast<uint32_t>(nodes[2]->element);
    EXPECT_EQ(Changed(first), (Handles{{hierarchy, element1}, {hierarchy, element2}}));
    // Second's bit is still pending: the hierarchy stays queued.
    EXPECT_EQ(dispatch.GetQueueSize(), 1u);
    EXPECT_EQ(hierarchy->queueIndex, 0);
    // The hierarchy is still in the queue, yet first gets nothing: being queued does not make an
    // element reported, a pending bit of the system asked for does.
    EXPECT_EQ(Changed(first), Handles{});

    dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
    dynamic_array<uint64_t> bits(kMemTempAlloc);
    // Both systems are asked for, but first's bits are gone already, so the bits returned for
    // element 2 name second alone. With them the last queued bit is consumed and the hierarchy
    // leaves the queue.
    ASSERT_EQ(dispatch.GetChangedTransformsWithBits(Bit(first) | Bit(second), handles, bits), 1u);
    EXPECT_EQ(handles[0].index, element2);
    EXPECT_EQ(bits[0], Bit(second));
    EXPECT_EQ(dispatch.GetQueueSize(), 0u);
    EXPECT_EQ(hierarchy->queueIndex, -1);
    // The polled flag was never consumed by the passes.
    for (int32_t element = 0; element < 4; ++element)
        EXPECT_EQ(hierarchy->elementChanged[element], Bit(hasChanged)) << element;
}

struct UnchangedWriteCase
{
    const char* name;
    // Selects the setter in the switch: 0 to 2 write a single part, and 3 takes the default
    // branch, which writes the three parts in one call.
    int field;
};

TEST_F(TransformChangeDispatchTest, AWriteThatChangesNothingMarksAndQueuesNothing)
{
    const UnchangedWriteCase cases[] = {{"position", 0}, {"rotation", 1}, {"scale", 2}, {"all three", 3}};
    for (const UnchangedWriteCase& testCase : cases)
    {
        std::vector<TestTransformNode*> nodes;
        TransformHierarchy* hierarchy = BuildTree({-1, 0}, &nodes);
        ASSERT_NE(hierarchy, nullptr);
        Watch(*hierarchy, first);
        Watch(*hierarchy, second);
        const TestTransformNode& node = *nodes[1];
        const uint64_t changedBefore = hierarchy->changedSystems;
        // Taken from what the hierarchy stores, so the setter receives exactly the present values
        // and has to see them as equal, whatever the tree was built with.
        const TransformTRS values = hierarchy->localTRS[node.element];
        const Vector3f position(values.position.x, values.position.y, values.position.z);
        const Quaternionf rotation(values.rotation.x, values.rotation.y, values.rotation.z, values.rotation.w);
        const Vector3f scale(values.scale.x, values.scale.y, values.scale.z);
        // Starts as true, the failing answer, so the check below passes only on a false that came
        // from a setter.
        bool changed = true;
        switch (testCase.field)
        {
                // clang-format off
        case 0: changed = hierarchy->SetLocalPosition(node.element, position); break;
        case 1: changed = hierarchy->SetLocalRotation(node.element, rotation); break;
        case 2: changed = hierarchy->SetLocalScale(node.element, scale); break;
        default: changed = hierarchy->SetLocalPositionRotationScale(node.element, position, rotation, scale); break;
                // clang-format on
        }
        EXPECT_FALSE(changed) << testCase.name;
        // Queues on the same condition as a component would, so a setter that wrongly reports a
        // change also shows in the queue checks that follow.
        if (changed)
            dispatch.QueueHierarchy(*hierarchy);
        EXPECT_EQ(dispatch.GetQueueSize(), 0u) << testCase.name;
        EXPECT_EQ(hierarchy->queueIndex, -1) << testCase.name;
        EXPECT_EQ(hierarchy->changedSystems, changedBefore) << testCase.name;
        // Comparing the whole mask, and not single bits, shows that neither first nor second was
        // marked although both watch this element.
        EXPECT_EQ(hierarchy->elementChanged[node.element], Bit(hasChanged)) << testCase.name;
        EXPECT_FALSE(dispatch.AnyTransformChanged(Bit(first) | Bit(second))) << testCase.name;
    }
    // The same write with a new value does queue.
    std::vector<TestTransformNode*> nodes;
    TransformHierarchy* hierarchy = BuildTree({-1}, &nodes);
    Watch(*hierarchy, first);
    WritePosition(*nodes[0], Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(dispatch.GetQueueSize(), 1u);
    // The question itself consumes the bits: the first call finds the change and clears it, so the
    // same call on the next line answers false.
    EXPECT_TRUE(dispatch.AnyTransformChanged(Bit(first)));
    EXPECT_FALSE(dispatch.AnyTransformChanged(Bit(first)));
}

TEST_F(TransformChangeDispatchTest, HasChangedBitsNeverQueueAndSurviveAPassThatDropsTheHierarchy)
{
    std::vector<TestTransformNode*> nodes;
    TransformHierarchy* hierarchy = BuildTree({-1, 0, 0}, &nodes);
    ASSERT_NE(hierarchy, nullptr);
    // The hierarchy's changedSystems gathers the bits its elements carry. After the build that is
    // hasChanged alone, which counts as pending for the dispatcher but gives the hierarchy no
    // place in the queue.
    EXPECT_EQ(hierarchy->changedSystems, Bit(hasChanged));
    EXPECT_EQ(hierarchy->queueIndex, -1);
    EXPECT_NE(dispatch.GetPendingSystems() & Bit(hasChanged), 0u);
    // Every element watches the flag, so writes mark it but do not queue for it.
    hierarchy->SetElementChangedBits(nodes[1]->element, Bit(hasChanged), false);
    // The flag was cleared on this element just before, so finding it below means that this write
    // set it again.
    WritePosition(*nodes[1], Vector3f(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(hierarchy->elementChanged[nodes[1]->element], Bit(hasChanged));
    EXPECT_EQ(hierarchy->queueIndex, -1);

    dispatch.SetSystemInterested(*hierarchy, nodes[2]->element, first, true);
    WritePosition(*nodes[2], Vector3f(0.0f, 3.0f, 0.0f));
    ASSERT_EQ(hierarchy->queueIndex, 0);
    // Once first's bit is consumed, the bits left belong to an unqueued system, so the hierarchy
    // is dropped from the queue while the elements keep their flags.
    EXPECT_EQ(Changed(first).size(), 1u);
    EXPECT_EQ(hierarchy->queueIndex, -1);
    EXPECT_EQ(dispatch.GetQueueSize(), 0u);
    for (int32_t element = 0; element < 3; ++element)
        EXPECT_EQ(hierarchy->elementChanged[element], Bit(hasChanged)) << element;
    // Asking for the polled flag itself reports nothing: its bits are read per transform.
    EXPECT_TRUE(Changed(hasChanged).empty());
}

TEST_F(TransformChangeDispatchTest, PerElementInterestDecidesWhatIsMarkedAndReported)
{
    std::vector<TestTransformNode*> nodes;
    TransformHierarchy* hierarchy = BuildTree({-1, 0, 0, 0}, &nodes);
    ASSERT_NE(hierarchy, nullptr);
    dispatch.SetSystemInterested(*hierarchy, nodes[1]->element, first, true);
    dispatch.SetSystemInterested(*hierarchy, nodes[2]->element, first, true);
    EXPECT_TRUE(dispatch.IsSystemInterested(*hierarchy, nodes[1]->element, first));
    EXPECT_FALSE(dispatch.IsSystemInterested(*hierarchy, nodes[3]->element, first));
    // Interest alone sets no change bit.
    EXPECT_EQ(hierarchy->elementChanged[nodes[1]->element] & Bit(first), 0u);

    // Writing the root moves its three children, but a change bit is set only where first is
    // interested: elements 1 and 2. Element 3 stays unmarked, and so does the root, which first
    // does not watch.
    WritePosition(*nodes[0], Vector3f(0.0f, 0.0f, 1.0f));
    // A pending bit that has not been consumed goes with the interest.
    dispatch.SetSystemInterested(*hierarchy, nodes[2]->element, first, false);
    EXPECT_EQ(hierarchy->elementChanged[nodes[2]->element] & Bit(first), 0u);
    using Handles = std::vector<std::pair<TransformHierarchy*, uint32_t>>;
    // The hierarchy is still queued from the write, so a bit left on element 2 would have been
    // reported here as a second handle.
    EXPECT_EQ(Changed(first), (Handles{{hierarchy, static_cast<uint32_t>(nodes[1]->element)}}));
}

TEST_F(TransformChangeDispatchTest, ASystemWithoutKindsGetsOnlyExplicitMarks)
{
    int32_t silent = dispatch.RegisterSystem(kTransformChangeNone);
    ASSERT_GE(silent, 0);
    std::vector<TestTransformNode*> nodes;
    TransformHierarchy* hierarchy = BuildTree({-1, 0}, &nodes);
    Watch(*hierarchy, silent);
    Watch(*hierarchy, first);
    // Both systems watch both elements, but a write marks a system through the kinds it
    // registered. No kind lists silent, so first alone is marked, and the hierarchy is queued for
    // first.
    WritePosition(*nodes[1], Vector3f(2.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Changed(silent).empty());
    hierarchy->SetElementChangedBits(nodes[1]->element, Bit(silent), true);
    // Marking by hand does not queue, just as with the setters. Here the hierarchy is still queued
    // for first, and queueing it again must not add a second entry.
    dispatch.QueueHierarchy(*hierarchy);
    EXPECT_EQ(Changed(silent).size(), 1u);
    // TearDown releases the fixture's three systems and does not know this one, so its bit is
    // given back here.
    dispatch.UnregisterSystem(silent);
}

// Reached through the userData pointer, since the callbacks are lambdas without captures. Plain
// counters are enough because the passes in this test have at most one element to hand out.
struct PassCounters
{
    int batches = 0;
    int completions = 0;
};

TEST_F(TransformChangeDispatchTest, CompletionRunsWhenNothingIsPendingOrQueued)
{
    PassCounters counters;
    const auto onBatch = [](void* userData, uint32_t, const TransformHierarchyHandle*, const uint64_t*, uint32_t) {
        ++static_cast<PassCounters*>(userData)->batches;
    };
    const auto onCompletion = [](void* userData) { ++static_cast<PassCounters*>(userData)->completions; };
    // The queue is empty, so there is no batch, but the completion must still run: a caller
    // waiting for it would otherwise wait forever.
    dispatch.ForEachChangedHierarchy(Bit(first), onBatch, &counters, onCompletion);
    EXPECT_EQ(counters.completions, 1);

    std::vector<TestTransformNode*> nodes;
    TransformHierarchy* hierarchy = BuildTree({-1}, &nodes);
    Watch(*hierarchy, first);
    WritePosition(*nodes[0], Vector3f(1.0f, 1.0f, 1.0f));
    // Queued for first, but second has nothing pending.
    dispatch.ForEachChangedHierarchy(Bit(second), onBatch, &counters, onCompletion);
    EXPECT_EQ(counters.completions, 2);
    EXPECT_EQ(hierarchy->queueIndex, 0);
    dispatch.ForEachChangedHierarchy(Bit(first), onBatch, &counters, onCompletion);
    EXPECT_EQ(counters.completions, 3);
    EXPECT_EQ(counters.batches, 1);
    // A null completion is allowed. The pass before consumed first's bit, so the batch count stays
    // at 1.
    dispatch.ForEachChangedHierarchy(Bit(first), onBatch, &counters, nullptr);
    EXPECT_EQ(counters.batches, 1);
}

TEST_F(TransformChangeDispatchTest, RemovingAQueuedHierarchyMovesTheLastIntoItsPlace)
{
    std::vector<TransformHierarchy*> hierarchies;
    std::vector<TestTransformNode*> nodes;
    for (int i = 0; i < 3; ++i)
    {
        hierarchies.push_back(BuildTree({-1}, &nodes));
        Watch(*hierarchies.back(), first);
        WritePosition(*nodes[0], Vector3f(1.0f, 0.0f, 0.0f));
        EXPECT_EQ(hierarchies.back()->queueIndex, i);
    }
    // The queue reads 0, 1, 2 by hierarchy. Taking out hierarchy 0 puts the last one, 2, into
    // position 0, and the moved hierarchy must have its stored index rewritten. Hierarchy 1 keeps
    // its position.
    dispatch.RemoveHierarchy(*hierarchies[0]);
    EXPECT_EQ(hierarchies[0]->queueIndex, -1);
    ASSERT_EQ(dispatch.GetQueueSize(), 2u);
    EXPECT_EQ(dispatch.GetQueuedHierarchy(0), hierarchies[2]);
    EXPECT_EQ(hierarchies[2]->queueIndex, 0);
    EXPECT_EQ(hierarchies[1]->queueIndex, 1);
    // Its queue index is -1 by now, so this call must leave the queue alone and not remove the
    // entry that took over position 0.
    dispatch.RemoveHierarchy(*hierarchies[0]);
    EXPECT_EQ(dispatch.GetQueueSize(), 2u);
}

TEST_F(TransformChangeDispatchTest, APassTouchesOnlyQueuedHierarchies)
{
    std::vector<TestTransformNode*> queuedNodes;
    std::vector<TestTransformNode*> idleNodes;
    TransformHierarchy* queued = BuildTree({-1}, &queuedNodes);
    TransformHierarchy* idle = BuildTree({-1}, &idleNodes);
    Watch(*queued, first);
    Watch(*idle, first);
    WritePosition(*queuedNodes[0], Vector3f(1.0f, 0.0f, 0.0f));
    // Marked by a writer that leaves queueing to its caller, which has not queued yet.
    ASSERT_TRUE(idle->SetLocalPosition(0, Vector3f(2.0f, 0.0f, 0.0f)));
    EXPECT_EQ(Changed(first).size(), 1u);
    EXPECT_EQ(idle->elementChanged[0] & Bit(first), Bit(first));
    EXPECT_EQ(idle->changedSystems & Bit(first), Bit(first));
    // The mark outlived the pass that did not visit this hierarchy, so queueing it now is enough
    // to get the change reported, without a second write.
    dispatch.QueueHierarchy(*idle);
    using Handles = std::vector<std::pair<TransformHierarchy*, uint32_t>>;
    EXPECT_EQ(Changed(first), (Handles{{idle, 0u}}));
}

// Both members are plain function pointers, so the lambdas in the table can not capture; they work
// on the hierarchy they are given and on fixed element numbers.
struct ChainOrderCase
{
    const char* name;
    // Restructures the chain of a root with 40 leaf children (elements 0..40 in index order).
    void (*relink)(TransformHierarchy& hierarchy);
    // The element order the chain then has.
    std::vector<uint32_t> (*order)();
};

// Both ends are included: Sequence(38, 40) gives 38, 39, 40. A first above last gives an empty
// list.
std::vector<uint32_t> Sequence(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> elements;
    for (uint32_t element = first; element <= last; ++element)
        elements.push_back(element);
    return elements;
}

std::vector<uint32_t> Joined(std::initializer_list<std::vector<uint32_t>> parts)
{
    std::vector<uint32_t> elements;
    for (const std::vector<uint32_t>& part : parts)
        elements.insert(elements.end(), part.begin(), part.end());
    return elements;
}

TEST_F(TransformChangeDispatchTest, PassFollowsTheDepthFirstChainAndSkipsFreeElements)
{
    const ChainOrderCase cases[] = {
        {"index order", [](TransformHierarchy&) {}, [] { return Sequence(0, 40); }},
        {"a run moved to the front",
         [](TransformHierarchy& hierarchy) {
             // A run is named by its first and last element, both included. It has to be unlinked
             // before it is linked again, here directly behind the root, element 0.
             hierarchy.Unlink(25, 34);
             hierarchy.LinkAfter(0, 25, 34);
         },
         [] {
             return Joined({{0}, Sequence(25, 34), Sequence(1, 24), Sequence(35, 40)});
         }},
        {"children reversed",
         [](TransformHierarchy& hierarchy) {
             // Each child is moved directly behind the root, ahead of those moved earlier: after
             // child 2 the chain reads 0, 2, 1, 3, and after child 3 it reads 0, 3, 2, 1. At the
             // end it runs from 40 down to 1, so child 1 needs no move of its own.
             for (int32_t child = 2; child <= 40; ++child)
             {
                 hierarchy.Unlink(child, child);
                 hierarchy.LinkAfter(0, child, child);
             }
         },
         [] {
             std::vector<uint32_t> elements = Sequence(1, 40);
             std::reverse(elements.begin(), elements.end());
             return Joined({{0}, elements});
         }},
        {"last element moved to the middle",
         [](TransformHierarchy& hierarchy) {
             hierarchy.Unlink(40, 40);
             hierarchy.LinkAfter(17, 40, 40);
         },
         [] {
             return Joined({Sequence(0, 17), {40}, Sequence(18, 39)});
         }},
        {"a middle run and the tail released",
         [](TransformHierarchy& hierarchy) {
             hierarchy.Unlink(10, 19);
             hierarchy.ReleaseElements(10, 19);
             hierarchy.Unlink(38, 40);
             hierarchy.ReleaseElements(38, 40);
             // Ten and three elements have left, so the root's subtree size drops by 13, from 41
             // to 28. That matches the expected order: 10 elements from 0 to 9 and 18 from 20 to
             // 37.
             hierarchy.AddToSubtreeSizes(0, -13);
         },
         [] {
             return Joined({Sequence(0, 9), Sequence(20, 37)});
         }},
    };
    std::vector<int> shape(41, 0);
    shape[0] = -1;
    using Handles = std::vector<std::pair<TransformHierarchy*, uint32_t>>;
    for (const ChainOrderCase& testCase : cases)
    {
        std::vector<TestTransformNode*> nodes;
        TransformHierarchy* hierarchy = BuildTree(shape, &nodes);
        ASSERT_NE(hierarchy, nullptr);
        // Every element but each third one watches, and every element carries a change bit
        // before the chain is restructured: freed elements keep theirs, stale.
        for (int32_t element = 0; element <= 40; ++element)
        {
            if (element % 3 != 2)
                dispatch.SetSystemInterested(*hierarchy, element, first, true);
        }
        // Moving the root marks every watching element below it as well. It happens before the
        // relinking, so that the pass meets the marks in an order other than the one they were set
        // in.
        WritePosition(*nodes[0], Vector3f(1.0f, 0.0f, 0.0f));
        testCase.relink(*hierarchy);
        Handles expected;
        for (uint32_t element : testCase.order())
        {
            if (element % 3 != 2)
                expected.emplace_back(hierarchy, element);
        }
        // Compares lists and not sets, so the order of the chain counts. A stale bit on a freed
        // element would show as an extra handle.
        EXPECT_EQ(Changed(first), expected) << testCase.name;
        EXPECT_EQ(hierarchy->queueIndex, -1) << testCase.name;
        tree.DestroyHierarchies();
    }
}

struct QueueIndexProbe
{
    TransformHierarchy* kept = nullptr;
    TransformHierarchy* dropped = nullptr;
    // Per batch: its size and both hierarchies' queue indices at the time.
    std::vector<std::vector<int32_t>> batches;
};

TEST_F(TransformChangeDispatchTest, BatchesHoldThirtyTwoAndKeptHierarchiesReadMinusTwoDuringThePass)
{
    // A root and 32 children, one element more than a batch holds. With the single element of the
    // other hierarchy the pass has 34 handles to give out, in batches of 32 and 2.
    std::vector<int> wide(33, 0);
    wide[0] = -1;
    std::vector<TestTransformNode*> keptNodes;
    std::vector<TestTransformNode*> droppedNodes;
    QueueIndexProbe probe;
    probe.kept = BuildTree(wide, &keptNodes);
    probe.dropped = BuildTree({-1}, &droppedNodes);
    Watch(*probe.kept, first);
    // Second's bits are not asked for in the pass below, and they are what keeps this hierarchy
    // queued. The other one is watched by first alone and has no reason to stay.
    Watch(*probe.kept, second);
    Watch(*probe.dropped, first);
    WritePosition(*keptNodes[0], Vector3f(1.0f, 0.0f, 0.0f));
    WritePosition(*droppedNodes[0], Vector3f(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(dispatch.GetQueueSize(), 2u);

    const auto onBatch = [](void* userData, uint32_t, const TransformHierarchyHandle*, const uint64_t*, uint32_t count) {
        QueueIndexProbe& shared = *static_cast<QueueIndexProbe*>(userData);
        // The indices are copied inside the callback because the intermediate value -2 is gone
        // when the pass returns; the kept hierarchy then has its final position.
        shared.batches.push_back({static_cast<int32_t>(count), shared.kept->queueIndex, shared.dropped->queueIndex});
    };
    dispatch.ForEachChangedHierarchy(Bit(first), onBatch, &probe, nullptr);
    // The first 32 of the 33 elements fill a batch mid-walk; the rest goes out after the range,
    // when the kept hierarchy waits at -2 for its new position and the other is dropped.
    EXPECT_EQ(probe.batches, (std::vector<std::vector<int32_t>>{{32, 0, 1}, {2, -2, -1}}));
    EXPECT_EQ(probe.kept->queueIndex, 0);
    EXPECT_EQ(probe.dropped->queueIndex, -1);
    EXPECT_EQ(dispatch.GetQueueSize(), 1u);
}

struct CompactionCase
{
    const char* name;
    // Whether hierarchy i keeps second's bits past a pass for first.
    bool (*keeps)(int index);
};

// Forty queued hierarchies, all changed for first, some also for second: a pass for first
// must leave exactly the latter queued, contiguous and with their positions recorded.
void CheckQueueCompaction(TransformChangeDispatch& dispatch, int32_t first, int32_t second,
                          const std::function<TransformHierarchy*(std::vector<TestTransformNode*>&)>& build,
                          const std::function<void(const TestTransformNode&)>& write)
{
    // A constant expression, so the lambda that computes the last three can use it without a
    // capture and still convert to a function pointer.
    constexpr int kHierarchies = 40;
    const CompactionCase cases[] = {
        {"none", [](int) { return false; }},
        {"all", [](int) { return true; }},
        {"every other", [](int index) { return index % 2 == 1; }},
        {"only the last three", [](int index) { return index >= kHierarchies - 3; }},
        {"only the first", [](int index) { return index == 0; }},
        {"every fifth", [](int index) { return index % 5 == 4; }},
    };
    for (const CompactionCase& testCase : cases)
    {
        std::vector<TransformHierarchy*> hierarchies;
        std::set<TransformHierarchy*> expectedKept;
        std::vector<TestTransformNode*> nodes;
        for (int i = 0; i < kHierarchies; ++i)
        {
            TransformHierarchy* hierarchy = build(nodes);
            ASSERT_NE(hierarchy, nullptr);
            for (int32_t element = 0; element < 3; ++element)
            {
                dispatch.SetSystemInterested(*hierarchy, element, first, true);
                if (testCase.keeps(i))
                    dispatch.SetSystemInterested(*hierarchy, element, second, true);
            }
            // Moves the middle of the chain of three, which marks elements 1 and 2 and not the
            // root. The counts below therefore expect two handles per hierarchy, 80 for first.
            write(*nodes[1]);
            hierarchies.push_back(hierarchy);
            if (testCase.keeps(i))
                expectedKept.insert(hierarchy);
        }
        ASSERT_EQ(dispatch.GetQueueSize(), static_cast<uint32_t>(kHierarchies)) << testCase.name;

        dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
        EXPECT_EQ(dispatch.GetChangedTransforms(first, handles), static_cast<uint32_t>(2 * kHierarchies)) << testCase.name;
        ASSERT_EQ(dispatch.GetQueueSize(), expectedKept.size()) << testCase.name;
        std::set<TransformHierarchy*> kept;
        for (uint32_t position = 0; position < dispatch.GetQueueSize(); ++position)
        {
            TransformHierarchy* hierarchy = dispatch.GetQueuedHierarchy(position);
            // Later removals find a hierarchy by its stored index, so after compaction each index
            // must name the position that really holds it.
            EXPECT_EQ(hierarchy->queueIndex, static_cast<int32_t>(position)) << testCase.name;
            kept.insert(hierarchy);
        }
        // Compared as sets, since compaction may keep the hierarchies in another order. The sizes
        // were asserted equal above, so an entry held twice would leave one missing here.
        EXPECT_EQ(kept, expectedKept) << testCase.name;
        for (TransformHierarchy* hierarchy : hierarchies)
        {
            if (expectedKept.count(hierarchy) == 0)
            {
                EXPECT_EQ(hierarchy->queueIndex, -1) << testCase.name;
            }
        }
        // The kept ones hand over second's changes in one more pass and leave the queue.
        EXPECT_EQ(dispatch.GetChangedTransforms(second, handles), static_cast<uint32_t>(2 * expectedKept.size())) << testCase.name;
        // The next case starts from an empty queue; hierarchies of this case still waiting there
        // would spoil its first count.
        EXPECT_EQ(dispatch.GetQueueSize(), 0u) << testCase.name;
    }
}

TEST_F(TransformChangeDispatchTest, PassCompactsTheKeptHierarchiesOnTheCallingThread)
{
    CheckQueueCompaction(
        dispatch, first, second,
        [this](std::vector<TestTransformNode*>& nodes) {
            // CheckQueueCompaction relies on this shape, a root, its child and its grandchild, for
            // its element loop and its count of two. It receives the fixture's protected methods
            // as function objects because it is a free function.
            return BuildTree({-1, 0, 1}, &nodes);
        },
        [this](const TestTransformNode& node) { WritePosition(node, Vector3f(1.0f, 2.0f, 3.0f)); });
}

TEST_F(TransformChangeDispatchJobsTest, PassCompactsTheKeptHierarchiesOfSeveralJobs)
{
    CheckQueueCompaction(
        dispatch, first, second,
        [this](std::vector<TestTransformNode*>& nodes) {
            return BuildTree({-1, 0, 1}, &nodes);
        },
        [this](const TestTransformNode& node) { WritePosition(node, Vector3f(1.0f, 2.0f, 3.0f)); });
}

// Filled by callbacks that may run on several threads at once, so the members are changed under
// the mutex. Handles and bits are appended together inside one lock, which keeps equal positions
// belonging to the same element.
struct ParallelRecord
{
    std::mutex mutex;
    std::vector<std::pair<TransformHierarchy*, uint32_t>> handles;
    std::vector<uint64_t> bits;
    std::set<uint32_t> jobIndices;
    uint32_t largestBatch = 0;
    bool completedAfterBatches = false;
};

TEST_F(TransformChangeDispatchJobsTest, ParallelPassReportsEveryChangedElementOnce)
{
    // 300 hierarchies of 21 transforms: a root, four branches, four leaves per branch.
    constexpr int kHierarchies = 300;
    std::vector<int> shape = {-1};
    for (int branch = 0; branch < 4; ++branch)
    {
        // Read before the branch is added, so it is the index the branch is about to get. The
        // branches become 1, 6, 11 and 16, and each is followed by its four leaves.
        const int branchIndex = static_cast<int>(shape.size());
        shape.push_back(0);
        for (int leaf = 0; leaf < 4; ++leaf)
            shape.push_back(branchIndex);
    }
    std::set<std::pair<TransformHierarchy*, uint32_t>> expectedFirst;
    std::set<std::pair<TransformHierarchy*, uint32_t>> expectedSecond;
    // A fixed seed and unsigned wrap-around give the same choices in every run. The draws use the
    // top bits, since the low bits of such a generator repeat after short periods.
    uint32_t random = 12345;
    std::vector<TestTransformNode*> nodes;
    for (int i = 0; i < kHierarchies; ++i)
    {
        TransformHierarchy* hierarchy = BuildTree(shape, &nodes);
        ASSERT_NE(hierarchy, nullptr);
        Watch(*hierarchy, first);
        for (TestTransformNode* node : nodes)
        {
            random = random * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, and six of these values are divisible by 3, so
            // second watches roughly three in eight elements.
            if ((random >> 28) % 3 == 0)
                dispatch.SetSystemInterested(*hierarchy, node->element, second, true);
        }
        // A third of the leaves, and every hierarchy at least one.
        for (size_t n = 0; n < nodes.size(); ++n)
        {
            random = random * 1664525u + 1013904223u;
            // Skips nodes with children, and leaves whose draw is not divisible by 3: a draw of 9
            // is taken, a draw of 10 is not. The last node, index 20, is a leaf and is taken
            // whatever its draw, so no hierarchy is left without a write.
            if (!nodes[n]->children.empty() || ((random >> 27) % 3 != 0 && n != nodes.size() - 1))
                continue;
            // A unit quaternion, since 0.6 squared plus 0.8 squared is 1.
            const Quaternionf turn(0.0f, 0.6f, 0.0f, 0.8f);
            if (hierarchy->SetLocalRotation(nodes[n]->element, turn))
                dispatch.QueueHierarchy(*hierarchy);
            expectedFirst.insert({hierarchy, static_cast<uint32_t>(nodes[n]->element)});
            if (dispatch.IsSystemInterested(*hierarchy, nodes[n]->element, second))
                expectedSecond.insert({hierarchy, static_cast<uint32_t>(nodes[n]->element)});
        }
    }
    // A hierarchy with several turned leaves was offered to the queue several times, so this also
    // checks that it holds one entry for each.
    ASSERT_EQ(dispatch.GetQueueSize(), static_cast<uint32_t>(kHierarchies));

    ParallelRecord record;
    const auto onBatch = [](void* userData, uint32_t jobIndex, const TransformHierarchyHandle* handles, const uint64_t* bits,
                            uint32_t count) {
        ParallelRecord& shared = *static_cast<ParallelRecord*>(userData);
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.jobIndices.insert(jobIndex);
        shared.largestBatch = std::max(shared.largestBatch, count);
        for (uint32_t i = 0; i < count; ++i)
        {
            shared.handles.emplace_back(handles[i].hierarchy, handles[i].index);
            shared.bits.push_back(bits[i]);
        }
    };
    const auto onCompletion = [](void* userData) {
        ParallelRecord& shared = *static_cast<ParallelRecord*>(userData);
        std::lock_guard<std::mutex> lock(shared.mutex);
        // The completion must come after the batches. If it ran before any of them, the list would
        // still be empty and the flag would stay false.
        shared.completedAfterBatches = !shared.handles.empty();
    };
    dispatch.ForEachChangedHierarchy(Bit(first), onBatch, &record, onCompletion);

    EXPECT_TRUE(record.completedAfterBatches);
    // The range count needs enough work to be visible: 300 hierarchies over 16 ranges leave about
    // 18 for each, so every job index turns up in a batch.
    EXPECT_LE(record.largestBatch, TransformChangeDispatch::kBatchSize);
    // Sixteen ranges (2 x 7 workers + 2, at most 16), each with changed hierarchies.
    EXPECT_EQ(record.jobIndices.size(), 16u);
    const std::set<std::pair<TransformHierarchy*, uint32_t>> reported(record.handles.begin(), record.handles.end());
    // The set drops duplicates, so equal sizes mean that no element was reported twice, by one job
    // or by two.
    EXPECT_EQ(reported.size(), record.handles.size());
    EXPECT_EQ(reported, expectedFirst);
    // The elements may carry second's bit and the polled flag too, but a batch reports just the
    // bits that were asked for.
    for (uint64_t bits : record.bits)
        EXPECT_EQ(bits, Bit(first));
    EXPECT_FALSE(dispatch.AnyTransformChanged(Bit(first)));

    // Second's changes are collected by the workers into one output.
    dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
    dynamic_array<uint64_t> bits(kMemTempAlloc);
    dispatch.GetChangedTransformsWithBits(Bit(second), handles, bits);
    std::set<std::pair<TransformHierarchy*, uint32_t>> collected;
    for (const TransformHierarchyHandle& handle : handles)
        collected.insert({handle.hierarchy, handle.index});
    // Again a check for duplicates, this time for the arrays that the workers fill together.
    EXPECT_EQ(collected.size(), handles.size());
    EXPECT_EQ(collected, expectedSecond);
    EXPECT_EQ(dispatch.GetQueueSize(), 0u);
    // The arrays still hold the previous result. Both must come back empty, which shows that a
    // call replaces their contents and does not append to them.
    dispatch.GetChangedTransformsWithBits(Bit(second), handles, bits);
    EXPECT_EQ(handles.size(), 0u);
    EXPECT_EQ(bits.size(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
