// The sending half of a host and the send path of its workers. Queue rows run on a host whose
// connections are made established by hand; everything on the wire goes to the Python peer
// (transport_send_peer.py, decoding every datagram with transport_wire.py's independent codec),
// which acknowledges, withholds acknowledgements or counts bytes as each test asks. The test
// thread is the host's main thread, its reactor and its one worker.
#include "Modules/MNET/Host/NetHost.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Modules/MNET/Config/ConfigRuntime.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Tests/PythonPeer.h"
#include "Modules/MNET/Time/NetClock.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;
using morix::mnet::test::PythonPeer;

#if defined(__SANITIZE_ADDRESS__)
// Multiplies the wall-clock budgets: PumpUntil's deadline, the peer's running time and the slack
// on a measured gap. An address-sanitized build runs slower, so a limit that holds at 1 would fail
// there for reasons that have nothing to do with the send path.
constexpr int kSlow = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for clang's feature sits in its own #if inside the #elif, because a compiler without
// __has_feature cannot parse the call even where a defined() check stands before it on the same
// line.
constexpr int kSlow = 3;
#else
constexpr int kSlow = 1;
#endif
#else
constexpr int kSlow = 1;
#endif

// Channel i of kind i, as the peer's codec reads them.
ConnectionConfig AllKinds()
{
    // Channel number and kind are the same value here, which lets the tests pass a kQos constant
    // where a channel id is expected. The ids run from 0 to 10, so 11 is the first one past the
    // list, and the refusal rows depend on that.
    ConnectionConfig config;
    for (uint8_t qos = 0; qos <= kQosLast; ++qos)
        config.AddChannel(qos);
    config.AcksType = kAcks32;
    config.ConnectTimeout = 100;
    config.PingTimeout = 100;
    config.ReducedPingTimeout = 50;
    config.DisconnectTimeout = 5000;
    config.MinUpdateTimeout = 10;
    // With no send delay a requested message leaves on the next worker turn. The test of combined
    // messages raises it to 10 ms to see the difference.
    config.SendDelay = 0;
    config.PacketSize = 1000;
    // Half the packet size, and the source of the fragment counts in the tests: 1200 bytes become
    // 500, 500 and 200, while 1001 bytes leave a last fragment of a single byte.
    config.FragmentSize = 500;
    return config;
}

// Writes the CRC as eight lower-case hex digits for the peer's command line, with its bytes
// reversed on request: 0x12345678 becomes "78563412". Connected asks for the reversed form for the
// legacy generation only.
std::string CrcHex(uint32_t crc, bool littleEndian)
{
    if (littleEndian)
        crc = (crc >> 24) | ((crc >> 8) & 0xFF00) | ((crc << 8) & 0xFF0000) | (crc << 24);
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", crc);
    return text;
}

// Two lower-case digits for each byte without separators, the form of the payload text in the
// peer's lines, so that sent and received bytes can be compared as strings.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char pair[3];
    for (uint8_t byte : bytes)
    {
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        text += pair;
    }
    return text;
}

// Bytes that depend on both position and seed, so a swapped, shifted or repeated piece does not
// compare equal. Pattern(3, 1) is 17, 148, 23. The i >> 8 term keeps a long message from repeating
// every 256 bytes: byte 0 of seed 1 is 17 and byte 256 is 18. Seeds that differ by 256 give the
// same bytes.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131u + seed * 17u + (i >> 8)) & 0xFF);
    return bytes;
}

// One datagram as the peer decoded it.
struct Dgram
{
    // The peer's own clock, stamped when it reads the datagram. Only differences between two of
    // these values mean anything to the tests.
    int time = 0;
    // Length of the UDP payload without IP and UDP headers: a lone 5-byte message gives 19 in the
    // current generation and 20 in the legacy one.
    int bytes = 0;
    std::vector<std::string> tokens; // the body's tokens (after the 7 of the header)
};

// Parses the peer's whole output again on each call, so it can be polled while the peer still
// runs, and the result keeps the order in which the datagrams were read. Lines that do not start
// with "dgram " are passed over.
std::vector<Dgram> Dgrams(PythonPeer& peer)
{
    std::vector<Dgram> out;
    for (const std::string& line : peer.Lines())
    {
        if (line.rfind("dgram ", 0) != 0)
            continue;
        std::istringstream in(line.substr(6));
        Dgram dgram;
        in >> dgram.time >> dgram.bytes;
        std::string token;
        // Reads the seven header tokens and drops them. A shorter line ends the loop early and
        // leaves the datagram with no body tokens.
        for (int i = 0; i < 7 && in >> token; ++i)
        {
        }
        while (in >> token)
            dgram.tokens.push_back(token);
        out.push_back(dgram);
    }
    return out;
}

// The fields of a message token "M<ch>:<combined>:<rid>:<fid>:<index>:<count>:<seq>:<payload>".
struct MessageToken
{
    // Stays at -1 until a token was parsed, because 0 is a real channel.
    int channel = -1;
    int combined = 0;
    int reliableId = 0;
    int fragmentId = 0;
    int fragmentIndex = 0;
    int fragmentCount = 0;
    int sequence = 0;
    std::string payload;
};

// Splits a message token at its first seven colons and keeps the rest as payload.
// "M3:1:7:0:0:0:0:2=aa/bb" gives channel 3, combined 1, reliable id 7 and payload "2=aa/bb". Other
// tokens return false, which is how callers filter the body of a datagram. A token that runs out
// of colons also returns false but may have filled some fields, so the output counts only on true.
bool ParseMessage(const std::string& token, MessageToken& out)
{
    if (token.empty() || token[0] != 'M')
        return false;
    // The order of these pointers is the order of the fields in the token; the loop below has no
    // other knowledge of which number goes where.
    int* fields[] = {&out.channel, &out.combined, &out.reliableId, &out.fragmentId, &out.fragmentIndex, &out.fragmentCount, &out.sequence};
    size_t at = 1;
    for (int* field : fields)
    {
        const size_t colon = token.find(':', at);
        if (colon == std::string::npos)
            return false;
        *field = std::atoi(token.c_str() + at);
        at = colon + 1;
    }
    out.payload = token.substr(at);
    return true;
}

// Sub-messages of a combined payload "<n>=<hex>/<hex>...".
int SubCount(const std::string& payload) { return std::atoi(payload.c_str()); }

