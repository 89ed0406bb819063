// The web-socket host's API side (open, connect, send, receive, disconnect, the stop handshake,
// teardown) and its service step on the reactor's thread.
#include "Modules/MNET/WebSocket/WebSocketHost.h"

#include "Modules/MNET/WebSocket/WebSocketLibrary.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Modules/MNET/Library/NetLibraryManager.h"

namespace morix::mnet
{
namespace
{
// Carries work between the API's callers and the reactor through queues of events, with each
// slot's atomic state deciding what either side may do. Send and Disconnect fill m_OutQueue, and
// ServiceStep passes messages on to the connection's own queue and asks for a writable callback.
// In the other direction Receive takes events from m_InQueue, completes connects and gives the ids
// of closed connections back. Init must come before Open, and Open before any traffic. The service
// step has to be stopped, through RequestStop and AcknowledgeStop, before Destroy frees what it
// uses.
constexpr uint32_t kConnectionQueueNodes = 255;
// Used in both protocol tables and in the connect request, which must agree for the two ends to
// settle on a protocol.
constexpr const char* kProtocolName = "morixgame";
constexpr const char* kServerCiphers =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-SHA384:HIGH:!aNULL:!eNULL:"
    "!EXPORT:!DES:!MD5:!PSK:!RC4:!HMAC_SHA1:!SHA1:!DHE-RSA-AES128-GCM-SHA256:!DHE-RSA-AES128-SHA256:!AES128-GCM-SHA256:!AES128-SHA256:"
    "!DHE-RSA-AES256-SHA256:!AES256-GCM-SHA384:!AES256-SHA256";

// The memory is zeroed because the code that fills an event sets just the fields it needs: a null
// block, for one, marks an event without a message.
WebSocketEvent* NewWebSocketEvent()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemMnet, kWebSocketEventSize, 16);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, kWebSocketEventSize);
    return static_cast<WebSocketEvent*>(memory);
}

void ClearWebSocketEvent(WebSocketEvent* event) { std::memset(static_cast<void*>(event), 0, kWebSocketEventSize); }

// Has the signature the protocol tables need and passes the call on to the host's static callback.
int WebSocketProtocolCallback(lws* handle, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    return WebSocketHost::EventCallback(handle, int(reason), user, in, length);
}
} // namespace

// Sets up the queues, the event pools, the ping wheel and the keep-alive frame, but opens no
// socket. After a failure the parts already built stay until Destroy, which also runs first here
// so that a host can be set up again.
bool WebSocketHost::Init(LibraryPools& pools, const HostTopology& topology)
{
    Destroy();
    m_Pools = &pools;
    m_Topology = topology;
    m_MaxConnections = topology.MaxDefaultConnections;
    m_MaxMessageLength = pools.largestReassembledMessage;
    m_HostId = kWebSocketHostId;
    m_InCapacity = topology.ReceivedPoolSize;
    m_OutCapacity = topology.SentMessagePoolSize;
    m_StopRequest.store(0, std::memory_order_relaxed);
    m_Destroying.store(0, std::memory_order_relaxed);
    // Set before the first allocation, because Destroy does nothing on a host that is not marked
    // as initialised and a half-built one would keep its memory.
    m_Initialised = true;
    bool ready = m_Ring.Init(m_MaxConnections);
    ready = ready && m_InQueue.Init(m_InCapacity) && m_InFree.Init(m_InCapacity);
    ready = ready && m_OutQueue.Init(m_OutCapacity) && m_OutFree.Init(m_OutCapacity);
    ready = ready && m_PendingConnects.Init(m_MaxConnections);
    // Events are allocated up front to fill the free queue. A pool size of 0 creates none here;
    // TakeIncomingEvent then allocates on demand and applies no limit.
    for (uint32_t i = 0; ready && i < m_InCapacity; ++i)
    {
        WebSocketEvent* event = NewWebSocketEvent();
        ready = event != nullptr && m_InFree.Push(event);
    }
    for (uint32_t i = 0; ready && i < m_OutCapacity; ++i)
    {
        WebSocketEvent* event = NewWebSocketEvent();
        ready = event != nullptr && m_OutFree.Push(event);
    }
    // A ping time-out of 0 would give the wheel a resolution of 0.
    if (topology.DefaultConfig.PingTimeout == 0)
    {
        MORIX_LOG_ERROR("web socket host: PingTimeout must be at least 1 ms");
        ready = false;
    }
    else
    {
        ready = m_Wheel.Init(topology.DefaultConfig.PingTimeout, topology.DefaultConfig.DisconnectTimeout, NetTimeMs()) && ready;
    }
    // The single keep-alive byte sits behind head room because lws_write puts the frame header in
    // front of the payload. One buffer serves all connections, since the payload never changes.
    m_KeepAlive = static_cast<uint8_t*>(MORIX_MALLOC(kMemMnet, kWebSocketHeadRoom + 1));
    if (m_KeepAlive != nullptr)
    {
        std::memset(m_KeepAlive, 0, kWebSocketHeadRoom);
        m_KeepAlive[kWebSocketHeadRoom] = kWebSocketKeepAlive;
    }
    ready = ready && m_KeepAlive != nullptr;
    // The protocol tables point at these two members, so the host must stay at its address while
    // the contexts exist. The second value tells the callback which side a handle belongs to.
    m_ServerUser = {this, 1};
    m_ClientUser = {this, 0};
    if (!ready)
        MORIX_LOG_ERROR("the web socket host could not be set up");
    return ready;
}

