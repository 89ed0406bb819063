/*
 * Checks the exact text JsonWriteTransfer produces by passing values through its Transfer calls
 * and comparing the result with literals, so a change in member order, number format or spacing
 * shows up as a failure. Single values run through tables of cases, while small structures with
 * their own Transfer templates show how nesting, versions and meta flags carry down to members.
 * Other tests drive nodes by hand, drop values into the wrong kind of node or promote a member to
 * the root. The last test writes one wide record and compares what Python's json module reads
 * back, so an independent parser judges the text too.
 */
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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
#include "Runtime/Serialization/Tests/Fixtures/JsonTestSupport.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::JsonText;

// One row of a table test. The write step is a callable, so a row can make several calls on the
// writer or call something other than Transfer; the description is printed on a mismatch.
struct WriteCase
{
    const char* what;
    std::function<void(JsonWriteTransfer&)> write;
    const char* expected;
};

// Gives each row its own writer, so members written by one row cannot appear in the text of the
// next. A mismatch is recorded without stopping the loop, so one run reports all the rows that
// differ.
void ExpectWrites(const std::vector<WriteCase>& cases, TransferOptionFlags flags = kTransferOptionNone)
{
    for (const WriteCase& c : cases)
    {
        JsonWriteTransfer transfer(flags);
        c.write(transfer);
        EXPECT_EQ(JsonText(transfer, false), c.expected) << c.what;
    }
}

// Wraps one Transfer call for use in a table row. The value is copied into the callable, and
// "mutable" lets that copy be passed as a non-const object. The name is kept only as a pointer, so
// it must outlive the callable, as a string literal does.
template<class T>
std::function<void(JsonWriteTransfer&)> Field(T value, const char* name = "v", TransferMetaFlags metaFlags = kMetaFlagNone)
{
    return [value, name, metaFlags](JsonWriteTransfer& transfer) mutable { transfer.Transfer(value, name, metaFlags); };
}

TEST(JsonWriteTransfer, PlainFieldsTakeTheirJsonKinds)
{
    // Standard JSON has no literal for these values. The writer is expected to emit the bare words
    // NaN, Infinity and -Infinity, which Python's json module accepts in the last test.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Hexadecimal rows list bytes from least to most significant: 1 becomes "0100000000000000" and
    // 0x0102030405060708 becomes "0807060504030201". A float is printed with the digits of the
    // double it widens to, so 0.1f gives 0.10000000149011612 while the double 0.1 stays 0.1, and
    // whole values keep a ".0". The string with a NUL needs its explicit length of 3; otherwise it
    // would end after "a".
    ExpectWrites({
        {"nothing written", [](JsonWriteTransfer&) {}, "{}"},
        {"version", [](JsonWriteTransfer& t) { t.SetVersion(2); }, R"({"serializedVersion":"2"})"},
        {"negative version", [](JsonWriteTransfer& t) { t.SetVersion(-3); }, R"({"serializedVersion":"-3"})"},
        {"SInt8", Field<int8_t>(-7), R"({"v":-7})"},
        {"SInt16", Field<int16_t>(-300), R"({"v":-300})"},
        {"SInt32", Field<int32_t>(INT32_MIN), R"({"v":-2147483648})"},
        {"UInt16", Field<uint16_t>(65535), R"({"v":65535})"},
        {"UInt32", Field<uint32_t>(4294967295u), R"({"v":4294967295})"},
        {"UInt8 as a number", Field<uint8_t>(7), R"({"v":7})"},
        {"UInt8 as a toggle", Field<uint8_t>(7, "v", kMetaFlagEnabledToggle), R"({"v":true})"},
        {"UInt8 zero as a toggle", Field<uint8_t>(0, "v", kMetaFlagEnabledToggle), R"({"v":false})"},
        {"bool", Field<bool>(true), R"({"v":true})"},
        {"char", Field<char>('A'), R"({"v":65})"},
        {"enum", Field<CurveWrapMode>(kCurveWrapClamp), R"({"v":2})"},
        {"SInt64", Field<int64_t>(-1), R"({"v":-1})"},
        {"UInt64", Field<uint64_t>(UINT64_MAX), R"({"v":18446744073709551615})"},
        {"SInt64 one as hexadecimal", Field<int64_t>(1, "v", kMetaFlagHexadecimalInJson), R"({"v":"0100000000000000"})"},
        {"UInt64 as hexadecimal", Field<uint64_t>(0x0102030405060708u, "v", kMetaFlagHexadecimalInJson), R"({"v":"0807060504030201"})"},
        {"SInt64 -1 as hexadecimal", Field<int64_t>(-1, "v", kMetaFlagHexadecimalInJson), R"({"v":"ffffffffffffffff"})"},
        {"float 0.5", Field<float>(0.5f), R"({"v":0.5})"},
        {"float 0.1 widened", Field<float>(0.1f), R"({"v":0.10000000149011612})"},
        {"float 1", Field<float>(1.0f), R"({"v":1.0})"},
        {"double 0.1", Field<double>(0.1), R"({"v":0.1})"},
        {"NaN", Field<double>(nan), R"({"v":NaN})"},
        {"Infinity", Field<float>(static_cast<float>(infinity)), R"({"v":Infinity})"},
        {"-Infinity", Field<double>(-infinity), R"({"v":-Infinity})"},
        {"string", Field<String>(String("caf\xC3\xA9 \"q\"")), R"({"v":"café \"q\""})"},
        {"string with NUL", Field<String>(String("a\0b", size_t{3})), R"({"v":"a\u0000b"})"},
        {"a name twice",
         [](JsonWriteTransfer& t) {
             // Two different values under one name show that both members stay, in call order; the
             // second neither replaces the first nor is rejected.
             int32_t first = 1, second = 2;
             t.Transfer(first, "a");
             t.Transfer(second, "a");
         },
         R"({"a":1,"a":2})"},
    });
}

