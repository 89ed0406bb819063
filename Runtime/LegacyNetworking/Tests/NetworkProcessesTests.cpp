// A server and a client in two processes on 127.0.0.1: this program runs itself again as the
// other side (NetworkSecondProcess.DISABLED_PlaysItsPart, told its part by the environment), so
// the init handshake, the script events and the ends of connections cross the real peer layer
// between two players. Each process hears the events through a listening component; the child
// prints its events as "event <name> [<code>]" lines, in the order heard, and what it saw of its
// manager.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/Tests/Fixtures/NetworkPrefabs.h"
#include "PlatformLayers/PeerNetwork/Tests/PeerTestSupport.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Strings = std::vector<std::string>;

constexpr const char* kPartVariable = "MORIX_LEGACY_NETWORK_PART";
constexpr const char* kChildFilter = "--gtest_filter=NetworkSecondProcess.DISABLED_PlaysItsPart";

Strings& Events()
{
    static Strings events;
    return events;
}

// Writes every network event as "name" or "name code".
class ProcessEventRecorder : public Component
{
public:
    explicit ProcessEventRecorder(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

void RecordEvent(Object*, int messageIndex, const MessageData& data)
{
    const MessageId* message = GetMessageByIndex(messageIndex);
    std::string text = message != nullptr ? message->messageName : "?";
    if (data.parameterType != nullptr)
        text += " " + std::to_string(static_cast<int32_t>(data.value));
    Events().push_back(text);
}

void InitializeRecorder()
{
    for (const MessageId* message : {&kOnServerInitializedMessage, &kOnPlayerConnectedMessage, &kOnConnectedToServerMessage,
                                     &kOnPlayerDisconnectedMessage, &kOnDisconnectedFromServerMessage, &kOnFailedToConnectMessage})
        GetMessageHandlerTable().RegisterHandler(ProcessEventRecorder::GetStaticTypeRecord(), *message, &RecordEvent,
                                                 message->parameterType);
}

void RegisterRecorder()
{
    TypeRegistrationDesc desc =
        test::MakeClassDesc(&ProcessEventRecorder::s_TypeRecord, &Component::s_TypeRecord, "ProcessEventRecorder", 775391,
                            &ProduceObjectOfClass<ProcessEventRecorder>, sizeof(ProcessEventRecorder), false);
    desc.initializeClass = &InitializeRecorder;
    GetTypeRegistry().RegisterType(desc);
}

test::TestClassRegistration s_RecorderRegistration(&RegisterRecorder);

std::string SelfPath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream stream(path);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Written whole under another name first, so that the other process never reads half of it.
void WriteFile(const std::string& path, const std::string& text)
{
    {
        std::ofstream stream(path + ".part");
        stream << text;
    }
    std::filesystem::rename(path + ".part", path);
}

// The child's "event ..." lines, in order.
Strings EventLines(const std::string& output)
{
    Strings lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind("event ", 0) == 0)
            lines.push_back(line.substr(6));
    return lines;
}

// The child's "clone ..." lines, in order.
Strings CloneLines(const std::string& output)
{
    Strings lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind("clone ", 0) == 0)
            lines.push_back(line.substr(6));
    return lines;
}

void DestroyClones(const NetworkManager* manager)
{
    for (GameObject* root : test::ClonesOn(manager))
        DestroyObjectImmediate(root, true);
}

// The slot's manager is the process's player: the server or the client.
class NetworkProcessTest : public test::RecordingGameObjectTest
{
public:
    void SetUp() override
    {
        RecordingGameObjectTest::SetUp();
        Events().clear();
        GameObject* gameObject = m_Builder.MakeNode("listener");
        gameObject->AppendComponentPair(test::ProduceForTest<ProcessEventRecorder>());
        gameObject->Activate();
        manager = test::ProduceForTest<NetworkManager>();
        SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
    }
    void TearDown() override
    {
        SetGameManagerByIndex(kManagerSlotNetworkManager, nullptr);
        Object::Delete(manager);
        Events().clear();
        RecordingGameObjectTest::TearDown();
    }

