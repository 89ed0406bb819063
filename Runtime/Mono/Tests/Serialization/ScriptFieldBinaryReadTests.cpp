// The binary read of script fields against bytes written out by hand from the stored layout,
// checked through the runtime's own view of the fields.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Gradient.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;
using test::ScriptInstance;

class ScriptFieldBinaryRead : public testing::Test
{
protected:
    test::ScopedScriptingManager m_Manager;

    static test::ScriptReadResult Read(const HandWrittenBytes& bytes, const ScriptInstance& script,
                                       TransferOptionFlags flags = kTransferOptionNone)
    {
        return test::ReadScript(bytes.Get(), script.Get(), script.Class(), nullptr, flags);
    }
};

std::string CallbackLog() { return test::CallSerializedForString("CallbackLog", "Take"); }

// A boolean reads one byte, unconverted, and the pad; the integer follows at byte 4.
TEST_F(ScriptFieldBinaryRead, BooleanKeepsItsByteAndPads)
{
    ScriptInstance script("FlagThenNumber");
    const test::ScriptReadResult result = Read(HandWrittenBytes().UInt8(2).Bytes({9, 9, 9}).Int32(7), script);
    EXPECT_EQ(result.consumed, 8u);
    EXPECT_FALSE(result.outOfBounds);
    EXPECT_EQ(script.Value<uint8_t>("flag"), 2);
    EXPECT_EQ(script.Value<int32_t>("number"), 7);
}

// An array of the stored count is kept and refilled; another count gives a new array.
TEST_F(ScriptFieldBinaryRead, ArraysAreReusedAtEqualCount)
{
    ScriptInstance script("NumberArray");
    ASSERT_TRUE(test::ReadScript(HandWrittenBytes().Int32(3).Int32(1).Int32(2).Int32(3).Int32(0).Get(), script.Get(), script.Class())
                    .consumed == 20);
    MonoArray* first = static_cast<MonoArray*>(script.Object("numbers"));
    ASSERT_NE(first, nullptr);
    Read(HandWrittenBytes().Int32(3).Int32(4).Int32(5).Int32(6).Int32(11), script);
    EXPECT_EQ(script.Object("numbers"), first);
    EXPECT_EQ(*static_cast<int32_t*>(ManagedArrayElementAddress(first, 2, 4)), 6);
    EXPECT_EQ(script.Value<int32_t>("after"), 11);
    Read(HandWrittenBytes().Int32(5).Int32(1).Int32(2).Int32(3).Int32(4).Int32(5).Int32(12), script);
    MonoArray* second = static_cast<MonoArray*>(script.Object("numbers"));
    EXPECT_NE(second, first);
    EXPECT_EQ(ManagedArrayLength(second), 5);
    EXPECT_EQ(*static_cast<int32_t*>(ManagedArrayElementAddress(second, 4, 4)), 5);
    EXPECT_EQ(script.Value<int32_t>("after"), 12);
}

