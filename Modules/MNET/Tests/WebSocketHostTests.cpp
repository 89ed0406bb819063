// The web-socket host against python3-websockets on 127.0.0.1 (Tests/Fixtures/websocket_peer.py):
// the engine as server (plain and TLS) and as client, streams of messages both ways, keep-alives
// and time-outs, the id ring and the pools' limits, hostile frames, and removal under traffic.
#include "Modules/MNET/WebSocket/WebSocketHost.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Tests/PythonPeer.h"
#include "Modules/MNET/Threads/NetTransportThreads.h"
#include "Modules/MNET/WebSocket/WebSocketLibrary.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/LoopbackPorts.h"

// libwebsockets 4.1 keeps a 72-byte block of a context whose creation failed (the busy-port
// row): the library's own, not the host's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libwebsockets.so\n"; }

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;
using morix::mnet::test::PythonPeer;
using Clock = std::chrono::steady_clock;

constexpr const char* kPeer = "websocket_peer.py";

// The timeouts are in milliseconds. 60 s is longer than the default 20 s waits, so a quiet peer is
// not closed in mid-test. Tests that need other values change DefaultConfig before building a
// fixture, whose constructor passes the topology to Init.
HostTopology Topology(uint16_t connections, uint16_t sentPool = 1024, uint16_t receivedPool = 1024)
{
    ConnectionConfig config;
    config.PingTimeout = 500;
    config.DisconnectTimeout = 60000;
    HostTopology topology(config, connections);
    topology.SentMessagePoolSize = sentPool;
    topology.ReceivedPoolSize = receivedPool;
    return topology;
}

// FNV-1a with the running hash passed in, so pieces can be chained: hashing a channel byte and
// then the message gives the same value as hashing both in one buffer. The product wraps at 64
// bits, and a length of zero returns the hash unchanged.
uint64_t Fnv(uint64_t hash, const uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

// The host on its own, serviced on the test's thread; or attached to the transport's reactor
// (its own thread, or the passes the test runs under the poll model).
struct WsFixture
{
    enum Mode
    {
        kDirect,
        kReactor,
        kPolled
    };
    // Config takes the parameter runMode because the member mode is declared after manager and has
    // no value yet when manager is built. The result of Init is kept, not asserted, so a test can
    // look at a refused topology.
    explicit WsFixture(const HostTopology& topology, Mode runMode = kDirect) : manager(Config(runMode)), threads(manager), mode(runMode)
    {
        initialised = host.Init(manager.GetPools(), topology);
    }
    // A test may have called Remove itself, so it can run twice: attached keeps the stop handshake
    // from being repeated, while Stop and Destroy are called again and have to accept that.
    ~WsFixture() { Remove(); }

    static GlobalConfig Config(Mode mode)
    {
        GlobalConfig config;
        config.ThreadPoolSize = 1;
        config.ReactorModel = mode == kPolled ? kPollReactor : kEpollReactor;
        config.ThreadAwakeTimeout = 1;
        return config;
    }
    // Port 0 opens a host that does not listen and can only connect outwards. In the attached
    // modes the reactor gets the host only after it is open and the threads have started. attached
    // is set last and tells Remove that a stop handshake is due.
    bool Open(uint16_t port)
    {
        if (!initialised || !host.Open("127.0.0.1", port))
            return false;
        if (mode != kDirect)
        {
            manager.SetWebSocketHost(&host);
            if (!threads.Start())
                return false;
            threads.GetReactor().SetWebSocketHost(&host);
            threads.GetReactor().Activate();
            attached = true;
        }
        return true;
    }
    // With kReactor the reactor's own thread services the host, so the caller only sleeps to let
    // it run; calling ServiceStep here as well would have two threads servicing one host.
    void Pump()
    {
        if (mode == kDirect)
            host.ServiceStep();
        else if (mode == kPolled)
            manager.PollReactorPass();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Pumps until done (true) or the time runs out (false).
    bool PumpUntil(const std::function<bool()>& done, double seconds = 20.0)
    {
        // done is tried before the clock and before the first pump, so it runs at least once and
        // an event already waiting is found without servicing the host. It may have side effects:
        // several callers receive an event inside it.
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done())
        {
            if (Clock::now() > end)
                return false;
            Pump();
        }
        return true;
    }
    // The next event other than kEventNothing, pumping meanwhile.
    TransportEvent Next(uint16_t& id, uint8_t& channel, std::vector<uint8_t>& data, uint8_t& error, double seconds = 20.0)
    {
        // On a time-out the event stays kEventNothing and data comes back empty, so comparing with
        // the expected event also catches a hang. 65535 is the largest size a uint16_t can state;
        // afterwards the buffer is cut to the message, or to nothing for connects and disconnects.
        TransportEvent event = kEventNothing;
        data.resize(65535);
        uint16_t size = 0;
        PumpUntil(
            [&] {
                event = host.Receive(id, channel, data.data(), uint16_t(data.size()), size, error);
                return event != kEventNothing;
            },
            seconds);
        data.resize(event == kEventData ? size : 0);
        return event;
    }
    // The order matters. RequestStop needs the reactor still attached, since the handshake is
    // completed by a service pass; the pointer is cleared next, then the threads stop, and Destroy
    // comes last, when no pass can reach the host.
    void Remove()
    {
        if (attached)
        {
            const auto start = Clock::now();
            host.RequestStop();
            stopSeconds = std::chrono::duration<double>(Clock::now() - start).count();
            manager.SetWebSocketHost(nullptr);
            threads.GetReactor().IdleIfNoHosts();
            attached = false;
        }
        threads.Stop();
        host.Destroy();
    }

    // Declaration order is construction order: threads is built on manager, and host is
    // initialised with manager's pools. Destruction runs backwards, so the host goes first and the
    // pools it uses go last.
    NetLibraryManager manager;
    NetTransportThreads threads;
    WebSocketHost host;
    Mode mode;
    bool initialised = false;
    bool attached = false;
    double stopSeconds = 0.0;
};

// Sleeps without pumping, so it suits only a host run by the reactor's thread or one already
// removed. With kDirect or kPolled the peer would wait for a host that nobody services; PumpUntil
// is the way to wait there.
bool WaitFor(PythonPeer& peer, const std::string& prefix, double seconds = 20.0)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!peer.HasLine(prefix))
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Serves until the peer ends: every data event echoed on its channel, the frames hashed in the
// order they came (channel byte, then the message).
struct EchoResult
{
    uint64_t hash = 0xCBF29CE484222325ull;
    uint32_t messages = 0;
    uint32_t connects = 0;
    uint32_t disconnects = 0;
};

