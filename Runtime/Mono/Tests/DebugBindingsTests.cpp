// The log calls of the managed Debug surface, through the fixtures, as the engine's Debug
// class makes them.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Mono/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace
{
// Calls the script's log method with the type as a plain number, so values outside the enum can be
// sent too. The number is passed by address and the string as the object itself.
void Log(int type, const char* message)
{
    int32_t managedType = type;
    void* arguments[] = {&managedType, NewManagedString(message)};
    test::CallTestMethod("Logging", "Log", arguments, 2);
}
} // namespace

TEST(DebugBindings, LogTypesBecomeModeFlagsAndWarningsNameTheBindingsFile)
{
    struct Case
    {
        int type;
        int32_t mode;
        LogType logType;
    };
    // Types 0 to 4 each have a log type of their own. Type 7 lies beyond them and comes out just
    // as type 1 does, with mode 0x204000 and kLogTypeAssert.
    const Case cases[] = {
        {0, 0x4100, kLogTypeError}, {1, 0x204000, kLogTypeAssert},   {2, 0x4200, kLogTypeWarning},
        {3, 0x4400, kLogTypeLog},   {4, 0x24000, kLogTypeException}, {7, 0x204000, kLogTypeAssert},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case makes the count of exactly one record meaningful, and the
        // count is asserted before the first record is read.
        test::LogCapture capture;
        Log(c.type, "from script");
        const std::vector<test::CapturedRecord> records = capture.Records();
        ASSERT_EQ(records.size(), 1u) << c.type;
        EXPECT_EQ(records[0].mode, c.mode) << c.type;
        EXPECT_EQ(records[0].type, c.logType) << c.type;
        EXPECT_EQ(records[0].message, "from script");
        EXPECT_EQ(records[0].instanceID, 0);
    }

    // The file name and line are looked for in the console text, as the captured record's message
    // holds only what the script passed.
    test::ConsoleCapture console;
    Log(2, "careful");
    EXPECT_NE(console.Text().find("careful"), std::string::npos) << console.Text();
    EXPECT_NE(console.Text().find("(Filename: artifacts/generated/common/runtime/DebugBindings.gen Line: 51)"), std::string::npos)
        << console.Text();
}

TEST(DebugBindings, ExceptionsReachTheLogCallbacksAsExceptionRecords)
{
    // The scripting manager extracts the exception's text.
    test::ScopedScriptingManager manager;
    test::LogCapture capture;
    void* arguments[] = {NewManagedString("went wrong")};
    test::CallTestMethod("Logging", "LogException", arguments, 1);
    const std::vector<test::CapturedRecord> records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, kLogTypeException);
    // Unlike type 4 above, which gives 0x24000, an exception object gives 0x20100: 0x20000 is
    // common to both, while 0x100 replaces 0x4000.
    EXPECT_EQ(records[0].mode, 0x20100);
    EXPECT_NE(records[0].message.find("went wrong"), std::string::npos) << records[0].message;
}
} // namespace morix
