// The terrain's test program starts as the player does: the player's layer, then the engine's
// initialisation, where the modules of the player's list register. Then the real scripting
// runtime boots from the tests' data folder, so that C# test scripts hear the terrain's
// messages. The engine's shutdown cleans the classes and modules up. Child scenarios run instead
// when asked for.
#include <gtest/gtest.h>

#include <cstdio>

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
    testing::InitGoogleTest(&argc, argv);
    const bool scripting = morix::test::BootTestRuntime(argc, argv);
    if (!scripting)
        std::fprintf(stderr, "The scripting runtime did not start from %s\n", morix::test::BuiltDataFolder().c_str());
    const int result = scripting ? RUN_ALL_TESTS() : 1;
    if (scripting)
        morix::test::ShutDownTestRuntime();
    morix::engine::ShutdownEngine();
    morix::CleanupPlayerLayer();
    return result;
}