// Takes waiting events first and pumps only when there are none. It ends with the peer or at the
// time limit and returns the totals either way, so a stalled stream shows up in the caller's
// counts.
EchoResult ServeEcho(WsFixture& fixture, PythonPeer& peer, double seconds = 120.0)
{
    EchoResult result;
    std::vector<uint8_t> buffer(65535);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!peer.Ended() && Clock::now() < end)
    {
        uint16_t id = 0, size = 0;
        uint8_t channel = 0, error = 0;
        const TransportEvent event = fixture.host.Receive(id, channel, buffer.data(), uint16_t(buffer.size()), size, error);
        if (event == kEventNothing)
        {
            fixture.Pump();
            continue;
        }
        if (event == kEventConnect)
            ++result.connects;
        if (event == kEventDisconnect)
            ++result.disconnects;
        if (event != kEventData)
            continue;
        result.hash = Fnv(result.hash, &channel, 1);
        result.hash = Fnv(result.hash, buffer.data(), size);
        ++result.messages;
        // Only a full pool is retried: pumping lets the host send queued events and release their
        // records. Any other error ends the loop, and this echo is dropped.
        while (!fixture.host.Send(id, channel, buffer.data(), size, error) && error == kErrNoResources)
            fixture.Pump();
    }
    return result;
}

