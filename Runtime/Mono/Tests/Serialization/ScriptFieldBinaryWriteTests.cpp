// The binary write of script fields against bytes written out by hand from the stored layout.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Gradient.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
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

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;
using test::ScriptInstance;

class ScriptFieldBinaryWrite : public testing::Test
{
protected:
    test::ScopedScriptingManager m_Manager;

    static std::vector<uint8_t> Write(const ScriptInstance& script, TransferOptionFlags flags = kTransferOptionNone)
    {
        return test::ToVector(test::WriteScript(script.Get(), script.Class(), nullptr, flags));
    }
};

std::string CallbackLog() { return test::CallSerializedForString("CallbackLog", "Take"); }

MonoString* Managed(const char* text, size_t length) { return NewManagedStringWithLength(text, static_cast<uint32_t>(length)); }

TEST_F(ScriptFieldBinaryWrite, BooleanPadsBeforeTheInteger)
{
    ScriptInstance script("FlagThenNumber");
    script.SetValue<uint8_t>("flag", 1);
    script.SetValue<int32_t>("number", 5);
    EXPECT_EQ(Write(script), HandWrittenBytes().UInt8(1).Align().Int32(5).Get());
}

// A null string writes length 0 and stays null; a string is cut at its first NUL.
TEST_F(ScriptFieldBinaryWrite, StringsAndTheirNulls)
{
    ScriptInstance script("TextFields");
    script.SetObject("second", Managed("a\0b", 3));
    MonoArray* many = NewManagedArray(g_ScriptingRuntime.mono_get_string_class(), 8, 2);
    SetManagedArrayObjectElement(many, 0, NewManagedString("héllo"));
    script.SetObject("many", many);
    EXPECT_EQ(Write(script), HandWrittenBytes().Int32(0).Text("a").Int32(2).Text("héllo").Int32(0).Get());
    EXPECT_EQ(script.Object("first"), nullptr);
}

// Null arrays and lists write count 0 and stay null; an empty list writes count 0.
TEST_F(ScriptFieldBinaryWrite, NullArraysAndListsWriteCountZero)
{
    ScriptInstance array("NumberArray");
    array.SetValue<int32_t>("after", 3);
    EXPECT_EQ(Write(array), HandWrittenBytes().Int32(0).Int32(3).Get());
    EXPECT_EQ(array.Object("numbers"), nullptr);

    ScriptInstance list("NumberList");
    EXPECT_EQ(Write(list), HandWrittenBytes().Int32(0).Int32(0).Get());
    EXPECT_EQ(list.Object("numbers"), nullptr);
    void* arguments[2];
    int32_t count = 0;
    int32_t capacity = 4;
    arguments[0] = &count;
    arguments[1] = &capacity;
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(SearchManagedMethod(list.Class(), "MakeList", 2), list.Get(), arguments, &exception);
    EXPECT_EQ(Write(list), HandWrittenBytes().Int32(0).Int32(0).Get()) << "the count, not the capacity";
    count = 2;
    g_ScriptingRuntime.mono_runtime_invoke(SearchManagedMethod(list.Class(), "MakeList", 2), list.Get(), arguments, &exception);
    EXPECT_EQ(Write(list), HandWrittenBytes().Int32(2).Int32(100).Int32(101).Int32(0).Get());
}

// A null nested class is written with a new default instance, which stays in the field; a null
// class element of a nested array likewise.
TEST_F(ScriptFieldBinaryWrite, NullNestedClassesGetDefaultInstances)
{
    ScriptInstance script("NestedFields");
    MonoArray* array = NewManagedArray(test::SerializedClass("Nested"), 8, 1);
    script.SetObject("nestedArray", array);
    script.SetValue<int32_t>("after", 4);
    const std::vector<uint8_t> bytes = Write(script);
    const HandWrittenBytes defaults = HandWrittenBytes().Int32(0).Int32(0).Int32(0); // number, name, values
    EXPECT_EQ(bytes, HandWrittenBytes()
                         .Append(defaults)
                         .Int32(0)
                         .Int32(0)
                         .Float(0)
                         .Float(0)
                         .Float(0) // inner
                         .Int32(1)
                         .Append(defaults)
                         .Int32(4)
                         .Get());
    EXPECT_NE(script.Object("nested"), nullptr);
    EXPECT_NE(ManagedArrayObjectElement(array, 0), nullptr);
}

