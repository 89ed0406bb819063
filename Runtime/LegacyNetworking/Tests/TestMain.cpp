// The legacy networking test program starts as the player does, up to the scene content
// (the network events go to game objects).
#include <gtest/gtest.h>

#include "Runtime/SceneContent/SceneContentLayer.h"

int main(int argc, char** argv)
{
    morix::InitializeSceneContentLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupSceneContentLayer();
    return result;
}