// Sixteen lower-case digits with leading zeros: 0x1F becomes 000000000000001f. The result is
// compared as a string with the peer's line, so a dropped zero would fail the test.
std::string Hex(uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A self-signed certificate for 127.0.0.1 made by openssl in a temporary folder.
struct Certificate
{
    Certificate()
    {
        char pattern[] = "/tmp/morix-ws-XXXXXX";
        folder = mkdtemp(pattern);
        cert = folder + "/cert.pem";
        key = folder + "/key.pem";
        // The address is put in subjectAltName because TLS clients match an IP against that entry.
        // -nodes leaves the key without a passphrase. Output goes to /dev/null, so made is the
        // only sign of failure.
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
            " -keyout " +
            key + " -out " + cert + " >/dev/null 2>&1";
        made = std::system(command.c_str()) == 0;
    }
    ~Certificate() { std::system(("rm -rf " + folder).c_str()); }
    std::string folder, cert, key;
    bool made = false;
};

// Both ends are checked: the peer's ok line covers the echoes it got back, and the hash covers
// what the engine received, in order. The ASSERT macros return from this helper only, so a calling
// test must do nothing after it.
void StreamThroughEngineServer(WsFixture::Mode mode, bool tls, int count)
{
    HostTopology topology = Topology(4);
    // Declared before fixture and peer, so it is destroyed after them: its destructor deletes the
    // files whose paths both were given. It is made even when tls is false, where it goes unused.
    Certificate certificate;
    std::string peerOptions;
    if (tls)
    {
        ASSERT_TRUE(certificate.made);
        topology.DefaultConfig.SetSSLCertFilePath(certificate.cert.c_str());
        topology.DefaultConfig.SetSSLPrivateKeyFilePath(certificate.key.c_str());
        topology.DefaultConfig.SetSSLCAFilePath(certificate.cert.c_str());
        peerOptions = " --ca " + certificate.cert;
    }
    WsFixture fixture(topology, mode);
    const uint16_t port = static_cast<uint16_t>(morix::test::FindFreeLoopbackPort());
    ASSERT_TRUE(fixture.Open(port));
    PythonPeer peer("client-stream --count " + std::to_string(count) + " --seed 7" + peerOptions, port, kPeer);
    const EchoResult result = ServeEcho(fixture, peer);
    EXPECT_TRUE(peer.HasLine("ok " + std::to_string(count))) << peer.Line("stopped") << peer.Line("mismatch");
    EXPECT_EQ(result.messages, uint32_t(count));
    EXPECT_EQ(peer.Line("sent "), "sent " + Hex(result.hash));
    EXPECT_EQ(result.connects, 1u);
}

TEST(WebSocketHost, PythonClientStreamsThroughTheEngineServer) { StreamThroughEngineServer(WsFixture::kReactor, false, 10000); }

TEST(WebSocketHost, PythonClientStreamsThroughTheEngineServerOverTls) { StreamThroughEngineServer(WsFixture::kReactor, true, 2000); }

TEST(WebSocketHost, PythonClientStreamsUnderThePollModel) { StreamThroughEngineServer(WsFixture::kPolled, false, 500); }

// The message of index i: its channel and bytes from a generator of its own; lengths
// log-uniform over 1 to 65527, both ends first.
std::vector<uint8_t> MessageOf(uint32_t i, uint8_t& channel)
{
    // Seeding from the index alone lets the receiving side rebuild message i without keeping what
    // was sent. The channel is taken modulo 255, giving 0 to 254, because a first byte of 255
    // marks a keep-alive.
    std::mt19937 generator(1000u + i);
    channel = uint8_t(generator() % 255u);
    const double scale = std::uniform_real_distribution<double>(0.0, std::log(65527.0))(generator);
    // An even spread of the logarithm gives small and large messages equal weight: the middle
    // draw, about 5.545, becomes 255 bytes, so about half the messages are shorter than 256. The
    // clamp stops rounding from passing either end.
    const size_t length = i == 0 ? 1 : i == 1 ? 65527 : std::clamp<size_t>(size_t(std::exp(scale)), 1, 65527);
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes)
        byte = uint8_t(generator());
    return bytes;
}

TEST(WebSocketHost, EngineClientStreamsThroughAPythonServer)
{
    PythonPeer peer("server-echo --count 1 --timeout 600", 0, kPeer);
    ASSERT_GT(peer.port, 0);
    WsFixture fixture(Topology(2), WsFixture::kReactor);
    ASSERT_TRUE(fixture.Open(0));
    EXPECT_FALSE(fixture.host.IsListening());
    uint8_t error = 0;
    const uint16_t id = fixture.host.Connect("127.0.0.1", uint16_t(peer.port), error);
    ASSERT_EQ(id, 1);
    uint16_t from = 0;
    uint8_t channel = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(fixture.Next(from, channel, data, error), kEventConnect);
    EXPECT_EQ(from, id);
    constexpr uint32_t kCount = 10000;
    uint32_t sent = 0, received = 0;
    std::vector<uint8_t> buffer(65535);
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (received < kCount && Clock::now() < end)
    {
        // A window of messages in flight, each checked as it comes back.
        while (sent < kCount && sent - received < 64)
        {
            // A refused Send leaves sent as it is, so after the break the loop receives or pumps,
            // and the same index is built again on a later pass. The window keeps at most 64
            // messages in flight.
            uint8_t messageChannel = 0;
            const std::vector<uint8_t> bytes = MessageOf(sent, messageChannel);
            if (!fixture.host.Send(id, messageChannel, bytes.data(), uint32_t(bytes.size()), error))
                break;
            ++sent;
        }
        uint16_t size = 0;
        const TransportEvent event = fixture.host.Receive(from, channel, buffer.data(), uint16_t(buffer.size()), size, error);
        if (event == kEventNothing)
        {
            fixture.Pump();
            continue;
        }
        ASSERT_EQ(event, kEventData) << received << " of " << sent;
        uint8_t expectedChannel = 0;
        const std::vector<uint8_t> expected = MessageOf(received, expectedChannel);
        ASSERT_EQ(channel, expectedChannel) << received;
        ASSERT_EQ(size, expected.size()) << received;
        ASSERT_EQ(std::memcmp(buffer.data(), expected.data(), size), 0) << received;
        ++received;
    }
    EXPECT_EQ(received, kCount);
    ASSERT_TRUE(fixture.host.Disconnect(id, error));
    ASSERT_EQ(fixture.Next(from, channel, data, error), kEventDisconnect);
    EXPECT_EQ(from, id);
    EXPECT_TRUE(WaitFor(peer, "end"));
}

