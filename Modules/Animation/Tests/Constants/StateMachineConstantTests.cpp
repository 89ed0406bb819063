#include "Modules/Animation/Constants/StateMachineConstant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Tests/Fixtures/ControllerBlobs.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;

// The stream stores counts in place of offsets: three 4-byte counts, eight ids, two floats and
// four flags make 12 + 32 + 8 + 4 = 56 bytes. The flattened blob of the same record is larger
// because it also holds offsets and padding.
TEST(StateMachineConstant, AnEmptyStateIs56BytesOfItsDefaults)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    StateConstant* state = allocator.Construct<StateConstant>(8);
    EXPECT_EQ(state->m_Speed, 1.0f);
    EXPECT_TRUE(state->m_IKOnFeet && state->m_WriteDefaultValues);
    EXPECT_FALSE(state->m_Loop || state->m_Mirror);
    // The first and the last of the eight ids are set, with six zero words between them, so an id
    // that is missing or moved shows up in the bytes.
    state->m_NameID = 0x10;
    state->m_TimeParamID = 0x80;
    HandWrittenBytes expected;
    expected.Int32(0).Int32(0).Int32(0).Word(0x10);
    for (int i = 0; i < 6; ++i)
        expected.Word(0);
    expected.Word(0x80).Float(1.0f).Float(0).UInt8(1).UInt8(1).UInt8(0).UInt8(0);
    ASSERT_EQ(expected.Size(), 56u);
    EXPECT_EQ(test::AsVector(test::WriteBlobBinary(*state, allocator)), expected.Get());
}

// Fills every array of the machine at least once, writes it, reads it back and writes the copy
// again. Values are chosen to differ from the defaults, such as speed -2 and a set mirror flag, so
// a field that the reader skips is noticed.
TEST(StateMachineConstant, AMachineWithStatesTransitionsAndSelectorsReadsBack)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    StateMachineConstant machine;
    test::MakeRecords(allocator, machine.m_StateConstantArray, 1);
    StateConstant& state = *machine.m_StateConstantArray[0];
    test::MakeRecords(allocator, state.m_TransitionConstantArray, 1);
    state.m_TransitionConstantArray[0]->m_DestinationState = 0;
    // One index per motion set: set 0 uses tree 0 and set 1 has no tree. This agrees with the
    // motion set count of 2 given to the machine below.
    test::FillArray(allocator, state.m_BlendTreeConstantIndexArray, {0, -1});
    test::MakeRecords(allocator, state.m_BlendTreeConstantArray, 1);
    test::MakeRecords(allocator, state.m_BlendTreeConstantArray[0]->m_NodeArray, 1);
    state.m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID = 0;
    state.m_Speed = -2.0f;
    state.m_Mirror = true;
    test::MakeRecords(allocator, machine.m_AnyStateTransitionConstantArray, 2);
    test::MakeRecords(allocator, machine.m_SelectorStateConstantArray, 1);
    machine.m_SelectorStateConstantArray[0]->m_IsEntry = true;
    machine.m_MotionSetCount = 2;

    const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(machine, allocator);
    // Counts of the three arrays, a 56-byte state with one 44-byte transition, two index
    // words and one 64-byte leaf tree, two 44-byte transitions, an 12-byte selector, two words.
    EXPECT_EQ(bytes.size(), 4u + (56 + 44 + 8 + 4 + 64) + 4 + 88 + 4 + 12 + 8);
    StateMachineConstant read;
    // The reader must stop exactly at the end; using fewer or more bytes would mean that it
    // disagrees with the writer about the layout.
    EXPECT_EQ(test::ReadBinary(bytes, read, allocator).consumed, bytes.size());
    ASSERT_EQ(read.m_StateConstantArray.size(), 1u);
    const StateConstant& readState = *read.m_StateConstantArray[0];
    ASSERT_EQ(readState.m_BlendTreeConstantIndexArray.size(), 2u);
    EXPECT_EQ(readState.m_BlendTreeConstantIndexArray[1], -1);
    EXPECT_EQ(readState.m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID, 0u);
    EXPECT_EQ(readState.m_Speed, -2.0f);
    EXPECT_TRUE(readState.m_Mirror);
    EXPECT_EQ(read.m_AnyStateTransitionConstantArray.size(), 2u);
    EXPECT_TRUE(read.m_SelectorStateConstantArray[0]->m_IsEntry);
    EXPECT_EQ(read.m_MotionSetCount, 2u);
    // Writing the copy again covers the fields that are not compared one by one above.
    EXPECT_EQ(test::AsVector(test::WriteBlobBinary(read, allocator)), test::AsVector(bytes));
}

