// The connection tester on 127.0.0.1: against the Python tester (its detection, fixed answers),
// and against a peer of the session layer standing in as a tester that answers nothing, so that
// its requests can be seen and its answers put into the tester's peer as if they had arrived.
// The tester's clock is a test clock, so a minute passes at once.
#include "Runtime/LegacyNetworking/ConnectionTester.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/UserInput/InputManager.h"
#include "PlatformLayers/PeerNetwork/Tests/PeerTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace peernet;

// Drives NetworkManager and its ConnectionTester over loopback and checks result codes, the
// running test and the log. The fixture installs this shared clock and puts a manager into the
// global slot; tests move the time by storing into it. Answers come either from a Python script on
// its own thread or from packets injected into the tester's own peer, and they take effect when
// NetworkUpdate runs, so the waiting helpers call it again and again. In the results -1 means
// undetermined and -2 an error, while positive values are findings that are kept.
std::atomic<int64_t> s_Now{100000};
int64_t TestNow() { return s_Now.load(); }

SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = port;
    return address;
}

// The port number is copied out before the probe is destroyed, so the caller can bind it
// afterwards.
uint16_t FreePort()
{
    test::TestPeer probe; // free again once the probe is gone
    return probe.port;
}

const std::string kTesterScript = std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/python_connection_tester.py";

// The Python tester on 127.0.0.1 (other address 127.0.0.2) in a thread of its own.
class PythonTester
{
public:
    // Starts the script at once and returns without waiting for it. The mode words go last on the
    // command line, for example "type" "3" for a fixed answer or "detect" for a real probe.
    PythonTester(uint16_t port, const std::vector<std::string>& mode, double seconds = 30.0)
    {
        std::vector<std::string> command = {kTesterScript, "127.0.0.1", "127.0.0.2", std::to_string(port), std::to_string(seconds)};
        command.insert(command.end(), mode.begin(), mode.end());
        // The command is captured by value because the local is gone once the constructor returns.
        // Capturing this ties the thread to the object's address, so the object must not move.
        m_Thread = std::thread([this, command] {
            m_Result = test::RunSystemPython(command);
            // Set after the result is stored, so whoever sees true can also rely on m_Result being
            // complete.
            m_Done.store(true);
        });
    }
    // Joins when a failed ASSERT left the test before Finish; destroying a joinable std::thread
    // would terminate the process.
    ~PythonTester()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }
    PythonTester(const PythonTester&) = delete;
    PythonTester& operator=(const PythonTester&) = delete;

    bool Done() const { return m_Done.load(); }
    // Call it once: it joins unconditionally, and a second join would throw. The join also makes
    // it valid to read m_Result here.
    std::string Finish()
    {
        m_Thread.join();
        EXPECT_EQ(m_Result.exitCode, 0) << m_Result.output;
        return m_Result.output;
    }

private:
    // Started in the constructor's body, when m_Done and m_Result below are already initialised;
    // the thread writes to both.
    std::thread m_Thread;
    std::atomic<bool> m_Done{false};
    test::ChildResult m_Result;
};

class ConnectionTesterTest : public testing::Test
{
public:
    // Start times expected in the tests count from 100000, so the clock is reset before each test.
    // It is installed before the manager is made.
    void SetUp() override
    {
        s_Now.store(100000);
        SetConnectionTesterClock(&TestNow);
        manager = MakeManager();
        SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
    }
    // The slot is emptied first so that it does not point at a deleted manager. The real clock
    // comes back last, when the managers and their testers are gone.
    void TearDown() override
    {
        SetGameManagerByIndex(kManagerSlotNetworkManager, nullptr);
        for (NetworkManager* made : m_Managers)
            Object::Delete(made);
        SetConnectionTesterClock(nullptr);
    }

    // The fixture keeps ownership and deletes the manager in TearDown, so tests may make as many
    // as they need. Putting one into the global slot is left to the caller.
    NetworkManager* MakeManager()
    {
        NetworkManager* made = test::ProduceForTest<NetworkManager>();
        made->SetDebugLevel(1);
        m_Managers.push_back(made);
        return made;
    }

    // Frames until the condition holds (the tester is polled by the frame step).
    bool Pump(NetworkManager* target, const std::function<bool()>& condition, double seconds = 20.0)
    {
        // The frame runs before the condition is looked at, so the condition sees what that frame
        // did. The test clock stands still meanwhile, so waiting here cannot bring on the
        // one-minute time-out.
        return test::WaitUntil(
            [&] {
                target->NetworkUpdate();
                return condition();
            },
            seconds);
    }

