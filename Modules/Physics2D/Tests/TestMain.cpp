// The 2D physics module's test program starts as the player does, without a data folder: the
// player's layer (the classes initialise, among them the settings, which ask for the solver
// world), then the engine's initialisation, where the modules of the player's list register and
// the module's world object is made. The engine's shutdown cleans the classes and the modules up.
#include <gtest/gtest.h>

#include "Runtime/Player/PlayerEngine.h"
#include "Runtime/Player/PlayerLayer.h"

int main(int argc, char** argv)
{
    morix::InitializePlayerLayer(argc, argv);
    morix::engine::InitializeEngine();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::engine::ShutdownEngine();
    morix::CleanupPlayerLayer();
    return result;
}
