// The JSON read of script fields: conversions, missing members, arrays and lists, fixed
// buffers, value types, references, nested classes and callbacks, from texts written by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Math/RectOffset.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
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

class ScriptFieldJsonRead : public testing::Test
{
protected:
    test::ScopedScriptingManager m_Manager;
    test::ScopedJsonModule m_Json;

    static void Read(const std::string& text, const ScriptInstance& script, TransferOptionFlags flags = kTransferOptionNone)
    {
        std::string error;
        EXPECT_TRUE(test::ReadScriptJson(text, script.Get(), flags, &error)) << text << ": " << error;
    }
};

std::string CallbackLog() { return test::CallSerializedForString("CallbackLog", "Take"); }

std::string DoubleText(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

// The value of one JsonNumbers field as text.
std::string NumberText(const ScriptInstance& script, const std::string& field)
{
    const char* name = field.c_str();
    if (field == "int32Value")
        return std::to_string(script.Value<int32_t>(name));
    if (field == "uint32Value")
        return std::to_string(script.Value<uint32_t>(name));
    if (field == "int64Value")
        return std::to_string(script.Value<int64_t>(name));
    if (field == "uint64Value")
        return std::to_string(script.Value<uint64_t>(name));
    if (field == "int16Value")
        return std::to_string(script.Value<int16_t>(name));
    if (field == "uint16Value" || field == "charValue")
        return std::to_string(script.Value<uint16_t>(name));
    if (field == "sbyteValue")
        return std::to_string(script.Value<int8_t>(name));
    if (field == "byteValue" || field == "boolValue")
        return std::to_string(script.Value<uint8_t>(name));
    if (field == "singleValue")
        return DoubleText(script.Value<float>(name));
    if (field == "doubleValue")
        return DoubleText(script.Value<double>(name));
    return script.Text(name);
}

// Every JSON kind into every kind of field: numbers truncated and cut to the field's width,
// strings parsed as leading decimals (no exponent), a boolean from a number's low byte but
// not from the text true, text from numbers.
TEST_F(ScriptFieldJsonRead, MembersConvertIntoTheFieldsType)
{
    struct Case
    {
        const char* field;
        const char* json;
        std::string expected;
    };
    const Case cases[] = {
        {"int32Value", "\"12abc\"", "12"},
        {"int32Value", "\"abc\"", "0"},
        {"int32Value", "3.9", "3"},
        {"int32Value", "-3.9", "-3"},
        {"int32Value", "4294967295", "-1"},
        {"int32Value", "true", "0"},
        {"int32Value", "null", "0"},
        {"int32Value", "[1]", "0"},
        {"uint32Value", "4294967295", "4294967295"},
        {"uint32Value", "-1", "4294967295"},
        {"int16Value", "70000", "4464"},
        {"sbyteValue", "300", "44"},
        {"byteValue", "300", "44"},
        {"byteValue", "true", "0"},
        {"charValue", "65", "65"},
        {"uint16Value", "\"65535\"", "65535"},
        {"boolValue", "true", "1"},
        {"boolValue", "false", "0"},
        {"boolValue", "1", "1"},
        {"boolValue", "2", "2"},
        {"boolValue", "256", "0"},
        {"boolValue", "\"true\"", "0"},
        {"int64Value", "-1", "-1"},
        {"int64Value", "-9223372036854775808", "-9223372036854775808"},
        {"int64Value", "1.5", "0"},
        {"int64Value", "\"0100000000000000\"", "0"},
        {"uint64Value", "18446744073709551615", "18446744073709551615"},
        {"singleValue", "\"1e3\"", "1"},
        {"singleValue", "1.5e3", "1500"},
        {"singleValue", "\"2.5\"", "2.5"},
        {"singleValue", "false", "0"},
        {"doubleValue", "\"0.1\"", DoubleText(0.1f)},
        {"doubleValue", "0.1", DoubleText(0.1)},
        {"text", "12", "12"},
        {"text", "1.5", "1.500000"},
        {"text", "true", "true"},
        {"text", "null", ""},
        {"text", "{}", ""},
        {"text", "\"a\\u0000b\"", "a"},
        {"text", "\"h\\u00e9llo\"", "h\xC3\xA9llo"},
    };
    for (const Case& entry : cases)
    {
        ScriptInstance script("JsonNumbers");
        script.SetValue<int64_t>("int64Value", 77);
        script.SetValue<float>("singleValue", 77);
        Read(std::string("{\"") + entry.field + "\":" + entry.json + "}", script);
        EXPECT_EQ(NumberText(script, entry.field), entry.expected) << entry.field << " from " << entry.json;
    }
}

// NaN and the infinities, which the writer writes as such, read back.
TEST_F(ScriptFieldJsonRead, NaNAndInfinitiesReadBack)
{
    ScriptInstance script("JsonNumbers");
    script.SetValue<float>("singleValue", std::nanf(""));
    script.SetValue<double>("doubleValue", -INFINITY);
    const std::string json = test::WriteScriptJson(script.Get());
    EXPECT_NE(json.find("\"singleValue\":NaN,\"doubleValue\":-Infinity"), std::string::npos) << json;
    ScriptInstance copy("JsonNumbers");
    Read(json, copy);
    EXPECT_TRUE(std::isnan(copy.Value<float>("singleValue")));
    EXPECT_EQ(copy.Value<double>("doubleValue"), -INFINITY);
}

// A missing member leaves its field; the first member of a name wins; order does not matter;
// members no field asks for are ignored.
TEST_F(ScriptFieldJsonRead, MissingMembersLeaveFieldsAndTheFirstOfANameWins)
{
    ScriptInstance script("JsonNumbers");
    script.SetValue<int32_t>("int32Value", 5);
    script.SetValue<int16_t>("int16Value", 6);
    script.SetObject("text", NewManagedString("kept"));
    Read("{\"unknown\":[1,2],\"int16Value\":1,\"int16Value\":2}", script);
    EXPECT_EQ(script.Value<int32_t>("int32Value"), 5);
    EXPECT_EQ(script.Value<int16_t>("int16Value"), 1);
    EXPECT_EQ(script.Text("text"), "kept");
}

// Null empties an array, another kind logs and empties it, a missing member leaves it (null
// stays null); an array of the same length is reused, another length gives a new one.
TEST_F(ScriptFieldJsonRead, ArraysAreReusedAtTheirLengthAndRefuseOtherKinds)
{
    ScriptInstance script("NumberArray");
    Read("{\"after\":1}", script);
    EXPECT_EQ(script.Object("numbers"), nullptr);

    Read("{\"numbers\":[1,2]}", script);
    MonoArray* first = static_cast<MonoArray*>(script.Object("numbers"));
    ASSERT_EQ(ManagedArrayLength(first), 2);
    Read("{\"numbers\":[3,\"4\"]}", script);
    EXPECT_EQ(script.Object("numbers"), first) << "same length, same array";
    EXPECT_EQ(static_cast<int32_t*>(ManagedArrayElementAddress(first, 0, 4))[1], 4);
    Read("{\"numbers\":[3,4,5]}", script);
    EXPECT_NE(script.Object("numbers"), first);
    EXPECT_EQ(ManagedArrayLength(static_cast<MonoArray*>(script.Object("numbers"))), 3);

    Read("{\"numbers\":null}", script);
    ASSERT_NE(script.Object("numbers"), nullptr);
    EXPECT_EQ(ManagedArrayLength(static_cast<MonoArray*>(script.Object("numbers"))), 0);
    Read("{\"numbers\":[1]}", script);
    test::LogCapture capture;
    Read("{\"numbers\":5}", script);
    EXPECT_TRUE(capture.Contains("Unexpected node type."));
    ASSERT_NE(script.Object("numbers"), nullptr);
    EXPECT_EQ(ManagedArrayLength(static_cast<MonoArray*>(script.Object("numbers"))), 0);
}

// A list takes the elements as its count, reusing its items when the count is theirs; a
// missing list is made.
TEST_F(ScriptFieldJsonRead, ListsTakeTheirCountAndAreMadeWhenMissing)
{
    ScriptInstance script("NumberList");
    Read("{\"numbers\":[4,5,6]}", script);
    EXPECT_EQ(script.CallForInt("ListCount"), 3);
    EXPECT_EQ(script.CallForInt("Sum"), 15);
    void* arguments[2];
    int32_t count = 2;
    int32_t capacity = 8;
    arguments[0] = &count;
    arguments[1] = &capacity;
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(SearchManagedMethod(script.Class(), "MakeList", 2), script.Get(), arguments, &exception);
    MonoObject* list = script.Object("numbers");
    Read("{\"numbers\":[1,2]}", script);
    EXPECT_EQ(script.Object("numbers"), list);
    EXPECT_EQ(script.CallForInt("ListCapacity"), 8) << "the items of the count's length are kept";
    EXPECT_EQ(script.CallForInt("Sum"), 3);
}

// Elements convert as single values; an element that is no object leaves a value zero, as
// does a member it lacks.
TEST_F(ScriptFieldJsonRead, ArrayElementsConvertAsSingleValues)
{
    ScriptInstance script("JsonArrays");
    Read("{\"bools\":[true,0,2,\"true\"],\"texts\":[\"a\",1,null],\"textList\":[\"x\"],"
         "\"vectors\":[{\"x\":1,\"y\":2,\"z\":3},{\"x\":4,\"y\":5},7],\"boundsArray\":null}",
         script);
    MonoArray* bools = static_cast<MonoArray*>(script.Object("bools"));
    ASSERT_EQ(ManagedArrayLength(bools), 4);
    const uint8_t* flags = static_cast<const uint8_t*>(ManagedArrayElementAddress(bools, 0, 1));
    EXPECT_EQ(std::vector<int>(flags, flags + 4), (std::vector<int>{1, 0, 2, 0}));
    MonoArray* texts = static_cast<MonoArray*>(script.Object("texts"));
    ASSERT_EQ(ManagedArrayLength(texts), 3);
    EXPECT_EQ(test::ToStdString(static_cast<MonoString*>(ManagedArrayObjectElement(texts, 1))), "1");
    EXPECT_EQ(test::ToStdString(static_cast<MonoString*>(ManagedArrayObjectElement(texts, 2))), "");
    MonoArray* vectors = static_cast<MonoArray*>(script.Object("vectors"));
    ASSERT_EQ(ManagedArrayLength(vectors), 3);
    const Vector3f* values = static_cast<const Vector3f*>(ManagedArrayElementAddress(vectors, 0, 12));
    EXPECT_EQ(values[0], Vector3f(1, 2, 3));
    EXPECT_EQ(values[1], Vector3f(4, 5, 0));
    EXPECT_EQ(values[2], Vector3f(0, 0, 0));
    EXPECT_EQ(ManagedArrayLength(static_cast<MonoArray*>(script.Object("boundsArray"))), 0);
    ASSERT_NE(script.Object("boundsArray"), nullptr);

    test::LogCapture capture;
    Read("{\"boundsArray\":{}}", script);
    EXPECT_TRUE(capture.Contains("Unexpected node type."));
    EXPECT_EQ(ManagedArrayLength(static_cast<MonoArray*>(script.Object("boundsArray"))), 0);
}

// A fixed buffer takes the first min(count, capacity) elements and keeps the rest; null, a
// missing member and another kind (logged) change nothing.
TEST_F(ScriptFieldJsonRead, FixedBuffersKeepTheirLength)
{
    struct Case
    {
        const char* ints;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"[1,2]", {1, 2, 7, 8}}, {"[1,2,3,4,5,6]", {1, 2, 3, 4}}, {"[9]", {9, 6, 7, 8}}, {"null", {5, 6, 7, 8}}, {"5", {5, 6, 7, 8}},
    };
    for (const Case& entry : cases)
    {
        ScriptInstance script("BufferHolder");
        const int32_t start[4] = {5, 6, 7, 8};
        std::memcpy(script.FieldAddress("buffers"), start, sizeof(start));
        test::LogCapture capture;
        Read(std::string("{\"buffers\":{\"ints\":") + entry.ints + ",\"chars\":[66]}}", script);
        int32_t ints[4];
        std::memcpy(ints, script.FieldAddress("buffers"), sizeof(ints));
        EXPECT_EQ(std::vector<int32_t>(ints, ints + 4), entry.expected) << entry.ints;
        EXPECT_EQ(capture.Contains("Unexpected node type."), std::strcmp(entry.ints, "5") == 0) << entry.ints;
        uint16_t firstChar;
        std::memcpy(&firstChar, script.FieldAddress("buffers") + 40, sizeof(firstChar));
        EXPECT_EQ(firstChar, 'B');
    }
}

