/*
 * Tests how JSON text is read into fields: the conversions between kinds of value, lookup by name,
 * versions, renames, arrays, parse errors and the engine's value types. Most tests put a value
 * under the single member "v", parse that and compare the field, often starting from a value other
 * than the default to tell a field that was kept from one set to zero. Where nodes, rename tables
 * or error codes matter, a test drives the transfer directly. The round-trip tests near the end
 * read back what the write transfer produced.
 */
#include "Runtime/Serialization/Json/JsonReadTransfer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/BoundsInt.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/RectOffset.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Math/VectorInt.h"
#include "Foundation/Strings/PropertyName.h"
#include "Foundation/Utilities/BitField.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/Tests/Fixtures/JsonFuzzRecord.h"
#include "Runtime/Serialization/Tests/Fixtures/JsonTestSupport.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ReadJson;
using test::WriteJson;

// One field "v" of type T, read from the JSON text of its member.
template<class T>
struct One
{
    // The type name is the key under which old member names are looked up, as the rename tests
    // below show.
    static const char* GetTypeString() { return "One"; }
    T v = T();
    // Handed on with the field, so a test can turn on a flag such as the toggle or the hexadecimal
    // one for "v" alone.
    TransferMetaFlags metaFlags = kMetaFlagNone;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v, "v", metaFlags);
    }
};

// Wraps the member text as {"v":member} and returns what the field holds afterwards. The start
// value is in the field before the read, so it comes back wherever the read leaves the field
// alone. A parse error code other than 0 fails the test but still returns the field.
template<class T>
T ReadMember(const std::string& member, T start = T(), TransferMetaFlags metaFlags = kMetaFlagNone)
{
    One<T> one;
    one.v = start;
    one.metaFlags = metaFlags;
    EXPECT_EQ(ReadJson("{\"v\":" + member + "}", one), 0) << member;
    return one.v;
}

template<class T>
struct ConversionCase
{
    const char* member;
    T expected;
};

// The start value applies to every case in the table. With the default of zero, a field that was
// kept and one that was set to zero look the same, so tables that care pass another.
template<class T>
void ExpectConversions(const std::vector<ConversionCase<T>>& cases, TransferMetaFlags metaFlags = kMetaFlagNone, T start = T{})
{
    for (const ConversionCase<T>& c : cases)
        EXPECT_EQ(ReadMember<T>(c.member, start, metaFlags), c.expected) << c.member;
}

TEST(JsonReadTransfer, IntegersConvertNumbersStringsAndOtherKinds)
{
    // Whole numbers keep their low 32 bits: 4294967297 is 2^32 + 1 and gives 1. Fractions are cut
    // toward zero first, so -4294967295.5 becomes -4294967295, whose low 32 bits are 1. Numbers
    // beyond 64 bits act as if limited to the 64-bit range before that: 1e20 gives all ones, or
    // -1, and -1e20 gives 0. Strings give their leading digits after any spaces, and other kinds
    // give 0.
    ExpectConversions<int32_t>({
        {"12", 12},
        {"-2147483648", INT32_MIN},
        {"\"12abc\"", 12},
        {"\"  -7\"", -7},
        {"\"abc\"", 0},
        {"3.9", 3},
        {"-3.9", -3},
        {"1e3", 1000},
        {"4294967295", -1},
        {"4294967297", 1},
        {"-4294967295.5", 1},
        {"1e20", -1},
        {"-1e20", 0},
        {"true", 0},
        {"null", 0},
        {"[1]", 0},
        {"{}", 0},
    });
    ExpectConversions<uint32_t>({{"4294967295", 4294967295u}, {"-1", 0xFFFFFFFFu}, {"\"-2\"", 0xFFFFFFFEu}, {"7.5", 7u}, {"false", 0u}});
    // Narrow types keep their low bits too: 65537 - 65536 = 1, and 40000 - 65536 = -25536.
    ExpectConversions<int16_t>({{"-2", -2}, {"65537", 1}, {"\"40000\"", -25536}});
    ExpectConversions<int8_t>({{"-1", -1}, {"383", 127}});
    ExpectConversions<uint16_t>({{"65535", 65535}, {"65536", 0}, {"-1", 65535}});
    // Bytes: numbers kept to 8 bits; true and false only with the toggle flag.
    ExpectConversions<uint8_t>({{"300", 44}, {"true", 0}, {"false", 0}, {"\"9\"", 9}}, kMetaFlagNone, uint8_t{5});
    ExpectConversions<uint8_t>({{"true", 1}, {"false", 0}, {"3", 3}}, kMetaFlagEnabledToggle, uint8_t{5});
}

TEST(JsonReadTransfer, BoolsTakeTrueFalseTrueInAnyCaseAndNonZeroNumbers)
{
    // A string has to be the word true and nothing more, in any case; even a trailing space makes
    // it false. Numbers are compared with zero before any rounding, so 0.5 is true.
    ExpectConversions<bool>({
        {"true", true},
        {"false", false},
        {"\"TRUE\"", true},
        {"\"True\"", true},
        {"\"yes\"", false},
        {"\"true \"", false},
        {"2", true},
        {"0", false},
        {"0.5", true},
        {"-1", true},
        {"null", false},
        {"{}", false},
    });
}

