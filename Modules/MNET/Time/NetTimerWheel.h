#pragma once
// Each transport worker's hashed timer wheel: slots of one resolution each, covering the
// configured span, with five intrusive lists per slot (resend, timeout, connect, acknowledgement,
// send). Adding and firing are O(1) and allocate nothing: the nodes live in the connection and
// message records. A node is in at most one list; one that is in none has both links null.
//
// The records that own the nodes (connections, sent messages) and the protocol steps the wheel
// hands them to belong to the protocol; the wheel knows them through `NetTimerConnection`,
// `NetTimerMessage` and the handler record its worker gives it.
//
// Threads: a wheel is used only by its worker's thread.

#include <cstdint>

namespace morix::mnet
{
struct TimerNode
{
    TimerNode() = default;
    // A record going away leaves its list: a wheel never holds a node that is gone.
    ~TimerNode()
    {
        if (previous != nullptr)
        {
            previous->next = next;
            next->previous = previous;
        }
    }
    TimerNode(const TimerNode&) = delete;
    TimerNode& operator=(const TimerNode&) = delete;

    TimerNode* previous = nullptr;
    TimerNode* next = nullptr;
    bool IsLinked() const { return previous != nullptr; }
};

struct NetTimerConnection;

// A connection's timeout, connect and acknowledgement nodes carry their connection.
struct ConnectionTimerNode : TimerNode
{
    NetTimerConnection* connection = nullptr;
};

enum ProtocolMode : int32_t
{
    kProtocolLegacy = 0,
    kProtocolCurrent = 2,
    kProtocolUnknown = 3,
};

// What the wheel reads of a connection; the protocol's connection record begins with it, so the
// connection is itself the node of the send list.
struct NetTimerConnection : TimerNode
{
    int32_t hostId = 0;
    int32_t connectionId = 0;
    ProtocolMode protocolMode = kProtocolUnknown;
    uint32_t sendDueTime = 0;
    ConnectionTimerNode timeoutNode;
    ConnectionTimerNode connectNode;
    ConnectionTimerNode ackNode;

    NetTimerConnection()
    {
        timeoutNode.connection = this;
        connectNode.connection = this;
        ackNode.connection = this;
    }
    NetTimerConnection(const NetTimerConnection&) = delete;
    NetTimerConnection& operator=(const NetTimerConnection&) = delete;
};

// A sent reliable message awaiting its acknowledgement: the record is its own resend node.
struct NetTimerMessage : TimerNode
{
    int32_t hostId = 0;
};

class NetTimerWheel;

// The protocol steps due timers are handed to, on the host protocol of the node's host; a host
// that is gone (activeProtocolOf answers null) has its nodes dropped.
struct NetTimerHandlers
{
    void* (*activeProtocolOf)(void* context, int32_t hostId) = nullptr;
    void (*connectAttempt)(void* protocol, NetTimerWheel& wheel, NetTimerConnection& connection) = nullptr;
    void (*checkConnectionTimeout)(void* protocol, NetTimerWheel& wheel, NetTimerConnection& connection, uint32_t now) = nullptr;
    void (*resendMessage)(void* protocol, NetTimerWheel& wheel, NetTimerMessage& message, uint32_t now) = nullptr;
    void (*sendLegacyPackets)(void* protocol, NetTimerWheel& wheel, NetTimerConnection& connection, uint32_t now, int force) = nullptr;
    void (*sendCurrentPackets)(void* protocol, NetTimerWheel& wheel, NetTimerConnection& connection, uint32_t now, int force) = nullptr;
    void* context = nullptr;
};

enum TimerList : int
{
    kTimerResend = 0,
    kTimerTimeout = 1,
    kTimerConnect = 2,
    kTimerAck = 3,
    kTimerSend = 4,
    kTimerListCount = 5,
};

struct TimerSlot
{
    TimerNode lists[kTimerListCount];
    uint8_t nonEmpty = 0;
};

class NetTimerWheel
{
public:
    NetTimerWheel() = default;
    ~NetTimerWheel() { Destroy(); }
    NetTimerWheel(const NetTimerWheel&) = delete;
    NetTimerWheel& operator=(const NetTimerWheel&) = delete;

    // Slots for span / resolution + 1 ticks (a resolution of 0 counts as 1); now is the first
    // slot's due time. False (no wheel) when the slots cannot be had.
    bool Init(uint32_t resolution, uint32_t span, uint32_t now);
    // Unlinks every node and frees the slots.
    void Destroy();

    // Each returns false when the timeout is beyond the wheel's span (the node then goes into the
    // farthest slot) or the node is already in a list (nothing changes); the messages are errors.
    bool AddResend(NetTimerMessage& message, uint32_t timeout);
    bool AddPing(NetTimerConnection& connection, uint32_t timeout);
    bool AddConnection(NetTimerConnection& connection, uint32_t timeout);
    bool AddAckTimer(NetTimerConnection& connection, uint32_t timeout);
    // Also records the send's due time (timeout + now).
    bool AddSendTimer(NetTimerConnection& connection, uint32_t timeout, uint32_t now);

    // Every slot that came due since the last call, oldest first; within a slot the connect,
    // timeout, resend, send and acknowledgement lists, each node unlinked before its handler runs.
    void TickTimers(const NetTimerHandlers& handlers, uint32_t now);

    static void Unlink(TimerNode& node);

    uint32_t GetSlotCount() const { return m_SlotCount; }
    uint32_t GetResolution() const { return m_Resolution; }
    uint32_t GetCurrentSlot() const { return m_CurrentSlot; }
    uint32_t GetNextTick() const { return m_NextTick; }
    const TimerSlot* GetSlot(uint32_t index) const { return index < m_SlotCount ? &m_Slots[index] : nullptr; }

private:
    // The slot a timeout lands in; false when it is beyond the span (the farthest slot then).
    bool SlotFor(uint32_t timeout, uint32_t& slot) const;
    void Append(uint32_t slot, TimerList list, TimerNode& node);

    TimerSlot* m_Slots = nullptr;
    uint32_t m_SlotCount = 0;
    uint32_t m_Resolution = 1;
    uint32_t m_CurrentSlot = 0;
    uint32_t m_NextTick = 0;
};
} // namespace morix::mnet
