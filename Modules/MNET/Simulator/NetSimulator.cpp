/*
 * Holds packets back in ring-shaped wheels of time slots, each slot a circular list of pool
 * blocks. Init sizes the pool and the wheels; until it succeeds, Delay finds no slots and leaves
 * packets to the caller. DelayOutgoing and DelayIncoming choose a wheel and a last due time, then
 * Delay draws loss and delay and links a copy into a slot. NextDueSlot hands slots out in time
 * order, and ReleaseSlot gives their blocks back to the pool.
 */
#include "Modules/MNET/Simulator/NetSimulator.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/MNET/Time/NetClock.h"

namespace morix::mnet
{
bool NetSimulator::Init(size_t maximumPacketLength, uint32_t packetCount, uint32_t resolution, uint32_t span, uint32_t now)
{
    // Makes a repeated Init start from empty wheels and an empty pool.
    Destroy();
    if (m_Random == nullptr)
        m_Random = &NetRandom32;
    m_MaximumPacketLength = maximumPacketLength;
    if (resolution == 0)
        PostLogMessageFormat(kLogModeWarning, 0, MORIX_SOURCE_FILE, __LINE__, "network simulator resolution 0 is taken as 1 ms");
    m_Resolution = resolution != 0 ? resolution : 1;
    m_Span = span;
    const uint64_t block = uint64_t(maximumPacketLength) + kPacketHeader;
    const uint64_t bubble = (uint64_t(packetCount) * block / 4096 + 1) * 4096;
    // Blocks are 16-aligned only when their size is a multiple of 16: rounded up to one.
    const uint64_t aligned = (block + 15) / 16 * 16;
    // The sizes are computed in 64 bits so that this check sees an overflow before the casts below
    // cut them to 32.
    if (aligned > UINT32_MAX || bubble > UINT32_MAX)
        return false;
    m_Pool.Init(kMemMnet, "SimPacketPool", uint32_t(aligned), uint32_t(bubble), 16);
    for (DelayWheel& wheel : m_Wheels)
    {
        wheel.resolution = m_Resolution;
        // The extra slot keeps a delay of the whole span off the current slot: span 100 at
        // resolution 10 gives 11 slots, and 10 ticks stay below 11.
        wheel.slotCount = span / m_Resolution + 1;
        wheel.currentSlot = 0;
        wheel.nextTick = now;
        wheel.slots = static_cast<DelaySlot*>(MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(DelaySlot) * size_t(wheel.slotCount), 16));
        if (wheel.slots == nullptr)
        {
            Destroy();
            return false;
        }
        for (uint32_t i = 0; i < wheel.slotCount; ++i)
        {
            DelaySlot* slot = new (&wheel.slots[i]) DelaySlot();
            // A head linked to itself is an empty list, so linking and unlinking need no null
            // checks.
            slot->packets.previous = slot->packets.next = &slot->packets;
            slot->simulator = this;
        }
    }
    return true;
}

void NetSimulator::Destroy()
{
    for (DelayWheel& wheel : m_Wheels)
    {
        if (wheel.slots == nullptr)
            continue;
        for (uint32_t i = 0; i < wheel.slotCount; ++i)
            ReleaseSlot(wheel.slots[i]);
        MORIX_FREE(kMemMnet, wheel.slots);
        // Null slots make a second Destroy, such as the destructor's, skip this wheel.
        wheel = DelayWheel();
    }
    m_Pool.ReleaseAll();
}

bool NetSimulator::DelayOutgoing(NetSimulatedConnection& connection, const uint8_t* bytes, uint32_t length, uint32_t now)
{
    ConnectionSimulatorConfig* settings = connection.settings;
    if (length > m_MaximumPacketLength)
    {
        MORIX_LOG_ERROR("packet length too big; packet length {%d}, max length {%zu}", int(length), m_MaximumPacketLength);
        return false;
    }
    if (settings == nullptr)
        return false;
    return Delay(m_Wheels[kOutgoing], settings->outgoingMinDelayMs, settings->outgoingMeanDelayMs, settings->lastOutgoingTime, connection,
                 bytes, length, now);
}

bool NetSimulator::DelayIncoming(NetSimulatedConnection& connection, const uint8_t* bytes, uint32_t length, uint32_t now, Wheel wheel)
{
    ConnectionSimulatorConfig* settings = connection.settings;
    if (length > m_MaximumPacketLength)
    {
        MORIX_LOG_ERROR("packet length too big; packet length {%d}, max length {%zu}", int(length), m_MaximumPacketLength);
        return false;
    }
    // kOutgoing is refused here. Both incoming wheels share lastIncomingTime, so the due times
    // keep their order across the two.
    if (settings == nullptr || wheel < kIncoming || wheel >= kWheelCount)
        return false;
    return Delay(m_Wheels[wheel], settings->incomingMinDelayMs, settings->incomingMeanDelayMs, settings->lastIncomingTime, connection,
                 bytes, length, now);
}