// Creates the slots and the library contexts. With port 0 there is no listening context and the
// host can only connect outwards. Several failures return with slots or tables still allocated;
// Destroy releases them.
bool WebSocketHost::Open(const char* address, uint16_t port)
{
    // An empty wheel means Init failed or never ran, and existing slots mean the host is already
    // open.
    if (!m_Initialised || m_Wheel.GetSlotCount() == 0 || m_Slots != nullptr)
    {
        MORIX_LOG_ERROR("libwebsocket init failed");
        return false;
    }
    // Ids start at 1 and index the slots directly, so 10 connections need 11 slots and slot 0 is
    // never handed out.
    const uint32_t count = uint32_t(m_MaxConnections) + 1;
    m_Slots = static_cast<WebSocketConnection*>(MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(WebSocketConnection) * count, 16));
    m_ConnectionQueues = static_cast<PointerQueue*>(MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(PointerQueue) * count, 64));
    if (m_Slots == nullptr || m_ConnectionQueues == nullptr)
    {
        MORIX_FREE(kMemMnet, m_Slots);
        MORIX_FREE(kMemMnet, m_ConnectionQueues);
        m_Slots = nullptr;
        m_ConnectionQueues = nullptr;
        MORIX_LOG_ERROR("libwebsocket init failed");
        return false;
    }
    const uint32_t now = NetTimeMs();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Both arrays are raw memory, so slots and queues are constructed in place; Destroy calls
        // their destructors by hand to match.
        WebSocketConnection& slot = *new (&m_Slots[i]) WebSocketConnection();
        slot.id = uint16_t(i);
        slot.lastSend = now;
        slot.queue = new (&m_ConnectionQueues[i]) PointerQueue();
        slot.queue->Init(kConnectionQueueNodes);
    }

    const ConnectionConfig& config = m_Topology.DefaultConfig;
    auto* serverTable = static_cast<lws_protocols*>(MORIX_MALLOC(kMemMnet, sizeof(lws_protocols) * 2));
    auto* clientTable = static_cast<lws_protocols*>(MORIX_MALLOC(kMemMnet, sizeof(lws_protocols) * 2));
    m_ServerProtocols = serverTable;
    m_ClientProtocols = clientTable;
    if (serverTable == nullptr || clientTable == nullptr)
    {
        MORIX_LOG_ERROR("libwebsocket init failed");
        return false;
    }
    // The library reads a protocol table up to an entry without a name, so the zeroed second entry
    // ends it.
    std::memset(static_cast<void*>(serverTable), 0, sizeof(lws_protocols) * 2);
    std::memset(static_cast<void*>(clientTable), 0, sizeof(lws_protocols) * 2);
    for (lws_protocols* table : {serverTable, clientTable})
    {
        table[0].name = kProtocolName;
        table[0].callback = &WebSocketProtocolCallback;
        // Room for one pointer per session: a server connection stores its slot's address there.
        // Client connections bring their slot as userdata instead.
        table[0].per_session_data_size = sizeof(void*);
        table[0].rx_buffer_size = config.WebSocketReceiveBufferMaxSize;
    }
    // The tables differ only in user, which is how the callback tells an accepted connection from
    // an outgoing one.
    serverTable[0].user = &m_ServerUser;
    clientTable[0].user = &m_ClientUser;

    // The library opens at the first host; without it no host starts, as when a context fails.
    if (WebSocketLibrary() == nullptr)
    {
        MORIX_LOG_ERROR("libwebsocket init failed");
        return false;
    }
    Lws().lws_set_log_level(LLL_ERR, nullptr);
    if (port != 0)
    {
        lws_context_creation_info info;
        std::memset(&info, 0, sizeof(info));
        info.port = port;
        // A null interface listens on all of them, so an empty address is treated like a missing
        // one.
        info.iface = address != nullptr && address[0] != '\0' ? address : nullptr;
        info.protocols = serverTable;
        info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
        // -1 leaves the process's group and user ids as they are; the zero left by the memset
        // would ask for id 0.
        info.gid = -1;
        info.uid = -1;
        // Encryption needs both the certificate and the private key; with only one of them set the
        // server listens without it.
        if (config.SSLCertFilePath[0] != '\0' && config.SSLPrivateKeyFilePath[0] != '\0')
        {
            info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
            info.ssl_cipher_list = kServerCiphers;
            info.ssl_cert_filepath = config.SSLCertFilePath;
            info.ssl_private_key_filepath = config.SSLPrivateKeyFilePath;
            if (config.SSLCAFilePath[0] != '\0')
                info.ssl_ca_filepath = config.SSLCAFilePath;
        }
        m_Server = Lws().lws_create_context(&info);
        if (m_Server == nullptr)
        {
            MORIX_LOG_ERROR("libwebsocket init failed");
            return false;
        }
    }
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof(info));
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = clientTable;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    info.gid = -1;
    info.uid = -1;
    m_Client = Lws().lws_create_context(&info);
    if (m_Client == nullptr)
    {
        // A failed Open must not leave the port listening, so the server context goes as well.
        if (m_Server != nullptr)
            Lws().lws_context_destroy(m_Server);
        m_Server = nullptr;
        MORIX_LOG_ERROR("libwebsocket client init failed");
        return false;
    }
    return true;
}

