// The GUI's GL and Vulkan picture programs start as the player does: the player's layer (with
// the graphics back ends), then the engine's initialisation, where the modules of the player's
// list (the GUI and the text module among them) register. Then the scripting runtime boots from
// the module tests' data folder, as the module's own test program boots it, for the pictures of
// C# OnGUI scripts (its manager stays out of its slot until a test puts it there). The runtime
// goes first at the end, then the engine's shutdown cleans up.
#include <gtest/gtest.h>

#include <cstdio>

#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerLayer.h"

int main(int argc, char** argv)
{
    morix::InitializePlayerLayer(argc, argv);
    morix::engine::InitializeEngine();
    testing::InitGoogleTest(&argc, argv);
    if (!morix::test::BootTestRuntime(argc, argv))
    {
        std::fprintf(stderr, "The scripting runtime did not start from %s\n", morix::test::BuiltDataFolder().c_str());
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    morix::test::ShutDownTestRuntime();
    morix::engine::ShutdownEngine();
    morix::CleanupPlayerLayer();
    return result;
}
