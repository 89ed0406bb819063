// The legacy networking test program starts as the player does, up to the scene content
// (the network events go to game objects).
#include <gtest/gtest.h>

#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Runtime/LegacyNetworking/ServiceAddress.h"

int main(int argc, char** argv)
{
    morix::InitializeSceneContentLayer(argc, argv);
    // The test build's outside services run on this machine.
    morix::SetFacilitatorHostName("localhost");
    morix::SetConnectionTesterHostName("localhost");
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupSceneContentLayer();
    return result;
}
