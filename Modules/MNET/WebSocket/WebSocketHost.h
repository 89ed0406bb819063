#pragma once
// The transport's one web-socket host (host id 0xFFFE): the connect, send, receive and disconnect
// operations of the UDP hosts carried over "morixgame" web-socket connections, one binary frame
// per message (a channel byte, then the message; the single byte 0xFF is a keep-alive). A server
// context listens on the host's address and port (plain, or TLS when the default configuration
// names a certificate and a key); a client context carries outgoing connections.
//
// Threads: Init, Open, Connect, Disconnect, Send, Receive, RequestStop and Destroy on the API
// thread; ServiceStep, AcknowledgeStop and every libwebsockets callback on the reactor's thread
// (or the poll caller's). They meet only in lock-free queues, the id ring and the slots' atomic
// states; client connections are started by the service step from a queue Connect fills, since
// the libwebsockets contexts are not safe for concurrent use.

#include <atomic>
#include <cstdint>

#include "Foundation/Threads/Semaphore.h"
#include "Modules/MNET/Config/ConnectionConfig.h"
#include "Modules/MNET/Library/PointerQueue.h"
#include "Modules/MNET/Library/TransportTypes.h"
#include "Modules/MNET/Time/NetClock.h"

struct lws;
struct lws_context;

namespace morix::mnet
{
struct LibraryPools;

// Bytes kept free before an outgoing frame for the library's web-socket header.
inline constexpr uint32_t kWebSocketHeadRoom = 16;
inline constexpr uint32_t kWebSocketEventSize = 112;
inline constexpr uint8_t kWebSocketKeepAlive = 0xFF;

enum WebSocketState : uint32_t
{
    kWsFree = 1,
    kWsClosing = 2,
    kWsClosed = 3,
    kWsConnecting = 4,
    kWsConnected = 8,
    kWsEstablished = 12
};

// One event between the API thread and the reactor; 112 bytes are allocated for each.
struct WebSocketEvent
{
    uint8_t* block;   // "web socket allocator" block, null for connect and disconnect events
    uint8_t* message; // incoming: the message bytes; outgoing: the frame start
    uint16_t length;  // incoming: message length; outgoing: frame length (channel byte included)
    int32_t hostId;
    uint16_t connectionId;
    uint8_t channelId;
    uint8_t error;      // a disconnect's error for Receive (a failed client connect gives kErrTimeout)
    uint8_t disconnect; // 1 for a disconnect event, 0 for a connect event (both without data)
};
static_assert(sizeof(WebSocketEvent) <= kWebSocketEventSize, "an event fits its record");

// The free connection ids, oldest first: ids 1 to N at the start, freed ids at the back. Popped
// by Connect (API thread) and the server's accept (reactor), pushed by Receive and the
// callbacks' failure paths: a bounded queue whose atomic head and tail are claimed by
// compare-and-swap, each cell's sequence number telling whether it is filled.
class ConnectionIdRing
{
public:
    ConnectionIdRing() = default;
    ~ConnectionIdRing() { Release(); }
    ConnectionIdRing(const ConnectionIdRing&) = delete;
    ConnectionIdRing& operator=(const ConnectionIdRing&) = delete;
    bool Init(uint16_t count);
    void Release();
    // 0 when no id is free.
    uint16_t Pop();
    bool Push(uint16_t id);
    uint32_t GetFreeCount() const;

private:
    struct Cell
    {
        std::atomic<uint32_t> sequence;
        uint16_t id;
    };
    Cell* m_Cells = nullptr;
    uint32_t m_Mask = 0;
    alignas(64) std::atomic<uint32_t> m_Head{0};
    alignas(64) std::atomic<uint32_t> m_Tail{0};
};

struct WebSocketWheelNode
{
    WebSocketWheelNode* previous = nullptr;
    WebSocketWheelNode* next = nullptr;
};

struct WebSocketConnection
{
    WebSocketWheelNode wheelNode; // first: the wheel's lists link connections through it
    lws* handle = nullptr;
    uint32_t lastReceive = 0;
    uint32_t lastSend = 0;
    uint16_t id = 0;
    std::atomic<uint32_t> state{kWsFree};
    PointerQueue* queue = nullptr;
    uint8_t keepAliveDue = 0;
    // A frame that arrives in pieces is gathered here (allocated on the first piece).
    uint8_t* assembly = nullptr;
    uint32_t assembled = 0;
    uint8_t discarding = 0; // the frame being gathered is too long: its pieces are dropped
    // The client connection Connect asked for, started by the next service step.
    char address[128] = {};
    uint16_t port = 0;
};

// One-list timer wheel of the keep-alives and disconnect time-outs.
class WebSocketPingWheel
{
public:
    ~WebSocketPingWheel() { Destroy(); }
    // Resolution pingTimeout / 2 (1 when it is 1), slots disconnectTimeout / resolution + 1.
    bool Init(uint32_t pingTimeout, uint32_t disconnectTimeout, uint32_t now);
    void Destroy();
    void Insert(WebSocketConnection& connection);
    static void Unlink(WebSocketConnection& connection);
    // Slots come due while now is newer than the next tick; each due connection is handed to
    // visit (unlinked first).
    template<typename Visit>
    void Tick(uint32_t now, Visit&& visit);
    uint32_t GetResolution() const { return m_Resolution; }
    uint32_t GetSlotCount() const { return m_SlotCount; }
    uint32_t GetCurrentSlot() const { return m_CurrentSlot; }
    // The slot a connection's node is in, or -1.
    int32_t SlotOf(const WebSocketConnection& connection) const;

private:
    WebSocketWheelNode* m_Slots = nullptr;
    uint32_t m_SlotCount = 0;
    uint32_t m_Resolution = 1;
    uint32_t m_CurrentSlot = 0;
    uint32_t m_NextTick = 0;
    uint32_t m_PingTimeout = 0;
};

class WebSocketHost
{
public:
    WebSocketHost() = default;
    ~WebSocketHost() { Destroy(); }
    WebSocketHost(const WebSocketHost&) = delete;
    WebSocketHost& operator=(const WebSocketHost&) = delete;

