// Connections against the Python peer (transport_wire.py peer, a state machine of its own over
// its own UDP socket on 127.0.0.1): connecting both ways in both generations, the version and
// checksum rows, attempts and time-outs, refusals and disconnects by reason, pings with their
// round trip and bandwidth, and repeated requests. The test thread is the host's reactor and its
// one worker: it drains the socket, dispatches, processes and ticks the wheel.
#include "Modules/MNET/Protocol/HostProtocol.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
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
using morix::test::ConsoleCapture;

#if defined(__SANITIZE_ADDRESS__)
// Factor by which PumpUntil stretches its waits and by which the timing checks widen their upper
// tolerances, as address-sanitised code runs slower. A wait of 5000 ms becomes 15000 ms with a
// factor of 3.
constexpr int kSlow = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// This test sits in an #if of its own because a preprocessor without __has_feature could not parse
// the call, even behind a defined() in the same condition.
constexpr int kSlow = 3;
#else
constexpr int kSlow = 1;
#endif
#else
constexpr int kSlow = 1;
#endif

// Snapshot taken inside the postEvent callback. A connection's fields change again afterwards, by
// a reset for instance, so the tests judge the error and state recorded here instead of reading
// the connection later.
struct Event
{
    TransportEvent kind;
    uint16_t connectionId;
    TransportError error;
    // The state before the callback's own change: a connect is recorded before the connection is
    // stored as established. For disconnects it tells a reset (kConnDisconnected) from a drop
    // (kConnDropped).
    uint32_t state;
};

// Short time-outs keep each scenario to seconds. The tests' expected numbers rest on these values:
// the gaps between requests on ConnectTimeout, the silence test's bounds on DisconnectTimeout and
// PingTimeout. Change one and the rows that use it must follow.
ConnectionConfig TestConfig()
{
    ConnectionConfig config;
    // The reliable channel is what gives the connections a 12-byte header, which the first test
    // checks.
    config.AddChannel(kQosReliable);
    config.AddChannel(kQosUnreliable);
    config.ConnectTimeout = 100;
    config.PingTimeout = 100;
    config.ReducedPingTimeout = 50;
    config.DisconnectTimeout = 1000;
    config.MinUpdateTimeout = 10;
    config.MaxConnectionAttempt = 10;
    return config;
}

// Eight hex digits of the checksum, as they stand in the peer's lines and arguments. With
// littleEndian the four bytes are reversed first: 0x12345678 gives "78563412" instead of
// "12345678".
std::string CrcHex(uint32_t crc, bool littleEndian)
{
    // Eight digits and the terminating zero.
    char text[9];
    if (littleEndian)
        crc = (crc >> 24) | ((crc >> 8) & 0xFF00) | ((crc << 8) & 0xFF0000) | (crc << 24);
    std::snprintf(text, sizeof(text), "%08x", crc);
    return text;
}

// A host driven wholly by the calling thread: nothing is received and no timer fires unless a test
// pumps. The callbacks hold its address and it owns a raw block, so an instance must stay where it
// was built and must not be copied.
class TestHost
{
public:
    // Opens the socket at once, so GetLocalPort can be handed to a peer right after construction.
    // The port is not set here, and the tests ask for the one they got.
    explicit TestHost(const ConnectionConfig& config, uint16_t connections = 4) : topology(config, connections), manager(GlobalConfig())
    {
        HostProtocolSetup setup;
        setup.topology = &topology;
        setup.manager = &manager;
        setup.connectionCount = connections;
        // Neither callback captures anything; both find their host through the context pointer,
        // which is set to this below.
        setup.events.deliverMessage = [](void* context, NetMessage* message) {
            TestHost* host = static_cast<TestHost*>(context);
            NetMessage* data = message;
            // A state update's notification carries no data: the channel's cell holds it.
            if (message->data == nullptr)
                data = host->protocol.TakeLatestStateUpdate(message->connectionId, message->channelId);
            // The bytes are copied out before any record is released, since delivered outlives the
            // records. The combined flag too comes from the record that holds the data, not from
            // the notification.
            if (data != nullptr)
                host->delivered.push_back(
                    {message->channelId, data->combined, std::vector<uint8_t>(data->data, data->data + data->length)});
            // For a state update two records are in hand, the notification and the one taken from
            // the cell, and each needs its own release. For other messages both pointers name one
            // record, which must go back once.
            if (data != message)
                host->protocol.ReleaseMessage(data);
            host->protocol.ReleaseMessage(message);
        };
        setup.events.postEvent = [](void* context, TransportEvent kind, const NetMessage& event) {
            TestHost* host = static_cast<TestHost*>(context);
            NetConnection* connection = host->protocol.GetConnection(event.connectionId);
            // Recorded before the store below, or a connect event would show the state the test
            // itself has set.
            host->events.push_back(Event{kind, event.connectionId, connection->error, connection->State()});
            // The host reports a connect to its user and the connection becomes established.
            if (kind == kEventConnect)
                StoreConnectionState(*connection->slot, kConnEstablished);
        };
        setup.events.context = this;
        opened = protocol.OpenHostSocket(setup);
        // The wheel starts at the present time, on the same clock that every later TickTimers call
        // reads.
        wheel.Init(1, 12000, NetTimeMs());
        handlers = protocol.TimerHandlers();
        // Raw memory for a packet header with its bytes behind it, hence the placement new. The
        // capacity set below must not exceed the 2048 bytes asked for here.
        m_Block = MORIX_MALLOC_ALIGNED(kMemMnet, 176 + 2048, 16);
        packet = new (m_Block) NetPacket();
        packet->capacity = 2048;
        // The checksum of this configuration's channels. Tests pass it to the peer, or compare it
        // with what the peer read from the host's requests.
        ConnectionConfig copy = config;
        crc = ComputeConfigCrc(copy, copy.Channels.data(), copy.ChannelSize());
    }
    ~TestHost()
    {
        // Placement new has no matching delete: the destructor is called by hand while the block
        // still exists, then the block is freed under the tag it was allocated with.
        packet->~NetPacket();
        MORIX_FREE(kMemMnet, m_Block);
    }

