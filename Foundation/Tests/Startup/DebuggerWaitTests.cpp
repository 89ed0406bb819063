#include "Foundation/Startup/DebuggerWait.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "Foundation/Startup/BootConfig.h"
#include "Foundation/Tests/Fixtures/LogTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A dialog program that appends its arguments, one line per run, to a file.
class FakeDialog
{
public:
    explicit FakeDialog(const test::LogTempFolder& folder) : m_Bin(folder.File("bin")), m_Output(folder.File("shown"))
    {
        mkdir(m_Bin.c_str(), 0700);
        const std::string script = m_Bin + "/zenity";
        test::WriteWholeFile(script, "#!/bin/sh\necho \"$@\" >> \"" + m_Output + "\"\n");
        chmod(script.c_str(), 0700);
        const char* path = getenv("PATH");
        m_OldPath = path != nullptr ? path : "";
        setenv("PATH", (m_Bin + ":" + m_OldPath).c_str(), 1);
    }
    ~FakeDialog() { setenv("PATH", m_OldPath.c_str(), 1); }
    std::string Shown() const { return test::ReadWholeFile(m_Output); }

private:
    std::string m_Bin;
    std::string m_Output;
    std::string m_OldPath;
};

// Each wait shows its prompt once per process: the native one asked for by the boot option,
// the managed one by the environment variable, set even to an empty value.
TEST(DebuggerWait, PromptsOnceWhenAskedFor)
{
    test::LogTempFolder folder;
    FakeDialog dialog(folder);
    GetBootConfigData().Set("wait-for-native-debugger", "Yes");
    WaitForNativeDebuggerIfRequested();
    WaitForNativeDebuggerIfRequested();
    GetBootConfigData().Set("wait-for-native-debugger", "0");
    EXPECT_EQ(dialog.Shown(), "--info --title=Debug --text=You can attach a native debugger now if you want\n");

    setenv("MORIX_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "", 1);
    WaitForManagedDebuggerIfRequested();
    unsetenv("MORIX_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
    WaitForManagedDebuggerIfRequested();
    EXPECT_EQ(dialog.Shown(), "--info --title=Debug --text=You can attach a native debugger now if you want\n"
                              "--info --title=Debug --text=You can attach a managed debugger now if you want\n");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
