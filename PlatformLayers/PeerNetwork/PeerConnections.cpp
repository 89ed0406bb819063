// The peer: one ENet host, the layer's thread that services it, the handshake, the clock
// exchange, the unconnected ping and the packet queue the user drains.
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

#include <arpa/inet.h>
#include "PlatformLayers/PeerNetwork/PeerLibraries.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "PlatformLayers/PeerNetwork/PeerSealing.h"

namespace peernet
{
namespace
{
constexpr uint32_t kDefaultTimeoutMs = 10000;
// While samples are still wanted, Service uses a tenth of this, so the requests go out 100 ms
// apart.
constexpr uint64_t kClockRequestIntervalMs = 1000;
constexpr int kClockSamplesWanted = 8;
constexpr uint64_t kSlowClockRequestIntervalMs = 5000;
// How long an acceptor waits for the hello once ENet has connected. A dial's limit comes from the
// attempts and interval given to Connect instead.
constexpr uint64_t kHandshakeTimeoutMs = 10000;
// How long the record of a closing connection waits for ENet's disconnect event before Service
// resets the peer and drops it.
constexpr uint64_t kLingerMs = 3000;
constexpr size_t kSpareSlots = 4;
// How many commands ENet's queue of a connection may hold before the layer waits for it to send.
constexpr size_t kEnetQueuedCommands = 1024;
constexpr size_t kKeptPendingBytes = 1u << 20;

std::once_flag g_EnetInitialized;

// Runs once per process, however many peers start. call_once counts a normal return as done, so a
// failure is logged once and not tried again; Startup checks for the library itself.
void InitializeEnetOnce()
{
    std::call_once(g_EnetInitialized, [] {
        // The library opens here, at the first peer start-up; without it no host opens.
        if (EnetLibrary() != nullptr && Enet().enet_initialize() != 0)
            MORIX_LOG_ERROR("The peer network could not initialise ENet.");
    });
}

// A requester goes Dialling, AwaitingAccept, Connected; an acceptor goes AwaitingHello, Connected.
// Either can turn to Disconnecting, where the record only waits for ENet or its deadline. User
// data passes in Connected alone.
enum class ConnectionState
{
    Dialling,      // requester: ENet connecting
    AwaitingHello, // acceptor: ENet connected, hello not yet read
    AwaitingAccept,
    Connected,
    Disconnecting,
};

// One remote peer, from the dial or ENet's connect event until Forget deletes it. RakPeer owns it
// through m_Connections, and the ENet peer's data field points back to it. All of it is read and
// written under the host lock.
struct Connection
{
    ENetPeer* peer = nullptr;
    ConnectionState state = ConnectionState::Dialling;
    // True on the side that called Connect. It decides which handshake frames are acceptable and
    // whether a failure is reported to the user.
    bool requester = false;
    SystemAddress address;
    // Our own address as the remote side sees it, taken from its hello or accept; GetExternalID
    // returns it.
    SystemAddress reportedOwnAddress = UNASSIGNED_SYSTEM_ADDRESS;
    RakNetGUID guid;
    uint64_t startMs = 0;
    // Its meaning follows the state: the end of the dial, of the wait for a hello, or of the
    // linger after a close. Connected does not use it.
    uint64_t deadlineMs = 0;
    std::string password;
    // Remote clock minus ours, from the sample with the shortest round trip.
    int64_t clockOffset = 0;
    // Starts at the largest value, so the first measured sample is always taken.
    uint64_t bestClockRoundTrip = ~0ull;
    int clockSamples = 0;
    uint64_t nextClockRequestMs = 0;
    // Every packet after the accept is sealed under these keys.
    bool sealed = false;
    sealing::SessionKeys keys;
    // The user's sends not yet handed to ENet, in order: their bytes one after another.
    struct PendingSend
    {
        // An offset and not a pointer, because pendingBytes may move when a later send makes it
        // grow.
        size_t offset;
        uint32_t length;
        uint32_t flags;
        uint8_t channel;
    };
    std::vector<PendingSend> pending;
    // Index of the next entry to hand over. Advancing it spares erasing from the front; both
    // vectors are emptied together once it reaches the end.
    size_t pendingHead = 0;
    std::vector<uint8_t> pendingBytes;
};

// Copies the address without swapping bytes, as both sides keep it in network order. ENet holds
// the port in host order. An index of 0xFFFF is used for addresses that have no ENet slot.
SystemAddress FromEnet(const ENetAddress& address, uint16_t index)
{
    SystemAddress result;
    result.binaryAddress = address.host;
    result.port = address.port;
    result.systemIndex = index;
    return result;
}

uint64_t ReadBigEndian64(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void WriteBigEndian64(uint8_t* bytes, uint64_t value)
{
    for (int i = 7; i >= 0; --i)
    {
        bytes[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

// Copies the bytes, so the caller keeps its own buffer. Because the record is
// placement-constructed in a malloc block, it must be given back through DeallocatePacketStorage
// and never with delete.
Packet* MakePacket(const uint8_t* data, size_t length, const SystemAddress& address, const RakNetGUID& guid)
{
    // One block: the record, then its bytes.
    uint8_t* block = static_cast<uint8_t*>(std::malloc(sizeof(Packet) + (length > 0 ? length : 1)));
    if (block == nullptr)
        std::abort();
    Packet* packet = new (block) Packet();
    packet->systemAddress = address;
    packet->guid = guid;
    packet->length = static_cast<uint32_t>(length);
    packet->bitSize = static_cast<uint32_t>(length * 8);
    packet->data = block + sizeof(Packet);
    if (length > 0)
        std::memcpy(packet->data, data, length);
    return packet;
}

void DeallocatePacketStorage(Packet* packet)
{
    if (packet == nullptr)
        return;
    // Destroyed by hand because placement new made it; the single free then returns the record and
    // its bytes together.
    packet->~Packet();
    std::free(packet);
}

bool ResolveIPv4(const char* host, uint32_t& binaryAddress)
{
    SystemAddress address;
    if (!address.SetBinaryAddress(host))
        return false;
    binaryAddress = address.binaryAddress;
    return true;
}

Packet* MakeNotice(uint8_t id, const SystemAddress& address, const RakNetGUID& guid) { return MakePacket(&id, 1, address, guid); }

// The peer whose thread is servicing its host, for the intercept hook (ENet gives it no context).
thread_local RakPeer* t_Servicing = nullptr;
} // namespace

// Two kinds of thread meet here. The layer's thread runs Service in turns under m_HostLock: it
// hands waiting sends to ENet, handles events, checks deadlines and collects packets. User threads
// change connection state under the same lock and take packets from m_Received under m_QueueLock.
// Where both locks are needed, the host lock is taken first; keep that order, or the two sides can
// deadlock.
class RakPeer
{
public:
    RakPeer()
    {
        std::random_device device;
        m_Guid.g = (static_cast<uint64_t>(device()) << 32) ^ device();
        // The unassigned value must never name a real peer, so a random match with it is replaced
        // by 1.
        if (m_Guid.g == UNASSIGNED_RAKNET_GUID.g)
            m_Guid.g = 1;
    }
    // Stops the thread before the members it uses are destroyed; a joinable std::thread would
    // otherwise end the process.
    ~RakPeer() { Shutdown(0); }

    bool Startup(uint16_t maxConnections, int32_t threadSleepMs, const SocketDescriptor* descriptors, uint32_t descriptorCount);
    void Shutdown(uint32_t blockMs);
    bool IsActive() const { return m_Active.load(); }
    bool Connect(const char* host, uint16_t port, const char* password, int32_t passwordLength, uint32_t attempts, uint32_t intervalMs);
    void CloseConnection(const SystemAddress& target, bool notify);
    bool IsConnected(const SystemAddress& address, bool includeInProgress, bool includeDisconnecting) const;
    uint16_t NumberOfConnections() const;
    uint16_t GetMaximumNumberOfPeers() const { return m_MaxConnections; }
    void SetMaximumIncomingConnections(uint16_t count) { m_MaxIncoming.store(count); }
    void SetOccasionalPing(bool on) { m_OccasionalPing.store(on); }
    int32_t GetClockSampleCount(const SystemAddress& address) const;
    uint16_t GetMaximumIncomingConnections() const { return m_MaxIncoming.load(); }
    void SetTimeoutTime(uint32_t timeMs, const SystemAddress& target);
    void SetIncomingPassword(const char* data, int32_t length);
    void GetIncomingPassword(char* data, int32_t* length) const;
    void Ban(const char* dotted, bool add);
    void ClearBans();
    bool Send(const uint8_t* data, uint32_t length, PacketReliability reliability, uint8_t channel, const SystemAddress& target,
              bool broadcast);
    bool InitializeSecurity(const char* publicKey, const char* privateKey);
    void DisableSecurity();
    Packet* Pop();
    // From the layer's thread (under the host lock) or from the user's.
    void Queue(Packet* packet);
    bool Ping(const char* host, uint16_t port, bool onlyAccepting);
    // The NAT datagrams of this peer's GUID: a type probe or a punch.
    bool SendNatDatagram(const SystemAddress& target, MessageId datagram);
    int32_t GetPing(const SystemAddress& address, bool average) const;
    SystemAddress GetInternalID() const;
    SystemAddress GetExternalID(const SystemAddress& target) const;
    RakNetGUID GetMyGUID() const { return m_Guid; }
    RakNetGUID GuidOf(const SystemAddress& address) const;
    SystemAddress AddressOf(const RakNetGUID& guid) const;

    std::unordered_map<std::string, RPCFunction> m_Rpcs;

private:
    // Static because ENet calls it through a plain function pointer; it finds its peer through
    // t_Servicing.
    static int Intercept(ENetHost* host, ENetEvent* event);
    void ThreadMain();
    void Service();
    void HandleEvent(ENetEvent& event);
    void HandleControl(Connection& connection, const uint8_t* data, size_t length);
    void HandleUser(Connection& connection, const uint8_t* data, size_t length);
    void HandleDisconnect(Connection& connection, uint32_t data);
    void Refuse(Connection& connection, uint8_t reason);
    void SendControl(Connection& connection, const BitStream& frame);
    void NoteClockSample(Connection& connection, uint64_t sentLocal, uint64_t remote, uint64_t now);

    // Needs the host lock held and takes the queue lock itself.
    void HandOverArrived();
    // Deletes the record, so neither the pointer nor a reference to it may be used after the call.
    // It does not close the ENet peer.
    void Forget(Connection* connection);
    // The helpers from here on take no lock: m_HostLock is not recursive, so the caller must
    // already hold it.
    Connection* Find(const SystemAddress& address) const;
    uint16_t CountIncoming() const;
    bool IsBanned(uint32_t binaryAddress) const;

    mutable std::mutex m_HostLock; // the ENet host and the connection records
    ENetHost* m_Host = nullptr;
    std::vector<Connection*> m_Connections;
    std::thread m_Thread;
    std::atomic<bool> m_Active{false};
    std::atomic<bool> m_Quit{false};
    uint32_t m_SleepMs = 1;
    uint16_t m_MaxConnections = 0;
    std::atomic<uint16_t> m_MaxIncoming{0};
    // After a connection's first samples, further clock exchanges only while this is on.
    std::atomic<bool> m_OccasionalPing{false};
    std::string m_IncomingPassword;
    std::vector<uint32_t> m_Bans;
    RakNetGUID m_Guid;
    uint32_t m_TimeoutMs = kDefaultTimeoutMs;
    sealing::KeyPair m_Keys;
    // Given by InitializeSecurity or made by the first Startup: a peer that never starts opens
    // no libsodium.
    bool m_HasKeys = false; // under m_HostLock
    bool m_Secured = false;

    // The user's sends wait in their connection's queue (under the host lock) and the layer's
    // thread hands them to ENet at the start of each turn, no more than kEnetQueuedCommands in
    // ENet's own queue: ENet's packets are made, sent and freed on one thread, and ENet never
    // walks a long queue while its window is full.
    // With everything, the whole queue goes to ENet (before a close).
    void SendPending(bool everything = false);
    void SendPending(Connection& connection, bool everything);

    // Packets made during the current turn of the layer's thread, moved to m_Received in one go at
    // its end.
    std::vector<Packet*> m_Arrived; // under m_HostLock
    std::mutex m_QueueLock;
    std::deque<Packet*> m_Received;
};

// Opens the host and starts the thread; false leaves the peer inactive. Only the first descriptor
// is used, for its port and optional bind address. Port 0 lets the system choose, and
// GetInternalID then tells which it chose.
bool RakPeer::Startup(uint16_t maxConnections, int32_t threadSleepMs, const SocketDescriptor* descriptors, uint32_t descriptorCount)
{
    if (m_Active.load())
        return false;
    InitializeEnetOnce();
    if (EnetLibrary() == nullptr)
        return false;
    // The pair a requester always offers; a secured acceptor's too unless keys are given.
    {
        std::lock_guard<std::mutex> lock(m_HostLock);
        if (!m_HasKeys && !(m_HasKeys = sealing::MakeKeyPair(m_Keys)))
            MORIX_LOG_ERROR("The peer network could not make its key pair.");
    }
    if (maxConnections == 0 || maxConnections > kMaxPeerConnections)
    {
        MORIX_LOG_ERROR("The peer network takes 1 to %u connections, not %u.", static_cast<unsigned>(kMaxPeerConnections),
                        static_cast<unsigned>(maxConnections));
        return false;
    }
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = 0;
    if (descriptors != nullptr && descriptorCount > 0)
    {
        address.port = descriptors[0].port;
        if (descriptors[0].hostAddress[0] != '\0')
        {
            in_addr bound;
            if (inet_pton(AF_INET, descriptors[0].hostAddress, &bound) != 1)
            {
                MORIX_LOG_ERROR("The peer network cannot bind to '%s': not a dotted IPv4 address.", descriptors[0].hostAddress);
                return false;
            }
            address.host = bound.s_addr;
        }
    }
    // A few spare ENet slots let a full peer still answer a refusal.
    ENetHost* host = Enet().enet_host_create(&address, maxConnections + kSpareSlots, kEnetChannelCount, 0, 0);
    if (host == nullptr)
    {
        MORIX_LOG_ERROR("The peer network could not open a UDP host on port %u.", static_cast<unsigned>(address.port));
        return false;
    }
    // Lets Intercept see each incoming datagram before ENet does, so unconnected pings and NAT
    // datagrams can share the socket with the connections.
    host->intercept = &RakPeer::Intercept;
    host->channelLimit = kEnetChannelCount;
    {
        std::lock_guard<std::mutex> lock(m_HostLock);
        m_Host = host;
        m_MaxConnections = maxConnections;
        m_SleepMs = threadSleepMs > 0 ? static_cast<uint32_t>(threadSleepMs) : 0;
    }
    // Clears the flag an earlier Shutdown left set, which would end the new thread at once. The
    // thread starts last because it uses the host and the sleep time straight away.
    m_Quit.store(false);
    m_Active.store(true);
    m_Thread = std::thread([this] { ThreadMain(); });
    return true;
}

void RakPeer::ThreadMain()
{
    t_Servicing = this;
    // At least 1 ms even for a sleep of 0, so an idle peer does not spin.
    const uint32_t waitMs = m_SleepMs > 0 ? m_SleepMs : 1;
    while (!m_Quit.load())
    {
        // The socket is copied under the lock and waited on without it, so user calls can take the
        // lock while the thread sleeps.
        ENetSocket socket;
        {
            std::lock_guard<std::mutex> lock(m_HostLock);
            Service();
            socket = m_Host->socket;
        }
        // Wakes early when a datagram arrives; the socket lives until the thread is joined.
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        Enet().enet_socket_wait(socket, &condition, waitMs);
    }
    t_Servicing = nullptr;
}

// One turn of the layer's thread, with the host lock held throughout. Sends go first so that this
// turn's ENet service can carry them, and the flush near the end pushes out what the handlers and
// the clock exchange added.
void RakPeer::Service()
{
    SendPending();
    ENetEvent event;
    while (Enet().enet_host_service(m_Host, &event, 0) > 0)
        HandleEvent(event);
    const uint64_t now = GetTimeMS();
    // Walks a copy, because Forget erases from m_Connections during the loop. Each step forgets
    // only its own connection, so the pointers still to come stay valid.
    const std::vector<Connection*> connections = m_Connections;
    for (Connection* connection : connections)
    {
        switch (connection->state)
        {
            case ConnectionState::Dialling:
            case ConnectionState::AwaitingAccept:
                // One deadline covers both the dial and the wait for the accept. Here the notice
                // must be queued by hand: resetting an ENet peer raises no disconnect event.
                if (now >= connection->deadlineMs)
                {
                    Queue(MakeNotice(ID_CONNECTION_ATTEMPT_FAILED, connection->address, UNASSIGNED_RAKNET_GUID));
                    Enet().enet_peer_reset(connection->peer);
                    Forget(connection);
                }
                break;
            case ConnectionState::AwaitingHello:
            case ConnectionState::Disconnecting:
                // No notice: the user never heard of an acceptor without a hello, and a closing
                // connection has already been reported or was closed by the user.
                if (now >= connection->deadlineMs)
                {
                    Enet().enet_peer_reset(connection->peer);
                    Forget(connection);
                }
                break;
            case ConnectionState::Connected:
                // The count grows with replies, not requests, so a lost answer simply leads to
                // another request. After 8 samples the exchange goes on only while the occasional
                // ping is on.
                if (now >= connection->nextClockRequestMs && (connection->clockSamples < kClockSamplesWanted || m_OccasionalPing.load()))
                {
                    BitStream frame;
                    frame.Write(static_cast<uint8_t>(ID_LAYER_CLOCK_REQUEST));
                    frame.Write(kLayerVersion);
                    frame.Write(now);
                    SendControl(*connection, frame);
                    // 100 ms to the next request while samples are short, 5000 ms afterwards.
                    connection->nextClockRequestMs =
                        now + (connection->clockSamples < kClockSamplesWanted ? kClockRequestIntervalMs / 10 : kSlowClockRequestIntervalMs);
                }
                break;
        }
    }
    Enet().enet_host_flush(m_Host);
    HandOverArrived();
}

void RakPeer::HandleEvent(ENetEvent& event)
{
    // A connect event whose peer already has a record answers our own dial; one without a record
    // comes from outside. Forget clears the field so that a reused ENet slot is not mistaken for a
    // dial.
    Connection* connection = event.peer != nullptr ? static_cast<Connection*>(event.peer->data) : nullptr;
    switch (event.type)
    {
        case ENET_EVENT_TYPE_CONNECT:
            if (connection != nullptr)
            {
                // Our dial was answered: introduce ourselves.
                BitStream frame;
                frame.Write(static_cast<uint8_t>(ID_LAYER_HELLO));
                frame.Write(kLayerVersion);
                frame.Write(m_Guid);
                frame.Write(GetTimeMS());
                frame.Write(connection->address);
                frame.Write(static_cast<uint16_t>(connection->password.size()));
                frame.Write(connection->password.data(), connection->password.size());
                frame.Write(reinterpret_cast<const char*>(m_Keys.publicKey), kPublicKeyBytes);
                SendControl(*connection, frame);
                // The hello carries our GUID, our clock, the address we dialled, the password and
                // our public key. From here only an accept or a refusal is a valid answer.
                connection->state = ConnectionState::AwaitingAccept;
            }
            else if (event.data != kEnetConnectData)
            {
                MORIX_LOG_ERROR("The peer network refused an ENet connection that is not of this layer.");
                Enet().enet_peer_reset(event.peer);
            }
            else
            {
                Connection* incoming = new Connection();
                incoming->peer = event.peer;
                incoming->state = ConnectionState::AwaitingHello;
                // The slot's position in ENet's peer array becomes the system index, the same rule
                // that Connect uses.
                incoming->address = FromEnet(event.peer->address, static_cast<uint16_t>(event.peer - m_Host->peers));
                incoming->startMs = GetTimeMS();
                incoming->deadlineMs = incoming->startMs + kHandshakeTimeoutMs;
                // From now on events for this slot find the record. It is in m_Connections before
                // any hello, which the capacity check in HandleControl allows for.
                event.peer->data = incoming;
                Enet().enet_peer_timeout(event.peer, 0, m_TimeoutMs, m_TimeoutMs);
                m_Connections.push_back(incoming);
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (connection != nullptr)
            {
                const uint8_t* data = event.packet->data;
                size_t length = event.packet->dataLength;
                // Holds the opened bytes; it must outlive the handlers below, since data points
                // into it for a sealed connection.
                std::vector<uint8_t> plain;
                if (connection->sealed && !sealing::Open(connection->keys, event.channelID, data, length, plain))
                {
                    char text[22];
                    connection->address.ToString(true, text);
                    MORIX_LOG_ERROR("The peer network dropped a packet from %s that does not open under the connection's keys.", text);
                    Queue(MakeNotice(ID_MODIFIED_PACKET, connection->address, connection->guid));
                }
                else
                {
                    if (connection->sealed)
                    {
                        data = plain.data();
                        length = plain.size();
                    }
                    if (event.channelID == kControlChannel)
                        HandleControl(*connection, data, length);
                    else if (connection->state == ConnectionState::Connected)
                        HandleUser(*connection, data, length);
                }
            }
            // ENet gives the receiver ownership of the packet, so it is freed on every path. The
            // handlers copy what they keep.
            Enet().enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (connection != nullptr)
                HandleDisconnect(*connection, event.data);
            break;
        case ENET_EVENT_TYPE_NONE: break;
    }
}

// Checks the frame against the state first, then acts on it. A hello fits only an acceptor that
// waits for one, an accept or refusal only a requester that waits for one, and the remaining ids
// only a connected peer. A frame that does not parse or fit ends the connection, except while
// closing, when late frames are simply ignored.
void RakPeer::HandleControl(Connection& connection, const uint8_t* data, size_t length)
{
    ControlFrame frame;
    const uint64_t now = GetTimeMS();
    const bool parsed = ParseControlFrame(data, length, frame);
    const bool helloExpected = !connection.requester && connection.state == ConnectionState::AwaitingHello;
    const bool acceptExpected = connection.requester && connection.state == ConnectionState::AwaitingAccept;
    const bool connected = connection.state == ConnectionState::Connected;
    bool fits = false;
    if (parsed)
    {
        switch (frame.id)
        {
            case ID_LAYER_HELLO: fits = helloExpected; break;
            case ID_LAYER_ACCEPT:
            case ID_LAYER_REFUSE: fits = acceptExpected; break;
            default: fits = connected; break;
        }
    }
    if (!fits)
    {
        if (connection.state == ConnectionState::Disconnecting)
            return;
        char text[22];
        connection.address.ToString(true, text);
        MORIX_LOG_ERROR("The peer network dropped a malformed or unexpected control frame (%u bytes) from %s and ends the connection.",
                        static_cast<unsigned>(length), text);
        // Reported here because the state turns to Disconnecting below, and HandleDisconnect adds
        // no notice for that state. An acceptor still waiting for its hello reports nothing.
        if (connected)
            Queue(MakeNotice(ID_CONNECTION_LOST, connection.address, connection.guid));
        else if (connection.requester)
            Queue(MakeNotice(ID_CONNECTION_ATTEMPT_FAILED, connection.address, UNASSIGNED_RAKNET_GUID));
        Enet().enet_peer_disconnect(connection.peer, kDisconnectRefused);
        connection.state = ConnectionState::Disconnecting;
        connection.deadlineMs = now + kLingerMs;
        return;
    }
    switch (frame.id)
    {
        case ID_LAYER_HELLO:
        {
            // Bans are looked up at the hello, so adding one does not end a connection that is
            // already up.
            if (IsBanned(connection.address.binaryAddress))
                return Refuse(connection, ID_CONNECTION_BANNED);
            // The lengths are compared first, so memcmp never reads past either password. With no
            // password set, only an empty one matches.
            if (frame.passwordLength != m_IncomingPassword.size() ||
                std::memcmp(frame.password, m_IncomingPassword.data(), frame.passwordLength) != 0)
                return Refuse(connection, ID_INVALID_PASSWORD);
            // Matches by GUID or by address, so one remote peer cannot hold two connections even
            // if it comes from another port.
            for (const Connection* other : m_Connections)
                if (other != &connection && other->state == ConnectionState::Connected &&
                    (other->guid == frame.guid || other->address == connection.address))
                    return Refuse(connection, ID_ALREADY_CONNECTED);
            // This connection is already in the list, hence the > and not >=: with 8 allowed, the
            // 8th entry passes and the 9th is refused. CountIncoming does not include it yet, as
            // it is not Connected.
            if (CountIncoming() >= m_MaxIncoming.load() || m_Connections.size() > m_MaxConnections)
                return Refuse(connection, ID_NO_FREE_INCOMING_CONNECTIONS);
            connection.guid = frame.guid;
            connection.guid.systemIndex = connection.address.systemIndex;
            // The address the requester dialled, which is how this peer looks from outside.
            connection.reportedOwnAddress = frame.address;
            // Until a measured sample comes, the hello's clock stands in (off by one trip).
            connection.clockOffset = static_cast<int64_t>(frame.clock - now);
            connection.bestClockRoundTrip = ~0ull >> 1;
            BitStream accept;
            accept.Write(static_cast<uint8_t>(ID_LAYER_ACCEPT));
            accept.Write(kLayerVersion);
            accept.Write(m_Guid);
            accept.Write(connection.address);
            accept.Write(frame.clock);
            accept.Write(now);
            const bool seal = m_Secured && sealing::DeriveSessionKeys(false, m_Keys, frame.publicKey, connection.keys);
            accept.Write(static_cast<uint8_t>(seal ? 1 : 0));
            if (seal)
                accept.Write(reinterpret_cast<const char*>(m_Keys.publicKey), kPublicKeyBytes);
            SendControl(connection, accept);
            // The accept itself goes plain: the requester has no keys before it.
            connection.sealed = seal;
            connection.state = ConnectionState::Connected;
            // Due at once, so the first clock request goes out in this same turn when Service
            // reaches its connection loop.
            connection.nextClockRequestMs = now;
            Queue(MakeNotice(ID_NEW_INCOMING_CONNECTION, connection.address, connection.guid));
            break;
        }
        case ID_LAYER_ACCEPT:
            // The flag tells the derivation which side this is: true here for the requester, false
            // for the acceptor. A failure ends the attempt and reports it, because the acceptor is
            // already sealing its packets.
            if (frame.sealed && !sealing::DeriveSessionKeys(true, m_Keys, frame.publicKey, connection.keys))
            {
                MORIX_LOG_ERROR("The peer network could not derive the keys of a secured connection.");
                Queue(MakeNotice(ID_CONNECTION_ATTEMPT_FAILED, connection.address, UNASSIGNED_RAKNET_GUID));
                Enet().enet_peer_disconnect(connection.peer, kDisconnectRefused);
                connection.state = ConnectionState::Disconnecting;
                connection.deadlineMs = now + kLingerMs;
                return;
            }
            connection.sealed = frame.sealed;
            connection.guid = frame.guid;
            connection.guid.systemIndex = connection.address.systemIndex;
            connection.reportedOwnAddress = frame.address;
            // The accept returns our hello's time beside the acceptor's own clock, so the
            // handshake itself gives the requester its first sample.
            NoteClockSample(connection, frame.echoedClock, frame.clock, now);
            connection.state = ConnectionState::Connected;
            connection.nextClockRequestMs = now;
            Queue(MakeNotice(ID_CONNECTION_REQUEST_ACCEPTED, connection.address, connection.guid));
            break;
        case ID_LAYER_REFUSE:
            // The acceptor ends the ENet connection; its end brings no further notice.
            Queue(MakeNotice(frame.reason, connection.address, UNASSIGNED_RAKNET_GUID));
            connection.state = ConnectionState::Disconnecting;
            connection.deadlineMs = now + kLingerMs;
            break;
        case ID_LAYER_CLOCK_REQUEST:
        {
            // Sends the requester's time back unchanged next to ours; it needs both to work out
            // the round trip and the offset.
            BitStream reply;
            reply.Write(static_cast<uint8_t>(ID_LAYER_CLOCK_REPLY));
            reply.Write(kLayerVersion);
            reply.Write(frame.clock);
            reply.Write(now);
            SendControl(connection, reply);
            break;
        }
        case ID_LAYER_CLOCK_REPLY: NoteClockSample(connection, frame.echoedClock, frame.clock, now); break;
        default: break;
    }
}

// Tells the requester why, then closes. The reason is a message id, which the other side passes to
// its user as the notice.
void RakPeer::Refuse(Connection& connection, uint8_t reason)
{
    BitStream frame;
    frame.Write(static_cast<uint8_t>(ID_LAYER_REFUSE));
    frame.Write(kLayerVersion);
    frame.Write(reason);
    SendControl(connection, frame);
    // The later form lets ENet deliver the queued refusal first; an immediate disconnect would
    // discard it.
    Enet().enet_peer_disconnect_later(connection.peer, kDisconnectRefused);
    connection.state = ConnectionState::Disconnecting;
    connection.deadlineMs = GetTimeMS() + kLingerMs;
}

// Keeps the offset from the shortest round trip, where the guess that both ways take equally long
// can be least wrong. Sent at 1000 and answered with 5020 at 1040, the trip is 40, the midpoint
// 1020 and the offset 4000. A sample with a longer trip still counts towards the number wanted.
void RakPeer::NoteClockSample(Connection& connection, uint64_t sentLocal, uint64_t remote, uint64_t now)
{
    // An echoed time later than now would wrap the unsigned subtraction, so it is not counted as a
    // sample.
    if (now < sentLocal)
        return;
    const uint64_t roundTrip = now - sentLocal;
    ++connection.clockSamples;
    if (roundTrip > connection.bestClockRoundTrip)
        return;
    connection.bestClockRoundTrip = roundTrip;
    connection.clockOffset = static_cast<int64_t>(remote) - static_cast<int64_t>(sentLocal + roundTrip / 2);
}

// Turns received user bytes into a packet. If the first byte is ID_TIMESTAMP, the next 8 bytes are
// a big-endian time on the sender's clock and are rewritten in ours: with an offset of 4000, a
// stamp of 5020 becomes 1020.
void RakPeer::HandleUser(Connection& connection, const uint8_t* data, size_t length)
{
    if (length == 0)
        return;
    Packet* packet = MakePacket(data, length, connection.address, connection.guid);
    if (data[0] == ID_TIMESTAMP)
    {
        // One id byte and 8 bytes of time; anything shorter would be read past its end. The copy
        // made above is freed here, since it never reaches a queue.
        if (length < 9)
        {
            MORIX_LOG_ERROR("The peer network dropped a timestamped packet of %u bytes: the time needs 8 after the id.",
                            static_cast<unsigned>(length));
            DeallocatePacketStorage(packet);
            return;
        }
        const uint64_t remote = ReadBigEndian64(data + 1);
        WriteBigEndian64(packet->data + 1, static_cast<uint64_t>(static_cast<int64_t>(remote) - connection.clockOffset));
    }
    Queue(packet);
}

// Handles ENet's disconnect event, then deletes the record. A close the remote side announced with
// one of the two codes is reported as a disconnection, any other end as a lost connection. A
// connection closed from this side is in Disconnecting and brings no notice.
void RakPeer::HandleDisconnect(Connection& connection, uint32_t data)
{
    switch (connection.state)
    {
        case ConnectionState::Connected:
            Queue(MakeNotice(data == kDisconnectNotify || data == kDisconnectRefused ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST,
                             connection.address, connection.guid));
            break;
        case ConnectionState::Dialling:
        case ConnectionState::AwaitingAccept:
            Queue(MakeNotice(ID_CONNECTION_ATTEMPT_FAILED, connection.address, UNASSIGNED_RAKNET_GUID));
            break;
        case ConnectionState::AwaitingHello:
        case ConnectionState::Disconnecting: break;
    }
    Forget(&connection);
}

// Control frames go reliably on their own channel, sealed once the connection has keys. Callers
// that change the sealed flag must therefore mind whether they do so before or after sending.
void RakPeer::SendControl(Connection& connection, const BitStream& frame)
{
    ENetPacket* packet = nullptr;
    if (connection.sealed)
    {
        const std::vector<uint8_t> sealed = sealing::Seal(connection.keys, kControlChannel, frame.GetData(), frame.GetNumberOfBytesUsed());
        packet = Enet().enet_packet_create(sealed.data(), sealed.size(), ENET_PACKET_FLAG_RELIABLE);
    }
    else
        packet = Enet().enet_packet_create(frame.GetData(), frame.GetNumberOfBytesUsed(), ENET_PACKET_FLAG_RELIABLE);
    // ENet owns the packet only after a successful send; on failure it is still ours to destroy.
    if (packet != nullptr && Enet().enet_peer_send(connection.peer, kControlChannel, packet) != 0)
        Enet().enet_packet_destroy(packet);
}

// Takes ownership of the packet. The thread-local check also tells whether the host lock is held,
// which m_Arrived needs.
void RakPeer::Queue(Packet* packet)
{
    // The thread's packets wait under the host lock and reach the user's queue once per turn.
    if (t_Servicing == this)
    {
        m_Arrived.push_back(packet);
        return;
    }
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_Received.push_back(packet);
}

// Takes the queue lock once per turn and not once per packet, and keeps the order of arrival.
void RakPeer::HandOverArrived()
{
    if (m_Arrived.empty())
        return;
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_Received.insert(m_Received.end(), m_Arrived.begin(), m_Arrived.end());
    m_Arrived.clear();
}

Packet* RakPeer::Pop()
{
    std::lock_guard<std::mutex> lock(m_QueueLock);
    if (m_Received.empty())
        return nullptr;
    Packet* packet = m_Received.front();
    m_Received.pop_front();
    return packet;
}

void RakPeer::Forget(Connection* connection)
{
    for (size_t i = 0; i < m_Connections.size(); ++i)
        if (m_Connections[i] == connection)
        {
            m_Connections.erase(m_Connections.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    // The slot may already serve another record, so the field is cleared only while it still
    // points to this one.
    if (connection->peer != nullptr && connection->peer->data == connection)
        connection->peer->data = nullptr;
    delete connection;
}

Connection* RakPeer::Find(const SystemAddress& address) const
{
    for (Connection* connection : m_Connections)
        if (connection->address == address)
            return connection;
    return nullptr;
}

// Counts accepted connections that finished their handshake; dialled ones do not use up the
// incoming limit.
uint16_t RakPeer::CountIncoming() const
{
    uint16_t count = 0;
    for (const Connection* connection : m_Connections)
        if (!connection->requester && connection->state == ConnectionState::Connected)
            ++count;
    return count;
}

bool RakPeer::IsBanned(uint32_t binaryAddress) const
{
    for (uint32_t banned : m_Bans)
        if (banned == binaryAddress)
            return true;
    return false;
}

// ENet's hook for raw datagrams, called inside enet_host_service and so under the host lock.
// Returning 0 passes the datagram on to ENet, and 1 means it was consumed. Anything without the
// layer's 4-byte mark goes to ENet; marked datagrams are consumed even when malformed.
int RakPeer::Intercept(ENetHost* host, ENetEvent*)
{
    RakPeer* self = t_Servicing;
    const uint8_t* data = host->receivedData;
    const size_t length = host->receivedDataLength;
    if (self == nullptr || length < 4 || std::memcmp(data, kUnconnectedMagic, 4) != 0)
        return 0;
    const SystemAddress from = FromEnet(host->receivedAddress, 0xFFFF);
    // Mark (4), version, id, a flag of 0 or 1 and the sender's 8-byte time make 15 bytes.
    const bool ping = length == 15 && data[4] == kLayerVersion && data[5] == ID_PING && data[6] <= 1;
    // Mark (4), version, id, the echoed 8-byte time and the answering peer's 8-byte GUID make 22
    // bytes.
    const bool pong = length == 22 && data[4] == kLayerVersion && data[5] == ID_PONG;
    if (length == 14 && data[4] == kLayerVersion && data[5] == ID_NAT_PUNCH)
    {
        // The user gets the arrival id followed by the sender's GUID, 9 bytes, with the address
        // the datagram really came from.
        uint8_t arrived[9];
        arrived[0] = ID_NAT_PUNCH_ARRIVED;
        std::memcpy(arrived + 1, data + 6, 8);
        RakNetGUID guid;
        guid.g = ReadBigEndian64(data + 6);
        self->Queue(MakePacket(arrived, sizeof(arrived), from, guid));
        return 1;
    }
    if (length == 7 && data[4] == kLayerVersion && data[5] == ID_NAT_TYPE_PROBE)
    {
        // A tester's probe reached us: the NAT type client answers it over the connection.
        const uint8_t arrived[2] = {ID_NAT_TYPE_PROBE_ARRIVED, data[6]};
        self->Queue(MakePacket(arrived, sizeof(arrived), from, UNASSIGNED_RAKNET_GUID));
        return 1;
    }
    if (ping)
    {
        // The sender asked for an answer only from a peer that accepts connections, so a full one
        // stays silent.
        if (data[6] == 1 && self->CountIncoming() >= self->m_MaxIncoming.load())
            return 1;
        uint8_t answer[22];
        std::memcpy(answer, kUnconnectedMagic, 4);
        answer[4] = kLayerVersion;
        answer[5] = ID_PONG;
        // The time goes back untouched: only the clock that wrote it can turn it into a round
        // trip.
        std::memcpy(answer + 6, data + 7, 8);
        WriteBigEndian64(answer + 14, self->m_Guid.g);
        ENetBuffer buffer;
        buffer.data = answer;
        buffer.dataLength = sizeof(answer);
        Enet().enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    }
    else if (pong)
    {
        // The packet is the id and the time from the ping, still big-endian; the answering peer's
        // GUID goes into the packet record.
        uint8_t bytes[9];
        bytes[0] = ID_PONG;
        std::memcpy(bytes + 1, data + 6, 8);
        RakNetGUID guid;
        guid.g = ReadBigEndian64(data + 14);
        self->Queue(MakePacket(bytes, sizeof(bytes), from, guid));
    }
    else
    {
        char text[22];
        from.ToString(true, text);
        MORIX_LOG_ERROR("The peer network dropped a malformed unconnected datagram (%u bytes) from %s.", static_cast<unsigned>(length),
                        text);
    }
    return 1;
}

// Closes in stages: ask connected peers to disconnect and drop unfinished ones, wait up to
// blockMs, stop the thread, then free what is left. Calling it on an inactive peer does nothing,
// so the destructor may call it again.
void RakPeer::Shutdown(uint32_t blockMs)
{
    if (!m_Active.load())
        return;
    {
        std::lock_guard<std::mutex> lock(m_HostLock);
        SendPending(true);
        const std::vector<Connection*> connections = m_Connections;
        for (Connection* connection : connections)
        {
            if (connection->state == ConnectionState::Connected)
            {
                Enet().enet_peer_disconnect(connection->peer, kDisconnectNotify);
                connection->state = ConnectionState::Disconnecting;
                connection->deadlineMs = GetTimeMS() + blockMs;
            }
            else if (connection->state != ConnectionState::Disconnecting)
            {
                Enet().enet_peer_reset(connection->peer);
                Forget(connection);
            }
        }
    }
    const uint64_t end = GetTimeMS() + blockMs;
    for (;;)
    {
        {
            // The lock is taken afresh for every look and released before the sleep; the layer's
            // thread needs it to process the disconnects being waited for.
            std::lock_guard<std::mutex> lock(m_HostLock);
            if (m_Connections.empty())
                break;
        }
        if (GetTimeMS() >= end)
            break;
        RakSleep(1);
    }
    m_Quit.store(true);
    // The join must come before the host is destroyed, as the thread uses the host and waits on
    // its socket. It must also happen without the host lock, which the thread takes every turn.
    if (m_Thread.joinable())
        m_Thread.join();
    std::lock_guard<std::mutex> lock(m_HostLock);
    while (!m_Connections.empty())
    {
        Enet().enet_peer_reset(m_Connections.back()->peer);
        Forget(m_Connections.back());
    }
    Enet().enet_host_destroy(m_Host);
    m_Host = nullptr;
    m_Active.store(false);
    HandOverArrived();
    std::lock_guard<std::mutex> queueLock(m_QueueLock);
    // Packets nobody took are freed. Those already handed out by Pop belong to the caller and
    // still need DeallocatePacket.
    for (Packet* packet : m_Received)
        DeallocatePacketStorage(packet);
    m_Received.clear();
}

// Starts a dial and returns; the outcome arrives later as a notice in the packet queue. True means
// only that the attempt began, or that the address is already connected. Bad arguments, a dial in
// progress or closing, and a lack of room all give false.
bool RakPeer::Connect(const char* host, uint16_t port, const char* password, int32_t passwordLength, uint32_t attempts, uint32_t intervalMs)
{
    if (!m_Active.load() || host == nullptr)
        return false;
    if (passwordLength < 0 || passwordLength > kMaxPasswordLength || (passwordLength > 0 && password == nullptr))
    {
        MORIX_LOG_ERROR("The peer network takes passwords of 0 to %d bytes.", kMaxPasswordLength);
        return false;
    }
    ENetAddress target;
    if (!ResolveIPv4(host, target.host))
    {
        MORIX_LOG_ERROR("The peer network cannot resolve '%s'.", host);
        return false;
    }
    target.port = port;
    std::lock_guard<std::mutex> lock(m_HostLock);
    const SystemAddress address = FromEnet(target, 0xFFFF);
    if (Connection* existing = Find(address))
    {
        // A second dial while the first is pending or closing is refused; one to a connected peer
        // succeeds and queues ID_ALREADY_CONNECTED for the user.
        if (existing->state != ConnectionState::Connected)
            return false;
        Queue(MakeNotice(ID_ALREADY_CONNECTED, existing->address, existing->guid));
        return true;
    }
    // Every connection, dialled, accepted or being set up, holds one of the peers started for;
    // one closing already gave its own back.
    size_t held = 0;
    for (const Connection* connection : m_Connections)
        if (connection->state != ConnectionState::Disconnecting)
            ++held;
    if (held >= m_MaxConnections)
        return false;
    ENetPeer* peer = Enet().enet_host_connect(m_Host, &target, kEnetChannelCount, kEnetConnectData);
    if (peer == nullptr)
        return false;
    Connection* connection = new Connection();
    connection->peer = peer;
    connection->requester = true;
    connection->state = ConnectionState::Dialling;
    connection->address = FromEnet(target, static_cast<uint16_t>(peer - m_Host->peers));
    connection->startMs = GetTimeMS();
    // The attempts and interval become one time limit: 6 attempts of 500 ms give 3000 ms. Zeros
    // count as 1. ENet does the actual resending of the connect request.
    connection->deadlineMs = connection->startMs + static_cast<uint64_t>(attempts == 0 ? 1 : attempts) * (intervalMs == 0 ? 1 : intervalMs);
    connection->password.assign(password != nullptr ? password : "", static_cast<size_t>(passwordLength));
    // Done before the lock is released, so the layer's thread cannot see the connect event without
    // its record and take our dial for an incoming one.
    peer->data = connection;
    Enet().enet_peer_timeout(peer, 0, m_TimeoutMs, m_TimeoutMs);
    m_Connections.push_back(connection);
    return true;
}

// With notify, a connected peer is told and the record lingers until ENet's event or the 3-second
// deadline. Otherwise the ENet peer is reset at once, and the remote side learns of it only by its
// own timeout. Neither way queues a notice for the local user.
void RakPeer::CloseConnection(const SystemAddress& target, bool notify)
{
    if (!m_Active.load())
        return;
    std::lock_guard<std::mutex> lock(m_HostLock);
    // What the user sent before the close goes before it.
    SendPending(true);
    Connection* connection = Find(target);
    if (connection == nullptr || connection->state == ConnectionState::Disconnecting)
        return;
    if (notify && connection->state == ConnectionState::Connected)
    {
        Enet().enet_peer_disconnect_later(connection->peer, kDisconnectNotify);
        connection->state = ConnectionState::Disconnecting;
        connection->deadlineMs = GetTimeMS() + kLingerMs;
        return;
    }
    Enet().enet_peer_reset(connection->peer);
    Forget(connection);
}

// Connected always counts. The flags add the states on either side of it: a dial or handshake
// under way, and a connection that is closing.
bool RakPeer::IsConnected(const SystemAddress& address, bool includeInProgress, bool includeDisconnecting) const
{
    if (!m_Active.load())
        return false;
    std::lock_guard<std::mutex> lock(m_HostLock);
    const Connection* connection = Find(address);
    if (connection == nullptr)
        return false;
    switch (connection->state)
    {
        case ConnectionState::Connected: return true;
        case ConnectionState::Disconnecting: return includeDisconnecting;
        default: return includeInProgress;
    }
}

uint16_t RakPeer::NumberOfConnections() const
{
    if (!m_Active.load())
        return 0;
    std::lock_guard<std::mutex> lock(m_HostLock);
    uint16_t count = 0;
    for (const Connection* connection : m_Connections)
        if (connection->state == ConnectionState::Connected)
            ++count;
    return count;
}

// The unassigned address means everyone: it changes the current connections and the default for
// later ones. A real address changes that connection alone. The 0 passed as ENet's limit keeps the
// library's default.
void RakPeer::SetTimeoutTime(uint32_t timeMs, const SystemAddress& target)
{
    std::lock_guard<std::mutex> lock(m_HostLock);
    if (target == UNASSIGNED_SYSTEM_ADDRESS)
    {
        m_TimeoutMs = timeMs;
        for (Connection* connection : m_Connections)
            Enet().enet_peer_timeout(connection->peer, 0, timeMs, timeMs);
    }
    else if (Connection* connection = Find(target))
        Enet().enet_peer_timeout(connection->peer, 0, timeMs, timeMs);
}

// Null or an empty length removes the password; a longer one is cut to kMaxPasswordLength. It is
// checked at each hello, so connected peers are not affected.
void RakPeer::SetIncomingPassword(const char* data, int32_t length)
{
    std::lock_guard<std::mutex> lock(m_HostLock);
    if (data == nullptr || length <= 0)
        m_IncomingPassword.clear();
    else
        m_IncomingPassword.assign(data, static_cast<size_t>(length < kMaxPasswordLength ? length : kMaxPasswordLength));
}

// With null data it reports the size. Otherwise length gives the room on entry and the bytes
// copied on return, without a terminator: room for 4 and a password of 6 copies 4.
void RakPeer::GetIncomingPassword(char* data, int32_t* length) const
{
    if (length == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_HostLock);
    const int32_t size = static_cast<int32_t>(m_IncomingPassword.size());
    if (data == nullptr)
    {
        *length = size;
        return;
    }
    const int32_t copied = *length < size ? (*length > 0 ? *length : 0) : size;
    std::memcpy(data, m_IncomingPassword.data(), static_cast<size_t>(copied));
    *length = copied;
}

// Adds or removes one address, kept in network order as connection addresses are. Adding one
// already listed or removing one that is missing changes nothing, so the list holds no duplicates.
void RakPeer::Ban(const char* dotted, bool add)
{
    in_addr address;
    if (dotted == nullptr || inet_pton(AF_INET, dotted, &address) != 1)
    {
        MORIX_LOG_ERROR("The peer network bans dotted IPv4 addresses only, not '%s'.", dotted != nullptr ? dotted : "");
        return;
    }
    std::lock_guard<std::mutex> lock(m_HostLock);
    for (size_t i = 0; i < m_Bans.size(); ++i)
        if (m_Bans[i] == address.s_addr)
        {
            if (!add)
                m_Bans.erase(m_Bans.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    if (add)
        m_Bans.push_back(address.s_addr);
}

// Turns sealing on for connections accepted later. The given keys are used only when both are
// present, and each must point to at least kPublicKeyBytes bytes; otherwise the peer's own pair
// serves.
bool RakPeer::InitializeSecurity(const char* publicKey, const char* privateKey)
{
    if (m_Active.load())
    {
        MORIX_LOG_ERROR("The peer network turns security on only while it is not active.");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_HostLock);
    if (publicKey != nullptr && privateKey != nullptr)
    {
        std::memcpy(m_Keys.publicKey, publicKey, kPublicKeyBytes);
        std::memcpy(m_Keys.secretKey, privateKey, kPublicKeyBytes);
        m_HasKeys = true;
    }
    m_Secured = true;
    return true;
}

void RakPeer::DisableSecurity()
{
    std::lock_guard<std::mutex> lock(m_HostLock);
    // Connections already sealed keep their keys; only later accepts go plain.
    m_Secured = false;
}

void RakPeer::ClearBans()
{
    std::lock_guard<std::mutex> lock(m_HostLock);
    m_Bans.clear();
}

// Copies the bytes into the queue of every matching connection and returns; the layer's thread
// passes them to ENet on a later turn. True therefore means queued, not delivered.
bool RakPeer::Send(const uint8_t* data, uint32_t length, PacketReliability reliability, uint8_t channel, const SystemAddress& target,
                   bool broadcast)
{
    if (!m_Active.load() || data == nullptr || length == 0 || channel >= kOrderingChannelCount)
        return false;
    // Without a flag ENet sends unreliably but drops packets that arrive out of order, which is
    // what the remaining sequenced kind needs. Plain UNRELIABLE gives up that ordering too.
    enet_uint32 flags = 0;
    if (reliability == RELIABLE || reliability == RELIABLE_ORDERED || reliability == RELIABLE_SEQUENCED)
        flags = ENET_PACKET_FLAG_RELIABLE;
    else if (reliability == UNRELIABLE)
        flags = ENET_PACKET_FLAG_UNSEQUENCED;
    std::lock_guard<std::mutex> lock(m_HostLock);
    if (length > m_Host->maximumPacketSize)
        return false;
    bool sent = false;
    for (Connection* connection : m_Connections)
    {
        if (connection->state != ConnectionState::Connected)
            continue;
        // In a broadcast the target is the one peer left out; otherwise it is the only one served.
        if (broadcast ? connection->address == target : connection->address != target)
            continue;
        connection->pending.push_back({connection->pendingBytes.size(), length, flags, channel});
        connection->pendingBytes.insert(connection->pendingBytes.end(), data, data + length);
        sent = true;
    }
    // A broadcast succeeds even if nobody is connected; a single send needs its target.
    return sent || broadcast;
}

void RakPeer::SendPending(bool everything)
{
    for (Connection* connection : m_Connections)
        if (connection->pendingHead < connection->pending.size())
            SendPending(*connection, everything);
}

// Hands queued sends to ENet in order, up to its limit or, with everything, to the end. Each
// message is sealed only now, just before it goes out.
void RakPeer::SendPending(Connection& connection, bool everything)
{
    // Counting stops at the limit, so a long ENet queue costs no more than 1024 steps. With
    // everything set, the count is not needed and the loop ends at once.
    size_t queued = 0;
    for (ENetListIterator node = enet_list_begin(&connection.peer->outgoingCommands);
         !everything && node != enet_list_end(&connection.peer->outgoingCommands) && queued < kEnetQueuedCommands;
         node = enet_list_next(node))
        ++queued;
    // Counts one for each message, although ENet may split a large one into several commands; the
    // next turn counts those exactly.
    for (; (everything || queued < kEnetQueuedCommands) && connection.pendingHead < connection.pending.size(); ++queued)
    {
        const Connection::PendingSend& pending = connection.pending[connection.pendingHead++];
        const uint8_t* data = connection.pendingBytes.data() + pending.offset;
        ENetPacket* packet = nullptr;
        if (connection.sealed)
        {
            const std::vector<uint8_t> sealed = sealing::Seal(connection.keys, pending.channel, data, pending.length);
            packet = Enet().enet_packet_create(sealed.data(), sealed.size(), pending.flags);
        }
        else
            packet = Enet().enet_packet_create(data, pending.length, pending.flags);
        if (packet != nullptr && Enet().enet_peer_send(connection.peer, pending.channel, packet) != 0)
            Enet().enet_packet_destroy(packet);
    }
    // The storage is released only once the whole queue has gone, so the offsets of the entries
    // still waiting stay valid.
    if (connection.pendingHead == connection.pending.size())
    {
        connection.pending.clear();
        connection.pendingBytes.clear();
        connection.pendingHead = 0;
        // A burst's storage goes with it; an ordinary turn's stays for the next.
        if (connection.pendingBytes.capacity() > kKeptPendingBytes)
        {
            connection.pendingBytes.shrink_to_fit();
            connection.pending.shrink_to_fit();
        }
    }
}

// Sends an unconnected ping from the host's own socket, so the pong comes back to Intercept. True
// means the system took the datagram, not that anybody answered. The host must be one that
// SetBinaryAddress can turn into an address.
bool RakPeer::Ping(const char* host, uint16_t port, bool onlyAccepting)
{
    if (!m_Active.load() || host == nullptr)
        return false;
    ENetAddress target;
    if (!ResolveIPv4(host, target.host))
        return false;
    target.port = port;
    uint8_t datagram[15];
    std::memcpy(datagram, kUnconnectedMagic, 4);
    datagram[4] = kLayerVersion;
    datagram[5] = ID_PING;
    datagram[6] = onlyAccepting ? 1 : 0;
    WriteBigEndian64(datagram + 7, GetTimeMS());
    ENetBuffer buffer;
    buffer.data = datagram;
    buffer.dataLength = sizeof(datagram);
    std::lock_guard<std::mutex> lock(m_HostLock);
    return Enet().enet_socket_send(m_Host->socket, &target, &buffer, 1) == static_cast<int>(sizeof(datagram));
}

// Uses the host's own socket, because a NAT ties its mapping to the local port and connections
// will use that same port. The 14 bytes are the mark, the version, the id and our GUID.
bool RakPeer::SendNatDatagram(const SystemAddress& target, MessageId datagram)
{
    if (!m_Active.load())
        return false;
    uint8_t bytes[14];
    std::memcpy(bytes, kUnconnectedMagic, 4);
    bytes[4] = kLayerVersion;
    bytes[5] = datagram;
    WriteBigEndian64(bytes + 6, m_Guid.g);
    ENetAddress address;
    address.host = target.binaryAddress;
    address.port = target.port;
    ENetBuffer buffer;
    buffer.data = bytes;
    buffer.dataLength = sizeof(bytes);
    std::lock_guard<std::mutex> lock(m_HostLock);
    return Enet().enet_socket_send(m_Host->socket, &address, &buffer, 1) == static_cast<int>(sizeof(bytes));
}

// Gives ENet's round-trip figures in milliseconds, the smoothed one for average, and -1 for a peer
// that is inactive, unknown or not fully connected.
int32_t RakPeer::GetPing(const SystemAddress& address, bool average) const
{
    if (!m_Active.load())
        return -1;
    std::lock_guard<std::mutex> lock(m_HostLock);
    const Connection* connection = Find(address);
    if (connection == nullptr || connection->state != ConnectionState::Connected)
        return -1;
    return static_cast<int32_t>(average ? connection->peer->roundTripTime : connection->peer->lastRoundTripTime);
}

int32_t RakPeer::GetClockSampleCount(const SystemAddress& address) const
{
    if (!m_Active.load())
        return -1;
    std::lock_guard<std::mutex> lock(m_HostLock);
    const Connection* connection = Find(address);
    return connection != nullptr && connection->state == ConnectionState::Connected ? connection->clockSamples : -1;
}

// The address the socket is bound to. A peer started without a bind address reports the wildcard
// address, but with the real port.
SystemAddress RakPeer::GetInternalID() const
{
    if (!m_Active.load())
        return UNASSIGNED_SYSTEM_ADDRESS;
    std::lock_guard<std::mutex> lock(m_HostLock);
    ENetAddress bound;
    if (Enet().enet_socket_get_address(m_Host->socket, &bound) != 0)
        return UNASSIGNED_SYSTEM_ADDRESS;
    return FromEnet(bound, 0);
}

// With the unassigned address, the first connected peer's view is returned; peers behind different
// networks may see us differently.
SystemAddress RakPeer::GetExternalID(const SystemAddress& target) const
{
    std::lock_guard<std::mutex> lock(m_HostLock);
    for (const Connection* connection : m_Connections)
        if (connection->state == ConnectionState::Connected && (target == UNASSIGNED_SYSTEM_ADDRESS || connection->address == target))
            return connection->reportedOwnAddress;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

RakNetGUID RakPeer::GuidOf(const SystemAddress& address) const
{
    // The unassigned address stands for this peer itself.
    if (address == UNASSIGNED_SYSTEM_ADDRESS)
        return m_Guid;
    std::lock_guard<std::mutex> lock(m_HostLock);
    const Connection* connection = Find(address);
    return connection != nullptr && connection->state == ConnectionState::Connected ? connection->guid : UNASSIGNED_RAKNET_GUID;
}

SystemAddress RakPeer::AddressOf(const RakNetGUID& guid) const
{
    std::lock_guard<std::mutex> lock(m_HostLock);
    for (const Connection* connection : m_Connections)
        if (connection->state == ConnectionState::Connected && connection->guid == guid)
            return connection->address;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

// The public face: the peer's calls and the remote procedure calls, run on the caller's thread.
RakPeerInterface::RakPeerInterface() : m_Peer(new RakPeer()) {}
// Plug-ins still attached are forgotten, not told: their owner may have destroyed them first.
RakPeerInterface::~RakPeerInterface() { delete m_Peer; }

// The last parameter is accepted for the interface and not used.
bool RakPeerInterface::Startup(uint16_t maxConnections, int32_t threadSleepMs, const SocketDescriptor* descriptors,
                               uint32_t descriptorCount, int32_t)
{
    return m_Peer->Startup(maxConnections, threadSleepMs, descriptors, descriptorCount);
}
void RakPeerInterface::Shutdown(uint32_t blockMs, uint8_t, PacketPriority) { m_Peer->Shutdown(blockMs); }
bool RakPeerInterface::IsActive() const { return m_Peer->IsActive(); }
bool RakPeerInterface::Connect(const char* host, uint16_t remotePort, const char* passwordData, int32_t passwordLength, uint32_t,
                               uint32_t attempts, uint32_t intervalMs, uint32_t)
{
    return m_Peer->Connect(host, remotePort, passwordData, passwordLength, attempts, intervalMs);
}
void RakPeerInterface::CloseConnection(const SystemAddress& target, bool sendNotification, uint8_t, PacketPriority)
{
    m_Peer->CloseConnection(target, sendNotification);
}
bool RakPeerInterface::IsConnected(const SystemAddress& address, bool includeInProgress, bool includeDisconnecting) const
{
    return m_Peer->IsConnected(address, includeInProgress, includeDisconnecting);
}
uint16_t RakPeerInterface::NumberOfConnections() const { return m_Peer->NumberOfConnections(); }
uint16_t RakPeerInterface::GetMaximumNumberOfPeers() const { return m_Peer->GetMaximumNumberOfPeers(); }
void RakPeerInterface::SetMaximumIncomingConnections(uint16_t count) { m_Peer->SetMaximumIncomingConnections(count); }
void RakPeerInterface::SetOccasionalPing(bool on) { m_Peer->SetOccasionalPing(on); }
int32_t RakPeerInterface::GetClockSampleCount(const SystemAddress& address) const { return m_Peer->GetClockSampleCount(address); }
uint16_t RakPeerInterface::GetMaximumIncomingConnections() const { return m_Peer->GetMaximumIncomingConnections(); }
void RakPeerInterface::SetTimeoutTime(uint32_t timeMs, const SystemAddress& target) { m_Peer->SetTimeoutTime(timeMs, target); }
void RakPeerInterface::SetIncomingPassword(const char* passwordData, int32_t passwordLength)
{
    m_Peer->SetIncomingPassword(passwordData, passwordLength);
}
void RakPeerInterface::GetIncomingPassword(char* passwordData, int32_t* passwordLength) const
{
    m_Peer->GetIncomingPassword(passwordData, passwordLength);
}
bool RakPeerInterface::InitializeSecurity(const char* publicKey, const char* privateKey)
{
    return m_Peer->InitializeSecurity(publicKey, privateKey);
}
void RakPeerInterface::DisableSecurity() { m_Peer->DisableSecurity(); }
void RakPeerInterface::AddToBanList(const char* dottedAddress) { m_Peer->Ban(dottedAddress, true); }
void RakPeerInterface::RemoveFromBanList(const char* dottedAddress) { m_Peer->Ban(dottedAddress, false); }
void RakPeerInterface::ClearBanList() { m_Peer->ClearBans(); }

// Whole bytes are sent: a stream of 13 bits goes out as 2 bytes and arrives with a bit size of 16,
// so the reader must know where its data ends. The priority has no effect.
bool RakPeerInterface::Send(const BitStream* stream, PacketPriority, PacketReliability reliability, uint8_t orderingChannel,
                            const SystemAddress& target, bool broadcast)
{
    return stream != nullptr &&
           m_Peer->Send(stream->GetData(), stream->GetNumberOfBytesUsed(), reliability, orderingChannel, target, broadcast);
}
bool RakPeerInterface::Send(const char* data, uint32_t length, PacketPriority, PacketReliability reliability, uint8_t orderingChannel,
                            const SystemAddress& target, bool broadcast)
{
    return m_Peer->Send(reinterpret_cast<const uint8_t*>(data), length, reliability, orderingChannel, target, broadcast);
}

namespace
{
// The id is either the first byte or follows a timestamp, which takes byte 0 for its id and bytes
// 1 to 8 for the time.
bool IsRpcPacket(const Packet* packet)
{
    return (packet->length >= 1 && packet->data[0] == ID_RPC) ||
           (packet->length >= 10 && packet->data[0] == ID_TIMESTAMP && packet->data[9] == ID_RPC);
}
} // namespace

// The first plug-in to return true has consumed the packet. It is freed here, so a plug-in must
// copy whatever it keeps, and those after it never see the packet. Null means consumed, otherwise
// the packet comes back to the caller.
Packet* RakPeerInterface::OfferToPlugins(Packet* packet)
{
    if (packet == nullptr)
        return nullptr;
    for (PluginInterface* plugin : m_Plugins)
        if (packet != nullptr && plugin != nullptr && plugin->OnReceive(packet))
        {
            DeallocatePacket(packet);
            return nullptr;
        }
    return packet;
}

void RakPeerInterface::UpdatePlugins()
{
    for (PluginInterface* plugin : m_Plugins)
        if (plugin != nullptr)
            plugin->Update();
}

namespace
{
std::atomic<uint64_t> g_PluginChanges{0};
} // namespace

uint64_t GetPluginChangeCount() { return g_PluginChanges.load(std::memory_order_relaxed); }

// Takes the first free slot, so a plug-in may be offered packets before one attached earlier.
// Attaching null or the same plug-in twice does nothing.
void RakPeerInterface::AttachPlugin(PluginInterface* plugin)
{
    if (plugin == nullptr)
        return;
    for (PluginInterface* attached : m_Plugins)
        if (attached == plugin)
            return;
    for (PluginInterface*& slot : m_Plugins)
        if (slot == nullptr)
        {
            // The slot is filled before OnAttach runs, so the callback already finds the plug-in
            // attached.
            slot = plugin;
            g_PluginChanges.fetch_add(1, std::memory_order_relaxed);
            plugin->OnAttach(this);
            return;
        }
    MORIX_LOG_ERROR("The peer network holds at most 8 plug-ins a peer.");
}

// A plug-in that is not attached is ignored and gets no OnDetach. The slot is emptied in place, so
// the others keep their order.
void RakPeerInterface::DetachPlugin(PluginInterface* plugin)
{
    for (PluginInterface*& slot : m_Plugins)
        if (slot != nullptr && slot == plugin)
        {
            slot = nullptr;
            g_PluginChanges.fetch_add(1, std::memory_order_relaxed);
            plugin->OnDetach();
        }
}

// Updates the plug-ins once, then takes packets until one is meant for the user or the queue is
// empty. Remote procedure calls are run and freed on the way, on the calling thread, so one call
// may run several of them. The caller must return the packet through DeallocatePacket.
Packet* RakPeerInterface::Receive()
{
    UpdatePlugins();
    for (;;)
    {
        Packet* packet = m_Peer->Pop();
        if (packet == nullptr)
            return nullptr;
        packet = OfferToPlugins(packet);
        if (packet == nullptr)
            continue;
        if (!IsRpcPacket(packet))
            return packet;
        if (const char* error =
                HandleRPCPacket(reinterpret_cast<const char*>(packet->data), static_cast<int32_t>(packet->length), packet->systemAddress))
            MORIX_LOG_ERROR("%s", error);
        DeallocatePacket(packet);
    }
}
// As Receive, but calls are handed out as ordinary packets; the caller can pass their bytes to
// HandleRPCPacket itself.
Packet* RakPeerInterface::ReceiveIgnoreRPC()
{
    UpdatePlugins();
    for (;;)
    {
        Packet* packet = m_Peer->Pop();
        if (packet == nullptr)
            return nullptr;
        if ((packet = OfferToPlugins(packet)) != nullptr)
            return packet;
    }
}
void RakPeerInterface::DeallocatePacket(Packet* packet) { DeallocatePacketStorage(packet); }

bool RakPeerInterface::Ping(const char* host, uint16_t remotePort, bool onlyReplyOnAcceptingConnections, uint32_t)
{
    return m_Peer->Ping(host, remotePort, onlyReplyOnAcceptingConnections);
}
bool RakPeerInterface::SendNatTypeProbe(const SystemAddress& target) { return m_Peer->SendNatDatagram(target, ID_NAT_TYPE_PROBE); }
bool RakPeerInterface::SendNatPunch(const SystemAddress& target) { return m_Peer->SendNatDatagram(target, ID_NAT_PUNCH); }
// Copies the bytes and queues them as if they had arrived from that address, so plug-ins and call
// handling in Receive treat them alike.
void RakPeerInterface::InjectPacket(const uint8_t* data, uint32_t length, const SystemAddress& from, const RakNetGUID& guid)
{
    m_Peer->Queue(MakePacket(data, length, from, guid));
}
int32_t RakPeerInterface::GetLastPing(const SystemAddress& address) const { return m_Peer->GetPing(address, false); }
int32_t RakPeerInterface::GetAveragePing(const SystemAddress& address) const { return m_Peer->GetPing(address, true); }
SystemAddress RakPeerInterface::GetInternalID(const SystemAddress&, int32_t) const { return m_Peer->GetInternalID(); }
SystemAddress RakPeerInterface::GetExternalID(const SystemAddress& target) const { return m_Peer->GetExternalID(target); }
RakNetGUID RakPeerInterface::GetMyGUID() const { return m_Peer->GetMyGUID(); }
RakNetGUID RakPeerInterface::GetGuidFromSystemAddress(const SystemAddress& address) const { return m_Peer->GuidOf(address); }
SystemAddress RakPeerInterface::GetSystemAddressFromGuid(const RakNetGUID& guid) const { return m_Peer->AddressOf(guid); }

// A name registered again replaces its function. No lock guards the table, so registering and
// receiving belong on one thread.
void RakPeerInterface::RegisterAsRemoteProcedureCall(const char* name, RPCFunction function)
{
    if (name != nullptr && function != nullptr)
        m_Peer->m_Rpcs[name] = function;
}
void RakPeerInterface::UnregisterAsRemoteProcedureCall(const char* name)
{
    if (name != nullptr)
        m_Peer->m_Rpcs.erase(name);
}

namespace
{
// Checks a call and appends its frame to out, so a caller may write its own prefix first. On
// failure nothing is appended, and an empty name counts as an error.
bool WriteCall(BitStream& out, const char* name, const char* data, uint32_t bitLength, const uint64_t* timestamp)
{
    const size_t nameLength = name != nullptr ? std::strlen(name) : 0;
    if (nameLength == 0 || nameLength > 255 || bitLength > kMaxRpcParameterBits || (bitLength > 0 && data == nullptr))
    {
        MORIX_LOG_ERROR("The peer network calls procedures of 1 to 255 characters with at most %u parameter bits.",
                        static_cast<unsigned>(kMaxRpcParameterBits));
        return false;
    }
    WriteRpcFrame(out, name, reinterpret_cast<const uint8_t*>(data), bitLength, timestamp);
    return true;
}
} // namespace

bool RakPeerInterface::RPC(const char* name, const char* data, uint32_t bitLength, PacketPriority priority, PacketReliability reliability,
                           uint8_t orderingChannel, const SystemAddress& target, bool broadcast, const uint64_t* includedTimestamp)
{
    BitStream call;
    return WriteCall(call, name, data, bitLength, includedTimestamp) &&
           Send(&call, priority, reliability, orderingChannel, target, broadcast);
}

// Sends the call to a proxy with the proxy's message id in front. Only the relay to a client also
// carries the final target, 6 bytes of address and port, between the id and the call.
bool RakPeerInterface::RPCThroughProxy(uint8_t proxyMessageId, const SystemAddress& finalTarget, const char* name, const char* data,
                                       uint32_t bitLength, PacketPriority priority, PacketReliability reliability, uint8_t orderingChannel,
                                       const SystemAddress& proxy, const uint64_t* includedTimestamp)
{
    BitStream call;
    call.Write(proxyMessageId);
    if (proxyMessageId == kProxyRelayToClient)
        call.Write(finalTarget);
    return WriteCall(call, name, data, bitLength, includedTimestamp) && Send(&call, priority, reliability, orderingChannel, proxy, false);
}

// Runs one call and returns null, or a message saying why it did not run. The message about an
// unknown name lives in a buffer of this thread and lasts only until the next such failure.
const char* RakPeerInterface::HandleRPCPacket(const char* data, int32_t length, const SystemAddress& sender)
{
    // A name of 255 characters gives a message of 297, which fits; snprintf would cut anything
    // longer.
    thread_local char error[320];
    RpcFrame frame;
    if (data == nullptr || length <= 0 || !ParseRpcFrame(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length), frame))
        return "The peer network dropped a malformed remote procedure call.";
    const auto found = m_Peer->m_Rpcs.find(frame.name);
    if (found == m_Peer->m_Rpcs.end())
    {
        std::snprintf(error, sizeof(error), "The remote procedure '%s' is not registered.", frame.name);
        return error;
    }
    // Rounds the bits up to whole bytes, so 13 bits take 2. The function works on this copy, which
    // ends with the call, so it must copy any parameter it wants to keep.
    std::vector<uint8_t> input(frame.parameters, frame.parameters + (frame.parameterBits + 7) / 8);
    RPCParameters parameters;
    parameters.functionName = frame.name;
    parameters.input = input.empty() ? nullptr : input.data();
    parameters.numberOfBitsOfData = frame.parameterBits;
    parameters.sender = sender;
    parameters.recipient = this;
    parameters.hasTimestamp = frame.hasTimestamp;
    parameters.remoteTimestamp = frame.timestamp;
    found->second(&parameters);
    return nullptr;
}

RakPeerInterface* RakNetworkFactory::GetRakPeerInterface() { return new RakPeerInterface(); }
void RakNetworkFactory::DestroyRakPeerInterface(RakPeerInterface* peer) { delete peer; }
} // namespace peernet