// The list's count lives in its own field: a list with spare capacity keeps its items at the
// stored count and takes a new, exact array at another; a null list field gets a new list.
TEST_F(ScriptFieldBinaryRead, ListsTakeTheStoredCount)
{
    ScriptInstance script("NumberList");
    Read(HandWrittenBytes().Int32(2).Int32(7).Int32(8).Int32(1), script);
    EXPECT_EQ(script.CallForInt("ListCount"), 2);
    EXPECT_EQ(script.CallForInt("ListCapacity"), 2);
    EXPECT_EQ(script.CallForInt("Sum"), 15);

    void* arguments[] = {nullptr, nullptr};
    int32_t listCount = 3;
    int32_t capacity = 8;
    arguments[0] = &listCount;
    arguments[1] = &capacity;
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(SearchManagedMethod(script.Class(), "MakeList", 2), script.Get(), arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    MonoObject* list = script.Object("numbers");
    Read(HandWrittenBytes().Int32(3).Int32(10).Int32(20).Int32(30).Int32(2), script);
    EXPECT_EQ(script.Object("numbers"), list) << "the list object stays";
    EXPECT_EQ(script.CallForInt("ListCount"), 3);
    EXPECT_EQ(script.CallForInt("ListCapacity"), 8) << "the items array of the same count stays";
    EXPECT_EQ(script.CallForInt("Sum"), 60);
    EXPECT_EQ(script.Value<int32_t>("after"), 2);

    // A smaller stored count: the count changes, not the field after the items.
    Read(HandWrittenBytes().Int32(1).Int32(5).Int32(3), script);
    EXPECT_EQ(script.CallForInt("ListCount"), 1);
    EXPECT_EQ(script.CallForInt("ListCapacity"), 1);
    EXPECT_EQ(script.CallForInt("Item", 0, true), 5);
    EXPECT_EQ(script.Value<int32_t>("after"), 3);
}

// Strings are never null after a read; the text ends at its first NUL; text the runtime
// refuses reads as empty.
TEST_F(ScriptFieldBinaryRead, StringsEndAtTheirFirstNul)
{
    ScriptInstance script("TextFields");
    const test::ScriptReadResult result =
        Read(HandWrittenBytes().Int32(0).Int32(4).Bytes({'a', 'b', 0, 'c'}).Int32(3).Text("x").Text("").Int32(2).Bytes({0xff, 0xfe}).Align(),
             script);
    EXPECT_EQ(result.consumed, 4u + 8u + 4u + 8u + 4u + 8u);
    EXPECT_EQ(script.Text("first"), "");
    EXPECT_EQ(script.Text("second"), "ab");
    MonoArray* many = static_cast<MonoArray*>(script.Object("many"));
    ASSERT_EQ(ManagedArrayLength(many), 3);
    EXPECT_EQ(test::ToStdString(static_cast<MonoString*>(ManagedArrayObjectElement(many, 0))), "x");
    EXPECT_NE(ManagedArrayObjectElement(many, 1), nullptr);
    EXPECT_EQ(test::ToStdString(static_cast<MonoString*>(ManagedArrayObjectElement(many, 2))), "");
}

// A fixed buffer takes min(count, capacity) elements, passes over the rest, and keeps its
// elements past the stored count.
TEST_F(ScriptFieldBinaryRead, FixedBuffersTakeWhatFits)
{
    ScriptInstance script("BufferHolder");
    uint8_t* bytes = script.FieldAddress("buffers") + 16; // ints[4] come first
    std::memset(bytes, 9, 8);
    const test::ScriptReadResult result = Read(HandWrittenBytes()
                                                   .Int32(6)
                                                   .Int32(1)
                                                   .Int32(2)
                                                   .Int32(3)
                                                   .Int32(4)
                                                   .Int32(5)
                                                   .Int32(6)
                                                   .Int32(2)
                                                   .Bytes({1, 2})
                                                   .Align()
                                                   .Int32(0)
                                                   .Int32(0)
                                                   .Int32(77)
                                                   .Int32(88),
                                               script);
    EXPECT_FALSE(result.outOfBounds);
    const uint8_t* buffers = script.FieldAddress("buffers");
    int32_t ints[4];
    std::memcpy(ints, buffers, sizeof(ints));
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[3], 4);
    EXPECT_EQ(buffers[16], 1);
    EXPECT_EQ(buffers[17], 2);
    EXPECT_EQ(buffers[18], 9) << "past the stored count the buffer keeps its bytes";
    EXPECT_EQ(script.Value<int32_t>("after"), 88);
}

// Without option 0x1 "m_FileID" is the instance ID; an object of another class than the
// field's reads as null; with the option (0, 0) is null.
TEST_F(ScriptFieldBinaryRead, ReferencesResolveAndAreCheckedAgainstTheFieldsClass)
{
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    TagManager* tags = objects.Make<TagManager>();
    MonoObject* wrapper = GetOrCreateManagedObject(gameObject);
    ASSERT_NE(wrapper, nullptr);
    ASSERT_NE(GetOrCreateManagedObject(tags), nullptr);

    ScriptInstance script("OneReference");
    Read(HandWrittenBytes().Int32(gameObject->GetInstanceID()).Int64(0x123456789).Int32(5), script);
    EXPECT_EQ(script.Object("target"), wrapper);
    EXPECT_EQ(script.Value<int32_t>("after"), 5);
    Read(HandWrittenBytes().Int32(tags->GetInstanceID()).Int64(0).Int32(6), script);
    EXPECT_EQ(script.Object("target"), nullptr) << "a tag manager is no game object";
    script.SetObject("target", wrapper);
    Read(HandWrittenBytes().Int32(0).Int64(0).Int32(7), script, kTransferOptionFileLocalReferences);
    EXPECT_EQ(script.Object("target"), nullptr);
    EXPECT_EQ(script.Value<int32_t>("after"), 7);
}

