// JsonUtility from C# scripts (JsonScripts.cs) against the real runtime: what it writes, what
// it refuses and with which texts, the parse errors per code, round trips of every field kind,
// and hostile texts (deep nesting, invalid UTF-8, NaN).

#include <gtest/gtest.h>

#include <string>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class JsonUtilityBindings : public testing::Test
{
protected:
    test::ScopedScriptingManager m_Manager;
    test::ScopedJsonModule m_Json;
    // The scriptable objects the scripts make with `new`.
    test::ObjectsMadeByScripts m_Made{MonoBehaviour::GetStaticTypeRecord()};
};

std::string Scripted(const char* method, void** arguments = nullptr, int parameterCount = -1)
{
    return test::CallForString("JsonScripts", method, arguments, parameterCount);
}

std::string FromJsonOutcome(const std::string& json)
{
    void* arguments[] = {NewManagedStringWithLength(json.data(), static_cast<uint32_t>(json.size()))};
    return Scripted("FromJsonOutcome", arguments);
}

constexpr const char kArgument[] = "System.ArgumentException|";

TEST_F(JsonUtilityBindings, ToJsonOfNullIsEmptyAndOfNoFieldsIsAnEmptyObject)
{
    EXPECT_EQ(Scripted("ToJsonOfNullAndOfNothing"), "[] [{}] [{\"x\":0,\"y\":0}]");
}

TEST_F(JsonUtilityBindings, PrettyTextIndentsFourBlanksCompactTextHasNoBlanks)
{
    EXPECT_EQ(Scripted("CompactAndPretty"), "{\"count\":2,\"inner\":{\"depth\":3,\"note\":\"n\"}}\n"
                                            "{\n"
                                            "    \"count\": 2,\n"
                                            "    \"inner\": {\n"
                                            "        \"depth\": 3,\n"
                                            "        \"note\": \"n\"\n"
                                            "    }\n"
                                            "}");
}

// Engine objects other than script components and scriptable objects are neither written nor
// overwritten.
TEST_F(JsonUtilityBindings, EngineObjectsAreRefusedScriptObjectsAreNot)
{
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    Transform* transform = objects.MakeComponent<Transform>(gameObject);
    void* arguments[] = {GetOrCreateManagedObject(transform)};
    EXPECT_EQ(Scripted("EngineObjectsAreRefused", arguments),
              std::string(kArgument) + "JsonUtility.ToJson does not support engine types.\n" + kArgument +
                  "Engine types cannot be overwritten from JSON outside of the Editor.\nreturned\nreturned");
    void* gameObjectArgument[] = {GetOrCreateManagedObject(gameObject)};
    EXPECT_EQ(Scripted("EngineObjectsAreRefused", gameObjectArgument).substr(0, std::strlen(kArgument)), kArgument);
}

// New instances are made of plain classes and structs only; the missing arguments are named.
TEST_F(JsonUtilityBindings, NewInstancesOfEngineAndAbstractTypesAreRefused)
{
    EXPECT_EQ(Scripted("NewInstancesAreRefused"), std::string(kArgument) +
                                                      "Cannot deserialize JSON to new instances of type 'JsonScriptable.'\n" + kArgument +
                                                      "Cannot deserialize JSON to new instances of type 'JsonNumbers.'\n" + kArgument +
                                                      "Cannot deserialize JSON to new instances of type 'GameObject.'\n" + kArgument +
                                                      "Cannot deserialize JSON to new instances of type 'JsonAbstract.'\n"
                                                      "System.ArgumentNullException|type\n"
                                                      "System.ArgumentNullException|objectToOverwrite");
}

TEST_F(JsonUtilityBindings, NullOrEmptyTextsAnswerBeforeTheArgumentsAreLookedAt)
{
    EXPECT_EQ(Scripted("EmptyTextsDoNothing"), "null null returned returned 3");
}

// A new instance has its constructor's values where the text names no field; a null nested
// class receives a default instance; a struct comes boxed.
TEST_F(JsonUtilityBindings, FromJsonMakesConstructedInstances) { EXPECT_EQ(Scripted("NewInstances"), "3 made inner 0 0,-2 JsonPoint 5"); }

