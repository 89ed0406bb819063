/*
 * Fixes the stored layout of conditions, transitions and selectors, together with the defaults
 * that new records start from. Expected bytes are written by hand in stream order, then compared
 * with the writer's output and fed to the reader, so a mistake shared by writer and reader cannot
 * cancel out. The type tree tests list the same fields with their alignment marks. The last test
 * reads an older, smaller transition and checks that a narrower field is converted and absent ones
 * keep their defaults.
 */
#include "Modules/Animation/Constants/TransitionConstant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Tests/Fixtures/ControllerBlobs.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;

// These defaults matter beyond new records: a field that is absent from older data keeps the value
// set here.
TEST(TransitionConstant, NewRecordsHoldTheirStoredDefaults)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    const ConditionConstant* condition = allocator.Construct<ConditionConstant>(4);
    EXPECT_EQ(condition->m_ConditionMode, 1u);
    EXPECT_EQ(condition->m_EventThreshold, 0.0f);
    const TransitionConstant* transition = allocator.Construct<TransitionConstant>(8);
    uint32_t exitTimeBits = 0;
    // Compares the bits rather than the value, as the exit time is written to the stream in
    // exactly this form. 0x3F666666 is the float nearest to 0.9.
    std::memcpy(&exitTimeBits, &transition->m_ExitTime, 4);
    EXPECT_EQ(exitTimeBits, 0x3F666666u);
    EXPECT_TRUE(transition->m_OrderedInterruption);
    EXPECT_FALSE(transition->m_HasExitTime || transition->m_CanTransitionToSelf);
    EXPECT_EQ(transition->m_InterruptionSource, kInterruptionSourceNone);
    // The selector's count shares the pointer's 8 bytes with the destination.
    EXPECT_EQ(offsetof(SelectorTransitionConstant, m_ConditionCount), 4u);
    EXPECT_EQ(offsetof(SelectorTransitionConstant, m_ConditionConstantArray), 8u);
}

// The size is a 4-byte count, two conditions of 16 bytes and 40 bytes of fixed fields. Those 40
// are four ids, three floats, two flags padded to a word, the interruption source, and two more
// flags padded to a word.
TEST(TransitionConstant, ATransitionWithTwoConditionsIs76BytesAndReadsBack)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    TransitionConstant transition;
    test::MakeRecords(allocator, transition.m_ConditionConstantArray, 2);
    ConditionConstant& first = *transition.m_ConditionConstantArray[0];
    first.m_ConditionMode = kConditionGreater;
    first.m_EventID = 0xABCD0001u;
    first.m_EventThreshold = 0.5f;
    // Only the exit time of the second condition is changed, so its other three words show the
    // defaults: mode 1, event 0 and threshold 0.
    transition.m_ConditionConstantArray[1]->m_ExitTime = 0.75f;
    transition.m_DestinationState = 3;
    transition.m_FullPathID = 0x1001;
    transition.m_ID = 0x1002;
    transition.m_UserID = 0x1003;
    transition.m_TransitionDuration = 0.25f;
    transition.m_TransitionOffset = 0.125f;
    transition.m_HasFixedDuration = true;
    // This enumerator is stored as a 4-byte integer with the value 4, just as kConditionGreater
    // above is stored as 3. Renumbering either would change the meaning of stored data.
    transition.m_InterruptionSource = kInterruptionSourceDestinationThenSource;
    transition.m_CanTransitionToSelf = true;

    // Conditions are written in place right after their count, before the transition's own fields.
    // Each alignment pads two flag bytes to a full word, leaving the field that follows on a
    // 4-byte boundary.
    const HandWrittenBytes expected = HandWrittenBytes()
                                          .Int32(2)
                                          .Word(3)
                                          .Word(0xABCD0001u)
                                          .Float(0.5f)
                                          .Float(0)
                                          .Word(1)
                                          .Word(0)
                                          .Float(0)
                                          .Float(0.75f)
                                          .Word(3)
                                          .Word(0x1001)
                                          .Word(0x1002)
                                          .Word(0x1003)
                                          .Float(0.25f)
                                          .Float(0.125f)
                                          .Word(0x3F666666u)
                                          .UInt8(0)
                                          .UInt8(1)
                                          .Align()
                                          .Int32(4)
                                          .UInt8(1)
                                          .UInt8(1)
                                          .Align();
    ASSERT_EQ(expected.Size(), 76u);
    EXPECT_EQ(test::AsVector(test::WriteBlobBinary(transition, allocator)), expected.Get());

    TransitionConstant read;
    // Reads the hand-written bytes, not the writer's output, so the reader is tested on its own.
    const test::BlobReadResult result = test::ReadBinary(expected.ToArray(), read, allocator);
    EXPECT_EQ(result.consumed, 76u);
    ASSERT_EQ(read.m_ConditionConstantArray.size(), 2u);
    EXPECT_EQ(read.m_ConditionConstantArray[0]->m_EventID, 0xABCD0001u);
    EXPECT_EQ(read.m_ConditionConstantArray[1]->m_ExitTime, 0.75f);
    EXPECT_EQ(read.m_InterruptionSource, kInterruptionSourceDestinationThenSource);
    EXPECT_TRUE(read.m_HasFixedDuration && read.m_OrderedInterruption && read.m_CanTransitionToSelf);
    EXPECT_EQ(read.m_UserID, 0x1003u);

    // No conditions: count 0, read back as a null pointer.
    TransitionConstant bare;
    const dynamic_array<uint8_t> bareBytes = test::WriteBlobBinary(bare, allocator);
    // Without conditions only the zero count and the 40 bytes of fixed fields remain.
    EXPECT_EQ(bareBytes.size(), 44u);
    TransitionConstant bareRead;
    test::ReadBinary(bareBytes, bareRead, allocator);
    EXPECT_TRUE(bareRead.m_ConditionConstantArray.m_Data.IsNull());
}

