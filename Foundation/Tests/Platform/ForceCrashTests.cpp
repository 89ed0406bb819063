#include "Foundation/Platform/ForceCrash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "Foundation/Platform/CrashSignalHandler.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
// Mode 0 faults for real: the crash handler reports it from the forcing function and the
// process ends by SIGABRT (neither the sanitizer's null check nor its report comes first).
TEST(ForceCrash, ANullWriteReachesTheCrashHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            InstallCrashSignalHandlers();
            ForceCrash(kForcedCrashNullDereference);
        },
        testing::KilledBySignal(SIGABRT),
        "Forcing a crash -- Intentionally Dereferencing NULL pointer\n(.*\n)?Receiving unhandled NULL exception\n#0  0x[0-9a-f]+ in ");
}

TEST(ForceCrash, TheOtherModes)
{
    test::LogCapture capture;
    ForceCrash(kForcedCrashFatalError);
    ForceCrash(ForcedCrashMode(3));
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message, "Intentionally caused fatal error");
    EXPECT_EQ(capture.Records()[0].type, kLogTypeError);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ForceCrash(kForcedCrashAbort), testing::KilledBySignal(SIGABRT), "");
}
} // namespace morix
