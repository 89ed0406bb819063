#include "Runtime/Foundation/Platform/CrashSignalHandler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "Runtime/Foundation/Logging/LogOutput.h"

namespace morix
{
namespace
{
// A real fault: a write into a page that allows no access.
__attribute__((noinline)) void WriteIntoProtectedPage()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

const char* DescribeNothing(void*) { return nullptr; }
const CrashHandlerHooks kHooks = {&DescribeNothing};

// The log output is the standard output; the death test reads the error output. A player
// has written to its log before anything faults (its first write sets up the stream).
void CrashWith(int signalNumber)
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    LogPrintf("about to fault\n");
    InstallCrashSignalHandlers();
    if (signalNumber == SIGSEGV)
        WriteIntoProtectedPage();
    raise(signalNumber);
}
} // namespace

TEST(CrashSignalHandler, FaultPrintsTheStackAndAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetCrashHandlerHooks(&kHooks);
    EXPECT_EXIT(CrashWith(SIGSEGV), testing::KilledBySignal(SIGABRT),
                "Receiving unhandled NULL exception\n#0  0x[0-9a-f]{16} in [^\n]*\n#1  0x[0-9a-f]{16} in ");
    for (int signalNumber : {SIGBUS, SIGFPE, SIGILL})
        EXPECT_EXIT(CrashWith(signalNumber), testing::KilledBySignal(SIGABRT), "Receiving unhandled NULL exception\n#0  ") << signalNumber;
    SetCrashHandlerHooks(nullptr);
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
} // namespace morix
