/*
 * Tests writing an object to a byte array, reading it back, and the copy and compare operations on
 * two objects. Small test classes supply the layouts: fixed, dependent on a transfer option, or
 * dependent on the instance. Most of them record the repair and awake calls they receive, which
 * tells a plain read from a copy, and a copy refused up front from one that failed while reading.
 * Log captures check which failure was reported.
 */
#include "Runtime/Serialization/MemorySerialization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LayoutImages.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferredTestClass.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::AsVector;
using test::LogCapture;

// The logged message goes on after this text, so it is searched for as a part and not compared
// whole.
const char kCorruptedStream[] = "The file 'MemoryStream' is corrupted!";
const char kReadError[] = "Error while reading serialized data.";
const char kTypesDoNotMatch[] = "Source and Destination Types do not match";

size_t CountContaining(const LogCapture& log, const std::string& text)
{
    // Held in a local so that both iterators come from the same vector.
    const std::vector<std::string> messages = log.Messages();
    return static_cast<size_t>(std::count_if(messages.begin(), messages.end(),
                                             [&](const std::string& message) { return message.find(text) != std::string::npos; }));
}

// Counts the repair and awake calls a copy makes, with the awake mode it was given.
template<class Derived>
class AwakeCounting : public test::TransferredTestClass<Derived>
{
public:
    explicit AwakeCounting(MemoryLabel label) : test::TransferredTestClass<Derived>(label) {}
    void CheckConsistency() override { calls.push_back("CheckConsistency"); }
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override { calls.push_back("AwakeFromLoad " + std::to_string(awakeMode)); }
    // One list for both kinds of call, so that comparing it also checks their order.
    std::vector<std::string> calls;
};

// One field of every binary layout row.
class LayoutObject : public AwakeCounting<LayoutObject>
{
public:
    explicit LayoutObject(MemoryLabel label = kMemBaseObject) : AwakeCounting(label) {}
    test::LayoutRows rows;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        rows.Transfer(transfer);
    }
};

// A component's shape: the link to its game object, left out under option 0x4000, then a value.
class LinkedPart : public AwakeCounting<LinkedPart>
{
public:
    explicit LinkedPart(MemoryLabel label = kMemBaseObject) : AwakeCounting(label) {}
    PPtr<Object> m_GameObject;
    int32_t m_Value = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The link comes first and takes 12 bytes, so leaving it out moves m_Value from offset 12
        // to offset 0. Bytes written with the option must therefore be read with it too.
        if (!transfer.HasFlag(kTransferOptionNoComponentLinks))
            transfer.Transfer(m_GameObject, "m_GameObject", kMetaFlagHiddenPart | kMetaFlagCollectedReference);
        transfer.Transfer(m_Value, "m_Value");
    }
};

// A class whose layout depends on the instance, as a script behaviour's does.
class PerInstanceLayout : public AwakeCounting<PerInstanceLayout>
{
public:
    explicit PerInstanceLayout(MemoryLabel label = kMemBaseObject) : AwakeCounting(label) {}
    // Makes a copy depend on both instances having the same layout, not just the same class.
    // Varying does not override this, and its differing layouts get as far as the read.
    bool HasPerInstanceLayout() const override { return true; }
    // Decides the layout but is not transferred, so a copy does not bring the destination into
    // line; each test sets it on both sides.
    bool withSecondField = false;
    int32_t m_First = 0;
    float m_Second = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_First, "m_First");
        if (withSecondField)
            transfer.Transfer(m_Second, "m_Second");
    }
};

class OtherClass : public AwakeCounting<OtherClass>
{
public:
    explicit OtherClass(MemoryLabel label = kMemBaseObject) : AwakeCounting(label) {}
    int32_t m_Value = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
    }
};

// Two 4-byte fields, or a 4-byte field and a byte padded to 4 when `endsWithByte`.
class TwoFields : public test::TransferredTestClass<TwoFields>
{
public:
    explicit TwoFields(MemoryLabel label = kMemBaseObject) : TransferredTestClass(label) {}
    bool endsWithByte = false;
    // The starting values are not zero, so a field that was zero-filled can be told from one that
    // was not read at all.
    int32_t m_First = -1;
    int32_t m_Second = -1;
    uint8_t m_Byte = 0xEE;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_First, "m_First");
        if (endsWithByte)
        {
            transfer.Transfer(m_Byte, "m_Byte");
            // Moves from offset 5 to 8. With only 5 bytes of input this step alone passes the end,
            // although both fields were read.
            transfer.Align();
        }
        else
            transfer.Transfer(m_Second, "m_Second");
    }
};

