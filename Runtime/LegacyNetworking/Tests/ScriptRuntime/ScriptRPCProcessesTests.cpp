// Script calls between player processes on 127.0.0.1: this process is the server, and copies of
// this test program join it as clients, each with its own copy of one object carrying the
// RPCTarget script and a network view with the same view ID. Scripts make the calls; each copy
// logs the calls it ran (copy name, value, sender index, stamped) and a client prints its log
// when the leave flag appears.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/LegacyNetworking/RemoteProcedureCalls.h"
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
const NetworkViewID kCallView = NetworkViewID::MakeAllocatedID(41);
constexpr const char* kPortVariable = "MORIX_RPC_PROCESS_PORT";
constexpr const char* kNameVariable = "MORIX_RPC_PROCESS_NAME";
constexpr const char* kCallVariable = "MORIX_RPC_PROCESS_CALL";
constexpr const char* kFlagVariable = "MORIX_RPC_PROCESS_FLAG";
constexpr const char* kExpectVariable = "MORIX_RPC_PROCESS_EXPECT";

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string LineAfter(const std::string& output, const std::string& prefix)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return "(none)";
}

class ScriptRPCProcessTest : public test::ObjectModelBindingTest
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
    // This process's copy of the object.
    void AddCopy(const char* name)
    {
        GameObject* copy = Make(name);
        AddScript(copy, "RPCTarget");
        view = test::ProduceForTest<NetworkView>();
        copy->AppendComponentPair(view);
        view->AwakeFromLoad(kAwakeModeDefault);
        view->SetViewID(kCallView);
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
    // The copy's script calls "Tagged" in the mode.
    void ScriptSends(RPCMode mode, int32_t value)
    {
        int32_t managedMode = mode;
        test::CallScriptMethod(test::kTestScriptsSlot, "", "RPCArguments", "SendTagged", {M(view), &managedMode, &value});
    }
    // Pumps until the script log has gained the count of entries; what it gained.
    std::vector<std::string> Collect(size_t count, double seconds = 30.0)
    {
        Pump(
            [&] {
                const std::vector<std::string> more = Words(test::TakeScriptLog());
                m_Log.insert(m_Log.end(), more.begin(), more.end());
                return m_Log.size() >= count;
            },
            seconds);
        std::vector<std::string> taken;
        taken.swap(m_Log);
        return taken;
    }

    NetworkManager* manager = nullptr;
    NetworkView* view = nullptr;

private:
    std::vector<std::string> m_Log;
};

// A joining client: a copy of this program, run in its own thread until it ends.
struct Client
{
    test::ChildResult result;
    std::atomic<bool> finished{false};
    std::thread thread;
};

std::unique_ptr<Client> Launch(uint16_t port, const char* name, const std::string& call, int expected, const std::string& flag)
{
    std::unique_ptr<Client> client = std::make_unique<Client>();
    Client* raw = client.get();
    raw->thread = std::thread([raw, port, name, call, expected, flag] {
        std::error_code error;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
        raw->result = test::RunProgram(self, {self, "--gtest_also_run_disabled_tests", "--gtest_filter=ScriptRPCProcessClient.*"},
                                       {{kPortVariable, std::to_string(port)},
                                        {kNameVariable, name},
                                        {kCallVariable, call},
                                        {kExpectVariable, std::to_string(expected)},
                                        {kFlagVariable, flag}},
                                       {}, std::chrono::minutes(2));
        raw->finished = true;
    });
    return client;
}

