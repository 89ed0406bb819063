// The web-request module's test program starts as the player does, up to the files layer, its
// start-up entries (which make the web request system) and the job system, and initialises the
// web request system as the module does at engine initialisation.
#include <gtest/gtest.h>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Files/FilesLayer.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"

int main(int argc, char** argv)
{
    morix::InitializeFilesLayer(argc, argv);
    morix::RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    morix::InitializeJobSystem();
    if (morix::WebRequestSystem* system = morix::GetWebRequestSystem())
        system->Initialize();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The module's clean-up: in-flight requests are aborted and run to their end.
    if (morix::WebRequestSystem* system = morix::GetWebRequestSystem())
        system->Shutdown();
    morix::StopWebRequestWorker();
    morix::ShutdownJobSystem();
    morix::RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    morix::CleanupFilesLayer();
    return result;
}