// One class whose second field is a byte or a 4-byte value, by a setting outside the data.
class Varying : public AwakeCounting<Varying>
{
public:
    explicit Varying(MemoryLabel label = kMemBaseObject) : AwakeCounting(label) {}
    // Must be set on each instance, since it is not transferred. The class writes 8 bytes when it
    // is set and 5 when it is not, as no alignment follows the byte.
    bool wide = false;
    int32_t m_First = 0;
    uint8_t m_Small = 0;
    // Starts at -1 so that the zero left by a failed read is visible.
    int32_t m_Wide = -1;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_First, "m_First");
        if (wide)
            transfer.Transfer(m_Wide, "m_Wide");
        else
            transfer.Transfer(m_Small, "m_Small");
    }
};

TEST(MemorySerialization, WritesTheBinaryImageAndReadsEveryFieldKindBack)
{
    LayoutObject source;
    source.rows = test::MakeSampleRows();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToVector(source, bytes));
    // Compared with a fixed image, because a round trip alone would also pass if writing and
    // reading were wrong in the same way.
    EXPECT_EQ(AsVector(bytes), std::vector<uint8_t>(std::begin(test::kLittleEndianImage), std::end(test::kLittleEndianImage)));

    LayoutObject destination;
    LogCapture log;
    EXPECT_TRUE(ReadObjectFromVector(destination, bytes));
    EXPECT_TRUE(log.Messages().empty());
    test::ExpectRowsEqual(destination.rows, source.rows);
    EXPECT_TRUE(destination.calls.empty()) << "a plain read neither repairs nor awakes";
}

// The 1000 old bytes must be gone, not just overwritten at the front: the result is exactly the
// four bytes of 0x01020304, lowest first.
TEST(MemorySerialization, WritingReplacesWhatTheArrayHeld)
{
    OtherClass object;
    object.m_Value = 0x01020304;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (int i = 0; i < 1000; ++i)
        bytes.push_back(0x77);
    ASSERT_TRUE(WriteObjectToVector(object, bytes));
    EXPECT_EQ(AsVector(bytes), (std::vector<uint8_t>{4, 3, 2, 1}));
}

TEST(MemorySerialization, CopyGivesTheDestinationTheSourceStateThenRepairsAndAwakes)
{
    LayoutObject source;
    source.rows = test::MakeSampleRows();
    LayoutObject destination;
    // Both the text and the array start out longer than or different from the source's, so
    // leftovers from the old state would fail the comparison.
    destination.rows.text = "a much longer text that the copy replaces";
    destination.rows.ints.push_back(99);
    LogCapture log;
    EXPECT_TRUE(CopySerializedData(source, destination));
    EXPECT_TRUE(log.Messages().empty());
    test::ExpectRowsEqual(destination.rows, source.rows);
    // Repair comes before awake, and the copy passes awake mode 0. The source is only read and
    // receives neither call.
    EXPECT_EQ(destination.calls, (std::vector<std::string>{"CheckConsistency", "AwakeFromLoad 0"}));
    EXPECT_TRUE(source.calls.empty());
}

