// Observed scripts between network managers with real peers on 127.0.0.1 in this process: the
// server's copy of an object and a client's copy carry the StateTarget script and a network
// view with the same view ID observing it. The state pass writes through the server's script
// and the client's script reads what arrives; each pass logs its direction and values.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const NetworkViewID kStateView = NetworkViewID::MakeAllocatedID(31);
// The sender a client's script is told: the server is player 0.
constexpr int kServerIndex = 0;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The sent message ids of the server's passes, in order.
std::vector<int> s_SentIds;
void RecordStateMessage(const uint8_t* data, size_t size, const SystemAddress&, int32_t)
{
    // [27][8 bytes of time][id]...
    if (size > 9)
        s_SentIds.push_back(data[9]);
}

// The script's values through its Put.
void Put(MonoBehaviour* script, int32_t count, float speed, float x, bool flag, const char* label)
{
    MonoObject* target = GetOrCreateManagedObject(script);
    uint8_t managedFlag = flag ? 1 : 0;
    test::CallScriptMethod(test::kTestScriptsSlot, "", "StateTarget", "Put",
                           {target, &count, &speed, &x, &managedFlag, NewManagedString(label)});
}

class ScriptStateSyncTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        server = test::ProduceForTest<NetworkManager>();
        SetGameManagerByIndex(kManagerSlotNetworkManager, server);
        ASSERT_EQ(server->InitializeServer(8, 0, false), 0);
        // The tests run the passes: none from the frame's update while they pump.
        server->sendRate = 0.001f;
        serverScript = AddCopy(server, "Server", serverView);
        client = test::ProduceForTest<NetworkManager>();
        clientScript = AddCopy(client, "Client", clientView);
        ASSERT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), server->GetInternalPort(), 0, String()), 0);
        ASSERT_TRUE(Pump([&] { return client->IsClient() && server->GetConnectionCount() == 1; }));
        test::TakeScriptLog();
        s_SentIds.clear();
        NetworkManager::SetStateMessageHook(&RecordStateMessage);
    }
    void TearDown() override
    {
        NetworkManager::SetStateMessageHook(nullptr);
        SetGameManagerByIndex(kManagerSlotNetworkManager, nullptr);
        Object::Delete(client);
        Object::Delete(server);
    }

    // A copy of the object under the manager, its view observing its script.
    MonoBehaviour* AddCopy(NetworkManager* manager, const char* name, NetworkView*& view)
    {
        SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
        GameObject* copy = Make(name);
        MonoBehaviour* script = AddScript(copy, "StateTarget");
        view = test::ProduceForTest<NetworkView>();
        copy->AppendComponentPair(view);
        view->AwakeFromLoad(kAwakeModeDefault);
        view->SetObserved(script);
        view->SetViewID(kStateView);
        SetGameManagerByIndex(kManagerSlotNetworkManager, server);
        return script;
    }
    bool Pump(const std::function<bool()>& condition, double seconds = 20.0)
    {
        return test::WaitUntil(
            [&] {
                server->NetworkUpdate();
                client->NetworkUpdate();
                return condition();
            },
            seconds);
    }
    // One pass of the server's; then the script log until it holds the entries.
    std::vector<std::string> PassAndCollect(size_t count, double seconds = 20.0)
    {
        server->SendStateUpdates();
        std::vector<std::string> entries;
        Pump(
            [&] {
                const std::vector<std::string> more = Lines(test::TakeScriptLog());
                entries.insert(entries.end(), more.begin(), more.end());
                return entries.size() >= count;
            },
            seconds);
        return entries;
    }
    // The log line of a pass, as the script writes it, from the values the test put.
    static std::string Entry(const char* direction, const char* copy, int count, const char* speed, const char* place, const char* turn,
                             const char* flag, const char* label, const char* stamp, int sender)
    {
        std::string view = kStateView.ToText().c_str();
        view.erase(std::remove(view.begin(), view.end(), ' '), view.end());
        return std::string(direction) + ":" + copy + ":" + std::to_string(count) + ":" + speed + ":" + place + ":" + turn + ":" + flag +
               ":" + label + ":" + stamp + ":" + std::to_string(sender) + ":" + view;
    }

    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
    NetworkView* serverView = nullptr;
    NetworkView* clientView = nullptr;
    MonoBehaviour* serverScript = nullptr;
    MonoBehaviour* clientScript = nullptr;
};

