// Hosts and connections meeting through the Python relay server (Fixtures/relay_server.py): the
// host's registration, its events, keep-alives and leave, a relay that never answers, malformed
// and foreign answers, leave notices, and a connection reached by network and node id that
// carries messages both ways with every packet prefixed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Modules/MNET/Host/NetHost.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Tests/PythonPeer.h"
#include "Modules/MNET/Threads/NetTransportThreads.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;
using morix::mnet::test::PythonPeer;

// Each byte differs, so a byte-order swap on the way to the relay would show in the hex compared
// below. The ids travel raw: on a little-endian machine this one reads 0102030405060708 there.
constexpr uint64_t kNetwork = 0x0807060504030201ull;
constexpr uint64_t kSource = 0x1112131415161718ull;

// Settings of the library that the hosts share. The 4096 limits on sent and received messages stay
// well above the 50 messages each way that the exchange test has in flight at once.
GlobalConfig RelayGlobal()
{
    GlobalConfig config;
    config.ThreadPoolSize = 2;
    config.ReactorModel = kFixRateReactor;
    config.ReactorMaximumSentMessages = 4096;
    config.ReactorMaximumReceivedMessages = 4096;
    return config;
}

// Times are in milliseconds. The attempts include the final one that gives up, so a relay that
// stays silent sees one request fewer than the number passed here. The single channel added is
// channel 0, which the exchange test sends on.
ConnectionConfig RelayConfig(uint32_t retry, uint32_t keepAlive, uint8_t attempts)
{
    ConnectionConfig config;
    config.AddChannel(kQosReliableSequenced);
    config.SendDelay = 1;
    config.ConnectTimeout = 200;
    config.RelayConnectRetryTimeout = retry;
    config.RelayKeepAliveTimeout = keepAlive;
    config.MaxConnectionAttempt = attempts;
    return config;
}

