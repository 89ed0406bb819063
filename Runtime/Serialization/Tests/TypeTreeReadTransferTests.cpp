/*
 * Stores small objects as a type tree plus bytes, then reads them back through
 * TypeTreeReadTransfer into the same or a changed layout and checks what arrives. Store builds the
 * tree and bytes from one value, and ReadStored runs ReadWithTypeTree over them and returns the
 * consumed count and the out-of-bounds flag. Tests that need frame control drive a transfer by
 * hand instead: InitRead first, then Begin and End calls nested in matching order, then
 * EndReading. Other tests build or damage the tree and bytes themselves to reach layouts that
 * Store would not produce. Conversions and renames come from global tables, so they must be
 * registered before the reads that rely on them.
 */
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/Tests/Fixtures/SingleStoredField.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LayoutImages.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One object's stored form: the tree its routine describes and the bytes the binary write
// stores, as an asset file keeps them.
struct StoredObject
{
    // Store fills both members from one value so that they agree; several tests then pair the tree
    // with other bytes, such as a big-endian image or a shortened copy.
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
};

// Runs the value's Transfer routine twice, once to describe the layout and once to write the
// bytes. The type name is a parameter so that types without GetTypeString can be stored too.
template<class T>
void Store(T& value, StoredObject& stored, const char* typeName)
{
    TypeTreeBuildTransfer build(stored.tree);
    // The root field is called "Base" because the reading side asks for that name; a root asked
    // for under another name is logged, as RootNameMismatchIsLoggedAndReadAnyway shows.
    build.TransferWithTypeString(value, "Base", typeName);
    stored.bytes = test::WriteToBytes(value);
}

// Takes the root type name from the class, so two versions of a class that return the same string
// are stored and read as one type.
template<class T>
void Store(T& value, StoredObject& stored)
{
    Store(value, stored, T::GetTypeString());
}

struct ReadResult
{
    // The return value of ReadWithTypeTree. For an intact object it equals the size of the stored
    // bytes, and for damaged input the tests require only that it does not exceed that size.
    uint64_t consumed;
    bool outOfBounds;
};

// Reads a value from a tree and bytes that need not come from the same Store call. A null typeName
// falls back to T::GetTypeString(); a type without that function has no fallback, so its caller
// must pass the name.
template<class T>
ReadResult ReadStored(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, T& value, uint32_t flags = 0,
                      const char* typeName = nullptr)
{
    // The requires test is resolved at compile time, so the body is dropped for types such as
    // LayoutSubset that have no GetTypeString; an ordinary if would not compile for them.
    if constexpr (requires { T::GetTypeString(); })
    {
        if (typeName == nullptr)
            typeName = T::GetTypeString();
    }
    MemoryStreamCacheReader cache(bytes);
    ReadResult result{};
    // The call reports in two ways: the flag arrives through the pointer while the count is the
    // return value, so both members of the result are filled by this one statement.
    result.consumed = ReadWithTypeTree(value, typeName, cache, 0, bytes.size(), tree.Root(), static_cast<TransferOptionFlags>(flags),
                                       kMemDefault, &result.outOfBounds);
    return result;
}

template<class T>
ReadResult ReadStored(const StoredObject& stored, T& value, uint32_t flags = 0)
{
    return ReadStored(stored.tree, stored.bytes, value, flags);
}

// Compares numbers with a fresh sample and text and arrays with literals. The ASSERT inside leaves
// only this helper when it fails; the calling test goes on to its next line.
void ExpectSampleRows(const test::LayoutRows& rows)
{
    const test::LayoutRows expected = test::MakeSampleRows();
    EXPECT_EQ(rows.flag, expected.flag);
    EXPECT_EQ(rows.signedByte, expected.signedByte);
    EXPECT_EQ(rows.unsignedByte, expected.unsignedByte);
    EXPECT_EQ(rows.character, expected.character);
    EXPECT_EQ(rows.signedShort, expected.signedShort);
    EXPECT_EQ(rows.unsignedShort, expected.unsignedShort);
    EXPECT_EQ(rows.signedInt, expected.signedInt);
    EXPECT_EQ(rows.unsignedInt, expected.unsignedInt);
    EXPECT_EQ(rows.single, expected.single);
    EXPECT_EQ(rows.signedLong, expected.signedLong);
    EXPECT_EQ(rows.unsignedLong, expected.unsignedLong);
    EXPECT_EQ(rows.real, expected.real);
    EXPECT_STREQ(rows.text.c_str(), "hello");
    // Copying into a std::vector lets one comparison cover both length and contents, and lets the
    // test framework print the elements when they differ.
    EXPECT_EQ(std::vector<int32_t>(rows.ints.begin(), rows.ints.end()), (std::vector<int32_t>{1, -1, 7}));
    EXPECT_EQ(test::AsVector(rows.bytes), (std::vector<uint8_t>{9, 8, 7, 6, 5}));
    EXPECT_EQ(test::AsVector(rows.blob.GetData()), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(rows.streaming.offset, 16u);
    EXPECT_EQ(rows.streaming.size, 3000u);
    EXPECT_STREQ(rows.streaming.path.c_str(), "archive:/x.resS");
    // The size is asserted, not just expected, because the next two lines index the array.
    ASSERT_EQ(rows.names.size(), 2u);
    EXPECT_STREQ(rows.names[0].c_str(), "a");
    EXPECT_STREQ(rows.names[1].c_str(), "bcd");
    EXPECT_EQ(rows.position, Vector3f(1, 2, 3));
}

class TypeTreeReadTransferTest : public testing::Test
{
protected:
    // Runs once, before the first test of the suite. Tests that ask for a field under another type
    // than the stored one depend on the conversions registered here.
    static void SetUpTestSuite() { RegisterTypeConversions(); }
};

// The plain round trip: with equal layouts each row must come back, the read must end exactly at
// the last byte, and nothing may be logged.
TEST_F(TypeTreeReadTransferTest, ReadsEveryLayoutRowStoredUnderTheSameLayout)
{
    test::LayoutRows written = test::MakeSampleRows();
    StoredObject stored;
    Store(written, stored, "LayoutRows");
    // The capture starts after Store, so the check for an empty log covers the read alone.
    test::LogCapture log;
    test::LayoutRows read;
    const ReadResult result = ReadStored(stored.tree, stored.bytes, read, 0, "LayoutRows");
    ExpectSampleRows(read);
    EXPECT_FALSE(result.outOfBounds);
    EXPECT_EQ(result.consumed, stored.bytes.size());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(TypeTreeReadTransferTest, BigEndianStoredValuesAreSwappedUnderOption0x200)
{
    test::LayoutRows sample = test::MakeSampleRows();
    StoredObject stored;
    Store(sample, stored, "LayoutRows");
    const dynamic_array<uint8_t> bigEndian = test::BytesOf(test::kBigEndianImage, sizeof(test::kBigEndianImage));
    test::LayoutRows read;
    // The tree still comes from Store and is in native form; only the value bytes are big-endian.
    // The flag therefore concerns the data, counts and lengths included, and not the tree.
    const ReadResult result = ReadStored(stored.tree, bigEndian, read, kTransferOptionSwapEndianess, "LayoutRows");
    ExpectSampleRows(read);
    EXPECT_FALSE(result.outOfBounds);
}

// Some of the rows, retyped and asked for from the last one back: every variable field
// before them is skipped through its stored (and, big-endian, swapped) counts.
struct LayoutSubset
{
    // Three fields change type against the stored rows: the ints become float, the 16-bit
    // signedShort becomes int32_t and the 32-bit unsignedInt becomes uint64_t. Position and names
    // keep theirs, so one read mixes converted and direct fields.
    Vector3f position = Vector3f(0, 0, 0);
    dynamic_array<String> names;
    dynamic_array<float> ints;
    int32_t signedShort = 0;
    uint64_t unsignedInt = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The position is the last stored row, so this first request has to pass over every row
        // before it, and each later request then lies further back in the data.
        transfer.Transfer(position, "m_Position");
        transfer.Transfer(names, "m_Names");
        transfer.Transfer(ints, "m_Ints");
        transfer.Transfer(unsignedInt, "m_UnsignedInt");
        transfer.Transfer(signedShort, "m_SignedShort");
    }
};

TEST_F(TypeTreeReadTransferTest, RetypedFieldsAskedBackwardsInBothByteOrders)
{
    test::LayoutRows sample = test::MakeSampleRows();
    StoredObject stored;
    Store(sample, stored, "LayoutRows");
    struct Case
    {
        const uint8_t* image;
        size_t size;
        uint32_t flags;
    };
    // One tree serves both images; only the bytes and the swap flag differ between the two passes,
    // so both must give the same values.
    for (const Case& row : {Case{test::kLittleEndianImage, sizeof(test::kLittleEndianImage), 0},
                            Case{test::kBigEndianImage, sizeof(test::kBigEndianImage), kTransferOptionSwapEndianess}})
    {
        SCOPED_TRACE(row.flags);
        const dynamic_array<uint8_t> bytes = test::BytesOf(row.image, row.size);
        LayoutSubset read;
        const ReadResult result = ReadStored(stored.tree, bytes, read, row.flags, "LayoutRows");
        EXPECT_FALSE(result.outOfBounds);
        EXPECT_EQ(read.position, Vector3f(1, 2, 3));
        ASSERT_EQ(read.names.size(), 2u);
        EXPECT_STREQ(read.names[1].c_str(), "bcd");
        EXPECT_EQ(std::vector<float>(read.ints.begin(), read.ints.end()), (std::vector<float>{1, -1, 7}));
        // The top bit of 0xDEADBEEF is set, so this also shows that widening an unsigned value
        // fills with zeros; sign extension would give 0xFFFFFFFFDEADBEEF.
        EXPECT_EQ(read.unsignedInt, 0xDEADBEEFull);
        // The opposite case: -2 is stored in 16 bits as 0xFFFE and must be sign-extended; filling
        // with zeros would give 65534.
        EXPECT_EQ(read.signedShort, -2);
    }
}

// Two versions of one class: fields removed, added, reordered and retyped between them.
struct ProfileV1
{
    // ProfileV2 returns the same string, so the root type matches and the two layouts differ by
    // version number and fields alone.
    static const char* GetTypeString() { return "Profile"; }
    int32_t m_Health = 0;
    String m_Removed;
    float m_Speed = 0;
    int16_t m_Level = 0;
    uint8_t m_Flag = 0;
    dynamic_array<int32_t> m_Scores;
    String m_Name;
    Vector3f m_Home = Vector3f(0, 0, 0);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is recorded with the stored layout; ProfileV2 sets 3 and then asks about
        // this 2.
        transfer.SetVersion(2);
        transfer.Transfer(m_Health, "m_Health");
        transfer.Transfer(m_Removed, "m_Removed");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Level, "m_Level");
        transfer.Transfer(m_Flag, "m_Flag");
        // Level and flag take 2 + 1 bytes, so one pad byte follows before the count of m_Scores.
        // ProfileV2 makes no Align call, so its read has to learn of the pad from the stored tree.
        transfer.Align();
        transfer.Transfer(m_Scores, "m_Scores");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Home, "m_Home");
    }
};