// The meta flags a field pushes are in force for what it contains: a toggle or hexadecimal
// flag on a structure reaches its members.
struct FlaggedMembers
{
    // Both instances in the test keep these defaults, so only the flags can make their text
    // differ. The value 0x10 reads "1000000000000000" with the hexadecimal flag, lowest byte
    // first, and 16 without it.
    uint8_t toggle = 1;
    uint64_t id = 0x10;
    template<class T>
    void Transfer(T& transfer)
    {
        // No flags are passed here, so a toggle or hexadecimal form in the output can only come
        // from the enclosing field.
        transfer.Transfer(toggle, "toggle");
        transfer.Transfer(id, "id");
    }
};

TEST(JsonWriteTransfer, MetaFlagsOfAStructureReachItsMembersAndEndWithIt)
{
    JsonWriteTransfer transfer;
    FlaggedMembers flagged;
    FlaggedMembers plain;
    transfer.Transfer(flagged, "flagged", kMetaFlagEnabledToggle | kMetaFlagHexadecimalInJson);
    // The depth is 1, not 0, when no field is open. A higher number would mean the flags of
    // "flagged" were still in force and would spill into "plain".
    EXPECT_EQ(transfer.GetMetaFlagDepth(), 1u);
    transfer.Transfer(plain, "plain");
    EXPECT_EQ(JsonText(transfer, false), R"({"flagged":{"toggle":true,"id":"1000000000000000"},"plain":{"toggle":1,"id":16}})");
}

// Mixes a version, a number and two arrays, so one instance covers filled and empty arrays as well
// as a versioned object.
struct Nested
{
    int32_t a = 1;
    dynamic_array<int32_t> list{kMemTempAlloc};
    dynamic_array<String> names{kMemTempAlloc};
    template<class T>
    void Transfer(T& transfer)
    {
        // Called ahead of the members, which matches "serializedVersion" leading each of these
        // objects in the expected text, as the string "3" rather than a number.
        transfer.SetVersion(3);
        transfer.Transfer(a, "a");
        transfer.Transfer(list, "list");
        transfer.Transfer(names, "names");
    }
};

// Sets no version, so its own object has no "serializedVersion" even though the ones inside it do.
struct Outer
{
    Nested inner;
    std::vector<Nested> many;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(inner, "inner");
        transfer.Transfer(many, "many");
    }
};

