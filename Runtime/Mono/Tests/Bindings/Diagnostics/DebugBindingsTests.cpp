// The log calls of the managed Debug surface, through the fixtures, as the engine's Debug
// class makes them.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/DiagnosticsCalls.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The argument array follows Mono's invoke convention: the integer goes in by address, the string
// as the object itself. The type is copied to an int32_t so that the address refers to a value of
// the managed size.
void Log(int type, const char* message)
{
    int32_t managedType = type;
    void* arguments[] = {&managedType, NewManagedString(message)};
    test::CallTestMethod("Logging", "Log", arguments, 2);
}

// A developer console that counts what reaches it.
struct TestConsole
{
    // A count rather than a flag, so that a clear passed on twice would show.
    int clears = 0;
    bool visible = false;
};
// The interface functions carry no context argument and reach the console through this pointer
// without checking it. It has to be set for as long as the interface is installed.
TestConsole* s_Console = nullptr;
void ClearTestConsole() { ++s_Console->clears; }
bool GetTestConsoleVisible() { return s_Console->visible; }
void SetTestConsoleVisible(bool visible) { s_Console->visible = visible; }
const IMGUIModuleInterface kTestConsoleInterface = {.ClearDeveloperConsole = &ClearTestConsole,
                                                     .GetDeveloperConsoleVisible = &GetTestConsoleVisible,
                                                     .SetDeveloperConsoleVisible = &SetTestConsoleVisible};

TEST(DebugBindings, ConsoleCallsAnswerFalseAndDoNothingWithoutTheGuiModule)
{
    // An interface left installed would change the answers below, so the test stops here if there
    // is one.
    ASSERT_EQ(GetIMGUIInterface(), nullptr);
    const test::DiagnosticsCallRow rows[] = {
        {"MorixEngine.Debug", "get_developerConsoleVisible", "", "false"},
        {"MorixEngine.Debug", "set_developerConsoleVisible", "true", "void"},
        {"MorixEngine.Debug", "ClearDeveloperConsole", "", "void"},
        // No build settings are loaded in this program.
        {"MorixEngine.Debug", "get_isDebugBuild", "", "false"},
        {"MorixEngine.Debug", "INTERNAL_CALL_DrawLine", "", "void"},
        {"MorixEngine.Debug", "Break", "", "void"},
        {"MorixEngine.Debug", "DebugBreak", "", "void"},
        {"MorixEngine.Debug", "GetDiagnosticSwitches", "", "void"},
        {"MorixEngine.Debug", "GetDiagnosticSwitch", "", "null"},
        {"MorixEngine.Debug", "SetDiagnosticSwitch", "", "void"},
    };
    // One capture covers the whole table, so a single check at the end shows that none of the
    // calls logged anything, Break and DebugBreak included.
    test::LogCapture capture;
    for (const test::DiagnosticsCallRow& row : rows)
        EXPECT_EQ(test::CallDiagnostics(row.typeName, row.methodName, row.argument), row.answer) << row.methodName;
    EXPECT_TRUE(capture.Records().empty());
}

// The message logged is String.Format of the format and the arguments, about no object.
TEST(DebugBindings, LogFormatLogsTheFormattedMessage)
{
    test::LogCapture capture;
    int32_t number = 7;
    // The format uses argument 0 twice: 7 prints as "7", then as "007" under D3, which pads to
    // three digits. The word "two" is not among these native arguments, so it is supplied on the
    // script side.
    void* plain[] = {NewManagedString("{0} and {1} at {0:D3}"), &number, nullptr};
    test::CallTestMethod("Logging", "LogFormat", plain, 3);
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0], "7 and two at 007");
    EXPECT_EQ(capture.Records()[0].instanceID, 0);
}

