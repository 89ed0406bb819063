#pragma once
// Meeting through a relay server: the record a host and each of its connections keep of their
// registration (ids asked for and assigned, state, attempts, the relay's address), and the
// states they pass through. The steps that move them are HostProtocol's (Relay.cpp): the
// connection's registration on its worker, the host's registration, keep-alive and leave on
// the reactor, and the relay's answers and notices in the reactor's pre-pass.

#include <atomic>
#include <cstdint>

namespace morix::mnet
{
enum RelayState : uint32_t
{
    // A connection's: not relayed, registering, registered with the relay.
    kRelayNotRelayed = 0,
    kRelayConnectionRegistering = 4,
    kRelayConnectionEstablished = 12,
    // A host's: idle, leave asked, left (or failed), registering, registered but not yet
    // reported to the user, registered.
    kRelayHostIdle = 1,
    kRelayHostLeaveRequested = 2,
    kRelayHostLeft = 3,
    kRelayHostRegistering = 4,
    kRelayHostRegistered = 8,
    kRelayHostReported = 12
};

inline constexpr uint32_t kRelayAddressCapacity = 128;

struct RelayRecord
{
    // Kept and sent as the caller's raw bytes.
    uint8_t networkId[8] = {};
    uint8_t sourceId[8] = {};
    // The node asked for at registration (for a connection, the node it wants to reach).
    uint16_t nodeId = 0;
    // Written by the reactor or worker and by the host's thread; the change to registered
    // follows a full barrier.
    std::atomic<uint32_t> state{kRelayNotRelayed};
    uint8_t attemptsLeft = 0;
    // The ids the relay assigned (a host keeps only its own).
    uint16_t ownNodeId = 0;
    uint16_t peerNodeId = 0;
    uint8_t alternateAddress[kRelayAddressCapacity] = {};
    int32_t alternateAddressLength = -1;
    bool alternateTried = false;
    // A host's relay server (a connection sends to its peer address, which is the relay's) and
    // the time of its last relay packet.
    uint8_t relayAddress[kRelayAddressCapacity] = {};
    uint32_t relayAddressLength = 0;
    uint32_t lastPacketTime = 0;

    uint32_t State() const { return state.load(std::memory_order_acquire); }
    bool IsRelayedConnection() const { return State() == kRelayConnectionEstablished; }
};

// Ids all ones, node ids 0, state idle, no attempts.
void ResetRelayRecord(RelayRecord& record);
// The same with the attempts given and no alternate address (not tried).
void ResetRelayRecord(RelayRecord& record, uint8_t attempts);
// The state stored after a full barrier.
void StoreRelayState(RelayRecord& record, uint32_t state);
} // namespace morix::mnet
