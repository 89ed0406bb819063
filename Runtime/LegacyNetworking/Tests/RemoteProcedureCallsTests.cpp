// Remote procedure calls between network managers with real peers on 127.0.0.1 in this
// process: a server and its clients send calls of every mode, the server forwards and buffers
// them, late joiners get the buffer replayed, removals take out exactly the matching calls, and
// a raw peer stands in for the proxy to see the proxied framing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/RemoteProcedureCalls.h"
#include "PlatformLayers/PeerNetwork/Tests/PeerTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using peernet::BitStream;
using peernet::WriteRpcFrame;

// One call a manager's peer ran.
struct ArrivedCall
{
    NetworkManager* manager = nullptr;
    std::string name;
    std::vector<uint8_t> parameters;
    uint32_t bits = 0;
    bool hasTimestamp = false;
    uint64_t timestamp = 0;
    SystemAddress sender;
};

std::vector<ArrivedCall>& Arrived()
{
    static std::vector<ArrivedCall> calls;
    return calls;
}

void RecordCall(RPCParameters* parameters)
{
    ArrivedCall call;
    call.manager = NetworkManagerOfPeer(parameters->recipient);
    call.name = parameters->functionName;
    call.bits = parameters->numberOfBitsOfData;
    if (parameters->input != nullptr)
        call.parameters.assign(parameters->input, parameters->input + (call.bits + 7) / 8);
    call.hasTimestamp = parameters->hasTimestamp;
    call.timestamp = parameters->remoteTimestamp;
    call.sender = parameters->sender;
    Arrived().push_back(call);
}

// As a network view's handler does: the header tells the mode, then the server forwards.
void RecordAndForward(RPCParameters* parameters)
{
    RecordCall(parameters);
    NetworkManager* manager = NetworkManagerOfPeer(parameters->recipient);
    BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    NetworkViewID viewID;
    RPCHeader header;
    if (manager != nullptr && ReadRPCHeader(stream, viewID, header))
        manager->ForwardReceivedRPC(parameters->functionName, header.mode, viewID, 0, *parameters);
}

SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = port;
    return address;
}

// A script call's stream: the header, then one int that tells the calls apart.
void MakeCall(BitStream& stream, const NetworkViewID& viewID, RPCMode mode, int32_t tag)
{
    RPCHeader header;
    header.mode = mode;
    WriteRPCHeader(stream, viewID, header);
    stream.Write(tag);
}

// The tag after a header without relay bit.
int32_t TagOf(const ArrivedCall& call)
{
    BitStream stream(call.parameters.data(), call.parameters.size());
    NetworkViewID viewID;
    RPCHeader header;
    int32_t tag = -999;
    if (!ReadRPCHeader(stream, viewID, header) || !stream.Read(tag))
        return -999;
    return tag;
}

class RemoteProcedureCallsTest : public test::RecordingGameObjectTest
{
public:
    void SetUp() override
    {
        RecordingGameObjectTest::SetUp();
        Arrived().clear();
        server = Make();
        SetGameManagerByIndex(kManagerSlotNetworkManager, server);
    }
    void TearDown() override
    {
        for (NetworkManager* manager : m_Managers)
            Object::Delete(manager);
        Arrived().clear();
        RecordingGameObjectTest::TearDown();
    }

    NetworkManager* Make()
    {
        NetworkManager* manager = test::ProduceForTest<NetworkManager>();
        manager->RegisterRPC("Call", &RecordAndForward);
        manager->RegisterRPC("Plain", &RecordCall);
        m_Managers.push_back(manager);
        return manager;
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
    void PumpFor(double seconds)
    {
        Pump([] { return false; }, seconds);
    }

    uint16_t StartServer()
    {
        EXPECT_EQ(server->InitializeServer(8, 0, false), 0);
        return server->GetInternalPort();
    }
    NetworkManager* Join(uint16_t port)
    {
        NetworkManager* client = Make();
        EXPECT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), port, 0, String()), 0);
        EXPECT_TRUE(Pump([&] { return client->IsClient(); })) << "the handshake ends";
        return client;
    }

    static std::vector<ArrivedCall> CallsOn(const NetworkManager* manager)
    {
        std::vector<ArrivedCall> calls;
        for (const ArrivedCall& call : Arrived())
            if (call.manager == manager)
                calls.push_back(call);
        return calls;
    }
    static std::vector<int32_t> TagsOn(const NetworkManager* manager)
    {
        std::vector<int32_t> tags;
        for (const ArrivedCall& call : CallsOn(manager))
            tags.push_back(TagOf(call));
        return tags;
    }
    static std::vector<int32_t> BufferSenders(const NetworkManager& manager)
    {
        std::vector<int32_t> senders;
        for (const BufferedRPCRecord& record : manager.GetRPCBuffer())
            senders.push_back(record.sender);
        return senders;
    }

    NetworkManager* server = nullptr;

