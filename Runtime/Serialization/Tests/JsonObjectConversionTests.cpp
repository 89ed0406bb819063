/*
 * Tests the conversions between objects and JSON text: writing an object out, overwriting an
 * existing one and creating a new one. They run on a small probe class that notes its lifecycle
 * calls in a list, which shows that an overwrite makes none of them while creation makes both.
 * Refused texts must give a message and leave the probe's value as it was.
 */
#include "Runtime/Serialization/Json/JsonObjectConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferredTestClass.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int32_t kJsonProbeClassID = 96101;

// A component's shape: its link to the game object is left out under option 0x4000, which
// every conversion adds.
class JsonProbe : public test::TransferredTestClass<JsonProbe>
{
public:
    explicit JsonProbe(MemoryLabel label = kMemBaseObject) : TransferredTestClass(label) {}
    void Reset() override { calls.push_back("Reset"); }
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override { calls.push_back("AwakeFromLoad " + std::to_string(awakeMode)); }

    PPtr<Object> m_GameObject;
    int32_t m_Value = 1;
    Vector3f m_Position = Vector3f(1, 2, 3);
    // Filled by the two overrides above. It is not transferred, so it never shows up in the JSON.
    std::vector<std::string> calls;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // This is what puts "serializedVersion":"2" in front of the members in the expected texts.
        transfer.SetVersion(2);
        if (!transfer.HasFlag(kTransferOptionNoComponentLinks))
            transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Position, "m_Position");
    }
};

Object* MakeJsonProbe(MemoryLabel label, CreationMode mode) { return ProduceObjectOfClass<JsonProbe>(label, mode); }

void RegisterJsonProbe()
{
    // The flag makes repeated calls harmless: the class is registered on the first call only.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    GetTypeRegistry().RegisterType(
        test::MakeClassDesc(&JsonProbe::s_TypeRecord, &Object::s_TypeRecord, "JsonProbe", kJsonProbeClassID, &MakeJsonProbe, -1, false));
    // Comes after RegisterType so that the indices take in the new type.
    GetTypeRegistry().AssignTypeIndices();
}

TEST(JsonObjectConversion, ObjectToJsonWritesTheRoutineWithoutComponentLinks)
{
    JsonProbe probe;
    probe.m_Value = 7;
    // The old content shows that the conversion replaces the string and does not append to it.
    String out("kept");
    ObjectToJson(&probe, out, false, kTransferOptionNone);
    EXPECT_STREQ(out.c_str(), R"({"serializedVersion":"2","m_Value":7,"m_Position":{"x":1.0,"y":2.0,"z":3.0}})");
    ObjectToJson(&probe, out, true, kTransferOptionNone);
    EXPECT_STREQ(out.c_str(), "{\n    \"serializedVersion\": \"2\",\n    \"m_Value\": 7,\n    \"m_Position\": {\n        \"x\": 1.0,\n"
                              "        \"y\": 2.0,\n        \"z\": 3.0\n    }\n}");
    String untouched("kept");
    // A null object leaves the output string as it was; it is not even emptied.
    ObjectToJson(nullptr, untouched, false, kTransferOptionNone);
    EXPECT_STREQ(untouched.c_str(), "kept");
}

TEST(JsonObjectConversion, OverwriteFillsTheMembersGivenAndLeavesTheErrorAlone)
{
    JsonProbe probe;
    probe.m_GameObject.SetInstanceID(-40);
    String error("untouched");
    // Members are merged at each level: "m_Position" gives only y, so (1, 2, 3) becomes (1, 5, 3).
    // The link in the text would set -12, but the routine never asks for it under the option.
    EXPECT_TRUE(
        JsonToObjectOverwrite(R"({"m_Value":9,"m_GameObject":{"m_FileID":-12},"m_Position":{"y":5}})", probe, error, kTransferOptionNone));
    EXPECT_EQ(probe.m_Value, 9);
    EXPECT_EQ(probe.m_Position, Vector3f(1, 5, 3));
    EXPECT_EQ(probe.m_GameObject.GetInstanceID(), -40) << "the link is left out";
    EXPECT_STREQ(error.c_str(), "untouched");
    // Overwriting runs neither Reset nor AwakeFromLoad, unlike JsonToNewObject below.
    EXPECT_TRUE(probe.calls.empty());
}

