// Servers, clients and their init handshake: network managers with real peers on 127.0.0.1 in
// this process, the script events they send heard by a listening component, and packets put
// into a manager's peer as if they had arrived to reach each row of the dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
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
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/Tests/ShortConnects.h"
#include "PlatformLayers/PeerNetwork/Tests/PeerTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using peernet::BitStream;

// Function-local static, created on first use and shared by all tests of this file. The fixture
// clears it around each test; a test clears it where it wants the exact list for the next step.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// Writes every network event as "name" or "name code".
class NetworkEventRecorder : public Component
{
public:
    explicit NetworkEventRecorder(MemoryLabel label) : Component(label) {}
    // This record's address is the class's identity: it is registered in RegisterRecorder,
    // returned by GetTypeRecord and used as the key for the handlers in InitializeRecorder.
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

// Looks up the message name and appends the code if the message has a parameter, so a refused
// connect reads "OnFailedToConnect 23" and a successful one "OnConnectedToServer". The cast to
// int32_t keeps codes such as -5 negative in the text.
void RecordEvent(Object*, int messageIndex, const MessageData& data)
{
    const MessageId* message = GetMessageByIndex(messageIndex);
    std::string text = message != nullptr ? message->messageName : "?";
    if (data.parameterType != nullptr)
        text += " " + std::to_string(static_cast<int32_t>(data.value));
    Events().push_back(text);
}

// Called through the initializeClass hook that RegisterRecorder sets. A network event missing from
// this list would not be recorded, and the tests that compare whole event lists would not notice
// it.
void InitializeRecorder()
{
    for (const MessageId* message : {&kOnServerInitializedMessage, &kOnPlayerConnectedMessage, &kOnConnectedToServerMessage,
                                     &kOnPlayerDisconnectedMessage, &kOnDisconnectedFromServerMessage, &kOnFailedToConnectMessage})
        GetMessageHandlerTable().RegisterHandler(NetworkEventRecorder::GetStaticTypeRecord(), *message, &RecordEvent,
                                                 message->parameterType);
}

void RegisterRecorder()
{
    TypeRegistrationDesc desc =
        test::MakeClassDesc(&NetworkEventRecorder::s_TypeRecord, &Component::s_TypeRecord, "NetworkEventRecorder", 775349,
                            &ProduceObjectOfClass<NetworkEventRecorder>, sizeof(NetworkEventRecorder), false);
    desc.initializeClass = &InitializeRecorder;
    GetTypeRegistry().RegisterType(desc);
}

// Constructed during static initialisation, so the recorder class is handed over before SetUp
// produces one.
test::TestClassRegistration s_RecorderRegistration(&RegisterRecorder);

using Strings = std::vector<std::string>;

SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = port;
    return address;
}

// The slot's manager (the one whose debug level the log helpers read) serves; clients are
// further managers of their own.
class NetworkConnectionsTest : public test::RecordingGameObjectTest
{
public:
    // The listener is active before the server exists, so an event sent from inside
    // InitializeServer is heard already.
    void SetUp() override
    {
        RecordingGameObjectTest::SetUp();
        Events().clear();
        GameObject* gameObject = m_Builder.MakeNode("listener");
        gameObject->AppendComponentPair(test::ProduceForTest<NetworkEventRecorder>());
        gameObject->Activate();
        server = test::ProduceForTest<NetworkManager>();
        SetGameManagerByIndex(kManagerSlotNetworkManager, server);
    }
    // The server is not in m_Clients and is deleted on its own, after the clients.
    void TearDown() override
    {
        for (NetworkManager* client : m_Clients)
            Object::Delete(client);
        Object::Delete(server);
        Events().clear();
        RecordingGameObjectTest::TearDown();
    }

    // The fixture owns the client and deletes it in TearDown. Clients pile up over a test with
    // several rows, and those not passed to Pump simply stand still.
    NetworkManager* MakeClient()
    {
        m_Clients.push_back(test::ProduceForTest<NetworkManager>());
        return m_Clients.back();
    }

    // Runs every manager's frame step until the condition holds.
    bool Pump(const std::vector<NetworkManager*>& managers, const std::function<bool()>& condition, double seconds = 20.0)
    {
        // Steps the managers in list order and then checks the condition, so the condition sees
        // the effects of the same round. Each manager handles packets just in its own step;
        // leaving one out freezes that side.
        return test::WaitUntil(
            [&] {
                for (NetworkManager* manager : managers)
                    manager->NetworkUpdate();
                return condition();
            },
            seconds);
    }
    // The condition never holds, so this runs the managers for the whole time. It is for checking
    // that something does not happen, and its false result is expected.
    void PumpFor(const std::vector<NetworkManager*>& managers, double seconds)
    {
        Pump(
            managers, [] { return false; }, seconds);
    }

    // Port 0 lets the system choose a free port, so the real number has to be read back from the
    // manager. Called on a server that already runs, it starts it afresh: player indices and
    // batches begin again.
    uint16_t StartServer(int32_t connections = 8)
    {
        EXPECT_EQ(server->InitializeServer(connections, 0, false), 0);
        return server->GetInternalPort();
    }

    // Connects a new client and waits until its handshake is done.
    NetworkManager* Join(uint16_t port, std::vector<NetworkManager*> others = {})
    {
        // Managers passed in `others` keep being stepped during the handshake, so earlier clients
        // do not fall silent. The list is taken by value and extended with the server and then the
        // new client. When the function returns the client has its init response, so the server
        // has registered it too.
        NetworkManager* client = MakeClient();
        EXPECT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), port, 0, String()), 0);
        others.push_back(server);
        others.push_back(client);
        EXPECT_TRUE(Pump(others, [&] { return client->IsClient(); })) << "the handshake ends";
        return client;
    }

    // Copies the indices into a std::vector so that gtest can compare and print them; the order is
    // that of the manager's table.
    static std::vector<int32_t> Indices(const NetworkManager& manager)
    {
        dynamic_array<int32_t> indices(kMemDynamicArray);
        manager.GetPlayerIndices(indices);
        return std::vector<int32_t>(indices.begin(), indices.end());
    }
    static std::vector<int32_t> OwnBatches(const NetworkManager& manager)
    {
        const dynamic_array<int32_t>& batches = manager.GetViewIDPool().GetOwnBatches();
        return std::vector<int32_t>(batches.begin(), batches.end());
    }

    // A packet put into a manager's peer as if it had come from `from`, then one frame step.
    static void Deliver(NetworkManager& manager, const std::vector<uint8_t>& bytes, const SystemAddress& from)
    {
        // The made-up GUID 4242 shows up again in the punch-through log lines and as the GUID text
        // of a player registered this way. The single frame step handles the packet before the
        // function returns, so callers can check results at once. The manager's peer has to be
        // running already.
        RakNetGUID guid;
        guid.g = 4242;
        manager.GetPeer()->InjectPacket(bytes.data(), static_cast<uint32_t>(bytes.size()), from, guid);
        manager.NetworkUpdate();
    }

    NetworkManager* server = nullptr;

private:
    std::vector<NetworkManager*> m_Clients;
};

