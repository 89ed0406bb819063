// The relay client and the broadcast receiver of a host's protocol. Connections register with
// the relay on their worker (the connect timer runs SendRelayJoin until an answer comes); the
// host registers, keeps alive and leaves from the reactor's periodic step, and the relay's
// answers, notices and received discovery packets are handled in the reactor's pre-pass.
//
// Relay answers and notices count only from the relay server the user named: from any other
// sender they are dropped as malformed, so that no host on the network can register or drop
// our connections. Malformed relay packets never close a connection.
#include "Modules/MNET/Protocol/Relay.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Protocol/HostProtocol.h"
#include "Modules/MNET/Time/NetClock.h"

namespace morix::mnet
{
namespace
{
// Family, port and address equal (the padding of the storage is not compared). The stored
// addresses are byte arrays of any alignment: copied out before they are read.
bool SameSocketAddress(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength)
{
    // A length of 0, as in a record whose relay address was not filled in, ends here, so such a
    // record matches no sender at all.
    if (aLength < sizeof(sa_family_t) || bLength < sizeof(sa_family_t))
        return false;
    sockaddr_storage left = {};
    sockaddr_storage right = {};
    // Each copy stops at the smaller of the given length and the storage; bytes that were not
    // given stay zero.
    std::memcpy(&left, a, aLength < sizeof(left) ? aLength : sizeof(left));
    std::memcpy(&right, b, bLength < sizeof(right) ? bLength : sizeof(right));
    if (left.ss_family != right.ss_family)
        return false;
    // Both lengths must cover the whole structure of the family. A truncated address, or a family
    // other than these two, falls through to false rather than being compared in part.
    if (left.ss_family == AF_INET && aLength >= sizeof(sockaddr_in) && bLength >= sizeof(sockaddr_in))
    {
        const sockaddr_in* l = reinterpret_cast<const sockaddr_in*>(&left);
        const sockaddr_in* r = reinterpret_cast<const sockaddr_in*>(&right);
        return l->sin_port == r->sin_port && l->sin_addr.s_addr == r->sin_addr.s_addr;
    }
    if (left.ss_family == AF_INET6 && aLength >= sizeof(sockaddr_in6) && bLength >= sizeof(sockaddr_in6))
    {
        const sockaddr_in6* l = reinterpret_cast<const sockaddr_in6*>(&left);
        const sockaddr_in6* r = reinterpret_cast<const sockaddr_in6*>(&right);
        // Flow information and scope id take no part in the comparison.
        return l->sin6_port == r->sin6_port && std::memcmp(&l->sin6_addr, &r->sin6_addr, sizeof(in6_addr)) == 0;
    }
    return false;
}

// The sender check shared by the three relay handlers. It writes the log line itself, so a caller
// only has to return on false. The address passed in is the one currently stored, which changes
// when the alternate relay is taken.
bool FromAddress(const NetPacket& packet, const uint8_t* address, uint32_t length)
{
    if (SameSocketAddress(packet.address, packet.addressLength, address, length))
        return true;
    LogPrintf("Log: malformed connection packet from relay come in\n");
    return false;
}

// Reads in the machine's byte order through memcpy, because the value may start at an odd offset
// such as byte 3 of a leave notice. Both ids compared there are read this way, so the byte order
// does not affect the result.
uint64_t Read64(const uint8_t* bytes)
{
    uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}
} // namespace

// Leaves the relay address, the alternate address and the last packet time as they were; the
// overload with attempts also turns the alternate address off.
void ResetRelayRecord(RelayRecord& record)
{
    std::memset(record.networkId, 0xFF, sizeof(record.networkId));
    std::memset(record.sourceId, 0xFF, sizeof(record.sourceId));
    record.nodeId = 0;
    record.state.store(kRelayHostIdle, std::memory_order_seq_cst);
    record.attemptsLeft = 0;
    record.ownNodeId = 0;
    record.peerNodeId = 0;
}

void ResetRelayRecord(RelayRecord& record, uint8_t attempts)
{
    ResetRelayRecord(record);
    record.attemptsLeft = attempts;
    record.alternateTried = false;
    // Both senders take the alternate only when its length is above 0, so -1 disables it until a
    // caller stores one.
    record.alternateAddressLength = -1;
}

// Fields that belong to a state have to be written before this call: a thread that reads the new
// state through State() then also sees them.
void StoreRelayState(RelayRecord& record, uint32_t state)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    record.state.store(state, std::memory_order_seq_cst);
}