    // One turn of reactor and worker: read datagrams until the socket gives none, then tick the
    // timers once. Draining first means a datagram that has already arrived is handled before a
    // time-out is judged in the same turn.
    void PumpOnce()
    {
        // Packets come from the manager's pool, as the reactor takes them: messages delivered
        // from one keep it until they are given back.
        while (NetPacket* received = protocol.TakeReceivePacket())
        {
            // Zero or less ends the drain, whether the socket was empty or the receive failed. The
            // packet taken for that attempt holds nothing and goes straight back, or each turn
            // would cost the pool one.
            if (protocol.ReceiveDatagram(*received) <= 0)
            {
                protocol.ReleasePacket(received);
                break;
            }
            const uint8_t* data = received->Data();
            // Two leading zero bytes mark a system packet. The length is tested first, so a
            // datagram of one byte is not read past its end and takes the user path.
            const bool system = received->length >= 2 && data[0] == 0 && data[1] == 0;
            // The early dispatch names the worker to process the packet, or kNoWorker when there
            // is nothing left to process. With a single worker here, the number itself does not
            // matter.
            const uint8_t worker = system ? protocol.DispatchSystemPacketEarly(*received) : protocol.DispatchUserPacketEarly(*received);
            if (worker != kNoWorker)
                protocol.ProcessPacket(wheel, *received);
            // Given back whether it was processed or not.
            protocol.ReleasePacket(received);
        }
        wheel.TickTimers(handlers, NetTimeMs());
    }
    // Pumps about once a millisecond until done holds or the scaled time is over. A condition that
    // is constantly false turns it into a plain wait during which the host stays alive, and
    // several tests use it so.
    bool PumpUntil(const std::function<bool()>& done, int milliseconds)
    {
        // A steady clock, so a change of the system time neither cuts the wait short nor extends
        // it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds * kSlow);
        while (std::chrono::steady_clock::now() < end)
        {
            PumpOnce();
            if (done())
                return true;
            // Gives the peer process time to run instead of spinning on an empty socket.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asked once more, because the condition may have come true during the last sleep, after
        // the loop's last check.
        return done();
    }
    // Connects slot 1 to the peer's port; answers the connection id.
    uint16_t Connect(int port)
    {
        // A worker's wheel is ticking when a command arrives; catch up as one would have.
        wheel.TickTimers(handlers, NetTimeMs());
        // Room for a socket address of whichever family the host's socket has. The family is
        // passed to the resolver so that the result fits that socket.
        uint8_t address[128];
        const int32_t length =
            ResolveNumericAddress("127.0.0.1", static_cast<uint16_t>(port), address, sizeof(address), protocol.GetSocketFamily());
        // Id 0 means no slot was free. The same value is what Connect answers on failure, so
        // callers need just one check.
        const uint16_t id = protocol.ClaimSlot();
        if (length < 0 || id == 0 || !protocol.BeginConnect(id, reinterpret_cast<const sockaddr*>(address), static_cast<uint32_t>(length)))
            return 0;
        // Called directly in place of a worker taking the command from its queue. The slot's
        // current session must go with it: a command with another session is ignored as stale.
        protocol.ConnectionCommand(wheel, id, protocol.GetSlot(id)->session);
        return id;
    }
    // The first recorded event of that kind; id 0 matches any connection. The pointer leads into
    // the events vector, so further pumping may invalidate it. Look the event up after the pump,
    // not before.
    const Event* Find(TransportEvent kind, uint16_t id = 0) const
    {
        for (const Event& event : events)
            if (event.kind == kind && (id == 0 || event.connectionId == id))
                return &event;
        return nullptr;
    }

    // Order matters: members are destroyed in reverse, so the protocol goes before the manager and
    // the topology whose addresses it was given.
    HostTopology topology;
    NetLibraryManager manager;
    HostProtocol protocol;
    NetTimerWheel wheel;
    NetTimerHandlers handlers;
    // A packet for tests that write a datagram by hand and pass it to ProcessPacket themselves.
    // PumpOnce does not touch it and takes its packets from the pool.
    NetPacket* packet = nullptr;
    std::vector<Event> events;
    // One delivered message, with its own copy of the bytes. The vector's order is the order of
    // delivery, which the channel tests rely on.
    struct Delivered
    {
        uint8_t channel;
        bool combined;
        std::vector<uint8_t> bytes;
    };
    std::vector<Delivered> delivered;
    // What OpenHostSocket returned. It is true even when the port was taken, so IsOpen has to be
    // asked as well to know that there is a socket.
    bool opened = false;
    uint32_t crc = 0;

private:
    // The allocation beneath packet, kept untyped for the free.
    void* m_Block = nullptr;
};

// The second host asks for the port the first one holds. It gets no manager and no callbacks,
// which is enough here as it is not pumped.
TEST(HostProtocol, OpensItsSocketAndLogsAPortInUse)
{
    TestHost first(TestConfig());
    ASSERT_TRUE(first.opened);
    ASSERT_TRUE(first.protocol.IsOpen());
    const int port = first.protocol.GetLocalPort();
    EXPECT_GT(port, 0);
    morix::test::LogCapture log;
    ConnectionConfig config = TestConfig();
    HostTopology topology(config, 2);
    HostProtocol second;
    HostProtocolSetup setup;
    setup.topology = &topology;
    setup.connectionCount = 2;
    setup.port = static_cast<uint16_t>(port);
    // A port in use does not fail the call: it logs, leaves the host without a socket, and still
    // sets up the slots, as the loop below checks.
    EXPECT_TRUE(second.OpenHostSocket(setup));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(log.Contains("Cannot open socket on ip {*} and port {" + std::to_string(port) +
                             "}; check please your network, most probably port has been already occupied"));
    for (uint16_t id = 1; id <= 2; ++id)
    {
        EXPECT_EQ(second.GetSlot(id)->state.load(), kConnFree);
        // Shift binds tighter than the mask, so this reads bit 8 of the session. As that bit is
        // set, a session cannot be zero.
        EXPECT_EQ(second.GetSlot(id)->session >> 8 & 1, 1) << "a session's low bit travels set, in its second byte";
        EXPECT_EQ(second.GetConnection(id)->headerSize, 12) << "a reliable channel asks for 32-bit acknowledgements";
        // Starts at the largest value, so the first measured round trip is bound to be no greater
        // and replaces it.
        EXPECT_EQ(second.GetConnection(id)->smallestRoundTripTime, 0xFFFFFFFFu);
    }
    // The header size follows the acknowledgement kind.
    const uint16_t sizes[] = {6, 12, 16, 20, 24};
    // The index is the AcksType. Type 0 gives 6 bytes; the others add a 2-byte acknowledgement id
    // and a window of 32, 64, 96 or 128 bits. For type 2 that is 6 + 2 + 8 = 16. The channel is
    // unreliable so that it does not itself ask for acknowledgements.
    for (uint32_t acks = 0; acks < 5; ++acks)
    {
        ConnectionConfig withAcks;
        withAcks.AddChannel(kQosUnreliable);
        withAcks.AcksType = acks;
        TestHost host(withAcks, 1);
        EXPECT_EQ(host.protocol.GetConnection(1)->headerSize, sizes[acks]) << acks;
    }
}

// Both ends measure the same loopback, so the engine's figure is checked against the peer's and
// not against a fixed number, which would depend on the machine.
TEST(HostProtocol, ConnectsToThePeerAndMeasuresTheRoundTrip)
{
    TestHost host(TestConfig());
    // The peer holds every ping 20 ms and reports 10 ms less: the engine's round trip is the
    // loopback's plus those 10 ms, the peer's own measure the loopback's alone.
    PythonPeer peer("accept 12 20 10", host.protocol.GetLocalPort());
    ASSERT_GT(peer.port, 0);
    const uint16_t id = host.Connect(peer.port);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(host.PumpUntil([&] { return peer.Ended(); }, 10000)) << "the peer did not finish";
    EXPECT_EQ(peer.Line("request"), "request version=01000300 crc=" + CrcHex(host.crc, false));
    ASSERT_TRUE(peer.HasLine("connected"));
    const Event* connect = host.Find(kEventConnect, id);
    ASSERT_NE(connect, nullptr);
    NetConnection* connection = host.protocol.GetConnection(id);
    EXPECT_EQ(connection->protocolMode, kProtocolCurrent);
    EXPECT_EQ(connection->peerId, 5);
    // Skips the 11 characters of "python-rtt " to reach the number.
    const int pythonRtt = std::atoi(peer.Line("python-rtt").c_str() + 11);
    ASSERT_GE(pythonRtt, 0);
    // If the peer measured 0 ms, the engine must have between 8 and 12, or between 4 and 16 with a
    // kSlow of 3.
    EXPECT_LE(std::abs(int(connection->smallestRoundTripTime) - (pythonRtt + 10)), 2 * kSlow)
        << "engine " << connection->smallestRoundTripTime << " python " << pythonRtt;
    // Both sides' clocks count whole milliseconds, each rounding can take one off the 10.
    EXPECT_GE(connection->roundTripTime, 8u);
    EXPECT_NE(connection->clockOffset, 0) << "the peer's clock started elsewhere";
}

TEST(HostProtocol, FallsBackToTheLegacyGenerationAndBack)
{
    // The versions are those named by the peer's successive refusals. The requests are what the
    // host must have sent in order, so their number also shows where the retries stop.
    struct Row
    {
        const char* versions;
        bool accept;
        std::vector<std::string> requests;
        TransportError error;
        ProtocolMode mode;
        const char* line;
    };
    // Built just for its checksum. The hosts in the loop use the same configuration and therefore
    // have the same one.
    TestHost probe(TestConfig());
    const std::string current = "request version=01000300 crc=" + CrcHex(probe.crc, false);
    // The generations write their fields in opposite byte orders: version and checksum are both
    // turned round compared with the current request above.
    const std::string legacy = "request version=00010001 crc=" + CrcHex(probe.crc, true);
    const Row rows[] = {
        // A refusal naming the legacy version: the next attempt speaks legacy, and is accepted.
        {"00010001", true, {current, legacy}, kErrOk, kProtocolLegacy, nullptr},
        // An unknown version: retry in legacy; refused again, the connect ends.
        {"00000000,00000000", false, {current, legacy}, kErrVersionMismatch, kProtocolUnknown, "Log: Library version mismatch\n"},
        // A peer refusing the very generation it names: the legacy fallback was that, so the
        // connect ends instead of retrying it for ever.
        {"00010001,00010001", false, {current, legacy}, kErrVersionMismatch, kProtocolUnknown, "Log: Library version mismatch\n"},
        // Legacy refused naming the current version switches back.
        {"00000000,00030001", true, {current, legacy, current}, kErrOk, kProtocolCurrent, nullptr},
    };
    for (const Row& row : rows)
    {
        ConsoleCapture console(true);
        TestHost host(TestConfig());
        // Refusal reason 9 is the version mismatch: the rows that end in failure expect
        // kErrVersionMismatch from it.
        PythonPeer peer(std::string("refuse 9 ") + row.versions + (row.accept ? " accept" : ""), host.protocol.GetLocalPort());
        const uint16_t id = host.Connect(peer.port);
        ASSERT_TRUE(host.PumpUntil([&] { return peer.Ended(); }, 10000)) << row.versions;
        std::vector<std::string> requests;
        // A search that may match at position 0 alone is a starts-with test. It leaves out the
        // peer's "later request no", which has the word further in.
        for (const std::string& line : peer.Lines())
            if (line.rfind("request", 0) == 0)
                requests.push_back(line);
        EXPECT_EQ(requests, row.requests) << row.versions;
        if (row.accept)
        {
            ASSERT_NE(host.Find(kEventConnect, id), nullptr) << row.versions;
            EXPECT_EQ(host.protocol.GetConnection(id)->protocolMode, row.mode) << row.versions;
        }
        else
        {
            const Event* event = host.Find(kEventDisconnect, id);
            ASSERT_NE(event, nullptr) << row.versions;
            EXPECT_EQ(event->error, row.error);
            EXPECT_EQ(event->state, kConnDisconnected) << "a refused connect is reset, not dropped";
            // The peer went on listening after its last refusal and heard nothing more, so the
            // connect has really ended.
            EXPECT_EQ(peer.Line("later"), "later request no");
        }
        if (row.line != nullptr)
        {
            EXPECT_NE(console.Text().find(row.line), std::string::npos) << console.Text();
        }
    }
}

// The peer is the one who connects here. A legacy request passes with its checksum in either byte
// order, a current one with the big-endian form alone. Reason 9 answers an unacceptable version,
// reason 10 a wrong checksum.
TEST(HostProtocol, AcceptsOrRefusesRequestsByVersionAndChecksum)
{
    TestHost probe(TestConfig());
    const std::string big = CrcHex(probe.crc, false);
    const std::string little = CrcHex(probe.crc, true);
    struct Row
    {
        std::string version;
        std::string crc;
        const char* answer; // accepted, or the refusal's line
        // kProtocolUnknown also marks the rows that expect a refusal, and the loop branches on it.
        ProtocolMode mode;
    };
    const Row rows[] = {
        {"00010001", little, "accepted", kProtocolLegacy},
        {"01000100", little, "accepted", kProtocolLegacy},
        {"00010001", big, "accepted", kProtocolLegacy},
        {"01000300", big, "accepted", kProtocolCurrent},
        {"00030001", big, "accepted", kProtocolCurrent},
        {"01000300", little, "refused reason=10 version=00010001 own=0 receiver=5 session=0000", kProtocolUnknown},
        {"01000200", big, "refused reason=9 version=00010001 own=0 receiver=5 session=0000", kProtocolUnknown},
        {"00000000", big, "refused reason=9 version=00010001 own=0 receiver=5 session=0000", kProtocolUnknown},
        {"00010001", "12345678", "refused reason=10 version=00010001 own=0 receiver=5 session=0000", kProtocolUnknown},
    };
    for (const Row& row : rows)
    {
        // A new host for each row, so the request lands in slot 1 and nothing is left from the row
        // before.
        TestHost host(TestConfig(), 2);
        PythonPeer peer("connect " + row.version + " " + row.crc, host.protocol.GetLocalPort());
        ASSERT_TRUE(host.PumpUntil([&] { return peer.Ended(); }, 5000)) << row.version;
        // A peer that printed nothing gives an empty answer and a readable mismatch, not an access
        // past the end of the list.
        const std::string answer = peer.Lines().size() > 0 ? peer.Lines()[0] : "";
        // Compares as many characters as the row has, since the peer's line goes on: after
        // "accepted" comes the echoed session that is checked further down.
        EXPECT_EQ(answer.substr(0, std::strlen(row.answer)), row.answer) << row.version << " " << row.crc;
        if (row.mode == kProtocolUnknown)
        {
            EXPECT_EQ(host.protocol.GetSlot(1)->state.load(), kConnFree) << "a refused request frees its slot";
            continue;
        }
        // The peer can finish before the host has read its last datagram, so pumping goes on until
        // the connect is reported.
        ASSERT_TRUE(host.PumpUntil([&] { return host.Find(kEventConnect, 1) != nullptr; }, 2000)) << row.version;
        EXPECT_EQ(host.protocol.GetConnection(1)->protocolMode, row.mode) << row.version;
        EXPECT_EQ(host.protocol.GetConnection(1)->peerId, 5);
        // The answering ping echoes the requester's session with its bytes reversed.
        EXPECT_NE(answer.find("echo=2b4d"), std::string::npos) << answer;
    }
}

TEST(HostProtocol, SilentPeerGetsItsAttemptsThenTimesOut)
{
    struct Row
    {
        uint8_t attempts;
        int requests;
    };
    // The last attempt sends nothing and ends the connect instead, so a limit of N gives N - 1
    // requests: 10 gives 9, 3 gives 2, and 1 gives none.
    for (const Row row : {Row{10, 9}, Row{1, 0}, Row{3, 2}})
    {
        ConsoleCapture console(true);
        ConnectionConfig config = TestConfig();
        config.MaxConnectionAttempt = row.attempts;
        TestHost host(config);
        PythonPeer peer("silent 600", host.protocol.GetLocalPort());
        const uint16_t id = host.Connect(peer.port);
        ASSERT_TRUE(host.PumpUntil([&] { return peer.Ended(); }, 5000));
        const std::string line = peer.Line("requests");
        // The number follows the 9 characters of "requests ".
        EXPECT_EQ(std::atoi(line.c_str() + 9), row.requests) << line;
        // The requests come a connect time-out apart: none before its time since the first (a
        // request the peer read late makes the next gap as much shorter), none long after the last.
        const std::string gaps = line.substr(line.find("gaps ") + 5);
        // Fewer than two requests have no gap between them to check.
        if (row.requests > 1)
        {
            size_t start = 0;
            int sinceFirst = 0;
            int count = 0;
            while (start < gaps.size())
            {
                const int gap = std::atoi(gaps.c_str() + start);
                sinceFirst += gap;
                ++count;
                // The lower bound is on the sum, not on the single gap. Gaps of 130 and 75 pass,
                // as 130 >= 90 and 205 >= 180, although 75 alone is under 90. The upper bound is
                // per gap: 160 ms, or 280 ms with a kSlow of 3.
                EXPECT_GE(sinceFirst, 90 * count) << gaps;
                EXPECT_LE(gap, 100 + 60 * kSlow) << gaps;
                const size_t comma = gaps.find(',', start);
                // Without a further comma, start moves to the end of the text and the loop stops.
                start = comma == std::string::npos ? gaps.size() : comma + 1;
            }
        }
        const Event* event = host.Find(kEventDisconnect, id);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->error, kErrTimeout);
        // Running out of attempts drops the connection, unlike a refusal, which resets it to
        // kConnDisconnected.
        EXPECT_EQ(event->state, kConnDropped);
        EXPECT_NE(console.Text().find("Log: cannot connect after {" + std::to_string(row.attempts) + "} attempt address {"),
                  std::string::npos)
            << console.Text();
    }
}

