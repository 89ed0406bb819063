// Datagram and TCP sockets against Python's socket module on 127.0.0.1 and ::1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Runtime/Networking/Sockets/Tests/SocketTestPeer.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Sends one datagram from an IPv4 and one from an IPv6 socket to the dual-stack port, one from
// IPv4 to the IPv4-only port, prints how Python formats its own addresses as the dual-stack
// socket sees them, then prints each reply it gets.
constexpr char kDatagramPeer[] = R"(
import socket, sys
dual, v4only = int(sys.argv[1]), int(sys.argv[2])
s4 = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s4.bind(('127.0.0.1', 0))
s6 = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM); s6.bind(('::1', 0))
flags = socket.NI_NUMERICHOST | socket.NI_NUMERICSERV
h4, p4 = socket.getnameinfo(('::ffff:127.0.0.1', s4.getsockname()[1]), flags)
h6, p6 = socket.getnameinfo(('::1', s6.getsockname()[1]), flags)
h, p = socket.getnameinfo(('127.0.0.1', s4.getsockname()[1]), flags)
print(f'{h4}:{p4} {h6}:{p6} {h}:{p}')
s4.sendto(b'from-ipv4', ('127.0.0.1', dual))
s6.sendto(b'from-ipv6', ('::1', dual))
s4.sendto(b'to-ipv4-socket', ('127.0.0.1', v4only))
for s in (s4, s6):
    s.settimeout(20)
    data, address = s.recvfrom(100)
    print(data.decode())
)";

struct ReceivedDatagram
{
    std::string data;
    std::string from;
    uint32_t addressLength = 0;
};

ReceivedDatagram ReceiveOne(UDPSocket& socket)
{
    ReceivedDatagram received;
    if (!socket.WaitForReadable(kPeerWait.count()))
        return received;
    char buffer[256];
    sockaddr_storage address{};
    uint32_t length = sizeof(address);
    const int32_t count = socket.ReceiveFrom(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&address), &length);
    if (count < 0)
        return received;
    received.data.assign(buffer, static_cast<size_t>(count));
    received.from = SocketAddressToString(reinterpret_cast<sockaddr*>(&address), length).c_str();
    received.addressLength = length;
    EXPECT_EQ(socket.GetReceiveInfo().address, reinterpret_cast<sockaddr*>(&address));
    EXPECT_EQ(socket.GetReceiveInfo().addressLength, length);
    return received;
}