// A real host on a local socket with the parts around it played by the test thread. The host's
// callbacks only note what happened, worker events pile up in a list, and nothing moves until
// PumpOnce is called. That makes it possible to look at queues and pools between two steps without
// another thread changing them.
class SendHost
{
public:
    explicit SendHost(const ConnectionConfig& config, uint16_t connections = 2, const GlobalConfig& global = GlobalConfig())
        : SendHost(HostTopology(config, connections), global)
    {
    }
    explicit SendHost(const HostTopology& hostTopology, const GlobalConfig& global = GlobalConfig())
        : topology(hostTopology)
        , manager(global)
        , host(manager, topology)
    {
        HostProtocolEvents events;
        // Incoming messages are dropped at once. One without data is only the marker of a state
        // update: the update itself waits in the channel and has to be taken and released as well
        // as the marker, or its record would stay in use.
        events.deliverMessage = [](void* context, NetMessage* message) {
            SendHost* self = static_cast<SendHost*>(context);
            if (message->data == nullptr)
                self->host.GetProtocol().ReleaseMessage(
                    self->host.GetProtocol().TakeLatestStateUpdate(message->connectionId, message->channelId));
            self->host.GetProtocol().ReleaseMessage(message);
        };
        events.postEvent = [](void* context, TransportEvent kind, const NetMessage& event) {
            SendHost* self = static_cast<SendHost*>(context);
            NetConnection* connection = self->host.GetProtocol().GetConnection(event.connectionId);
            // The host reports a connect to its user and the connection becomes established.
            if (kind == kEventConnect)
            {
                // Until this store the connection refuses sends with kErrBadConnection, so it must
                // happen before a test is told the id through connected.
                StoreConnectionState(*connection->slot, kConnEstablished);
                self->connected = event.connectionId;
            }
            if (kind == kEventDisconnect)
                self->disconnects++;
        };
        events.context = this;
        // The host hands events to its worker here. They are kept rather than run, so a test can
        // check that a call posted one, or none, before the next PumpOnce carries it out. The
        // worker index is ignored because there is just one worker.
        host.SetWorkerPost(
            WorkerPost{[](void* context, uint8_t, NetMessage* event) { static_cast<SendHost*>(context)->posted.push_back(event); }, this});
        // The result is stored instead of asserted because gtest's ASSERT macros return from the
        // function and cannot be used in a constructor. Tests that depend on it assert the field.
        opened = host.Open(nullptr, 0, events);
        // The wheel starts from the same clock that PumpOnce later ticks it with.
        wheel.Init(1, 12000, NetTimeMs());
        handlers = host.GetProtocol().TimerHandlers();
        // The CRC covers the default connection config and its channel list. It is taken from a
        // copy, so the computation cannot alter the topology the host was built on.
        ConnectionConfig copy = topology.DefaultConfig;
        crc = ComputeConfigCrc(copy, copy.Channels.data(), copy.ChannelSize());
    }
    ~SendHost()
    {
        // Events that no PumpOnce consumed still belong to this object and go back while the host
        // is open.
        for (NetMessage* event : posted)
            host.ReleaseWorkerEvent(event);
        host.Close();
    }

    HostProtocol& Protocol() { return host.GetProtocol(); }

    // One turn of reactor and worker: it reads datagrams until the socket has no more, then runs
    // the posted commands, then the timers. Acknowledgements that have already arrived are
    // therefore processed before a resend timer of the same turn can fire.
    void PumpOnce()
    {
        HostProtocol& protocol = Protocol();
        while (NetPacket* received = protocol.TakeReceivePacket())
        {
            if (protocol.ReceiveDatagram(*received) <= 0)
            {
                // The packet was taken before it was known whether a datagram was waiting. It has
                // to go back here too, or each idle turn would lose one.
                protocol.ReleasePacket(received);
                break;
            }
            const uint8_t* data = received->Data();
            // Two leading zero bytes mark a system packet. The length is checked first, so a
            // datagram of one byte is never read past its end and goes down the user path.
            const bool system = received->length >= 2 && data[0] == 0 && data[1] == 0;
            const uint8_t worker = system ? protocol.DispatchSystemPacketEarly(*received) : protocol.DispatchUserPacketEarly(*received);
            // Dispatch can settle a packet by itself and return kNoWorker; only the others are
            // processed. The packet is released below in both cases.
            if (worker != kNoWorker)
                protocol.ProcessPacket(wheel, *received);
            protocol.ReleasePacket(received);
        }
        // The worker takes its commands, then its timers.
        std::vector<NetMessage*> commands;
        // Swapping the list out first lets a command post new events while this loop runs: they
        // land in the now empty list, wait for the next turn and cannot invalidate the iteration.
        commands.swap(posted);
        for (NetMessage* event : commands)
        {
            protocol.ConnectionCommand(wheel, event->connectionId, event->session);
            host.ReleaseWorkerEvent(event);
        }
        wheel.TickTimers(handlers, NetTimeMs());
    }
    // Pumps until the condition holds or the scaled time is over. The condition is tested after
    // each turn and once more after the deadline, so a result that arrives in the last sleep still
    // counts. Many tests wait for the peer to end this way and ignore the return value, since
    // their later checks show what was missing.
    bool PumpUntil(const std::function<bool()>& done, int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds * kSlow);
        while (std::chrono::steady_clock::now() < end)
        {
            PumpOnce();
            if (done())
                return true;
            // Leaves the processor to the peer's process while keeping turns well under a
            // millisecond apart when the machine is idle.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return done();
    }
    // The condition never holds, so the whole time is spent pumping. It is scaled like the others:
    // 30 means 90 ms under the address sanitizer.
    void PumpFor(int milliseconds)
    {
        PumpUntil([] { return false; }, milliseconds);
    }
    // A connection made established by hand, for rows that stop at the queue.
    NetConnection& Establish(uint16_t id, ProtocolMode mode)
    {
        // No handshake runs and no peer exists. The mode is set here because it decides how much
        // room for headers a queued record gets, and it must be in place before the first message
        // is queued.
        NetConnection& connection = *Protocol().GetConnection(id);
        connection.protocolMode = mode;
        StoreConnectionState(*connection.slot, kConnEstablished);
        return connection;
    }
    // Empties the send queue as a worker would and passes the records to the caller, who must hand
    // them to Release; otherwise the pool counts never return to zero. A state update shows up
    // here only as its marker.
    std::vector<NetMessage*> Drain(uint16_t id)
    {
        std::vector<NetMessage*> out;
        while (NetMessage* message = host.GetSendQueue(id)->Pop())
            out.push_back(message);
        return out;
    }
    // Gives back each record along with its packet if it has one; markers without a packet may be
    // in the list as well.
    void Release(uint16_t id, const std::vector<NetMessage*>& messages)
    {
        for (NetMessage* message : messages)
            Protocol().ReleaseOutgoing(*Protocol().GetConnection(id), message);
    }
    // Send packets currently taken from the pool. The pool belongs to the library manager, not to
    // the host, and the tests use the count to find leaks.
    int32_t PacketsOut() { return manager.GetPools().sentPacketsInUse.load(); }
    // Queues a message and by default asks the worker to send it. Passing false for request leaves
    // it in the queue, which lets a test collect several messages before one RequestSend starts
    // them together. The return value speaks for the queueing alone. The length is narrowed to 16
    // bits, so the message must not exceed 65,535 bytes.
    bool Send(uint16_t id, uint8_t channel, const std::vector<uint8_t>& bytes, bool request = true)
    {
        uint8_t error = 0;
        const bool queued = host.QueueMessage(id, channel, bytes.data(), static_cast<uint16_t>(bytes.size()), error);
        if (queued && request)
            host.RequestSend(id, error);
        return queued;
    }

    // The declaration order matters: the host is built from the manager and the topology, so both
    // must come before it, and destruction in reverse order removes the host first.
    HostTopology topology;
    NetLibraryManager manager;
    NetHost host;
    NetTimerWheel wheel;
    NetTimerHandlers handlers;
    // Worker events the host has handed over and no turn has run yet. They are owned here until
    // ReleaseWorkerEvent.
    std::vector<NetMessage*> posted;
    // Id of the latest connection that came up, or 0 before the first. Zero cannot be mistaken for
    // a connection, since the host refuses it as an id.
    uint16_t connected = 0;
    int disconnects = 0;
    bool opened = false;
    uint32_t crc = 0;
};

// A peer connected to the host, in the generation asked for.
struct Connected
{
    // Starts a peer process and pumps the host until both sides report the connection. The earlier
    // id is remembered because a host may already have a peer: with the first on id 1, the second
    // is recognised when connected changes from 1 to another value. The peer gets the generation,
    // the acknowledgement type, the config CRC and its scaled running time on its command line.
    Connected(SendHost& host, ProtocolMode mode, const std::string& options, int durationMs)
        : before(host.connected)
        , peer("sink " + std::to_string(int(mode)) + " " + std::to_string(host.topology.DefaultConfig.AcksType) + " " +
                   CrcHex(host.crc, mode == kProtocolLegacy) + " " + std::to_string(durationMs * kSlow) + " " + options,
               host.Protocol().GetLocalPort(), "transport_send_peer.py")
    {
        // Waits for the host's event and the peer's own line, since either side can be done first.
        // Tests must check ok before they use id, because after a time-out id still holds the
        // earlier value.
        ok = host.PumpUntil([&] { return host.connected != before && peer.HasLine("connected"); }, 5000);
        id = host.connected;
    }
    uint16_t before;
    PythonPeer peer;
    bool ok = false;
    uint16_t id = 0;
};

