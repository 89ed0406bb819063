#pragma once
// Every transport operation by host id, as scripts and the cluster renderer call them. Each sets
// the error to 0, applies the manager's host check (CheckHost) and its own size and parameter
// checks, and forwards to the host, its connection, the relay or broadcast side, or the
// web-socket host. Nothing here throws: failures are logged and reported through the error byte
// and a neutral result. Adding a host makes it (under the table lock) and publishes it for the
// reactor and workers; removing starts the removal they finish.
//
// Threads: main thread.

#include <cstdint>

#include "Modules/MNET/Config/ConnectionConfig.h"
#include "Modules/MNET/Library/TransportTypes.h"

namespace morix::mnet
{
class NetLibraryManager;
class NetHost;
struct NetReceiveStatistics;

inline constexpr int32_t kMaxMessageSize = 65527;
inline constexpr uint32_t kConnectionInfoTextCapacity = 255;

// The shared checks of a message size, before the host check: above 65527 (or negative) error 7,
// 0 error 5, both logged; true when the size may go on as 16 bits.
bool CheckMessageSize(int32_t size, uint8_t& error);
// Refuses (with a warning per configuration) a topology whose packet sizes exceed the library's
// MaxPacketSize; no size is changed.
bool ValidateTopologyPacketSizes(const HostTopology& topology, uint16_t maxPacketSize);

class TransportApi
{
public:
    explicit TransportApi(NetLibraryManager& manager) : m_Manager(manager) {}
    ~TransportApi();
    TransportApi(const TransportApi&) = delete;
    TransportApi& operator=(const TransportApi&) = delete;

    // Destroys every host still in the table (after the threads were stopped).
    void DestroyRemainingHosts();

    int32_t AddHost(const HostTopology* topology, const char* address, int32_t port);
    int32_t AddWebsocketHost(const HostTopology* topology, const char* address, int32_t port);
    bool RemoveHost(int32_t hostId);

    int32_t Connect(int32_t hostId, const char* address, int32_t port, int32_t special, uint8_t& error);
    int32_t ConnectEndPoint(int32_t hostId, const uint8_t* address, int32_t length, int32_t special, uint8_t& error);
    int32_t ConnectWithSimulator(int32_t hostId, const char* address, int32_t port, int32_t special, uint8_t& error,
                                 const ConnectionSimulatorConfig* simulator);
    bool Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error);

    bool Send(int32_t hostId, int32_t connectionId, int32_t channelId, const uint8_t* buffer, int32_t size, uint8_t& error);
    bool QueueMessageForSending(int32_t hostId, int32_t connectionId, int32_t channelId, const uint8_t* buffer, int32_t size,
                                uint8_t& error);
    bool SendQueuedMessages(int32_t hostId, int32_t connectionId, uint8_t& error);
    bool NotifyConnectionSendable(int32_t hostId, int32_t connectionId, uint8_t& error);

    TransportEvent Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize,
                           int32_t& receivedSize, uint8_t& error);
    TransportEvent ReceiveFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId, uint8_t* buffer, int32_t bufferSize,
                                   int32_t& receivedSize, uint8_t& error);
    TransportEvent ReceiveRelayEventFromHost(int32_t hostId, uint8_t& error);

    void ConnectAsNetworkHost(int32_t hostId, const char* address, int32_t port, uint64_t network, uint64_t source, uint16_t node,
                              uint8_t& error);
    void DisconnectNetworkHost(int32_t hostId, uint8_t& error);
    int32_t ConnectToNetworkPeer(int32_t hostId, const char* address, int32_t port, int32_t special, int32_t relaySlot, uint64_t network,
                                 uint64_t source, uint16_t node, int32_t bytesPerSecond, float bucketSizeFactor, uint8_t& error);
    // The peer's numeric address (at most 255 characters, terminated) and port, the network
    // and node ids.
    void GetConnectionInfo(int32_t hostId, int32_t connectionId, char* address, int32_t& port, uint64_t& network, uint16_t& node,
                           uint8_t& error);

    bool StartSendMulticast(int32_t hostId, int32_t channelId, const uint8_t* buffer, int32_t size, uint8_t& error);
    bool SendMulticast(int32_t hostId, int32_t connectionId, uint8_t& error);
    bool FinishSendMulticast(int32_t hostId, uint8_t& error);

    // Host counters (the web-socket host refused).
    enum HostCounter
    {
        kIncomingMessageQueueSize,
        kOutgoingMessageQueueSize,
        kHostOutgoingPackets,
        kHostOutgoingMessages,
        kHostOutgoingUserBytes,
        kHostOutgoingSystemBytes,
        kHostOutgoingFullBytes
    };
    int32_t GetHostCounter(int32_t hostId, HostCounter counter, uint8_t& error);
    // Connection counters (the web-socket host refused).
    enum ConnectionCounter
    {
        kCurrentRtt,
        kIncomingPacketLoss,
        kIncomingPackets,
        kOutgoingNetworkLossPercent,
        kOutgoingOverflowLossPercent,
        kMaxAllowedBandwidth,
        kAckBufferCount,
        kConnectionOutgoingPackets,
        kConnectionOutgoingMessages,
        kConnectionOutgoingUserBytes,
        kConnectionOutgoingSystemBytes,
        kConnectionOutgoingFullBytes
    };
    int32_t GetConnectionCounter(int32_t hostId, int32_t connectionId, ConnectionCounter counter, uint8_t& error);
    // The library's totals, without a check.
    enum LibraryCounter
    {
        kIncomingPacketsAllHosts,
        kIncomingPacketDropsAllHosts,
        kOutgoingPackets,
        kOutgoingMessages,
        kOutgoingUserBytes,
        kOutgoingSystemBytes,
        kOutgoingFullBytes
    };
    int32_t GetLibraryCounter(LibraryCounter counter) const;
    int32_t GetNetworkTimestamp() const;
    int32_t GetRemoteDelayTimeMS(int32_t hostId, int32_t connectionId, int32_t remoteTime, uint8_t& error);

    // Broadcast discovery (Library/BroadcastDiscovery.h) and the host's broadcast event
    // (Host/HostBroadcast.h).
    bool StartBroadcastDiscoveryWithData(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version, int32_t subversion,
                                         const uint8_t* payload, int32_t size, int32_t timeout, uint8_t& error);
    bool StartBroadcastDiscoveryWithoutData(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version, int32_t subversion,
                                            int32_t timeout, uint8_t& error);
    void StopBroadcastDiscovery();
    bool IsBroadcastDiscoveryRunning();
    void SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t& error);
    // The sender's numeric address (at most 255 characters, terminated) and port.
    void GetBroadcastConnectionInfo(int32_t hostId, char* address, int32_t& port, uint8_t& error);
    void GetBroadcastConnectionMessage(int32_t hostId, uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize, uint8_t& error);

    uint32_t GetReceiveStart() const { return m_ReceiveStart; }
    // The reactor's receive counts, which the all-hosts totals read (null: 0).
    void SetReceiveStatistics(const NetReceiveStatistics* statistics) { m_Statistics = statistics; }

private:
    // Stops the web-socket host (the reactor detaches it), forgets it and destroys it.
    void RemoveWebSocketHost();
    // The web-socket side of SendWrapper and QueueMessageForSendingWrapper, after the checks.
    bool WebSocketSend(int32_t connectionId, int32_t channelId, const uint8_t* buffer, int32_t size, uint8_t& error);

    NetLibraryManager& m_Manager;
    // The slot Receive across hosts looks at first.
    uint32_t m_ReceiveStart = 0;
    const NetReceiveStatistics* m_Statistics = nullptr;
};
} // namespace morix::mnet
