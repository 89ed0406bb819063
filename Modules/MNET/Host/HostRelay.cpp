// The host on a relay server: its registration in a network (the reactor's relay step does the
// exchange), the leave, the events the registration gives, and connections to peers reached
// through the relay. Main thread.
#include <sys/socket.h>

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Modules/MNET/Host/NetHost.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Library/TransportThreads.h"
#include "Modules/MNET/Time/NetClock.h"

namespace morix::mnet
{
// Connects to a peer through the relay at the given address. The slot is claimed first, which
// gives exclusive use of its connection, then the relay record is filled in, and only then does
// BeginConnect wake the worker that will use it.
uint16_t NetHost::ConnectToNetworkPeer(const char* address, uint16_t port, uint16_t special, uint16_t relaySlotId, uint64_t networkId,
                                       uint64_t sourceId, uint16_t nodeId, int32_t bytesPerSecond, float bucketSizeFactor, uint8_t& error)
{
    uint8_t resolved[kPacketAddressCapacity] = {};
    int32_t length = 0;
    const uint16_t id = ClaimSlotForAddress(address, port, special, resolved, length, error);
    if (id == 0)
        return 0;
    NetConnection& connection = *m_Protocol.GetConnection(id);
    ResetRelayRecord(connection.relay, m_Topology.DefaultConfig.MaxConnectionAttempt);
    // The claim has already set the limiter from the connection's configuration. It is replaced
    // only when both a positive rate and a nonzero factor are given; otherwise the configured
    // values stay.
    if (bytesPerSecond > 0 && bucketSizeFactor != 0.0f)
        connection.limiter.Init(NetTimeMs(), uint32_t(bytesPerSecond), false, bucketSizeFactor);
    // GetConnectionInfo later reports this value as the connection's node.
    connection.relay.peerNodeId = relaySlotId;
    std::memcpy(connection.relay.networkId, &networkId, 8);
    std::memcpy(connection.relay.sourceId, &sourceId, 8);
    connection.relay.nodeId = nodeId;
    StoreRelayState(connection.relay, kRelayConnectionRegistering);
    return BeginConnect(id, resolved, uint32_t(length), error);
}

// Fills in the host's relay record and leaves the exchange to the reactor. Success here means only
// that registration has begun; the outcome comes later from ReceiveRelayEventFromHost.
void NetHost::ConnectAsNetworkHost(const char* address, uint16_t port, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                                   uint8_t& error)
{
    error = kErrOk;
    RelayRecord& relay = m_Protocol.GetHostRelay();
    const uint32_t state = relay.State();
    // One registration at a time: the record must be idle, since resetting it in another state
    // would wipe an exchange under way.
    if (state != kRelayHostIdle)
    {
        MORIX_LOG_WARNING("Network host has been already existed state={%d}", int(state));
        error = kErrNoResources;
        return;
    }
    const uint8_t attempts = m_Topology.DefaultConfig.MaxConnectionAttempt;
    ResetRelayRecord(relay, attempts);
    // A null address takes the same failure path as one that does not resolve, with length -1.
    const int32_t length = address != nullptr ? ResolveNumericAddress(address, port, relay.relayAddress, sizeof(relay.relayAddress),
                                                                      m_Protocol.GetSocketFamily())
                                              : -1;
    if (length < 0)
    {
        MORIX_LOG_ERROR("Wrong ip address {%s} or port {%d}", address != nullptr ? address : "", int(port));
        relay.relayAddressLength = 0;
        error = kErrBadOperation;
        return;
    }
    relay.relayAddressLength = uint32_t(length);
    std::memcpy(relay.networkId, &networkId, 8);
    std::memcpy(relay.sourceId, &sourceId, 8);
    relay.nodeId = nodeId;
    // Dated back by one retry interval, so the first request counts as due at once. With the clock
    // at 10000 and an interval of 500, the last packet appears to have been sent at 9500.
    relay.lastPacketTime = NetTimeMs() - m_Topology.DefaultConfig.RelayConnectRetryTimeout;
    relay.attemptsLeft = attempts;
    // The state is stored after the address, ids and times, so that whoever sees
    // kRelayHostRegistering finds the record filled in.
    StoreRelayState(relay, kRelayHostRegistering);
    if (TransportThreads* threads = m_Manager.GetThreads())
        threads->Activate();
}

void NetHost::DisconnectNetworkHost(uint8_t& error)
{
    error = kErrOk;
    RelayRecord& relay = m_Protocol.GetHostRelay();
    const uint32_t state = relay.State();
    if (state != kRelayHostReported)
    {
        MORIX_LOG_WARNING("Host in the wrong state {%d}", int(state));
        error = kErrBadOperation;
    }
    StoreRelayState(relay, kRelayHostLeaveRequested);
}

// Polled by the caller; gives at most one event per call, and kEventNothing while no change is
// waiting.
TransportEvent NetHost::ReceiveRelayEventFromHost(uint8_t& error)
{
    error = kErrOk;
    RelayRecord& relay = m_Protocol.GetHostRelay();
    uint32_t expected = kRelayHostRegistered;
    // The reactor may move the state meanwhile: each change is taken once.
    if (relay.state.compare_exchange_strong(expected, kRelayHostReported, std::memory_order_seq_cst))
        return kEventConnect;
    // The failed exchange has put the actual state into expected, so no second load is needed.
    if (expected == kRelayHostLeft)
    {
        // Resetting the record uses up the left state and prepares the record for another
        // registration.
        ResetRelayRecord(relay, m_Topology.DefaultConfig.MaxConnectionAttempt);
        return kEventDisconnect;
    }
    return kEventNothing;
}
} // namespace morix::mnet