// Each component is read by name (a missing one keeps the field's); strings convert; a
// layer mask of the first version (no "serializedVersion") widens bit 5 to the upper layers.
TEST_F(ScriptFieldJsonRead, ValueTypesReadTheirComponentsByName)
{
    ScriptInstance script("JsonValues");
    script.SetValue("vector3", Vector3f(1, 2, 3));
    script.SetValue("color32", ColorRGBA32(1, 2, 3, 4));
    Read("{\"vector3\":{\"z\":5,\"x\":\"2.5\"},\"vector2Int\":{\"x\":\"7\",\"y\":1.9},\"color32\":{\"r\":300},"
         "\"matrix\":{\"e10\":5,\"e03\":6},\"rect\":{\"serializedVersion\":\"9\",\"width\":3},\"property\":{\"id\":9},"
         "\"bounds\":{\"m_Extent\":{\"y\":4}},\"vector4\":7}",
         script);
    EXPECT_EQ(script.Value<Vector3f>("vector3"), Vector3f(2.5f, 2, 5));
    EXPECT_EQ(script.Value<int32_t>("vector2Int"), 7);
    EXPECT_EQ(script.Value<ColorRGBA32>("color32"), ColorRGBA32(44, 2, 3, 4));
    float matrix[16];
    std::memcpy(matrix, script.FieldAddress("matrix"), sizeof(matrix));
    EXPECT_EQ(matrix[1], 5) << "e10: row 1, column 0";
    EXPECT_EQ(matrix[12], 6) << "e03: row 0, column 3";
    float rect[4];
    std::memcpy(rect, script.FieldAddress("rect"), sizeof(rect));
    EXPECT_EQ(rect[2], 3);
    EXPECT_EQ(script.Value<int32_t>("property"), 9);
    EXPECT_EQ(script.Value<AABB>("bounds").m_Extent, Vector3f(0, 4, 0));

    struct LayerCase
    {
        const char* json;
        uint32_t expected;
    };
    const LayerCase layers[] = {
        {"{\"layers\":{\"m_Bits\":32}}", 0xFFFF0020u},
        {"{\"layers\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}", 32u},
        {"{\"layers\":{\"serializedVersion\":1,\"m_Bits\":33}}", 0xFFFF0021u},
        {"{\"layers\":{\"m_Bits\":16}}", 16u},
    };
    for (const LayerCase& entry : layers)
    {
        Read(entry.json, script);
        EXPECT_EQ(script.Value<uint32_t>("layers"), entry.expected) << entry.json;
    }
}

