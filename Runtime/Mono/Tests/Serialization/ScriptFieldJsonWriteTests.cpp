// The JSON write of script fields against texts written out by hand from the JSON forms.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Serialization/JsonSerializeModule.h"
#include "Runtime/Mono/Serialization/ScriptFieldJsonSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ScriptInstance;

// The fixture gives a test its own scripting manager and JSON module. Members are built in
// declaration order and destroyed in reverse, so the module starts after the manager and goes
// before it; keep the two in this order.
class ScriptFieldJsonWrite : public testing::Test
{
protected:
    test::ScopedScriptingManager m_Manager;
    test::ScopedJsonModule m_Json;
};

// Taking the log also empties it: a second call with nothing run in between returns "". A call
// whose result is dropped therefore clears out earlier entries.
std::string CallbackLog() { return test::CallSerializedForString("CallbackLog", "Take"); }

// Counts messages, not occurrences, and matches a part of the text, so whatever else the message
// says does not matter. The limit 7 is part of the searched text: with another limit this would
// count 0.
size_t DepthWarnings(const test::LogCapture& capture)
{
    size_t count = 0;
    for (const std::string& message : capture.Messages())
        count += message.find("Serialization depth limit 7 exceeded") != std::string::npos ? 1 : 0;
    return count;
}

// The text of a curve without keys. It is expected both for a null curve field and for a null
// element of a curve array.
constexpr const char kDefaultCurve[] =
    "{\"serializedVersion\":\"2\",\"m_Curve\":[],\"m_PreInfinity\":2,\"m_PostInfinity\":2,\"m_RotationOrder\":4}";

// A native value's own JSON form, as the value of one member.
template<class Native>
std::string NativeJson(const Native& value)
{
    // The value is written as the single member "v" and then cut out of the object around it. That
    // gives tests the native side's own text to compare a script field with.
    JsonWriteTransfer transfer;
    transfer.WriteMember(value, "v", kMetaFlagNone);
    String text;
    transfer.OutputToString(text, false);
    // The length is passed along, so the copy does not depend on a terminator.
    const std::string json(text.c_str(), text.length());
    // The prefix {"v": is 5 characters and the closing brace is 1, hence start 5 and length size -
    // 6. For {"v":31}, 8 characters, this takes 2 from position 5 and gives 31. It works only
    // while the text has no blanks around the key and the key is one character long.
    return json.substr(5, json.size() - 6);
}

TEST_F(ScriptFieldJsonWrite, NumbersBooleansAndStringsTakeTheirJsonForms)
{
    ScriptInstance script("JsonNumbers");
    script.SetValue<int32_t>("int32Value", -5);
    // Values are picked to go wrong in a neighbouring type. 4000000000 is above the int32 maximum
    // of 2147483647 and would show as -294967296 if written signed; the 64-bit values below
    // likewise need their full width, and the unsigned one its sign handling.
    script.SetValue<uint32_t>("uint32Value", 4000000000u);
    script.SetValue<int64_t>("int64Value", -5000000000);
    script.SetValue<uint64_t>("uint64Value", 18000000000000000000u);
    script.SetValue<int16_t>("int16Value", -300);
    // As a signed 16-bit number this would be -5536. In the same way the byte 200 would be -56 and
    // the sbyte -100 would be 156 with the wrong sign.
    script.SetValue<uint16_t>("uint16Value", 60000);
    // A char is stored as a 16-bit code unit and comes out as the number 65, not as the text "A".
    script.SetValue<uint16_t>("charValue", 'A');
    script.SetValue<int8_t>("sbyteValue", -100);
    script.SetValue<uint8_t>("byteValue", 200);
    script.SetValue<uint8_t>("boolValue", 1);
    // 0.1f has no exact binary form. The expected digits are those of the float widened to double,
    // which is why they are not simply 0.1; -2.25 is exact and stays short.
    script.SetValue<float>("singleValue", 0.1f);
    script.SetValue<double>("doubleValue", -2.25);
    // The managed string holds three characters with a zero in the middle. The written text ends
    // at that zero, so "a" is expected and the b is lost.
    script.SetObject("text", NewManagedStringWithLength("a\0b", 3));
    EXPECT_EQ(test::WriteScriptJson(script.Get()),
              "{\"int32Value\":-5,\"uint32Value\":4000000000,\"int64Value\":-5000000000,\"uint64Value\":18000000000000000000,"
              "\"int16Value\":-300,\"uint16Value\":60000,\"charValue\":65,\"sbyteValue\":-100,\"byteValue\":200,\"boolValue\":true,"
              "\"singleValue\":0.10000000149011612,\"doubleValue\":-2.25,\"text\":\"a\",\"nullText\":\"\"}");
    EXPECT_EQ(script.Object("nullText"), nullptr) << "written as empty, not stored";
}