// Goes through uint32_t so that the shifts are also well defined for negative numbers: 50 gives 00
// 00 00 32, and -1 gives FF FF FF FF.
std::vector<uint8_t> Be32(int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Builds a message of one id byte and big-endian words. Message(129, {1, 5}) is nine bytes: 129,
// then 00 00 00 01 and 00 00 00 05.
std::vector<uint8_t> Message(uint8_t id, const std::vector<int32_t>& words)
{
    std::vector<uint8_t> bytes = {id};
    for (int32_t word : words)
    {
        const std::vector<uint8_t> be = Be32(word);
        bytes.insert(bytes.end(), be.begin(), be.end());
    }
    return bytes;
}

// The address form of a stream: the inverted IPv4 word, then the port.
std::vector<uint8_t> AddressBytes(const char* dotted, uint16_t port)
{
    SystemAddress address;
    address.SetBinaryAddress(dotted);
    const uint8_t* octets = reinterpret_cast<const uint8_t*>(&address.binaryAddress);
    return {static_cast<uint8_t>(~octets[0]), static_cast<uint8_t>(~octets[1]), static_cast<uint8_t>(~octets[2]),
            static_cast<uint8_t>(~octets[3]), static_cast<uint8_t>(port >> 8),  static_cast<uint8_t>(port)};
}

// A response that is too short yields -12345, a word no test here expects, so the comparison fails
// with a readable value instead of reading past the end.
int32_t ReadBe32(const std::vector<uint8_t>& bytes, size_t offset)
{
    if (offset + 4 > bytes.size())
        return -12345;
    return static_cast<int32_t>(uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 | uint32_t(bytes[offset + 2]) << 8 |
                                bytes[offset + 3]);
}

// Everything checked here has to be true as soon as InitializeServer returns, as no frame step is
// made in this test.
TEST_F(NetworkConnectionsTest, AServerStartsWithItsLimitsItsFirstBatchAndTellsScriptsBeforeReturning)
{
    test::LogCapture log;
    server->SetDebugLevel(1);
    EXPECT_EQ(server->InitializeServer(8, 0, false), 0);
    EXPECT_EQ(Events(), Strings{"OnServerInitialized 0"}) << "heard before the call returned";
    EXPECT_TRUE(log.Contains("Running as server. Player ID is 0."));
    EXPECT_EQ(server->GetPeerType(), 1);
    EXPECT_EQ(server->GetPlayerIndex(), 0);
    EXPECT_EQ(server->GetSendGroupsGlobal(), 0xFFFFFFFFu);
    // The limit is asked for as 8: the peer gets 8 + 2 = 10 places, while the number of incoming
    // connections it accepts stays at 8.
    EXPECT_EQ(server->GetPeer()->GetMaximumNumberOfPeers(), 10) << "two more than the clients";
    EXPECT_EQ(server->GetPeer()->GetMaximumIncomingConnections(), 8);
    EXPECT_EQ(server->GetMaxConnections(), 8);
    const ViewIDPool& pool = server->GetViewIDPool();
    // The server feeds itself batch 0, the numbers 0 to 49. With 0 held back, one range starting
    // at 1 with 49 numbers is left.
    ASSERT_EQ(pool.GetBatchOwners().size(), 1u);
    EXPECT_EQ(pool.GetBatchOwners()[0], 0);
    ASSERT_EQ(pool.GetAvailableRanges().size(), 1u);
    EXPECT_EQ(pool.GetAvailableRanges()[0].first, 1) << "number 0 is never handed out";
    EXPECT_EQ(pool.GetAvailableRanges()[0].count, 49);
    EXPECT_NE(server->GetInternalPort(), 0);
}

TEST_F(NetworkConnectionsTest, ClientsGetTheNextIndicesAndTheirBatchesAndAnIndexIsNeverReused)
{
    const uint16_t port = StartServer();
    Events().clear();
    NetworkManager* first = Join(port);
    // The server registers the player and tells its scripts before the client can receive the
    // response, so the order of the two events is fixed.
    EXPECT_EQ(Events(), (Strings{"OnPlayerConnected 1", "OnConnectedToServer"}));
    EXPECT_EQ(first->GetPlayerIndex(), 1);
    EXPECT_EQ(first->GetSendGroupsGlobal(), 0xFFFFFFFFu);
    EXPECT_EQ(Indices(*first), (std::vector<int32_t>{0})) << "the client records its server";
    EXPECT_EQ(first->GetPlayers()[0].address, Loopback(port));
    EXPECT_EQ(first->serverAddress.port, port);
    // Batch 0 is the server's; with a minimum of 100 and batches of 50 the client gets two.
    EXPECT_EQ(OwnBatches(*first), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(first->GetViewIDPool().GetBatchSize(), 50);
    // The server's table lists its players and not itself, so the first client is entry 0 with
    // index 1.
    ASSERT_EQ(Indices(*server), (std::vector<int32_t>{1}));
    const NetworkPlayerRecord& record = server->GetPlayers()[0];
    EXPECT_FALSE(record.relayed);
    EXPECT_EQ(record.address.port, first->GetInternalPort());
    EXPECT_EQ(std::string(record.guidText.c_str()), std::string(first->GetLocalGUIDText().c_str()));
    EXPECT_EQ(record.receiveGroups, 0xFFFFFFFFu);
    EXPECT_EQ(record.sendGroups, 0xFFFFFFFFu);
    // The scope index is a slot number apart from the player index; player 1 sits in slot 0.
    EXPECT_EQ(record.scopeIndex, 0);

    Events().clear();
    // The first client is passed along so that it keeps running its frames while the second one
    // joins.
    NetworkManager* second = Join(port, {first});
    EXPECT_EQ(second->GetPlayerIndex(), 2);
    EXPECT_EQ(OwnBatches(*second), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(server->GetPlayers()[1].scopeIndex, 1);

    Events().clear();
    first->Disconnect(200, true);
    EXPECT_EQ(Events(), Strings{"OnDisconnectedFromServer 19"}) << "the leaving client hears its own end at once";
    EXPECT_EQ(first->GetPeerType(), 0);
    // The server learns of the departure from its peer, so its table shrinks some frames after the
    // client's own Disconnect has returned.
    ASSERT_TRUE(Pump({server, second}, [&] { return server->GetConnectionCount() == 1; }));
    EXPECT_EQ(Events(), (Strings{"OnDisconnectedFromServer 19", "OnPlayerDisconnected 1"}));
    EXPECT_EQ(Indices(*server), (std::vector<int32_t>{2}));

    NetworkManager* third = Join(port, {second});
    EXPECT_EQ(third->GetPlayerIndex(), 3) << "indices go on counting";
    EXPECT_EQ(Indices(*server), (std::vector<int32_t>{2, 3}));
    // Entry 1 is player 3. Its player index is new, but its scope slot is the one player 1 gave
    // back, so slots are reused while indices are not.
    EXPECT_EQ(server->GetPlayers()[1].scopeIndex, 0) << "the first client's scope slot is free again";
}

TEST_F(NetworkConnectionsTest, TheBatchCountCoversTheMinimum)
{
    struct Row
    {
        int32_t minimum;
        std::vector<int32_t> batches;
    };
    // ceil(minimum / 50) batches after the server's own batch 0; at least one.
    const Row rows[] = {{100, {1, 2}}, {101, {1, 2, 3}}, {1, {1}}, {50, {1}}, {0, {1}}, {-7, {1}}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.minimum);
        // Set before the server starts and the client joins, since the grant is worked out for the
        // joining client. For 101 that is ceil(101 / 50) = 3 batches, numbered 1 to 3.
        server->SetMinimumAllocatableViewIDs(row.minimum);
        const uint16_t port = StartServer();
        NetworkManager* client = Join(port);
        EXPECT_EQ(OwnBatches(*client), row.batches);
        // The owner list has one entry per batch given out, and the one added here is batch 0, the
        // server's own.
        EXPECT_EQ(server->GetViewIDPool().GetBatchOwners().size(), row.batches.size() + 1);
        // The client leaves before the next row starts the server afresh, so each row's client is
        // the first one and its batches count from 1 again.
        client->Disconnect(0, true);
    }
}

TEST_F(NetworkConnectionsTest, AnAddressListConnectsToTheFirstThatAnswersAndEmptyListsAreRefused)
{
    const uint16_t port = StartServer();
    NetworkManager* client = MakeClient();
    test::LogCapture log;
    dynamic_array<String> none(kMemDynamicArray);
    // An empty list is an error for the caller, -4, while the list of blank strings below is
    // accepted with 0 although there is nothing to connect to.
    EXPECT_EQ(client->ConnectToIPs(none, port, 0, String()), -4);
    EXPECT_TRUE(log.Contains("Empty host IP list given in Connect"));

    dynamic_array<String> blanks(kMemDynamicArray);
    blanks.push_back(String());
    blanks.push_back(String());
    EXPECT_EQ(client->ConnectToIPs(blanks, port, 0, String()), 0);
    EXPECT_FALSE(client->internalConnectPending) << "nothing was pinged";
    EXPECT_FALSE(client->GetPeer()->IsActive()) << "the peer starts only for an address";

    dynamic_array<String> list(kMemDynamicArray);
    // The blank entry is skipped and the same address is pinged twice, so two answers can come
    // back. The first one clears internalConnectPending and connects; the second finds it cleared.
    list.push_back(String());
    list.push_back(String("127.0.0.1"));
    list.push_back(String("127.0.0.1"));
    EXPECT_EQ(client->ConnectToIPs(list, port, 0, String()), 0);
    EXPECT_TRUE(client->internalConnectPending);
    ASSERT_TRUE(Pump({server, client}, [&] { return client->IsClient(); }));
    EXPECT_FALSE(client->internalConnectPending);
    EXPECT_EQ(client->GetPlayerIndex(), 1);
    EXPECT_EQ(Indices(*server), (std::vector<int32_t>{1})) << "the second pong connects nothing more";
}

// Each refusal or failure reaches the caller or the scripts with its code.
TEST_F(NetworkConnectionsTest, RefusalsAnswerTheirCodes)
{
    // A row arranges its own situation and makes the call in `act`, which returns what the caller
    // gets. A failure shows either in that answer or, when the answer is 0, later as an event.
    struct Row
    {
        const char* name;
        std::function<int32_t(NetworkConnectionsTest&, NetworkManager&)> act;
        int32_t answer;
        const char* event; // heard by the connecting side, or null
        const char* logText;
    };
    // The peer refuses to connect with a password of this length, which gives the two "refused"
    // rows their failure without any network traffic. The lambdas hold it by reference, so it has
    // to be declared before the rows and outlive them.
    const std::string longPassword(300, 'p');
    const Row rows[] = {
        {"wrong password",
         [](NetworkConnectionsTest& test, NetworkManager& client) {
             // This password is still set when the row ends, because a server start keeps it. The
             // Disconnect with a reset at the end of the loop clears it; otherwise later rows
             // could not join.
             test.server->SetIncomingPassword(String("secret"));
             const uint16_t port = test.StartServer();
             EXPECT_EQ(std::string(test.server->GetIncomingPassword().c_str()), "secret") << "a server start keeps the password";
             return client.ConnectToSingleIP(String("127.0.0.1"), port, 0, String("guess"));
         },
         0, "OnFailedToConnect 23", "did not set the correct password"},
        {"server full",
         [](NetworkConnectionsTest& test, NetworkManager& client) {
             // The single place is taken by the joined client, so the row's own client is the one
             // turned away.
             const uint16_t port = test.StartServer(1);
             test.Join(port);
             return client.ConnectToSingleIP(String("127.0.0.1"), port, 0, String());
         },
         0, "OnFailedToConnect 18", "is not accepting new connections"},
        {"already connected",
         [](NetworkConnectionsTest& test, NetworkManager& client) {
             const uint16_t port = test.StartServer();
             EXPECT_EQ(client.ConnectToSingleIP(String("127.0.0.1"), port, 0, String()), 0);
             EXPECT_TRUE(test.Pump({test.server, &client}, [&] { return client.IsClient(); }));
             // Asks the connected peer for the same server a second time. The refusal arrives as
             // event 16 and the first connection stays, so this client still has peer type 2
             // afterwards.
             return client.ClientConnect(String("127.0.0.1"), port, String());
         },
         0, "OnFailedToConnect 16", "because this system is already connected"},
        {"no server on the port",
         [](NetworkConnectionsTest&, NetworkManager& client) {
             test::TestPeer silent; // holds a port nobody answers on once it is gone
             const uint16_t port = silent.port;
             silent.peer->Shutdown(0);
             return client.ConnectToSingleIP(String("127.0.0.1"), port, 0, String());
         },
         0, "OnFailedToConnect 15", "failed. Are you sure the server can be connected to?"},
        {"listen port in use",
         [](NetworkConnectionsTest&, NetworkManager& client) {
             // The holder lives until the lambda returns, so its port is taken while
             // InitializeServer tries to open it. The client manager plays the server here; the
             // fixture's own server is not involved.
             test::TestPeer holder;
             return client.InitializeServer(4, holder.port, false);
         },
         -2, nullptr, "Failed to initialize network interface. Is the listen port already in use?"},
        {"client listen port in use",
         [](NetworkConnectionsTest&, NetworkManager& client) {
             test::TestPeer holder;
             return client.ConnectToSingleIP(String("127.0.0.1"), 9, holder.port, String());
         },
         -2, nullptr, "Failed to initialize network connection before connecting."},
        {"refused proxy connect",
         [&longPassword](NetworkConnectionsTest&, NetworkManager& client) {
             // With the proxy on, the connect goes to the proxy's address and the long password is
             // the proxy's, so the refusal answers -2; the same refusal without a proxy answers -3
             // in the next row.
             client.useProxy = true;
             client.proxyAddress = Loopback(9);
             client.proxyPassword = String(longPassword.c_str());
             return client.ConnectToSingleIP(String("127.0.0.1"), 9, 0, String());
         },
         -2, nullptr, "Failed to connect to proxy server at 127.0.0.1:9"},
        {"refused direct connect",
         [&longPassword](NetworkConnectionsTest&, NetworkManager& client) {
             return client.ConnectToSingleIP(String("127.0.0.1"), 9, 0, String(longPassword.c_str()));
         },
         -3, nullptr, "This is caused by an incorrect parameters"},
        {"no pong",
         [](NetworkConnectionsTest&, NetworkManager& client) {
             // More than one address makes the manager ping first and connect to the one that
             // answers. Nobody does on port 9, so the attempt ends with -5 after the call itself
             // answered 0.
             dynamic_array<String> list(kMemDynamicArray);
             list.push_back(String("127.0.0.1"));
             list.push_back(String("127.0.0.1"));
             return client.ConnectToIPs(list, 9, 0, String());
         },
         0, "OnFailedToConnect -5", "Unable to connect internally to NAT target(s), no response."},
    };
    // The silent rows fail by the connect schedule's end, which is not what they examine.
    const test::ShortConnects shortConnects;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NetworkManager* client = MakeClient();
        // Opened before the row acts, because some failures are logged inside the call and others
        // frames later.
        test::LogCapture log;
        Events().clear();
        const int32_t answer = row.act(*this, *client);
        EXPECT_EQ(answer, row.answer);
        if (row.event != nullptr)
        {
            const std::string expected = row.event;
            // Looks for the event instead of comparing the list, since rows that start a server or
            // join a client leave their own events in it.
            EXPECT_TRUE(Pump(
                {server, client}, [&] { return std::find(Events().begin(), Events().end(), expected) != Events().end(); }, 30.0))
                << "heard: " << testing::PrintToString(Events());
            // Peer type 2, a client, is expected for the row ending in 16 alone, where the first
            // connection survives. The other failures leave the manager disconnected, type 0.
            EXPECT_EQ(client->GetPeerType(), row.answer == 0 && expected.find("16") != std::string::npos ? 2 : 0);
        }
        EXPECT_TRUE(log.Contains(row.logText));
        // Both managers are reset between rows, so the next row finds a server that is not running
        // and has no password.
        server->Disconnect(0, true);
        client->Disconnect(0, true);
    }
}

TEST_F(NetworkConnectionsTest, EndsOfConnectionsReachBothSides)
{
    const uint16_t port = StartServer();
    // Shortens the time-out to 1.5 seconds; the unassigned address stands for all systems instead
    // of one. The last part of the test waits for a connection to be given up as lost.
    server->GetPeer()->SetTimeoutTime(1500, peernet::UNASSIGNED_SYSTEM_ADDRESS);
    // Joined one after the other, so a, b and c are the players 1, 2 and 3 that the calls below
    // name.
    NetworkManager* a = Join(port);
    NetworkManager* b = Join(port, {a});
    NetworkManager* c = Join(port, {a, b});
    const std::vector<NetworkManager*> all = {server, a, b, c};

    // The limit -1 is the number of players now.
    server->SetMaxConnections(-1);
    // With -1 the limit becomes the present number of players, three, and the peer is given the
    // same number.
    EXPECT_EQ(server->GetMaxConnections(), 3);
    EXPECT_EQ(server->GetPeer()->GetMaximumIncomingConnections(), 3);

    // Closing with a notice: the table waits for the peer's report, the client hears 19.
    Events().clear();
    server->CloseConnection(1, true);
    EXPECT_EQ(Indices(*server), (std::vector<int32_t>{1, 2, 3})) << "closing does not touch the table";
    ASSERT_TRUE(Pump(all, [&] { return a->GetPeerType() == 0; }));
    EXPECT_EQ(Events(), Strings{"OnDisconnectedFromServer 19"});
    EXPECT_TRUE(Indices(*a).empty());

    // Closing without a notice: the client is not told.
    server->CloseConnection(2, false);
    // Just this client is stepped, for half a second. It would have handled a notice in that time,
    // so a peer type of 2 shows that none was sent.
    PumpFor({b}, 0.5);
    EXPECT_EQ(b->GetPeerType(), 2);

    // A client gone without a word is lost after the time-out.
    Events().clear();
    // Goes past the manager and closes at the peer, without a notice, so the server gets no word
    // and has to wait for its time-out.
    c->GetPeer()->CloseConnection(Loopback(port), false);
    // Steps the server alone and waits for the table to change; the event is then there as well.
    ASSERT_TRUE(Pump(
        {server}, [&] { return server->FindPlayer(3) == nullptr; }, 30.0));
    EXPECT_EQ(Events(), Strings{"OnPlayerDisconnected 3"});

    test::LogCapture log;
    // Index 7 belongs to nobody. The call logs this and leaves the server running.
    server->CloseConnection(7, true);
    EXPECT_TRUE(log.Contains("Couldn't close connection because the player is not connected."));
}

TEST_F(NetworkConnectionsTest, AServerShuttingDownEmptiesItsClients)
{
    const uint16_t port = StartServer();
    NetworkManager* client = Join(port);
    Events().clear();
    server->Disconnect(200, true);
    // The server's event is sent during the call. The client has not been stepped yet, so its own
    // event is still to come and the list has one entry.
    EXPECT_EQ(Events(), Strings{"OnDisconnectedFromServer 19"}) << "a server hears its own end too";
    ASSERT_TRUE(Pump({client}, [&] { return client->GetPeerType() == 0; }));
    // The same text twice: first the server about itself, then the client on receiving the notice.
    EXPECT_EQ(Events(), (Strings{"OnDisconnectedFromServer 19", "OnDisconnectedFromServer 19"}));
    EXPECT_TRUE(Indices(*client).empty());
    EXPECT_EQ(client->GetPlayerIndex(), 1) << "only the table and the peer type go";
}

// A client whose server ended its connection is disconnected at once (peer type 0, no table)
// but keeps its own player index until its next disconnect or connect resets it to -1.
TEST_F(NetworkConnectionsTest, AClientTheServerClosedKeepsItsIndexUntilItsNextDisconnectOrConnect)
{
    // Two clients join the same server, so each way of resetting the index is tried on a client of
    // its own, one with index 1 and one with index 2.
    const uint16_t port = StartServer();
    NetworkManager* first = Join(port);
    NetworkManager* second = Join(port, {first});
    ASSERT_EQ(second->GetPlayerIndex(), 2);
    struct Row
    {
        const char* name;
        NetworkManager* client;
        int32_t index;
        bool reconnect; // the reset comes from a new connect instead of a disconnect
    };
    const Row rows[] = {{"reset by a disconnect", first, 1, false}, {"reset by a new connect", second, 2, true}};
    for (const Row& row : rows)
    {
        Events().clear();
        server->CloseConnection(row.index, true);
        ASSERT_TRUE(Pump({server, row.client}, [&] { return row.client->GetPeerType() == 0; })) << row.name;
        EXPECT_EQ(Events(), Strings{"OnDisconnectedFromServer 19"}) << row.name;
        EXPECT_TRUE(Indices(*row.client).empty()) << row.name;
        EXPECT_EQ(row.client->GetConnectionCount(), 0) << row.name;
        EXPECT_EQ(row.client->GetPlayerIndex(), row.index) << row.name << ": losing the server keeps the index";
        if (row.reconnect)
            EXPECT_EQ(row.client->ConnectToSingleIP(String("127.0.0.1"), port, 0, String()), 0) << row.name;
        else
            row.client->Disconnect(0, true);
        EXPECT_EQ(row.client->GetPlayerIndex(), -1) << row.name;
        // Still the one event from the server's close: the manager counted as disconnected by
        // then, so neither the Disconnect nor the one a new connect implies sends another.
        EXPECT_EQ(Events().size(), 1u) << row.name << ": a disconnected manager hears no second end";
    }
    // The connect made in the second row is still under way when the loop ends and is finished
    // here.
    ASSERT_TRUE(Pump({server, second}, [&] { return second->IsClient(); }));
    EXPECT_EQ(second->GetPlayerIndex(), 3) << "the new connection gets the next index";
}

TEST_F(NetworkConnectionsTest, DisconnectingADisconnectedManagerKeepsItsSettings)
{
    // The fields are set on a manager that has never been started, so the calls below meet it with
    // peer type 0.
    server->sendRate = 40.0f;
    server->SetUseNat(true);
    server->useProxy = true;
    server->proxyAddress = Loopback(1234);
    server->testerAddress = Loopback(4321);
    server->maxConnections = 6;
    server->SetIncomingPassword(String("kept"));
    test::LogCapture log;
    // Without a reset nothing at all changes, the incoming password included. With a reset, as in
    // the call further down, the password goes; neither sends an event.
    server->Disconnect(100, false);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(server->sendRate, 40.0f);
    EXPECT_TRUE(server->GetUseNat());
    EXPECT_TRUE(server->useProxy);
    EXPECT_EQ(server->proxyAddress, Loopback(1234));
    EXPECT_EQ(server->testerAddress, Loopback(4321));
    EXPECT_EQ(server->maxConnections, 6);
    EXPECT_TRUE(server->HasIncomingPassword());
    server->Disconnect(100, true);
    EXPECT_FALSE(server->HasIncomingPassword()) << "a reset disconnect clears the password";
    EXPECT_TRUE(Events().empty());
}

TEST_F(NetworkConnectionsTest, SecurityIsSetOnlyWhileTheManagerIsDisconnected)
{
    // Has to come before the server starts, because the security layer is refused while connected.
    // The second call shows the refusal and leaves the running server usable.
    server->InitializeSecurity();
    StartServer();
    test::LogCapture log;
    server->InitializeSecurity();
    EXPECT_TRUE(log.Contains("You may not be connected when initializing security layer."));
    // The sealed server still takes a client through the handshake.
    NetworkManager* client = Join(server->GetInternalPort());
    EXPECT_EQ(client->GetPlayerIndex(), 1);
}

// Rows of the dispatch, each packet put into the peer as if it had come from 127.0.0.1:7777.
TEST_F(NetworkConnectionsTest, EachMessageIdIsHandledOrReported)
{
    NetworkManager* client = MakeClient();
    // Starts the client's peer so that packets can be injected; nobody needs to answer on port 9.
    ASSERT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), 9, 0, String()), 0);
    StartServer();
    // The log helpers read the level of the manager in the slot, which is this server, so raising
    // it here covers the client's log lines as well.
    server->SetDebugLevel(1);
    const SystemAddress from = Loopback(7777);
    struct Row
    {
        const char* name;
        bool onServer;
        // The id byte comes first. A GUID follows as eight big-endian bytes, so 69 and seven zeros
        // and a 9 means target 9. In message 73 one bit follows, the top one of the next byte:
        // 0x80 says that this side started the attempt and tells scripts, 0x00 that it was the
        // other side and just logs.
        std::vector<uint8_t> bytes;
        const char* logText; // null: no log record at all
        const char* event;
    };
    // Message 27 is a timestamp of eight bytes in front of the real id; its row ends after the
    // timestamp, so there is no inner id and 27 itself is reported. Message 135 carries four
    // address bytes and two port bytes before the relayed message, so the 99 in its row is the
    // relayed id.
    const Row rows[] = {
        {"ping", false, {1}, nullptr, nullptr},
        {"short timestamp", false, {27, 0, 0, 0, 0, 0, 0, 0, 1}, "Unhandled message 27 from 127.0.0.1:7777", nullptr},
        {"unknown id", false, {250, 1, 2}, "Unhandled message 250 from 127.0.0.1:7777", nullptr},
        {"unresponsive NAT target", false, {72, 0, 0, 0, 0, 0, 0, 0, 9}, "Unhandled message 72 from", nullptr},
        {"tampered", false, {26}, "A packet has been tampered with in transit.", nullptr},
        {"incoming on a client", false, {17}, "New incoming connection but not a server.", nullptr},
        {"incoming on a server", true, {17}, "New connection established (127.0.0.1:7777)", nullptr},
        {"banned", false, {22}, "We are banned from the system we attempted to connect to.", "OnFailedToConnect 22"},
        {"key mismatch", false, {21}, "We preset an RSA public key", "OnFailedToConnect 21"},
        {"NAT target not connected",
         false,
         {69, 0, 0, 0, 0, 0, 0, 0, 9},
         "NAT target 9 not connected to NAT facilitator 127.0.0.1:7777",
         "OnFailedToConnect 69"},
        {"NAT target lost", false, {71, 0, 0, 0, 0, 0, 0, 0, 12}, "Connection to target 12 lost", "OnFailedToConnect 71"},
        {"own punch-through failed",
         false,
         {73, 0x80},
         "Initiating NAT punchthrough attempt to target 4242 failed",
         "OnFailedToConnect 73"},
        {"other's punch-through failed", false, {73, 0x00}, "Receiving NAT punchthrough attempt from target 4242 failed", nullptr},
        {"unknown relayed id", true, {135, 1, 2, 3, 4, 0, 5, 99}, "Unhandled relayed message 99 from 127.0.0.1:7777", nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Events().clear();
        test::LogCapture log;
        Deliver(row.onServer ? *server : *client, row.bytes, from);
        // A row without a log text demands that nothing is logged at all; the others allow further
        // lines beside the expected one.
        if (row.logText == nullptr)
            EXPECT_TRUE(log.Records().empty());
        else
            EXPECT_TRUE(log.Contains(row.logText)) << testing::PrintToString(log.Messages());
        // Compares the whole list, so a row without an event also shows that scripts hear nothing.
        EXPECT_EQ(Events(), row.event != nullptr ? Strings{row.event} : Strings{});
    }
}