// Reserves an id and queues the attempt without waiting for it. The outcome arrives later through
// Receive, as a connect or a disconnect event with this id; 0 means nothing was started and error
// says why.
uint16_t WebSocketHost::Connect(const char* address, uint16_t port, uint8_t& error)
{
    error = kErrOk;
    if (m_Slots == nullptr || m_Client == nullptr)
    {
        error = kErrBadOperation;
        return 0;
    }
    const size_t addressLength = address != nullptr ? std::strlen(address) : 0;
    // The terminator must fit in the slot's array too, so the longest accepted address is one
    // character shorter than the array.
    if (addressLength == 0 || addressLength >= sizeof(WebSocketConnection::address))
    {
        error = kErrBadOperation;
        MORIX_LOG_ERROR("Cannot create connection to {%s}:{%d}", address != nullptr ? address : "", int(port));
        return 0;
    }
    const uint16_t id = m_Ring.Pop();
    if (id == 0)
    {
        error = kErrNoResources;
        MORIX_LOG_ERROR("no reosurces for connection");
        return 0;
    }
    WebSocketConnection& slot = m_Slots[id];
    // Copied because the attempt starts later on another thread, when the caller's string may be
    // gone.
    std::memcpy(slot.address, address, addressLength + 1);
    slot.port = port;
    slot.state.store(kWsConnecting, std::memory_order_release);
    // Started by the service step: the client context is the reactor's alone.
    if (!m_PendingConnects.Push(reinterpret_cast<void*>(uintptr_t(id))))
    {
        error = kErrBadOperation;
        MORIX_LOG_ERROR("Cannot create connection to {%s}:{%d}", address, int(port));
        slot.state.store(kWsFree, std::memory_order_release);
        m_Ring.Push(id);
        return 0;
    }
    // Wakes the client context if it is waiting in a service call, so that the attempt starts
    // soon. The library allows this call from other threads.
    Lws().lws_cancel_service(m_Client);
    return id;
}

