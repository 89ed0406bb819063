/*
 * Exercises the flat storage of transform trees: one memory block whose parallel arrays are
 * indexed by element, with one chain through nextIndices and prevIndices for the depth-first order
 * and another, headed by firstFree, for free slots. Tests mostly describe a tree as a list of
 * parent ids, build it with TestTransformTree, then change it with the same low-level steps a
 * caller would combine: unlink, copy, release, link, adjust subtree sizes, rebind. The order of
 * those steps matters, because releasing a run clears its transforms and linking needs the run to
 * be out of the chain. CheckTransformHierarchy and ChainNodeIds then compare the arrays with the
 * test tree's own parent and child pointers.
 */
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/SceneContent/Tests/Fixtures/TestTransformTree.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::AsTransform;
using test::ChainNodeIds;
using test::CheckTransformHierarchy;
using test::RebindTestElements;
using test::TestTransformTree;

// The bit a new element reports itself changed with (the hasChanged system's in the engine).
constexpr uint64_t kNewBit = uint64_t(1) << 40;

// Compares addresses as integers, because ordering pointers with < is only specified within one
// object or array. The lower bound is exclusive, so an array that began at the record itself would
// fail. Only the start of an array is tested, not its end.
bool InsideBlock(const void* pointer, const TransformHierarchy* record, size_t span)
{
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    const auto start = reinterpret_cast<uintptr_t>(record);
    return address > start && address < start + span;
}

// A fresh record has no elements in use: slot 0 heads the free chain and each slot links to its
// neighbours. With five slots, next is 1, 2, 3, 4, -1 and prev is -1, 0, 1, 2, 3, so -1 ends the
// chain in both directions.
TEST(TransformHierarchy, CreateLinksEverySlotIntoTheFreeChainInsideOneBlock)
{
    TransformHierarchy* hierarchy = TransformHierarchy::Create(5, kMemTransform);
    ASSERT_NE(hierarchy, nullptr);
    EXPECT_EQ(hierarchy->capacity, 5u);
    EXPECT_EQ(hierarchy->firstFree, 0);
    EXPECT_EQ(hierarchy->queueIndex, -1);
    EXPECT_EQ(hierarchy->changedSystems, 0u);
    EXPECT_EQ(hierarchy->memoryLabel, kMemTransform);
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(hierarchy->nextIndices[i], i < 4 ? i + 1 : -1) << i;
        EXPECT_EQ(hierarchy->prevIndices[i], i - 1) << i;
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(hierarchy->localTRS) % 16, 0u);
    // Record and arrays share one block: every array lies just past the record.
    const size_t span = sizeof(TransformHierarchy) + 5 * (sizeof(TransformTRS) + 3 * sizeof(uint64_t) + 6 * sizeof(int32_t)) + 16 * 11;
    // These ten arrays match the sum in span: localTRS, three arrays of 64-bit entries
    // (transforms, elementChanged, elementInterest) and six of 32-bit entries. The extra 16 * 11
    // bytes leave room for alignment padding, so span is an upper bound. An array added to the
    // record has to be added to both places.
    const void* arrays[] = {hierarchy->localTRS,       hierarchy->parentIndices,   hierarchy->subtreeSizes,      hierarchy->transforms,
                            hierarchy->elementChanged, hierarchy->elementInterest, hierarchy->hierarchyInterest, hierarchy->scaleKinds,
                            hierarchy->nextIndices,    hierarchy->prevIndices};
    for (const void* array : arrays)
        EXPECT_TRUE(InsideBlock(array, hierarchy, span));
    TransformHierarchy::Destroy(hierarchy);
    // Destroying null must be accepted and do nothing.
    TransformHierarchy::Destroy(nullptr);
}

// The interest masks are read from the dispatcher when the record is created, so both systems are
// registered first. RegisterSystem returns a bit index, which is why the expectations shift by it.
TEST(TransformHierarchy, CreateTakesTheDispatchersInterestMasks)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t position = dispatch.RegisterSystem(kTransformChangePosition);
    int32_t scale = dispatch.RegisterSystem(kTransformChangeScale | kTransformChangeRotation);
    TransformHierarchy* hierarchy = TransformHierarchy::Create(1, kMemTransform);
    ASSERT_NE(hierarchy, nullptr);
    // Compared with the dispatcher's whole combined mask rather than with one bit, so the test
    // still holds when other systems are registered for position.
    EXPECT_EQ(hierarchy->positionInterest, dispatch.GetCombinedInterestMask(kTransformChangePosition));
    EXPECT_EQ(hierarchy->rotationInterest & (uint64_t(1) << scale), uint64_t(1) << scale);
    EXPECT_EQ(hierarchy->scaleInterest & (uint64_t(1) << scale), uint64_t(1) << scale);
    // The second system asked for scale and rotation only, so its bit must stay out of the
    // position mask.
    EXPECT_EQ(hierarchy->positionInterest & (uint64_t(1) << scale), 0u);
    TransformHierarchy::Destroy(hierarchy);
    dispatch.UnregisterSystem(position);
    dispatch.UnregisterSystem(scale);
}

// 0x80000000 is 2147483648, one more than the largest int32_t. Element indices are signed because
// -1 marks the end of a chain, so such a capacity could not be indexed and Create returns null.
TEST(TransformHierarchy, OversizedCapacityIsRefusedWithAnError)
{
    test::ExpectedLogRecords expected({"A transform hierarchy cannot hold 2147483648 elements"});
    test::LogCapture capture;
    EXPECT_EQ(TransformHierarchy::Create(0x80000000u, kMemTransform), nullptr);
    EXPECT_TRUE(capture.Contains("cannot hold"));
}

