// A hostile datagram through the transport's readers. The first byte picks: bit 5 the receive
// records, bit 4 a system packet, else a user packet of the current generation (bit 0) or the
// legacy one, with the acknowledgement kind (bits 1..3, modulo 5). The fake connection has
// channels 0..10, one of every kind, so every channel header is read. What must hold: no read
// outside the datagram; every message the body readers hand on lies inside the body and its
// header and combined sub-messages inside the message; the readers' answers agree with the
// checks. For the records the bytes are hostile fragments (id, index, count) for an assembler
// and join table, and ids for the packet and reliable windows: every fragment admitted comes
// back out exactly once, and no join holds more than 128 fragments. With bit 6 the datagram goes
// through a host protocol's whole user-packet path (its connection id and session made to match,
// so the bytes reach the windows, acknowledgements and every channel's delivery): every message
// delivered lies inside its packet, and once the connection is reset no record, packet or
// joined buffer is left out. System packets also go through a host's pre-pass (FuzzPrePass).

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Protocol/ChannelRecords.h"
#include "Modules/MNET/Protocol/HostProtocol.h"
#include "Modules/MNET/Protocol/ReceivePath.h"
#include "Modules/MNET/Protocol/WireFormat.h"
#include "Modules/MNET/Time/NetClock.h"

