// Every receipt check provoked by a packet the Python codec made by hand
// (transport_wire.py rows), with its exact log line and what becomes of the packet. The
// receiving host has connections up to id 8; connection 3 keeps the peer session 13 57.
#include "Modules/MNET/Protocol/WireFormat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;
using morix::test::LogCapture;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kHighestId = 8;
// The rows user-body-1494 and user-body-1495 sit on either side of this limit: the first passes,
// the second closes the connection.
constexpr size_t kLargestPayload = 1494;
const uint8_t kKeptSession[2] = {0x13, 0x57};

// Runs the codec once and reads one packet per line, as name|hex. If the pipe cannot be opened or
// the script prints nothing, the map comes back empty; the caller asserts on that, because with no
// packets nothing would be checked.
std::map<std::string, Bytes> CodecRows()
{
    std::map<std::string, Bytes> rows;
    const std::string command = std::string("/usr/bin/python3 ") + MORIX_MNET_FIXTURES + "/transport_wire.py rows";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return rows;
    // A body of 1495 bytes takes 2990 hex digits before its header is added, so a whole line fits;
    // fgets would split a longer one and turn its rest into a row of its own.
    static char line[16384];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n'))
            text.pop_back();
        const size_t bar = text.find('|');
        Bytes bytes;
        // Two digits make one byte, so abc|0a0b gives 0A 0B. The condition stops before a lone
        // last digit, and a name with nothing after the bar gives an empty packet.
        for (size_t i = bar + 1; i + 1 < text.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
        rows[text.substr(0, bar)] = bytes;
    }
    pclose(pipe);
    return rows;
}

// The user-packet checks in the order a receiver meets them.
ReceiptEffect UserChecks(const Bytes& packet, ProtocolMode mode, uint32_t acksType)
{
    // The connection id sits at offset 0 and the session at offset 4, so the header has to be
    // complete before either is read. Each later check runs only while the effect is still
    // kReceiptPass; that is why a rejected packet leaves at most one log line, from the first
    // check it fails.
    if (packet.size() < kUserPacketHeaderSize)
        return kReceiptDrop;
    const uint16_t connectionId = ReadU16(packet.data());
    ReceiptEffect effect = CheckUserPacketConnectionId(connectionId, kHighestId);
    if (effect == kReceiptPass)
        effect = CheckUserPacketSession(ReadSession(packet.data() + 4), ReadSession(kKeptSession));
    if (effect == kReceiptPass)
        effect = CheckAckSectionPresent(connectionId, mode, acksType, packet.size() - kUserPacketHeaderSize);
    // The acks section must be known to fit before its size is subtracted. These are unsigned
    // sizes: a 4-byte body less a longer section would wrap to a huge number and be reported as an
    // oversized body.
    if (effect == kReceiptPass)
        effect = CheckUserBodySize(connectionId, packet.size() - kUserPacketHeaderSize - AckSectionSize(acksType), kLargestPayload);
    return effect;
}

// A system packet: the host's checks, then the session of the connection it names.
ReceiptEffect SystemChecks(const Bytes& packet)
{
    const ReceiptEffect effect = CheckSystemPacket(packet.data(), packet.size(), kHighestId);
    // Byte 2 is the type and is read only after CheckSystemPacket has passed the packet, since ||
    // skips it otherwise; the two-bytes row ends there. Only a ping goes on to the session check,
    // its session being at offset 5.
    if (effect != kReceiptPass || packet[2] != kSysPing)
        return effect;
    return CheckSystemSession(ReadSession(packet.data() + 5), ReadSession(kKeptSession));
}

ReceiptEffect BroadcastChecks(const Bytes& packet)
{
    ReceiptEffect effect = CheckSystemPacket(packet.data(), packet.size(), kHighestId);
    if (effect != kReceiptPass)
        return effect;
    BroadcastPacket broadcast;
    // A packet that cannot be read as a broadcast is refused here without a log line, which is why
    // broadcast-48 expects none while wrong credentials expect one.
    if (!ReadBroadcast(packet.data(), packet.size(), broadcast))
        return kReceiptDrop;
    return CheckBroadcastCredentials(broadcast, 0x11223344, 2, 3);
}