// The matrix comes row by row into its column-major storage; a Color32's bytes land in order.
TEST_F(ScriptFieldBinaryRead, MatrixAndColor32Layouts)
{
    ScriptInstance script("MatrixAndColors");
    HandWrittenBytes bytes;
    for (int i = 1; i <= 16; ++i)
        bytes.Float(static_cast<float>(i));
    bytes.Bytes({10, 20, 30, 40}).Float(0.5f).Float(0.25f).Float(0.125f).Float(1.0f);
    EXPECT_EQ(Read(bytes, script).consumed, bytes.Size());
    float matrix[16];
    std::memcpy(matrix, script.FieldAddress("matrix"), sizeof(matrix));
    EXPECT_EQ(matrix[4], 2.0f);
    EXPECT_EQ(matrix[1], 5.0f);
    EXPECT_EQ(matrix[15], 16.0f);
    const uint8_t* color = script.FieldAddress("color32");
    EXPECT_EQ(std::vector<uint8_t>(color, color + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
    float channels[4];
    std::memcpy(channels, script.FieldAddress("color"), sizeof(channels));
    EXPECT_EQ(channels[1], 0.25f);
}

// A null class field gets a new instance that receives the values; a struct is read in place.
TEST_F(ScriptFieldBinaryRead, NestedClassesAndStructs)
{
    ScriptInstance script("NestedFields");
    ASSERT_EQ(script.Object("nested"), nullptr);
    const HandWrittenBytes bytes = HandWrittenBytes()
                                       .Int32(5)
                                       .Text("five")
                                       .Int32(1)
                                       .Int32(55) // nested: number, name, values
                                       .Int32(6)
                                       .Text("six")
                                       .Float(1)
                                       .Float(2)
                                       .Float(3) // inner: a, label, position
                                       .Int32(2)
                                       .Int32(7)
                                       .Text("seven")
                                       .Int32(0)
                                       .Int32(8)
                                       .Text("")
                                       .Int32(0) // two array elements
                                       .Int32(9);
    const test::ScriptReadResult result = Read(bytes, script);
    EXPECT_EQ(result.consumed, bytes.Size());
    MonoObject* nested = script.Object("nested");
    ASSERT_NE(nested, nullptr);
    ScriptInstance nestedView(nested, test::SerializedClass("Nested"));
    EXPECT_EQ(nestedView.Value<int32_t>("number"), 5);
    EXPECT_EQ(nestedView.Text("name"), "five");
    // The struct's fields sit at object + field offset - 16 + the member's offset.
    MonoClass* innerClass = test::SerializedClass("Inner");
    const uint8_t* inner = script.FieldAddress("inner");
    int32_t a;
    std::memcpy(&a, inner + GetManagedFieldOffset(test::SerializedField(innerClass, "a")) - 16, 4);
    EXPECT_EQ(a, 6);
    float z;
    std::memcpy(&z, inner + GetManagedFieldOffset(test::SerializedField(innerClass, "position")) - 16 + 8, 4);
    EXPECT_EQ(z, 3.0f);
    MonoArray* array = static_cast<MonoArray*>(script.Object("nestedArray"));
    ASSERT_EQ(ManagedArrayLength(array), 2);
    ScriptInstance second(ManagedArrayObjectElement(array, 1), test::SerializedClass("Nested"));
    EXPECT_EQ(second.Value<int32_t>("number"), 8);
    EXPECT_EQ(script.Value<int32_t>("after"), 9);
}

// OnAfterDeserialize runs after its class's last field, nested ones too, on structs in place;
// not with option 0x80; OnBeforeSerialize never runs in a read.
TEST_F(ScriptFieldBinaryRead, AfterDeserializeRunsLast)
{
    ScriptInstance script("CallbackScript");
    CallbackLog();
    const HandWrittenBytes bytes = HandWrittenBytes().Int32(3).Int32(4).Int32(5);
    Read(bytes, script);
    EXPECT_EQ(CallbackLog(), "nested after 4;point after 5;after 3;");
    MonoClass* pointClass = test::SerializedClass("CallbackPoint");
    int32_t seen;
    std::memcpy(&seen, script.FieldAddress("point") + GetManagedFieldOffset(test::SerializedField(pointClass, "seen")) - 16, 4);
    EXPECT_EQ(seen, 1005) << "the struct's callback changed the value in its owner";
    Read(bytes, script, kTransferOptionNoScriptCallbacks);
    EXPECT_EQ(CallbackLog(), "");
}

// A callback's exception is logged; the read goes on.
TEST_F(ScriptFieldBinaryRead, CallbackExceptionsAreLogged)
{
    ScriptInstance script("ThrowingCallbacks");
    test::LogCapture capture;
    const test::ScriptReadResult result = Read(HandWrittenBytes().Int32(1).Int32(2), script);
    EXPECT_EQ(result.consumed, 8u);
    EXPECT_EQ(script.Value<int32_t>("second"), 2);
    EXPECT_TRUE(capture.Contains("after")) << "the exception is logged";
}

// Data that ends early reads as zeros: an array becomes empty, numbers 0.
TEST_F(ScriptFieldBinaryRead, ExhaustedDataReadsAsEmpty)
{
    ScriptInstance script("NumberArray");
    script.SetValue<int32_t>("after", 4);
    const test::ScriptReadResult result = Read(HandWrittenBytes(), script);
    EXPECT_TRUE(result.outOfBounds);
    MonoArray* numbers = static_cast<MonoArray*>(script.Object("numbers"));
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(ManagedArrayLength(numbers), 0);
    EXPECT_EQ(script.Value<int32_t>("after"), 0);
}

// A count larger than the bytes left (or negative) is refused before anything is sized: the
// read stops as if the data ended there.
TEST_F(ScriptFieldBinaryRead, ImpossibleCountsReadAsDataThatEnds)
{
    struct Case
    {
        const char* className;
        int32_t count;
    };
    for (const Case& item : {Case{"NumberArray", 0x7fffffff}, Case{"NumberArray", -1}, Case{"TextFields", 0x40000000},
                             Case{"NestedArrayHolder", 0x7ffffff0}, Case{"StressScript", 0x20000000}})
    {
        ScriptInstance script(item.className);
        test::LogCapture capture;
        const test::ScriptReadResult result = Read(HandWrittenBytes().Int32(item.count).Int32(1).Int32(2).Int32(3), script);
        EXPECT_TRUE(result.outOfBounds) << item.className << " " << item.count;
        EXPECT_LE(result.consumed, 16u);
    }
}

// ---- The engine-backed values: each is read whole into a fresh native value, which replaces
// the one the field's object wraps.

// A curve with two keys: count, the keys, then the three modes.
HandWrittenBytes TwoKeyCurve(float firstValue)
{
    return HandWrittenBytes()
        .Int32(2)
        .Float(0.0f)
        .Float(firstValue)
        .Float(0.5f)
        .Float(-0.5f)
        .Float(1.0f)
        .Float(2.0f)
        .Float(0.0f)
        .Float(0.0f)
        .Int32(1)
        .Int32(8)
        .Int32(0);
}

// The default gradient's bytes with the counts given.
HandWrittenBytes GradientBytes(uint8_t colorKeys, uint8_t alphaKeys)
{
    HandWrittenBytes bytes;
    bytes.Float(0.2f).Float(0.4f).Float(0.6f).Float(0.8f); // key 0
    for (int key = 1; key < 8; ++key)
        bytes.Float(0).Float(0).Float(0).Float(0);
    for (int time = 0; time < 16; ++time)
        bytes.Bytes({0, 0});
    return bytes.Int32(1).UInt8(colorKeys).UInt8(alphaKeys).Align();
}

// A null curve field gets a new curve with the stored keys; a field that held a curve keeps
// the object, whose keys, modes and caches are replaced.
TEST_F(ScriptFieldBinaryRead, CurvesReplaceTheWrappedValue)
{
    ScriptInstance script("EngineBacked");
    const HandWrittenBytes empty = HandWrittenBytes().Int32(0).Int32(2).Int32(2).Int32(4);
    const HandWrittenBytes tail = GradientBytes(2, 2).Int32(0).Int32(0).Int32(0).Int32(0).Int32(0).Int32(0).Int32(0).Int32(6);
    EXPECT_FALSE(Read(HandWrittenBytes().Int32(5).Append(TwoKeyCurve(3.0f)).Append(tail), script).outOfBounds);
    MonoObject* first = script.Object("curve");
    ASSERT_NE(first, nullptr);
    const AnimationCurve* curve = EngineBackedValueOf<AnimationCurve>(first);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->GetKeyCount(), 2);
    EXPECT_EQ(curve->GetKey(0).value, 3.0f);
    EXPECT_EQ(curve->GetKey(0).outSlope, -0.5f);
    EXPECT_EQ(curve->GetKey(1).time, 1.0f);
    EXPECT_EQ(curve->GetPreInfinity(), 1);
    EXPECT_EQ(curve->GetPostInfinity(), 8);
    EXPECT_EQ(curve->GetRotationOrder(), 0);
    EXPECT_EQ(script.Value<int32_t>("after"), 6);

    // Evaluating fills the caches; the next read resets them with the keys.
    EngineBackedValueOf<AnimationCurve>(first)->Evaluate(0.5f);
    EXPECT_FALSE(Read(HandWrittenBytes().Int32(5).Append(empty).Append(tail), script).outOfBounds);
    EXPECT_EQ(script.Object("curve"), first) << "the object in the field is kept";
    curve = EngineBackedValueOf<AnimationCurve>(first);
    EXPECT_EQ(curve->GetKeyCount(), 0);
    EXPECT_EQ(curve->GetPreInfinity(), 2);
    EXPECT_EQ(curve->GetRotationOrder(), 4);
    EXPECT_EQ(EngineBackedValueOf<AnimationCurve>(first)->Evaluate(0.5f), 0.0f) << "no cached segment of the old keys";
}

// A stored gradient of one colour key ends with two, the second taking the first's colour
// at time 65535; its alpha keys alike.
TEST_F(ScriptFieldBinaryRead, GradientsAreRaisedToTwoKeys)
{
    ScriptInstance script("EngineBacked");
    const HandWrittenBytes empty = HandWrittenBytes().Int32(0).Int32(2).Int32(2).Int32(4);
    Read(HandWrittenBytes()
             .Int32(0)
             .Append(empty)
             .Append(GradientBytes(1, 0))
             .Int32(0)
             .Int32(0)
             .Int32(0)
             .Int32(0)
             .Int32(0)
             .Int32(0)
             .Int32(0)
             .Int32(6),
         script);
    const Gradient* gradient = EngineBackedValueOf<Gradient>(script.Object("gradient"));
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->GetColorKeyCount(), 2);
    EXPECT_EQ(gradient->GetAlphaKeyCount(), 2);
    EXPECT_EQ(gradient->GetColorTime(0), 0);
    EXPECT_EQ(gradient->GetColorTime(1), 65535);
    EXPECT_EQ(gradient->GetKey(1).r, 0.2f);
    EXPECT_EQ(gradient->GetKey(1).b, 0.6f);
    EXPECT_EQ(gradient->GetKey(1).a, 0.8f) << "the alpha key spread too";
    EXPECT_EQ(gradient->GetMode(), kGradientModeFixed);
    EXPECT_EQ(script.Value<int32_t>("after"), 6);
}