// Mode 1: a full initial state, nothing while the values stay, then an update that the client's
// script reads into the same values but the changed one.
TEST_F(ScriptStateSyncTest, TheServersScriptWritesAndTheClientsReadsWithDeltas)
{
    const int serverIndex = kServerIndex;
    Put(serverScript, 7, 2.5f, 1.5f, true, "hello");
    const char* place = "(1.5,3,-1.5)";
    const char* turn = "(0.5,-0.5,0.25,1.5)";
    EXPECT_EQ(PassAndCollect(2),
              (std::vector<std::string>{Entry("write", "Server", 7, "2.5", place, turn, "True", "hello", "unstamped", -1),
                                        Entry("read", "Client", 7, "2.5", place, turn, "True", "hello", "stamped", serverIndex)}));
    EXPECT_EQ(s_SentIds, (std::vector<int>{kMsgInitialState}));
    // Unchanged: the script writes, nothing goes.
    EXPECT_EQ(PassAndCollect(2, 0.5),
              (std::vector<std::string>{Entry("write", "Server", 7, "2.5", place, turn, "True", "hello", "unstamped", -1)}));
    EXPECT_EQ(s_SentIds, (std::vector<int>{kMsgInitialState}));
    Put(serverScript, -8, 2.5f, 1.5f, true, "hello");
    EXPECT_EQ(PassAndCollect(2),
              (std::vector<std::string>{Entry("write", "Server", -8, "2.5", place, turn, "True", "hello", "unstamped", -1),
                                        Entry("read", "Client", -8, "2.5", place, turn, "True", "hello", "stamped", serverIndex)}));
    EXPECT_EQ(s_SentIds, (std::vector<int>{kMsgInitialState, kMsgStateUpdate}));
    // A stream kept past its call is unbound.
    EXPECT_EQ(test::ResultText(test::CallScriptMethod(test::kTestScriptsSlot, "", "StateTarget", "UseKept", {})),
              "NullReferenceException:CHECK_PTR");
}

// Mode 2 sends every pass in full, changed or not.
TEST_F(ScriptStateSyncTest, UnreliableViewsSendTheScriptsStateEveryPass)
{
    serverView->SetStateSynchronization(2);
    clientView->SetStateSynchronization(2);
    const int serverIndex = kServerIndex;
    Put(serverScript, 3, -0.125f, 4.0f, false, "x");
    const std::string read = Entry("read", "Client", 3, "-0.125", "(4,8,-4)", "(0.5,-0.5,0.25,4)", "False", "x", "stamped", serverIndex);
    const std::string write = Entry("write", "Server", 3, "-0.125", "(4,8,-4)", "(0.5,-0.5,0.25,4)", "False", "x", "unstamped", -1);
    for (int pass = 0; pass < 3; ++pass)
    {
        SCOPED_TRACE(pass);
        EXPECT_EQ(PassAndCollect(2), (std::vector<std::string>{write, read}));
    }
    EXPECT_EQ(s_SentIds, (std::vector<int>{kMsgInitialState, kMsgStateUpdate, kMsgStateUpdate}));
}

// A script on an inactive object is not asked (the server's view observes one on an inactive
// child): the view still sends an empty initial state, and the client's script reads nothing
// over its own values (mode 2: a short read without delta state keeps what the value held, but
// a string that fails to decode is the empty text).
TEST_F(ScriptStateSyncTest, InactiveScriptsWriteNothingAndReadersKeepTheirValues)
{
    const int serverIndex = kServerIndex;
    serverView->SetStateSynchronization(2);
    clientView->SetStateSynchronization(2);
    MonoBehaviour* hidden = AddScript(Make("Hidden", &serverScript->GetGameObject(), false), "StateTarget");
    Put(hidden, 5, 1.0f, 1.0f, true, "kept");
    serverView->SetObserved(hidden);
    Put(clientScript, 9, 0.5f, 2.0f, true, "mine");
    EXPECT_EQ(PassAndCollect(1), (std::vector<std::string>{Entry("read", "Client", 9, "0.5", "(2,4,-2)", "(0.5,-0.5,0.25,2)", "True", "",
                                                                 "stamped", serverIndex)}));
    EXPECT_EQ(s_SentIds, (std::vector<int>{kMsgInitialState}));
}