    bool Init(LibraryPools& pools, const HostTopology& topology);
    bool Open(const char* address, uint16_t port);
    uint16_t Connect(const char* address, uint16_t port, uint8_t& error);
    bool Disconnect(uint16_t connectionId, uint8_t& error);
    bool Send(uint16_t connectionId, uint8_t channelId, const void* bytes, uint32_t length, uint8_t& error);
    TransportEvent Receive(uint16_t& connectionId, uint8_t& channelId, void* buffer, uint16_t bufferSize, uint16_t& receivedSize,
                           uint8_t& error);
    // The remover's half of the stop handshake: returns once no pass uses the host any more.
    void RequestStop();
    // The reactor's half, after it detached the host.
    void AcknowledgeStop();
    bool IsStopRequested() const { return m_StopRequest.load(std::memory_order_acquire) != 0; }
    void ServiceStep();
    void Destroy();

    // Set by the reactor that services the host. passOnCaller (the poll model's pass) is run by
    // RequestStop itself: nothing else would run the pass it waits for.
    void OnAttached(void (*passOnCaller)(void* context), void* context);
    void OnDetached() { m_Attached.store(0, std::memory_order_release); }

    // libwebsockets' protocol callback of both tables.
    static int EventCallback(lws* handle, int reason, void* perSession, void* bytes, size_t length);

    int32_t GetHostId() const { return m_HostId; }
    void SetHostId(int32_t hostId) { m_HostId = hostId; }
    uint32_t GetMaxMessageLength() const { return m_MaxMessageLength; }
    const WebSocketPingWheel& GetPingWheel() const { return m_Wheel; }
    const WebSocketConnection* GetConnection(uint16_t id) const { return id <= m_MaxConnections && m_Slots ? &m_Slots[id] : nullptr; }
    uint32_t GetFreeIdCount() const { return m_Ring.GetFreeCount(); }
    int32_t GetEventsInFlight() const { return m_OutInFlight.load(std::memory_order_acquire); }
    int32_t GetEventsHandedOver() const { return m_InHandedOver.load(std::memory_order_acquire); }
    bool IsListening() const { return m_Server != nullptr; }
    // Test hooks: the bytes handed to the receive callback as a piece of a frame of the
    // connection (the frame's last piece when last is set); a free slot made established as if
    // a peer had connected, without a libwebsockets connection behind it.
    void InjectFrameForTesting(uint16_t connectionId, const uint8_t* bytes, size_t length, bool last = true);
    bool EstablishForTesting(uint16_t connectionId);

private:
    struct ProtocolUser
    {
        WebSocketHost* host;
        int32_t server;
    };
    friend struct WebSocketCallbacks;

