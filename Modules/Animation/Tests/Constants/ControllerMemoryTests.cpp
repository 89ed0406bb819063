/*
 * Checks the mutable memory made from a controller constant, from creation through serialization
 * to validation. The usual path builds a constant, creates a memory with a RecordingBlobAllocator,
 * compares it with a dump or a byte stream, destroys it and requires that no block is still live.
 * DumpMemory turns a whole memory into text so that one comparison covers its nested records, and
 * HandWrittenMemory spells out the stream without using the writer. Constants sit in allocators
 * that must outlive them.
 */
#include "Modules/Animation/Constants/ControllerMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Constants/ControllerConstantValidation.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"
#include "Modules/Animation/Tests/Fixtures/ControllerBlobs.h"
#include "Modules/Animation/Tests/Fixtures/ControllerDump.h"
#include "Modules/Animation/Tests/Fixtures/ControllerShapes.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Tests/Fixtures/WrittenControllers.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ControllerBlobOwner;
using test::FloatBits;
using test::HandWrittenBytes;
using test::RecordingBlobAllocator;

// Dumps and expected strings both format floats through FloatBits, so the two sides of a
// comparison cannot differ by formatting. An empty array prints as "-".
std::string Floats(const float* values, uint32_t count)
{
    return test::ListOf(values, count, [](float v) { return FloatBits(v); });
}

// Every field the memory reaches, one line per record.
std::vector<std::string> DumpMemory(const ControllerMemory& memory)
{
    std::vector<std::string> lines;
    lines.push_back("memory machines=" + std::to_string(memory.m_StateMachineMemory.size()) +
                    " weights=" + Floats(memory.m_LayerWeights.data(), memory.m_LayerWeights.size()) +
                    " first=" + std::to_string(memory.m_FirstEval) + " playback=" + test::Flag(memory.m_InPlayback));
    for (const OffsetPtr<StateMachineMemory>& entry : memory.m_StateMachineMemory)
    {
        // A null entry gets a line of its own instead of being skipped, so later lines still stand
        // for the right machine.
        if (entry.IsNull())
        {
            lines.push_back("machine null");
            continue;
        }
        const StateMachineMemory& m = *entry;
        // Same order as the stream and the type tree. Floats gets the length as a literal 17
        // below, so a field added here needs that number raised too, or the dump leaves out the
        // last one.
        const float times[] = {m.m_CurrentStatePreviousTime,
                               m.m_NextStatePreviousTime,
                               m.m_InterruptedStatePreviousTime,
                               m.m_ExitStatePreviousTime,
                               m.m_CurrentStateDuration,
                               m.m_NextStateDuration,
                               m.m_NextStateBaseDuration,
                               m.m_ExitStateDuration,
                               m.m_InterruptedStateDuration,
                               m.m_CurrentStateSpeedModifier,
                               m.m_NextStateSpeedModifier,
                               m.m_ExitStateSpeedModifier,
                               m.m_InterruptedStateSpeedModifier,
                               m.m_TransitionStartTime,
                               m.m_TransitionTime,
                               m.m_TransitionDuration,
                               m.m_TransitionOffset};
        const bool flags[] = {m.m_InInterruptedTransition, m.m_InTransition,         m.m_InDynamicTransition, m.m_ActiveGotoState,
                              m.m_FixedTransition,         m.m_CleanAfterTransition, m.m_ResetPlayableGraph};
        std::string line = "machine auto=" + Floats(m.m_MotionSetAutoWeightArray.data(), m.m_MotionSetAutoWeightArray.size()) +
                           " states=" + std::to_string(m.m_CurrentStateIndex) + "," + std::to_string(m.m_NextStateIndex) + "," +
                           std::to_string(m.m_ExitStateIndex) + "," + std::to_string(m.m_InterruptedStateIndex) +
                           " transition=" + std::to_string(m.m_TransitionIndex) + "," + std::to_string(m.m_TransitionSourceStateIndex) +
                           "," + std::to_string(m.m_TransitionType) + " times=" + Floats(times, 17) + " flags=";
        for (bool flag : flags)
            line += test::Flag(flag);
        lines.push_back(line);
    }
    if (const ValueArray* values = memory.m_Values.Get())
    {
        auto vectors = [](const float3* items, uint32_t count) {
            // Three components only, as in the stream. The fixture builds a position from four
            // numbers, and the fourth must not make two otherwise equal memories differ.
            return test::ListOf(items, count, [](const float3& v) { return FloatBits(v.x) + "/" + FloatBits(v.y) + "/" + FloatBits(v.z); });
        };
        lines.push_back(
            "values pos=" + vectors(values->m_PositionValues.data(), values->m_PositionValues.size()) + " quat=" +
            test::ListOf(
                values->m_QuaternionValues.data(), values->m_QuaternionValues.size(),
                [](const float4& q) { return FloatBits(q.x) + "/" + FloatBits(q.y) + "/" + FloatBits(q.z) + "/" + FloatBits(q.w); }) +
            " scale=" + vectors(values->m_ScaleValues.data(), values->m_ScaleValues.size()) +
            " float=" + Floats(values->m_FloatValues.data(), values->m_FloatValues.size()) +
            " int=" + test::ListOf(values->m_IntValues.data(), values->m_IntValues.size(), [](int32_t v) { return std::to_string(v); }) +
            " bool=" + test::ListOf(values->m_BoolValues.data(), values->m_BoolValues.size(), [](bool v) { return test::Flag(v); }));
    }
    else
        lines.push_back("values null");
    return lines;
}