TEST(JsonReadTransfer, FloatsTakeNumbersAndSimpleDecimalStrings)
{
    // A number may have an exponent, but a string is read only as sign, digits and fraction, so
    // "1.5e3" in quotes stops at the e and gives 1.5. Kinds that are no number give 0.
    ExpectConversions<float>({
        {"1.5e3", 1500.0f},
        {"\"1.5e3\"", 1.5f},
        {"\"-2.25x\"", -2.25f},
        {"\"abc\"", 0.0f},
        {"0.10000000149011612", 0.1f},
        {"7", 7.0f},
        {"true", 0.0f},
        {"null", 0.0f},
    });
    ExpectConversions<double>({{"0.1", 0.1}, {"\"0.5\"", 0.5}, {"-1e300", -1e300}, {"[]", 0.0}});
    // NaN equals nothing, itself included, so it cannot go in the table. The bare words NaN and
    // Infinity are accepted here although standard JSON has no such values.
    EXPECT_TRUE(std::isnan(ReadMember<float>("NaN")));
    EXPECT_EQ(ReadMember<double>("Infinity"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ReadMember<float>("-Infinity"), -std::numeric_limits<float>::infinity());
}

TEST(JsonReadTransfer, StringsTakeTextsAndNumbersAsText)
{
    struct Case
    {
        const char* member;
        std::string expected;
    };
    // Integers are printed in full, up to the largest unsigned 64-bit one, while fractions always
    // get six decimals. Null, objects and arrays empty the string.
    const Case cases[] = {
        {"\"text\"", "text"},
        {"\"a\\u0000b\"", std::string("a\0b", 3)},
        {"true", "true"},
        {"false", "false"},
        {"12", "12"},
        {"-12", "-12"},
        {"4294967295", "4294967295"},
        {"-4294967296", "-4294967296"},
        {"18446744073709551615", "18446744073709551615"},
        {"1.5", "1.500000"},
        {"null", ""},
        {"{}", ""},
        {"[\"x\"]", ""},
    };
    for (const Case& c : cases)
    {
        // The start text shows that null and the other kinds clear the string instead of keeping
        // it.
        const String read = ReadMember<String>(c.member, String("before"));
        // Built from pointer and length, so that the text after an embedded NUL is compared too.
        EXPECT_EQ(std::string(read.c_str(), read.length()), c.expected) << c.member;
    }
}

TEST(JsonReadTransfer, SixtyFourBitFieldsTakeIntegersOrSixteenHexadecimalDigits)
{
    // Stricter than the 32-bit fields: fractions and strings are not converted but give 0, and the
    // start value 9 shows that the field is really overwritten.
    ExpectConversions<int64_t>({{"-1", -1}, {"9223372036854775807", INT64_MAX}, {"1.5", 0}, {"\"12\"", 0}, {"true", 0}, {"null", 0}},
                               kMetaFlagNone, int64_t{9});
    ExpectConversions<uint64_t>({{"18446744073709551615", UINT64_MAX}, {"-1", UINT64_MAX}, {"2.0", 0}}, kMetaFlagNone, uint64_t{9});
    // Digit pairs run from the lowest byte to the highest: in "0807060504030201" the 08 is the
    // lowest byte, which gives 0x0102030405060708. Under this flag 14 or 18 digits, a character
    // that is no hexadecimal digit, or a plain number all give 0.
    ExpectConversions<uint64_t>(
        {
            {"\"0807060504030201\"", 0x0102030405060708u},
            {"\"0100000000000000\"", 1u},
            {"\"FFFFFFFFFFFFFFFF\"", UINT64_MAX},
            {"\"08070605040302\"", 0u},
            {"\"080706050403020100\"", 0u},
            {"\"zz07060504030201\"", 0u},
            {"1", 0u},
        },
        kMetaFlagHexadecimalInJson, uint64_t{9});
}

struct Two
{
    static const char* GetTypeString() { return "Two"; }
    int32_t a = 10;
    int32_t b = 20;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

TEST(JsonReadTransfer, MissingMembersLeaveFieldsAndTheFirstMemberOfANameWins)
{
    Two two;
    // "b" stands before "a", so the reading order need not follow the text. Of the two "a" members
    // the first one, 1, is used.
    JsonReadTransfer transfer(R"({"b":2,"a":1,"a":3,"c":9})");
    two.Transfer(transfer);
    EXPECT_EQ(two.a, 1);
    EXPECT_EQ(two.b, 2);
    // Tells about the latest Transfer call only; the missing member below turns it to false.
    EXPECT_TRUE(transfer.DidReadLastField());
    int32_t missing = 7;
    transfer.Transfer(missing, "missing");
    EXPECT_EQ(missing, 7);
    EXPECT_FALSE(transfer.DidReadLastField());
}

// With option 0x2, a field whose own meta flags hold 0x80000 is neither written nor read;
// flags it only inherits do not count.
struct Flagged
{
    int32_t skipped = 1;
    Two nested;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(skipped, "skipped", kMetaFlagSkipInJson);
        transfer.Transfer(nested, "nested", kMetaFlagSkipInJson);
        // The same nested.b goes through a second time without the flag. This shows that a skipped
        // structure does not affect later fields, even one that shares its memory.
        transfer.Transfer(nested.b, "kept");
    }
};

TEST(JsonReadTransfer, FlaggedFieldsAreSkippedUnderOption2)
{
    Flagged flagged;
    EXPECT_EQ(WriteJson(flagged, false, kTransferOptionSkipFlaggedFields), R"({"kept":20})");
    EXPECT_EQ(WriteJson(flagged), R"({"skipped":1,"nested":{"a":10,"b":20},"kept":20})");
    const std::string text = R"({"skipped":5,"nested":{"a":6},"kept":7})";
    ReadJson(text, flagged, kTransferOptionSkipFlaggedFields);
    EXPECT_EQ(flagged.skipped, 1);
    EXPECT_EQ(flagged.nested.a, 10);
    // The 7 comes from "kept"; the skipped "nested" never touched b.
    EXPECT_EQ(flagged.nested.b, 7);
    ReadJson(text, flagged);
    EXPECT_EQ(flagged.skipped, 5);
    EXPECT_EQ(flagged.nested.a, 6);
}

// Objects of many members are searched through an index: the first member of each name
// still wins, names of one length and different bytes are told apart, the empty name is a
// name, and a missing one is missing.
struct Many
{
    static const char* GetTypeString() { return "Many"; }
    int32_t values[24] = {};
    int32_t empty = -1;
    int32_t missing = -1;
    template<class T>
    void Transfer(T& transfer)
    {
        static const char* const kNames[24] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "b0", "b1",
                                               "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9", "c0", "c1", "c2", "c3"};
        // Asks for the names from last to first, so the lookup cannot succeed merely by following
        // the order of the text.
        for (int i = 23; i >= 0; --i)
            transfer.Transfer(values[i], kNames[i]);
        transfer.Transfer(empty, "");
        transfer.Transfer(missing, "d0");
    }
};