TEST(MemorySerialization, CompareAnswersWhetherTheBytesAreEqual)
{
    LayoutObject reference;
    reference.rows = test::MakeSampleRows();
    EXPECT_TRUE(CompareSerializedData(reference, reference));

    struct Change
    {
        const char* what;
        void (*apply)(test::LayoutRows&);
    };
    // Each row changes one thing in an otherwise equal object. Rows of equal length test the
    // content, and the shortened text and array test that a difference in length is noticed as
    // well.
    const Change changes[] = {
        {"nothing", [](test::LayoutRows&) {}},
        {"flag", [](test::LayoutRows& r) { r.flag = false; }},
        {"one byte", [](test::LayoutRows& r) { r.unsignedByte = 201; }},
        {"double", [](test::LayoutRows& r) { r.real = -2.25; }},
        {"text of equal length", [](test::LayoutRows& r) { r.text = "hellO"; }},
        {"shorter text", [](test::LayoutRows& r) { r.text = "hell"; }},
        {"array element", [](test::LayoutRows& r) { r.ints[2] = 8; }},
        {"array length", [](test::LayoutRows& r) { r.ints.pop_back(); }},
        {"typeless byte", [](test::LayoutRows& r) { r.blob.GetData()[0] = 0; }},
        {"streaming path", [](test::LayoutRows& r) { r.streaming.path = "archive:/y.resS"; }},
        {"last float", [](test::LayoutRows& r) { r.position.z = 3.5f; }},
    };
    for (const Change& change : changes)
    {
        LayoutObject other;
        other.rows = test::MakeSampleRows();
        change.apply(other.rows);
        // The expectation hangs on the row's name, so renaming the "nothing" row would turn its
        // expected result around.
        const bool same = std::string(change.what) == "nothing";
        EXPECT_EQ(CompareSerializedData(reference, other), same) << change.what;
        // Asked both ways, so that the answer cannot depend on which side has the longer data.
        EXPECT_EQ(CompareSerializedData(other, reference), same) << change.what;
    }
}

TEST(MemorySerialization, ComponentLinksStayOutOfCopiesAndComparisons)
{
    LinkedPart source;
    source.m_GameObject.SetInstanceID(1234);
    source.m_Value = 42;
    LinkedPart destination;
    destination.m_GameObject.SetInstanceID(5678);

    dynamic_array<uint8_t> withLinks(kMemTempAlloc);
    dynamic_array<uint8_t> withoutLinks(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToVector(source, withLinks, kTransferOptionNone));
    ASSERT_TRUE(WriteObjectToVector(source, withoutLinks, kTransferOptionNoComponentLinks));
    // 1234 is 0x04D2, stored lowest byte first. Eight more bytes of the reference follow, and then
    // the value 42.
    EXPECT_EQ(AsVector(withLinks), (std::vector<uint8_t>{0xD2, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0}));
    EXPECT_EQ(AsVector(withoutLinks), (std::vector<uint8_t>{42, 0, 0, 0}));

    // The values 42 and 0 differ here. After the copy only the links 1234 and 5678 differ, and the
    // same comparison gives true.
    EXPECT_FALSE(CompareSerializedData(source, destination));
    EXPECT_TRUE(CopySerializedData(source, destination));
    EXPECT_EQ(destination.m_Value, 42);
    EXPECT_EQ(destination.m_GameObject.GetInstanceID(), 5678) << "the destination keeps its own game object";
    EXPECT_TRUE(CompareSerializedData(source, destination)) << "objects of different game objects compare by their own fields";
}

// With the link left out, both classes would transfer one 4-byte m_Value, so the bytes alone would
// fit and 7 would arrive in the destination. Only the check of the types prevents that, and it
// comes before any field is read or any repair or awake call is made.
TEST(MemorySerialization, CopyBetweenDifferentClassesChangesNothing)
{
    test::ExpectedLogRecords expected({"Source and Destination Types do not match"});
    OtherClass source;
    source.m_Value = 7;
    LinkedPart destination;
    destination.m_Value = 3;
    LogCapture log;
    EXPECT_FALSE(CopySerializedData(source, destination));
    EXPECT_EQ(CountContaining(log, kTypesDoNotMatch), 1u);
    EXPECT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(destination.m_Value, 3);
    EXPECT_TRUE(destination.calls.empty());
}

// Both objects are of the same class, so the refusal has to come from comparing their layouts. The
// smaller destination could have read its first field without an error, yet it must keep 0.
TEST(MemorySerialization, PerInstanceLayoutsMustMatchForACopy)
{
    test::ExpectedLogRecords expected({"Source and Destination Types do not match"});
    PerInstanceLayout source;
    source.withSecondField = true;
    source.m_First = 11;
    source.m_Second = 2.5f;

    PerInstanceLayout fewerFields;
    {
        // The scope ends this capture before the second copy, which has to log nothing.
        LogCapture log;
        EXPECT_FALSE(CopySerializedData(source, fewerFields));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kTypesDoNotMatch});
        EXPECT_EQ(fewerFields.m_First, 0);
        EXPECT_TRUE(fewerFields.calls.empty());
    }

    PerInstanceLayout sameFields;
    sameFields.withSecondField = true;
    LogCapture log;
    EXPECT_TRUE(CopySerializedData(source, sameFields));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(sameFields.m_First, 11);
    EXPECT_EQ(sameFields.m_Second, 2.5f);
    EXPECT_EQ(sameFields.calls, (std::vector<std::string>{"CheckConsistency", "AwakeFromLoad 0"}));
}