    WebSocketEvent* TakeIncomingEvent();
    void ReturnIncomingEvent(WebSocketEvent* event);
    WebSocketEvent* TakeOutgoingEvent();
    void ReleaseOutgoingEvent(WebSocketEvent* event);
    void QueueIncoming(WebSocketEvent* event) { m_InQueue.Push(event); }
    void StartPendingConnects();
    void TickPingWheel(uint32_t now);
    void RequestWritable(WebSocketConnection& connection);
    void CloseForTimeout(WebSocketConnection& connection);
    bool QueueDisconnectEvent(WebSocketConnection& connection, uint8_t error);
    void FreeAssembly(WebSocketConnection& connection);
    void ReleaseEventsOf(PointerQueue& queue, bool outgoing);

    LibraryPools* m_Pools = nullptr;
    HostTopology m_Topology{ConnectionConfig(), 0};
    ConnectionIdRing m_Ring;
    WebSocketPingWheel m_Wheel;
    int32_t m_HostId = kWebSocketHostId;
    uint16_t m_MaxConnections = 0;
    uint32_t m_MaxMessageLength = 0;
    WebSocketConnection* m_Slots = nullptr;
    PointerQueue* m_ConnectionQueues = nullptr;
    lws_context* m_Server = nullptr;
    lws_context* m_Client = nullptr;

    uint32_t m_InCapacity = 0;
    PointerQueue m_InQueue;
    PointerQueue m_InFree;
    std::atomic<int32_t> m_InHandedOver{0};
    uint32_t m_OutCapacity = 0;
    PointerQueue m_OutQueue;
    PointerQueue m_OutFree;
    std::atomic<int32_t> m_OutInFlight{0};
    WebSocketEvent* m_CurrentIn = nullptr;
    WebSocketEvent* m_CurrentOut = nullptr;
    // Client connections Connect asked for (slot ids), started on the service's thread.
    PointerQueue m_PendingConnects;

    uint8_t* m_KeepAlive = nullptr;
    Semaphore m_Stop;
    std::atomic<uint8_t> m_StopRequest{0};
    std::atomic<uint8_t> m_Attached{0};
    std::atomic<uint8_t> m_Destroying{0};
    void (*m_PassOnCaller)(void* context) = nullptr;
    void* m_PassContext = nullptr;
    ProtocolUser m_ServerUser = {nullptr, 1};
    ProtocolUser m_ClientUser = {nullptr, 0};
    void* m_ServerProtocols = nullptr; // lws_protocols[2]
    void* m_ClientProtocols = nullptr;
    bool m_Initialised = false;
};

template<typename Visit>
void WebSocketPingWheel::Tick(uint32_t now, Visit&& visit)
{
    if (m_Slots == nullptr)
        return;
    while (IsNewerId32(now, m_NextTick))
    {
        WebSocketWheelNode& head = m_Slots[m_CurrentSlot];
        m_NextTick += m_Resolution;
        m_CurrentSlot = (m_CurrentSlot + 1) % m_SlotCount;
        if (head.next == &head)
            continue;
        // The due connections move to a list of their own first: a visit may put one back, even
        // into this very slot (the farthest from the next).
        WebSocketWheelNode due;
        due.next = head.next;
        due.previous = head.previous;
        due.next->previous = &due;
        due.previous->next = &due;
        head.next = head.previous = &head;
        while (due.next != &due)
        {
            WebSocketConnection& connection = *reinterpret_cast<WebSocketConnection*>(due.next);
            Unlink(connection);
            visit(connection);
        }
    }
}
} // namespace morix::mnet