// The same reason gives the same error and log line whether it comes as a refusal or as a later
// disconnect; the recorded state is what differs.
TEST(HostProtocol, RefusalsAndDisconnectsByReason)
{
    struct Row
    {
        const char* scenario;
        TransportError error;
        uint32_t state;
        const char* line;
    };
    const Row rows[] = {
        // Refusals while connecting reset the connection.
        {"refuse 4 00030001", kErrNoResources, kConnDisconnected, "Log: Connected peer has not got free resources\n"},
        {"refuse 10 00030001", kErrConfigMismatch, kConnDisconnected, "Log: Channel configuration mismatch\n"},
        {"refuse 7 00030001", kErrBadMessage, kConnDisconnected, "Error: Hack attack in disconnect packet\n"},
        {"refuse 0 00030001", kErrOk, kConnDisconnected, nullptr},
        // A peer's disconnect of an established connection drops it.
        {"disconnect 0", kErrOk, kConnDropped, nullptr},
        {"disconnect 4", kErrNoResources, kConnDropped, "Log: Connected peer has not got free resources\n"},
        {"disconnect 10", kErrConfigMismatch, kConnDropped, "Log: Channel configuration mismatch\n"},
        {"disconnect 7", kErrBadMessage, kConnDropped, "Error: Hack attack in disconnect packet\n"},
    };
    for (const Row& row : rows)
    {
        ConsoleCapture console(true);
        TestHost host(TestConfig());
        PythonPeer peer(row.scenario, host.protocol.GetLocalPort());
        const uint16_t id = host.Connect(peer.port);
        ASSERT_TRUE(host.PumpUntil([&] { return host.Find(kEventDisconnect, id) != nullptr; }, 5000)) << row.scenario;
        const Event* event = host.Find(kEventDisconnect, id);
        EXPECT_EQ(event->error, row.error) << row.scenario;
        EXPECT_EQ(event->state, row.state) << row.scenario;
        if (row.line != nullptr)
        {
            EXPECT_NE(console.Text().find(row.line), std::string::npos) << row.scenario << ": " << console.Text();
        }
        // Lets the peer finish its scenario before both go out of scope. The result is not needed,
        // as the checks are already made.
        host.PumpUntil([&] { return peer.Ended(); }, 3000);
    }
}

