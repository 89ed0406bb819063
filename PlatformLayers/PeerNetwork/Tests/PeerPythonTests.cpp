// The layer against an independent peer: a Python program over pyenet written from the wire
// description of PeerNetwork.h, never linking the layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "PlatformLayers/PeerNetwork/Tests/PeerTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"

namespace MORIX_TEST_LOCAL
{
using namespace peernet;
using morix::test::ReceivedPacket;
using morix::test::TestPeer;

// Runs a Python script as a child process against an in-process TestPeer, then checks the script's
// printed outcome and the packets the server collected. A PythonPeer starts the script on a worker
// thread, and its Finish call drains the server on the test thread until the script ends.
// Afterwards the tests look through the server's received list, which WaitFor shortens by the
// packet it finds, so the order of counting and waiting matters. Settings such as a password, a
// timeout or a registered handler are applied before the PythonPeer is built, because its
// constructor already launches the script.
const std::string kPeer = std::string(MORIX_PEER_FIXTURES) + "/python_peer.py";

uint32_t ReadU32(const uint8_t* bytes)
{
    // Most significant byte first: 00 00 0B B8 gives 0x0BB8 = 3000. Four readable bytes are
    // required, so callers check for a packet size of 5 before passing the address of byte 1.
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

// The Python peer plays its scenario on its own thread while this one drains the layer.
class PythonPeer
{
public:
    PythonPeer(TestPeer& server, const std::vector<std::string>& scenario) : m_Server(server)
    {
        std::vector<std::string> arguments = {kPeer, std::to_string(server.port)};
        arguments.insert(arguments.end(), scenario.begin(), scenario.end());
        // The thread starts in the constructor body, after the members declared below it are
        // initialized, and it captures the arguments by value because the local vector dies when
        // the constructor returns.
        m_Thread = std::thread([this, arguments] {
            m_Result = morix::test::RunSystemPython(arguments);
            // Stored after the result is written, so a true flag means the child has ended and its
            // output is in place.
            m_Done.store(true);
        });
    }
    // Covers a test that leaves early on a failed ASSERT: a std::thread destroyed while still
    // joinable would terminate the program.
    ~PythonPeer() { Finish(); }

    // Drains the server until the Python side ends; answers its output.
    std::string Finish()
    {
        while (!m_Done.load())
        {
            // Draining has to go on while the script plays, since messages and remote calls reach
            // the test only through it.
            m_Server.Drain();
            if (onDrain)
                onDrain();
            RakSleep(1);
        }
        // A second call, such as the destructor's after an explicit Finish, finds the thread
        // joined already and skips this. The join comes before m_Result is read.
        if (m_Thread.joinable())
            m_Thread.join();
        // Picks up packets that arrived between the loop's last drain and the end of the script.
        m_Server.Drain();
        EXPECT_EQ(m_Result.exitCode, 0) << m_Result.output;
        return m_Result.output;
    }

    // Runs after every drain while the Python side plays.
    std::function<void()> onDrain;

private:
    // Must outlive this object, whose destructor drains it again; the tests therefore declare the
    // server first.
    TestPeer& m_Server;
    std::thread m_Thread;
    std::atomic<bool> m_Done{false};
    morix::test::ChildResult m_Result;
};

// Counts only what is still in the list: a packet already taken by WaitFor is missing from the
// total.
size_t Count(const TestPeer& peer, uint8_t id)
{
    size_t count = 0;
    for (const ReceivedPacket& packet : peer.received)
        count += !packet.bytes.empty() && packet.bytes[0] == id ? 1 : 0;
    return count;
}

TEST(PeerPython, PasswordsDecideTheHandshake)
{
    struct Row
    {
        const char* server;
        const char* python;
        const char* outcome;
    };
    const Row rows[] = {
        {"secret", "secret", "accepted\n"},
        {"secret", "secreT", "refused 23\n"},
        {"secret", "-", "refused 23\n"},
        {nullptr, "-", "accepted\n"},
    };
    for (const Row& row : rows)
    {
        TestPeer server;
        // A null password leaves the server without one; otherwise the length excludes the
        // terminating zero, 6 for "secret".
        if (row.server != nullptr)
            server.peer->SetIncomingPassword(row.server, static_cast<int32_t>(std::strlen(row.server)));
        PythonPeer python(server, {"password", row.python});
        EXPECT_EQ(python.Finish(), row.outcome) << row.python;
        const bool accepted = std::string(row.outcome) == "accepted\n";
        // Counted before the WaitFor below. The refused rows also show that a failed handshake is
        // never announced to the server's user.
        EXPECT_EQ(Count(server, ID_NEW_INCOMING_CONNECTION), accepted ? 1u : 0u) << row.python;
        if (accepted)
        {
            EXPECT_TRUE(server.WaitFor(ID_DISCONNECTION_NOTIFICATION)) << server.Ids();
        }
    }
}

TEST(PeerPython, FullLimitAlreadyConnectedAndMalformedHello)
{
    {
        // Zero incoming connections are allowed here, so the peer is refused although the server
        // has no password.
        TestPeer server(8, 0);
        PythonPeer python(server, {"password", "-"});
        EXPECT_EQ(python.Finish(), "refused 18\n");
    }
    {
        TestPeer server;
        PythonPeer python(server, {"twice"});
        EXPECT_EQ(python.Finish(), "second refused 16\n");
        EXPECT_EQ(Count(server, ID_NEW_INCOMING_CONNECTION), 1u);
    }
    {
        TestPeer server;
        // Capturing starts before the script does, so the message logged during its run is
        // included.
        morix::test::LogCapture log;
        PythonPeer python(server, {"malformed"});
        EXPECT_EQ(python.Finish(), "closed 2\n");
        EXPECT_EQ(Count(server, ID_NEW_INCOMING_CONNECTION), 0u);
        EXPECT_TRUE(log.Contains("malformed or unexpected control frame"));
    }
}

TEST(PeerPython, VanishedPeerIsLostAndNotifiedCloseIsNotified)
{
    {
        TestPeer server;
        // 800 ms is far below WaitFor's default limit of 20 seconds, which leaves ample time for
        // the loss to be noticed.
        server.peer->SetTimeoutTime(800, UNASSIGNED_SYSTEM_ADDRESS);
        PythonPeer python(server, {"vanish"});
        EXPECT_EQ(python.Finish(), "accepted\n");
        ASSERT_TRUE(server.WaitFor(ID_NEW_INCOMING_CONNECTION));
        EXPECT_TRUE(server.WaitFor(ID_CONNECTION_LOST)) << server.Ids();
        // Loss and orderly close exclude each other; the second block checks the same rule the
        // other way round.
        EXPECT_EQ(Count(server, ID_DISCONNECTION_NOTIFICATION), 0u);
    }
    {
        TestPeer server;
        PythonPeer python(server, {"notify"});
        EXPECT_EQ(python.Finish(), "accepted\n");
        EXPECT_TRUE(server.WaitFor(ID_DISCONNECTION_NOTIFICATION)) << server.Ids();
        EXPECT_EQ(Count(server, ID_CONNECTION_LOST), 0u);
    }
}

TEST(PeerPython, TenThousandReliableMessagesArriveInOrder)
{
    TestPeer server;
    PythonPeer python(server, {"flood", "10000"});
    EXPECT_EQ(python.Finish(), "accepted\n");
    ASSERT_TRUE(server.WaitFor(ID_DISCONNECTION_NOTIFICATION)) << server.Ids();
    uint32_t next = 0;
    for (const ReceivedPacket& packet : server.received)
    {
        if (packet.bytes.empty() || packet.bytes[0] != ID_USER_PACKET_ENUM)
            continue;
        ASSERT_EQ(packet.bytes.size(), 5u);
        // A lost, repeated or swapped message fails at the first number that differs from the
        // running count.
        ASSERT_EQ(ReadU32(&packet.bytes[1]), next);
        ++next;
    }
    // Catches a missing tail: if the messages stopped after number 9997, the loop would pass but
    // next would be 9998.
    EXPECT_EQ(next, 10000u);
}

TEST(PeerPython, UnreliableSequencedMessagesNeverArriveOlderThanOneSeen)
{
    TestPeer server;
    PythonPeer python(server, {"sequenced", "3000"});
    EXPECT_EQ(python.Finish(), "accepted\n");
    ASSERT_TRUE(server.WaitFor(ID_DISCONNECTION_NOTIFICATION)) << server.Ids();
    // The burst's reliable end (127, u32 3000) was read with the burst or after it.
    ReceivedPacket end;
    ASSERT_TRUE(server.WaitFor(ID_USER_PACKET_ENUM + 1, &end, 0.0)) << server.Ids();
    EXPECT_EQ(end.bytes, (std::vector<uint8_t>{ID_USER_PACKET_ENUM + 1, 0, 0, 0x0B, 0xB8}));
    // Starts below zero in a signed 64-bit type, so that a first value of 0 counts as newer. Gaps
    // are accepted, while a repeat or an older value fails.
    int64_t newest = -1;
    size_t arrived = 0;
    for (const ReceivedPacket& packet : server.received)
    {
        if (packet.bytes.empty() || packet.bytes[0] != ID_USER_PACKET_ENUM)
            continue;
        ASSERT_EQ(packet.bytes.size(), 5u);
        const int64_t value = ReadU32(&packet.bytes[1]);
        ASSERT_GT(value, newest);
        newest = value;
        ++arrived;
    }
    // Unreliable messages may be dropped, so no exact number is required, but with none at all the
    // loop above would prove nothing.
    EXPECT_GT(arrived, 0u);
}

TEST(PeerPython, TimestampsArriveWithinFiveMillisecondsOfThePythonClock)
{
    TestPeer server;
    PythonPeer python(server, {"timestamps", "20"});
    EXPECT_EQ(python.Finish(), "accepted\n");
    std::vector<int64_t> differences;
    for (const ReceivedPacket& packet : server.received)
    {
        if (packet.bytes.empty() || packet.bytes[0] != ID_TIMESTAMP)
            continue;
        // One id byte, eight bytes of time and one byte of payload.
        ASSERT_EQ(packet.bytes.size(), 10u);
        uint64_t time = 0;
        // Builds the time from its highest byte down; trailing bytes 4C 4B 40 after five zeros
        // give 5,000,000.
        for (int i = 1; i <= 8; ++i)
            time = (time << 8) | packet.bytes[i];
        // The Python clock starts at 5,000,000 ms: only a converted time lands near ours.
        const int64_t difference = static_cast<int64_t>(packet.receivedAtMs) - static_cast<int64_t>(time);
        differences.push_back(difference < 0 ? -difference : difference);
    }
    ASSERT_EQ(differences.size(), 20u);
    // Within 5 ms as a rule; a loaded machine may read a packet late, which the median rides out
    // (a time off by the clocks' offset, or not converted, misses both by far).
    std::sort(differences.begin(), differences.end());
    // With 20 sorted values this is index 10, the eleventh smallest, so up to nine late packets
    // leave it unaffected.
    EXPECT_LE(differences[differences.size() / 2], 5) << "the median packet";
    EXPECT_LE(differences.back(), 100) << "the latest packet";
}

TEST(PeerPython, SecuredSessionSealsEveryPacketAndReportsModifiedOnes)
{
    TestPeer server(8, 8, true);
    morix::test::LogCapture log;
    PythonPeer python(server, {"secured"});
    bool greeted = false;
    python.onDrain = [&] {
        for (const ReceivedPacket& packet : server.received)
            if (!greeted && !packet.bytes.empty() && packet.bytes[0] == ID_NEW_INCOMING_CONNECTION)
            {
                const char hello[] = {static_cast<char>(ID_USER_PACKET_ENUM), 'h', 'i'};
                // Keeps the result of Send, so a refused send is tried again on the next drain and
                // a successful one is not repeated, although the connection packet stays in the
                // list.
                greeted = server.peer->Send(hello, sizeof(hello), HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.from, false);
            }
    };
    // The Python side opens the layer's message with the keys of the exchange alone.
    EXPECT_EQ(python.Finish(), "accepted sealed\nopened 7e6869\n");
    ASSERT_TRUE(server.WaitFor(ID_DISCONNECTION_NOTIFICATION)) << server.Ids();
    std::vector<uint32_t> values;
    for (const ReceivedPacket& packet : server.received)
        if (packet.bytes.size() == 5 && packet.bytes[0] == ID_USER_PACKET_ENUM)
            values.push_back(ReadU32(&packet.bytes[1]));
    // The flipped packet and the plain one never reach the user as data.
    EXPECT_EQ(values, (std::vector<uint32_t>{7, 9}));
    // Each of the two rejected packets is reported under this id instead.
    EXPECT_EQ(Count(server, ID_MODIFIED_PACKET), 2u);
    EXPECT_TRUE(log.Contains("does not open under the connection's keys"));
}

TEST(PeerPython, PlainAcceptorAnswersPlain)
{
    // Same scenario as the secured test, but this server never initialized security; the script
    // must report a plain session and still read the greeting, 7e being the id 126 and 6869 the
    // letters "hi".
    TestPeer server;
    PythonPeer python(server, {"secured"});
    bool greeted = false;
    python.onDrain = [&] {
        for (const ReceivedPacket& packet : server.received)
            if (!greeted && !packet.bytes.empty() && packet.bytes[0] == ID_NEW_INCOMING_CONNECTION)
            {
                const char hello[] = {static_cast<char>(ID_USER_PACKET_ENUM), 'h', 'i'};
                greeted = server.peer->Send(hello, sizeof(hello), HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.from, false);
            }
    };
    EXPECT_EQ(python.Finish(), "accepted plain\nopened 7e6869\n");
    EXPECT_EQ(Count(server, ID_MODIFIED_PACKET), 0u);
}

// Global because the handler is registered as a plain function pointer and has no captured state
// to write to.
std::vector<std::vector<uint8_t>> g_PythonCalls;
std::vector<bool> g_PythonStamped;

void RecordPythonCall(RPCParameters* parameters)
{
    const uint8_t* input = parameters->input;
    // Rounds the bit count up to whole bytes: 0 bits give an empty vector, 1 to 8 bits one byte,
    // 1000 bits 125 bytes.
    g_PythonCalls.emplace_back(input, input + (parameters->numberOfBitsOfData + 7) / 8);
    g_PythonStamped.push_back(parameters->hasTimestamp);
    EXPECT_STREQ(parameters->functionName, "PyCall");
}

TEST(PeerPython, CallsFromPythonRunTheRegisteredHandler)
{
    // Emptied first, so that calls recorded by an earlier run in the same process do not count.
    g_PythonCalls.clear();
    g_PythonStamped.clear();
    TestPeer server;
    server.peer->RegisterAsRemoteProcedureCall("PyCall", &RecordPythonCall);
    PythonPeer python(server, {"rpc"});
    EXPECT_EQ(python.Finish(), "accepted\n");
    // Waits for three or more, so a surplus call that has been recorded fails the exact check
    // below instead of stalling the wait.
    ASSERT_TRUE(morix::test::WaitUntil([&] {
        server.Drain();
        return g_PythonCalls.size() >= 3;
    }));
    ASSERT_EQ(g_PythonCalls.size(), 3u);
    EXPECT_TRUE(g_PythonCalls[0].empty());
    EXPECT_EQ(g_PythonCalls[1], std::vector<uint8_t>{0b10110100});
    ASSERT_EQ(g_PythonCalls[2].size(), 125u);
    // The expected pattern wraps at 256: for i = 7, 7 * 37 + 11 = 270, stored as 14.
    for (size_t i = 0; i < 125; ++i)
        EXPECT_EQ(g_PythonCalls[2][i], static_cast<uint8_t>(i * 37 + 11));
    EXPECT_EQ(g_PythonStamped, (std::vector<bool>{false, true, false}));
}
} // namespace MORIX_TEST_LOCAL