bool NetSimulator::Delay(DelayWheel& wheel, int32_t minimum, int32_t mean, int32_t& lastDue, NetSimulatedConnection& connection,
                         const uint8_t* bytes, uint32_t length, uint32_t now)
{
    if (wheel.slots == nullptr)
        return false;
    // In double: r / 2^32 x 100 stays below 100, so a loss of 100 drops every packet (in float
    // the largest draw would round up to 100 and slip through).
    const double loss = connection.settings->packetLossPercent;
    if (loss > double(m_Random()) * 2.3283064e-10 * 100.0)
        return true;
    const double u = double(m_Random()) / 4294967295.0;
    const uint32_t low = uint32_t(minimum);
    const double spread = double(uint32_t(mean) - low);
    // Exponential draw above the minimum: minimum 50, mean 100 and u = 0.5 give 50 + 50 x 0.693,
    // cut to 84 ms.
    const double drawn = double(low) - spread * std::log(1.0 - u);
    // Not finite (u = 1) or past the 32-bit range counts as the span.
    uint32_t delay = std::isfinite(drawn) && drawn < 4294967296.0 ? uint32_t(drawn) : m_Span;
    if (delay > m_Span)
        delay = m_Span;
    if (delay / wheel.resolution == 0)
        return false;
    uint32_t due = now + delay;
    const uint32_t previous = uint32_t(lastDue);
    // A packet may not overtake the one before it: with now 1000, delay 30 and a previous due time
    // of 1080, it becomes due at 1080 and its delay 80.
    if (IsNewerId32(previous, due))
    {
        due = previous;
        delay = due - now;
    }
    lastDue = int32_t(due != 0 ? due : 1);

    auto* packet = static_cast<DelayedPacket*>(m_Pool.AllocateBlock());
    if (packet == nullptr)
        return true; // no block: the packet is lost, as on a congested network
    new (packet) DelayedPacket();
    const uint32_t addressLength = connection.peerAddressLength <= sizeof(packet->peerAddress) ? connection.peerAddressLength : 0;
    if (addressLength > 0 && connection.peerAddress != nullptr)
        std::memcpy(packet->peerAddress, connection.peerAddress, addressLength);
    packet->peerAddressLength = addressLength;
    packet->hostId = connection.hostId;
    packet->length = length;
    if (length > 0 && bytes != nullptr)
        std::memcpy(packet->Bytes(), bytes, length);

    uint32_t ticks = delay / wheel.resolution;
    if (ticks == 0)
        ticks = 1;
    // Counts on from the current slot around the ring: 11 slots, current 8 and 6 ticks give slot
    // 3. Too many ticks fall into the slot just behind the current one, the last to come round.
    const uint32_t index = ticks < wheel.slotCount ? uint32_t((uint64_t(wheel.currentSlot) + ticks) % wheel.slotCount)
                                                   : uint32_t((uint64_t(wheel.slotCount) + wheel.currentSlot - 1) % wheel.slotCount);
    TimerNode& head = wheel.slots[index].packets;
    // Linked in at the tail, so packets sharing a slot stay in the order they were delayed.
    packet->previous = head.previous;
    packet->next = &head;
    head.previous->next = packet;
    head.previous = packet;
    return true;
}

DelaySlot* NetSimulator::NextDueSlot(Wheel which, uint32_t now)
{
    if (which < 0 || which >= kWheelCount)
        return nullptr;
    DelayWheel& wheel = m_Wheels[which];
    if (wheel.slots == nullptr || !IsNewerId32(now, wheel.nextTick))
        return nullptr;
    DelaySlot* slot = &wheel.slots[wheel.currentSlot];
    // Moves by one resolution, not to now, so a late caller gets the missed slots one per call
    // until null. The caller must empty each slot before the wheel comes round to it again.
    wheel.nextTick += wheel.resolution;
    wheel.currentSlot = (wheel.currentSlot + 1) % wheel.slotCount;
    return slot;
}

void NetSimulator::ReleaseSlot(DelaySlot& slot)
{
    TimerNode& head = slot.packets;
    // Starts again from the head each time, because the node just freed can no longer be followed.
    while (head.next != &head)
    {
        TimerNode* node = head.next;
        NetTimerWheel::Unlink(*node);
        m_Pool.Free(static_cast<DelayedPacket*>(node));
    }
}
} // namespace morix::mnet
