/*
 * Checks how controller data is read, written, described and validated. Streams from a separate
 * writer are read into a ControllerBlobOwner, dumped, validated and written back, and then read
 * once more through a type tree. Other tests fix the bytes of an empty controller, the rows of the
 * type tree, and how the stored size decides the allocator's first block. The validation tests
 * start from a sound controller, break one rule at a time and expect a single logged error; the
 * last one shows that null records are filled with empty ones instead.
 */
#include "Modules/Animation/Constants/ControllerConstant.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Constants/ControllerConstantValidation.h"
#include "Modules/Animation/Tests/Fixtures/ControllerBlobs.h"
#include "Modules/Animation/Tests/Fixtures/ControllerDump.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Tests/Fixtures/WrittenControllers.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ControllerBlobOwner;
using test::HandWrittenBytes;

using test::WrittenController;
using test::WriterControllers;

dynamic_array<uint8_t> WriteOwner(ControllerBlobOwner& owner) { return test::WriteBlobBinary(owner, owner.m_Allocator); }

TEST(ControllerConstant, StreamsOfAnIndependentWriterReadToItsDumpAndWriteBackTheSameBytes)
{
    RegisterTypeConversions();
    ControllerBlobOwner description;
    TypeTree tree;
    test::BuildBlobTypeTree(description, tree);
    for (const WrittenController& written : WriterControllers(1, 16))
    {
        ControllerBlobOwner binary;
        const test::BlobReadResult result = test::ReadBinary(written.bytes, binary, binary.m_Allocator);
        // Equal counts mean that nothing in the stream was left unread; the flag separately rules
        // out reads beyond its end.
        EXPECT_EQ(result.consumed, written.bytes.size());
        EXPECT_FALSE(result.outOfBounds);
        ASSERT_NE(binary.m_Controller, nullptr);
        EXPECT_EQ(test::DumpControllerConstant(*binary.m_Controller, binary.m_ControllerSize), written.dump);
        EXPECT_TRUE(ValidateControllerConstant(*binary.m_Controller, binary.m_Allocator, "written"));
        // The write follows the validation, which can add missing records through the allocator.
        // Equal bytes therefore also show that it changed nothing that is stored for a sound
        // controller.
        EXPECT_EQ(test::AsVector(WriteOwner(binary)), test::AsVector(written.bytes));

        // The tolerant read under the current tree reads the same controller.
        ControllerBlobOwner tolerant;
        test::ReadBlobWithTypeTree(tree, written.bytes, tolerant, tolerant.m_Allocator, kTransferOptionNone);
        ASSERT_NE(tolerant.m_Controller, nullptr);
        EXPECT_EQ(test::DumpControllerConstant(*tolerant.m_Controller, tolerant.m_ControllerSize), written.dump);
    }
}

TEST(ControllerConstant, AnOwnerWithoutARootWritesAnEmptyController)
{
    ControllerBlobOwner owner;
    owner.m_ControllerSize = 200;
    // The size, the layer, state-machine and value counts, then the six counts of the values.
    HandWrittenBytes expected;
    expected.Word(200);
    for (int i = 0; i < 9; ++i)
        expected.Int32(0);
    EXPECT_EQ(test::AsVector(WriteOwner(owner)), expected.Get());
    ControllerBlobOwner read;
    // One size word and nine counts of four bytes make 40, so the read uses up the whole stream.
    EXPECT_EQ(test::ReadBinary(expected.ToArray(), read, read.m_Allocator).consumed, 40u);
    // The read makes a root, and both value records with it, even when every count is zero; only
    // the arrays stay empty.
    ASSERT_NE(read.m_Controller, nullptr);
    EXPECT_TRUE(read.m_Controller->m_LayerArray.empty());
    EXPECT_FALSE(read.m_Controller->m_Values.IsNull() || read.m_Controller->m_DefaultValues.IsNull());
}

TEST(ControllerConstant, ALayerWithoutStoredDataHoldsItsDefaults)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    // The record comes straight from its constructor, not from CreateLayerConstant, so these
    // defaults belong to the type itself.
    const LayerConstant* layer = allocator.Construct<LayerConstant>(8);
    EXPECT_EQ(layer->m_BodyMask.word0 | layer->m_BodyMask.word1 | layer->m_BodyMask.word2, 0u);
    EXPECT_TRUE(layer->m_SkeletonMask.IsNull());
    EXPECT_EQ(layer->m_LayerBlendingMode, kLayerBlendingOverride);
    EXPECT_TRUE(layer->m_IKPass);
    EXPECT_FALSE(layer->m_SyncedLayerAffectsTiming);
}

