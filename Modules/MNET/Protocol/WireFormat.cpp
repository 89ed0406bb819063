/*
 * Turns packet structures into wire bytes and back, using fixed offsets that each writer and its
 * reader must keep in step. A user packet is split into header, acknowledgement section and body;
 * the body then goes through message framing, and the channel header is decoded with the channel's
 * property bits and the protocol mode. System packets start with two zero bytes and a type byte,
 * and their readers test size and prefix before touching a field. Writers check no capacity, so
 * the caller must provide room for the full layout. No state is kept between calls, but both ends
 * must use the same mode, acks kind and channel properties, because the bytes do not describe
 * them.
 */
#include "Modules/MNET/Protocol/WireFormat.h"

#include "Modules/MNET/Protocol/WireBodyReader.h"

#include <cstring>

#include "Foundation/Logging/Log.h"

namespace morix::mnet
{
namespace
{
// The packet record sits at the start of its block and the data after the block's header room,
// the same room the packet pool keeps before every payload.
constexpr size_t kNetPacketDataOffset = 176;
// Stops the build if new fields make the record reach into its own data area, where writing a
// payload would overwrite them.
static_assert(sizeof(NetPacket) <= kNetPacketDataOffset);

// Compares bytes, not an integer, so the result does not depend on the machine's byte order.
bool SameVersion(const LibraryVersion& a, const LibraryVersion& b) { return std::memcmp(a.bytes, b.bytes, 4) == 0; }

// Reads three bytes without a length check, so callers must test the size first, to the left of
// this call in the same condition. The two zeros lie where a user packet has its connection id.
bool HasSystemPrefix(const uint8_t* data, SystemPacketType type) { return data[0] == 0 && data[1] == 0 && data[2] == type; }
} // namespace

void LogMalformedBody()
{
    MORIX_LOG_WARNING("Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n");
}

void LogBodyChannel(int channelId)
{
    MORIX_LOG_WARNING(
        "Warning: Received packet contains message for non-existing channel {%d}. Possible hack attack, connection will be closed.\n",
        channelId);
}

// Only the in-memory byte order is recognised. Callers holding a reversed field must turn it round
// first, as ProtocolModeOfDisconnect does.
ProtocolMode ProtocolModeOfVersion(const LibraryVersion& version)
{
    if (SameVersion(version, kLibraryVersionCurrent))
        return kProtocolCurrent;
    if (SameVersion(version, kLibraryVersionLegacy))
        return kProtocolLegacy;
    return kProtocolUnknown;
}

LibraryVersion VersionOfProtocolMode(ProtocolMode mode)
{
    switch (mode)
    {
        case kProtocolCurrent: return kLibraryVersionCurrent;
        case kProtocolLegacy: return kLibraryVersionLegacy;
        default: return LibraryVersion{{0, 0, 0, 0}};
    }
}

// Plain address arithmetic on the record itself. It is valid only when the record was placed at
// the start of a block with data room behind it; a NetPacket declared as a local variable has no
// bytes there.
uint8_t* NetPacket::Data() { return reinterpret_cast<uint8_t*>(this) + kNetPacketDataOffset; }
const uint8_t* NetPacket::Data() const { return reinterpret_cast<const uint8_t*>(this) + kNetPacketDataOffset; }

uint16_t ReadSession(const uint8_t* p)
{
    // The copy works at any alignment and does no swapping. The numeric value thus differs between
    // machines of different byte order, but equality tests and writing it back with WriteSession
    // stay right.
    uint16_t session;
    std::memcpy(&session, p, sizeof(session));
    return session;
}

void WriteSession(uint8_t* p, uint16_t session) { std::memcpy(p, &session, sizeof(session)); }

const QosProperties& QosPropertiesOf(uint8_t qos) { return GetQosProperties(qos); }

size_t WriteRelayPrefix(uint8_t* out, uint16_t ownNodeId, uint16_t peerNodeId)
{
    // The sender's own node goes first, then the peer; WriteRelayJoinAnswer uses the opposite
    // order for its two node ids.
    WriteU16(out, ownNodeId);
    WriteU16(out + 2, peerNodeId);
    return kRelayPrefixSize;
}

// ---- User packets ----

size_t AckSectionSize(uint32_t acksType)
{
    const uint32_t bits = AckWindowBits(acksType);
    // A window of 32 bits takes 2 + 4 = 6 bytes. With no window even the two id bytes are left
    // out, so the body follows the header directly.
    return bits == 0 ? 0 : 2 + bits / 8;
}

bool AckSection::Covers(uint16_t id) const
{
    // Subtraction modulo 65536 makes an id newer than ackId come out as a large distance, so it
    // falls outside the window. With byteCount 0 each distance is outside, which keeps the index
    // below from going negative.
    const uint16_t distance = static_cast<uint16_t>(ackId - id);
    if (distance >= byteCount * 8u)
        return false;
    // The newest ids sit in the last byte. With ackId 40, byteCount 4 and id 30, the distance is
    // 10, so this reads bit 2 of byte 4 - 1 - 1 = 2.
    return (window[byteCount - 1 - distance / 8] >> (distance % 8)) & 1;
}

// ackId and byteCount must be set before the first mark, because bits are placed relative to them;
// changing ackId later gives bits already set another meaning. Marking an id twice is harmless and
// returns true both times.
bool AckSection::Mark(uint16_t id)
{
    const uint16_t distance = static_cast<uint16_t>(ackId - id);
    if (distance >= byteCount * 8u)
        return false;
    window[byteCount - 1 - distance / 8] |= static_cast<uint8_t>(1u << (distance % 8));
    return true;
}

size_t WriteUserPacketHeader(uint8_t* out, const UserPacketHeader& header)
{
    WriteU16(out, header.connectionId);
    WriteU16(out + 2, header.packetId);
    WriteSession(out + 4, header.session);
    return kUserPacketHeaderSize;
}

size_t WriteAckSection(uint8_t* out, const AckSection& acks)
{
    // Must write nothing at all here, not even ackId, to agree with AckSectionSize, which the
    // receiver uses to find the body.
    if (acks.byteCount == 0)
        return 0;
    WriteU16(out, acks.ackId);
    std::memcpy(out + 2, acks.window, acks.byteCount);
    return 2 + static_cast<size_t>(acks.byteCount);
}

bool SplitUserPacket(const uint8_t* data, size_t size, uint32_t acksType, UserPacketView& out)
{
    // The packet does not say how long its section is, so acksType must be the kind the sender
    // used; another kind would shift the start of the body.
    const size_t ackSize = AckSectionSize(acksType);
    // Covers every read below and keeps the bodySize subtraction from wrapping. For example, 20
    // bytes with a 6-byte section leave a body of 8 at offset 12; 12 bytes leave an empty one.
    if (size < kUserPacketHeaderSize + ackSize)
        return false;
    out.header.connectionId = ReadU16(data);
    out.header.packetId = ReadU16(data + 2);
    out.header.session = ReadSession(data + 4);
    // Clears the window of a reused view, since the copy below fills only byteCount bytes of it.
    out.acks = AckSection{};
    if (ackSize != 0)
    {
        out.acks.ackId = ReadU16(data + kUserPacketHeaderSize);
        out.acks.byteCount = static_cast<uint8_t>(ackSize - 2);
        std::memcpy(out.acks.window, data + kUserPacketHeaderSize + 2, ackSize - 2);
    }
    // The body is not copied: it points into data and is usable only as long as that buffer.
    out.body = data + kUserPacketHeaderSize + ackSize;
    out.bodySize = size - kUserPacketHeaderSize - ackSize;
    return true;
}

// ---- Messages ----

size_t CurrentLengthSize(uint16_t value) { return value < 128 ? 1 : 2; }

size_t WriteCurrentLength(uint8_t* out, uint16_t value)
{
    if (value < 128)
    {
        out[0] = static_cast<uint8_t>(value);
        return 1;
    }
    // The set top bit marks the two-byte form, and the high seven bits come first: 300 (0x012C)
    // becomes 81 2C. A value above 32767 would lose its top bit here, so callers must stay within
    // kLargestCurrentLength.
    out[0] = static_cast<uint8_t>(0x80 | ((value >> 8) & 0x7F));
    out[1] = static_cast<uint8_t>(value);
    return 2;
}

int32_t ReadCombinedLength(const uint8_t*& cursor, size_t& remaining)
{
    if (remaining == 0)
        return -1;
    if ((cursor[0] & 0x80) == 0)
    {
        const int32_t value = cursor[0];
        // remaining still counts the length byte itself, so the value must be strictly smaller.
        // With 6 bytes left, a value of 5 fits exactly and 6 is refused. A value of 0 is accepted
        // as an empty part.
        if (static_cast<size_t>(value) >= remaining)
            return -1;
        cursor += 1;
        remaining -= 1;
        return value;
    }
    if (remaining < 2)
        return -1;
    const int32_t value = ((cursor[0] & 0x7F) << 8) | cursor[1];
    // Same test for two length bytes: value + 2 may not exceed remaining. 81 2C reads as 300 and
    // needs 302 bytes. Both tests come before the cursor moves, so a failure leaves it in place.
    if (static_cast<size_t>(value) + 1 >= remaining)
        return -1;
    cursor += 2;
    remaining -= 2;
    return value;
}

size_t WriteLegacyMessageHeader(uint8_t* out, uint8_t channelId, uint16_t totalLength, bool combined)
{
    out[0] = channelId;
    // totalLength must already include these three header bytes. A combined message of 10 bytes in
    // total is stored as 0x800A.
    WriteU16(out + 1, static_cast<uint16_t>((totalLength & 0x7FFF) | (combined ? 0x8000 : 0)));
    return kLegacyMessageHeaderSize;
}

// Must agree with WriteCurrentMessageHeader, as it is how a caller learns the room needed: a
// combined message of length 200 takes 1 + 1 + 2 = 4 bytes.
size_t CurrentMessageHeaderSize(uint16_t length, bool combined) { return (combined ? 1 : 0) + 1 + CurrentLengthSize(length); }

size_t WriteCurrentMessageHeader(uint8_t* out, uint8_t channelId, uint16_t length, bool combined)
{
    size_t written = 0;
    // The mark stands where a plain message has its channel, so a channel numbered 254 would
    // produce the same first byte.
    if (combined)
        out[written++] = kCombinedByte;
    out[written++] = channelId;
    return written + WriteCurrentLength(out + written, length);
}

// envelopeLength includes the two id bytes, and that can tip the length field into its longer
// form: 125 bytes of messages give 127 and a 4-byte header, 126 give 128 and a 5-byte one.
size_t EnvelopeHeaderSize(uint16_t envelopeLength) { return 1 + CurrentLengthSize(envelopeLength) + 2; }

size_t WriteEnvelopeHeader(uint8_t* out, uint16_t envelopeLength, uint16_t reliableId)
{
    out[0] = kEnvelopeByte;
    const size_t lengthSize = WriteCurrentLength(out + 1, envelopeLength);
    // The id's place depends on how many bytes the length took, so the length has to be written
    // first.
    WriteU16(out + 1 + lengthSize, reliableId);
    return 1 + lengthSize + 2;
}

namespace
{
// Which fields a channel header has. The size, write and read functions all take it from LayoutOf,
// so a layout change belongs there and not in one of them.
struct HeaderLayout
{
    bool reliableId;
    uint8_t fragmentBytes; // 0, 1 (fragment id only) or 3
    bool sequence;
};

HeaderLayout LayoutOf(ProtocolMode mode, uint8_t bits, bool combined)
{
    HeaderLayout layout{false, 0, false};
    // Legacy puts a reliable id on any channel with the reliable bit; other modes need the
    // all-cost bit as well. kProtocolUnknown is treated like the current mode throughout this
    // function.
    if (mode == kProtocolLegacy)
        layout.reliableId = (bits & kQosBitReliable) != 0;
    else
        layout.reliableId = (bits & (kQosBitReliable | kQosBitAllCost)) == (kQosBitReliable | kQosBitAllCost);
    // Fragmentation wins over sequencing: a channel with both bits carries fragment fields and no
    // sequence byte. Only a combined message outside legacy shortens the fields to the id alone.
    if (bits & kQosBitFragmented)
        layout.fragmentBytes = (mode != kProtocolLegacy && combined) ? 1 : 3;
    else if (bits & (kQosBitStateUpdate | kQosBitSequenced))
        layout.sequence = true;
    return layout;
}
} // namespace

size_t ChannelHeaderSize(ProtocolMode mode, uint8_t qosBits, bool combined)
{
    const HeaderLayout layout = LayoutOf(mode, qosBits, combined);
    // A legacy channel that is reliable and fragmented takes 2 + 3 = 5 bytes; a sequenced one
    // without either takes 1.
    return (layout.reliableId ? 2 : 0) + layout.fragmentBytes + (layout.sequence ? 1 : 0);
}

// The caller must reserve ChannelHeaderSize bytes for the same mode, bits and combined flag.
// Fields outside the layout are silently left out, whatever the header holds.
size_t WriteChannelHeader(uint8_t* out, ProtocolMode mode, uint8_t qosBits, bool combined, const ChannelHeader& header)
{
    const HeaderLayout layout = LayoutOf(mode, qosBits, combined);
    size_t written = 0;
    if (layout.reliableId)
    {
        WriteU16(out, header.reliableId);
        written = 2;
    }
    if (layout.fragmentBytes == 1)
        out[written++] = header.fragmentId;
    else if (layout.fragmentBytes == 3)
    {
        out[written++] = header.fragmentId;
        out[written++] = header.fragmentIndex;
        out[written++] = header.fragmentCount;
    }
    if (layout.sequence)
        out[written++] = header.sequence;
    return written;
}

bool ReadChannelHeader(const uint8_t* data, size_t size, ProtocolMode mode, uint8_t qosBits, bool combined, ChannelHeader& out)
{
    const HeaderLayout layout = LayoutOf(mode, qosBits, combined);
    // The one test against the full layout covers all the reads below, which do no checks of their
    // own.
    const size_t needed = (layout.reliableId ? 2 : 0) + layout.fragmentBytes + (layout.sequence ? 1 : 0);
    if (size < needed)
        return false;
    // Filled locally and copied out at the end, so fields the layout lacks come out as zero and
    // not as leftovers from the caller's last header.
    ChannelHeader header;
    size_t at = 0;
    if (layout.reliableId)
    {
        header.reliableId = ReadU16(data);
        at = 2;
    }
    if (layout.fragmentBytes == 1)
    {
        header.fragmentId = data[at++];
        // Only the id travels in this form, so the message is presented as fragment 0 of 1, which
        // is a complete set by itself.
        header.fragmentIndex = 0;
        header.fragmentCount = 1;
    }
    else if (layout.fragmentBytes == 3)
    {
        header.fragmentId = data[at];
        header.fragmentIndex = data[at + 1];
        header.fragmentCount = data[at + 2];
        at += 3;
    }
    if (layout.sequence)
        header.sequence = data[at];
    out = header;
    return true;
}

WireBodyResult ReadCurrentBody(const uint8_t* body, size_t size, uint8_t highestChannelId, WireBodyHandler& handler)
{
    // The parsing is in ReadCurrentBodyWith; this entry serves callers that use the virtual
    // WireBodyHandler interface.
    return ReadCurrentBodyWith(body, size, highestChannelId, handler);
}

WireBodyResult ReadLegacyBody(const uint8_t* body, size_t size, uint8_t highestChannelId, WireBodyHandler& handler)
{
    return ReadLegacyBodyWith(body, size, highestChannelId, handler);
}
// ---- System packets ----

void SetConnectFields(ConnectRequest& request, ProtocolMode mode, uint32_t configCrc)
{
    const LibraryVersion version = VersionOfProtocolMode(mode);
    // Legacy sends both fields in the reverse of the current order. A checksum of 0x11223344
    // travels as 44 33 22 11 in legacy and as 11 22 33 44 otherwise.
    if (mode == kProtocolLegacy)
    {
        for (int i = 0; i < 4; ++i)
            request.versionField[i] = version.bytes[3 - i];
        for (int i = 0; i < 4; ++i)
            request.crcField[i] = static_cast<uint8_t>(configCrc >> (8 * i));
    }
    else
    {
        std::memcpy(request.versionField, version.bytes, 4);
        WriteU32(request.crcField, configCrc);
    }
}

size_t WriteConnectRequest(uint8_t* out, const ConnectRequest& request)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = request.relay ? kSysRelayConnect : kSysConnect;
    WriteU16(out + 3, request.packetId);
    WriteSession(out + 5, request.session);
    WriteU16(out + 7, request.senderConnectionId);
    WriteU16(out + 9, request.receiverConnectionId);
    // Both fields are copied as they are, so SetConnectFields must have prepared them for the mode
    // before this call.
    std::memcpy(out + 11, request.versionField, 4);
    std::memcpy(out + 15, request.crcField, 4);
    // The first 19 bytes are laid out alike for both types; the relay form only appends the node
    // ids and the network id.
    if (!request.relay)
        return kConnectPacketSize;
    WriteU16(out + 19, request.senderNodeId);
    WriteU16(out + 21, request.peerNodeId);
    std::memcpy(out + 23, request.networkId, 8);
    return kRelayConnectPacketSize;
}

