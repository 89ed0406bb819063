// The video module's test program starts as the player does: the player's layer, then the
// engine's initialisation, where the modules of the player's list register. The engine's
// shutdown cleans the classes and the modules up. The job system the playbacks prepare on is
// started when the engine's start has not (it comes with the graphics start).
#include <gtest/gtest.h>

#include "Foundation/Jobs/JobSystem.h"

#include "Player/PlayerEngine.h"
#include "Player/PlayerLayer.h"

int main(int argc, char** argv)
{
    morix::InitializePlayerLayer(argc, argv);
    morix::engine::InitializeEngine();
    const bool ownJobs = !morix::JobQueueExists();
    if (ownJobs)
        morix::InitializeJobSystem();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::engine::ShutdownEngine();
    if (ownJobs && morix::JobQueueExists())
    {
        morix::StopJobWorkers();
        morix::ShutdownJobSystem();
    }
    morix::CleanupPlayerLayer();
    return result;
}