TEST(ControllerConstant, TypeTreeOfThePairNamesTheRootAndTheLayerFieldsExactly)
{
    const std::vector<std::string> rows = test::TypeTreeRowsOf<ControllerBlobOwner>();
    std::vector<std::string> shallow;
    // Each row starts with its depth. The first condition keeps depths 0 to 2; the second needs a
    // blank after that digit and so drops rows such as "10 size int", which also begin with 1.
    for (const std::string& row : rows)
        if (row[0] <= '2' && row[1] == ' ')
            shallow.push_back(row);
    EXPECT_EQ(shallow, (std::vector<std::string>{"0 Base ControllerBlobOwner", "1 m_ControllerSize unsigned int",
                                                 "1 m_Controller ControllerConstant", "2 m_LayerArray vector",
                                                 "2 m_StateMachineArray vector", "2 m_Values OffsetPtr", "2 m_DefaultValues OffsetPtr"}));
    // Depth 5 follows from the nesting: m_LayerArray is at 2, its Array at 3, the OffsetPtr
    // element at 4 and the layer it points to at 5.
    const std::vector<std::string> layer = {"5 data LayerConstant",
                                            "6 m_StateMachineIndex unsigned int",
                                            "6 m_StateMachineMotionSetIndex unsigned int",
                                            "6 m_BodyMask HumanPoseMask",
                                            "7 word0 unsigned int",
                                            "7 word1 unsigned int",
                                            "7 word2 unsigned int",
                                            "6 m_SkeletonMask OffsetPtr",
                                            "7 data SkeletonMask",
                                            "8 m_Data vector",
                                            "9 Array Array a",
                                            "10 size int",
                                            "10 data SkeletonMaskElement",
                                            "11 m_PathHash unsigned int",
                                            "11 m_Weight float",
                                            "6 m_Binding unsigned int",
                                            "6 (int&)m_LayerBlendingMode int",
                                            "6 m_DefaultWeight float",
                                            "6 m_IKPass bool",
                                            "6 m_SyncedLayerAffectsTiming bool a"};
    const auto start = std::find(rows.begin(), rows.end(), layer[0]);
    ASSERT_NE(start, rows.end());
    // The slice is cut at the end of the rows, so a tree that is too short gives a shorter vector
    // and a failed comparison, not a read past the end.
    EXPECT_EQ(std::vector<std::string>(start, start + static_cast<std::ptrdiff_t>(std::min<size_t>(layer.size(), rows.end() - start))),
              layer);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "5 data StateMachineConstant"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "3 data ValueArrayConstant"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "3 data ValueArray"), rows.end());
}

TEST(ControllerConstant, AReadReservesTheStoredSizeOnceAndReusesTheRoot)
{
    WrittenController written = WriterControllers(3, 1)[0];
    struct Row
    {
        uint32_t storedSize;
        size_t limit;
        // A non-zero stored size gives a first block of the smaller of size and limit: 65536
        // against 1048576 gives 65536, and 65536 against 64 gives 64. Zero reserves nothing.
        size_t firstBlockSize;
        bool oneBlock;
    };
    // A reservation that holds the blob; one the data asks for but the limit cuts, after which
    // allocation goes on in further blocks; none, so the allocator's own first block.
    for (const Row& row : {Row{1u << 16, 1u << 20, 1u << 16, true}, Row{1u << 16, 64, 64, false},
                           Row{0, 1u << 20, LinearBlobAllocator::kDefaultMinimumBlockSize, true}})
    {
        // The stored size is the first word of the stream, so overwriting four bytes changes it
        // and leaves the controller's own data alone.
        std::memcpy(written.bytes.data(), &row.storedSize, 4);
        ControllerBlobOwner owner;
        owner.m_ReservationLimit = row.limit;
        test::ReadBinary(written.bytes, owner, owner.m_Allocator);
        ASSERT_NE(owner.m_Controller, nullptr);
        // Blocks are counted before the second read, which draws on the same allocator and may add
        // more.
        EXPECT_EQ(owner.m_Allocator.GetBlockCount() == 1, row.oneBlock) << row.storedSize << " " << row.limit;
        EXPECT_EQ(owner.m_Allocator.GetFirstBlock()->dataSize, row.firstBlockSize) << row.storedSize << " " << row.limit;

        // A second read keeps the root and gives the arrays fresh storage in the same allocator.
        ControllerConstant* root = owner.m_Controller;
        const void* layers = root->m_LayerArray.data();
        test::ReadBinary(written.bytes, owner, owner.m_Allocator);
        EXPECT_EQ(owner.m_Controller, root);
        EXPECT_NE(root->m_LayerArray.data(), layers);
        // The overwritten size is passed to the dump, so its contents can differ from the written
        // one; only the lengths are compared.
        EXPECT_EQ(test::DumpControllerConstant(*root, owner.m_ControllerSize).size(), written.dump.size());
    }
}