// Each row provokes one refusal and compares queue length, records, packets and the next fragment
// id before and after. A refused message must leave no trace, even when it fails only after its
// fragments have been counted.
TEST(HostSending, RefusalsTakeNothingFromPoolsOrQueues)
{
    struct Row
    {
        const char* name;
        // Adjusts the connection config and the size of the host's message pool before the host is
        // built.
        std::function<void(ConnectionConfig&, uint16_t&)> configure;
        int connection;
        int channel;
        size_t length;
        bool nullData;
        int queuedBefore; // messages queued first on channel 0 (they succeed)
        TransportError error;
        // The log line the refusal must write, or null where the row makes no claim about the log.
        const char* line;
    };
    auto none = [](ConnectionConfig&, uint16_t&) {};
    // The host has two connections, so id 3 is past the table, and only connection 1 is
    // established, which makes id 2 the unconnected one. The shortage rows leave a single free
    // place: with a limit of 3 and two messages queued, the two fragments of a 900-byte message do
    // not fit although one of them would.
    const Row rows[] = {
        {"null data", none, 1, 0, 5, true, 0, kErrBadOperation, "Data buffer is not initialized"},
        {"connection 0", none, 0, 0, 5, false, 0, kErrBadChannel, nullptr},
        {"connection past the table", none, 3, 0, 5, false, 0, kErrBadChannel, nullptr},
        {"channel past the list", none, 1, 11, 5, false, 0, kErrBadChannel, "Wrong channelId {11} for connectionId {1}"},
        {"not established", none, 2, 0, 5, false, 0, kErrBadConnection, "Attempt to send to not connected connection {2}"},
        {"longer than a packet allows", none, 1, 0, 1000, false, 0, kErrMessageTooLong,
         "Channel {0} for connection {1} does not support fragmented messages; MTU: {1000}, message length: {1000}, max length {962} "},
        {"more fragments than the queue may hold",
         [](ConnectionConfig& c, uint16_t&) {
             // 900 bytes cut into pieces of 200 make five fragments, one more than this queue
             // could hold even when empty. That is reported as a message too long, not as a
             // shortage that may pass.
             c.MaxSentMessageQueueSize = 4;
             c.FragmentSize = 200;
         },
         1, 1, 900, false, 0, kErrMessageTooLong, "Number of fragments {5} is greater than maximum allowed {4}"},
        {"325 fragments", [](ConnectionConfig& c, uint16_t&) { c.FragmentSize = 200; }, 1, 1, 65000, false, 0, kErrNoResources,
         "no free events for long message in the event queue"},
        {"a full queue", [](ConnectionConfig& c, uint16_t&) { c.MaxSentMessageQueueSize = 2; }, 1, 0, 5, false, 2, kErrNoResources,
         "no free events for message in the queue"},
        {"a full queue for fragments", [](ConnectionConfig& c, uint16_t&) { c.MaxSentMessageQueueSize = 3; }, 1, 1, 900, false, 2,
         kErrNoResources, "no free events for long message in the event queue"},
        {"the pool at capacity", [](ConnectionConfig&, uint16_t& pool) { pool = 2; }, 1, 0, 5, false, 2, kErrNoResources,
         "no free events for message in the pool"},
        {"the pool short of fragments", [](ConnectionConfig&, uint16_t& pool) { pool = 3; }, 1, 1, 900, false, 2, kErrNoResources,
         "no free events for long message in the pool"},
    };
    for (const Row& row : rows)
    {
        ConnectionConfig config = AllKinds();
        uint16_t poolSize = 1024;
        row.configure(config, poolSize);
        HostTopology topology(config, 2);
        // The pool is shared by the connections of a host, so its size is set on the topology and
        // not on the connection config.
        topology.SentMessagePoolSize = poolSize;
        SendHost sender(topology);
        ASSERT_TRUE(sender.opened) << row.name;
        sender.Establish(1, kProtocolCurrent);
        for (int i = 0; i < row.queuedBefore; ++i)
            ASSERT_TRUE(sender.Send(1, 0, Pattern(5, i), false)) << row.name;
        const int32_t queued = sender.host.GetSendQueue(1)->GetQueuedCount();
        const int32_t records = sender.host.GetOutgoingPool().GetInUseCount();
        const int32_t packets = sender.PacketsOut();
        // Channel 1 is a fragmented kind. A refused message must not use up a fragment id.
        const uint8_t firstId = sender.Protocol().GetConnection(1)->channels[1].fragmentMessageId;
        // Capturing starts after the preparing sends, so a matching line can only come from the
        // refused call or what follows it.
        morix::test::LogCapture log;
        std::vector<uint8_t> bytes = Pattern(row.length, 7);
        // A value that none of the rows expects, so the comparison below shows that the call
        // really wrote its error.
        uint8_t error = 0xEE;
        EXPECT_FALSE(sender.host.QueueMessage(row.connection, row.channel, row.nullData ? nullptr : bytes.data(),
                                              static_cast<uint16_t>(row.length), error))
            << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        if (row.line != nullptr)
        {
            EXPECT_TRUE(log.Contains(row.line)) << row.name;
        }
        EXPECT_EQ(sender.host.GetSendQueue(1)->GetQueuedCount(), queued) << row.name;
        EXPECT_EQ(sender.host.GetOutgoingPool().GetInUseCount(), records) << row.name;
        EXPECT_EQ(sender.PacketsOut(), packets) << row.name;
        EXPECT_EQ(sender.Protocol().GetConnection(1)->channels[1].fragmentMessageId, firstId) << row.name;
        // The messages queued beforehand are given back as well. A packet still out after that
        // would have been leaked by the refusal.
        sender.Release(1, sender.Drain(1));
        EXPECT_EQ(sender.PacketsOut(), 0) << row.name;
    }
}