// Short or boastful handshake messages read what they hold and nothing more.
TEST_F(NetworkConnectionsTest, ShortAndOverlongHandshakeMessagesReadOnlyWhatTheyHold)
{
    NetworkManager* client = MakeClient();
    ASSERT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), 9, 0, String()), 0);
    const SystemAddress from = Loopback(7777);

    // Version and server index only: the own index stays, everything else reads 0.
    Deliver(*client, Message(129, {1, 5}), from);
    // The words after id 129 are version, server index, own index, batch size, batch count and
    // then the batches. This message stops after the second word, yet it completes the handshake
    // and the client records server 5.
    EXPECT_EQ(client->GetPeerType(), 2);
    EXPECT_EQ(client->GetPlayerIndex(), -1);
    EXPECT_EQ(Indices(*client), (std::vector<int32_t>{5}));
    EXPECT_EQ(Events(), Strings{"OnConnectedToServer"});

    // A count of a million with two batches present; batch 20,000,000 would pass the packable IDs.
    test::LogCapture log;
    // The count is not believed: reading ends with the third batch, the last one present. Batch
    // 20,000,000 would start at 20,000,000 * 50 = 1,000,000,000, above the largest packable ID
    // 536,870,911, so it is skipped while 7 and 8 are kept.
    Deliver(*client, Message(129, {1, 0, 4, 50, 1000000, 7, 20000000, 8}), from);
    EXPECT_EQ(client->GetPlayerIndex(), 4);
    EXPECT_EQ(OwnBatches(*client), (std::vector<int32_t>{7, 8}));
    EXPECT_TRUE(log.Contains("Ignoring view ID batch 20000000"));
    // The largest batch whose IDs all pack: 536870911 = 10737418 * 50 + 11.
    Deliver(*client, Message(129, {1, 0, 4, 50, 3, 10737417, 10737418, -1}), from);
    // Batch 10737417 ends at 10737417 * 50 + 49 = 536870899 and fits. Batch 10737418 would end at
    // 536870949 and does not, and -1 is refused as well. The batches 7 and 8 are gone: a new
    // response replaces the old grant.
    EXPECT_EQ(OwnBatches(*client), (std::vector<int32_t>{10737417}));

    // A timestamped end of the server's connection tells scripts its own code, not the timestamp's.
    Events().clear();
    // Ten bytes: id 27, eight of timestamp, then the real id. The code given to scripts has to be
    // taken from that last byte, 20, and not from the first.
    Deliver(*client, {27, 0, 0, 0, 0, 0, 0, 0, 5, peernet::ID_CONNECTION_LOST}, from);
    EXPECT_EQ(Events(), Strings{"OnDisconnectedFromServer 20"});
    EXPECT_EQ(client->GetPeerType(), 0);

    // A request of the id byte alone registers a client with version 0.
    StartServer();
    Events().clear();
    Deliver(*server, {131}, from);
    EXPECT_EQ(Indices(*server), (std::vector<int32_t>{1}));
    EXPECT_EQ(server->GetPlayers()[0].address, from);
    EXPECT_EQ(std::string(server->GetPlayers()[0].guidText.c_str()), "4242");
    EXPECT_EQ(Events(), Strings{"OnPlayerConnected 1"});
    // The player is registered and announced before the answer is sent, so a send that fails still
    // leaves the record in the table.
    EXPECT_TRUE(log.Contains("Failed to send initialization message to new client")) << "nobody is connected there";
}

