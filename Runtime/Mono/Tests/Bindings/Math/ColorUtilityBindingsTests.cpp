// HTML colours parsed for scripts: the four bytes always copied out (white when the text does
// not parse), the answer the parser's, nothing thrown or logged.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
TEST(ColorUtilityBindings, TheColourIsCopiedOutWhateverTheParse)
{
    const struct
    {
        const char* text;
        const char* result;
    } cases[] = {
        {"#FF000080", "True 255 0 0 128"},    {"#f00", "True 255 0 0 255"},         {"#f008", "True 255 0 0 136"},
        {"#00ff7f", "True 0 255 127 255"},    {"rEd", "True 255 0 0 255"},          {"DarkBlue", "True 0 0 160 255"},
        {"#12345", "False 255 255 255 255"},  {"#12345g", "False 255 255 255 255"}, {"#", "False 255 255 255 255"},
        {"reddish", "False 255 255 255 255"}, {"", "False 255 255 255 255"},
    };
    test::LogCapture log;
    for (const auto& row : cases)
    {
        void* arguments[] = {NewManagedString(row.text)};
        EXPECT_EQ(test::CallForString("CoreSurfaceScripts", "ParseHtmlColor", arguments, 1), row.result) << row.text;
    }
    void* none[] = {nullptr};
    EXPECT_EQ(test::CallForString("CoreSurfaceScripts", "ParseHtmlColor", none, 1), "False 255 255 255 255") << "null";
    EXPECT_TRUE(log.Records().empty());
}

// Registrar 25 of the core table registers this one name.
TEST(ColorUtilityBindings, ItsOwnRegistrarRegistersTheOneCall)
{
    test::ExpectRegisteredOnceInOrder({"MorixEngine.ColorUtility::DoTryParseHtmlColor"});
    EXPECT_EQ(test::RecordCoreRegistrarNames(25), std::vector<std::string>{"MorixEngine.ColorUtility::DoTryParseHtmlColor"});
}
} // namespace morix