// Three stored offsets over a list of three whose middle element is null: the first and last
// objects are kept, the middle slot gets a new one; every one takes its stored value.
TEST_F(ScriptFieldBinaryRead, RectOffsetElementsKeepTheirObjects)
{
    ScriptInstance script("EngineBacked");
    const HandWrittenBytes empty = HandWrittenBytes().Int32(0).Int32(2).Int32(2).Int32(4);
    HandWrittenBytes bytes = HandWrittenBytes().Int32(0).Append(empty).Append(GradientBytes(2, 2)).Int32(0).Int32(0).Int32(0).Int32(0);
    bytes.Int32(0).Int32(3);
    for (int32_t i = 0; i < 3; ++i)
        bytes.Int32(10 * i + 1).Int32(10 * i + 2).Int32(10 * i + 3).Int32(10 * i + 4);
    bytes.Int32(0).Int32(6);
    Read(bytes, script);
    MonoObject* first = script.Call("FirstOffset");
    MonoObject* last = script.Call("LastOffset");
    script.Call("DropMiddleOffset");
    ASSERT_EQ(script.Call("MiddleOffset"), nullptr);
    Read(bytes, script);
    EXPECT_EQ(script.Call("FirstOffset"), first);
    EXPECT_EQ(script.Call("LastOffset"), last);
    MonoObject* middle = script.Call("MiddleOffset");
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(*EngineBackedValueOf<RectOffset>(middle), RectOffset(11, 12, 13, 14));
    EXPECT_EQ(*EngineBackedValueOf<RectOffset>(last), RectOffset(21, 22, 23, 24));
    EXPECT_EQ(script.Value<int32_t>("after"), 6);
}