// The peer reports overflow with its pings, each report lowers the host's allowed rate, and a rate
// of zero closes the connection.
TEST(HostProtocol, OverflowReportsShrinkTheRateUntilTheConnectionCloses)
{
    ConsoleCapture console(true);
    ConnectionConfig config = TestConfig();
    // A low start keeps the test short, as a higher rate needs more pings to reach zero.
    config.InitialBandwidth = 64;
    config.OverflowDropThreshold = 5;
    TestHost host(config);
    PythonPeer peer("overflow 5 100", host.protocol.GetLocalPort());
    const uint16_t id = host.Connect(peer.port);
    ASSERT_TRUE(host.PumpUntil([&] { return host.Find(kEventDisconnect, id) != nullptr; }, 10000));
    host.PumpUntil([&] { return peer.Ended(); }, 8000);
    // 64 shrinks by an eighth, truncated, per report: the pings until it reaches 0.
    int reports = 0;
    // The same integer arithmetic as the limiter is expected to use: 64, 56, 49, 42, 36, 31, 27,
    // 23, 20, 17, 14, 12, 10, 8, 7, 6, 5, 4, 3, 2, 1, then 0. That makes 21 reports. Truncation is
    // what lets the rate reach zero at all.
    for (uint32_t rate = 64; rate != 0; rate = rate * 7 / 8)
        ++reports;
    EXPECT_EQ(std::atoi(peer.Line("answered").c_str() + 9), reports) << peer.Line("answered");
    const Event* event = host.Find(kEventDisconnect, id);
    // A close for lack of bandwidth carries the time-out error; the warning checked below is what
    // tells the two apart.
    EXPECT_EQ(event->error, kErrTimeout);
    EXPECT_NE(
        console.Text().find("Warning: From ping, allowed bandwidth is zero; connection {" + std::to_string(id) + "} will be closed\n"),
        std::string::npos);
}

