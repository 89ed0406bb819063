// The socket test program starts as the player does, up to the foundation layer the sockets
// stand on. Peers that write to a closed connection must not end the program: the layer sends
// without SIGPIPE, and the tests check that it does.
#include <gtest/gtest.h>

#include "Foundation/Startup/FoundationLayer.h"

int main(int argc, char** argv)
{
    morix::InitializeFoundationLayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    morix::CleanupFoundationLayer();
    return result;
}