struct ProfileV2
{
    static const char* GetTypeString() { return "Profile"; }
    Vector3f m_Home = Vector3f(0, 0, 0);
    String m_Name;
    // No stored field has this name, so the default of 77 must survive the read; a zero default
    // could not be told from a value that was cleared.
    int32_t m_Added = 77;
    float m_Health = 0;
    double m_Speed = 0;
    int32_t m_Level = 0;
    bool m_Flag = false;
    dynamic_array<float> m_Scores;
    // Names of the fields for which DidReadLastField returned false, in the order asked. Like
    // versions below, it is appended to by each Transfer call, so a second transfer with the same
    // object would add to the first one's entries.
    std::vector<std::string> missing;
    std::vector<std::string> versions;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        // With 2 stored and 3 current, the first three questions are answered yes and the last, at
        // most 1, no. The expected list is therefore "not current", "stored 2", "at most 2".
        if (!transfer.IsCurrentVersion())
            versions.push_back("not current");
        if (transfer.IsStoredVersion(2))
            versions.push_back("stored 2");
        if (transfer.IsStoredVersionAtMost(2))
            versions.push_back("at most 2");
        if (transfer.IsStoredVersionAtMost(1))
            versions.push_back("at most 1");
        // Must run directly after the transfer it concerns, because DidReadLastField speaks of the
        // latest request only; another transfer in between would replace the answer.
        const auto note = [&](const char* name) {
            if (!transfer.DidReadLastField())
                missing.push_back(name);
        };
        // The last field of ProfileV1 is asked for first, so the read cannot rely on stored and
        // asked order running in step.
        transfer.Transfer(m_Home, "m_Home");
        note("m_Home");
        transfer.Transfer(m_Name, "m_Name");
        note("m_Name");
        transfer.Transfer(m_Added, "m_Added");
        note("m_Added");
        transfer.Transfer(m_Health, "m_Health");
        note("m_Health");
        transfer.Transfer(m_Speed, "m_Speed");
        note("m_Speed");
        transfer.Transfer(m_Level, "m_Level");
        note("m_Level");
        transfer.Transfer(m_Flag, "m_Flag");
        note("m_Flag");
        transfer.Transfer(m_Scores, "m_Scores");
        note("m_Scores");
    }
};

TEST_F(TypeTreeReadTransferTest, OlderLayoutIsReadFieldByFieldWithConversions)
{
    ProfileV1 old;
    old.m_Health = -40;
    // ProfileV2 has no such field. Its characters must be stepped over by the stored length, or
    // m_Speed and all that follows would be read from the wrong place.
    old.m_Removed = "no longer a field";
    old.m_Speed = 2.5f;
    old.m_Level = -3;
    // Any value other than zero must become true; 7 shows that more than the value 1 is accepted.
    old.m_Flag = 7;
    for (int32_t score : {10, -20, 30})
        old.m_Scores.push_back(score);
    old.m_Name = "a name longer than the inline buffer";
    old.m_Home = Vector3f(4, 5, 6);
    StoredObject stored;
    Store(old, stored);

    test::LogCapture log;
    ProfileV2 current;
    const ReadResult result = ReadStored(stored, current);
    EXPECT_FALSE(result.outOfBounds);
    // Neither the conversions, nor the removed string, nor the added field is worth a message:
    // reading an older version is a normal event.
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(current.m_Home, Vector3f(4, 5, 6));
    EXPECT_STREQ(current.m_Name.c_str(), "a name longer than the inline buffer");
    EXPECT_EQ(current.m_Added, 77) << "a field the stored data lacks keeps its value";
    EXPECT_EQ(current.m_Health, -40.0f) << "int -> float";
    EXPECT_EQ(current.m_Speed, 2.5) << "float -> double";
    EXPECT_EQ(current.m_Level, -3) << "SInt16 -> int";
    EXPECT_TRUE(current.m_Flag) << "UInt8 -> bool";
    EXPECT_EQ(std::vector<float>(current.m_Scores.begin(), current.m_Scores.end()), (std::vector<float>{10, -20, 30}));
    EXPECT_EQ(current.missing, (std::vector<std::string>{"m_Added"}));
    EXPECT_EQ(current.versions, (std::vector<std::string>{"not current", "stored 2", "at most 2"}));
}

// An object class whose build and tolerant read wrap its fields in the root "Base".
struct Shape : Object
{
    Shape() : Object(kMemBaseObject) {}
    // Builds the record on the first call and returns the same address afterwards, so the type can
    // be identified by pointer. Just the name and size are filled in here; the rest stays as
    // TypeRecord's own initialisation leaves it.
    static const TypeRecord* Record()
    {
        static const TypeRecord record = [] {
            TypeRecord made;
            made.className = "Shape";
            made.size = static_cast<int32_t>(sizeof(Shape));
            return made;
        }();
        return &record;
    }
    const TypeRecord* GetTypeRecord() const override { return Record(); }
    MORIX_DEFINE_OBJECT_TRANSFER_IN_CLASS(*this);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Center, "m_Center");
    }
    int32_t m_Count = 0;
    Vector3f m_Center = Vector3f(0, 0, 0);
};

