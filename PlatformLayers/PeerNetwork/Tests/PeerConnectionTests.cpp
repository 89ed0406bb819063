// Two peers of the layer in one process over 127.0.0.1: the handshake and its refusals, the
// ends of a connection, ordered and sequenced delivery, timestamps, pings and remote calls.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "PlatformLayers/PeerNetwork/Tests/PeerTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace peernet;
using morix::test::ReceivedPacket;
using morix::test::TestPeer;

// Reads four bytes as a big-endian number, so 00 00 01 02 gives 258. Nothing is checked here: the
// caller makes sure that four bytes can be read, which is why the tests assert the packet size
// first.
uint32_t ReadU32(const uint8_t* bytes)
{
    // Each byte is widened before its shift. A bare uint8_t would be promoted to int, and a first
    // byte of 0x80 or more, shifted by 24, would run into the sign bit.
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

// The high half must be 64 bits wide before it is shifted, because shifting a 32-bit value by 32
// is undefined.
uint64_t ReadU64(const uint8_t* bytes) { return (uint64_t(ReadU32(bytes)) << 32) | ReadU32(bytes + 4); }

// Counts the packets with this id among those the peer holds, after draining once. It does not
// wait, so it can only speak for what has arrived by the time of the call.
size_t Count(TestPeer& peer, uint8_t id)
{
    peer.Drain();
    size_t count = 0;
    // && binds tighter than ?:, so the whole test picks 1 or 0. The check for empty stands first
    // because bytes[0] must not be read from a packet without bytes.
    for (const ReceivedPacket& packet : peer.received)
        count += !packet.bytes.empty() && packet.bytes[0] == id ? 1 : 0;
    return count;
}

// Dials from client to server and waits until both sides have reported the connection, so a caller
// may send in either direction straight away. The accepting peer is the first argument. The result
// is false when Connect refuses at once or when either message stays out.
bool ConnectPair(TestPeer& server, TestPeer& client, const char* password = nullptr)
{
    // strlen must not see a null pointer, so no password is passed as null with length 0.
    if (!client.peer->Connect("127.0.0.1", server.port, password, password != nullptr ? static_cast<int32_t>(std::strlen(password)) : 0))
        return false;
    return client.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED) && server.WaitFor(ID_NEW_INCOMING_CONNECTION);
}

TEST(PeerConnection, AcceptedConnectionKnowsBothEndsAddressesAndGuids)
{
    TestPeer server;
    TestPeer client;
    ASSERT_TRUE(server.started && client.started);
    ASSERT_NE(server.port, 0);
    ASSERT_TRUE(client.peer->Connect("127.0.0.1", server.port, nullptr, 0));
    // Follows the first Connect without a wait, while that attempt is still under way. This
    // refusal is the return value itself; once the connection stands, the same call returns true
    // and the answer comes as a message.
    EXPECT_FALSE(client.peer->Connect("127.0.0.1", server.port, nullptr, 0)) << "already connecting there";
    ReceivedPacket accepted;
    ReceivedPacket incoming;
    ASSERT_TRUE(client.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED, &accepted)) << client.Ids();
    ASSERT_TRUE(server.WaitFor(ID_NEW_INCOMING_CONNECTION, &incoming)) << server.Ids();
    EXPECT_EQ(accepted.from, server.Address());
    EXPECT_EQ(accepted.guid, server.peer->GetMyGUID());
    EXPECT_EQ(incoming.from, client.Address());
    EXPECT_EQ(incoming.guid, client.peer->GetMyGUID());
    EXPECT_NE(client.peer->GetMyGUID(), server.peer->GetMyGUID());

    EXPECT_TRUE(client.peer->IsConnected(server.Address()));
    EXPECT_TRUE(server.peer->IsConnected(client.Address()));
    // The two lookups are checked as inverses of each other: address to GUID, then the same GUID
    // back to the address.
    EXPECT_EQ(server.peer->GetGuidFromSystemAddress(client.Address()), client.peer->GetMyGUID());
    EXPECT_EQ(server.peer->GetSystemAddressFromGuid(client.peer->GetMyGUID()), client.Address());
    // Each side learns its own address from what the other reports.
    EXPECT_EQ(client.peer->GetExternalID(UNASSIGNED_SYSTEM_ADDRESS), client.Address());
    EXPECT_EQ(server.peer->GetExternalID(client.Address()), server.Address());
    EXPECT_EQ(server.peer->NumberOfConnections(), 1);
    // A ping over loopback can round down to 0 ms, so 0 has to pass as a measured value; -1 is the
    // answer where the address names no connection.
    EXPECT_GE(client.peer->GetAveragePing(server.Address()), 0);
    EXPECT_EQ(client.peer->GetLastPing(UNASSIGNED_SYSTEM_ADDRESS), -1);

    // Connecting again to a connected system answers that it is connected.
    ASSERT_TRUE(client.peer->Connect("127.0.0.1", server.port, nullptr, 0));
    EXPECT_TRUE(client.WaitFor(ID_ALREADY_CONNECTED));
}

