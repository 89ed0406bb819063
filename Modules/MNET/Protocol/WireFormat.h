#pragma once
// The transport's datagram layouts: the user packet header with its acknowledgement section, the
// two message framings of the protocol generations, the per-channel headers, reliable envelopes,
// combined sub-lengths and every system packet. Writers put the bytes into a caller's buffer and
// return how many they wrote; readers check every length against the bytes they are given and
// never read past them. What a connection does with what it reads (windows, delivery, resends)
// lives with the connection; the checks a receiver applies, and their log lines, are in
// WireChecks.cpp.
//
// Session ids are kept as the two bytes they travel as (a uint16_t whose memory bytes are the
// wire bytes) and compared as they are; every other multi-byte field is big-endian.
//
// Threads: everything here is a pure function of its arguments; any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Modules/MNET/Config/ConnectionConfig.h"
#include "Modules/MNET/Time/NetTimerWheel.h"

namespace morix::mnet
{
// ProtocolMode (legacy 0, current 2, unknown 3) comes with the timer wheel's connection record.

// A library version as its four bytes are held in memory.
struct LibraryVersion
{
    uint8_t bytes[4];
};
inline constexpr LibraryVersion kLibraryVersionLegacy = {{0x01, 0x00, 0x01, 0x00}};
inline constexpr LibraryVersion kLibraryVersionCurrent = {{0x01, 0x00, 0x03, 0x00}};

// The two-row table: a version in neither row is kProtocolUnknown, a mode in neither row version 0.
ProtocolMode ProtocolModeOfVersion(const LibraryVersion& version);
LibraryVersion VersionOfProtocolMode(ProtocolMode mode);

// Serial comparisons: a newer than b by half ranges; equal values are never newer.
constexpr bool IsNewerId16(uint16_t a, uint16_t b) { return (b < a && a - b < 0x8000) || (a < b && b - a > 0x7FFF); }
constexpr bool IsNewerId8(uint8_t a, uint8_t b) { return (b < a && a - b < 0x80) || (a < b && b - a > 0x7F); }

// Where a packet buffer goes back to when its last holder lets go.
enum NetPacketKind : uint32_t
{
    kPacketFromPool = 0,
    kPacketFromFragmentAllocator = 1
};

enum SystemPacketType : uint8_t
{
    kSysConnect = 1,
    kSysRelayConnect = 2,
    kSysDisconnect = 3,
    kSysPing = 4,
    kSysRelayJoin = 5,
    kSysRelayLeave = 6,
    kSysRelayKeepAlive = 7,
    kSysBroadcast = 9
};

enum DisconnectReason : uint8_t
{
    kDisconnectNormal = 0,
    kDisconnectNoResources = 4,
    kDisconnectVersionMismatch = 9,
    kDisconnectConfigMismatch = 10
};

inline constexpr size_t kPacketAddressCapacity = 128;

// One datagram buffer: this record, then the data bytes (Data()), in a block of the packet pool
// or of the fragment allocator. Received packets are shared by every message pointing into them.
struct NetPacket
{
    uint32_t kind = kPacketFromPool;
    uint32_t addressLength = 0;
    alignas(8) uint8_t address[kPacketAddressCapacity] = {};
    std::atomic<int32_t> refCount{0};
    uint32_t capacity = 0;
    uint32_t receiveTime = 0;
    uint16_t length = 0;
    uint16_t hostId = 0;
    uint8_t hostGeneration = 0;