bool ReadConnectRequest(const uint8_t* data, size_t size, ConnectRequest& out)
{
    if (size < 3 || data[0] != 0 || data[1] != 0)
        return false;
    const bool relay = data[2] == kSysRelayConnect;
    // The size must match the type exactly, so a relay request of 19 bytes is refused before its
    // missing tail could be read.
    if ((!relay && data[2] != kSysConnect) || size != (relay ? kRelayConnectPacketSize : kConnectPacketSize))
        return false;
    ConnectRequest request;
    request.relay = relay;
    request.packetId = ReadU16(data + 3);
    request.session = ReadSession(data + 5);
    request.senderConnectionId = ReadU16(data + 7);
    request.receiverConnectionId = ReadU16(data + 9);
    std::memcpy(request.versionField, data + 11, 4);
    std::memcpy(request.crcField, data + 15, 4);
    if (relay)
    {
        request.senderNodeId = ReadU16(data + 19);
        request.peerNodeId = ReadU16(data + 21);
        std::memcpy(request.networkId, data + 23, 8);
    }
    out = request;
    return true;
}

ProtocolMode ProtocolModeOfConnectVersion(const uint8_t versionField[4])
{
    LibraryVersion version;
    std::memcpy(version.bytes, versionField, 4);
    const ProtocolMode asRead = ProtocolModeOfVersion(version);
    // The unreversed order is tried first. This stays unambiguous as long as no known version,
    // read backwards, equals another one; keep that in mind when adding a version.
    if (asRead != kProtocolUnknown)
        return asRead;
    for (int i = 0; i < 4; ++i)
        version.bytes[i] = versionField[3 - i];
    return ProtocolModeOfVersion(version);
}

