// The web-socket host's reactor side: the id ring, the ping wheel and libwebsockets' protocol
// callback (accepts, closes, received frames, writable connections).
#include "Modules/MNET/WebSocket/WebSocketLibrary.h"

#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/WebSocket/WebSocketHost.h"

namespace morix::mnet
{
// Keeps the connection slots in step with libwebsockets and turns its callbacks into events for
// the API side. EventCallback finds the host and slot behind a handle, then passes received bytes
// through Receive and Frame into the incoming queue, or lets Writable empty the slot's outgoing
// queue. An accepted connection takes its id from the ring, and the id is its index in m_Slots.
// Endings meet in QueueDisconnectEvent, after which the id normally goes back to the ring once the
// API side has taken the event. The wheel leads idle connections to a keep-alive or a close, both
// finished in Writable.
static_assert(LWS_PRE <= kWebSocketHeadRoom, "the frames' head room holds the library's header");

namespace
{
// The largest frame an event can describe: a 16-bit message length after the channel byte.
constexpr uint32_t kWsLargestFrame = 0xFFFFu + 1u;
constexpr uint16_t kWsCloseNormal = 1000;
constexpr uint16_t kWsCloseServerError = 1011;
} // namespace

// Fills the ring with the ids 1 to count; 0 is kept to mean no id. The capacity is a power of two
// so that a position maps to its cell with a mask, and it exceeds count: 3 ids get 4 cells, 4 ids
// get 8.
bool ConnectionIdRing::Init(uint16_t count)
{
    Release();
    uint32_t capacity = 2;
    while (capacity < uint32_t(count) + 1)
        capacity <<= 1;
    m_Cells = static_cast<Cell*>(MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(Cell) * capacity, alignof(Cell)));
    if (m_Cells == nullptr)
        return false;
    m_Mask = capacity - 1;
    for (uint32_t i = 0; i < capacity; ++i)
    {
        // The cells are raw memory, so their atomics must be constructed before use. A sequence
        // equal to the cell's index marks it as free for the first lap's writer.
        new (&m_Cells[i]) Cell();
        m_Cells[i].sequence.store(i, std::memory_order_relaxed);
        m_Cells[i].id = 0;
    }
    m_Head.store(0, std::memory_order_relaxed);
    m_Tail.store(0, std::memory_order_relaxed);
    // The test against 0 ends the loop when count is 65535: the 16-bit id then wraps to 0 and
    // would otherwise stay below the limit forever.
    for (uint16_t id = 1; id <= count && id != 0; ++id)
        Push(id);
    return true;
}

void ConnectionIdRing::Release()
{
    MORIX_FREE(kMemMnet, m_Cells);
    m_Cells = nullptr;
    m_Mask = 0;
}

// A cell's sequence tells whose turn it is. With 4 cells, cell 1 starts at 1, so the Push at
// position 1 may fill it and sets 2; the Pop at position 1 waits for that 2 and sets 5, which is
// what the Push at position 5, again cell 1, looks for.
bool ConnectionIdRing::Push(uint16_t id)
{
    if (m_Cells == nullptr || id == 0)
        return false;
    uint32_t position = m_Tail.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = m_Cells[position & m_Mask];
        const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
        // The signed view of the unsigned difference keeps the comparison right when positions
        // wrap past 32 bits.
        const int32_t difference = int32_t(sequence - position);
        if (difference == 0)
        {
            // Winning the exchange gives this thread the cell alone. A failed exchange reloads
            // position with the current tail, and the loop tries again.
            if (m_Tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                cell.id = id;
                // The release store comes after the id is written, so a reader that sees the new
                // sequence also sees the id.
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            // The cell's last reader has not let go of it yet; truly full only when more ids
            // were pushed than the ring holds.
            position = m_Tail.load(std::memory_order_acquire);
            if (int32_t(position - m_Head.load(std::memory_order_acquire)) > int32_t(m_Mask))
                return false;
        }
        else
        {
            position = m_Tail.load(std::memory_order_relaxed);
        }
    }
}