// Checks both answers of StoredLayoutEqualsCurrent: true for the tree generated from the same
// class, false for the tree of an unrelated one. In between, the object read must return the
// values that the binary write stored.
TEST_F(TypeTreeReadTransferTest, StoredLayoutComparisonTellsWhenTheBinaryReadFits)
{
    Shape written;
    written.m_Count = 12;
    written.m_Center = Vector3f(1, -1, 0.5f);
    TypeTree tree;
    GenerateTypeTree(written, tree, kTransferOptionNone);
    const dynamic_array<uint8_t> bytes = test::WriteToBytes(written);
    EXPECT_TRUE(StoredLayoutEqualsCurrent(written, tree.Root(), kTransferOptionNone));

    Shape read;
    MemoryStreamCacheReader cache(bytes);
    // Starts as true so that finding false after the call proves that the read wrote the flag.
    bool outOfBounds = true;
    EXPECT_EQ(ReadObjectWithTypeTree(read, cache, 0, bytes.size(), tree.Root(), kTransferOptionNone, &outOfBounds), bytes.size());
    EXPECT_FALSE(outOfBounds);
    EXPECT_EQ(read.m_Count, 12);
    EXPECT_EQ(read.m_Center, Vector3f(1, -1, 0.5f));

    ProfileV1 other;
    StoredObject otherStored;
    Store(other, otherStored);
    EXPECT_FALSE(StoredLayoutEqualsCurrent(written, otherStored.tree.Root(), kTransferOptionNone));
}

TEST_F(TypeTreeReadTransferTest, RootNameMismatchIsLoggedAndReadAnyway)
{
    // Announces the message that the second case provokes. The LogCapture inside the loop then
    // decides, case by case, whether it appeared.
    test::ExpectedLogRecords expected({"name != m_OldBaseType.Name()"});
    ProfileV1 old;
    old.m_Health = 9;
    StoredObject stored;
    Store(old, stored);
    MemoryStreamCacheReader cache(stored.bytes);
    struct Case
    {
        const char* rootName;
        bool logged;
    };
    // "Base" is the root name given by Store and stays silent; "Other" is logged. Both cases must
    // still open the root and read the field.
    for (const Case& row : {Case{"Base", false}, Case{"Other", true}})
    {
        SCOPED_TRACE(row.rootName);
        // A new capture for each pass, so a message from one case cannot count for another.
        test::LogCapture log;
        TypeTreeReadTransfer transfer(stored.tree.Root(), 0, stored.bytes.size(), kTransferOptionNone, kMemDefault);
        transfer.GetCacheReader().InitRead(cache, 0, stored.bytes.size());
        ASSERT_EQ(transfer.BeginTransfer(row.rootName, "Profile", nullptr, true), TypeTreeReadTransfer::kSameVariable);
        int32_t health = 0;
        transfer.Transfer(health, "m_Health");
        // Closes the root frame before the cache reader stops. The cache is shared by both passes,
        // so each one needs its own InitRead and EndReading pair.
        transfer.EndTransfer();
        transfer.GetCacheReader().EndReading();
        EXPECT_EQ(health, 9);
        EXPECT_EQ(log.Contains("name != m_OldBaseType.Name()"), row.logged);
    }
}

// Asks for the one stored field as every field type a conversion can target; a field that
// cannot be filled keeps its sentinel.
struct EveryTarget
{
    static const char* GetTypeString() { return "Probe"; }
    // Each sentinel repeats the byte 0x5A, so a partial write would show as well as a full one. No
    // integer row of the conversion table expects such a value.
    uint64_t u64 = 0x5A5A5A5A5A5A5A5Aull;
    int64_t s64 = 0x5A5A5A5A5A5A5A5All;
    int32_t i32 = 0x5A5A5A5A;
    uint32_t u32 = 0x5A5A5A5Au;
    uint16_t u16 = 0x5A5A;
    int16_t s16 = 0x5A5A;
    uint8_t u8 = 0x5A;
    int8_t s8 = 0x5A;
    bool flag = false;
    bool flagKept = true;
    float single = -999.0f;
    double real = -999.0;

    // Asks for the one stored field twelve times. Each request has to return to the same bytes, so
    // this also checks that a field can be read again after it has been passed.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(u64, "m_Value", "UInt64");
        transfer.TransferWithTypeString(s64, "m_Value", "SInt64");
        transfer.TransferWithTypeString(i32, "m_Value", "int");
        transfer.TransferWithTypeString(u32, "m_Value", "unsigned int");
        transfer.TransferWithTypeString(u16, "m_Value", "UInt16");
        transfer.TransferWithTypeString(s16, "m_Value", "SInt16");
        transfer.TransferWithTypeString(u8, "m_Value", "UInt8");
        transfer.TransferWithTypeString(s8, "m_Value", "SInt8");
        // A bool has no spare value for a sentinel, so the field is read once from true and once
        // from false. If nothing is written, both starts survive and flagKept ends true. A stored
        // 1 leaves true the second time and a stored 0 leaves false the first time, so either
        // makes flagKept false. The second read also leaves the converted value in flag.
        flag = true;
        transfer.TransferWithTypeString(flag, "m_Value", "bool");
        flagKept = flag;
        flag = false;
        transfer.TransferWithTypeString(flag, "m_Value", "bool");
        flagKept = flagKept && !flag;
        transfer.TransferWithTypeString(single, "m_Value", "float");
        transfer.TransferWithTypeString(real, "m_Value", "double");
    }
};

// Expected results for each integer target and for bool. The table fills it by position, so the
// order of the members must stay in step with the rows.
struct IntegerExpectation
{
    uint64_t u64;
    int64_t s64;
    int32_t i32;
    uint32_t u32;
    uint16_t u16;
    int16_t s16;
    uint8_t u8;
    int8_t s8;
    bool flag;
};

struct ConversionRow
{
    const char* storedType;
    // Size of the stored value in bytes; bits holds its raw pattern in the low part, so signedness
    // comes from storedType alone.
    int width;
    uint64_t bits;
    // False for stored reals, whose integers member is left empty and is not compared.
    bool integerTargets;
    IntegerExpectation integers;
    // -999 where no routine exists and the field keeps its value.
    float single;
    double real;
};

// Integers widen by the signedness of the stored type and narrow by dropping high bits. The
// pattern 0xFFFD is -3 as SInt16, giving 0xFFFFFFFD as unsigned int, but 65533 as UInt16; both
// give 0xFD in one byte. Of the integer types only "int" reaches float, and none reaches double.
// The two real types convert into each other and into no integer.
constexpr ConversionRow kConversionRows[] = {
    {"SInt16", 2, 0xFFFD, true, {0xFFFFFFFFFFFFFFFDull, -3, -3, 0xFFFFFFFDu, 65533, -3, 0xFD, -3, true}, -999.0f, -999.0},
    {"UInt16", 2, 0xFFFD, true, {0xFFFD, 0xFFFD, 65533, 65533, 65533, -3, 0xFD, -3, true}, -999.0f, -999.0},
    {"int", 4, 0x80000001, true, {0xFFFFFFFF80000001ull, -2147483647, -2147483647, 0x80000001u, 1, 1, 1, 1, true}, -2147483647.0f, -999.0},
    {"int", 4, 0xFFFFFFFB, true, {0xFFFFFFFFFFFFFFFBull, -5, -5, 0xFFFFFFFBu, 0xFFFB, -5, 0xFB, -5, true}, -5.0f, -999.0},
    {"unsigned int",
     4,
     0x80000100,
     true,
     {0x80000100, 0x80000100, static_cast<int32_t>(0x80000100u), 0x80000100u, 0x100, 0x100, 0, 0, true},
     -999.0f,
     -999.0},
    {"unsigned int", 4, 0x00000102, true, {0x102, 0x102, 0x102, 0x102, 0x102, 0x102, 2, 2, true}, -999.0f, -999.0},
    {"UInt64", 8, 0x1234567800000000ull, true, {0x1234567800000000ull, 0x1234567800000000ll, 0, 0, 0, 0, 0, 0, true}, -999.0f, -999.0},
    {"UInt8", 1, 0xFF, true, {255, 255, 255, 255, 255, 255, 255, -1, true}, -999.0f, -999.0},
    {"SInt8", 1, 0xFF, true, {0xFFFFFFFFFFFFFFFFull, -1, -1, 0xFFFFFFFFu, 0xFFFF, -1, 255, -1, true}, -999.0f, -999.0},
    {"bool", 1, 0x01, true, {1, 1, 1, 1, 1, 1, 1, 1, true}, -999.0f, -999.0},
    {"bool", 1, 0x00, true, {0, 0, 0, 0, 0, 0, 0, 0, false}, -999.0f, -999.0},
    {"float", 4, 0x3FC00000, false, {}, 1.5f, 1.5},
    {"double", 8, 0x4002000000000000ull, false, {}, 2.25f, 2.25},
};

