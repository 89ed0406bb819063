// NAT punch-through with managers on 127.0.0.1: a server with NAT keeps its facilitator
// connection, a client meets it by GUID through the Python facilitator and finishes the init
// handshake, the facilitator's failures reach scripts, hostile results are dropped, and the
// facilitator can be replaced while connected. Script events are heard by a listening component.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "PlatformLayers/PeerNetwork/Tests/PeerTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace peernet;
using Strings = std::vector<std::string>;

// Function-local static, so the list exists whenever a handler or the fixture first reaches it. It
// outlives a single test, which is why SetUp and TearDown clear it, and tests clear it again
// midway so that an assertion sees just the events of the step before it.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// Writes every network event as "name" or "name code".
class NatEventRecorder : public Component
{
public:
    explicit NatEventRecorder(MemoryLabel label) : Component(label) {}
    // The address of this record stands for the class: RegisterRecorder registers it,
    // GetTypeRecord returns it, and InitializeRecorder files the message handlers under it, so the
    // three have to keep using the same object.
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

// Turns a message into text by looking its name up from the index; an unknown index becomes "?"
// instead of a null dereference. The cast to int32_t keeps a negative code negative, so a code of
// -2 ends the text with "-2" and not with a large unsigned number.
void RecordEvent(Object*, int messageIndex, const MessageData& data)
{
    const MessageId* message = GetMessageByIndex(messageIndex);
    std::string text = message != nullptr ? message->messageName : "?";
    // A message without a parameter is stored as the bare name, so a test looks for
    // "OnConnectedToServer" but for "OnFailedToConnect 69".
    if (data.parameterType != nullptr)
        text += " " + std::to_string(static_cast<int32_t>(data.value));
    Events().push_back(text);
}

// Runs as the class's initializeClass hook. One handler serves all six messages, each registered
// with its own parameter type.
void InitializeRecorder()
{
    for (const MessageId* message : {&kOnServerInitializedMessage, &kOnPlayerConnectedMessage, &kOnConnectedToServerMessage,
                                     &kOnPlayerDisconnectedMessage, &kOnDisconnectedFromServerMessage, &kOnFailedToConnectMessage})
        GetMessageHandlerTable().RegisterHandler(NatEventRecorder::GetStaticTypeRecord(), *message, &RecordEvent, message->parameterType);
}

void RegisterRecorder()
{
    TypeRegistrationDesc desc = test::MakeClassDesc(&NatEventRecorder::s_TypeRecord, &Component::s_TypeRecord, "NatEventRecorder", 775351,
                                                    &ProduceObjectOfClass<NatEventRecorder>, sizeof(NatEventRecorder), false);
    // The hook is filled in before the description goes to the registry, since the handlers are
    // registered through it.
    desc.initializeClass = &InitializeRecorder;
    GetTypeRegistry().RegisterType(desc);
}

// A namespace-scope object, so the recorder class is handed over during static initialisation,
// before a fixture produces one.
test::TestClassRegistration s_RecorderRegistration(&RegisterRecorder);

SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = port;
    return address;
}

// Compares the whole text, code included, and tells neither how often nor in which order events
// came. Tests that care about order compare the full list.
bool HasEvent(const std::string& event) { return std::find(Events().begin(), Events().end(), event) != Events().end(); }

const std::string kFacilitatorScript = std::string(MORIX_PEER_FIXTURES) + "/python_facilitator.py";

class NatPunchthroughTest : public test::RecordingGameObjectTest
{
public:
    // The base fixture is set up first and torn down last, because the listener is built with its
    // m_Builder.
    void SetUp() override
    {
        RecordingGameObjectTest::SetUp();
        Events().clear();
        GameObject* gameObject = m_Builder.MakeNode("listener");
        gameObject->AppendComponentPair(test::ProduceForTest<NatEventRecorder>());
        gameObject->Activate();
        server = MakeManager();
        SetGameManagerByIndex(kManagerSlotNetworkManager, server);
    }
    void TearDown() override
    {
        // The slot is emptied before the loop deletes the managers, so it does not point at a
        // deleted server meanwhile. The server came from MakeManager as well and goes with the
        // others in that loop.
        SetGameManagerByIndex(kManagerSlotNetworkManager, nullptr);
        for (NetworkManager* manager : m_Managers)
            Object::Delete(manager);
        Events().clear();
        RecordingGameObjectTest::TearDown();
    }

    // The fixture keeps ownership: TearDown deletes what is returned here, so a test must not.
    NetworkManager* MakeManager()
    {
        m_Managers.push_back(test::ProduceForTest<NetworkManager>());
        m_Managers.back()->SetDebugLevel(1);
        return m_Managers.back();
    }