// Runs on the reactor's thread and turns queued ids into library connections. The slot passed as
// userdata comes back as the session pointer in the callbacks.
void WebSocketHost::StartPendingConnects()
{
    while (void* pending = m_PendingConnects.Pop())
    {
        WebSocketConnection& slot = m_Slots[uintptr_t(pending)];
        lws_client_connect_info info;
        std::memset(&info, 0, sizeof(info));
        info.context = m_Client;
        info.address = slot.address;
        info.port = slot.port;
        info.path = "/";
        info.host = slot.address;
        info.origin = slot.address;
        info.protocol = kProtocolName;
        info.ssl_connection = 0;
        info.userdata = &slot;
        if (Lws().lws_client_connect_via_info(&info) != nullptr)
            continue;
        // Connect has returned the id already: the failure comes back as its disconnect.
        MORIX_LOG_ERROR("Cannot create connection to {%s}:{%d}", slot.address, int(slot.port));
        // The library may already have reported the failure from inside the connect call. The slot
        // has then left kWsConnecting, and a second disconnect event must not be queued.
        if (slot.state.load(std::memory_order_acquire) == kWsConnecting)
            QueueDisconnectEvent(slot, kErrBadOperation);
    }
}

// Works only on an established connection, that is, after Receive has returned its connect event.
// The end itself is reported later as a disconnect event.
bool WebSocketHost::Disconnect(uint16_t connectionId, uint8_t& error)
{
    error = kErrOk;
    if (m_Slots == nullptr || connectionId == 0 || connectionId > m_MaxConnections ||
        m_Slots[connectionId].state.load(std::memory_order_acquire) != kWsEstablished)
    {
        error = kErrBadOperation;
        return false;
    }
    WebSocketEvent* event = TakeOutgoingEvent();
    if (event == nullptr)
    {
        error = kErrNoResources;
        return false;
    }
    event->connectionId = connectionId;
    event->hostId = m_HostId;
    // From here Send's messages for this connection that still wait in m_OutQueue are released
    // unsent by ServiceStep; those already in the connection's own queue are still written. The
    // event has no block and serves to make the service step ask for a writable callback.
    m_Slots[connectionId].state.store(kWsClosing, std::memory_order_release);
    m_OutQueue.Push(event);
    return true;
}

// Copies the message into a pool block behind the head room and the channel byte, so the caller
// may reuse its buffer on return. True means queued, not sent: the service step drops the message
// if the connection is not established by then.
bool WebSocketHost::Send(uint16_t connectionId, uint8_t channelId, const void* bytes, uint32_t length, uint8_t& error)
{
    error = kErrOk;
    // The channel byte counts towards the event's 16-bit length, so the longest message is 65534
    // bytes: 65534 + 1 = 65535 just fits.
    if (m_Slots == nullptr || connectionId == 0 || connectionId > m_MaxConnections || channelId == kWebSocketKeepAlive ||
        (bytes == nullptr && length != 0) || length > 0xFFFFu - 1u)
    {
        // Frames the receiver could not tell apart from a keep-alive, or longer than an event holds.
        error = connectionId == 0 || connectionId > m_MaxConnections ? kErrBadConnection
                : channelId == kWebSocketKeepAlive                   ? kErrBadChannel
                                                                     : kErrMessageTooLong;
        return false;
    }
    WebSocketEvent* event = TakeOutgoingEvent();
    if (event == nullptr)
    {
        error = kErrNoResources;
        return false;
    }
    if (length > m_MaxMessageLength)
        MORIX_LOG_ERROR("Message too long; The max message length shoule be <= {%d} bytes", int(m_MaxMessageLength));
    uint8_t* block = static_cast<uint8_t*>(m_Pools->webSocketMessages->Allocate(kWebSocketHeadRoom + 1 + length, 16));
    if (block == nullptr)
    {
        ReleaseOutgoingEvent(event);
        error = kErrNoResources;
        return false;
    }
    block[kWebSocketHeadRoom] = channelId;
    if (length != 0)
        std::memcpy(block + kWebSocketHeadRoom + 1, bytes, length);
    event->block = block;
    event->message = block + kWebSocketHeadRoom;
    event->length = uint16_t(length + 1);
    event->channelId = channelId;
    event->connectionId = connectionId;
    event->hostId = m_HostId;
    m_OutQueue.Push(event);
    return true;
}

