// The 2D physics module's test program starts the player's layer as the player does, so that the
// module registers from the player's list, its world object exists and the settings' class
// initialisation has created the solver world and filled the frame positions.
#include <gtest/gtest.h>

#include "Runtime/Player/PlayerLayer.h"

int main(int argc, char** argv)
{
    morix::InitializePlayerLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupPlayerLayer();
    return result;
}
