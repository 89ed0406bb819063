// Arbitrary packets from the connection tester while a test waits: each input is put into the
// tester's peer as if the tester had sent it and the frame step polls it. A test that the packet
// finished is started again (aimed at a port where nothing answers, so nothing else arrives).
// The sanitizer stops on any read past the packet.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/ConnectionTester.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"

namespace
{
using namespace morix;

NetworkManager* g_Manager = nullptr;
SystemAddress g_Tester;

void StartTest()
{
    g_Manager->SetConnectionTesterAddress(g_Tester);
    g_Manager->TestConnection(true, true);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartEngine(*argc, *argv, true, &InitializeSceneContentLayer);
    g_Manager = test::ProduceForTest<NetworkManager>();
    SetGameManagerByIndex(kManagerSlotNetworkManager, g_Manager);
    g_Tester.SetBinaryAddress("127.0.0.1");
    g_Tester.port = 9;
    StartTest();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ConnectionTester* tester = g_Manager->GetConnectionTester();
    if (tester == nullptr || tester->GetTestKind() == 0 || !tester->GetPeer()->IsActive())
    {
        StartTest();
        tester = g_Manager->GetConnectionTester();
    }
    // A copy of exactly the packet's bytes, so a read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    tester->GetPeer()->InjectPacket(bytes.data(), static_cast<uint32_t>(bytes.size()), g_Tester, RakNetGUID());
    g_Manager->NetworkUpdate();
    return 0;
}