// Looks at the queued records before a worker touches them. The payload must already lie behind
// the room for the headers, because the worker writes the headers in front of it without moving
// the bytes.
TEST(HostSending, RecordsHoldTheirPayloadWhereEachGenerationWritesHeaders)
{
    struct Row
    {
        ProtocolMode mode;
        uint8_t channel;
        size_t length;
        // Per record: packet length, record length, payload offset in the block.
        std::vector<std::array<int, 4>> records; // packet length, record length, payload offset, fragment index
        // Zero for a kind that does not fragment. A fragmented kind counts even a message that
        // fits in one piece, so its 10-byte message has a count of 1.
        int fragmentCount;
    };
    // Current: 10 bytes of head room; legacy: the kind's header allowance (5 for reliable, 6
    // for unreliable fragmented), counted in the record.
    const Row rows[] = {
        {kProtocolCurrent, 0, 5, {{15, 5, 10, 0}}, 0},
        {kProtocolLegacy, 3, 5, {{10, 10, 5, 0}}, 0},
        {kProtocolCurrent, 1, 1000, {{510, 500, 10, 0}, {510, 500, 10, 1}}, 2},
        {kProtocolCurrent, 1, 1001, {{510, 500, 10, 0}, {510, 500, 10, 1}, {11, 1, 10, 2}}, 3},
        {kProtocolCurrent, 1, 10, {{20, 10, 10, 0}}, 1},
        {kProtocolLegacy, 1, 700, {{506, 506, 6, 0}, {206, 206, 6, 1}}, 2},
    };
    for (const Row& row : rows)
    {
        SendHost sender(AllKinds(), 2);
        sender.Establish(1, row.mode);
        const std::vector<uint8_t> bytes = Pattern(row.length, 3);
        ASSERT_TRUE(sender.Send(1, row.channel, bytes, false));
        std::vector<NetMessage*> records = sender.Drain(1);
        ASSERT_EQ(records.size(), row.records.size()) << row.length;
        size_t offset = 0;
        for (size_t i = 0; i < records.size(); ++i)
        {
            const NetMessage& record = *records[i];
            const auto& expected = row.records[i];
            EXPECT_EQ(record.packet->length, expected[0]) << row.length << " " << i;
            EXPECT_EQ(record.length, expected[1]) << row.length << " " << i;
            EXPECT_EQ(record.packet->capacity, 1000u);
            EXPECT_EQ(record.packet->addressLength, 128u);
            EXPECT_EQ(record.fragmentIndex, expected[3]);
            EXPECT_EQ(record.fragmentCount, row.fragmentCount);
            EXPECT_EQ(record.fragmentId, row.fragmentCount == 0 ? 0 : 1) << "one id for every fragment of a message";
            EXPECT_EQ(record.channelId, row.channel);
            // Packet length minus payload offset gives the user bytes in both generations: 510 -
            // 10 = 500 and 206 - 6 = 200. The record length would not do, as only the legacy one
            // includes the header room.
            const size_t part = size_t(expected[0] - expected[2]);
            EXPECT_EQ(std::memcmp(record.packet->Data() + expected[2], bytes.data() + offset, part), 0) << row.length << " " << i;
            offset += part;
        }
        // The pieces compared one after another must add up to the whole message, with no byte
        // missing or sent twice.
        EXPECT_EQ(offset, row.length);
        sender.Release(1, records);
    }
}

// The id of message i is i % 255 + 1: message 254 gets 255, message 255 gets 1 again and message
// 256 gets 2. Zero is skipped because records of unfragmented kinds carry it. The queue is emptied
// after each message so that 257 of them need no room.
TEST(HostSending, FragmentIdsRunFromOneTo255AndStartAgain)
{
    SendHost sender(AllKinds(), 2);
    sender.Establish(1, kProtocolCurrent);
    for (int i = 0; i < 257; ++i)
    {
        ASSERT_TRUE(sender.Send(1, 4, Pattern(3, i), false));
        std::vector<NetMessage*> records = sender.Drain(1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]->fragmentId, i % 255 + 1) << i;
        sender.Release(1, records);
    }
}

// The queue holds only a marker for such a channel while the message itself sits in the channel's
// pendingSend cell. A second message replaces the content of the cell and finds the marker already
// queued, so the worker meets the channel once and sends what is newest at that time.
TEST(HostSending, AStateUpdateChannelKeepsOnlyItsNewestMessage)
{
    for (uint8_t channel : {uint8_t(kQosStateUpdate), uint8_t(kQosReliableStateUpdate)})
    {
        SendHost sender(AllKinds(), 2);
        sender.Establish(1, kProtocolCurrent);
        ASSERT_TRUE(sender.Send(1, channel, Pattern(20, 1), false));
        ASSERT_TRUE(sender.Send(1, channel, Pattern(30, 2), false));
        EXPECT_EQ(sender.host.GetSendQueue(1)->GetQueuedCount(), 1) << "one marker";
        EXPECT_EQ(sender.PacketsOut(), 1) << "the older message's packet went back";
        EXPECT_EQ(sender.host.GetOutgoingPool().GetInUseCount(), 2) << "the marker and the newest record";
        ChannelDeliveryRecord& cell = sender.Protocol().GetConnection(1)->channels[channel];
        // Taking the record out of the cell makes the test its owner; it is released together with
        // the marker below. Left in the cell, it would be missing from the drained list.
        NetMessage* newest = cell.pendingSend.exchange(nullptr);
        ASSERT_NE(newest, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(newest->data, newest->data + newest->length), Pattern(30, 2));
        std::vector<NetMessage*> queued = sender.Drain(1);
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0]->packet, nullptr);
        EXPECT_EQ(queued[0]->channelId, channel);
        queued.push_back(newest);
        sender.Release(1, queued);
        EXPECT_EQ(sender.host.GetOutgoingPool().GetInUseCount(), 0);
        EXPECT_EQ(sender.PacketsOut(), 0);
    }
}

// Covers the three places a message can wait in: a plain queue entry, a row of fragments, and the
// pendingSend cell behind a marker. A reset has to empty the cell too, which draining the queue
// alone would not do.
TEST(HostSending, AResetGivesBackEverythingQueuedOrHeld)
{
    SendHost sender(AllKinds(), 2);
    NetConnection& connection = sender.Establish(1, kProtocolCurrent);
    ASSERT_TRUE(sender.Send(1, 0, Pattern(5, 1), false));
    ASSERT_TRUE(sender.Send(1, 1, Pattern(1200, 2), false)); // three fragments
    ASSERT_TRUE(sender.Send(1, kQosStateUpdate, Pattern(9, 3), false));
    // One plain message, three fragments and one marker. The packets also come to five, but the
    // fifth belongs to the record in the cell, as the marker has none.
    ASSERT_EQ(sender.host.GetSendQueue(1)->GetQueuedCount(), 5);
    ASSERT_EQ(sender.PacketsOut(), 5);
    sender.Protocol().ResetConnection(connection);
    EXPECT_EQ(sender.host.GetSendQueue(1)->GetQueuedCount(), 0);
    EXPECT_EQ(sender.host.GetOutgoingPool().GetInUseCount(), 0);
    EXPECT_EQ(sender.PacketsOut(), 0);
    EXPECT_EQ(connection.channels[kQosStateUpdate].pendingSend.load(), nullptr);
}

TEST(HostSending, MulticastCapacityIsBoundedNotWrapped)
{
    // 128 packets of the largest size, at most 65,527 bytes: a 16-bit product gave 59,392 for
    // 2000 and 0 for multiples of 512.
    const std::pair<uint16_t, uint32_t> rows[] = {{2000, 65527}, {512, 65527}, {1024, 65527}, {100, 12800}, {511, 65408}};
    for (const auto& [maxPacket, capacity] : rows)
    {
        GlobalConfig global;
        global.MaxPacketSize = maxPacket;
        ConnectionConfig config = AllKinds();
        config.PacketSize = maxPacket;
        SendHost sender(config, 2, global);
        EXPECT_EQ(sender.host.GetMulticastCapacity(), capacity) << maxPacket;
        // One byte more than fits. The same buffer serves the refused start and, with a shorter
        // length, the accepted one.
        std::vector<uint8_t> big(capacity + 1, 0x5A);
        morix::test::LogCapture log;
        uint8_t error = 0;
        // The length parameter has 16 bits, so the oversized call makes sense only while capacity
        // + 1 can be expressed in it. The largest here is 65,528.
        if (capacity + 1 <= 65535)
        {
            EXPECT_FALSE(sender.host.StartSendMulticast(1, big.data(), static_cast<uint16_t>(big.size()), error)) << maxPacket;
            EXPECT_EQ(error, kErrMessageTooLong);
            EXPECT_TRUE(log.Contains("Message too long"));
        }
        // Exactly the capacity is accepted. It also shows that the refused start left no multicast
        // open, since a second start would be turned down.
        EXPECT_TRUE(sender.host.StartSendMulticast(1, big.data(), static_cast<uint16_t>(capacity), error)) << maxPacket;
        EXPECT_TRUE(sender.host.FinishSendMulticast(error));
    }
}