bool ConnectCrcMatches(ProtocolMode mode, const uint8_t crcField[4], uint32_t configCrc)
{
    // The big-endian order is accepted in any mode. Only legacy goes on to the second order, so a
    // legacy peer matches either way while a current one has a single chance.
    const uint32_t bigEndian = ReadU32(crcField);
    if (bigEndian == configCrc)
        return true;
    if (mode != kProtocolLegacy)
        return false;
    const uint32_t littleEndian =
        uint32_t(crcField[0]) | (uint32_t(crcField[1]) << 8) | (uint32_t(crcField[2]) << 16) | (uint32_t(crcField[3]) << 24);
    return littleEndian == configCrc;
}

void SetDisconnectVersion(DisconnectPacket& packet, ProtocolMode mode)
{
    const LibraryVersion version = VersionOfProtocolMode(mode);
    // Reversed for both modes, unlike SetConnectFields, which reverses only for legacy.
    // ProtocolModeOfDisconnect undoes exactly this and tries no other order.
    for (int i = 0; i < 4; ++i)
        packet.versionField[i] = version.bytes[3 - i];
}

ProtocolMode ProtocolModeOfDisconnect(const DisconnectPacket& packet)
{
    LibraryVersion version;
    for (int i = 0; i < 4; ++i)
        version.bytes[i] = packet.versionField[3 - i];
    return ProtocolModeOfVersion(version);
}