private:
    std::vector<NetworkManager*> m_Managers;
};

// Expected bytes from Fixtures/viewid_model.py's packed IDs followed by the mode's 3 bits (most
// significant first), the relay bit and the 32-bit big-endian target.
TEST(RPCHeader, WritesTheViewIDModeAndRelayTargetInBitOrder)
{
    struct Row
    {
        NetworkViewID viewID;
        RPCHeader header;
        uint32_t bits;
        std::vector<uint8_t> bytes;
    };
    NetworkViewID scene = NetworkViewID::MakeSceneID(3);
    scene.SetLevelPrefix(2);
    const std::vector<Row> rows = {
        {NetworkViewID::MakeAllocatedID(5), {kRPCTargetPlayer, true, 7}, 52, {0x41, 0x40, 0x70, 0x00, 0x00, 0x00, 0x70}},
        {NetworkViewID::MakeAllocatedID(5), {kRPCTargetPlayer, false, -1}, 20, {0x41, 0x40, 0x60}},
        {scene, {kRPCBufferedAll, false, -1}, 19, {0x08, 0x0C, 0xC0}},
    };
    for (const Row& row : rows)
    {
        BitStream stream;
        WriteRPCHeader(stream, row.viewID, row.header);
        ASSERT_EQ(stream.GetNumberOfBitsUsed(), row.bits);
        EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()), row.bytes);
        NetworkViewID viewID;
        RPCHeader header;
        ASSERT_TRUE(ReadRPCHeader(stream, viewID, header));
        EXPECT_EQ(viewID, row.viewID);
        EXPECT_EQ(header.mode, row.header.mode);
        EXPECT_EQ(header.relay, row.header.relay);
        EXPECT_EQ(header.relayTarget, row.header.relay ? row.header.relayTarget : -1);
        // Every cut of the header is refused.
        for (uint32_t cut = 0; cut < row.bits; ++cut)
        {
            BitStream shorter;
            shorter.WriteBits(row.bytes.data(), cut, false);
            EXPECT_FALSE(ReadRPCHeader(shorter, viewID, header)) << cut << " bits";
        }
    }
}

TEST(NetworkClock, SecondsAreMillisecondsOverAThousand)
{
    EXPECT_DOUBLE_EQ(NetworkTimeFromMS(1500), 1.5);
    EXPECT_DOUBLE_EQ(NetworkTimeFromMS(0), 0.0);
    EXPECT_DOUBLE_EQ(NetworkTimeFromMS(86400123), 86400.123);
    const double before = static_cast<double>(peernet::GetTimeMS()) / 1000.0;
    const double now = GetNetworkTime();
    EXPECT_GE(now, before);
    EXPECT_LE(now, static_cast<double>(peernet::GetTimeMS()) / 1000.0);
}

