// The player test program starts as the player does: the command line kept, then the
// runtime's start-up (every layer, each through its own start-up) before any test, and its
// clean-up after the last one. Started with a walk scenario in its environment it runs the
// player's entry instead, with the test doubles of that scenario.
#include <gtest/gtest.h>

#include "Foundation/Startup/CommandLine.h"
#include "Player/PlayerLayer.h"
#include "Player/Tests/Fixtures/EntryScenario.h"

int main(int argc, char** argv)
{
    int status = 0;
    if (morix::test::RunEntryScenarioIfRequested(argc, argv, status))
        return status;
    morix::SetupCommandLine(argc, argv);
    morix::InitializeRuntime();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupRuntime();
    return result;
}