TEST(JsonReadTransfer, LargeObjectsFindTheFirstMemberOfEachName)
{
    // Name i is a letter for i / 10 and a digit for i % 10, so 13 gives "b3", matching the table
    // in Transfer.
    std::string text = "{";
    for (int i = 0; i < 24; ++i)
        text += std::string("\"") + static_cast<char>('a' + i / 10) + static_cast<char>('0' + i % 10) + "\":" + std::to_string(i) + ",";
    // The repeated "a5" and "a1" come last and have to lose to 5 and 1. With the empty name the
    // object has 27 members.
    text += "\"a5\":100,\"\":7,\"a1\":101}";
    Many many;
    ReadJson(text, many);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(many.values[i], i) << i;
    EXPECT_EQ(many.empty, 7);
    EXPECT_EQ(many.missing, -1);
}

// A structure whose members are read from a node of the wrong kind keeps them all.
TEST(JsonReadTransfer, NodesThatAreNoObjectsLeaveEveryFieldOfTheirStructure)
{
    // Covers an array, a number and null in place of the structure, then a root array, whose
    // elements are not searched, and two texts that fail to parse.
    for (const char* text : {R"({"v":[1,2]})", R"({"v":3})", R"({"v":null})", "[{\"v\":{\"x\":5}}]", "", "{"})
    {
        One<Vector3f> one;
        one.v = Vector3f(1, 2, 3);
        JsonReadTransfer transfer(text);
        one.Transfer(transfer);
        EXPECT_EQ(one.v, Vector3f(1, 2, 3)) << text;
    }
}

TEST(JsonReadTransfer, ARootArrayParsesAndFindsNothing)
{
    JsonReadTransfer transfer("[1,2,3]");
    // A root that is no object is no parse error, so a caller who needs an object has to ask
    // IsRootObject as well.
    EXPECT_FALSE(transfer.HasParseError());
    EXPECT_FALSE(transfer.IsRootObject());
    int32_t value = 4;
    transfer.Transfer(value, "v");
    EXPECT_EQ(value, 4);
    EXPECT_FALSE(transfer.DidReadLastField());
}

struct Versioned
{
    static const char* GetTypeString() { return "Versioned"; }
    int32_t dataVersion = 0;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        // SetVersion states the version of the code, not of the data: the first case still reports
        // 1 after SetVersion(2).
        dataVersion = transfer.GetDataVersion();
    }
};

TEST(JsonReadTransfer, DataVersionIsTheSerializedVersionOfTheNodeOr1)
{
    struct Case
    {
        const char* text;
        int32_t expected;
    };
    // The version may be a number or a string with leading digits, so "4x" gives 4. In the last
    // case the 5 belongs to the root, and "v" is read without any PushNode, so the root is not
    // consulted and the result is 1.
    for (const Case& c :
         {Case{R"({"v":{"serializedVersion":"1"}})", 1}, Case{R"({"v":{}})", 1}, Case{R"({"v":{"serializedVersion":3}})", 3},
          Case{R"({"v":{"serializedVersion":"4x"}})", 4}, Case{R"({"serializedVersion":"5","v":{}})", 1}})
    {
        One<Versioned> one;
        ReadJson(c.text, one);
        EXPECT_EQ(one.v.dataVersion, c.expected) << c.text;
    }
}

TEST(JsonReadTransfer, DataVersionFallsBackToTheNodesOpenedAroundIt)
{
    // None of "v", "inner" and "outer" has a version, so the search goes on outward to the root's
    // 6. It gets that far because the nodes were opened with PushNode.
    JsonReadTransfer transfer(R"({"serializedVersion":"6","outer":{"inner":{"v":{}}}})");
    transfer.PushNode("outer");
    transfer.PushNode("inner");
    One<Versioned> one;
    one.Transfer(transfer);
    EXPECT_EQ(one.v.dataVersion, 6);
}

struct Renamed
{
    // Must match the type name given to RegisterFieldRename, or the old names are not found.
    static const char* GetTypeString() { return "JsonRenamed"; }
    int32_t value = 0;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(value, "m_New");
    }
};

TEST(JsonReadTransfer, OldNamesAreTriedOwnTableFirstInByteOrder)
{
    RegisterFieldRename("JsonRenamed", "m_Old", "m_New");
    RegisterFieldRename("JsonRenamed", "m_Alpha", "m_New");
    FieldRenameTable own(true);
    own.Register("JsonRenamed", "m_Own", "m_New");
    struct Case
    {
        const char* text;
        bool ownTable;
        int32_t expected;
    };
    // The current name is tried first, then the old names of the transfer's own table, then the
    // shared ones in byte order. That is why "m_Alpha" beats "m_Old" although it was registered
    // later. The fifth text equals the fourth, but without the own table "m_Own" means nothing and
    // 5 is read.
    const Case cases[] = {
        {R"({"v":{"m_Old":5}})", false, 5},
        {R"({"v":{"m_Old":5,"m_New":6}})", false, 6},
        {R"({"v":{"m_Old":5,"m_Alpha":7}})", false, 7},
        {R"({"v":{"m_Old":5,"m_Own":8}})", true, 8},
        {R"({"v":{"m_Old":5,"m_Own":8}})", false, 5},
        {R"({"v":{"m_Other":5}})", false, 0},
    };
    for (const Case& c : cases)
    {
        JsonReadTransfer transfer(c.text);
        if (c.ownTable)
            transfer.SetRenameTable(&own);
        One<Renamed> one;
        one.Transfer(transfer);
        EXPECT_EQ(one.v.value, c.expected) << c.text;
    }
}