// The version of a layer-mask array is looked up once, in its first element.
TEST_F(ScriptFieldJsonRead, LayerMaskArraysTakeTheFirstElementsVersion)
{
    ScriptInstance script("JsonArrays");
    Read("{\"masks\":[{\"m_Bits\":32},{\"serializedVersion\":\"2\",\"m_Bits\":32}]}", script);
    MonoArray* masks = static_cast<MonoArray*>(script.Object("masks"));
    ASSERT_EQ(ManagedArrayLength(masks), 2);
    EXPECT_EQ(static_cast<uint32_t*>(ManagedArrayElementAddress(masks, 0, 4))[0], 0xFFFF0020u);
    EXPECT_EQ(static_cast<uint32_t*>(ManagedArrayElementAddress(masks, 0, 4))[1], 0xFFFF0020u);
    Read("{\"masks\":[{\"serializedVersion\":\"2\",\"m_Bits\":32},{\"m_Bits\":32}]}", script);
    EXPECT_EQ(static_cast<uint32_t*>(ManagedArrayElementAddress(masks, 0, 4))[1], 32u);
}

// "m_FileID" 0, a member that is no object and an object of another class give null; a
// missing member keeps the reference; a live object's instance ID gives its wrapper.
TEST_F(ScriptFieldJsonRead, ReferencesAreInstanceIDsCheckedAgainstTheFieldsClass)
{
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    Transform* transform = objects.MakeComponent<Transform>(gameObject);
    const std::string id = std::to_string(gameObject->GetInstanceID());
    MonoObject* wrapper = GetOrCreateManagedObject(gameObject);
    ScriptInstance script("OneReference");
    Read("{\"target\":{\"m_FileID\":" + id + ",\"m_PathID\":0}}", script);
    EXPECT_EQ(script.Object("target"), wrapper);
    Read("{\"after\":1}", script);
    EXPECT_EQ(script.Object("target"), wrapper);
    const std::string nulls[] = {"{\"m_FileID\":0}", "5", "{}", "{\"m_FileID\":" + std::to_string(transform->GetInstanceID()) + "}",
                                 "{\"m_FileID\":123456789}"};
    for (const std::string& value : nulls)
    {
        script.SetObject("target", wrapper);
        Read("{\"target\":" + value + "}", script);
        EXPECT_EQ(script.Object("target"), nullptr) << value;
    }

    ScriptInstance arrays("JsonArrays");
    Read("{\"objects\":[{\"m_FileID\":" + id +
             "},{\"m_FileID\":0},7],\"transforms\":[{\"m_FileID\":" + std::to_string(transform->GetInstanceID()) + "}]}",
         arrays);
    MonoArray* array = static_cast<MonoArray*>(arrays.Object("objects"));
    ASSERT_EQ(ManagedArrayLength(array), 3);
    EXPECT_EQ(ManagedArrayObjectElement(array, 0), wrapper);
    EXPECT_EQ(ManagedArrayObjectElement(array, 1), nullptr);
    EXPECT_EQ(ManagedArrayObjectElement(array, 2), nullptr);
    EXPECT_NE(test::WriteScriptJson(arrays.Get()).find("\"transforms\":[{\"m_FileID\":" + std::to_string(transform->GetInstanceID())),
              std::string::npos)
        << "the list was made with its element";
}