// A row gives the depth, the field name and the type, then the version after an at sign if there
// is one, and a final a where the stream is aligned after the field. The order of the rows is the
// order in the stream.
TEST(StateMachineConstant, TypeTreeOfAStateListsItsFieldsUnderVersion3)
{
    const std::vector<std::string> rows = test::TypeTreeRowsOf<StateConstant>();
    // Stops the test before the rows are indexed if the tree is far too short.
    ASSERT_GE(rows.size(), 20u);
    EXPECT_EQ(rows[0], "0 Base StateConstant @3");
    // The three arrays, then the flat fields.
    std::vector<std::string> heads;
    for (const std::string& row : rows)
        if (row.rfind("1 ", 0) == 0)
            heads.push_back(row);
    const std::vector<std::string> expected = {"1 m_TransitionConstantArray vector",
                                               "1 m_BlendTreeConstantIndexArray vector",
                                               "1 m_BlendTreeConstantArray vector",
                                               "1 m_NameID unsigned int",
                                               "1 m_PathID unsigned int",
                                               "1 m_FullPathID unsigned int",
                                               "1 m_TagID unsigned int",
                                               "1 m_SpeedParamID unsigned int",
                                               "1 m_MirrorParamID unsigned int",
                                               "1 m_CycleOffsetParamID unsigned int",
                                               "1 m_TimeParamID unsigned int",
                                               "1 m_Speed float",
                                               "1 m_CycleOffset float",
                                               "1 m_IKOnFeet bool",
                                               "1 m_WriteDefaultValues bool",
                                               "1 m_Loop bool",
                                               "1 m_Mirror bool a"};
    EXPECT_EQ(heads, expected);
    const auto find = [&rows](const std::string& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
    // Each array adds levels: the vector at 1, its Array at 2, the pointer at 3 and the record at
    // 4. Plain ints have no pointer between, so they appear at 3. The tree's nodes repeat the
    // pattern from depth 4 and land at 8.
    EXPECT_TRUE(find("4 data TransitionConstant"));
    EXPECT_TRUE(find("3 data int"));
    EXPECT_TRUE(find("4 data BlendTreeConstant"));
    EXPECT_TRUE(find("8 data BlendTreeNodeConstant @2"));

    const std::vector<std::string> machine = test::TypeTreeRowsOf<StateMachineConstant>();
    heads.clear();
    // Keeps the machine's own fields and the record type of each of its arrays. The records nested
    // inside a state lie deeper and are left out.
    for (const std::string& row : machine)
        if (row.rfind("1 ", 0) == 0 || row.rfind("4 data", 0) == 0)
            heads.push_back(row);
    EXPECT_EQ(heads, (std::vector<std::string>{"1 m_StateConstantArray vector", "4 data StateConstant @3",
                                               "1 m_AnyStateTransitionConstantArray vector", "4 data TransitionConstant",
                                               "1 m_SelectorStateConstantArray vector", "4 data SelectorStateConstant",
                                               "1 m_DefaultState unsigned int", "1 m_MotionSetCount unsigned int"}));
}

// A state as old versions stored it: the path id under its old name, a cycle offset, clip ids in
// the nodes and the leaf info that maps them.
struct OldState
{
    // Returns the current type's name, so the stored tree looks like an older layout of the same
    // type.
    static const char* GetTypeString() { return "StateConstant"; }
    // Each row of the test sets its own version before writing, as the conversion depends on it.
    int version = 2;
    BlobArray<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_ID = 0x5150;
    float m_CycleOffset = 0.4f;
    BlobArray<LeafInfoConstant> m_LeafInfoArray;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_LeafInfoArray, "m_LeafInfoArray");
    }
};

