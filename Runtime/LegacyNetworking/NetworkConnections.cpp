// Starting a server, connecting a client, closing connections and disconnecting, with the
// connection settings that go with them (security, the incoming password, the limit).
#include <ctime>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Runtime/LegacyNetworking/MasterServerInterface.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/NetworkNotifications.h"
#include "Runtime/LegacyNetworking/ServiceAddress.h"

namespace morix
{
namespace
{
constexpr const char* kPeerStartFailed = "Failed to initialize network connection before connecting.";
constexpr const char* kProxyResolveFailed =
    "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.";

bool ValidPort(int32_t port) { return port >= 0 && port <= 0xFFFF; }
} // namespace

// The port is checked as 32 bits because the cast to 16 would wrap: 70000 would become 4464. A
// port out of range never reaches Startup and counts as a failed start. Callers compare the result
// with 0, so kConnectStarted has to stay 0.
int32_t NetworkManager::StartPeer(uint16_t connections, int32_t listenPort, const char* failureMessage)
{
    const peernet::SocketDescriptor descriptor(static_cast<uint16_t>(ValidPort(listenPort) ? listenPort : 0), "");
    if (m_Peer == nullptr || !ValidPort(listenPort) || !m_Peer->Startup(connections, 1, &descriptor, 1))
    {
        MORIX_LOG_ERROR("%s", failureMessage);
        return kConnectCreateSocketFailed;
    }
    return kConnectStarted;
}

// True means only that the attempt has begun; whether the remote side accepts shows up later as a
// packet. An empty password goes out as null with length 0.
bool NetworkManager::ConnectPeer(const SystemAddress& address, const String& password)
{
    if (m_Peer == nullptr)
        return false;
    const AddressText host(address, false);
    const char* data = password.empty() ? nullptr : password.c_str();
    return m_Peer->Connect(host.c_str(), address.port, data, static_cast<int32_t>(password.size()), 0, LegacyConnectSchedule().attempts,
                           LegacyConnectSchedule().intervalMs, 0);
}

int32_t NetworkManager::InitializeServer(int32_t connections, int32_t listenPort, bool useNat)
{
    // Security and the incoming password are kept (false), since scripts set them before the
    // server starts. The session's own fields are written after this call, because its last step
    // resets the connection state.
    Disconnect(200, false);
    maxConnections = connections;
    SetUseNat(useNat);
    // Two more than the clients: the facilitator and the proxy take connections of their own.
    const int32_t peerConnections = connections < 0 ? 2 : connections + 2;
    // The limit applies to the sum, before it is narrowed to 16 bits: a request for 32 clients is
    // tested as 34.
    if (connections < 0 || peerConnections > peernet::kMaxPeerConnections)
    {
        MORIX_LOG_ERROR("Failed to initialize network interface. Is the listen port already in use?");
        return kConnectCreateSocketFailed;
    }
    if (StartPeer(static_cast<uint16_t>(peerConnections), listenPort,
                  "Failed to initialize network interface. Is the listen port already in use?") != 0)
        return kConnectCreateSocketFailed;
    // Only the clients count as incoming. With 32 requested, the peer has 34 slots and lets 32
    // systems in, which leaves two for the connections this server opens itself.
    m_Peer->SetMaximumIncomingConnections(static_cast<uint16_t>(connections));
    m_PlayerIndex = 0;
    m_LastAssignedPlayer = 0;
    m_SendGroupsGlobal = 0xFFFFFFFFu;
    // The server is player 0 and gives itself the first batch of view IDs, so it can allocate
    // without asking another peer.
    m_ViewIDPool.Reset(kViewIDBatchSize, m_MinimumAllocatableViewIDs, 0, -1);
    m_ViewIDPool.FeedServerBatch(m_ViewIDPool.AddBatchOwner(0));
    m_PeerType = 1;
    NetLogInfo(nullptr, "Running as server. Player ID is 0.");
    if (m_UseNat)
        ConnectToFacilitatorAsServer();
    // Without a proxy the server is ready now and scripts are told at once. With one, this method
    // sends no such message, and a failed proxy connect is only logged: the call still returns
    // kConnectStarted because the peer is already running.
    if (!useProxy)
    {
        NotifyAllGameObjectsWithCode(kOnServerInitializedMessage, m_PlayerIndex);
        return kConnectStarted;
    }
    ResolveServiceAddress(proxyAddress, kDefaultProxyHostName, nullptr, kProxyResolveFailed);
    if (!ConnectPeer(proxyAddress, proxyPassword))
        MORIX_LOG_ERROR("Failed to connect to proxy server at %s.", AddressText(proxyAddress).c_str());
    return kConnectStarted;
}

// Starts from a clean peer: the old session ends and, unlike in InitializeServer, security and the
// incoming password are cleared as well. Two connections are enough for a client.
int32_t NetworkManager::ConnectToSingleIP(const String& address, int32_t remotePort, int32_t listenPort, const String& password)
{
    Disconnect(200, true);
    if (StartPeer(2, listenPort, kPeerStartFailed) != 0)
        return kConnectCreateSocketFailed;
    return ClientConnect(address, remotePort, password);
}

// Expects a started peer. This path uses no punch-through, so NAT use is switched off first.
// Failures differ by route: kConnectCreateSocketFailed when the proxy connect fails,
// kConnectRefused for a bad address, port or connect on the direct route.
int32_t NetworkManager::ClientConnect(const String& address, int32_t remotePort, const String& password)
{
    if (m_UseNat)
        SetUseNat(false);
    if (useProxy)
    {
        ResolveServiceAddress(proxyAddress, kDefaultProxyHostName, nullptr, kProxyResolveFailed);
        if (!ConnectPeer(proxyAddress, proxyPassword))
        {
            MORIX_LOG_ERROR("Failed to connect to proxy server at %s\n", AddressText(proxyAddress).c_str());
            return kConnectCreateSocketFailed;
        }
        NetLogInfo(nullptr, "Sent connect request to proxy at %s\n", AddressText(proxyAddress).c_str());
        SystemAddress server;
        server.SetBinaryAddress(address.c_str());
        server.port = static_cast<uint16_t>(remotePort);
        // The peer connects to the proxy, so the real server's address and password are only
        // remembered here. An empty password leaves the stored one as it was.
        serverAddress = server;
        if (!password.empty())
            serverPassword = password;
    }
    else
    {
        SystemAddress target;
        if (!ValidPort(remotePort) || !target.SetBinaryAddress(address.c_str()))
        {
            MORIX_LOG_ERROR(
                "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
            return kConnectRefused;
        }
        target.port = static_cast<uint16_t>(remotePort);
        if (!ConnectPeer(target, password))
        {
            MORIX_LOG_ERROR(
                "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
            return kConnectRefused;
        }
    }
    NetLogInfo(nullptr, "Running as client. No player ID set yet.");
    return kConnectStarted;
}

// One address connects directly. With several, it is not yet known which one can be reached, so
// each non-empty one is pinged and the connect is left pending, with its start time recorded.
int32_t NetworkManager::ConnectToIPs(const dynamic_array<String>& addresses, int32_t remotePort, int32_t listenPort, const String& password)
{
    if (addresses.size() == 1)
        return ConnectToSingleIP(addresses[0], remotePort, listenPort, password);
    if (addresses.empty())
    {
        MORIX_LOG_ERROR("Empty host IP list given in Connect\n");
        return kConnectEmptyAddressList;
    }
    if (!password.empty())
        serverPassword = password;
    for (const String& address : addresses)
    {
        if (address.empty())
            continue;
        // Starts the peer at the first usable address; the later ones find it active and share it.
        if (!m_Peer->IsActive() && StartPeer(2, listenPort, kPeerStartFailed) != 0)
            return kConnectCreateSocketFailed;
        m_Peer->Ping(address.c_str(), static_cast<uint16_t>(remotePort), false, 0);
        internalConnectPending = true;
        internalConnectStart = static_cast<int64_t>(std::time(nullptr));
    }
    return kConnectStarted;
}

void NetworkManager::Disconnect(uint32_t blockMs, bool resetSecurity)
{
    // The master server hears of it first: this host's row goes, its query connection closes.
    if (MasterServerInterface* master = GetMasterServerInterfaceIfPresent())
    {
        // Must come before the shutdown below: the host's row is removed through the manager's own
        // peer, which has to be connected for that.
        master->UnregisterHost();
        master->StopForDisconnect();
    }
    if (m_Peer != nullptr)
        m_Peer->Shutdown(blockMs);
    // Reads the peer type before ResetConnectionState runs, so that only a running server or
    // client reports a disconnect.
    if (m_PeerType == 1 || m_PeerType == 2)
        NotifyAllGameObjectsWithCode(kOnDisconnectedFromServerMessage, peernet::ID_DISCONNECTION_NOTIFICATION);
    if (resetSecurity && m_Peer != nullptr)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword(nullptr, 0);
    }
    ResetConnectionState();
}

void NetworkManager::CloseConnection(NetworkPlayer player, bool sendNotification)
{
    // A default address is the answer for a player without a connection.
    const SystemAddress address = AddressFromPlayerIndex(player);
    if (address == SystemAddress() || m_Peer == nullptr)
    {
        MORIX_LOG_ERROR("Couldn't close connection because the player is not connected.");
        return;
    }
    m_Peer->CloseConnection(address, sendNotification, 0, peernet::LOW_PRIORITY);
}

void NetworkManager::InitializeSecurity()
{
    if (m_Peer == nullptr)
        return;
    // Security has to be set up before the peer starts. InitializeServer then keeps it, while the
    // client connects clear it.
    if (m_Peer->IsActive())
    {
        MORIX_LOG_ERROR("You may not be connected when initializing security layer.");
        return;
    }
    m_Peer->InitializeSecurity(nullptr, nullptr);
}

void NetworkManager::SetIncomingPassword(const String& password)
{
    if (m_Peer == nullptr)
        return;
    if (password.empty())
        m_Peer->SetIncomingPassword(nullptr, 0);
    else
        m_Peer->SetIncomingPassword(password.c_str(), static_cast<int32_t>(password.size()));
}

String NetworkManager::GetIncomingPassword() const
{
    String password(kMemString);
    if (m_Peer == nullptr)
        return password;
    int32_t length = 0;
    // Asked twice: a null buffer yields only the length, then the second call fills a buffer of
    // that size. The string is built with the explicit length, as the bytes carry no terminator.
    m_Peer->GetIncomingPassword(nullptr, &length);
    if (length <= 0)
        return password;
    std::vector<char> bytes(static_cast<size_t>(length));
    m_Peer->GetIncomingPassword(bytes.data(), &length);
    return String(bytes.data(), static_cast<size_t>(length), kMemString);
}

bool NetworkManager::HasIncomingPassword() const
{
    int32_t length = 0;
    if (m_Peer != nullptr)
        m_Peer->GetIncomingPassword(nullptr, &length);
    return length != 0;
}

void NetworkManager::SetMaxConnections(int32_t count)
{
    // -1 freezes the session at its present size: with 5 connections the limit becomes 5, so
    // nobody new gets in while those connected stay.
    if (count == -1)
        count = GetConnectionCount();
    if (m_Peer != nullptr)
        m_Peer->SetMaximumIncomingConnections(static_cast<uint16_t>(count));
    maxConnections = count;
}
} // namespace morix