// Modes from scripts on the server and on clients, the buffer replayed to a late joiner in
// buffer order, and a removal seen by the next joiner. A client's copy sees the server as
// player 0; the server sees the clients as players 1, 2, 3 in joining order.
TEST_F(ScriptRPCProcessTest, ScriptsCallAcrossProcessesAndLateJoinersGetTheBuffer)
{
    ASSERT_EQ(manager->InitializeServer(8, 0, false), 0);
    AddCopy("Server");
    const uint16_t port = manager->GetInternalPort();
    test::TempFolder folder;
    const std::string flag = folder.Path() + "/leave";
    test::TakeScriptLog();

    // The first client sends buffered to the others, then to the server alone.
    std::unique_ptr<Client> first = Launch(port, "First", "5:10,0:20", 3, flag);
    EXPECT_EQ(Collect(2, 90.0), (std::vector<std::string>{"Server:10:1:stamped", "Server:20:1:stamped"}));
    EXPECT_EQ(manager->GetRPCBuffer().size(), 1u);
    // The server's script: to all (run here at once), then buffered to all.
    ScriptSends(kRPCTargetAll, 11);
    EXPECT_EQ(Words(test::TakeScriptLog()), (std::vector<std::string>{"Server:11:-1:stamped"}));
    ScriptSends(kRPCBufferedAll, 12);
    EXPECT_EQ(Words(test::TakeScriptLog()), (std::vector<std::string>{"Server:12:-1:stamped"}));
    EXPECT_EQ(manager->GetRPCBuffer().size(), 2u);

    // A late joiner runs the buffered calls in buffer order, then calls the others itself.
    std::unique_ptr<Client> second = Launch(port, "Second", "1:30", 2, flag);
    EXPECT_EQ(Collect(1, 90.0), (std::vector<std::string>{"Server:30:2:stamped"}));
    EXPECT_TRUE(Pump([&] { return manager->GetConnectionCount() == 2; }));

    // The first client's buffered call goes; the next joiner gets only the server's.
    int32_t firstIndex = 1;
    manager->SetDebugLevel(1);
    test::LogCapture log;
    test::CallScriptMethod(test::kTestScriptsSlot, "", "RPCArguments", "RemovePlayersCalls", {&firstIndex});
    EXPECT_EQ(manager->GetRPCBuffer().size(), 1u);
    std::unique_ptr<Client> third = Launch(port, "Third", "", 1, flag);
    EXPECT_TRUE(Pump([&] { return manager->GetConnectionCount() == 3; }, 90.0));
    EXPECT_TRUE(log.Contains("1 RPC function were removed with RemoveRPC"));

    std::ofstream(flag) << "leave";
    for (Client* client : {first.get(), second.get(), third.get()})
    {
        EXPECT_TRUE(Pump([&] { return client->finished.load(); }, 90.0));
        client->thread.join();
        EXPECT_EQ(client->result.exitCode, 0) << client->result.output;
    }
    // Nothing ran on a caller twice, nothing on the wrong copy; others from the second client
    // reached the first through the server with the server as sender.
    EXPECT_EQ(LineAfter(first->result.output, "log "), "First:11:0:stamped First:12:0:stamped First:30:0:stamped");
    EXPECT_EQ(LineAfter(second->result.output, "log "), "Second:10:0:stamped Second:12:0:stamped");
    EXPECT_EQ(LineAfter(third->result.output, "log "), "Third:12:0:stamped");
}

// The client's part: joins the server the environment names with its copy of the object, has
// its script make the listed calls ("mode:value" pairs, comma separated) once it is a player,
// and prints what its copy ran once the leave flag is there and it ran the expected count.
class ScriptRPCProcessClient : public ScriptRPCProcessTest
{
};

TEST_F(ScriptRPCProcessClient, DISABLED_JoinsAndCalls)
{
    const char* port = std::getenv(kPortVariable);
    const char* name = std::getenv(kNameVariable);
    const char* calls = std::getenv(kCallVariable);
    const char* flag = std::getenv(kFlagVariable);
    const char* expect = std::getenv(kExpectVariable);
    ASSERT_TRUE(port != nullptr && name != nullptr && calls != nullptr && flag != nullptr && expect != nullptr);
    const size_t expected = static_cast<size_t>(std::atoi(expect));
    AddCopy(name);
    ASSERT_EQ(manager->ConnectToSingleIP(String("127.0.0.1"), static_cast<uint16_t>(std::atoi(port)), 0, String()), 0);
    ASSERT_TRUE(Pump([&] { return manager->IsClient() && manager->GetPlayerIndex() > 0; }, 60.0));
    std::istringstream list(calls);
    for (std::string call; std::getline(list, call, ',');)
    {
        int32_t mode = 0, value = 0;
        if (std::sscanf(call.c_str(), "%d:%d", &mode, &value) == 2)
            ScriptSends(static_cast<RPCMode>(mode), value);
    }
    std::vector<std::string> entries;
    Pump(
        [&] {
            const std::vector<std::string> more = Words(test::TakeScriptLog());
            entries.insert(entries.end(), more.begin(), more.end());
            return entries.size() >= expected && std::filesystem::exists(flag);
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
