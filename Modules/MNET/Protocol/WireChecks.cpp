// The checks a receiver applies to a datagram before it acts on it, each with its log line and
// what becomes of the packet.
#include "Modules/MNET/Protocol/WireFormat.h"

#include <cstring>

#include "Foundation/Logging/Log.h"

namespace morix::mnet
{
// The bound is inclusive: with a highest id of 10, id 10 passes and 11 drops. A failure drops only
// this datagram, because an id out of range names no connection that could be closed.
ReceiptEffect CheckUserPacketConnectionId(uint16_t connectionId, uint16_t highestConnectionId)
{
    if (connectionId <= highestConnectionId)
        return kReceiptPass;
    MORIX_LOG_WARNING("Warning: wrong connectionId in received user packet\n");
    return kReceiptDrop;
}

// Both ids are compared as the raw two bytes ReadSession keeps, so neither side may be
// byte-swapped before the call.
ReceiptEffect CheckUserPacketSession(uint16_t received, uint16_t kept)
{
    if (received == kept)
        return kReceiptPass;
    MORIX_LOG_WARNING("Warning: received user packet belongs to wrong session\n");
    return kReceiptDrop;
}

ReceiptEffect ReportDuplicatePacket(int connectionId)
{
    MORIX_LOG_INFO("Log: Packet has been already received, connection {%d}\n", connectionId);
    return kReceiptDrop;
}

// Always answers kReceiptClose, unlike ReportDuplicatePacket, which costs only the packet. The
// caller decides that an overrun happened; nothing is tested here.
ReceiptEffect ReportPacketOverrun(int connectionId)
{
    MORIX_LOG_WARNING("Warning: lost enormous amount of packet, connection {%d} will be closed\n", connectionId);
    return kReceiptClose;
}

// A body of exactly largestPayload bytes passes, and so does an empty one.
ReceiptEffect CheckUserBodySize(int connectionId, size_t bodySize, size_t largestPayload)
{
    if (bodySize <= largestPayload)
        return kReceiptPass;
    MORIX_LOG_WARNING("Warning: received not well-formed packet, connection {%d} will be closed\n", connectionId);
    return kReceiptClose;
}

// sizeAfterHeader leaves out the six user header bytes. With a 6-byte section, 6 passes and leaves
// an empty body, while 5 fails. An acks kind without a section has size 0, so it passes whatever
// is left.
ReceiptEffect CheckAckSectionPresent(int connectionId, ProtocolMode mode, uint32_t acksType, size_t sizeAfterHeader)
{
    if (sizeAfterHeader >= AckSectionSize(acksType))
        return kReceiptPass;
    if (mode != kProtocolLegacy)
        return kReceiptDropConnection;
    MORIX_LOG_WARNING("Warning: received packet too short to hold regular acks, connection {%d} will be closed\n", connectionId);
    return kReceiptClose;
}

ReceiptEffect CheckLegacyAckId(int connectionId, uint16_t ackId, uint16_t lastSentReliableId)
{
    // The cast back to 16 bits keeps the distance right across the wrap: last sent 5 and ack 65535
    // give 6, which passes. An id one ahead of the last sent gives 65535, so the single comparison
    // below also catches ids not yet sent.
    const uint16_t behind = static_cast<uint16_t>(lastSentReliableId - ackId);
    if (behind <= 512)
        return kReceiptPass;
    MORIX_LOG_WARNING("Warning: Incoming message has out of window acknowledged id; connection {%d} ack Id {%d} out Id {%d}\n",
                      connectionId, static_cast<int>(ackId), static_cast<int>(lastSentReliableId));
    return kReceiptIgnoreAck;
}

ReceiptEffect CheckCurrentAckId(uint16_t ackId, uint16_t sendLimit)
{
    // An id equal to the limit passes, since IsNewerId16 is false for equal values. The comparison
    // is serial: with limit 65535, id 2 counts as newer and drops the connection, while with limit
    // 2, id 65535 is older and passes.
    return IsNewerId16(ackId, sendLimit) ? kReceiptDropConnection : kReceiptPass;
}

ReceiptEffect CheckSystemConnectionId(uint16_t connectionId, uint16_t highestConnectionId)
{
    if (connectionId <= highestConnectionId)
        return kReceiptPass;
    MORIX_LOG_WARNING("Warning: received system packet has wrong connection id\n");
    return kReceiptDrop;
}

ReceiptEffect CheckSystemSession(uint16_t received, uint16_t kept)
{
    if (received == kept)
        return kReceiptPass;
    MORIX_LOG_WARNING("Warning: received system packet belongs to wrong session\n");
    return kReceiptDrop;
}

ReceiptEffect CheckSystemPacketType(const uint8_t* data, size_t size)
{
    // The type byte is the third one, so shorter packets must skip the switch. The two leading
    // zero bytes are not tested here; the readers in WireFormat.cpp do that.
    if (size >= 3)
    {
        switch (data[2])
        {
            case kSysConnect:
            case kSysRelayConnect:
            case kSysDisconnect:
            case kSysPing:
            case kSysRelayJoin:
            case kSysRelayLeave:
            case kSysRelayKeepAlive:
            case kSysBroadcast: return kReceiptPass;
            default: break;
        }
    }
    MORIX_LOG_WARNING("Warning: received unknown type of system request\n");
    return kReceiptDrop;
}

// A wrong size yields kReceiptCountedOnly instead of a drop, so CheckSystemPacket has to handle
// this result separately before it returns it.
ReceiptEffect CheckPingSize(size_t size)
{
    if (size == kPingPacketSize)
        return kReceiptPass;
    MORIX_LOG_WARNING("Warning: malformed ping received\n");
    return kReceiptCountedOnly;
}

ReceiptEffect CheckRelayAnswerSize(size_t size)
{
    if (size == kRelayJoinAnswerSize)
        return kReceiptPass;
    MORIX_LOG_INFO("Log: malformed connection packet from relay come in\n");
    return kReceiptDrop;
}

ReceiptEffect CheckRelayAnswerConnectionId(uint16_t connectionId, uint16_t highestConnectionId)
{
    if (connectionId <= highestConnectionId)
        return kReceiptPass;
    MORIX_LOG_INFO("Log: malformed connection packet from relay come in, connection id is not in the allowed range\n");
    return kReceiptDrop;
}

ReceiptEffect CheckRelayLeaveNoticeSize(size_t size)
{
    if (size == kRelayLeaveNoticeSize)
        return kReceiptPass;
    MORIX_LOG_INFO("Log: malformed disconnection packet from relay come in\n");
    return kReceiptDrop;
}

// This is a minimum, not an exact size, because a payload of variable length follows the header;
// 49 bytes is a broadcast with no payload. A failure is dropped without a log line.
ReceiptEffect CheckBroadcastSize(size_t size) { return size >= kBroadcastHeaderSize ? kReceiptPass : kReceiptDrop; }

ReceiptEffect CheckBroadcastCredentials(const BroadcastPacket& packet, uint32_t key, uint32_t version, uint32_t subversion)
{
    // The expected block is the key in its first four bytes and zeros in the other 32. Comparing
    // the whole block means that a right key followed by any nonzero byte is still refused.
    // packet.credentials must therefore be filled, as ReadBroadcast does; packet.key is not looked
    // at.
    uint8_t expected[kBroadcastCredentialsSize] = {};
    WriteU32(expected, key);
    if (std::memcmp(packet.credentials, expected, sizeof(expected)) == 0 && packet.version == version && packet.subversion == subversion)
        return kReceiptPass;
    MORIX_LOG_WARNING("incoming broadcast packet has wrong credentials\n");
    return kReceiptDrop;
}

ReceiptEffect CheckSystemPacketSize(uint8_t type, size_t size, size_t expected)
{
    if (size == expected)
        return kReceiptPass;
    MORIX_LOG_WARNING("Warning: received system packet of type {%d} has wrong size {%d}\n", static_cast<int>(type), static_cast<int>(size));
    return kReceiptDrop;
}

ReceiptEffect CheckSystemPacket(const uint8_t* data, size_t size, uint16_t highestConnectionId)
{
    // This has to run first: a pass proves that at least three bytes exist, which every later read
    // of data[2] relies on.
    const ReceiptEffect type = CheckSystemPacketType(data, size);
    if (type != kReceiptPass)
        return type;
    ReceiptEffect effect = kReceiptPass;
    switch (data[2])
    {
        case kSysConnect: effect = CheckSystemPacketSize(data[2], size, kConnectPacketSize); break;
        case kSysRelayConnect: effect = CheckSystemPacketSize(data[2], size, kRelayConnectPacketSize); break;
        case kSysDisconnect: effect = CheckSystemPacketSize(data[2], size, kDisconnectPacketSize); break;
        case kSysPing:
            // A ping of the wrong size is worth counting only if its receiver can be named. The id
            // fills bytes 9 and 10, hence the minimum of 11: a 20-byte ping with an id in range
            // returns kReceiptCountedOnly below, an 8-byte one is dropped.
            effect = CheckPingSize(size);
            // A short ping still names its receiver's counter; a long one is counted the same way.
            if (effect == kReceiptCountedOnly &&
                (size < 11 || CheckSystemConnectionId(ReadU16(data + 9), highestConnectionId) != kReceiptPass))
                return kReceiptDrop;
            break;
        case kSysRelayJoin:
            effect = CheckRelayAnswerSize(size);
            // The id may be read only after the size has passed. The answer carries it at byte 4,
            // not at byte 9, so this case returns by itself instead of reaching the shared check
            // at the end.
            if (effect == kReceiptPass)
                effect = CheckRelayAnswerConnectionId(ReadU16(data + 4), highestConnectionId);
            return effect;
        // Only the 11-byte notice passes here; the 5-byte leave request has the same type byte but
        // another size.
        case kSysRelayLeave: return CheckRelayLeaveNoticeSize(size);
        case kSysRelayKeepAlive: return CheckSystemPacketSize(data[2], size, kRelayKeepAliveSize);
        case kSysBroadcast: return CheckBroadcastSize(size);
        default: return kReceiptDrop;
    }
    if (effect != kReceiptPass)
        return effect;
    // Reached only by connect, relay connect, disconnect and ping packets of their exact size.
    // These share the receiver's connection id at bytes 9 and 10, and the smallest of them is 16
    // bytes, so the read stays inside the packet.
    return CheckSystemConnectionId(ReadU16(data + 9), highestConnectionId);
}
} // namespace morix::mnet