// Performs one attempt per call and arms the timer for the next. With 3 attempts left, the first
// two calls send with 2 and then 1 left; the third sends nothing to that address and either moves
// to the alternate relay or drops the connection.
void HostProtocol::SendRelayJoin(NetTimerWheel& wheel, NetConnection& connection)
{
    // Unlinked before anything else, because the node is linked again at the end; a timer that
    // fires after the connection has left the connecting state also stops here.
    NetTimerWheel::Unlink(connection.connectNode);
    if (connection.State() != kConnConnecting)
        return;
    RelayRecord& relay = connection.relay;
    const uint8_t attempts = relay.attemptsLeft;
    if (attempts > 0)
        --relay.attemptsLeft;
    if (attempts <= 1)
    {
        // The fresh count comes from the topology's default configuration. Without a topology it
        // is 0, which rules out the alternate and ends the registration.
        const uint8_t fresh = m_Topology != nullptr ? m_Topology->DefaultConfig.MaxConnectionAttempt : 0;
        if (relay.alternateAddressLength > 0 && !relay.alternateTried && fresh != 0 &&
            uint32_t(relay.alternateAddressLength) <= kPacketAddressCapacity)
        {
            relay.alternateTried = true;
            // Replacing the peer address also changes whose answers count, since
            // HandleRelayJoinAnswer compares the sender with it. The request below goes to the new
            // address in this same call, and alternateTried keeps this switch from happening
            // twice.
            std::memcpy(connection.peerAddress, relay.alternateAddress, size_t(relay.alternateAddressLength));
            connection.peerAddressLength = uint32_t(relay.alternateAddressLength);
            relay.attemptsLeft = fresh;
        }
        else
        {
            LogPrintf(
                "Log: cannot connect to relay server after %d attempt to address {%s}\n", int(connection.config->MaxConnectionAttempt),
                SocketAddressToString(reinterpret_cast<const sockaddr*>(connection.peerAddress), connection.peerAddressLength).c_str());
            connection.error = kErrTimeout;
            DropConnection(connection);
            return;
        }
    }
    RelayJoinRequest request;
    std::memcpy(request.networkId, relay.networkId, 8);
    std::memcpy(request.sourceId, relay.sourceId, 8);
    request.nodeId = relay.nodeId;
    // The relay's answer is matched to its connection by this id, looked up in
    // HandleRelayJoinAnswer.
    request.connectionId = connection.ownId;
    uint8_t bytes[kRelayJoinRequestSize];
    const size_t size = WriteRelayJoinRequest(bytes, request);
    SendDatagram(bytes, size, connection.peerAddress, connection.peerAddressLength);
    const uint32_t retry = m_Topology != nullptr ? m_Topology->DefaultConfig.RelayConnectRetryTimeout : 5000;
    // Armed whatever became of the datagram, so a lost request is simply repeated at the next
    // attempt.
    wheel.AddConnection(connection, retry);
}