size_t WriteDisconnect(uint8_t* out, const DisconnectPacket& packet)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = kSysDisconnect;
    // The bytes that hold a packet id in connect and ping packets are always zero here;
    // ReadDisconnect skips them.
    WriteU16(out + 3, 0);
    WriteSession(out + 5, packet.session);
    WriteU16(out + 7, packet.senderConnectionId);
    WriteU16(out + 9, packet.receiverConnectionId);
    std::memcpy(out + 11, packet.versionField, 4);
    out[15] = packet.reason;
    return kDisconnectPacketSize;
}

bool ReadDisconnect(const uint8_t* data, size_t size, DisconnectPacket& out)
{
    // The size test must stay on the left: it guarantees the three bytes HasSystemPrefix reads.
    if (size != kDisconnectPacketSize || !HasSystemPrefix(data, kSysDisconnect))
        return false;
    DisconnectPacket packet;
    packet.session = ReadSession(data + 5);
    packet.senderConnectionId = ReadU16(data + 7);
    packet.receiverConnectionId = ReadU16(data + 9);
    std::memcpy(packet.versionField, data + 11, 4);
    packet.reason = data[15];
    out = packet;
    return true;
}

size_t WritePing(uint8_t* out, const PingPacket& ping)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = kSysPing;
    WriteU16(out + 3, ping.packetId);
    WriteSession(out + 5, ping.session);
    WriteU16(out + 7, ping.senderConnectionId);
    WriteU16(out + 9, ping.receiverConnectionId);
    WriteU32(out + 11, ping.sentTime);
    WriteU32(out + 15, ping.echoedTime);
    WriteU32(out + 19, ping.holdTime);
    out[23] = ping.overflowPercent;
    out[24] = ping.lossPercent;
    uint8_t kept[2];
    // Going through WriteSession gives the two wire bytes on any machine, and these are then
    // stored swapped: a session kept as bytes A, B travels as B, A. The sender's own session at
    // offset 5 is not swapped.
    WriteSession(kept, ping.receiverSession);
    out[25] = kept[1];
    out[26] = kept[0];
    return kPingPacketSize;
}