TEST(JsonWriteTransfer, StructuresNestAndArraysHoldTheirElementsInOrder)
{
    Outer outer;
    outer.inner.list.push_back(4);
    outer.inner.list.push_back(5);
    outer.inner.names.push_back(String("x"));
    // Both elements start from the defaults. Only the second is then changed, to a = 7, so swapped
    // elements would be noticed.
    outer.many.resize(2);
    outer.many[1].a = 7;
    JsonWriteTransfer transfer;
    // Calling the structure's own routine, rather than passing it to the writer under a name, puts
    // "inner" and "many" straight into the root object.
    outer.Transfer(transfer);
    EXPECT_EQ(JsonText(transfer, false), R"({"inner":{"serializedVersion":"3","a":1,"list":[4,5],"names":["x"]},)"
                                         R"("many":[{"serializedVersion":"3","a":1,"list":[],"names":[]},)"
                                         R"({"serializedVersion":"3","a":7,"list":[],"names":[]}]})");
}

TEST(JsonWriteTransfer, PrettyOutputIndentsFourBlanksPerLevel)
{
    Outer outer;
    // One element is enough to show that a filled array puts its elements on lines of their own,
    // while the empty "names" and "many" stay as [] on one line.
    outer.inner.list.push_back(4);
    JsonWriteTransfer transfer;
    outer.Transfer(transfer);
    EXPECT_EQ(JsonText(transfer, true), "{\n"
                                        "    \"inner\": {\n"
                                        "        \"serializedVersion\": \"3\",\n"
                                        "        \"a\": 1,\n"
                                        "        \"list\": [\n"
                                        "            4\n"
                                        "        ],\n"
                                        "        \"names\": []\n"
                                        "    },\n"
                                        "    \"many\": []\n"
                                        "}");
    // A root without members stays "{}" in pretty form too, with no line break between the braces.
    JsonWriteTransfer empty;
    EXPECT_EQ(JsonText(empty, true), "{}");
}

TEST(JsonWriteTransfer, OutputReplacesTheTextAndKeepsTheStringsLabel)
{
    JsonWriteTransfer transfer;
    int32_t value = 3;
    transfer.Transfer(value, "v");
    // The old text has 13 characters and the new one 7, so appending or leaving a tail behind
    // would show. The label is set explicitly so that the check below can tell whether output
    // keeps it.
    String out("previous text", kMemSerialization);
    transfer.OutputToString(out, false);
    EXPECT_STREQ(out.c_str(), R"({"v":3})");
    EXPECT_EQ(out.GetLabel(), kMemSerialization);
    // Output changes nothing: a second one gives the same text.
    transfer.OutputToString(out, false);
    EXPECT_STREQ(out.c_str(), R"({"v":3})");
}