// The table runs while no multicast is open, and its refused starts must not open one. The checks
// after it need one open, so the order of the two halves matters.
TEST(HostSending, MulticastMisuseIsRefusedWithItsLine)
{
    SendHost sender(AllKinds(), 2);
    const std::vector<uint8_t> bytes = Pattern(300, 9);
    struct Row
    {
        std::function<bool(uint8_t&)> call;
        TransportError error;
        const char* line;
    };
    const Row rows[] = {
        {[&](uint8_t& e) { return sender.host.SendMulticast(1, e); }, kErrBadOperation, "No multicast messages were initialized"},
        {[&](uint8_t& e) { return sender.host.FinishSendMulticast(e); }, kErrBadOperation, "No Multicast operation was invoked"},
        {[&](uint8_t& e) { return sender.host.StartSendMulticast(11, bytes.data(), 300, e); }, kErrBadChannel, "Channel not exist"},
        {[&](uint8_t& e) { return sender.host.StartSendMulticast(1, nullptr, 300, e); }, kErrBadOperation,
         "Data buffer is not initialized"},
    };
    for (const Row& row : rows)
    {
        morix::test::LogCapture log;
        uint8_t error = 0;
        EXPECT_FALSE(row.call(error)) << row.line;
        EXPECT_EQ(error, row.error) << row.line;
        EXPECT_TRUE(log.Contains(row.line)) << row.line;
    }
    uint8_t error = 0;
    // From here on a multicast is open: a second start is refused, and naming a connection gets
    // far enough for the connection itself to be checked.
    ASSERT_TRUE(sender.host.StartSendMulticast(1, bytes.data(), 300, error));
    morix::test::LogCapture log;
    EXPECT_FALSE(sender.host.StartSendMulticast(1, bytes.data(), 300, error));
    EXPECT_EQ(error, kErrBadOperation);
    EXPECT_TRUE(log.Contains("Previous multicast sending has not finished yet"));
    EXPECT_FALSE(sender.host.SendMulticast(0, error));
    EXPECT_EQ(error, kErrBadChannel);
    EXPECT_FALSE(sender.host.SendMulticast(1, error)) << "not established";
    EXPECT_EQ(error, kErrBadConnection);
    // A refused target must not have woken the worker.
    EXPECT_TRUE(sender.posted.empty());
}

// Both generations: every datagram the peer reads must decode, and each message must arrive on
// its channel with its own bytes.
class SendPathGenerations : public testing::TestWithParam<ProtocolMode>
{
};

// First one small message travels alone, so that the datagram's exact size and the send-ready hook
// can be checked. Then one message of each kind is queued and sent by a single request, and what
// the peer decoded is put together by channel.
TEST_P(SendPathGenerations, MessagesReachThePeerByTheirKind)
{
    const ProtocolMode mode = GetParam();
    // The hook a connection that asked to be told calls once its packet went.
    struct Ready
    {
        int32_t host;
        int32_t connection;
        uint32_t word;
        uint32_t old;
    };
    std::vector<Ready> ready;
    GlobalConfig global;
    // Stores the value behind the pointer at the time of the call, not the pointer. That is what
    // proves the host had already cleared the word. The list is declared before the host, so it
    // still exists if the hook runs late.
    global.SendReadyHook = [&](int32_t host, int32_t connection, uint32_t* word, uint32_t old) {
        ready.push_back({host, connection, *word, old});
    };
    SendHost sender(AllKinds(), 2, global);
    ASSERT_TRUE(sender.opened);
    Connected link(sender, mode, "ackdelay 0", 1500);
    ASSERT_TRUE(link.ok);
    // Nothing on this side chose the generation: the host has to take it over from the peer that
    // connected.
    ASSERT_EQ(sender.Protocol().GetConnection(link.id)->protocolMode, mode);
    uint8_t notifyError = 0;
    ASSERT_TRUE(sender.host.NotifyWhenSendable(link.id, notifyError));
    // Picks the other of the two connections, whichever one the peer received.
    EXPECT_FALSE(sender.host.NotifyWhenSendable(link.id == 1 ? 2 : 1, notifyError)) << "not established";
    EXPECT_EQ(notifyError, kErrBadConnection);
    // One 5-byte unreliable message alone: the header (6), the 32-bit acknowledgement section (6)
    // and the message framing (current: channel and 1-byte length; legacy: channel and 16-bit
    // length).
    ASSERT_TRUE(sender.Send(link.id, 0, Pattern(5, 1)));
    ASSERT_TRUE(sender.PumpUntil([&] { return !Dgrams(link.peer).empty(); }, 2000));
    const Dgram first = Dgrams(link.peer)[0];
    // 19 bytes in the current generation and 20 in the legacy one. An equal size also shows that
    // nothing else was packed into this datagram.
    EXPECT_EQ(first.bytes, mode == kProtocolCurrent ? 6 + 6 + 2 + 5 : 6 + 6 + 3 + 5);
    ASSERT_EQ(first.tokens.size(), 1u);
    ASSERT_EQ(ready.size(), 1u) << "told once, after the first packet";
    EXPECT_EQ(ready[0].host, sender.host.GetHostId());
    EXPECT_EQ(ready[0].connection, link.id);
    EXPECT_EQ(ready[0].word, 0u) << "the word exchanged with 0 before the call";
    EXPECT_EQ(ready[0].old, 1u);
    MessageToken token;
    ASSERT_TRUE(ParseMessage(first.tokens[0], token));
    EXPECT_EQ(token.channel, 0);
    EXPECT_EQ(token.payload, Hex(Pattern(5, 1)));

    // One message on each kind (1200 bytes on the fragmented ones: three fragments).
    std::vector<std::vector<uint8_t>> sent(11);
    for (uint8_t channel = 0; channel <= kQosLast; ++channel)
    {
        const bool fragmented = (GetQosProperties(channel).bits & kQosBitFragmented) != 0;
        // The short messages are 40 to 50 bytes long, one length for each channel, and the seeds
        // differ too, so a payload delivered on the wrong channel cannot match.
        sent[channel] = Pattern(fragmented ? 1200 : 40 + channel, channel + 10);
        ASSERT_TRUE(sender.Send(link.id, channel, sent[channel], false)) << int(channel);
    }
    uint8_t error = 0;
    ASSERT_TRUE(sender.host.RequestSend(link.id, error));
    sender.PumpUntil([&] { return link.peer.Ended(); }, 4000);
    std::vector<std::string> got(11);
    std::vector<int> fragments(11, 0);
    const std::vector<Dgram> dgrams = Dgrams(link.peer);
    // Starts at 1 because datagram 0 carried the single message checked above.
    for (size_t i = 1; i < dgrams.size(); ++i)
        for (const std::string& text : dgrams[i].tokens)
        {
            MessageToken message;
            if (!ParseMessage(text, message) || message.channel < 0 || message.channel > 10)
                continue;
            // Payloads are joined in the order of arrival. The comparison below therefore fails on
            // a lost or misplaced fragment and also on a resent one, which would add its bytes a
            // second time.
            got[message.channel] += message.payload;
            if (message.fragmentCount > 1)
                fragments[message.channel]++;
            if ((GetQosProperties(uint8_t(message.channel)).bits & (kQosBitSequenced | kQosBitStateUpdate)) != 0 &&
                (GetQosProperties(uint8_t(message.channel)).bits & kQosBitFragmented) == 0)
            {
                EXPECT_EQ(message.sequence, 1) << "the channel's first sequenced message";
            }
        }
    EXPECT_FALSE(link.peer.HasLine("malformed")) << link.peer.Line("malformed");
    for (uint8_t channel = 0; channel <= kQosLast; ++channel)
    {
        // Channel 0 carried the first message already.
        EXPECT_EQ(got[channel], Hex(sent[channel])) << int(channel);
        if ((GetQosProperties(channel).bits & kQosBitFragmented) != 0)
        {
            EXPECT_EQ(fragments[channel], 3) << int(channel);
        }
    }
    EXPECT_EQ(ready.size(), 1u) << "the word is set again only by the next request";
    // Every message acknowledged and its packet back; the packet being built may stay.
    EXPECT_LE(sender.PacketsOut(), 1);
    EXPECT_EQ(sender.host.GetOutgoingPool().GetInUseCount(), 0);
}