TEST_F(TypeTreeReadTransferTest, ConversionTableInBothByteOrders)
{
    for (const ConversionRow& row : kConversionRows)
    {
        for (const bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(row.storedType) + " bits " + std::to_string(row.bits) + (bigEndian ? " big-endian" : ""));
            // The fixture is rebuilt for each byte order; the same bits must give the same
            // expected values in both.
            const test::SingleStoredField stored(row.storedType, row.width, row.bits, bigEndian);
            EveryTarget read;
            const ReadResult result =
                ReadStored(stored.tree, stored.bytes, read, bigEndian ? kTransferOptionSwapEndianess : kTransferOptionNone);
            EXPECT_FALSE(result.outOfBounds);
            if (row.integerTargets)
            {
                EXPECT_EQ(read.u64, row.integers.u64);
                EXPECT_EQ(read.s64, row.integers.s64);
                EXPECT_EQ(read.i32, row.integers.i32);
                EXPECT_EQ(read.u32, row.integers.u32);
                EXPECT_EQ(read.u16, row.integers.u16);
                EXPECT_EQ(read.s16, row.integers.s16);
                EXPECT_EQ(read.u8, row.integers.u8);
                EXPECT_EQ(read.s8, row.integers.s8);
                // The bool is taken from the whole stored value, not from its low bits:
                // 0x1234567800000000 becomes 0 in every 32-bit and narrower target, yet the flag
                // must be true.
                EXPECT_EQ(read.flag, row.integers.flag);
            }
            else
            {
                // No integer target is registered for a stored real: every field keeps its value.
                EXPECT_EQ(read.u64, 0x5A5A5A5A5A5A5A5Aull);
                EXPECT_EQ(read.i32, 0x5A5A5A5A);
                EXPECT_EQ(read.u8, 0x5A);
                // True here means that neither of the two bool reads wrote anything; flag itself
                // would not show this.
                EXPECT_TRUE(read.flagKept);
            }
            // Compared for integer rows too, where -999 shows that no conversion took place. For
            // the stored int 0x80000001 both sides round to the nearest float, so exact comparison
            // holds.
            EXPECT_EQ(read.single, row.single);
            EXPECT_EQ(read.real, row.real);
        }
    }
}

struct TypeTarget
{
    static const char* GetTypeString() { return "Probe"; }
    // The address of an unrelated table serves as a sentinel that is neither null nor a type
    // record. It is only compared; reading through it would treat table rows as a TypeRecord.
    const TypeRecord* type = reinterpret_cast<const TypeRecord*>(&kConversionRows);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(type, "m_Value", "Type*");
    }
};

// A stored class ID becomes a pointer: all bits set gives null, a registered ID gives its record,
// an unknown ID gives a placeholder, and a stored type without a conversion leaves the pointer
// alone.
TEST_F(TypeTreeReadTransferTest, ClassIDsBecomeTypeRecordsNullOrPlaceholders)
{
    const TypeRecord* const kept = reinterpret_cast<const TypeRecord*>(&kConversionRows);
    // Class ID 0 has to be registered already, since the rows storing 0 expect exactly this
    // record.
    const TypeRecord* objectType = FindTypeByClassID(0);
    ASSERT_NE(objectType, nullptr);
    struct Case
    {
        const char* storedType;
        int width;
        uint64_t bits;
        int32_t expectedClassID; // -2: null; -3: kept
    };
    // Null is expected for all ones in the stored width, 0xFFFF in two bytes just as 0xFFFFFFFF in
    // four, even for the unsigned types. The IDs 123456 and 700 must stay free of real types, or
    // the placeholder name below would not match. UInt8 has no conversion to a type pointer, so
    // its row expects the sentinel.
    const Case cases[] = {
        // clang-format off
        {"int", 4, 0xFFFFFFFF, -2},         {"int", 4, 0, 0},          {"int", 4, 123456, 123456},
        {"unsigned int", 4, 0xFFFFFFFF, -2}, {"unsigned int", 4, 0, 0}, {"UInt16", 2, 0xFFFF, -2},
        {"SInt16", 2, 0xFFFF, -2},          {"UInt16", 2, 700, 700},   {"UInt8", 1, 0, -3},
        // clang-format on
    };
    for (const Case& row : cases)
    {
        for (const bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(row.storedType) + " " + std::to_string(row.bits) + (bigEndian ? " big-endian" : ""));
            const test::SingleStoredField stored(row.storedType, row.width, row.bits, bigEndian);
            TypeTarget read;
            ReadStored(stored.tree, stored.bytes, read, bigEndian ? kTransferOptionSwapEndianess : kTransferOptionNone);
            // The markers are handled before the general branch because that one reads through the
            // pointer, which null and the sentinel do not allow.
            if (row.expectedClassID == -2)
                EXPECT_EQ(read.type, nullptr);
            else if (row.expectedClassID == -3)
                EXPECT_EQ(read.type, kept);
            else if (row.expectedClassID == 0)
                EXPECT_EQ(read.type, objectType);
            else
            {
                ASSERT_NE(read.type, nullptr);
                EXPECT_EQ(read.type->classID, row.expectedClassID);
                EXPECT_STREQ(read.type->className, "[UNREGISTERED]");
                EXPECT_EQ(read.type, FindOrCreateTypeByClassID(row.expectedClassID)) << "the same placeholder every time";
            }
        }
    }
}

// Gives the next test a non-null conversion pointer to start from, so that a null afterwards must
// have been written by BeginTransfer.
bool ConvertNothing(void*, TypeTreeReadTransfer&) { return false; }

// Drives the frames by hand to separate two outcomes: a field that is stored but has no
// conversion, and a field that is not stored at all.
TEST_F(TypeTreeReadTransferTest, StoredTypeWithoutRoutineKeepsTheFieldAndReportsDifferentType)
{
    const test::SingleStoredField stored("SInt64", 8, 5, false);
    MemoryStreamCacheReader cache(stored.bytes);
    TypeTreeReadTransfer transfer(stored.tree.Root(), 0, stored.bytes.size(), kTransferOptionNone, kMemDefault);
    transfer.GetCacheReader().InitRead(cache, 0, stored.bytes.size());
    ASSERT_EQ(transfer.BeginTransfer("Base", "Probe", nullptr, true), TypeTreeReadTransfer::kSameVariable);
    ConversionFunction conversion = &ConvertNothing;
    EXPECT_EQ(transfer.BeginTransfer("m_Value", "int", &conversion, false), TypeTreeReadTransfer::kDifferentType);
    EXPECT_EQ(conversion, nullptr);
    // A field of a different type has still opened a frame and must be closed. The kNotStored
    // result further down opens none, so no EndTransfer follows it.
    transfer.EndTransfer();
    // True although no value could be converted: the flag tells that the field was found, not that
    // the destination was filled.
    EXPECT_TRUE(transfer.DidReadLastField());
    EXPECT_EQ(transfer.BeginTransfer("m_Missing", "int", &conversion, false), TypeTreeReadTransfer::kNotStored);
    EXPECT_FALSE(transfer.DidReadLastField());
    // The unsuccessful search for m_Missing must not lose the place: the stored field before it
    // can still be opened, this time under its own type.
    EXPECT_EQ(transfer.BeginTransfer("m_Value", "SInt64", &conversion, false), TypeTreeReadTransfer::kSameFixed);
    EXPECT_EQ(transfer.ReadCurrentValue<int64_t>(), 5);
    transfer.EndTransfer();
    transfer.EndTransfer();
    transfer.GetCacheReader().EndReading();
}

// Stores the old spellings of two fields and one name that does not change. The flag is padded
// from one byte to four, so the size starts at offset 4 and m_Kept at 8.
struct LensV1
{
    static const char* GetTypeString() { return "Projector"; }
    uint8_t m_IsOrthoGraphic = 0;
    float m_OrthoGraphicSize = 0;
    float m_Kept = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_IsOrthoGraphic, "m_IsOrthoGraphic");
        transfer.Align();
        transfer.Transfer(m_OrthoGraphicSize, "m_OrthoGraphicSize");
        transfer.Transfer(m_Kept, "m_Kept");
    }
};