// A null nested class field receives a default instance even when the text lacks its member;
// arrays of nested classes keep their array and elements at equal length, structs in place;
// null empties, another kind is logged and keeps the array.
TEST_F(ScriptFieldJsonRead, NestedClassesAreMadeOrReusedInPlace)
{
    ScriptInstance script("JsonNesting");
    Read("{\"after\":1}", script);
    ASSERT_NE(script.Object("middle"), nullptr) << "made before the member is looked up";

    Read("{\"middles\":[{\"count\":1},{\"count\":2,\"inner\":{\"depth\":3}}],\"inners\":[{\"a\":4},{\"label\":\"x\"}]}", script);
    MonoArray* middles = static_cast<MonoArray*>(script.Object("middles"));
    ASSERT_EQ(ManagedArrayLength(middles), 2);
    MonoObject* second = ManagedArrayObjectElement(middles, 1);
    MonoArray* inners = static_cast<MonoArray*>(script.Object("inners"));
    const std::string afterFirst = test::WriteScriptJson(script.Get());
    EXPECT_NE(afterFirst.find("\"middles\":[{\"count\":1,\"inner\":{\"depth\":0,\"note\":\"\"}},{\"count\":2,\"inner\":{\"depth\":3,"),
              std::string::npos)
        << afterFirst;

    Read("{\"middles\":[{},{\"count\":5}],\"inners\":[{\"a\":6},{}]}", script);
    EXPECT_EQ(script.Object("middles"), middles);
    EXPECT_EQ(ManagedArrayObjectElement(middles, 1), second);
    EXPECT_EQ(script.Object("inners"), inners);
    const std::string afterSecond = test::WriteScriptJson(script.Get());
    EXPECT_NE(afterSecond.find("{\"count\":5,\"inner\":{\"depth\":3,"), std::string::npos) << afterSecond;
    EXPECT_NE(afterSecond.find("\"inners\":[{\"a\":6,\"label\":\"\","), std::string::npos) << afterSecond;
    EXPECT_NE(afterSecond.find("{\"a\":0,\"label\":\"x\","), std::string::npos) << afterSecond;

    Read("{\"middles\":[{},{},{}]}", script);
    EXPECT_NE(script.Object("middles"), middles);
    EXPECT_EQ(ManagedArrayLength(static_cast<MonoArray*>(script.Object("middles"))), 3);
    middles = static_cast<MonoArray*>(script.Object("middles"));
    {
        test::LogCapture capture;
        Read("{\"middles\":5}", script);
        EXPECT_TRUE(capture.Contains("Unexpected node type."));
    }
    EXPECT_EQ(script.Object("middles"), middles);
    Read("{\"middles\":null}", script);
    EXPECT_EQ(ManagedArrayLength(static_cast<MonoArray*>(script.Object("middles"))), 0);
}

