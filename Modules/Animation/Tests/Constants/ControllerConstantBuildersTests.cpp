/*
 * Runs the creators and destroyers of the controller's constants and checks the fields they write
 * and the storage they give back. RecordingBlobAllocator keeps the list of requests and the number
 * of live allocations, so a test can expect Live() to be zero once the matching destroyers have
 * run. Ownership differs by record: a ControllerConstant only refers to its layers, machines and
 * values, while a blend tree takes its nodes with it. Further tests refuse allocations, zero a
 * bare array, and read old data into the current layer array.
 */
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/ControllerWorkspace.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"
#include "Modules/Animation/Tests/Fixtures/ControllerBlobs.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordingBlobAllocator;

TEST(ControllerConstantBuilders, AConstantRefersToItsPiecesAndItsDestroyerLeavesThem)
{
    RecordingBlobAllocator allocator;
    ControllerConstant* empty = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_LayerArray.data(), nullptr);
    EXPECT_EQ(empty->m_StateMachineArray.size(), 0u);
    EXPECT_TRUE(empty->m_Values.IsNull());
    DestroyControllerConstant(empty, allocator);
    // The constant itself is the only request: arrays of length zero and null values ask the
    // allocator for nothing.
    EXPECT_EQ(allocator.Requests().size(), 1u);
    EXPECT_EQ(allocator.Live(), 0);

    // Without a value description the memory holds an empty value array and fits its constant.
    empty = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, allocator);
    ControllerMemory* memory = CreateControllerMemory(*empty, allocator);
    ASSERT_NE(memory, nullptr);
    ASSERT_FALSE(memory->m_Values.IsNull());
    EXPECT_EQ(memory->m_Values->m_FloatValues.size(), 0u);
    EXPECT_EQ(FindControllerMemoryFault(*memory, *empty), nullptr);
    DestroyControllerMemory(memory, allocator);
    DestroyControllerConstant(empty, allocator);
    EXPECT_EQ(allocator.Live(), 0);

    // A null layer entry is kept as a null entry, not refused or skipped, so the array still has
    // two elements.
    LayerConstant* layers[] = {CreateLayerConstant(0, 0, allocator), nullptr};
    StateMachineConstant* machines[] = {allocator.Construct<StateMachineConstant>(8)};
    ValueArrayConstant* values = ValueArrayConstantAlloc(kFloatType, 2, allocator);
    ValueArray* defaults = ValueArrayAlloc(*values, allocator);
    // The pieces are counted before the constant exists. The same count after
    // DestroyControllerConstant shows that it gave back its own storage and none of the layers,
    // machines or values.
    const int pieces = allocator.Live();
    ControllerConstant* constant = CreateControllerConstant(2, layers, 1, machines, values, defaults, allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_LayerArray.size(), 2u);
    EXPECT_EQ(constant->m_LayerArray[0].Get(), layers[0]);
    EXPECT_TRUE(constant->m_LayerArray[1].IsNull());
    EXPECT_EQ(constant->m_StateMachineArray[0].Get(), machines[0]);
    EXPECT_EQ(constant->m_Values.Get(), values);
    EXPECT_EQ(constant->m_DefaultValues.Get(), defaults);
    DestroyControllerConstant(constant, allocator);
    EXPECT_EQ(allocator.Live(), pieces);
    DestroyLayerConstant(layers[0], allocator);
    allocator.Deallocate(machines[0]);
    ValueArrayFree(defaults, allocator);
    ValueArrayConstantFree(values, allocator);
    // These destroyers have to accept null, because the creators return null on a refused
    // allocation and a caller may pass that result straight on.
    DestroyControllerConstant(nullptr, allocator);
    DestroyLayerConstant(nullptr, allocator);
    DestroyBlendTreeConstant(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(ControllerConstantBuilders, EachConstructorWritesItsDefaultsAndCopiesWhatItIsGiven)
{
    RecordingBlobAllocator allocator;
    LayerConstant* layer = CreateLayerConstant(2, 1, allocator);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_StateMachineIndex, 2u);
    EXPECT_EQ(layer->m_StateMachineMotionSetIndex, 1u);
    EXPECT_EQ(layer->m_BodyMask.word0 | layer->m_BodyMask.word1 | layer->m_BodyMask.word2, 0u);
    EXPECT_TRUE(layer->m_SkeletonMask.IsNull());
    EXPECT_EQ(layer->m_LayerBlendingMode, kLayerBlendingOverride);
    EXPECT_TRUE(layer->m_IKPass);
    EXPECT_FALSE(layer->m_SyncedLayerAffectsTiming);
    EXPECT_EQ(layer->m_DefaultWeight, 1.0f);
    EXPECT_EQ(layer->m_Binding, 0u);
    DestroyLayerConstant(layer, allocator);

    // A single-clip tree is one node without children. Its blend type still reads as 1D, so the
    // type alone does not tell that blend data exists: all three blend records are null here.
    BlendTreeConstant* single = CreateSingleClipBlendTree(7, allocator);
    ASSERT_NE(single, nullptr);
    ASSERT_EQ(single->m_NodeArray.size(), 1u);
    const BlendTreeNodeConstant& leaf = *single->m_NodeArray[0];
    EXPECT_EQ(leaf.m_ClipID, 7u);
    EXPECT_EQ(leaf.m_Duration, 1.0f);
    EXPECT_EQ(leaf.m_BlendType, kBlendTreeSimple1D);
    EXPECT_EQ(leaf.m_BlendEventID, 0xFFFFFFFFu);
    EXPECT_EQ(leaf.m_BlendEventYID, 0xFFFFFFFFu);
    EXPECT_EQ(leaf.m_ChildCount, 0u);
    EXPECT_TRUE(leaf.m_Blend1dData.IsNull() && leaf.m_Blend2dData.IsNull() && leaf.m_BlendDirectData.IsNull());
    DestroyBlendTreeConstant(single, allocator);

    uint32_t children[] = {1, 2, 3};
    float thresholds[] = {-1.0f, 0.0f, 2.5f};
    BlendTreeNodeConstant* node1d = CreateBlendTreeNode1D(0x1234, 3, children, thresholds, allocator);
    ASSERT_NE(node1d, nullptr);
    EXPECT_EQ(node1d->m_BlendType, kBlendTreeSimple1D);
    EXPECT_EQ(node1d->m_BlendEventID, 0x1234u);
    EXPECT_EQ(node1d->m_BlendEventYID, 0xFFFFFFFFu);
    EXPECT_EQ(node1d->m_ClipID, BlendTreeNodeConstant::kNoClip);
    ASSERT_EQ(node1d->m_ChildCount, 3u);
    // The indices are copied: the node's pointer differs from the local array's, so the caller's
    // array need not outlive the node.
    EXPECT_NE(node1d->m_ChildIndices.Get(), children);
    EXPECT_EQ(std::vector<uint32_t>(node1d->m_ChildIndices.Get(), node1d->m_ChildIndices.Get() + 3), std::vector<uint32_t>({1, 2, 3}));
    const BlobArray<float>& stored = node1d->m_Blend1dData->m_ChildThresholdArray;
    EXPECT_EQ(std::vector<float>(stored.begin(), stored.end()), std::vector<float>({-1.0f, 0.0f, 2.5f}));

    // The middle id has all its bits set and must be stored unchanged in its place, so that ids
    // stay matched with children by position.
    uint32_t ids[] = {11, 0xFFFFFFFFu, 13};
    BlendTreeNodeConstant* direct = CreateBlendTreeNodeDirect(3, children, ids, true, allocator);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->m_BlendType, kBlendTreeDirect);
    EXPECT_TRUE(direct->m_BlendDirectData->m_NormalizedBlendValues);
    const BlobArray<uint32_t>& storedIds = direct->m_BlendDirectData->m_ChildBlendEventIDArray;
    EXPECT_EQ(std::vector<uint32_t>(storedIds.begin(), storedIds.end()), std::vector<uint32_t>({11, 0xFFFFFFFFu, 13}));
    EXPECT_TRUE(direct->m_Blend1dData.IsNull());

    BlendTreeNodeConstant* leafNode = CreateBlendTreeLeafNode(4, true, 0.5f, 0.25f, allocator);
    ASSERT_NE(leafNode, nullptr);
    EXPECT_EQ(leafNode->m_ClipID, 4u);
    EXPECT_TRUE(leafNode->m_Mirror);
    EXPECT_EQ(leafNode->m_Duration, 0.5f);
    EXPECT_EQ(leafNode->m_CycleOffset, 0.25f);

    // A tree of the nodes with a null entry: its destroyer gives back every node and what it made.
    BlendTreeNodeConstant* nodes[] = {node1d, direct, nullptr, leafNode};
    // Unlike the controller constant, the tree owns the nodes handed to it. After
    // DestroyBlendTreeConstant the three node pointers dangle, and destroying a node separately
    // would give its storage back twice.
    BlendTreeConstant* tree = CreateBlendTreeConstant(nodes, 4, allocator);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->m_NodeArray[0].Get(), node1d);
    EXPECT_TRUE(tree->m_NodeArray[2].IsNull());
    DestroyBlendTreeConstant(tree, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// The playables' single-clip controller, as far as its pieces are built here: one layer of full
// body mask, one state of one leaf, and the values of another controller.
TEST(ControllerConstantBuilders, ASingleClipControllerPlaysItsLayerInFullAndIsTakenApartWithNothingLeft)
{
    RecordingBlobAllocator allocator;
    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);
    StateConstant* state = allocator.Construct<StateConstant>(8);
    // With one motion set the state needs one index, and index 0 names the first entry of its tree
    // array.
    int32_t* index = static_cast<int32_t*>(allocator.Allocate(4, 4));
    *index = 0;
    state->m_BlendTreeConstantIndexArray.Assign(index, 1);
    OffsetPtr<BlendTreeConstant>* treeEntry = static_cast<OffsetPtr<BlendTreeConstant>*>(allocator.Allocate(8, 8));
    // Allocate returns raw storage, so the pointer object is constructed in place before a value
    // is assigned to it.
    new (treeEntry) OffsetPtr<BlendTreeConstant>();
    *treeEntry = tree;
    state->m_BlendTreeConstantArray.Assign(treeEntry, 1);
    StateMachineConstant* machine = allocator.Construct<StateMachineConstant>(8);
    machine->m_MotionSetCount = 1;
    OffsetPtr<StateConstant>* stateEntry = static_cast<OffsetPtr<StateConstant>*>(allocator.Allocate(8, 8));
    new (stateEntry) OffsetPtr<StateConstant>();
    *stateEntry = state;
    machine->m_StateConstantArray.Assign(stateEntry, 1);
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    // Two full words and the low 19 bits of the third set 32 + 32 + 19 = 83 mask bits;
    // CreateLayerConstant had left all of them zero.
    layer->m_BodyMask.word0 = layer->m_BodyMask.word1 = 0xFFFFFFFFu;
    layer->m_BodyMask.word2 = 0x7FFFF;
    // The source description lives in a separate allocator. ValueArrayConstantCopy places its copy
    // in the recording one, so Live() counts the copy but not the source.
    BlockBlobAllocator other(kMemTempAlloc);
    const uint32_t types[] = {kFloatType, kBoolType};
    ValueArrayConstant* values = ValueArrayConstantCopy(*ValueArrayConstantAllocFromTypes(types, 2, other), allocator);
    ValueArray* defaults = ValueArrayAlloc(*values, allocator);
    ControllerConstant* constant = CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator);
    ASSERT_NE(constant, nullptr);

    ControllerMemory* memory = CreateControllerMemory(*constant, allocator);
    ASSERT_NE(memory, nullptr);
    // The starting weight matches the layer's m_DefaultWeight, which CreateLayerConstant set to 1.
    EXPECT_EQ(memory->m_LayerWeights[0], 1.0f);
    EXPECT_EQ(FindControllerMemoryFault(*memory, *constant), nullptr);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
    ASSERT_NE(workspace, nullptr);
    // The one machine holds one state whose tree has a single leaf, so its workspace needs room
    // for one leaf.
    EXPECT_EQ(workspace->m_StateMachineWorkspaces[0]->m_LeafCapacity, 1u);
    EXPECT_EQ(workspace->m_ValueFlagCount, 1u);

    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
    // The tree goes through its own destroyer, which also frees its node; the blocks made by hand
    // are returned one by one below.
    DestroyBlendTreeConstant(tree, allocator);
    for (void* piece : {static_cast<void*>(index), static_cast<void*>(treeEntry), static_cast<void*>(state), static_cast<void*>(stateEntry),
                        static_cast<void*>(machine)})
        allocator.Deallocate(piece);
    DestroyLayerConstant(layer, allocator);
    ValueArrayFree(defaults, allocator);
    ValueArrayConstantFree(values, allocator);
    // The constant goes last, when its pieces are already gone, so its destroyer must not follow
    // the pointers it holds.
    DestroyControllerConstant(constant, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(ControllerConstantBuilders, ARefusedAllocationAtAnyStepGivesNullAndLeavesNothing)
{
    uint32_t children[] = {1, 2};
    float thresholds[] = {0.0f, 1.0f};
    struct Row
    {
        const char* name;
        // Returns whether the creator succeeded. The destroyer is called without testing the
        // result first, so it also runs on null.
        std::function<bool(BlobAllocator&)> createAndDestroy;
    };
    const Row rows[] = {
        {"controller",
         [](BlobAllocator& a) {
             LayerConstant* layers[] = {nullptr, nullptr};
             // The state machine count is 1 with no source array behind it, so the creator must
             // not read entries through that null pointer.
             ControllerConstant* made = CreateControllerConstant(2, layers, 1, nullptr, nullptr, nullptr, a);
             DestroyControllerConstant(made, a);
             return made != nullptr;
         }},
        {"single clip tree",
         [](BlobAllocator& a) {
             BlendTreeConstant* made = CreateSingleClipBlendTree(3, a);
             DestroyBlendTreeConstant(made, a);
             return made != nullptr;
         }},
        {"1D node",
         [&](BlobAllocator& a) {
             BlendTreeNodeConstant* made = CreateBlendTreeNode1D(5, 2, children, thresholds, a);
             DestroyBlendTreeNodeConstant(made, a);
             return made != nullptr;
         }},
        {"direct node",
         [&](BlobAllocator& a) {
             BlendTreeNodeConstant* made = CreateBlendTreeNodeDirect(2, children, children, false, a);
             DestroyBlendTreeNodeConstant(made, a);
             return made != nullptr;
         }},
    };
    for (const Row& row : rows)
        test::ExpectEveryRefusalGivesBack(row.name, row.createAndDestroy);
}

TEST(ControllerConstantBuilders, AZeroedBlobArrayKeepsItsCountAndIsNullWithoutStorage)
{
    RecordingBlobAllocator allocator;
    BlobArray<float> array;
    InitZeroedBlobArray(array, 3, allocator);
    ASSERT_NE(array.data(), nullptr);
    EXPECT_EQ(std::vector<float>(array.begin(), array.end()), std::vector<float>(3, 0.0f));
    EXPECT_EQ(allocator.Requests().back().alignment, 4u);
    // The storage is returned by hand before the array is set up again, since the next call
    // replaces the pointer.
    allocator.Deallocate(array.data());
    InitZeroedBlobArray(array, 0, allocator);
    EXPECT_EQ(array.data(), nullptr);
    // Requests are numbered from zero, so the count of those made so far is the number of the next
    // one.
    allocator.RefuseRequest(static_cast<int>(allocator.Requests().size()));
    BlobArray<uint32_t> refused;
    InitZeroedBlobArray(refused, 5, allocator);
    // After a refusal the count still says 5 while the data is null. Callers have to test data()
    // to notice the failure; size() alone would let them read through null.
    EXPECT_EQ(refused.m_Count, 5u);
    EXPECT_EQ(refused.data(), nullptr);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(ControllerConstantBuilders, OldDataNamingTheHumanLayerArrayFillsTheLayerArray)
{
    // The renames live in a global table, so both registrations have to come before the read that
    // depends on them.
    RegisterTypeConversions();
    RegisterControllerConstantRenames();
    EXPECT_NE(FindFieldRenames(GetGlobalFieldRenames(), "ControllerConstant", "m_LayerCount"), nullptr);
    BlockBlobAllocator allocator(kMemTempAlloc);
    test::OldControllerConstant old;
    test::MakeRecords(allocator, old.m_LayerArray, 2);
    // Each record gets a change in a different field, so the read has to deliver both records in
    // order, not just the right count.
    old.m_LayerArray[0]->m_DefaultWeight = 0.25f;
    old.m_LayerArray[1]->m_StateMachineMotionSetIndex = 3;
    const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(old, allocator);
    // The tree is built from the old record type and so describes the old fields; the read uses it
    // to fill the current ControllerConstant.
    TypeTree tree;
    test::BuildBlobTypeTree(old, tree);
    ControllerConstant read;
    test::ReadBlobWithTypeTree(tree, bytes, read, allocator, kTransferOptionNone);
    ASSERT_EQ(read.m_LayerArray.size(), 2u);
    EXPECT_EQ(read.m_LayerArray[0]->m_DefaultWeight, 0.25f);
    EXPECT_EQ(read.m_LayerArray[1]->m_StateMachineMotionSetIndex, 3u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