TEST(PeerConnection, RefusalsArriveAsTheirMessages)
{
    // One combination of passwords and ban, with the message the client must get for it.
    struct Row
    {
        const char* name;
        // Null leaves the server without a password.
        const char* serverPassword;
        // Null dials without a password, with length 0.
        const char* clientPassword;
        bool ban;
        // Also decides the rest of the row: only ID_CONNECTION_REQUEST_ACCEPTED expects a
        // connection afterwards.
        uint8_t expected;
    };
    // The wrong passwords are near misses. One differs only in its last letter, and "open" matches
    // the first 4 of 11 bytes, so comparing just the shorter length would let it in. A password
    // given to a server that has none is refused too.
    const Row rows[] = {
        {"right password", "open sesame", "open sesame", false, ID_CONNECTION_REQUEST_ACCEPTED},
        {"wrong password", "open sesame", "open sesamE", false, ID_INVALID_PASSWORD},
        {"no password given", "open sesame", nullptr, false, ID_INVALID_PASSWORD},
        {"password not wanted", nullptr, "extra", false, ID_INVALID_PASSWORD},
        {"a prefix of it", "open sesame", "open", false, ID_INVALID_PASSWORD},
        {"banned", nullptr, nullptr, true, ID_CONNECTION_BANNED},
    };
    for (const Row& row : rows)
    {
        // Both peers are new for each row, so no password, ban or connection carries over to the
        // next one.
        TestPeer server;
        TestPeer client;
        // Password and ban are set before the client dials, so they are in force when its request
        // arrives.
        if (row.serverPassword != nullptr)
            server.peer->SetIncomingPassword(row.serverPassword, static_cast<int32_t>(std::strlen(row.serverPassword)));
        if (row.ban)
            server.peer->AddToBanList("127.0.0.1");
        // Connect returns true even in the rows that end in a refusal: it only says that the
        // attempt has begun, and the verdict arrives as a message.
        ASSERT_TRUE(client.peer->Connect("127.0.0.1", server.port, row.clientPassword,
                                         row.clientPassword != nullptr ? static_cast<int32_t>(std::strlen(row.clientPassword)) : 0));
        EXPECT_TRUE(client.WaitFor(row.expected)) << row.name << ": " << client.Ids();
        EXPECT_EQ(client.peer->IsConnected(server.Address()), row.expected == ID_CONNECTION_REQUEST_ACCEPTED) << row.name;
        if (row.expected != ID_CONNECTION_REQUEST_ACCEPTED)
        {
            // A refused client must leave no trace on the server either. Proving that nothing
            // comes means waiting the full time, hence the short limit in place of the default.
            EXPECT_FALSE(server.WaitFor(ID_NEW_INCOMING_CONNECTION, nullptr, 0.3)) << row.name;
        }
    }
}

TEST(PeerConnection, IncomingPasswordIsByteCounted)
{
    TestPeer peer;
    // The zero byte in the middle is the point: code that treated the password as a C string would
    // stop after 'a' and report length 1 instead of 3.
    const char password[] = {'a', '\0', 'b'};
    peer.peer->SetIncomingPassword(password, 3);
    int32_t length = 0;
    // A null buffer asks for the length alone.
    peer.peer->GetIncomingPassword(nullptr, &length);
    EXPECT_EQ(length, 3);
    char read[8] = {};
    // length works both ways: going in it is the room in the buffer, here 8, and coming out it is
    // the number of password bytes.
    length = sizeof(read);
    peer.peer->GetIncomingPassword(read, &length);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(std::memcmp(read, password, 3), 0);
    // Null with length 0 takes the password away. length still holds 3 from the read before, so
    // the 0 below shows that the call really wrote it.
    peer.peer->SetIncomingPassword(nullptr, 0);
    peer.peer->GetIncomingPassword(nullptr, &length);
    EXPECT_EQ(length, 0);
}

TEST(PeerConnection, FullAcceptorAnswersNoFreeIncomingConnections)
{
    // Started for 8 peers but accepting only 1 incoming connection, so the second client is turned
    // away by the incoming limit and not for want of a free peer.
    TestPeer server(8, 1);
    TestPeer first;
    TestPeer second;
    ASSERT_TRUE(ConnectPair(server, first));
    ASSERT_TRUE(second.peer->Connect("127.0.0.1", server.port, nullptr, 0));
    EXPECT_TRUE(second.WaitFor(ID_NO_FREE_INCOMING_CONNECTIONS)) << second.Ids();
    // A peer that accepts none refuses the first one already.
    TestPeer closed(8, 0);
    TestPeer third;
    ASSERT_TRUE(third.peer->Connect("127.0.0.1", closed.port, nullptr, 0));
    EXPECT_TRUE(third.WaitFor(ID_NO_FREE_INCOMING_CONNECTIONS)) << third.Ids();
}