// Old field names are looked up under the name of the class being read, nested ones included.
TEST_F(ScriptFieldJsonRead, OldNamesAreFoundUnderTheNestedClassesName)
{
    RegisterFieldRename("JsonInner", "oldNote", "note");
    RegisterFieldRename("JsonNesting", "oldAfter", "after");
    RegisterFieldRename("JsonNesting", "oldDepth", "depth");
    ScriptInstance script("JsonNesting");
    Read("{\"oldAfter\":4,\"middle\":{\"inner\":{\"oldNote\":\"renamed\",\"oldDepth\":3}}}", script);
    EXPECT_EQ(script.Value<int32_t>("after"), 4);
    const std::string json = test::WriteScriptJson(script.Get());
    EXPECT_NE(json.find("\"inner\":{\"depth\":0,\"note\":\"renamed\"}"), std::string::npos) << json;
}

// OnAfterDeserialize runs once per read, on the nested values whose members the text has, in
// place on a struct; OnBeforeSerialize never; option 0x80 runs neither.
TEST_F(ScriptFieldJsonRead, OnlyAfterDeserializeRuns)
{
    ScriptInstance script("CallbackScript");
    CallbackLog();
    Read("{\"value\":8,\"nested\":{\"inner\":1},\"point\":{\"x\":2}}", script);
    EXPECT_EQ(CallbackLog(), "nested after 1;point after 2;after 8;");
    EXPECT_EQ(script.Value<int32_t>("point") + 0, 2);
    int32_t seen;
    std::memcpy(&seen, script.FieldAddress("point") + 4, sizeof(seen));
    EXPECT_EQ(seen, 1002) << "the struct's callback ran on the value in place";
    Read("{\"value\":9}", script);
    EXPECT_EQ(CallbackLog(), "after 9;");
    Read("{\"value\":9,\"nested\":{}}", script, kTransferOptionNoScriptCallbacks);
    EXPECT_EQ(CallbackLog(), "");
}