struct ShortArrayCase
{
    // Names the row in the trace of a failed check.
    const char* what;
    bool endsWithByte;
    std::vector<uint8_t> bytes;
    // Expected field values after the read. A field that the chosen layout does not transfer keeps
    // its starting value, -1 or 0xEE.
    int32_t first;
    int32_t second;
    uint8_t byte;
    // Counted per read and not per missing field: the empty array lacks both fields and still
    // gives 2.
    size_t corruptedMessages;
    bool readError;
    // False as soon as the input was too short, even if each field got its value, as in the row
    // where only the alignment passes the end. Bytes left over at the end are no failure.
    bool succeeds;
};

TEST(MemorySerialization, ShortArraysReadZerosAndNeverOverrun)
{
    test::ExpectedLogRecords expected(
        {"The file 'MemoryStream' is corrupted! Remove it and launch morix again!", "Error while reading serialized data."});
    // A value that is cut off is dropped whole: in the "last field cut" row the bytes 2, 0 are
    // present, yet the field reads as 0 and not 2.
    const ShortArrayCase cases[] = {
        {"exact", false, {1, 0, 0, 0, 2, 0, 0, 0}, 1, 2, 0xEE, 0, false, true},
        {"longer than needed", false, {1, 0, 0, 0, 2, 0, 0, 0, 9, 9}, 1, 2, 0xEE, 0, false, true},
        // Past the end of the source and past the range end; the position stays at the size.
        {"last field missing", false, {1, 0, 0, 0}, 1, 0, 0xEE, 2, false, false},
        {"last field cut", false, {1, 0, 0, 0, 2, 0}, 1, 0, 0xEE, 2, false, false},
        {"empty", false, {}, 0, 0, 0xEE, 2, false, false},
        // The byte fits; the alignment after it moves past the end without reading.
        {"alignment past the end", true, {1, 0, 0, 0, 5}, 1, -1, 5, 2, true, false},
        {"alignment inside", true, {1, 0, 0, 0, 5, 0, 0, 0}, 1, -1, 5, 0, false, true},
    };
    for (const ShortArrayCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new object for each row, since the expected values rely on its starting values.
        TwoFields object;
        object.endsWithByte = c.endsWithByte;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        for (uint8_t value : c.bytes)
            bytes.push_back(value);
        LogCapture log;
        EXPECT_EQ(ReadObjectFromVector(object, bytes), c.succeeds);
        EXPECT_EQ(object.m_First, c.first);
        EXPECT_EQ(object.m_Second, c.second);
        EXPECT_EQ(object.m_Byte, c.byte);
        EXPECT_EQ(CountContaining(log, kCorruptedStream), c.corruptedMessages);
        EXPECT_EQ(CountContaining(log, kReadError), c.readError ? 1u : 0u);
    }
}

// Unlike a mismatch of types, this failure shows only during the read, when the destination has
// already changed. That is why the repair and awake calls are still expected.
TEST(MemorySerialization, CopyFromAShorterLayoutIsReportedNotOverrun)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    // The source writes 5 bytes, the destination of the same class asks for 8: the reader
    // zero-fills, and the copy reports the failure yet still repairs and awakes.
    Varying source;
    source.m_First = 9;
    source.m_Small = 3;
    Varying destination;
    destination.wide = true;
    LogCapture log;
    EXPECT_FALSE(CopySerializedData(source, destination));
    EXPECT_EQ(destination.m_First, 9);
    // After the first field one byte, the 3, is left for a 4-byte value. The result is 0 and not
    // 3, because a partial value is not used.
    EXPECT_EQ(destination.m_Wide, 0);
    // Only the presence of the message is checked here; the exact count is covered by the table of
    // short arrays.
    EXPECT_GE(CountContaining(log, kCorruptedStream), 1u);
    EXPECT_EQ(destination.calls, (std::vector<std::string>{"CheckConsistency", "AwakeFromLoad 0"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