// An idle connection gets a keep-alive about every PingTimeout; a peer silent for more than
// DisconnectTimeout is closed with 1000.
TEST(WebSocketHost, KeepAlivesAndTheDisconnectTimeout)
{
    HostTopology topology = Topology(2);
    topology.DefaultConfig.PingTimeout = 1000;
    topology.DefaultConfig.DisconnectTimeout = 3000;
    WsFixture fixture(topology, WsFixture::kReactor);
    // Seven slots of 500 ms span 3500 ms, one slot more than the 3000 ms timeout, so the timeout
    // fits on the wheel.
    EXPECT_EQ(fixture.host.GetPingWheel().GetResolution(), 500u);
    EXPECT_EQ(fixture.host.GetPingWheel().GetSlotCount(), 7u);
    const uint16_t port = static_cast<uint16_t>(morix::test::FindFreeLoopbackPort());
    ASSERT_TRUE(fixture.Open(port));
    PythonPeer peer("client-silent --deadline 20", port, kPeer);
    uint16_t id = 0;
    uint8_t channel = 0, error = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(fixture.Next(id, channel, data, error), kEventConnect);
    ASSERT_EQ(fixture.Next(id, channel, data, error, 10.0), kEventDisconnect);
    EXPECT_EQ(error, kErrOk);
    ASSERT_TRUE(WaitFor(peer, "end"));
    const std::string closed = peer.Line("closed ");
    EXPECT_EQ(closed.substr(0, 12), "closed 1000 ");
    const double closedAt = std::atof(closed.c_str() + 12);
    // Nothing received since the connect: closed after 3 s, on the wheel's 500 ms resolution.
    EXPECT_GT(closedAt, 2.9);
    EXPECT_LT(closedAt, 4.5);
    std::vector<double> times;
    for (const std::string& line : peer.Lines())
        if (line.rfind("keepalive ", 0) == 0)
            times.push_back(std::atof(line.c_str() + 10));
    // Keep-alives at about 1 s and 2 s (the wheel visits every 1000 ms; a slot may be a tick late).
    ASSERT_GE(times.size(), 2u);
    EXPECT_LE(times.size(), 3u);
    EXPECT_GT(times[0], 0.9);
    EXPECT_LT(times[0], 1.7);
    EXPECT_GT(times[1] - times[0], 0.9);
    EXPECT_LT(times[1] - times[0], 1.7);
}

TEST(WebSocketHost, TheSlotsAndTheRingRows)
{
    // Connects to a closed port: each fails and comes back as a disconnect with error 6.
    const uint16_t closedPort = static_cast<uint16_t>(morix::test::FindFreeLoopbackPort());
    // This fixture runs in kDirect mode, so nothing moves until Next pumps. Both connects are
    // therefore still pending when Disconnect and the third Connect are tried, which is what makes
    // their refusals certain.
    WsFixture fixture(Topology(2));
    ASSERT_TRUE(fixture.Open(0));
    morix::test::LogCapture log;
    uint8_t error = 0;
    EXPECT_EQ(fixture.host.Connect("127.0.0.1", closedPort, error), 1);
    EXPECT_EQ(fixture.host.Connect("127.0.0.1", closedPort, error), 2);
    // Only established connections may be disconnected.
    EXPECT_FALSE(fixture.host.Disconnect(1, error));
    EXPECT_EQ(error, kErrBadOperation);
    EXPECT_EQ(fixture.host.Connect("127.0.0.1", closedPort, error), 0);
    EXPECT_EQ(error, kErrNoResources);
    EXPECT_TRUE(log.Contains("no reosurces for connection"));
    uint16_t id = 0;
    uint8_t channel = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(fixture.Next(id, channel, data, error), kEventDisconnect);
    EXPECT_EQ(error, kErrTimeout);
    const uint16_t freed = id;
    // The freed id is at the back of the ring, and the only one there.
    EXPECT_EQ(fixture.host.Connect("127.0.0.1", closedPort, error), freed);
    EXPECT_EQ(error, kErrOk);
    ASSERT_EQ(fixture.Next(id, channel, data, error), kEventDisconnect);
    EXPECT_EQ(error, kErrTimeout);
    ASSERT_EQ(fixture.Next(id, channel, data, error), kEventDisconnect);
    EXPECT_EQ(fixture.host.GetFreeIdCount(), 2u);
    EXPECT_EQ(fixture.host.GetEventsHandedOver(), 0);
}