TEST(WireChecks, EveryCheckAnswersWithItsLineAndEffect)
{
    const std::map<std::string, Bytes> packets = CodecRows();
    ASSERT_FALSE(packets.empty()) << "the codec did not run";
    using Check = std::function<ReceiptEffect(const Bytes&)>;
    // The same packets go through both protocol modes, as the answer differs: acks cut short close
    // the connection with a warning in legacy mode, but in current mode give
    // kReceiptDropConnection and no line.
    const Check legacyAcks64 = [](const Bytes& p) { return UserChecks(p, kProtocolLegacy, kAcks64); };
    const Check currentAcks64 = [](const Bytes& p) { return UserChecks(p, kProtocolCurrent, kAcks64); };
    const Check noAcks = [](const Bytes& p) { return UserChecks(p, kProtocolCurrent, kAcksNone); };
    struct Row
    {
        const char* packet;
        Check check;
        ReceiptEffect effect;
        const char* line;
    };
    // For pings, relay answers and relay notices the rows try one byte too few, one too many and
    // the exact size: 26, 28 and 27 for a ping. A malformed ping gives kReceiptCountedOnly and not
    // a plain drop, as its packet id still counts.
    const Row rows[] = {
        {"user-connection-9", noAcks, kReceiptDrop, "Warning: wrong connectionId in received user packet\n"},
        {"user-wrong-session", noAcks, kReceiptDrop, "Warning: received user packet belongs to wrong session\n"},
        {"user-body-1495", noAcks, kReceiptClose, "Warning: received not well-formed packet, connection {3} will be closed\n"},
        {"user-body-1494", noAcks, kReceiptPass, nullptr},
        {"user-acks64-short", legacyAcks64, kReceiptClose,
         "Warning: received packet too short to hold regular acks, connection {3} will be closed\n"},
        {"user-acks64-short", currentAcks64, kReceiptDropConnection, nullptr},
        {"user-acks64-whole", legacyAcks64, kReceiptPass, nullptr},
        {"user-acks64-whole", currentAcks64, kReceiptPass, nullptr},
        {"connect-to-9", SystemChecks, kReceiptDrop, "Warning: received system packet has wrong connection id\n"},
        {"ping-wrong-session", SystemChecks, kReceiptDrop, "Warning: received system packet belongs to wrong session\n"},
        {"type-8", SystemChecks, kReceiptDrop, "Warning: received unknown type of system request\n"},
        {"type-0", SystemChecks, kReceiptDrop, "Warning: received unknown type of system request\n"},
        {"two-bytes", SystemChecks, kReceiptDrop, "Warning: received unknown type of system request\n"},
        {"ping-26", SystemChecks, kReceiptCountedOnly, "Warning: malformed ping received\n"},
        {"ping-28", SystemChecks, kReceiptCountedOnly, "Warning: malformed ping received\n"},
        {"ping-27", SystemChecks, kReceiptPass, nullptr},
        {"relay-answer-9", SystemChecks, kReceiptDrop, "Log: malformed connection packet from relay come in\n"},
        {"relay-answer-11", SystemChecks, kReceiptDrop, "Log: malformed connection packet from relay come in\n"},
        {"relay-answer-10", SystemChecks, kReceiptPass, nullptr},
        {"relay-answer-connection-9", SystemChecks, kReceiptDrop,
         "Log: malformed connection packet from relay come in, connection id is not in the allowed range\n"},
        {"relay-notice-10", SystemChecks, kReceiptDrop, "Log: malformed disconnection packet from relay come in\n"},
        {"relay-notice-12", SystemChecks, kReceiptDrop, "Log: malformed disconnection packet from relay come in\n"},
        {"relay-notice-11", SystemChecks, kReceiptPass, nullptr},
        {"broadcast-48", BroadcastChecks, kReceiptDrop, nullptr},
        {"broadcast-49", BroadcastChecks, kReceiptPass, nullptr},
        {"broadcast-wrong-key", BroadcastChecks, kReceiptDrop, "incoming broadcast packet has wrong credentials\n"},
        {"broadcast-wrong-version", BroadcastChecks, kReceiptDrop, "incoming broadcast packet has wrong credentials\n"},
        {"broadcast-wrong-subversion", BroadcastChecks, kReceiptDrop, "incoming broadcast packet has wrong credentials\n"},
        {"broadcast-dirty-credentials", BroadcastChecks, kReceiptDrop, "incoming broadcast packet has wrong credentials\n"},
        {"connect-18", SystemChecks, kReceiptDrop, "Warning: received system packet of type {1} has wrong size {18}\n"},
        {"disconnect-17", SystemChecks, kReceiptDrop, "Warning: received system packet of type {3} has wrong size {17}\n"},
    };
    for (const Row& row : rows)
    {
        const auto found = packets.find(row.packet);
        // A row name that the codec does not print fails the test, so a renamed packet cannot go
        // unchecked.
        ASSERT_NE(found, packets.end()) << row.packet;
        LogCapture log;
        EXPECT_EQ(row.check(found->second), row.effect) << row.packet;
        const std::vector<std::string> lines = log.Messages();
        if (row.line == nullptr)
            EXPECT_TRUE(lines.empty()) << row.packet << ": " << (lines.empty() ? "" : lines[0]);
        else
        {
            ASSERT_EQ(lines.size(), 1u) << row.packet;
            EXPECT_EQ(lines[0], row.line) << row.packet;
        }
    }
    // A short ping's packet id is still there to be counted.
    uint16_t packetId = 0;
    // The id can be read although the ping is one byte short, whereas ReadPing demands the exact
    // size and refuses 26 and 28 by itself, without help from CheckSystemPacket.
    ASSERT_TRUE(PeekSystemPacketId(packets.at("ping-26").data(), packets.at("ping-26").size(), packetId));
    EXPECT_EQ(packetId, 0x0A0B);
    PingPacket ping;
    EXPECT_FALSE(ReadPing(packets.at("ping-26").data(), 26, ping));
    EXPECT_FALSE(ReadPing(packets.at("ping-28").data(), 28, ping));
}