    // Runs the manager's frame step until the condition holds.
    bool Pump(const std::function<bool()>& condition, double seconds = 30.0)
    {
        return test::WaitUntil(
            [&] {
                manager->NetworkUpdate();
                return condition();
            },
            seconds);
    }

    // This program again, in the part; run on a thread of its own while this process pumps.
    static test::ChildResult RunPart(const std::string& part)
    {
        const std::string self = SelfPath();
        return test::RunProgram(self, {self, "--gtest_also_run_disabled_tests", kChildFilter}, {{kPartVariable, part}}, {},
                                std::chrono::minutes(2));
    }

    NetworkManager* manager = nullptr;
};

class NetworkSecondProcess : public NetworkProcessTest
{
protected:
    // The events heard since the last call, as lines.
    void PrintNewEvents()
    {
        for (; m_Printed < Events().size(); ++m_Printed)
            std::cout << "event " << Events()[m_Printed] << "\n";
        std::cout << std::flush;
    }

    size_t m_Printed = 0;
};

// The child's part: "server READYFILE GOFILE" starts a server on a free port (written to the
// ready file once the start has returned), waits for a client and for the go file, then shuts
// down; "client PORT" joins the server on the port and, once joined, dies without a word.
TEST_F(NetworkSecondProcess, DISABLED_PlaysItsPart)
{
    const char* variable = std::getenv(kPartVariable);
    ASSERT_NE(variable, nullptr) << "run by the tests below, which name the part";
    std::istringstream part(variable);
    std::string role;
    part >> role;
    if (role == "server")
    {
        std::string readyFile, goFile;
        part >> readyFile >> goFile;
        const int32_t started = manager->InitializeServer(4, 0, false);
        // What the scripts heard while the call ran comes before the line that it returned.
        PrintNewEvents();
        std::cout << "InitializeServer returned " << started << "\n" << std::flush;
        ASSERT_EQ(started, 0);
        WriteFile(readyFile, std::to_string(manager->GetInternalPort()));
        ASSERT_TRUE(Pump([&] { return manager->FindPlayer(1) != nullptr; })) << "a client joins";
        PrintNewEvents();
        ASSERT_TRUE(Pump([&] { return std::filesystem::exists(goFile); })) << "the client says it has joined";
        manager->Disconnect(200, true);
        PrintNewEvents();
        std::cout << "peer type " << manager->GetPeerType() << "\n" << std::flush;
        return;
    }
    if (role == "instclient")
    {
        // "instclient PORT MAKE GOFILE": joins with the two prefabs listed, makes a ship of its
        // own when MAKE is 1, prints the two ships it then knows, and waits for the go file
        // ("-": none) before it leaves.
        int32_t port = 0, make = 0;
        std::string goFile;
        part >> port >> make >> goFile;
        SetPlayModeActive(true);
        test::NetworkPrefabs prefabs = test::BuildNetworkPrefabs(m_Builder);
        manager->SetAssetToPrefab(prefabs.table);
        ASSERT_EQ(manager->ConnectToSingleIP(String("127.0.0.1"), port, 0, String()), 0);
        ASSERT_TRUE(Pump([&] { return manager->IsClient() && !manager->GetViewIDPool().GetAvailableRanges().empty(); }));
        if (make == 1)
            ASSERT_NE(manager->Instantiate(prefabs.ship, Vector3f(4.0f, 5.0f, 6.0f), Quaternionf(0.0f, 0.0f, 0.6f, 0.8f), 0), nullptr);
        ASSERT_TRUE(Pump([&] { return test::ClonesOn(manager).size() == 2; })) << "the two ships arrive";
        for (const std::string& line : test::DescribeClones(manager))
            std::cout << "clone " << line << "\n";
        std::cout << std::flush;
        if (goFile != "-")
            ASSERT_TRUE(Pump([&] { return std::filesystem::exists(goFile); }));
        DestroyClones(manager);
        manager->Disconnect(200, true);
        SetPlayModeActive(false);
        return;
    }
    ASSERT_EQ(role, "client");
    int32_t port = 0;
    part >> port;
    ASSERT_EQ(manager->ConnectToSingleIP(String("127.0.0.1"), port, 0, String()), 0);
    ASSERT_TRUE(Pump([&] { return manager->IsClient(); })) << "the handshake ends";
    PrintNewEvents();
    dynamic_array<int32_t> indices(kMemDynamicArray);
    manager->GetPlayerIndices(indices);
    std::cout << "player index " << manager->GetPlayerIndex() << "\n";
    for (const int32_t index : indices)
        std::cout << "knows player " << index << "\n";
    std::cout << std::flush;
    // Gone without a disconnection notice, as a killed player is.
    raise(SIGKILL);
}