    uint8_t* Data();
    const uint8_t* Data() const;
};

// One message: for received ones, a cursor into the packet that holds its bytes.
struct NetMessage
{
    NetPacket* packet = nullptr;
    const uint8_t* data = nullptr;
    uint16_t length = 0;
    uint8_t channelId = 0;
    uint16_t connectionId = 0;
    uint16_t hostId = 0;
    uint8_t hostGeneration = 0;
    uint16_t session = 0;
    uint8_t fragmentId = 0;
    uint8_t fragmentCount = 0;
    uint8_t fragmentIndex = 0;
    bool combined = false;
    // 0: a record of a host pool; 1: of the "Worker events allocator".
    uint8_t owner = 0;
    // An outgoing record's queue node, carried between the host's pool and the connection's
    // send queue so that neither takes a spare node for it (null when none travels with it).
    void* queueNode = nullptr;
    NetMessage* next = nullptr;
    NetMessage* previous = nullptr;
};

// The channel id of connection events and broadcasts.
inline constexpr uint8_t kEventChannelId = 255;

inline constexpr uint8_t kEnvelopeByte = 255;
inline constexpr uint8_t kCombinedByte = 254;
inline constexpr size_t kRelayPrefixSize = 4;
inline constexpr size_t kUserPacketHeaderSize = 6;
inline constexpr uint16_t kLargestCurrentLength = 32767;

inline constexpr size_t kConnectPacketSize = 19;
inline constexpr size_t kRelayConnectPacketSize = 31;
inline constexpr size_t kDisconnectPacketSize = 16;
inline constexpr size_t kPingPacketSize = 27;
inline constexpr size_t kRelayJoinRequestSize = 27;
inline constexpr size_t kRelayJoinAnswerSize = 10;
inline constexpr size_t kRelayLeaveRequestSize = 5;
inline constexpr size_t kRelayLeaveNoticeSize = 11;
inline constexpr size_t kRelayKeepAliveSize = 5;
inline constexpr size_t kBroadcastHeaderSize = 49;
inline constexpr size_t kBroadcastCredentialsSize = 36;
inline constexpr uint8_t kRelayProtocolVersion[4] = {0x00, 0x01, 0x01, 0x00};

// Big-endian fields.
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t ReadU32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void WriteU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
// A session id as kept (its memory bytes are the wire bytes).
uint16_t ReadSession(const uint8_t* p);
void WriteSession(uint8_t* p, uint16_t session);

// The channel kind's property row; a kind above the last logs "Error: wrong qos type: {%d}
// Unreliable will use instead" and yields the unreliable row.
const QosProperties& QosPropertiesOf(uint8_t qos);

size_t WriteRelayPrefix(uint8_t* out, uint16_t ownNodeId, uint16_t peerNodeId);

// ---- User packets ----

// Bytes of the acknowledgement section for an acks kind (0, or 2 + 4n for kinds 1 to 4).
size_t AckSectionSize(uint32_t acksType);

// An acknowledgement section as it travels: the id, then 4n window bytes. Both generations map
// reliable id (ackId - d) to bit d % 8 of byte (count - 1 - d / 8); the current generation keeps
// ackId a multiple of 8.
struct AckSection
{
    uint16_t ackId = 0;
    uint8_t byteCount = 0;
    uint8_t window[16] = {};