TEST(TransformHierarchy, TakingEveryFreeSlotLeavesNoFreeHead)
{
    TransformHierarchy* hierarchy = TransformHierarchy::Create(3, kMemTransform);
    ASSERT_NE(hierarchy, nullptr);
    // The argument is the last element to take, not a count: everything from the free head through
    // that element leaves the chain. Taking through 0 removes one slot and makes slot 1 the head;
    // taking through 2 then removes slots 1 and 2 and empties the chain. The run taken ends in -1,
    // and so does the new head's prev link.
    hierarchy->TakeFreeElements(0);
    EXPECT_EQ(hierarchy->firstFree, 1);
    EXPECT_EQ(hierarchy->prevIndices[1], -1);
    EXPECT_EQ(hierarchy->nextIndices[0], -1);
    hierarchy->TakeFreeElements(2);
    EXPECT_EQ(hierarchy->firstFree, -1);
    EXPECT_EQ(hierarchy->nextIndices[2], -1);
    // Releasing takes the first and last element of a linked run. Slots 1 and 2 are still linked
    // to each other from being taken together, so they return as one piece and slot 1 becomes the
    // head again.
    hierarchy->ReleaseElements(1, 2);
    EXPECT_EQ(hierarchy->firstFree, 1);
    EXPECT_EQ(hierarchy->nextIndices[2], -1);
    TransformHierarchy::Destroy(hierarchy);
}

// The free chain's elements name no transform, however they came to be free: a new record's,
// a released run's, and the slots a refused copy had written into. The animation write-back
// relies on it to tell, from transforms[e] alone, that a transform still owns element e.
std::vector<int32_t> FreeElementsNamingATransform(const TransformHierarchy& hierarchy)
{
    std::vector<int32_t> named;
    // Free slots reuse nextIndices for their links, so this walk visits free elements only.
    // Returning the offending indices instead of a bool makes a failed comparison print which
    // elements still name a transform.
    for (int32_t element = hierarchy.firstFree; element != -1; element = hierarchy.nextIndices[element])
        if (hierarchy.transforms[element] != nullptr)
            named.push_back(element);
    return named;
}

TEST(TransformHierarchy, FreeElementsNameNoTransform)
{
    // The numbers come from the trees below: node 5 and its three children make 4 elements, and
    // the 3 free slots are those left by releasing node 1 with its two children.
    test::ExpectedLogRecords expected({"A transform subtree of 4 elements does not fit the 3 free slots it was copied into"});
    TransformHierarchy* created = TransformHierarchy::Create(4, kMemTransform);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(FreeElementsNamingATransform(*created), std::vector<int32_t>{});
    TransformHierarchy::Destroy(created);

    TestTransformTree tree;
    tree.AddNodes({-1, 0, 1, 1, 0, -1, 5, 5, 5});
    TransformHierarchy* source = tree.Build(0, 0);
    ASSERT_NE(source, nullptr);
    // A released run: node 1's subtree, cut out as a detach does.
    const int32_t first = tree.Node(1).element;
    const int32_t last = tree.Node(3).element;
    // Read while the branch is still intact, since the same count is later subtracted from its
    // former ancestors.
    const uint32_t count = source->subtreeSizes[first];
    tree.Node(0).children.erase(tree.Node(0).children.begin());
    tree.Node(1).parent = nullptr;
    // Unlink takes the run out of the depth-first chain, and only then may ReleaseElements put it
    // in the free chain, because both chains use the same link arrays. The sizes are corrected
    // from node 0 upwards, as the released elements no longer count there.
    source->Unlink(first, last);
    source->ReleaseElements(first, last);
    source->AddToSubtreeSizes(tree.Node(0).element, -static_cast<int32_t>(count));
    EXPECT_EQ(FreeElementsNamingATransform(*source), std::vector<int32_t>{});
    for (int32_t element : {first, last})
        EXPECT_EQ(source->transforms[element], nullptr) << element;
    // The neighbour that stayed in the tree must keep its transform, so a release that cleared too
    // much would fail here.
    EXPECT_EQ(source->transforms[tree.Node(4).element], AsTransform(&tree.Node(4)));

    // A refused copy: four elements offered three free slots, which it wrote before refusing.
    test::LogCapture capture;
    TransformHierarchy* other = tree.Build(5, 0);
    ASSERT_NE(other, nullptr);
    // The receiver provides the elements and the second argument receives them, so here the
    // hierarchy called source is the destination. The refusal is reported through run.first being
    // -1, and slots already written must be cleared again to keep the free-chain rule.
    const TransformElementRun run = other->CopySubtreeInto(0, *source, 0, 0, 0, false);
    EXPECT_EQ(run.first, -1);
    EXPECT_TRUE(capture.Contains("does not fit"));
    EXPECT_EQ(FreeElementsNamingATransform(*source), std::vector<int32_t>{});
    EXPECT_EQ(CheckTransformHierarchy(*source), "");
}

struct BuildCase
{
    const char* name;
    // Entry i is the parent's node id for node i, and -1 makes a root. A parent comes before its
    // children in the list.
    std::vector<int> parents;
    // Node ids along the depth-first chain.
    std::vector<int32_t> preOrder;
};