// A style: its name (two characters, two pad bytes, then one more pad, which adds nothing),
// the states, offsets, font and settings in the stored order; with option 0x1 clear a stored
// "m_FileID" is the instance ID. Each style read calls its InternalOnAfterDeserialize, for an
// array once per element in index order after all are stored.
HandWrittenBytes StyleBytes(const char* name, int32_t background)
{
    HandWrittenBytes bytes;
    bytes.Text(name);
    for (int state = 0; state < 8; ++state)
        bytes.Reference(state == 0 ? background : 0, 77).Float(0.1f * state).Float(0).Float(0).Float(1);
    for (int offset = 0; offset < 4; ++offset)
        bytes.Int32(offset).Int32(1).Int32(2).Int32(3);
    bytes.Reference(-5, 0).Int32(12).Int32(1).Int32(4); // font, size, style, alignment
    bytes.UInt8(1).UInt8(0).Align();                    // word wrap, rich text
    bytes.Int32(2).Int32(3).Float(1.5f).Float(2.5f).Float(100).Float(50).UInt8(0).UInt8(1).Align();
    return bytes;
}

TEST_F(ScriptFieldBinaryRead, StylesReadWholeAndCallTheirHook)
{
    test::ScopedTestGUIModule gui;
    ScriptInstance script("StyleFields");
    test::TakeStyleAfterDeserializeLog(); // what earlier tests' styles left in it
    HandWrittenBytes bytes = HandWrittenBytes().Int32(1).Append(StyleBytes("ab", -12));
    bytes.Int32(2).Append(StyleBytes("first", 0)).Append(StyleBytes("second", 0));
    bytes.Int32(0).Int32(9);
    EXPECT_EQ(StyleBytes("ab", -12).Size(), 8u + 8u * 28u + 4u * 16u + 12u + 12u + 4u + 8u + 16u + 4u);
    const test::ScriptReadResult result = Read(bytes, script);
    EXPECT_EQ(result.consumed, bytes.Size());
    EXPECT_EQ(script.Value<int32_t>("after"), 9);
    const GUIStyle* style = EngineBackedValueOf<GUIStyle>(script.Object("style"));
    ASSERT_NE(style, nullptr);
    EXPECT_STREQ(style->m_Name.c_str(), "ab");
    EXPECT_EQ(style->m_States[0].m_Background, -12) << "m_PathID is passed over";
    EXPECT_EQ(style->m_States[3].m_TextColor.r, 0.3f);
    EXPECT_EQ(style->m_Offsets[2], RectOffset(2, 1, 2, 3));
    EXPECT_EQ(style->m_Font, -5);
    EXPECT_EQ(style->m_FontSize, 12);
    EXPECT_EQ(style->m_Alignment, 4);
    EXPECT_TRUE(style->m_WordWrap);
    EXPECT_FALSE(style->m_RichText);
    EXPECT_EQ(style->m_ImagePosition, 3);
    EXPECT_EQ(style->m_ContentOffset.y, 2.5f);
    EXPECT_EQ(style->m_FixedHeight, 50.0f);
    EXPECT_TRUE(style->m_StretchHeight);
    EXPECT_EQ(test::TakeStyleAfterDeserializeLog(), "ab;first;second;");
}
// ---- The byte-swapped read: the same stream, every leaf of 2, 4 or 8 bytes reversed.