// Hands out ids in the order they were pushed, so a returned id waits behind the others before its
// slot is reused. Returns 0 when the ring is empty or not set up.
uint16_t ConnectionIdRing::Pop()
{
    if (m_Cells == nullptr)
        return 0;
    uint32_t position = m_Head.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = m_Cells[position & m_Mask];
        const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
        const int32_t difference = int32_t(sequence - (position + 1));
        if (difference == 0)
        {
            if (m_Head.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                const uint16_t id = cell.id;
                // Moves the sequence on by a full lap, which opens the cell to the writer that
                // comes round to it next. The id has to be read before this store, since that
                // writer may overwrite it at once.
                cell.sequence.store(position + m_Mask + 1, std::memory_order_release);
                return id;
            }
        }
        else if (difference < 0)
        {
            // Empty, unless a writer has claimed the cell and is about to fill it.
            if (m_Tail.load(std::memory_order_acquire) == position)
                return 0;
            position = m_Head.load(std::memory_order_relaxed);
        }
        else
        {
            position = m_Head.load(std::memory_order_relaxed);
        }
    }
}

// Head and tail are read separately, so the count is exact only while no other thread pushes or
// pops.
uint32_t ConnectionIdRing::GetFreeCount() const { return m_Tail.load(std::memory_order_acquire) - m_Head.load(std::memory_order_acquire); }

// The resolution is half the ping time-out and the slots span the disconnect time-out. With 500
// and 2000 ms the resolution is 250 ms and there are 2000 / 250 + 1 = 9 slots.
bool WebSocketPingWheel::Init(uint32_t pingTimeout, uint32_t disconnectTimeout, uint32_t now)
{
    Destroy();
    if (pingTimeout == 0)
        return false;
    m_PingTimeout = pingTimeout;
    // Halving 1 would give 0, and the next line divides by the resolution.
    m_Resolution = pingTimeout == 1 ? 1 : pingTimeout / 2;
    m_SlotCount = disconnectTimeout / m_Resolution + 1;
    m_Slots = static_cast<WebSocketWheelNode*>(MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(WebSocketWheelNode) * m_SlotCount, 16));
    if (m_Slots == nullptr)
    {
        m_SlotCount = 0;
        return false;
    }
    // A slot is the head of a circular list and points to itself when empty, so linking and
    // unlinking need no special case for the first or last node.
    for (uint32_t i = 0; i < m_SlotCount; ++i)
        m_Slots[i].previous = m_Slots[i].next = &m_Slots[i];
    m_CurrentSlot = 0;
    m_NextTick = now;
    return true;
}

// The nodes lie inside the connections, so this must run while the connections still exist. The
// cast from node to connection relies on wheelNode being at the very start of WebSocketConnection.
void WebSocketPingWheel::Destroy()
{
    if (m_Slots == nullptr)
        return;
    for (uint32_t i = 0; i < m_SlotCount; ++i)
        while (m_Slots[i].next != &m_Slots[i])
            Unlink(*reinterpret_cast<WebSocketConnection*>(m_Slots[i].next));
    MORIX_FREE(kMemMnet, m_Slots);
    m_Slots = nullptr;
    m_SlotCount = 0;
}

// Needs no wheel, as the neighbours are reached through the node. A null next means the connection
// is in no slot, which makes a second call harmless.
void WebSocketPingWheel::Unlink(WebSocketConnection& connection)
{
    WebSocketWheelNode& node = connection.wheelNode;
    if (node.next == nullptr)
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = node.next = nullptr;
}

// Puts the connection one ping time-out ahead of the current slot. It leaves its old slot first,
// so inserting again restarts its wait rather than linking it twice.
void WebSocketPingWheel::Insert(WebSocketConnection& connection)
{
    if (m_Slots == nullptr)
        return;
    Unlink(connection);
    uint32_t ticks = m_PingTimeout / m_Resolution;
    if (ticks == 0)
        ticks = 1;
    uint32_t slot;
    if (ticks < m_SlotCount)
    {
        // With 9 slots, 2 ticks and current slot 8, the connection lands in slot (8 + 2) % 9 = 1.
        slot = (m_CurrentSlot + ticks) % m_SlotCount;
    }
    else
    {
        MORIX_LOG_ERROR("Requested timeout for ping is to big: {%d}", int(m_PingTimeout));
        // The slot just behind the current one is the farthest ahead. This happens when the
        // disconnect time-out is short against the ping time-out: 500 and 400 ms give 2 slots, but
        // the wait needs 2 ticks.
        slot = (m_SlotCount + m_CurrentSlot - 1) % m_SlotCount;
    }
    WebSocketWheelNode& head = m_Slots[slot];
    WebSocketWheelNode& node = connection.wheelNode;
    node.next = &head;
    node.previous = head.previous;
    head.previous->next = &node;
    head.previous = &node;
}