TEST(WebSocketHost, ConnectionIdRingIsFirstInFirstOut)
{
    // Init fills the ring with 1 to 5 in order. After two pops and the push of 1 it holds 3, 4, 5,
    // 1, the sequence the loop expects. A pop from an empty ring gives 0, so 0 cannot be an id.
    ConnectionIdRing ring;
    ASSERT_TRUE(ring.Init(5));
    EXPECT_EQ(ring.Pop(), 1);
    EXPECT_EQ(ring.Pop(), 2);
    ring.Push(1);
    for (uint16_t expected : {3, 4, 5, 1})
        EXPECT_EQ(ring.Pop(), expected);
    EXPECT_EQ(ring.Pop(), 0);
    // Two threads popping and pushing back ids: each id is out at most once at a time.
    for (uint16_t id : {1, 2, 3, 4, 5})
        ring.Push(id);
    std::atomic<int> out[6] = {};
    std::atomic<bool> twice{false};
    auto churn = [&] {
        for (int i = 0; i < 200000; ++i)
            if (const uint16_t id = ring.Pop())
            {
                if (out[id].fetch_add(1) != 0)
                    twice = true;
                // The count is lowered before the id goes back. The other way round, the second
                // thread could pop the id and still find the count at 1, and the test would report
                // a double hand-out that never happened.
                out[id].fetch_sub(1);
                ring.Push(id);
            }
    };
    std::thread a(churn), b(churn);
    a.join();
    b.join();
    EXPECT_FALSE(twice.load());
    EXPECT_EQ(ring.GetFreeCount(), 5u);
}

// An established connection to a Python server, the host serviced on the test's thread.
struct Established
{
    // The member peer is declared before fixture, so its port is known when the host connects, and
    // it is destroyed after the host. A failed step leaves id at 0, which is why each test using
    // this asserts first that it is not.
    explicit Established(const HostTopology& topology, const std::string& peerRole = "server-echo --count 1")
        : peer(peerRole, 0, kPeer)
        , fixture(topology)
    {
        if (peer.port <= 0 || !fixture.Open(0))
            return;
        uint8_t error = 0;
        id = fixture.host.Connect("127.0.0.1", uint16_t(peer.port), error);
        uint16_t from = 0;
        uint8_t channel = 0;
        std::vector<uint8_t> data;
        if (fixture.Next(from, channel, data, error) != kEventConnect || from != id)
            id = 0;
    }
    PythonPeer peer;
    WsFixture fixture;
    uint16_t id = 0;
};

TEST(WebSocketHost, ReceivedFrameRows)
{
    Established link(Topology(2));
    ASSERT_NE(link.id, 0);
    WebSocketHost& host = link.fixture.host;
    struct Row
    {
        std::vector<uint8_t> frame;
        bool event;
        uint8_t channel;
        std::string message;
    };
    // The first byte of a frame is the channel and the rest is the message: 05 41 42 is channel 5
    // with "AB". A lone channel byte is a valid empty message, whereas a frame with no bytes has
    // no channel and is ignored.
    const Row rows[] = {
        {{0xFF}, false, 0, ""}, // keep-alive: no event, no record
        {{0x05, 0x41, 0x42}, true, 5, "AB"},
        {{}, false, 0, ""},                // empty frame ignored
        {{0x00}, true, 0, ""},             // channel 0, empty message
        {{0xFE, 0x7A}, true, 254, "z"},    // the highest channel
        {{0xFF, 0x41, 0x42}, false, 0, ""} // first byte 0xFF: a keep-alive whatever follows
    };
    for (const Row& row : rows)
    {
        const int32_t handed = host.GetEventsHandedOver();
        const uint32_t before = host.GetConnection(link.id)->lastReceive;
        // Gives the clock time to move. Without the pause a fresh lastReceive could equal the old
        // one, and the check below would miss the update.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        host.InjectFrameForTesting(link.id, row.frame.data(), row.frame.size());
        EXPECT_EQ(host.GetEventsHandedOver(), handed + (row.event ? 1 : 0)) << row.message;
        // Every frame but the empty one shows the peer alive.
        EXPECT_EQ(host.GetConnection(link.id)->lastReceive != before, !row.frame.empty()) << row.message;
        uint16_t id = 0, size = 0;
        uint8_t channel = 0, error = 0;
        char buffer[16] = {};
        const TransportEvent event = host.Receive(id, channel, buffer, sizeof(buffer), size, error);
        if (!row.event)
        {
            EXPECT_EQ(event, kEventNothing);
            continue;
        }
        EXPECT_EQ(event, kEventData);
        EXPECT_EQ(id, link.id);
        EXPECT_EQ(channel, row.channel);
        EXPECT_EQ(std::string(buffer, size), row.message);
    }
}

