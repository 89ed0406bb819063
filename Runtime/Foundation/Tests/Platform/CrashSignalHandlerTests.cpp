#include "Runtime/Foundation/Platform/CrashSignalHandler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Tests/Platform/CrashTestsUnderThreadSanitizer.h"

namespace morix::test
{
// A real fault in a function of its own, which the trace must name first. UBSan would end a
// plain null write with status 1 before the fault: this function is left out of its checks.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNullPointer(volatile int* target)
{
    *target = 1;
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void RaiseFromHere(int signalNumber)
{
    raise(signalNumber);
    asm volatile("" ::: "memory");
}

namespace MORIX_TEST_LOCAL
{
volatile int* volatile s_Null = nullptr;

// The log output is the standard output; the death test reads the error output. A player
// has written to its log before anything faults (its first write sets up the stream). Kept out
// of line: the trace names it as the faulting function's caller at every optimisation level.
__attribute__((noinline)) void CrashWith(int signalNumber)
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    LogPrintf("about to fault\n");
    InstallCrashSignalHandlers();
    if (signalNumber == SIGSEGV)
        WriteThroughNullPointer(s_Null);
    RaiseFromHere(signalNumber);
}

TEST(CrashSignalHandler, NullWriteNamesTheFaultingFunctionFirstAndAborts)
{
    MORIX_SKIP_CRASH_REPORT_UNDER_THREAD_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CrashWith(SIGSEGV), testing::KilledBySignal(SIGABRT),
                // (A sanitizer may warn once about the report's own stack before the first line;
                // the caller sits in this file's own namespace, whose name the build chooses.)
                "about to fault\n(.*\n)?Receiving unhandled NULL exception\n"
                "#0  0x[0-9a-f]{14} in morix::test::WriteThroughNullPointer\\(int volatile\\*\\)\n"
                "#1  0x[0-9a-f]{14} in morix::test::[a-z_0-9]+::CrashWith\\(int\\)\n");
}

TEST(CrashSignalHandler, RaisedSignalsReachTheHandlerWithTheRaisingFunctionInTheTrace)
{
    MORIX_SKIP_CRASH_REPORT_UNDER_THREAD_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signalNumber : {SIGBUS, SIGFPE, SIGILL})
        EXPECT_EXIT(CrashWith(signalNumber), testing::KilledBySignal(SIGABRT),
                    "Receiving unhandled NULL exception\n#0  0x[^\n]*\n(#[0-9]+ +0x[0-9a-f]+ in [^\n]*\n)*"
                    "#[0-9] +0x[0-9a-f]+ in morix::test::RaiseFromHere\\(int\\)\n")
            << signalNumber;
}

TEST(CrashSignalHandler, FrameNumbersAreLeftAlignedInThreeCharacters)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            PrintNativeStackTrace();
            std::fflush(stdout);
            _exit(0);
        },
        testing::ExitedWithCode(0), "#0  0x[0-9a-f]+ in [^\n]+\n#1  0x");
}

TEST(CrashSignalHandler, RestoredDefaultEndsTheProcessBySignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallCrashSignalHandlers();
            RestoreDefaultSignalAction(SIGFPE);
            raise(SIGFPE);
        },
        testing::KilledBySignal(SIGFPE), "");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix::test
