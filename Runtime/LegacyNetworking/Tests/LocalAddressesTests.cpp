// The local addresses of interfaces in network namespaces, compared with what `ip` lists; the
// checksum against an independent RFC 1071 sum; the free local port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "Runtime/LegacyNetworking/LocalAddresses.h"
#include "Runtime/Networking/Sockets/Tests/SocketTestPeer.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// The IPv4 addresses of interfaces that are up, in the order `ip -j addr` lists them, without
// 127.0.0.1, at most 10.
constexpr char kListedAddresses[] = R"(ip -j addr | /usr/bin/python3 -E -s -c '
import json, sys
found = [a["local"] for link in json.load(sys.stdin) if "UP" in link["flags"]
         for a in link.get("addr_info", []) if a["family"] == "inet" and a["local"] != "127.0.0.1"]
print(" ".join(found[:10]))
')";

std::vector<std::string> InterfaceCommands(const std::vector<std::string>& addresses, bool secondUp = true)
{
    std::vector<std::string> commands = {"ip link set lo up", "ip link add m0 type veth peer name m1", "ip link set m0 up"};
    if (secondUp)
        commands.push_back("ip link set m1 up");
    for (size_t i = 0; i < addresses.size(); ++i)
        commands.push_back("ip addr add " + addresses[i] + "/24 dev " + (addresses[i].rfind("10.2.", 0) == 0 ? "m1" : "m0"));
    return commands;
}

// Each row sets up its own network namespace and compares three things from inside it: the count
// and public verdict, the addresses the code lists, and those `ip` lists. The addresses are
// compared as one string, so their order counts too.
TEST(LocalAddresses, ListTheNamespacesInterfacesAndJudgeTheLastOne)
{
    std::vector<std::string> eleven;
    for (int i = 1; i <= 11; ++i)
        eleven.push_back("10.1.0." + std::to_string(i * 3));
    const struct
    {
        const char* name;
        std::vector<std::string> setup;
        int count;
        bool isPublic;
    } rows[] = {
        {"loopback only", {"ip link set lo up"}, 0, false},
        {"loopback and a private address", InterfaceCommands({"192.168.3.4"}), 1, false},
        {"a public address listed last", InterfaceCommands({"192.168.3.4", "8.8.4.4"}), 2, true},
        {"a private address listed last", InterfaceCommands({"8.8.4.4", "192.168.3.4"}), 2, false},
        {"eleven addresses", InterfaceCommands(eleven), 10, false},
        {"an interface that is down", InterfaceCommands({"10.1.1.1", "10.2.2.2"}, false), 1, false},
    };
    for (const auto& row : rows)
    {
        // The result comes back as one string, so a setup command that fails is reported through a
        // "skip: " prefix and the test is skipped outside.
        const std::string answer = RunInNetworkNamespace([&row]() {
            for (const std::string& command : row.setup)
                if (!RunCommand(command))
                    return "skip: the command failed: " + command;
            char addresses[kLocalAddressSlots][kLocalAddressTextSize];
            const int count = GetLocalIPv4Addresses(addresses);
            // The bool prints as 0 or 1, so two addresses with a public one last give "2 1".
            std::string text = std::to_string(count) + " " + std::to_string(HavePublicAddress()) + "\n";
            for (int i = 0; i < count; ++i)
                text += std::string(i > 0 ? " " : "") + addresses[i];
            // With no addresses the second line is empty, which matches the empty line the Python
            // script prints.
            return text + "\n" + CommandText(kListedAddresses);
        });
        if (answer.rfind("skip: ", 0) == 0)
            GTEST_SKIP() << answer;
        std::istringstream lines(answer);
        std::string verdict;
        std::string listed;
        std::string expected;
        std::getline(lines, verdict);
        std::getline(lines, listed);
        std::getline(lines, expected);
        EXPECT_EQ(verdict, std::to_string(row.count) + " " + std::to_string(row.isPublic)) << row.name;
        EXPECT_EQ(listed, expected) << row.name;
    }
}

TEST(LocalAddresses, LocalIPFollowsTheDefaultRouteOrFallsBack)
{
    const struct
    {
        const char* name;
        std::vector<std::string> setup;
        const char* expected; // null: what `ip route get` names as the source
    } rows[] = {
        {"a default route",
         {"ip link set lo up", "ip link add m0 type veth peer name m1", "ip link set m0 up", "ip link set m1 up",
          "ip addr add 10.7.0.9/24 dev m1", "ip addr add 10.5.0.2/24 dev m0", "ip route add default via 10.5.0.1"},
         nullptr},
        {"no default route, one address",
         {"ip link set lo up", "ip link add m0 type veth peer name m1", "ip link set m0 up", "ip addr add 10.5.0.2/24 dev m0"},
         "10.5.0.2"},
        {"no default route, loopback only", {"ip link set lo up"}, "0.0.0.0"},
    };
    for (const auto& row : rows)
    {
        const std::string answer = RunInNetworkNamespace([&row]() {
            for (const std::string& command : row.setup)
                if (!RunCommand(command))
                    return "skip: the command failed: " + command;
            const std::string route = CommandText(std::string("ip -o route get ") + GetLocalIPProbeAddress() +
                                                  " 2>/dev/null | sed -n 's/.* src \\([0-9.]*\\).*/\\1/p'");
            return std::string(GetLocalIP().c_str()) + "\n" + route;
        });
        if (answer.rfind("skip: ", 0) == 0)
            GTEST_SKIP() << answer;
        const std::string local = answer.substr(0, answer.find('\n'));
        std::string route = answer.substr(answer.find('\n') + 1);
        // The command's output ends in a newline that the local address lacks.
        while (!route.empty() && route.back() == '\n')
            route.pop_back();
        if (row.expected == nullptr)
        {
            // The fixed value is checked as well, so two equally wrong or empty answers cannot
            // pass.
            EXPECT_EQ(local, "10.5.0.2") << row.name;
            EXPECT_EQ(local, route) << row.name;
        }
        else
        {
            EXPECT_EQ(local, row.expected) << row.name;
            // An empty route shows that the namespace really had none and the fallback was used.
            EXPECT_EQ(route, "") << row.name;
        }
    }
}