// Returns at most one event per call. An event whose connection has moved on also gives
// kEventNothing, so that result does not prove the queue is empty.
TransportEvent WebSocketHost::Receive(uint16_t& connectionId, uint8_t& channelId, void* buffer, uint16_t bufferSize, uint16_t& receivedSize,
                                      uint8_t& error)
{
    error = kErrOk;
    receivedSize = 0;
    // An event that did not fit the caller's buffer was kept from the last call and goes first,
    // which preserves the order.
    if (m_CurrentIn == nullptr)
        m_CurrentIn = static_cast<WebSocketEvent*>(m_InQueue.Pop());
    WebSocketEvent* event = m_CurrentIn;
    if (event == nullptr)
        return kEventNothing;
    connectionId = event->connectionId;
    if (event->block == nullptr)
    {
        channelId = 0;
        TransportEvent result = kEventNothing;
        WebSocketConnection& slot = m_Slots[event->connectionId];
        // Each kind acts on its own state only: a connect event whose connection closed already
        // gives nothing, and the disconnect event behind it frees the slot once.
        uint32_t expected = kWsConnected;
        // The exchange leaves the state alone if the reactor has closed the connection in the
        // meantime; a plain store would overwrite kWsClosed and the disconnect event behind would
        // then free nothing.
        if (event->disconnect == 0 && slot.state.compare_exchange_strong(expected, kWsEstablished, std::memory_order_acq_rel))
        {
            result = kEventConnect;
        }
        else if (event->disconnect != 0 && slot.state.load(std::memory_order_acquire) == kWsClosed)
        {
            // Free first, id second: once the id is in the ring, Connect or the reactor may claim
            // the slot.
            slot.state.store(kWsFree, std::memory_order_release);
            m_Ring.Push(slot.id);
            error = event->error;
            result = kEventDisconnect;
        }
        m_CurrentIn = nullptr;
        ReturnIncomingEvent(event);
        return result;
    }
    receivedSize = event->length;
    // The message stays in m_CurrentIn and receivedSize already holds its length, so the caller
    // can come back with a larger buffer.
    if (bufferSize < event->length || (buffer == nullptr && event->length != 0))
    {
        error = kErrMessageTooLong;
        return kEventData;
    }
    if (event->length != 0)
        std::memcpy(buffer, event->message, event->length);
    channelId = event->channelId;
    m_Pools->webSocketMessages->Deallocate(event->block);
    m_CurrentIn = nullptr;
    ReturnIncomingEvent(event);
    return kEventData;
}

// Events outside the free queue are counted, wherever they are. At the limit the answer is null;
// below it an empty free queue is made up for by a new allocation. A capacity of 0 switches the
// limit off.
WebSocketEvent* WebSocketHost::TakeIncomingEvent()
{
    if (m_InCapacity != 0 && uint32_t(m_InHandedOver.load(std::memory_order_acquire)) >= m_InCapacity)
        return nullptr;
    WebSocketEvent* event = static_cast<WebSocketEvent*>(m_InFree.Pop());
    if (event == nullptr)
        event = NewWebSocketEvent();
    if (event != nullptr)
        m_InHandedOver.fetch_add(1, std::memory_order_acq_rel);
    return event;
}