// The memory is not const because writing can replace its null pointers with default records.
// Those come from the allocator given here, so a memory that is destroyed later has to be written
// with the allocator that made it.
dynamic_array<uint8_t> WriteMemory(ControllerMemory& memory, BlobAllocator& allocator) { return test::WriteBlobBinary(memory, allocator); }

// A controller of the Python writer, read and checked.
struct LoadedController
{
    ControllerBlobOwner owner;
    std::vector<uint8_t> memoryBytes;
};

// Reads each written controller into an owner of its own and validates it. One that cannot be read
// fails the calling test and is left out, so the result may be shorter than count.
std::vector<std::unique_ptr<LoadedController>> LoadWriterControllers(int firstSeed, int count)
{
    std::vector<std::unique_ptr<LoadedController>> loaded;
    for (test::WrittenController& written : test::WriterControllers(firstSeed, count, true))
    {
        auto controller = std::make_unique<LoadedController>();
        test::ReadBinary(written.bytes, controller->owner, controller->owner.m_Allocator);
        EXPECT_NE(controller->owner.m_Controller, nullptr);
        if (controller->owner.m_Controller == nullptr)
            continue;
        EXPECT_TRUE(ValidateControllerConstant(*controller->owner.m_Controller, controller->owner.m_Allocator, "written"));
        controller->memoryBytes = written.memory;
        loaded.push_back(std::move(controller));
    }
    return loaded;
}

TEST(ControllerMemory, AFreshMemoryOfEachWrittenControllerHoldsItsDefaultsAndWritesTheWritersBytes)
{
    for (const auto& loaded : LoadWriterControllers(1, 16))
    {
        const ControllerConstant& constant = *loaded->owner.m_Controller;
        RecordingBlobAllocator allocator;
        ControllerMemory* memory = CreateControllerMemory(constant, allocator);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(FindControllerMemoryFault(*memory, constant), nullptr);
        ASSERT_EQ(memory->m_LayerWeights.size(), constant.m_LayerArray.size());
        for (uint32_t i = 0; i < constant.m_LayerArray.size(); ++i)
            EXPECT_EQ(FloatBits(memory->m_LayerWeights[i]), FloatBits(constant.m_LayerArray[i]->m_DefaultWeight));
        ASSERT_EQ(memory->m_StateMachineMemory.size(), constant.m_StateMachineArray.size());
        for (uint32_t i = 0; i < constant.m_StateMachineArray.size(); ++i)
        {
            // A fresh machine starts in the constant's default state, not in state 0, and has one
            // auto weight for each motion set.
            EXPECT_EQ(memory->m_StateMachineMemory[i]->m_CurrentStateIndex, constant.m_StateMachineArray[i]->m_DefaultState);
            EXPECT_EQ(memory->m_StateMachineMemory[i]->m_MotionSetAutoWeightArray.size(),
                      constant.m_StateMachineArray[i]->m_MotionSetCount);
        }
        // The writer's stream of the memory it expects: every default, the weights, the values.
        EXPECT_EQ(test::AsVector(WriteMemory(*memory, allocator)), loaded->memoryBytes);
        DestroyControllerMemory(memory, allocator);
        EXPECT_EQ(allocator.Live(), 0);
    }
}