TEST(TransformHierarchy, BuildGivesExactlyOneSlotPerTransformInDepthFirstOrder)
{
    // The last case separates insertion order from depth-first order. Node 0 has children 1 and 2,
    // node 1 has 3 and 5, node 3 has 6 and node 2 has 4, so the walk gives 0, 1, 3, 6, 5, 2, 4.
    const BuildCase cases[] = {
        {"single", {-1}, {0}},
        {"chain", {-1, 0, 1, 2}, {0, 1, 2, 3}},
        {"wide", {-1, 0, 0, 0, 0}, {0, 1, 2, 3, 4}},
        {"children added out of depth order", {-1, 0, 0, 1, 2, 1, 3}, {0, 1, 3, 6, 5, 2, 4}},
    };
    for (const BuildCase& testCase : cases)
    {
        TestTransformTree tree;
        tree.AddNodes(testCase.parents);
        TransformHierarchy* hierarchy = tree.Build(0, kNewBit);
        ASSERT_NE(hierarchy, nullptr) << testCase.name;
        const uint32_t count = static_cast<uint32_t>(testCase.parents.size());
        EXPECT_EQ(hierarchy->capacity, count) << testCase.name;
        // Build allocates exactly as many slots as there are transforms, so nothing is left in the
        // free chain.
        EXPECT_EQ(hierarchy->firstFree, -1) << testCase.name;
        EXPECT_EQ(CheckTransformHierarchy(*hierarchy), "") << testCase.name;
        EXPECT_EQ(ChainNodeIds(*hierarchy), testCase.preOrder) << testCase.name;
        for (uint32_t element = 0; element < count; ++element)
        {
            // After a build an element's index equals its position in the chain. Several tests
            // below rely on this when they use literal element numbers. Later moves relink the
            // chain without moving elements, so the equality holds only until then.
            EXPECT_EQ(tree.Node(static_cast<size_t>(testCase.preOrder[element])).element, static_cast<int32_t>(element)) << testCase.name;
            EXPECT_EQ(hierarchy->elementChanged[element], kNewBit) << testCase.name;
            EXPECT_EQ(hierarchy->elementInterest[element], kNewBit) << testCase.name;
            EXPECT_EQ(hierarchy->hierarchyInterest[element], 0u) << testCase.name;
        }
        EXPECT_EQ(hierarchy->changedSystems & kNewBit, kNewBit) << testCase.name;
    }
}

TEST(TransformHierarchy, BuildWritesSerializedValuesOfNewTransforms)
{
    TestTransformTree tree;
    tree.AddNodes({-1, 0});
    tree.Node(1).position = Vector3f(1.0f, 2.0f, 3.0f);
    tree.Node(1).rotation = Quaternionf(0.0f, 1.0f, 0.0f, 0.0f);
    tree.Node(1).scale = Vector3f(-1.0f, 1.0f, 1.0f);
    TransformHierarchy* hierarchy = tree.Build(0, kNewBit);
    ASSERT_NE(hierarchy, nullptr);
    const TransformTRS& child = hierarchy->localTRS[1];
    EXPECT_EQ(child.position.x, 1.0f);
    EXPECT_EQ(child.position.z, 3.0f);
    EXPECT_EQ(child.rotation.y, 1.0f);
    EXPECT_EQ(child.scale.x, -1.0f);
    // One negative axis gives an odd number of mirrorings, and -1 differs from 1, so both bits are
    // expected. The kind is derived during the build, not only by the scale setters.
    EXPECT_EQ(hierarchy->scaleKinds[1], kScaleKindOddNegative | kScaleKindNonUniform);
    EXPECT_EQ(hierarchy->scaleKinds[0], kScaleKindUnit);
}

// A transform that already has an element keeps its current values and masks from the old block,
// while one without an element starts from its serialized values and the new bit. Node 2 stands
// for the first kind and node 3 for the second.
TEST(TransformHierarchy, RebuildCarriesElementValuesAndMasksAndFreesThePreviousBlock)
{
    TestTransformTree tree;
    tree.AddNodes({-1, 0, 0});
    TransformHierarchy* first = tree.Build(0, kNewBit);
    ASSERT_NE(first, nullptr);
    const int32_t moved = tree.Node(2).element;
    first->SetLocalTRS(moved, Vector3f(7.0f, 0.0f, 0.0f), Quaternionf::identity(), Vector3f(2.0f, 2.0f, 2.0f));
    // The three masks get distinct values, none of them containing kNewBit, so a rebuild that
    // reset or swapped them would show.
    first->elementInterest[moved] = 0x30;
    first->elementChanged[moved] = 0x10;
    first->hierarchyInterest[moved] = 0x4;
    // A transform added since: it has no element yet.
    tree.AddNode(&tree.Node(1));

    TransformHierarchy* second = tree.Build(0, kNewBit);
    ASSERT_NE(second, nullptr);
    // Only the pointer values are compared, as the previous block has been freed by now. They
    // differ because the old block must still exist while its values are copied into the new one.
    ASSERT_NE(second, first);
    EXPECT_EQ(second->capacity, 4u);
    EXPECT_EQ(CheckTransformHierarchy(*second), "");
    // The index has to be read again: node 3 now sits under node 1, so the chain is 0, 1, 3, 2 and
    // node 2 has moved from element 2 to element 3.
    const int32_t element = tree.Node(2).element;
    EXPECT_EQ(second->localTRS[element].position.x, 7.0f);
    EXPECT_EQ(second->scaleKinds[element], kScaleKindUniform);
    EXPECT_EQ(second->elementInterest[element], 0x30u);
    EXPECT_EQ(second->elementChanged[element], 0x10u);
    EXPECT_EQ(second->hierarchyInterest[element], 0x4u);
    EXPECT_EQ(second->elementChanged[tree.Node(3).element], kNewBit);
    // Pending bits carried over by an element must also appear in the record's changedSystems
    // summary.
    EXPECT_EQ(second->changedSystems & 0x10u, 0x10u);
}

