// The binary read of script fields against bytes written out by hand from the stored layout,
// checked through the runtime's own view of the fields.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/Mono/ManagedArrays.h"
#include "Runtime/Mono/ManagedClasses.h"
#include "Runtime/Mono/ManagedStrings.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace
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
} // namespace
} // namespace morix