// The same between two processes: this one the server, a copy of this test program the client.
constexpr const char* kStatePortVariable = "MORIX_STATE_PROCESS_PORT";
constexpr const char* kStateFlagVariable = "MORIX_STATE_PROCESS_FLAG";

class ScriptStateProcessTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        manager = test::ProduceForTest<NetworkManager>();
        SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
    }
    void TearDown() override
    {
        manager->Disconnect(0, true);
        SetGameManagerByIndex(kManagerSlotNetworkManager, nullptr);
        Object::Delete(manager);
    }
    MonoBehaviour* AddCopy(const char* name)
    {
        GameObject* copy = Make(name);
        MonoBehaviour* script = AddScript(copy, "StateTarget");
        NetworkView* view = test::ProduceForTest<NetworkView>();
        copy->AppendComponentPair(view);
        view->AwakeFromLoad(kAwakeModeDefault);
        view->SetObserved(script);
        view->SetViewID(kStateView);
        return script;
    }
    bool Pump(const std::function<bool()>& condition, double seconds = 30.0)
    {
        return test::WaitUntil(
            [&] {
                manager->NetworkUpdate();
                return condition();
            },
            seconds);
    }

    NetworkManager* manager = nullptr;
};

TEST_F(ScriptStateProcessTest, AClientProcessesScriptReadsWhatTheServersScriptWrote)
{
    ASSERT_EQ(manager->InitializeServer(8, 0, false), 0);
    manager->sendRate = 0.001f;
    MonoBehaviour* script = AddCopy("Server");
    test::TempFolder folder;
    const std::string flag = folder.Path() + "/leave";
    test::ChildResult result;
    std::atomic<bool> finished{false};
    std::thread client([&] {
        std::error_code error;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
        result = test::RunProgram(self, {self, "--gtest_also_run_disabled_tests", "--gtest_filter=ScriptStateProcessClient.*"},
                                  {{kStatePortVariable, std::to_string(manager->GetInternalPort())}, {kStateFlagVariable, flag}}, {},
                                  std::chrono::minutes(2));
        finished = true;
    });
    EXPECT_TRUE(Pump([&] { return manager->GetConnectionCount() == 1; }, 90.0));
    Put(script, 7, 2.5f, 1.5f, true, "hello");
    manager->SendStateUpdates();
    Put(script, 7, -0.75f, 1.5f, false, "hello");
    manager->SendStateUpdates();
    std::ofstream(flag) << "leave";
    EXPECT_TRUE(Pump([&] { return finished.load(); }, 90.0));
    client.join();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string place = "(1.5,3,-1.5)", turn = "(0.5,-0.5,0.25,1.5)";
    std::string view = kStateView.ToText().c_str();
    view.erase(std::remove(view.begin(), view.end(), ' '), view.end());
    // The client's record of the server is player 0.
    const std::string reads = "read:Client:7:2.5:" + place + ":" + turn + ":True:hello:stamped:0:" + view +
                              " read:Client:7:-0.75:" + place + ":" + turn + ":False:hello:stamped:0:" + view;
    EXPECT_NE(result.output.find("log " + reads + "\n"), std::string::npos) << result.output;
}

// The client's part: its copy of the object joins the server and prints what its script read
// once it has read twice and the leave flag is there.
class ScriptStateProcessClient : public ScriptStateProcessTest
{
};

TEST_F(ScriptStateProcessClient, DISABLED_JoinsAndReads)
{
    const char* port = std::getenv(kStatePortVariable);
    const char* flag = std::getenv(kStateFlagVariable);
    ASSERT_TRUE(port != nullptr && flag != nullptr);
    AddCopy("Client");
    ASSERT_EQ(manager->ConnectToSingleIP(String("127.0.0.1"), static_cast<uint16_t>(std::atoi(port)), 0, String()), 0);
    std::vector<std::string> entries;
    Pump(
        [&] {
            const std::vector<std::string> more = Lines(test::TakeScriptLog());
            entries.insert(entries.end(), more.begin(), more.end());
            return entries.size() >= 2 && std::filesystem::exists(flag);
        },
        90.0);
    std::string joined;
    for (const std::string& entry : entries)
        joined += (joined.empty() ? "" : " ") + entry;
    std::printf("log %s\n", joined.c_str());
    std::fflush(stdout);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
