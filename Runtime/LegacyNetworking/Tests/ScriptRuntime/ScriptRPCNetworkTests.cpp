// Script calls between network managers with real peers on 127.0.0.1 in this process: each
// manager has its own copy of one object with the RPCTarget script, calls are packed from
// managed arguments and sent in each mode, and each arriving call is handled as a network view
// does (the server forwards and buffers, then the script runs). The scripts log which copy ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/RemoteProcedureCalls.h"
#include "Runtime/LegacyNetworking/ScriptRPC.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using peernet::BitStream;

const NetworkViewID kView = NetworkViewID::MakeAllocatedID(21);

std::map<const NetworkManager*, GameObject*>& Copies()
{
    static std::map<const NetworkManager*, GameObject*> copies;
    return copies;
}

// The view's part of an arriving call: the header, the server's forward, then the script.
void ScriptCallHandler(RPCParameters* parameters)
{
    NetworkManager* manager = NetworkManagerOfPeer(parameters->recipient);
    const auto copy = Copies().find(manager);
    if (manager == nullptr || copy == Copies().end())
        return;
    BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    NetworkViewID viewID;
    RPCHeader header;
    if (!ReadRPCHeader(stream, viewID, header))
        return;
    manager->ForwardReceivedRPC(parameters->functionName, header.mode, viewID, 0, *parameters);
    const uint64_t timestamp = parameters->remoteTimestamp;
    InvokeRPCOnGameObject(*copy->second, parameters->functionName, stream, parameters->sender, viewID,
                          parameters->hasTimestamp ? &timestamp : nullptr, nullptr);
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

class ScriptRPCNetworkTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        Copies().clear();
        server = Add("Server");
        SetGameManagerByIndex(kManagerSlotNetworkManager, server);
        ASSERT_EQ(server->InitializeServer(8, 0, false), 0);
        test::TakeScriptLog();
    }
    void TearDown() override
    {
        SetGameManagerByIndex(kManagerSlotNetworkManager, nullptr);
        for (NetworkManager* manager : m_Managers)
            Object::Delete(manager);
        Copies().clear();
    }

    NetworkManager* Add(const char* copyName)
    {
        NetworkManager* manager = test::ProduceForTest<NetworkManager>();
        manager->RegisterRPC("Tagged", &ScriptCallHandler);
        GameObject* copy = Make(copyName);
        AddScript(copy, "RPCTarget");
        Copies()[manager] = copy;
        m_Managers.push_back(manager);
        return manager;
    }
    NetworkManager* Join(const char* copyName)
    {
        NetworkManager* client = Add(copyName);
        EXPECT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), server->GetInternalPort(), 0, String()), 0);
        EXPECT_TRUE(Pump([&] { return client->IsClient(); }));
        return client;
    }
    bool Pump(const std::function<bool()>& condition, double seconds = 20.0)
    {
        return test::WaitUntil(
            [&] {
                for (NetworkManager* manager : m_Managers)
                    manager->NetworkUpdate();
                return condition();
            },
            seconds);
    }

    // As a view sends: header, the packed arguments, a local run for mode "all", the dispatch.
    void Send(NetworkManager* manager, RPCMode mode, int32_t value)
    {
        BitStream stream;
        RPCHeader header;
        header.mode = mode;
        WriteRPCHeader(stream, kView, header);
        const uint32_t start = stream.GetNumberOfBitsUsed();
        MonoArray* arguments =
            reinterpret_cast<MonoArray*>(test::CallScriptMethod(test::kTestScriptsSlot, "", "RPCArguments", "One", {&value}));
        ASSERT_TRUE(PackRPCForGameObject(*Copies()[manager], "Tagged", stream, arguments, nullptr));
        if (RPCTargetOf(mode) == kRPCTargetAll)
        {
            BitStream local(stream.GetData(), stream.GetNumberOfBytesUsed());
            local.SetReadOffset(start);
            const uint64_t now = GetNetworkTimeMS();
            InvokeRPCOnGameObject(*Copies()[manager], "Tagged", local, manager->GetOwnInternalAddress(), kView, &now, nullptr);
        }
        manager->DispatchRPC("Tagged", mode, stream, kView, 0);
    }

    // Pumps until the script log holds the entries (in any order across copies); what it held.
    std::vector<std::string> Collect(size_t count, double seconds = 20.0)
    {
        std::vector<std::string> entries;
        Pump(
            [&] {
                const std::vector<std::string> more = Words(test::TakeScriptLog());
                entries.insert(entries.end(), more.begin(), more.end());
                return entries.size() >= count;
            },
            seconds);
        return entries;
    }
    static std::vector<std::string> Sorted(std::vector<std::string> entries)
    {
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    NetworkManager* server = nullptr;

private:
    std::vector<NetworkManager*> m_Managers;
};