// The lambda gives the instances readable names; gtest allows only letters, digits and underscores
// in them.
INSTANTIATE_TEST_SUITE_P(BothGenerations, SendPathGenerations, testing::Values(kProtocolLegacy, kProtocolCurrent),
                         [](const testing::TestParamInfo<ProtocolMode>& info) {
                             return info.param == kProtocolLegacy ? "Legacy" : "Current";
                         });

// The same five sends run without and with a delay. Without it each request is served by the
// worker turn that follows, so five separate messages go out. With 10 ms the five turns pass
// before the delay is over, and the messages are still queued together when it ends.
TEST(SendPath, ASendDelayLetsMessagesOfAChannelTravelTogether)
{
    for (uint32_t delay : {0u, 10u})
    {
        ConnectionConfig config = AllKinds();
        config.SendDelay = delay;
        SendHost sender(config, 2);
        Connected link(sender, kProtocolCurrent, "ackdelay 0", 600);
        ASSERT_TRUE(link.ok);
        // Five messages, each followed by its send request and one worker turn.
        for (int i = 0; i < 5; ++i)
        {
            ASSERT_TRUE(sender.Send(link.id, 0, Pattern(8, i)));
            sender.PumpOnce();
        }
        sender.PumpUntil([&] { return link.peer.Ended(); }, 3000);
        std::vector<int> perDatagram;
        for (const Dgram& dgram : Dgrams(link.peer))
            for (const std::string& text : dgram.tokens)
            {
                MessageToken message;
                // Adds one entry for each message token of channel 0, not for each datagram: 5 for
                // a combined token with the payload "5=...", 1 for a plain one.
                if (ParseMessage(text, message) && message.channel == 0)
                    perDatagram.push_back(message.combined != 0 ? SubCount(message.payload) : 1);
            }
        if (delay == 0)
            EXPECT_EQ(perDatagram, std::vector<int>({1, 1, 1, 1, 1})) << "sent at once";
        else
            EXPECT_EQ(perDatagram, std::vector<int>({5})) << "one combined message";
    }
}

// Both messages are queued before the one request, so the worker has no turn in which the older
// could leave. The peer must see a single payload: the older one never, the newer one not twice.
TEST(SendPath, AStateUpdateChannelSendsOnlyItsNewestMessage)
{
    for (ProtocolMode mode : {kProtocolLegacy, kProtocolCurrent})
    {
        SendHost sender(AllKinds(), 2);
        Connected link(sender, mode, "ackdelay 0", 600);
        ASSERT_TRUE(link.ok);
        ASSERT_TRUE(sender.Send(link.id, kQosStateUpdate, Pattern(12, 1), false));
        ASSERT_TRUE(sender.Send(link.id, kQosStateUpdate, Pattern(12, 2), false));
        uint8_t error = 0;
        ASSERT_TRUE(sender.host.RequestSend(link.id, error));
        sender.PumpUntil([&] { return link.peer.Ended(); }, 3000);
        std::vector<std::string> got;
        for (const Dgram& dgram : Dgrams(link.peer))
            for (const std::string& text : dgram.tokens)
            {
                MessageToken message;
                if (ParseMessage(text, message) && message.channel == kQosStateUpdate)
                    got.push_back(message.payload);
            }
        EXPECT_EQ(got, std::vector<std::string>({Hex(Pattern(12, 2))})) << int(mode);
        EXPECT_LE(sender.PacketsOut(), 1);
    }
}

// 25 messages at no more than 10 to a combined one must arrive as 10, 10 and 5. The pieces are
// also joined again to show that combining keeps their order and their bytes.
TEST(SendPath, LegacyReliableMessagesCombineUpToTheConfiguredCount)
{
    ConnectionConfig config = AllKinds();
    config.MaxCombinedReliableMessageCount = 10;
    SendHost sender(config, 2);
    Connected link(sender, kProtocolLegacy, "ackdelay 0", 800);
    ASSERT_TRUE(link.ok);
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(sender.Send(link.id, 3, Pattern(8, i), false));
    uint8_t error = 0;
    ASSERT_TRUE(sender.host.RequestSend(link.id, error));
    sender.PumpUntil([&] { return link.peer.Ended(); }, 3000);
    std::vector<int> counts;
    std::string payload;
    for (const Dgram& dgram : Dgrams(link.peer))
        for (const std::string& text : dgram.tokens)
        {
            MessageToken message;
            if (ParseMessage(text, message) && message.channel == 3)
            {
                counts.push_back(message.combined != 0 ? SubCount(message.payload) : 1);
                // Cuts the count and the equals sign off a combined payload. For a plain one find
                // returns npos, and npos + 1 wraps to 0, so the whole payload is kept.
                const std::string subs = message.payload.substr(message.payload.find('=') + 1);
                // Walks the parts between the slashes. For "aa/bb" it takes "aa" at 0 and "bb" at
                // 3; then no slash is left and the position becomes 6, past the end, which stops
                // the loop. For the last part the length computed from npos is far too large, and
                // substr cuts it at the end of the string.
                for (size_t at = 0; at <= subs.size();
                     at = subs.find('/', at) == std::string::npos ? subs.size() + 1 : subs.find('/', at) + 1)
                    payload += subs.substr(at, subs.find('/', at) - at);
            }
        }
    EXPECT_EQ(counts, std::vector<int>({10, 10, 5}));
    std::string expected;
    for (int i = 0; i < 25; ++i)
        expected += Hex(Pattern(8, i));
    EXPECT_EQ(payload, expected);
}

// A reliable message the peer never acknowledges comes back at its resend time-out, byte for
// byte, with the reliable id it first had.
struct ResendRow
{
    // Also becomes the name of the test instance, so it has to be made of characters gtest
    // accepts.
    const char* name;
    ProtocolMode mode;
    uint8_t channel;
};

class SendPathResends : public testing::TestWithParam<ResendRow>
{
};