// Asks for the current names under a type name chosen by the caller.
struct LensV2
{
    const char* typeName = "Projector";
    // When set, replaces the type name given to TransferRoot; null leaves that name in force.
    const char* renamedType = nullptr;
    // This false and the two -1 values below are what a case expects for a field whose old name is
    // not found.
    bool m_Orthographic = false;
    float m_OrthographicSize = -1;
    float m_Kept = -1;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Has to come before the fields, because old names are looked up under the type name in
        // force when a field is asked for.
        if (renamedType != nullptr)
            transfer.SetCurrentTypeName(renamedType);
        // The unchanged name is asked for first although it is stored last. It must be found in
        // each case, which shows that a row expecting false or -1 failed on the name and not on
        // the read.
        transfer.Transfer(m_Kept, "m_Kept");
        // Asked for as "UInt8", the stored type, so that the field name is the one thing that
        // differs.
        transfer.TransferWithTypeString(m_Orthographic, "m_Orthographic", "UInt8");
        transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    }
};

TEST_F(TypeTreeReadTransferTest, RenamedFieldsAreFoundThroughTheGlobalAndTheTransfersTables)
{
    // Adds the rows for "Projector" to the global table. Both are needed, one for each old
    // spelling in LensV1.
    ASSERT_EQ(RegisterBuiltinFieldRenames("Projector"), 2u);
    LensV1 old;
    old.m_IsOrthoGraphic = 1;
    old.m_OrthoGraphicSize = 6.5f;
    old.m_Kept = 3;
    StoredObject stored;
    Store(old, stored);

    // A table of its own for one transfer. It holds one of the two renames, which is why the cases
    // using it expect true for the flag but -1 for the size.
    FieldRenameTable own(true);
    own.Register("ScriptedLens", "m_IsOrthoGraphic", "m_Orthographic");
    struct Case
    {
        const char* label;
        const char* rootType;
        const char* renamedType;
        const FieldRenameTable* table;
        bool orthographic;
        float size;
    };
    // The stored root is "Projector" throughout, so the cases show that renames go by the type
    // asked for, not the stored one: asking as "Camera" finds nothing. In the last case the
    // routine switches from "Camera" to "ScriptedLens", and the attached table applies.
    const Case cases[] = {
        {"global rows of the class", "Projector", nullptr, nullptr, true, 6.5f},
        {"no rows for another type", "Camera", nullptr, nullptr, false, -1},
        {"the transfer's own table", "ScriptedLens", nullptr, &own, true, -1},
        {"own table ignored when not attached", "ScriptedLens", nullptr, nullptr, false, -1},
        {"type renamed by the routine", "Camera", "ScriptedLens", &own, true, -1},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.label);
        LensV2 read;
        read.renamedType = row.renamedType;
        MemoryStreamCacheReader cache(stored.bytes);
        TypeTreeReadTransfer transfer(stored.tree.Root(), 0, stored.bytes.size(), kTransferOptionNone, kMemDefault);
        // Attached before any field is asked for; a null pointer means that this transfer has no
        // table of its own.
        transfer.SetRenameTable(row.table);
        transfer.GetCacheReader().InitRead(cache, 0, stored.bytes.size());
        transfer.TransferRoot(read, row.rootType);
        transfer.GetCacheReader().EndReading();
        EXPECT_EQ(read.m_Kept, 3.0f);
        EXPECT_EQ(read.m_Orthographic, row.orthographic);
        EXPECT_EQ(read.m_OrthographicSize, row.size);
    }
}

// A struct type with renamed fields, held in an array of a class, next to an array of
// fixed-size structs whose layout changed and an object reference.
struct MaskElementV1
{
    static const char* GetTypeString() { return "TransformMaskElement"; }
    MaskElementV1() {}
    String path;
    float weight = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(weight, "weight");
    }
};

// Same type name as MaskElementV1, but both field names are new and their order is reversed, so
// each array element needs two renamed look-ups.
struct MaskElementV2
{
    static const char* GetTypeString() { return "TransformMaskElement"; }
    MaskElementV2() {}
    float m_Weight = -1;
    String m_Path;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Path, "m_Path");
    }
};

// Three ints with no variable part, so each stored element takes 12 bytes.
struct PairV1
{
    static const char* GetTypeString() { return "Pair"; }
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
    }
};

// Besides the missing "a" and the new "d", the field "c" changes from int to float, so a
// conversion runs in each element.
struct PairV2
{
    static const char* GetTypeString() { return "Pair"; }
    float c = 0;
    int32_t b = 0;
    // Not stored, so each element must keep the 9 of its initialiser. That requires the read to
    // construct the elements it adds to the array.
    int32_t d = 9;

    // Asked out of stored order and ending on a middle field, so each element must start
    // its search afresh; "a" is gone, "d" is new.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(c, "c");
        transfer.Transfer(b, "b");
        transfer.Transfer(d, "d");
    }
};

struct MaskV1
{
    static const char* GetTypeString() { return "AvatarMask"; }
    dynamic_array<MaskElementV1> m_Elements;
    dynamic_array<PairV1> m_Pairs;
    PPtr<Object> m_Owner;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Elements, "m_Elements");
        transfer.Transfer(m_Pairs, "m_Pairs");
        transfer.Transfer(m_Owner, "m_Owner");
    }
};

// Asks for the fields of MaskV1 in reverse, so the owner reference is reached only after passing
// both arrays, of which one has elements of varying length.
struct MaskV2
{
    static const char* GetTypeString() { return "AvatarMask"; }
    PPtr<Object> m_Owner;
    dynamic_array<PairV2> m_Pairs;
    dynamic_array<MaskElementV2> m_Elements;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Owner, "m_Owner");
        transfer.Transfer(m_Pairs, "m_Pairs");
        transfer.Transfer(m_Elements, "m_Elements");
    }
};

TEST_F(TypeTreeReadTransferTest, ArraysOfChangedStructsWithRenamedFieldsAcrossBlockEnds)
{
    // The global rows are keyed by the element type, not by the class that holds the array.
    RegisterBuiltinFieldRenames("TransformMaskElement");
    // Many elements, so the stored data crosses many 256-byte blocks of the memory stream.
    constexpr int kCount = 300;
    MaskV1 old;
    for (int i = 0; i < kCount; ++i)
    {
        MaskElementV1 element;
        // Lengths vary from element to element: i = 0 gives "bone/0" with 6 characters, i = 45
        // gives 5 + 22 + 2 = 29. Fields therefore meet the block ends at different places.
        element.path = String(("bone/" + std::string(static_cast<size_t>(i % 23), 'x') + std::to_string(i)).c_str());
        // Quarters are exact in binary, so the weights can be compared for equality after the
        // round trip.
        element.weight = static_cast<float>(i) / 4.0f;
        old.m_Elements.push_back(element);
        old.m_Pairs.push_back(PairV1{i, -i, 1000 + i});
    }
    old.m_Owner = PPtr<Object>::FromInstanceID(-1234);
    StoredObject stored;
    Store(old, stored);
    // Guards the purpose of the test: more than 4096 bytes means more than sixteen blocks of 256,
    // so smaller sample data would fail here and not quietly stop covering the block ends.
    ASSERT_GT(stored.bytes.size(), 4096u);

    MaskV2 read;
    const ReadResult result = ReadStored(stored, read);
    EXPECT_FALSE(result.outOfBounds);
    EXPECT_EQ(read.m_Owner.GetInstanceID(), -1234);
    ASSERT_EQ(read.m_Elements.size(), static_cast<size_t>(kCount));
    ASSERT_EQ(read.m_Pairs.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_STREQ(read.m_Elements[static_cast<size_t>(i)].m_Path.c_str(), old.m_Elements[static_cast<size_t>(i)].path.c_str());
        EXPECT_EQ(read.m_Elements[static_cast<size_t>(i)].m_Weight, static_cast<float>(i) / 4.0f);
        // The expected value for i = 5 is 1005.0f, converted from the third int of the stored
        // pair, while b is -5 and d keeps its default.
        EXPECT_EQ(read.m_Pairs[static_cast<size_t>(i)].c, static_cast<float>(1000 + i));
        EXPECT_EQ(read.m_Pairs[static_cast<size_t>(i)].b, -i);
        EXPECT_EQ(read.m_Pairs[static_cast<size_t>(i)].d, 9);
    }
}

struct NamedEntries
{
    static const char* GetTypeString() { return "Entries"; }
    dynamic_array<MaskElementV1> m_Entries;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Entries, "m_Entries");
    }
};