bool ReadPing(const uint8_t* data, size_t size, PingPacket& out)
{
    if (size != kPingPacketSize || !HasSystemPrefix(data, kSysPing))
        return false;
    PingPacket ping;
    ping.packetId = ReadU16(data + 3);
    ping.session = ReadSession(data + 5);
    ping.senderConnectionId = ReadU16(data + 7);
    ping.receiverConnectionId = ReadU16(data + 9);
    ping.sentTime = ReadU32(data + 11);
    ping.echoedTime = ReadU32(data + 15);
    ping.holdTime = ReadU32(data + 19);
    ping.overflowPercent = data[23];
    ping.lossPercent = data[24];
    // Undoes the swap made by WritePing, so receiverSession can be compared directly with a kept
    // session.
    const uint8_t kept[2] = {data[26], data[25]};
    ping.receiverSession = ReadSession(kept);
    out = ping;
    return true;
}

// Tests only the length, not the type, so it works on packets whose size is otherwise wrong. The
// caller must already know that the type has a packet id at bytes 3 and 4.
bool PeekSystemPacketId(const uint8_t* data, size_t size, uint16_t& packetId)
{
    if (size < 5)
        return false;
    packetId = ReadU16(data + 3);
    return true;
}

size_t WriteRelayJoinRequest(uint8_t* out, const RelayJoinRequest& request)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = kSysRelayJoin;
    std::memcpy(out + 3, kRelayProtocolVersion, 4);
    std::memcpy(out + 7, request.networkId, 8);
    std::memcpy(out + 15, request.sourceId, 8);
    WriteU16(out + 23, request.nodeId);
    WriteU16(out + 25, request.connectionId);
    return kRelayJoinRequestSize;
}

