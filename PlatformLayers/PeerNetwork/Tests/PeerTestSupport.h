#pragma once
// Peers of the session layer on 127.0.0.1 for the tests: started on a port the system picks,
// drained into a list of received packets, and waited on until a packet of some id arrives.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix::test
{
struct ReceivedPacket
{
    peernet::SystemAddress from;
    peernet::RakNetGUID guid;
    std::vector<uint8_t> bytes;
    uint64_t receivedAtMs = 0;
};

class TestPeer
{
public:
    explicit TestPeer(uint16_t maxConnections = 8, uint16_t maxIncoming = 8, bool secured = false)
    {
        peer = peernet::RakNetworkFactory::GetRakPeerInterface();
        if (secured)
            peer->InitializeSecurity(nullptr, nullptr);
        const peernet::SocketDescriptor descriptor(0, "127.0.0.1");
        started = peer->Startup(maxConnections, 1, &descriptor, 1);
        peer->SetMaximumIncomingConnections(maxIncoming);
        port = peer->GetInternalID().port;
    }
    ~TestPeer()
    {
        peer->Shutdown(100);
        peernet::RakNetworkFactory::DestroyRakPeerInterface(peer);
    }
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    peernet::SystemAddress Address() const
    {
        peernet::SystemAddress address;
        address.SetBinaryAddress("127.0.0.1");
        address.port = port;
        return address;
    }

    // Moves what arrived into `received` (RPCs run, unless ignoringRpc).
    void Drain()
    {
        for (;;)
        {
            peernet::Packet* packet = ignoringRpc ? peer->ReceiveIgnoreRPC() : peer->Receive();
            if (packet == nullptr)
                return;
            received.push_back({packet->systemAddress, packet->guid, std::vector<uint8_t>(packet->data, packet->data + packet->length),
                                peernet::GetTimeMS()});
            peer->DeallocatePacket(packet);
        }
    }

    // The first packet received of that id (0 when none came in time), taken out of the list.
    bool WaitFor(uint8_t id, ReceivedPacket* out = nullptr, double seconds = 20.0)
    {
        bool found = false;
        WaitUntil(
            [&] {
                Drain();
                for (size_t i = 0; i < received.size(); ++i)
                    if (!received[i].bytes.empty() && received[i].bytes[0] == id)
                    {
                        if (out != nullptr)
                            *out = received[i];
                        received.erase(received.begin() + static_cast<std::ptrdiff_t>(i));
                        found = true;
                        return true;
                    }
                return false;
            },
            seconds);
        return found;
    }

    std::string Ids() const
    {
        std::string ids;
        for (const ReceivedPacket& packet : received)
            ids += std::to_string(packet.bytes.empty() ? -1 : packet.bytes[0]) + " ";
        return ids;
    }

    peernet::RakPeerInterface* peer = nullptr;
    bool started = false;
    bool ignoringRpc = false;
    uint16_t port = 0;
    std::vector<ReceivedPacket> received;
};
} // namespace morix::test
