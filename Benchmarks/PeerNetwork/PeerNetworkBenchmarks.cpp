// 100,000 reliable ordered 100-byte messages from one session-layer peer to another over
// loopback, beside the same exchange written directly on ENet: two hosts, the sender queueing
// every message and servicing its host every 64 sends, the receiver servicing its own on a
// thread of its own (as the layer's thread does) until it has them all. A run ends when the
// receiving side holds every message.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <enet/enet.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Both sides send messages of this size and count a received one only if its length matches, so
// the sending and checking ends must share this constant.
constexpr uint32_t kMessageBytes = 100;

int MessageCount() { return morix::bench::Size(100'000, 1'000); }

// Both peers are created with the struct and destroyed with it, so the destructor cleans up even
// when Connect gave up half way.
struct LayerPair
{
    peernet::RakPeerInterface* server = peernet::RakNetworkFactory::GetRakPeerInterface();
    peernet::RakPeerInterface* client = peernet::RakNetworkFactory::GetRakPeerInterface();
    peernet::SystemAddress serverAddress;

    bool Connect()
    {
        // Port 0 lets the system pick a free port, so one descriptor can serve both peers without
        // a clash. The server's real port is known only after Startup, which is why its address is
        // read back before the client connects.
        const peernet::SocketDescriptor descriptor(0, "127.0.0.1");
        if (!server->Startup(4, 1, &descriptor, 1) || !client->Startup(4, 1, &descriptor, 1))
            return false;
        server->SetMaximumIncomingConnections(4);
        serverAddress = server->GetInternalID();
        if (!client->Connect("127.0.0.1", serverAddress.port, nullptr, 0))
            return false;
        bool accepted = false;
        bool incoming = false;
        // Both ends must report the link, since either may see it first. With a sleep of 1 ms a
        // round, 10,000 rounds give the handshake at least ten seconds before Connect fails.
        for (int i = 0; i < 10000 && !(accepted && incoming); ++i)
        {
            if (peernet::Packet* packet = client->Receive())
            {
                // The first byte of a packet is its message identifier. Other packets are released
                // and ignored, and the |= keeps a flag set once its notice has arrived.
                accepted |= packet->data[0] == peernet::ID_CONNECTION_REQUEST_ACCEPTED;
                client->DeallocatePacket(packet);
            }
            if (peernet::Packet* packet = server->Receive())
            {
                incoming |= packet->data[0] == peernet::ID_NEW_INCOMING_CONNECTION;
                server->DeallocatePacket(packet);
            }
            peernet::RakSleep(1);
        }
        return accepted && incoming;
    }
    ~LayerPair()
    {
        client->Shutdown(0);
        server->Shutdown(0);
        peernet::RakNetworkFactory::DestroyRakPeerInterface(client);
        peernet::RakNetworkFactory::DestroyRakPeerInterface(server);
    }
};

// The hosts start as null and are made in Connect, so the destructor has to test each one:
// creation may have failed for either or never been reached.
struct EnetPair
{
    ENetHost* receiver = nullptr;
    ENetHost* sender = nullptr;
    ENetPeer* link = nullptr;

    bool Connect()
    {
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = 0;
        // Room for 4 peers, one channel and no bandwidth limit in either direction. The single
        // channel is why every send below uses channel 0.
        receiver = enet_host_create(&address, 4, 1, 0, 0);
        sender = enet_host_create(&address, 4, 1, 0, 0);
        if (receiver == nullptr || sender == nullptr)
            return false;
        ENetAddress bound;
        // The receiver was bound to port 0, so the port the system chose has to be read from its
        // socket before the sender can connect to it.
        enet_socket_get_address(receiver->socket, &bound);
        link = enet_host_connect(sender, &bound, 1, 0);
        bool connected = false;
        bool accepted = false;
        ENetEvent event;
        // ENet has no thread of its own: the handshake advances only while both hosts are
        // serviced, so this loop takes them in turn. The receiver reports the connection only
        // after the sender has answered its reply, so the sender must be serviced further after
        // its own event.
        for (int i = 0; i < 10000 && !(connected && accepted); ++i)
        {
            if (enet_host_service(sender, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
                connected = true;
            if (enet_host_service(receiver, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
                accepted = true;
        }
        return connected && accepted;
    }
    ~EnetPair()
    {
        if (sender != nullptr)
            enet_host_destroy(sender);
        if (receiver != nullptr)
            enet_host_destroy(receiver);
    }
};

void BM_PeerReliableMessages(benchmark::State& state)
{
    enet_initialize();
    LayerPair layer;
    EnetPair enet;
    if (!layer.Connect() || !enet.Connect())
    {
        state.SkipWithError("no loopback peers");
        return;
    }
    uint8_t message[kMessageBytes];
    std::memset(message, 0x5A, sizeof(message));
    // The layer reads the first byte as the identifier. Values from ID_USER_PACKET_ENUM up belong
    // to the application, so the message is handed through Receive. The ENet side sends the same
    // bytes.
    message[0] = peernet::ID_USER_PACKET_ENUM;
    auto engine = [&]() {
        const int count = MessageCount();
        for (int i = 0; i < count; ++i)
            layer.client->Send(reinterpret_cast<const char*>(message), kMessageBytes, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0,
                               layer.serverAddress, false);
        for (int received = 0; received < count;)
        {
            peernet::Packet* packet = layer.server->Receive();
            if (packet == nullptr)
            {
                std::this_thread::yield();
                continue;
            }
            // Packets of another length are released without being counted, so a notice from the
            // layer cannot end the run early.
            received += packet->length == kMessageBytes ? 1 : 0;
            layer.server->DeallocatePacket(packet);
        }
    };
    auto peer = [&]() {
        const int count = MessageCount();
        std::atomic<bool> done{false};
        // Each ENet host is used by one thread at a time: the receiver by this thread, the sender
        // by the enclosing one. The atomic flag is all they share while running.
        std::thread receiving([&] {
            ENetEvent event;
            for (int received = 0; received < count;)
                if (enet_host_service(enet.receiver, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    received += event.packet->dataLength == kMessageBytes ? 1 : 0;
                    // A receive event hands the packet over to the caller, who must destroy it.
                    enet_packet_destroy(event.packet);
                }
            done.store(true);
        });
        ENetEvent event;
        for (int i = 0; i < count; ++i)
        {
            enet_peer_send(enet.link, 0, enet_packet_create(message, kMessageBytes, ENET_PACKET_FLAG_RELIABLE));
            // Sends only queue. A service call with no wait after i = 63, 127 and so on puts them
            // on the wire; of 100,000 messages the last 32 are left to the loop below.
            if (i % 64 == 63)
                enet_host_service(enet.sender, &event, 0);
        }
        // Reliable delivery needs the sender to go on handling acknowledgements and resends.
        // Without this loop the receiving thread would wait for messages still queued here, and
        // the join would not return.
        while (!done.load())
            enet_host_service(enet.sender, &event, 1);
        receiving.join();
    };
    morix::bench::RunPairedRow(state, engine, peer);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * MessageCount());
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// With manual time the reported figure is the time handed to the framework, not its own clock
// around the loop. The fixed count of 3 stops it from searching for an iteration count.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_PeerReliableMessages)
    ->Name("PeerReliable_100k_100B/Morix")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