// Without option 0x1 a reference writes its instance ID and a 64-bit 0; null writes zeros.
TEST_F(ScriptFieldBinaryWrite, ReferencesWriteInstanceIDs)
{
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    ScriptInstance script("OneReference");
    script.SetValue<int32_t>("after", 2);
    EXPECT_EQ(Write(script), HandWrittenBytes().Reference(0, 0).Int32(2).Get());
    EXPECT_EQ(Write(script, kTransferOptionFileLocalReferences), HandWrittenBytes().Reference(0, 0).Int32(2).Get());
    script.SetObject("target", GetOrCreateManagedObject(gameObject));
    EXPECT_EQ(Write(script), HandWrittenBytes().Reference(gameObject->GetInstanceID(), 0).Int32(2).Get());
}

// A fixed buffer writes its capacity: the struct's size over the element's.
TEST_F(ScriptFieldBinaryWrite, FixedBuffersWriteTheirCapacity)
{
    ScriptInstance script("BufferHolder");
    uint8_t* buffers = script.FieldAddress("buffers");
    const int32_t ints[4] = {1, 2, 3, 4};
    std::memcpy(buffers, ints, sizeof(ints));
    buffers[16] = 7;
    script.SetValue<int32_t>("after", 9);
    EXPECT_EQ(Write(script), HandWrittenBytes()
                                 .Int32(4)
                                 .Int32(1)
                                 .Int32(2)
                                 .Int32(3)
                                 .Int32(4)
                                 .Int32(8)
                                 .Bytes({7, 0, 0, 0, 0, 0, 0, 0})
                                 .Int32(2)
                                 .Int64(0)
                                 .Int64(0)
                                 .Int32(3)
                                 .Bytes({0, 0, 0, 0, 0, 0})
                                 .Align()
                                 .Int32(0)
                                 .Int32(9)
                                 .Get());
}

// The matrix is written row by row from its column-major storage.
TEST_F(ScriptFieldBinaryWrite, MatrixIsWrittenRowByRow)
{
    ScriptInstance script("MatrixAndColors");
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i + 1);
    std::memcpy(script.FieldAddress("matrix"), matrix, sizeof(matrix));
    const std::vector<uint8_t> bytes = Write(script);
    ASSERT_EQ(bytes.size(), 64u + 4u + 16u);
    float first;
    float fifth;
    std::memcpy(&first, bytes.data(), 4);
    std::memcpy(&fifth, bytes.data() + 16, 4);
    EXPECT_EQ(first, 1.0f);
    EXPECT_EQ(fifth, 2.0f);
}

// OnBeforeSerialize runs once before the class's fields, nested classes' before theirs; not
// with option 0x80; OnAfterDeserialize never runs in a write.
TEST_F(ScriptFieldBinaryWrite, BeforeSerializeRunsFirst)
{
    ScriptInstance script("CallbackScript");
    script.SetValue<int32_t>("value", 8);
    CallbackLog();
    Write(script);
    EXPECT_EQ(CallbackLog(), "before 8;nested before 0;point before 0;");
    Write(script, kTransferOptionNoScriptCallbacks);
    EXPECT_EQ(CallbackLog(), "");
}

MonoObject* NewEngineValue(ManagedClassTableEntry entry) { return CreateManagedObjectAndConstruct(GetEngineClass(entry)); }

