// The peer session layer's test program starts the foundation layer, as every program does. Run
// as "--nat-client TESTER PORT LOCALPORT" (inside a namespace, by the NAT rows) it is the NAT
// type client instead and exits with the type it was told.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Foundation/Startup/FoundationLayer.h"

namespace morix::test
{
int RunNatClient(const char* tester, uint16_t testerPort, uint16_t localPort);
}

int main(int argc, char** argv)
{
    morix::InitializeFoundationLayer(argc, argv);
    int result = 0;
    if (argc == 5 && std::strcmp(argv[1], "--nat-client") == 0)
        result = morix::test::RunNatClient(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), static_cast<uint16_t>(std::atoi(argv[4])));
    else
    {
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    morix::CleanupFoundationLayer();
    return result;
}
