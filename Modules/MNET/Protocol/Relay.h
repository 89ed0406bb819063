#pragma once
// A host's side of a relay server: registering the host in a relay's network, leaving it, the
// registration's events, and connections that reach a peer by network and node ids. Until the
// relay registration is built, a host never registers: registering and connecting through a
// relay are refused (logged, error 8), leaving does nothing and no relay event arrives.
//
// Threads: main thread, as the host operations that call them.

#include <cstdint>

#include "Modules/MNET/Library/TransportTypes.h"

namespace morix::mnet
{
class HostProtocol;

bool RelayConnectAsNetworkHost(HostProtocol& protocol, const char* address, uint16_t port, uint64_t network, uint64_t source, uint16_t node,
                               uint8_t& error);
void RelayDisconnectNetworkHost(HostProtocol& protocol, uint8_t& error);
TransportEvent RelayReceiveEvent(HostProtocol& protocol, uint8_t& error);
// A connection to a peer through the relay the host registered with: its id, or 0.
uint16_t RelayConnectToNetworkPeer(HostProtocol& protocol, const char* address, uint16_t port, uint16_t special, uint16_t relaySlot,
                                   uint64_t network, uint64_t source, uint16_t node, uint32_t bytesPerSecond, float bucketSizeFactor,
                                   uint8_t& error);
// The relay ids of a connection (0 for a direct one).
void RelayConnectionIds(const HostProtocol& protocol, uint16_t connectionId, uint64_t& network, uint16_t& node);
} // namespace morix::mnet