// Sender indices are answered by the slot's manager, the server, for every copy in this one
// process: the server's copy sees the caller's index, the clients' copies -1 (no record of
// the server's address in the server's table), and a local run -1 (its own address).
TEST_F(ScriptRPCNetworkTest, EachModeReachesExactlyTheCopiesItShould)
{
    NetworkManager* first = Join("First");
    Join("Second");
    Send(first, kRPCTargetOthers, 1);
    EXPECT_EQ(Sorted(Collect(2)), (std::vector<std::string>{"Second:1:-1:stamped", "Server:1:1:stamped"}));
    Send(first, kRPCTargetServer, 2);
    EXPECT_EQ(Collect(1), (std::vector<std::string>{"Server:2:1:stamped"}));
    // "all" runs on the caller at once, before anything is sent.
    Send(server, kRPCTargetAll, 3);
    EXPECT_EQ(Words(test::TakeScriptLog()), (std::vector<std::string>{"Server:3:-1:stamped"}));
    EXPECT_EQ(Sorted(Collect(2)), (std::vector<std::string>{"First:3:-1:stamped", "Second:3:-1:stamped"}));
    Send(first, kRPCTargetAll, 4);
    const std::vector<std::string> local = Words(test::TakeScriptLog());
    EXPECT_EQ(local, (std::vector<std::string>{"First:4:-1:stamped"}));
    EXPECT_EQ(Sorted(Collect(2)), (std::vector<std::string>{"Second:4:-1:stamped", "Server:4:1:stamped"}));
    // Nothing more arrives anywhere (the caller never gets its own call back).
    EXPECT_TRUE(Collect(1, 0.5).empty());
}

TEST_F(ScriptRPCNetworkTest, LateJoinersRunTheBufferedCallsInOrderAndRemovedOnesNot)
{
    NetworkManager* first = Join("First");
    // One at a time: the buffer keeps the order in which the server took the calls.
    Send(first, kRPCBufferedOthers, 10);
    ASSERT_TRUE(Pump([&] { return server->GetRPCBuffer().size() == 1; }));
    Send(server, kRPCBufferedAll, 11);
    Send(first, kRPCBufferedOthers, 12);
    ASSERT_TRUE(Pump([&] { return server->GetRPCBuffer().size() == 3; }));
    test::TakeScriptLog();
    Join("Late");
    EXPECT_EQ(Collect(3), (std::vector<std::string>{"Late:10:-1:stamped", "Late:11:-1:stamped", "Late:12:-1:stamped"}));
    // The first client's calls go; the server's stays for the next joiner.
    first->RemoveRPCs(1, NetworkViewID::Unassigned(), 0xFFFFFFFFu);
    ASSERT_TRUE(Pump([&] { return server->GetRPCBuffer().size() == 1; }));
    Join("Later");
    EXPECT_EQ(Collect(1), (std::vector<std::string>{"Later:11:-1:stamped"}));
    EXPECT_TRUE(Collect(1, 0.5).empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
