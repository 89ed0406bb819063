// The text rendering module's test program starts as the player does: the player's layer, then
// the engine's initialisation. The Font class registers with the module's classes, so the type
// registry starts and stops the font engine with the class, as it does in the player.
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
