#pragma once
// One connected player as the network manager keeps it: its index, its scope slot (its bit in
// every view's per-player bit arrays), where it is reached, and its per-group switches.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

namespace morix
{
// The peer layer's names legacy networking speaks in.
using peernet::ID_TIMESTAMP;
using peernet::NatPunchthroughClient;
using peernet::Packet;
using peernet::RakNetGUID;
using peernet::RakNetworkFactory;
using peernet::RakPeerInterface;
using peernet::RPCFunction;
using peernet::RPCParameters;
using peernet::SystemAddress;

// 0 the server, 1, 2, 3 ... the clients in arrival order, -1 none, -2 the server behind the proxy.
using NetworkPlayer = int32_t;
constexpr NetworkPlayer kNoNetworkPlayer = -1;
constexpr NetworkPlayer kProxiedServerPlayer = -2;

struct NetworkPlayerRecord
{
    NetworkPlayer playerIndex = kNoNetworkPlayer;
    int32_t scopeIndex = -1;
    SystemAddress address;
    uint32_t receiveGroups = 0xFFFFFFFFu;
    uint32_t sendGroups = 0xFFFFFFFFu;
    bool leaving = false;
    bool relayed = false;
    String guidText;
};
} // namespace morix
