// Arbitrary packets from the master server: each input goes to the master server interface's
// packet handler as if the master server had sent it (host-list tables, row identifiers,
// redirects and message texts included). A redirect's two addresses are pinned to 127.0.0.1
// port 9 (discard) first, so the re-query it starts stays on this machine and reaches no other
// program. The sanitizer stops on any read past the packet.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/MasterServerInterface.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"

namespace
{
using namespace morix;

NetworkManager* g_Manager = nullptr;
MasterServerInterface* g_Master = nullptr;
SystemAddress g_MasterAddress;

// 127.0.0.1 port 9 as addresses travel: the inverted IPv4 word, then the port.
constexpr uint8_t kPinnedAddress[6] = {0x80, 0xFF, 0xFF, 0xFE, 0x00, 0x09};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartEngine(*argc, *argv, true, &InitializeSceneContentLayer);
    g_Manager = test::ProduceForTest<NetworkManager>();
    SetGameManagerByIndex(kManagerSlotNetworkManager, g_Manager);
    g_Master = test::ProduceForTest<MasterServerInterface>();
    SetGameManagerByIndex(kManagerSlotMasterServerInterface, g_Master);
    g_MasterAddress.SetBinaryAddress("127.0.0.1");
    g_MasterAddress.port = 9;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // A copy of exactly the packet's bytes, so a read past them is caught.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes[0] == kMsgMasterServerRedirect)
    {
        for (size_t offset : {size_t(1), size_t(7)})
            for (size_t i = 0; i < 6 && offset + i < bytes.size(); ++i)
                bytes[offset + i] = kPinnedAddress[i];
    }
    g_Master->SetMasterServerAddress(g_MasterAddress);
    Packet packet;
    packet.systemAddress = g_MasterAddress;
    packet.data = bytes.data();
    packet.length = static_cast<uint32_t>(bytes.size());
    packet.bitSize = packet.length * 8;
    g_Master->HandlePacket(&packet);
    g_Master->ClearHostList();
    return 0;
}
