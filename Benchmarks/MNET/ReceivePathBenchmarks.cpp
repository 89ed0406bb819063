// The transport's receive path.
//
// - TransportReceive1MReliable: 1,000,000 reliable 100-byte messages (current generation,
//   128-bit acknowledgements, ten envelopes of one message per packet) taken through a host
//   protocol's whole user-packet path on one worker (session and packet window, acknowledgement
//   section, envelope ids through the received-id bitmap, a record per message pointing into
//   the packet, delivery, the record and packet given back), against the same packets only split
//   and walked by the body reader (the Peer row). Both copy each packet into a buffer and stamp
//   its ids first.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Protocol/HostProtocol.h"
#include "Modules/MNET/Protocol/WireBodyReader.h"
#include "Modules/MNET/Time/NetClock.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using namespace morix::mnet;

constexpr int kPackets = 100000;
constexpr int kMessagesPerPacket = 10;
constexpr uint16_t kMessageSize = 100;
// The peer's session as kept: its memory bytes are the wire bytes 2b 4d.
uint16_t PeerSession()
{
    const uint8_t bytes[2] = {0x2b, 0x4d};
    return ReadSession(bytes);
}

// The packet's bytes and where its ids go.
struct Template
{
    std::vector<uint8_t> bytes;
    size_t envelopeIdAt[kMessagesPerPacket] = {};
};

Template MakeTemplate()
{
    Template made;
    made.bytes.resize(kUserPacketHeaderSize + AckSectionSize(kAcks128) + kMessagesPerPacket * (4 + 2 + kMessageSize));
    uint8_t* out = made.bytes.data();
    UserPacketHeader header;
    header.connectionId = 1;
    header.session = PeerSession();
    out += WriteUserPacketHeader(out, header);
    AckSection acks;
    acks.byteCount = 16;
    out += WriteAckSection(out, acks);
    for (int m = 0; m < kMessagesPerPacket; ++m)
    {
        const uint16_t inner = static_cast<uint16_t>(2 + 2 + kMessageSize);
        made.envelopeIdAt[m] = size_t(out - made.bytes.data()) + 1 + CurrentLengthSize(inner);
        out += WriteEnvelopeHeader(out, inner, 0);
        out += WriteCurrentMessageHeader(out, 0, kMessageSize, false);
        for (int i = 0; i < kMessageSize; ++i)
            *out++ = static_cast<uint8_t>(m + i);
    }
    made.bytes.resize(size_t(out - made.bytes.data()));
    return made;
}

void Stamp(uint8_t* packet, const Template& shape, uint16_t packetId, uint16_t& reliableId)
{
    WriteU16(packet + 2, packetId);
    for (size_t at : shape.envelopeIdAt)
        WriteU16(packet + at, ++reliableId);
}

struct SummingHandler
{
    bool AcceptReliableId(uint16_t id) { return (sum += id) != 0; }
    void NoteAckDue() {}
    void ProcessMessage(uint8_t, const uint8_t* data, uint16_t length, bool) { sum += length + data[0]; }
    uint64_t sum = 0;
};

void BM_TransportReceiveMorix(benchmark::State& state)
{
    ConnectionConfig config;
    config.AddChannel(kQosReliable);
    config.AcksType = kAcks128;
    HostTopology topology(config, 1);
    NetLibraryManager manager{GlobalConfig()};
    HostProtocol protocol;
    uint64_t delivered = 0;
    struct Context
    {
        HostProtocol* protocol;
        uint64_t* delivered;
    } context{&protocol, &delivered};
    HostProtocolSetup setup;
    setup.manager = &manager;
    setup.topology = &topology;
    setup.connectionCount = 1;
    setup.address = "127.0.0.1";
    setup.events.context = &context;
    setup.events.deliverMessage = [](void* raw, NetMessage* message) {
        Context* c = static_cast<Context*>(raw);
        *c->delivered += message->length;
        c->protocol->ReleaseMessage(message);
    };
    protocol.OpenHostSocket(setup);
    NetConnection* connection = protocol.GetConnection(1);
    connection->protocolMode = kProtocolCurrent;
    connection->peerSession = PeerSession();
    connection->receivedPackets.Reset(0);
    StoreConnectionState(*connection->slot, kConnEstablished);
    NetTimerWheel wheel;
    wheel.Init(1, 12000, NetTimeMs());
    const Template shape = MakeTemplate();
    uint16_t packetId = 0;
    uint16_t reliableId = 0;
    for (auto _ : state)
    {
        for (int p = 0; p < kPackets; ++p)
        {
            NetPacket* packet = protocol.TakeReceivePacket();
            std::memcpy(packet->Data(), shape.bytes.data(), shape.bytes.size());
            packet->length = static_cast<uint16_t>(shape.bytes.size());
            Stamp(packet->Data(), shape, ++packetId, reliableId);
            protocol.ProcessPacket(wheel, *packet);
            protocol.ReleasePacket(packet);
        }
    }
    if (delivered != uint64_t(state.iterations()) * kPackets * kMessagesPerPacket * kMessageSize)
        state.SkipWithError("messages went missing");
    state.SetItemsProcessed(state.iterations() * kPackets * kMessagesPerPacket);
}

void BM_TransportReceiveReaderOnly(benchmark::State& state)
{
    const Template shape = MakeTemplate();
    std::vector<uint8_t> buffer(shape.bytes.size());
    uint16_t packetId = 0;
    uint16_t reliableId = 0;
    for (auto _ : state)
    {
        SummingHandler handler;
        for (int p = 0; p < kPackets; ++p)
        {
            std::memcpy(buffer.data(), shape.bytes.data(), shape.bytes.size());
            Stamp(buffer.data(), shape, ++packetId, reliableId);
            UserPacketView view;
            if (SplitUserPacket(buffer.data(), buffer.size(), kAcks128, view))
                ReadCurrentBodyWith(view.body, view.bodySize, 0, handler);
        }
        benchmark::DoNotOptimize(handler.sum);
    }
    state.SetItemsProcessed(state.iterations() * kPackets * kMessagesPerPacket);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

using namespace MORIX_BENCHMARK_LOCAL;
BENCHMARK(BM_TransportReceiveMorix)->Name("TransportReceive1MReliable/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportReceiveReaderOnly)->Name("TransportReceive1MReliable/Peer")->Unit(benchmark::kMillisecond);
