// The children tests start: what they print is read whole, however they end, and one that hangs
// fails its test with its stacks and is killed, with what it started, at its time limit.
#include "Tools/TestSupport/ChildProgram.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Tools/TestSupport/ChildProcess.h"

namespace morix::test
{
namespace MORIX_TEST_LOCAL
{
using namespace std::chrono_literals;

// True once the process is gone or a zombie (killed, not yet reaped by its new parent).
bool HasEnded(pid_t pid)
{
    for (int i = 0; i < 500; ++i)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text))
            return true;
        const size_t state = text.rfind(") ");
        if (state != std::string::npos && state + 2 < text.size() && (text[state + 2] == 'Z' || text[state + 2] == 'X'))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

pid_t FirstNumber(const std::string& text) { return static_cast<pid_t>(std::atol(text.c_str() + text.find_first_of("0123456789"))); }

TEST(ChildProgram, ItsOutputAndEndAreReadHoweverItEnds)
{
    struct Case
    {
        const char* script;
        int exitCode;
        int signal;
        size_t outputSize;
    };
    const Case cases[] = {
        {"printf 'line\\n'; exit 3", 3, 0, 5},
        {"printf 'x'; kill -TERM $$", -1, SIGTERM, 1},
        // More than a pipe holds while the child still runs.
        {"head -c 300000 /dev/zero; printf 'end'", 0, 0, 300003},
    };
    for (const Case& c : cases)
    {
        const ChildResult result = RunProgram("/bin/sh", {"sh", "-c", c.script});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(result.signal, c.signal) << c.script;
        EXPECT_EQ(result.output.size(), c.outputSize) << c.script;
        EXPECT_FALSE(result.timedOut) << c.script;
    }
}

// A process the child leaves behind keeps the output pipe open: the child's end is what counts.
TEST(ChildProgram, AProcessLeftBehindHoldingTheOutputDoesNotHoldTheTest)
{
    const ChildResult result = RunProgram("/bin/sh", {"sh", "-c", "sleep 600 & echo $!; exit 4"}, {}, {}, 60s);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_FALSE(result.timedOut);
    const pid_t leftBehind = FirstNumber(result.output);
    ASSERT_GT(leftBehind, 0) << result.output;
    kill(leftBehind, SIGKILL);
}

// The failures a statement reports, kept from the test.
template<typename Statement>
std::vector<std::string> FailuresOf(Statement statement)
{
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                           &failures);
        statement();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < failures.size(); ++i)
        messages.push_back(failures.GetTestPartResult(i).message());
    return messages;
}

// A child that sleeps for ever: past its limit the test fails, naming the limit, with the
// child's stacks; the child and the process it started are killed.
TEST(ChildProgram, AChildPastItsTimeLimitFailsWithItsStacksAndIsKilled)
{
    ChildResult result;
    const std::vector<std::string> failures = FailuresOf([&] {
        result = RunProgram("/bin/sh", {"sh", "-c", "sleep 600 & echo $!; wait"}, {}, {}, 1s);
    });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("/bin/sh ran past its time limit of 1000 ms and was killed"), std::string::npos) << failures[0];
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitCode, -1);
    const pid_t sleeper = FirstNumber(result.output);
    ASSERT_GT(sleeper, 0) << result.output;
    EXPECT_TRUE(HasEnded(sleeper)) << "the child's own child was left running";
    // gdb's backtrace of the shell's one thread, down to the C library's start.
    if (child_program::FindInPath("gdb").empty())
        EXPECT_NE(failures[0].find("(no gdb on this machine to print the stacks)"), std::string::npos) << failures[0];
    else
        EXPECT_TRUE(HasLinesInOrder(failures[0], {"its stacks:\n", "Thread 1 ", "#0  0x", "__libc_start_main"})) << failures[0];
}

TEST(ChildProgram, AForkedChildPastItsTimeLimitFailsTooAndIsKilled)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        for (;;)
            pause();
    ChildResult result;
    EXPECT_NONFATAL_FAILURE(result = WaitForChild(child, 500ms), "ran past its time limit of 500 ms");
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(kill(child, 0), -1) << "the child was reaped";

    bool answered = true;
    EXPECT_NONFATAL_FAILURE(answered = InChildProcess(
                                [] {
                                    for (;;)
                                        pause();
                                    return true;
                                },
                                500ms),
                            "ran past its time limit");
    EXPECT_FALSE(answered);
    EXPECT_TRUE(InChildProcess([] { return true; }));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix::test