// Polls on the calling thread, so the condition may drain events or change the caller's locals
// without a lock. The condition is tested before the clock, so one that already holds succeeds
// even after the deadline.
bool WaitFor(const std::function<bool()>& done, int seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Two lower-case digits a byte, in memory order and with no swap: the bytes A7 then 05 give
// "a705". This matches ids that go out raw.
std::string Hex(const void* bytes, size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i)
    {
        const uint8_t b = static_cast<const uint8_t*>(bytes)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Splits on runs of whitespace. Index 0 is the relay's keyword; in "join" and "keepalive" lines
// index 1 is a time in milliseconds. Callers index without a bounds check, so a line must have the
// expected number of words.
std::vector<std::string> Fields(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string field; in >> field;)
        out.push_back(field);
    return out;
}

// Filters a snapshot, so lines arriving meanwhile are missed until the next call. Prefixes are
// passed with their trailing blank: "answer " then does not match an "answer-foreign " line.
std::vector<std::string> LinesOf(PythonPeer& relay, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : relay.Lines())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". The log lines sought here cannot overlap themselves, because each ends in its
// only newline.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The relay is ended by a datagram because the peer's destructor joins a reader thread that runs
// until the script closes its output. Without this, destroying the peer would wait on a script
// still serving.
void Quit(int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, "QUIT", 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    ::close(fd);
}

// A library with its threads and hosts on loopback; the relay is told to end before the hosts
// go, the threads stop before them.
struct RelayLab
{
    // The scenario's first word becomes the script's mode and the rest follows the port: "serve
    // silent" starts the script with "serve 0 silent". The engine port is passed as 0 because the
    // hosts contact the relay, whose own port is read from its first line.
    explicit RelayLab(const ConnectionConfig& config, const std::string& scenario = "serve")
        : manager(RelayGlobal())
        , topology(config, 4)
        , relay(scenario, 0, "relay_server.py")
    {
    }
    // The quit message goes first, since the relay member is destroyed only after this body and
    // its destructor waits for the script to end. Stopping the threads before closing the hosts
    // keeps them from working on a host that is being closed.
    ~RelayLab()
    {
        Quit(relay.port);
        threads.Stop();
        for (auto& host : hosts)
            host->Close();
    }
    // Port 0 lets the system choose a free port, so several hosts can share loopback. The returned
    // reference survives later calls, as the vector holds pointers and growing it moves only
    // those.
    NetHost& AddHost()
    {
        hosts.push_back(std::make_unique<NetHost>(manager, topology));
        EXPECT_GE(hosts.back()->OpenPublished("127.0.0.1", 0), 0);
        return *hosts.back();
    }
    // Declaration order matters: members are destroyed in reverse, so the hosts go first, then the
    // threads, and the manager that both were built on goes last.
    NetLibraryManager manager;
    HostTopology topology;
    PythonPeer relay;
    NetTransportThreads threads{manager};
    std::vector<std::unique_ptr<NetHost>> hosts;
};

// Follows one registration round its full cycle: idle, registered, reported once the connect event
// is read, left after the leave, and idle again once the disconnect event is read.
TEST(RelayHost, RegistersReportsOnceKeepsAliveAndLeaves)
{
    RelayLab lab(RelayConfig(200, 150, 10));
    ASSERT_GT(lab.relay.port, 0);
    ASSERT_TRUE(lab.threads.Start());
    NetHost& host = lab.AddHost();
    EXPECT_EQ(host.GetRelayState(), uint32_t(kRelayHostIdle));
    // Starts from a value other than kErrOk, so the check below shows that the call wrote its
    // result.
    uint8_t error = 0xEE;
    host.ConnectAsNetworkHost("127.0.0.1", uint16_t(lab.relay.port), kNetwork, kSource, 7, error);
    EXPECT_EQ(error, kErrOk);
    ASSERT_TRUE(WaitFor([&] { return host.GetRelayState() == kRelayHostRegistered; }));

    // The registration as the relay read it: the protocol tag, the raw ids, node 7, connection 0
    // (its line may reach the reader after the relay's answer reached the host).
    ASSERT_TRUE(WaitFor([&] { return lab.relay.HasLine("join "); }));
    // The eight words are the keyword, the time, the sender's port, the connection id, the node,
    // the protocol tag, the network and the source. Connection 0 marks a host's registration; a
    // connection's own request carries its id there.
    const std::vector<std::string> join = Fields(lab.relay.Line("join "));
    ASSERT_EQ(join.size(), 8u);
    EXPECT_EQ(join[2], std::to_string(host.GetProtocol().GetLocalPort()));
    EXPECT_EQ(join[3], "0");
    EXPECT_EQ(join[4], "7");
    EXPECT_EQ(join[5], "00010100");
    EXPECT_EQ(join[6], Hex(&kNetwork, 8));
    EXPECT_EQ(join[7], Hex(&kSource, 8));

    // Reading the event is itself a transition: it moves the state from registered to reported,
    // which is why the second read finds nothing.
    EXPECT_EQ(host.ReceiveRelayEventFromHost(error), kEventConnect);
    EXPECT_EQ(host.ReceiveRelayEventFromHost(error), kEventNothing);
    EXPECT_EQ(host.GetRelayState(), uint32_t(kRelayHostReported));
    {
        // The inner block ends this capture before another one starts further down. The repeated
        // request is refused because the record is still in use, and the keep-alives below show
        // that the first registration goes on undisturbed.
        morix::test::ConsoleCapture console;
        host.ConnectAsNetworkHost("127.0.0.1", uint16_t(lab.relay.port), kNetwork, kSource, 7, error);
        EXPECT_EQ(error, kErrNoResources);
        EXPECT_NE(console.Text().find("Network host has been already existed state={12}"), std::string::npos) << console.Text();
    }

    // Keep-alives with the assigned node, no sooner than the interval after each other.
    ASSERT_TRUE(WaitFor([&] { return LinesOf(lab.relay, "keepalive ").size() >= 4; }));
    const std::vector<std::string> alive = LinesOf(lab.relay, "keepalive ");
    // Four lines give three gaps to check. The bound of 140 ms leaves 10 ms of slack under the 150
    // ms interval, and there is no upper bound because a busy machine may delay a packet.
    for (size_t i = 0; i < alive.size(); ++i)
    {
        EXPECT_EQ(Fields(alive[i])[2], "7");
        if (i > 0)
            EXPECT_GE(std::stoi(Fields(alive[i])[1]) - std::stoi(Fields(alive[i - 1])[1]), 140) << alive[i - 1] << " / " << alive[i];
    }

    // The call only starts the leave. The state reaches left later, so the test waits for it
    // before reading the event.
    host.DisconnectNetworkHost(error);
    EXPECT_EQ(error, kErrOk);
    ASSERT_TRUE(WaitFor([&] { return lab.relay.HasLine("leave "); }));
    EXPECT_EQ(Fields(lab.relay.Line("leave "))[2], "7");
    ASSERT_TRUE(WaitFor([&] { return host.GetRelayState() == kRelayHostLeft; }));
    // As with the connect, reading the disconnect event moves the state, here from left to idle,
    // and the event is given once.
    EXPECT_EQ(host.ReceiveRelayEventFromHost(error), kEventDisconnect);
    EXPECT_EQ(host.GetRelayState(), uint32_t(kRelayHostIdle));
    EXPECT_EQ(host.ReceiveRelayEventFromHost(error), kEventNothing);
    // A leave asked of a host not registered is logged (and still asked).
    morix::test::ConsoleCapture console;
    host.DisconnectNetworkHost(error);
    EXPECT_EQ(error, kErrBadOperation);
    EXPECT_NE(console.Text().find("Host in the wrong state {1}"), std::string::npos);
    // The last line exists for certain, as the join and leave lines were already seen. It must not
    // start with "other".
    EXPECT_EQ(lab.relay.Lines().back().rfind("other", 0), std::string::npos);
}

// With a retry of 120 ms and 5 attempts, requests leave at about 0, 120, 240 and 360 ms, and the
// fifth attempt gives up at about 480 ms. The keep-alive time of 5000 ms is far longer than that.
TEST(RelayHost, ARelayThatNeverAnswersIsTriedEveryRetryIntervalThenGivenUp)
{
    const uint8_t kAttempts = 5;
    RelayLab lab(RelayConfig(120, 5000, kAttempts), "serve silent");
    ASSERT_TRUE(lab.threads.Start());
    NetHost& host = lab.AddHost();
    morix::test::ConsoleCapture console;
    uint8_t error = 0;
    host.ConnectAsNetworkHost("127.0.0.1", uint16_t(lab.relay.port), kNetwork, kSource, 3, error);
    ASSERT_TRUE(WaitFor([&] { return host.GetRelayState() == kRelayHostLeft; }));
    EXPECT_NE(console.Text().find("Warning: Cannot connect to relay server after {5} attempt"), std::string::npos);
    // The host can give up before the reader thread has stored the last line, so the test waits
    // for at least the expected number and then checks it exactly, which also catches an extra
    // request.
    ASSERT_TRUE(WaitFor([&] { return LinesOf(lab.relay, "join ").size() >= kAttempts - 1u; }));
    const std::vector<std::string> joins = LinesOf(lab.relay, "join ");
    // Each attempt but the last sends one request; the last gives up.
    EXPECT_EQ(joins.size(), size_t(kAttempts - 1));
    // The bound of 110 ms allows 10 ms of jitter under the 120 ms retry.
    for (size_t i = 1; i < joins.size(); ++i)
        EXPECT_GE(std::stoi(Fields(joins[i])[1]) - std::stoi(Fields(joins[i - 1])[1]), 110);
    // A host that was never registered still gets a disconnect event, so its owner learns that the
    // request failed.
    EXPECT_EQ(host.ReceiveRelayEventFromHost(error), kEventDisconnect);
}

// One relay scenario and what the host must make of it.
struct AnswerRow
{
    const char* scenario;
    // The state waited for. An answer that is dropped leaves the host registering, so such rows go
    // on to a later answer and end registered.
    uint32_t finalState;
    // Each log line with the exact number of times it must appear, so a missing report and a
    // repeated one both fail.
    std::vector<std::pair<std::string, size_t>> lines;
};

TEST(RelayHost, MalformedForeignAndFailedAnswersAsTheirRowsSay)
{
    const std::vector<AnswerRow> rows = {
        // 9 and 11 bytes rejected (the registration goes on), the third answer counts.
        {"serve sizes", kRelayHostRegistered, {{"Log: malformed connection packet from relay come in\n", 2}}},
        // An answer from another address than the relay's is dropped as malformed.
        {"serve foreign", kRelayHostRegistered, {{"Log: malformed connection packet from relay come in\n", 1}}},
        {"serve mismatch", kRelayHostLeft, {{"Error: host connection request failed host nodeid assignment\n", 1}}},
        {"serve refuse", kRelayHostLeft, {{"Error: host connection request failed with error code {3}\n", 1}}},
    };
    for (const AnswerRow& row : rows)
    {
        // A new lab for each row, because the relay takes its scenario at start and a used host
        // would carry its state into the next row.
        RelayLab lab(RelayConfig(100, 5000, 10), row.scenario);
        ASSERT_TRUE(lab.threads.Start());
        NetHost& host = lab.AddHost();
        morix::test::ConsoleCapture console;
        uint8_t error = 0;
        host.ConnectAsNetworkHost("127.0.0.1", uint16_t(lab.relay.port), kNetwork, kSource, 9, error);
        ASSERT_TRUE(WaitFor([&] { return host.GetRelayState() == row.finalState; })) << row.scenario << ": " << host.GetRelayState();
        for (const auto& line : row.lines)
            EXPECT_EQ(Occurrences(console.Text(), line.first), line.second) << row.scenario << ": " << line.first;
        // Foreign answers have their own keyword, so both kinds are added up. In "serve sizes",
        // for example, two rejected answers and one good one must match three requests: a rejected
        // answer leads to one retry and not to a burst.
        const size_t answers = LinesOf(lab.relay, "answer ").size() + LinesOf(lab.relay, "answer-foreign ").size();
        EXPECT_EQ(LinesOf(lab.relay, "join ").size(), answers) << row.scenario << ": one request per answer";
    }
}

// The two notices differ only in the network they name. The first must be logged and ignored, the
// second must end the registration.
TEST(RelayHost, ALeaveNoticeForAnotherNetworkLeavesItRegisteredItsOwnEndsIt)
{
    const uint64_t other = kNetwork + 1;
    // The network goes to the script as hex in memory order, the order in which ids travel, so the
    // script can send those bytes back unchanged. On a little-endian machine it is
    // 0202030405060708.
    RelayLab lab(RelayConfig(100, 100, 10), "serve notice-other " + Hex(&other, 8));
    ASSERT_TRUE(lab.threads.Start());
    NetHost& host = lab.AddHost();
    morix::test::ConsoleCapture console;
    uint8_t error = 0;
    host.ConnectAsNetworkHost("127.0.0.1", uint16_t(lab.relay.port), kNetwork, kSource, 9, error);
    ASSERT_TRUE(WaitFor([&] { return host.GetRelayState() == kRelayHostRegistered; }));
    EXPECT_EQ(host.ReceiveRelayEventFromHost(error), kEventConnect);
    ASSERT_TRUE(WaitFor([&] { return console.Text().find("doesn't match host network") != std::string::npos; }));
    // The log prints the ids as numbers without leading zeros: the other network appears as
    // 807060504030202, not in the byte order of the script's argument.
    char expected[160];
    std::snprintf(expected, sizeof(expected), "Log: disconnection packet for network {%llX} doesn't match host network {%llX}\n",
                  static_cast<unsigned long long>(other), static_cast<unsigned long long>(kNetwork));
    EXPECT_NE(console.Text().find(expected), std::string::npos) << console.Text();
    ASSERT_TRUE(WaitFor([&] { return host.GetRelayState() == kRelayHostLeft; }));
    // A host that had left on the first notice would have sent no further keep-alive, so the count
    // shows that it stayed registered between the two.
    EXPECT_EQ(LinesOf(lab.relay, "keepalive ").size(), 2u) << "registered until the second notice";
    EXPECT_EQ(host.ReceiveRelayEventFromHost(error), kEventDisconnect);
}

// The events of a host drained: connects noted, numbered data messages checked in order.
struct Peer
{
    NetHost* host = nullptr;
    // Zero until a connect event arrives, which the tests use as "not yet connected". The id is
    // this host's own, so the two ends of one connection may hold different values.
    int32_t connection = 0;
    // The number the next message should carry, and so also the count of messages received as long
    // as they come in order.
    uint32_t next = 0;
    uint32_t outOfOrder = 0;
    int disconnects = 0;
    uint8_t lastError = 0;
    // Reads until the host has nothing more, so one call takes in everything that has arrived. It
    // has to be called repeatedly, as it does not wait for events.
    void Drain()
    {
        for (;;)
        {
            uint8_t buffer[64];
            int32_t id = 0, channel = 0, size = 0;
            uint8_t error = 0;
            const TransportEvent event = host->Receive(id, channel, buffer, sizeof(buffer), size, error);
            if (event == kEventNothing)
                return;
            if (event == kEventConnect)
                connection = id;
            if (event == kEventDisconnect)
            {
                ++disconnects;
                lastError = error;
            }
            // Test messages are exactly a 4-byte counter; data of another size is passed over
            // without counting as an error.
            if (event == kEventData && size == 4)
            {
                uint32_t sequence = 0;
                std::memcpy(&sequence, buffer, 4);
                // The expected number is set again from what arrived, so one gap counts once: with
                // 5 expected, a 7 adds one and makes 8 the next. A repeated message counts too.
                outOfOrder += sequence != next ? 1 : 0;
                next = sequence + 1;
            }
        }
    }
};

// The listener registers as node 7 before the caller asks for that node, so the relay has someone
// to pair the caller with.
TEST(RelayConnection, APeerReachedByNetworkAndNodeExchangesMessagesThroughTheRelay)
{
    RelayLab lab(RelayConfig(200, 5000, 10));
    ASSERT_TRUE(lab.threads.Start());
    NetHost& listener = lab.AddHost();
    NetHost& caller = lab.AddHost();
    uint8_t error = 0;
    listener.ConnectAsNetworkHost("127.0.0.1", uint16_t(lab.relay.port), kNetwork, kSource, 7, error);
    ASSERT_TRUE(WaitFor([&] { return listener.GetRelayState() == kRelayHostRegistered; }));
    const uint16_t id = caller.ConnectToNetworkPeer("127.0.0.1", uint16_t(lab.relay.port), 0, 0, kNetwork, kSource, 7, 0, 0.0f, error);
    ASSERT_NE(id, 0);
    EXPECT_EQ(error, kErrOk);
    // Both hosts must be drained in the same wait, since each end learns of the connection through
    // its own event queue.
    Peer a{&listener}, b{&caller};
    ASSERT_TRUE(WaitFor([&] {
        a.Drain();
        b.Drain();
        return a.connection != 0 && b.connection != 0;
    }));
    EXPECT_EQ(b.connection, id);
    // The connection's registration named the listener's node and its own connection id (the
    // relay's lines may reach the reader after its answers reached the hosts).
    ASSERT_TRUE(WaitFor([&] {
        for (const std::string& line : LinesOf(lab.relay, "join "))
            if (Fields(line)[3] != "0")
                return lab.relay.HasLine("answer " + std::to_string(id) + " ");
        return false;
    }));
    // Exactly one request is expected: the answer has to stop the retries, which would otherwise
    // follow every 200 ms.
    std::vector<std::string> joins;
    for (const std::string& line : LinesOf(lab.relay, "join "))
        if (Fields(line)[3] != "0")
            joins.push_back(line);
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(Fields(joins[0])[3], std::to_string(id));
    EXPECT_EQ(Fields(joins[0])[4], "7");
    const std::vector<std::string> answer = Fields(lab.relay.Line("answer " + std::to_string(id) + " "));
    ASSERT_EQ(answer.size(), 5u);
    // The node the relay assigned to the caller, kept to recognise the prefix of the relayed
    // packets below.
    const std::string own = answer[3];

    // Twenty rounds of 50 messages each way. The inner loop advances the counter, so the total
    // must stay a multiple of 50 or the last round would overshoot it.
    const uint32_t kMessages = 1000;
    for (uint32_t sent = 0; sent < kMessages;)
    {
        for (uint32_t i = 0; i < 50; ++i, ++sent)
        {
            ASSERT_TRUE(caller.QueueMessage(b.connection, 0, reinterpret_cast<const uint8_t*>(&sent), 4, error)) << int(error);
            ASSERT_TRUE(listener.QueueMessage(a.connection, 0, reinterpret_cast<const uint8_t*>(&sent), 4, error)) << int(error);
        }
        ASSERT_TRUE(caller.RequestSend(b.connection, error));
        ASSERT_TRUE(listener.RequestSend(a.connection, error));
        // Both sides must catch up before the next round, which bounds what is queued. After the
        // first round the last message is number 49, so the next expected is 50 and equals the
        // count sent.
        ASSERT_TRUE(WaitFor([&] {
            a.Drain();
            b.Drain();
            return a.next == sent && b.next == sent;
        })) << "at "
            << sent << ": " << a.next << " / " << b.next;
    }
    EXPECT_EQ(a.outOfOrder, 0u);
    EXPECT_EQ(b.outOfOrder, 0u);
    // Every packet of the connection reached the relay with the two nodes' prefix.
    size_t relayed = 0;
    for (const std::string& line : lab.relay.Lines())
    {
        EXPECT_NE(line.rfind("other", 0), 0u) << line;
        if (line.rfind("relay ", 0) != 0)
            continue;
        ++relayed;
        // Words 1 and 2 are the prefix's two nodes. Their order depends on the direction, so
        // either order is accepted, but no third node is.
        const std::vector<std::string> f = Fields(line);
        EXPECT_TRUE((f[1] == own && f[2] == "7") || (f[1] == "7" && f[2] == own)) << line;
    }
    // Each round needs at least one packet in each direction, so 20 rounds make at least 40.
    // Acknowledgements and resends may add more, hence a lower bound.
    EXPECT_GE(relayed, size_t(2 * kMessages / 50));
    EXPECT_EQ(a.disconnects + b.disconnects, 0);
}

// Here the relay's first answer to the caller comes from a wrong address. It must neither connect
// nor end the attempt, and the request sent after the 100 ms retry gets the valid answer.
TEST(RelayConnection, AnAnswerFromAnotherAddressIsDroppedAndTheRetryConnects)
{
    RelayLab lab(RelayConfig(100, 5000, 10), "serve conn-foreign");
    ASSERT_TRUE(lab.threads.Start());
    NetHost& listener = lab.AddHost();
    NetHost& caller = lab.AddHost();
    uint8_t error = 0;
    listener.ConnectAsNetworkHost("127.0.0.1", uint16_t(lab.relay.port), kNetwork, kSource, 7, error);
    ASSERT_TRUE(WaitFor([&] { return listener.GetRelayState() == kRelayHostRegistered; }));
    // Capture starts after the listener has registered, so the single malformed line counted below
    // belongs to the caller's connection.
    morix::test::ConsoleCapture console;
    const uint16_t id = caller.ConnectToNetworkPeer("127.0.0.1", uint16_t(lab.relay.port), 0, 0, kNetwork, kSource, 7, 0, 0.0f, error);
    ASSERT_NE(id, 0);
    Peer a{&listener}, b{&caller};
    ASSERT_TRUE(WaitFor([&] {
        a.Drain();
        b.Drain();
        return a.connection != 0 && b.connection != 0;
    }));
    EXPECT_TRUE(lab.relay.HasLine("answer-foreign " + std::to_string(id)));
    EXPECT_EQ(Occurrences(console.Text(), "Log: malformed connection packet from relay come in\n"), 1u);
    // The foreign answer's node (2999) was not taken: the prefix names the relay's own.
    for (const std::string& line : LinesOf(lab.relay, "relay "))
        EXPECT_EQ(line.find("2999"), std::string::npos) << line;
    EXPECT_EQ(b.disconnects, 0);
}

// The caller gets a connection id at once although no relay has answered. The failure comes later,
// as a disconnect event that carries the timeout error.
TEST(RelayConnection, ARelayThatNeverAnswersDropsTheConnectionWithTimeout)
{
    const uint8_t kAttempts = 4;
    RelayLab lab(RelayConfig(100, 5000, kAttempts), "serve silent");
    ASSERT_TRUE(lab.threads.Start());
    NetHost& caller = lab.AddHost();
    morix::test::ConsoleCapture console;
    uint8_t error = 0;
    const uint16_t id = caller.ConnectToNetworkPeer("127.0.0.1", uint16_t(lab.relay.port), 0, 0, kNetwork, kSource, 7, 0, 0.0f, error);
    ASSERT_NE(id, 0);
    Peer b{&caller};
    ASSERT_TRUE(WaitFor([&] {
        b.Drain();
        return b.disconnects == 1;
    }));
    EXPECT_EQ(b.lastError, kErrTimeout);
    EXPECT_NE(console.Text().find("Log: cannot connect to relay server after 4 attempt to address {"), std::string::npos) << console.Text();
    const std::vector<std::string> joins = LinesOf(lab.relay, "join ");
    EXPECT_EQ(joins.size(), size_t(kAttempts - 1));
    // Four attempts give three requests, at about 0, 100 and 200 ms. The second must come at least
    // 90 ms after the first and the third at least 180 ms after it.
    for (size_t i = 0; i < joins.size(); ++i)
    {
        EXPECT_EQ(Fields(joins[i])[3], std::to_string(id));
        // Attempt i leaves at least i retry intervals after the first (a late attempt may be
        // followed by one on time, so single gaps can be short).
        if (i > 0)
            EXPECT_GE(std::stoi(Fields(joins[i])[1]) - std::stoi(Fields(joins[0])[1]), int(90 * i)) << i;
    }
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
// Each field first gets a value that neither reset leaves behind, so a field that was skipped
// would keep it and show.
TEST(RelayRecord, BothResetsAsTheirFieldsSay)
{
    RelayRecord record;
    record.nodeId = 5;
    record.ownNodeId = 6;
    record.peerNodeId = 7;
    record.attemptsLeft = 9;
    record.alternateTried = true;
    record.alternateAddressLength = 16;
    record.state.store(kRelayHostRegistered);
    ResetRelayRecord(record);
    // A cleared id is all ones, not zero, so an unset record does not look like network 0.
    const uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(record.networkId, ones, 8), 0);
    EXPECT_EQ(std::memcmp(record.sourceId, ones, 8), 0);
    EXPECT_EQ(record.nodeId, 0);
    EXPECT_EQ(record.State(), uint32_t(kRelayHostIdle));
    EXPECT_EQ(record.attemptsLeft, 0);
    EXPECT_EQ(record.ownNodeId, 0);
    EXPECT_EQ(record.peerNodeId, 0);
    // The plain reset leaves the alternate address alone; the counted one clears it.
    EXPECT_TRUE(record.alternateTried);
    EXPECT_EQ(record.alternateAddressLength, 16);
    // The form with a count also stores the number of attempts and makes the alternate address
    // unused again, with -1 as its length. It is the one for starting a new request.
    ResetRelayRecord(record, 10);
    EXPECT_EQ(record.attemptsLeft, 10);
    EXPECT_FALSE(record.alternateTried);
    EXPECT_EQ(record.alternateAddressLength, -1);
    EXPECT_EQ(record.State(), uint32_t(kRelayHostIdle));
}

// A host's protocol fed datagrams by hand, as the reactor's pre-pass takes them.
struct PrePassHost
{
    // No threads are started: packets are handed in and handled on the test's own thread, so
    // results can be checked as soon as a call returns.
    PrePassHost() : topology(ConnectionConfig(), 2), manager(GlobalConfig())
    {
        HostProtocolSetup setup;
        setup.topology = &topology;
        setup.manager = &manager;
        setup.connectionCount = 2;
        setup.address = "127.0.0.1";
        // The callback captures nothing and finds its host through the context pointer. It copies
        // the payload and the port before releasing the message, since the message's memory goes
        // back to the pool then.
        setup.events.deliverMessage = [](void* context, NetMessage* message) {
            PrePassHost& host = *static_cast<PrePassHost*>(context);
            host.broadcasts.emplace_back(reinterpret_cast<const char*>(message->data), message->length);
            host.ports.push_back(ntohs(reinterpret_cast<const sockaddr_in*>(message->packet->address)->sin_port));
            host.protocol.ReleaseMessage(message);
        };
        // The protocol keeps reaching this object through the pointer, so the host must stay where
        // it was built.
        setup.events.context = this;
        opened = protocol.OpenHostSocket(setup);
        // An address used only for comparison. Feed's other sender differs from it in the port
        // alone, 4001 instead of 4000, so the tests show that the port counts as part of the
        // relay's identity.
        relay.sin_family = AF_INET;
        relay.sin_port = htons(4000);
        relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    // Fakes a received datagram: takes a packet from the protocol, fills in the bytes and sender,
    // and runs the pre-pass on it. The bytes must fit the packet's buffer, as the copy does not
    // check.
    void Feed(const std::vector<uint8_t>& bytes, bool fromRelay)
    {
        NetPacket* packet = protocol.TakeReceivePacket();
        ASSERT_NE(packet, nullptr);
        std::memcpy(packet->Data(), bytes.data(), bytes.size());
        packet->length = uint16_t(bytes.size());
        sockaddr_in from = relay;
        if (!fromRelay)
            from.sin_port = htons(4001);
        std::memcpy(packet->address, &from, sizeof(from));
        packet->addressLength = sizeof(from);
        // No worker means that the pre-pass dealt with the packet itself, even where it dropped
        // it. The caller then still owns the packet and has to give it back.
        EXPECT_EQ(protocol.DispatchSystemPacketEarly(*packet), kNoWorker);
        protocol.ReleasePacket(packet);
    }
    HostTopology topology;
    NetLibraryManager manager;
    HostProtocol protocol;
    sockaddr_in relay = {};
    bool opened = false;
    std::vector<std::string> broadcasts;
    std::vector<uint16_t> ports;
};

// Byte 2 is the type, 5, byte 3 the error, and the two nodes follow at 6 and 8, high byte first:
// 0x42 and 0x43 become 00 42 00 43. A size other than 10 cuts the tail or pads it with zeros.
std::vector<uint8_t> Answer(uint8_t error, uint16_t peer, uint16_t own, size_t size = 10)
{
    std::vector<uint8_t> bytes = {0, 0, 5, error, 0, 0, uint8_t(peer >> 8), uint8_t(peer), uint8_t(own >> 8), uint8_t(own)};
    bytes.resize(size, 0);
    return bytes;
}

// Three header bytes with type 6, then the network's eight bytes as they lie in memory, which
// makes 11. They are not swapped, unlike the node ids of an answer.
std::vector<uint8_t> Notice(uint64_t network, size_t size = 11)
{
    std::vector<uint8_t> bytes = {0, 0, 6};
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&network);
    bytes.insert(bytes.end(), raw, raw + 8);
    bytes.resize(size, 0);
    return bytes;
}

// A 49-byte header with type 9, then the payload. The port is at 3, the key at 5, the version at
// 41 and the subversion at 45, high byte first: port 5001 becomes 13 89. Bytes 9 to 40 stay zero.
std::vector<uint8_t> Discovery(uint16_t port, uint32_t key, uint32_t version, uint32_t subversion, const std::string& payload)
{
    std::vector<uint8_t> bytes(49, 0);
    bytes[2] = 9;
    bytes[3] = uint8_t(port >> 8);
    bytes[4] = uint8_t(port);
    const uint32_t fields[3] = {key, version, subversion};
    const size_t at[3] = {5, 41, 45};
    for (int f = 0; f < 3; ++f)
        for (int b = 0; b < 4; ++b)
            bytes[at[f] + size_t(b)] = uint8_t(fields[f] >> (24 - 8 * b));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// One datagram given to a host in a known state, with the state and log expected afterwards.
struct PrePassRow
{
    const char* name;
    uint32_t before;
    std::vector<uint8_t> bytes;
    bool fromRelay;
    uint32_t after;
    const char* line; // null: nothing logged
};

TEST(RelayPrePass, AnswersAndNoticesForTheHostAsTheirRowsSay)
{
    // Byte 30 lies in the block from 9 to 40 that must be zero, so this packet is refused although
    // its key and versions match.
    std::vector<uint8_t> dirty = Discovery(5000, 0x01020304, 1, 2, "x");
    dirty[30] = 1;
    std::vector<uint8_t> shortDiscovery = Discovery(5000, 0x01020304, 1, 2, "");
    // One byte short of the header. The row expects it to be dropped without a log line, unlike a
    // wrong credential, which is reported.
    shortDiscovery.resize(48);
    const char* kMalformed = "Log: malformed connection packet from relay come in\n";
    // Rows come in pairs round each limit: 9 and 11 bytes about an answer's 10, 10 and 12 about a
    // notice's 11. Answers count only while registering, so even an error answer leaves an idle
    // host alone and logs nothing.
    const std::vector<PrePassRow> rows = {
        {"answer", kRelayHostRegistering, Answer(0, 0x42, 0x42), true, kRelayHostRegistered, nullptr},
        {"answer of 9", kRelayHostRegistering, Answer(0, 0x42, 0x42, 9), true, kRelayHostRegistering, kMalformed},
        {"answer of 11", kRelayHostRegistering, Answer(0, 0x42, 0x42, 11), true, kRelayHostRegistering, kMalformed},
        {"answer from elsewhere", kRelayHostRegistering, Answer(0, 0x42, 0x42), false, kRelayHostRegistering, kMalformed},
        {"answer when registered", kRelayHostReported, Answer(0, 1, 2), true, kRelayHostReported, nullptr},
        {"answer when idle", kRelayHostIdle, Answer(5, 1, 1), true, kRelayHostIdle, nullptr},
        {"error answer", kRelayHostRegistering, Answer(2, 0x42, 0x42), true, kRelayHostLeft,
         "Error: host connection request failed with error code {2}\n"},
        {"two node ids", kRelayHostRegistering, Answer(0, 0x42, 0x43), true, kRelayHostLeft,
         "Error: host connection request failed host nodeid assignment\n"},
        {"notice", kRelayHostReported, Notice(kNetwork), true, kRelayHostLeft, nullptr},
        {"notice before reported", kRelayHostRegistered, Notice(kNetwork), true, kRelayHostLeft, nullptr},
        {"notice of 10", kRelayHostReported, Notice(kNetwork, 10), true, kRelayHostReported,
         "Log: malformed disconnection packet from relay come in\n"},
        {"notice of 12", kRelayHostReported, Notice(kNetwork, 12), true, kRelayHostReported,
         "Log: malformed disconnection packet from relay come in\n"},
        {"notice for another network", kRelayHostReported, Notice(kNetwork ^ 0xFF00), true, kRelayHostReported,
         "doesn't match host network"},
        {"notice while registering", kRelayHostRegistering, Notice(kNetwork), true, kRelayHostRegistering,
         "Log: host has been already disconnected\n"},
        {"notice from elsewhere", kRelayHostReported, Notice(kNetwork), false, kRelayHostReported, kMalformed},
        {"discovery of 48 bytes", kRelayHostIdle, shortDiscovery, true, kRelayHostIdle, nullptr},
        {"discovery of 49 bytes", kRelayHostIdle, Discovery(5001, 0x01020304, 1, 2, ""), true, kRelayHostIdle, nullptr},
        {"discovery with a payload", kRelayHostIdle, Discovery(5002, 0x01020304, 1, 2, "hello"), false, kRelayHostIdle, nullptr},
        {"discovery with a dirty block", kRelayHostIdle, dirty, true, kRelayHostIdle, "incoming broadcast packet has wrong credentials\n"},
        {"discovery of another subversion", kRelayHostIdle, Discovery(5003, 0x01020304, 1, 3, "x"), true, kRelayHostIdle,
         "incoming broadcast packet has wrong credentials\n"},
    };
    PrePassHost host;
    ASSERT_TRUE(host.opened);
    // The same key and versions as the matching discovery rows carry. The row with subversion 3
    // differs in that field alone.
    host.protocol.SetBroadcastCredentials(0x01020304, 1, 2);
    RelayRecord& relay = host.protocol.GetHostRelay();
    for (const PrePassRow& row : rows)
    {
        // The rows share one host, so the record is rebuilt for each. The reset must come first:
        // it sets the network to all ones and the state to idle, which would wipe out the values
        // written below.
        ResetRelayRecord(relay, 3);
        std::memcpy(relay.relayAddress, &host.relay, sizeof(host.relay));
        relay.relayAddressLength = sizeof(host.relay);
        std::memcpy(relay.networkId, &kNetwork, 8);
        relay.state.store(row.before);
        // A new capture for each row keeps earlier output out of the check, which matters most for
        // rows that must log nothing at all.
        morix::test::ConsoleCapture console;
        host.Feed(row.bytes, row.fromRelay);
        EXPECT_EQ(relay.State(), row.after) << row.name;
        if (row.line != nullptr)
            EXPECT_NE(console.Text().find(row.line), std::string::npos) << row.name << ": " << console.Text();
        else
            EXPECT_EQ(console.Text(), "") << row.name;
        // The row gives the same node twice, as a host's answer must; the "two node ids" row shows
        // that unequal ones end the registration.
        if (std::string(row.name) == "answer")
            EXPECT_EQ(relay.ownNodeId, 0x42);
    }
    // The two matching discoveries became events with their payload and announced port.
    ASSERT_EQ(host.broadcasts.size(), 2u);
    // A bare 49-byte header is a valid discovery with an empty payload. The port is the announced
    // 5001, not the sender's 4000, so the protocol must have written it into the address that the
    // event carries.
    EXPECT_EQ(host.broadcasts[0], "");
    EXPECT_EQ(host.ports[0], 5001);
    EXPECT_EQ(host.broadcasts[1], "hello");
    EXPECT_EQ(host.ports[1], 5002);
    // Nothing is left out of the pool, which shows that each message made for a discovery was
    // delivered and released, and that refused packets kept none.
    EXPECT_EQ(host.protocol.GetMessagePool().GetOutCount(), 0u);
    // The struct has no destructor of its own, so the test closes the protocol itself.
    host.protocol.Close();
}
} // namespace MORIX_TEST_LOCAL