int32_t WebSocketPingWheel::SlotOf(const WebSocketConnection& connection) const
{
    for (uint32_t i = 0; i < m_SlotCount; ++i)
        for (const WebSocketWheelNode* node = m_Slots[i].next; node != &m_Slots[i]; node = node->next)
            if (node == &connection.wheelNode)
                return int32_t(i);
    return -1;
}

void WebSocketHost::RequestWritable(WebSocketConnection& connection)
{
    if (connection.handle != nullptr)
        Lws().lws_callback_on_writable(connection.handle);
}

void WebSocketHost::TickPingWheel(uint32_t now)
{
    const ConnectionConfig& config = m_Topology.DefaultConfig;
    m_Wheel.Tick(now, [&](WebSocketConnection& connection) {
        // Silence from the peer is tested before our own silence, because both can hold at once
        // and a connection about to close needs no keep-alive.
        if (IsNewerId32(now, connection.lastReceive + config.DisconnectTimeout))
            CloseForTimeout(connection);
        else if (IsNewerId32(now, connection.lastSend + config.PingTimeout))
        {
            // Only a flag is set here; the byte itself goes out in Writable, when the library
            // reports room on the socket.
            connection.keepAliveDue = 1;
            RequestWritable(connection);
        }
    });
}

// lws_close_reason merely records the status for the close frame. The connection ends when
// Writable finds kWsClosing, queues the disconnect event and returns -1, hence the request for a
// writable callback.
void WebSocketHost::CloseForTimeout(WebSocketConnection& connection)
{
    connection.state.store(kWsClosing, std::memory_order_release);
    if (connection.handle != nullptr)
        Lws().lws_close_reason(connection.handle, static_cast<lws_close_status>(kWsCloseNormal), nullptr, 0);
    RequestWritable(connection);
}

void WebSocketHost::FreeAssembly(WebSocketConnection& connection)
{
    MORIX_FREE(kMemMnet, connection.assembly);
    connection.assembly = nullptr;
    connection.assembled = 0;
    connection.discarding = 0;
}

// Detaches the slot from the wheel, the assembly buffer and the library before reporting the end.
// The slot stays kWsClosed until the API side takes the event. When no event can be had it returns
// false, and the slot and id are free again at once without a disconnect being reported.
bool WebSocketHost::QueueDisconnectEvent(WebSocketConnection& connection, uint8_t error)
{
    WebSocketPingWheel::Unlink(connection);
    connection.keepAliveDue = 0;
    FreeAssembly(connection);
    // The library may still call back for this handle; it must not reach a reused slot.
    if (connection.handle != nullptr)
    {
        // A client handle's user pointer is the slot itself, so it is replaced by null. A server
        // handle's points to the library's session memory, which holds the slot's address, so that
        // stored address is cleared instead.
        if (Lws().lws_get_context(connection.handle) == m_Client)
            Lws().lws_set_wsi_user(connection.handle, nullptr);
        else if (void* session = Lws().lws_wsi_user(connection.handle))
            *static_cast<WebSocketConnection**>(session) = nullptr;
    }
    connection.handle = nullptr;
    WebSocketEvent* event = TakeIncomingEvent();
    if (event == nullptr)
    {
        MORIX_LOG_ERROR("No free events for disconnection events");
        // The state must be free before the id is in the ring, since another thread may pop the id
        // and set the slot to connecting straight away.
        connection.state.store(kWsFree, std::memory_order_release);
        m_Ring.Push(connection.id);
        return false;
    }
    event->hostId = m_HostId;
    event->connectionId = connection.id;
    event->error = error;
    event->disconnect = 1;
    // Stored before the event is queued: WebSocketHost::Receive frees the slot only if it finds
    // kWsClosed.
    connection.state.store(kWsClosed, std::memory_order_release);
    QueueIncoming(event);
    return true;
}

