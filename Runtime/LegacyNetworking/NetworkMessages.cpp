// The handling of every packet the frame drain takes: the peer's connection events, the
// engine's init handshake, the proxy's relay messages and the hand-over of calls and state.
#include "Runtime/LegacyNetworking/NetworkMessages.h"

#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/LegacyNetworking/ConnectionTester.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkNotifications.h"

namespace morix
{
namespace
{
using namespace peernet;

// The relayed client's message starts after the id byte and the client's address.
constexpr uint32_t kRelayedMessageOffset = 7;

// The buffer has room for a 64-bit number in decimal, at most 20 digits, and its terminator.
String GuidText(const RakNetGUID& guid)
{
    char text[32] = {};
    guid.ToString(text);
    return String(text, kMemString);
}
} // namespace

// One schedule shared by every caller, built on the first call and handed out by reference, so
// changes made through it persist between calls.
ConnectSchedule& LegacyConnectSchedule()
{
    static ConnectSchedule schedule;
    return schedule;
}

// Replaces whatever the shared scratch stream held with the whole packet, id byte included, and
// leaves the read position at the start. Handlers therefore skip 8 bits before the first field,
// and must finish reading a request before they build a reply in the same stream.
void NetworkManager::LoadScratch(const Packet& packet)
{
    m_Scratch.Reset();
    m_Scratch.Write(reinterpret_cast<const char*>(packet.data), packet.length);
}

// Sends the scratch stream to one address, reliably and in order on channel 0, so handshake
// messages to the same peer cannot overtake each other. False means there is no peer or the peer
// refused the message.
bool NetworkManager::SendScratch(const SystemAddress& target)
{
    return m_Peer != nullptr && m_Peer->Send(&m_Scratch, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
}

// Works on m_CurrentPacket, which must be set for the duration of the call; with none, nothing
// happens. The id is passed separately because a timestamped packet does not begin with it.
// Refused or failed connection attempts are logged and reported to scripts with the message id as
// the code.
void NetworkManager::ProcessPacket(uint8_t messageId)
{
    const Packet* packet = m_CurrentPacket;
    if (packet == nullptr)
        return;
    const SystemAddress sender = packet->systemAddress;
    const AddressText from(sender);
    switch (messageId)
    {
        case ID_PING: return;
        case ID_RPC:
            // The packet goes in whole, and the peer looks up and runs the registered procedure. A
            // non-null answer is the error text, which is logged as data through "%s" and not used
            // as a format.
            if (m_Peer != nullptr)
                if (const char* error =
                        m_Peer->HandleRPCPacket(reinterpret_cast<const char*>(packet->data), static_cast<int32_t>(packet->length), sender))
                    NetLogError(nullptr, "%s", error);
            return;
        case ID_CONNECTION_REQUEST_ACCEPTED: HandleConnectionAccepted(sender); return;
        case ID_CONNECTION_ATTEMPT_FAILED:
            MORIX_LOG_ERROR("The connection request to %s failed. Are you sure the server can be connected to?", from.c_str());
            NotifyAllGameObjectsWithCode(kOnFailedToConnectMessage, ID_CONNECTION_ATTEMPT_FAILED);
            return;
        case ID_ALREADY_CONNECTED:
            NetLogError(nullptr,
                        "Failed to connect to %s because this system is already connected. This can occur when the network connection is "
                        "disconnected too quickly for the remote system to receive the disconnect notification, for example when using "
                        "Network.Disconnect(0).",
                        from.c_str());
            NotifyAllGameObjectsWithCode(kOnFailedToConnectMessage, ID_ALREADY_CONNECTED);
            return;
        case ID_NEW_INCOMING_CONNECTION: HandleNewIncomingConnection(sender); return;
        case ID_NO_FREE_INCOMING_CONNECTIONS:
            MORIX_LOG_ERROR("The system we attempted to connect to is not accepting new connections.");
            NotifyAllGameObjectsWithCode(kOnFailedToConnectMessage, ID_NO_FREE_INCOMING_CONNECTIONS);
            return;
        case ID_DISCONNECTION_NOTIFICATION:
        case ID_CONNECTION_LOST:
            // The id, not the first byte: a timestamped notice starts with the timestamp's id.
            HandleDisconnection(sender, messageId);
            return;
        case ID_RSA_PUBLIC_KEY_MISMATCH:
            MORIX_LOG_ERROR("We preset an RSA public key which does not match what the system we connected to is using.");
            NotifyAllGameObjectsWithCode(kOnFailedToConnectMessage, ID_RSA_PUBLIC_KEY_MISMATCH);
            return;
        case ID_CONNECTION_BANNED:
            MORIX_LOG_ERROR("We are banned from the system we attempted to connect to.");
            NotifyAllGameObjectsWithCode(kOnFailedToConnectMessage, ID_CONNECTION_BANNED);
            return;
        case ID_INVALID_PASSWORD:
            if (sender == proxyAddress)
                MORIX_LOG_ERROR("The proxy server is using a password and has refused our connection because we did not set it correctly.");
            else
                MORIX_LOG_ERROR(
                    "The remote system is using a password and has refused our connection because we did not set the correct password.");
            NotifyAllGameObjectsWithCode(kOnFailedToConnectMessage, ID_INVALID_PASSWORD);
            return;
        case ID_MODIFIED_PACKET: MORIX_LOG_ERROR("A packet has been tampered with in transit."); return;
        case ID_PONG: HandlePong(sender); return;
        case ID_NAT_TARGET_NOT_CONNECTED:
        case ID_NAT_CONNECTION_TO_TARGET_LOST:
        case ID_NAT_PUNCHTHROUGH_FAILED:
        case ID_NAT_PUNCHTHROUGH_SUCCEEDED: HandleNatResult(messageId); return;
        case kMsgStateUpdate:
        case kMsgInitialState:
            // The stream is handed over unread; the relayed path below passes its stream at the
            // inner message's start in the same way.
            LoadScratch(*packet);
            HandleStateMessage(m_Scratch, sender);
            return;
        case kMsgClientInitResponse: ClientHandleInitResponse(); return;
        case kMsgRemoveRPCs: HandleRemoveRPCsMessage(); return;
        // The unassigned address marks a request that came straight from the client;
        // HandleRelayedMessage passes the client's real address instead.
        case kMsgClientInitRequest: ServerRegisterClient(SystemAddress()); return;
        case kMsgRelayedFromClient: HandleRelayedMessage(); return;
        case kMsgProxyServerInit: HandleProxyServerInit(); return;
        default: NetLogError(nullptr, "Unhandled message %d from %s", static_cast<int>(messageId), from.c_str()); return;
    }
}

// Only the transport connection exists at this point. A server merely logs it: the player record
// is made later, when the client's init request reaches ServerRegisterClient.
void NetworkManager::HandleNewIncomingConnection(const SystemAddress& sender)
{
    // Tested before the role, so the tester's probe is neither logged as a client nor closed as an
    // unexpected connection.
    if (sender == testerAddress)
    {
        // The tester reached this server from outside: the public-address test passed.
        lastTestResult = kConnectionTestPublicConnectable;
        if (m_Tester != nullptr)
            m_Tester->PublicTestSucceeded();
        return;
    }
    if (IsServer())
    {
        NetLogInfo(nullptr, "New connection established (%s)", AddressText(sender).c_str());
        return;
    }
    if (m_Peer != nullptr)
        m_Peer->CloseConnection(sender, true, 0, LOW_PRIORITY);
    NetLogError(nullptr, "New incoming connection but not a server.");
}

// While an internal connect is pending, the first pong decides which address is used: the one that
// answered.
void NetworkManager::HandlePong(const SystemAddress& sender)
{
    MORIX_LOG_INFO("Received pong from %s", AddressText(sender).c_str());
    if (!internalConnectPending)
        return;
    // Cleared before connecting, so pongs arriving later from other addresses are logged and start
    // no second connect.
    internalConnectPending = false;
    // A copy, because ClientConnect takes the password by reference and passing the member itself
    // would alias the manager's own state during the call.
    const String password(serverPassword);
    ClientConnect(String(AddressText(sender, false).c_str(), kMemString), sender.port, password);
}

// Decides the next step from who accepted and what this process is. A server talking to the
// facilitator is done; a client using NAT asks it to punch through to natTarget; a server on its
// proxy requests a relay port. Every other case is a client that now has to introduce itself,
// directly or through the proxy.
void NetworkManager::HandleConnectionAccepted(const SystemAddress& sender)
{
    const bool fromFacilitator = sender == facilitatorAddress;
    const bool fromProxy = sender == proxyAddress;
    const AddressText from(sender);
    if (fromFacilitator && IsServer())
    {
        NetLogInfo(nullptr, "Connected to facilitator at %s\n", from.c_str());
        return;
    }
    if (fromFacilitator && m_UseNat)
    {
        NetLogInfo(nullptr, "Connected to facilitator at %s\n", from.c_str());
        NetLogInfo(nullptr, "Doing NAT punch through to %s using %s\n", GuidText(natTarget).c_str(), from.c_str());
        // No init request goes out yet: the outcome arrives later as one of the ID_NAT messages,
        // which ProcessPacket gives to HandleNatResult.
        m_NatClient.OpenNAT(natTarget, facilitatorAddress);
        return;
    }
    if (fromProxy && IsServer())
    {
        if (!useProxy)
        {
            MORIX_LOG_ERROR("Connected to proxy server but proxy support not enabled.");
            return;
        }
        // The proxy's answer carries the same message id and ends up in HandleProxyServerInit,
        // which learns the port from it.
        m_Scratch.Reset();
        m_Scratch.Write(static_cast<uint8_t>(kMsgProxyServerInit));
        m_Scratch.Write(int32_t{1});
        if (SendScratch(proxyAddress))
            NetLogInfo(nullptr, "Sending init req. to proxy server at %s", AddressText(proxyAddress).c_str());
        else
            MORIX_LOG_ERROR("Failed to send server init to proxy server.");
        return;
    }
    m_Scratch.Reset();
    SystemAddress target = sender;
    if (useProxy)
    {
        m_Scratch.Write(static_cast<uint8_t>(kMsgProxyClientInit));
        m_Scratch.Write(int32_t{1});
        // The proxy must be told which server is meant, so serverAddress has to hold the real
        // server here; ClientHandleInitResponse later replaces it with the proxy's address.
        m_Scratch.Write(serverAddress);
        // One bit says whether a password follows; if so, a 64-bit length precedes its bytes. With
        // an empty password the NAT flag comes right after this bit.
        m_Scratch.WriteBit(!serverPassword.empty());
        if (!serverPassword.empty())
        {
            m_Scratch.Write(static_cast<int64_t>(serverPassword.size()));
            m_Scratch.Write(serverPassword.c_str(), serverPassword.size());
        }
        m_Scratch.WriteBit(m_UseNat);
        m_Scratch.Write(int32_t{1});
        target = proxyAddress;
        NetLogInfo(nullptr, "Sending init req. to %s, relayed through proxy", AddressText(serverAddress).c_str());
    }
    else
    {
        // The receiving server skips the id byte and reads the version in ServerRegisterClient, so
        // both sides must keep this order.
        m_Scratch.Write(static_cast<uint8_t>(kMsgClientInitRequest));
        m_Scratch.Write(kNetworkProtocolVersion);
        serverAddress = sender;
    }
    if (!SendScratch(target))
        MORIX_LOG_ERROR("Failed to send client init to server.");
    NetLogInfo(nullptr, "Connected to %s\n", from.c_str());
}

// Server side of the handshake: gives the client the next index, records it as a player, answers
// with its index and first view ID batches, then replays the buffered calls and tells scripts. The
// reply mirrors the reads in ClientHandleInitResponse field by field, so a change to one needs the
// same change in the other.
void NetworkManager::ServerRegisterClient(const SystemAddress& clientAddress)
{
    const Packet* packet = m_CurrentPacket;
    if (packet == nullptr)
        return;
    if (m_LastAssignedPlayer == std::numeric_limits<int32_t>::max())
    {
        // Wrapping would hand out negative indices, which name the server and nobody.
        MORIX_LOG_ERROR("No player index is left for a new client; its connection is refused.");
        if (m_Peer != nullptr)
            m_Peer->CloseConnection(packet->systemAddress, true, 0, LOW_PRIORITY);
        return;
    }
    const bool relayed = clientAddress != SystemAddress();
    // Incremented before use, so from the initial 0 the first client gets index 1. The check above
    // keeps the increment from overflowing.
    const int32_t index = ++m_LastAssignedPlayer;
    // A relayed request was read up to its proxy version by the caller; a direct one starts here.
    if (!relayed)
    {
        LoadScratch(*packet);
        m_Scratch.IgnoreBits(8);
    }
    int32_t version = 0;
    // Must be read before the Reset below, which discards the request so that the reply can be
    // built in the same stream.
    m_Scratch.Read(version);
    NetLogFull(nullptr, "Network protocol version %d connected", version);

    m_Scratch.Reset();
    NetworkPlayerRecord record;
    record.playerIndex = index;
    record.scopeIndex = AllocateScopeIndex();
    // All 32 group bits are set: a new player starts with every group open in both directions
    // until a script switches one off.
    record.receiveGroups = 0xFFFFFFFFu;
    record.sendGroups = 0xFFFFFFFFu;
    record.guidText = GuidText(packet->guid);
    if (relayed)
    {
        record.address = clientAddress;
        record.relayed = true;
        NetLogInfo(nullptr, "Registering new proxied client %s", AddressText(clientAddress).c_str());
        // This envelope goes in front of the ordinary init response and tells the proxy which
        // client the rest is for.
        m_Scratch.Write(static_cast<uint8_t>(kMsgRelayToClient));
        m_Scratch.Write(clientAddress);
    }
    else
    {
        record.address = packet->systemAddress;
        record.relayed = false;
    }
    // The record has to be in the list before the replay and the script notification below, both
    // of which concern this player.
    m_Players.push_back(record);

    const int32_t batchSize = m_ViewIDPool.GetBatchSize();
    // A minimum of 0 or less still grants the one batch a client needs to start.
    const int32_t minimum = m_MinimumAllocatableViewIDs;
    // Rounds up without adding to the minimum first, which could overflow. With a minimum of 100
    // and a batch size of 50 this is 99 / 50 + 1 = 2 batches; a minimum of 101 gives 100 / 50 + 1
    // = 3.
    const int32_t batches = minimum <= 0 || batchSize <= 0 ? 1 : (minimum - 1) / batchSize + 1;
    m_Scratch.Write(static_cast<uint8_t>(kMsgClientInitResponse));
    m_Scratch.Write(kNetworkProtocolVersion);
    m_Scratch.Write(m_PlayerIndex);
    m_Scratch.Write(index);
    m_Scratch.Write(batchSize);
    m_Scratch.Write(batches);
    // Each call books a batch under the new index and yields its number, so the server's ownership
    // table and the client's message agree.
    for (int32_t i = 0; i < batches; ++i)
        m_Scratch.Write(m_ViewIDPool.AddBatchOwner(index));
    NetLogFull(nullptr, "Allocated %d batches of size %d for player %d", batches, batchSize, index);

    // For a relayed client the packet's sender is the proxy, so the reply travels back the way the
    // request came.
    if (SendScratch(packet->systemAddress))
        NetLogInfo(nullptr, "Sent initalization to player %d", index);
    else
        MORIX_LOG_ERROR("Failed to send initialization message to new client");
    // Follows the init response, since the client needs its index and view ID pool before it can
    // make sense of buffered calls.
    ReplayRPCBuffer(m_Players.back());
    NotifyAllGameObjectsWithCode(kOnPlayerConnectedMessage, index);
}

// Client side of the handshake: takes over the index and view ID batches the server assigned,
// lists the server as a player and only then becomes a client. The reads follow the order in which
// ServerRegisterClient writes.
void NetworkManager::ClientHandleInitResponse()
{
    const Packet* packet = m_CurrentPacket;
    if (packet == nullptr)
        return;
    LoadScratch(*packet);
    m_Scratch.IgnoreBits(8);
    int32_t version = 0;
    int32_t serverPlayer = 0;
    int32_t batchSize = 0;
    int32_t batchCount = 0;
    m_Scratch.Read(version);
    m_Scratch.Read(serverPlayer);
    m_Scratch.Read(m_PlayerIndex);
    m_Scratch.Read(batchSize);
    m_Scratch.Read(batchCount);
    // Comes before the batches are received, because the pool has to know the batch size and both
    // player indices first.
    m_ViewIDPool.Reset(batchSize, m_MinimumAllocatableViewIDs, serverPlayer, m_PlayerIndex);
    // The count is the sender's word: only the batch numbers the message really holds are read.
    for (int32_t i = 0; i < batchCount && m_Scratch.GetNumberOfUnreadBits() >= 32; ++i)
    {
        int32_t batch = 0;
        m_Scratch.Read(batch);
        m_ViewIDPool.ReceiveBatch(batch);
    }

    NetworkPlayerRecord server;
    server.playerIndex = serverPlayer;
    server.scopeIndex = 0;
    server.address = packet->systemAddress;
    m_Players.push_back(server);
    // The role and the open send groups are set before scripts are notified, so their handlers
    // already run as a connected client.
    m_PeerType = 2;
    m_SendGroupsGlobal = 0xFFFFFFFFu;
    // From here on, what is meant for the server is addressed to the proxy, which relays it.
    if (useProxy)
        serverAddress = proxyAddress;
    NotifyAllGameObjects(kOnConnectedToServerMessage);
    NetLogInfo(nullptr, "Set player ID to %d\n", m_PlayerIndex);
}

// Sorts a closed or lost connection by its address, special services first. What remains is a
// player on a server, or the server itself on a client, so a new kind of service connection needs
// its own test above those last two cases.
void NetworkManager::HandleDisconnection(const SystemAddress& sender, int32_t code)
{
    if (sender == testerAddress)
        return;
    // These connections were replaced on purpose, so their late notices must not be mistaken for a
    // leaving player.
    if (IsServer() && (sender == replacedMasterServerAddress || sender == previousFacilitatorAddress))
        return;
    const AddressText from(sender);
    if (IsServer() && sender == facilitatorAddress)
    {
        // The facilitator is no player: the server keeps its clients and just starts a new
        // connection, without a password.
        if (ConnectPeer(facilitatorAddress, String(kMemString)))
            MORIX_LOG_INFO("Connection lost to NAT facilitator, reconnecting.");
        else
            MORIX_LOG_ERROR("Failed to reconnect to NAT facilitator at %s\n", from.c_str());
        return;
    }
    if (sender == proxyAddress)
    {
        NetLogFull(nullptr, "Lost connection to proxy server at %s", from.c_str());
        if (IsClient())
            NotifyAllGameObjectsWithCode(kOnDisconnectedFromServerMessage, code);
        return;
    }
    if (IsServer())
    {
        // The index is looked up for the log before the removal, while the player's record still
        // exists.
        NetLogInfo(nullptr, "A client has disconnected from this server. Player ID %d, IP %s", PlayerIndexFromAddress(sender),
                   from.c_str());
        ServerRemovePlayer(sender);
        return;
    }
    MORIX_LOG_INFO("The server has disconnected from the client. Most likely the server has shut down.");
    ClientLostServer(code);
}

void NetworkManager::ClientLostServer(int32_t code)
{
    // Scripts are told first, so their handlers still see the player list and the client role;
    // both are cleared afterwards.
    NotifyAllGameObjectsWithCode(kOnDisconnectedFromServerMessage, code);
    m_Players.clear();
    m_PeerType = 0;
}

// Unwraps a client's message that the proxy passed on and treats it as if the client had sent it.
// The packet holds the id byte, a 4-byte address and a 2-byte port, so the inner message begins at
// byte 1 + 4 + 2 = 7. Handlers get the client's address as the sender, not the proxy's.
void NetworkManager::HandleRelayedMessage()
{
    const Packet* packet = m_CurrentPacket;
    LoadScratch(*packet);
    m_Scratch.IgnoreBits(8);
    SystemAddress client;
    client.binaryAddress = 0;
    client.port = 0;
    m_Scratch.Read(client);
    proxyAddress = packet->systemAddress;
    // A packet that ends before the inner message yields 0 instead of a read past its end.
    uint8_t relayedId = packet->length > kRelayedMessageOffset ? packet->data[kRelayedMessageOffset] : 0;
    // A timestamped inner message has its marker at byte 7 and an 8-byte time in bytes 8 to 15, so
    // the real id is at byte 16.
    if (relayedId == ID_TIMESTAMP)
        relayedId = packet->length > 16 ? packet->data[16] : 0;
    const AddressText clientText(client);
    switch (relayedId)
    {
        case ID_RPC:
            // The peer gets only the inner message, with pointer and length both moved by the same
            // 7 bytes.
            if (m_Peer != nullptr && packet->length > kRelayedMessageOffset)
                if (const char* error = m_Peer->HandleRPCPacket(reinterpret_cast<const char*>(packet->data + kRelayedMessageOffset),
                                                                static_cast<int32_t>(packet->length - kRelayedMessageOffset), client))
                    NetLogError(nullptr, "Error receiving proxy RPC: %s", error);
            return;
        case ID_DISCONNECTION_NOTIFICATION:
            NetLogInfo(nullptr, "A proxied client has disconnected from this server. Player ID %d, IP %s", PlayerIndexFromAddress(client),
                       clientText.c_str());
            ServerRemovePlayer(client);
            return;
        case kMsgStateUpdate:
        case kMsgInitialState:
            NetLogFull(nullptr, "State update from client %s, through proxy", clientText.c_str());
            // The read position already stands behind the client's address, on the inner message's
            // first byte.
            HandleStateMessage(m_Scratch, client);
            return;
        case kMsgClientInitRequest:
        {
            // Skips the inner id and reads the proxy version, leaving the stream at the protocol
            // version, where ServerRegisterClient goes on reading. It does not reload the packet
            // when given a client address.
            m_Scratch.IgnoreBits(8);
            int32_t proxyVersion = 0;
            m_Scratch.Read(proxyVersion);
            NetLogFull(nullptr, "Proxy version %d", proxyVersion);
            ServerRegisterClient(client);
            return;
        }
        default:
            NetLogError(nullptr, "Unhandled relayed message %d from %s", static_cast<int>(relayedId),
                        AddressText(packet->systemAddress).c_str());
            return;
    }
}

// The proxy's answer to the request a server sends in HandleConnectionAccepted. Scripts hear the
// same server-initialized message either way; the player code tells them whether the relay works.
void NetworkManager::HandleProxyServerInit()
{
    LoadScratch(*m_CurrentPacket);
    m_Scratch.IgnoreBits(8);
    int32_t proxyVersion = 0;
    uint16_t port = 0;
    m_Scratch.Read(proxyVersion);
    m_Scratch.Read(port);
    NetLogFull(nullptr, "Proxy version %d", proxyVersion);
    // Port 0 means the proxy had none to give; relayPort then keeps its former value.
    if (port != 0)
    {
        relayPort = port;
        NetLogFull(nullptr, "Successfully initialized relay service from proxy server. Using port %u.", static_cast<unsigned>(port));
        NotifyAllGameObjectsWithCode(kOnServerInitializedMessage, kProxiedServerPlayer);
        return;
    }
    NetLogFull(nullptr, "Failed to initialize relay service from proxy server. No available ports reported.");
    NotifyAllGameObjectsWithCode(kOnServerInitializedMessage, kNoNetworkPlayer);
}

void NetworkManager::HandleRemoveRPCsMessage()
{
    LoadScratch(*m_CurrentPacket);
    m_Scratch.IgnoreBits(8);
    int32_t player = 0;
    uint32_t groupMask = 0;
    NetworkViewID viewID;
    // All three fields must arrive before anything is removed. The defaults are usable values, so
    // acting on a cut-off message could drop calls nobody named.
    if (!m_Scratch.Read(player) || !viewID.Unpack(m_Scratch) || !m_Scratch.Read(groupMask))
    {
        NetLogError(nullptr, "Dropped a remove RPCs message from %s: it is too short", AddressText(m_CurrentPacket->systemAddress).c_str());
        return;
    }
    RemoveRPCs(player, viewID, groupMask);
}
} // namespace morix