test::ScriptReadResult ReadSwapped(const HandWrittenBytes& bytes, const ScriptInstance& script)
{
    return test::ReadScriptSwapped(bytes.ToArray(), script.Get(), script.Class());
}

TEST_F(ScriptFieldBinaryRead, SwappedReadReversesEveryLeaf)
{
    ScriptInstance numbers("StoredNumbers");
    HandWrittenBytes bytes;
    bytes.Bytes({0, 0, 1, 2}).Bytes({1, 2, 0, 0}).Bytes({0xff, 0xfe, 0, 0});                     // a, b, c
    bytes.Bytes({0, 0, 0, 9}).Bytes({0, 0, 0, 0}).Bytes({0x3f, 0xc0, 0, 0});                     // d, e, f = 1.5
    bytes.Bytes({0, 0, 0, 0, 0, 0, 0, 6}).Bytes({0x3f, 0xf0, 0, 0, 0, 0, 0, 0});                 // g, h = 1.0
    bytes.Bytes({0, 0, 0, 7}).Bytes({0, 0, 0, 0}).Bytes({0, 0, 0, 3}).Bytes({'a', 'b', 'c', 0}); // i, k, l = "abc"
    bytes.Bytes({0x3f, 0, 0, 0}).Bytes({0xfd, 0, 0, 0});                                         // m = 0.5, n = -3
    EXPECT_EQ(ReadSwapped(bytes, numbers).consumed, bytes.Size());
    EXPECT_EQ(numbers.Value<int32_t>("a"), 258);
    EXPECT_EQ(numbers.Value<int16_t>("b"), 258);
    EXPECT_EQ(numbers.Value<uint16_t>("c"), 0xfffe);
    EXPECT_EQ(numbers.Value<float>("f"), 1.5f);
    EXPECT_EQ(numbers.Value<int64_t>("g"), 6);
    EXPECT_EQ(numbers.Value<double>("h"), 1.0);
    EXPECT_EQ(numbers.Text("l"), "abc");
    EXPECT_EQ(numbers.Value<int8_t>("n"), -3);

    // A boolean and its three pad bytes, then the integer; a packed colour's bytes stay in
    // their stored order.
    ScriptInstance flag("FlagThenNumber");
    ReadSwapped(HandWrittenBytes().Bytes({1, 9, 9, 9}).Bytes({0, 0, 0, 5}), flag);
    EXPECT_EQ(flag.Value<uint8_t>("flag"), 1);
    EXPECT_EQ(flag.Value<int32_t>("number"), 5);
    ScriptInstance colors("MatrixAndColors");
    HandWrittenBytes matrix(true);
    for (int i = 1; i <= 16; ++i)
        matrix.Float(static_cast<float>(i));
    matrix.Bytes({10, 20, 30, 40}).Float(0.5f).Float(0.25f).Float(0.125f).Float(1.0f);
    EXPECT_EQ(ReadSwapped(matrix, colors).consumed, matrix.Size());
    const uint8_t* color = colors.FieldAddress("color32");
    EXPECT_EQ(std::vector<uint8_t>(color, color + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
    float elements[16];
    std::memcpy(elements, colors.FieldAddress("matrix"), sizeof(elements));
    EXPECT_EQ(elements[4], 2.0f) << "reversed, then reordered from rows to columns";
    EXPECT_EQ(colors.Value<float>("color"), 0.5f);

    // A reference's "m_FileID" is the instance ID, reversed, with option 0x1 clear.
    test::TestObjects objects;
    GameObject* target = objects.MakeGameObject(true);
    ScriptInstance reference("OneReference");
    ReadSwapped(HandWrittenBytes(true).Reference(target->GetInstanceID(), 99).Int32(4), reference);
    EXPECT_EQ(GetInstanceIDOfManagedObject(reference.Object("target")), target->GetInstanceID());
    EXPECT_EQ(reference.Value<int32_t>("after"), 4);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