    // A stand-in tester that answers nothing: the tester's requests arrive there.
    static bool WaitForRequest(test::TestPeer& standIn, NetworkManager* target, SystemAddress* from = nullptr)
    {
        test::ReceivedPacket request;
        const bool arrived = test::WaitUntil([&] {
            target->NetworkUpdate();
            return standIn.WaitFor(ID_NAT_TYPE_DETECTION_REQUEST, &request, 0.001);
        });
        // Written even when nothing arrived, so check the return value before using the address.
        if (from != nullptr)
            *from = request.from;
        return arrived;
    }

    // The default manager, already in the global slot when a test begins; m_Managers owns it.
    NetworkManager* manager = nullptr;

private:
    std::vector<NetworkManager*> m_Managers;
};

// The result numbers do not follow the order of the types. Type 5 is the first invalid one and 255
// the largest a byte can hold. The rows hold int so that a failure prints a number, not a
// character.
TEST(ConnectionTesterResults, EachNatTypeHasItsResult)
{
    // None, full cone, address restricted, port restricted, symmetric; others are errors.
    const std::pair<int, int32_t> rows[] = {{0, 2}, {1, 7}, {2, 8}, {3, 5}, {4, 6}, {5, -2}, {6, -2}, {255, -2}};
    for (const auto& [type, result] : rows)
        EXPECT_EQ(ConnectionTestResultOfNatType(static_cast<uint8_t>(type)), result) << "type " << type;
}

TEST_F(ConnectionTesterTest, ThePythonTestersAnswersBecomeTheResult)
{
    const struct
    {
        const char* name;
        std::vector<std::string> mode;
        int32_t result;
        const char* answer;  // what the Python tester says it sent
        const char* logText; // a record the test leaves, or null
    } rows[] = {
        // Loopback translates nothing: the probe from another address comes through.
        {"detected", {"detect"}, 7, "1", "Starting NAT connection test."},
        {"none", {"type", "0"}, 2, "0", nullptr},
        {"port restricted", {"type", "3"}, 5, "3", nullptr},
        {"symmetric", {"type", "4"}, 6, "4", nullptr},
        {"invalid type", {"type", "5"}, -2, "5", "Connection Tester returned invalid NAT type."},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh manager for each row, since a result known from the row before would be returned
        // without a new test.
        NetworkManager* target = MakeManager();
        SetGameManagerByIndex(kManagerSlotNetworkManager, target);
        const uint16_t port = FreePort();
        PythonTester tester(port, row.mode);
        test::LogCapture log;
        target->SetConnectionTesterIP(String("127.0.0.1"));
        target->SetConnectionTesterPort(port);
        EXPECT_EQ(target->TestConnection(true, false), -1);
        // Nothing waits for the script to be listening, so these 20 seconds also cover its start.
        ASSERT_TRUE(Pump(target, [&] { return target->lastTestResult != -1; }));
        EXPECT_EQ(target->lastTestResult, row.result);
        const ConnectionTester* made = target->GetConnectionTester();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTestKind(), 0);
        EXPECT_FALSE(made->GetPeer()->IsActive()) << "a finished test shuts the tester's peer down";
        EXPECT_TRUE(log.Contains("Connecting to connection tester at 127.0.0.1:" + std::to_string(port)));
        if (row.logText != nullptr)
        {
            EXPECT_TRUE(log.Contains(row.logText)) << testing::PrintToString(log.Messages());
        }
        // Finish waits for the script to exit and returns its tally: one connection and one
        // request show that the tester did not ask twice.
        EXPECT_EQ(tester.Finish(), std::string("connections 1 requests 1 answers ") + row.answer + "\n");
        // Known results are kept; only a forced test asks again.
        EXPECT_EQ(target->TestConnection(true, false), row.result);
    }
}

