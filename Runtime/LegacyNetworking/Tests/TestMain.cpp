// The legacy networking test program starts as the player does, up to the scene content
// (the network events go to game objects). Run as "--nat-role ROLE ..." (inside a namespace, by
// the NAT rows) it is one player of those rows instead.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Runtime/LegacyNetworking/ServiceAddress.h"

namespace morix
{
int RunNatRole(int argc, char** argv);
}

int main(int argc, char** argv)
{
    morix::InitializeSceneContentLayer(argc, argv);
    // The test build's outside services run on this machine.
    morix::SetFacilitatorHostName("127.0.0.1");
    morix::SetConnectionTesterHostName("127.0.0.1");
    int result = 0;
    if (argc >= 2 && std::strcmp(argv[1], "--nat-role") == 0)
        result = morix::RunNatRole(argc, argv);
    else
    {
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    morix::CleanupSceneContentLayer();
    return result;
}