TEST_F(ScriptFieldJsonWrite, ValueTypesWriteTheirFixedForms)
{
    ScriptInstance script("JsonValues");
    script.SetValue("vector2", Vector2f(1, 2));
    script.SetValue("vector3", Vector3f(1, 2, 3));
    script.SetValue("vector4", Vector4f(1, 2, 3, 4));
    // Not a unit quaternion: its squared length is 1.25. The components come out unchanged, so the
    // write does not normalize.
    script.SetValue("rotation", Quaternionf(0, 0, 0.5f, 1));
    script.SetValue("vector2Int", Vector2Int(-1, 2));
    script.SetValue("vector3Int", Vector3Int(3, 4, -5));
    script.SetValue("rect", Rectf(1, 2, 3, 4));
    script.SetValue("rectInt", RectInt(5, 6, 7, 8));
    // The two vectors are centre and extent, not minimum and maximum: they reappear unchanged as
    // m_Center and m_Extent.
    script.SetValue("bounds", AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    script.SetValue("boundsInt", BoundsInt(Vector3Int(1, 2, 3), Vector3Int(4, 5, 6)));
    // Row 1, column 0: element 0 * 4 + 1 of the columns.
    float matrix[16] = {};
    // Storage runs column by column while the names eRC run row by row in the text. Index 1 is
    // therefore e10, the fifth number written; a mix-up of rows and columns would put the 5 in
    // e01.
    matrix[1] = 5;
    std::memcpy(script.FieldAddress("matrix"), matrix, sizeof(matrix));
    // Halves, quarters and eighths are exact in binary, so the expected text needs no long digits.
    script.SetValue("color", ColorRGBA(0.5f, 0.25f, 0.125f, 1));
    script.SetValue("color32", ColorRGBA32(10, 20, 30, 40));
    // 0x55 is 64 + 16 + 4 + 1 = 85, the number expected under m_Bits.
    script.SetValue<int32_t>("layers", 0x55);
    script.SetValue<int32_t>("property", 31);
    // The whole text is compared, so member order, the form of whole floats such as 1.0, and which
    // types carry a serializedVersion are all fixed here: rect has one, rectInt does not.
    EXPECT_EQ(test::WriteScriptJson(script.Get()),
              "{\"vector2\":{\"x\":1.0,\"y\":2.0},\"vector3\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},"
              "\"vector4\":{\"x\":1.0,\"y\":2.0,\"z\":3.0,\"w\":4.0},\"rotation\":{\"x\":0.0,\"y\":0.0,\"z\":0.5,\"w\":1.0},"
              "\"vector2Int\":{\"x\":-1,\"y\":2},\"vector3Int\":{\"x\":3,\"y\":4,\"z\":-5},"
              "\"rect\":{\"serializedVersion\":\"2\",\"x\":1.0,\"y\":2.0,\"width\":3.0,\"height\":4.0},"
              "\"rectInt\":{\"x\":5,\"y\":6,\"width\":7,\"height\":8},"
              "\"bounds\":{\"m_Center\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"m_Extent\":{\"x\":4.0,\"y\":5.0,\"z\":6.0}},"
              "\"boundsInt\":{\"m_Position\":{\"x\":1,\"y\":2,\"z\":3},\"m_Size\":{\"x\":4,\"y\":5,\"z\":6}},"
              "\"matrix\":{\"e00\":0.0,\"e01\":0.0,\"e02\":0.0,\"e03\":0.0,\"e10\":5.0,\"e11\":0.0,\"e12\":0.0,\"e13\":0.0,"
              "\"e20\":0.0,\"e21\":0.0,\"e22\":0.0,\"e23\":0.0,\"e30\":0.0,\"e31\":0.0,\"e32\":0.0,\"e33\":0.0},"
              "\"color\":{\"r\":0.5,\"g\":0.25,\"b\":0.125,\"a\":1.0},\"color32\":{\"r\":10,\"g\":20,\"b\":30,\"a\":40},"
              "\"layers\":{\"serializedVersion\":\"2\",\"m_Bits\":85},\"property\":{\"id\":31}}");
}

// Null arrays and lists write [] and stay null; list counts, not capacities; booleans as
// true or false; null strings as "".
TEST_F(ScriptFieldJsonWrite, ArraysAndListsWriteTheirElementsInOrder)
{
    ScriptInstance script("JsonArrays");
    EXPECT_EQ(test::WriteScriptJson(script.Get()),
              "{\"ints\":[],\"intList\":[],\"bools\":[],\"texts\":[],\"textList\":[],\"vectors\":[],\"masks\":[],\"boundsArray\":[],"
              "\"objects\":[],\"transforms\":[]}");
    // Unlike null nested class fields, which are filled in by a write, null arrays and lists are
    // left alone.
    EXPECT_EQ(script.Object("ints"), nullptr);
    EXPECT_EQ(script.Object("intList"), nullptr);

    // The numbers after the class are the element size in bytes and the element count. The size is
    // given by hand and has to agree with the class and with the size used for element addresses:
    // 4 for int32, 1 for a boolean, 8 for a reference, 12 for three floats.
    MonoArray* ints = NewManagedArray(g_ScriptingRuntime.mono_get_int32_class(), 4, 3);
    for (int32_t i = 0; i < 3; ++i)
        static_cast<int32_t*>(ManagedArrayElementAddress(ints, 0, 4))[i] = -i;
    script.SetObject("ints", ints);
    // Only element 0 is set below. A new managed array starts zeroed, so element 1 is expected as
    // false.
    MonoArray* bools = NewManagedArray(g_ScriptingRuntime.mono_get_boolean_class(), 1, 2);
    *static_cast<uint8_t*>(ManagedArrayElementAddress(bools, 0, 1)) = 1;
    script.SetObject("bools", bools);
    MonoArray* texts = NewManagedArray(g_ScriptingRuntime.mono_get_string_class(), 8, 3);
    // Element 1 is skipped on purpose and stays null; it must still take its place as "" so that
    // the later elements keep their index.
    SetManagedArrayObjectElement(texts, 0, NewManagedString("x"));
    SetManagedArrayObjectElement(texts, 2, NewManagedStringWithLength("y\0z", 3));
    script.SetObject("texts", texts);
    MonoArray* vectors = NewManagedArray(GetEngineClass(kEngineClassVector3), 12, 1);
    static_cast<Vector3f*>(ManagedArrayElementAddress(vectors, 0, 12))[0] = Vector3f(1, 2, 3);
    script.SetObject("vectors", vectors);
    const std::string json = test::WriteScriptJson(script.Get());
    // Parts are searched here because the other fields are still null. The closing bracket and
    // comma belong to the searched text, so an extra element at the end would fail the test.
    EXPECT_NE(json.find("\"ints\":[0,-1,-2],"), std::string::npos) << json;
    EXPECT_NE(json.find("\"bools\":[true,false],"), std::string::npos) << json;
    EXPECT_NE(json.find("\"texts\":[\"x\",\"\",\"y\"],"), std::string::npos) << json;
    EXPECT_NE(json.find("\"vectors\":[{\"x\":1.0,\"y\":2.0,\"z\":3.0}],"), std::string::npos) << json;
}

// A fixed buffer writes all its elements, whatever their values; a char is its code unit.
TEST_F(ScriptFieldJsonWrite, FixedBuffersWriteEveryElement)
{
    ScriptInstance script("BufferHolder");
    // The writes below follow the struct's layout: ints at 0 to 15, bytes at 16 to 23, longs at 24
    // to 39, chars from 40. A change to the managed struct must be carried over to these offsets.
    uint8_t* buffers = script.FieldAddress("buffers");
    const int32_t ints[4] = {1, 2, 3, 4};
    std::memcpy(buffers, ints, sizeof(ints));
    // Sets the last of the eight bytes. The seven zeros before it must be written too.
    buffers[16 + 7] = 200;
    const int64_t longs[2] = {-1, 1};
    std::memcpy(buffers + 24, longs, sizeof(longs));
    // The zero in the middle does not end the buffer, whereas it would end a string.
    const uint16_t chars[3] = {'A', 0, 'z'};
    std::memcpy(buffers + 40, chars, sizeof(chars));
    // The buffer struct has a field of the same name, which stays 0. The 9 shows that the outer
    // field is written from its own place.
    script.SetValue<int32_t>("after", 9);
    EXPECT_EQ(test::WriteScriptJson(script.Get()), "{\"buffers\":{\"ints\":[1,2,3,4],\"bytes\":[0,0,0,0,0,0,0,200],\"longs\":[-1,1],"
                                                   "\"chars\":[65,0,122],\"after\":0},\"after\":9}");
}

// Without option 0x1 a reference is its instance ID and 0; with it the file-local reference,
// 0 and 0 for an object no file holds; arrays of them alike.
TEST_F(ScriptFieldJsonWrite, ReferencesWriteTheFileIDAndPathIDPair)
{
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    // Instance IDs are given out at run time, so the expected texts are put together from this
    // one.
    const std::string id = std::to_string(gameObject->GetInstanceID());
    ScriptInstance script("OneReference");
    script.SetValue<int32_t>("after", 2);
    EXPECT_EQ(test::WriteScriptJson(script.Get()), "{\"target\":{\"m_FileID\":0,\"m_PathID\":0},\"after\":2}");
    script.SetObject("target", GetOrCreateManagedObject(gameObject));
    EXPECT_EQ(test::WriteScriptJson(script.Get()), "{\"target\":{\"m_FileID\":" + id + ",\"m_PathID\":0},\"after\":2}");
    EXPECT_EQ(test::WriteScriptJson(script.Get(), kTransferOptionFileLocalReferences),
              "{\"target\":{\"m_FileID\":0,\"m_PathID\":0},\"after\":2}");

    ScriptInstance arrays("JsonArrays");
    // The element class is taken from the wrapper itself. Slot 0 stays null and must appear as the
    // pair 0 and 0, keeping the object at index 1.
    MonoArray* array = NewManagedArray(GetClassOfManagedObject(GetOrCreateManagedObject(gameObject)), 8, 2);
    SetManagedArrayObjectElement(array, 1, GetOrCreateManagedObject(gameObject));
    arrays.SetObject("objects", array);
    EXPECT_NE(
        test::WriteScriptJson(arrays.Get()).find("\"objects\":[{\"m_FileID\":0,\"m_PathID\":0},{\"m_FileID\":" + id + ",\"m_PathID\":0}]"),
        std::string::npos);
}

// Null nested class fields and null class elements of nested arrays receive default instances,
// which are written and stay; structs are written in place; nesting recurses.
TEST_F(ScriptFieldJsonWrite, NullNestedClassesGetDefaultInstancesThatStay)
{
    ScriptInstance script("JsonNesting");
    // Both slots start null. The array object already exists, so the write has to fill its
    // elements rather than replace it; the checks at the end read them through this same pointer.
    MonoArray* middles = NewManagedArray(test::SerializedClass("JsonMiddle"), 8, 2);
    script.SetObject("middles", middles);
    script.SetValue<int32_t>("after", 3);
    EXPECT_EQ(test::WriteScriptJson(script.Get()),
              "{\"middle\":{\"count\":0,\"inner\":{\"depth\":0,\"note\":\"\"}},"
              "\"middles\":[{\"count\":0,\"inner\":{\"depth\":0,\"note\":\"\"}},{\"count\":0,\"inner\":{\"depth\":0,\"note\":\"\"}}],"
              "\"inners\":[],\"after\":3}");
    // The default instance is stored back into the field, so a write changes the script object.
    // The null "inners" array, by contrast, is written as [] and gets nothing.
    ASSERT_NE(script.Object("middle"), nullptr);
    EXPECT_NE(ManagedArrayObjectElement(middles, 0), nullptr);
    EXPECT_NE(ManagedArrayObjectElement(middles, 1), nullptr);
}

// OnBeforeSerialize runs once per write, the nested classes' too; OnAfterDeserialize never;
// option 0x80 runs neither.
TEST_F(ScriptFieldJsonWrite, OnlyBeforeSerializeRuns)
{
    ScriptInstance script("CallbackScript");
    script.SetValue<int32_t>("value", 8);
    // Drops whatever was logged before, so that the next take holds this write's calls alone.
    CallbackLog();
    EXPECT_EQ(test::WriteScriptJson(script.Get()), "{\"value\":8,\"nested\":{\"inner\":0},\"point\":{\"x\":0}}");
    // The outer object comes first and then its members in field order, the struct "point"
    // included. The 8 shows that the callback sees the value set above.
    EXPECT_EQ(CallbackLog(), "before 8;nested before 0;point before 0;");
    // The text is ignored; this call matters only for the log, which the take before it left
    // empty.
    test::WriteScriptJson(script.Get(), kTransferOptionNoScriptCallbacks);
    EXPECT_EQ(CallbackLog(), "");
}

// Indented by four blanks per level; nothing else changes.
TEST_F(ScriptFieldJsonWrite, PrettyTextIndentsFourBlanksPerLevel)
{
    ScriptInstance script("NestedFields");
    script.SetValue<int32_t>("after", 1);
    const std::string pretty = test::WriteScriptJson(script.Get(), kTransferOptionNone, true);
    // The nested object's members sit at the second level, hence eight blanks, while "after" below
    // sits at the first with four and the final brace has none.
    EXPECT_NE(pretty.find("{\n    \"nested\": {\n        \"number\": 0,"), std::string::npos) << pretty;
    EXPECT_NE(pretty.find("\n    \"after\": 1\n}"), std::string::npos) << pretty;
}

// The curve's, gradient's and rect offset's native values, in their JSON forms; a null field
// writes the value of a new default object and stays null.
TEST_F(ScriptFieldJsonWrite, EngineBackedValuesWriteTheirNativeValues)
{
    ScriptInstance script("JsonBacked");
    const std::string defaults = test::WriteScriptJson(script.Get());
    // The gradient's text comes from the native value instead of being spelled out. The test thus
    // states that the script field and the native object write the same form, whatever its
    // details.
    Gradient defaultGradient;
    const std::string defaultGradientText = NativeJson(defaultGradient);
    EXPECT_EQ(defaults,
              "{\"curve\":" + std::string(kDefaultCurve) + ",\"gradient\":" + defaultGradientText +
                  ",\"offset\":{\"m_Left\":0,\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0},\"curves\":[],\"gradients\":[],\"offsets\":[]}");
    EXPECT_EQ(script.Object("curve"), nullptr);
    EXPECT_EQ(script.Object("gradient"), nullptr);

    MonoObject* curve = CreateManagedObjectAndConstruct(GetEngineClass(kEngineClassAnimationCurve));
    const Keyframe keys[] = {Keyframe(0, 1), Keyframe(1, 2)};
    // The keys go straight into the native curve behind the managed object, and the write reads
    // them from there. The end pointer is one past the last key, so two keys are assigned.
    EngineBackedValueOf<AnimationCurve>(curve)->Assign(keys, keys + 2);
    script.SetObject("curve", curve);
    Gradient gradient;
    // A mode other than the default makes this gradient's text differ from the default one, which
    // is checked at the end; otherwise a write that ignored the field could pass.
    gradient.SetMode(kGradientModeFixed);
    test::BackedObject managedGradient(kEngineClassGradient, &gradient);
    script.SetObject("gradient", managedGradient.Get());
    RectOffset offset(1, 2, 3, 4);
    test::BackedObject managedOffset(kEngineClassRectOffset, &offset);
    script.SetObject("offset", managedOffset.Get());
    MonoArray* curves = NewManagedArray(GetEngineClass(kEngineClassAnimationCurve), 8, 2);
    // The same curve object is in the field and in slot 0, and it is written out in full both
    // times rather than as a shared reference. Slot 1 stays null and gives the default curve.
    SetManagedArrayObjectElement(curves, 0, curve);
    script.SetObject("curves", curves);
    const std::string curveText =
        "{\"serializedVersion\":\"2\",\"m_Curve\":[{\"serializedVersion\":\"2\",\"time\":0.0,\"value\":1.0,"
        "\"inSlope\":0.0,\"outSlope\":0.0},{\"serializedVersion\":\"2\",\"time\":1.0,\"value\":2.0,\"inSlope\":0.0,"
        "\"outSlope\":0.0}],\"m_PreInfinity\":2,\"m_PostInfinity\":2,\"m_RotationOrder\":4}";
    EXPECT_EQ(test::WriteScriptJson(script.Get()), "{\"curve\":" + curveText + ",\"gradient\":" + NativeJson(gradient) +
                                                       ",\"offset\":{\"m_Left\":1,\"m_Right\":2,\"m_Top\":3,\"m_Bottom\":4},\"curves\":[" +
                                                       curveText + "," + kDefaultCurve + "],\"gradients\":[],\"offsets\":[]}");
    EXPECT_NE(NativeJson(gradient), defaultGradientText);
    EXPECT_EQ(ManagedArrayObjectElement(curves, 1), nullptr) << "the default element is not kept";
}

// While the GUI module is there, style fields write the style form (textures and font as
// {"instanceID"}); a null field writes the default style and stays null, a null element too.
// Without the module the style class is no serialized kind.
TEST_F(ScriptFieldJsonWrite, GUIStyleFieldsWriteTheStyleFormWhileTheGUIModuleIsThere)
{
    // The script is made before the module exists, so one and the same object first writes {} and
    // later its style fields.
    ScriptInstance script("JsonStyles");
    EXPECT_EQ(test::WriteScriptJson(script.Get()), "{}");

    // The module stays until the end of the test, so every write below sees style fields.
    test::ScopedTestGUIModule gui;
    MonoClass* styleClass = test::SerializedClass("TestGUIStyle");
    MonoObject* style = CreateManagedObjectAndConstruct(styleClass);
    script.SetObject("style", style);
    // A reference to the native style inside the managed object. The field already holds that
    // object, so the changes below show up in the write without setting the field again.
    GUIStyle& native = *EngineBackedValueOf<GUIStyle>(style);
    native.m_Name = "box";
    // State 1 is the one written as m_Hover, as the literal check below confirms.
    native.m_States[1].m_Background = 17;
    native.m_Font = -4;
    native.m_WordWrap = true;
    MonoArray* styles = NewManagedArray(styleClass, 8, 2);
    SetManagedArrayObjectElement(styles, 0, style);
    script.SetObject("styles", styles);
    const std::string text = test::WriteScriptJson(script.Get());
    const GUIStyle defaultStyle;
    EXPECT_EQ(text, "{\"style\":" + NativeJson(native) + ",\"styles\":[" + NativeJson(native) + "," + NativeJson(defaultStyle) +
                        "],\"styleList\":[]}");
    // The comparison above takes its expected text from the native write, so it would not notice a
    // change in that form. These literal pieces pin the instanceID form itself, negative IDs
    // included.
    EXPECT_NE(text.find(R"("m_Hover":{"m_Background":{"instanceID":17})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("m_Font":{"instanceID":-4})"), std::string::npos) << text;
    EXPECT_EQ(ManagedArrayObjectElement(styles, 1), nullptr) << "the default element is not kept";

    script.SetObject("style", nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // check. The filled "styles" array after it is left out of the comparison.
    EXPECT_EQ(test::WriteScriptJson(script.Get()).rfind("{\"style\":" + NativeJson(defaultStyle) + ",", 0), 0u);
    EXPECT_EQ(script.Object("style"), nullptr);
}

// A class's command lists are built on its first conversion and kept until the assemblies
// load again: the depth-limit warning of a cycle comes once per load, not once per call.
TEST_F(ScriptFieldJsonWrite, ClassesAreAnalysedOncePerAssemblyLoad)
{
    ScriptInstance script("CycleHolder");
    // Capturing starts before the first conversion, since that is when the warning is expected.
    test::LogCapture capture;
    test::WriteScriptJson(script.Get());
    // A read between the two writes shows that the other direction adds no warning of its own.
    test::ReadScriptJson("{}", script.Get());
    test::WriteScriptJson(script.Get());
    EXPECT_EQ(DepthWarnings(capture), 1u);
    // Stands for a new load of the assemblies: the next write has to analyse the class again.
    BuildJsonConverterTables();
    test::WriteScriptJson(script.Get());
    // The capture is not cleared in between, so 2 is the total: one warning before the rebuild and
    // one after.
    EXPECT_EQ(DepthWarnings(capture), 2u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