// In the stream the destination comes first, followed by the condition count and the conditions.
// With one condition the whole selector takes 36 bytes: 4 for the transition count, 8 for
// destination and condition count, 16 for the condition, 4 for the path id and 4 for the padded
// flag.
TEST(TransitionConstant, SelectorsWriteTheDestinationBeforeTheirConditions)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    SelectorStateConstant selector;
    test::MakeRecords(allocator, selector.m_TransitionConstantArray, 1);
    SelectorTransitionConstant& transition = *selector.m_TransitionConstantArray[0];
    transition.m_Destination = 6;
    // A selector transition has a bare pointer with a separate count instead of a blob array, so
    // the test allocates the single 8-byte pointer slot itself.
    OffsetPtr<ConditionConstant>* conditions = static_cast<OffsetPtr<ConditionConstant>*>(allocator.Allocate(8, 8));
    // The slot is raw memory, so an OffsetPtr has to be constructed in it before anything is
    // assigned to it.
    new (conditions) OffsetPtr<ConditionConstant>();
    *conditions = allocator.Construct<ConditionConstant>(4);
    (*conditions)->m_ConditionMode = kConditionNotEqual;
    (*conditions)->m_EventThreshold = 2.0f;
    transition.m_ConditionConstantArray = conditions;
    // The count has to be set by hand to match the pointer, since the writer learns the number of
    // conditions from it.
    transition.m_ConditionCount = 1;
    selector.m_FullPathID = 0x77;
    selector.m_IsEntry = true;
    const HandWrittenBytes expected =
        HandWrittenBytes().Int32(1).Word(6).Int32(1).Word(7).Word(0).Float(2.0f).Float(0).Word(0x77).UInt8(1).Align();
    EXPECT_EQ(test::AsVector(test::WriteBlobBinary(selector, allocator)), expected.Get());
    SelectorStateConstant read;
    EXPECT_EQ(test::ReadBinary(expected.ToArray(), read, allocator).consumed, expected.Size());
    ASSERT_EQ(read.m_TransitionConstantArray.size(), 1u);
    ASSERT_EQ(read.m_TransitionConstantArray[0]->m_ConditionCount, 1u);
    EXPECT_EQ(read.m_TransitionConstantArray[0]->m_Destination, 6u);
    // 7 is the stored number of kConditionNotEqual, spelled out so that renumbering the enumerator
    // fails the test.
    EXPECT_EQ(read.m_TransitionConstantArray[0]->m_ConditionConstantArray[0]->m_ConditionMode, 7u);
    EXPECT_TRUE(read.m_IsEntry);
}

// The rows below a condition array. They start at depth 2 because in both transition types the
// array is a field at depth 1, which lets both lists share them.
const std::vector<std::string> kConditionArrayRows = {"2 Array Array a",
                                                      "3 size int",
                                                      "3 data OffsetPtr",
                                                      "4 data ConditionConstant",
                                                      "5 m_ConditionMode unsigned int",
                                                      "5 m_EventID unsigned int",
                                                      "5 m_EventThreshold float",
                                                      "5 m_ExitTime float"};

