// The script-object JSON entry points: what they leave alone and what they make.

#include "Runtime/Mono/Serialization/ScriptObjectJson.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class ScriptObjectJson : public testing::Test
{
protected:
    test::ScopedScriptingManager m_Manager;
    test::ScopedJsonModule m_Json;
};

std::string CallbackLog() { return test::CallSerializedForString("CallbackLog", "Take"); }

// A null object writes nothing over the caller's text; a refused text leaves the object and
// makes no instance (its constructor does not run); success leaves the error as it was.
TEST_F(ScriptObjectJson, RefusalsChangeAndMakeNothing)
{
    String text("kept");
    ObjectToJson(nullptr, text, false, kTransferOptionNone);
    EXPECT_STREQ(text.c_str(), "kept");

    MonoClass* counted = test::SerializedClass("JsonCounted");
    CallbackLog();
    String error;
    EXPECT_EQ(JsonToNewObject("[1]", counted, error, kTransferOptionNone), nullptr);
    EXPECT_STREQ(error.c_str(), "JSON must represent an object type.");
    EXPECT_EQ(JsonToNewObject("{", counted, error, kTransferOptionNone), nullptr);
    EXPECT_STREQ(error.c_str(), "JSON parse error: Missing a name for object member.");
    EXPECT_EQ(CallbackLog(), "");

    error = "untouched";
    MonoObject* made = JsonToNewObject("{\"value\":4}", counted, error, kTransferOptionNone);
    ASSERT_NE(made, nullptr);
    test::ScriptInstance instance(made, counted);
    EXPECT_EQ(instance.Value<int32_t>("value"), 4);
    EXPECT_EQ(CallbackLog(), "constructed;");
    EXPECT_TRUE(JsonToObjectOverwrite("{\"value\":5}", made, error, kTransferOptionNone));
    EXPECT_STREQ(error.c_str(), "untouched");
    EXPECT_EQ(instance.Value<int32_t>("value"), 5);
    EXPECT_FALSE(JsonToObjectOverwrite("{\"value\":6", made, error, kTransferOptionNone));
    EXPECT_EQ(instance.Value<int32_t>("value"), 5);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
