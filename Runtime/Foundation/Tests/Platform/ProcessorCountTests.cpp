/*
 * Checks the processor count against sysconf and against an injected override, which is
 * process-wide state, so both tests leave it removed.
 */
#include "Runtime/Foundation/Platform/ProcessorCount.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace morix
{
TEST(ProcessorCount, AnswersTheSystemsOnlineCount)
{
    SetOnlineProcessorCountOverride(0);
    const long system = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, which must become 1.
    EXPECT_EQ(OnlineProcessorCount(), system > 0 ? static_cast<int>(system) : 1);
    EXPECT_GE(OnlineProcessorCount(), 1);
}

TEST(ProcessorCount, InjectedCountReplacesTheSystemsUntilRemoved)
{
    const int system = OnlineProcessorCount();
    SetOnlineProcessorCountOverride(200);
    EXPECT_EQ(OnlineProcessorCount(), 200);
    // Any count below one removes the override.
    SetOnlineProcessorCountOverride(-3);
    EXPECT_EQ(OnlineProcessorCount(), system);
}
} // namespace morix