TEST(JsonWriteTransfer, ValueTypesWriteTheirFixedForms)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // The identity matrix is symmetric and would look the same transposed. This one entry outside
    // the diagonal must come out as "e10", which fixes the order as row, then column.
    matrix.Get(1, 0) = 5.0f;
    // Only the times and values of the keys are given; the slopes, infinity modes and rotation
    // order in the expected text come from the constructors' defaults.
    AnimationCurveTpl<float> curve;
    curve.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
    curve.AddKey(KeyframeTpl<float>(1.0f, 0.5f));
    // Similar types differ in ways that are easy to break. Rectf carries a version but RectInt
    // does not, and ColorRGBA writes floats where ColorRGBA32 writes integers from 0 to 255. The
    // rows run without options, so the file-form reference puts the given -12 directly into
    // "m_FileID" with a "m_PathID" of 0.
    ExpectWrites({
        {"Vector2f", Field(Vector2f(1, 2)), R"({"v":{"x":1.0,"y":2.0}})"},
        {"Vector3f", Field(Vector3f(1, 2, 3)), R"({"v":{"x":1.0,"y":2.0,"z":3.0}})"},
        {"Vector4f", Field(Vector4f(1, 2, 3, 4)), R"({"v":{"x":1.0,"y":2.0,"z":3.0,"w":4.0}})"},
        {"Quaternionf", Field(Quaternionf(0, 0, 0, 1)), R"({"v":{"x":0.0,"y":0.0,"z":0.0,"w":1.0}})"},
        {"Vector2Int", Field(Vector2Int(-1, 2)), R"({"v":{"x":-1,"y":2}})"},
        {"Vector3Int", Field(Vector3Int(1, 2, 3)), R"({"v":{"x":1,"y":2,"z":3}})"},
        {"Rectf", Field(Rectf(1, 2, 3, 4)), R"({"v":{"serializedVersion":"2","x":1.0,"y":2.0,"width":3.0,"height":4.0}})"},
        {"RectInt", Field(RectInt(1, 2, 3, 4)), R"({"v":{"x":1,"y":2,"width":3,"height":4}})"},
        {"RectOffset", Field(RectOffset(1, 2, 3, 4)), R"({"v":{"m_Left":1,"m_Right":2,"m_Top":3,"m_Bottom":4}})"},
        {"ColorRGBA", Field(ColorRGBA(1, 0.5f, 0, 0.25f)), R"({"v":{"r":1.0,"g":0.5,"b":0.0,"a":0.25}})"},
        {"ColorRGBA32", Field(ColorRGBA32(255, 128, 0, 7)), R"({"v":{"r":255,"g":128,"b":0,"a":7}})"},
        {"AABB", Field(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6))),
         R"({"v":{"m_Center":{"x":1.0,"y":2.0,"z":3.0},"m_Extent":{"x":4.0,"y":5.0,"z":6.0}}})"},
        {"BoundsInt", Field(BoundsInt{Vector3Int(1, 2, 3), Vector3Int(4, 5, 6)}),
         R"({"v":{"m_Position":{"x":1,"y":2,"z":3},"m_Size":{"x":4,"y":5,"z":6}}})"},
        {"Matrix4x4f", Field(matrix),
         R"({"v":{"e00":1.0,"e01":0.0,"e02":0.0,"e03":0.0,"e10":5.0,"e11":1.0,"e12":0.0,"e13":0.0,)"
         R"("e20":0.0,"e21":0.0,"e22":1.0,"e23":0.0,"e30":0.0,"e31":0.0,"e32":0.0,"e33":1.0}})"},
        {"BitField", Field(BitField(0xFFFFFFFFu)), R"({"v":{"serializedVersion":"2","m_Bits":4294967295}})"},
        {"Keyframe", Field(KeyframeTpl<float>(0.5f, 2.0f)),
         R"({"v":{"serializedVersion":"2","time":0.5,"value":2.0,"inSlope":0.0,"outSlope":0.0}})"},
        {"AnimationCurve", Field(curve),
         R"({"v":{"serializedVersion":"2","m_Curve":[)"
         R"({"serializedVersion":"2","time":0.0,"value":1.0,"inSlope":0.0,"outSlope":0.0},)"
         R"({"serializedVersion":"2","time":1.0,"value":0.5,"inSlope":0.0,"outSlope":0.0}],)"
         R"("m_PreInfinity":2,"m_PostInfinity":2,"m_RotationOrder":4}})"},
        {"PropertyName", Field(PropertyName(-7)), R"({"v":{"id":-7}})"},
        {"file-form reference without option 0x1", [](JsonWriteTransfer& t) { t.WriteObjectReference(-12, "v", kMetaFlagNone); },
         R"({"v":{"m_FileID":-12,"m_PathID":0}})"},
        {"instanceID-form reference", [](JsonWriteTransfer& t) { t.WriteInstanceIDObject(-12, "v", kMetaFlagNone); },
         R"({"v":{"instanceID":-12}})"},
    });
}

TEST(JsonWriteTransfer, GradientWritesVersionKeysTimesModeAndCounts)
{
    // Left at its defaults, which have two color keys and two alpha keys. All eight slots of each
    // kind are written regardless, so the counts at the end tell which ones are in use.
    Gradient gradient;
    JsonWriteTransfer transfer;
    transfer.Transfer(gradient, "g");
    std::string expected = R"({"g":{"serializedVersion":"2",)";
    // Slots 0 and 1 are opaque white; the six unused ones are all zero, alpha included.
    for (int i = 0; i < 8; ++i)
        expected += "\"key" + std::to_string(i) +
                    "\":" + (i < 2 ? R"({"r":1.0,"g":1.0,"b":1.0,"a":1.0},)" : R"({"r":0.0,"g":0.0,"b":0.0,"a":0.0},)");
    // All the color times come before the alpha times. They are integers: slot 1 holds 65535 and
    // the others 0, as in "ctime0":0,"ctime1":65535,"ctime2":0.
    for (const char* prefix : {"ctime", "atime"})
        for (int i = 0; i < 8; ++i)
            expected += "\"" + std::string(prefix) + std::to_string(i) + "\":" + (i == 1 ? "65535," : "0,");
    // Each piece before this one ends in a comma, so this must be appended last to close the
    // object properly.
    expected += R"("m_Mode":0,"m_NumColorKeys":2,"m_NumAlphaKeys":2}})";
    EXPECT_EQ(JsonText(transfer, false), expected);
}