// Writes one tree with four clip ids under several versions and leaf infos, then reads it as a
// current state. Below version 3 the clip ids are mapped through the leaf info, and only version 1
// loses its cycle offset.
TEST(StateMachineConstant, OldStatesDropTheCycleOffsetAndMapClipIDsThroughTheLeafInfo)
{
    // Both registrations must come before the read: the renames carry the stored m_ID over to
    // m_PathID.
    RegisterTypeConversions();
    RegisterBuiltinFieldRenames("StateConstant");
    // Maps an id to the offset plus the id's position in the list. With ids 7 and 9 and offset 3,
    // 7 becomes 3 and 9 becomes 4. An id in no list, such as 5 in the first row, stays as it is.
    struct Leaf
    {
        std::vector<uint32_t> ids;
        uint32_t offset;
    };
    struct Row
    {
        const char* name;
        int version;
        std::vector<Leaf> leafInfo;
        float cycleOffset;
        // Node clip ids as stored: 9, 5, 7, 0xFFFFFFFF.
        std::vector<uint32_t> clips;
    };
    // The rows also fix the rules for clashes. Every entry is matched against the ids as stored,
    // so with 9 mapped to 7 and 7 mapped to 1, the stored 9 ends as 7 and not as 1. The id
    // 0xFFFFFFFF appears in no list and comes through unchanged.
    const Row rows[] = {
        {"version 2", 2, {{{7, 9}, 3}}, 0.4f, {4, 5, 3, 0xFFFFFFFFu}},
        {"two entries hold 9: the last wins", 2, {{{7, 9}, 3}, {{9}, 10}}, 0.4f, {10, 5, 3, 0xFFFFFFFFu}},
        {"one entry holds 9 twice: the later position", 2, {{{9, 9}, 20}}, 0.4f, {21, 5, 7, 0xFFFFFFFFu}},
        {"a replaced id is not matched again", 2, {{{9}, 7}, {{7}, 1}}, 0.4f, {7, 5, 1, 0xFFFFFFFFu}},
        {"version 1 also drops the cycle offset", 1, {{{5}, 0}}, 0.0f, {9, 0, 7, 0xFFFFFFFFu}},
        {"version 3 uses the ids as stored", 3, {{{7, 9}, 3}}, 0.4f, {9, 5, 7, 0xFFFFFFFFu}},
    };
    for (const Row& row : rows)
    {
        BlockBlobAllocator allocator(kMemTempAlloc);
        OldState old;
        old.version = row.version;
        test::MakeRecords(allocator, old.m_BlendTreeConstantArray, 1);
        BlendTreeConstant& tree = *old.m_BlendTreeConstantArray[0];
        test::MakeRecords(allocator, tree.m_NodeArray, 4);
        const uint32_t stored[] = {9, 5, 7, 0xFFFFFFFFu};
        for (uint32_t j = 0; j < 4; ++j)
            tree.m_NodeArray[j]->m_ClipID = stored[j];
        LeafInfoConstant* entries = test::AllocateBlobElements(allocator, old.m_LeafInfoArray, static_cast<uint32_t>(row.leafInfo.size()));
        for (size_t k = 0; k < row.leafInfo.size(); ++k)
        {
            uint32_t* ids = test::AllocateBlobElements(allocator, entries[k].m_IDArray, static_cast<uint32_t>(row.leafInfo[k].ids.size()));
            std::copy(row.leafInfo[k].ids.begin(), row.leafInfo[k].ids.end(), ids);
            entries[k].m_IndexOffset = row.leafInfo[k].offset;
        }
        TypeTree storedTree;
        // The tree describes the old layout, including the row's version, and is what lets the
        // reader make sense of the bytes.
        test::BuildBlobTypeTree(old, storedTree);
        StateConstant read;
        // The leaf info has no field of its own in the current state; it serves only to convert
        // the clip ids during the read.
        test::ReadBlobWithTypeTree(storedTree, test::WriteBlobBinary(old, allocator), read, allocator, kTransferOptionNone);
        EXPECT_EQ(read.m_PathID, 0x5150u) << row.name << ": the old name fills the path id";
        EXPECT_EQ(read.m_CycleOffset, row.cycleOffset) << row.name;
        // The old data has no speed, so the default of 1 must survive the read.
        EXPECT_EQ(read.m_Speed, 1.0f) << row.name;
        ASSERT_EQ(read.m_BlendTreeConstantArray.size(), 1u) << row.name;
        const BlendTreeConstant& readTree = *read.m_BlendTreeConstantArray[0];
        ASSERT_EQ(readTree.m_NodeArray.size(), 4u) << row.name;
        std::vector<uint32_t> clips;
        for (const OffsetPtr<BlendTreeNodeConstant>& node : readTree.m_NodeArray)
            clips.push_back(node->m_ClipID);
        EXPECT_EQ(clips, row.clips) << row.name;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