// Jumps about in an array whose elements differ in size, so an element's position cannot be
// computed from its index.
TEST_F(TypeTreeReadTransferTest, VariableElementsAreLocatedInAnyOrder)
{
    NamedEntries old;
    for (int i = 0; i < 40; ++i)
    {
        MaskElementV1 element;
        // Length and letter both depend on the index, as with index 5, which gives four times 'f'
        // (35 % 31 = 4). Index 0 gives an empty string. Reading from a neighbouring element would
        // therefore show in the text as well as in the weight.
        element.path = String(std::string(static_cast<size_t>(i * 7 % 31), static_cast<char>('a' + i % 26)).c_str());
        element.weight = static_cast<float>(i);
        old.m_Entries.push_back(element);
    }
    StoredObject stored;
    Store(old, stored);
    MemoryStreamCacheReader cache(stored.bytes);
    TypeTreeReadTransfer transfer(stored.tree.Root(), 0, stored.bytes.size(), kTransferOptionNone, kMemDefault);
    transfer.GetCacheReader().InitRead(cache, 0, stored.bytes.size());
    ASSERT_NE(transfer.BeginTransfer("Base", "Entries", nullptr, true), TypeTreeReadTransfer::kNotStored);
    ASSERT_EQ(transfer.BeginTransfer("m_Entries", "vector", nullptr, true), TypeTreeReadTransfer::kSameVariable);
    int32_t count = 0;
    // Replaces count with the stored number of elements; the calls that follow address elements by
    // index within this array.
    ASSERT_TRUE(transfer.BeginArrayTransfer("Array", "Array", count));
    ASSERT_EQ(count, 40);
    // Forward jumps reuse the last located element; backward ones start again from the first.
    for (const int32_t index : {0, 1, 2, 10, 39, 5, 5, 20, 0, 38, 39})
    {
        SCOPED_TRACE(index);
        // BeginTransfer on "data" opens the element set here and moves the index on by one. Asking
        // for 5 twice is thus a step backwards, from 6 to 5.
        transfer.SetArrayElementIndex(index);
        ASSERT_EQ(transfer.BeginTransfer("data", "TransformMaskElement", nullptr, true), TypeTreeReadTransfer::kSameVariable);
        EXPECT_EQ(transfer.GetArrayElementIndex(), index + 1);
        MaskElementV1 element;
        // Calls the element's routine directly because the frame for the element is already open;
        // going through the transfer's own Transfer would try to open another one.
        element.Transfer(transfer);
        transfer.EndTransfer();
        EXPECT_STREQ(element.path.c_str(), old.m_Entries[static_cast<size_t>(index)].path.c_str());
        EXPECT_EQ(element.weight, static_cast<float>(index));
    }
    // Frames close in the reverse of their opening: the array, then the vector field, then the
    // root.
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
    transfer.EndTransfer();
    EXPECT_FALSE(transfer.GetCacheReader().IsOutOfBounds());
    transfer.GetCacheReader().EndReading();
}

// Parts that the stored tree lacks must leave the caller's count, bytes and string as they were,
// without upsetting the frames around them.
TEST_F(TypeTreeReadTransferTest, MissingPartsKeepWhatTheCallerHad)
{
    // A vector whose "Array" has no stored "size", and no typeless block at all.
    TypeTree tree;
    tree.SetTypeName(tree.Root(), "Probe");
    tree.SetFieldName(tree.Root(), "Base");
    const TypeTreeCursor field = tree.AddChild(tree.Root());
    tree.SetTypeName(field, "vector");
    tree.SetFieldName(field, "m_Values");
    const TypeTreeCursor array = tree.AddChild(field);
    tree.SetTypeName(array, "Array");
    tree.SetFieldName(array, "Array");
    tree.MutableNode(array).isArray = 1;
    dynamic_array<uint8_t> bytes;
    // Four bytes that would make a plausible count if they were taken for the size: 0x04030201 in
    // little-endian order, which the check for 3 would expose.
    for (uint8_t value : {1, 2, 3, 4})
        bytes.push_back(value);
    MemoryStreamCacheReader cache(bytes);
    TypeTreeReadTransfer transfer(tree.Root(), 0, bytes.size(), kTransferOptionNone, kMemDefault);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    ASSERT_NE(transfer.BeginTransfer("Base", "Probe", nullptr, true), TypeTreeReadTransfer::kNotStored);
    ASSERT_NE(transfer.BeginTransfer("m_Values", "vector", nullptr, true), TypeTreeReadTransfer::kNotStored);
    int32_t count = 3;
    // The array still opens without its size node, so it also needs its EndArrayTransfer.
    ASSERT_TRUE(transfer.BeginArrayTransfer("Array", "Array", count));
    EXPECT_EQ(count, 3);
    transfer.EndArrayTransfer();
    transfer.EndTransfer();

    TypelessData blob;
    // One recognisable byte, so that clearing the block would be noticed as well as overwriting
    // it.
    blob.GetData().push_back(0x42);
    transfer.Transfer(blob, "m_Blob");
    EXPECT_FALSE(transfer.DidReadLastField());
    EXPECT_EQ(test::AsVector(blob.GetData()), std::vector<uint8_t>{0x42});
    String name("kept");
    transfer.Transfer(name, "m_Name");
    EXPECT_STREQ(name.c_str(), "kept");
    transfer.EndTransfer();
    transfer.GetCacheReader().EndReading();
}

// Stored names that share a beginning with the name asked for, or are one of its
// beginnings, never match it: each field is found under its own name, in any order.
TEST_F(TypeTreeReadTransferTest, NamesSharingABeginningAreToldApart)
{
    // The position in this list fixes the value: the field at index i stores 100 + i, so a wrong
    // match can be named from the number it returns.
    const char* const storedNames[] = {"m_Value", "m_ValueX", "m_Val", "m_Valuf"};
    TypeTree tree;
    tree.SetTypeName(tree.Root(), "Probe");
    tree.SetFieldName(tree.Root(), "Base");
    dynamic_array<uint8_t> bytes;
    for (int32_t i = 0; i < 4; ++i)
    {
        const TypeTreeCursor field = tree.AddChild(tree.Root());
        tree.SetTypeName(field, "int");
        tree.SetFieldName(field, storedNames[i]);
        tree.MutableNode(field).byteSize = 4;
        const int32_t value = 100 + i;
        // The bytes are copied in the machine's own order, which is what a read without the swap
        // option expects.
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    MemoryStreamCacheReader cache(bytes);
    TypeTreeReadTransfer transfer(tree.Root(), 0, bytes.size(), kTransferOptionNone, kMemDefault);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    ASSERT_NE(transfer.BeginTransfer("Base", "Probe", nullptr, true), TypeTreeReadTransfer::kNotStored);
    // Here -1 means that no such field is stored. It is also the value each pass starts from, and
    // no stored field holds it, so a false match changes the result. The order jumps back and
    // forth between the four fields.
    const struct
    {
        const char* name;
        int32_t expected;
    } asks[] = {{"m_Valuf", 103}, {"m_ValueX", 101}, {"m_Va", -1}, {"m_Val", 102}, {"m_ValueXY", -1}, {"m_Value", 100}, {"", -1}};
    for (const auto& ask : asks)
    {
        int32_t value = -1;
        transfer.Transfer(value, ask.name);
        EXPECT_EQ(value, ask.expected) << '"' << ask.name << '"';
        EXPECT_EQ(transfer.DidReadLastField(), ask.expected != -1) << '"' << ask.name << '"';
    }
    transfer.EndTransfer();
    transfer.GetCacheReader().EndReading();
}

// A frame's type name replaced after a look-up is asked about its old names afresh, even
// when the new name's characters stand where the old one's stood.
TEST_F(TypeTreeReadTransferTest, ARenamedFrameTypeIsLookedUpAfresh)
{
    // The tree has one int called "m_Before", and only "ProbeB" lists that as the old name of
    // "m_After".
    TypeTree tree;
    tree.SetTypeName(tree.Root(), "Probe");
    tree.SetFieldName(tree.Root(), "Base");
    const TypeTreeCursor field = tree.AddChild(tree.Root());
    tree.SetTypeName(field, "int");
    tree.SetFieldName(field, "m_Before");
    tree.MutableNode(field).byteSize = 4;
    dynamic_array<uint8_t> bytes;
    for (uint8_t value : {7, 0, 0, 0})
        bytes.push_back(value);
    FieldRenameTable renames(true);
    renames.Register("ProbeB", "m_Before", "m_After");
    // A writable buffer, so the type name can change while its address stays the same. An answer
    // remembered by address alone would still be that of "ProbeA".
    char typeName[16] = "ProbeA";

    MemoryStreamCacheReader cache(bytes);
    TypeTreeReadTransfer transfer(tree.Root(), 0, bytes.size(), kTransferOptionNone, kMemDefault);
    transfer.SetRenameTable(&renames);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    ASSERT_NE(transfer.BeginTransfer("Base", typeName, nullptr, true), TypeTreeReadTransfer::kNotStored);
    int32_t value = -1;
    // This unsuccessful look-up has to come first: it gives the transfer an answer for the old
    // type name that must not be reused later.
    transfer.Transfer(value, "m_After");
    EXPECT_EQ(value, -1) << "ProbeA has no old names";
    std::strcpy(typeName, "ProbeB");
    // Tells the transfer that the name has changed. The pointer passed is the same as before, so
    // the contents are what count.
    transfer.SetCurrentTypeName(typeName);
    transfer.Transfer(value, "m_After");
    EXPECT_EQ(value, 7) << "ProbeB's old name is stored";
    transfer.EndTransfer();
    transfer.GetCacheReader().EndReading();
}

struct NamedProbe
{
    String name;

    static const char* GetTypeString() { return "Probe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
    }
};

TEST_F(TypeTreeReadTransferTest, StringCharactersNoStoredElementSuppliesReadAsNul)
{
    // Twenty characters stored as "GUID" elements, which no routine converts to "char": the
    // two characters the string had stay, the ones it gains are NUL, not whatever its new
    // (heap) storage held.
    TypeTree tree;
    tree.SetTypeName(tree.Root(), "Probe");
    tree.SetFieldName(tree.Root(), "Base");
    const TypeTreeCursor field = tree.AddChild(tree.Root());
    tree.SetTypeName(field, "string");
    tree.SetFieldName(field, "m_Name");
    const TypeTreeCursor array = tree.AddChild(field);
    tree.SetTypeName(array, "Array");
    tree.SetFieldName(array, "Array");
    tree.MutableNode(array).isArray = 1;
    const TypeTreeCursor size = tree.AddChild(array);
    tree.SetTypeName(size, "int");
    tree.SetFieldName(size, "size");
    tree.MutableNode(size).byteSize = 4;
    const TypeTreeCursor data = tree.AddChild(array);
    tree.SetTypeName(data, "GUID");
    tree.SetFieldName(data, "data");
    tree.MutableNode(data).byteSize = 16;
    dynamic_array<uint8_t> bytes;
    // The element count 20 as a little-endian int, matching the size node of four bytes.
    for (uint8_t value : {20, 0, 0, 0})
        bytes.push_back(value);
    // Twenty elements of 16 bytes each, all 'x', so any stored byte that slips into the string
    // would be visible in the result.
    for (int i = 0; i < 20 * 16; ++i)
        bytes.push_back(static_cast<uint8_t>('x'));

    NamedProbe probe;
    probe.name = "ab";
    const ReadResult result = ReadStored(tree, bytes, probe);
    EXPECT_FALSE(result.outOfBounds);
    // Built with an explicit length because the expected string contains NUL characters; a
    // comparison through c_str() alone would stop after "ab".
    EXPECT_EQ(std::string(probe.name.c_str(), probe.name.length()), "ab" + std::string(18, '\0'));
}

// Reads only the last field of the rows, so every hostile count before it is skipped.
struct LayoutTail
{
    Vector3f position = Vector3f(-1, -1, -1);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "m_Position");
    }
};

