// NAT type detection through real NATs: a client namespace behind a NAT namespace whose nftables
// rules make a full-cone, a port-restricted or a symmetric NAT, and the Python tester (written
// from the header) in a third namespace with two addresses. The client is this test program run
// again inside the client namespace ("--nat-client"). Skipped with a message without root, ip or
// nft.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "PlatformLayers/PeerNetwork/Tests/PeerTestSupport.h"
#include "Tools/TestSupport/ChildProgram.h"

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