// A GUI style's members in the order of its routine; its textures and font in the
// "instanceID" form, which option 0x1 does not turn into file references; no clip offset.
TEST(JsonWriteTransfer, GUIStylesWriteTheirMembersInOrderWithInstanceIDReferences)
{
    GUIStyle style = test::MakeSampleGUIStyle();
    // Both option values are held to the same expected text, which is what shows that the option
    // leaves these references alone.
    for (const TransferOptionFlags flags : {kTransferOptionNone, kTransferOptionFileLocalReferences})
    {
        JsonWriteTransfer transfer(flags);
        transfer.Transfer(style, "v");
        EXPECT_EQ(JsonText(transfer, false), test::SampleGUIStyleJson()) << "flags " << flags;
    }
    // Writes a single state by itself, so its member order and reference form are checked against
    // a literal here and not only through the fixture's text.
    JsonWriteTransfer state;
    state.Transfer(style.m_States[0], "v");
    EXPECT_EQ(JsonText(state, false), R"({"v":{"m_Background":{"instanceID":5},"m_TextColor":{"r":1.0,"g":0.5,"b":0.0,"a":1.0}}})");
}

TEST(JsonWriteTransfer, NodesNestByHandAndValuesReplaceTheCurrentOne)
{
    JsonWriteTransfer transfer;
    transfer.PushNode("list");
    // Turns the current node into an array; the 2 matches the two nodes pushed into it below.
    transfer.SetCurrentArray(2);
    // Array elements have no names in JSON, so this one does not reach the text. That is also why
    // the next element can be pushed with a null name.
    transfer.PushNode("ignored");
    transfer.SetCurrentString("first");
    transfer.PopNode();
    transfer.PushNode(nullptr);
    int32_t value = 3;
    // Transferring a named value into the fresh element makes that element an object, {"n":3}.
    transfer.Transfer(value, "n");
    transfer.PopNode();
    // The pop before this closes the element and this one closes the array. Without both, "text"
    // would not land in the root object.
    transfer.PopNode();
    transfer.PushNode("text");
    transfer.SetCurrentString("hello");
    transfer.PopNode();
    EXPECT_EQ(JsonText(transfer, false), R"({"list":["first",{"n":3}],"text":"hello"})");
}

TEST(JsonWriteTransfer, ValuesAddedToAStringAreDroppedWithAnError)
{
    test::ExpectedLogRecords expected({"Unexpected node type."});
    test::LogCapture log;
    JsonWriteTransfer transfer;
    transfer.PushNode("s");
    // From here on the current node is a string, which cannot hold members, so the transfers below
    // have nowhere to go.
    transfer.SetCurrentString("kept");
    int32_t value = 1;
    transfer.Transfer(value, "dropped");
    Vector3f vector(1, 2, 3);
    // A vector has three members, yet it is dropped as a whole with a single message. The two
    // transfers therefore log two records, not one plus three.
    transfer.Transfer(vector, "dropped too");
    transfer.PopNode();
    EXPECT_EQ(JsonText(transfer, false), R"({"s":"kept"})");
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Unexpected node type.", "Unexpected node type."}));
}

TEST(JsonWriteTransfer, PromotingAMemberMakesItsValueTheRoot)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // Naming "b" makes its object the root and discards "a". A null name picks "a", the first
    // member here, which shows that the root may be a plain number. An unknown name leaves the
    // text as it was.
    for (const Case& c : {Case{"b", R"({"x":2})"}, Case{nullptr, "5"}, Case{"missing", R"({"a":5,"b":{"x":2}})"}})
    {
        JsonWriteTransfer transfer;
        int32_t a = 5;
        transfer.Transfer(a, "a");
        transfer.PushNode("b");
        int32_t x = 2;
        transfer.Transfer(x, "x");
        // Closes "b" first, so the promotion looks for the name among the members of the root.
        transfer.PopNode();
        transfer.PromoteMemberToRoot(c.name);
        EXPECT_EQ(JsonText(transfer, false), c.expected) << (c.name ? c.name : "(null)");
    }
}