// With option 0x2 a field whose meta flags hold 0x80000 is neither read nor written.
TEST_F(ScriptFieldJsonRead, FlaggedFieldsAreSkippedUnderOption2)
{
    ScriptFieldCommandList list = test::BuildCommands(test::SerializedClass("FlagThenNumber"), {kScriptTransferJsonRead, 0});
    ScriptFieldCommandList writes = test::BuildCommands(test::SerializedClass("FlagThenNumber"), {kScriptTransferJsonWrite, 0});
    ASSERT_EQ(list.commands.size(), 2u);
    ASSERT_EQ(writes.commands.size(), 2u);
    list.commands[1].metaFlags = list.commands[1].metaFlags | kMetaFlagSkipInJson;
    writes.commands[1].metaFlags = writes.commands[1].metaFlags | kMetaFlagSkipInJson;
    ScriptInstance script("FlagThenNumber");
    for (TransferOptionFlags flags : {kTransferOptionNone, kTransferOptionSkipFlaggedFields})
    {
        const bool skipped = flags == kTransferOptionSkipFlaggedFields;
        script.SetValue<int32_t>("number", 3);
        {
            JsonReadTransfer transfer("{\"flag\":true,\"number\":9}", flags);
            RunScriptFieldCommands(list.commands.data(), 2, ScriptFieldLocation::ForObject(script.Get(), script.Class()), &transfer);
        }
        EXPECT_EQ(script.Value<uint8_t>("flag"), 1);
        EXPECT_EQ(script.Value<int32_t>("number"), skipped ? 3 : 9);
        JsonWriteTransfer transfer(flags);
        RunScriptFieldCommands(writes.commands.data(), 2, ScriptFieldLocation::ForObject(script.Get(), script.Class()), &transfer);
        String text;
        transfer.OutputToString(text, false);
        EXPECT_STREQ(text.c_str(), skipped ? "{\"flag\":true}" : "{\"flag\":true,\"number\":9}");
    }
}