// The shape reads as motion sets, default state, then one list of trees per state, so
// MachineShape{3, 2, ...} gives three auto weights and a current state of 2. Apart from that
// index, only the two transition indexes at -1 and the transition type at 1 are not zero.
TEST(ControllerMemory, StateMachineMemoryDefaultsAreThoseOfAFreshRecord)
{
    BlockBlobAllocator constants(kMemTempAlloc);
    const ControllerConstant* constant = test::BuildShapedController(
        constants, {0.25f, 1.0f}, {test::MachineShape{3, 2, {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}}}}, {kFloatType, kBoolType});
    RecordingBlobAllocator allocator;
    ControllerMemory* memory = CreateControllerMemory(*constant, allocator);
    ASSERT_NE(memory, nullptr);
    const std::string zero = FloatBits(0.0f);
    std::string times;
    for (int i = 0; i < 17; ++i)
        times += (i == 0 ? "" : ",") + zero;
    EXPECT_EQ(DumpMemory(*memory),
              (std::vector<std::string>{"memory machines=1 weights=" + FloatBits(0.25f) + "," + FloatBits(1.0f) + " first=0 playback=0",
                                        "machine auto=" + zero + "," + zero + "," + zero +
                                            " states=2,0,0,0 transition=-1,-1,1 times=" + times + " flags=0000000",
                                        "values pos=- quat=- scale=- float=" + zero + " int=- bool=0"}));
    DestroyControllerMemory(memory, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// With no layers and no machines both arrays keep a null pointer and cost no request, but the
// value array is made all the same, even with no values to hold.
TEST(ControllerMemory, AControllerWithoutMachinesOrLayersGetsOnlyItsValuesAndTheRecord)
{
    BlockBlobAllocator constants(kMemTempAlloc);
    const ControllerConstant* constant = test::BuildShapedController(constants, {}, {}, {});
    RecordingBlobAllocator allocator;
    ControllerMemory* memory = CreateControllerMemory(*constant, allocator);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->m_StateMachineMemory.data(), nullptr);
    EXPECT_EQ(memory->m_LayerWeights.data(), nullptr);
    EXPECT_FALSE(memory->m_Values.IsNull());
    // The record, then the value array's one block.
    EXPECT_EQ(allocator.Requests().size(), 2u);
    DestroyControllerMemory(memory, allocator);
    EXPECT_EQ(allocator.Live(), 0);
    // Null is accepted too, so the result of a failed create can be passed on unchecked.
    DestroyControllerMemory(nullptr, allocator);
}

// A first run without refusals counts the requests; the loop then refuses request 0, 1 and so on,
// each time in a fresh allocator. The create itself must give back what it made before the
// refusal, as the caller gets only null and has nothing to destroy.
TEST(ControllerMemory, ARefusedAllocationAtAnyStepGivesNullAndLeavesNothing)
{
    BlockBlobAllocator constants(kMemTempAlloc);
    const ControllerConstant* constant = test::BuildShapedController(
        constants, {1.0f, 0.5f}, {test::MachineShape{2, 0, {{-1, -1}}}, test::MachineShape{1, 0, {{-1}}}}, {kPositionType, kTriggerType});
    RecordingBlobAllocator counting;
    DestroyControllerMemory(CreateControllerMemory(*constant, counting), counting);
    // Four blocks are made once and two more for each machine, so two machines give 4 + 2 × 2 = 8.
    const int requests = static_cast<int>(counting.Requests().size());
    // Record, pointer array, weights, values, then each machine's record and weight array.
    EXPECT_EQ(requests, 8);
    for (int refused = 0; refused < requests; ++refused)
    {
        RecordingBlobAllocator allocator;
        allocator.RefuseRequest(refused);
        EXPECT_EQ(CreateControllerMemory(*constant, allocator), nullptr) << refused;
        EXPECT_EQ(allocator.Live(), 0) << refused;
    }
}