TEST(HostProtocol, RateGrowsByAnEighthOrDoublesWhenTruncationKeepsIt)
{
    TestHost host(TestConfig());
    PythonPeer peer("accept 6 0", host.protocol.GetLocalPort());
    const uint16_t id = host.Connect(peer.port);
    ASSERT_TRUE(host.PumpUntil([&] { return host.Find(kEventConnect, id) != nullptr; }, 5000));
    NetConnection* connection = host.protocol.GetConnection(id);
    struct Row
    {
        uint32_t before, after;
    };
    // An eighth is added, truncated: 100 + 12 = 112 and 8 + 1 = 9. For 7 the eighth is 0 and the
    // rate would stay at 7 for good, so it doubles to 14.
    for (const Row row : {Row{7, 14}, Row{100, 112}, Row{8, 9}})
    {
        // The test thread is the worker, so it may set the limiter directly between two pumps.
        connection->limiter.SetRate(row.before);
        const uint32_t expected = connection->packetsExpected;
        // A change in packetsExpected shows that the peer's next ping was taken, which is the
        // moment the rate grows.
        ASSERT_TRUE(host.PumpUntil([&] { return connection->packetsExpected != expected; }, 2000));
        EXPECT_EQ(connection->limiter.GetCurrentRate(), row.after) << row.before;
    }
    // The peer must be silent before the hand-written ping, or one of its own pings could change
    // the values compared below.
    host.PumpUntil([&] { return peer.Ended(); }, 3000);

    // A ping naming another session for its receiver is counted and changes nothing else.
    PingPacket ping;
    // One past the newest id received, so the packet counts as new and is not taken for a
    // duplicate.
    ping.packetId = static_cast<uint16_t>(connection->receivedPackets.GetNewest() + 1);
    ping.session = connection->peerSession;
    ping.senderConnectionId = 5;
    ping.receiverConnectionId = id;
    ping.sentTime = 12345;
    ping.overflowPercent = 0;
    // Flipping one bit makes the session differ for certain. The sender's side of the ping is
    // right, so this is the one thing wrong with it.
    ping.receiverSession = static_cast<uint16_t>(connection->slot->session ^ 0x0100);
    host.packet->length = static_cast<uint16_t>(WritePing(host.packet->Data(), ping));
    host.packet->receiveTime = NetTimeMs();
    // Taken just before the call: the counter must move by one, while the rate and the peer's
    // clock, which a proper ping may change, must stay.
    const uint32_t expected = connection->packetsExpected;
    const uint32_t rate = connection->limiter.GetCurrentRate();
    const uint32_t clock = connection->peerClock;
    host.protocol.ProcessPacket(host.wheel, *host.packet);
    EXPECT_EQ(connection->packetsExpected, expected + 1);
    EXPECT_EQ(connection->receivedPackets.GetNewest(), ping.packetId);
    EXPECT_EQ(connection->limiter.GetCurrentRate(), rate);
    EXPECT_EQ(connection->peerClock, clock);
}

TEST(HostProtocol, SilenceBeyondTheDisconnectTimeoutCloses)
{
    ConsoleCapture console(true);
    TestHost host(TestConfig());
    PythonPeer peer("accept 3 0", host.protocol.GetLocalPort());
    const uint16_t id = host.Connect(peer.port);
    ASSERT_TRUE(host.PumpUntil([&] { return peer.Ended(); }, 5000));
    // Read once the peer has ended and before the time-out closes the connection, so it marks the
    // last datagram heard.
    const uint32_t lastHeard = host.protocol.GetConnection(id)->lastReceiveTime;
    ASSERT_TRUE(host.PumpUntil([&] { return host.Find(kEventDisconnect, id) != nullptr; }, 5000));
    const uint32_t closed = NetTimeMs();
    EXPECT_EQ(host.Find(kEventDisconnect, id)->error, kErrTimeout);
    // Unsigned subtraction gives the right span even if the millisecond counter wraps between the
    // two readings.
    EXPECT_GE(closed - lastHeard, 1000u);
    // The upper limit comes to 1150 ms, or 1250 ms with a kSlow of 3.
    EXPECT_LE(closed - lastHeard, 1000u + 100u + 50u * kSlow) << "within one ping interval of the time-out";
    EXPECT_NE(console.Text().find("Log: connection {" + std::to_string(id) + "} has been disconnected by timeout; address {"),
              std::string::npos);
}