TEST(WireChecks, CheckRowsWithoutPackets)
{
    struct Row
    {
        std::function<ReceiptEffect()> check;
        ReceiptEffect effect;
        const char* line;
    };
    // Ids are 16 bits wide and wrap, so distance decides. With 1000 sent last, 488 is 512 behind
    // and passes; 487 is 513 behind. With 300 sent last, 65500 is 336 behind across the wrap and
    // passes, while 301 would be 65535 behind. CheckCurrentAckId refuses ids ahead: 808 is 8 past
    // 800, and 4 is 10 past 65530. It drops the connection without a line, whereas the legacy
    // check only ignores the ack.
    const Row rows[] = {
        {[] { return ReportDuplicatePacket(3); }, kReceiptDrop, "Log: Packet has been already received, connection {3}\n"},
        {[] { return ReportPacketOverrun(3); }, kReceiptClose, "Warning: lost enormous amount of packet, connection {3} will be closed\n"},
        // 512 behind the last reliable id sent is still in the window; 513 is not, nor an id never sent.
        {[] { return CheckLegacyAckId(3, static_cast<uint16_t>(1000 - 512), 1000); }, kReceiptPass, nullptr},
        {[] { return CheckLegacyAckId(3, static_cast<uint16_t>(1000 - 513), 1000); }, kReceiptIgnoreAck,
         "Warning: Incoming message has out of window acknowledged id; connection {3} ack Id {487} out Id {1000}\n"},
        {[] { return CheckLegacyAckId(3, 65500, 300); }, kReceiptPass, nullptr},
        {[] { return CheckLegacyAckId(3, 301, 300); }, kReceiptIgnoreAck,
         "Warning: Incoming message has out of window acknowledged id; connection {3} ack Id {301} out Id {300}\n"},
        {[] { return CheckCurrentAckId(800, 800); }, kReceiptPass, nullptr},
        {[] { return CheckCurrentAckId(808, 800); }, kReceiptDropConnection, nullptr},
        {[] { return CheckCurrentAckId(4, 65530); }, kReceiptDropConnection, nullptr},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
    {
        LogCapture log;
        EXPECT_EQ(rows[i].check(), rows[i].effect) << i;
        const std::vector<std::string> lines = log.Messages();
        if (rows[i].line == nullptr)
            EXPECT_TRUE(lines.empty()) << i;
        else
        {
            ASSERT_EQ(lines.size(), 1u) << i;
            EXPECT_EQ(lines[0], rows[i].line) << i;
        }
    }
}
} // namespace MORIX_TEST_LOCAL