// Damages one count or cuts the image short, then reads it twice: once in full and once for the
// last field alone. Both must raise the flag and report the corruption, and the full read may not
// leave arrays longer than the data.
TEST_F(TypeTreeReadTransferTest, HostileCountsAndTruncatedDataEndWithTheOutOfBoundsFlag)
{
    // Which error a damaged input meets is not the point: they stay off the terminal.
    const auto damaged = test::ExpectedLogRecords::AllowingAnyErrorOrWarning();
    test::LayoutRows sample = test::MakeSampleRows();
    StoredObject stored;
    Store(sample, stored, "LayoutRows");
    // The offsets in the table are counted in the image, so the stored size must agree with it
    // before they mean anything.
    ASSERT_EQ(stored.bytes.size(), sizeof(test::kLittleEndianImage));
    struct Case
    {
        const char* label;
        size_t offset; // of the int32 to overwrite
        uint32_t value;
        size_t keep; // bytes kept of the image
    };
    const size_t whole = sizeof(test::kLittleEndianImage);
    // The offsets follow from the sample. The string length is at 44, and 4 + 5 bytes padded to 56
    // lead to the int count. Its 4 + 12 bytes lead to 72, and 4 + 5 more, padded, to 84. The count
    // 2^30 is there because that many four-byte ints make 2^32 bytes, which is 0 in 32-bit
    // arithmetic.
    const Case cases[] = {
        {"string length 2^31 - 1", 44, 0x7FFFFFFF, whole},
        {"string length negative", 44, 0x80000000, whole},
        {"int array count 2^31 - 1", 56, 0x7FFFFFFF, whole},
        {"int array count 2^30", 56, 0x40000000, whole},
        {"byte array count negative", 72, 0xFFFFFFFF, whole},
        {"typeless size 2^31 - 1", 84, 0x7FFFFFFF, whole},
        {"string array count 2^31 - 1", 120, 0x7FFFFFFF, whole},
        {"first string of the array 2^31 - 1", 124, 0x7FFFFFFF, whole},
        {"cut inside the fixed fields", 0, 1, 10},
        {"cut inside the string", 0, 1, 50},
        {"cut inside the string array", 0, 1, 130},
        {"last byte missing", 0, 1, whole - 1},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.label);
        dynamic_array<uint8_t> bytes = test::BytesOf(test::kLittleEndianImage, row.keep);
        // Offset 0 marks the rows that only shorten the image, and their value is ignored. Rows
        // that overwrite keep the whole image, so the four bytes written lie inside it.
        if (row.offset != 0)
            std::memcpy(bytes.data() + row.offset, &row.value, sizeof(row.value));
        {
            test::LogCapture log;
            test::LayoutRows read;
            const ReadResult result = ReadStored(stored.tree, bytes, read, 0, "LayoutRows");
            EXPECT_TRUE(result.outOfBounds);
            EXPECT_LE(result.consumed, bytes.size());
            EXPECT_TRUE(log.Contains("is corrupted")) << "the reader reports the file";
            // A stored count is only a claim: one of 2^31 - 1 must not become the size of the
            // result. No element here takes less than one byte, so the number of stored bytes is
            // an upper limit.
            EXPECT_LE(read.text.length(), bytes.size());
            EXPECT_LE(read.ints.size(), bytes.size());
            EXPECT_LE(read.names.size(), bytes.size());
            EXPECT_LE(read.blob.GetData().size(), bytes.size());
        }
        {
            // A second capture, so that the message of the first read cannot stand in for the one
            // this read owes.
            test::LogCapture log;
            LayoutTail tail;
            const ReadResult result = ReadStored(stored.tree, bytes, tail, 0, "LayoutRows");
            EXPECT_TRUE(result.outOfBounds);
            EXPECT_TRUE(log.Contains("is corrupted"));
        }
    }
}

// A record of a string list and a row of ints whose field names the test picks: the stored
// layout and the asked one differ in names or order only.
struct NamedRow
{
    // Size of the values array and so the upper limit for the list behind s_Names; Transfer loops
    // over the list and indexes the array with the same number.
    static constexpr size_t kFields = 24;
    // Shared by all rows and switched between storing and reading. It must point to a living list
    // before any row is transferred, because Transfer reads through it unchecked.
    static const std::vector<std::string>* s_Names;
    static const char* GetTypeString() { return "NamedRow"; }
    dynamic_array<String> m_Names;
    // Starts at zero, which is what the test expects for each field that is not found.
    int32_t values[kFields] = {};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Names, "m_Names");
        for (size_t i = 0; i < s_Names->size(); ++i)
            transfer.Transfer(values[i], (*s_Names)[i].c_str());
    }
};
const std::vector<std::string>* NamedRow::s_Names = nullptr;

struct NamedRows
{
    static const char* GetTypeString() { return "NamedRows"; }
    dynamic_array<NamedRow> m_Rows;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Rows, "m_Rows");
    }
};