// After the largest index has been handed out a new client is refused instead of wrapping to
// the negative indices that name the proxied server and nobody.
TEST_F(NetworkConnectionsTest, AServerOutOfPlayerIndicesRefusesNewClients)
{
    StartServer();
    NetworkPlayerRecord last;
    // Filling in the largest int32_t stands in for handing out two billion indices: the next index
    // would have to be one more than that.
    last.playerIndex = std::numeric_limits<int32_t>::max();
    last.address = Loopback(7000);
    server->AddPlayer(last);
    Events().clear();
    test::LogCapture log;
    Deliver(*server, Message(131, {1}), Loopback(7001));
    EXPECT_TRUE(log.Contains("No player index is left for a new client"));
    // The refused client leaves no trace: no record and no event, just the log line.
    EXPECT_EQ(Indices(*server), (std::vector<int32_t>{std::numeric_limits<int32_t>::max()}));
    EXPECT_TRUE(Events().empty());
}

TEST_F(NetworkConnectionsTest, TheProxysAnswersAnnounceTheServer)
{
    StartServer();
    Events().clear();
    const SystemAddress proxy = Loopback(10746);
    // Set to a recognisable number first, so that a port of 0 overwriting it would be noticed.
    server->relayPort = 77;
    // Seven bytes: the id, an int32 and a 16-bit port. With port 0 scripts hear -1 and the relay
    // port stays. With 0x12, 0x34 they hear -2 and it becomes 0x1234.
    Deliver(*server, {136, 0, 0, 0, 3, 0, 0}, proxy);
    EXPECT_EQ(Events(), Strings{"OnServerInitialized -1"});
    EXPECT_EQ(server->relayPort, 77) << "port 0 leaves the relay port";
    Deliver(*server, {136, 0, 0, 0, 3, 0x12, 0x34}, proxy);
    EXPECT_EQ(Events(), (Strings{"OnServerInitialized -1", "OnServerInitialized -2"}));
    EXPECT_EQ(server->relayPort, 0x1234);
}