    // Whether the window marks the id received (false outside the window).
    bool Covers(uint16_t id) const;
    // Marks the id received; false (nothing set) outside the window.
    bool Mark(uint16_t id);
};

struct UserPacketHeader
{
    uint16_t connectionId = 0;
    uint16_t packetId = 0;
    uint16_t session = 0;
};

size_t WriteUserPacketHeader(uint8_t* out, const UserPacketHeader& header);
size_t WriteAckSection(uint8_t* out, const AckSection& acks);

// A received user packet split at its sections (after any relay prefix). False when it is
// shorter than the header and the acknowledgement section of its acks kind.
struct UserPacketView
{
    UserPacketHeader header;
    AckSection acks;
    const uint8_t* body = nullptr;
    size_t bodySize = 0;
};
bool SplitUserPacket(const uint8_t* data, size_t size, uint32_t acksType, UserPacketView& out);

// ---- Messages ----

// The 1-or-2-byte length of the current framing and of combined sub-lengths (at most 32767).
size_t CurrentLengthSize(uint16_t value);
size_t WriteCurrentLength(uint8_t* out, uint16_t value);

// A sub-length inside a combined message. Both generations use the 1-or-2-byte form, which is
// what the receiver's ReadCombinedLength reads; for the legacy sizes below 128 these are the
// one-byte lengths older peers write.
inline size_t WriteCombinedLength(uint8_t* out, uint16_t value) { return WriteCurrentLength(out, value); }

// Reads one sub-length at the cursor: -1, leaving both unchanged, when nothing is left, when a
// one-byte value is not below remaining, or a two-byte one plus one is not (or one byte is left);
// else the value, the cursor past the field and remaining lowered by its size.
int32_t ReadCombinedLength(const uint8_t*& cursor, size_t& remaining);

// Legacy: channel, 16-bit field (bit 15 combined, bits 0..14 the total length with these 3 bytes).
inline constexpr size_t kLegacyMessageHeaderSize = 3;
size_t WriteLegacyMessageHeader(uint8_t* out, uint8_t channelId, uint16_t totalLength, bool combined);

// Current: [254] channel, 1-or-2-byte length of what follows (channel header and payload).
size_t CurrentMessageHeaderSize(uint16_t length, bool combined);
size_t WriteCurrentMessageHeader(uint8_t* out, uint8_t channelId, uint16_t length, bool combined);

// 255, the 1-or-2-byte envelope length (counting the id and what follows), the reliable id.
size_t EnvelopeHeaderSize(uint16_t envelopeLength);
size_t WriteEnvelopeHeader(uint8_t* out, uint16_t envelopeLength, uint16_t reliableId);

// The per-channel fields after the message header; which are present follows the channel's
// property bits and the generation.
struct ChannelHeader
{
    uint16_t reliableId = 0;
    uint8_t fragmentId = 0;
    uint8_t fragmentIndex = 0;
    uint8_t fragmentCount = 0;
    uint8_t sequence = 0;
};
size_t ChannelHeaderSize(ProtocolMode mode, uint8_t qosBits, bool combined);
size_t WriteChannelHeader(uint8_t* out, ProtocolMode mode, uint8_t qosBits, bool combined, const ChannelHeader& header);
// The header at the start of a message's bytes; false, out untouched, when the message is
// shorter than its header.
bool ReadChannelHeader(const uint8_t* data, size_t size, ProtocolMode mode, uint8_t qosBits, bool combined, ChannelHeader& out);

// What the body readers hand on. One reader per received packet, on the connection's worker.
class WireBodyHandler
{
public:
    virtual ~WireBodyHandler() = default;
    // A current-generation envelope's id offered to the reliable receive window.
    virtual bool AcceptReliableId(uint16_t reliableId) = 0;
    // Called once per envelope read, whatever the window answered.
    virtual void NoteAckDue() = 0;
    // One message: its channel, the bytes after its framing (channel header and payload).
    virtual void ProcessMessage(uint8_t channelId, const uint8_t* data, uint16_t length, bool combined) = 0;
};

enum WireBodyResult : uint8_t
{
    kWireBodyOk = 0,
    kWireBodyMalformed = 1,
    kWireBodyBadChannel = 2
};

// The bodies after the acknowledgement section. On a result other than kWireBodyOk the line is
// logged and the caller closes the connection with kErrBadMessage; messages before the fault
// have been handed on.
WireBodyResult ReadCurrentBody(const uint8_t* body, size_t size, uint8_t highestChannelId, WireBodyHandler& handler);
WireBodyResult ReadLegacyBody(const uint8_t* body, size_t size, uint8_t highestChannelId, WireBodyHandler& handler);

// ---- System packets (offsets after any relay prefix) ----

struct ConnectRequest
{
    bool relay = false;
    uint16_t packetId = 0;
    uint16_t session = 0;
    uint16_t senderConnectionId = 0;
    uint16_t receiverConnectionId = 0;
    // The version field and the checksum field exactly as they travel.
    uint8_t versionField[4] = {};
    uint8_t crcField[4] = {};
    uint16_t senderNodeId = 0;
    uint16_t peerNodeId = 0;
    uint8_t networkId[8] = {};
};
// The version of the mode (as held in current, byte-reversed in legacy) and the checksum
// (big-endian in current, little-endian in legacy) go into the fields; type 2 when relay is set.
void SetConnectFields(ConnectRequest& request, ProtocolMode mode, uint32_t configCrc);
size_t WriteConnectRequest(uint8_t* out, const ConnectRequest& request);
// False unless 19 bytes of type 1 or 31 of type 2.
bool ReadConnectRequest(const uint8_t* data, size_t size, ConnectRequest& out);
// The mode a request's version field names: as read, then byte-reversed; else unknown.
ProtocolMode ProtocolModeOfConnectVersion(const uint8_t versionField[4]);
// Whether the request's checksum is ours: as stored in current, in either order in legacy.
bool ConnectCrcMatches(ProtocolMode mode, const uint8_t crcField[4], uint32_t configCrc);

struct DisconnectPacket
{
    uint16_t session = 0;
    uint16_t senderConnectionId = 0;
    uint16_t receiverConnectionId = 0;
    // The version big-endian: 00 03 00 01, 00 01 00 01, or 0.
    uint8_t versionField[4] = {};
    uint8_t reason = kDisconnectNormal;
};
void SetDisconnectVersion(DisconnectPacket& packet, ProtocolMode mode);
ProtocolMode ProtocolModeOfDisconnect(const DisconnectPacket& packet);
size_t WriteDisconnect(uint8_t* out, const DisconnectPacket& packet);
bool ReadDisconnect(const uint8_t* data, size_t size, DisconnectPacket& out);

struct PingPacket
{
    uint16_t packetId = 0;
    uint16_t session = 0;
    uint16_t senderConnectionId = 0;
    uint16_t receiverConnectionId = 0;
    uint32_t sentTime = 0;
    uint32_t echoedTime = 0;
    uint32_t holdTime = 0;
    uint8_t overflowPercent = 0;
    uint8_t lossPercent = 0;
    // The receiver's session as kept; it travels with its two bytes reversed.
    uint16_t receiverSession = 0;
};
size_t WritePing(uint8_t* out, const PingPacket& ping);
// False unless exactly 27 bytes of type 4.
bool ReadPing(const uint8_t* data, size_t size, PingPacket& out);
// The packet id of a connect request or ping, counted before the size checks; false under 5 bytes.
bool PeekSystemPacketId(const uint8_t* data, size_t size, uint16_t& packetId);

struct RelayJoinRequest
{
    uint8_t networkId[8] = {};
    uint8_t sourceId[8] = {};
    uint16_t nodeId = 0;
    uint16_t connectionId = 0;
};
size_t WriteRelayJoinRequest(uint8_t* out, const RelayJoinRequest& request);
bool ReadRelayJoinRequest(const uint8_t* data, size_t size, RelayJoinRequest& out);

struct RelayJoinAnswer
{
    uint8_t error = 0;
    uint16_t connectionId = 0;
    uint16_t peerNodeId = 0;
    uint16_t ownNodeId = 0;
};
size_t WriteRelayJoinAnswer(uint8_t* out, const RelayJoinAnswer& answer);
bool ReadRelayJoinAnswer(const uint8_t* data, size_t size, RelayJoinAnswer& out);

size_t WriteRelayLeaveRequest(uint8_t* out, uint16_t nodeId);
bool ReadRelayLeaveRequest(const uint8_t* data, size_t size, uint16_t& nodeId);
size_t WriteRelayLeaveNotice(uint8_t* out, const uint8_t networkId[8]);
bool ReadRelayLeaveNotice(const uint8_t* data, size_t size, uint8_t networkId[8]);
size_t WriteRelayKeepAlive(uint8_t* out, uint16_t nodeId);
bool ReadRelayKeepAlive(const uint8_t* data, size_t size, uint16_t& nodeId);

struct BroadcastPacket
{
    uint16_t port = 0;
    uint32_t key = 0;
    uint32_t version = 0;
    uint32_t subversion = 0;
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
    // The whole credentials block as read (the key, then 32 bytes that a sender leaves zero).
    uint8_t credentials[kBroadcastCredentialsSize] = {};
};
// 49 bytes plus the payload; out must hold them.
size_t WriteBroadcast(uint8_t* out, const BroadcastPacket& packet);
// False under 49 bytes; the payload points into data.
bool ReadBroadcast(const uint8_t* data, size_t size, BroadcastPacket& out);

// ---- Receipt checks (WireChecks.cpp): each logs its line and answers whether the packet passes ----

enum ReceiptEffect : uint8_t
{
    kReceiptPass = 0,
    kReceiptDrop = 1,
    kReceiptClose = 2, // the connection closes with kErrBadMessage
    kReceiptIgnoreAck = 3,
    kReceiptDropConnection = 4,
    kReceiptCountedOnly = 5
};

ReceiptEffect CheckUserPacketConnectionId(uint16_t connectionId, uint16_t highestConnectionId);
ReceiptEffect CheckUserPacketSession(uint16_t received, uint16_t kept);
ReceiptEffect ReportDuplicatePacket(int connectionId);
ReceiptEffect ReportPacketOverrun(int connectionId);
ReceiptEffect CheckUserBodySize(int connectionId, size_t bodySize, size_t largestPayload);
// Whether a user packet holds its acknowledgement section: a legacy shortfall logs and closes,
// a current one drops the connection without a line.
ReceiptEffect CheckAckSectionPresent(int connectionId, ProtocolMode mode, uint32_t acksType, size_t sizeAfterHeader);
// A legacy acknowledgement id more than 512 behind the last reliable id sent (ids never sent
// are as far out) is logged and ignored; the packet is kept.
ReceiptEffect CheckLegacyAckId(int connectionId, uint16_t ackId, uint16_t lastSentReliableId);
// A current acknowledgement id newer than the send window's limit drops the connection.
ReceiptEffect CheckCurrentAckId(uint16_t ackId, uint16_t sendLimit);
ReceiptEffect CheckSystemConnectionId(uint16_t connectionId, uint16_t highestConnectionId);
ReceiptEffect CheckSystemSession(uint16_t received, uint16_t kept);
// The type byte of a system packet: known types pass, others (and packets of under 3 bytes) drop.
ReceiptEffect CheckSystemPacketType(const uint8_t* data, size_t size);
ReceiptEffect CheckPingSize(size_t size);
ReceiptEffect CheckRelayAnswerSize(size_t size);
ReceiptEffect CheckRelayAnswerConnectionId(uint16_t connectionId, uint16_t highestConnectionId);
ReceiptEffect CheckRelayLeaveNoticeSize(size_t size);
ReceiptEffect CheckBroadcastSize(size_t size);
ReceiptEffect CheckBroadcastCredentials(const BroadcastPacket& packet, uint32_t key, uint32_t version, uint32_t subversion);
// A system packet of a known type but the wrong size for it (connect, disconnect, relay join,
// leave request and keep-alive): logged, dropped.
ReceiptEffect CheckSystemPacketSize(uint8_t type, size_t size, size_t expected);
// What a host applies to a system packet before it looks for the connection: the type, the size
// of that type and the receiver's connection id (the relay answer's at bytes 4..5). The session
// check follows once the connection is found; a broadcast's credentials are checked where
// discovery listens.
ReceiptEffect CheckSystemPacket(const uint8_t* data, size_t size, uint16_t highestConnectionId);
} // namespace morix::mnet