TEST_F(ConnectionTesterTest, TwoRunsWhileATestRunsAnswerUndeterminedAndChangeNothing)
{
    test::TestPeer standIn;
    manager->SetConnectionTesterAddress(standIn.Address());
    // Setting the address has already made the tester, so the pointer can be dereferenced here.
    ConnectionTester& tester = *manager->GetConnectionTester();
    EXPECT_EQ(tester.RunTest(true), -1);
    const int64_t started = tester.GetStartTime();
    EXPECT_EQ(started, 100000);
    // Takes the first request, so any request found among the packets further down would be a
    // second one.
    ASSERT_TRUE(WaitForRequest(standIn, manager));
    // A restart would show as a start time of 100005.
    s_Now.store(100005);
    EXPECT_EQ(tester.RunTest(true), -1);
    // Asks for the other kind of test; the running one must not be replaced, so the kind stays 1.
    EXPECT_EQ(tester.RunTest(false), -1);
    EXPECT_EQ(tester.GetStartTime(), started);
    EXPECT_EQ(tester.GetTestKind(), 1);
    for (int frame = 0; frame < 50; ++frame)
        manager->NetworkUpdate();
    standIn.Drain();
    EXPECT_EQ(standIn.peer->NumberOfConnections(), 1);
    for (const test::ReceivedPacket& packet : standIn.received)
        EXPECT_NE(packet.bytes[0], ID_NAT_TYPE_DETECTION_REQUEST) << "asked once";
}

// A tester that accepts and says nothing: the test gives up after a minute with the tester's
// peer still connected, and the next test asks at once instead of waiting for an acceptance.
TEST_F(ConnectionTesterTest, ASilentTesterTimesOutAndTheNextTestAsksAtOnce)
{
    test::TestPeer standIn;
    manager->SetConnectionTesterAddress(standIn.Address());
    test::LogCapture log;
    EXPECT_EQ(manager->TestConnection(true, false), -1);
    ASSERT_TRUE(WaitForRequest(standIn, manager));
    // Exactly 60 seconds after the start. The limit has to be exceeded, so the time-out comes at
    // 61.
    s_Now.store(100060);
    manager->NetworkUpdate();
    EXPECT_EQ(manager->lastTestResult, -1) << "a minute is not past yet";
    EXPECT_FALSE(log.Contains("Timeout during connection test"));
    s_Now.store(100061);
    manager->NetworkUpdate();
    EXPECT_EQ(manager->lastTestResult, -2);
    EXPECT_TRUE(log.Contains("Timeout during connection test"));
    ConnectionTester& tester = *manager->GetConnectionTester();
    EXPECT_EQ(tester.GetTestKind(), 0);
    EXPECT_TRUE(tester.GetPeer()->IsConnected(standIn.Address())) << "the timeout leaves the peer up";
    manager->NetworkUpdate();
    EXPECT_EQ(manager->lastTestResult, -2) << "the error stays for the scripts that poll it";
    // Without force the stored error is returned, even though the minute is over.
    EXPECT_EQ(manager->TestConnection(true, false), -2);
    // A minute and a second after the failed test began, a new one starts.
    EXPECT_EQ(manager->TestConnection(true, true), -1);
    EXPECT_EQ(tester.GetTestKind(), 1);
    // No frame of the manager runs in this wait, so the request must have been sent by the
    // TestConnection call itself, over the connection that was still open.
    EXPECT_TRUE(standIn.WaitFor(ID_NAT_TYPE_DETECTION_REQUEST, nullptr, 10.0)) << "asked without a new connection";
    EXPECT_EQ(standIn.peer->NumberOfConnections(), 1);
}

// A failed test is answered as failed until 61 seconds after it began, then tested again.
TEST_F(ConnectionTesterTest, AFailedTestIsAnsweredForAMinuteThenRunsAgain)
{
    test::TestPeer standIn;
    manager->SetConnectionTesterAddress(standIn.Address());
    test::LogCapture log;
    EXPECT_EQ(manager->TestConnection(true, false), -1);
    SystemAddress testerPeer;
    ASSERT_TRUE(WaitForRequest(standIn, manager, &testerPeer));
    standIn.peer->CloseConnection(testerPeer, true);
    ASSERT_TRUE(Pump(manager, [&] { return manager->lastTestResult != -1; }));
    EXPECT_EQ(manager->lastTestResult, -2);
    EXPECT_TRUE(log.Contains("Disconnected from connection tester."));
    ConnectionTester& tester = *manager->GetConnectionTester();
    // 0, 30 and 60 seconds after the failed test began. The time counts from its start, not from
    // the failure, and the last value is still inside the wait.
    for (const int64_t now : {100000, 100030, 100060})
    {
        s_Now.store(now);
        EXPECT_EQ(tester.RunTest(true), -2) << now;
        EXPECT_EQ(tester.GetTestKind(), 0);
    }
    s_Now.store(100061);
    EXPECT_EQ(tester.RunTest(true), -1);
    EXPECT_EQ(tester.GetTestKind(), 1);
    EXPECT_EQ(tester.GetStartTime(), 100061);
    // This time the connection was closed, so frames are needed to connect again before the
    // request can go out.
    EXPECT_TRUE(WaitForRequest(standIn, manager)) << "the new test connects and asks again";
}