// The caller must have released the block, because clearing the event loses the pointer. Clearing
// comes before the push, as another thread may take the event right after it.
void WebSocketHost::ReturnIncomingEvent(WebSocketEvent* event)
{
    ClearWebSocketEvent(event);
    m_InHandedOver.fetch_sub(1, std::memory_order_acq_rel);
    if (!m_InFree.Push(event))
        MORIX_FREE(kMemMnet, event);
}

WebSocketEvent* WebSocketHost::TakeOutgoingEvent()
{
    if (m_OutCapacity != 0 && uint32_t(m_OutInFlight.load(std::memory_order_acquire)) >= m_OutCapacity)
        return nullptr;
    WebSocketEvent* event = static_cast<WebSocketEvent*>(m_OutFree.Pop());
    if (event == nullptr)
        event = NewWebSocketEvent();
    if (event != nullptr)
        m_OutInFlight.fetch_add(1, std::memory_order_acq_rel);
    return event;
}

// Unlike ReturnIncomingEvent this also gives the message block back, so it suits events that were
// sent as well as those that are dropped.
void WebSocketHost::ReleaseOutgoingEvent(WebSocketEvent* event)
{
    if (event->block != nullptr)
        m_Pools->webSocketMessages->Deallocate(event->block);
    ClearWebSocketEvent(event);
    m_OutInFlight.fetch_sub(1, std::memory_order_acq_rel);
    if (!m_OutFree.Push(event))
        MORIX_FREE(kMemMnet, event);
}

// One pass of the reactor's work: start connects, hand out outgoing events, run the ping wheel,
// then let the library do its callbacks, which can act on the writable requests just made.
void WebSocketHost::ServiceStep()
{
    if (m_Slots == nullptr)
        return;
    StartPendingConnects();
    // At least one event per step, also for pool sizes of 0 (unbounded) and 1.
    const uint32_t limit = m_OutCapacity > 1 ? m_OutCapacity - 1 : 1;
    // An event popped at the end of a step that hit its limit is kept here and handled first in
    // the next one. With a pool of 128, one step moves at most 127 events.
    if (m_CurrentOut == nullptr)
        m_CurrentOut = static_cast<WebSocketEvent*>(m_OutQueue.Pop());
    for (uint32_t moved = 0; m_CurrentOut != nullptr && moved < limit; ++moved)
    {
        WebSocketEvent* event = m_CurrentOut;
        WebSocketConnection& slot = m_Slots[event->connectionId];
        const uint32_t state = slot.state.load(std::memory_order_acquire);
        if (state == kWsEstablished && event->block != nullptr)
        {
            slot.queue->Push(event);
            RequestWritable(slot);
        }
        else
        {
            // Covers both the event Disconnect queued and messages overtaken by it: the connection
            // needs a writable callback to finish closing, and the event itself is no longer
            // needed.
            if (state == kWsClosing)
                RequestWritable(slot);
            ReleaseOutgoingEvent(event);
        }
        m_CurrentOut = static_cast<WebSocketEvent*>(m_OutQueue.Pop());
    }
    TickPingWheel(NetTimeMs());
    // A negative time-out returns at once; 0 would wait for the library's next scheduled event.
    if (m_Server != nullptr)
        Lws().lws_service(m_Server, -1);
    Lws().lws_service(m_Client, -1);
}

void WebSocketHost::OnAttached(void (*passOnCaller)(void* context), void* context)
{
    m_PassOnCaller = passOnCaller;
    m_PassContext = context;
    // Stored last with release, so that a RequestStop that sees the host attached also sees the
    // callback and its context.
    m_Attached.store(1, std::memory_order_release);
}

// Blocks until the reactor has let go of the host, and returns at once if it was never attached.
void WebSocketHost::RequestStop()
{
    m_StopRequest.store(1, std::memory_order_seq_cst);
    if (m_Attached.load(std::memory_order_acquire) == 0)
        return;
    // Under the poll model the pass that detaches the host is this thread's to run.
    if (m_PassOnCaller != nullptr)
        m_PassOnCaller(m_PassContext);
    // The flag is checked again after a wake-up, so a signal left from earlier does not end the
    // wait too soon. A failed wait does end it.
    while (m_Attached.load(std::memory_order_acquire) != 0)
        if (!m_Stop.WaitForSignal())
            break;
}