// One position, one quaternion, a float and a bool; one machine of two motion sets, one layer.
HandWrittenBytes HandWrittenMemory(float layerWeight, uint32_t currentState)
{
    // An array is written as its count followed by its elements, and a pointer adds no bytes of
    // its own.
    HandWrittenBytes bytes;
    bytes.Int32(1).Int32(2).Float(0.0f).Float(0.0f);
    bytes.Word(currentState).Word(0).Word(0).Word(0).Int32(-1).Int32(-1).Word(1);
    for (int i = 0; i < 17; ++i)
        bytes.Float(0.0f);
    for (int i = 0; i < 7; ++i)
        bytes.UInt8(0);
    // Seven one-byte flags end one byte short of a word, so padding has to come before the layer
    // count.
    bytes.Align();
    bytes.Int32(1).Float(layerWeight);
    // Positions three floats each, quaternions four; scales, floats, ints, bools; then padding.
    bytes.Int32(1).Float(1.0f).Float(2.0f).Float(3.0f);
    bytes.Int32(1).Float(0.0f).Float(0.0f).Float(0.0f).Float(1.0f);
    bytes.Int32(0).Int32(1).Float(-4.5f).Int32(0).Int32(1).UInt8(1).Align();
    // m_FirstEval, then m_InPlayback as a single byte. No padding follows, so the stream ends
    // unaligned.
    bytes.Int32(0).UInt8(0);
    return bytes;
}

// One layer, one machine with two motion sets and two states that starts in state 1, and one value
// each of four kinds. HandWrittenMemory(0.75f, 1) describes the memory of this controller, so the
// two have to be changed together.
struct SmallControllerFixture
{
    BlockBlobAllocator constants{kMemTempAlloc};
    ControllerConstant* constant = nullptr;
    SmallControllerFixture()
    {
        // The types come in mixed order, but values are stored by kind: the stream has the
        // position before the quaternion although the quaternion is named first here.
        constant = test::BuildShapedController(constants, {0.75f}, {test::MachineShape{2, 1, {{-1, -1}, {-1, -1}}}},
                                               {kQuaternionType, kFloatType, kPositionType, kBoolType});
        // The 9 has no place in the stream, which takes three floats for a position, so a writer
        // that let it through would break the byte comparison. The quaternion keeps its default,
        // written as 0, 0, 0, 1.
        constant->m_DefaultValues->m_PositionValues[0] = float3(1.0f, 2.0f, 3.0f, 9.0f);
        constant->m_DefaultValues->m_FloatValues[0] = -4.5f;
        constant->m_DefaultValues->m_BoolValues[0] = true;
    }
};

