/*
 * Holds a channel's arriving messages until they can be delivered, by linking or pointing at their
 * records instead of copying them. The assembler keeps a circular array of lists, one per message
 * id from the floor upwards; fragments inserted unordered are drained with TakeById, ordered ones
 * with TakeNextInOrder. The join table then gathers one message's fragments by index. Records come
 * from the pool and go back to it, and whoever resets a delivery record must first empty it
 * through TakeHeld, because the resets forget messages without returning them.
 */
#include "Modules/MNET/Protocol/ChannelRecords.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/MNET/Config/ConnectionConfig.h"

namespace morix::mnet
{
namespace
{
void Unlink(NetMessage& message)
{
    // A null next marks a record that is in no list, so unlinking it again does nothing.
    if (message.next == nullptr)
        return;
    message.previous->next = message.next;
    message.next->previous = message.previous;
    message.next = nullptr;
    message.previous = nullptr;
}

void AppendTo(NetMessage& list, NetMessage& message)
{
    Unlink(message);
    message.previous = list.previous;
    message.next = &list;
    list.previous->next = &message;
    list.previous = &message;
}

NetMessage* TakeFirst(NetMessage& list)
{
    if (list.next == &list)
        return nullptr;
    NetMessage* first = list.next;
    Unlink(*first);
    return first;
}
} // namespace

uint32_t ChannelWindowSlots(uint32_t acksType)
{
    const uint32_t bits = AckWindowBits(acksType);
    return bits == 0 ? 32 : bits + 2;
}

FragmentAssembler::~FragmentAssembler()
{
    if (m_Slots == nullptr)
        return;
    for (uint32_t i = 0; i < m_SlotCount; ++i)
        m_Slots[i].~Slot();
    MORIX_FREE(kMemMnet, m_Slots);
}

bool FragmentAssembler::Create(uint32_t slotCount)
{
    if (m_Slots != nullptr || slotCount == 0 || slotCount > 256)
        return false;
    m_Slots = static_cast<Slot*>(MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(Slot) * slotCount, alignof(Slot)));
    if (m_Slots == nullptr)
        return false;
    for (uint32_t i = 0; i < slotCount; ++i)
    {
        Slot* slot = new (&m_Slots[i]) Slot();
        // An empty list is a head pointing at itself; AppendTo and TakeFirst follow these links
        // without a null check.
        slot->list.next = slot->list.previous = &slot->list;
    }
    m_SlotCount = slotCount;
    m_Head = 0;
    m_Floor = 1;
    return true;
}

void FragmentAssembler::Reset()
{
    m_Head = 0;
    m_Floor = 1;
    for (uint32_t i = 0; i < m_SlotCount; ++i)
        m_Slots[i].received = m_Slots[i].expected = m_Slots[i].consumed = 0;
}

// The distance is taken modulo 256, so ids may wrap: with floor 250, head 5 and 34 slots, id 2 is
// 8 ahead and lands in slot 13.
uint32_t FragmentAssembler::SlotOf(uint8_t id) const { return (m_Head + uint8_t(id - m_Floor)) % m_SlotCount; }

// An id behind the floor wraps to a large distance and fails: with floor 10, id 9 is 255 ahead.
bool FragmentAssembler::InRange(const NetMessage& message) const { return uint8_t(message.fragmentId - m_Floor) < m_SlotCount; }

bool FragmentAssembler::Admits(const NetMessage& message) const
{
    if (m_SlotCount == 0 || !InRange(message))
        return false;
    if (message.combined)
        return true;
    // A count past 128 could never be joined: its fragments would only wait for the floor.
    if (message.fragmentCount > kMaxJoinedFragments || message.fragmentIndex >= message.fragmentCount)
        return false;
    const Slot& slot = m_Slots[SlotOf(message.fragmentId)];
    return slot.Empty() || slot.expected == message.fragmentCount;
}

void FragmentAssembler::Advance()
{
    // Floor and head move together, so ids still waiting keep their slots.
    ++m_Floor;
    m_Head = static_cast<uint8_t>((m_Head + 1) % m_SlotCount);
}

