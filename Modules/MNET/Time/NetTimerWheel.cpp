/*
 * Keeps timers in a ring of slots, one per resolution step, so that adding or removing one costs
 * the same however many wait. The Add methods turn a timeout into a slot ahead of m_CurrentSlot
 * and link a node that lives inside its message or connection; the wheel never owns it. TickTimers
 * walks the slots whose time has passed, unlinks each node and calls the handler for its list. A
 * timer therefore fires once and must be added again to repeat.
 */
#include "Modules/MNET/Time/NetTimerWheel.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/MNET/Time/NetClock.h"

namespace morix::mnet
{
namespace
{
// Each list is a ring through its head, so an empty one is a head pointing at itself and linking
// needs no null checks.
void MakeEmpty(TimerNode& head)
{
    head.previous = &head;
    head.next = &head;
}
} // namespace

bool NetTimerWheel::Init(uint32_t resolution, uint32_t span, uint32_t now)
{
    Destroy();
    // A resolution of 0 would divide by zero: it counts as one millisecond.
    if (resolution == 0)
        PostLogMessageFormat(kLogModeWarning, 0, MORIX_SOURCE_FILE, __LINE__, "timer wheel resolution 0 is taken as 1 ms");
    m_Resolution = resolution != 0 ? resolution : 1;
    // The extra slot makes room for the full span: with a resolution of 5 and a span of 500 there
    // are 101 slots, and a timeout of 500 is 100 ticks, the most that fits.
    const uint64_t count = uint64_t(span / m_Resolution) + 1;
    m_Slots = static_cast<TimerSlot*>(MORIX_MALLOC_ALIGNED(kMemMnet, size_t(count * sizeof(TimerSlot)), 16));
    if (m_Slots == nullptr)
        return false;
    m_SlotCount = uint32_t(count);
    for (uint32_t i = 0; i < m_SlotCount; ++i)
    {
        TimerSlot* slot = new (&m_Slots[i]) TimerSlot();
        for (TimerNode& head : slot->lists)
            MakeEmpty(head);
    }
    m_CurrentSlot = 0;
    m_NextTick = now;
    return true;
}

// Nodes are unlinked, not freed, because they belong to their messages and connections. Leaving
// them linked would keep pointers into the freed slots.
void NetTimerWheel::Destroy()
{
    if (m_Slots == nullptr)
        return;
    for (uint32_t i = 0; i < m_SlotCount; ++i)
        for (TimerNode& head : m_Slots[i].lists)
            while (head.next != &head)
                Unlink(*head.next);
    MORIX_FREE(kMemMnet, m_Slots);
    m_Slots = nullptr;
    m_SlotCount = 0;
}

void NetTimerWheel::Unlink(TimerNode& node)
{
    // Unlinking twice is harmless. The slot's nonEmpty flag stays set even if this was its last
    // node; TickTimers then just finds the lists empty.
    if (!node.IsLinked())
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
}

// Rounds down to whole ticks but gives at least one. With 11 slots, resolution 10 and current slot
// 9, a timeout of 35 is 3 ticks and lands in slot 1. One too long for the wheel gets the farthest
// slot, here 8, and false: it will fire early.
bool NetTimerWheel::SlotFor(uint32_t timeout, uint32_t& slot) const
{
    uint32_t ticks = timeout / m_Resolution;
    if (ticks == 0)
        ticks = 1;
    if (ticks < m_SlotCount)
    {
        slot = uint32_t((uint64_t(m_CurrentSlot) + ticks) % m_SlotCount);
        return true;
    }
    slot = uint32_t((uint64_t(m_SlotCount) + m_CurrentSlot - 1) % m_SlotCount);
    return false;
}

void NetTimerWheel::Append(uint32_t slot, TimerList list, TimerNode& node)
{
    TimerNode& head = m_Slots[slot].lists[list];
    node.previous = head.previous;
    node.next = &head;
    head.previous->next = &node;
    head.previous = &node;
    // TickTimers skips a slot without this flag, so a node linked without setting it would wait
    // unseen.
    m_Slots[slot].nonEmpty = 1;
}

// False has two meanings: the message was refused, or its timeout was too long and it is linked in
// the farthest slot all the same. The other Add methods answer alike.
bool NetTimerWheel::AddResend(NetTimerMessage& message, uint32_t timeout)
{
    if (m_Slots == nullptr)
        return false;
    if (message.IsLinked())
    {
        MORIX_LOG_ERROR("Event has already in the list");
        return false;
    }
    uint32_t slot = 0;
    const bool fits = SlotFor(timeout, slot);
    if (!fits)
        MORIX_LOG_ERROR("Requested timeout for RTO timer is too big: {%d}", int(timeout));
    Append(slot, kTimerResend, message);
    return fits;
}

// The ping, connect and ack timers each use a node of their own in the connection, so one
// connection can wait in several lists at once, but only once in each.
bool NetTimerWheel::AddPing(NetTimerConnection& connection, uint32_t timeout)
{
    if (m_Slots == nullptr)
        return false;
    if (connection.timeoutNode.IsLinked())
    {
        MORIX_LOG_ERROR("AddPing: Connection {%d} has already in the list", int(connection.connectionId));
        return false;
    }
    uint32_t slot = 0;
    const bool fits = SlotFor(timeout, slot);
    if (!fits)
        MORIX_LOG_ERROR("Requested timeout for ping is to big: {%d}", int(timeout));
    Append(slot, kTimerTimeout, connection.timeoutNode);
    return fits;
}

bool NetTimerWheel::AddConnection(NetTimerConnection& connection, uint32_t timeout)
{
    if (m_Slots == nullptr)
        return false;
    if (connection.connectNode.IsLinked())
    {
        MORIX_LOG_ERROR("AddConnection: Connection {%d} has already in the list", int(connection.connectionId));
        return false;
    }
    uint32_t slot = 0;
    const bool fits = SlotFor(timeout, slot);
    if (!fits)
        MORIX_LOG_ERROR("Requested timeout for connecting request is to big: {%d}", int(timeout));
    Append(slot, kTimerConnect, connection.connectNode);
    return fits;
}

bool NetTimerWheel::AddAckTimer(NetTimerConnection& connection, uint32_t timeout)
{
    // An ack timer already waiting keeps its earlier slot, and the second request is refused
    // without a log line.
    if (m_Slots == nullptr || connection.ackNode.IsLinked())
        return false;
    uint32_t slot = 0;
    const bool fits = SlotFor(timeout, slot);
    if (!fits)
        MORIX_LOG_ERROR("Requested timeout for ping is to big: {%d}", int(timeout));
    Append(slot, kTimerAck, connection.ackNode);
    return fits;
}

bool NetTimerWheel::AddSendTimer(NetTimerConnection& connection, uint32_t timeout, uint32_t now)
{
    if (m_Slots == nullptr || connection.IsLinked())
        return false;
    uint32_t slot = 0;
    const bool fits = SlotFor(timeout, slot);
    // The connection itself is the node here, which is why TickTimers casts nodes of the send list
    // straight to NetTimerConnection.
    Append(slot, kTimerSend, connection);
    // Holds the time asked for, even when the node went into a nearer slot because the timeout was
    // too long.
    connection.sendDueTime = timeout + now;
    return fits;
}

void NetTimerWheel::TickTimers(const NetTimerHandlers& handlers, uint32_t now)
{
    if (m_Slots == nullptr)
        return;
    auto protocolOf = [&](int32_t hostId) {
        return handlers.activeProtocolOf != nullptr ? handlers.activeProtocolOf(handlers.context, hostId) : nullptr;
    };
    auto send = [&](void* protocol, NetTimerConnection& connection, int force) {
        if (connection.protocolMode == kProtocolLegacy && handlers.sendLegacyPackets != nullptr)
            handlers.sendLegacyPackets(protocol, *this, connection, now, force);
        else if (connection.protocolMode == kProtocolCurrent && handlers.sendCurrentPackets != nullptr)
            handlers.sendCurrentPackets(protocol, *this, connection, now, force);
    };
    // Catches up slot by slot after a delay: with resolution 10, m_NextTick 100 and now 125, three
    // slots are handled and m_NextTick ends at 130. A tick equal to now is not yet due.
    while (IsNewerId32(now, m_NextTick))
    {
        TimerSlot& slot = m_Slots[m_CurrentSlot];
        m_NextTick += m_Resolution;
        // Moved on before any handler runs, because SlotFor counts from m_CurrentSlot when a
        // handler adds a timer.
        m_CurrentSlot = (m_CurrentSlot + 1) % m_SlotCount;
        if (slot.nonEmpty == 0)
            continue;
        // Cleared before the lists are handled: a handler that adds its node again into this very
        // slot (the farthest from the next) sets it again, and the node fires on the next turn.
        slot.nonEmpty = 0;
        static constexpr TimerList kOrder[kTimerListCount] = {kTimerConnect, kTimerTimeout, kTimerResend, kTimerSend, kTimerAck};
        for (TimerList list : kOrder)
        {
            // The due nodes move to a list of their own first: a handler may add its node again,
            // even into this very slot (the farthest one from the next), for the next turn.
            TimerNode& head = slot.lists[list];
            if (head.next == &head)
                continue;
            TimerNode due;
            due.next = head.next;
            due.previous = head.previous;
            // The first and last nodes still point at the old head; both must point at the local
            // one before the head is emptied.
            due.next->previous = &due;
            due.previous->next = &due;
            MakeEmpty(head);
            while (due.next != &due)
            {
                TimerNode& node = *due.next;
                // Unlinked before its handler runs, since the Add methods refuse a linked node.
                // Reading due.next afresh each time also lets a handler unlink other nodes that
                // are still due.
                Unlink(node);
                if (list == kTimerResend)
                {
                    NetTimerMessage& message = static_cast<NetTimerMessage&>(node);
                    if (void* protocol = protocolOf(message.hostId); protocol != nullptr && handlers.resendMessage != nullptr)
                        handlers.resendMessage(protocol, *this, message, now);
                    continue;
                }
                NetTimerConnection& connection =
                    list == kTimerSend ? static_cast<NetTimerConnection&>(node) : *static_cast<ConnectionTimerNode&>(node).connection;
                // The host may have gone while the timer waited; its node is then dropped from the
                // wheel without a call.
                void* protocol = protocolOf(connection.hostId);
                if (protocol == nullptr)
                    continue;
                if (list == kTimerConnect && handlers.connectAttempt != nullptr)
                    handlers.connectAttempt(protocol, *this, connection);
                else if (list == kTimerTimeout && handlers.checkConnectionTimeout != nullptr)
                    handlers.checkConnectionTimeout(protocol, *this, connection, now);
                else if (list == kTimerSend)
                    send(protocol, connection, 0);
                else if (list == kTimerAck)
                    send(protocol, connection, 1);
            }
        }
    }
}
} // namespace morix::mnet
