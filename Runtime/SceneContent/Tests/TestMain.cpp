// The test programs of the scene content and of the loading layer start as the player does,
// up to the scene content. The loading tests start and stop the loading module themselves,
// since its start-up and clean-up are what many of them check.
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