bool FragmentAssembler::InsertUnordered(NetMessage& message)
{
    if (!InRange(message))
        return false;
    Slot& slot = m_Slots[SlotOf(message.fragmentId)];
    bool complete;
    if (message.combined)
    {
        slot.expected = slot.received = 1;
        complete = true;
    }
    else
    {
        slot.expected = message.fragmentCount;
        ++slot.received;
        complete = slot.received == slot.expected;
    }
    AppendTo(slot.list, message);
    return complete;
}

// Called repeatedly for a complete message, one fragment a call; the final call, which returns
// null, is the one that marks the slot consumed. The id is not checked here and must be one that
// InRange accepts.
NetMessage* FragmentAssembler::TakeById(uint8_t id)
{
    const uint8_t n = static_cast<uint8_t>(id - m_Floor);
    Slot& slot = m_Slots[(m_Head + n) % m_SlotCount];
    if (NetMessage* first = TakeFirst(slot.list))
        return first;
    slot.consumed = 1;
    slot.received = slot.expected = 0;
    // The head's own completion leaves the floor where it is; a later one moves it past every
    // consumed slot.
    if (n == 0)
        return nullptr;
    // If the floor is 5 and id 5 was consumed earlier, finishing id 6 gives n = 1 and moves the
    // floor to 6, whose slot stays marked. If id 5 is still open, the floor stays at 5.
    for (uint32_t steps = 0; m_Slots[m_Head].consumed != 0 && steps < n; ++steps)
    {
        m_Slots[m_Head].consumed = 0;
        Advance();
    }
    return nullptr;
}

bool FragmentAssembler::InsertOrdered(NetMessage& message)
{
    if (!InRange(message))
        return false;
    Slot& slot = m_Slots[SlotOf(message.fragmentId)];
    // A message of one fragment is complete alone, so a slot that already holds something refuses
    // it.
    if (!slot.Empty() && message.fragmentCount == 1)
        return false;
    AppendTo(slot.list, message);
    ++slot.received;
    slot.expected = message.fragmentCount;
    return true;
}

NetMessage* FragmentAssembler::TakeNextInOrder()
{
    Slot& slot = m_Slots[m_Head];
    // Only the head slot is looked at, so an incomplete message holds back all later ones. The
    // received count is not lowered as fragments are taken, which keeps this test true until the
    // list is empty.
    if (slot.Empty() || slot.received != slot.expected)
        return nullptr;
    NetMessage* first = TakeFirst(slot.list);
    if (slot.Empty())
    {
        slot.received = slot.expected = 0;
        Advance();
    }
    return first;
}

NetMessage* FragmentAssembler::SlideFloorTo(const NetMessage& message)
{
    // A held message is returned before the floor passes it, so the caller disposes of it and
    // calls again until null. An id just behind the floor would take the slide almost all the way
    // round.
    while (m_Floor != message.fragmentId)
    {
        Slot& slot = m_Slots[m_Head];
        if (NetMessage* held = TakeFirst(slot.list))
            return held;
        slot.received = slot.expected = slot.consumed = 0;
        Advance();
    }
    return nullptr;
}

NetMessage* FragmentAssembler::PopHeadOrAdvance()
{
    Slot& slot = m_Slots[m_Head];
    if (NetMessage* held = TakeFirst(slot.list))
        return held;
    slot.received = slot.expected = slot.consumed = 0;
    Advance();
    return nullptr;
}

NetMessage* FragmentAssembler::PopSlot(uint32_t slot) { return slot < m_SlotCount ? TakeFirst(m_Slots[slot].list) : nullptr; }

bool ReorderRing::Create(uint32_t count)
{
    if (slots != nullptr || count == 0 || count > 255)
        return false;
    slots = static_cast<NetMessage**>(MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(NetMessage*) * count, alignof(NetMessage*)));
    if (slots == nullptr)
        return false;
    slotCount = static_cast<uint8_t>(count);
    // The fresh array is uninitialised; Reset makes every slot null.
    Reset();
    return true;
}

void ReorderRing::Reset()
{
    head = 0;
    nextExpected = 1;
    for (uint32_t i = 0; i < slotCount; ++i)
        slots[i] = nullptr;
}