TEST(HostProtocol, ARepeatedRequestClaimsOneFurtherSlotOnly)
{
    // Eight slots, so that a repeat which gets no further slot is held back by the rule and not by
    // a full table.
    TestHost host(TestConfig(), 8);
    PythonPeer peer("repeat 5 " + CrcHex(host.crc, false) + " 1.6", host.protocol.GetLocalPort());
    ASSERT_TRUE(host.PumpUntil([&] { return peer.Ended(); }, 8000));
    // The first request took slot 1 and a repeat took slot 2; the later repeats were given no
    // other.
    EXPECT_EQ(peer.Line("answers"), "answers 1 2");
    EXPECT_EQ(peer.Line("forged"), "forged answered no");
    // The unused first slot is dropped by its time-out; the completed one lives on.
    const Event* dropped = host.Find(kEventDisconnect, 1);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->error, kErrTimeout);
    EXPECT_NE(host.Find(kEventConnect, 2), nullptr);
    EXPECT_EQ(host.Find(kEventDisconnect, 2), nullptr);
    // The rest of the table is untouched, which also shows that the forged answer claimed nothing.
    for (uint16_t id = 3; id <= 8; ++id)
        EXPECT_EQ(host.protocol.GetSlot(id)->state.load(), kConnFree) << id;
}

TEST(HostProtocol, ConnectionsOfOnePeerSharingASessionAreNoRepeats)
{
    // Two connections of one host may draw the same 16-bit session; the second is no repeat of
    // the first, whose own repeat already took the one further slot.
    TestHost host(TestConfig(), 8);
    PythonPeer peer("twins " + CrcHex(host.crc, false), host.protocol.GetLocalPort());
    ASSERT_TRUE(host.PumpUntil([&] { return peer.Ended(); }, 6000));
    // The peer's connection 5 holds two slots, for its request and its repeat, and connection 6
    // gets the third though it has the same session.
    EXPECT_EQ(peer.Line("slots"), "slots 3 for 5,5,6");
    EXPECT_EQ(peer.Line("refusals"), "refusals 0 ");
}

// The same scenario as above with two slots: connection 5 and its repeat fill the table, so
// connection 6 finds none.
TEST(HostProtocol, ARequestFindingNoFreeSlotIsRefused)
{
    ConsoleCapture console(true);
    TestHost host(TestConfig(), 2);
    PythonPeer peer("twins " + CrcHex(host.crc, false), host.protocol.GetLocalPort());
    ASSERT_TRUE(host.PumpUntil([&] { return peer.Ended(); }, 6000));
    EXPECT_EQ(peer.Line("slots"), "slots 2 for 5,5");
    // Reason 4 is the lack of resources. The refusal names the requester's id, 6, as its receiver
    // and 0 as its own, since no slot stands behind it.
    EXPECT_EQ(peer.Line("refusals"), "refusals 1 reason=4 version=00030001 own=0 receiver=6");
    EXPECT_NE(console.Text().find("Warning: no free slot for incoming connection\n"), std::string::npos);
}

// Two steps: RequestDisconnect marks the wish in the slot's state, and ConnectionCommand, run by
// the worker, carries it out. An abort goes the same way but sends the peer nothing.
TEST(HostProtocol, AUserDisconnectTellsThePeerAndResets)
{
    for (const bool abort : {false, true})
    {
        TestHost host(TestConfig());
        PythonPeer peer(abort ? "hangup 2" : "hangup 10", host.protocol.GetLocalPort());
        const uint16_t id = host.Connect(peer.port);
        ASSERT_TRUE(host.PumpUntil([&] { return host.Find(kEventConnect, id) != nullptr; }, 5000));
        // Read while the connection stands. It is needed for the command and again at the end, to
        // be compared with the bytes the peer received.
        const uint16_t session = host.protocol.GetSlot(id)->session;
        ASSERT_TRUE(host.protocol.RequestDisconnect(id, abort));
        // The flipped bit makes this a command for another connection of the same slot. The state
        // must still be the requested one afterwards.
        host.protocol.ConnectionCommand(host.wheel, id, static_cast<uint16_t>(session ^ 0x0100));
        EXPECT_EQ(host.protocol.GetSlot(id)->state.load(), abort ? kConnAbortRequested : kConnDisconnectRequested)
            << "a command of another session is stale";
        host.protocol.ConnectionCommand(host.wheel, id, session);
        const Event* event = host.Find(kEventDisconnect, id);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->state, kConnDisconnected);
        EXPECT_EQ(event->error, kErrOk);
        EXPECT_EQ(host.protocol.GetConnection(id)->peerId, 0) << "the protocol fields are reset";
        // A node still linked would let the wheel fire for a connection that has been reset.
        EXPECT_FALSE(host.protocol.GetConnection(id)->timeoutNode.IsLinked());
        ASSERT_TRUE(host.PumpUntil([&] { return peer.Ended(); }, 5000));
        char sessionHex[5];
        uint8_t bytes[2];
        // Goes through the protocol's own writer, so the expected text has the session's bytes in
        // the order they travel.
        WriteSession(bytes, session);
        std::snprintf(sessionHex, sizeof(sessionHex), "%02x%02x", bytes[0], bytes[1]);
        if (abort)
        {
            EXPECT_EQ(peer.Line("no disconnect"), "no disconnect") << "an abort tells the peer nothing";
        }
        else
        {
            EXPECT_EQ(peer.Line("disconnect"),
                      "disconnect reason=0 version=00030001 own=" + std::to_string(id) + " receiver=5 session=" + sessionHex);
        }
    }
}

// The peer sends user data without a ping first, and that alone must complete the connection. Even
// the body of 1501 bytes first brings the connect event, then closes the connection.
TEST(HostProtocol, AFirstUserPacketCompletesAnAcceptedConnection)
{
    struct Row
    {
        int body;
        bool closed;
    };
    // The acks kind of a reliable configuration puts 6 acknowledgement bytes before the body;
    // the largest body is the PacketSize, 1500.
    for (const Row row : {Row{16, false}, Row{1500, false}, Row{1501, true}})
    {
        morix::test::LogCapture log;
        TestHost host(TestConfig());
        PythonPeer peer("userfirst " + CrcHex(host.crc, false) + " " + std::to_string(row.body), host.protocol.GetLocalPort());
        ASSERT_TRUE(host.PumpUntil([&] { return peer.Ended(); }, 5000));
        ASSERT_TRUE(host.PumpUntil([&] { return host.Find(kEventConnect, 1) != nullptr; }, 2000)) << row.body;
        // When a close is expected, waits up to 2000 ms for it. Otherwise 200 ms pass to show that
        // none comes.
        host.PumpUntil([&] { return host.Find(kEventDisconnect, 1) != nullptr; }, row.closed ? 2000 : 200);
        const Event* closed = host.Find(kEventDisconnect, 1);
        EXPECT_EQ(closed != nullptr, row.closed) << row.body;
        if (closed != nullptr)
        {
            EXPECT_EQ(closed->error, kErrBadMessage);
            EXPECT_TRUE(log.Contains("Warning: received not well-formed packet, connection {1} will be closed\n"));
        }
    }
}
// A legacy message written field by field: channel, the 16-bit total length (with these three
// bytes), the channel header, the payload.
std::string LegacyMessage(int channel, const std::string& headerHex, const std::string& payloadHex)
{
    // Two digits for the channel, four for the length and the terminating zero fit in these 8
    // bytes.
    char text[8];
    // Two hex digits are one byte. A header "000123" with a payload "23" has 8 digits, so the
    // length is 3 + 4 = 7 and on channel 5 the text is "05000700012323".
    std::snprintf(text, sizeof(text), "%02x%04x", channel, int(3 + (headerHex.size() + payloadHex.size()) / 2));
    return text + headerHex + payloadHex;
}