// Builds the expected rows from the inside out: the condition rows go into both transition lists,
// and the selector transition's rows go into the selector's list. The final a marks the places
// where padding follows, such as the second flag of each pair.
TEST(TransitionConstant, TypeTreesListTheFieldsWithTheirAlignments)
{
    std::vector<std::string> transition = {"0 Base TransitionConstant", "1 m_ConditionConstantArray vector"};
    for (const std::string& row : kConditionArrayRows)
        transition.push_back(row);
    transition.insert(transition.end(), {"1 m_DestinationState unsigned int", "1 m_FullPathID unsigned int", "1 m_ID unsigned int",
                                         "1 m_UserID unsigned int", "1 m_TransitionDuration float", "1 m_TransitionOffset float",
                                         "1 m_ExitTime float", "1 m_HasExitTime bool", "1 m_HasFixedDuration bool a",
                                         "1 m_InterruptionSource int", "1 m_OrderedInterruption bool", "1 m_CanTransitionToSelf bool a"});
    EXPECT_EQ(test::TypeTreeRowsOf<TransitionConstant>(), transition);

    std::vector<std::string> selectorTransition = {"0 Base SelectorTransitionConstant", "1 m_Destination unsigned int",
                                                   "1 m_ConditionConstantArray vector"};
    for (const std::string& row : kConditionArrayRows)
        selectorTransition.push_back(row);
    // The separate condition count has no row of its own; it appears as the size row of the array,
    // so the tree looks like that of an ordinary vector.
    EXPECT_EQ(test::TypeTreeRowsOf<SelectorTransitionConstant>(), selectorTransition);

    std::vector<std::string> selector = {
        "0 Base SelectorStateConstant",     "1 m_TransitionConstantArray vector", "2 Array Array a", "3 size int", "3 data OffsetPtr",
        "4 data SelectorTransitionConstant"};
    // A record inside an array of pointers sits at depth 4, so its fields move down by four:
    // m_Destination goes from depth 1 to depth 5.
    for (const std::string& row : test::Shifted(selectorTransition, 4))
        selector.push_back(row);
    selector.insert(selector.end(), {"1 m_FullPathID unsigned int", "1 m_IsEntry bool a"});
    EXPECT_EQ(test::TypeTreeRowsOf<SelectorStateConstant>(), selector);
}

// Old data storing the interruption source as one byte and lacking the ordered flag.
struct OldTransition
{
    // Shares the current type's name, so the reader treats this layout as an older transition.
    static const char* GetTypeString() { return "TransitionConstant"; }
    uint32_t m_DestinationState = 2;
    // Stored as one byte, while the current field is a 4-byte integer; the reader has to widen it.
    uint8_t m_InterruptionSource = 3;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DestinationState, "m_DestinationState");
        transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
        // Pads the single byte to a full word, giving 8 bytes in all for this record.
        transfer.Align();
    }
};

// Only two fields are present in the stored data. The destination is copied, the interruption
// source goes from the byte 3 to the enumerator of the same number, and everything else must be
// left as the constructor set it.
TEST(TransitionConstant, ATolerantReadConvertsTheInterruptionSourceAndKeepsDefaults)
{
    // Registers the conversions before the read, which has to turn the stored byte into an
    // integer.
    RegisterTypeConversions();
    BlockBlobAllocator allocator(kMemTempAlloc);
    OldTransition old;
    TypeTree tree;
    test::BuildBlobTypeTree(old, tree);
    TransitionConstant read;
    test::ReadBlobWithTypeTree(tree, test::WriteBlobBinary(old, allocator), read, allocator, kTransferOptionNone);
    EXPECT_EQ(read.m_DestinationState, 2u);
    EXPECT_EQ(read.m_InterruptionSource, kInterruptionSourceSourceThenDestination);
    // The flag is true by default and absent from the old data, so true shows that the read did
    // not clear it.
    EXPECT_TRUE(read.m_OrderedInterruption);
    EXPECT_EQ(read.m_ExitTime, 0.9f);
    // With no condition array in the stored tree, the pointer stays null as in a new record.
    EXPECT_TRUE(read.m_ConditionConstantArray.m_Data.IsNull());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