void ReorderRing::Destroy()
{
    MORIX_FREE(kMemMnet, slots);
    slots = nullptr;
    slotCount = 0;
}

void JoinTable::Clear()
{
    for (NetMessage*& fragment : m_Fragments)
        fragment = nullptr;
    m_Expected = m_Count = 0;
    m_Total = 0;
}

bool JoinTable::Add(NetMessage& message)
{
    const uint8_t count = message.combined ? 1 : message.fragmentCount;
    const uint8_t index = message.combined ? 0 : message.fragmentIndex;
    // While nothing is stored each call sets the expected count anew, so a first fragment refused
    // for its index does not bind the next one.
    if (m_Count == 0)
        m_Expected = count;
    else if (count != m_Expected)
        return false;
    if (index >= kMaxJoinedFragments || index >= m_Expected || m_Fragments[index] != nullptr)
        return false;
    m_Fragments[index] = &message;
    ++m_Count;
    m_Total += message.length;
    return true;
}
bool ChannelDeliveryRecord::Init(uint8_t id, ChannelQos kind, uint32_t slotCount)
{
    channelId = id;
    qos = GetQosProperties(kind);
    // Fragmented is tested first, so a kind that is also sequenced gets an assembler and no ring.
    // A 128-bit window asks for 130 slots, cut to 127 when reliable and 64 when not.
    if (qos.bits & kQosBitFragmented)
    {
        const uint32_t most = (qos.bits & kQosBitReliable) ? kMaxAssemblerSlots : kMaxUnreliableAssemblerSlots;
        return assembler.Create(slotCount < most ? slotCount : most);
    }
    if (qos.bits & kQosBitSequenced)
        return ring.Create(slotCount);
    return true;
}

NetMessage* ChannelDeliveryRecord::TakeHeld()
{
    for (uint32_t i = 0; i < assembler.GetSlotCount(); ++i)
        if (NetMessage* message = assembler.PopSlot(i))
            return message;
    for (uint32_t i = 0; i < ring.slotCount; ++i)
        if (NetMessage* message = ring.slots[i])
        {
            ring.slots[i] = nullptr;
            return message;
        }
    return latest.exchange(nullptr, std::memory_order_acq_rel);
}

void ChannelDeliveryRecord::Reset()
{
    messageCount = 0;
    lastStateSequence = 0;
    lastSequence = 0;
    sendSequence = 0;
    sendFragmentId = 0;
    if (ring.slots != nullptr)
        ring.Reset();
    assembler.Reset();
}

// Frees the blocks with every record in them, so no record may still be in use.
NetMessagePool::~NetMessagePool()
{
    while (m_Blocks != nullptr)
    {
        Block* next = m_Blocks->next;
        m_Blocks->~Block();
        MORIX_FREE(kMemMnet, m_Blocks);
        m_Blocks = next;
    }
}

NetMessage* NetMessagePool::Take()
{
    PoolSpinGuard guard(m_Lock);
    if (m_Free == nullptr)
    {
        // Only whole blocks are made: a limit of 1000 allows three, 768 records, since a fourth
        // would reach 1024.
        if (m_Made + kBlockRecords > m_Limit)
            return nullptr;
        void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(Block), alignof(Block));
        if (memory == nullptr)
            return nullptr;
        Block* block = new (memory) Block();
        block->next = m_Blocks;
        m_Blocks = block;
        for (NetMessage& record : block->records)
        {
            record.next = m_Free;
            m_Free = &record;
        }
        m_Made += kBlockRecords;
    }
    NetMessage* message = m_Free;
    // The next free record must be read before the assignment below wipes the link.
    m_Free = message->next;
    *message = NetMessage();
    m_Out.fetch_add(1, std::memory_order_relaxed);
    return message;
}

void NetMessagePool::Return(NetMessage* message)
{
    if (message == nullptr)
        return;
    PoolSpinGuard guard(m_Lock);
    // The link is overwritten, so the record must already be out of any list.
    message->next = m_Free;
    message->previous = nullptr;
    m_Free = message;
    m_Out.fetch_sub(1, std::memory_order_relaxed);
}
} // namespace morix::mnet