// A raw peer stands in for the proxy: it relays a client's request and gets the response back
// with the relay header in front.
TEST_F(NetworkConnectionsTest, ARelayedClientRegistersWithItsOwnAddressAndIsAnsweredThroughTheProxy)
{
    const uint16_t port = StartServer();
    test::TestPeer proxy;
    // To the server this is an ordinary incoming connection; it becomes the proxy by sending a
    // relayed message.
    ASSERT_TRUE(proxy.peer->Connect("127.0.0.1", port, nullptr, 0));
    ASSERT_TRUE(proxy.WaitFor(peernet::ID_CONNECTION_REQUEST_ACCEPTED));
    // The relay frame is id 135, the client's address in stream form and then the client's whole
    // message with its own id.
    std::vector<uint8_t> relayed = {135};
    const std::vector<uint8_t> client = AddressBytes("10.20.30.40", 5555);
    relayed.insert(relayed.end(), client.begin(), client.end());
    const std::vector<uint8_t> request = Message(131, {9, 1});
    relayed.insert(relayed.end(), request.begin(), request.end());
    ASSERT_TRUE(proxy.peer->Send(reinterpret_cast<const char*>(relayed.data()), static_cast<uint32_t>(relayed.size()),
                                 peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, Loopback(port), false));
    Events().clear();
    ASSERT_TRUE(Pump({server}, [&] { return server->GetConnectionCount() == 1; }));
    const NetworkPlayerRecord& record = server->GetPlayers()[0];
    EXPECT_TRUE(record.relayed);
    SystemAddress expected;
    expected.SetBinaryAddress("10.20.30.40");
    expected.port = 5555;
    EXPECT_EQ(record.address, expected);
    // The player's record holds the client's own address, so the answer must find its way through
    // a separately kept proxy address.
    EXPECT_EQ(server->proxyAddress.port, proxy.port) << "the relaying sender is the proxy";
    EXPECT_EQ(Events(), Strings{"OnPlayerConnected 1"});

    test::ReceivedPacket response;
    ASSERT_TRUE(proxy.WaitFor(kMsgRelayToClient, &response));
    // One relay id, six bytes of address, one inner id and seven words of four bytes: 1 + 6 + 1 +
    // 28 = 36. The inner message therefore starts at offset 7 and its words at offset 8.
    ASSERT_EQ(response.bytes.size(), 1u + 6u + 1u + 4u * 7u);
    EXPECT_EQ(std::vector<uint8_t>(response.bytes.begin() + 1, response.bytes.begin() + 7), client);
    EXPECT_EQ(response.bytes[7], kMsgClientInitResponse);
    const std::vector<int32_t> words = {ReadBe32(response.bytes, 8),  ReadBe32(response.bytes, 12), ReadBe32(response.bytes, 16),
                                        ReadBe32(response.bytes, 20), ReadBe32(response.bytes, 24), ReadBe32(response.bytes, 28),
                                        ReadBe32(response.bytes, 32)};
    // In order: version 1, server index 0, the client's index 1, batch size 50, two batches, and
    // the batches 1 and 2. This is the same answer that a directly connected client gets.
    EXPECT_EQ(words, (std::vector<int32_t>{1, 0, 1, 50, 2, 1, 2}));

    // The relayed client's notified end removes it.
    std::vector<uint8_t> leaving = {135};
    // The same frame again, now around a lone disconnection id. The proxy's own connection stays
    // open, so the inner message must end the player and not the connection.
    leaving.insert(leaving.end(), client.begin(), client.end());
    leaving.push_back(peernet::ID_DISCONNECTION_NOTIFICATION);
    ASSERT_TRUE(proxy.peer->Send(reinterpret_cast<const char*>(leaving.data()), static_cast<uint32_t>(leaving.size()),
                                 peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, Loopback(port), false));
    ASSERT_TRUE(Pump({server}, [&] { return server->GetConnectionCount() == 0; }));
    EXPECT_EQ(Events(), (Strings{"OnPlayerConnected 1", "OnPlayerDisconnected 1"}));
}