TEST(DebugBindings, ConsoleCallsReachTheGuiModulesConsole)
{
    TestConsole console;
    s_Console = &console;
    // Installed only after s_Console is set, and removed at the end before s_Console is cleared,
    // so the interface functions never meet a null console.
    SetIMGUIInterface(&kTestConsoleInterface);
    EXPECT_EQ(test::CallDiagnostics("MorixEngine.Debug", "set_developerConsoleVisible", "true"), "void");
    // The setter is checked on the native console first and the getter through the script
    // afterwards, so a fault in one cannot hide behind the other.
    EXPECT_TRUE(console.visible);
    EXPECT_EQ(test::CallDiagnostics("MorixEngine.Debug", "get_developerConsoleVisible"), "true");
    EXPECT_EQ(test::CallDiagnostics("MorixEngine.Debug", "set_developerConsoleVisible", "false"), "void");
    EXPECT_EQ(test::CallDiagnostics("MorixEngine.Debug", "get_developerConsoleVisible"), "false");
    EXPECT_EQ(test::CallDiagnostics("MorixEngine.Debug", "ClearDeveloperConsole"), "void");
    EXPECT_EQ(console.clears, 1);
    SetIMGUIInterface(nullptr);
    s_Console = nullptr;
}

TEST(DebugBindings, OpenConsoleFileHandsTheLogFileToTheDefaultApplication)
{
    // Without an opener on the path the launch fails, and the parent logs it: the call reached
    // the log file's opener.
    test::TempFolder empty;
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // replaced the variable.
    const std::string saved = getenv("PATH") != nullptr ? getenv("PATH") : "";
    setenv("PATH", empty.Path().c_str(), 1);
    test::LogCapture capture;
    EXPECT_EQ(test::CallDiagnostics("MorixEngine.Debug", "OpenConsoleFile"), "void");
    // The environment belongs to the whole process, so the path is put back as soon as the call
    // returns; later tests would otherwise search an empty folder.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Error: execv(xdg-open): No such file or directory"});
}

TEST(DebugBindings, LogTypesBecomeModeFlagsAndWarningsNameTheBindingsFile)
{
    struct Case
    {
        int type;
        int32_t mode;
        LogType logType;
    };
    // The expected modes share the bit 0x4000 and differ in one more: 0x4100 is 0x4000 with 0x100,
    // and 0x24000 is 0x4000 with 0x20000. Type 7 lies outside the run 0 to 4 and gets the same
    // mode and log type as type 1, the assert.
    const Case cases[] = {
        {0, 0x4100, kLogTypeError}, {1, 0x204000, kLogTypeAssert},   {2, 0x4200, kLogTypeWarning},
        {3, 0x4400, kLogTypeLog},   {4, 0x24000, kLogTypeException}, {7, 0x204000, kLogTypeAssert},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so that the record count of 1 refers to this call alone.
        test::LogCapture capture;
        Log(c.type, "from script");
        const std::vector<test::CapturedRecord> records = capture.Records();
        ASSERT_EQ(records.size(), 1u) << c.type;
        EXPECT_EQ(records[0].mode, c.mode) << c.type;
        EXPECT_EQ(records[0].type, c.logType) << c.type;
        EXPECT_EQ(records[0].message, "from script");
        EXPECT_EQ(records[0].instanceID, 0);
    }

    test::ConsoleCapture console;
    Log(2, "careful");
    EXPECT_NE(console.Text().find("careful"), std::string::npos) << console.Text();
    // The location is matched as exact text, path and line number included, so a change to what
    // the binding reports for warnings has to be made here as well.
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
    // This is 0x20000 with 0x100, whereas a plain log of type 4 gives 0x24000, which is 0x20000
    // with 0x4000. Both arrive as kLogTypeException, so the mode is what tells the two routes
    // apart.
    EXPECT_EQ(records[0].mode, 0x20100);
    // A search rather than an equality, because the extracted text may hold more than the message
    // the exception was made with.
    EXPECT_NE(records[0].message.find("went wrong"), std::string::npos) << records[0].message;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
