// NAT type detection through real NATs: a client namespace behind a NAT namespace whose nftables
// rules make a full-cone, a port-restricted or a symmetric NAT, and the Python tester (written
// from the header) in a third namespace with two addresses. The client is this test program run
// again inside the client namespace ("--nat-client"). Skipped with a message without root, ip or
// nft.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "PlatformLayers/PeerNetwork/Tests/PeerTestSupport.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/SystemPython.h"

namespace morix::test
{
int RunNatClient(const char* tester, uint16_t testerPort, uint16_t localPort)
{
    using namespace peernet;
    RakPeerInterface* peer = RakNetworkFactory::GetRakPeerInterface();
    const SocketDescriptor descriptor(localPort, nullptr);
    if (!peer->Startup(2, 1, &descriptor, 1) || !peer->Connect(tester, testerPort, nullptr, 0))
        return 200;
    NatTypeDetectionClient detection;
    peer->AttachPlugin(&detection);
    SystemAddress address;
    address.SetBinaryAddress(tester);
    address.port = testerPort;
    int answer = 201;
    const uint64_t end = GetTimeMS() + 30000;
    while (answer == 201 && GetTimeMS() < end)
    {
        Packet* packet = peer->Receive();
        if (packet == nullptr)
        {
            RakSleep(1);
            continue;
        }
        if (packet->data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
            detection.DetectNATType(address);
        else if (packet->data[0] == ID_NAT_TYPE_DETECTION_RESULT)
            answer = packet->data[1];
        else if (packet->data[0] == ID_CONNECTION_ATTEMPT_FAILED)
            answer = 202;
        peer->DeallocatePacket(packet);
    }
    peer->Shutdown(300);
    peer->DetachPlugin(&detection);
    RakNetworkFactory::DestroyRakPeerInterface(peer);
    return answer;
}
namespace
{
peernet::SystemAddress AddressOf(const char* dotted, uint16_t port)
{
    peernet::SystemAddress address;
    address.SetBinaryAddress(dotted);
    address.port = port;
    return address;
}

// Waits for the facilitator's acceptance; false when it does not come.
bool ConnectFacilitator(peernet::RakPeerInterface* peer, const char* facilitator, uint16_t port)
{
    if (!peer->Connect(facilitator, port, nullptr, 0))
        return false;
    for (const uint64_t end = peernet::GetTimeMS() + 20000; peernet::GetTimeMS() < end; peernet::RakSleep(1))
        if (peernet::Packet* packet = peer->Receive())
        {
            const uint8_t id = packet->data[0];
            peer->DeallocatePacket(packet);
            if (id == peernet::ID_CONNECTION_REQUEST_ACCEPTED)
                return true;
            if (id == peernet::ID_CONNECTION_ATTEMPT_FAILED)
                return false;
        }
    return false;
}
} // namespace

// The server behind its NAT: connected to the facilitator, its GUID written to guidFile, it
// ends (0) when a system other than the facilitator has connected to it.
int RunPunchServer(const char* facilitator, uint16_t port, const char* guidFile)
{
    using namespace peernet;
    RakPeerInterface* peer = RakNetworkFactory::GetRakPeerInterface();
    const SocketDescriptor descriptor(41240, nullptr);
    NatPunchthroughClient punch;
    peer->AttachPlugin(&punch);
    int answer = 210;
    if (peer->Startup(4, 1, &descriptor, 1) && ConnectFacilitator(peer, facilitator, port))
    {
        peer->SetMaximumIncomingConnections(2);
        char text[21];
        peer->GetMyGUID().ToString(text);
        const std::string temporary = std::string(guidFile) + ".part";
        if (FILE* file = std::fopen(temporary.c_str(), "w"))
        {
            std::fputs(text, file);
            std::fclose(file);
            std::rename(temporary.c_str(), guidFile);
        }
        answer = 211;
        for (const uint64_t end = GetTimeMS() + 30000; answer == 211 && GetTimeMS() < end; RakSleep(1))
            if (Packet* packet = peer->Receive())
            {
                if (packet->data[0] == ID_NEW_INCOMING_CONNECTION && packet->systemAddress != AddressOf(facilitator, port))
                    answer = 0;
                peer->DeallocatePacket(packet);
            }
    }
    peer->Shutdown(300);
    peer->DetachPlugin(&punch);
    RakNetworkFactory::DestroyRakPeerInterface(peer);
    return answer;
}

// The client behind its NAT: opens the NAT to the GUID in guidFile and connects to the address
// the punch-through succeeded from; 0 when that connection is accepted.
int RunPunchClient(const char* facilitator, uint16_t port, const char* guidFile)
{
    using namespace peernet;
    RakPeerInterface* peer = RakNetworkFactory::GetRakPeerInterface();
    const SocketDescriptor descriptor(41250, nullptr);
    NatPunchthroughClient punch;
    peer->AttachPlugin(&punch);
    int answer = 220;
    RakNetGUID target;
    for (const uint64_t end = GetTimeMS() + 20000; GetTimeMS() < end; RakSleep(10))
        if (FILE* file = std::fopen(guidFile, "r"))
        {
            char text[32] = {};
            const bool read = std::fgets(text, sizeof(text), file) != nullptr && target.FromString(text);
            std::fclose(file);
            if (read)
                break;
        }
    if (target != UNASSIGNED_RAKNET_GUID && peer->Startup(4, 1, &descriptor, 1) && ConnectFacilitator(peer, facilitator, port) &&
        punch.OpenNAT(target, AddressOf(facilitator, port)))
    {
        answer = 221;
        for (const uint64_t end = GetTimeMS() + 30000; answer == 221 && GetTimeMS() < end; RakSleep(1))
            if (Packet* packet = peer->Receive())
            {
                if (packet->data[0] == ID_NAT_PUNCHTHROUGH_SUCCEEDED && packet->length == 2 && packet->data[1] == 1)
                {
                    char text[22];
                    packet->systemAddress.ToString(false, text);
                    peer->Connect(text, packet->systemAddress.port, nullptr, 0);
                }
                else if (packet->data[0] == ID_CONNECTION_REQUEST_ACCEPTED && packet->systemAddress != AddressOf(facilitator, port))
                    answer = 0;
                else if (packet->data[0] == ID_NAT_PUNCHTHROUGH_FAILED || packet->data[0] == ID_NAT_TARGET_NOT_CONNECTED)
                    answer = packet->data[0];
                peer->DeallocatePacket(packet);
            }
    }
    peer->Shutdown(300);
    peer->DetachPlugin(&punch);
    RakNetworkFactory::DestroyRakPeerInterface(peer);
    return answer;
}
} // namespace morix::test

namespace MORIX_TEST_LOCAL
{
const std::string kTester = std::string(MORIX_PEER_FIXTURES) + "/python_nat_tester.py";
constexpr char kNatIp[] = "/usr/sbin/ip";
constexpr uint16_t kClientPort = 41234;
constexpr uint16_t kTesterPort = 50005;

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Three namespaces: client (10.9.1.2) - NAT (10.9.1.1 | 198.51.100.1) - tester (.2 and .3).
class NatLab
{
public:
    explicit NatLab(const std::string& rules)
    {
        const std::string id = std::to_string(getpid() % 100000);
        client = "pnc" + id;
        nat = "pnn" + id;
        tester = "pnt" + id;
        if (geteuid() != 0 || access(kNatIp, X_OK) != 0 || access("/usr/sbin/nft", X_OK) != 0)
        {
            why = "needs root, ip and nft";
            return;
        }
        const std::string in = "pi" + id, out = "po" + id;
        const std::vector<std::string> commands = {
            "ip netns add " + client,
            "ip netns add " + nat,
            "ip netns add " + tester,
            "ip link add " + in + "a type veth peer name " + in + "b",
            "ip link set " + in + "a netns " + client,
            "ip link set " + in + "b netns " + nat,
            "ip link add " + out + "a type veth peer name " + out + "b",
            "ip link set " + out + "a netns " + nat,
            "ip link set " + out + "b netns " + tester,
            "ip -n " + client + " addr add 10.9.1.2/24 dev " + in + "a",
            "ip -n " + client + " link set " + in + "a up",
            "ip -n " + client + " link set lo up",
            "ip -n " + client + " route add default via 10.9.1.1",
            "ip -n " + nat + " addr add 10.9.1.1/24 dev " + in + "b",
            "ip -n " + nat + " addr add 198.51.100.1/24 dev " + out + "a",
            "ip -n " + nat + " link set " + in + "b up",
            "ip -n " + nat + " link set " + out + "a up",
            "ip netns exec " + nat + " sysctl -qw net.ipv4.ip_forward=1",
            "ip -n " + tester + " addr add 198.51.100.2/24 dev " + out + "b",
            "ip -n " + tester + " addr add 198.51.100.3/24 dev " + out + "b",
            "ip -n " + tester + " link set " + out + "b up",
            "ip -n " + tester + " link set lo up",
        };
        for (const std::string& command : commands)
            if (!Run(command))
            {
                why = "cannot build the namespaces: " + command;
                return;
            }
        std::string table = rules;
        for (size_t at; (at = table.find("OUT")) != std::string::npos;)
            table.replace(at, 3, out + "a");
        if (!Run("ip netns exec " + nat + " nft '" + table + "'"))
        {
            why = "nft refused: " + table;
            return;
        }
        ready = true;
    }
    ~NatLab()
    {
        for (const std::string& name : {client, nat, tester})
            Run("ip netns del " + name);
    }

