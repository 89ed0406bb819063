#pragma once
// Remote procedure calls of legacy networking: the modes a script call is sent with, the
// server's buffer of calls it replays to players that join later, and the network clock that
// stamps every call. The send paths, the server's forwarding and the buffer's upkeep are
// NetworkManager operations (RemoteProcedureCalls.cpp); the star topology means clients only
// ever call the server, which forwards calls between clients.
//
// Parameter stream of a script call: the view's packed ID, the 3 mode bits (most significant
// first), for a one-player call one relay bit (1: the server is to forward it, the final
// player's index follows as 32 bits big-endian), then the method's parameters.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/LegacyNetworking/NetworkViewID.h"

namespace peernet
{
class BitStream;
}

namespace morix
{
// An RPC mode: the target in bits 0-1 and the buffered bit; every 3-bit value is named.
enum RPCMode : uint8_t
{
    kRPCTargetServer = 0,
    kRPCTargetOthers = 1,
    kRPCTargetAll = 2,
    kRPCTargetPlayer = 3,
    kRPCBuffered = 4,
    kRPCBufferedOthers = 5,
    kRPCBufferedAll = 6,
    kRPCBufferedPlayer = 7,
};
constexpr uint8_t kRPCTargetMask = 3;
constexpr uint32_t kRPCModeBits = 3;
constexpr RPCMode operator|(RPCMode a, RPCMode b) { return static_cast<RPCMode>((a | static_cast<uint8_t>(b)) & 7u); }
constexpr RPCMode RPCTargetOf(RPCMode mode) { return static_cast<RPCMode>(mode & kRPCTargetMask); }
constexpr bool IsBufferedRPC(RPCMode mode) { return (mode & kRPCBuffered) != 0; }

// One call the server keeps for players that join later.
struct BufferedRPCRecord
{
    String name;
    NetworkViewID viewID;
    // The caller's player index, -1 when its address was not in the player table.
    int32_t sender = -1;
    int32_t group = 0;
    // The call's parameter bytes; the bit count is made up to whole bytes.
    dynamic_array<uint8_t> parameters{kMemDynamicArray};
};

// The network clock: the peer layer's milliseconds, and the scripts' seconds of it.
uint64_t GetNetworkTimeMS();
double NetworkTimeFromMS(uint64_t milliseconds);
double GetNetworkTime();

// The mode bits and, for a one-player call, the relay bit and final player of a parameter
// stream's header after its view ID; false when the stream holds too few bits.
struct RPCHeader
{
    RPCMode mode = kRPCTargetServer;
    bool relay = false;
    int32_t relayTarget = -1;
};
void WriteRPCHeader(peernet::BitStream& stream, const NetworkViewID& viewID, const RPCHeader& header);
bool ReadRPCHeader(peernet::BitStream& stream, NetworkViewID& viewID, RPCHeader& header);
} // namespace morix