TEST(JsonReadTransfer, ArraysTakeArraysNullEmptiesAndOtherKindsAreRefused)
{
    // Declares the message that the refused cases log on purpose; the capture below checks which
    // cases log it.
    test::ExpectedLogRecords expectedRecords({"Unexpected node type."});
    test::LogCapture log;
    struct Case
    {
        const char* member;
        std::vector<int32_t> expected;
        bool refused;
    };
    const Case cases[] = {
        {"[1,\"2\",3.5,null]", {1, 2, 3, 0}, false},
        {"[]", {}, false},
        {"null", {}, false},
        {"{\"a\":1}", {9, 9}, true},
        {"5", {9, 9}, true},
    };
    for (const Case& c : cases)
    {
        // Without this, a refusal logged by an earlier case would count for the later ones.
        log.Clear();
        One<dynamic_array<int32_t>> one;
        // Two nines tell the outcomes apart: null and [] empty the array, while a refused kind
        // leaves both in place.
        one.v.push_back(9);
        one.v.push_back(9);
        EXPECT_EQ(ReadJson(std::string("{\"v\":") + c.member + "}", one), 0);
        EXPECT_EQ(std::vector<int32_t>(one.v.begin(), one.v.end()), c.expected) << c.member;
        EXPECT_EQ(log.Contains("Unexpected node type."), c.refused) << c.member;
    }
}

TEST(JsonReadTransfer, ArraysOfStructuresReadEachElementAsItsNode)
{
    One<std::vector<Vector3f>> one;
    // Elements start at zero, so the missing z of the second is 0. The third, a plain 7, has no
    // members to read and stays zero as a whole, yet still counts in the size.
    ReadJson(R"({"v":[{"x":1,"y":2,"z":3},{"x":4,"y":5},7]})", one);
    ASSERT_EQ(one.v.size(), 3u);
    EXPECT_EQ(one.v[0], Vector3f(1, 2, 3));
    EXPECT_EQ(one.v[1], Vector3f(4, 5, 0));
    EXPECT_EQ(one.v[2], Vector3f(0, 0, 0));
}

TEST(JsonReadTransfer, NodesOpenByNameAndArraysHandOutTheirElementsInOrder)
{
    JsonReadTransfer transfer(R"({"list":[{"n":1},{"n":2}],"text":"x"})");
    transfer.PushNode("list");
    EXPECT_EQ(transfer.GetArraySize(), 2u);
    std::vector<int32_t> read;
    for (int i = 0; i < 3; ++i)
    {
        // A null name opens the next element of the current array. The third call runs past the
        // end and opens no node, so n keeps its -1.
        transfer.PushNode(nullptr);
        int32_t n = -1;
        transfer.Transfer(n, "n");
        read.push_back(n);
        // Each PushNode needs its PopNode, even when no node was found.
        transfer.PopNode();
    }
    transfer.PopNode();
    EXPECT_EQ(read, (std::vector<int32_t>{1, 2, -1}));
    // Opening a missing name still adds a level, with a null node of size 0. After the pop below,
    // the root is current again and "text" is found.
    transfer.PushNode("missing");
    EXPECT_EQ(transfer.GetCurrentNode(), nullptr);
    EXPECT_EQ(transfer.GetArraySize(), 0u);
    transfer.PopNode();
    String text;
    transfer.Transfer(text, "text");
    EXPECT_STREQ(text.c_str(), "x");
}

TEST(JsonReadTransfer, ParseErrorsKeepTheirCodeAndOffsetAndReadNothing)
{
    struct Case
    {
        const char* text;
        int code;
        size_t offset;
    };
    // Offsets count bytes from the start of the text. In the encoding case 6 is the position of
    // the 0xC3 byte, and in the unclosed string 9 is the end of the text.
    const Case cases[] = {
        {"", 1, 0}, {"{} 1", 2, 3}, {"{\"v\":}", 3, 5}, {"{\"v\":\"\xC3\x28\"}", 12, 6}, {"{\"v\":\"abc", 11, 9},
    };
    for (const Case& c : cases)
    {
        One<int32_t> one;
        one.v = 4;
        JsonReadTransfer transfer(c.text);
        one.Transfer(transfer);
        EXPECT_EQ(transfer.GetParseErrorCode(), c.code) << c.text;
        EXPECT_EQ(transfer.GetParseErrorOffset(), c.offset) << c.text;
        EXPECT_EQ(one.v, 4) << c.text;
    }
}

TEST(JsonReadTransfer, NestingAMillionDeepParsesWithoutRecursion)
{
    // One nested call per level would mean a million stack frames, enough to overrun a usual
    // stack.
    const size_t depth = 1000000;
    std::string text(depth, '[');
    text.append(depth, ']');
    JsonReadTransfer transfer(text.c_str());
    EXPECT_FALSE(transfer.HasParseError());
    EXPECT_FALSE(transfer.IsRootObject());
    // However deep the text goes, the root array holds just one element.
    EXPECT_EQ(transfer.GetArraySize(), 1u);
}

TEST(JsonReadTransfer, InSituParsingReadsTheSameValues)
{
    // In-situ parsing decodes strings inside the buffer it is given, so the buffer must be
    // writable and outlive the transfer. Here it is declared first and therefore destroyed last.
    char text[] = R"({"v":"in place","n":[1,2]})";
    JsonReadTransfer transfer(text, kTransferOptionNone, kMemTempAlloc, true);
    String value;
    transfer.Transfer(value, "v");
    dynamic_array<int32_t> numbers;
    transfer.Transfer(numbers, "n");
    EXPECT_STREQ(value.c_str(), "in place");
    EXPECT_EQ(numbers.size(), 2u);
}

// The value types.

