// The transport's send path.
//
// - TransportSend1MUnreliable: 1,000,000 unreliable 50-byte messages queued on a host's
//   connection (checked, copied into packet blocks, put on the send queue) and packed by the
//   worker's send path into 1400-byte packets of combined messages sent over loopback, against
//   writing the same bytes with sendto in packets of the same size (the Peer row, which copies
//   each message into its packet too). Nobody reads the receiving socket: the kernel drops
//   what overflows it, as it would for a slow peer.

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Modules/MNET/Host/NetHost.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Time/NetClock.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using namespace morix::mnet;

constexpr int kMessages = 1000000;
constexpr uint16_t kMessageSize = 50;
constexpr uint16_t kPacketSize = 1400;
constexpr int kBatch = 1000;
// A packet's 12 header bytes and the combined message's 4 (254, channel, 2-byte length); each
// message then takes its 1-byte sub-length and its bytes.
constexpr int kMessagesPerPacket = (kPacketSize - 12 - 4) / (kMessageSize + 1);

struct Receiver
{
    Receiver()
    {
        int32_t family = 0;
        handle = OpenBoundDatagramSocket("127.0.0.1", 0, &family);
        port = GetSocketLocalPort(handle);
        length = ResolveNumericAddress("127.0.0.1", static_cast<uint16_t>(port), address, sizeof(address), family);
    }
    ~Receiver() { ::close(handle); }
    int32_t handle = -1;
    int32_t port = 0;
    uint8_t address[128] = {};
    int32_t length = 0;
};

void BM_TransportSendMorix(benchmark::State& state)
{
    Receiver receiver;
    ConnectionConfig config;
    config.AddChannel(kQosUnreliable);
    config.PacketSize = kPacketSize;
    config.SendDelay = 0;
    config.InitialBandwidth = BandwidthLimiter::kRateLimit;
    config.MaxSentMessageQueueSize = kBatch + 24;
    HostTopology topology(config, 1);
    topology.SentMessagePoolSize = kBatch + 24;
    GlobalConfig global;
    global.ReactorMaximumSentMessages = kBatch + 64;
    NetLibraryManager manager{global};
    NetHost host(manager, topology);
    host.Open("127.0.0.1", 0, HostProtocolEvents());
    HostProtocol& protocol = host.GetProtocol();
    NetConnection& connection = *protocol.GetConnection(1);
    connection.protocolMode = kProtocolCurrent;
    std::memcpy(connection.peerAddress, receiver.address, size_t(receiver.length));
    connection.peerAddressLength = uint32_t(receiver.length);
    StoreConnectionState(*connection.slot, kConnEstablished);
    NetTimerWheel wheel;
    wheel.Init(1, 12000, NetTimeMs());
    std::vector<uint8_t> message(kMessageSize, 0x42);
    const uint32_t packetsBefore = manager.GetSentTotals().packets;
    for (auto _ : state)
    {
        connection.limiter.Init(NetTimeMs(), BandwidthLimiter::kRateLimit, true, 8.0f);
        for (int sent = 0; sent < kMessages; sent += kBatch)
        {
            uint8_t error = 0;
            for (int i = 0; i < kBatch; ++i)
            {
                message[0] = static_cast<uint8_t>(i);
                host.QueueMessage(1, 0, message.data(), kMessageSize, error);
            }
            protocol.SendCurrentPackets(wheel, connection, NetTimeMs(), false);
        }
    }
    const uint64_t packets = manager.GetSentTotals().packets - packetsBefore;
    if (packets < uint64_t(state.iterations()) * kMessages / kMessagesPerPacket)
        state.SkipWithError("messages went missing");
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_TransportSendPeer(benchmark::State& state)
{
    Receiver receiver;
    int32_t family = 0;
    const int32_t sender = OpenBoundDatagramSocket("127.0.0.1", 0, &family);
    std::vector<uint8_t> message(kMessageSize, 0x42);
    std::vector<uint8_t> packet(kPacketSize);
    for (auto _ : state)
    {
        int inPacket = 0;
        size_t length = 16;
        for (int i = 0; i < kMessages; ++i)
        {
            message[0] = static_cast<uint8_t>(i);
            packet[length++] = kMessageSize;
            std::memcpy(packet.data() + length, message.data(), kMessageSize);
            length += kMessageSize;
            if (++inPacket == kMessagesPerPacket || i + 1 == kMessages)
            {
                ::sendto(sender, packet.data(), length, 0, reinterpret_cast<const sockaddr*>(receiver.address), socklen_t(receiver.length));
                inPacket = 0;
                length = 16;
            }
        }
    }
    ::close(sender);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

using namespace MORIX_BENCHMARK_LOCAL;
BENCHMARK(BM_TransportSendMorix)->Name("TransportSend1MUnreliable/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportSendPeer)->Name("TransportSend1MUnreliable/Peer")->Unit(benchmark::kMillisecond);