// Dialled and accepted connections draw on the same number of peers. Each row fills that number
// exactly, in a different mix, and then expects one more Connect to fail.
TEST(PeerConnection, ConnectIsRefusedWhileEveryPeerStartedForHoldsAConnection)
{
    // dialled + accepted must equal maxConnections in every row, since the check after the two
    // loops expects exactly that many connections.
    struct Row
    {
        const char* name;
        uint16_t maxConnections;
        int dialled;  // connections this peer made and saw accepted
        int accepted; // connections other peers made to it
    };
    const Row rows[] = {
        {"one peer, dialled", 1, 1, 0},      {"one peer, accepted", 1, 0, 1},        {"two peers, both dialled", 2, 2, 0},
        {"two peers, one of each", 2, 1, 1}, {"three peers, all accepted", 3, 0, 3},
    };
    for (const Row& row : rows)
    {
        // The incoming limit equals the peer limit, so rows made up of accepted connections can
        // fill the peer as well.
        TestPeer peer(row.maxConnections, row.maxConnections);
        ASSERT_TRUE(peer.started) << row.name;
        // Keeps the other ends alive for the whole row, as the connections need them. Holding
        // pointers lets the vector grow without moving a TestPeer.
        std::vector<std::unique_ptr<TestPeer>> others;
        for (int i = 0; i < row.dialled; ++i)
        {
            others.push_back(std::make_unique<TestPeer>());
            // The new peer stands in the server's place here, so the peer under test is the one
            // that dials; the loop below swaps the two.
            ASSERT_TRUE(ConnectPair(*others.back(), peer)) << row.name;
        }
        for (int i = 0; i < row.accepted; ++i)
        {
            others.push_back(std::make_unique<TestPeer>());
            ASSERT_TRUE(ConnectPair(peer, *others.back())) << row.name;
        }
        EXPECT_EQ(peer.peer->NumberOfConnections(), row.maxConnections) << row.name;
        TestPeer spare;
        // Refused in the return value, with no message to wait for. The next check makes sure that
        // nothing reached the spare peer all the same.
        EXPECT_FALSE(peer.peer->Connect("127.0.0.1", spare.port, nullptr, 0)) << row.name << ": no peer left";
        EXPECT_FALSE(spare.WaitFor(ID_NEW_INCOMING_CONNECTION, nullptr, 0.3)) << row.name;
        // Connecting again where it is connected answers as before.
        ASSERT_TRUE(peer.peer->Connect("127.0.0.1", others.front()->port, nullptr, 0)) << row.name;
        // Dialling a connected system needs no new peer, so it is answered even while all of them
        // are taken. others.front() exists because each row makes at least one connection.
        EXPECT_TRUE(peer.WaitFor(ID_ALREADY_CONNECTED)) << row.name;
        // A closed connection gives its peer back.
        peer.peer->CloseConnection(others.front()->Address(), false);
        // Dials with no wait after the silent close, so the peer has to be free again by the time
        // CloseConnection returns.
        EXPECT_TRUE(peer.peer->Connect("127.0.0.1", spare.port, nullptr, 0)) << row.name;
        EXPECT_TRUE(peer.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED)) << row.name << ": " << peer.Ids();
    }
}

TEST(PeerConnection, AnAttemptUnderWayHoldsItsPeer)
{
    TestPeer peer(1, 1);
    TestPeer first;
    TestPeer second;
    ASSERT_TRUE(peer.peer->Connect("127.0.0.1", first.port, nullptr, 0));
    // Nothing is connected yet at this point; the attempt alone takes up the only peer. After the
    // accept below, the finished connection goes on holding it.
    EXPECT_FALSE(peer.peer->Connect("127.0.0.1", second.port, nullptr, 0)) << "the attempt holds the one peer";
    ASSERT_TRUE(peer.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED)) << peer.Ids();
    EXPECT_FALSE(peer.peer->Connect("127.0.0.1", second.port, nullptr, 0));
    EXPECT_EQ(peer.peer->NumberOfConnections(), 1);
}

TEST(PeerConnection, AttemptsWithoutAnAnswerFailAfterTheirTime)
{
    TestPeer client;
    // A port that was bound and closed again: nobody answers there.
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    // The zeroed address has port 0, which lets the system pick a free port; getsockname then
    // tells which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t size = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    // Taken before Connect, so the measured time covers the whole attempt. Read later, it could
    // come out below the 400 ms expected at the end.
    const uint64_t start = GetTimeMS();
    // The last two arguments give 4 attempts, 100 ms apart. The failure may be reported only after
    // the last one has had its time as well: 4 * 100 = 400 ms.
    ASSERT_TRUE(client.peer->Connect("127.0.0.1", ntohs(address.sin_port), nullptr, 0, 0, 4, 100));
    // Rebuilds the address that was dialled, so that IsConnected can be asked about it. Its port
    // is in host byte order, like the one given to Connect, hence the ntohs.
    SystemAddress silent;
    silent.SetBinaryAddress("127.0.0.1");
    silent.port = ntohs(address.sin_port);
    EXPECT_FALSE(client.peer->IsConnected(silent)) << "an attempt is no connection";
    EXPECT_TRUE(client.peer->IsConnected(silent, true)) << "unless attempts are counted";
    ASSERT_TRUE(client.WaitFor(ID_CONNECTION_ATTEMPT_FAILED)) << client.Ids();
    EXPECT_GE(GetTimeMS() - start, 400u) << "four attempts 100 ms apart";

    // This peer comes straight from the factory and is never started, unlike those inside
    // TestPeer. It goes back to the factory by hand.
    RakPeerInterface* idle = RakNetworkFactory::GetRakPeerInterface();
    EXPECT_FALSE(idle->Connect("127.0.0.1", 1, nullptr, 0)) << "not active";
    RakNetworkFactory::DestroyRakPeerInterface(idle);
}