// The server's call of mode "all" reaches every client, stamped with its clock; a buffered
// one is kept under the server's own index.
TEST_F(RemoteProcedureCallsTest, TheServersCallReachesEveryClientWithItsTimestampAndIsBufferedWhenAsked)
{
    const uint16_t port = StartServer();
    NetworkManager* first = Join(port);
    NetworkManager* second = Join(port);
    server->SetDebugLevel(1);
    test::LogCapture log;
    BitStream stream;
    MakeCall(stream, NetworkViewID::MakeAllocatedID(1), kRPCTargetAll, 41);
    const uint64_t before = GetNetworkTimeMS();
    server->DispatchRPC("Call", kRPCTargetAll, stream, NetworkViewID::MakeAllocatedID(1), 0);
    const uint64_t after = GetNetworkTimeMS();
    ASSERT_TRUE(Pump([&] { return CallsOn(first).size() == 1 && CallsOn(second).size() == 1; }));
    for (NetworkManager* client : {first, second})
    {
        const ArrivedCall call = CallsOn(client)[0];
        EXPECT_EQ(TagOf(call), 41);
        EXPECT_EQ(call.bits, stream.GetNumberOfBitsUsed());
        ASSERT_TRUE(call.hasTimestamp);
        // One process, one clock: the receiver's view of the stamp lies within the send.
        EXPECT_GE(call.timestamp + 50, before);
        EXPECT_LE(call.timestamp, after + 50);
        EXPECT_EQ(call.sender, client->serverAddress);
    }
    EXPECT_TRUE(log.Contains("Sent RPC call 'Call' to all connected clients\n"));
    EXPECT_TRUE(server->GetRPCBuffer().empty()) << "not buffered without bit 4";
    EXPECT_TRUE(CallsOn(server).empty()) << "the server does not call itself";

    BitStream buffered;
    MakeCall(buffered, NetworkViewID::MakeAllocatedID(1), kRPCTargetAll | kRPCBuffered, 42);
    server->DispatchRPC("Call", kRPCTargetAll | kRPCBuffered, buffered, NetworkViewID::MakeAllocatedID(1), 3);
    ASSERT_EQ(server->GetRPCBuffer().size(), 1u);
    const BufferedRPCRecord& record = server->GetRPCBuffer()[0];
    EXPECT_EQ(std::string(record.name.c_str()), "Call");
    EXPECT_EQ(record.sender, 0);
    EXPECT_EQ(record.group, 3);
    EXPECT_EQ(record.viewID, NetworkViewID::MakeAllocatedID(1));
    EXPECT_EQ(std::vector<uint8_t>(record.parameters.begin(), record.parameters.end()),
              std::vector<uint8_t>(buffered.GetData(), buffered.GetData() + buffered.GetNumberOfBytesUsed()));
    EXPECT_TRUE(log.Contains("Added RPC 'Call' to buffer."));
}

// A client's "others" call goes to the server, which forwards it to every other client with
// the caller's stamp and never back to the caller; "server" calls stay on the server.
TEST_F(RemoteProcedureCallsTest, AClientsCallToOthersIsForwardedByTheServerButNeverBackToTheCaller)
{
    const uint16_t port = StartServer();
    NetworkManager* caller = Join(port);
    NetworkManager* other = Join(port);
    NetworkManager* third = Join(port);
    server->SetDebugLevel(2);
    test::LogCapture log;
    BitStream stream;
    MakeCall(stream, NetworkViewID::MakeAllocatedID(7), kRPCTargetOthers, 5);
    caller->DispatchRPC("Call", kRPCTargetOthers, stream, NetworkViewID::MakeAllocatedID(7), 0);
    ASSERT_TRUE(Pump([&] { return CallsOn(other).size() == 1 && CallsOn(third).size() == 1; }));
    PumpFor(0.3);
    ASSERT_EQ(CallsOn(server).size(), 1u);
    const ArrivedCall atServer = CallsOn(server)[0];
    EXPECT_TRUE(atServer.hasTimestamp);
    for (NetworkManager* client : {other, third})
    {
        const ArrivedCall call = CallsOn(client)[0];
        EXPECT_EQ(TagOf(call), 5);
        EXPECT_EQ(call.parameters, atServer.parameters) << "forwarded unchanged";
        EXPECT_EQ(call.bits, atServer.bits);
        ASSERT_TRUE(call.hasTimestamp);
        // The forward carries the caller's stamp, not the server's send time. Each side reads a
        // stamp through its own estimate of the other's clock, whole milliseconds each, so the
        // server's reading and a client's (through the server's) may differ by one.
        EXPECT_LE(std::max(call.timestamp, atServer.timestamp) - std::min(call.timestamp, atServer.timestamp), 1u)
            << call.timestamp << " against " << atServer.timestamp;
    }
    EXPECT_TRUE(CallsOn(caller).empty());
    const std::string relay = "Relay RPC - name: Call - mode 1 - sender " + std::string(AddressText(atServer.sender).c_str());
    EXPECT_TRUE(log.Contains(relay));
    EXPECT_TRUE(server->GetRPCBuffer().empty());

    Arrived().clear();
    BitStream toServer;
    MakeCall(toServer, NetworkViewID::MakeAllocatedID(7), kRPCTargetServer, 6);
    caller->DispatchRPC("Call", kRPCTargetServer, toServer, NetworkViewID::MakeAllocatedID(7), 0);
    ASSERT_TRUE(Pump([&] { return CallsOn(server).size() == 1; }));
    PumpFor(0.3);
    EXPECT_TRUE(CallsOn(other).empty());
    EXPECT_TRUE(CallsOn(third).empty());
}

