#pragma once
// The player's own peer-to-peer session layer: the peer, its bit stream, remote procedure calls,
// the string compressor and the millisecond clock that legacy networking calls. A peer is one
// IPv4 ENet host serviced by one thread of the layer; the connection handshake, the clock
// exchange, remote procedure calls and the unconnected ping are the layer's own and are stated
// below byte for byte, so that an independent peer can be written from this header alone.
//
// Threads: a peer's public calls are made from one thread (the main thread) while the peer's
// own thread services the host; the two meet under the peer's locks. Sends wait in their
// connection's queue for the peer's thread, which hands them to ENet on its next turn (at most
// the thread sleep later, at once when a datagram wakes it), keeping ENet's own queue short; a
// close or shutdown hands over every waiting send first. Bit streams and the
// string compressor are plain values, used by one thread at a time.
//
// Wire (layer version 1). Bit streams put bits most significant first with no alignment, and
// multi-byte numbers big-endian. An address in a stream is the 32-bit IPv4 number
// (a.b.c.d = a<<24 | b<<16 | c<<8 | d) with every bit inverted, then the 16-bit port.
//
// ENet carries every connection with kEnetChannelCount channels: channels 0 to
// kOrderingChannelCount - 1 carry the user's packets (reliable ordered packets on the ENet
// reliable channel n, unreliable sequenced ones as ENet unreliable packets of channel n), and
// channel kControlChannel carries the layer's control frames, always reliable. The ENet connect
// request's data word is kEnetConnectData; ENet disconnect data kDisconnectNotify means a
// notified close, kDisconnectRefused a refused handshake.
//
// Control frames (first byte the frame id, then the layer version byte 1):
// - hello, requester to acceptor, sent when ENet connects: 100, 1, the requester's GUID
//   (64 bits), the requester's clock (64 bits), the acceptor's address as the requester dialled
//   it (address form above), the password length (16 bits, at most 256), the password bytes, the
//   requester's crypto_kx public key (32 bytes).
// - accept, acceptor to requester: 101, 1, the acceptor's GUID (64 bits), the requester's
//   address as the acceptor sees it, the requester's clock echoed from the hello (64 bits), the
//   acceptor's clock (64 bits), a sealed byte (0 or 1) and, when 1, the acceptor's crypto_kx
//   public key (32 bytes). The requester answers the user with ID_CONNECTION_REQUEST_ACCEPTED,
//   the acceptor with ID_NEW_INCOMING_CONNECTION.
// - refuse, acceptor to requester: 102, 1, the reason (one byte: ID_ALREADY_CONNECTED,
//   ID_NO_FREE_INCOMING_CONNECTIONS, ID_CONNECTION_BANNED or ID_INVALID_PASSWORD), which the
//   requester hands to its user; the acceptor then ends the ENet connection.
// - clock request: 103, 1, the sender's clock (64 bits); clock reply: 104, 1, the requester's
//   clock echoed, the replier's clock (64 bits). Each side keeps the offset of its sample with
//   the shortest round trip (the hello and accept count as samples). Each side sends eight
//   requests 100 ms apart after the handshake, then, with occasional ping on, one every 5 s.
// A frame of another length, version or id refuses the connection (the acceptor) or ends it.
//
// Secured connections: an acceptor with security on (InitializeSecurity) answers 1 in the sealed
// byte. Both sides then derive a key per direction with libsodium's crypto_kx (the requester as
// the client, the acceptor as the server), and every packet after the accept, on every channel,
// is sealed: the sender's packet counter (64 bits), then the packet sealed with
// crypto_aead_chacha20poly1305_ietf under the sender's transmit key, the nonce being 4 zero bytes
// and the counter (big-endian), the channel number (one byte) the additional data. A packet that
// does not open (a plain one included) is dropped and reported as ID_MODIFIED_PACKET.
//
// A user packet that starts with ID_TIMESTAMP carries 8 bytes of the sender's clock after it;
// the receiving layer rewrites those 8 bytes into its own clock before Receive hands the
// packet out. A shorter one is dropped with an error.
//
// Remote procedure call packet (on a user channel): [ID_TIMESTAMP, 8 bytes clock,] ID_RPC, the
// name length (8 bits, 1 to 255), the name bytes, the parameter bit count (32 bits, at most
// kMaxRpcParameterBits), the parameter bytes (bit count rounded up to whole bytes, the last
// byte's unused low bits zero). The packet ends there. The proxied form (RPCThroughProxy) puts
// the proxy message id in front of the whole packet, and for kProxyRelayToClient (134) the
// final target's address (address form) between that id and the packet.
//
// Lightweight database (user channel 0, reliable ordered; texts in the string compressor's form
// with a limit of 256, "string" below):
// - query: ID_DATABASE_QUERY_REQUEST, the 3-byte protocol version, the table name (string), the
//   password (string), the column count (8 bits) and the column names (strings), the filter
//   count (8 bits, always 0: filters are not offered), the row id count (8 bits) and the row
//   ids (32 bits each). Answered by ID_DATABASE_QUERY_REPLY and the table (below),
//   ID_DATABASE_UNKNOWN_TABLE or ID_DATABASE_INCORRECT_PASSWORD (each then the table name).
// - row update: ID_DATABASE_UPDATE_ROW, the 3-byte protocol version, the table name, the
//   password, the update mode (8 bits), one bit that a row id follows and the row id (32 bits),
//   the cell count (8 bits), then per cell its column name (string), its type (8 bits: 0
//   numeric, 1 string, 2 binary) and its value: a 64-bit IEEE double, a string, or a 32-bit
//   byte count and the bytes.
// - row removal: ID_DATABASE_REMOVE_ROW, the table name, the password, the row id (32 bits).
// - a table (TableSerializer): the column count (16 bits), each column's name (string) and type
//   (8 bits), the row count (32 bits), then per row its id (32 bits) and per column one bit that
//   the cell is empty, else the value as in a row update. Byte counts above 1 MiB, texts past the
//   limit and bytes past the packet fail the read.
//
// NAT type detection (user channel 0, reliable ordered, with a tester the client is connected
// to): the client sends ID_NAT_TYPE_DETECTION_REQUEST and its bound address (address form). The
// tester may send ID_NAT_TYPE_PROBE_REQUEST and an address: the client then sends the
// unconnected datagram kUnconnectedMagic, 1, ID_NAT_TYPE_PROBE, its GUID (64 bits) from its own
// port to that address. The tester may send unconnected datagrams kUnconnectedMagic, 1,
// ID_NAT_TYPE_PROBE, a token byte to the client's external address: for each that arrives the
// client answers ID_NAT_TYPE_PROBE_ECHO and the token over the connection. The tester ends with
// ID_NAT_TYPE_DETECTION_RESULT and the type byte (0 none, 1 full cone, 2 address restricted, 3
// port restricted, 4 symmetric), which reaches the user.
//
// NAT punch-through (user channel 0, reliable ordered, with a facilitator both sides are
// connected to): the client sends ID_NAT_PUNCH_REQUEST and the target's GUID (64 bits). The
// facilitator answers ID_NAT_TARGET_NOT_CONNECTED and that GUID when it does not know it (or
// ID_NAT_TARGET_UNRESPONSIVE, ID_NAT_CONNECTION_TO_TARGET_LOST and the GUID, as it finds), else
// sends both sides ID_NAT_PUNCH_CONNECT, the other side's GUID (64 bits), its external address
// and an initiator byte (1 to the client). Each side then sends kNatPunchCount unconnected
// datagrams kUnconnectedMagic, 1, ID_NAT_PUNCH, its own GUID (64 bits), kNatPunchIntervalMs
// apart, to that address. A side that hears the other's datagram reports
// ID_NAT_PUNCHTHROUGH_SUCCEEDED and the initiator byte, from the address the datagram came from,
// and answers it at once with one datagram of its own to that address; a datagram that comes
// before the facilitator's notice counts when the notice follows within kNatPunchCount
// intervals. One that hears none by its last datagram reports ID_NAT_PUNCHTHROUGH_FAILED and one
// bit, set on the initiator, with the other's GUID.
//
// Unconnected ping (raw datagrams on the peer's port, taken before ENet sees them): the four
// bytes kUnconnectedMagic, the layer version 1, the kind (ID_PING or ID_PONG), then for a ping
// one flag byte (1: only systems accepting connections answer) and the pinger's clock (64
// bits); for a pong the pinger's clock echoed (64 bits) and the answerer's GUID (64 bits).
// A pong reaches the user as a packet ID_PONG followed by the echoed clock (8 bytes).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace peernet
{
enum MessageId : uint8_t
{
    ID_PING = 1,
    ID_RPC = 11,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    ID_CONNECTION_BANNED = 22,
    ID_INVALID_PASSWORD = 23,
    ID_MODIFIED_PACKET = 26,
    ID_TIMESTAMP = 27,
    ID_PONG = 28,
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_CONNECTION_TO_TARGET_LOST = 71,
    ID_NAT_TARGET_UNRESPONSIVE = 72,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
    ID_DATABASE_QUERY_REQUEST = 81,
    ID_DATABASE_UPDATE_ROW = 82,
    ID_DATABASE_REMOVE_ROW = 83,
    ID_NAT_TYPE_DETECTION_REQUEST = 84,
    ID_NAT_TYPE_PROBE_REQUEST = 85,
    ID_NAT_TYPE_PROBE = 86,
    ID_NAT_TYPE_PROBE_ARRIVED = 87,
    ID_NAT_TYPE_PROBE_ECHO = 88,
    ID_NAT_PUNCH_REQUEST = 89,
    ID_NAT_PUNCH_CONNECT = 90,
    ID_NAT_PUNCH = 91,
    ID_NAT_PUNCH_ARRIVED = 92,
    // The layer's control frames; never handed to the user.
    ID_LAYER_HELLO = 100,
    ID_LAYER_ACCEPT = 101,
    ID_LAYER_REFUSE = 102,
    ID_LAYER_CLOCK_REQUEST = 103,
    ID_LAYER_CLOCK_REPLY = 104,
    ID_NAT_TYPE_DETECTION_RESULT = 108,
    ID_USER_PACKET_ENUM = 126,
};

constexpr uint8_t kLayerVersion = 1;
constexpr int kOrderingChannelCount = 32;
constexpr int kControlChannel = kOrderingChannelCount;
constexpr int kEnetChannelCount = kOrderingChannelCount + 1;
constexpr uint32_t kEnetConnectData = 0x504E4C31; // "PNL1"
constexpr uint32_t kDisconnectNotify = 1;
constexpr uint32_t kDisconnectRefused = 2;
constexpr uint8_t kUnconnectedMagic[4] = {0x7E, 'P', 'N', 'L'};
constexpr int kMaxPasswordLength = 256;
constexpr size_t kPublicKeyBytes = 32;
constexpr uint32_t kMaxRpcParameterBits = 1u << 24;
constexpr uint8_t kProxyRelayToServer = 133;
constexpr uint8_t kProxyRelayToClient = 134;
// More would let an ENet peer id collide with the unconnected magic (0x7E50 as a header).
constexpr uint16_t kMaxPeerConnections = 1024;
constexpr int kNatPunchCount = 15;
constexpr uint32_t kNatPunchIntervalMs = 200;

enum PacketPriority : int32_t
{
    SYSTEM_PRIORITY = 0,
    HIGH_PRIORITY = 1,
    MEDIUM_PRIORITY = 2,
    LOW_PRIORITY = 3,
};

enum PacketReliability : int32_t
{
    UNRELIABLE = 0,
    UNRELIABLE_SEQUENCED = 1,
    RELIABLE = 2,
    RELIABLE_ORDERED = 3,
    RELIABLE_SEQUENCED = 4,
};

// The milliseconds of one clock of this process (0 at its first use).
uint64_t GetTimeMS();
void RakSleep(uint32_t milliseconds);

struct SystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFFu; // network byte order
    uint16_t port = 0xFFFF;
    uint16_t systemIndex = 0xFFFF;

    // Address and port only; the index is the peer's slot and not part of the identity.
    bool operator==(const SystemAddress& other) const { return binaryAddress == other.binaryAddress && port == other.port; }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    // "a.b.c.d" or "a.b.c.d:port" into out (at least 22 bytes).
    void ToString(bool writePort, char* out) const;
    // The address from dotted text, or from a host name through LookupHostName; false (and the
    // address untouched) when neither gives one. The port stays.
    bool SetBinaryAddress(const char* text);
};
extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