TEST(LocalAddresses, PrivateRangesEndAtTheirEdges)
{
    const struct
    {
        const char* address;
        bool isPrivate;
    } rows[] = {{"10.0.0.0", false},      {"10.0.0.1", true},         {"10.255.255.254", true},  {"10.255.255.255", false},
                {"169.254.0.1", true},    {"169.254.255.255", false}, {"172.15.255.255", false}, {"172.16.0.1", true},
                {"172.31.255.254", true}, {"172.32.0.1", false},      {"192.168.0.0", false},    {"192.168.3.4", true},
                {"127.0.0.1", true},      {"127.0.0.2", false},       {"8.8.4.4", false}};
    for (const auto& row : rows)
    {
        in_addr address{};
        ASSERT_EQ(inet_pton(AF_INET, row.address, &address), 1);
        // The range check takes host byte order, while the text conversion below takes the network
        // order of s_addr.
        EXPECT_EQ(IsPrivateIPv4Address(ntohl(address.s_addr)), row.isPrivate) << row.address;
        EXPECT_STREQ(IPv4AddressToString(address.s_addr).c_str(), row.address);
    }
}

TEST(InternetChecksum, MatchesAnIndependentSumForOddAndEvenLengths)
{
    // In the carry row the little-endian words FFFF + FFFF + 0001 give 1FFFF, which folds to 10000
    // and then to 1, so the checksum is FFFE. The last row sums 100000 words of FFFF, about 6.5
    // billion, above the 32-bit limit of about 4.3 billion.
    const std::vector<std::vector<uint8_t>> rows = {
        {},
        {0x45},
        {0x45, 0x00, 0x00, 0x54},
        {0x08, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x01, 0xAB},
        // One fold carries again here.
        {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        // Past what a 32-bit sum holds.
        std::vector<uint8_t>(200001, 0xFF),
    };
    std::string hex;
    for (const auto& row : rows)
    {
        // A long row of one byte goes to the model as the byte and the count.
        if (row.size() > 1000)
        {
            // Written out, this row would be 400002 hex digits, more than Linux accepts in a
            // single program argument.
            hex += "ff*" + std::to_string(row.size()) + " ";
            continue;
        }
        for (uint8_t byte : row)
        {
            char text[3];
            std::snprintf(text, sizeof(text), "%02x", byte);
            hex += text;
        }
        // The space ends a row rather than separating two, so the empty first row survives as an
        // empty field. The model drops the one extra field after the last space.
        hex += " ";
    }
    // RFC 1071 over 16-bit words read in the machine's (little-endian) memory order, an odd last
    // byte added as it is, with Python's unbounded integers and every carry folded.
    SocketTestPeer model(R"(
import sys
rows = sys.argv[1].split(' ')[:-1]
for row in rows:
    if '*' in row:
        byte, count = row.split('*')
        data = bytes.fromhex(byte) * int(count)
    else:
        data = bytes.fromhex(row)
    total = sum(int.from_bytes(data[i:i + 2], 'little') for i in range(0, len(data) - 1, 2))
    if len(data) % 2:
        total += data[-1]
    while total >> 16:
        total = (total >> 16) + (total & 0xFFFF)
    print(~total & 0xFFFF)
)",
                         {hex});
    // The model prints one line per row in the order sent, so both sides stay in step.
    for (const auto& row : rows)
    {
        const std::string expected = model.ReadLine();
        // std::stoi throws on an empty string, so a model that gave no answer has to end the test
        // here.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(InternetChecksum(row.data(), row.size()), std::stoi(expected)) << row.size();
    }
}

TEST(GetFreeLocalPort, AnswersAPortThatCanBeBoundAgain)
{
    const uint16_t port = GetFreeLocalPort();
    // Binding to port 0 lets the kernel choose a port and would succeed, so a 0 must be ruled out
    // before the bind can prove anything.
    ASSERT_GT(port, 0);
    const int handle = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // SO_REUSEADDR is not set, so the bind fails if a UDP socket still holds the port. A failure
    // here does not end the test, so the socket is still closed.
    EXPECT_EQ(bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(handle);
}
} // namespace MORIX_TEST_LOCAL
