#pragma once
// The transport's error codes, event kinds and host-id rules, shared by every operation.

#include <cstdint>

namespace morix::mnet
{
// Every operation sets its error out-parameter to kErrOk first. 11 is never produced.
enum TransportError : uint8_t
{
    kErrOk = 0,
    kErrBadHost = 1,
    kErrBadConnection = 2,
    kErrBadChannel = 3,
    kErrNoResources = 4,
    kErrBadMessage = 5,
    kErrTimeout = 6,
    kErrMessageTooLong = 7,
    kErrBadOperation = 8,
    kErrVersionMismatch = 9,
    kErrConfigMismatch = 10,
    kErrBufferTooSmall = 12
};

enum TransportEvent : int32_t
{
    kEventData = 0,
    kEventConnect = 1,
    kEventDisconnect = 2,
    kEventNothing = 3,
    kEventBroadcast = 4
};

// UDP hosts are slots 0 to MaxHosts - 1; this id names the single web-socket host.
inline constexpr int32_t kWebSocketHostId = 0xFFFE;

enum HostSlotState : int32_t
{
    kHostSlotFree = 0,
    kHostSlotActive = 1,
    kHostSlotRemoving = 2,
    kHostSlotFailed = 3
};

// The outgoing counters kept by the manager, each host and each connection.
struct SentTotals
{
    uint32_t packets = 0;
    uint32_t messages = 0;
    uint32_t userBytes = 0;
    uint32_t systemBytes = 0;
    uint32_t fullBytes = 0;
};
} // namespace morix::mnet