// Buffered calls from the server and from clients are replayed to a late joiner in buffer
// order with fresh stamps; removals by player, by view and with every group take out exactly
// the matching ones, which a later joiner sees.
TEST_F(RemoteProcedureCallsTest, LateJoinersGetTheBufferInOrderAndRemovedCallsAreNotReplayed)
{
    const uint16_t port = StartServer();
    NetworkManager* first = Join(port);
    NetworkManager* second = Join(port);
    const NetworkViewID viewA = NetworkViewID::MakeAllocatedID(11);
    const NetworkViewID viewB = NetworkViewID::MakeAllocatedID(12);
    // tag: sender, view, group
    struct Buffered
    {
        NetworkManager* sender;
        NetworkViewID view;
        int32_t tag;
    };
    const std::vector<Buffered> calls = {{server, viewA, 1}, {first, viewA, 2}, {second, viewB, 3}, {first, viewB, 4}, {server, viewB, 5}};
    for (const Buffered& call : calls)
    {
        BitStream stream;
        MakeCall(stream, call.view, kRPCTargetOthers | kRPCBuffered, call.tag);
        call.sender->DispatchRPC("Call", kRPCTargetOthers | kRPCBuffered, stream, call.view, 0);
        // One at a time keeps the buffer in the order written here.
        const size_t count = static_cast<size_t>(call.tag);
        ASSERT_TRUE(Pump([&] { return server->GetRPCBuffer().size() == count; }));
    }
    EXPECT_EQ(BufferSenders(*server), (std::vector<int32_t>{0, 1, 2, 1, 0}));

    const uint64_t joining = GetNetworkTimeMS();
    NetworkManager* late = Join(port);
    ASSERT_TRUE(Pump([&] { return CallsOn(late).size() == 5; }));
    EXPECT_EQ(TagsOn(late), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    for (const ArrivedCall& call : CallsOn(late))
    {
        ASSERT_TRUE(call.hasTimestamp);
        EXPECT_GE(call.timestamp + 50, joining) << "stamped at the replay, not at the call";
    }

    server->SetDebugLevel(1);
    {
        test::LogCapture log;
        // By player: the first client's calls (2 and 4), asked for by a client.
        first->RemoveRPCs(1, NetworkViewID::Unassigned(), 0xFFFFFFFFu);
        ASSERT_TRUE(Pump([&] { return server->GetRPCBuffer().size() == 3; }));
        EXPECT_FALSE(log.Contains("1 RPC function were removed with RemoveRPC"));
        EXPECT_TRUE(log.Contains("2 RPC function were removed with RemoveRPC"));
        EXPECT_TRUE(log.Contains("RPC Call with AllocatedID: 11, player ID 1 and group 0, removed from RPC buffer."));
    }
    EXPECT_EQ(BufferSenders(*server), (std::vector<int32_t>{0, 2, 0}));
    // By view, any player, in a mask without group 0: nothing.
    server->RemoveRPCs(-1, viewB, 0xFFFFFFFEu);
    EXPECT_EQ(server->GetRPCBuffer().size(), 3u);
    // By view, any player: view B's two (3 and 5).
    server->RemoveRPCs(-1, viewB, 1u);
    ASSERT_EQ(server->GetRPCBuffer().size(), 1u);
    EXPECT_EQ(server->GetRPCBuffer()[0].viewID, viewA);

    Arrived().clear();
    NetworkManager* fourth = Join(port);
    ASSERT_TRUE(Pump([&] { return CallsOn(fourth).size() == 1; }));
    PumpFor(0.3);
    EXPECT_EQ(TagsOn(fourth), (std::vector<int32_t>{1}));

    test::LogCapture log;
    server->RemoveRPCs(-1, NetworkViewID::Unassigned(), 0xFFFFFFFFu);
    EXPECT_TRUE(server->GetRPCBuffer().empty());
    EXPECT_TRUE(log.Contains("1 RPC function were removed with RemoveRPC"));
    server->Disconnect(100, true);
    EXPECT_TRUE(server->GetRPCBuffer().empty());
}

// Groups a player may not be sent to, leaving players and the excluded address are skipped;
// the replay alone ignores groups.
TEST_F(RemoteProcedureCallsTest, CallsToAllClientsSkipRefusedGroupsButTheReplayDoesNot)
{
    const uint16_t port = StartServer();
    NetworkManager* open = Join(port);
    NetworkManager* closed = Join(port);
    server->SetSendingEnabled(2, 5, false);
    BitStream stream;
    MakeCall(stream, NetworkViewID::MakeAllocatedID(3), kRPCTargetAll | kRPCBuffered, 9);
    server->DispatchRPC("Plain", kRPCTargetAll | kRPCBuffered, stream, NetworkViewID::MakeAllocatedID(3), 5);
    ASSERT_TRUE(Pump([&] { return CallsOn(open).size() == 1; }));
    PumpFor(0.3);
    EXPECT_TRUE(CallsOn(closed).empty());
    // Another group still reaches it.
    server->DispatchRPC("Plain", kRPCTargetAll, stream, NetworkViewID::MakeAllocatedID(3), 4);
    ASSERT_TRUE(Pump([&] { return CallsOn(closed).size() == 1; }));

    // The replay to the refused player does reach it.
    Arrived().clear();
    server->ReplayRPCBuffer(*server->FindPlayer(2));
    ASSERT_TRUE(Pump([&] { return CallsOn(closed).size() == 1; }));
    EXPECT_EQ(TagOf(CallsOn(closed)[0]), 9);

    // One target: refused for the group sends nothing; a null record nothing either.
    Arrived().clear();
    server->CallOnPlayer("Plain", server->FindPlayer(2), stream, 5);
    server->CallOnPlayer("Plain", nullptr, stream, 0);
    server->CallOnPlayer("Plain", server->FindPlayer(1), stream, 5);
    ASSERT_TRUE(Pump([&] { return CallsOn(open).size() == 1; }));
    PumpFor(0.3);
    EXPECT_TRUE(CallsOn(closed).empty());
}

TEST_F(RemoteProcedureCallsTest, TheServerForwardsToOnePlayerAndRefusesUnknownOnes)
{
    const uint16_t port = StartServer();
    NetworkManager* first = Join(port);
    NetworkManager* second = Join(port);
    BitStream stream;
    RPCHeader header;
    header.mode = kRPCTargetPlayer;
    WriteRPCHeader(stream, NetworkViewID::MakeAllocatedID(2), header);
    stream.Write(int32_t(77));
    test::LogCapture log;
    server->ForwardToPlayer("Plain", stream, 9);
    EXPECT_TRUE(log.Contains("Couldn't relay RPC call 'Plain' because the player 9 is not connected"));
    server->ForwardToPlayer("Plain", stream, 2);
    ASSERT_TRUE(Pump([&] { return CallsOn(second).size() == 1; }));
    PumpFor(0.3);
    EXPECT_TRUE(CallsOn(first).empty());
    EXPECT_EQ(TagOf(CallsOn(second)[0]), 77);
    EXPECT_TRUE(CallsOn(second)[0].hasTimestamp);

    // A client's one-target call goes to the record it names (its server).
    Arrived().clear();
    first->CallOnPlayer("Plain", first->FindPlayer(0), stream, 0);
    ASSERT_TRUE(Pump([&] { return CallsOn(server).size() == 1; }));
    EXPECT_TRUE(CallsOn(second).empty());
}

TEST_F(RemoteProcedureCallsTest, ADisconnectedManagerSendsNothing)
{
    const uint16_t port = StartServer();
    NetworkManager* client = Join(port);
    NetworkManager* idle = Make();
    BitStream stream;
    MakeCall(stream, NetworkViewID::MakeAllocatedID(1), kRPCTargetAll | kRPCBuffered, 1);
    test::LogCapture log;
    idle->DispatchRPC("Call", kRPCTargetAll | kRPCBuffered, stream, NetworkViewID::MakeAllocatedID(1), 0);
    idle->RemoveRPCs(-1, NetworkViewID::Unassigned(), 0xFFFFFFFFu);
    PumpFor(0.3);
    EXPECT_TRUE(Arrived().empty());
    EXPECT_TRUE(idle->GetRPCBuffer().empty());
    EXPECT_TRUE(log.Records().empty());
    (void)client;
}

// Remove messages that end early are dropped with an error and change nothing.
TEST_F(RemoteProcedureCallsTest, TruncatedRemoveMessagesAreDropped)
{
    StartServer();
    BitStream stream;
    MakeCall(stream, NetworkViewID::MakeAllocatedID(1), kRPCBuffered, 1);
    server->StoreBufferedRPC("Call", 1, NetworkViewID::MakeAllocatedID(1), 0, stream);
    // 130, player -1, packed unassigned ID (the allocated form of 0), mask: every cut short of the whole.
    const std::vector<uint8_t> whole = {130, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    RakNetGUID guid;
    guid.g = 99;
    for (size_t length = 1; length < whole.size(); ++length)
    {
        test::LogCapture log;
        server->GetPeer()->InjectPacket(whole.data(), static_cast<uint32_t>(length), Loopback(7000), guid);
        server->NetworkUpdate();
        EXPECT_TRUE(log.Contains("Dropped a remove RPCs message")) << length;
        EXPECT_EQ(server->GetRPCBuffer().size(), 1u) << length;
    }
    server->GetPeer()->InjectPacket(whole.data(), static_cast<uint32_t>(whole.size()), Loopback(7000), guid);
    server->NetworkUpdate();
    EXPECT_TRUE(server->GetRPCBuffer().empty()) << "the whole message removes";
}

// Calls of names no handler has, and frames that end early, are logged and run nothing.
TEST_F(RemoteProcedureCallsTest, HostileCallPacketsAreLoggedAndDropped)
{
    StartServer();
    BitStream parameters;
    MakeCall(parameters, NetworkViewID::MakeAllocatedID(1), kRPCBufferedAll, 3);
    BitStream unknown;
    WriteRpcFrame(unknown, "NoSuchCall", parameters.GetData(), parameters.GetNumberOfBitsUsed(), nullptr);
    BitStream known;
    WriteRpcFrame(known, "Call", parameters.GetData(), parameters.GetNumberOfBitsUsed(), nullptr);
    RakNetGUID guid;
    guid.g = 77;
    {
        test::LogCapture log;
        server->GetPeer()->InjectPacket(unknown.GetData(), unknown.GetNumberOfBytesUsed(), Loopback(7001), guid);
        server->NetworkUpdate();
        EXPECT_TRUE(log.Contains("The remote procedure 'NoSuchCall' is not registered."));
    }
    for (uint32_t length = 1; length < known.GetNumberOfBytesUsed(); ++length)
    {
        test::LogCapture log;
        server->GetPeer()->InjectPacket(known.GetData(), length, Loopback(7001), guid);
        server->NetworkUpdate();
        EXPECT_TRUE(log.Contains("malformed remote procedure call")) << length;
    }
    EXPECT_TRUE(Arrived().empty());
    EXPECT_TRUE(server->GetRPCBuffer().empty());
    // The whole frame runs and, from an address no record has, is buffered under -1.
    server->GetPeer()->InjectPacket(known.GetData(), known.GetNumberOfBytesUsed(), Loopback(7001), guid);
    server->NetworkUpdate();
    ASSERT_EQ(CallsOn(server).size(), 1u);
    EXPECT_EQ(TagOf(CallsOn(server)[0]), 3);
    EXPECT_EQ(BufferSenders(*server), (std::vector<int32_t>{-1}));
}

// The raw peer plays the proxy: a proxied client's call goes to it with 133 unless sending to
// the server is off for the group; a relayed player's calls and replays go with 134 and the
// player's address.
TEST_F(RemoteProcedureCallsTest, ProxiedCallsCarryTheProxyIdentifiers)
{
    test::TestPeer proxy;
    proxy.ignoringRpc = true;
    NetworkManager* client = Make();
    client->useProxy = true;
    client->proxyAddress = Loopback(proxy.port);
    ASSERT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), 6000, 0, String()), 0);
    test::ReceivedPacket init;
    ASSERT_TRUE(Pump([&] {
        proxy.Drain();
        for (const test::ReceivedPacket& packet : proxy.received)
            if (!packet.bytes.empty() && packet.bytes[0] == kMsgProxyClientInit)
            {
                init = packet;
                return true;
            }
        return false;
    }));
    const uint8_t response[] = {129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 50, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 10};
    ASSERT_TRUE(proxy.peer->Send(reinterpret_cast<const char*>(response), sizeof(response), peernet::HIGH_PRIORITY,
                                 peernet::RELIABLE_ORDERED, 0, init.from, false));
    ASSERT_TRUE(Pump([&] { return client->IsClient(); }));
    proxy.received.clear();

    // A packet the proxy took, as the id in front and the call after it.
    auto takeCall = [&](uint8_t firstByte, peernet::RpcFrame& frame) {
        bool found = false;
        Pump([&] {
            proxy.Drain();
            for (const test::ReceivedPacket& packet : proxy.received)
                if (!packet.bytes.empty() && packet.bytes[0] == firstByte)
                {
                    const size_t skip = firstByte == peernet::kProxyRelayToServer ? 1 : 0;
                    found = peernet::ParseRpcFrame(packet.bytes.data() + skip, packet.bytes.size() - skip, frame);
                    return true;
                }
            return false;
        });
        proxy.received.clear();
        return found;
    };
    BitStream stream;
    MakeCall(stream, NetworkViewID::MakeAllocatedID(4), kRPCTargetServer, 8);
    client->SetDebugLevel(2);
    client->DispatchRPC("Call", kRPCTargetServer, stream, NetworkViewID::MakeAllocatedID(4), 0);
    peernet::RpcFrame frame;
    ASSERT_TRUE(takeCall(peernet::kProxyRelayToServer, frame));
    EXPECT_EQ(std::string(frame.name), "Call");
    EXPECT_EQ(frame.parameterBits, stream.GetNumberOfBitsUsed());
    EXPECT_TRUE(frame.hasTimestamp);

    // Sending to the server disabled for group 3: straight to the server's address (the proxy
    // here) as a plain call.
    client->SetSendingEnabled(0, 3, false);
    client->DispatchRPC("Call", kRPCTargetServer, stream, NetworkViewID::MakeAllocatedID(4), 3);
    ASSERT_TRUE(takeCall(peernet::ID_TIMESTAMP, frame));
    EXPECT_EQ(std::string(frame.name), "Call");

    // The server side: a relayed player behind the proxy.
    const uint16_t port = StartServer();
    test::TestPeer serverProxy;
    serverProxy.ignoringRpc = true;
    ASSERT_TRUE(serverProxy.peer->Connect("127.0.0.1", port, nullptr, 0));
    ASSERT_TRUE(serverProxy.WaitFor(peernet::ID_CONNECTION_REQUEST_ACCEPTED));
    ASSERT_TRUE(Pump([&] { return server->GetPeer()->NumberOfConnections() == 1; }));
    server->proxyAddress = Loopback(serverProxy.port);
    NetworkPlayerRecord relayed;
    relayed.playerIndex = 4;
    relayed.address.SetBinaryAddress("10.20.30.40");
    relayed.address.port = 5555;
    relayed.relayed = true;
    server->AddPlayer(relayed);
    server->StoreBufferedRPC("Plain", 0, NetworkViewID::MakeAllocatedID(4), 0, stream);
    const std::vector<std::function<void()>> sends = {
        [&] { server->CallOnPlayer("Plain", server->FindPlayer(4), stream, 0); },
        [&] { server->ForwardToPlayer("Plain", stream, 4); },
        [&] { server->DispatchRPC("Plain", kRPCTargetAll, stream, NetworkViewID::MakeAllocatedID(4), 0); },
        [&] { server->ReplayRPCBuffer(*server->FindPlayer(4)); },
    };
    for (size_t i = 0; i < sends.size(); ++i)
    {
        serverProxy.received.clear();
        sends[i]();
        test::ReceivedPacket packet;
        ASSERT_TRUE(serverProxy.WaitFor(peernet::kProxyRelayToClient, &packet)) << i;
        // 134, the inverted address and port, then the call.
        ASSERT_GT(packet.bytes.size(), 7u);
        BitStream header(packet.bytes.data() + 1, 6);
        SystemAddress target;
        ASSERT_TRUE(header.Read(target));
        EXPECT_EQ(target, relayed.address) << i;
        ASSERT_TRUE(peernet::ParseRpcFrame(packet.bytes.data() + 7, packet.bytes.size() - 7, frame)) << i;
        EXPECT_EQ(std::string(frame.name), "Plain");
        EXPECT_EQ(frame.parameterBits, i == 3 ? stream.GetNumberOfBytesUsed() * 8 : stream.GetNumberOfBitsUsed()) << i;
    }
}
// The same rows through the independent Python relay, server and client both behind it: the
// client's call to the server is taken as 133 and handed on with the client's address, a call
// with sending to the server off for its group goes to the server's address as a plain call
// (the relay drops it: it only maps its own messages), and the server's calls to the relayed
// player leave as 134 and arrive at the client.
TEST_F(RemoteProcedureCallsTest, CallsCrossThePythonProxyWithItsIdentifiers)
{
    uint16_t port = 0;
    {
        test::TestPeer probe; // a port that is free once the probe is gone
        port = probe.port;
    }
    test::ChildResult relay;
    std::atomic<bool> relayDone{false};
    std::thread relayThread([&] {
        relay = test::RunSystemPython({std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/python_proxy.py", std::to_string(port), "4242"});
        relayDone.store(true);
    });
    server->useProxy = true;
    server->proxyAddress = Loopback(port);
    EXPECT_EQ(server->InitializeServer(8, 0, false), 0);
    EXPECT_TRUE(Pump([&] { return server->relayPort == 4242; }, 30.0)) << "the relay grants its port";
    NetworkManager* client = Make();
    client->useProxy = true;
    client->proxyAddress = Loopback(port);
    EXPECT_EQ(client->ConnectToSingleIP(String("127.0.0.1"), server->GetInternalPort(), 0, String()), 0);
    const bool joined = Pump([&] { return client->IsClient(); }, 30.0);
    EXPECT_TRUE(joined) << "the client joins through the relay";
    if (joined && server->GetConnectionCount() == 1)
    {
        const NetworkViewID viewID = NetworkViewID::MakeAllocatedID(4);
        auto dispatch = [&](NetworkManager* from, RPCMode mode, int32_t tag, int32_t group) {
            BitStream stream;
            MakeCall(stream, viewID, mode, tag);
            from->DispatchRPC("Plain", mode, stream, viewID, group);
        };
        // 9 goes to the relay's address unwrapped and is dropped there; 10 after it shows that
        // nothing of 9 is still on its way (one reliable ordered channel).
        dispatch(client, kRPCTargetServer, 8, 0);
        client->SetSendingEnabled(0, 3, false);
        dispatch(client, kRPCTargetServer, 9, 3);
        dispatch(client, kRPCTargetServer, 10, 0);
        EXPECT_TRUE(Pump([&] { return TagsOn(server).size() >= 2; }, 30.0));
        PumpFor(0.3);
        EXPECT_EQ(TagsOn(server), (std::vector<int32_t>{8, 10}));
        for (const ArrivedCall& call : CallsOn(server))
            EXPECT_EQ(call.sender, Loopback(client->GetInternalPort())) << "the relay names the client it took the call from";

        // The relayed player: one player call and one to all clients.
        BitStream stream;
        MakeCall(stream, viewID, kRPCTargetOthers, 11);
        server->CallOnPlayer("Plain", server->FindPlayer(client->GetPlayerIndex()), stream, 0);
        dispatch(server, kRPCTargetAll, 12, 0);
        EXPECT_TRUE(Pump([&] { return TagsOn(client).size() >= 2; }, 30.0));
        EXPECT_EQ(TagsOn(client), (std::vector<int32_t>{11, 12}));
    }
    client->Disconnect(200, true);
    server->Disconnect(200, true);
    EXPECT_TRUE(test::WaitUntil([&] { return relayDone.load(); }, 60.0));
    relayThread.join();
    EXPECT_EQ(relay.exitCode, 0) << relay.output;
    // The init answer and the two player calls went to the client, the two calls in 133 to the server.
    EXPECT_EQ(relay.output, "server\nclient init\nto client\nrelayed\nrelayed\nto client\nto client\n");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