TEST(WebSocketHost, ASmallBufferKeepsTheMessageForTheNextCall)
{
    Established link(Topology(2));
    ASSERT_NE(link.id, 0);
    uint8_t error = 0;
    const std::string message = "twelve bytes";
    // The peer echoes these 12 bytes. The first Receive is told that the buffer holds 11: it
    // reports kErrMessageTooLong and puts the needed length in size. The event stays queued, so
    // the second call gets it whole, and the third finds nothing.
    ASSERT_TRUE(link.fixture.host.Send(link.id, 9, message.data(), uint32_t(message.size()), error));
    uint16_t id = 0, size = 0;
    uint8_t channel = 0;
    char buffer[64] = {};
    TransportEvent event = kEventNothing;
    ASSERT_TRUE(link.fixture.PumpUntil([&] {
        event = link.fixture.host.Receive(id, channel, buffer, uint16_t(message.size() - 1), size, error);
        return event != kEventNothing;
    }));
    EXPECT_EQ(event, kEventData);
    EXPECT_EQ(error, kErrMessageTooLong);
    EXPECT_EQ(size, message.size());
    EXPECT_EQ(link.fixture.host.Receive(id, channel, buffer, sizeof(buffer), size, error), kEventData);
    EXPECT_EQ(error, kErrOk);
    EXPECT_EQ(channel, 9);
    EXPECT_EQ(std::string(buffer, size), message);
    EXPECT_EQ(link.fixture.host.Receive(id, channel, buffer, sizeof(buffer), size, error), kEventNothing);
}

TEST(WebSocketHost, SendToAConnectionNotEstablishedIsDropped)
{
    WsFixture fixture(Topology(2));
    ASSERT_TRUE(fixture.Open(0));
    uint8_t error = 0;
    // Send only queues an event: it succeeds for id 2, which was never connected, and the record
    // counts as in flight. The service step finds no established connection and gives the record
    // back, so the count returns to 0.
    ASSERT_TRUE(fixture.host.Send(2, 3, "x", 1, error));
    EXPECT_EQ(error, kErrOk);
    EXPECT_EQ(fixture.host.GetEventsInFlight(), 1);
    fixture.host.ServiceStep();
    EXPECT_EQ(fixture.host.GetEventsInFlight(), 0);
}

// Pool sizes 0 (unbounded) and 1 still move the outgoing events.
TEST(WebSocketHost, SentPoolsOfZeroAndOneStillMoveEvents)
{
    for (uint16_t pool : {uint16_t(0), uint16_t(1)})
    {
        Established link(Topology(2, pool));
        ASSERT_NE(link.id, 0) << pool;
        uint8_t error = 0;
        for (uint8_t i = 0; i < 5; ++i)
        {
            const uint8_t bytes[2] = {i, uint8_t(i * 3)};
            // With a pool of one record, Send can fail while the previous event still holds it, so
            // it is retried with pumping in between. Each echo is awaited before the next send; i
            // = 4 sends 04 0C on channel 4.
            ASSERT_TRUE(link.fixture.PumpUntil([&] { return link.fixture.host.Send(link.id, i, bytes, 2, error); })) << pool;
            uint16_t id = 0;
            uint8_t channel = 0;
            std::vector<uint8_t> data;
            ASSERT_EQ(link.fixture.Next(id, channel, data, error), kEventData) << pool;
            EXPECT_EQ(channel, i);
            EXPECT_EQ(data, std::vector<uint8_t>(bytes, bytes + 2));
        }
    }
}