struct RakNetGUID
{
    uint64_t g = ~0ull;
    uint16_t systemIndex = 0xFFFF;

    bool operator==(const RakNetGUID& other) const { return g == other.g; }
    bool operator!=(const RakNetGUID& other) const { return g != other.g; }
    // Decimal text into out (at least 21 bytes).
    void ToString(char* out) const;
    // An unsigned 64-bit decimal number; false (and the GUID untouched) for anything else.
    bool FromString(const char* text);
};
extern const RakNetGUID UNASSIGNED_RAKNET_GUID;

// The host's first IPv4 address as dotted text (16 bytes); false when it has none.
bool LookupHostName(const char* hostName, char* dottedOut);
// How many look-ups ran in this process (a test sees whether one happened).
uint64_t GetHostLookupCount();
// How many plug-ins any peer of this process attached or detached (a test sees whether one was).
uint64_t GetPluginChangeCount();

class BitStream
{
public:
    BitStream();
    // A stream over a copy of the bytes, its whole length readable.
    BitStream(const uint8_t* data, size_t lengthInBytes, bool copyData = true);
    ~BitStream();
    BitStream(const BitStream&) = delete;
    BitStream& operator=(const BitStream&) = delete;

    void Reset();
    void ResetReadPointer() { m_ReadOffset = 0; }
    void ResetWritePointer() { m_BitsUsed = 0; }