// One rule of the check per row: a mutation of a sound controller that breaks it, applied to the
// first record it fits; false when the controller has no such record.
using Mutation = std::function<bool(ControllerConstant&)>;

// Calls visit with each node, its position in its tree and the tree's node count, and stops at the
// first call that returns true. No pointer is tested for null, so the controller must come from a
// complete read.
template<class Visit>
bool ForEachNode(ControllerConstant& constant, Visit visit)
{
    for (const OffsetPtr<StateMachineConstant>& machine : constant.m_StateMachineArray)
        for (const OffsetPtr<StateConstant>& state : machine->m_StateConstantArray)
            for (const OffsetPtr<BlendTreeConstant>& tree : state->m_BlendTreeConstantArray)
                for (uint32_t j = 0; j < tree->m_NodeArray.size(); ++j)
                    if (visit(*tree->m_NodeArray[j], j, tree->m_NodeArray.size()))
                        return true;
    return false;
}

// Works like ForEachNode one level higher, and also passes the machine that holds the state.
template<class Visit>
bool ForEachState(ControllerConstant& constant, Visit visit)
{
    for (const OffsetPtr<StateMachineConstant>& machine : constant.m_StateMachineArray)
        for (const OffsetPtr<StateConstant>& state : machine->m_StateConstantArray)
            if (visit(*state, *machine))
                return true;
    return false;
}

