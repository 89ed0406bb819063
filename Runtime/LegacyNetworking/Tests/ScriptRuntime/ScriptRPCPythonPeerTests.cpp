// Script calls built by hand by an independent client (Fixtures/python_legacy_peer.py "calls",
// parameters packed by Fixtures/rpc_stream_model.py) arriving at this process's server, whose
// object carries the RPCTarget script and a network view: every supported kind and an array of
// each reach the script with the values the model packed, the message info is filled here, and
// short or misdirected calls are refused with their texts. The other way, the Python peer as a
// client reads what this server's script calls put on the wire.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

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
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint32_t kPeerCallView = 41;

class ScriptRPCPythonPeerTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        manager = test::ProduceForTest<NetworkManager>();
        SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
        ASSERT_EQ(manager->InitializeServer(8, 0, false), 0);
        GameObject* copy = Make("Server");
        AddScript(copy, "RPCTarget");
        view = test::ProduceForTest<NetworkView>();
        copy->AppendComponentPair(view);
        view->AwakeFromLoad(kAwakeModeDefault);
        view->SetViewID(NetworkViewID::MakeAllocatedID(kPeerCallView));
        test::TakeScriptLog();
    }
    void TearDown() override
    {
        manager->Disconnect(0, true);
        SetGameManagerByIndex(kManagerSlotNetworkManager, nullptr);
        Object::Delete(manager);
    }

    NetworkManager* manager = nullptr;
    NetworkView* view = nullptr;
};

TEST_F(ScriptRPCPythonPeerTest, HandBuiltCallsReachTheScriptWithTheModelsValues)
{
    test::LogCapture log;
    test::ChildResult result;
    std::atomic<bool> done{false};
    std::thread peer([&] {
        result = test::RunSystemPython({std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/python_legacy_peer.py", "calls",
                                        std::to_string(manager->GetInternalPort()), std::to_string(kPeerCallView)});
        done = true;
    });
    std::string scripts;
    test::WaitUntil(
        [&] {
            manager->NetworkUpdate();
            const std::string more = test::TakeScriptLog();
            if (!more.empty())
                scripts += (scripts.empty() ? "" : " ") + more;
            return done.load();
        },
        90.0);
    peer.join();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("index 1"), std::string::npos) << result.output;
    // The entries in arrival order; the timestamp is the peer's clock, any non-negative number
    // in this peer's seconds.
    const std::regex expected(
        "bool:True int:-123456789 float:2.5 string:5:h\xC3\xA9llo string:4095:xxxxxxxxxxxx player:3 vector3:\\(1.5,-2,3.25\\) "
        "quaternion:\\(0.5,-0.5,0.25,0.75\\) mix:7,0.125,\\(1,2,3\\) ints:3 "
        "arrays:TFT\\|0 255 \\|1 -2 3 \\|0.5 \\|1 -1 \\|AllocatedID: 0;\\|\\(1,2,3\\)\\|\\(0,0,0,1\\)\\(1,0,0,0\\) "
        "intinfo:5 ts=[0-9.E+]+ sender=1 view=AllocatedID: 41");
    EXPECT_TRUE(std::regex_match(scripts, expected)) << scripts;
    // The int cut to 16 bits, and the relay to a player nobody knows.
    EXPECT_TRUE(log.ContainsFor(
        "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. 'TakeInt' of 'RPCTarget'.",
        view->GetInstanceID()));
    EXPECT_TRUE(log.Contains("Couldn't relay RPC call 'TakeInt' because the player 9 is not connected"));
}
// The server's script calls to "others" as the Python client reads them: a float for an int and
// one argument too many are refused here with their texts and never sent, a 5,000-byte string
// is logged and sent cut to 4095 bytes, and the calls that go out carry exactly the streams
// Fixtures/rpc_stream_model.py packs for the same values.
TEST_F(ScriptRPCPythonPeerTest, RefusedCallsNeverReachThePeerAndLongStringsArriveCut)
{
    test::ChildResult model = test::RunSystemPython({std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/rpc_stream_model.py"});
    ASSERT_EQ(model.exitCode, 0) << model.output;
    std::map<std::string, std::string> packed; // case -> "NBITS HEX"
    std::istringstream lines(model.output);
    for (std::string name, bits, hex; lines >> name >> bits >> hex;)
        packed[name] = bits + " " + hex;

    test::ChildResult result;
    std::atomic<bool> done{false};
    std::thread peer([&] {
        result = test::RunSystemPython({std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/python_legacy_peer.py", "receive",
                                        std::to_string(manager->GetInternalPort()), std::to_string(kPeerCallView)});
        done = true;
    });
    auto pump = [&](const std::function<bool()>& until) {
        return test::WaitUntil(
            [&] {
                manager->NetworkUpdate();
                return until();
            },
            60.0);
    };
    const bool joined = pump([&] { return manager->GetConnectionCount() == 1 || done.load(); }) && manager->GetConnectionCount() == 1;
    EXPECT_TRUE(joined) << "the peer joins";
    test::LogCapture log;
    const char* const calls[][2] = {
        {"TakeInt", "floatForInt"}, {"TakeInt", "twoInts"}, {"TakeString", "longString"}, {"TakeInt", "int"}, {"TakeBool", "bool"},
    };
    if (joined)
        for (const auto& call : calls)
            view->RPCCall(
                call[0], kRPCTargetOthers,
                reinterpret_cast<MonoArray*>(test::CallScriptMethod(test::kTestScriptsSlot, "", "RPCArguments", "Make", {S(call[1])})));
    pump([&] { return done.load(); });
    peer.join();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(log.Contains("Sending RPC failed because 'TakeInt' parameter 0 didn't match the RPC declaration. Expected 'System.Int32' "
                             "but got 'System.Single'"));
    EXPECT_TRUE(log.Contains("Sending RPC 'TakeInt' failed because the number of supplied parameters doesn't match the rpc declaration. "
                             "Expected 1 but got 2 parameters."));
    EXPECT_TRUE(log.Contains("Strings sent via RPC calls may not be larger than 4096 UTF8 characters"));
    // Mode 1 (others) after the view ID; the refused calls left nothing between the others.
    EXPECT_EQ(result.output,
              "TakeString 1 " + packed["longString"] + "\nTakeInt 1 " + packed["int"] + "\nTakeBool 1 " + packed["bool"] + "\n");
    EXPECT_EQ(packed["longString"].substr(0, 12), "32776 0fff78") << "the model's string is its 4095 bytes and their count";
    EXPECT_EQ(test::TakeScriptLog(), "") << "a call to others does not run here";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