TEST_F(ConnectionTesterTest, AnAddressChangeEndsTheTestAndForgetsTheResult)
{
    test::TestPeer standIn;
    manager->SetConnectionTesterAddress(standIn.Address());
    EXPECT_EQ(manager->TestConnection(true, false), -1);
    ASSERT_TRUE(WaitForRequest(standIn, manager));
    ConnectionTester& tester = *manager->GetConnectionTester();
    // A result message is the message id followed by one byte for the NAT type; type 1 maps to
    // result 7.
    const uint8_t fullCone[] = {ID_NAT_TYPE_DETECTION_RESULT, 1};
    tester.GetPeer()->InjectPacket(fullCone, 2, standIn.Address(), RakNetGUID());
    manager->NetworkUpdate();
    ASSERT_EQ(manager->lastTestResult, 7);
    // Without force the known 7 would come back and no test would be running when the address
    // changes.
    EXPECT_EQ(manager->TestConnection(true, true), -1) << "forced";
    ASSERT_TRUE(WaitForRequest(standIn, manager));
    ASSERT_EQ(tester.GetTestKind(), 1);
    manager->SetConnectionTesterPort(4321);
    EXPECT_EQ(manager->lastTestResult, -1);
    EXPECT_EQ(tester.GetResult(), -1);
    EXPECT_EQ(tester.GetTestKind(), 0);
    EXPECT_FALSE(tester.GetPeer()->IsActive());
    EXPECT_EQ(tester.GetAddress(), Loopback(4321));
    EXPECT_EQ(manager->testerAddress, Loopback(4321));
    EXPECT_EQ(manager->GetConnectionTesterIP(), String("127.0.0.1"));
    EXPECT_TRUE(standIn.WaitFor(ID_DISCONNECTION_NOTIFICATION)) << "the old tester hears the close";
}

// Each answer put into the tester's peer while a NAT test waits, on a fresh tester per row.
TEST_F(ConnectionTesterTest, EachTesterAnswerEndsOrKeepsTheTest)
{
    // One injected message and what it must lead to. The first byte is the message id and the rest
    // its payload; finished tells whether the test ends, which also decides if the tester's peer
    // is shut down.
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t result;
        bool finished;
        const char* logText;
    };
    const Row rows[] = {
        {"connect failed", {15}, -2, true, "Failed to connect to connection tester at 127.0.0.1:"},
        {"no free connections", {18}, -2, true, "The connection tester is not accepting new connections, test finished."},
        {"disconnected", {19}, -2, true, "Disconnected from connection tester."},
        {"lost", {20}, -2, true, "Lost connection to connection tester."},
        {"banned", {22}, -2, true, "The connection tester has banned this connection."},
        {"none", {108, 0}, 2, true, nullptr},
        {"full cone", {108, 1}, 7, true, nullptr},
        {"address restricted", {108, 2}, 8, true, nullptr},
        {"port restricted", {108, 3}, 5, true, nullptr},
        {"symmetric", {108, 4}, 6, true, nullptr},
        {"type 5", {108, 5}, -2, true, "Connection Tester returned invalid NAT type."},
        {"no type byte", {108}, -1, false, "malformed result"},
        {"port blocked", {254}, 3, true, nullptr},
        {"unknown id", {250, 9}, -1, false, "Received invalid message type 250 from connection tester at 127.0.0.1:"},
        {"already connected", {16}, -1, false, "Already connected to connection tester, attempting to trigger new test."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::TestPeer standIn;
        NetworkManager* target = MakeManager();
        SetGameManagerByIndex(kManagerSlotNetworkManager, target);
        target->SetConnectionTesterAddress(standIn.Address());
        ASSERT_EQ(target->TestConnection(true, false), -1);
        // The answer has to meet a test that is already waiting for one; injected earlier, it
        // would arrive while the tester is still connecting.
        ASSERT_TRUE(WaitForRequest(standIn, target));
        ConnectionTester& tester = *target->GetConnectionTester();
        // Begins after the connection is made, so the records found belong to the injected answer.
        test::LogCapture log;
        // The length comes from the row, so the message without a type byte really is one byte
        // long.
        tester.GetPeer()->InjectPacket(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()), standIn.Address(), RakNetGUID());
        target->NetworkUpdate();
        EXPECT_EQ(target->lastTestResult, row.result);
        // An unusable answer leaves kind 1 running, with the result still undetermined and the
        // peer active.
        EXPECT_EQ(tester.GetTestKind(), row.finished ? 0 : 1);
        EXPECT_EQ(tester.GetPeer()->IsActive(), !row.finished);
        if (row.logText != nullptr)
        {
            EXPECT_TRUE(log.Contains(row.logText)) << testing::PrintToString(log.Messages());
        }
        // This message keeps the test alive and makes the tester send its request again over the
        // existing connection.
        if (row.bytes[0] == 16)
        {
            EXPECT_TRUE(WaitForRequest(standIn, target)) << "asked again";
        }
        // Puts the fixture's manager back before the next row; the row's own manager lives until
        // TearDown.
        SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
    }
}