// The bodies of the callback's cases, kept as static functions so that the testing entry points
// can reach Receive without a library handle.
struct WebSocketCallbacks
{
    static void Established(WebSocketConnection& slot, lws* handle)
    {
        slot.handle = handle;
        slot.lastReceive = NetTimeMs();
        slot.state.store(kWsConnected, std::memory_order_release);
    }

    // Leaves block null and disconnect 0, which is how the API side recognises a connect. Null
    // means the incoming limit is reached or memory ran out, and the caller must then refuse the
    // connection.
    static WebSocketEvent* ConnectEvent(WebSocketHost& host, uint16_t id)
    {
        WebSocketEvent* event = host.TakeIncomingEvent();
        if (event != nullptr)
        {
            event->hostId = host.m_HostId;
            event->connectionId = id;
        }
        return event;
    }

    static int Receive(WebSocketHost& host, WebSocketConnection& slot, lws* handle, const uint8_t* bytes, size_t length,
                       bool lastWithoutHandle = true)
    {
        // kWsConnected is accepted too: a peer may send before the API side has taken the connect
        // event, and that event is already ahead in the queue.
        const uint32_t state = slot.state.load(std::memory_order_acquire);
        if (state != kWsConnected && state != kWsEstablished)
            return 0;
        // A frame may come in pieces (the receive buffer, the reads, continuation frames).
        const bool last =
            handle == nullptr ? lastWithoutHandle : Lws().lws_is_final_fragment(handle) && Lws().lws_remaining_packet_payload(handle) == 0;
        // A frame that arrives whole skips the assembly buffer. The two other tests catch the last
        // piece of a frame whose earlier pieces were gathered or dropped.
        if (!last || slot.assembled != 0 || slot.discarding != 0)
        {
            // The limit is 65536 bytes: with 60000 gathered, a piece of 6000 is refused. From then
            // on the pieces are ignored until the last one, so the tail of a dropped frame is not
            // taken for a new frame.
            if (slot.discarding == 0 && slot.assembled + length > kWsLargestFrame)
            {
                LogPrintf("Received web socket message is too long to be handled. Max message length should be <= {%d}\n",
                          int(kWsLargestFrame - 1));
                slot.discarding = 1;
            }
            if (slot.discarding == 0)
            {
                // Allocated at full size on the first split frame and kept for later ones;
                // FreeAssembly releases it when the connection ends.
                if (slot.assembly == nullptr)
                    slot.assembly = static_cast<uint8_t*>(MORIX_MALLOC(kMemMnet, kWsLargestFrame));
                if (slot.assembly == nullptr)
                    slot.discarding = 1;
                else if (length != 0)
                {
                    std::memcpy(slot.assembly + slot.assembled, bytes, length);
                    slot.assembled += uint32_t(length);
                }
            }
            if (!last)
                return 0;
            const bool dropped = slot.discarding != 0;
            const uint32_t gathered = slot.assembled;
            slot.assembled = 0;
            slot.discarding = 0;
            if (dropped)
                return 0;
            return Frame(host, slot, slot.assembly, gathered);
        }
        return Frame(host, slot, bytes, length);
    }

    // Splits a frame into its channel byte and message and queues a copy for the API side. A frame
    // that cannot be delivered is dropped with 0 returned, so the connection stays open.
    static int Frame(WebSocketHost& host, WebSocketConnection& slot, const uint8_t* bytes, size_t length)
    {
        if (length == 0)
            return 0;
        // The first byte alone decides, which is why Send refuses this value as a channel id.
        if (bytes[0] == kWebSocketKeepAlive)
        {
            slot.lastReceive = NetTimeMs();
            return 0;
        }
        if (length > kWsLargestFrame)
        {
            // An event's 16-bit length cannot describe the message.
            LogPrintf("Received web socket message is too long to be handled. Max message length should be <= {%d}\n",
                      int(kWsLargestFrame - 1));
            return 0;
        }
        WebSocketEvent* event = host.TakeIncomingEvent();
        if (event == nullptr)
        {
            LogPrintf("No free events for incoming message\n");
            return 0;
        }
        const size_t message = length - 1;
        if (message > host.m_MaxMessageLength)
            LogPrintf("Received web socket message is too long to be handled. Max message length should be <= {%d}\n",
                      int(host.m_MaxMessageLength));
        slot.lastReceive = NetTimeMs();
        uint8_t* block = static_cast<uint8_t*>(host.m_Pools->webSocketMessages->Allocate(message + kWebSocketHeadRoom, 16));
        if (block == nullptr)
        {
            // The event has been counted as handed over, so it must go back or the limit would
            // shrink for good.
            host.ReturnIncomingEvent(event);
            LogPrintf("No free events for incoming message\n");
            return 0;
        }
        std::memcpy(block + kWebSocketHeadRoom, bytes + 1, message);
        event->hostId = host.m_HostId;
        event->connectionId = slot.id;
        event->channelId = bytes[0];
        event->block = block;
        event->message = block + kWebSocketHeadRoom;
        event->length = uint16_t(message);
        host.QueueIncoming(event);
        return 0;
    }