    // Called before InitializeServer or ConnectToGuid where a test wants the NAT traffic to go to
    // its own facilitator. The two setters just store the address; they open no connection.
    static void AimAt(NetworkManager& manager, uint16_t facilitatorPort)
    {
        manager.SetFacilitatorIP(String("127.0.0.1"));
        manager.SetFacilitatorPort(facilitatorPort);
    }

    // Every manager's frame step until the condition holds.
    static bool Pump(const std::vector<NetworkManager*>& managers, const std::function<bool()>& condition, double seconds = 30.0)
    {
        // The condition is checked after all the listed managers have had their step, so it sees
        // what this round handled. A manager left out of the list handles no packets, which the
        // deaf server in the first test depends on.
        return test::WaitUntil(
            [&] {
                for (NetworkManager* manager : managers)
                    manager->NetworkUpdate();
                return condition();
            },
            seconds);
    }

    static std::string GuidOf(const NetworkManager& manager) { return std::string(manager.GetLocalGUIDText().c_str()); }

    // Not an owner: m_Managers holds the same pointer and TearDown deletes through that.
    NetworkManager* server = nullptr;

private:
    std::vector<NetworkManager*> m_Managers;
};

// One client makes three GUID connects in a row against the same facilitator: to a live server, to
// an unknown GUID and to a server that is no longer stepped. The three lines the script prints at
// the end match these in order.
TEST_F(NatPunchthroughTest, AClientMeetsAServerByGuidThroughThePythonFacilitator)
{
    // The probe peer is given a port and releases it at the end of the block, so the script can
    // bind the same number.
    uint16_t port = 0;
    {
        test::TestPeer probe;
        port = probe.port;
    }
    // Five facilitator connections: the server, the client three times and the deaf server.
    test::ChildResult facilitator;
    // Atomic because the script's thread sets it while the test thread polls it. The result itself
    // needs no lock, as it is read after the join.
    std::atomic<bool> facilitatorDone{false};
    std::thread facilitating([&] {
        facilitator = test::RunSystemPython({kFacilitatorScript, "127.0.0.1", std::to_string(port), "5"});
        facilitatorDone.store(true);
    });
    // A failed ASSERT returns from the test at once, and destroying a std::thread that is still
    // joinable ends the process. Declared after the thread and its result, this guard is destroyed
    // before them and joins; on the normal path the test has joined already and the check skips
    // it.
    struct Joiner
    {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner{facilitating};

    test::LogCapture log;
    AimAt(*server, port);
    server->SetIncomingPassword(String("secret"));
    ASSERT_EQ(server->InitializeServer(4, 0, true), 0);
    EXPECT_TRUE(server->GetUseNat());
    ASSERT_TRUE(Pump({server}, [&] { return server->GetPeer()->IsConnected(Loopback(port)); }))
        << "the server keeps a facilitator connection";
    // A wait of its own, since the peer can be connected some frames before its manager handles
    // the packet and logs it.
    ASSERT_TRUE(Pump({server}, [&] { return log.Contains("Connected to facilitator at 127.0.0.1:" + std::to_string(port)); }));

    NetworkManager* client = MakeManager();
    AimAt(*client, port);
    EXPECT_FALSE(client->GetUseNat());
    RakNetGUID guid;
    // The GUID travels as text and is parsed back, because ConnectToGuid takes the bare number.
    ASSERT_TRUE(guid.FromString(GuidOf(*server).c_str()));
    // Drops the server's own start event, so that what follows belongs to the client's connect.
    Events().clear();
    // The 0 says that the attempt has started. Its outcome comes later as an event, here and in
    // the two failing connects below.
    ASSERT_EQ(client->ConnectToGuid(guid.g, 0xFFFF, 0, String("secret")), 0);
    EXPECT_TRUE(client->GetUseNat()) << "a GUID connect turns NAT on";
    EXPECT_EQ(client->natTarget.g, guid.g);
    EXPECT_EQ(client->serverPassword, String("secret"));
    EXPECT_TRUE(log.Contains("Sent connect request to facilitator at 127.0.0.1:" + std::to_string(port)));
    // Both ends are awaited: the client is done when it has its init response, the server when it
    // has registered the player. Both managers have to be stepped, as each answers the other.
    ASSERT_TRUE(Pump({server, client}, [&] { return client->IsClient() && HasEvent("OnPlayerConnected 1"); }))
        << testing::PrintToString(Events()) << testing::PrintToString(log.Messages());
    EXPECT_TRUE(HasEvent("OnConnectedToServer"));
    EXPECT_EQ(client->GetPlayerIndex(), 1);
    EXPECT_EQ(client->serverAddress.port, server->GetInternalPort()) << "the address the punch-through came from";
    EXPECT_TRUE(log.Contains("Doing NAT punch through to " + GuidOf(*server) + " using 127.0.0.1:" + std::to_string(port)));
    EXPECT_TRUE(log.Contains("Successfully performed NAT punchthrough to 127.0.0.1:" + std::to_string(server->GetInternalPort())));
    EXPECT_TRUE(log.Contains("Successfully accepted NAT punchthrough connection from 127.0.0.1:"));

    // A GUID the facilitator does not know.
    Events().clear();
    ASSERT_EQ(client->ConnectToGuid(12345, 0xFFFF, 0, String()), 0);
    // The code scripts hear is the id of the facilitator's message, 69 here and 73 for the failed
    // punch below.
    ASSERT_TRUE(Pump({server, client}, [&] { return HasEvent("OnFailedToConnect 69"); })) << testing::PrintToString(Events());
    EXPECT_TRUE(log.Contains("NAT target 12345 not connected to NAT facilitator 127.0.0.1:" + std::to_string(port)));

    // A server that stops taking its packets once it is known to the facilitator never punches
    // back: the client's attempt fails with its own code.
    NetworkManager* deaf = MakeManager();
    AimAt(*deaf, port);
    ASSERT_EQ(deaf->InitializeServer(4, 0, true), 0);
    // The last steps the deaf server gets. It has to reach the facilitator first, or the client
    // would be told 69 instead of 73.
    ASSERT_TRUE(Pump({deaf}, [&] { return deaf->GetPeer()->IsConnected(Loopback(port)); }));
    ASSERT_TRUE(guid.FromString(GuidOf(*deaf).c_str()));
    Events().clear();
    ASSERT_EQ(client->ConnectToGuid(guid.g, 0xFFFF, 0, String()), 0);
    ASSERT_TRUE(Pump({server, client}, [&] { return HasEvent("OnFailedToConnect 73"); })) << testing::PrintToString(Events());
    EXPECT_TRUE(log.Contains("Initiating NAT punchthrough attempt to target " + GuidOf(*deaf) + " failed"));
    EXPECT_FALSE(client->IsClient());

    for (NetworkManager* manager : {client, deaf, server})
        manager->Disconnect(200, true);
    ASSERT_TRUE(test::WaitUntil([&] { return facilitatorDone.load(); }, 70.0));
    // The join comes before the reads of exitCode and output, which the other thread writes.
    facilitating.join();
    EXPECT_EQ(facilitator.exitCode, 0) << facilitator.output;
    // The deaf server counts as "punch" too: the facilitator knew that GUID, and the failure
    // showed up at the client alone.
    EXPECT_EQ(facilitator.output, "punch\nunknown\npunch\n");
}

// Two plain peers stand in for the old and the new facilitator, so the test sees each connection
// and each close from the far side.
TEST_F(NatPunchthroughTest, ANewFacilitatorTakesOverALiveConnectionAndTheOldOnesNoticeIsIgnored)
{
    test::TestPeer before;
    test::TestPeer after;
    AimAt(*server, before.port);
    ASSERT_EQ(server->InitializeServer(4, 0, true), 0);
    // The peer's own wait is cut to a millisecond, so the server's frame step keeps running
    // between two looks.
    ASSERT_TRUE(Pump({server}, [&] { return before.WaitFor(ID_NEW_INCOMING_CONNECTION, nullptr, 0.001); }));
    ASSERT_TRUE(Pump({server}, [&] { return server->GetPeer()->IsConnected(before.Address()); }));

    // Opened after the first connection is up, so the "Connected to facilitator" line awaited
    // below can come from the new one alone.
    test::LogCapture connecting;
    server->SetFacilitatorAddress(after.Address());
    EXPECT_EQ(server->facilitatorAddress, after.Address());
    EXPECT_EQ(server->previousFacilitatorAddress, before.Address());
    EXPECT_TRUE(before.WaitFor(ID_DISCONNECTION_NOTIFICATION)) << "a notified close";
    ASSERT_TRUE(Pump({server}, [&] { return after.WaitFor(ID_NEW_INCOMING_CONNECTION, nullptr, 0.001); })) << after.Ids();
    ASSERT_TRUE(Pump({server}, [&] { return server->GetPeer()->IsConnected(after.Address()); }));
    // The manager hears of the new connection a frame or more after its peer made it.
    ASSERT_TRUE(Pump({server}, [&] { return connecting.Contains("Connected to facilitator at "); }))
        << testing::PrintToString(connecting.Messages());

    // The old facilitator's notice: nothing happens on a server.
    test::LogCapture log;
    Events().clear();
    const uint8_t notice[] = {ID_DISCONNECTION_NOTIFICATION};
    server->GetPeer()->InjectPacket(notice, 1, before.Address(), RakNetGUID());
    // That nothing happens cannot be waited for, so the server gets a fixed number of steps,
    // enough to take the injected packet and to act on it.
    for (int frame = 0; frame < 100; ++frame)
        server->NetworkUpdate();
    EXPECT_TRUE(log.Records().empty()) << testing::PrintToString(log.Messages());
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(before.WaitFor(ID_NEW_INCOMING_CONNECTION, nullptr, 0.3)) << "no reconnect to the old one";
    EXPECT_TRUE(server->IsServer());
    // The current one's notice makes the server connect again.
    server->GetPeer()->InjectPacket(notice, 1, after.Address(), RakNetGUID());
    // One step is enough, because the injected packet is already queued in the server's own peer.
    server->NetworkUpdate();
    EXPECT_TRUE(log.Contains("Connection lost to NAT facilitator, reconnecting."));
}

// The server starts without NAT and so holds no facilitator connection that a new address would
// have to move. Addresses change, but neither peer may see an incoming connection.
TEST_F(NatPunchthroughTest, WithoutALiveConnectionTheFacilitatorChangesWithoutConnecting)
{
    test::TestPeer before;
    test::TestPeer after;
    // Reading a zero address resolves the default host (localhost in the test build).
    EXPECT_EQ(server->GetFacilitatorIP(), String("127.0.0.1"));
    EXPECT_EQ(server->GetFacilitatorPort(), kDefaultFacilitatorPort);
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    AimAt(*server, before.port);
    server->SetFacilitatorAddress(after.Address());
    EXPECT_EQ(server->facilitatorAddress, after.Address());
    EXPECT_EQ(server->previousFacilitatorAddress, before.Address());
    for (int frame = 0; frame < 100; ++frame)
        server->NetworkUpdate();
    EXPECT_FALSE(before.WaitFor(ID_NEW_INCOMING_CONNECTION, nullptr, 0.2));
    EXPECT_FALSE(after.WaitFor(ID_NEW_INCOMING_CONNECTION, nullptr, 0.2));
    EXPECT_EQ(before.peer->NumberOfConnections() + after.peer->NumberOfConnections(), 0);
}

// Results shorter than their layout are dropped with a log, never read past their end.
TEST_F(NatPunchthroughTest, ShortPunchthroughResultsAreDropped)
{
    // The connect to port 9 is there to start the client's peer, so that packets can be injected;
    // its outcome does not matter here.
    NetworkManager* client = MakeManager();
    ASSERT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), 9, 0, String()), 0);
    // A GUID takes eight bytes after the id. The first row carries seven of them, the others end
    // right after the id.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"target not connected without a whole GUID", {69, 0, 0, 0, 0, 0, 0, 9}},
        {"target lost without a GUID", {71}},
        {"succeeded without its initiator byte", {74}},
        {"failed without its initiator bit", {73}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Events().clear();
        test::LogCapture log;
        // A successful punch-through changes the server address, so an unchanged one shows that
        // the short message was not acted on.
        const SystemAddress before = client->serverAddress;
        client->GetPeer()->InjectPacket(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()), Loopback(7777), RakNetGUID());
        client->NetworkUpdate();
        EXPECT_TRUE(log.Contains("Invalid NAT punchthrough message " + std::to_string(row.bytes[0]) + " of " +
                                 std::to_string(row.bytes.size()) + " bytes from 127.0.0.1:7777"))
            << testing::PrintToString(log.Messages());
        EXPECT_TRUE(Events().empty()) << testing::PrintToString(Events());
        EXPECT_EQ(client->serverAddress, before);
    }
}

TEST_F(NatPunchthroughTest, AGuidConnectWhosePeerCannotStartAnswersMinusTwo)
{
    test::LogCapture log;
    // Port 70000 is above 65535, the largest UDP port, so the peer cannot open its socket and the
    // call fails before a facilitator is asked.
    EXPECT_EQ(server->ConnectToGuid(77, 0xFFFF, 70000, String()), -2);
    EXPECT_TRUE(log.Contains("Failed to initialize network connection before connecting."));
    EXPECT_TRUE(server->GetUseNat()) << "NAT is on before the restart";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