// A client behind the proxy asks for its server through it, and losing the proxy is told to
// scripts without ending the client.
TEST_F(NetworkConnectionsTest, AProxiedClientSendsItsInitThroughTheProxy)
{
    test::TestPeer proxy;
    NetworkManager* client = MakeClient();
    // The proxy fields are set before the connect, as the connect decides from them where the peer
    // goes.
    client->useProxy = true;
    client->proxyAddress = Loopback(proxy.port);
    ASSERT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), 6000, 0, String("pw")), 0);
    // Until an answer arrives this is the server that was asked for, which also goes into the init
    // message. Nothing listens on port 6000; the proxy is the one contacted.
    EXPECT_EQ(client->serverAddress, Loopback(6000));
    test::ReceivedPacket init;
    ASSERT_TRUE(Pump({client}, [&] {
        // The proxy's queue is emptied in each round and all it has received is searched, since
        // its own connection messages come before the init message.
        proxy.Drain();
        for (const test::ReceivedPacket& packet : proxy.received)
            if (!packet.bytes.empty() && packet.bytes[0] == kMsgProxyClientInit)
            {
                init = packet;
                return true;
            }
        return false;
    }));
    // 132, int32 1, the server's address, bit 1, int64 2, "pw", bit useNat 0, int32 1: the bits
    // after the address are 1, then 64 + 16 bits, 0, then 32 bits, so they are not byte aligned.
    BitStream stream(init.bytes.data(), init.bytes.size());
    // The starting values differ from what is expected, for instance useNat is true and should be
    // read as false, so a read that changed nothing would be noticed.
    uint8_t id = 0;
    int32_t one = 0;
    SystemAddress serverAddress;
    bool hasPassword = false;
    int64_t length = 0;
    // One character more than the two that are read, zeroed, so the text is terminated.
    char password[3] = {};
    bool useNat = true;
    int32_t trailing = 0;
    // The fields have no alignment between them, so they must be read in exactly the order they
    // were written; the chain stops at the first read that fails.
    ASSERT_TRUE(stream.Read(id) && stream.Read(one) && stream.Read(serverAddress) && stream.ReadBit(hasPassword) && stream.Read(length));
    ASSERT_TRUE(stream.Read(password, 2) && stream.ReadBit(useNat) && stream.Read(trailing));
    EXPECT_EQ(one, 1);
    EXPECT_EQ(serverAddress, Loopback(6000));
    EXPECT_TRUE(hasPassword);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::string(password), "pw");
    EXPECT_FALSE(useNat);
    EXPECT_EQ(trailing, 1);
    // After the address come 1 + 64 + 16 + 1 + 32 = 114 bits, which is 14 bytes and 2 bits. What
    // is left of the last byte is padding, less than 8 bits, so no unknown field follows.
    EXPECT_LT(stream.GetNumberOfUnreadBits(), 8u);

    // The proxy answers for the server; the client then talks to the proxy.
    const std::vector<uint8_t> response = Message(129, {1, 0, 6, 50, 2, 9, 10});
    ASSERT_TRUE(proxy.peer->Send(reinterpret_cast<const char*>(response.data()), static_cast<uint32_t>(response.size()),
                                 peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, init.from, false));
    ASSERT_TRUE(Pump({client}, [&] { return client->IsClient(); }));
    // The address changes from port 6000 to the sender of the response.
    EXPECT_EQ(client->serverAddress, Loopback(proxy.port));
    EXPECT_EQ(client->GetPlayerIndex(), 6);
    Events().clear();
    proxy.peer->CloseConnection(init.from, true);
    ASSERT_TRUE(Pump({client}, [&] { return !Events().empty(); }));
    EXPECT_EQ(Events(), Strings{"OnDisconnectedFromServer 19"});
    EXPECT_EQ(client->GetPeerType(), 2) << "losing the proxy leaves the client as it was";
    EXPECT_EQ(Indices(*client), (std::vector<int32_t>{0}));
}
// The Python peer plays its scenario on a thread while the managers here run their frames.
class PythonLegacyPeer
{
public:
    // Starts the script at once on its own thread, as the script blocks until it ends while the
    // test has to keep stepping managers in this process.
    explicit PythonLegacyPeer(const std::vector<std::string>& arguments, const char* script = "python_legacy_peer.py")
    {
        std::vector<std::string> command = {std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/" + script};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // The command is copied into the thread because the local vector is gone when the
        // constructor returns. Starting the thread in the body and not in an initialiser means
        // that m_Done and m_Result exist before it writes to them.
        m_Thread = std::thread([this, command] {
            m_Result = test::RunSystemPython(command);
            m_Done.store(true);
        });
    }
    // Covers a test that ends early on a failed ASSERT: destroying a joinable thread would end the
    // process, and the thread still writes to this object.
    ~PythonLegacyPeer()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }
    // The running thread holds `this`, so the object must stay where it is and cannot be copied.
    PythonLegacyPeer(const PythonLegacyPeer&) = delete;
    PythonLegacyPeer& operator=(const PythonLegacyPeer&) = delete;

