// A multicast group on the loopback interface of a network namespace, with a Python receiver
// in the group.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

#include "Runtime/Networking/Sockets/MulticastSocket.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Runtime/Networking/Sockets/Tests/SocketTestPeer.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Prints "ready" only after joining, so the test knows when a datagram can reach it. SO_REUSEADDR
// lets it share the port with the test's own socket, and the time-out turns a lost datagram into a
// failed script instead of a hang.
constexpr char kGroupReceiver[] = R"(
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('', int(sys.argv[2])))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, struct.pack('4s4s', socket.inet_aton(sys.argv[1]), bytes(4)))
print('ready')
s.settimeout(20)
for i in range(2):
    print(s.recv(100).decode())
)";

constexpr uint16_t kGroupPort = 47011;

std::string Option(const MulticastSocket& socket, int option)
{
    int value = -1;
    socklen_t length = sizeof(value);
    getsockopt(socket.GetHandle(), IPPROTO_IP, option, &value, &length);
    // The kernel may fill a single byte of the int and leave the rest of the initial -1, so a
    // length of 1 keeps the low byte only. If the call fails, the result reads "-1".
    return std::to_string(value & (length == 1 ? 0xFF : -1));
}

std::string RunGroup()
{
    // The route makes loopback the way to every multicast address. A failed command returns text
    // starting with "skip: ", which the test turns into a skip instead of a failure.
    for (const char* command : {"ip link set lo up", "ip link set lo multicast on", "ip route add 224.0.0.0/4 dev lo"})
        if (!RunCommand(command))
            return std::string("skip: the command failed: ") + command;
    // Each call is made in its own statement: the operands of one expression have no order.
    std::string out;
    LogCapture log;
    MulticastSocket socket;
    // Adds one transcript line with the values as numbers, bools as 0 or 1: "join" with two true
    // values becomes "join 1 1".
    auto line = [&out](const std::string& name, auto... values) {
        out += name;
        ((out += " " + std::to_string(values)), ...);
        out += "\n";
    };
    const bool initialized = socket.Initialize("239.1.2.3", kGroupPort, false);
    line("initialize", initialized);
    const bool joined = socket.Join();
    line("join", joined, socket.IsBound());
    const int port = GetSocketLocalPort(socket.GetHandle());
    SocketTestPeer receiver(kGroupReceiver, {"239.1.2.3", std::to_string(kGroupPort)});
    // Blocks until the receiver has joined; a datagram sent earlier would be lost to it, as UDP
    // keeps nothing for late members.
    out += receiver.ReadLine() + "\n";
    const bool ttl = socket.SetTTL(3);
    out += "ttl " + std::to_string(ttl) + " " + Option(socket, IP_MULTICAST_TTL) + "\n";
    const bool loopOff = socket.SetLoop(false);
    out += "loop off " + std::to_string(loopOff) + " " + Option(socket, IP_MULTICAST_LOOP) + "\n";
    // Must be on again before the sends, because the receiver and this socket are both on the
    // sending host and get the group's datagrams only through loopback.
    const bool loopOn = socket.SetLoop(true);
    out += "loop on " + std::to_string(loopOn) + " " + Option(socket, IP_MULTICAST_LOOP) + "\n";
    line("broadcast", socket.SetBroadcast(true));
    line("send", socket.Send("first", 5));
    out += receiver.ReadLine() + "\n";
    // Our own socket is in the group too, and loop is on.
    char buffer[32] = {};
    const bool readable = socket.WaitForReadable(kPeerWait.count());
    const int32_t count = socket.Receive(buffer, sizeof(buffer));
    out += "own " + std::to_string(readable) + " " + std::string(buffer, count > 0 ? static_cast<size_t>(count) : 0) + "\n";
    // Drops earlier messages so that the checks below see only what the second join and the later
    // calls logged.
    log.Clear();
    const bool joinedAgain = socket.Join();
    line("join again", joinedAgain, log.Contains("unable to join multicast group"));
    line("leave", socket.Leave());
    // Joining after a leave must work on the socket as it is already bound, hence the checks for
    // an unchanged port and no logged bind failure.
    const bool rejoined = socket.Join();
    out += "rejoin " + std::to_string(rejoined) + " same port " + std::to_string(GetSocketLocalPort(socket.GetHandle()) == port) +
           " bind logged " + std::to_string(log.Contains("bind failed")) + "\n";
    // The receiver's loop ends with this second datagram, so its exit status can be collected
    // afterwards.
    line("send", socket.Send("second", 6));
    out += receiver.ReadLine() + "\n";
    line("receiver", receiver.Wait());

    MulticastSocket undotted;
    log.Clear();
    // A name that is not a dotted address still initializes; the group becomes 0xFFFFFFFF, the
    // value inet_addr gives for text it cannot parse, and the failure shows only in Join.
    const bool undottedInitialized = undotted.Initialize("group.example", kGroupPort, false);
    const bool allOnes = undotted.GetGroupAddress().sin_addr.s_addr == 0xFFFFFFFFu;
    const bool undottedJoined = undotted.Join();
    line("undotted", undottedInitialized, allOnes, undottedJoined, log.Contains("Socket: unable to join multicast group, error: "));
    return out;
}

TEST(MulticastSocket, JoinsSendsLeavesAndJoinsAgainOnTheLoopback)
{
    const std::string answer = RunInNetworkNamespace(&RunGroup);
    if (answer.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << answer;
    // Comparing the whole transcript checks the order of the steps as well as their results.
    EXPECT_EQ(answer, "initialize 1\n"
                      "join 1 1\n"
                      "ready\n"
                      "ttl 1 3\n"
                      "loop off 1 0\n"
                      "loop on 1 1\n"
                      "broadcast 1\n"
                      "send 5\n"
                      "first\n"
                      "own 1 first\n"
                      "join again 0 1\n"
                      "leave 1\n"
                      "rejoin 1 same port 1 bind logged 0\n"
                      "send 6\n"
                      "second\n"
                      "receiver 0\n"
                      "undotted 1 1 0 1\n");
}

TEST(MulticastSocket, ReusesAddressesAndTakesTheGroupOnlyWhenBlockingModeWasSet)
{
    MulticastSocket socket;
    int reuse = 0;
    socklen_t length = sizeof(reuse);
    getsockopt(socket.GetHandle(), SOL_SOCKET, SO_REUSEADDR, &reuse, &length);
    // Already set before Initialize is called, so it comes from construction.
    EXPECT_EQ(reuse, 1);
    EXPECT_EQ(socket.GetSendRecvFlags(), 0x4000);
    EXPECT_TRUE(socket.Initialize("239.0.0.9", 5000, true));
    // The address holds the port in network byte order, so it is compared with the converted
    // value.
    EXPECT_EQ(socket.GetGroupAddress().sin_port, htons(5000));
    EXPECT_EQ(socket.GetGroupAddress().sin_family, AF_INET);
}
} // namespace MORIX_TEST_LOCAL