TEST(PeerConnection, NotifiedCloseAndLostConnection)
{
    {
        TestPeer server;
        TestPeer client;
        ASSERT_TRUE(ConnectPair(server, client));
        client.peer->CloseConnection(server.Address(), true);
        ReceivedPacket notice;
        ASSERT_TRUE(server.WaitFor(ID_DISCONNECTION_NOTIFICATION, &notice)) << server.Ids();
        EXPECT_EQ(notice.from, client.Address());
        // Polled, because the test does not demand that the connection is already gone at the
        // moment the notice is handed out, only that it goes.
        EXPECT_TRUE(morix::test::WaitUntil([&] { return !server.peer->IsConnected(client.Address(), true, true); }));
    }
    {
        TestPeer server;
        TestPeer client;
        ASSERT_TRUE(ConnectPair(server, client));
        // Set explicitly, so that the loss is declared within the wait below whatever the layer's
        // default may be.
        client.peer->SetTimeoutTime(600, UNASSIGNED_SYSTEM_ADDRESS);
        // The server forgets the client without a word: the client's sends go unanswered.
        server.peer->CloseConnection(client.Address(), false);
        const char ping[] = {static_cast<char>(ID_USER_PACKET_ENUM)};
        // The message has to be a reliable one: it wants an acknowledgement, and the missing
        // acknowledgement is what lets the client notice that the other end is gone.
        client.peer->Send(ping, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server.Address(), false);
        EXPECT_TRUE(client.WaitFor(ID_CONNECTION_LOST)) << client.Ids();
        // No polling here, unlike after the notified close: once ID_CONNECTION_LOST has been
        // handed out, the connection must be gone.
        EXPECT_FALSE(client.peer->IsConnected(server.Address(), true, true));
    }
    {
        // Shutting down notifies every connection.
        TestPeer server;
        TestPeer client;
        ASSERT_TRUE(ConnectPair(server, client));
        server.peer->Shutdown(500);
        // The server is inactive as soon as Shutdown returns, yet the client still gets its
        // notice, so the notice has to leave during the call.
        EXPECT_FALSE(server.peer->IsActive());
        EXPECT_TRUE(client.WaitFor(ID_DISCONNECTION_NOTIFICATION)) << client.Ids();
    }
}

// Sends wait in the layer until its thread hands them on; a close right after a burst still lets
// every message of the burst arrive, in order, before the notice.
TEST(PeerConnection, ABurstSentJustBeforeANotifiedCloseArrivesWholeBeforeTheNotice)
{
    TestPeer server;
    TestPeer client;
    ASSERT_TRUE(ConnectPair(server, client));
    constexpr uint32_t kCount = 3000;
    for (uint32_t i = 0; i < kCount; ++i)
    {
        BitStream stream;
        stream.Write(static_cast<uint8_t>(ID_USER_PACKET_ENUM));
        // Written as four big-endian bytes. Together with the id each message is 5 bytes long,
        // which the reading loop relies on.
        stream.Write(i);
        ASSERT_TRUE(client.peer->Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server.Address(), false));
    }
    client.peer->CloseConnection(server.Address(), true);
    ASSERT_TRUE(server.WaitFor(ID_DISCONNECTION_NOTIFICATION)) << server.Ids();
    // Serves as the expected number and as the count. A message lost, doubled or out of order in
    // the middle fails inside the loop. A missing tail shows only in the last check: without the
    // final message next would stop at 2999.
    uint32_t next = 0;
    // Expects the burst to be the first thing in received, so ConnectPair's wait must have taken
    // the connection message out.
    for (const ReceivedPacket& packet : server.received)
    {
        if (packet.bytes[0] == ID_DISCONNECTION_NOTIFICATION)
            break;
        ASSERT_EQ(packet.bytes.size(), 5u);
        ASSERT_EQ(ReadU32(&packet.bytes[1]), next);
        ++next;
    }
    EXPECT_EQ(next, kCount);
}

// A broadcast goes to every connection but the one named; to nobody it is still no failure.
TEST(PeerConnection, BroadcastsReachEveryConnectionButTheOneNamed)
{
    TestPeer server;
    TestPeer first;
    TestPeer second;
    ASSERT_TRUE(ConnectPair(server, first));
    ASSERT_TRUE(ConnectPair(server, second));
    const SystemAddress firstAddress = first.Address();
    for (uint8_t value : {uint8_t{1}, uint8_t{2}})
    {
        const char message[] = {static_cast<char>(ID_USER_PACKET_ENUM), static_cast<char>(value)};
        // In a broadcast the address names whom to leave out. Value 1 names nobody and goes to
        // both clients; value 2 leaves out the first.
        const SystemAddress except = value == 1 ? UNASSIGNED_SYSTEM_ADDRESS : firstAddress;
        ASSERT_TRUE(server.peer->Send(message, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, except, true));
    }
    // A closing mark for each client, ordered on the same channel as the broadcasts. Once it has
    // arrived, everything sent before it has arrived too, so a missing 2 at the first client is
    // certain without a timed wait.
    const char last[] = {static_cast<char>(ID_USER_PACKET_ENUM + 1)};
    ASSERT_TRUE(server.peer->Send(last, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, firstAddress, false));
    ASSERT_TRUE(server.peer->Send(last, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, second.Address(), false));
    ASSERT_TRUE(first.WaitFor(ID_USER_PACKET_ENUM + 1));
    ASSERT_TRUE(second.WaitFor(ID_USER_PACKET_ENUM + 1));
    // Collects the second byte of the broadcasts. The id is compared first because the closing
    // mark is only one byte long.
    const auto values = [](const TestPeer& peer) {
        std::vector<int> seen;
        for (const ReceivedPacket& packet : peer.received)
            if (packet.bytes[0] == ID_USER_PACKET_ENUM)
                seen.push_back(packet.bytes[1]);
        return seen;
    };
    EXPECT_EQ(values(first), (std::vector<int>{1}));
    EXPECT_EQ(values(second), (std::vector<int>{1, 2}));
    TestPeer alone;
    // The last argument changes what the address means. With true, a peer without connections has
    // nobody to send to and still succeeds; with false, the address is the receiver, and one that
    // is not connected fails.
    EXPECT_TRUE(alone.peer->Send(last, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, UNASSIGNED_SYSTEM_ADDRESS, true));
    EXPECT_FALSE(alone.peer->Send(last, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, firstAddress, false));
}

