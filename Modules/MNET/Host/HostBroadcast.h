#pragma once
// The library's broadcast calls that name a host: the credentials a host expects of received
// discovery packets, and the sender and payload of the broadcast event Receive is handing out.
// Each runs the manager's host check first (the web-socket host is refused: error 1).
//
// Threads: the main thread.

#include <cstdint>

namespace morix::mnet
{
class NetLibraryManager;

inline constexpr int32_t kBroadcastAddressTextCapacity = 256;

bool SetBroadcastCredentials(NetLibraryManager& manager, int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t& error);
// The sender's numeric host text (at most 255 characters and its terminator into address, which
// holds addressCapacity bytes) and port. Without a broadcast event: error 8.
bool GetBroadcastConnectionInfo(NetLibraryManager& manager, int32_t hostId, char* address, int32_t addressCapacity, int32_t& port,
                                uint8_t& error);
// The event's payload copied; receivedSize is its length, error 7 when the buffer is smaller.
bool GetBroadcastConnectionMessage(NetLibraryManager& manager, int32_t hostId, uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize,
                                   uint8_t& error);
} // namespace morix::mnet