// The peer never acknowledges, so the message returns until the peer ends. The time-out is first
// computed here and compared with the host's own figure, then measured on the wire as the gap
// between two arrivals.
TEST_P(SendPathResends, UnacknowledgedMessagesComeBackAtTheirTimeout)
{
    const ResendRow row = GetParam();
    ConnectionConfig config = AllKinds();
    config.AckDelay = 60;
    config.AllCostTimeout = 40;
    // Only an upper limit here: on a local connection the computed time-out stays far below it, so
    // the test measures the formula and not the cap.
    config.ResendTimeout = 1200;
    SendHost sender(config, 2);
    Connected link(sender, row.mode, "noacks", 900);
    ASSERT_TRUE(link.ok);
    sender.PumpFor(30); // a ping or two: a round trip measured
    const NetConnection& connection = *sender.Protocol().GetConnection(link.id);
    const bool allCost = row.channel == kQosAllCost;
    // min(ResendTimeout, rtt x 1.14 + AckDelay x 1.5 + MinTimerTimeout x 2), MinTimerTimeout 1.
    const double rto = allCost ? 40.0 : std::min(1200.0, std::floor(connection.roundTripTime * 1.14 + 60 * 1.5 + 1 * 2));
    // A round trip of 8 ms gives 8 x 1.14 + 90 + 2 = 101.12, cut to 101. The all-cost kind ignores
    // the round trip and uses its fixed 40 ms.
    EXPECT_EQ(sender.Protocol().ResendTimeout(connection, allCost), uint32_t(rto));
    ASSERT_TRUE(sender.Send(link.id, row.channel, Pattern(24, 5)));
    sender.PumpUntil([&] { return link.peer.Ended(); }, 3000);
    std::vector<int> times;
    std::vector<std::string> bodies;
    for (const Dgram& dgram : Dgrams(link.peer))
    {
        std::string body;
        for (const std::string& text : dgram.tokens)
            body += text + " ";
        // Finds the message by its payload text, so datagrams that carry anything else, such as
        // pings, do not disturb the measured gaps.
        if (body.find(Hex(Pattern(24, 5))) == std::string::npos)
            continue;
        times.push_back(dgram.time);
        bodies.push_back(body);
    }
    // The first sending and two resends, which gives at least two gaps to take a median of.
    ASSERT_GE(times.size(), 3u);
    std::vector<int> gaps;
    for (size_t i = 1; i < times.size(); ++i)
    {
        EXPECT_EQ(bodies[i], bodies[0]) << "resent unchanged, with its first id";
        gaps.push_back(times[i] - times[i - 1]);
    }
    // The gap between two sendings as a rule: the peer stamps a datagram when it reads it and the
    // wheel runs late on a loaded machine, which stretches or shortens a few gaps; the median
    // rides them out (a wrong time-out misses it by far).
    // The round trip is measured again by every ping while the message waits, so a time-out can
    // fall as low as the one of a zero round trip (seen: 93 against the first 101 under load).
    std::sort(gaps.begin(), gaps.end());
    // With an even number of gaps this is the upper of the two middle ones.
    const int median = gaps[gaps.size() / 2];
    const double lowest = allCost ? 40.0 : std::floor(60 * 1.5 + 1 * 2);
    // The lower limit starts from a round trip of zero, which gives 90 + 2 = 92. With a first
    // time-out of 101 the accepted medians run from 89 to 113 in a normal build; for the all-cost
    // kind they run from 37 to 52.
    EXPECT_GE(median, int(lowest) - 3) << "the first time-out " << rto;
    EXPECT_LE(median, int(rto) + 12 * kSlow);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SendPathResends,
                         testing::Values(ResendRow{"CurrentReliable", kProtocolCurrent, kQosReliable},
                                         ResendRow{"CurrentAllCost", kProtocolCurrent, kQosAllCost},
                                         ResendRow{"LegacyReliable", kProtocolLegacy, kQosReliable}),
                         [](const testing::TestParamInfo<ResendRow>& info) { return std::string(info.param.name); });

// 40 reliable messages meet a ring of 32 slots. The first 32 must leave at once, and the other
// eight only after acknowledgements have freed slots, which the peer holds back for 300 ms.
TEST(SendPath, AFullResendRingWaitsForAcknowledgements)
{
    ConnectionConfig config = AllKinds();
    config.MaxCombinedReliableMessageSize = 10; // no combining: one ring slot per message
    config.ResendTimeout = 2000;
    // The time-out becomes at least 400 x 1.5 + 2 = 602 ms, and the cap of 2000 does not shorten
    // it. With a shorter one, resent copies would mix with the late first sendings and spoil the
    // count of 40.
    config.AckDelay = 400; // the resend time-out beyond the peer's 300 ms
    SendHost sender(config, 2);
    Connected link(sender, kProtocolLegacy, "ackdelay 300", 1500);
    ASSERT_TRUE(link.ok);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(sender.Send(link.id, 3, Pattern(40, i), false));
    uint8_t error = 0;
    ASSERT_TRUE(sender.host.RequestSend(link.id, error));
    sender.PumpUntil([&] { return link.peer.Ended(); }, 4000);
    std::vector<std::pair<int, int>> arrivals; // reliable id, time
    for (const Dgram& dgram : Dgrams(link.peer))
        for (const std::string& text : dgram.tokens)
        {
            MessageToken message;
            if (ParseMessage(text, message) && message.channel == 3)
                arrivals.emplace_back(message.reliableId, dgram.time);
        }
    int firstTime = -1;
    int lastEarly = -1;
    // Stands for "none yet" and is larger than a real time, so the minimum takes the first late
    // arrival.
    int firstLate = 1 << 30;
    for (const auto& [id, time] : arrivals)
    {
        if (firstTime < 0)
            firstTime = time;
        if (id <= 32)
            lastEarly = std::max(lastEarly, time);
        else
            firstLate = std::min(firstLate, time);
    }
    ASSERT_EQ(arrivals.size(), 40u) << "each once: acknowledged before its time-out";
    // The 32-slot ring holds the first 32; the rest wait for the acknowledgements 300 ms later.
    EXPECT_LT(lastEarly - firstTime, 100);
    // Ten milliseconds less than the peer's delay, because both times are stamped on arrival and
    // the first datagram may itself have been read a little late.
    EXPECT_GE(firstLate - firstTime, 290);
    EXPECT_EQ(arrivals.back().first, 40);
}

// One start, one SendMulticast for each target and one finish deliver the same bytes to two peers.
// No RequestSend is needed: the multicast calls get the worker to send on their own.
TEST(SendPath, AMulticastReachesEveryNamedConnection)
{
    SendHost sender(AllKinds(), 2);
    Connected first(sender, kProtocolCurrent, "ackdelay 0", 800);
    ASSERT_TRUE(first.ok);
    // Made only after the first link is up, because a link recognises its connection by the change
    // of the host's latest id.
    Connected second(sender, kProtocolCurrent, "ackdelay 0", 800);
    ASSERT_TRUE(second.ok);
    ASSERT_NE(first.id, second.id);
    const std::vector<uint8_t> bytes = Pattern(300, 12);
    uint8_t error = 0;
    ASSERT_TRUE(sender.host.StartSendMulticast(1, bytes.data(), 300, error));
    EXPECT_TRUE(sender.host.SendMulticast(first.id, error));
    EXPECT_TRUE(sender.host.SendMulticast(second.id, error));
    EXPECT_TRUE(sender.host.FinishSendMulticast(error));
    sender.PumpUntil([&] { return first.peer.Ended() && second.peer.Ended(); }, 3000);
    for (Connected* link : {&first, &second})
    {
        std::string got;
        for (const Dgram& dgram : Dgrams(link->peer))
            for (const std::string& text : dgram.tokens)
            {
                MessageToken message;
                if (ParseMessage(text, message) && message.channel == 1)
                {
                    // 300 bytes are below the fragment size, yet the channel is of a fragmented
                    // kind, so the message travels as fragment one of one.
                    EXPECT_EQ(message.fragmentCount, 1);
                    got += message.payload;
                }
            }
        EXPECT_EQ(got, Hex(bytes)) << link->id;
    }
}