TEST(PeerConnection, ReliableOrderedMessagesArriveAllInOrderOnTheirChannel)
{
    TestPeer server;
    TestPeer client;
    ASSERT_TRUE(ConnectPair(server, client));
    constexpr uint32_t kCount = 10000;
    for (uint32_t i = 0; i < kCount; ++i)
    {
        BitStream stream;
        stream.Write(static_cast<uint8_t>(ID_USER_PACKET_ENUM));
        stream.Write(i);
        // Even numbers travel on channel 0 and odd ones on channel 5, so the receiver can tell the
        // channel from the number alone.
        ASSERT_TRUE(
            client.peer->Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, static_cast<uint8_t>(i % 2 == 0 ? 0 : 5), server.Address(), false));
    }
    // Each round drains before it looks at the size, as received grows only by draining. The size
    // is printed on failure to show how far the delivery got.
    ASSERT_TRUE(morix::test::WaitUntil([&] {
        server.Drain();
        return server.received.size() >= kCount;
    })) << server.received.size();
    // Each channel keeps its own order; together they hold every message once.
    uint32_t nextEven = 0;
    // Each counter moves in steps of 2, so a gap or a repeat on one channel fails at once, while
    // the two channels may interleave in any way.
    uint32_t nextOdd = 1;
    for (const ReceivedPacket& packet : server.received)
    {
        ASSERT_EQ(packet.bytes.size(), 5u);
        const uint32_t value = ReadU32(&packet.bytes[1]);
        uint32_t& next = value % 2 == 0 ? nextEven : nextOdd;
        ASSERT_EQ(value, next);
        next += 2;
    }
    // 5000 messages went out on each channel, so the even counter ends at 0 + 2 * 5000 = 10000 and
    // the odd one at 1 + 2 * 5000 = 10001.
    EXPECT_EQ(nextEven, kCount);
    EXPECT_EQ(nextOdd, kCount + 1);
}

TEST(PeerConnection, SecuredAcceptorsConnectionsCarryMessagesBothWays)
{
    // The third argument starts the server with security on. The client is set up as usual, so it
    // has to follow what the server asks for during the handshake.
    TestPeer server(8, 8, true);
    TestPeer client;
    EXPECT_FALSE(server.peer->InitializeSecurity(nullptr, nullptr)) << "not while active";
    ASSERT_TRUE(ConnectPair(server, client));
    // The client sends first and then the server, so both directions are tried over the same
    // connection.
    for (TestPeer* from : {&client, &server})
    {
        TestPeer& to = from == &client ? server : client;
        BitStream stream;
        stream.Write(static_cast<uint8_t>(ID_USER_PACKET_ENUM));
        // The cast fixes the width at 32 bits, so the leading zero byte travels too and 0xC0FFEE
        // arrives as 00 C0 FF EE.
        stream.Write(static_cast<uint32_t>(0xC0FFEE));
        ASSERT_TRUE(from->peer->Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 3, to.Address(), false));
        ReceivedPacket packet;
        ASSERT_TRUE(to.WaitFor(ID_USER_PACKET_ENUM, &packet)) << to.Ids();
        EXPECT_EQ(packet.bytes, (std::vector<uint8_t>{ID_USER_PACKET_ENUM, 0x00, 0xC0, 0xFF, 0xEE}));
    }
    // Both ends are looked at, since either could have reported a packet as modified.
    EXPECT_EQ(Count(server, ID_MODIFIED_PACKET) + Count(client, ID_MODIFIED_PACKET), 0u);
}

TEST(PeerConnection, SendsThatCannotGoAnswerFalse)
{
    TestPeer server;
    TestPeer client;
    ASSERT_TRUE(ConnectPair(server, client));
    const char byte[] = {static_cast<char>(ID_USER_PACKET_ENUM)};
    // Each refused call differs from the valid one at the end in a single point: its length, its
    // channel or its receiver. Channels 32 and 31 mark the limit from both sides.
    EXPECT_FALSE(client.peer->Send(byte, 0, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server.Address(), false)) << "empty";
    EXPECT_FALSE(client.peer->Send(byte, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 32, server.Address(), false)) << "no channel 32";
    EXPECT_FALSE(client.peer->Send(byte, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, client.Address(), false)) << "not connected";
    EXPECT_TRUE(client.peer->Send(byte, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 31, server.Address(), false));
}