// Checks run from packet to connection: the form, the connection id, the sender, then the
// registration state. The sender can be checked only once the id has named the connection whose
// peer address is expected.
void HostProtocol::HandleRelayJoinAnswer(NetTimerWheel& wheel, NetPacket& packet)
{
    RelayJoinAnswer answer;
    if (!ReadRelayJoinAnswer(packet.Data(), packet.length, answer))
    {
        LogPrintf("Log: malformed connection packet from relay come in\n");
        return;
    }
    NetConnection* connection = GetConnection(answer.connectionId);
    if (connection == nullptr)
    {
        LogPrintf("Log: malformed connection packet from relay come in, connection id is not in the allowed range\n");
        return;
    }
    if (!FromAddress(packet, connection->peerAddress, connection->peerAddressLength))
        return;
    // The established state is let through so that a repeated answer is not logged as an error; it
    // is dropped quietly further down.
    const uint32_t state = connection->relay.State();
    if (state != kRelayConnectionRegistering && state != kRelayConnectionEstablished)
    {
        LogPrintf("Error: receive relay packet for connection {%d} which in the wrong state {%d}\n", int(answer.connectionId), int(state));
        return;
    }
    if (answer.error != 0)
    {
        // Only a connection still waiting for the relay is dropped by its refusal.
        if (connection->State() != kConnConnecting)
            return;
        LogPrintf("Error: relay connection request for connection {%d} failed with error code {%d}\n", int(answer.connectionId),
                  int(answer.error));
        DropConnection(*connection);
        return;
    }
    // A request that was retried can be answered twice. The second answer must not reset the
    // attempts and start the handshake again.
    if (state == kRelayConnectionEstablished)
        return;
    if (connection->State() != kConnConnecting)
        return;
    connection->relay.ownNodeId = answer.ownNodeId;
    // A peer node that is already known is kept; the answer fills it in only while it is 0.
    if (connection->relay.peerNodeId == 0)
        connection->relay.peerNodeId = answer.peerNodeId;
    // Stored after the node ids, because FlushPacket puts both of them into the relay prefix of
    // relayed packets.
    StoreRelayState(connection->relay, kRelayConnectionEstablished);
    // The handshake starts at once through the relay, its attempts the connection's own.
    NetTimerWheel::Unlink(connection->connectNode);
    connection->connectAttemptsLeft = connection->config->MaxConnectionAttempt;
    ConnectAttempt(wheel, *connection);
}

// Ends the host's registration one way or the other: registered with its node id, or left. An
// answer of the wrong size or from another sender changes nothing, and RelayHostStep goes on
// retrying.
void HostProtocol::HandleHostRelayAnswer(const NetPacket& packet)
{
    if (packet.length != kRelayJoinAnswerSize)
    {
        LogPrintf("Log: malformed connection packet from relay come in\n");
        return;
    }
    RelayRecord& relay = m_HostRelay;
    if (!FromAddress(packet, relay.relayAddress, relay.relayAddressLength))
        return;
    // An answer that comes late, for example after the user asked to leave, is ignored and cannot
    // bring the host back to registered.
    if (relay.State() != kRelayHostRegistering)
        return;
    RelayJoinAnswer answer;
    if (!ReadRelayJoinAnswer(packet.Data(), packet.length, answer))
        return;
    // The first keep-alive is timed from the arrival of this answer.
    relay.lastPacketTime = packet.receiveTime;
    if (answer.error != 0)
    {
        LogPrintf("Error: host connection request failed with error code {%d}\n", int(answer.error));
        // A refusal is final: RelayHostStep has no work in the left state, so neither the
        // remaining attempts nor the alternate address is used.
        StoreRelayState(relay, kRelayHostLeft);
        return;
    }
    // A host is itself the node it registers, so both ids must agree. An answer with own id 1 and
    // peer id 2 ends the registration as failed.
    if (answer.peerNodeId != answer.ownNodeId)
    {
        LogPrintf("Error: host connection request failed host nodeid assignment\n");
        StoreRelayState(relay, kRelayHostLeft);
        return;
    }
    relay.ownNodeId = answer.peerNodeId;
    StoreRelayState(relay, kRelayHostRegistered);
}

