// Script calls between network managers with real peers on 127.0.0.1 in this process: each
// manager has its own copy of one object with the RPCTarget script and a network view with
// the same view ID. Calls go out through the copy's view in each mode and arrive through the
// handler the script method names are registered under. The scripts log which copy ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/NetworkInstantiate.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/LegacyNetworking/RemoteProcedureCalls.h"
#include "Runtime/LegacyNetworking/ScriptRPC.h"
#include "Runtime/LegacyNetworking/Tests/Fixtures/NetworkPrefabs.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using peernet::BitStream;

const NetworkViewID kView = NetworkViewID::MakeAllocatedID(21);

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
    }

    // A manager and its copy of the object; the script's [RPC] names reach its peer on their own.
    NetworkManager* Add(const char* copyName)
    {
        NetworkManager* manager = test::ProduceForTest<NetworkManager>();
        GameObject* copy = Make(copyName);
        AddScript(copy, "RPCTarget");
        views[manager] = AddView(manager, copy, kView);
        m_Managers.push_back(manager);
        return manager;
    }
    // A view linked into the manager's lists, as it is when the object loads under that manager.
    NetworkView* AddView(NetworkManager* manager, GameObject* copy, const NetworkViewID& id)
    {
        SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
        NetworkView* view = test::ProduceForTest<NetworkView>();
        copy->AppendComponentPair(view);
        view->AwakeFromLoad(kAwakeModeDefault);
        view->SetViewID(id);
        SetGameManagerByIndex(kManagerSlotNetworkManager, server);
        return view;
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

    static MonoArray* One(int32_t value)
    {
        return reinterpret_cast<MonoArray*>(test::CallScriptMethod(test::kTestScriptsSlot, "", "RPCArguments", "One", {&value}));
    }
    // The script's call through the copy's view.
    void Send(NetworkManager* manager, RPCMode mode, int32_t value) { views[manager]->RPCCall("Tagged", mode, One(value)); }
    void SendTo(NetworkManager* manager, NetworkPlayer target, int32_t value)
    {
        views[manager]->RPCCallSpecificTarget("Tagged", target, One(value));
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
    std::map<const NetworkManager*, NetworkView*> views;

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
    // Every copy has run its calls before the late joiner comes: the first client's copy of the
    // server's call arrives over the network, possibly after the server buffered the last call.
    EXPECT_EQ(Sorted(Collect(4)),
              (std::vector<std::string>{"First:11:-1:stamped", "Server:10:1:stamped", "Server:11:-1:stamped", "Server:12:1:stamped"}));
    Join("Late");
    EXPECT_EQ(Collect(3), (std::vector<std::string>{"Late:10:-1:stamped", "Late:11:-1:stamped", "Late:12:-1:stamped"}));
    // The first client's calls go; the server's stays for the next joiner.
    first->RemoveRPCs(1, NetworkViewID::Unassigned(), 0xFFFFFFFFu);
    ASSERT_TRUE(Pump([&] { return server->GetRPCBuffer().size() == 1; }));
    Join("Later");
    EXPECT_EQ(Collect(1), (std::vector<std::string>{"Later:11:-1:stamped"}));
    EXPECT_TRUE(Collect(1, 0.5).empty());
}

TEST_F(ScriptRPCNetworkTest, OnePlayerCallsReachOnlyTheirTargetAndClientsHaveTheServerPassThemOn)
{
    NetworkManager* first = Join("First");
    NetworkManager* second = Join("Second");
    const NetworkPlayer firstIndex = first->GetPlayerIndex();
    const NetworkPlayer secondIndex = second->GetPlayerIndex();
    ASSERT_NE(firstIndex, secondIndex);
    SendTo(server, secondIndex, 5);
    EXPECT_EQ(Collect(1), (std::vector<std::string>{"Second:5:-1:stamped"}));
    // The first client knows only the server: the call is relayed, and the server does not run it.
    SendTo(first, secondIndex, 6);
    EXPECT_EQ(Collect(1), (std::vector<std::string>{"Second:6:-1:stamped"}));
    SendTo(first, 0, 7);
    EXPECT_EQ(Collect(1), (std::vector<std::string>{"Server:7:" + std::to_string(firstIndex) + ":stamped"}));
    EXPECT_TRUE(Collect(1, 0.5).empty());
    test::LogCapture log;
    SendTo(server, 99, 8);
    EXPECT_TRUE(
        log.ContainsFor("Can't send RPC function because the target is not connected to the server.", views[server]->GetInstanceID()));
    EXPECT_TRUE(Collect(1, 0.5).empty());
}

// Each refused call logs its line and runs on no copy, not even the caller's own for "all".
TEST_F(ScriptRPCNetworkTest, RefusedCallsAreLoggedAndRunNowhere)
{
    NetworkManager* first = Join("First");
    Join("Second");
    NetworkManager* alone = Add("Alone");
    server->SetDebugLevel(1);
    NetworkView* stray = AddView(first, Make("Stray"), NetworkViewID::MakeAllocatedID(22));
    AddScript(&stray->GetGameObject(), "RPCTarget");
    struct Row
    {
        const char* what;
        std::function<void()> call;
        const char* text;
    };
    const Row rows[] = {
        {"disconnected", [&] { Send(alone, kRPCTargetAll, 1); }, "Can't send RPC function since no connection was started."},
        {"disconnected, one player", [&] { SendTo(alone, 0, 2); }, "Can't send RPC function since no connection was started."},
        {"sending group off",
         [&] {
             server->SetSendingGlobal(0, false);
             Send(server, kRPCTargetAll, 3);
             server->SetSendingGlobal(0, true);
         },
         "RPC Tagged is ignored since the group of its network view is disabled."},
        {"arguments that do not fit", [&] { views[server]->RPCCall("TakeInt", kRPCTargetAll, nullptr); },
         "Sending RPC 'TakeInt' failed because the number of supplied parameters"},
        {"unknown view", [&] { stray->RPCCall("Tagged", kRPCTargetOthers, One(4)); },
         "Could't invoke RPC function 'Tagged' because the networkView 'AllocatedID: 22' doesn't exist"},
        {"receiving group off",
         [&] {
             server->SetReceivingEnabled(first->GetPlayerIndex(), 0, false);
             Send(first, kRPCTargetOthers, 5);
         },
         "RPC Tagged is ignored since the group of the network view is disabled."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        test::TakeScriptLog();
        test::LogCapture log;
        row.call();
        EXPECT_TRUE(Pump([&] { return log.Contains(row.text); }, 5.0));
        // Neither the caller, nor the server, nor (through a forward) the other client ran it.
        EXPECT_TRUE(Collect(1, 0.5).empty());
    }
    server->SetReceivingEnabled(first->GetPlayerIndex(), 0, true);
    Send(first, kRPCTargetOthers, 6);
    EXPECT_EQ(Sorted(Collect(2)), (std::vector<std::string>{"Second:6:-1:stamped", "Server:6:1:stamped"}));
}

// A method name reported after a manager was made reaches that manager, and a manager made
// later takes every name reported before it: either way the arriving call gets to the view.
TEST_F(ScriptRPCNetworkTest, ReportedNamesAreRegisteredWithManagersMadeBeforeAndAfter)
{
    RegisterScriptRPCName("ReportedLate");
    NetworkManager* client = Join("Client");
    BitStream call;
    WriteRPCHeader(call, kView, RPCHeader());
    const char* missing = "RPC call failed because the function 'ReportedLate' does not exist in any script attached to'";
    test::LogCapture log;
    client->DispatchRPC("ReportedLate", kRPCTargetServer, call, kView, 0);
    EXPECT_TRUE(Pump([&] { return log.ContainsFor(std::string(missing) + "Server'", views[server]->GetInstanceID()); }, 5.0));
    server->DispatchRPC("ReportedLate", kRPCTargetOthers, call, kView, 0);
    EXPECT_TRUE(Pump([&] { return log.ContainsFor(std::string(missing) + "Client'", views[client]->GetInstanceID()); }, 5.0));
}

// Arriving calls whose bits end early are dropped with an error; a missing relay bit reads 0.
TEST_F(ScriptRPCNetworkTest, ShortOrMisdirectedArrivingCallsAreDropped)
{
    NetworkManager* client = Join("Client");
    // The packed view ID, then the mode's 3 bits, the relay bit and the relay target as given,
    // cut to the row's bit count (-1: all of them).
    struct Row
    {
        const char* what;
        int32_t mode;
        int32_t relay;
        int64_t bitCount;
        bool onClient;
        const char* text;
    };
    const Row rows[] = {
        {"no bits", -1, -1, 0, false, "RPC call 'Tagged' was dropped because its header is truncated."},
        {"view ID only", -1, -1, -1, false, "RPC call 'Tagged' was dropped because its header is truncated."},
        {"two mode bits", kRPCTargetPlayer, -1, 18, false, "RPC call 'Tagged' was dropped because its header is truncated."},
        {"relay target cut", kRPCTargetPlayer, 1, 30, false, "RPC call 'Tagged' was dropped because its relay target is truncated."},
        {"relay on a client", kRPCTargetPlayer, 1, -1, true, "RPC call 'Tagged' asks for a relay but this peer is not the server."},
        {"one player, no relay bit", kRPCTargetPlayer, -1, -1, false,
         "Failed to invoke arriving RPC method because the parameters didn't match the function declaration."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        BitStream stream;
        kView.Pack(stream);
        ASSERT_EQ(stream.GetNumberOfBitsUsed(), 16u);
        if (row.mode >= 0)
        {
            const uint8_t mode = static_cast<uint8_t>(row.mode);
            stream.WriteBits(&mode, 3, true);
        }
        if (row.relay >= 0)
        {
            stream.WriteBit(row.relay == 1);
            stream.Write(static_cast<int32_t>(2));
        }
        std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
        RPCParameters call;
        call.functionName = "Tagged";
        call.input = bytes.empty() ? nullptr : bytes.data();
        call.numberOfBitsOfData = row.bitCount >= 0 ? static_cast<uint32_t>(row.bitCount) : stream.GetNumberOfBitsUsed();
        call.recipient = row.onClient ? client->GetPeer() : server->GetPeer();
        call.sender = row.onClient ? client->GetPlayers()[0].address : server->GetPlayers()[0].address;
        test::LogCapture log;
        NetworkView::HandleScriptRPC(&call);
        EXPECT_TRUE(log.Contains(row.text));
        EXPECT_TRUE(Words(test::TakeScriptLog()).empty());
    }
}

// "OnNetworkInstantiate" reaches the copy's scripts with the sender's index as the receiving
// manager knows it: -1 on the maker's own copy, the client's index on the server, 0 (the
// server) on the client. Each manager is in the slot while its copy is made, as in a player.
TEST_F(ScriptRPCNetworkTest, NetworkInstantiatedCopiesTellTheirScriptsWhoSentThem)
{
    NetworkManager* client = Join("Client");
    ASSERT_TRUE(Pump([&] { return !client->GetViewIDPool().GetAvailableRanges().empty(); }));
    GameObject* rocket = Make("Rocket");
    AddScript(rocket, "RPCInstantiated");
    test::AddNetworkView(*rocket);
    dynamic_array<AssetToPrefabEntry> table(kMemDynamicArray);
    table.push_back({GUID(3, 1, 4, 1), PPtr<GameObject>(rocket)});
    for (NetworkManager* manager : {server, client})
        manager->SetAssetToPrefab(table);
    const auto pumpInSlots = [&](const std::function<bool()>& condition) {
        return test::WaitUntil(
            [&] {
                for (NetworkManager* manager : {server, client})
                {
                    SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
                    manager->NetworkUpdate();
                }
                SetGameManagerByIndex(kManagerSlotNetworkManager, server);
                return condition();
            },
            20.0);
    };
    // The senders the scripts logged, in order.
    const auto senders = [](const std::string& log) {
        std::vector<std::string> found;
        const std::regex sender("instantiated:Rocket\\(Clone\\) ts=[^ ]+ sender=(-?[0-9]+)");
        for (std::sregex_iterator it(log.begin(), log.end(), sender), end; it != end; ++it)
            found.push_back((*it)[1]);
        return found;
    };
    test::TakeScriptLog();

    SetGameManagerByIndex(kManagerSlotNetworkManager, client);
    ASSERT_NE(client->Instantiate(rocket, Vector3f(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 0), nullptr);
    SetGameManagerByIndex(kManagerSlotNetworkManager, server);
    EXPECT_EQ(senders(test::TakeScriptLog()), std::vector<std::string>{"-1"}) << "the maker's own copy";
    std::string log;
    ASSERT_TRUE(pumpInSlots([&] {
        log += test::TakeScriptLog();
        return !senders(log).empty();
    }));
    EXPECT_EQ(senders(log), std::vector<std::string>{std::to_string(client->GetPlayerIndex())}) << log;

    ASSERT_NE(server->Instantiate(rocket, Vector3f(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 0), nullptr);
    EXPECT_EQ(senders(test::TakeScriptLog()), std::vector<std::string>{"-1"});
    log.clear();
    ASSERT_TRUE(pumpInSlots([&] {
        log += test::TakeScriptLog();
        return !senders(log).empty();
    }));
    EXPECT_EQ(senders(log), std::vector<std::string>{"0"}) << log;

    for (NetworkManager* manager : {server, client})
        for (GameObject* copy : test::ClonesOn(manager, "Rocket(Clone)"))
            DestroyObjectImmediate(copy, true);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