TEST(JsonObjectConversion, RefusedTextsSayWhyAndReadNothing)
{
    struct Case
    {
        std::string text;
        const char* error;
    };
    // Two kinds of refusal: texts that fail to parse, and valid JSON whose root is no object. In
    // the encoding case 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot continue; 1e400
    // exceeds the largest double, about 1.8e308. The last text is valid but nested a million deep,
    // so it reaches the root check only if the parser copes with that depth.
    const std::vector<Case> cases = {
        {"", "JSON parse error: The document is empty."},
        {"   ", "JSON parse error: The document is empty."},
        {"{} {}", "JSON parse error: The document root must not follow by other values."},
        {"{\"m_Value\":}", "JSON parse error: Invalid value."},
        {"{1:2}", "JSON parse error: Missing a name for object member."},
        {"{\"m_Value\" 2}", "JSON parse error: Missing a colon after a name of object member."},
        {"{\"m_Value\":2 \"x\":1}", "JSON parse error: Missing a comma or '}' after an object member."},
        {"{\"m_Value\":[1 2]}", "JSON parse error: Missing a comma or ']' after an array element."},
        {"{\"m_Value\":\"\\u12G4\"}", "JSON parse error: Incorrect hex digit after \\u escape in string."},
        {"{\"m_Value\":\"\\uD800\\u0041\"}", "JSON parse error: The surrogate pair in string is invalid."},
        {"{\"m_Value\":\"\\q\"}", "JSON parse error: Invalid escape character in string."},
        {"{\"m_Value\":\"abc", "JSON parse error: Missing a closing quotation mark in string."},
        {"{\"m_Value\":\"\xC3\x28\"}", "JSON parse error: Invalid encoding in string."},
        {"{\"m_Value\":1e400}", "JSON parse error: Number too big to be stored in double."},
        {"{\"m_Value\":1.}", "JSON parse error: Miss fraction part in number."},
        {"{\"m_Value\":1e}", "JSON parse error: Miss exponent in number."},
        {"[]", "JSON must represent an object type."},
        {"5", "JSON must represent an object type."},
        {"\"text\"", "JSON must represent an object type."},
        {std::string(1000000, '[') + std::string(1000000, ']'), "JSON must represent an object type."},
    };
    for (const Case& c : cases)
    {
        JsonProbe probe;
        String error;
        // The label is cut to 40 characters because the last text has two million.
        EXPECT_FALSE(JsonToObjectOverwrite(c.text.c_str(), probe, error, kTransferOptionNone)) << c.text.substr(0, 40);
        EXPECT_STREQ(error.c_str(), c.error) << c.text.substr(0, 40);
        // Some texts hold a good "m_Value" of 2 before the error. The value still stays 1, so no
        // member is applied until the whole text has parsed.
        EXPECT_EQ(probe.m_Value, 1);
    }
}

TEST(JsonObjectConversion, ParseErrorMessagesCoverTheCodesAndNameTheRestUnknown)
{
    // Codes 16 and 17 are the last with a message of their own; anything past them, or negative,
    // gets the fallback.
    EXPECT_STREQ(GetJsonParseErrorMessage(16), "Terminate parsing due to Handler error.");
    EXPECT_STREQ(GetJsonParseErrorMessage(17), "Unspecific syntax error.");
    EXPECT_STREQ(GetJsonParseErrorMessage(18), "Unknown error.");
    EXPECT_STREQ(GetJsonParseErrorMessage(-1), "Unknown error.");
}

TEST(JsonObjectConversion, NewObjectsAreRegisteredResetFilledAndAwoken)
{
    // The type has to be registered before an object can be made from its type record.
    RegisterJsonProbe();
    String error;
    Object* created = JsonToNewObject(R"({"m_Value":11})", &JsonProbe::s_TypeRecord, error, kTransferOptionNone);
    ASSERT_NE(created, nullptr);
    JsonProbe* probe = static_cast<JsonProbe*>(created);
    EXPECT_EQ(probe->m_Value, 11);
    // Each call is made once, with Reset first and the awake mode 0.
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"Reset", "AwakeFromLoad 0"}));
    // The new object can be found by its instance ID, and it is deleted through that ID below
    // rather than with delete.
    EXPECT_EQ(DereferenceInstanceID(probe->GetInstanceID()), created);
    EXPECT_TRUE(error.empty());
    DeleteObjectByInstanceID(probe->GetInstanceID(), false);

    // The earlier success left the error empty, so the message checked next comes from this call.
    // A refused text gives null and no object to clean up.
    EXPECT_EQ(JsonToNewObject("[1]", &JsonProbe::s_TypeRecord, error, kTransferOptionNone), nullptr);
    EXPECT_STREQ(error.c_str(), "JSON must represent an object type.");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