// Every kind the fields of a script hold comes back from its own text.
TEST_F(ScriptFieldJsonRead, EveryFieldKindRoundTrips)
{
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    ScriptInstance original("AllKinds");
    int32_t seed = 3;
    void* arguments[] = {&seed};
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(SearchManagedMethod(original.Class(), "Fill", 1), original.Get(), arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    original.SetObject("reference", GetOrCreateManagedObject(gameObject));
    const std::string json = test::WriteScriptJson(original.Get());
    ScriptInstance copy("AllKinds");
    Read(json, copy);
    EXPECT_EQ(test::ToStdString(static_cast<MonoString*>(copy.Call("Describe"))),
              test::ToStdString(static_cast<MonoString*>(original.Call("Describe"))));
    EXPECT_EQ(copy.Object("reference"), original.Object("reference"));
    EXPECT_EQ(test::WriteScriptJson(copy.Get()), json);
}

// An engine-backed value reads into the type's default value, so that what the member lacks
// takes the defaults whatever the field held; the field's object takes the whole value (one is
// made for a null field); a missing member leaves the object untouched.
TEST_F(ScriptFieldJsonRead, EngineBackedValuesReadIntoTheirDefaults)
{
    ScriptInstance script("JsonBacked");
    Read("{\"curve\":{\"m_Curve\":[{\"time\":1,\"value\":2}]}}", script);
    MonoObject* curve = script.Object("curve");
    AnimationCurve* native = EngineBackedValueOf<AnimationCurve>(curve);
    ASSERT_NE(native, nullptr) << "made with its constructor";
    ASSERT_EQ(native->GetKeyCount(), 1);
    EXPECT_EQ(native->GetKey(0).value, 2);

    const Keyframe keys[] = {Keyframe(0, 5), Keyframe(1, 6)};
    native->Assign(keys, keys + 2);
    native->SetPreInfinity(kCurveWrapRepeat);
    native->SetRotationOrder(0);
    Read("{\"after\":0}", script);
    EXPECT_EQ(native->GetKeyCount(), 2) << "a missing member keeps the curve";
    Read("{\"curve\":{\"m_Curve\":[]}}", script);
    EXPECT_EQ(script.Object("curve"), curve);
    EXPECT_EQ(native->GetKeyCount(), 0);
    EXPECT_EQ(native->GetPreInfinity(), 2);
    EXPECT_EQ(native->GetPostInfinity(), 2);
    EXPECT_EQ(native->GetRotationOrder(), 4);
    native->Assign(keys, keys + 2);
    {
        test::LogCapture capture;
        Read("{\"curve\":{\"m_Curve\":5,\"m_PostInfinity\":1}}", script);
        EXPECT_TRUE(capture.Contains("Unexpected node type."));
    }
    EXPECT_EQ(native->GetKeyCount(), 0) << "the default curve's keys";
    EXPECT_EQ(native->GetPostInfinity(), 1);

    // A gradient without "serializedVersion" holds byte keys: key1, missing, repeats key0.
    Gradient gradient;
    gradient.SetMode(kGradientModeFixed);
    test::BackedObject managedGradient(kEngineClassGradient, &gradient);
    script.SetObject("gradient", managedGradient.Get());
    Read("{\"gradient\":{\"key0\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255}}}", script);
    EXPECT_EQ(gradient.GetKey(0), ColorRGBA(1, 0, 0, 1));
    EXPECT_EQ(gradient.GetKey(1), ColorRGBA(1, 0, 0, 1));
    EXPECT_EQ(gradient.GetMode(), kGradientModeBlend) << "the default's mode";
    Read("{\"gradient\":{\"serializedVersion\":\"2\",\"key1\":{\"r\":0.5}}}", script);
    EXPECT_EQ(gradient.GetKey(0), ColorRGBA(1, 1, 1, 1));
    EXPECT_EQ(gradient.GetKey(1), ColorRGBA(0.5f, 1, 1, 1));
    gradient.SetMode(kGradientModeFixed);
    Read("{\"offset\":{}}", script);
    EXPECT_EQ(gradient.GetMode(), kGradientModeFixed) << "a missing member keeps the gradient";

    RectOffset offset(5, 5, 5, 5);
    test::BackedObject managedOffset(kEngineClassRectOffset, &offset);
    script.SetObject("offset", managedOffset.Get());
    Read("{\"offset\":{\"m_Left\":1,\"m_Bottom\":\"2\"}}", script);
    EXPECT_EQ(offset, RectOffset(1, 0, 0, 2));
}

// Arrays of them: one object per element, made where missing and kept at equal length; null
// empties; another kind logs and empties.
TEST_F(ScriptFieldJsonRead, EngineBackedArraysMakeTheirElements)
{
    ScriptInstance script("JsonBacked");
    Read("{\"curves\":[{\"m_Curve\":[{\"time\":1}]},{}]}", script);
    MonoArray* curves = static_cast<MonoArray*>(script.Object("curves"));
    ASSERT_EQ(ManagedArrayLength(curves), 2);
    MonoObject* first = ManagedArrayObjectElement(curves, 0);
    ASSERT_NE(EngineBackedValueOf<AnimationCurve>(first), nullptr);
    EXPECT_EQ(EngineBackedValueOf<AnimationCurve>(first)->GetKeyCount(), 1);
    ASSERT_NE(EngineBackedValueOf<AnimationCurve>(ManagedArrayObjectElement(curves, 1)), nullptr);
    EXPECT_EQ(EngineBackedValueOf<AnimationCurve>(ManagedArrayObjectElement(curves, 1))->GetKeyCount(), 0);

    Read("{\"curves\":[{},{\"m_Curve\":[{},{}]}]}", script);
    EXPECT_EQ(script.Object("curves"), curves);
    EXPECT_EQ(ManagedArrayObjectElement(curves, 0), first);
    EXPECT_EQ(EngineBackedValueOf<AnimationCurve>(first)->GetKeyCount(), 0);
    EXPECT_EQ(EngineBackedValueOf<AnimationCurve>(ManagedArrayObjectElement(curves, 1))->GetKeyCount(), 2);
    {
        test::LogCapture capture;
        Read("{\"curves\":7}", script);
        EXPECT_TRUE(capture.Contains("Unexpected node type."));
    }
    EXPECT_EQ(ManagedArrayLength(static_cast<MonoArray*>(script.Object("curves"))), 0);
}

// A style field reads into the default style, not into the field's: what the member lacks takes
// the default values; the field's style (made when null) takes the whole style and runs its
// InternalOnAfterDeserialize. A missing member leaves the field and runs nothing.
TEST_F(ScriptFieldJsonRead, GUIStyleFieldsReadIntoTheDefaultStyleAndRunTheirHook)
{
    test::ScopedTestGUIModule gui;
    ScriptInstance script("JsonStyles");
    MonoObject* style = CreateManagedObjectAndConstruct(test::SerializedClass("TestGUIStyle"));
    script.SetObject("style", style);
    GUIStyle& native = *EngineBackedValueOf<GUIStyle>(style);
    native.m_Name = "old";
    native.m_Font = 9;
    native.m_WordWrap = true;
    native.m_RichText = false;
    native.m_States[3].m_TextColor = ColorRGBA(1, 1, 1, 0);
    test::TakeStyleAfterDeserializeLog();

    Read(R"({"style":{"m_Name":"new","m_Normal":{"m_Background":{"instanceID":5}},"m_WordWrap":"TRUE"}})", script);
    EXPECT_EQ(script.Object("style"), style) << "the field's style is kept";
    EXPECT_STREQ(native.m_Name.c_str(), "new");
    EXPECT_EQ(native.m_States[0].m_Background, 5);
    EXPECT_TRUE(native.m_WordWrap);
    EXPECT_EQ(native.m_Font, 0) << "the default style's";
    EXPECT_TRUE(native.m_RichText);
    EXPECT_EQ(native.m_States[3].m_TextColor, ColorRGBA(0, 0, 0, 1));
    EXPECT_EQ(test::TakeStyleAfterDeserializeLog(), "new;");

    // A member that is no object reads nothing into the default style, which the field takes.
    for (const char* member : {"{}", "5", "[{\"m_Name\":\"x\"}]"})
    {
        native.m_Name = "kept";
        native.m_StretchWidth = false;
        Read(std::string("{\"style\":") + member + "}", script);
        EXPECT_STREQ(native.m_Name.c_str(), "") << member;
        EXPECT_TRUE(native.m_StretchWidth) << member;
        EXPECT_FALSE(native.m_StretchHeight) << member;
        EXPECT_EQ(test::TakeStyleAfterDeserializeLog(), ";") << member;
    }

    native.m_Name = "untouched";
    Read("{}", script);
    EXPECT_STREQ(native.m_Name.c_str(), "untouched");
    EXPECT_EQ(test::TakeStyleAfterDeserializeLog(), "") << "no member, no hook";

    // Old names are looked up under the style's type name.
    RegisterFieldRename("GUIStyle", "m_ScriptStyleTitle", "m_Name");
    script.SetObject("style", nullptr);
    Read(R"({"style":{"m_ScriptStyleTitle":"made"}})", script);
    MonoObject* made = script.Object("style");
    ASSERT_NE(made, nullptr) << "a null field receives a new style";
    EXPECT_STREQ(EngineBackedValueOf<GUIStyle>(made)->m_Name.c_str(), "made");
    EXPECT_EQ(test::TakeStyleAfterDeserializeLog(), "made;");
}

// Arrays and lists of styles: each element read into the default style, the elements made where
// missing and kept at equal length, then every element's hook in index order; another kind logs
// and empties the array.
TEST_F(ScriptFieldJsonRead, GUIStyleArraysReadEveryElementThenRunTheirHooks)
{
    test::ScopedTestGUIModule gui;
    ScriptInstance script("JsonStyles");
    test::TakeStyleAfterDeserializeLog();
    Read(R"({"styles":[{"m_Name":"a"},{"m_Name":"b","m_FontSize":12}],"styleList":[{"m_Name":"l"}]})", script);
    MonoArray* styles = static_cast<MonoArray*>(script.Object("styles"));
    ASSERT_EQ(ManagedArrayLength(styles), 2);
    MonoObject* first = ManagedArrayObjectElement(styles, 0);
    ASSERT_NE(EngineBackedValueOf<GUIStyle>(first), nullptr);
    EXPECT_STREQ(EngineBackedValueOf<GUIStyle>(first)->m_Name.c_str(), "a");
    EXPECT_EQ(EngineBackedValueOf<GUIStyle>(ManagedArrayObjectElement(styles, 1))->m_FontSize, 12);
    EXPECT_EQ(test::TakeStyleAfterDeserializeLog(), "a;b;l;");
    EXPECT_EQ(script.CallForInt("StyleListCount"), 1);

    Read(R"({"styles":[{"m_FontSize":3},{}]})", script);
    EXPECT_EQ(script.Object("styles"), styles);
    EXPECT_EQ(ManagedArrayObjectElement(styles, 0), first);
    EXPECT_STREQ(EngineBackedValueOf<GUIStyle>(first)->m_Name.c_str(), "") << "the default style's name";
    EXPECT_EQ(EngineBackedValueOf<GUIStyle>(first)->m_FontSize, 3);
    EXPECT_EQ(EngineBackedValueOf<GUIStyle>(ManagedArrayObjectElement(styles, 1))->m_FontSize, 0);
    EXPECT_EQ(test::TakeStyleAfterDeserializeLog(), ";;");
    {
        test::LogCapture capture;
        Read(R"({"styles":{"m_Name":"a"}})", script);
        EXPECT_TRUE(capture.Contains("Unexpected node type."));
    }
    EXPECT_EQ(ManagedArrayLength(static_cast<MonoArray*>(script.Object("styles"))), 0);
    EXPECT_EQ(test::TakeStyleAfterDeserializeLog(), "");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