TEST(PeerConnection, TimestampsArriveInTheReceiversClock)
{
    TestPeer server;
    TestPeer client;
    ASSERT_TRUE(ConnectPair(server, client));
    BitStream stream;
    stream.Write(static_cast<uint8_t>(ID_TIMESTAMP));
    const uint64_t sent = GetTimeMS();
    stream.Write(sent);
    stream.Write(static_cast<uint8_t>(ID_USER_PACKET_ENUM));
    ASSERT_TRUE(client.peer->Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server.Address(), false));
    ReceivedPacket packet;
    ASSERT_TRUE(server.WaitFor(ID_TIMESTAMP, &packet));
    // One byte of id, eight of time and one of user id make 10, which puts the user id at index 9.
    ASSERT_EQ(packet.bytes.size(), 10u);
    // Time values are unsigned, so the check subtracts the smaller from the larger; a clock offset
    // of -1 would otherwise wrap to a huge number.
    const uint64_t converted = ReadU64(&packet.bytes[1]);
    // One clock in one process: the measured offset is within the loopback's round trip.
    EXPECT_LE(converted > sent ? converted - sent : sent - converted, 5u);
    EXPECT_EQ(packet.bytes[9], ID_USER_PACKET_ENUM);

    // Created before the short packet is sent, so that the error is logged while the capture is
    // listening.
    morix::test::LogCapture log;
    // Only three bytes follow the id where a time needs eight. The 4 bytes in all are the number
    // looked for in the log.
    const char shortStamp[] = {static_cast<char>(ID_TIMESTAMP), 1, 2, 3};
    ASSERT_TRUE(client.peer->Send(shortStamp, sizeof(shortStamp), HIGH_PRIORITY, RELIABLE_ORDERED, 0, server.Address(), false));
    // Sent on the same ordered channel behind the short packet. When it arrives, the short one has
    // had its turn, so its absence below does not hang on timing.
    const char after[] = {static_cast<char>(ID_USER_PACKET_ENUM + 1)};
    ASSERT_TRUE(client.peer->Send(after, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server.Address(), false));
    ASSERT_TRUE(server.WaitFor(ID_USER_PACKET_ENUM + 1));
    EXPECT_FALSE(server.WaitFor(ID_TIMESTAMP, nullptr, 0.1)) << "the short one is dropped";
    EXPECT_TRUE(log.Contains("timestamped packet of 4 bytes"));
}

// Clock exchanges: eight after the handshake on each side, then only the side with occasional
// ping on goes on (one every 5 s).
TEST(PeerConnection, OccasionalPingKeepsExchangingClocksAfterTheFirstSamples)
{
    TestPeer server;
    TestPeer client;
    // Switched on for the client alone, and before the connection is made; the server is the side
    // to compare with.
    client.peer->SetOccasionalPing(true);
    ASSERT_TRUE(ConnectPair(server, client));
    EXPECT_EQ(server.peer->GetClockSampleCount(UNASSIGNED_SYSTEM_ADDRESS), -1);
    // The first samples come 100 ms apart: well done after 2 s.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // Read only after the first series must be over: 8 samples 100 ms apart take about 0.8 s. A
    // server still busy with its first samples would break the equality at the end.
    const int32_t clientFirst = client.peer->GetClockSampleCount(server.Address());
    const int32_t serverFirst = server.peer->GetClockSampleCount(client.Address());
    EXPECT_GE(clientFirst, 8);
    EXPECT_GE(serverFirst, 8);
    // Longer than one 5 s interval, with 600 ms to spare, so the client must have gained at least
    // one sample.
    std::this_thread::sleep_for(std::chrono::milliseconds(5600));
    EXPECT_GE(client.peer->GetClockSampleCount(server.Address()), clientFirst + 1);
    EXPECT_EQ(server.peer->GetClockSampleCount(client.Address()), serverFirst) << "no exchange without occasional ping";
}

TEST(PeerConnection, UnconnectedPingIsAnsweredWithPong)
{
    TestPeer server(8, 0); // accepting nobody still answers pings that do not ask for it
    TestPeer client;
    // The pong brings back the time the client put into its ping. Readings of the client's own
    // clock before and after therefore enclose it, with no conversion between the two peers.
    const uint64_t before = GetTimeMS();
    ASSERT_TRUE(client.peer->Ping("127.0.0.1", server.port, false));
    ReceivedPacket pong;
    ASSERT_TRUE(client.WaitFor(ID_PONG, &pong)) << client.Ids();
    // One byte of id and eight of time.
    ASSERT_EQ(pong.bytes.size(), 9u);
    const uint64_t echoed = ReadU64(&pong.bytes[1]);
    EXPECT_GE(echoed, before);
    EXPECT_LE(echoed, GetTimeMS());
    EXPECT_EQ(pong.from, server.Address());
    // Address and GUID of the answering peer are known although no connection was ever made.
    EXPECT_EQ(pong.guid, server.peer->GetMyGUID());
}

