#pragma once
// One connection of a host and the slot that names it. The slot table (state word, session,
// worker) is what the reactor and the host's thread touch; the connection record belongs to the
// one worker it is bound to for its whole life.
//
// States are written after a full barrier; DropConnection changes them by compare-and-swap,
// because the host's thread writes the word too (connect, disconnect, release).

#include <atomic>
#include <cstdint>

#include "Modules/MNET/Config/ConnectionConfig.h"
#include "Modules/MNET/Library/TransportTypes.h"
#include "Modules/MNET/Protocol/ChannelRecords.h"
#include "Modules/MNET/Protocol/ReceivePath.h"
#include "Modules/MNET/Protocol/Relay.h"
#include "Modules/MNET/Protocol/SendQueue.h"
#include "Modules/MNET/Protocol/WireFormat.h"
#include "Modules/MNET/Time/BandwidthLimiter.h"
#include "Modules/MNET/Time/NetTimerWheel.h"

namespace morix::mnet
{
enum ConnectionState : uint32_t
{
    kConnClaimed = 0,
    kConnFree = 1,
    kConnDisconnectRequested = 2,
    kConnDisconnected = 3,
    kConnConnecting = 4,
    kConnConnected = 8,
    kConnEstablished = 12,
    kConnAccepted = 20,
    kConnDropped = 32,
    kConnAbortRequested = 64
};

// Connected, established or accepted.
constexpr bool IsLiveState(uint32_t state) { return (state & (8u | 16u)) != 0; }
constexpr bool IgnoresSystemPackets(uint32_t state) { return (state & (1u | 2u | 32u | 64u)) != 0; }

inline constexpr uint8_t kNoWorker = 255;

struct ConnectionSlot
{
    std::atomic<uint32_t> state{kConnFree};
    // Network order, as it travels: the low 16 bits of NetRandomOdd32.
    uint16_t session = 0;
    uint8_t worker = kNoWorker;
    // The requester a slot was claimed for (a hash of its address, session and own id), so that
    // repeated requests of one peer claim at most one further slot.
    uint32_t requesterKey = 0;
};

// Stores the state after a full barrier.
void StoreConnectionState(ConnectionSlot& slot, ConnectionState state);

struct NetConnection : NetTimerConnection
{
    uint16_t ownId = 0;
    ConnectionSlot* slot = nullptr;
    TransportError error = kErrOk;
    const ConnectionConfig* config = nullptr;
    uint32_t configCrc = 0;
    uint8_t highestChannelId = 0;

    uint16_t peerId = 0;
    uint16_t peerSession = 0;
    uint8_t peerAddress[kPacketAddressCapacity] = {};
    uint32_t peerAddressLength = 0;

    uint32_t lastReceiveTime = 0;
    uint32_t lastSendTime = 0;
    uint32_t nextSendTime = 0;
    uint32_t roundTripTime = 0;
    uint32_t smallestRoundTripTime = 0xFFFFFFFFu;
    uint32_t peerClock = 0;
    uint32_t peerClockReceiveTime = 0;
    int32_t clockOffset = 0;
    uint8_t peerOverflow = 0;
    uint8_t peerLoss = 0;
    uint32_t packetsExpected = 0;
    uint32_t packetsLost = 0;
    uint32_t packetsExpectedAtPing = 0;
    uint32_t packetsLostAtPing = 0;

    uint16_t outgoingPacketId = 0;
    uint16_t lastReliableIdSent = 0;
    uint16_t lastReliableIdReceived = 0;
    uint8_t ackDue = 0;
    ReceivedPacketWindow receivedPackets;
    uint32_t connectAttemptsLeft = 0;
    uint16_t headerSize = kUserPacketHeaderSize;
    uint16_t relayPrefixSize = 0;
    RelayRecord relay;
    // Set to 1 by the host's thread (NotifyWhenSendable), exchanged with 0 by the worker.
    uint32_t pendingSend = 0;
    BandwidthLimiter limiter;

    // The send side: the host's queue of outgoing records and where they go back, the packet
    // being built and the message taken from the queue but not yet placed (both kept between
    // runs), and the connection's outgoing counters.
    ConnectionSendQueue* sendQueue = nullptr;
    OutgoingRecords* outgoingRecords = nullptr;
    NetPacket* currentPacket = nullptr;
    NetMessage* placing = nullptr;
    SentTotals sent;

    // The receive side's records, made with the host: one per channel, the reliable receive
    // window of each generation, and the sender's stores of reliable messages (present when the
    // configuration has reliable channels and acknowledgements).
    ChannelDeliveryRecord* channels = nullptr;
    uint8_t channelCount = 0;
    bool hasReliable = false;
    ReceivedIdBitmap receivedIds;
    ReliableReceiveWindow reliableWindow;
    ResendRing resendRing;
    SentEnvelopeStore envelopes;

    uint16_t NextPacketId() { return outgoingPacketId++; }
    uint32_t State() const { return slot->state.load(std::memory_order_acquire); }
};
} // namespace morix::mnet