    void Write0() { WriteBit(false); }
    void Write1() { WriteBit(true); }
    void WriteBit(bool value);
    void Write(bool value) { WriteBit(value); }
    void Write(uint8_t value);
    void Write(int8_t value) { Write(static_cast<uint8_t>(value)); }
    void Write(uint16_t value);
    void Write(int16_t value) { Write(static_cast<uint16_t>(value)); }
    void Write(uint32_t value);
    void Write(int32_t value) { Write(static_cast<uint32_t>(value)); }
    void Write(uint64_t value);
    void Write(int64_t value) { Write(static_cast<uint64_t>(value)); }
    void Write(float value);
    void Write(double value);
    void Write(const SystemAddress& address);
    void Write(const RakNetGUID& guid) { Write(guid.g); }
    void Write(const char* bytes, size_t count);
    // Appends the used bits of another stream.
    void Write(const BitStream& other);
    // Whole bytes in memory order first; the last partial byte gives its low bits when
    // rightAligned (a 4-bit field is the low 4 bits, most significant first), else its high bits.
    void WriteBits(const uint8_t* input, uint32_t bitCount, bool rightAligned = true);
    void AlignWriteToByteBoundary();

    // Every read fails, leaving the stream and the output as they were, when fewer bits remain.
    bool ReadBit(bool& value);
    bool Read(bool& value) { return ReadBit(value); }
    bool Read(uint8_t& value);
    bool Read(int8_t& value);
    bool Read(uint16_t& value);
    bool Read(int16_t& value);
    bool Read(uint32_t& value);
    bool Read(int32_t& value);
    bool Read(uint64_t& value);
    bool Read(int64_t& value);
    bool Read(float& value);
    bool Read(double& value);
    bool Read(SystemAddress& address);
    bool Read(RakNetGUID& guid);
    bool Read(char* bytes, size_t count);
    bool ReadBits(uint8_t* output, uint32_t bitCount, bool rightAligned = true);
    bool IgnoreBits(uint32_t bitCount);
    void AlignReadToByteBoundary();