    // Sends what is queued, then handles closing, then a due keep-alive. Returning -1 makes the
    // library close the connection.
    static int Writable(WebSocketHost& host, WebSocketConnection& slot)
    {
        PointerQueue& queue = *slot.queue;
        bool wrote = false;
        while (WebSocketEvent* event = static_cast<WebSocketEvent*>(queue.Pop()))
        {
            if (event->block == nullptr)
            {
                host.ReleaseOutgoingEvent(event);
                continue;
            }
            // The first message of a batch restarts the ping wait and cancels a due keep-alive, as
            // real traffic already shows the peer that this side is alive.
            if (!wrote)
            {
                slot.lastSend = NetTimeMs();
                host.m_Wheel.Insert(slot);
                slot.keepAliveDue = 0;
                wrote = true;
            }
            const int written = Lws().lws_write(slot.handle, event->message, event->length, LWS_WRITE_BINARY);
            host.ReleaseOutgoingEvent(event);
            if (written < 0)
                return -1;
            // The library still holds part of the last message, so writing stops here and the
            // remaining events wait in the queue for the next writable callback.
            if (Lws().lws_partial_buffered(slot.handle))
            {
                Lws().lws_callback_on_writable(slot.handle);
                return 0;
            }
        }
        // Closing and keep-alives act on an empty queue too: nothing else would reach them.
        if (slot.state.load(std::memory_order_acquire) == kWsClosing)
        {
            // Reached only once the queue is empty, so messages already handed to the connection
            // go out before it closes.
            host.QueueDisconnectEvent(slot, kErrOk);
            return -1;
        }
        if (slot.keepAliveDue != 0)
        {
            host.m_Wheel.Insert(slot);
            slot.keepAliveDue = 0;
            slot.lastSend = NetTimeMs();
            if (Lws().lws_write(slot.handle, host.m_KeepAlive + kWebSocketHeadRoom, 1, LWS_WRITE_BINARY) < 0)
                return -1;
            Lws().lws_callback_on_writable(slot.handle);
        }
        return 0;
    }
};