TEST_F(ConnectionTesterTest, TheTesterIsMadeOnFirstUseAimedAtTheDefaultHost)
{
    // The getter does not create a tester, so null means none has been needed yet and the manager
    // has no address either.
    EXPECT_EQ(manager->GetConnectionTester(), nullptr);
    EXPECT_EQ(manager->testerAddress.binaryAddress, 0u);
    ConnectionTester& tester = manager->MakeConnectionTester();
    // The test build's tester host is localhost.
    EXPECT_EQ(manager->testerAddress, Loopback(kDefaultConnectionTesterPort));
    EXPECT_EQ(tester.GetAddress(), Loopback(kDefaultConnectionTesterPort));
    EXPECT_EQ(tester.GetResult(), -1);
    EXPECT_EQ(tester.GetTestKind(), 0);
    EXPECT_FALSE(tester.GetPeer()->IsActive());
    // A second call hands back the same tester, so references taken earlier stay usable.
    EXPECT_EQ(&manager->MakeConnectionTester(), &tester);
}
TEST_F(ConnectionTesterTest, TheQuitHookTakesTheTesterAndItsConnectionAway)
{
    test::TestPeer standIn;
    // The tester's connection goes without a notice, so the stand-in hears its loss by its own
    // time-out: a short one, not the default's ten seconds.
    standIn.peer->SetTimeoutTime(1500, peernet::UNASSIGNED_SYSTEM_ADDRESS);
    manager->SetConnectionTesterAddress(standIn.Address());
    EXPECT_EQ(manager->TestConnection(true, false), -1);
    ASSERT_TRUE(WaitForRequest(standIn, manager));
    // The quit flag lives in the input manager, so one has to be in its slot before the hook runs.
    // It is made after the last ASSERT, so no early return can skip its removal at the end.
    InputManager* input = test::ProduceForTest<InputManager>();
    SetGameManagerByIndex(kManagerSlotInputManager, input);
    input->SetShouldQuit(true);
    manager->NetworkOnApplicationQuit();
    // Result and address go back to their initial values along with the tester, as if none had
    // been made.
    EXPECT_EQ(manager->GetConnectionTester(), nullptr);
    EXPECT_EQ(manager->lastTestResult, -1);
    EXPECT_EQ(manager->testerAddress.binaryAddress, 0u);
    // The peer goes without a shutdown: the stand-in hears a close or a loss.
    EXPECT_TRUE(test::WaitUntil([&] {
        standIn.Drain();
        return std::any_of(standIn.received.begin(), standIn.received.end(), [](const test::ReceivedPacket& packet) {
            return packet.bytes[0] == ID_DISCONNECTION_NOTIFICATION || packet.bytes[0] == ID_CONNECTION_LOST;
        });
    })) << standIn.Ids();
    // A frame after the hook has to cope with the tester being gone.
    manager->NetworkUpdate();
    EXPECT_EQ(manager->lastTestResult, -1) << "no tester polled";
    // Slot first, then the object. The fixture does not own this manager, so the test deletes it
    // itself.
    SetGameManagerByIndex(kManagerSlotInputManager, nullptr);
    Object::Delete(input);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
