// The peer session layer's test program starts the foundation layer, as every program does. Run
// as "--nat-client TESTER PORT LOCALPORT" (inside a namespace, by the NAT rows) it is the NAT
// type client instead and exits with the type it was told; as "--punch-server" or
// "--punch-client FACILITATOR PORT GUIDFILE" one side of the punch-through row (0 when it got
// through).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Foundation/Startup/FoundationLayer.h"

namespace morix::test
{
int RunNatClient(const char* tester, uint16_t testerPort, uint16_t localPort);
int RunPunchServer(const char* facilitator, uint16_t port, const char* guidFile);
int RunPunchClient(const char* facilitator, uint16_t port, const char* guidFile);
} // namespace morix::test

int main(int argc, char** argv)
{
    morix::InitializeFoundationLayer(argc, argv);
    int result = 0;
    if (argc == 5 && std::strcmp(argv[1], "--nat-client") == 0)
        result = morix::test::RunNatClient(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), static_cast<uint16_t>(std::atoi(argv[4])));
    else if (argc == 5 && std::strcmp(argv[1], "--punch-server") == 0)
        result = morix::test::RunPunchServer(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), argv[4]);
    else if (argc == 5 && std::strcmp(argv[1], "--punch-client") == 0)
        result = morix::test::RunPunchClient(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), argv[4]);
    else
    {
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    morix::CleanupFoundationLayer();
    return result;
}