    std::string client, nat, tester, why;
    bool ready = false;
};

std::string SelfPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

TEST(PeerNat, TypeDetectionThroughFullConePortRestrictedAndSymmetricNats)
{
    const std::string masquerade = "add table ip nat; add chain ip nat post { type nat hook postrouting priority 100 ; }; ";
    const struct
    {
        const char* name;
        std::string rules;
        int type;
    } rows[] = {
        {"full cone",
         masquerade + "add rule ip nat post oifname OUT masquerade; add chain ip nat pre { type nat hook prerouting priority -100 ; }; " +
             "add rule ip nat pre iifname OUT udp dport " + std::to_string(kClientPort) +
             " dnat to 10.9.1.2:" + std::to_string(kClientPort),
         1},
        {"port restricted", masquerade + "add rule ip nat post oifname OUT masquerade", 3},
        {"symmetric", masquerade + "add rule ip nat post oifname OUT masquerade fully-random", 4},
    };
    for (const auto& row : rows)
    {
        NatLab lab(row.rules);
        if (!lab.ready)
            GTEST_SKIP() << "NAT namespaces: " << lab.why;
        morix::test::ChildResult tester;
        std::thread testing([&] {
            tester = morix::test::RunProgram(kNatIp, {"ip", "netns", "exec", lab.tester, "/usr/bin/python3", "-E", "-s", kTester,
                                                      "198.51.100.2", "198.51.100.3", std::to_string(kTesterPort)});
        });
        const morix::test::ChildResult client =
            morix::test::RunProgram(kNatIp, {"ip", "netns", "exec", lab.client, SelfPath(), "--nat-client", "198.51.100.2",
                                             std::to_string(kTesterPort), std::to_string(kClientPort)});
        testing.join();
        EXPECT_EQ(client.exitCode, row.type) << row.name << "\nclient: " << client.output << "\ntester: " << tester.output;
        EXPECT_EQ(tester.exitCode, 0) << row.name << ": " << tester.output;
    }
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
using namespace peernet;
using morix::test::ReceivedPacket;
using morix::test::TestPeer;

const std::string kFacilitator = std::string(MORIX_PEER_FIXTURES) + "/python_facilitator.py";

uint16_t FreeLoopbackPort()
{
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}

void OpenPathThroughThePythonFacilitator(const char* delayMs)
{
    const uint16_t port = FreeLoopbackPort();
    morix::test::ChildResult facilitator;
    std::thread serving([&] {
        facilitator = morix::test::RunSystemPython({kFacilitator, "127.0.0.1", std::to_string(port), "3", delayMs});
    });
    // Joined on every way out (a failed assertion returns early): the facilitator ends by its
    // own deadline once the peers are gone.
    struct Joiner
    {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner{serving};
    NatPunchthroughClient serverPunch;
    NatPunchthroughClient clientPunch;
    TestPeer server;
    TestPeer client;
    TestPeer deaf; // connected to the facilitator without the plug-in: it never punches back
    server.peer->AttachPlugin(&serverPunch);
    client.peer->AttachPlugin(&clientPunch);
    SystemAddress facilitatorAddress;
    facilitatorAddress.SetBinaryAddress("127.0.0.1");
    facilitatorAddress.port = port;
    for (TestPeer* peer : {&server, &client, &deaf})
    {
        ASSERT_TRUE(peer->peer->Connect("127.0.0.1", port, nullptr, 0));
        ASSERT_TRUE(peer->WaitFor(ID_CONNECTION_REQUEST_ACCEPTED)) << peer->Ids();
    }
    ASSERT_TRUE(clientPunch.OpenNAT(server.peer->GetMyGUID(), facilitatorAddress));
    // Both sides' plug-ins work while their owners take packets, as a frame loop does. A side is
    // no longer serviced once it has its report: the side that hears first must have answered by
    // then, whichever side's notice came first.
    const auto both = [&](TestPeer& first, TestPeer& second, uint8_t id, ReceivedPacket* firstPacket, ReceivedPacket* secondPacket) {
        bool firstFound = false;
        bool secondFound = false;
        morix::test::WaitUntil([&] {
            firstFound = firstFound || first.WaitFor(id, firstPacket, 0.001);
            secondFound = secondFound || second.WaitFor(id, secondPacket, 0.001);
            return firstFound && secondFound;
        });
        return firstFound && secondFound;
    };
    ReceivedPacket toServer;
    ReceivedPacket toClient;
    ASSERT_TRUE(both(client, server, ID_NAT_PUNCHTHROUGH_SUCCEEDED, &toServer, &toClient)) << client.Ids() << "/ " << server.Ids();
    EXPECT_EQ(toServer.bytes, (std::vector<uint8_t>{ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1})) << "the client started it";
    EXPECT_EQ(toClient.bytes, (std::vector<uint8_t>{ID_NAT_PUNCHTHROUGH_SUCCEEDED, 0}));
    EXPECT_EQ(toServer.from, server.Address());
    EXPECT_EQ(toServer.guid, server.peer->GetMyGUID());
    EXPECT_EQ(toClient.from, client.Address());
    // The path found carries a connection.
    ASSERT_TRUE(client.peer->Connect("127.0.0.1", toServer.from.port, nullptr, 0));
    ReceivedPacket accepted;
    ReceivedPacket incoming;
    EXPECT_TRUE(morix::test::WaitUntil([&] {
        server.WaitFor(ID_NEW_INCOMING_CONNECTION, &incoming, 0.001);
        return client.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED, &accepted, 0.001);
    })) << client.Ids();

    RakNetGUID unknown;
    unknown.g = 12345;
    ASSERT_TRUE(clientPunch.OpenNAT(unknown, facilitatorAddress));
    ReceivedPacket notConnected;
    ASSERT_TRUE(client.WaitFor(ID_NAT_TARGET_NOT_CONNECTED, &notConnected)) << client.Ids();
    EXPECT_EQ(notConnected.bytes, (std::vector<uint8_t>{ID_NAT_TARGET_NOT_CONNECTED, 0, 0, 0, 0, 0, 0, 0x30, 0x39}));

    // A target that never punches back: the attempt fails after its datagrams, the initiator bit set.
    ASSERT_TRUE(clientPunch.OpenNAT(deaf.peer->GetMyGUID(), facilitatorAddress));
    ReceivedPacket failed;
    EXPECT_TRUE(morix::test::WaitUntil([&] {
        deaf.Drain();
        return client.WaitFor(ID_NAT_PUNCHTHROUGH_FAILED, &failed, 0.001);
    })) << client.Ids();
    ASSERT_FALSE(failed.bytes.empty());
    EXPECT_EQ(failed.bytes, (std::vector<uint8_t>{ID_NAT_PUNCHTHROUGH_FAILED, 0x80}));
    EXPECT_EQ(failed.guid, deaf.peer->GetMyGUID());

    for (TestPeer* peer : {&server, &client, &deaf})
        peer->peer->CloseConnection(facilitatorAddress, true);
    serving.join();
    EXPECT_EQ(facilitator.exitCode, 0) << facilitator.output;
    EXPECT_EQ(facilitator.output, "punch\nunknown\npunch\n");
    server.peer->DetachPlugin(&serverPunch);
    client.peer->DetachPlugin(&clientPunch);
}

// Once with the facilitator's two notices sent together and once with the target's held back
// past two punch intervals: a real facilitator's notices to the two sides need not come
// together, and the requester's first punches then reach a target that does not expect them yet.
TEST(PeerPunchthrough, OpensAPathByGuidThroughThePythonFacilitatorOnLoopback)
{
    for (const char* delayMs : {"0", "500"})
    {
        SCOPED_TRACE(std::string("the target's notice ") + delayMs + " ms late");
        OpenPathThroughThePythonFacilitator(delayMs);
        if (HasFatalFailure())
            return;
    }
}

// The other side of a punch as bare datagrams on its own UDP socket, with a GUID of its own.
class BarePuncher
{
public:
    BarePuncher() : socket_(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t size = sizeof(address);
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~BarePuncher() { close(socket_); }
    BarePuncher(const BarePuncher&) = delete;
    BarePuncher& operator=(const BarePuncher&) = delete;

    void PunchTo(uint16_t toPort, uint64_t guid) const
    {
        uint8_t datagram[14] = {kUnconnectedMagic[0], kUnconnectedMagic[1], kUnconnectedMagic[2], kUnconnectedMagic[3], 1, ID_NAT_PUNCH};
        for (int i = 0; i < 8; ++i)
            datagram[6 + i] = static_cast<uint8_t>(guid >> (56 - 8 * i));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(toPort);
        sendto(socket_, datagram, sizeof(datagram), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    // Punches of that GUID taken off the socket since the last call.
    int TakePunchesOf(uint64_t guid) const
    {
        int count = 0;
        uint8_t datagram[64];
        for (ssize_t length; (length = recv(socket_, datagram, sizeof(datagram), MSG_DONTWAIT)) >= 0;)
        {
            uint64_t from = 0;
            for (int i = 0; i < 8 && length == 14; ++i)
                from = from << 8 | datagram[6 + i];
            if (length == 14 && std::memcmp(datagram, kUnconnectedMagic, 4) == 0 && datagram[4] == 1 && datagram[5] == ID_NAT_PUNCH &&
                from == guid)
                ++count;
        }
        return count;
    }

    uint16_t port = 0;

private:
    int socket_;
};

// The facilitator's notice, as a layer peer the client is connected to sends it: the other
// side's GUID, its address (address form) and the initiator byte.
std::vector<uint8_t> PunchConnect(uint64_t guid, uint16_t port, uint8_t initiator)
{
    std::vector<uint8_t> bytes = {ID_NAT_PUNCH_CONNECT};
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(guid >> (56 - 8 * i)));
    for (const uint8_t octet : {127, 0, 0, 1})
        bytes.push_back(static_cast<uint8_t>(~octet));
    bytes.push_back(static_cast<uint8_t>(port >> 8));
    bytes.push_back(static_cast<uint8_t>(port & 0xFF));
    bytes.push_back(initiator);
    return bytes;
}

// A punch heard before the facilitator's notice about its sender counts once the notice comes;
// a punch heard during an attempt is answered in the same turn, from where it came, before the
// plug-in's next interval. Each row fails by its own fault: the early punch forgotten (the
// attempt fails after its datagrams), the answer left to the next interval (no punch reaches
// the second socket while the peer is left alone).
TEST(PeerPunchthrough, APunchHeardBeforeTheNoticeCountsAndAHeardPunchIsAnsweredAtOnce)
{
    constexpr uint64_t kOtherGuid = 0x0123456789ABCDEFull;
    for (const bool early : {true, false})
    {
        SCOPED_TRACE(early ? "the other side's punch before the notice" : "the notice before the other side's punch");
        TestPeer facilitator;
        TestPeer client;
        NatPunchthroughClient punch;
        client.peer->AttachPlugin(&punch);
        ASSERT_TRUE(client.peer->Connect("127.0.0.1", facilitator.port, nullptr, 0));
        ASSERT_TRUE(client.WaitFor(ID_CONNECTION_REQUEST_ACCEPTED)) << client.Ids();
        ReceivedPacket incoming;
        ASSERT_TRUE(facilitator.WaitFor(ID_NEW_INCOMING_CONNECTION, &incoming)) << facilitator.Ids();
        BarePuncher noticed;   // the address the notice names
        BarePuncher answering; // where the other side's punch comes from in the second row
        const std::vector<uint8_t> notice = PunchConnect(kOtherGuid, noticed.port, 1);
        const uint64_t clientGuid = client.peer->GetMyGUID().g;
        if (early)
            noticed.PunchTo(client.port, kOtherGuid); // on the client's socket before the notice is sent
        ASSERT_TRUE(facilitator.peer->Send(reinterpret_cast<const char*>(notice.data()), static_cast<uint32_t>(notice.size()),
                                           HIGH_PRIORITY, RELIABLE_ORDERED, 0, incoming.from, false));
        if (!early)
        {
            // The client's attempt has begun once its first punch reaches the named address.
            int heard = 0;
            ASSERT_TRUE(morix::test::WaitUntil([&] {
                client.Drain();
                return (heard += noticed.TakePunchesOf(clientGuid)) > 0;
            })) << client.Ids();
            answering.PunchTo(client.port, kOtherGuid);
        }
        ReceivedPacket succeeded;
        ASSERT_TRUE(client.WaitFor(ID_NAT_PUNCHTHROUGH_SUCCEEDED, &succeeded)) << client.Ids();
        EXPECT_EQ(succeeded.bytes, (std::vector<uint8_t>{ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1}));
        EXPECT_EQ(succeeded.guid.g, kOtherGuid);
        const BarePuncher& heardFrom = early ? noticed : answering;
        EXPECT_EQ(succeeded.from.port, heardFrom.port);
        // Left alone from here: the answer must already be on its way.
        EXPECT_TRUE(morix::test::WaitUntil([&] { return heardFrom.TakePunchesOf(clientGuid) > 0; }));
        client.peer->DetachPlugin(&punch);
    }
}

// Client (10.9.1.2) - NAT A (10.9.1.1 | 198.51.100.2) - facilitator (198.51.100.1 | 203.0.113.1)
// - NAT B (203.0.113.2 | 10.9.2.1) - server (10.9.2.2); both NATs port-restricted masquerades
// that drop what comes from outside unasked.
class PunchLab
{
public:
    PunchLab()
    {
        const std::string id = std::to_string(getpid() % 100000);
        for (const char* role : {"c", "a", "f", "b", "s"})
            names.push_back(std::string("pq") + role + id);
        if (geteuid() != 0 || access(kNatIp, X_OK) != 0 || access("/usr/sbin/nft", X_OK) != 0)
        {
            why = "needs root, ip and nft";
            return;
        }
        const std::string& c = names[0];
        const std::string& a = names[1];
        const std::string& f = names[2];
        const std::string& b = names[3];
        const std::string& s = names[4];
        std::vector<std::string> commands;
        for (const std::string& name : names)
        {
            commands.push_back("ip netns add " + name);
            commands.push_back("ip -n " + name + " link set lo up");
        }
        const auto link = [&](const std::string& left, const std::string& leftAddress, const std::string& right,
                              const std::string& rightAddress, const std::string& tag) {
            commands.push_back("ip link add " + tag + "l type veth peer name " + tag + "r");
            commands.push_back("ip link set " + tag + "l netns " + left);
            commands.push_back("ip link set " + tag + "r netns " + right);
            commands.push_back("ip -n " + left + " addr add " + leftAddress + " dev " + tag + "l");
            commands.push_back("ip -n " + right + " addr add " + rightAddress + " dev " + tag + "r");
            commands.push_back("ip -n " + left + " link set " + tag + "l up");
            commands.push_back("ip -n " + right + " link set " + tag + "r up");
        };
        link(c, "10.9.1.2/24", a, "10.9.1.1/24", "q1" + id);
        link(a, "198.51.100.2/24", f, "198.51.100.1/24", "q2" + id);
        link(f, "203.0.113.1/24", b, "203.0.113.2/24", "q3" + id);
        link(b, "10.9.2.1/24", s, "10.9.2.2/24", "q4" + id);
        commands.push_back("ip -n " + c + " route add default via 10.9.1.1");
        commands.push_back("ip -n " + a + " route add default via 198.51.100.1");
        commands.push_back("ip -n " + b + " route add default via 203.0.113.1");
        commands.push_back("ip -n " + s + " route add default via 10.9.2.1");
        for (const std::string& router : {a, f, b})
            commands.push_back("ip netns exec " + router + " sysctl -qw net.ipv4.ip_forward=1");
        const std::string masquerade = "add table ip nat; add chain ip nat post { type nat hook postrouting priority 100 ; }; ";
        // Unasked datagrams from outside are dropped before their connection entry is confirmed, as
        // a home router does: an entry of its own would take the tuple the punch needs.
        const std::string unasked = "add table ip filter; add chain ip filter input { type filter hook input priority 0 ; }; ";
        commands.push_back("ip netns exec " + a + " nft '" + masquerade + "add rule ip nat post oifname q2" + id + "l masquerade; " +
                           unasked + "add rule ip filter input iifname q2" + id + "l ct state new drop'");
        commands.push_back("ip netns exec " + b + " nft '" + masquerade + "add rule ip nat post oifname q3" + id + "r masquerade; " +
                           unasked + "add rule ip filter input iifname q3" + id + "r ct state new drop'");
        for (const std::string& command : commands)
            if (!Run(command))
            {
                why = "cannot build the namespaces: " + command;
                return;
            }
        ready = true;
    }
    ~PunchLab()
    {
        for (const std::string& name : names)
            Run("ip netns del " + name);
    }

    std::vector<std::string> names;
    std::string why;
    bool ready = false;
};

TEST(PeerPunchthrough, ClientAndServerBehindSeparateNatsReachEachOtherByGuid)
{
    PunchLab lab;
    if (!lab.ready)
        GTEST_SKIP() << "NAT namespaces: " << lab.why;
    const std::string guidFile = "/tmp/morix-punch-guid-" + std::to_string(getpid());
    std::remove(guidFile.c_str());
    morix::test::ChildResult facilitator;
    morix::test::ChildResult server;
    std::thread facilitating([&] {
        facilitator = morix::test::RunProgram(
            kNatIp, {"ip", "netns", "exec", lab.names[2], "/usr/bin/python3", "-E", "-s", kFacilitator, "198.51.100.1", "50005", "2"});
    });
    std::thread serving([&] {
        server = morix::test::RunProgram(
            kNatIp, {"ip", "netns", "exec", lab.names[4], SelfPath(), "--punch-server", "198.51.100.1", "50005", guidFile});
    });
    const morix::test::ChildResult client = morix::test::RunProgram(
        kNatIp, {"ip", "netns", "exec", lab.names[0], SelfPath(), "--punch-client", "198.51.100.1", "50005", guidFile});
    serving.join();
    facilitating.join();
    std::remove(guidFile.c_str());
    EXPECT_EQ(client.exitCode, 0) << client.output;
    EXPECT_EQ(server.exitCode, 0) << server.output;
    EXPECT_EQ(facilitator.exitCode, 0) << facilitator.output;
    EXPECT_EQ(facilitator.output, "punch\n");
}
} // namespace MORIX_TEST_LOCAL