// Each node is the only child of the one before it, so a method that recursed per level would need
// 10000 stack frames. Counting, building, marking, combining scale kinds and adjusting sizes are
// all run over the full depth.
TEST(TransformHierarchy, TenThousandDeepChainBuildsMarksAndCountsWithoutRecursion)
{
    constexpr int kDepth = 10000;
    TestTransformTree tree;
    std::vector<int> parents(kDepth);
    for (int i = 0; i < kDepth; ++i)
        parents[static_cast<size_t>(i)] = i - 1;
    tree.AddNodes(parents);
    EXPECT_EQ(TransformHierarchy::CountTreeElements(AsTransform(&tree.Node(0)), TestTransformTree::Access()),
              static_cast<uint32_t>(kDepth));
    TransformHierarchy* hierarchy = tree.Build(0, kNewBit);
    ASSERT_NE(hierarchy, nullptr);
    EXPECT_EQ(hierarchy->capacity, static_cast<uint32_t>(kDepth));
    EXPECT_EQ(CheckTransformHierarchy(*hierarchy), "");
    // Element i has depth i in this chain, so element 5000 heads a subtree of 10000 - 5000 = 5000
    // elements, itself included.
    EXPECT_EQ(hierarchy->subtreeSizes[kDepth / 2], static_cast<uint32_t>(kDepth - kDepth / 2));

    hierarchy->elementInterest[kDepth - 1] |= 0x2;
    hierarchy->MarkSubtreeChanged(0, 0x2);
    EXPECT_EQ(hierarchy->elementChanged[kDepth - 1] & 0x2, 0x2u);
    // Written directly to the array so that only the root is scaled. The kinds of the other
    // elements are unit, so the root's bits must reach the deepest element unchanged through 9999
    // parent steps.
    hierarchy->scaleKinds[0] = kScaleKindOddNegative | kScaleKindNonUniform;
    EXPECT_EQ(hierarchy->GetCombinedScaleKind(kDepth - 1), kScaleKindOddNegative | kScaleKindNonUniform);
    // A delta of 0 walks the whole ancestor path without changing a size, which tests the walk
    // alone.
    hierarchy->AddToSubtreeSizes(kDepth - 1, 0);
    EXPECT_EQ(hierarchy->subtreeSizes[0], static_cast<uint32_t>(kDepth));
}

// Both refusals, one missing callback and one missing root, give the same message, so a single
// expected text covers two captured records.
TEST(TransformHierarchy, BuildWithoutCompleteAccessIsRefused)
{
    test::ExpectedLogRecords expected({"A transform hierarchy cannot be built without a root and a complete tree access"});
    test::LogCapture capture;
    TestTransformTree tree;
    tree.AddNodes({-1});
    TransformTreeAccess access = TestTransformTree::Access();
    access.bindElement = nullptr;
    EXPECT_EQ(TransformHierarchy::BuildForTree(AsTransform(&tree.Node(0)), kMemTransform, 0, access), nullptr);
    EXPECT_EQ(TransformHierarchy::BuildForTree(nullptr, kMemTransform, 0, TestTransformTree::Access()), nullptr);
    EXPECT_EQ(capture.Records().size(), 2u);
}

struct ScaleKindCase
{
    Vector4f scale;
    // A combination of bits: 0 is unit, 1 uniform, 2 non-uniform, and 6 is non-uniform together
    // with odd-negative.
    int32_t kind;
};

TEST(TransformHierarchy, ScaleKindFollowsSignsAndTolerance)
{
    const float negativeZero = -0.0f;
    // An odd number of negative axes gives 6, even for (-2, -2, -2), whose magnitudes are equal;
    // two negatives cancel and leave 2. A difference of 0.00005 is within tolerance and 0.001 is
    // not. Negative zero counts as negative, so the sign bit decides: a test with < 0 would miss
    // it, because -0.0f equals 0.0f.
    const ScaleKindCase cases[] = {
        {Vector4f(1.0f, 1.0f, 1.0f, 0.0f), 0},     {Vector4f(-1.0f, 1.0f, 1.0f, 0.0f), 6},    {Vector4f(2.0f, 2.0f, 2.0f, 0.0f), 1},
        {Vector4f(1.0f, 1.0f, 1.00005f, 0.0f), 0}, {Vector4f(-1.0f, -1.0f, 1.0f, 0.0f), 2},   {Vector4f(-2.0f, -2.0f, -2.0f, 0.0f), 6},
        {Vector4f(1.0f, 1.0f, 1.001f, 0.0f), 2},   {Vector4f(2.0f, 2.0f, 2.00005f, 0.0f), 1}, {Vector4f(negativeZero, 0.0f, 0.0f, 0.0f), 6},
        {Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 1},
    };
    for (const ScaleKindCase& testCase : cases)
        EXPECT_EQ(TransformHierarchy::ComputeScaleKind(testCase.scale), testCase.kind)
            << testCase.scale.x << " " << testCase.scale.y << " " << testCase.scale.z;
}

struct CombinedScaleCase
{
    Vector3f parent;
    Vector3f child;
    int32_t kind;
};

// Combining a child with its parents toggles the odd-negative bit and keeps non-uniform once it
// appears. Two mirrored elements, 6 and 6, give 2: the mirroring cancels but the non-uniformity
// stays. Non-uniform also replaces uniform, so a parent of kind 2 with a child of kind 1 gives 2,
// not 3.
TEST(TransformHierarchy, CombinedScaleKindTogglesOddNegativeAndAccumulates)
{
    const CombinedScaleCase cases[] = {
        {Vector3f(-1.0f, 1.0f, 1.0f), Vector3f(-1.0f, 1.0f, 1.0f), 2}, {Vector3f(2.0f, 2.0f, 2.0f), Vector3f(3.0f, 3.0f, 3.0f), 1},
        {Vector3f(-1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), 6},  {Vector3f(1.0f, 3.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f), 2},
        {Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), 0},
    };
    for (const CombinedScaleCase& testCase : cases)
    {
        TestTransformTree tree;
        tree.AddNodes({-1, 0});
        tree.Node(0).scale = testCase.parent;
        tree.Node(1).scale = testCase.child;
        TransformHierarchy* hierarchy = tree.Build(0, 0);
        ASSERT_NE(hierarchy, nullptr);
        EXPECT_EQ(hierarchy->GetCombinedScaleKind(1), testCase.kind) << testCase.parent.x << " " << testCase.child.x;
    }
}

// A tree of two branches: 0 { 1 { 2, 3 }, 4 { 5 } }.
const std::vector<int> kTwoBranches = {-1, 0, 1, 1, 0, 4};

