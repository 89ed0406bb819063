/*
 * Starts real child processes to check how a text reaches the desktop opener and how a failed
 * launch is answered. A fake opener, built on a temporary folder, records the argument it got and
 * the argument count, which are compared with what was sent. The other tests swap PATH for a
 * folder without an opener, or start sh directly and read the file it leaves behind.
 */
#include "Runtime/Foundation/Platform/DesktopOpener.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Foundation/Tests/Fixtures/LogTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace
{
TEST(DesktopOpener, HandsTheTextOverAsOneArgumentWithoutAShell)
{
    test::TempFolder folder;
    const std::string marker = folder.File("shell-ran");
    // A shell on the way would run one of the touch commands and create the marker, or split the
    // text at spaces and expand $HOME.
    const std::string texts[] = {
        "/home/me/Player.log",
        "https://example.com/a?b=1&c=2",
        "two words; touch " + marker + " | cat `touch " + marker + "` $(touch " + marker + ") > /dev/null",
        "'single' \"double\" \\back $HOME *",
        "",
    };
    for (const std::string& text : texts)
    {
        test::TempFolder run;
        test::FakeDesktopOpener opener(run);
        EXPECT_TRUE(OpenWithDesktopOpener(String(text.c_str())));
        ASSERT_TRUE(opener.WaitUntilOpened()) << text;
        EXPECT_EQ(opener.OpenedArgument(), text);
        EXPECT_EQ(opener.ArgumentCount(), "1") << text;
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(DesktopOpener, MissingOpenerIsLoggedAndAnsweredFalse)
{
    test::TempFolder folder;
    const char* oldPath = getenv("PATH");
    // Copied, because a later setenv may overwrite or free the text that getenv returned.
    const std::string saved = oldPath != nullptr ? oldPath : "";
    setenv("PATH", folder.Path().c_str(), 1);
    test::LogCapture capture;
    const bool started = OpenWithDesktopOpener(String("/tmp/x.log"));
    // Restored before the checks, so that a failing one cannot leave the changed PATH to later
    // tests.
    setenv("PATH", saved.c_str(), 1);

    EXPECT_FALSE(started);
    EXPECT_TRUE(capture.Contains("xdg-open"));
    EXPECT_TRUE(capture.Contains("/tmp/x.log"));
}

TEST(DesktopOpener, LaunchedProgramIsWaitedFor)
{
    test::TempFolder folder;
    const std::string marker = folder.File("ran");
    // After -c and the script, sh takes the next word as $0 and the one after as $1. The sleep
    // delays the write, so a call that returned early would find no text in the marker.
    const char* arguments[] = {"-c", "sleep 0.2; echo \"$0\" > \"$1\"", "word with spaces", marker.c_str(), nullptr};
    EXPECT_TRUE(LaunchApplication("sh", arguments, true));
    EXPECT_EQ(test::ReadWholeFile(marker), "word with spaces\n");

    test::LogCapture capture;
    EXPECT_FALSE(LaunchApplication("morix-no-such-program", nullptr, true));
    EXPECT_TRUE(capture.Contains("LaunchApplication failed to launch morix-no-such-program"));
}
} // namespace
} // namespace morix