    uint32_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    uint32_t GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) / 8; }
    uint32_t GetNumberOfUnreadBits() const { return m_BitsUsed - m_ReadOffset; }
    uint32_t GetReadOffset() const { return m_ReadOffset; }
    void SetReadOffset(uint32_t offset) { m_ReadOffset = offset <= m_BitsUsed ? offset : m_BitsUsed; }
    const uint8_t* GetData() const { return m_Data; }
    uint8_t* GetData() { return m_Data; }

private:
    void Reserve(uint32_t extraBits);
    bool ReadBytesBigEndian(uint8_t* value, size_t size);
    void WriteBytesBigEndian(const uint8_t* value, size_t size);

    uint8_t* m_Data = nullptr;
    uint32_t m_CapacityBytes = 0;
    uint32_t m_BitsUsed = 0;
    uint32_t m_ReadOffset = 0;
};

// Texts in streams: a 16-bit byte count, then the bytes (no terminator). Language 0 only.
class StringCompressor
{
public:
    static StringCompressor* Instance();
    // Writes at most maxCharsToWrite - 1 characters of input.
    void EncodeString(const char* input, int maxCharsToWrite, BitStream* output, int languageId = 0);
    // Reads a text of at most maxCharsToRead - 1 characters into output (terminated); a short
    // stream, a longer text or another language fails with the stream unread and output empty.
    bool DecodeString(char* output, int maxCharsToRead, BitStream* input, int languageId = 0);
};

