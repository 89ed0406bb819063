#pragma once
// The body of a module test program that runs C# test scripts: it starts as the player does (the
// player's layer, then the engine's initialisation, where the modules of the player's list
// register), then boots the real scripting runtime from the tests' data folder, whose binding
// registration takes the modules' internal calls. The engine's shutdown cleans the classes and
// modules up. A child scenario runs instead when the command line asks for one.
#include <gtest/gtest.h>

#include <cstdio>

#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerLayer.h"

namespace morix::test
{
inline int RunScriptedModuleTests(int argc, char** argv)
{
    int status = 0;
    if (RunChildScenarioIfRequested(argc, argv, status))
        return status;
    InitializePlayerLayer(argc, argv);
    engine::InitializeEngine();
    testing::InitGoogleTest(&argc, argv);
    const bool scripting = BootTestRuntime(argc, argv);
    if (!scripting)
        std::fprintf(stderr, "The scripting runtime did not start from %s\n", BuiltDataFolder().c_str());
    const int result = scripting ? RUN_ALL_TESTS() : 1;
    if (scripting)
        ShutDownTestRuntime();
    engine::ShutdownEngine();
    CleanupPlayerLayer();
    return result;
}
} // namespace morix::test
