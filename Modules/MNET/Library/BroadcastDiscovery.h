#pragma once
// Announcing a host on the local network: one discovery packet (connection id 0, type 9, the
// host's port, its credentials and a payload) that the reactor sends to every IPv4 broadcast
// address of the machine at the caller's interval, from a socket of its own. One discovery runs
// per library; its record lives from the first start until the library goes.
//
// Threads: start, stop and the query from the main thread (start under the host table's lock);
// the reactor sends and returns a stopped record to idle. Stop and the query touch only the
// state word.

#include <atomic>
#include <cstdint>

namespace morix
{
class UDPSocket;
}

namespace morix::mnet
{
class NetLibraryManager;

enum BroadcastState : int32_t
{
    kBroadcastIdle = 0,
    kBroadcastRunning = 1,
    kBroadcastStopRequested = 2
};

// The sender's record as start fills it and the reactor reads it.
struct BroadcastRecord
{
    uint32_t lastSendTime = 0;
    uint32_t intervalMs = 0;
    // Stored big-endian, as it travels in the destination address.
    uint16_t destinationPort = 0;
    uint16_t length = 0;
    UDPSocket* socket = nullptr;
    std::atomic<int32_t> state{kBroadcastIdle};
    uint8_t* packet = nullptr;
};

inline constexpr int32_t kMaxBroadcastAddresses = 16;

// The manager's discovery state: the record (null until the first start) and the broadcast
// addresses found when the library started (network order; count -1 when they could not be
// listed).
struct BroadcastDiscovery
{
    BroadcastRecord* record = nullptr;
    uint32_t addresses[kMaxBroadcastAddresses] = {};
    int32_t addressCount = -1;
};

// The machine's broadcast addresses listed into the state (at the library's start).
void FindBroadcastAddresses(BroadcastDiscovery& discovery);
// The record and its socket and packet freed (at the library's end).
void DestroyBroadcastDiscovery(BroadcastDiscovery& discovery);

// Starts announcing the host: port 1 to 65534, key, version and subversion not negative, a
// payload of at most MaxPacketSize - 49 bytes (none: size 0), the interval in milliseconds.
// True when discovery was started; otherwise error 8, 1, 7 or 4 with the reason logged.
bool StartBroadcastDiscovery(NetLibraryManager& manager, int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                             int32_t subversion, const uint8_t* payload, int32_t payloadSize, int32_t timeout, uint8_t& error);
bool StartBroadcastDiscoveryWithData(NetLibraryManager& manager, int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                                     int32_t subversion, const uint8_t* payload, int32_t payloadSize, int32_t timeout, uint8_t& error);
bool StartBroadcastDiscoveryWithoutData(NetLibraryManager& manager, int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                                        int32_t subversion, int32_t timeout, uint8_t& error);
// A running discovery asked to stop (the reactor makes it idle); without a record, logged.
void StopBroadcastDiscovery(NetLibraryManager& manager);
// True from a start until the reactor took the stop.
bool IsBroadcastDiscoveryRunning(NetLibraryManager& manager);
} // namespace morix::mnet