struct Packet
{
    SystemAddress systemAddress;
    RakNetGUID guid;
    uint32_t length = 0;
    uint32_t bitSize = 0;
    uint8_t* data = nullptr;
};

class RakPeerInterface;

struct RPCParameters
{
    const char* functionName = nullptr;
    uint8_t* input = nullptr;
    uint32_t numberOfBitsOfData = 0;
    SystemAddress sender;
    RakPeerInterface* recipient = nullptr;
    uint64_t remoteTimestamp = 0; // in the receiver's clock; 0 without a timestamp
    bool hasTimestamp = false;
};
using RPCFunction = void (*)(RPCParameters* parameters);

struct SocketDescriptor
{
    SocketDescriptor() = default;
    SocketDescriptor(uint16_t localPort, const char* hostAddress);
    uint16_t port = 0;
    char hostAddress[32] = {};
};

// The parse of a remote procedure call packet (the readers of hostile bytes, also fuzzed).
struct RpcFrame
{
    char name[256] = {};
    const uint8_t* parameters = nullptr;
    uint32_t parameterBits = 0;
    bool hasTimestamp = false;
    uint64_t timestamp = 0;
};
// False for any packet that is not exactly one call.
bool ParseRpcFrame(const uint8_t* data, size_t length, RpcFrame& frame);
void WriteRpcFrame(BitStream& out, const char* name, const uint8_t* parameters, uint32_t parameterBits, const uint64_t* timestamp);

// A parsed control frame (hello, accept, refuse, clock request or reply).
struct ControlFrame
{
    uint8_t id = 0;
    RakNetGUID guid;
    SystemAddress address;
    uint64_t clock = 0;
    uint64_t echoedClock = 0;
    uint8_t reason = 0;
    uint16_t passwordLength = 0;
    uint8_t password[kMaxPasswordLength] = {};
    bool sealed = false;
    uint8_t publicKey[kPublicKeyBytes] = {};
};
// False for any frame that is not exactly one of the control frames above.
bool ParseControlFrame(const uint8_t* data, size_t length, ControlFrame& frame);

class RakPeer;
class RakPeerInterface;

class PluginInterface
{
public:
    virtual ~PluginInterface() = default;
    virtual void OnAttach(RakPeerInterface* peer) { m_Peer = peer; }
    virtual void OnDetach() { m_Peer = nullptr; }
    // True when the plug-in keeps the packet from the caller.
    virtual bool OnReceive(Packet*) { return false; }
    // Each Receive or ReceiveIgnoreRPC call, before any packet is taken.
    virtual void Update() {}
    RakPeerInterface* GetPeer() const { return m_Peer; }

protected:
    RakPeerInterface* m_Peer = nullptr;
};

class RakPeerInterface
{
public:
    RakPeerInterface();
    ~RakPeerInterface();
    RakPeerInterface(const RakPeerInterface&) = delete;
    RakPeerInterface& operator=(const RakPeerInterface&) = delete;

    // One IPv4 host on the first descriptor's port (0: the system picks), serviced by the
    // layer's thread waking at least every threadSleepMs.
    bool Startup(uint16_t maxConnections, int32_t threadSleepMs, const SocketDescriptor* descriptors, uint32_t descriptorCount,
                 int32_t threadPriority = -99999);
    // Notifies every connection, waits at most blockMs for the notices to leave, ends the thread.
    void Shutdown(uint32_t blockMs, uint8_t orderingChannel = 0, PacketPriority priority = LOW_PRIORITY);
    bool IsActive() const;

    // Refused (false) while every one of the peers started for holds a connection, whether
    // dialled, accepted or still being set up.
    bool Connect(const char* host, uint16_t remotePort, const char* passwordData, int32_t passwordLength, uint32_t socketIndex = 0,
                 uint32_t sendConnectionAttemptCount = 12, uint32_t timeBetweenAttemptsMs = 500, uint32_t timeoutMs = 0);
    void CloseConnection(const SystemAddress& target, bool sendNotification, uint8_t orderingChannel = 0,
                         PacketPriority priority = LOW_PRIORITY);
    bool IsConnected(const SystemAddress& address, bool includeInProgress = false, bool includeDisconnecting = false) const;
    uint16_t NumberOfConnections() const;
    uint16_t GetMaximumNumberOfPeers() const;
    void SetMaximumIncomingConnections(uint16_t count);
    uint16_t GetMaximumIncomingConnections() const;
    void SetTimeoutTime(uint32_t timeMs, const SystemAddress& target);