// Two hex digits of the low byte, so 35 gives "23". The mask keeps the output at two digits for
// any value.
std::string Hex8(int value)
{
    char text[4];
    std::snprintf(text, sizeof(text), "%02x", value & 0xFF);
    return text;
}

// The payloads of one channel as hex text, in order of delivery, so comparing the list checks
// content, order and number at once.
std::vector<std::string> DeliveredOn(const TestHost& host, uint8_t channel)
{
    std::vector<std::string> out;
    for (const TestHost::Delivered& entry : host.delivered)
        if (entry.channel == channel)
        {
            std::string text;
            for (uint8_t byte : entry.bytes)
                text += Hex8(byte);
            out.push_back(text);
        }
    return out;
}

// Each body is one datagram, sent in the order it is added here. Later rows depend on earlier
// ones: ids follow one another and a message begun in one packet is finished in another.
TEST(ReceivePath, ChannelRowsFromPacketsWrittenByHand)
{
    ConsoleCapture console(true);
    morix::test::LogCapture log;
    ConnectionConfig config = TestConfig();
    // Drops the two channels of TestConfig, so that a channel's index equals its kind.
    config.Channels.clear();
    for (uint8_t qos = 0; qos <= kQosLast; ++qos)
        config.AddChannel(qos);
    config.AcksType = kAcks32; // W = 32, S = 34
    TestHost host(config, 2);
    const std::string acks = "000000000000"; // acknowledgement id 0, an empty window
    std::vector<std::string> bodies;
    // 513 behind the last reliable id sent (0): logged, acknowledges nothing, the message is read.
    bodies.push_back("fdff00000000" + LegacyMessage(0, "", "aa"));
    // Reliable sequenced (reliable id, sequence): 34 ahead of the expected 1 is dropped, 33
    // ahead kept; 1..33 then release it; 35 comes again once it is next.
    bodies.push_back(acks + LegacyMessage(5, "0001" + Hex8(35), Hex8(35)));
    // Sequence 34 is 33 ahead of the expected 1, the last of the 34 places counted from 0, so it
    // is held until 1..33 have come.
    bodies.push_back(acks + LegacyMessage(5, "0002" + Hex8(34), Hex8(34)));
    // The reliable ids run on without a gap: 1 and 2 are used above, and 2 + s gives 3..35 here.
    for (int s = 1; s <= 33; ++s)
        bodies.push_back(acks + LegacyMessage(5, "00" + Hex8(2 + s) + Hex8(s), Hex8(s)));
    // Reliable id 0x24 is 36, the next in line. With 34 released, sequence 35 is the one expected
    // and is delivered at once.
    bodies.push_back(acks + LegacyMessage(5, "0024" + Hex8(35), Hex8(35)));
    // State update (sequence): 5, 5 again, older 4, newer 6.
    for (const char* row : {"0505", "0555", "0404", "0606"})
        bodies.push_back(acks + LegacyMessage(6, std::string(row, 2), std::string(row + 2, 2)));
    // Hostile fragments (id, index, count): index 200; a count changing mid-message; a message
    // of 129 fragments; then a whole message of three, and one of one.
    bodies.push_back(acks + LegacyMessage(1, "01c8ff", "01"));
    // Message 2 begins with fragment 0 of 3. The next fragment claims a count of 4 and must be
    // ignored, leaving place 1 free for the proper fragment "a1" behind it.
    bodies.push_back(acks + LegacyMessage(1, "020003", "a0") + LegacyMessage(1, "020104", "ff") + LegacyMessage(1, "020103", "a1"));
    // The 129 fragments (count 0x81) travel as three packets of 43.
    for (int i = 0; i < 129; i += 43)
    {
        std::string packet = acks;
        for (int j = i; j < i + 43 && j < 129; ++j)
            packet += LegacyMessage(1, "03" + Hex8(j) + "81", "ee");
        bodies.push_back(packet);
    }
    // The last piece of message 2 comes after the whole of message 3, so the oversized message
    // must not have disturbed the unfinished one.
    bodies.push_back(acks + LegacyMessage(1, "020203", "a2"));
    // Index 0 of a count of 1: a message complete in its one fragment.
    bodies.push_back(acks + LegacyMessage(1, "040001", "cafe"));
    std::string arguments;
    for (const std::string& body : bodies)
        arguments += " " + body;
    PythonPeer peer("packets 0 " + CrcHex(host.crc, true) + arguments, host.protocol.GetLocalPort());
    ASSERT_TRUE(host.PumpUntil([&] { return peer.Ended(); }, 10000));
    // A plain wait, for datagrams that were still in the socket when the peer ended.
    host.PumpUntil([] { return false; }, 100);
    ASSERT_TRUE(peer.HasLine("sent ")) << peer.Line("no");
    // The bytes fdff are the id 65023, which in 16-bit arithmetic lies 513 behind 0.
    EXPECT_TRUE(log.Contains("Warning: Incoming message has out of window acknowledged id; connection {1} ack Id {65023} out Id {0}\n"));
    EXPECT_EQ(DeliveredOn(host, 0), std::vector<std::string>{"aa"});
    std::vector<std::string> inOrder;
    for (int s = 1; s <= 35; ++s)
        inOrder.push_back(Hex8(s));
    // Sequence 34 was the second to arrive and 35 was first dropped, yet the list runs from 1 to
    // 35, each once.
    EXPECT_EQ(DeliveredOn(host, 5), inOrder);
    // The repeated 5, whose payload was 55, and the older 4 leave no trace.
    EXPECT_EQ(DeliveredOn(host, 6), (std::vector<std::string>{"05", "06"}));
    // Messages 1 and 3 are missing, and message 2 has its three proper fragments joined in order.
    EXPECT_EQ(DeliveredOn(host, 1), (std::vector<std::string>{"a0a1a2", "cafe"}));
    EXPECT_EQ(host.Find(kEventDisconnect), nullptr) << "hostile fragments cost only their drop";
    EXPECT_TRUE(IsLiveState(host.protocol.GetSlot(1)->state.load()));
    // Nothing held back: every record is home, and the joined buffers went back to the allocator.
    EXPECT_EQ(host.protocol.GetMessagePool().GetOutCount(), 0u);
    EXPECT_EQ(host.manager.GetPools().fragmentedMessages->GetLiveAllocationCount(), 0u);
}