TEST(JsonReadTransfer, ValueTypesReadTheirMembersAndKeepTheMissingOnes)
{
    // Members convert as fields of their own type do: the string "2.5" gives 2.5 and true gives 0
    // for floats, 2.9 gives 2 for integers, and colour bytes keep 8 bits, so 300 gives 44 and -1
    // gives 255.
    EXPECT_EQ(ReadMember<Vector3f>(R"({"z":5})", Vector3f(1, 2, 3)), Vector3f(1, 2, 5));
    EXPECT_EQ(ReadMember<Vector2f>(R"({"x":"2.5","y":true})", Vector2f(1, 1)), Vector2f(2.5f, 0));
    EXPECT_EQ(ReadMember<Vector4f>(R"({"w":4,"x":1})"), Vector4f(1, 0, 0, 4));
    EXPECT_EQ(ReadMember<Quaternionf>(R"({"x":1,"y":2,"z":3,"w":4})"), Quaternionf(1, 2, 3, 4));
    EXPECT_EQ(ReadMember<Vector2Int>(R"({"x":"7","y":2.9})"), Vector2Int(7, 2));
    EXPECT_EQ(ReadMember<Vector3Int>(R"({"y":-2})", Vector3Int(1, 1, 1)), Vector3Int(1, -2, 1));
    EXPECT_EQ(ReadMember<Rectf>(R"({"serializedVersion":"9","x":1,"y":2,"width":3,"height":4})"), Rectf(1, 2, 3, 4));
    EXPECT_EQ(ReadMember<RectInt>(R"({"x":1,"height":4})"), RectInt(1, 0, 0, 4));
    EXPECT_EQ(ReadMember<RectOffset>(R"({"m_Left":1,"m_Right":2,"m_Top":3,"m_Bottom":4})"), RectOffset(1, 2, 3, 4));
    EXPECT_EQ(ReadMember<ColorRGBA>(R"({"r":0.5,"a":1})"), ColorRGBA(0.5f, 0, 0, 1));
    EXPECT_EQ(ReadMember<ColorRGBA32>(R"({"r":300,"g":255,"b":"7","a":-1})"), ColorRGBA32(44, 255, 7, 255));
    EXPECT_EQ(ReadMember<AABB>(R"({"m_Center":{"x":1},"m_Extent":{"z":2}})"), AABB(Vector3f(1, 0, 0), Vector3f(0, 0, 2)));
    EXPECT_EQ(ReadMember<BoundsInt>(R"({"m_Position":{"x":1},"m_Size":{"z":2}})"), BoundsInt(Vector3Int(1, 0, 0), Vector3Int(0, 0, 2)));
    EXPECT_EQ(ReadMember<PropertyName>(R"({"id":-7})"), PropertyName(-7));
    const KeyframeTpl<float> key = ReadMember<KeyframeTpl<float>>(R"({"time":1,"value":2,"inSlope":3,"outSlope":"4"})");
    EXPECT_EQ(key.time, 1.0f);
    EXPECT_EQ(key.value, 2.0f);
    EXPECT_EQ(key.inSlope, 3.0f);
    EXPECT_EQ(key.outSlope, 4.0f);
}

TEST(JsonReadTransfer, MatrixMemberRCIsElementCTimes4PlusR)
{
    // "e10" is row 1, column 0, so 0 * 4 + 1 = 1; "e03" is 3 * 4 + 0 = 12. Were rows and columns
    // swapped, the 5 would land in element 4, which is checked to be 0.
    const Matrix4x4f read = ReadMember<Matrix4x4f>(R"({"e10":5,"e03":7,"e33":1})");
    EXPECT_EQ(read.m_Data[1], 5.0f);
    EXPECT_EQ(read.m_Data[12], 7.0f);
    EXPECT_EQ(read.m_Data[15], 1.0f);
    EXPECT_EQ(read.m_Data[4], 0.0f);
}

TEST(JsonReadTransfer, LayerMasksOfTheFirstVersionWidenBit5ToTheUpperLayers)
{
    struct Case
    {
        const char* member;
        uint32_t expected;
    };
    // Data of version 1, or without a version, that has bit 5 (32, or 0x20) set also gets the
    // upper 16 bits: 33 is 0x21 and becomes 0xFFFF0021. Without bit 5, as with 16, nothing is
    // added. In the last case no "m_Bits" is read, so the starting 0x20 stays and is not widened
    // either.
    const Case cases[] = {
        {R"({"m_Bits":32})", 0xFFFF0020u},
        {R"({"serializedVersion":"1","m_Bits":32})", 0xFFFF0020u},
        {R"({"serializedVersion":"2","m_Bits":32})", 32u},
        {R"({"serializedVersion":2,"m_Bits":32})", 32u},
        {R"({"m_Bits":16})", 16u},
        {R"({"m_Bits":"33"})", 0xFFFF0021u},
        {R"({})", 0x20u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadMember<BitField>(c.member, BitField(0x20)).m_Bits, c.expected) << c.member;
}

TEST(JsonReadTransfer, LayerMaskVersionComesFromTheNodesOpenedAroundIt)
{
    One<BitField> mask;
    // The mask has no version of its own. Opening "outer" with PushNode makes the root's "2"
    // count, so 32 stays 32.
    JsonReadTransfer transfer(R"({"serializedVersion":"2","outer":{"v":{"m_Bits":32}}})");
    transfer.PushNode("outer");
    mask.Transfer(transfer);
    EXPECT_EQ(mask.v.m_Bits, 32u);
    // A version of the structure holding the mask, not opened as a node, does not count.
    One<One<BitField>> nested;
    ReadJson(R"({"v":{"serializedVersion":"2","v":{"m_Bits":32}}})", nested);
    EXPECT_EQ(nested.v.v.m_Bits, 0xFFFF0020u);
}

TEST(JsonReadTransfer, CurvesEmptyResizeOrRefuseTheirKeys)
{
    test::ExpectedLogRecords expected({"Unexpected node type."});
    test::LogCapture log;
    AnimationCurveTpl<float> curve;
    curve.AddKey(KeyframeTpl<float>(0, 1));
    curve.AddKey(KeyframeTpl<float>(1, 2));
    // A setting other than the one read further down, to show that a text without "m_PreInfinity"
    // keeps it.
    curve.SetPreInfinity(kCurveWrapRepeat);

    AnimationCurveTpl<float> read = ReadMember(R"({"m_Curve":[]})", curve);
    EXPECT_EQ(read.GetKeyCount(), 0);
    EXPECT_EQ(read.GetPreInfinity(), kCurveWrapRepeat);
    read = ReadMember(R"({"m_Curve":null,"m_PreInfinity":2})", curve);
    EXPECT_EQ(read.GetKeyCount(), 0);
    EXPECT_EQ(read.GetPreInfinity(), kCurveWrapClamp);
    // The list grows from two keys to four. The first two elements are merged into the existing
    // keys: (0, 1) becomes (5, 1) and (1, 2) becomes (1, 3). The 4 is no object, so its new key
    // stays at zero. Keys are not sorted by time, as the first one stays at time 5.
    read = ReadMember(R"({"m_Curve":[{"time":5},{"value":"3"},{"time":1,"value":1},4],"m_RotationOrder":1})", curve);
    ASSERT_EQ(read.GetKeyCount(), 4);
    EXPECT_EQ(read.GetKey(0).time, 5.0f);
    EXPECT_EQ(read.GetKey(0).value, 1.0f) << "the key's own value stays";
    EXPECT_EQ(read.GetKey(1).value, 3.0f);
    EXPECT_EQ(read.GetKey(3).time, 0.0f) << "a new key starts at zero";
    EXPECT_EQ(read.GetRotationOrder(), 1);
    EXPECT_FALSE(log.Contains("Unexpected node type."));
    // A kind that is neither array nor null is refused with a log record, and both keys stay.
    read = ReadMember(R"({"m_Curve":5})", curve);
    EXPECT_EQ(read.GetKeyCount(), 2);
    EXPECT_TRUE(log.Contains("Unexpected node type."));
    // The evaluation caches are reset after the read.
    read = ReadMember(R"({"m_Curve":[{"time":0,"value":4},{"time":1,"value":4}]})", curve);
    EXPECT_EQ(read.Evaluate(0.5f), 4.0f);
}

struct Reference
{
    PPtr<Object> v;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(v, "v");
    }
};