TEST_F(JsonUtilityBindings, OverwriteChangesOnlyTheNamedFieldsAndNothingOnRefusal)
{
    EXPECT_EQ(Scripted("OverwriteChangesOnlyTheNamedFields"),
              std::string("1 2 True kept ") + kArgument + "JSON parse error: Missing a comma or '}' after an object member.");
}

// The parser's error codes in the messages of the table; a root that is no object.
TEST_F(JsonUtilityBindings, RefusedTextsThrowTheirMessages)
{
    struct Case
    {
        std::string json;
        const char* message;
    };
    const Case cases[] = {
        {" ", "JSON parse error: The document is empty."},
        {"{} 1", "JSON parse error: The document root must not follow by other values."},
        {"{\"a\":x}", "JSON parse error: Invalid value."},
        {"{1:2}", "JSON parse error: Missing a name for object member."},
        {"{\"a\" 1}", "JSON parse error: Missing a colon after a name of object member."},
        {"{\"a\":1 \"b\":2}", "JSON parse error: Missing a comma or '}' after an object member."},
        {"{\"a\":[1 2]}", "JSON parse error: Missing a comma or ']' after an array element."},
        {"{\"a\":\"\\u12G4\"}", "JSON parse error: Incorrect hex digit after \\u escape in string."},
        {"{\"a\":\"\\uD800x\"}", "JSON parse error: The surrogate pair in string is invalid."},
        {"{\"a\":\"\\q\"}", "JSON parse error: Invalid escape character in string."},
        {"{\"a\":\"abc", "JSON parse error: Missing a closing quotation mark in string."},
        {"{\"a\":1e999}", "JSON parse error: Number too big to be stored in double."},
        {"{\"a\":1.}", "JSON parse error: Miss fraction part in number."},
        {"{\"a\":1e}", "JSON parse error: Miss exponent in number."},
        {"[1,2]", "JSON must represent an object type."},
        {"\"text\"", "JSON must represent an object type."},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(FromJsonOutcome(entry.json), std::string(kArgument) + entry.message) << entry.json;
}

// A refusal throws with nothing of the call left allocated.
TEST_F(JsonUtilityBindings, RefusalsReleaseEverythingBeforeTheyThrow)
{
    void* arguments[2];
    int32_t times = 1;
    arguments[0] = NewManagedString("{\"number\":");
    arguments[1] = &times;
    EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("JsonScripts", "RefuseRepeatedly", arguments)), 1);
    const int64_t before = test::LiveAllocationCount();
    times = 50;
    EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("JsonScripts", "RefuseRepeatedly", arguments)), 50);
    EXPECT_EQ(test::LiveAllocationCount(), before);
}

// Nesting a million deep is parsed without recursion and refused as a root that is no object;
// invalid UTF-8 (a lone surrogate) is a parse error, not an empty text; NaN and the infinities
// are kept.
TEST_F(JsonUtilityBindings, HostileTextsGiveCleanResults)
{
    void* depth[1];
    int32_t levels = 1000000;
    depth[0] = &levels;
    EXPECT_EQ(Scripted("DeeplyNestedArray", depth), std::string(kArgument) + "JSON must represent an object type.");
    EXPECT_EQ(Scripted("LoneSurrogate"), std::string(kArgument) + "JSON parse error: Invalid encoding in string. 4") << "name kept";
    EXPECT_EQ(Scripted("NaNAndInfinitiesAreKept"), "written True True");
}

TEST_F(JsonUtilityBindings, ToJsonThenFromJsonOverwriteKeepsEveryFieldKind)
{
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    Transform* transform = objects.MakeComponent<Transform>(gameObject);
    void* arguments[] = {GetOrCreateManagedObject(gameObject), GetOrCreateManagedObject(transform)};
    EXPECT_EQ(Scripted("RoundTrip", arguments), "fields kept, references kept, extremes kept, extremes kept");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
