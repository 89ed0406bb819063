#pragma once
// Broadcast discovery on the local network: a host that sends discovery packets and the
// credentials a host expects in those it hears, with the event it delivers for one. Until the
// broadcaster is built no discovery record exists: starting one is refused (logged, error 8),
// stopping logs that there is none, it never runs, and no host ever has a broadcast event.
//
// Threads: main thread, through the manager.

#include <cstdint>

namespace morix::mnet
{
class NetLibraryManager;

bool StartBroadcastDiscovery(NetLibraryManager& manager, int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                             int32_t subversion, const uint8_t* payload, int32_t size, int32_t timeout, uint8_t& error);
void StopBroadcastDiscovery(NetLibraryManager& manager);
bool IsBroadcastDiscoveryRunning(const NetLibraryManager& manager);
void SetBroadcastCredentials(NetLibraryManager& manager, int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t& error);
// The sender of the broadcast a host is delivering (address text of at most 255 characters).
void GetBroadcastConnectionInfo(NetLibraryManager& manager, int32_t hostId, char* address, int32_t& port, uint8_t& error);
void GetBroadcastConnectionMessage(NetLibraryManager& manager, int32_t hostId, uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize,
                                   uint8_t& error);
} // namespace morix::mnet
