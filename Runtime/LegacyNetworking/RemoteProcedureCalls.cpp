// The manager's side of remote procedure calls: sending to the server, to every client and to
// one player (directly or through the proxy), the server's forwarding of the calls it receives,
// its buffer of calls replayed to players that join later, the removal of buffered calls and
// the network clock.
#include "Runtime/LegacyNetworking/RemoteProcedureCalls.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

namespace morix
{
// Carries script calls between peers and keeps the server's buffer for late joiners. DispatchRPC
// sends a client's call to the server and the server's own call to its clients, while CallOnPlayer
// addresses one player. ForwardReceivedRPC takes a call that reached the server, passes it on
// through CallOnAllClients and stores it when its mode has the buffered bit. ReplayRPCBuffer later
// sends the stored entries in the order they were added, and RemoveRPCs takes entries out again.
// The sends share m_Peer, and relayed players are reached through proxyAddress.
uint64_t GetNetworkTimeMS() { return peernet::GetTimeMS(); }
double NetworkTimeFromMS(uint64_t milliseconds) { return static_cast<double>(milliseconds) / 1000.0; }
double GetNetworkTime() { return NetworkTimeFromMS(GetNetworkTimeMS()); }

// The relay bit and target are written only for a one-player target, so ReadRPCHeader can tell
// from the mode alone whether to expect them. Mode 7 masks to 7 & 3 = 3 and gets the relay bit;
// mode 6 masks to 2 and ends after the mode bits.
void WriteRPCHeader(peernet::BitStream& stream, const NetworkViewID& viewID, const RPCHeader& header)
{
    viewID.Pack(stream);
    const uint8_t mode = header.mode;
    stream.WriteBits(&mode, kRPCModeBits, true);
    if (RPCTargetOf(header.mode) != kRPCTargetPlayer)
        return;
    stream.WriteBit(header.relay);
    if (header.relay)
        stream.Write(header.relayTarget);
}

// Must read the same fields in the same order as WriteRPCHeader. After a false return the header
// may be partly filled and the stream partly consumed.
bool ReadRPCHeader(peernet::BitStream& stream, NetworkViewID& viewID, RPCHeader& header)
{
    header = RPCHeader();
    if (!viewID.Unpack(stream))
        return false;
    uint8_t mode = 0;
    if (!stream.ReadBits(&mode, kRPCModeBits, true))
        return false;
    header.mode = static_cast<RPCMode>(mode & 7u);
    if (RPCTargetOf(header.mode) != kRPCTargetPlayer)
        return true;
    if (!stream.ReadBit(header.relay))
        return false;
    return !header.relay || stream.Read(header.relayTarget);
}

namespace
{
// Every call goes the same way: high priority, reliable ordered on channel 0, one system.
bool Call(RakPeerInterface* peer, const char* name, const uint8_t* data, uint32_t bits, const SystemAddress& target,
          const uint64_t* timestamp, peernet::PacketPriority priority = peernet::HIGH_PRIORITY)
{
    return peer != nullptr &&
           peer->RPC(name, reinterpret_cast<const char*>(data), bits, priority, peernet::RELIABLE_ORDERED, 0, target, false, timestamp);
}

bool CallThroughProxy(RakPeerInterface* peer, uint8_t proxyId, const SystemAddress& finalTarget, const SystemAddress& proxy,
                      const char* name, const uint8_t* data, uint32_t bits, const uint64_t* timestamp,
                      peernet::PacketPriority priority = peernet::HIGH_PRIORITY)
{
    return peer != nullptr && peer->RPCThroughProxy(proxyId, finalTarget, name, reinterpret_cast<const char*>(data), bits, priority,
                                                    peernet::RELIABLE_ORDERED, 0, proxy, timestamp);
}

// A shift by a negative count or by 32 and more is undefined in C++, so groups outside 0 to 31 get
// an empty mask. Group 3 gives 1 << 3 = 8.
uint32_t MaskBitOfGroup(int32_t group) { return group >= 0 && group < 32 ? 1u << static_cast<uint32_t>(group) : 0u; }
} // namespace

// A client makes one call to the server whatever the mode, and buffering is left to the server
// when the call arrives there. On the server the mode decides only whether the call is stored.
void NetworkManager::DispatchRPC(const char* name, RPCMode mode, const peernet::BitStream& parameters, const NetworkViewID& viewID,
                                 int32_t group)
{
    const uint64_t time = GetNetworkTimeMS();
    const uint8_t* data = parameters.GetData();
    const uint32_t bits = parameters.GetNumberOfBitsUsed();
    if (IsClient())
    {
        if (useProxy && MaySendTo(serverAddress, group))
        {
            NetLogFull(nullptr, "Performing proxied RPC '%s' to server %s", name, AddressText(serverAddress).c_str());
            if (!CallThroughProxy(m_Peer, kMsgRelayToServer, serverAddress, proxyAddress, name, data, bits, &time))
                NetLogError(nullptr, "Couldn't send proxied RPC function '%s' to proxy server\n", name);
        }
        else if (!Call(m_Peer, name, data, bits, serverAddress, &time))
            NetLogError(nullptr, "Couldn't send RPC function '%s' to server\n", name);
        return;
    }
    if (!IsServer())
        return;
    CallOnAllClients(name, parameters, peernet::HIGH_PRIORITY, SystemAddress(), &time, group);
    NetLogInfo(nullptr, "Sent RPC call '%s' to all connected clients\n", name);
    if (IsBufferedRPC(mode))
        StoreBufferedRPC(name, m_PlayerIndex, viewID, group, parameters);
}

// A failed send is logged and the loop goes on, so one client can't keep the call from the rest. A
// null timestamp is allowed, for calls that arrived without one.
void NetworkManager::CallOnAllClients(const char* name, const peernet::BitStream& parameters, peernet::PacketPriority priority,
                                      const SystemAddress& excluded, const uint64_t* timestamp, int32_t group)
{
    const uint8_t* data = parameters.GetData();
    const uint32_t bits = parameters.GetNumberOfBitsUsed();
    for (const NetworkPlayerRecord& record : m_Players)
    {
        if (record.address == excluded || !MaySendTo(record.address, group) || record.leaving)
            continue;
        if (record.relayed)
        {
            if (!CallThroughProxy(m_Peer, kMsgRelayToClient, record.address, proxyAddress, name, data, bits, timestamp, priority))
                NetLogError(nullptr, "Couldn't send RPC function '%s' through proxy\n", name);
        }
        else if (!Call(m_Peer, name, data, bits, record.address, timestamp, priority))
            NetLogError(nullptr, "Couldn't send RPC function '%s'\n", name);
    }
}

void NetworkManager::CallOnPlayer(const char* name, const NetworkPlayerRecord* player, const peernet::BitStream& parameters, int32_t group)
{
    if (player == nullptr || !MaySendTo(player->address, group))
        return;
    const uint64_t time = GetNetworkTimeMS();
    const uint8_t* data = parameters.GetData();
    const uint32_t bits = parameters.GetNumberOfBitsUsed();
    bool sent = false;
    // A client behind a proxy uses the relay to the server, the server uses the proxy only for
    // players marked as relayed, and the remaining cases go straight to the player's address.
    if (IsClient() && useProxy)
    {
        NetLogFull(nullptr, "Client sending specific target RPC '%s' to %s", name, AddressText(player->address).c_str());
        sent = CallThroughProxy(m_Peer, kMsgRelayToServer, player->address, proxyAddress, name, data, bits, &time);
    }
    else if (IsServer() && player->relayed)
    {
        NetLogFull(nullptr, "Server sending specific target RPC '%s' to %s", name, AddressText(player->address).c_str());
        sent = CallThroughProxy(m_Peer, kMsgRelayToClient, player->address, proxyAddress, name, data, bits, &time);
    }
    else
        sent = Call(m_Peer, name, data, bits, player->address, &time);
    if (!sent)
        NetLogError(nullptr, "Couldn't send RPC function '%s'\n", name);
}

void NetworkManager::ForwardToPlayer(const char* name, const peernet::BitStream& parameters, NetworkPlayer player)
{
    const NetworkPlayerRecord* record = FindPlayer(player);
    if (record == nullptr)
    {
        NetLogError(nullptr, "Couldn't relay RPC call '%s' because the player %d is not connected", name, player);
        return;
    }
    const uint64_t time = GetNetworkTimeMS();
    const uint8_t* data = parameters.GetData();
    const uint32_t bits = parameters.GetNumberOfBitsUsed();
    bool sent = false;
    if (record->relayed)
    {
        NetLogFull(nullptr, "Server sending proxied relay specific target RPC '%s' to %s", name, AddressText(record->address).c_str());
        sent = CallThroughProxy(m_Peer, kMsgRelayToClient, record->address, proxyAddress, name, data, bits, &time);
    }
    else
        sent = Call(m_Peer, name, data, bits, record->address, &time);
    if (!sent)
        NetLogError(nullptr, "Couldn't relay RPC call '%s'", name);
}

void NetworkManager::ForwardReceivedRPC(const char* name, RPCMode mode, const NetworkViewID& viewID, int32_t group,
                                        const RPCParameters& call)
{
    const RPCMode target = RPCTargetOf(mode);
    NetLogFull(nullptr, "Relay RPC - name: %s - mode %d - sender %s", name, static_cast<int32_t>(target), AddressText(call.sender).c_str());
    if (!IsServer())
        return;
    // The arriving bytes as a stream of their own: the forwarded call carries them unchanged.
    const size_t bytes = (static_cast<size_t>(call.numberOfBitsOfData) + 7) / 8;
    // The byte count above rounds up: 13 bits give (13 + 7) / 8 = 2 bytes. WriteBits gets false
    // for right alignment because these are stream bits, whose last partial byte is filled from
    // its high end.
    peernet::BitStream parameters;
    if (call.input != nullptr && bytes > 0)
        parameters.WriteBits(call.input, call.numberOfBitsOfData, false);
    // Others and All are treated alike: the sender is excluded in both and doesn't get its own
    // call back from the server. Calls with other targets aren't sent on here, yet are still
    // stored below if the buffered bit is set.
    if (target == kRPCTargetOthers || target == kRPCTargetAll)
    {
        const uint64_t timestamp = call.remoteTimestamp;
        CallOnAllClients(name, parameters, peernet::HIGH_PRIORITY, call.sender, call.hasTimestamp ? &timestamp : nullptr, group);
    }
    if (IsBufferedRPC(mode))
        StoreBufferedRPC(name, PlayerIndexFromAddress(call.sender), viewID, group, parameters);
}

// The record keeps its own copy of the bytes, because the caller's stream may be gone by the time
// a later player joins. No time is stored, so a replayed call carries the time of the replay.
void NetworkManager::StoreBufferedRPC(const char* name, int32_t sender, const NetworkViewID& viewID, int32_t group,
                                      const peernet::BitStream& parameters)
{
    BufferedRPCRecord record;
    record.name = String(name != nullptr ? name : "", kMemString);
    record.viewID = viewID;
    record.sender = sender;
    record.group = group;
    const uint32_t bytes = parameters.GetNumberOfBytesUsed();
    record.parameters.resize_uninitialized(bytes);
    if (bytes > 0)
        std::memcpy(record.parameters.data(), parameters.GetData(), bytes);
    m_RPCBuffer.push_back(std::move(record));
    NetLogInfo(nullptr, "Added RPC '%s' to buffer.", name);
}

// Sends the entries front to back, the order in which StoreBufferedRPC appended them, so a later
// call still follows the ones it builds on.
void NetworkManager::ReplayRPCBuffer(const NetworkPlayerRecord& player)
{
    const uint64_t time = GetNetworkTimeMS();
    // The player record may live in the table this loop never changes; copy what the calls need.
    const SystemAddress address = player.address;
    const bool relayed = player.relayed;
    for (size_t i = 0; i < m_RPCBuffer.size(); ++i)
    {
        const BufferedRPCRecord& record = m_RPCBuffer[i];
        // Only whole bytes were stored, so a 13-bit call is replayed as 2 * 8 = 16 bits. The
        // padding goes unread because InvokeRPCMethod takes just what the method's parameters
        // need.
        const uint32_t bits = static_cast<uint32_t>(record.parameters.size()) * 8u;
        if (relayed)
        {
            if (!CallThroughProxy(m_Peer, kMsgRelayToClient, address, proxyAddress, record.name.c_str(), record.parameters.data(), bits,
                                  &time))
                MORIX_LOG_ERROR("Couldn't send buffered RPCs to proxied client");
        }
        else if (!Call(m_Peer, record.name.c_str(), record.parameters.data(), bits, address, &time))
            MORIX_LOG_ERROR("Couldn't send buffered RPCs to client");
    }
}

// Player, view and group must all match for an entry to go; kNoNetworkPlayer and the unassigned
// view act as wildcards for the first two. A client only sends the request and leaves the buffer
// to the server.
void NetworkManager::RemoveRPCs(NetworkPlayer player, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (IsClient())
    {
        m_Scratch.Reset();
        m_Scratch.Write(static_cast<uint8_t>(kMsgRemoveRPCs));
        m_Scratch.Write(player);
        viewID.Pack(m_Scratch);
        m_Scratch.Write(groupMask);
        if (m_Peer != nullptr && m_Peer->Send(&m_Scratch, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, serverAddress, false))
            NetLogInfo(nullptr, "Sent remove RPCs player command to server");
        else
            NetLogError(nullptr, "Failed to send remove RPCs command to network");
        return;
    }
    if (!IsServer())
        return;
    const bool anyView = viewID == NetworkViewID::Unassigned();
    int32_t removed = 0;
    for (size_t i = 0; i < m_RPCBuffer.size();)
    {
        const BufferedRPCRecord& record = m_RPCBuffer[i];
        // With mask 10 (groups 1 and 3), an entry in group 3 gives 10 & 8 = 8 and passes, while
        // one in group 2 gives 10 & 4 = 0 and stays.
        const bool matches = (groupMask & MaskBitOfGroup(record.group)) != 0 && (anyView || record.viewID == viewID) &&
                             (player == kNoNetworkPlayer || record.sender == player);
        if (!matches)
        {
            ++i;
            continue;
        }
        // The log must come before the erase, because record refers into the buffer. After the
        // erase the next entry has moved into this slot, so the index advances only for entries
        // that stay.
        NetLogInfo(nullptr, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", record.name.c_str(),
                   record.viewID.ToText().c_str(), record.sender, record.group);
        m_RPCBuffer.erase(m_RPCBuffer.begin() + static_cast<std::ptrdiff_t>(i));
        ++removed;
    }
    NetLogInfo(nullptr, "%d RPC function were removed with RemoveRPC", removed);
}
} // namespace morix