bool ReadRelayJoinRequest(const uint8_t* data, size_t size, RelayJoinRequest& out)
{
    // Request and answer share a type byte, and their sizes of 27 and 10 tell them apart. A
    // request with another relay protocol version is refused, with out left untouched.
    if (size != kRelayJoinRequestSize || !HasSystemPrefix(data, kSysRelayJoin) || std::memcmp(data + 3, kRelayProtocolVersion, 4) != 0)
        return false;
    std::memcpy(out.networkId, data + 7, 8);
    std::memcpy(out.sourceId, data + 15, 8);
    out.nodeId = ReadU16(data + 23);
    out.connectionId = ReadU16(data + 25);
    return true;
}

size_t WriteRelayJoinAnswer(uint8_t* out, const RelayJoinAnswer& answer)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = kSysRelayJoin;
    out[3] = answer.error;
    WriteU16(out + 4, answer.connectionId);
    WriteU16(out + 6, answer.peerNodeId);
    WriteU16(out + 8, answer.ownNodeId);
    return kRelayJoinAnswerSize;
}

bool ReadRelayJoinAnswer(const uint8_t* data, size_t size, RelayJoinAnswer& out)
{
    if (size != kRelayJoinAnswerSize || !HasSystemPrefix(data, kSysRelayJoin))
        return false;
    // The error byte is passed on uninterpreted, so a true result says only that the layout fits;
    // the caller still has to look at out.error.
    out.error = data[3];
    out.connectionId = ReadU16(data + 4);
    out.peerNodeId = ReadU16(data + 6);
    out.ownNodeId = ReadU16(data + 8);
    return true;
}