    bool Done() const { return m_Done.load(); }
    // May be called once, since a second join on the same thread is an error. The join comes
    // before m_Result is read, because the other thread writes it. Tests wait for Done first,
    // stepping their managers where the script still needs them.
    std::string Finish()
    {
        m_Thread.join();
        EXPECT_EQ(m_Result.exitCode, 0) << m_Result.output;
        return m_Result.output;
    }

private:
    std::thread m_Thread;
    std::atomic<bool> m_Done{false};
    test::ChildResult m_Result;
};

// Three Python clients: the first two join, the first leaves, the third joins.
TEST_F(NetworkConnectionsTest, PythonClientsJoinThePlayersServer)
{
    const uint16_t port = StartServer();
    Events().clear();
    PythonLegacyPeer python({"join", std::to_string(port)});
    // The script's clients live off the server's frame steps, so the wait for the script has to be
    // a Pump and not a plain wait.
    ASSERT_TRUE(Pump(
        {server}, [&] { return python.Done(); }, 90.0));
    // The script can be done before the server has handled the last departures, so the server gets
    // a little more time before its table is checked.
    PumpFor({server}, 0.2);
    // Batch 0 is the server's; each client gets the next two.
    EXPECT_EQ(python.Finish(), "index 1 batch 50 batches 1 2\n"
                               "index 2 batch 50 batches 3 4\n"
                               "index 3 batch 50 batches 5 6\n");
    const Strings joined = {"OnPlayerConnected 1", "OnPlayerConnected 2", "OnPlayerDisconnected 1", "OnPlayerConnected 3"};
    ASSERT_GE(Events().size(), joined.size());
    // The first four events are in a fixed order because the script takes its steps one after the
    // other. What follows them, the ends of the remaining clients, is covered by the empty table
    // and not by order.
    EXPECT_EQ(Strings(Events().begin(), Events().begin() + 4), joined);
    EXPECT_EQ(server->GetConnectionCount(), 0) << testing::PrintToString(Events());
}