// Moving within one record leaves every element in its slot, so only links and sizes change. Node
// ids equal element indices here: the branch is the run 1 to 3 with count 3, and the chain goes
// from 0, 1, 2, 3, 4, 5 to 0, 4, 5, 1, 2, 3.
TEST(TransformHierarchy, MovingASubtreeWithinTheHierarchyOnlyRelinksChains)
{
    TestTransformTree tree;
    tree.AddNodes(kTwoBranches);
    TransformHierarchy* hierarchy = tree.Build(0, 0);
    ASSERT_NE(hierarchy, nullptr);
    // Node 1's branch moves under node 5, as re-parenting inside one hierarchy does.
    test::TestTransformNode& moving = tree.Node(1);
    test::TestTransformNode& oldParent = tree.Node(0);
    test::TestTransformNode& newParent = tree.Node(5);
    const int32_t first = moving.element;
    const int32_t last = tree.Node(3).element;
    const int32_t count = static_cast<int32_t>(hierarchy->subtreeSizes[first]);
    oldParent.children.erase(oldParent.children.begin());
    // The run has to follow the last element of the new parent's subtree to keep depth-first
    // order. Node 5 has no children yet, so that is its own element.
    const int32_t insertAfter = newParent.element;
    newParent.children.push_back(&moving);
    moving.parent = &newParent;
    hierarchy->Unlink(first, last);
    // AddToSubtreeSizes changes the given element and its ancestors, so it starts at the parent
    // and not at the moved element. Taking 3 off at node 0 leaves 3; adding 3 from node 5 upwards
    // gives 4 at node 5, 5 at node 4 and 6 at node 0 again.
    hierarchy->AddToSubtreeSizes(oldParent.element, -count);
    hierarchy->LinkAfter(insertAfter, first, last);
    hierarchy->AddToSubtreeSizes(newParent.element, count);
    RebindTestElements(*hierarchy, first);

    EXPECT_EQ(CheckTransformHierarchy(*hierarchy), "");
    EXPECT_EQ(ChainNodeIds(*hierarchy), (std::vector<int32_t>{0, 4, 5, 1, 2, 3}));
    EXPECT_EQ(hierarchy->subtreeSizes[tree.Node(4).element], 5u);
    EXPECT_EQ(hierarchy->capacity, 6u);
}