// The server in the child: this client hears that it joined (index 1, the server's record
// alone in its table), and when the server shuts down it hears 19 and empties its table; the
// child's scripts heard the server's start before the start returned, then the client.
TEST_F(NetworkProcessTest, AServerInAnotherProcessTakesThisClientAndItsShutdownReachesIt)
{
    test::TempFolder folder;
    const std::string readyFile = folder.Join("ready"), goFile = folder.Join("go");
    test::ChildResult child;
    std::thread serving([&] { child = RunPart("server " + readyFile + " " + goFile); });
    // Joined on every way out: the child ends by its own waits' limits.
    struct Joiner
    {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner{serving};

    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(readyFile); }, 90.0)) << "the child's server starts";
    const int32_t port = std::atoi(ReadFile(readyFile).c_str());
    ASSERT_GT(port, 0);
    ASSERT_EQ(manager->ConnectToSingleIP(String("127.0.0.1"), port, 0, String()), 0);
    ASSERT_TRUE(Pump([&] { return manager->IsClient(); })) << "the handshake ends";
    EXPECT_EQ(Events(), Strings{"OnConnectedToServer"});
    EXPECT_EQ(manager->GetPlayerIndex(), 1);
    dynamic_array<int32_t> indices(kMemDynamicArray);
    manager->GetPlayerIndices(indices);
    EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.end()), std::vector<int32_t>{0}) << "the server's record";

    WriteFile(goFile, "joined");
    ASSERT_TRUE(Pump([&] { return manager->GetPeerType() == 0; })) << "the server's end reaches the client";
    EXPECT_EQ(Events(), (Strings{"OnConnectedToServer", "OnDisconnectedFromServer 19"}));
    manager->GetPlayerIndices(indices);
    EXPECT_TRUE(indices.empty());

    serving.join();
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_EQ(EventLines(child.output), (Strings{"OnServerInitialized 0", "OnPlayerConnected 1", "OnDisconnectedFromServer 19"}))
        << child.output;
    EXPECT_TRUE(test::HasLinesInOrder(
        child.output, {"event OnServerInitialized 0\n", "InitializeServer returned 0\n", "event OnPlayerConnected 1\n", "peer type 0\n"}))
        << child.output;
}

