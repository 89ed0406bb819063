// Arbitrary packets through a network manager's dispatch, on a running server and on a manager
// that has been a client. The first byte picks the manager (bit 0) and the sender (bits 1-2:
// another system, the proxy, the facilitator, the connection tester); the rest is the packet.
// A game object hears the events, so the notifications run too. The sanitizer stops on any
// read past the packet.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"

namespace
{
using namespace morix;

NetworkManager* g_Server = nullptr;
NetworkManager* g_Client = nullptr;
SystemAddress g_Senders[4];

SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = port;
    return address;
}

void StartServer() { g_Server->InitializeServer(4, 0, false); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartEngine(*argc, *argv, true, &InitializeSceneContentLayer);
    CreateGameObject("listener", "Transform", static_cast<const char*>(nullptr));
    g_Server = test::ProduceForTest<NetworkManager>();
    SetGameManagerByIndex(kManagerSlotNetworkManager, g_Server);
    g_Client = test::ProduceForTest<NetworkManager>();
    g_Senders[0] = Loopback(7777);
    g_Senders[1] = Loopback(10746);
    g_Senders[2] = Loopback(50005);
    g_Senders[3] = Loopback(10737);
    for (NetworkManager* manager : {g_Server, g_Client})
    {
        manager->proxyAddress = g_Senders[1];
        manager->facilitatorAddress = g_Senders[2];
        manager->testerAddress = g_Senders[3];
    }
    StartServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    NetworkManager* manager = (data[0] & 1) != 0 ? g_Server : g_Client;
    // A copy of exactly the packet's bytes, so a read past them is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    Packet packet;
    packet.systemAddress = g_Senders[(data[0] >> 1) & 3];
    packet.guid.g = 99;
    packet.length = static_cast<uint32_t>(bytes.size());
    packet.bitSize = packet.length * 8;
    packet.data = bytes.empty() ? nullptr : bytes.data();
    if (bytes.empty())
        return 0;
    manager->DispatchPacket(&packet);
    // The handlers may move the proxy (relayed messages) or leave the managers elsewhere.
    manager->proxyAddress = g_Senders[1];
    if (g_Client->GetPeerType() != 0)
        g_Client->Disconnect(0, true);
    if (!g_Server->IsServer() || g_Server->GetConnectionCount() > 64)
        StartServer();
    return 0;
}