// Here the host opens the connection and the peer accepts. Connect only reserves the id and posts
// an event; the handshake begins when a later turn runs that command.
TEST(SendPath, AHostConnectsThroughItsWorkerAndCountsWhatItSends)
{
    SendHost sender(AllKinds(), 2);
    PythonPeer peer("accept 3 0", sender.Protocol().GetLocalPort());
    ASSERT_GT(peer.port, 0);
    uint8_t error = 0;
    const uint16_t id = sender.host.Connect("127.0.0.1", static_cast<uint16_t>(peer.port), 0, error);
    ASSERT_EQ(id, 1);
    ASSERT_EQ(sender.posted.size(), 1u) << "the connect goes to the worker";
    ASSERT_TRUE(sender.PumpUntil([&] { return sender.connected == id && peer.HasLine("connected"); }, 5000));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(sender.Send(id, 0, Pattern(20, i)));
    sender.PumpUntil([&] { return peer.Ended(); }, 3000);
    // Ten messages of 20 bytes; every user packet counted with the IP and UDP header bytes of
    // the socket's family (a host bound to every interface has a dual-stack IPv6 socket).
    const uint32_t headerBytes = sender.Protocol().GetSocketFamily() == AF_INET ? 28 : 48;
    const SentTotals connection = sender.host.GetConnectionSentTotals(id, error);
    EXPECT_EQ(connection.messages, 10u);
    EXPECT_EQ(connection.userBytes, 200u);
    // The number of packets depends on how the messages happened to be grouped, so only a lower
    // limit is fixed, while messages and user bytes must be exact.
    EXPECT_GE(connection.packets, 1u);
    // systemBytes counts the datagrams as handed to the socket, and fullBytes adds the headers
    // below them. Three packets on an IPv6 socket would add 3 x 48 = 144 bytes.
    EXPECT_EQ(connection.fullBytes, connection.systemBytes + headerBytes * connection.packets);
    const SentTotals host = sender.host.GetHostSentTotals();
    EXPECT_EQ(host.messages, 10u);
    EXPECT_EQ(host.packets, connection.packets);
}

// Compares the host's counters with an independent count made by the peer at the other end of the
// socket. Sizes vary, so a counter that adds a fixed or wrong length for each message cannot agree
// by chance.
TEST(SendPath, OutgoingCountersEqualWhatThePeerReceived)
{
    SendHost sender(AllKinds(), 2);
    Connected link(sender, kProtocolCurrent, "quiet", 1500);
    ASSERT_TRUE(link.ok);
    // 1,000 messages of 1 to 97 bytes: sizes (i * 37) % 97 + 1, their sum in closed form below.
    uint32_t userBytes = 0;
    for (int i = 0; i < 1000; ++i)
    {
        // Sizes begin 1, 38, 75, 15 and so on. They go through each value from 1 to 97 once before
        // they repeat.
        const size_t size = size_t(i * 37 % 97 + 1);
        userBytes += uint32_t(size);
        // Every fiftieth message asks for a send and is followed by one worker turn, so the
        // messages go out in 20 batches and the queue is relieved in between.
        ASSERT_TRUE(sender.Send(link.id, 0, Pattern(size, i), i % 50 == 49));
        if (i % 50 == 49)
            sender.PumpOnce();
    }
    sender.PumpUntil([&] { return link.peer.Ended(); }, 4000);
    const std::string total = link.peer.Line("total ");
    ASSERT_FALSE(total.empty());
    // Skips the eight characters of "packets=" to reach the number; the next line does the same
    // with the six of "bytes=".
    const uint32_t packets = uint32_t(std::atol(total.c_str() + total.find("packets=") + 8));
    const uint32_t bytes = uint32_t(std::atol(total.c_str() + total.find("bytes=") + 6));
    // Every size 1..97 appears 10 times in 970 messages (37 and 97 are coprime), plus the first
    // 30 of the cycle again.
    uint32_t expectedUser = 10 * (97 * 98 / 2);
    // Message 970 starts the cycle anew after ten full rounds, so these 30 have the sizes of
    // messages 0 to 29.
    for (int i = 970; i < 1000; ++i)
        expectedUser += uint32_t(i * 37 % 97 + 1);
    EXPECT_EQ(userBytes, expectedUser);
    uint8_t error = 0;
    const SentTotals connection = sender.host.GetConnectionSentTotals(link.id, error);
    const uint32_t headerBytes = sender.Protocol().GetSocketFamily() == AF_INET ? 28 : 48;
    EXPECT_EQ(connection.messages, 1000u);
    EXPECT_EQ(connection.userBytes, expectedUser);
    EXPECT_EQ(connection.packets, packets) << total;
    EXPECT_EQ(connection.systemBytes, bytes) << total;
    EXPECT_EQ(connection.fullBytes, bytes + headerBytes * packets) << total;
    const SentTotals host = sender.host.GetHostSentTotals();
    // With a single connection the host's totals must be the same as that connection's.
    EXPECT_EQ(host.packets, packets);
    EXPECT_EQ(host.messages, 1000u);
}

// Keeps more data queued than the limiter lets through and has the peer count the bytes that
// arrive in a window of five seconds. The expected amount is 5 x 150,000 plus the full bucket of 2
// x 150,000, that is 1,050,000 bytes.
TEST(SendPath, BandwidthHoldsTheRateOverFiveSeconds)
{
    ConnectionConfig config = AllKinds();
    config.PacketSize = 1400;
    config.InitialBandwidth = 150000;
    config.BandwidthPeakFactor = 2.0f;
    config.MaxSentMessageQueueSize = 64;
    config.DisconnectTimeout = 10000;
    GlobalConfig global;
    SendHost sender(config, 2, global);
    // Connected multiplies the running time by kSlow. Dividing it here first keeps the peer at
    // about seven seconds in each build, in step with the sending loop, whose six seconds are not
    // scaled.
    Connected link(sender, kProtocolCurrent, "quiet window 5000", 7000 / kSlow);
    ASSERT_TRUE(link.ok);
    // Keep the queue full for longer than the peer's window.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(6000);
    const std::vector<uint8_t> bytes = Pattern(1300, 4);
    // The seconds this loop was kept from running past a few milliseconds (a loaded machine):
    // the limiter cannot send in them what it would have, at most the rate for each.
    double starved = 0.0;
    auto last = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end)
    {
        const auto now = std::chrono::steady_clock::now();
        // Only the part of a pause beyond 5 ms counts: a gap of 25 ms adds 0.020 s. Normal turns
        // with their short sleep add nothing.
        starved += std::max(0.0, std::chrono::duration<double>(now - last).count() - 0.005);
        last = now;
        // Tops the queue up to 32 messages on each turn, half of what it may hold, so the limiter
        // and not a lack of data decides how much is sent.
        while (sender.host.GetSendQueue(link.id)->GetQueuedCount() < 32)
            sender.Send(link.id, 0, bytes, false);
        uint8_t error = 0;
        sender.host.RequestSend(link.id, error);
        sender.PumpOnce();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    sender.PumpUntil([&] { return link.peer.Ended(); }, 4000);
    const std::string window = link.peer.Line("window ");
    ASSERT_FALSE(window.empty());
    const double wire = std::atof(window.c_str() + window.find("wire=") + 5);
    // The rate over five seconds and the bucket of peak factor x rate sent at once.
    const double expected = 150000.0 * 5 + 150000.0 * 2;
    // At most 1,102,500 bytes. A busy machine can only lower the count, so this side needs no
    // allowance for lost time.
    EXPECT_LE(wire, expected * 1.05) << window;
    // A loaded machine also delays the peer's own count (seen at 0.88 of the bound with the loop
    // starved only 0.04 s): the lower bound is looser than the upper one, and still fails a
    // limiter at three quarters of its rate (0.75 x 750,000 + 300,000 = 0.82 of the bound).
    EXPECT_GE(wire, (expected - 150000.0 * starved) * 0.85) << window << "; the sending loop was kept " << starved << " s from running";
    // Printed on success as well, so the margin to both limits can be read from the test output.
    std::printf("%s against %.0f (the loop kept %.3f s from running)\n", window.c_str(), expected, starved);
}
} // namespace MORIX_TEST_LOCAL