// Goes once in each direction. Reading starts from the hand-written bytes and not from the
// writer's output, so a mistake shared by writer and reader cannot cancel itself out.
TEST(ControllerMemory, BinaryStreamIsTheHandWrittenLayoutAndReadsBackFieldByField)
{
    SmallControllerFixture fixture;
    RecordingBlobAllocator allocator;
    ControllerMemory* memory = CreateControllerMemory(*fixture.constant, allocator);
    ASSERT_NE(memory, nullptr);
    const HandWrittenBytes expected = HandWrittenMemory(0.75f, 1);
    EXPECT_EQ(test::AsVector(WriteMemory(*memory, allocator)), expected.Get());

    // The value array alone: 4 + 12 + 4 + 16 + 4 × 4 bytes for a position and a quaternion.
    BlockBlobAllocator scratch(kMemTempAlloc);
    // Only two of the six kinds are present. The other four still write a count of zero, which
    // makes 4 + 12 + 4 + 16 + 16 = 52.
    const uint32_t types[] = {kPositionType, kQuaternionType};
    ValueArrayConstant* pair = ValueArrayConstantAllocFromTypes(types, 2, scratch);
    EXPECT_EQ(test::WriteBlobBinary(*ValueArrayAlloc(*pair, scratch), scratch).size(), 52u);

    BlockBlobAllocator reading(kMemTempAlloc);
    // The root is on the stack while its arrays and records come from reading. It is not passed to
    // DestroyControllerMemory, which would give back the root as well.
    ControllerMemory read;
    const test::BlobReadResult result = test::ReadBinary(expected.ToArray(), read, reading);
    EXPECT_EQ(result.consumed, expected.Get().size());
    EXPECT_FALSE(result.outOfBounds);
    EXPECT_EQ(DumpMemory(read), DumpMemory(*memory));
    EXPECT_TRUE(ValidateControllerMemory(read, *fixture.constant, "read"));

    // The tolerant read under the memory's own tree reads the same memory.
    ControllerMemory description;
    TypeTree tree;
    // A default-constructed memory is enough here: its arrays are empty, yet the tree describes
    // their elements, and the read below depends on that.
    test::BuildBlobTypeTree(description, tree);
    ControllerMemory tolerant;
    test::ReadBlobWithTypeTree(tree, expected.ToArray(), tolerant, reading, kTransferOptionNone);
    EXPECT_EQ(DumpMemory(tolerant), DumpMemory(*memory));
    DestroyControllerMemory(memory, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// The stream has no mark for a null pointer, so the writer puts a default record in its place, and
// does so in the memory being written, not in a copy.
TEST(ControllerMemory, WritingInstallsADefaultMachineMemoryForANullEntryAndDefaultValuesForNullValues)
{
    SmallControllerFixture fixture;
    RecordingBlobAllocator allocator;
    ControllerMemory* memory = CreateControllerMemory(*fixture.constant, allocator);
    ASSERT_NE(memory, nullptr);
    // Destroy first, then clear. Without the assignment the write would follow a dangling pointer,
    // and without the destroy the old blocks would still be live at the end.
    DestroyStateMachineMemory(memory->m_StateMachineMemory[0].Get(), allocator);
    memory->m_StateMachineMemory[0] = nullptr;
    ValueArrayFree(memory->m_Values.Get(), allocator);
    memory->m_Values = nullptr;

    HandWrittenBytes expected;
    // Unlike the machine that CreateControllerMemory made, the installed one knows nothing of the
    // constant: it has no auto weights instead of two, and its current state is 0 instead of the
    // default state 1.
    expected.Int32(1).Int32(0).Word(0).Word(0).Word(0).Word(0).Int32(-1).Int32(-1).Word(1);
    for (int i = 0; i < 17; ++i)
        expected.Float(0.0f);
    for (int i = 0; i < 7; ++i)
        expected.UInt8(0);
    expected.Align().Int32(1).Float(0.75f);
    // Six empty counts, one for each kind of value. They end on a word boundary, so the padding
    // after the bools adds nothing.
    for (int i = 0; i < 6; ++i)
        expected.Int32(0);
    expected.Int32(0).UInt8(0);
    EXPECT_EQ(test::AsVector(WriteMemory(*memory, allocator)), expected.Get());
    ASSERT_FALSE(memory->m_StateMachineMemory[0].IsNull());
    EXPECT_EQ(memory->m_StateMachineMemory[0]->m_TransitionIndex, -1);
    EXPECT_EQ(memory->m_StateMachineMemory[0]->m_TransitionType, 1u);
    ASSERT_FALSE(memory->m_Values.IsNull());
    // The installed records are the memory's own: destroying it gives them back too.
    DestroyControllerMemory(memory, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// Each row is depth, name and type, then flag letters if there are any. A vector adds an Array row
// with size and data rows under it, and a pointer adds one level more, which is why the fields of
// a machine are at depth 5 while their vector is at depth 1.
TEST(ControllerMemory, TypeTreeNamesEveryFieldWithItsTypeInOrder)
{
    std::vector<std::string> expected = {
        "0 Base ControllerMemory",   "1 m_StateMachineMemory vector",       "2 Array Array a", "3 size int", "3 data OffsetPtr",
        "4 data StateMachineMemory", "5 m_MotionSetAutoWeightArray vector", "6 Array Array a", "7 size int", "7 data float"};
    for (const char* index : {"m_CurrentStateIndex", "m_NextStateIndex", "m_ExitStateIndex", "m_InterruptedStateIndex"})
        expected.push_back(std::string("5 ") + index + " unsigned int");
    // Signed, unlike the state indexes above, since a fresh machine holds -1 in both.
    expected.push_back("5 m_TransitionIndex int");
    expected.push_back("5 m_TransitionSourceStateIndex int");
    expected.push_back("5 m_TransitionType unsigned int");
    for (const char* time :
         {"m_CurrentStatePreviousTime", "m_NextStatePreviousTime", "m_InterruptedStatePreviousTime", "m_ExitStatePreviousTime",
          "m_CurrentStateDuration", "m_NextStateDuration", "m_NextStateBaseDuration", "m_ExitStateDuration", "m_InterruptedStateDuration",
          "m_CurrentStateSpeedModifier", "m_NextStateSpeedModifier", "m_ExitStateSpeedModifier", "m_InterruptedStateSpeedModifier",
          "m_TransitionStartTime", "m_TransitionTime", "m_TransitionDuration", "m_TransitionOffset"})
        expected.push_back(std::string("5 ") + time + " float");
    for (const char* flag : {"m_InInterruptedTransition", "m_InTransition", "m_InDynamicTransition", "m_ActiveGotoState",
                             "m_FixedTransition", "m_CleanAfterTransition"})
        expected.push_back(std::string("5 ") + flag + " bool");
    // The last of the seven flags carries the a, at the place where HandWrittenMemory pads.
    expected.push_back("5 m_ResetPlayableGraph bool a");
    for (const char* row :
         {"1 m_LayerWeights vector", "2 Array Array a", "3 size int", "3 data float", "1 m_Values OffsetPtr a", "2 data ValueArray"})
        expected.push_back(row);
    struct Kind
    {
        const char* name;
        const char* element;
        int components;
    };
    for (const Kind& kind :
         {Kind{"m_PositionValues", "float3", 3}, Kind{"m_QuaternionValues", "float4", 4}, Kind{"m_ScaleValues", "float3", 3},
          Kind{"m_FloatValues", "float", 0}, Kind{"m_IntValues", "int", 0}, Kind{"m_BoolValues", "bool", 0}})
    {
        // Bools are the only one-byte elements here, and theirs is the vector after which the
        // stream is padded.
        const bool last = std::strcmp(kind.name, "m_BoolValues") == 0;
        expected.push_back(std::string("3 ") + kind.name + " vector" + (last ? " a" : ""));
        expected.push_back("4 Array Array a");
        expected.push_back("5 size int");
        expected.push_back(std::string("5 data ") + kind.element + (kind.components != 0 ? " v" : ""));
        // The vector flag reaches the components too.
        const char* names[] = {"x", "y", "z", "w"};
        for (int c = 0; c < kind.components; ++c)
            expected.push_back(std::string("6 ") + names[c] + " float v");
    }
    expected.push_back("1 m_FirstEval int");
    expected.push_back("1 m_InPlayback bool");
    // As one text per tree, so that a failure shows the rows that differ.
    auto joined = [](const std::vector<std::string>& rows) {
        std::string text;
        for (const std::string& row : rows)
            text += row + "\n";
        return text;
    };
    EXPECT_EQ(joined(test::TypeTreeRowsOf<ControllerMemory>()), joined(expected));
}

// The root stays at 48 bytes for every controller, because arrays and records are reached through
// pointers and do not count towards it.
TEST(ControllerMemory, TheRootTakesFortyEightBytesAndTheFlattenedCopyEqualsTheMemory)
{
    for (const auto& loaded : LoadWriterControllers(20, 6))
    {
        RecordingBlobAllocator allocator;
        ControllerMemory* memory = CreateControllerMemory(*loaded->owner.m_Controller, allocator);
        ASSERT_NE(memory, nullptr);
        // Moves some fields away from their defaults, since a flattened copy that lost them could
        // otherwise still look right.
        memory->m_FirstEval = kControllerFirstEvalDone;
        memory->m_InPlayback = true;
        if (memory->m_StateMachineMemory.size() != 0)
        {
            memory->m_StateMachineMemory[0]->m_TransitionTime = 0.5f;
            memory->m_StateMachineMemory[0]->m_InTransition = true;
        }
        EXPECT_EQ(BlobSizeTransfer::RootSize(*memory, kTransferOptionNone, kBlobTargetRunningPlayer), 48u);

        size_t size = 0;
        ControllerMemory* flat = BuildBlob(*memory, allocator, &size);
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(DumpMemory(*flat), DumpMemory(*memory));
        EXPECT_EQ(FindControllerMemoryFault(*flat, *loaded->owner.m_Controller), nullptr);
        // A plain copy of the block is a memory of its own.
        void* copy = allocator.Allocate(size, 16);
        std::memcpy(copy, flat, size);
        // The original goes before the comparison, so a copy whose pointers still led into the
        // first block would be reading freed memory.
        allocator.Deallocate(flat);
        EXPECT_EQ(DumpMemory(*static_cast<ControllerMemory*>(copy)), DumpMemory(*memory));
        // A flattened memory is one block and needs one Deallocate. The created one has its
        // records in separate blocks and needs DestroyControllerMemory.
        allocator.Deallocate(copy);
        DestroyControllerMemory(memory, allocator);
        EXPECT_EQ(allocator.Live(), 0);
    }
}

using MemoryMutation = std::function<void(ControllerMemory&)>;

TEST(ControllerMemory, AMemoryThatDoesNotFitItsControllerIsRefusedWithOneError)
{
    SmallControllerFixture fixture;
    struct Row
    {
        const char* name;
        MemoryMutation mutate;
    };
    BlockBlobAllocator scratch(kMemTempAlloc);
    // The fixture has one layer, one machine with two motion sets and states 0 and 1, one float
    // and one bool. State index 2 is therefore the first out of range, and 0xFFFFFFFF is not
    // accepted as a mark for "none". A transition source of -1 is valid, as a fresh memory holds
    // it, while 2 is not. The count rows change m_Count alone and leave the data pointer as it
    // was.
    const Row rows[] = {
        {"machine count", [](ControllerMemory& m) { m.m_StateMachineMemory.m_Count = 0; }},
        {"layer count", [](ControllerMemory& m) { m.m_LayerWeights.m_Count = 2; }},
        {"motion sets", [](ControllerMemory& m) { m.m_StateMachineMemory[0]->m_MotionSetAutoWeightArray.m_Count = 1; }},
        {"current state", [](ControllerMemory& m) { m.m_StateMachineMemory[0]->m_CurrentStateIndex = 2; }},
        {"next state", [](ControllerMemory& m) { m.m_StateMachineMemory[0]->m_NextStateIndex = 7; }},
        {"exit state", [](ControllerMemory& m) { m.m_StateMachineMemory[0]->m_ExitStateIndex = 2; }},
        {"interrupted state", [](ControllerMemory& m) { m.m_StateMachineMemory[0]->m_InterruptedStateIndex = 0xFFFFFFFFu; }},
        {"transition source", [](ControllerMemory& m) { m.m_StateMachineMemory[0]->m_TransitionSourceStateIndex = 2; }},
        {"null machine", [](ControllerMemory& m) { m.m_StateMachineMemory[0] = nullptr; }},
        {"null values", [](ControllerMemory& m) { m.m_Values = nullptr; }},
        {"value counts", [](ControllerMemory& m) { m.m_Values->m_FloatValues.m_Count = 2; }},
        {"bool counts", [](ControllerMemory& m) { m.m_Values->m_BoolValues.m_Count = 0; }},
    };
    for (const Row& row : rows)
    {
        // Each row gets a new memory, so no damage carries over. It is not destroyed record by
        // record, since after a row clears a pointer DestroyControllerMemory could no longer reach
        // every block.
        BlockBlobAllocator reading(kMemTempAlloc);
        ControllerMemory* memory = CreateControllerMemory(*fixture.constant, reading);
        ASSERT_NE(memory, nullptr);
        // The same memory has to pass before the change, or the refusal below would prove nothing.
        EXPECT_TRUE(ValidateControllerMemory(*memory, *fixture.constant, "sound")) << row.name;
        row.mutate(*memory);
        // Starts after the first validation, so the records counted are those of the refusal
        // alone.
        test::LogCapture log;
        EXPECT_FALSE(ValidateControllerMemory(*memory, *fixture.constant, "damaged")) << row.name;
        EXPECT_EQ(log.Records().size(), 1u) << row.name;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