// The client in the child: it joins this server as player 1 (hearing that it is connected and
// knowing the server's record), then is killed; with no notice sent, the server's peer loses
// it at its time-out (20) and the scripts hear that player 1 left, after its start and the join.
TEST_F(NetworkProcessTest, AClientInAnotherProcessJoinsThisServerAndItsDeathIsALostConnection)
{
    test::LogCapture log;
    manager->SetDebugLevel(1);
    ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
    EXPECT_EQ(Events(), Strings{"OnServerInitialized 0"}) << "heard before the call returned";
    manager->GetPeer()->SetTimeoutTime(1500, peernet::UNASSIGNED_SYSTEM_ADDRESS);
    test::ChildResult child;
    std::atomic<bool> childEnded{false};
    std::thread joining([&] {
        child = RunPart("client " + std::to_string(manager->GetInternalPort()));
        childEnded = true;
    });
    struct Joiner
    {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner{joining};

    ASSERT_TRUE(Pump([&] { return manager->FindPlayer(1) != nullptr; }, 90.0)) << "the child joins";
    EXPECT_EQ(Events(), (Strings{"OnServerInitialized 0", "OnPlayerConnected 1"}));
    // The child is dead before the server hears of it: only the peer's time-out can tell.
    ASSERT_TRUE(Pump([&] { return childEnded.load(); }, 150.0));
    EXPECT_NE(manager->FindPlayer(1), nullptr) << "no notice came from the killed player";
    ASSERT_TRUE(Pump([&] { return manager->FindPlayer(1) == nullptr; }, 60.0)) << "the lost client leaves the table";
    EXPECT_EQ(Events(), (Strings{"OnServerInitialized 0", "OnPlayerConnected 1", "OnPlayerDisconnected 1"}));
    EXPECT_TRUE(log.Contains("A client has disconnected from this server. Player ID 1, IP 127.0.0.1:"));
    EXPECT_TRUE(manager->IsServer()) << "the server goes on";

    joining.join();
    EXPECT_EQ(child.signal, SIGKILL) << child.output;
    EXPECT_EQ(EventLines(child.output), Strings{"OnConnectedToServer"}) << child.output;
    EXPECT_TRUE(test::HasLinesInOrder(child.output, {"event OnConnectedToServer\n", "player index 1\n", "knows player 0\n"}))
        << child.output;
}

// Ships made by the server and by a client appear in all three processes, the third joining
// after both were made (the server's buffer replays the two calls), each with the name, pose and
// view IDs in view order that the maker gave it.
TEST_F(NetworkProcessTest, InstantiatedPrefabsAppearInEveryProcessAndTheLateOneWithOneSetOfIDs)
{
    const bool wasPlaying = IsPlayModeActive();
    SetPlayModeActive(true);
    test::NetworkPrefabs prefabs = test::BuildNetworkPrefabs(m_Builder);
    manager->SetAssetToPrefab(prefabs.table);
    ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
    const std::string port = std::to_string(manager->GetInternalPort());
    test::TempFolder folder;
    const std::string goFile = folder.Join("go");
    test::ChildResult first, late;
    std::atomic<bool> firstEnded{false}, lateEnded{false};
    std::thread firstThread([&] {
        first = RunPart("instclient " + port + " 1 " + goFile);
        firstEnded = true;
    });
    std::thread lateThread;
    struct Joiner
    {
        std::thread& a;
        std::thread& b;
        ~Joiner()
        {
            for (std::thread* thread : {&a, &b})
                if (thread->joinable())
                    thread->join();
        }
    } joiner{firstThread, lateThread};

    ASSERT_TRUE(Pump([&] { return manager->FindPlayer(1) != nullptr || firstEnded.load(); }, 90.0)) << "the first client joins";
    ASSERT_NE(manager->Instantiate(prefabs.ship, Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), 0), nullptr);
    ASSERT_TRUE(Pump([&] { return test::ClonesOn(manager).size() == 2 || firstEnded.load(); }, 90.0)) << "the client's ship arrives";
    lateThread = std::thread([&] {
        late = RunPart("instclient " + port + " 0 -");
        lateEnded = true;
    });
    ASSERT_TRUE(Pump([&] { return lateEnded.load(); }, 150.0));
    WriteFile(goFile, "done");
    ASSERT_TRUE(Pump([&] { return firstEnded.load(); }, 60.0));
    firstThread.join();
    lateThread.join();

    const Strings here = test::DescribeClones(manager);
    ASSERT_EQ(here.size(), 2u);
    EXPECT_EQ(here[0], "Ship(Clone) 1 2 3 | 0.0000 0.6000 0.0000 0.8000 | AllocatedID: 1, AllocatedID: 2, AllocatedID: 3, AllocatedID: 4,")
        << "the server's own IDs of its first batch, in view order";
    EXPECT_EQ(here[1].rfind("Ship(Clone) 4 5 6 | 0.0000 0.0000 0.6000 0.8000 | AllocatedID: ", 0), 0u) << here[1];
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(late.exitCode, 0) << late.output;
    EXPECT_EQ(CloneLines(first.output), here) << first.output;
    EXPECT_EQ(CloneLines(late.output), here) << late.output;
    DestroyClones(manager);
    SetPlayModeActive(wasPlaying);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