// A null field writes the value of a new object, which the field does not receive; a null
// element writes the kind's default: a curve without keys (2, 2, 4), the default gradient (the
// native gradient's own write), a zero rect offset. A held value is written as it is.
TEST_F(ScriptFieldBinaryWrite, EngineBackedNullsWriteTheirDefaults)
{
    ScriptInstance script("EngineBacked");
    script.SetValue<int32_t>("before", 1);
    script.SetValue<int32_t>("after", 2);
    MonoArray* curves = NewManagedArray(GetEngineClass(kEngineClassAnimationCurve), 8, 3);
    MonoObject* held = NewEngineValue(kEngineClassAnimationCurve);
    Keyframe key(1.0f, 2.0f);
    key.inSlope = 3.0f;
    key.outSlope = 4.0f;
    EngineBackedValueOf<AnimationCurve>(held)->Assign(&key, &key + 1);
    SetManagedArrayObjectElement(curves, 0, held);
    SetManagedArrayObjectElement(curves, 2, held);
    script.SetObject("curves", curves);
    const std::vector<uint8_t> bytes = Write(script);

    dynamic_array<uint8_t> gradient;
    {
        MemoryStreamCacheWriter cache(gradient);
        BinaryWriteTransfer transfer;
        transfer.GetCacheWriter().InitWrite(cache);
        Gradient value;
        value.Transfer(transfer);
        transfer.GetCacheWriter().CompleteWriting();
    }
    const HandWrittenBytes empty = HandWrittenBytes().Int32(0).Int32(2).Int32(2).Int32(4);
    const HandWrittenBytes oneKey = HandWrittenBytes().Int32(1).Float(1).Float(2).Float(3).Float(4).Int32(2).Int32(2).Int32(4);
    EXPECT_EQ(bytes, HandWrittenBytes()
                         .Int32(1)
                         .Append(empty)
                         .Raw(test::ToVector(gradient))
                         .Int32(0)
                         .Int32(0)
                         .Int32(0)
                         .Int32(0) // the rect offset
                         .Int32(3)
                         .Append(oneKey)
                         .Append(empty)
                         .Append(oneKey)
                         .Int32(0) // the null list
                         .Int32(0) // the null gradient array
                         .Int32(2)
                         .Get());
    EXPECT_EQ(gradient.size(), 168u);
    EXPECT_EQ(script.Object("curve"), nullptr);
    EXPECT_EQ(script.Object("gradient"), nullptr);
    EXPECT_EQ(script.Object("offset"), nullptr);
    EXPECT_EQ(ManagedArrayObjectElement(curves, 1), nullptr) << "the array is not changed";

    // Two null offsets in a list: the count and eight zero integers.
    script.SetObject("curves", nullptr);
    script.SetObject("offsets", script.Call("TwoNullOffsets"));
    const std::vector<uint8_t> withOffsets = Write(script);
    const HandWrittenBytes offsets = HandWrittenBytes().Int32(2).Int32(0).Int32(0).Int32(0).Int32(0).Int32(0).Int32(0).Int32(0).Int32(0);
    const size_t listAt = 4 + 16 + 168 + 16 + 4;
    ASSERT_GE(withOffsets.size(), listAt + offsets.Size());
    EXPECT_EQ(std::vector<uint8_t>(withOffsets.begin() + listAt, withOffsets.begin() + listAt + offsets.Size()), offsets.Get());
}

// A style writes its name (length, bytes, pad; the one more pad adds nothing) and the first
// state right after; with option 0x1 clear a background is its instance ID and a 64-bit 0. A
// null element writes the default style.
TEST_F(ScriptFieldBinaryWrite, StylesWriteTheirStoredForm)
{
    test::ScopedTestGUIModule gui;
    ScriptInstance script("StyleFields");
    MonoObject* style = CreateManagedObjectAndConstruct(test::SerializedClass("TestGUIStyle"));
    ScriptInstance keep(style, test::SerializedClass("TestGUIStyle"));
    GUIStyle& native = *EngineBackedValueOf<GUIStyle>(style);
    native.m_Name = "ab";
    native.m_States[0].m_Background = -12;
    script.SetObject("style", style);
    script.SetObject("styles", NewManagedArray(test::SerializedClass("TestGUIStyle"), 8, 1));
    const std::vector<uint8_t> bytes = Write(script);
    const std::vector<uint8_t> head =
        HandWrittenBytes().Int32(0).Int32(2).Bytes({'a', 'b', 0, 0}).Int32(-12).Int64(0).Float(0).Float(0).Float(0).Float(1).Get();
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.size()), head);

    // The default style after the count 1: no name, eight states of twelve zero bytes and
    // black opaque text, zero offsets, no font, then the settings: rich text and stretched
    // width on.
    HandWrittenBytes defaults = HandWrittenBytes().Int32(1).Int32(0);
    for (int state = 0; state < 8; ++state)
        defaults.Reference(0, 0).Float(0).Float(0).Float(0).Float(1);
    for (int offset = 0; offset < 16; ++offset)
        defaults.Int32(0);
    defaults.Reference(0, 0).Int32(0).Int32(0).Int32(0).UInt8(0).UInt8(1).Align();
    defaults.Int32(0).Int32(0).Float(0).Float(0).Float(0).Float(0).UInt8(1).UInt8(0).Align();
    const size_t styleSize = 352;
    const size_t arrayAt = 4 + styleSize;
    ASSERT_GE(bytes.size(), arrayAt + defaults.Size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + arrayAt, bytes.begin() + arrayAt + defaults.Size()), defaults.Get());
    EXPECT_EQ(ManagedArrayObjectElement(static_cast<MonoArray*>(script.Object("styles")), 0), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