    // Connections accepted from now on are sealed. Without keys the peer makes its own pair;
    // given keys are 32 bytes each. Only while not active (false and an error otherwise).
    bool InitializeSecurity(const char* publicKey, const char* privateKey);
    void DisableSecurity();

    void SetIncomingPassword(const char* passwordData, int32_t passwordLength);
    // Without a buffer, the length alone; with one, at most *passwordLength bytes are copied.
    void GetIncomingPassword(char* passwordData, int32_t* passwordLength) const;
    void AddToBanList(const char* dottedAddress);
    void RemoveFromBanList(const char* dottedAddress);
    void ClearBanList();

    bool Send(const BitStream* stream, PacketPriority priority, PacketReliability reliability, uint8_t orderingChannel,
              const SystemAddress& target, bool broadcast);
    bool Send(const char* data, uint32_t length, PacketPriority priority, PacketReliability reliability, uint8_t orderingChannel,
              const SystemAddress& target, bool broadcast);
    // The next packet; remote procedure calls are run here (on the caller's thread), not returned.
    Packet* Receive();
    // The next packet, remote procedure calls included.
    Packet* ReceiveIgnoreRPC();
    void DeallocatePacket(Packet* packet);

    bool Ping(const char* host, uint16_t remotePort, bool onlyReplyOnAcceptingConnections, uint32_t socketIndex = 0);
    // The NAT type probe and the punch-through datagram from this peer's port (see the wire).
    bool SendNatTypeProbe(const SystemAddress& target);
    bool SendNatPunch(const SystemAddress& target);
    // Queues a packet as if it had arrived (the plug-ins' reports).
    void InjectPacket(const uint8_t* data, uint32_t length, const SystemAddress& from, const RakNetGUID& guid);
    int32_t GetLastPing(const SystemAddress& address) const;
    int32_t GetAveragePing(const SystemAddress& address) const;
    // Off (the default), a side sends its eight clock requests of a new connection (100 ms
    // apart) and then no more; on, it goes on with one every 5 s for as long as the connection
    // lasts, so that timestamps follow clocks that drift apart.
    void SetOccasionalPing(bool on);
    // The clock samples a connection has taken (the hello or accept included); -1 without one.
    int32_t GetClockSampleCount(const SystemAddress& address) const;

    SystemAddress GetInternalID(const SystemAddress& address = SystemAddress(), int32_t index = 0) const;
    SystemAddress GetExternalID(const SystemAddress& target) const;
    RakNetGUID GetMyGUID() const;
    RakNetGUID GetGuidFromSystemAddress(const SystemAddress& address) const;
    SystemAddress GetSystemAddressFromGuid(const RakNetGUID& guid) const;

    void RegisterAsRemoteProcedureCall(const char* name, RPCFunction function);
    void UnregisterAsRemoteProcedureCall(const char* name);
    bool RPC(const char* name, const char* data, uint32_t bitLength, PacketPriority priority, PacketReliability reliability,
             uint8_t orderingChannel, const SystemAddress& target, bool broadcast, const uint64_t* includedTimestamp);
    // The call packet preceded by proxyMessageId (133), or by 134 and finalTarget, sent to proxy.
    bool RPCThroughProxy(uint8_t proxyMessageId, const SystemAddress& finalTarget, const char* name, const char* data, uint32_t bitLength,
                         PacketPriority priority, PacketReliability reliability, uint8_t orderingChannel, const SystemAddress& proxy,
                         const uint64_t* includedTimestamp);
    // Runs the call a packet carries; answers an error text, or null when the handler ran.
    const char* HandleRPCPacket(const char* data, int32_t length, const SystemAddress& sender);

    // Plug-ins see every packet Receive or ReceiveIgnoreRPC takes, on the caller's thread,
    // before the caller does. Attaching twice or detaching an absent one does nothing.
    void AttachPlugin(PluginInterface* plugin);
    void DetachPlugin(PluginInterface* plugin);

private:
    Packet* OfferToPlugins(Packet* packet);
    void UpdatePlugins();

    RakPeer* m_Peer;
    PluginInterface* m_Plugins[8] = {};
};

// The lightweight database's tables as TableSerializer reads them from a reply.
enum ColumnType : uint8_t
{
    NUMERIC = 0,
    STRING = 1,
    BINARY = 2,
};

