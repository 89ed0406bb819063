// The crash-report calls of the scripting surface, through the test assembly.

#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/DiagnosticsCalls.h"

namespace morix
{
TEST(CrashReportBindings, ThePlayerKeepsNoCrashReports)
{
    // The array's element class comes from the scripting manager's core-library table.
    test::ScopedScriptingManager manager;
    const test::DiagnosticsCallRow rows[] = {
        {"MorixEngine.CrashReport", "GetReports", "", "array:0:String"},
        {"MorixEngine.CrashReport", "GetReportData", "some-report", "null out:0"},
        {"MorixEngine.CrashReport", "RemoveReport", "some-report", "false"},
    };
    for (const test::DiagnosticsCallRow& row : rows)
        EXPECT_EQ(test::CallDiagnostics(row.typeName, row.methodName, row.argument), row.answer) << row.methodName;
    // A new array each time.
    EXPECT_EQ(test::CallDiagnostics("MorixEngine.CrashReport", "GetReports"), "array:0:String");
}

TEST(CrashReportBindings, TheCrashReportFolderIsAnEmptyString)
{
    EXPECT_EQ(test::CallDiagnostics("MorixEngine.Windows.CrashReporting", "get_crashReportFolder"), "\"\"");
    test::ExpectDeclaredCallsRegisteredOnce("Windows.CrashReporting");
}
} // namespace morix
