// The video GL test program starts as the player does: the player's layer (with the OpenGL back
// end), then the engine's initialisation, where the modules of the player's list register. The
// engine's shutdown cleans the classes and the modules up.
#include <gtest/gtest.h>

#include "Player/PlayerEngine.h"
#include "Player/PlayerLayer.h"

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