// The player's client against a Python server: the handshake, then rows of the dispatch.
TEST_F(NetworkConnectionsTest, ThePlayersClientJoinsAPythonServer)
{
    uint16_t port = 0;
    {
        test::TestPeer probe; // a port that is free once the probe is gone
        port = probe.port;
    }
    PythonLegacyPeer python({"serve", std::to_string(port)});
    NetworkManager* client = MakeClient();
    ASSERT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), port, 0, String()), 0);
    test::LogCapture log;
    ASSERT_TRUE(Pump(
        {client}, [&] { return client->IsClient(); }, 30.0))
        << testing::PrintToString(log.Messages());
    // Index 7 and the batches 5 and 6 are the script's choice; they differ from what this
    // manager's own server would give a first client, so they must have come from the response.
    EXPECT_EQ(client->GetPlayerIndex(), 7);
    EXPECT_EQ(OwnBatches(*client), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(Indices(*client), (std::vector<int32_t>{0}));
    EXPECT_EQ(Events(), Strings{"OnConnectedToServer"});

    const std::string from = "from 127.0.0.1:" + std::to_string(port);
    // A second response from the script adds another server record, so a table of two says that
    // the script's later messages have been handled.
    ASSERT_TRUE(Pump(
        {client}, [&] { return Indices(*client).size() == 2; }, 20.0))
        << testing::PrintToString(log.Messages());
    EXPECT_TRUE(log.Contains("Unhandled message 27 " + from)) << "a timestamp alone is id 27";
    EXPECT_TRUE(log.Contains("Unhandled message 250 " + from));
    // The blank after the 1 keeps ids that merely begin with 1 from matching.
    EXPECT_FALSE(log.Contains("Unhandled message 1 ")) << "pings are silent";
    // The 5-byte response holds the version alone: the own index stays, the rest reads 0.
    EXPECT_EQ(client->GetPlayerIndex(), 7);
    // The short response carries no batches, and since a response replaces the earlier grant the
    // batches 5 and 6 are gone.
    EXPECT_TRUE(OwnBatches(*client).empty());

    client->Disconnect(200, true);
    ASSERT_TRUE(test::WaitUntil([&] { return python.Done(); }, 30.0));
    EXPECT_EQ(python.Finish(), "request 1\nclosed\n");
}
// A client with the default minimum takes 120 IDs over several frames: it starts with two
// batches and asks the server for more as it runs low; every ID is unique and the client's on
// both sides.
TEST_F(NetworkConnectionsTest, AClientsViewIDsComeFromBatchesTheServerGrants)
{
    const uint16_t port = StartServer();
    NetworkManager* client = Join(port);
    std::vector<NetworkViewID> ids;
    test::LogCapture log;
    // One ID is asked for per round, so that the request for a new batch and its answer have
    // frames to travel in.
    ASSERT_TRUE(Pump({server, client}, [&] {
        const NetworkViewID id = client->AllocateViewID();
        // The pool can be empty while a batch is on its way. The call then gives the unassigned
        // ID, which is not counted, and the next round asks again.
        if (id != NetworkViewID::Unassigned())
            ids.push_back(id);
        return ids.size() == 120;
    }));
    for (size_t i = 0; i < ids.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(ids[i].m_Type, 0u);
        for (size_t j = 0; j < i; ++j)
            ASSERT_NE(ids[i], ids[j]);
        // Client and server keep their own lists of batch owners, and both have to name player 1
        // for each ID.
        EXPECT_EQ(client->GetViewIDPool().OwnerOf(ids[i]), 1);
        EXPECT_EQ(server->GetViewIDPool().OwnerOf(ids[i]), 1);
    }
    // The first two batches are 1 and 2: IDs 50 to 149 in order.
    EXPECT_EQ(ids[0], NetworkViewID::MakeAllocatedID(50));
    // Batch 1 holds 50 to 99 and batch 2 holds 100 to 149, so the hundredth ID is 149. Later IDs
    // come from batches granted on request.
    EXPECT_EQ(ids[99], NetworkViewID::MakeAllocatedID(149));
    const ViewIDPool& serverPool = server->GetViewIDPool();
    EXPECT_EQ(serverPool.GetAvailableRanges().size(), 1u) << "the server never feeds a granted batch to itself";
    // Batch 0 is the server's and 1 and 2 came with the handshake. 120 IDs do not fit into 2 * 50,
    // so at least batch 3 must have been granted too, again to player 1.
    ASSERT_GE(serverPool.GetBatchOwners().size(), 4u);
    EXPECT_EQ(serverPool.GetBatchOwners()[3], 1);

    // The server's own IDs come from the batches it feeds itself.
    EXPECT_EQ(server->AllocateViewID(), NetworkViewID::MakeAllocatedID(1));
}

TEST_F(NetworkConnectionsTest, BatchCallsFromStrangersAreRefused)
{
    const uint16_t port = StartServer();
    NetworkManager* client = Join(port);
    const size_t owned = client->GetViewIDPool().GetOwnBatches().size();
    // Wraps parameters into the same frame a real remote call uses. The length is given in bits,
    // so 32 is one whole int32, 16 half of one and 0 no parameters at all.
    const auto call = [](const char* name, const std::vector<uint8_t>& parameters, uint32_t bits) {
        BitStream frame;
        peernet::WriteRpcFrame(frame, name, parameters.data(), bits, nullptr);
        return std::vector<uint8_t>(frame.GetData(), frame.GetData() + frame.GetNumberOfBytesUsed());
    };
    test::LogCapture log;
    // A batch from another system than the server, and one too short to hold a number.
    Deliver(*client, call("__RPCReceiveViewIDBatch", Be32(9), 32), Loopback(7777));
    // This one does come from the server's address, so its length is the reason it is dropped: 16
    // bits cannot hold a 32-bit batch number.
    Deliver(*client, call("__RPCReceiveViewIDBatch", {1, 2}, 16), client->serverAddress);
    EXPECT_EQ(client->GetViewIDPool().GetOwnBatches().size(), owned);
    EXPECT_TRUE(log.Contains("Failed receiving RPC batch index"));
    // A request from a system that is not a player.
    const size_t batches = server->GetViewIDPool().GetBatchOwners().size();
    Deliver(*server, call("__RPCRequestViewIDBatch", {}, 0), Loopback(7777));
    EXPECT_TRUE(log.Contains("Failed to send RPC batch to because he is not in the player list!"));
    // The refusal comes before a batch is taken, so the owner list keeps its length and no number
    // is spent on a stranger.
    EXPECT_EQ(server->GetViewIDPool().GetBatchOwners().size(), batches);
}
// A server and a client both behind the Python relay: the server is announced once the relay
// grants its port, and the client joins through it as a relayed player.
TEST_F(NetworkConnectionsTest, AServerAndAClientMeetThroughThePythonProxy)
{
    uint16_t port = 0;
    {
        test::TestPeer probe; // a port that is free once the probe is gone
        port = probe.port;
    }
    // Started before the managers, with the port to listen on and 4242 as the relay port it is to
    // grant.
    PythonLegacyPeer proxy({std::to_string(port), "4242"}, "python_proxy.py");
    server->useProxy = true;
    server->proxyAddress = Loopback(port);
    Events().clear();
    // The call answers 0 although the server is not announced yet; direct servers send their event
    // before returning, this one when the relay's answer is handled.
    EXPECT_EQ(server->InitializeServer(4, 0, false), 0);
    EXPECT_TRUE(Events().empty()) << "a server behind the proxy waits for its answer";
    ASSERT_TRUE(Pump(
        {server}, [&] { return !Events().empty(); }, 30.0));
    // The code -2 says that a relay port was granted, as opposed to -1 for an answer with port 0.
    EXPECT_EQ(Events(), Strings{"OnServerInitialized -2"});
    EXPECT_EQ(server->relayPort, 4242);
    EXPECT_EQ(server->GetPlayerPort(kProxiedServerPlayer), 4242);

    NetworkManager* client = MakeClient();
    client->useProxy = true;
    client->proxyAddress = Loopback(port);
    // Names the server by its own port, while the proxy setting sends the connection to the relay,
    // which passes the request on.
    ASSERT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), server->GetInternalPort(), 0, String()), 0);
    ASSERT_TRUE(Pump(
        {server, client}, [&] { return client->IsClient(); }, 30.0));
    EXPECT_EQ(client->GetPlayerIndex(), 1);
    EXPECT_EQ(OwnBatches(*client), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(client->serverAddress, Loopback(port)) << "the client talks to its server through the proxy";
    ASSERT_EQ(server->GetConnectionCount(), 1);
    const NetworkPlayerRecord& record = server->GetPlayers()[0];
    EXPECT_TRUE(record.relayed);
    // The relay is the sender the server sees, so this address can only have come from the relay
    // header.
    EXPECT_EQ(record.address, Loopback(client->GetInternalPort())) << "the relayed client's own address";
    EXPECT_EQ(Events(), (Strings{"OnServerInitialized -2", "OnPlayerConnected 1", "OnConnectedToServer"}));

    client->Disconnect(200, true);
    server->Disconnect(200, true);
    ASSERT_TRUE(test::WaitUntil([&] { return proxy.Done(); }, 30.0));
    // One line for each thing the script relayed: the server's request, the client's init and the
    // response to the client. The client's index and batches above thus came through the relay.
    EXPECT_EQ(proxy.Finish(), "server\nclient init\nto client\n");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