TEST(WebSocketHost, APeerClosingGivesADisconnectAndItsIdIsReused)
{
    // One connection means one id, so the second round can connect only if the first round's id
    // went back to the ring.
    WsFixture fixture(Topology(1));
    const uint16_t port = static_cast<uint16_t>(morix::test::FindFreeLoopbackPort());
    ASSERT_TRUE(fixture.Open(port));
    for (int round = 0; round < 2; ++round)
    {
        PythonPeer peer("client-close --wait 0.3", port, kPeer);
        uint16_t id = 0;
        uint8_t channel = 0, error = 0;
        std::vector<uint8_t> data;
        ASSERT_EQ(fixture.Next(id, channel, data, error), kEventConnect);
        EXPECT_EQ(id, 1);
        ASSERT_EQ(fixture.Next(id, channel, data, error), kEventDisconnect);
        EXPECT_EQ(id, 1);
        EXPECT_EQ(fixture.host.GetFreeIdCount(), 1u);
        EXPECT_TRUE(fixture.PumpUntil([&] { return peer.Ended(); }));
    }
}

TEST(WebSocketHost, AnAcceptWithoutAFreeIdIsClosedWith1011)
{
    WsFixture fixture(Topology(2));
    const uint16_t port = static_cast<uint16_t>(morix::test::FindFreeLoopbackPort());
    ASSERT_TRUE(fixture.Open(port));
    PythonPeer peer("client-hold --count 3 --wait 3", port, kPeer);
    int connects = 0;
    // Events are received on each try, so the two good connects are counted while the refusal of
    // client 2 is awaited. That client must not raise a connect event, which the count of 2 shows.
    ASSERT_TRUE(fixture.PumpUntil([&] {
        uint16_t id = 0, size = 0;
        uint8_t channel = 0, error = 0;
        char buffer[8];
        if (fixture.host.Receive(id, channel, buffer, sizeof(buffer), size, error) == kEventConnect)
            ++connects;
        return peer.HasLine("closed 2 ");
    }));
    // 1011 is the WebSocket close code for an internal server error: the handshake succeeds and
    // the link is closed afterwards, so the client gets a code to go by.
    EXPECT_EQ(peer.Line("closed 2 "), "closed 2 1011");
    EXPECT_EQ(connects, 2);
    EXPECT_FALSE(peer.HasLine("closed 0 "));
    EXPECT_FALSE(peer.HasLine("closed 1 "));
    fixture.PumpUntil([&] { return peer.Ended(); });
}

TEST(WebSocketHost, HostileHandshakesAndFramesAreSurvived)
{
    WsFixture fixture(Topology(2));
    const uint16_t port = static_cast<uint16_t>(morix::test::FindFreeLoopbackPort());
    ASSERT_TRUE(fixture.Open(port));
    {
        // A client asking for another sub-protocol is turned away in the handshake, so it never
        // becomes a connection and the Receive below finds no event.
        PythonPeer peer("client-protocol --protocol othergame", port, kPeer);
        ASSERT_TRUE(fixture.PumpUntil([&] { return peer.Ended(); }));
        EXPECT_TRUE(peer.HasLine("refused"));
    }
    uint16_t id = 0, size = 0;
    uint8_t channel = 0, error = 0;
    char buffer[16];
    EXPECT_EQ(fixture.host.Receive(id, channel, buffer, sizeof(buffer), size, error), kEventNothing);
    // Empty frames, keep-alives with a tail, a frame longer than an event can describe, then one
    // good frame: only the good one arrives.
    morix::test::ConsoleCapture console(true);
    // The frame 0b4f4b is channel 11 with "OK". All the frames travel on one connection, so the
    // arrival of the last shows that the earlier ones neither closed it nor left an event behind.
    PythonPeer peer("client-frames --frames empty,ff,ff4142,big,0b4f4b --wait 0.5", port, kPeer);
    std::vector<uint8_t> data;
    ASSERT_EQ(fixture.Next(id, channel, data, error), kEventConnect);
    ASSERT_EQ(fixture.Next(id, channel, data, error), kEventData);
    EXPECT_EQ(channel, 11);
    EXPECT_EQ(std::string(data.begin(), data.end()), "OK");
    EXPECT_NE(console.Text().find("Received web socket message is too long to be handled. Max message length should be <= {65535}\n"),
              std::string::npos);
    ASSERT_EQ(fixture.Next(id, channel, data, error), kEventDisconnect);
}

