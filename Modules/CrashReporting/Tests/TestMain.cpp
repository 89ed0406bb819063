// The crash-reporting module's test program starts as the player does: the player layer with
// everything below it (the scripting runtime itself is not started).
#include <gtest/gtest.h>

#include "Player/PlayerLayer.h"

int main(int argc, char** argv)
{
    morix::InitializePlayerLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupPlayerLayer();
    return result;
}