TEST(JsonReadTransfer, ObjectReferencesReadTheirInstanceIDFromTheFileIDWithoutOption1)
{
    struct Case
    {
        const char* text;
        TransferOptionFlags flags;
        InstanceID expected;
    };
    // Without the option, "m_FileID" is taken as the instance ID itself and "m_PathID" has no
    // effect; without "m_FileID" the reference keeps its 8. With the option, the same members lead
    // to a null reference here.
    const Case cases[] = {
        {R"({"v":{"m_FileID":-12,"m_PathID":99}})", kTransferOptionNone, -12},
        {R"({"v":{"m_PathID":99}})", kTransferOptionNone, 8},
        {R"({"v":{}})", kTransferOptionNone, 8},
        {R"({"v":{"m_FileID":3,"m_PathID":99}})", kTransferOptionFileLocalReferences, 0},
    };
    for (const Case& c : cases)
    {
        Reference reference;
        reference.v.SetInstanceID(8);
        ReadJson(c.text, reference, c.flags);
        EXPECT_EQ(reference.v.GetInstanceID(), c.expected) << c.text;
    }
}

TEST(JsonReadTransfer, InstanceIDReferencesAreNullWithoutTheirMember)
{
    struct Case
    {
        const char* member;
        InstanceID expected;
    };
    for (const Case& c : {Case{R"({"instanceID":-14})", -14}, Case{R"({"instanceID":"6"})", 6}, Case{"{}", 0}, Case{"5", 0}, Case{"[]", 0}})
    {
        JsonReadTransfer transfer((std::string("{\"v\":") + c.member + "}").c_str());
        JsonReadTransfer::FieldScope scope;
        // The scope holds what EndField needs to go back, so the two calls form a pair around the
        // read. The result has to be checked before anything is read from the field.
        ASSERT_TRUE(transfer.BeginField("v", "PPtr<Texture2D>", kMetaFlagNone, scope));
        // The starting 3 never survives: a missing "instanceID" or a node that is no object gives
        // 0, whereas the object references in the test before keep their value.
        InstanceID instanceID = 3;
        transfer.ReadInstanceIDObject(instanceID);
        transfer.EndField(scope);
        EXPECT_EQ(instanceID, c.expected) << c.member;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Makes the expected colour by the byte-to-float conversion of ColorRGBA32, so the comparisons can
// be exact.
ColorRGBA Bytes(int r, int g, int b, int a) { return ColorRGBA32(r, g, b, a).ToColorRGBA(); }

TEST(JsonReadTransfer, GradientsBelowVersion2ReadByteKeysThroughOneScratchColour)
{
    Gradient start;
    // Without a version: key0 red, key1 missing (repeats key0), key2 with green only (the
    // other channels repeat key0's), the rest missing.
    const Gradient old = ReadMember<Gradient>(R"({"key0":{"r":255,"g":0,"b":0,"a":255},"key2":{"g":128},"m_NumColorKeys":3})", start);
    EXPECT_EQ(old.GetKey(0), ColorRGBA(1, 0, 0, 1));
    EXPECT_EQ(old.GetKey(1), ColorRGBA(1, 0, 0, 1));
    EXPECT_EQ(old.GetKey(2), Bytes(255, 128, 0, 255));
    EXPECT_EQ(old.GetKey(7), Bytes(255, 128, 0, 255));
    EXPECT_EQ(old.GetColorKeyCount(), 3);
    // Version 1 says the same; the first key starts from the gradient's own first key.
    const Gradient versionOne = ReadMember<Gradient>(R"({"serializedVersion":"1","key1":{"b":255}})", start);
    EXPECT_EQ(versionOne.GetKey(0), ColorRGBA(1, 1, 1, 1));
    EXPECT_EQ(versionOne.GetKey(1), ColorRGBA(1, 1, 1, 1));
}

TEST(JsonReadTransfer, GradientsOfVersion2ReadFloatKeysAndKeepTheMissingOnes)
{
    Gradient start;
    // Unlike the older form, each key starts from its own value: "key1" sets red and green and
    // keeps its blue and alpha of 1, and the missing "key0" is left alone.
    const Gradient read = ReadMember<Gradient>(
        R"({"serializedVersion":"2","key1":{"r":0.25,"g":0.5},"ctime1":30000,"atime2":7,"m_Mode":1,"m_NumColorKeys":200,"m_NumAlphaKeys":1})",
        start);
    EXPECT_EQ(read.GetKey(0), start.GetKey(0));
    EXPECT_EQ(read.GetKey(1), ColorRGBA(0.25f, 0.5f, 1, 1));
    EXPECT_EQ(read.GetColorTime(1), 30000);
    EXPECT_EQ(read.GetAlphaTime(2), 7);
    EXPECT_EQ(read.GetMode(), kGradientModeFixed);
    // Counts are kept within the slots, and each list has two keys at least.
    EXPECT_EQ(read.GetColorKeyCount(), Gradient::kMaxKeys);
    EXPECT_EQ(read.GetAlphaKeyCount(), 2);
}

// A GUI style reads its members by name, the textures and the font from their "instanceID"
// objects; what the text lacks keeps the style's own value.
TEST(JsonReadTransfer, GUIStylesReadTheirMembersAndKeepTheMissingOnes)
{
    // Reads into a default style, so each sample value that differs from the default must come
    // from the text.
    One<GUIStyle> read;
    ASSERT_EQ(ReadJson(test::SampleGUIStyleJson(), read), 0);
    test::ExpectSameStoredStyle(read.v, test::MakeSampleGUIStyle());

    const GUIStyle sample = test::MakeSampleGUIStyle();
    test::ExpectSameStoredStyle(ReadMember<GUIStyle>("{}", sample), sample);
    // A style member of another kind reads nothing, not even from an array's elements.
    test::ExpectSameStoredStyle(ReadMember<GUIStyle>(R"([{"m_Name":"x"}])", sample), sample);
    test::ExpectSameStoredStyle(ReadMember<GUIStyle>("7", sample), sample);
}

TEST(JsonReadTransfer, GUIStyleMembersConvertAsTheirFieldsAndStatesLoseBackgroundsWithoutInstanceID)
{
    const GUIStyle sample = test::MakeSampleGUIStyle();
    struct BoolCase
    {
        const char* member;
        bool wordWrap;
    };
    // The conversions are those of any bool field. Null gives false and does not keep the sample's
    // value, since the member is present.
    for (const BoolCase& c : {BoolCase{R"("true")", true}, BoolCase{R"("TRUE")", true}, BoolCase{R"("yes")", false}, BoolCase{"2", true},
                              BoolCase{"0", false}, BoolCase{"null", false}})
        EXPECT_EQ(ReadMember<GUIStyle>(std::string(R"({"m_WordWrap":)") + c.member + "}", sample).m_WordWrap, c.wordWrap) << c.member;

    // "m_Background" without "instanceID" (or no object) is no background; a state without it
    // keeps its own; colour channels take numbers and decimal strings, a missing one keeps.
    struct StateCase
    {
        const char* member;
        InstanceID background;
        ColorRGBA color;
    };
    // The sample's normal state has background 5 and text colour (1, 0.5, 0, 1). The first three
    // cases lose the background because no "instanceID" is found; the next two convert it as an
    // integer, so 4.9 gives 4. The colour cases leave the background at 5 and change only the
    // channels they name.
    for (const StateCase& c :
         {StateCase{R"({"m_Background":{}})", 0, ColorRGBA(1, 0.5f, 0, 1)}, StateCase{R"({"m_Background":7})", 0, ColorRGBA(1, 0.5f, 0, 1)},
          StateCase{R"({"m_Background":[9]})", 0, ColorRGBA(1, 0.5f, 0, 1)},
          StateCase{R"({"m_Background":{"instanceID":"-12"}})", -12, ColorRGBA(1, 0.5f, 0, 1)},
          StateCase{R"({"m_Background":{"instanceID":4.9}})", 4, ColorRGBA(1, 0.5f, 0, 1)},
          StateCase{R"({"m_TextColor":{"g":"0.25","a":0}})", 5, ColorRGBA(1, 0.25f, 0, 0)},
          StateCase{R"({"m_TextColor":{"r":true}})", 5, ColorRGBA(0, 0.5f, 0, 1)}})
    {
        const GUIStyle style = ReadMember<GUIStyle>(std::string(R"({"m_Normal":)") + c.member + "}", sample);
        EXPECT_EQ(style.m_States[0].m_Background, c.background) << c.member;
        EXPECT_EQ(style.m_States[0].m_TextColor, c.color) << c.member;
    }
    EXPECT_EQ(ReadMember<GUIStyle>(R"({"m_Font":"-8"})", sample).m_Font, 0) << "a font that is no object is none";
    // "14px" gives its leading 14, 9.7 is cut to 9 and the number 3 becomes text. The other three
    // sides of the border keep the sample's 1, 2 and 4.
    const GUIStyle numbers =
        ReadMember<GUIStyle>(R"({"m_FontSize":"14px","m_FixedWidth":"2.5","m_Border":{"m_Top":9.7},"m_Name":3})", sample);
    EXPECT_EQ(numbers.m_FontSize, 14);
    EXPECT_EQ(numbers.m_FixedWidth, 2.5f);
    EXPECT_EQ(numbers.m_Offsets[0], RectOffset(1, 2, 9, 4));
    EXPECT_STREQ(numbers.m_Name.c_str(), "3");
}

// Old names of a style's members are looked up under the style's read type names.
TEST(JsonReadTransfer, GUIStylesLookOldNamesUpUnderTheirReadTypeNames)
{
    // Three type names are involved: the style, its states and the font reference. Each rename
    // serves only members read under its own type name, which is why the same "m_OldID" works for
    // the font but not for the background.
    RegisterFieldRename("GUIStyle", "m_OldName", "m_Name");
    RegisterFieldRename("GUIStyleState", "m_OldColor", "m_TextColor");
    RegisterFieldRename("PPtr<Font>", "m_OldID", "instanceID");
    const GUIStyle style = ReadMember<GUIStyle>(
        R"({"m_OldName":"renamed","m_Hover":{"m_OldColor":{"b":0.5}},"m_Font":{"m_OldID":6},"m_Normal":{"m_Background":{"m_OldID":3}}})");
    EXPECT_STREQ(style.m_Name.c_str(), "renamed");
    // The hover state is number 1, the normal one number 0. Only blue is given, so the other
    // channels show the default black with full alpha.
    EXPECT_EQ(style.m_States[1].m_TextColor, ColorRGBA(0, 0, 0.5f, 1));
    EXPECT_EQ(style.m_Font, 6);
    EXPECT_EQ(style.m_States[0].m_Background, 0) << "the font's rename is not the texture's";
}

// Every value type written and read back gives the value again.
TEST(JsonReadTransfer, EveryValueTypeReadsBackWhatTheWriteGave)
{
    test::JsonFuzzRecord written = test::MakeSampleJsonFuzzRecord();
    written.gradient.SetMode(kGradientModeFixed);
    for (const bool pretty : {false, true})
    {
        const std::string text = WriteJson(written, pretty);
        test::JsonFuzzRecord read;
        ASSERT_EQ(ReadJson(text, read), 0) << text;
        // Writing the record again and comparing the texts covers every field that is written,
        // including those without a check of their own below.
        EXPECT_EQ(WriteJson(read, pretty), text);
        EXPECT_EQ(read.v3, written.v3);
        EXPECT_EQ(read.matrix, written.matrix);
        EXPECT_EQ(read.curve.GetKeyCount(), 2);
        EXPECT_EQ(read.layers, written.layers) << "a version-2 mask is not widened";
        EXPECT_EQ(read.hexadecimal, written.hexadecimal);
        EXPECT_EQ(read.big, written.big);
        EXPECT_EQ(read.precise, written.precise);
        EXPECT_EQ(read.reference.GetInstanceID(), -12);
        EXPECT_EQ(std::vector<uint8_t>(read.blob.GetData().begin(), read.blob.GetData().end()), (std::vector<uint8_t>{1, 255}));
    }
}

// Floats read back exactly. A double reads back within a few steps of what was written: the
// shortest text of most doubles has 17 digits, which RapidJSON's default conversion may round
// a step or two the other way (its full-precision one misreads "0e-310", see below).
TEST(JsonReadTransfer, FloatsReadBackExactlyAndDoublesWithinAFewSteps)
{
    // A fixed seed gives the same values on each run, so a failure can be repeated. It must not be
    // zero, because the shifts and XORs below would then yield only zeros.
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 2000; ++i)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        One<double> wide;
        std::memcpy(&wide.v, &state, sizeof(double));
        One<float> narrow;
        // The float takes the upper half of the same random bits, so one step of the generator
        // gives both values.
        const uint32_t floatBits = static_cast<uint32_t>(state >> 32);
        std::memcpy(&narrow.v, &floatBits, sizeof(float));
        // The pair is dropped if either value is unsuitable. Subnormal doubles are left out
        // because their steps are too coarse for the relative limit below; zeros, infinities and
        // NaN go as well. Floats only have to be finite, so subnormal ones are tested.
        if (!std::isnormal(wide.v) || !std::isfinite(narrow.v))
            continue;
        const double writtenDouble = wide.v;
        const float writtenFloat = narrow.v;
        const std::string doubleText = WriteJson(wide);
        const std::string floatText = WriteJson(narrow);
        // Cleared so that a read which stores nothing cannot pass by finding the old value.
        wide.v = 0;
        narrow.v = 0;
        ReadJson(doubleText, wide);
        ReadJson(floatText, narrow);
        // Compares bytes, so a lost sign of zero would be noticed as well.
        ASSERT_EQ(std::memcmp(&narrow.v, &writtenFloat, sizeof(float)), 0) << floatText;
        // Neighbouring doubles lie between about 1.1e-16 and 2.2e-16 of their value apart, so
        // 1e-15 allows roughly 4 to 9 steps.
        ASSERT_LE(std::fabs(wide.v - writtenDouble), std::fabs(writtenDouble) * 1e-15) << doubleText;
    }
}