// Names the leaving node, whereas the notice of the same type carries a network id. Each reader
// accepts only its own size.
size_t WriteRelayLeaveRequest(uint8_t* out, uint16_t nodeId)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = kSysRelayLeave;
    WriteU16(out + 3, nodeId);
    return kRelayLeaveRequestSize;
}

bool ReadRelayLeaveRequest(const uint8_t* data, size_t size, uint16_t& nodeId)
{
    if (size != kRelayLeaveRequestSize || !HasSystemPrefix(data, kSysRelayLeave))
        return false;
    nodeId = ReadU16(data + 3);
    return true;
}

size_t WriteRelayLeaveNotice(uint8_t* out, const uint8_t networkId[8])
{
    out[0] = 0;
    out[1] = 0;
    out[2] = kSysRelayLeave;
    std::memcpy(out + 3, networkId, 8);
    return kRelayLeaveNoticeSize;
}

bool ReadRelayLeaveNotice(const uint8_t* data, size_t size, uint8_t networkId[8])
{
    // On false the caller's array keeps its old content. It must have room for eight bytes, as the
    // parameter is only a pointer.
    if (size != kRelayLeaveNoticeSize || !HasSystemPrefix(data, kSysRelayLeave))
        return false;
    std::memcpy(networkId, data + 3, 8);
    return true;
}

size_t WriteRelayKeepAlive(uint8_t* out, uint16_t nodeId)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = kSysRelayKeepAlive;
    WriteU16(out + 3, nodeId);
    return kRelayKeepAliveSize;
}

bool ReadRelayKeepAlive(const uint8_t* data, size_t size, uint16_t& nodeId)
{
    // A keep-alive has the same size and layout as a leave request, so the type byte is all that
    // separates them.
    if (size != kRelayKeepAliveSize || !HasSystemPrefix(data, kSysRelayKeepAlive))
        return false;
    nodeId = ReadU16(data + 3);
    return true;
}

size_t WriteBroadcast(uint8_t* out, const BroadcastPacket& packet)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = kSysBroadcast;
    WriteU16(out + 3, packet.port);
    // Has to come before the key, which it would otherwise erase. The block covers bytes 5 to 40,
    // which is why the version starts at 41. Only packet.key goes into it; packet.credentials is
    // ignored when writing.
    std::memset(out + 5, 0, kBroadcastCredentialsSize);
    WriteU32(out + 5, packet.key);
    WriteU32(out + 41, packet.version);
    WriteU32(out + 45, packet.subversion);
    // Skips the copy for an empty payload, whose pointer is null by default and may not be passed
    // to memcpy.
    if (packet.payloadSize != 0)
        std::memcpy(out + kBroadcastHeaderSize, packet.payload, packet.payloadSize);
    return kBroadcastHeaderSize + packet.payloadSize;
}

bool ReadBroadcast(const uint8_t* data, size_t size, BroadcastPacket& out)
{
    if (size < kBroadcastHeaderSize || !HasSystemPrefix(data, kSysBroadcast))
        return false;
    out.port = ReadU16(data + 3);
    std::memcpy(out.credentials, data + 5, kBroadcastCredentialsSize);
    // The key is read from the same four bytes that open the credentials block. Nothing is judged
    // here; CheckBroadcastCredentials needs the whole block as well as the versions.
    out.key = ReadU32(data + 5);
    out.version = ReadU32(data + 41);
    out.subversion = ReadU32(data + 45);
    // Points just past the header even when payloadSize is 0, so test the size and not the
    // pointer. The data buffer must outlive the packet's use.
    out.payload = data + kBroadcastHeaderSize;
    out.payloadSize = size - kBroadcastHeaderSize;
    return true;
}
} // namespace morix::mnet