TEST(TransformHierarchy, DetachingAndRejoiningASubtreeKeepsBothHierarchiesValid)
{
    TestTransformTree tree;
    tree.AddNodes(kTwoBranches);
    TransformHierarchy* source = tree.Build(0, 0);
    ASSERT_NE(source, nullptr);
    test::TestTransformNode& branch = tree.Node(1);
    const int32_t first = branch.element;
    const int32_t last = tree.Node(3).element;
    const uint32_t count = source->subtreeSizes[first];
    // A recognisable value to follow through both copies: y is checked after the detach and z
    // after the rejoin.
    source->localTRS[tree.Node(2).element].position = Vector4f(5.0f, 6.0f, 7.0f, 0.0f);

    // The branch becomes a root: a hierarchy of exactly its size.
    TransformHierarchy* detached = TransformHierarchy::Create(count, kMemTransform);
    ASSERT_NE(detached, nullptr);
    // The copy must come before the release, because releasing clears the source's transform
    // entries. It leaves the source's chain as it was, so the source still has to be unlinked,
    // released and resized below.
    ASSERT_TRUE(source->CopySubtreeIntoNew(first, *detached, 0, 0, 0, false));
    tree.Node(0).children.erase(tree.Node(0).children.begin());
    branch.parent = nullptr;
    source->Unlink(first, last);
    source->ReleaseElements(first, last);
    source->AddToSubtreeSizes(tree.Node(0).element, -static_cast<int32_t>(count));
    RebindTestElements(*detached, 0);
    EXPECT_EQ(CheckTransformHierarchy(*source), "");
    EXPECT_EQ(CheckTransformHierarchy(*detached), "");
    EXPECT_EQ(detached->capacity, 3u);
    // Detaching does not shrink the source: it keeps 6 slots, 3 of them free, which is exactly
    // what the branch needs when it comes back.
    EXPECT_EQ(source->capacity, 6u);
    EXPECT_EQ(ChainNodeIds(*detached), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(detached->localTRS[tree.Node(2).element].position.y, 6.0f);

    // It joins again under node 5: the source has exactly the freed room.
    ASSERT_EQ(source->GetCapacityForAdditional(count), source->capacity);
    // On success the copied elements form a linked run that is not yet part of the tree's chain.
    // LinkAfter and AddToSubtreeSizes have to follow before the target is valid again.
    const TransformElementRun run = detached->CopySubtreeInto(0, *source, 0, 0, 0, false);
    ASSERT_NE(run.first, -1);
    test::TestTransformNode& newParent = tree.Node(5);
    const int32_t insertAfter = newParent.element;
    newParent.children.push_back(&branch);
    branch.parent = &newParent;
    source->LinkAfter(insertAfter, run.first, run.last);
    source->AddToSubtreeSizes(newParent.element, static_cast<int32_t>(count));
    RebindTestElements(*source, run.first);
    // Destroyed only after the nodes have been rebound to the source, so that none of them still
    // refers to the detached record.
    TransformHierarchy::Destroy(detached);
    EXPECT_EQ(source->firstFree, -1);
    EXPECT_EQ(CheckTransformHierarchy(*source), "");
    EXPECT_EQ(ChainNodeIds(*source), (std::vector<int32_t>{0, 4, 5, 1, 2, 3}));
    EXPECT_EQ(source->localTRS[tree.Node(2).element].position.z, 7.0f);
}

// A refused copy must leave the target's free head and changedSystems as they were. The large tree
// is built with bit 0x1 pending, so merging its bits before the room check would be noticed.
TEST(TransformHierarchy, CopyIntoAHierarchyWithoutRoomIsRefusedAndChangesNothing)
{
    test::ExpectedLogRecords expected({"A transform subtree of 3 elements does not fit the 1 free slots it was copied into"});
    test::LogCapture capture;
    TestTransformTree tree;
    tree.AddNodes({-1, 0, 0, -1, 3});
    TransformHierarchy* large = tree.Build(0, 0x1);
    TransformHierarchy* small = tree.Build(3, 0);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    // One free slot for a subtree of three.
    TransformHierarchy* target = small->CreateResizedCopy(3);
    ASSERT_NE(target, nullptr);
    // The small tree has 2 elements in 3 slots, so the free chain holds one slot. Both values are
    // saved here to compare after the refusal.
    const int32_t freeHead = target->firstFree;
    const uint64_t changed = target->changedSystems;
    const TransformElementRun run = large->CopySubtreeInto(0, *target, 0, 0, 0, false);
    EXPECT_EQ(run.first, -1);
    EXPECT_EQ(run.last, -1);
    EXPECT_EQ(target->firstFree, freeHead);
    EXPECT_EQ(target->changedSystems, changed);
    EXPECT_TRUE(capture.Contains("does not fit"));
    // This resized copy was never bound to the nodes, so the test destroys it itself.
    TransformHierarchy::Destroy(target);
}

struct CopyVariantCase
{
    const char* name;
    bool clone;
    // The systems whose interest survives a clone. A move ignores this mask and keeps every
    // interest bit, as the first two cases show with a mask of 0.
    uint64_t keepSystems;
    // Bits to report as changed in addition to the pending ones. They reach an element only where
    // its resulting interest contains them.
    uint64_t extraChanged;
    // The same selection for hierarchyInterest, a separate 32-bit mask with its own bit numbering.
    uint32_t keepHierarchySystems;
    uint64_t interest;
    uint64_t changed;
    uint32_t hierarchyInterest;
};

TEST(TransformHierarchy, CopyVariantsKeepOrDropInterestAndPendingBits)
{
    // Source element: interest 0b1110, changed 0b0100, hierarchy interest 0b11.
    const CopyVariantCase cases[] = {
        {"move keeps everything", false, 0, 0, 0, 0xE, 0x4, 0x3},
        {"move with extra bits marks only interested systems", false, 0, 0x9, 0, 0xE, 0xC, 0x3},
        {"clone keeps only the kept systems", true, 0x6, 0, 0x2, 0x6, 0x4, 0x2},
        {"clone drops kept systems without interest", true, 0x1, 0x1, 0x0, 0x0, 0x0, 0x0},
        {"clone with the extra bit reports every copy changed", true, 0xA, 0x8, 0x1, 0xA, 0x8, 0x1},
    };
    // Interest is 0xE for a move and 0xE & keepSystems for a clone; changed is then (0x4 |
    // extraChanged) & that interest. The move with 0x9 gives 0xD & 0xE = 0xC. The clone keeping
    // 0xA gives 0xC & 0xA = 0x8: the old pending bit is dropped and only the extra one is left.
    for (const CopyVariantCase& testCase : cases)
    {
        TestTransformTree tree;
        tree.AddNodes({-1, 0});
        TransformHierarchy* source = tree.Build(0, 0);
        ASSERT_NE(source, nullptr);
        for (int32_t element = 0; element < 2; ++element)
        {
            source->elementInterest[element] = 0xE;
            source->elementChanged[element] = 0x4;
            source->hierarchyInterest[element] = 0x3;
        }
        TransformHierarchy* target = TransformHierarchy::Create(2, kMemTransform);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(source->CopySubtreeIntoNew(0, *target, testCase.keepSystems, testCase.extraChanged, testCase.keepHierarchySystems,
                                               testCase.clone));
        for (int32_t element = 0; element < 2; ++element)
        {
            EXPECT_EQ(target->elementInterest[element], testCase.interest) << testCase.name;
            EXPECT_EQ(target->elementChanged[element], testCase.changed) << testCase.name;
            EXPECT_EQ(target->hierarchyInterest[element], testCase.hierarchyInterest) << testCase.name;
            // The copy names the same transforms as the source, so until a rebind two records
            // refer to each transform.
            EXPECT_EQ(target->transforms[element], source->transforms[element]) << testCase.name;
        }
        // The target's summary must equal the union of its elements' bits, without bits that the
        // interest filter dropped.
        EXPECT_EQ(target->changedSystems, testCase.changed) << testCase.name;
        EXPECT_EQ(target->subtreeSizes[0], 2u) << testCase.name;
        TransformHierarchy::Destroy(target);
    }
}

TEST(TransformHierarchy, ResizedCopyHasElementsInDepthFirstOrderAndTheExactCapacity)
{
    test::ExpectedLogRecords expected({"A transform hierarchy of 6 transforms cannot shrink to 5 slots"});
    TestTransformTree tree;
    tree.AddNodes(kTwoBranches);
    TransformHierarchy* hierarchy = tree.Build(0, 0);
    ASSERT_NE(hierarchy, nullptr);
    // Scatter the elements: node 4's branch moves before node 1's.
    const int32_t first = tree.Node(4).element;
    const int32_t last = tree.Node(5).element;
    // The branch stays under the same parent, so subtree sizes need no correction. Linking it
    // after element 0 makes it the first child, and the swap below puts the test tree in the same
    // order.
    hierarchy->Unlink(first, last);
    hierarchy->LinkAfter(0, first, last);
    std::swap(tree.Node(0).children[0], tree.Node(0).children[1]);
    RebindTestElements(*hierarchy, 0);
    ASSERT_EQ(CheckTransformHierarchy(*hierarchy), "");
    hierarchy->localTRS[tree.Node(5).element].scale = Vector4f(3.0f, 3.0f, 3.0f, 0.0f);

    test::LogCapture capture;
    EXPECT_EQ(hierarchy->CreateResizedCopy(5), nullptr);
    EXPECT_TRUE(capture.Contains("cannot shrink"));
    // Copies along the chain, not by slot number, so the scattered elements become contiguous
    // again. The original is left in place, and the nodes are rebound to the copy before the
    // original is destroyed.
    TransformHierarchy* resized = hierarchy->CreateResizedCopy(9);
    ASSERT_NE(resized, nullptr);
    RebindTestElements(*resized, 0);
    TransformHierarchy::Destroy(hierarchy);
    EXPECT_EQ(resized->capacity, 9u);
    EXPECT_EQ(CheckTransformHierarchy(*resized), "");
    EXPECT_EQ(ChainNodeIds(*resized), (std::vector<int32_t>{0, 4, 5, 1, 2, 3}));
    for (int32_t element = 0; element < 6; ++element)
        EXPECT_EQ(tree.Node(static_cast<size_t>(ChainNodeIds(*resized)[static_cast<size_t>(element)])).element, element);
    // Node 5 is third in the chain 0, 4, 5, 1, 2, 3, so its scale must now be found at element 2
    // instead of 5.
    EXPECT_EQ(resized->localTRS[2].scale.x, 3.0f);
    // The six elements fill slots 0 to 5, and the three spare slots start at 6.
    EXPECT_EQ(resized->firstFree, 6);
}

struct CapacityCase
{
    uint32_t capacity;
    uint32_t used;
    uint32_t joining;
    uint32_t expected;
};

// When the elements fit, even exactly as in 2 + 2 = 4, the capacity stays. Otherwise the result is
// twice the number needed, not twice the old capacity: 2 + 3 = 5 gives 10, and 3 + 20 = 23 gives
// 46.
TEST(TransformHierarchy, CapacityForJoiningElementsDoublesOnlyWhenTheyDoNotFit)
{
    const CapacityCase cases[] = {
        {4, 4, 0, 4}, {4, 2, 2, 4}, {4, 2, 3, 10}, {1, 1, 1, 4}, {16, 3, 20, 46},
    };
    for (const CapacityCase& testCase : cases)
    {
        TransformHierarchy* hierarchy = TransformHierarchy::Create(testCase.capacity, kMemTransform);
        ASSERT_NE(hierarchy, nullptr);
        hierarchy->TakeFreeElements(static_cast<int32_t>(testCase.used) - 1);
        // Taking slots builds no tree, so the root's subtree size is set by hand to agree with the
        // number of slots used.
        hierarchy->subtreeSizes[0] = testCase.used;
        EXPECT_EQ(hierarchy->GetCapacityForAdditional(testCase.joining), testCase.expected)
            << testCase.capacity << " " << testCase.used << " " << testCase.joining;
        TransformHierarchy::Destroy(hierarchy);
    }
}

TEST(TransformHierarchy, SubtreeMarkingSetsOnlyInterestedBits)
{
    TestTransformTree tree;
    tree.AddNodes(kTwoBranches);
    TransformHierarchy* hierarchy = tree.Build(0, 0);
    ASSERT_NE(hierarchy, nullptr);
    hierarchy->changedSystems = 0;
    hierarchy->elementInterest[tree.Node(2).element] = 0x1;
    hierarchy->elementInterest[tree.Node(4).element] = 0x3;
    hierarchy->elementInterest[tree.Node(3).element] = 0x4;

    // Within node 1's branch no element watches 0x2. Node 4 does, but it lies outside the subtree,
    // so neither an element nor changedSystems may change.
    hierarchy->MarkSubtreeChanged(tree.Node(1).element, 0x2);
    for (size_t node = 0; node < tree.Size(); ++node)
        EXPECT_EQ(hierarchy->elementChanged[tree.Node(node).element], 0u) << node;
    EXPECT_EQ(hierarchy->changedSystems, 0u);

    // Each element receives only the marked bits it watches: node 2 gets 0x1 and node 3 gets 0x4.
    // Node 1 watches nothing, and node 4 is outside the branch although it watches 0x1. The
    // summary collects the bits that were really set, 0x1 | 0x4 = 0x5.
    hierarchy->MarkSubtreeChanged(tree.Node(1).element, 0x5);
    EXPECT_EQ(hierarchy->elementChanged[tree.Node(2).element], 0x1u);
    EXPECT_EQ(hierarchy->elementChanged[tree.Node(3).element], 0x4u);
    EXPECT_EQ(hierarchy->elementChanged[tree.Node(4).element], 0u);
    EXPECT_EQ(hierarchy->elementChanged[tree.Node(1).element], 0u);
    EXPECT_EQ(hierarchy->changedSystems, 0x5u);

    // The explicit setter ignores interest; clearing leaves changedSystems alone.
    hierarchy->SetElementChangedBits(tree.Node(5).element, 0x80, true);
    EXPECT_EQ(hierarchy->elementChanged[tree.Node(5).element], 0x80u);
    EXPECT_EQ(hierarchy->changedSystems, 0x85u);
    hierarchy->SetElementChangedBits(tree.Node(5).element, 0x80, false);
    EXPECT_EQ(hierarchy->elementChanged[tree.Node(5).element], 0u);
    // changedSystems can therefore name a system with no pending element left. Clearing one
    // element says nothing about the others, so the bit is kept.
    EXPECT_EQ(hierarchy->changedSystems, 0x85u);
}

struct LocalWriteCase
{
    const char* name;
    // 0 position, 1 rotation, 2 scale, 3 all three.
    int field;
    // The element's position before the write (rotation identity, scale 1).
    Vector3f start;
    // The new position for fields 0 and 3, the new scale for field 2; unused when only the
    // rotation is written.
    Vector3f vector;
    Quaternionf rotation;
    bool changed;
    // The expected pending bits of the written element, and also of changedSystems.
    uint64_t marked;
};

// A write that leaves the stored value equal returns false and marks nothing. Equality is numeric:
// -0 equals 0, while NaN equals nothing and so counts as a change. Rotations are normalised before
// comparing, so (0, 0, 0, 2) matches the identity. A position write marks 0x1, a rotation write
// 0x3 and a scale write 0x7, because systems watching position are told about rotation changes,
// and those watching position or rotation about scale changes.
TEST(TransformHierarchy, LocalWritesCompareBeforeMarking)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Interest copies: position 0x1, rotation 0x2, scale 0x4; every element watches all.
    const LocalWriteCase cases[] = {
        {"same position", 0, Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 2.0f, 3.0f), Quaternionf::identity(), false, 0},
        {"negative zero equals zero", 0, Vector3f(0.0f, 2.0f, 3.0f), Vector3f(-0.0f, 2.0f, 3.0f), Quaternionf::identity(), false, 0},
        {"new position", 0, Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 2.0f, 4.0f), Quaternionf::identity(), true, 0x1},
        {"nan position", 0, Vector3f(1.0f, 2.0f, 3.0f), Vector3f(nan, 2.0f, 3.0f), Quaternionf::identity(), true, 0x1},
        {"same rotation after normalising", 1, Vector3f(), Vector3f(), Quaternionf(0.0f, 0.0f, 0.0f, 2.0f), false, 0},
        {"zero rotation is the identity", 1, Vector3f(), Vector3f(), Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), false, 0},
        {"new rotation", 1, Vector3f(), Vector3f(), Quaternionf(0.0f, 1.0f, 0.0f, 0.0f), true, 0x3},
        {"same scale", 2, Vector3f(), Vector3f(1.0f, 1.0f, 1.0f), Quaternionf::identity(), false, 0},
        {"new scale", 2, Vector3f(), Vector3f(2.0f, 1.0f, 1.0f), Quaternionf::identity(), true, 0x7},
        {"all three unchanged", 3, Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), Quaternionf::identity(), false, 0},
        {"position among three", 3, Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 5.0f, 1.0f), Quaternionf::identity(), true, 0x1},
        {"rotation among three", 3, Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), Quaternionf(1.0f, 0.0f, 0.0f, 0.0f), true, 0x3},
    };
    for (const LocalWriteCase& testCase : cases)
    {
        TestTransformTree tree;
        tree.AddNodes({-1, 0});
        tree.Node(1).position = testCase.start;
        TransformHierarchy* hierarchy = tree.Build(0, 0);
        ASSERT_NE(hierarchy, nullptr);
        // Set by hand with one bit per kind of change, so the expected marks do not depend on
        // which systems the dispatcher has registered.
        hierarchy->positionInterest = 0x1;
        hierarchy->rotationInterest = 0x2;
        hierarchy->scaleInterest = 0x4;
        hierarchy->elementInterest[0] = 0x7;
        hierarchy->elementInterest[1] = 0x7;
        hierarchy->changedSystems = 0;
        bool changed = false;
        switch (testCase.field)
        {
                // clang-format off
        case 0: changed = hierarchy->SetLocalPosition(1, testCase.vector); break;
        case 1: changed = hierarchy->SetLocalRotation(1, testCase.rotation); break;
        case 2: changed = hierarchy->SetLocalScale(1, testCase.vector); break;
            // clang-format on
            default:
                // The scale always equals the stored one, so these cases show that the combined
                // setter marks by what changed and not by what was passed.
                changed = hierarchy->SetLocalPositionRotationScale(1, testCase.vector, testCase.rotation, Vector3f(1.0f, 1.0f, 1.0f));
                break;
        }
        EXPECT_EQ(changed, testCase.changed) << testCase.name;
        EXPECT_EQ(hierarchy->elementChanged[1], testCase.marked) << testCase.name;
        // Marking runs from the written element down, so its parent must stay unmarked even though
        // it watches the same bits.
        EXPECT_EQ(hierarchy->elementChanged[0], 0u) << testCase.name;
        EXPECT_EQ(hierarchy->changedSystems, testCase.marked) << testCase.name;
    }
}

