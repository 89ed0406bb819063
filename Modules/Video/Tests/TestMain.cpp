// The video module's test program starts as the player does: the player's layer, then the
// engine's initialisation, where the modules of the player's list register. Then the real
// scripting runtime boots from the tests' data folder, whose binding registration takes the
// module's internal calls, so that C# scripts drive players and clips. The engine's shutdown
// cleans the classes and the modules up. The job system the playbacks prepare on is started
// when the engine's start has not (it comes with the graphics start). Child scenarios run
// instead when asked for.
#include <gtest/gtest.h>

#include <cstdio>

#include "Foundation/Jobs/JobSystem.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerLayer.h"

int main(int argc, char** argv)
{
    int status = 0;
    if (morix::test::RunChildScenarioIfRequested(argc, argv, status))
        return status;
    morix::InitializePlayerLayer(argc, argv);
    morix::engine::InitializeEngine();
    const bool ownJobs = !morix::JobQueueExists();
    if (ownJobs)
        morix::InitializeJobSystem();
    testing::InitGoogleTest(&argc, argv);
    const bool scripting = morix::test::BootTestRuntime(argc, argv);
    if (!scripting)
        std::fprintf(stderr, "The scripting runtime did not start from %s\n", morix::test::BuiltDataFolder().c_str());
    const int result = scripting ? RUN_ALL_TESTS() : 1;
    if (scripting)
        morix::test::ShutDownTestRuntime();
    morix::engine::ShutdownEngine();
    if (ownJobs && morix::JobQueueExists())
    {
        morix::StopJobWorkers();
        morix::ShutdownJobSystem();
    }
    morix::CleanupPlayerLayer();
    return result;
}