TEST(ControllerConstantValidation, EachIndexMovedOutOfRangeIsRefusedWithOneError)
{
    // A row pairs a change with a part of the message it must cause. Rows may share a message, as
    // the two for a child index do when they cross the two ends of its range.
    struct Row
    {
        const char* fault;
        Mutation mutate;
    };
    const Row rows[] = {
        {"child is not after it",
         [](ControllerConstant& c) {
             return ForEachNode(c, [](BlendTreeNodeConstant& n, uint32_t j, uint32_t) {
                 if (n.m_ChildCount == 0)
                     return false;
                 // A child must come strictly after its parent, which rules out cycles among the
                 // nodes. Giving node j the child j is the closest value that breaks this.
                 n.m_ChildIndices[0] = j;
                 return true;
             });
         }},
        {"child is not after it",
         [](ControllerConstant& c) {
             return ForEachNode(c, [](BlendTreeNodeConstant& n, uint32_t, uint32_t count) {
                 if (n.m_ChildCount == 0)
                     return false;
                 // This is the upper end of the range: with 4 nodes the valid positions end at 3,
                 // and 4 is the first refused.
                 n.m_ChildIndices[n.m_ChildCount - 1] = count;
                 return true;
             });
         }},
        {"thresholds are not one per child",
         [](ControllerConstant& c) {
             return ForEachNode(c, [](BlendTreeNodeConstant& n, uint32_t, uint32_t) {
                 if (n.m_BlendType != kBlendTreeSimple1D || n.m_ChildCount == 0)
                     return false;
                 // A leaf can be a 1D node without children, which has no threshold to drop and is
                 // skipped above. Here only the count shrinks: three children with three
                 // thresholds become three children with two.
                 --n.m_Blend1dData->m_ChildThresholdArray.m_Count;
                 return true;
             });
         }},
        {"parameters are not one per child",
         [](ControllerConstant& c) {
             return ForEachNode(c, [](BlendTreeNodeConstant& n, uint32_t, uint32_t) {
                 if (n.m_BlendType != kBlendTreeDirect)
                     return false;
                 --n.m_BlendDirectData->m_ChildBlendEventIDArray.m_Count;
                 return true;
             });
         }},
        {"positions are not one per child",
         [](ControllerConstant& c) {
             return ForEachNode(c, [](BlendTreeNodeConstant& n, uint32_t, uint32_t) {
                 if (n.m_BlendType != kBlendTreeSimpleDirectional2D)
                     return false;
                 --n.m_Blend2dData->m_ChildPositionArray.m_Count;
                 return true;
             });
         }},
        {"magnitudes are not one per child",
         [](ControllerConstant& c) {
             return ForEachNode(c, [](BlendTreeNodeConstant& n, uint32_t, uint32_t) {
                 if (n.m_BlendType != kBlendTreeFreeformDirectional2D)
                     return false;
                 --n.m_Blend2dData->m_ChildMagnitudeArray.m_Count;
                 return true;
             });
         }},
        {"pair data are not one per pair",
         [](ControllerConstant& c) {
             return ForEachNode(c, [](BlendTreeNodeConstant& n, uint32_t, uint32_t) {
                 if (n.m_BlendType != kBlendTreeFreeformCartesian2D)
                     return false;
                 --n.m_Blend2dData->m_ChildPairAvgMagInvArray.m_Count;
                 return true;
             });
         }},
        {"neighbour is not one of its children",
         [](ControllerConstant& c) {
             return ForEachNode(c, [](BlendTreeNodeConstant& n, uint32_t, uint32_t) {
                 // m_Blend2dData is followed here whatever the node's blend type, so the read must
                 // have made that record for every node visited.
                 for (MotionNeighborList& list : n.m_Blend2dData->m_ChildNeighborListArray)
                     if (!list.m_NeighborArray.empty())
                     {
                         // Neighbours number the node's children from zero, so with 3 children 0
                         // to 2 are valid and 3 is the first refused.
                         list.m_NeighborArray[0] = n.m_ChildCount;
                         return true;
                     }
                 return false;
             });
         }},
        {"indices are not one per motion set",
         [](ControllerConstant& c) {
             return ForEachState(c, [](StateConstant& s, StateMachineConstant&) {
                 --s.m_BlendTreeConstantIndexArray.m_Count;
                 return true;
             });
         }},
        {"index names no tree",
         [](ControllerConstant& c) {
             return ForEachState(c, [](StateConstant& s, StateMachineConstant&) {
                 s.m_BlendTreeConstantIndexArray[0] = static_cast<int32_t>(s.m_BlendTreeConstantArray.size());
                 return true;
             });
         }},
        {"index names no tree",
         [](ControllerConstant& c) {
             return ForEachState(c, [](StateConstant& s, StateMachineConstant&) {
                 // The index is signed, so it also needs a lower bound, which the row above does
                 // not reach.
                 s.m_BlendTreeConstantIndexArray[0] = -2;
                 return true;
             });
         }},
        {"default state is not one of its states",
         [](ControllerConstant& c) {
             StateMachineConstant& machine = *c.m_StateMachineArray[0];
             // Needs a first machine with states. With 2 states the default becomes 2, one past
             // the last; with none it would become 0, which the check accepts.
             machine.m_DefaultState = machine.m_StateConstantArray.size();
             return true;
         }},
        {"without states has more motion sets",
         [](ControllerConstant& c) {
             StateMachineConstant& machine = *c.m_StateMachineArray[0];
             machine.m_StateConstantArray.Assign(nullptr, 0);
             // Resetting the default state keeps the motion set count as the only fault left;
             // otherwise the default state could be reported in its place.
             machine.m_DefaultState = 0;
             machine.m_MotionSetCount = 0xFFFFFFFFu;
             return true;
         }},
        {"layer's state machine is not one",
         [](ControllerConstant& c) {
             c.m_LayerArray[0]->m_StateMachineIndex = c.m_StateMachineArray.size();
             return true;
         }},
        {"layer's motion set is not one",
         [](ControllerConstant& c) {
             LayerConstant& layer = *c.m_LayerArray[0];
             // The count is taken from the machine this layer uses, since each machine has its own
             // number of motion sets.
             layer.m_StateMachineMotionSetIndex = c.m_StateMachineArray[layer.m_StateMachineIndex]->m_MotionSetCount;
             return true;
         }},
        {"value's slot is outside",
         [](ControllerConstant& c) {
             for (ValueConstant& value : c.m_Values->m_ValueArray)
                 if (value.m_Type == kBoolType || value.m_Type == kTriggerType)
                 {
                     // Triggers are stored with the bools, so both types index m_BoolValues, and
                     // its size is the first slot outside.
                     value.m_Index = c.m_DefaultValues->m_BoolValues.size();
                     return true;
                 }
             return false;
         }},
        {"value's slot is outside",
         [](ControllerConstant& c) {
             for (ValueConstant& value : c.m_Values->m_ValueArray)
                 if (value.m_Type == kQuaternionType)
                 {
                     // Quaternions have an array of their own, so the bound has to be picked by
                     // the value's type.
                     value.m_Index = c.m_DefaultValues->m_QuaternionValues.size();
                     return true;
                 }
             return false;
         }},
    };
    const std::vector<WrittenController> controllers = WriterControllers(1, 16);
    for (const Row& row : rows)
    {
        bool applied = false;
        for (const WrittenController& written : controllers)
        {
            // Every attempt reads a fresh controller from the unchanged bytes, so one row's damage
            // never reaches another.
            ControllerBlobOwner owner;
            test::ReadBinary(written.bytes, owner, owner.m_Allocator);
            if (!row.mutate(*owner.m_Controller))
                continue;
            applied = true;
            // The capture starts after the read and the change, so it holds only what the
            // validation logs.
            test::LogCapture log;
            EXPECT_FALSE(ValidateControllerConstant(*owner.m_Controller, owner.m_Allocator, "Walker", 77)) << row.fault;
            const std::vector<test::CapturedRecord> records = log.Records();
            ASSERT_EQ(records.size(), 1u) << row.fault;
            EXPECT_NE(records[0].message.find("AnimatorController 'Walker'"), std::string::npos) << records[0].message;
            EXPECT_NE(records[0].message.find(row.fault), std::string::npos) << records[0].message;
            EXPECT_EQ(records[0].instanceID, 77);
            break;
        }
        // A row that found no fitting controller would otherwise pass without checking its rule.
        EXPECT_TRUE(applied) << "no written controller has a record for: " << row.fault;
    }
}