TEST(JsonReadTransfer, ZerosWithLargeExponentsReadAsZero)
{
    for (const char* member : {"0e-310", "-0e-310", "0.0e-320", "0.0000000000000000000000000e-300", "1e-400"})
        EXPECT_EQ(ReadMember<double>(member, 5.0), 0.0) << member;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The members of a value are looked up under the value's read type name, so renames registered
// for it apply: "int2_storage" for integer vectors, "ColorRGBA" for both colours, "PPtr<$>" for
// object references, "Keyframe" inside a curve.
TEST(JsonReadTransfer, ValueTypesLookOldNamesUpUnderTheirReadTypeNames)
{
    RegisterFieldRename("int2_storage", "m_OldX", "x");
    RegisterFieldRename("ColorRGBA", "m_OldRed", "r");
    RegisterFieldRename("PPtr<$>", "m_OldFileID", "m_FileID");
    RegisterFieldRename("Keyframe", "m_OldTime", "time");
    // "m_OldX" is found although the field's type is Vector2Int, because the lookup goes by the
    // read type name "int2_storage". The same old name in a Vector2f, checked last, is ignored.
    EXPECT_EQ(ReadMember<Vector2Int>(R"({"m_OldX":4})").x, 4);
    EXPECT_EQ(ReadMember<ColorRGBA32>(R"({"m_OldRed":9})").r, 9);
    EXPECT_EQ(ReadMember<ColorRGBA>(R"({"m_OldRed":0.5})").r, 0.5f);
    Reference reference;
    ReadJson(R"({"v":{"m_OldFileID":-14}})", reference);
    EXPECT_EQ(reference.v.GetInstanceID(), -14);
    const AnimationCurveTpl<float> curve = ReadMember<AnimationCurveTpl<float>>(R"({"m_Curve":[{"m_OldTime":3}]})");
    ASSERT_EQ(curve.GetKeyCount(), 1);
    EXPECT_EQ(curve.GetKey(0).time, 3.0f);
    // Another type's rename does not apply.
    EXPECT_EQ(ReadMember<Vector2f>(R"({"m_OldX":4})").x, 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