void WebSocketHost::AcknowledgeStop()
{
    // Cleared before the signal; the other way round, the woken thread could still read 1 and wait
    // for a signal that has already been used.
    m_Attached.store(0, std::memory_order_release);
    m_Stop.Signal();
}

void WebSocketHost::ReleaseEventsOf(PointerQueue& queue, bool outgoing)
{
    while (WebSocketEvent* event = static_cast<WebSocketEvent*>(queue.Pop()))
    {
        if (outgoing)
        {
            ReleaseOutgoingEvent(event);
            continue;
        }
        if (event->block != nullptr)
            m_Pools->webSocketMessages->Deallocate(event->block);
        ReturnIncomingEvent(event);
    }
}

// The reactor must no longer service the host. The order matters: contexts go first because their
// callbacks read the protocol tables, the wheel before the slots because its nodes lie in them,
// and events are returned to the free queues before those are emptied.
void WebSocketHost::Destroy()
{
    if (!m_Initialised)
        return;
    // Closing the contexts calls back for every open connection: those calls change nothing.
    m_Destroying.store(1, std::memory_order_seq_cst);
    if (m_Client != nullptr)
        Lws().lws_context_destroy(m_Client);
    if (m_Server != nullptr)
        Lws().lws_context_destroy(m_Server);
    m_Client = m_Server = nullptr;
    m_Wheel.Destroy();
    const uint32_t count = uint32_t(m_MaxConnections) + 1;
    if (m_Slots != nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            // Messages never written still own pool blocks, so they are released while the pools
            // can be reached and before the queue is destroyed.
            ReleaseEventsOf(*m_Slots[i].queue, true);
            m_Slots[i].queue->~PointerQueue();
            MORIX_FREE(kMemMnet, m_Slots[i].assembly);
            m_Slots[i].~WebSocketConnection();
        }
    }
    MORIX_FREE(kMemMnet, m_Slots);
    MORIX_FREE(kMemMnet, m_ConnectionQueues);
    m_Slots = nullptr;
    m_ConnectionQueues = nullptr;
    if (m_CurrentOut != nullptr)
        ReleaseOutgoingEvent(m_CurrentOut);
    m_CurrentOut = nullptr;
    ReleaseEventsOf(m_OutQueue, true);
    if (m_CurrentIn != nullptr)
    {
        if (m_CurrentIn->block != nullptr)
            m_Pools->webSocketMessages->Deallocate(m_CurrentIn->block);
        ReturnIncomingEvent(m_CurrentIn);
    }
    m_CurrentIn = nullptr;
    ReleaseEventsOf(m_InQueue, false);
    // The entries are ids rather than allocations, so taking them out is enough.
    while (m_PendingConnects.Pop() != nullptr)
    {
    }
    MORIX_FREE(kMemMnet, m_KeepAlive);
    m_KeepAlive = nullptr;
    // By now the events from the other queues have been returned here or freed, so this loop frees
    // the remaining ones.
    for (PointerQueue* freeQueue : {&m_InFree, &m_OutFree})
        while (void* event = freeQueue->Pop())
            MORIX_FREE(kMemMnet, event);
    m_InQueue.Release();
    m_InFree.Release();
    m_OutQueue.Release();
    m_OutFree.Release();
    m_PendingConnects.Release();
    m_Ring.Release();
    MORIX_FREE(kMemMnet, m_ServerProtocols);
    MORIX_FREE(kMemMnet, m_ClientProtocols);
    m_ServerProtocols = m_ClientProtocols = nullptr;
    // The counters start again from 0 so that a later Init has its full limits.
    m_InHandedOver.store(0, std::memory_order_relaxed);
    m_OutInFlight.store(0, std::memory_order_relaxed);
    m_Attached.store(0, std::memory_order_relaxed);
    m_PassOnCaller = nullptr;
    m_Initialised = false;
}
} // namespace morix::mnet
