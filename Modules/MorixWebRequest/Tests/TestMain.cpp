// The web-request module's test program starts as the player does, up to the foundation and
// its start-up entries (which make the web request system), and initialises the system as the
// module does at engine initialisation.
#include <gtest/gtest.h>

#include "Runtime/Foundation/Startup/FoundationLayer.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"

int main(int argc, char** argv)
{
    morix::InitializeFoundationLayer(argc, argv);
    morix::RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    if (morix::WebRequestSystem* system = morix::GetWebRequestSystem())
        system->Initialize();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The module's clean-up: in-flight requests are aborted, the worker runs what is queued.
    if (morix::WebRequestSystem* system = morix::GetWebRequestSystem())
        system->Shutdown();
    morix::StopWebRequestWorker();
    morix::RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    morix::CleanupFoundationLayer();
    return result;
}