void HostProtocol::HandleRelayLeaveNotice(const NetPacket& packet)
{
    if (packet.length != kRelayLeaveNoticeSize)
    {
        LogPrintf("Log: malformed disconnection packet from relay come in\n");
        return;
    }
    RelayRecord& relay = m_HostRelay;
    if (!FromAddress(packet, relay.relayAddress, relay.relayAddressLength))
        return;
    // One bit test covers both registered states: 8 and 12 contain the bit 8, while idle 1, leave
    // requested 2, left 3 and registering 4 do not.
    if ((relay.State() & kRelayHostRegistered) == 0)
    {
        LogPrintf("Log: host has been already disconnected\n");
        return;
    }
    // The network id follows the first 3 bytes of the notice. The exact length check above makes
    // sure that it is there.
    const uint64_t received = Read64(packet.Data() + 3);
    const uint64_t own = Read64(relay.networkId);
    if (received != own)
    {
        LogPrintf("Log: disconnection packet for network {%llX} doesn't match host network {%llX}\n", (unsigned long long)received,
                  (unsigned long long)own);
        return;
    }
    StoreRelayState(relay, kRelayHostLeft);
}

// Does at most one thing per call, chosen by the state, and sends no more than one datagram. Times
// are in the unit of now, and lastPacketTime is the base of both the retry and the keep-alive
// interval.
void HostProtocol::RelayHostStep(uint32_t now)
{
    RelayRecord& relay = m_HostRelay;
    const ConnectionConfig* defaults = m_Topology != nullptr ? &m_Topology->DefaultConfig : nullptr;
    const uint32_t retry = defaults != nullptr ? defaults->RelayConnectRetryTimeout : 5000;
    const uint32_t keepAlive = defaults != nullptr ? defaults->RelayKeepAliveTimeout : 5000;
    uint8_t bytes[kRelayJoinRequestSize];
    switch (relay.State())
    {
        case kRelayHostRegistering:
        {
            // Waits while the due time is still ahead. With a last packet at 1000 and a retry of
            // 5000, a step at 5999 returns and a step at 6001 goes on.
            if (IsNewerId32(relay.lastPacketTime + retry, now))
                return;
            // Counted down before sending: 3 attempts left give two requests, with 2 and then 1
            // left, and the third due step switches to the alternate relay or gives up.
            if (relay.attemptsLeft > 0)
                --relay.attemptsLeft;
            if (relay.attemptsLeft == 0)
            {
                const uint8_t fresh = defaults != nullptr ? defaults->MaxConnectionAttempt : 0;
                if (relay.alternateAddressLength > 0 && !relay.alternateTried && fresh != 0 &&
                    uint32_t(relay.alternateAddressLength) <= kRelayAddressCapacity)
                {
                    relay.alternateTried = true;
                    // From here on the handlers accept answers and notices only from the
                    // alternate, since they compare senders with this address. The first request
                    // to it leaves in this same step.
                    std::memcpy(relay.relayAddress, relay.alternateAddress, size_t(relay.alternateAddressLength));
                    relay.relayAddressLength = uint32_t(relay.alternateAddressLength);
                    relay.attemptsLeft = fresh;
                }
                else
                {
                    StoreRelayState(relay, kRelayHostLeft);
                    LogPrintf("Warning: Cannot connect to relay server after {%d} attempt\n", int(fresh));
                    return;
                }
            }
            relay.lastPacketTime = now;
            RelayJoinRequest request;
            std::memcpy(request.networkId, relay.networkId, 8);
            std::memcpy(request.sourceId, relay.sourceId, 8);
            request.nodeId = relay.nodeId;
            request.connectionId = 0;
            const size_t size = WriteRelayJoinRequest(bytes, request);
            SendDatagram(bytes, size, relay.relayAddress, relay.relayAddressLength);
            return;
        }
        case kRelayHostLeaveRequested:
        {
            // A node id of 0 means that the relay has not assigned one, so there is no
            // registration to cancel. The host counts as left either way; the request is sent once
            // and no answer is awaited.
            if (relay.ownNodeId != 0)
            {
                const size_t size = WriteRelayLeaveRequest(bytes, relay.ownNodeId);
                SendDatagram(bytes, size, relay.relayAddress, relay.relayAddressLength);
            }
            StoreRelayState(relay, kRelayHostLeft);
            return;
        }
        case kRelayHostRegistered:
        case kRelayHostReported:
        {
            if (IsNewerId32(relay.lastPacketTime + keepAlive, now))
                return;
            // The time of sending is stored, so the next keep-alive is a full interval away
            // whether or not the relay answers.
            relay.lastPacketTime = now;
            const size_t size = WriteRelayKeepAlive(bytes, relay.ownNodeId);
            SendDatagram(bytes, size, relay.relayAddress, relay.relayAddressLength);
            return;
        }
        default: return;
    }
}