TEST(ControllerConstantValidation, RecordsATolerantReadLeftNullGetEmptyDefaults)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    ControllerConstant constant;
    test::MakeRecords(allocator, constant.m_StateMachineArray, 1);
    StateMachineConstant& machine = *constant.m_StateMachineArray[0];
    // The motion set count, the one index and the one tree agree with each other, so the only
    // things missing are the records left null.
    machine.m_MotionSetCount = 1;
    test::MakeRecords(allocator, machine.m_StateConstantArray, 1);
    StateConstant& state = *machine.m_StateConstantArray[0];
    test::FillArray(allocator, state.m_BlendTreeConstantIndexArray, {0});
    test::MakeRecords(allocator, state.m_BlendTreeConstantArray, 1);
    test::MakeRecords(allocator, state.m_BlendTreeConstantArray[0]->m_NodeArray, 1);
    test::MakeRecords(allocator, constant.m_LayerArray, 1);
    const BlendTreeNodeConstant& node = *state.m_BlendTreeConstantArray[0]->m_NodeArray[0];
    ASSERT_TRUE(node.m_Blend1dData.IsNull() && constant.m_Values.IsNull() && constant.m_LayerArray[0]->m_SkeletonMask.IsNull());
    test::LogCapture log;
    // Validation changes the constant: it makes the missing records in the given allocator,
    // without logging, and accepts the result.
    EXPECT_TRUE(ValidateControllerConstant(constant, allocator, "Old"));
    EXPECT_TRUE(log.Records().empty());
    EXPECT_FALSE(node.m_Blend1dData.IsNull() || node.m_Blend2dData.IsNull() || node.m_BlendDirectData.IsNull());
    EXPECT_FALSE(constant.m_Values.IsNull() || constant.m_DefaultValues.IsNull());
    EXPECT_FALSE(constant.m_LayerArray[0]->m_SkeletonMask.IsNull());
    EXPECT_TRUE(constant.m_DefaultValues->m_FloatValues.empty());

    // A machine without states keeps default state 0; a record that cannot be made is a fault.
    machine.m_StateConstantArray.m_Count = 0;
    // Count and pointer are cleared together so that the array is truly empty. One motion set is
    // still accepted without states, unlike the huge count in the test above.
    machine.m_StateConstantArray.m_Data = nullptr;
    EXPECT_TRUE(ValidateControllerConstant(constant, allocator, "Old"));
    // Only the default values are null again; the first validation filled the rest. The refused
    // request 0 is therefore the one that would make them.
    constant.m_DefaultValues = nullptr;
    test::RecordingBlobAllocator refusing;
    refusing.RefuseRequest(0);
    EXPECT_FALSE(ValidateControllerConstant(constant, refusing, "Old"));
    // The capture has run since before the first validation, so the single record belongs to the
    // failed one.
    EXPECT_EQ(log.Records().size(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