TEST(TransformHierarchy, RotationWritesStoreTheNormalisedValueAndScaleWritesTheKind)
{
    TestTransformTree tree;
    tree.AddNodes({-1});
    TransformHierarchy* hierarchy = tree.Build(0, 0);
    ASSERT_NE(hierarchy, nullptr);
    // The quaternion has length 5, so 3 and 4 are stored as 0.6 and 0.8.
    EXPECT_TRUE(hierarchy->SetLocalRotation(0, Quaternionf(0.0f, 0.0f, 3.0f, 4.0f)));
    EXPECT_FLOAT_EQ(hierarchy->localTRS[0].rotation.z, 0.6f);
    EXPECT_FLOAT_EQ(hierarchy->localTRS[0].rotation.w, 0.8f);
    // A zero quaternion cannot be normalised and is stored as the identity. This returns true
    // because the stored rotation was different; written over an identity it would return false.
    EXPECT_TRUE(hierarchy->SetLocalRotation(0, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(hierarchy->localTRS[0].rotation, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(hierarchy->SetLocalScale(0, Vector3f(-2.0f, -2.0f, -2.0f)));
    EXPECT_EQ(hierarchy->scaleKinds[0], kScaleKindOddNegative | kScaleKindNonUniform);
    // The combined setter has to recompute the kind as well, or the odd-negative kind from the
    // previous write would remain.
    EXPECT_TRUE(hierarchy->SetLocalPositionRotationScale(0, Vector3f(), Quaternionf::identity(), Vector3f(2.0f, 2.0f, 2.0f)));
    EXPECT_EQ(hierarchy->scaleKinds[0], kScaleKindUniform);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