// Every channel kind, in both generations and several acknowledgement sizes: a Python peer
// streams messages on channels 0..10 (channel i of kind i) through a link that drops,
// duplicates and reorders datagrams, resending reliable ones until the engine's
// acknowledgements name them; the peer's own model then checks what was delivered by each
// kind's promise (everything once, in order, never older, newest last, fragments byte-equal).
struct StreamRow
{
    // Part of both the test's name and the stream file's name, so it must be unique and made of
    // letters and digits.
    const char* name;
    ProtocolMode mode;
    uint32_t acks;
};

// Adds nothing to the test base; it exists to carry the row to the test.
class ReceiveStream : public testing::TestWithParam<StreamRow>
{
};

TEST_P(ReceiveStream, EveryChannelKeepsItsPromiseThroughALossyLink)
{
    const StreamRow row = GetParam();
    ConsoleCapture console(true); // the duplicates' lines
    ConnectionConfig config = TestConfig();
    config.Channels.clear();
    for (uint8_t qos = 0; qos <= kQosLast; ++qos)
        config.AddChannel(qos);
    config.AcksType = row.acks;
    // Longer than TestConfig's 1000 ms, so that a run of lost datagrams does not end the
    // connection in the middle of the stream.
    config.DisconnectTimeout = 5000;
    TestHost host(config, 2);
    const bool legacy = row.mode == kProtocolLegacy;
    constexpr int kCount = 900; // per channel: 9,900 messages in all
    // Fixed for a given row, so a failure can be repeated. The checker below must get the same
    // seed and count as the peer, as it judges the file against the same messages.
    const int seed = 515 + int(row.acks) + int(row.mode);
    PythonPeer peer("stream " + std::to_string(row.mode) + " " + std::to_string(row.acks) + " " + CrcHex(host.crc, legacy) + " " +
                        std::to_string(kCount) + " " + std::to_string(seed),
                    host.protocol.GetLocalPort());
    ASSERT_TRUE(host.PumpUntil([&] { return peer.Ended(); }, 150000)) << "the stream did not finish";
    // Reads what was still on its way when the peer ended, before the delivered messages are
    // written out.
    host.PumpUntil([] { return false; }, 100);
    const std::string summary = peer.Line("stream ");
    ASSERT_FALSE(summary.empty()) << peer.Line("stream timeout");
    ASSERT_EQ(host.protocol.GetConnection(1)->protocolMode, row.mode);
    EXPECT_EQ(host.Find(kEventDisconnect), nullptr);

    // The row's name keeps the files of the four rows apart.
    const std::string path = testing::TempDir() + "mnet_stream_" + row.name + ".txt";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    for (const TestHost::Delivered& entry : host.delivered)
    {
        // One line per message: channel, combined flag and the bytes in hex, in order of delivery,
        // since the checker judges order as well.
        std::fprintf(file, "%d %d ", int(entry.channel), entry.combined ? 1 : 0);
        for (uint8_t byte : entry.bytes)
            std::fprintf(file, "%02x", byte);
        std::fputc('\n', file);
    }
    std::fclose(file);
    const std::string command = std::string("/usr/bin/python3 ") + MORIX_MNET_FIXTURES + "/transport_wire.py check " + path + " " +
                                std::to_string(seed) + " " + std::to_string(kCount);
    FILE* check = popen(command.c_str(), "r");
    ASSERT_NE(check, nullptr);
    std::vector<std::string> verdicts;
    char line[512];
    // The buffer is far longer than a verdict; a line of more than 511 characters would be counted
    // as two.
    while (std::fgets(line, sizeof(line), check) != nullptr)
        verdicts.emplace_back(line);
    pclose(check);
    // Setting MNET_KEEP_STREAM leaves the file in place, so the check can be run again by hand.
    if (std::getenv("MNET_KEEP_STREAM") == nullptr)
        std::remove(path.c_str());
    // One verdict for each of the channels 0..10. A checker that failed to run prints none and
    // stops the test here, before the lines are read by channel index.
    ASSERT_EQ(verdicts.size(), 11u) << summary;
    std::printf("%s; records out %u of %u made\n", summary.c_str(), host.protocol.GetMessagePool().GetOutCount(),
                host.protocol.GetMessagePool().GetMadeCount());
    for (size_t ch = 0; ch < verdicts.size(); ++ch)
    {
        EXPECT_EQ(verdicts[ch].rfind("ch" + std::to_string(ch) + " ok ", 0), 0u) << verdicts[ch] << summary;
        // Unreliable kinds lose some, but a link losing a tenth must not lose most. A fragmented
        // message needs all of its fragments (up to 6, 0.9 to the power of 6 is 0.53), and a
        // sequenced one also waits behind an incomplete older one until the floor slides past.
        const int delivered = std::atoi(verdicts[ch].c_str() + verdicts[ch].find("delivered=") + 10);
        // With 900 messages per channel, channel 1 must deliver more than 225, channel 9 more than
        // 90 and the others more than 450.
        EXPECT_GT(delivered, ch == 1 ? kCount / 4 : ch == 9 ? kCount / 10 : kCount / 2) << verdicts[ch];
        // Every fifth pair of the plain kinds (0, 3, 8) travels combined.
        if (ch == 0 || ch == 3 || ch == 8)
        {
            // More than 45 messages must have come combined, which shows that this way of sending
            // was really used.
            EXPECT_GT(std::atoi(verdicts[ch].c_str() + verdicts[ch].find("combined=") + 9), kCount / 20) << verdicts[ch];
        }
    }
    // Nothing is kept beyond what the channels still hold.
    EXPECT_LE(host.protocol.GetMessagePool().GetOutCount(), 11u * (ChannelWindowSlots(row.acks) + 1) * 128u);
}

// Each generation runs with two acknowledgement sizes, so four runs cover the types 1 to 4. The
// last argument names the runs after their rows, so a failure shows "legacy96" and not an index.
INSTANTIATE_TEST_SUITE_P(BothGenerations, ReceiveStream,
                         testing::Values(StreamRow{"legacy32", kProtocolLegacy, 1}, StreamRow{"legacy96", kProtocolLegacy, 3},
                                         StreamRow{"current64", kProtocolCurrent, 2}, StreamRow{"current128", kProtocolCurrent, 4}),
                         [](const testing::TestParamInfo<StreamRow>& info) { return std::string(info.param.name); });
} // namespace MORIX_TEST_LOCAL