TEST(UDPSocket, ExchangesDatagramsWithBothFamiliesThroughOneDualStackSocket)
{
    int32_t family = -1;
    const int32_t handle = OpenBoundDatagramSocket(nullptr, 0, &family);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(family, kSocketFamilyIPv6);
    UDPSocket dual(handle);
    dual.SetFamily(family);
    EXPECT_TRUE(dual.OwnsHandle());
    EXPECT_EQ(fcntl(handle, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    EXPECT_EQ(fcntl(handle, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    UDPSocket v4only;
    ASSERT_TRUE(v4only.Bind("127.0.0.1", 0));
    const int32_t dualPort = GetSocketLocalPort(handle);
    ASSERT_GT(dualPort, 0);

    SocketTestPeer peer(kDatagramPeer, {std::to_string(dualPort), std::to_string(GetSocketLocalPort(v4only.GetHandle()))});
    const std::string names = peer.ReadLine();
    const std::string mapped = names.substr(0, names.find(' '));
    const std::string rest = names.substr(names.find(' ') + 1);
    const std::string ipv6 = rest.substr(0, rest.find(' '));
    const std::string plain = rest.substr(rest.find(' ') + 1);
    ASSERT_EQ(mapped.rfind("::ffff:127.0.0.1:", 0), 0u) << names;

    std::vector<ReceivedDatagram> received = {ReceiveOne(dual), ReceiveOne(dual)};
    std::sort(received.begin(), received.end(), [](const auto& a, const auto& b) { return a.data < b.data; });
    EXPECT_EQ(received[0].data, "from-ipv4");
    EXPECT_EQ(received[0].from, mapped);
    EXPECT_EQ(received[0].addressLength, 28u);
    EXPECT_EQ(received[1].data, "from-ipv6");
    EXPECT_EQ(received[1].from, ipv6);
    EXPECT_EQ(received[1].addressLength, 28u);
    const ReceivedDatagram direct = ReceiveOne(v4only);
    EXPECT_EQ(direct.data, "to-ipv4-socket");
    EXPECT_EQ(direct.from, plain);
    EXPECT_EQ(direct.addressLength, 16u);

    // Replies to each sender, through the address the peer would use.
    for (const char* reply : {"reply-ipv4", "reply-ipv6"})
    {
        const bool toIPv4 = std::string(reply) == "reply-ipv4";
        const std::string& text = toIPv4 ? mapped : ipv6;
        const std::string host = text.substr(0, text.rfind(':'));
        const uint16_t port = static_cast<uint16_t>(std::stoi(text.substr(text.rfind(':') + 1)));
        sockaddr_storage address{};
        const int32_t length = ResolveNumericAddress(toIPv4 ? "127.0.0.1" : host.c_str(), port, &address, sizeof(address), family);
        ASSERT_EQ(length, 28);
        errno = EBADF;
        const size_t size = std::string(reply).size();
        EXPECT_EQ(dual.SendTo(reply, size, reinterpret_cast<sockaddr*>(&address), static_cast<uint32_t>(length)),
                  static_cast<int32_t>(size));
        EXPECT_EQ(errno, 0);
        EXPECT_EQ(dual.GetSendInfo().address, reinterpret_cast<sockaddr*>(&address));
        EXPECT_EQ(dual.GetSendInfo().addressLength, static_cast<uint32_t>(length));
    }
    EXPECT_EQ(peer.ReadLine(), "reply-ipv4");
    EXPECT_EQ(peer.ReadLine(), "reply-ipv6");
    EXPECT_EQ(peer.Wait(), 0);
}

TEST(UDPSocket, EmptyNonBlockingSocketWouldBlock)
{
    UDPSocket socket;
    ASSERT_TRUE(socket.Bind("127.0.0.1", 0));
    char buffer[16];
    sockaddr_storage address{};
    uint32_t length = sizeof(address);
    EXPECT_EQ(socket.ReceiveFrom(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&address), &length), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_TRUE(SocketWouldBlock());
}

TEST(UDPSocket, FlagsOwnershipAndAdoption)
{
    UDPSocket owned;
    ASSERT_GE(owned.GetHandle(), 0);
    EXPECT_EQ(owned.GetSendRecvFlags(), 0x4000);
    EXPECT_EQ(owned.GetFamily(), kSocketFamilyIPv4);
    EXPECT_TRUE(owned.OwnsHandle());

    int unownedHandle = -1;
    {
        UDPSocket unowned{UDPSocketOwnership::kUnowned};
        unownedHandle = unowned.GetHandle();
        EXPECT_FALSE(unowned.OwnsHandle());
    }
    EXPECT_NE(fcntl(unownedHandle, F_GETFD), -1) << "an unowned handle must outlive its object";
    int ownedHandle = -1;
    {
        UDPSocket adopted(unownedHandle);
        EXPECT_TRUE(adopted.OwnsHandle());
        EXPECT_EQ(adopted.GetFamily(), 0);
        ownedHandle = adopted.GetHandle();
        adopted.CloseIfOwned();
        EXPECT_FALSE(adopted.OwnsHandle());
        EXPECT_EQ(fcntl(ownedHandle, F_GETFD), -1);
        // A new handle may take the old number: the object must not close it again.
        const int reused = socket(AF_INET, SOCK_DGRAM, 0);
        EXPECT_EQ(reused, ownedHandle);
        ownedHandle = reused;
    }
    EXPECT_NE(fcntl(ownedHandle, F_GETFD), -1);
    close(ownedHandle);

    LogCapture log;
    ConsoleCapture console(true);
    {
        UDPSocket nothing(-1);
        EXPECT_FALSE(nothing.OwnsHandle());
    }
    EXPECT_TRUE(log.Contains("failed to set blocking mode"));
    EXPECT_EQ(console.Text(), "Error: cannot set socket in non block mode\n");
}

TEST(UDPSocket, BindRefusesBadTextsAndMissingHandles)
{
    LogCapture log;
    UDPSocket socket;
    const int handle = socket.GetHandle();
    EXPECT_FALSE(socket.Bind("999.1.2.3", 0));
    EXPECT_TRUE(log.Contains("Wrong ip address {999.1.2.3}"));
    EXPECT_FALSE(socket.OwnsHandle());
    EXPECT_EQ(fcntl(handle, F_GETFD), -1);

    UDPSocket first;
    ASSERT_TRUE(first.Bind(nullptr, 0));
    UDPSocket second;
    EXPECT_FALSE(second.Bind("127.0.0.1", static_cast<uint16_t>(GetSocketLocalPort(first.GetHandle()))));
}

// A listener that accepts every connection and prints a line for each.
constexpr char kAcceptingListener[] = R"(
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', int(sys.argv[1]) if len(sys.argv) > 1 else 0)); s.listen(16)
print(s.getsockname()[1])
s.settimeout(30)
while True:
    c, a = s.accept()
    print('accepted')
)";

// A listener with a backlog of 0 that never accepts: past the first queued connection the
// kernel drops the handshakes, so the next connects stay pending.
constexpr char kFullListener[] = R"(
import socket, sys
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(0)
print(s.getsockname()[1])
sys.stdin.read()
)";

TEST(ConnectTCP, ConnectsWithEveryTimeoutForm)
{
    SocketTestPeer peer(kAcceptingListener);
    const int port = std::stoi(peer.ReadLine());
    LogCapture log;
    const int waited = ConnectTCP("127.0.0.1", static_cast<uint16_t>(port), 500, false, true);
    ASSERT_GE(waited, 0);
    EXPECT_EQ(peer.ReadLine(), "accepted");
    EXPECT_EQ(fcntl(waited, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    const int pending = ConnectTCP("127.0.0.1", static_cast<uint16_t>(port), -1, false, true);
    ASSERT_GE(pending, 0);
    EXPECT_EQ(PollConnectCompletion(pending, kPeerWait.count()), 0);
    EXPECT_EQ(peer.ReadLine(), "accepted");
    const int quick = ConnectTCP("127.0.0.1", static_cast<uint16_t>(port), 0, true, false);
    EXPECT_TRUE(quick >= 0 || errno == EINPROGRESS) << errno;
    EXPECT_TRUE(log.Records().empty());
    for (int handle : {waited, pending, quick})
        if (handle >= 0)
            close(handle);
}

TEST(ConnectTCP, PendingConnectTimesOutWithInProgress)
{
    SocketTestPeer peer(kFullListener);
    const int port = std::stoi(peer.ReadLine());
    std::vector<int> handles;
    int stuck = -1;
    for (int attempt = 0; attempt < 8 && stuck < 0; ++attempt)
    {
        const int handle = ConnectTCP("127.0.0.1", static_cast<uint16_t>(port), -1, false, true);
        ASSERT_GE(handle, 0);
        handles.push_back(handle);
        if (PollConnectCompletion(handle, 200) != 0)
        {
            EXPECT_EQ(errno, EINPROGRESS);
            stuck = handle;
        }
    }
    ASSERT_GE(stuck, 0) << "no connect stayed pending";
    EXPECT_EQ(PollConnectCompletion(stuck, 0), -1);
    EXPECT_EQ(errno, EINPROGRESS);
    LogCapture log;
    EXPECT_EQ(ConnectTCP("127.0.0.1", static_cast<uint16_t>(port), 0, false, true), -1);
    EXPECT_EQ(errno, EINPROGRESS);
    EXPECT_TRUE(log.Contains("Socket: connect failed, error: Operation now in progress(115)"));
    for (int handle : handles)
        close(handle);
}

std::vector<int32_t> s_Removed;
void RecordRemoval(int32_t identifier) { s_Removed.push_back(identifier); }

TEST(ConnectTCP, RefusedConnectLogsOnceAndSuccessClearsItsEntries)
{
    // A port nobody listens on: bound, noted and closed.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const int port = GetSocketLocalPort(probe);
    close(probe);

    // The identifier as an independent CRC-32 computes it: address, 4 zero bytes, port.
    SocketTestPeer crc("import zlib, sys; p = int(sys.argv[1]); v = zlib.crc32(bytes([127, 0, 0, 1, 0, 0, 0, 0]) + p.to_bytes(2, 'big'));"
                       " print(v - (1 << 32) if v >= 1 << 31 else v)",
                       {std::to_string(port)});
    const int32_t expected = std::stoi(crc.ReadLine());
    address.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(static_cast<int32_t>(SocketAddressIdentifier(&address)), expected);

    s_Removed.clear();
    SetRemoveMessagesHook(&RecordRemoval);
    {
        LogCapture log;
        EXPECT_EQ(ConnectTCP("127.0.0.1", static_cast<uint16_t>(port), 2000, false, true), -1);
        int plain = 0;
        for (const CapturedRecord& record : log.Records())
        {
            EXPECT_EQ(record.identifier, expected) << record.message;
            plain += record.message == "connect failed" ? 1 : 0;
        }
        EXPECT_EQ(plain, 1);
        EXPECT_TRUE(log.Contains("Socket: connect failed, error: Connection refused(111)"));
        // Silent, or without the log-failure flag: nothing.
        log.Clear();
        EXPECT_EQ(ConnectTCP("127.0.0.1", static_cast<uint16_t>(port), 2000, false, false), -1);
        EXPECT_EQ(ConnectTCP("127.0.0.1", static_cast<uint16_t>(port), 2000, true, true), -1);
        EXPECT_TRUE(log.Records().empty());
    }
    EXPECT_TRUE(s_Removed.empty());
    SocketTestPeer listener(kAcceptingListener, {std::to_string(port)});
    ASSERT_EQ(listener.ReadLine(), std::to_string(port));
    const int handle = ConnectTCP("127.0.0.1", static_cast<uint16_t>(port), 2000, false, true);
    SetRemoveMessagesHook(nullptr);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(s_Removed, std::vector<int32_t>{expected});
    if (handle >= 0)
        close(handle);
}

TEST(Socket, SendToClosedPeerRaisesNoSignal)
{
    SocketTestPeer peer(R"(
import socket
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(1)
print(s.getsockname()[1])
c, a = s.accept(); c.close()
print('closed')
)");
    const int port = std::stoi(peer.ReadLine());
    Socket stream(ConnectTCP("127.0.0.1", static_cast<uint16_t>(port), 2000, false, true));
    ASSERT_GE(stream.GetHandle(), 0);
    ASSERT_EQ(peer.ReadLine(), "closed");
    char block[4096] = {};
    int32_t result = 0;
    // The first sends may still be taken; once the reset is back, a send fails with EPIPE.
    for (int i = 0; i < 1000 && result >= 0; ++i)
    {
        stream.WaitForWritable(100);
        result = stream.Send(block, sizeof(block));
        if (result < 0 && SocketWouldBlock())
            result = 0;
    }
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << errno;
}
} // namespace MORIX_TEST_LOCAL
