#include "Foundation/Platform/ProcessLauncher.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Foundation/Strings/String.h"
#include "Foundation/Tests/Fixtures/LogTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
dynamic_array<String> Strings(std::initializer_list<const char*> texts)
{
    dynamic_array<String> strings;
    for (const char* text : texts)
        strings.push_back(String(text));
    return strings;
}

// A program that writes its argument count and its arguments, one per line, to a file.
std::string WriteArgumentRecorder(const test::LogTempFolder& folder)
{
    const std::string script = folder.File("record-arguments");
    test::WriteWholeFile(script, "#!/bin/sh\n"
                                 "out=\"" +
                                     folder.File("arguments") +
                                     "\"\n"
                                     "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$out.tmp\"\n"
                                     "mv \"$out.tmp\" \"$out\"\n");
    chmod(script.c_str(), 0700);
    return script;
}

std::string WaitForFile(const std::string& path)
{
    for (int i = 0; i < 3000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return test::ReadWholeFile(path);
}

// Zombie children of the calling thread (the one that forked them), read from /proc.
int CountZombieChildren()
{
    const std::string task = "/proc/self/task/" + std::to_string(gettid()) + "/children";
    std::ifstream children(task);
    int zombies = 0;
    std::string child;
    while (children >> child)
    {
        std::ifstream stat("/proc/" + child + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state ...": the name may hold spaces, so read after the last ')'.
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            ++zombies;
    }
    return zombies;
}

// Waits (bounded) until every child not yet reaped has ended.
void WaitUntilUnreapedChildrenEnded()
{
    for (int i = 0; i < 300 && CountZombieChildren() < static_cast<int>(GetUnreapedChildCount()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Reaps (bounded) until the launcher keeps no child. Counting zombies cannot say when the kept
// ones have ended: the count and the list are read apart, and under ThreadSanitizer a child
// the launcher did not keep was seen among them, so the wait above returned too early.
void ReapUntilNoneIsLeft()
{
    ReapLaunchedChildren();
    for (int i = 0; i < 300 && GetUnreapedChildCount() != 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ReapLaunchedChildren();
    }
}

TEST(ProcessLauncher, DefaultApplicationGetsTheTextAsOneArgumentWithoutAShell)
{
    test::LogTempFolder folder;
    const std::string marker = folder.File("shell-ran");
    const std::string texts[] = {
        "/home/me/Player.log",
        "https://example.com/a?b=1&c=2",
        "two words; touch " + marker + " | cat `touch " + marker + "` $(touch " + marker + ") > /dev/null",
        "'single' \"double\" \\back $HOME *",
        "",
    };
    for (const std::string& text : texts)
    {
        test::LogTempFolder run;
        test::FakeDesktopOpener opener(run);
        EXPECT_TRUE(OpenWithDefaultApplication(String(text.c_str())));
        ASSERT_TRUE(opener.WaitUntilOpened()) << text;
        EXPECT_EQ(opener.OpenedArgument(), text);
        EXPECT_EQ(opener.ArgumentCount(), "1") << text;
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ProcessLauncher, OpenURLStartsTheOpenerFirstOnThePath)
{
    test::LogTempFolder run;
    test::FakeDesktopOpener opener(run);
    OpenURL(String("https://example.com/?q=a b"));
    ASSERT_TRUE(opener.WaitUntilOpened());
    EXPECT_EQ(opener.OpenedArgument(), "https://example.com/?q=a b");
    EXPECT_EQ(opener.ArgumentCount(), "1");
}

TEST(ProcessLauncher, ArgumentsArePassedAsTheyAreOrBetweenLiteralQuotes)
{
    test::LogTempFolder folder;
    const std::string program = WriteArgumentRecorder(folder);
    const dynamic_array<String> arguments = Strings({"x y", "", "a\"b"});

    EXPECT_TRUE(LaunchApplication(String(program.c_str()), arguments, false, true));
    EXPECT_EQ(test::ReadWholeFile(folder.File("arguments")), "3\nx y\n\na\"b\n");

    EXPECT_TRUE(LaunchApplication(String(program.c_str()), arguments, true, true));
    EXPECT_EQ(test::ReadWholeFile(folder.File("arguments")), "3\n\"x y\"\n\"\"\n\"a\"b\"\n");

    std::filesystem::remove(folder.File("arguments"));
    EXPECT_TRUE(LaunchApplication(String("one argument"), String(program.c_str())));
    EXPECT_EQ(WaitForFile(folder.File("arguments")), "1\none argument\n");
}

TEST(ProcessLauncher, WaitingReturnsOnceTheProgramHasEnded)
{
    test::LogTempFolder folder;
    const std::string marker = folder.File("ran");
    const dynamic_array<String> arguments = Strings({"-c", "sleep 0.2; echo \"$0\" > \"$1\"", "word with spaces", marker.c_str()});
    EXPECT_TRUE(LaunchApplication(String("sh"), arguments, false, true));
    EXPECT_EQ(test::ReadWholeFile(marker), "word with spaces\n");
}

// The child cannot log (other threads may hold the log's locks at the fork): the parent does.
TEST(ProcessLauncher, ExecFailureIsLoggedByTheParent)
{
    test::LogCapture capture;
    EXPECT_TRUE(LaunchApplication(String("morix-no-such-program"), dynamic_array<String>(), false, true));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Error: execv(morix-no-such-program): No such file or directory"});

    // The opener of URLs fails silently.
    test::LogTempFolder empty;
    const std::string saved = getenv("PATH") != nullptr ? getenv("PATH") : "";
    setenv("PATH", empty.Path().c_str(), 1);
    capture.Clear();
    OpenURL(String("https://example.com"));
    EXPECT_TRUE(OpenWithDefaultApplication(String("/tmp/x.log")));
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Error: execv(xdg-open): No such file or directory"});
}

TEST(ProcessLauncher, ChildrenNotWaitedForAreReaped)
{
    // Each child waits for a file the test makes after the last launch, so none has ended (and
    // been reaped by a later launch) before the loop is through, however loaded the machine is.
    test::LogTempFolder folder;
    const std::string release = folder.File("release");
    const dynamic_array<String> untilReleased =
        Strings({"-c", "i=0; while [ ! -e \"$0\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done", release.c_str()});
    // Children of earlier tests are reaped first.
    ReapUntilNoneIsLeft();
    ASSERT_EQ(GetUnreapedChildCount(), 0u);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(LaunchApplication(String("sh"), untilReleased, false, false));
    EXPECT_EQ(GetUnreapedChildCount(), 5u);
    {
        std::ofstream(release.c_str()) << "go";
    }
    WaitUntilUnreapedChildrenEnded();
    EXPECT_EQ(CountZombieChildren(), 5);
    // The next launch reaps the ones that have ended.
    EXPECT_TRUE(LaunchApplication(String("true"), dynamic_array<String>(), false, true));
    EXPECT_EQ(GetUnreapedChildCount(), 0u);
    EXPECT_EQ(CountZombieChildren(), 0);

    OpenURL(String("morix-test-url"));
    ReapUntilNoneIsLeft();
    EXPECT_EQ(GetUnreapedChildCount(), 0u);
    EXPECT_EQ(CountZombieChildren(), 0);
}

TEST(ProcessLauncher, ProgramOutputIsReadToTheEndWithTheExitStatus)
{
    String output;
    int status = -1;
    const char* echo[] = {"/bin/sh", "-c", "head -c 1000 /dev/zero | tr '\\0' x; exit 3", nullptr};
    ASSERT_TRUE(RunProgramForOutput("/bin/sh", echo, output, status));
    EXPECT_EQ(std::string(output.c_str()), std::string(1000, 'x'));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);

    String none;
    const char* missing[] = {"/no/such/program", nullptr};
    ASSERT_TRUE(RunProgramForOutput("/no/such/program", missing, none, status));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(WEXITSTATUS(status), 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