TEST(PeerConnection, HostileUnconnectedDatagramsAreDroppedWithAnError)
{
    TestPeer server;
    // Listening starts before the datagram goes out, so the error cannot be missed.
    morix::test::LogCapture log;
    // A plain socket is used because the layer's own sends would frame the bytes properly.
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(server.port);
    // Nine bytes, and the log text below names that size, so a change to this array has to change
    // the text as well.
    const uint8_t truncated[] = {0x7E, 'P', 'N', 'L', 1, ID_PING, 0, 1, 2};
    sendto(sender, truncated, sizeof(truncated), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
    close(sender);
    // The condition does not drain the server, so the layer has to log the error without anybody
    // asking for packets.
    EXPECT_TRUE(morix::test::WaitUntil([&] { return log.Contains("malformed unconnected datagram (9 bytes)"); }));
    // The peer still serves.
    TestPeer client;
    EXPECT_TRUE(ConnectPair(server, client));
}

// Remote procedure calls between two layer peers.
struct CallRecord
{
    std::string name;
    std::vector<uint8_t> input;
    // Counts bits, not bytes; input holds them rounded up to whole bytes.
    uint32_t bits = 0;
    SystemAddress sender;
    bool hasTimestamp = false;
    // Says something only when hasTimestamp is true.
    uint64_t timestamp = 0;
};
// Global because a registered handler is a plain function and gets only its parameters. Tests that
// use it clear it first. They read it without a lock, which holds only as long as handlers run on
// the thread that drains the peer.
std::vector<CallRecord> g_Calls;

void RecordCall(RPCParameters* parameters)
{
    CallRecord record;
    record.name = parameters->functionName;
    record.bits = parameters->numberOfBitsOfData;
    // A call without parameters may bring a null input, and the record then stays empty. Otherwise
    // the bits are rounded up to bytes: 7 bits take (7 + 7) / 8 = 1 byte and 1000 bits take 125.
    if (parameters->input != nullptr)
        record.input.assign(parameters->input, parameters->input + (record.bits + 7) / 8);
    record.sender = parameters->sender;
    record.hasTimestamp = parameters->hasTimestamp;
    record.timestamp = parameters->remoteTimestamp;
    g_Calls.push_back(record);
}

TEST(PeerRpc, CallsRunOnReceiveWithTheirBitsSenderAndTimestamp)
{
    g_Calls.clear();
    TestPeer server;
    TestPeer client;
    server.peer->RegisterAsRemoteProcedureCall("Greet", &RecordCall);
    ASSERT_TRUE(ConnectPair(server, client));
    const uint8_t seven[] = {0xB4}; // 1011010 and a low bit that does not travel
    // 125 bytes are the 1000 bits passed to the third call. The multiplier 37 is odd, so no two of
    // these bytes are equal and a shifted or repeated one would show.
    std::vector<uint8_t> thousand(125);
    for (size_t i = 0; i < thousand.size(); ++i)
        thousand[i] = static_cast<uint8_t>(i * 37 + 11);
    // Passed by address: a null pointer in that place means a call without a timestamp, as in the
    // other calls.
    const uint64_t stamp = GetTimeMS();
    ASSERT_TRUE(client.peer->RPC("Greet", nullptr, 0, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server.Address(), false, nullptr));
    ASSERT_TRUE(client.peer->RPC("Greet", reinterpret_cast<const char*>(seven), 7, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server.Address(),
                                 false, &stamp));
    ASSERT_TRUE(client.peer->RPC("Greet", reinterpret_cast<const char*>(thousand.data()), 1000, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                 server.Address(), false, nullptr));
    morix::test::LogCapture log;
    // Sent last on the same ordered channel, so its log entry also tells that the three calls
    // before it have been dealt with.
    ASSERT_TRUE(client.peer->RPC("Unknown", nullptr, 0, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server.Address(), false, nullptr));
    ASSERT_TRUE(morix::test::WaitUntil([&] {
        server.Drain();
        return g_Calls.size() >= 3 && log.Contains("'Unknown' is not registered");
    }));
    // The wait ends at three or more, so the exact number is checked here; the unknown name must
    // not have reached the handler.
    ASSERT_EQ(g_Calls.size(), 3u);
    EXPECT_TRUE(server.received.empty()) << "calls are run, not handed out: " << server.Ids();
    for (const CallRecord& call : g_Calls)
    {
        EXPECT_EQ(call.name, "Greet");
        EXPECT_EQ(call.sender, client.Address());
    }
    EXPECT_EQ(g_Calls[0].bits, 0u);
    EXPECT_FALSE(g_Calls[0].hasTimestamp);
    EXPECT_EQ(g_Calls[1].bits, 7u);
    ASSERT_EQ(g_Calls[1].input.size(), 1u);
    // 0xB4 is 1011 0100 and its last bit is 0. The whole byte can be compared, although only seven
    // bits travel, as long as the unused bit is filled with zero.
    EXPECT_EQ(g_Calls[1].input[0], 0xB4);
    EXPECT_TRUE(g_Calls[1].hasTimestamp);
    EXPECT_LE(g_Calls[1].timestamp > stamp ? g_Calls[1].timestamp - stamp : stamp - g_Calls[1].timestamp, 5u);
    EXPECT_EQ(g_Calls[2].bits, 1000u);
    EXPECT_EQ(g_Calls[2].input, thousand);
}

TEST(PeerRpc, ReceiveIgnoreRpcHandsCallsBackForHandleRpcPacket)
{
    g_Calls.clear();
    TestPeer server;
    TestPeer client;
    // Makes the server hand RPC packets out instead of running them, so the frame can be looked at
    // before HandleRPCPacket gets it.
    server.ignoringRpc = true;
    server.peer->RegisterAsRemoteProcedureCall("Greet", &RecordCall);
    ASSERT_TRUE(ConnectPair(server, client));
    const uint8_t parameters[] = {0x12, 0x34};
    ASSERT_TRUE(client.peer->RPC("Greet", reinterpret_cast<const char*>(parameters), 16, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                 server.Address(), false, nullptr));
    ReceivedPacket packet;
    ASSERT_TRUE(server.WaitFor(ID_RPC, &packet)) << server.Ids();
    EXPECT_TRUE(g_Calls.empty());
    // The frame as written out by hand: id, name length, name, 32-bit bit count, bytes.
    const std::vector<uint8_t> expected = {ID_RPC, 5, 'G', 'r', 'e', 'e', 't', 0, 0, 0, 16, 0x12, 0x34};
    EXPECT_EQ(packet.bytes, expected);
    // Null means that the call ran; a refusal returns a text instead.
    EXPECT_EQ(server.peer->HandleRPCPacket(reinterpret_cast<const char*>(packet.bytes.data()), static_cast<int32_t>(packet.bytes.size()),
                                           packet.from),
              nullptr);
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].sender, client.Address());
    EXPECT_EQ(g_Calls[0].input, std::vector<uint8_t>(parameters, parameters + 2));
    // A cut frame is refused with a text, and the handler does not run.
    EXPECT_NE(server.peer->HandleRPCPacket(reinterpret_cast<const char*>(packet.bytes.data()),
                                           static_cast<int32_t>(packet.bytes.size() - 1), packet.from),
              nullptr);
    // The cut frame still announces 16 bits but has a single byte left for them. The one record is
    // from the whole frame.
    EXPECT_EQ(g_Calls.size(), 1u);
}

