#pragma once
// The engine's own messages of legacy networking (ids after the peer layer's user range) and
// the network events scripts hear. Every message starts with its id byte; multi-byte numbers are
// big-endian and an address is its inverted IPv4 word and port (the peer layer's bit stream).
//   129 client init response  int32 version 1, int32 server index, int32 client index,
//                             int32 batch size, int32 n, n x int32 batch number
//   130 remove calls          int32 player, packed view ID, uint32 group mask
//   131 client init request   int32 version 1
//   132 proxy client init     int32 1, server address, bit password [int64 length, bytes],
//                             bit useNat, int32 1
//   133 relay to server       the message for the server follows
//   134 relay to client       client address, then the message for it
//   135 relayed from client   client address, then the client's message (from byte 7)
//   136 proxy server init     request int32 1; response int32 proxy version, uint16 relay port
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/LegacyNetworking/NetworkPlayerRecord.h"

namespace morix
{
class MessageId;

// An address as the log lines name it: dotted text, then ":" and the port unless left out.
struct AddressText
{
    explicit AddressText(const SystemAddress& address, bool withPort = true) { address.ToString(withPort, text); }
    const char* c_str() const { return text; }
    char text[32] = {};
};

enum NetworkMessageId : uint8_t
{
    kMsgStateUpdate = 127,
    kMsgInitialState = 128,
    kMsgClientInitResponse = 129,
    kMsgRemoveRPCs = 130,
    kMsgClientInitRequest = 131,
    kMsgProxyClientInit = 132,
    kMsgRelayToServer = 133,
    kMsgRelayToClient = 134,
    kMsgRelayedFromClient = 135,
    kMsgProxyServerInit = 136,
};

constexpr int32_t kNetworkProtocolVersion = 1;

// The codes the connects answer and "OnFailedToConnect" carries beside the peer's ids.
constexpr int32_t kConnectStarted = 0;
constexpr int32_t kConnectCreateSocketFailed = -2;
constexpr int32_t kConnectRefused = -3;
constexpr int32_t kConnectEmptyAddressList = -4;
constexpr int32_t kConnectInternalTimeout = -5;

// How many connection requests the session, the master server's peers and the connection
// tester send, and how far apart, before a connect with no answer fails (12 every 500 ms), and
// the seconds the pings of a connect to NAT targets wait for a pong (more than 5). Tests that
// watch such a connect fail, not how long it takes, shorten them.
struct ConnectSchedule
{
    uint32_t attempts = 12;
    uint32_t intervalMs = 500;
    double internalConnectSeconds = 5.0;
};
ConnectSchedule& LegacyConnectSchedule();

// The network events: the player index, a disconnection code (19 notified, 20 lost) or a
// connection error code travel as the integer argument.
extern MessageId kOnServerInitializedMessage;
extern MessageId kOnPlayerConnectedMessage;
extern MessageId kOnConnectedToServerMessage;
extern MessageId kOnPlayerDisconnectedMessage;
extern MessageId kOnDisconnectedFromServerMessage;
extern MessageId kOnFailedToConnectMessage;
} // namespace morix