namespace
{
using namespace morix;
using namespace morix::mnet;

constexpr uint8_t kHighestChannel = 10;

class CheckingHandler : public WireBodyHandler
{
public:
    CheckingHandler(ProtocolMode mode, const uint8_t* body, size_t size) : m_Mode(mode), m_Body(body), m_Size(size) {}
    bool AcceptReliableId(uint16_t reliableId) override { return (reliableId & 3) != 0; }
    void NoteAckDue() override {}
    void ProcessMessage(uint8_t channelId, const uint8_t* data, uint16_t length, bool combined) override
    {
        if (channelId > kHighestChannel || data < m_Body || data + length > m_Body + m_Size)
            std::abort();
        const uint8_t bits = QosPropertiesOf(channelId).bits;
        ChannelHeader header;
        const size_t headerSize = ChannelHeaderSize(m_Mode, bits, combined);
        if (!ReadChannelHeader(data, length, m_Mode, bits, combined, header))
        {
            if (length >= headerSize)
                std::abort();
            return;
        }
        const uint8_t* cursor = data + headerSize;
        size_t remaining = length - headerSize;
        if (!combined)
            return;
        while (remaining > 0)
        {
            const uint8_t* before = cursor;
            const int32_t sub = ReadCombinedLength(cursor, remaining);
            if (sub < 0)
            {
                if (cursor != before)
                    std::abort();
                return;
            }
            if (cursor + sub > data + length || static_cast<size_t>(sub) > remaining)
                std::abort();
            cursor += sub;
            remaining -= static_cast<size_t>(sub);
        }
    }

private:
    ProtocolMode m_Mode;
    const uint8_t* m_Body;
    size_t m_Size;
};

void FuzzSystemPacket(const uint8_t* data, size_t size)
{
    (void)CheckSystemPacket(data, size, 100);
    uint16_t id = 0;
    (void)PeekSystemPacketId(data, size, id);
    ConnectRequest request;
    if (ReadConnectRequest(data, size, request))
    {
        (void)ProtocolModeOfConnectVersion(request.versionField);
        (void)ConnectCrcMatches(kProtocolLegacy, request.crcField, 0x12345678);
        uint8_t out[kRelayConnectPacketSize];
        if (WriteConnectRequest(out, request) != size || std::memcmp(out, data, size) != 0)
            std::abort();
    }
    DisconnectPacket disconnect;
    if (ReadDisconnect(data, size, disconnect))
        (void)ProtocolModeOfDisconnect(disconnect);
    PingPacket ping;
    if (ReadPing(data, size, ping))
    {
        uint8_t out[kPingPacketSize];
        WritePing(out, ping);
        if (std::memcmp(out, data, size) != 0)
            std::abort();
    }
    RelayJoinRequest join;
    (void)ReadRelayJoinRequest(data, size, join);
    RelayJoinAnswer answer;
    (void)ReadRelayJoinAnswer(data, size, answer);
    uint8_t network[8];
    (void)ReadRelayLeaveNotice(data, size, network);
    (void)ReadRelayLeaveRequest(data, size, id);
    (void)ReadRelayKeepAlive(data, size, id);
    BroadcastPacket broadcast;
    if (ReadBroadcast(data, size, broadcast))
    {
        if (broadcast.payload + broadcast.payloadSize != data + size)
            std::abort();
        (void)CheckBroadcastCredentials(broadcast, 1, 2, 3);
    }
}

void FuzzUserPacket(uint8_t selector, const uint8_t* data, size_t size)
{
    const ProtocolMode mode = (selector & 1) ? kProtocolCurrent : kProtocolLegacy;
    const uint32_t acks = static_cast<uint32_t>((selector >> 1) & 7) % 5;
    UserPacketView view;
    const bool split = SplitUserPacket(data, size, acks, view);
    const bool present =
        size >= kUserPacketHeaderSize && CheckAckSectionPresent(1, mode, acks, size - kUserPacketHeaderSize) == kReceiptPass;
    if (split != present)
        std::abort();
    if (!split)
        return;
    (void)CheckUserBodySize(1, view.bodySize, 1494);
    for (uint32_t d = 0; d < view.acks.byteCount * 8u; ++d)
        (void)view.acks.Covers(static_cast<uint16_t>(view.acks.ackId - d));
    CheckingHandler handler(mode, view.body, view.bodySize);
    if (mode == kProtocolCurrent)
        (void)ReadCurrentBody(view.body, view.bodySize, kHighestChannel, handler);
    else
        (void)ReadLegacyBody(view.body, view.bodySize, kHighestChannel, handler);
}
void FuzzReceiveRecords(uint8_t selector, const uint8_t* data, size_t size)
{
    const uint32_t acks = static_cast<uint32_t>((selector >> 1) & 7) % 5;
    FragmentAssembler assembler;
    if (!assembler.Create(ChannelWindowSlots(acks)))
        std::abort();
    const bool ordered = (selector & 1) != 0;
    std::vector<NetMessage> messages(size / 3 + 1);
    size_t admitted = 0;
    size_t out = 0;
    JoinTable join;
    join.Clear();
    auto release = [&](NetMessage* message) {
        if (message == nullptr)
            return false;
        if (message->next != nullptr)
            std::abort();
        ++out;
        return true;
    };
    for (size_t i = 0; i + 3 <= size; i += 3)
    {
        NetMessage& message = messages[i / 3];
        message.fragmentId = data[i];
        message.fragmentIndex = data[i + 1];
        message.fragmentCount = data[i + 2];
        message.length = data[i + 1];
        if (!assembler.InRange(message))
        {
            while (release(assembler.SlideFloorTo(message)))
            {
            }
            continue;
        }
        if (!assembler.Admits(message))
            continue;
        if (ordered)
        {
            if (!assembler.InsertOrdered(message))
                continue;
            ++admitted;
            while (NetMessage* next = assembler.TakeNextInOrder())
            {
                release(next);
                if (!join.Add(*next))
                    join.Clear();
                if (join.GetCount() > kMaxJoinedFragments)
                    std::abort();
            }
        }
        else
        {
            ++admitted;
            if (assembler.InsertUnordered(message))
            {
                while (release(assembler.TakeById(message.fragmentId)))
                {
                }
            }
        }
    }
    for (uint32_t slot = 0; slot < assembler.GetSlotCount(); ++slot)
    {
        while (release(assembler.PopSlot(slot)))
        {
        }
    }
    if (out != admitted)
        std::abort();

    ReceivedPacketWindow window;
    window.Reset(size >= 2 ? ReadU16(data) : 0);
    ReceivedIdBitmap bitmap;
    const uint32_t bits = AckWindowBits(acks == 0 ? 1 : acks);
    if (!bitmap.Reset(bits))
        std::abort();
    ReliableReceiveWindow legacy;
    if (!legacy.Reset(acks == 0 ? 1 : acks))
        std::abort();
    uint8_t ackDue = 0;
    for (size_t i = 0; i + 2 <= size; i += 2)
    {
        const uint16_t id = ReadU16(data + i);
        bool duplicate = false;
        const int32_t lost = window.Update(id, duplicate);
        if (lost < ReceivedPacketWindow::kOverrun || lost > int32_t(ReceivedPacketWindow::kBits))
            std::abort();
        const bool accepted = bitmap.Accept(id, ackDue);
        if (accepted && !bitmap.Test(id))
            std::abort();
        if (accepted && bitmap.Accept(id, ackDue))
            std::abort();
        (void)legacy.Accept(id, ackDue);
    }
}

// One host per acknowledgement kind, each with one connection on channels 0..10.
struct ReceiveHost
{
    ConnectionConfig config;
    HostTopology* topology = nullptr;
    NetLibraryManager* manager = nullptr;
    HostProtocol protocol;
    NetTimerWheel wheel;
};

void CheckDelivered(void* context, NetMessage* message)
{
    HostProtocol* protocol = static_cast<HostProtocol*>(context);
    const NetPacket* packet = message->packet;
    if (message->data != nullptr)
    {
        const size_t extent = packet->kind == kPacketFromFragmentAllocator ? packet->capacity : packet->length;
        if (message->data < packet->Data() || message->data + message->length > packet->Data() + extent)
            std::abort();
    }
    else if (NetMessage* latest = protocol->TakeLatestStateUpdate(message->connectionId, message->channelId))
        protocol->ReleaseMessage(latest);
    protocol->ReleaseMessage(message);
}

ReceiveHost& HostFor(uint32_t acks)
{
    static ReceiveHost* hosts[5] = {};
    if (hosts[acks] == nullptr)
    {
        ReceiveHost* host = new ReceiveHost();
        for (uint8_t qos = 0; qos <= kQosLast; ++qos)
            host->config.AddChannel(qos);
        host->config.AcksType = acks;
        host->topology = new HostTopology(host->config, 1);
        host->manager = new NetLibraryManager(GlobalConfig());
        HostProtocolSetup setup;
        setup.manager = host->manager;
        setup.topology = host->topology;
        setup.connectionCount = 1;
        setup.address = "127.0.0.1";
        setup.events.deliverMessage = &CheckDelivered;
        setup.events.context = &host->protocol;
        host->protocol.OpenHostSocket(setup);
        host->wheel.Init(1, 12000, NetTimeMs());
        hosts[acks] = host;
    }
    return *hosts[acks];
}

void FuzzReceivePath(uint8_t selector, const uint8_t* data, size_t size)
{
    const uint32_t acks = static_cast<uint32_t>((selector >> 1) & 7) % 5;
    ReceiveHost& host = HostFor(acks);
    HostProtocol& protocol = host.protocol;
    NetConnection* connection = protocol.GetConnection(1);
    NetPacket* packet = protocol.TakeReceivePacket();
    if (connection == nullptr || packet == nullptr || size > packet->capacity)
    {
        protocol.ReleasePacket(packet);
        return;
    }
    protocol.ResetProtocolFields(*connection, NetTimeMs());
    connection->protocolMode = (selector & 1) ? kProtocolCurrent : kProtocolLegacy;
    connection->peerSession = 0x4d2b;
    // Half the inputs find the packet window started, the rest complete an accepted connection.
    StoreConnectionState(*connection->slot, (selector & 0x80) ? kConnAccepted : kConnEstablished);
    if ((selector & 0x80) == 0)
        connection->receivedPackets.Reset(size >= 4 ? uint16_t(ReadU16(data + 2) - 1) : 0);
    if (size != 0)
        std::memcpy(packet->Data(), data, size);
    packet->length = static_cast<uint16_t>(size);
    if (size >= kUserPacketHeaderSize)
    {
        WriteU16(packet->Data(), 1);
        WriteSession(packet->Data() + 4, connection->peerSession);
    }
    protocol.ProcessPacket(host.wheel, *packet);
    protocol.ReleasePacket(packet);
    protocol.ResetProtocolFields(*connection, NetTimeMs());
    NetTimerWheel::Unlink(connection->ackNode);
    if (protocol.GetMessagePool().GetOutCount() != 0 || host.manager->GetPools().fragmentedMessages->GetLiveAllocationCount() != 0)
        std::abort();
}

// A system datagram through a host protocol's pre-pass and its worker's dispatch, with the
// host's relay registering or registered, the sender the relay or another address, connection 1
// waiting for its relay answer or idle (the last byte picks), and discovery credentials set:
// relay answers, leave notices and broadcasts are handled on hostile bytes, every broadcast
// event lies inside its packet, and nothing is left out once the connection is released.
void FuzzPrePass(const uint8_t* data, size_t size)
{
    if (size < 3 || data[0] != 0 || data[1] != 0)
        return;
    ReceiveHost& host = HostFor(0);
    HostProtocol& protocol = host.protocol;
    NetConnection* connection = protocol.GetConnection(1);
    NetPacket* packet = protocol.TakeReceivePacket();
    if (connection == nullptr || packet == nullptr || size > packet->capacity)
    {
        protocol.ReleasePacket(packet);
        return;
    }
    const uint8_t pick = data[size - 1];
    sockaddr_in relayAddress = {};
    relayAddress.sin_family = AF_INET;
    relayAddress.sin_port = htons(4000);
    relayAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    RelayRecord& relay = protocol.GetHostRelay();
    ResetRelayRecord(relay, 3);
    std::memcpy(relay.relayAddress, &relayAddress, sizeof(relayAddress));
    relay.relayAddressLength = sizeof(relayAddress);
    StoreRelayState(relay, (pick & 1) ? kRelayHostRegistered : kRelayHostRegistering);
    protocol.SetBroadcastCredentials(0x11223344, 2, 3);
    if (pick & 4)
    {
        ResetRelayRecord(connection->relay, 3);
        StoreRelayState(connection->relay, kRelayConnectionRegistering);
        std::memcpy(connection->peerAddress, &relayAddress, sizeof(relayAddress));
        connection->peerAddressLength = sizeof(relayAddress);
        StoreConnectionState(*connection->slot, kConnConnecting);
    }
    sockaddr_in sender = relayAddress;
    if (pick & 2)
        sender.sin_port = htons(4001);
    std::memcpy(packet->Data(), data, size);
    packet->length = static_cast<uint16_t>(size);
    std::memcpy(packet->address, &sender, sizeof(sender));
    packet->addressLength = sizeof(sender);
    const uint8_t worker = protocol.DispatchSystemPacketEarly(*packet);
    // A connection's relay answer reaches its worker whichever worker the slot names.
    if (worker != kNoWorker || data[2] == kSysRelayJoin)
        protocol.ProcessPacket(host.wheel, *packet);
    protocol.ReleasePacket(packet);
    protocol.ReleaseConnectionResources(*connection);
    StoreConnectionState(*connection->slot, kConnFree);
    if (protocol.GetMessagePool().GetOutCount() != 0)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // An exact copy, so a read one byte past the datagram meets the allocator's red zone.
    std::vector<uint8_t> datagram(data + 1, data + size);
    if (data[0] & 0x40)
        FuzzReceivePath(data[0], datagram.data(), datagram.size());
    else if (data[0] & 0x20)
        FuzzReceiveRecords(data[0], datagram.data(), datagram.size());
    else if (data[0] & 0x10)
    {
        FuzzSystemPacket(datagram.data(), datagram.size());
        FuzzPrePass(datagram.data(), datagram.size());
    }
    else
        FuzzUserPacket(data[0], datagram.data(), datagram.size());
    return 0;
}