TEST(PeerRpc, ProxiedCallsCarryTheRelayIdAndTarget)
{
    TestPeer proxy;
    TestPeer client;
    proxy.ignoringRpc = true;
    ASSERT_TRUE(ConnectPair(proxy, client));
    // Nobody is connected at this address. It is only data inside the frame, telling the proxy
    // where to pass the call on.
    SystemAddress finalTarget;
    ASSERT_TRUE(finalTarget.SetBinaryAddress("10.0.0.7"));
    finalTarget.port = 0x1234;
    const uint8_t parameters[] = {0xA0};
    // Eight different bytes make their order visible. The stamp is expected exactly as sent,
    // because the packet begins with the relay id and not with ID_TIMESTAMP.
    const uint64_t stamp = 0x0102030405060708ull;
    ASSERT_TRUE(client.peer->RPCThroughProxy(kProxyRelayToServer, UNASSIGNED_SYSTEM_ADDRESS, "Hi",
                                             reinterpret_cast<const char*>(parameters), 3, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                             proxy.Address(), nullptr));
    ASSERT_TRUE(client.peer->RPCThroughProxy(kProxyRelayToClient, finalTarget, "Hi", reinterpret_cast<const char*>(parameters), 3,
                                             HIGH_PRIORITY, RELIABLE_ORDERED, 0, proxy.Address(), &stamp));
    ReceivedPacket toServer;
    ReceivedPacket toClient;
    ASSERT_TRUE(proxy.WaitFor(kProxyRelayToServer, &toServer)) << proxy.Ids();
    ASSERT_TRUE(proxy.WaitFor(kProxyRelayToClient, &toClient)) << proxy.Ids();
    // No address follows the relay id in this form: the frame starts right after it. The 3
    // parameter bits take one byte, 0xA0, after their 32-bit count.
    EXPECT_EQ(toServer.bytes, (std::vector<uint8_t>{133, ID_RPC, 2, 'H', 'i', 0, 0, 0, 3, 0xA0}));
    // 10.0.0.7 inverted is F5 FF FF F8, then the port.
    EXPECT_EQ(toClient.bytes, (std::vector<uint8_t>{134, 0xF5, 0xFF, 0xFF, 0xF8, 0x12, 0x34, ID_TIMESTAMP, 1, 2, 3, 4, 5, 6, 7, 8, ID_RPC,
                                                    2,   'H',  'i',  0,    0,    0,    3,    0xA0}));
}

TEST(PeerRpc, FrameParserRefusesEveryCutAndOverlongFrame)
{
    BitStream stream;
    const uint64_t stamp = 99;
    // 10 bits: all of the first byte and the top two of the second.
    const uint8_t parameters[] = {0xFF, 0xC0};
    WriteRpcFrame(stream, "Name", parameters, 10, &stamp);
    const std::vector<uint8_t> whole(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    RpcFrame frame;
    ASSERT_TRUE(ParseRpcFrame(whole.data(), whole.size(), frame));
    EXPECT_STREQ(frame.name, "Name");
    EXPECT_EQ(frame.parameterBits, 10u);
    EXPECT_TRUE(frame.hasTimestamp);
    EXPECT_EQ(frame.timestamp, 99u);
    // Runs from the empty frame to one that lacks just its last byte; no prefix may pass for a
    // shorter valid call.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(ParseRpcFrame(whole.data(), cut, frame)) << cut;
    std::vector<uint8_t> longer = whole;
    longer.push_back(0);
    EXPECT_FALSE(ParseRpcFrame(longer.data(), longer.size(), frame));
    // A bit count far past the packet.
    std::vector<uint8_t> huge = {ID_RPC, 1, 'x', 0xFF, 0xFF, 0xFF, 0xF0, 1};
    EXPECT_FALSE(ParseRpcFrame(huge.data(), huge.size(), frame));
    // Complete in its lengths, with no name bytes and a count of 0 bits, so the empty name is the
    // only reason to refuse it.
    std::vector<uint8_t> emptyName = {ID_RPC, 0, 0, 0, 0, 0};
    EXPECT_FALSE(ParseRpcFrame(emptyName.data(), emptyName.size(), frame));
}
} // namespace MORIX_TEST_LOCAL