TEST(JsonWriteTransfer, KeepsItsRootNameAndFlags)
{
    JsonWriteTransfer named(kTransferOptionFileLocalReferences, "Event");
    EXPECT_STREQ(named.GetRootName().c_str(), "Event");
    EXPECT_TRUE(named.HasFlag(kTransferOptionFileLocalReferences));
    JsonWriteTransfer unnamed;
    EXPECT_TRUE(unnamed.GetRootName().empty());
    // The root name is kept for the caller to query but is not part of the text: the writer named
    // "Event" still gives an empty object.
    EXPECT_EQ(JsonText(named, false), "{}");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Its version counts as a member, so Python sees three entries in each part: "serializedVersion",
// "id" and "label".
struct PythonPart
{
    int32_t id = 0;
    String label;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(id, "id");
        transfer.Transfer(label, "label");
    }
};

// A field of every plain kind at the edges of its range, text that needs escapes, the
// floating values a parser may get wrong, and structures, arrays and value types around them.
struct PythonRecord
{
    int8_t tiny = INT8_MIN;
    uint8_t byte = 255;
    uint8_t toggle = 1;
    int16_t shortValue = INT16_MIN;
    uint16_t unsignedShort = 65535;
    int32_t integer = INT32_MIN;
    uint32_t unsignedInteger = UINT32_MAX;
    int64_t big = INT64_MIN;
    uint64_t unsignedBig = UINT64_MAX;
    uint64_t hexadecimal = 0x0102030405060708u;
    bool flag = true;
    float tenth = 0.1f;
    // Rounds to the smallest positive float, a subnormal. It is lost if the writer or the parser
    // flushes tiny values to zero.
    float smallest = 1e-45f;
    float largest = 3.4028235e38f;
    // Equal to 0.0 in an ordinary comparison, so the test compares bits, where only the sign bit
    // is set: 8000000000000000.
    float negativeZero = -0.0f;
    double third = 1.0 / 3.0;
    double huge = 1.7976931348623157e308;
    float notANumber = std::numeric_limits<float>::quiet_NaN();
    double infinity = std::numeric_limits<double>::infinity();
    float negativeInfinity = -std::numeric_limits<float>::infinity();
    // Covers the short escapes, a three-byte and a four-byte UTF-8 sequence and a control
    // character. The spaces between the sequences also matter to the compiler, since a hexadecimal
    // escape takes in every hexadecimal digit that follows it.
    String text{"tab\t\"quote\" back\\slash \xE2\x82\xAC \xF0\x9F\x98\x80 \x01"};
    // The explicit length keeps the NUL and the "b" after it.
    String withNul{"a\0b", size_t{3}};
    PythonPart part;
    std::vector<PythonPart> parts;
    dynamic_array<float> weights{kMemTempAlloc};
    Vector3f position{1.5f, -2.0f, 0.25f};
    ColorRGBA32 color{1, 2, 3, 4};
    // Sets the top and bottom bits, giving 2147483649. That exceeds the signed 32-bit range, so
    // writing it as signed would turn it negative.
    BitField layers{0x80000001u};

    template<class T>
    void Transfer(T& transfer)
    {
        // These 28 calls, with no version set, give the "/ object 28" entry in the test. A field
        // added here changes that count and needs its own entry at the same position in the
        // expected list.
        transfer.Transfer(tiny, "tiny");
        transfer.Transfer(byte, "byte");
        transfer.Transfer(toggle, "toggle", kMetaFlagEnabledToggle);
        transfer.Transfer(shortValue, "shortValue");
        transfer.Transfer(unsignedShort, "unsignedShort");
        transfer.Transfer(integer, "integer");
        transfer.Transfer(unsignedInteger, "unsignedInteger");
        transfer.Transfer(big, "big");
        transfer.Transfer(unsignedBig, "unsignedBig");
        transfer.Transfer(hexadecimal, "hexadecimal", kMetaFlagHexadecimalInJson);
        transfer.Transfer(flag, "flag");
        transfer.Transfer(tenth, "tenth");
        transfer.Transfer(smallest, "smallest");
        transfer.Transfer(largest, "largest");
        transfer.Transfer(negativeZero, "negativeZero");
        transfer.Transfer(third, "third");
        transfer.Transfer(huge, "huge");
        transfer.Transfer(notANumber, "notANumber");
        transfer.Transfer(infinity, "infinity");
        transfer.Transfer(negativeInfinity, "negativeInfinity");
        transfer.Transfer(text, "text");
        transfer.Transfer(withNul, "withNul");
        transfer.Transfer(part, "part");
        transfer.Transfer(parts, "parts");
        transfer.Transfer(weights, "weights");
        transfer.Transfer(position, "position");
        transfer.Transfer(color, "color");
        transfer.Transfer(layers, "layers");
    }
};