TEST(WebSocketHost, APingTimeoutOfZeroIsRefused)
{
    HostTopology topology = Topology(2);
    topology.DefaultConfig.PingTimeout = 0;
    // Opened before the fixture, because Init runs in the fixture's constructor and its log lines
    // would be missed otherwise.
    morix::test::LogCapture log;
    WsFixture fixture(topology);
    EXPECT_FALSE(fixture.initialised);
    EXPECT_FALSE(fixture.host.Open("127.0.0.1", 0));
    EXPECT_TRUE(log.Contains("libwebsocket init failed"));
}

TEST(WebSocketHost, ABusyPortFailsTheOpen)
{
    WsFixture first(Topology(2));
    const uint16_t port = static_cast<uint16_t>(morix::test::FindFreeLoopbackPort());
    ASSERT_TRUE(first.Open(port));
    // The capture starts after the first host is open, so the line found can only come from the
    // second. first stays alive to keep the port taken.
    morix::test::LogCapture log;
    WsFixture second(Topology(2));
    EXPECT_FALSE(second.Open(port));
    EXPECT_TRUE(log.Contains("libwebsocket init failed"));
}

// Removal while messages flow: the stop handshake returns at the next pass, on the reactor's
// thread and under the poll model.
TEST(WebSocketHost, RemovalUnderTrafficReturnsPromptly)
{
    for (WsFixture::Mode mode : {WsFixture::kReactor, WsFixture::kPolled})
    {
        WsFixture fixture(Topology(4), mode);
        const uint16_t port = static_cast<uint16_t>(morix::test::FindFreeLoopbackPort());
        ASSERT_TRUE(fixture.Open(port));
        // The stream is far longer than the 2000 messages awaited below, so removal falls in the
        // middle of it.
        PythonPeer peer("client-stream --count 100000 --largest 2000 --timeout 5", port, kPeer);
        std::vector<uint8_t> buffer(65535);
        uint32_t echoed = 0;
        fixture.PumpUntil(
            [&] {
                uint16_t id = 0, size = 0;
                uint8_t channel = 0, error = 0;
                if (fixture.host.Receive(id, channel, buffer.data(), uint16_t(buffer.size()), size, error) == kEventData)
                {
                    fixture.host.Send(id, channel, buffer.data(), size, error);
                    ++echoed;
                }
                return echoed >= 2000;
            },
            30.0);
        EXPECT_GE(echoed, 2000u);
        fixture.Remove();
        EXPECT_LT(fixture.stopSeconds, 1.0);
        // Remove clears the pointer through manager alone, so this shows that the reactor was
        // cleared as well.
        EXPECT_EQ(fixture.threads.GetReactor().GetWebSocketHost(), nullptr);
        WaitFor(peer, "end", 30.0);
    }
}
// libwebsockets opened at the first host: every function of the host's table comes from the
// library; one that is missing or is not libwebsockets gives no table and one error naming the
// feature and the reason, however often asked.
TEST(WebSocketLibrary, TheLibraryFillsEveryFunctionOfTheTable)
{
    morix::test::LogCapture capture;
    FirstUseLibrary<WebSocketFunctions> library = WebSocketLibraryNamed("libwebsockets.so.17");
    const WebSocketFunctions* functions = library.Get();
    ASSERT_NE(functions, nullptr);
    // The table is read below as 16 plain pointers. If a function is added or removed, this stops
    // the build until the count here and the array are changed to match.
    static_assert(sizeof(WebSocketFunctions) == 16 * sizeof(void*));
    const void* members[16];
    std::memcpy(members, functions, sizeof(members));
    for (const void* member : members)
        EXPECT_NE(member, nullptr);
    EXPECT_TRUE(capture.Records().empty());
}

TEST(WebSocketLibrary, AMissingLibraryOrFunctionGivesNoTableAndOneErrorWithItsReason)
{
    // The first name cannot be loaded at all. The second is a real library without the web-socket
    // functions, so it loads and the search for a function fails.
    const std::pair<const char*, const char*> cases[] = {
        {"libmorix-no-such-websockets.so.17", "libmorix-no-such-websockets.so.17 could not be loaded"},
        {"libm.so.6", "libm.so.6 has no function lws_set_log_level"},
    };
    for (const auto& [name, reason] : cases)
    {
        SCOPED_TRACE(name);
        morix::test::LogCapture capture;
        FirstUseLibrary<WebSocketFunctions> library = WebSocketLibraryNamed(name);
        EXPECT_EQ(library.Get(), nullptr);
        EXPECT_EQ(library.Get(), nullptr);
        const std::vector<std::string> messages = capture.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("Web-socket hosts is not available"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(reason), std::string::npos) << messages[0];
    }
}
} // namespace MORIX_TEST_LOCAL