int WebSocketHost::EventCallback(lws* handle, int reason, void* perSession, void* bytes, size_t length)
{
    WebSocketHost* host = nullptr;
    bool server = false;
    if (const lws_protocols* protocol = handle != nullptr ? Lws().lws_get_protocol(handle) : nullptr)
        if (const ProtocolUser* user = static_cast<const ProtocolUser*>(protocol->user))
        {
            host = user->host;
            server = user->server != 0;
        }
    // Callbacks whose protocol carries no user, and those made while Destroy closes the contexts,
    // end here before a slot is touched.
    if (host == nullptr || host->m_Destroying.load(std::memory_order_acquire) != 0)
        return 0;
    // On the server side the session memory holds a pointer to the slot; on the client side the
    // session pointer is the slot, as StartPendingConnects passed it as userdata.
    WebSocketConnection* slot = server ? (perSession != nullptr ? *static_cast<WebSocketConnection**>(perSession) : nullptr)
                                       : static_cast<WebSocketConnection*>(perSession);
    switch (reason)
    {
        case LWS_CALLBACK_ESTABLISHED:
        {
            if (perSession != nullptr)
                *static_cast<WebSocketConnection**>(perSession) = nullptr;
            const uint16_t id = host->m_Ring.Pop();
            WebSocketEvent* event = id != 0 ? WebSocketCallbacks::ConnectEvent(*host, id) : nullptr;
            if (event == nullptr)
            {
                if (id != 0)
                    host->m_Ring.Push(id);
                // No slot: the peer is told why and the connection goes (left open it would hold a
                // socket no one reads).
                Lws().lws_close_reason(handle, static_cast<lws_close_status>(kWsCloseServerError), nullptr, 0);
                return -1;
            }
            WebSocketConnection& connection = host->m_Slots[id];
            WebSocketCallbacks::Established(connection, handle);
            *static_cast<WebSocketConnection**>(perSession) = &connection;
            host->QueueIncoming(event);
            host->m_Wheel.Insert(connection);
            return 0;
        }
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
        {
            if (slot == nullptr)
                return -1;
            WebSocketEvent* event = WebSocketCallbacks::ConnectEvent(*host, slot->id);
            if (event == nullptr)
            {
                Lws().lws_close_reason(handle, static_cast<lws_close_status>(kWsCloseServerError), nullptr, 0);
                host->QueueDisconnectEvent(*slot, kErrNoResources);
                return -1;
            }
            WebSocketCallbacks::Established(*slot, handle);
            host->QueueIncoming(event);
            host->m_Wheel.Insert(*slot);
            return 0;
        }
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            // The connect never came through: the caller hears of it as a time-out's disconnect.
            if (slot != nullptr && slot->state.load(std::memory_order_acquire) == kWsConnecting)
            {
                // The handle was never stored for a failed connect. Setting it lets
                // QueueDisconnectEvent clear the library's pointer to this slot.
                slot->handle = handle;
                host->QueueDisconnectEvent(*slot, kErrTimeout);
            }
            return 0;
        case LWS_CALLBACK_CLOSED:
        case LWS_CALLBACK_CLIENT_CLOSED:
        {
            if (slot == nullptr)
                return -1;
            const uint32_t state = slot->state.load(std::memory_order_acquire);
            // The end was reported earlier; a second event could free a slot that has a new owner.
            if (state == kWsFree || state == kWsClosed)
                return 0;
            host->QueueDisconnectEvent(*slot, kErrOk);
            return -1;
        }
        case LWS_CALLBACK_RECEIVE:
        case LWS_CALLBACK_CLIENT_RECEIVE:
            if (slot == nullptr)
                return 0;
            return WebSocketCallbacks::Receive(*host, *slot, handle, static_cast<const uint8_t*>(bytes), length);
        case LWS_CALLBACK_CLIENT_RECEIVE_PONG:
            if (slot != nullptr)
                slot->lastReceive = NetTimeMs();
            return 0;
        case LWS_CALLBACK_CLIENT_WRITEABLE:
        case LWS_CALLBACK_SERVER_WRITEABLE:
            // A slot whose handle has been cleared or replaced ignores late callbacks from the old
            // one.
            if (slot == nullptr || slot->handle != handle)
                return 0;
            return WebSocketCallbacks::Writable(*host, *slot);
        default: return 0;
    }
}

// With a null handle, last takes the place of the library's final-fragment test, so split frames
// can be fed in piece by piece.
void WebSocketHost::InjectFrameForTesting(uint16_t connectionId, const uint8_t* bytes, size_t length, bool last)
{
    if (connectionId == 0 || connectionId > m_MaxConnections || m_Slots == nullptr)
        return;
    WebSocketCallbacks::Receive(*this, m_Slots[connectionId], nullptr, bytes, length, last);
}

// Changes the slot alone: the id stays in the ring, no connect event is queued, and the handle
// stays null, so RequestWritable does nothing for it.
bool WebSocketHost::EstablishForTesting(uint16_t connectionId)
{
    if (connectionId == 0 || connectionId > m_MaxConnections || m_Slots == nullptr ||
        m_Slots[connectionId].state.load(std::memory_order_acquire) != kWsFree)
        return false;
    m_Slots[connectionId].lastReceive = NetTimeMs();
    m_Slots[connectionId].state.store(kWsEstablished, std::memory_order_release);
    return true;
}
} // namespace morix::mnet