TEST(JsonWriteTransfer, PythonsJsonModuleReadsTheSameValuesFromCompactAndPrettyText)
{
    using test::DoubleBits;
    using test::Utf8Hex;
    PythonRecord record;
    record.part.id = 5;
    record.part.label = "inner";
    // The first part keeps its defaults, which covers an id of 0 and an empty label; only the
    // second gets another id.
    record.parts.resize(2);
    record.parts[1].id = -1;
    record.weights.push_back(0.5f);
    // Unlike 0.5, 0.3 has no exact binary form. The expected bits must come from 0.3f widened to
    // double; those of the double 0.3 would differ.
    record.weights.push_back(0.3f);
    // Each entry holds a path, a kind and a value, in writing order. Containers give their member
    // or element count, strings the hexadecimal of their UTF-8 bytes and doubles their bit
    // pattern, so nothing is lost to rounding or printing. For example, "a", NUL, "b" is 610062,
    // and an empty label leaves nothing after "string ".
    const std::vector<std::string> expected = {
        "/ object 28",
        "/tiny int -128",
        "/byte int 255",
        "/toggle bool true",
        "/shortValue int -32768",
        "/unsignedShort int 65535",
        "/integer int -2147483648",
        "/unsignedInteger int 4294967295",
        "/big int -9223372036854775808",
        "/unsignedBig int 18446744073709551615",
        "/hexadecimal string " + Utf8Hex("0807060504030201"),
        "/flag bool true",
        "/tenth double " + DoubleBits(0.1f),
        "/smallest double " + DoubleBits(1e-45f),
        "/largest double " + DoubleBits(3.4028235e38f),
        "/negativeZero double 8000000000000000",
        "/third double " + DoubleBits(1.0 / 3.0),
        "/huge double " + DoubleBits(1.7976931348623157e308),
        "/notANumber double nan",
        "/infinity double 7ff0000000000000",
        "/negativeInfinity double fff0000000000000",
        "/text string " + Utf8Hex(record.text.c_str()),
        "/withNul string 610062",
        "/part object 3",
        "/part/serializedVersion string " + Utf8Hex("4"),
        "/part/id int 5",
        "/part/label string " + Utf8Hex("inner"),
        "/parts array 2",
        "/parts/0 object 3",
        "/parts/0/serializedVersion string " + Utf8Hex("4"),
        "/parts/0/id int 0",
        "/parts/0/label string ",
        "/parts/1 object 3",
        "/parts/1/serializedVersion string " + Utf8Hex("4"),
        "/parts/1/id int -1",
        "/parts/1/label string ",
        "/weights array 2",
        "/weights/0 double " + DoubleBits(0.5),
        "/weights/1 double " + DoubleBits(0.3f),
        "/position object 3",
        "/position/x double " + DoubleBits(1.5),
        "/position/y double " + DoubleBits(-2.0),
        "/position/z double " + DoubleBits(0.25),
        "/color object 4",
        "/color/r int 1",
        "/color/g int 2",
        "/color/b int 3",
        "/color/a int 4",
        "/layers object 2",
        "/layers/serializedVersion string " + Utf8Hex("2"),
        "/layers/m_Bits int 2147483649",
    };
    // Both layouts are held to the same list, since indentation may change the text but not the
    // values read from it.
    for (const bool pretty : {false, true})
    {
        const std::string text = test::WriteJson(record, pretty);
        EXPECT_EQ(test::PythonJsonLeaves(text), expected) << (pretty ? "pretty" : "compact") << ":\n" << text;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