enum RowUpdateMode : uint8_t
{
    RUM_UPDATE_OR_ADD_ROW = 0,
    RUM_UPDATE_EXISTING_ROW = 1,
    RUM_ADD_NEW_ROW = 2,
};

constexpr int kDatabaseTextLimit = 256;
constexpr uint32_t kMaxDatabaseBinaryBytes = 1u << 20;

struct TableCell
{
    bool isEmpty = true;
    double i = 0.0;          // a numeric cell
    const char* c = nullptr; // a string (terminated) or binary cell's bytes; null when empty
    uint32_t size = 0;       // the bytes of a string or binary cell
    std::vector<char> storage;

    TableCell() = default;
    // Copies and moves point c at their own bytes.
    TableCell(const TableCell& other);
    TableCell(TableCell&& other) noexcept;
    TableCell& operator=(const TableCell& other);
    TableCell& operator=(TableCell&& other) noexcept;

    void SetNumeric(double value);
    void SetBytes(const char* bytes, uint32_t count, bool text);
};

struct TableColumn
{
    std::string name;
    ColumnType type = NUMERIC;
};

struct TableRow
{
    uint32_t rowId = 0;
    std::vector<TableCell> cells;
};

class Table
{
public:
    void Clear();
    std::vector<TableColumn> columns;
    std::vector<TableRow> rows;
};

class TableSerializer
{
public:
    static void SerializeTable(const Table& table, BitStream& out);
    // False, and the table empty, for bytes that are not exactly one table.
    static bool DeserializeTable(const uint8_t* data, uint32_t length, Table* out);
};

struct DatabaseCellUpdate
{
    std::string columnName;
    ColumnType columnType = NUMERIC;
    TableCell cellValue;
};

class LightweightDatabaseClient : public PluginInterface
{
public:
    void QueryTable(const uint8_t protocolVersion[3], const char* tableName, const char* queryPassword, const char** columnSubset,
                    uint8_t columnCount, const void* filters, uint8_t filterCount, const uint32_t* rowIds, uint8_t rowIdCount,
                    const SystemAddress& target, bool broadcast);
    void UpdateRow(const uint8_t protocolVersion[3], const char* tableName, const char* updatePassword, RowUpdateMode updateMode,
                   bool hasRowId, uint32_t rowId, const DatabaseCellUpdate* cellUpdates, uint8_t cellCount, const SystemAddress& target,
                   bool broadcast);
    void RemoveRow(const char* tableName, const char* removePassword, uint32_t rowId, const SystemAddress& target, bool broadcast);
};

// Asks a connection tester which NAT this peer sits behind; the answer arrives as a packet
// ID_NAT_TYPE_DETECTION_RESULT and the type byte. The client answers the tester's probes itself.
class NatTypeDetectionClient : public PluginInterface
{
public:
    void DetectNATType(const SystemAddress& tester);
    bool OnReceive(Packet* packet) override;

private:
    SystemAddress m_Tester;
};

// Opens a direct path to a system known by its GUID through a facilitator; the outcome arrives
// as ID_NAT_PUNCHTHROUGH_SUCCEEDED (from the target's address) or ID_NAT_PUNCHTHROUGH_FAILED, or
// as the facilitator's ID_NAT_TARGET_NOT_CONNECTED, ID_NAT_TARGET_UNRESPONSIVE or
// ID_NAT_CONNECTION_TO_TARGET_LOST. A peer with the plug-in attached also answers punch-throughs
// that others open to it.
class NatPunchthroughClient : public PluginInterface
{
public:
    bool OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator);
    bool OnReceive(Packet* packet) override;
    void Update() override;

private:
    struct Attempt
    {
        RakNetGUID other;
        SystemAddress address;
        bool initiator = false;
        bool heard = false;
        int sent = 0;
        uint64_t nextMs = 0;
    };
    std::vector<Attempt> m_Attempts;
    // Punches heard before the facilitator's notice about their sender: the notices to the two
    // sides need not arrive together, and the other side's first punches may come first.
    struct EarlyPunch
    {
        RakNetGUID from;
        SystemAddress address;
        uint64_t heardMs = 0;
    };
    std::vector<EarlyPunch> m_Early;
    void Heard(Attempt& attempt, const SystemAddress& from);
};

class RakNetworkFactory
{
public:
    static RakPeerInterface* GetRakPeerInterface();
    static void DestroyRakPeerInterface(RakPeerInterface* peer);
};
} // namespace peernet