void HostProtocol::SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion)
{
    // Cleared first because HandleBroadcast compares the whole block; leftover bytes between or
    // behind the three values would make equal credentials differ.
    std::memset(m_BroadcastCredentials, 0, sizeof(m_BroadcastCredentials));
    WriteU32(m_BroadcastCredentials, key);
    WriteU32(m_BroadcastCredentials + kBroadcastCredentialsSize, version);
    WriteU32(m_BroadcastCredentials + kBroadcastCredentialsSize + 4, subversion);
}

// Turns a discovery packet into a message for the host's user. The payload is not copied: the
// message points into the packet and holds a reference to it.
void HostProtocol::HandleBroadcast(NetPacket& packet)
{
    if (packet.length < kBroadcastHeaderSize)
        return;
    uint8_t* data = packet.Data();
    // Byte for byte: the zero padding of the block counts as much as the key.
    if (std::memcmp(data + 5, m_BroadcastCredentials, sizeof(m_BroadcastCredentials)) != 0)
    {
        LogPrintf("incoming broadcast packet has wrong credentials\n");
        return;
    }
    // An answer goes to the socket of the host that broadcast, not to its sending socket.
    sa_family_t family = 0;
    if (packet.addressLength >= sizeof(family))
        std::memcpy(&family, packet.address, sizeof(family));
    // Bytes 3 and 4 of the packet overwrite the port as they stand, so they are already in network
    // order: 0x1E 0x61 becomes port 7777. The IP address stays that of the sender.
    if (family == AF_INET && packet.addressLength >= sizeof(sockaddr_in))
        std::memcpy(packet.address + offsetof(sockaddr_in, sin_port), data + 3, 2);
    else if (family == AF_INET6 && packet.addressLength >= sizeof(sockaddr_in6))
        std::memcpy(packet.address + offsetof(sockaddr_in6, sin6_port), data + 3, 2);
    if (m_Events.deliverMessage == nullptr)
        return;
    NetMessage* message = m_Messages.Take();
    // With no message record free the broadcast is dropped without a log line.
    if (message == nullptr)
        return;
    message->hostId = static_cast<uint16_t>(m_HostId);
    message->connectionId = 0;
    message->channelId = kEventChannelId;
    message->session = 0;
    message->hostGeneration = packet.hostGeneration;
    message->owner = 0;
    message->combined = false;
    // The message's own reference, taken before the message is handed over, keeps the bytes behind
    // message->data alive after the receive side lets go of the packet.
    packet.refCount.fetch_add(1, std::memory_order_acq_rel);
    message->packet = &packet;
    message->data = data + kBroadcastHeaderSize;
    // A packet of exactly the header size is delivered as a message of length 0.
    message->length = static_cast<uint16_t>(packet.length - kBroadcastHeaderSize);
    // Delivered before the event is signalled, so whoever is woken finds the message in place. The
    // message belongs to the receiver from here on.
    m_Events.deliverMessage(m_Events.context, message);
    if (m_Events.eventAvailable != nullptr)
        m_Events.eventAvailable(m_Events.context, m_HostId);
}
} // namespace morix::mnet