// The nodes one walk over the whole stored object steps over.
uint64_t NodesOfOneWalk(const StoredObject& stored)
{
    // Steps over the root node without opening a frame, so the count holds nothing but the walk.
    // The position must end at the last byte, or the figure would describe part of the object and
    // be useless as a measure.
    MemoryStreamCacheReader cache(stored.bytes);
    TypeTreeReadTransfer transfer(stored.tree.Root(), 0, stored.bytes.size(), kTransferOptionNone, kMemDefault);
    transfer.GetCacheReader().InitRead(cache, 0, stored.bytes.size());
    uint64_t position = 0;
    transfer.SkipStoredNode(stored.tree.Root(), position, false);
    EXPECT_EQ(position, stored.bytes.size());
    transfer.GetCacheReader().EndReading();
    return transfer.GetSkippedNodeCount();
}

// Fields asked under names the stored layout lacks, or in the reverse of the stored order,
// cost one walk of the stored data, not one per field asked (a mutated type tree made
// each lookup walk every sibling again, seconds for one shader).
TEST_F(TypeTreeReadTransferTest, FieldsMissingOrOutOfOrderWalkTheStoredSiblingsOnce)
{
    // Measures work in nodes stepped over, not in time, so the result does not depend on the speed
    // of the machine.
    constexpr size_t kRows = 30;
    std::vector<std::string> asked;
    std::vector<std::string> renamed;
    std::vector<std::string> reversed;
    for (size_t i = 0; i < NamedRow::kFields; ++i)
    {
        asked.push_back("f" + std::to_string(i));
        renamed.push_back("stored" + std::to_string(i));
        // For i = 0 this gives "f23" and for i = 23 "f0", the exact reverse of the order asked.
        reversed.push_back("f" + std::to_string(NamedRow::kFields - 1 - i));
    }
    struct Case
    {
        const char* label;
        const std::vector<std::string>* storedNames;
        bool valuesFound;
    };
    const Case cases[] = {{"every field renamed", &renamed, false}, {"every field in reverse order", &reversed, true}};
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.label);
        // Chosen before Store, so the stored tree carries these names; the pointer moves to the
        // asked names before the read.
        NamedRow::s_Names = row.storedNames;
        NamedRows written;
        for (size_t r = 0; r < kRows; ++r)
        {
            NamedRow record;
            // Lengths run from 0 to 6 in turn, so the end of this list is found only by going
            // through its strings. Searching again from the start of a row would repeat all forty.
            for (size_t n = 0; n < 40; ++n)
                record.m_Names.push_back(String(std::string(n % 7, 'a').c_str()));
            for (size_t i = 0; i < NamedRow::kFields; ++i)
            {
                // The value of the field asked as "f<k>" is 1000 r + k.
                const std::string& name = (*row.storedNames)[i];
                // For row 2, "f5" gives 2005. Names starting with "stored" give -1, so a renamed
                // field that was read by mistake would differ from the expected 0.
                record.values[i] = name[0] == 'f' ? static_cast<int32_t>(1000 * r) + std::stoi(name.substr(1)) : -1;
            }
            written.m_Rows.push_back(record);
        }
        StoredObject stored;
        Store(written, stored);
        const uint64_t oneWalk = NodesOfOneWalk(stored);

        NamedRow::s_Names = &asked;
        NamedRows read;
        MemoryStreamCacheReader cache(stored.bytes);
        // Built by hand because ReadStored returns no node count. Starting each search at the
        // first sibling would pass 0 + 1 + ... + 23 = 276 int fields per reversed row, besides the
        // string list each time.
        TypeTreeReadTransfer transfer(stored.tree.Root(), 0, stored.bytes.size(), kTransferOptionNone, kMemDefault);
        transfer.GetCacheReader().InitRead(cache, 0, stored.bytes.size());
        transfer.TransferRoot(read, "NamedRows");
        EXPECT_FALSE(transfer.GetCacheReader().IsOutOfBounds());
        transfer.GetCacheReader().EndReading();
        // At most a walk for each level the routine reads (the rows, their string lists, the
        // fields of a row) and one to find where the stored object ends.
        EXPECT_LE(transfer.GetSkippedNodeCount(), 4 * oneWalk) << "one walk takes " << oneWalk;

        ASSERT_EQ(read.m_Rows.size(), kRows);
        for (size_t r = 0; r < kRows; ++r)
        {
            SCOPED_TRACE(r);
            const NamedRow& record = read.m_Rows[r];
            ASSERT_EQ(record.m_Names.size(), 40u);
            // The last string has 39 % 7 = 4 characters, which shows that the list was read to its
            // end.
            EXPECT_EQ(record.m_Names[39].length(), 39u % 7);
            for (size_t k = 0; k < NamedRow::kFields; ++k)
                EXPECT_EQ(record.values[k], row.valuesFound ? static_cast<int32_t>(1000 * r + k) : 0);
        }
    }
    // The lists are local to this test, so the static pointer must not go on referring to them
    // after it returns.
    NamedRow::s_Names = nullptr;
}

// Damage done to a good stored tree: the read must stay inside the tree and the bytes.
TEST_F(TypeTreeReadTransferTest, DamagedStoredTreesNeitherOverrunNorHang)
{
    // Which error a damaged input meets is not the point: they stay off the terminal.
    const auto damaged = test::ExpectedLogRecords::AllowingAnyErrorOrWarning();
    test::LayoutRows sample = test::MakeSampleRows();
    using Damage = std::function<void(TypeTree&)>;
    // Turns a change to one node into a change to a whole tree. The inner lambda copies the
    // function, since the parameter is a reference to something that may be gone when the damage
    // is applied.
    const auto everyNode = [](const std::function<void(TypeTreeNode&, size_t)>& change) {
        return [change](TypeTree& tree) {
            // Goes by storage index and not from parent to child, so that levels already changed
            // cannot lead the loop past other nodes.
            for (size_t i = 0; i < tree.NodeCount(); ++i)
                change(tree.MutableNode(TypeTreeCursor(&tree, static_cast<int32_t>(i))), i);
        };
    };
    struct Case
    {
        const char* label;
        Damage damage;
    };
    // Each entry breaks a different property that a walk relies on: sizes, the array mark,
    // alignment, the levels that give the tree its shape, or the offsets of names. Every node is
    // touched in some cases; others change every second or third node, or the arrays alone.
    const Case cases[] = {
        {"every size variable", everyNode([](TypeTreeNode& node, size_t) { node.byteSize = -1; })},
        {"every node an array", everyNode([](TypeTreeNode& node, size_t) { node.isArray = 1; })},
        {"negative sizes", everyNode([](TypeTreeNode& node, size_t i) { node.byteSize = i % 2 ? -7 : node.byteSize; })},
        {"zero sizes, all aligned", everyNode([](TypeTreeNode& node, size_t) {
             node.byteSize = 0;
             node.metaFlags |= kMetaFlagAlignBytes | kMetaFlagAnyChildAligns;
         })},
        {"huge sizes", everyNode([](TypeTreeNode& node, size_t) { node.byteSize = 0x7FFFFFFF; })},
        {"levels jump", everyNode([](TypeTreeNode& node, size_t i) {
             if (i % 3 == 2)
                 node.level = static_cast<uint8_t>(node.level + 3);
         })},
        {"levels collapse", everyNode([](TypeTreeNode& node, size_t i) {
             if (i > 0)
                 node.level = 1;
         })},
        {"names outside the buffer", everyNode([](TypeTreeNode& node, size_t) { node.fieldNameOffset = 0x7FFFFFF0u; })},
        {"elements without data", everyNode([](TypeTreeNode& node, size_t) {
             if (node.isArray)
                 node.level = 200;
         })},
    };
    const dynamic_array<uint8_t> bytes = test::BytesOf(test::kLittleEndianImage, sizeof(test::kLittleEndianImage));
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.label);
        // Stored anew for each case because the damage changes the tree in place; the bytes stay
        // intact and are shared.
        StoredObject stored;
        Store(sample, stored, "LayoutRows");
        row.damage(stored.tree);
        test::LogCapture log;
        test::LayoutRows read;
        const ReadResult result = ReadStored(stored.tree, bytes, read, 0, "LayoutRows");
        // Neither the values nor the flag is checked, since some damaged trees may still describe
        // a readable object. What must hold is that the result stays within the stored bytes.
        EXPECT_LE(result.consumed, bytes.size());
        EXPECT_LE(read.ints.size(), bytes.size());
        EXPECT_LE(read.names.size(), bytes.size());
        EXPECT_LE(read.text.length(), bytes.size());
        LayoutTail tail;
        // The result is dropped on purpose: this read has to skip its way to the last field
        // through the damaged nodes, and returning at all is what is tested.
        ReadStored(stored.tree, bytes, tail, 0, "LayoutRows");
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
