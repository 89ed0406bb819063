// The web requests' scripting test program registers the audio module and the module family (their bindings go in with the
// runtime's), boots the real scripting runtime once, from its own data folder with the module's
// assembly and its test scripts, then starts the job system and the web request system as the
// engine does, so that begun requests run their steps on the background workers.
#include <gtest/gtest.h>

#include "Foundation/Jobs/JobSystem.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/MorixWebRequest/MorixWebRequestModule.h"
#include "Modules/MorixWebRequest/WebRequestModules.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"

int main(int argc, char** argv)
{
    int status = 0;
    if (morix::test::RunChildScenarioIfRequested(argc, argv, status))
        return status;
    testing::InitGoogleTest(&argc, argv);
    // The audio module first, as in the player: the audio-clip handler's clips and their bindings.
    morix::RegisterAudioModule();
    morix::RegisterMorixWebRequestModule();
    morix::RegisterMorixWebRequestAudioModule();
    morix::RegisterMorixWebRequestTextureModule();
    morix::RegisterMorixWebRequestWWWModule();
    if (!morix::test::BootTestRuntime(argc, argv))
        return 1;
    morix::InitializeJobSystem();
    if (morix::WebRequestSystem* system = morix::GetWebRequestSystem())
        system->Initialize();
    const int result = RUN_ALL_TESTS();
    if (morix::WebRequestSystem* system = morix::GetWebRequestSystem())
        system->Shutdown();
    morix::StopWebRequestWorker();
    morix::ShutdownJobSystem();
    morix::test::ShutDownTestRuntime();
    return result;
}
