// The error check, the would-block test, numeric addresses, waits interrupted by signals, the
// bound datagram socket and the broadcast addresses of interfaces in a network namespace.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Runtime/Networking/Sockets/Tests/SocketTestPeer.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Exercises the free socket functions, mostly through tables of rows with hand-written
// expectations. errno is an input as well as a result here, so tests set it just before a call.
// Console and log text is collected by capture objects that live around the calls being checked.
// The signal test shares a timer and a counter with its handler, while the namespace test does its
// work in a forked child and compares the text that comes back.
struct CheckRow
{
    const char* name;
    int64_t result;
    // Put into errno just before the call. The success rows use a nonzero value, so that clearing
    // it to 0 can be seen.
    int errnoBefore;
    const char* message;
    // The errno value that turns a failed result into "no error". With 0 here, a result of -1 that
    // leaves errno at 0 also counts as no error, while EBADF does not match and is reported.
    int32_t ignored;
    bool error;
    int errnoAfter;
    const char* logged; // null: nothing logged
};

TEST(CheckSocketError, FollowsItsFourSteps)
{
    // The two rows that ignore EINPROGRESS differ in errno alone: EINPROGRESS gives false and no
    // record, ECONNREFUSED gives true and a record. The number at the end of a logged text is the
    // errno value, such as 9 for EBADF.
    const CheckRow rows[] = {
        {"success clears errno", 0, EBADF, "anything", 0, false, 0, nullptr},
        {"positive result", 12, EAGAIN, nullptr, 0, false, 0, nullptr},
        {"failure without a message", -1, EBADF, nullptr, 0, true, EBADF, nullptr},
        {"ignored errno", -1, EINPROGRESS, "connect failed", EINPROGRESS, false, EINPROGRESS, nullptr},
        {"failure leaving errno 0 with ignored 0", -1, 0, "connect failed", 0, false, 0, nullptr},
        {"failure with a message", -1, EBADF, "bind failed", 0, true, EBADF, "Socket: bind failed, error: Bad file descriptor(9)"},
        {"other errno than the ignored one", -1, ECONNREFUSED, "connect failed", EINPROGRESS, true, ECONNREFUSED,
         "Socket: connect failed, error: Connection refused(111)"},
    };
    for (const CheckRow& row : rows)
    {
        LogCapture log;
        // Set after the capture is built, since building it may itself change errno.
        errno = row.errnoBefore;
        EXPECT_EQ(CheckSocketError(row.result, row.message, row.ignored, 77), row.error) << row.name;
        EXPECT_EQ(errno, row.errnoAfter) << row.name;
        const std::vector<CapturedRecord> records = log.Records();
        if (row.logged == nullptr)
        {
            EXPECT_TRUE(records.empty()) << row.name;
            continue;
        }
        // An assertion that ends the test, because the lines below index the first record.
        ASSERT_EQ(records.size(), 1u) << row.name;
        EXPECT_EQ(records[0].message, row.logged) << row.name;
        EXPECT_EQ(records[0].identifier, 77) << row.name;
        // Masked, so the record may carry further mode bits beside the error bits.
        EXPECT_EQ(records[0].mode & kLogModeError, kLogModeError) << row.name;
    }
}

TEST(SocketWouldBlock, TellsWaitingFromFailure)
{
    const struct
    {
        int error;
        bool wouldBlock;
        // An interrupted call counts as would-block too, so EINTR is the row with both answers
        // true. Code that must tell a signal from an ordinary wait has to ask this second
        // question.
        bool interrupted;
    } rows[] = {{EAGAIN, true, false}, {EINPROGRESS, true, false}, {EINTR, true, true}, {ECONNRESET, false, false}, {0, false, false}};
    for (const auto& row : rows)
    {
        errno = row.error;
        EXPECT_EQ(SocketWouldBlock(), row.wouldBlock) << row.error;
        // Set again because the check above may have changed errno.
        errno = row.error;
        EXPECT_EQ(SocketInterrupted(), row.interrupted) << row.error;
    }
    SetSocketErrno(ENOTCONN);
    EXPECT_EQ(GetSocketErrno(), ENOTCONN);
    // The current error was just set to ENOTCONN, so this text has to come from the argument.
    EXPECT_STREQ(GetSocketErrorText(ECONNREFUSED).c_str(), "Connection refused");
}

struct ResolveRow
{
    const char* host;
    int32_t family;
    // The expected return value: the size of the address record, 16 for IPv4 and 28 for IPv6, or
    // -1 on failure.
    int32_t length;
    std::vector<uint8_t> bytes; // the address record as written out by hand
    const char* printed;        // the plain log line ("" none; a prefix for resolver texts)
};

TEST(ResolveNumericAddress, ResolvesNumericTextsOnly)
{
    // 7777 = 0x1E61, big-endian in the record.
    const std::vector<uint8_t> ipv4 = {2, 0, 0x1E, 0x61, 127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // The IPv4-mapped form ::ffff:127.0.0.1. In the 28-byte record the address starts at byte 8,
    // after family, port and flow information, so its bytes 10 and 11 (0xFF) land at 18 and 19 and
    // the IPv4 part at 20 to 23.
    std::vector<uint8_t> mapped(28, 0);
    mapped[0] = 10;
    mapped[2] = 0x1E;
    mapped[3] = 0x61;
    mapped[18] = 0xFF;
    mapped[19] = 0xFF;
    mapped[20] = 127;
    mapped[23] = 1;
    std::vector<uint8_t> loopback6(28, 0);
    loopback6[0] = 10;
    loopback6[2] = 0x1E;
    loopback6[3] = 0x61;
    loopback6[23] = 1;
    // An unspecified family is refused with a message of its own, while a text that does not fit
    // the family gets the resolver's. The "localhost" rows show that names are refused even where
    // the machine could resolve them.
    const ResolveRow rows[] = {
        {"127.0.0.1", kSocketFamilyIPv4, 16, ipv4, ""},
        {"127.0.0.1", kSocketFamilyIPv6, 28, mapped, ""},
        {"127.0.0.1", kSocketFamilyUnspecified, -1, {}, "invalid address {127.0.0.1} or port {7777}\n"},
        {"::1", kSocketFamilyIPv6, 28, loopback6, ""},
        {"::1", kSocketFamilyIPv4, -1, {}, "getaddrinfo: "},
        {"localhost", kSocketFamilyIPv4, -1, {}, "getaddrinfo: "},
        {"localhost", kSocketFamilyIPv6, -1, {}, "getaddrinfo: "},
    };
    for (const ResolveRow& row : rows)
    {
        ConsoleCapture console(true);
        uint8_t storage[128];
        // A nonzero fill, so that the check for a zeroed tail cannot pass on memory that happened
        // to be zero.
        std::memset(storage, 0xAB, sizeof(storage));
        EXPECT_EQ(ResolveNumericAddress(row.host, 7777, storage, sizeof(storage), row.family), row.length) << row.host << row.family;
        const std::string printed = console.Text();
        if (std::strlen(row.printed) == 0)
            EXPECT_EQ(printed, "") << row.host;
        else
            EXPECT_EQ(printed.rfind(row.printed, 0), 0u) << row.host << ": " << printed;
        // A failed row has no record to compare, and a length of -1 would make the ranges below
        // invalid.
        if (row.length < 0)
            continue;
        EXPECT_EQ(std::vector<uint8_t>(storage, storage + row.length), row.bytes) << row.host << row.family;
        // The rest of the storage is zeroed.
        EXPECT_TRUE(std::all_of(storage + row.length, storage + sizeof(storage), [](uint8_t b) { return b == 0; })) << row.host;
    }
    // Large enough for the 16-byte IPv4 record but not for the 28-byte IPv6 one.
    uint8_t small[16];
    EXPECT_EQ(ResolveNumericAddress("::1", 1, small, sizeof(small), kSocketFamilyIPv6), -1) << "storage too small for IPv6";
    // The storage would fit IPv4, so it is the null host that makes this fail.
    EXPECT_EQ(ResolveNumericAddress(nullptr, 1, small, sizeof(small), kSocketFamilyIPv4), -1);
}

TEST(SocketAddressToString, PrintsHostAndPortAndRefusesBadLengths)
{
    sockaddr_storage storage{};
    sockaddr_in* address = reinterpret_cast<sockaddr_in*>(&storage);
    address->sin_family = AF_INET;
    address->sin_port = htons(9000);
    inet_pton(AF_INET, "10.0.0.5", &address->sin_addr);
    const sockaddr* generic = reinterpret_cast<const sockaddr*>(&storage);
    EXPECT_STREQ(SocketAddressToString(generic, sizeof(sockaddr_in)).c_str(), "10.0.0.5:9000");
    char host[64];
    int32_t port = 0;
    SocketAddressToHostAndPort(generic, sizeof(sockaddr_in), host, sizeof(host), &port);
    EXPECT_STREQ(host, "10.0.0.5");
    EXPECT_EQ(port, 9000);

    sockaddr_in6 ipv6{};
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_port = htons(65535);
    inet_pton(AF_INET6, "::1", &ipv6.sin6_addr);
    EXPECT_STREQ(SocketAddressToString(reinterpret_cast<sockaddr*>(&ipv6), sizeof(ipv6)).c_str(), "::1:65535");

    // Lengths below the family's record, past the storage, and families nobody prints.
    const struct
    {
        const sockaddr* address;
        uint32_t length;
    } refused[] = {{generic, 8},           {generic, 0}, {reinterpret_cast<sockaddr*>(&ipv6), 16}, {generic, sizeof(sockaddr_storage) + 1},
                   {generic, 0xFFFFFFFFu}, {nullptr, 16}};
    for (const auto& row : refused)
    {
        ConsoleCapture console(true);
        EXPECT_STREQ(SocketAddressToString(row.address, row.length).c_str(), "xxxx:xx") << row.length;
        // Reset so that the -1 expected below must have been written by the call.
        port = 0;
        SocketAddressToHostAndPort(row.address, row.length, host, sizeof(host), &port);
        EXPECT_EQ(port, -1) << row.length;
        EXPECT_EQ(console.Text().rfind("getnameinfo: ", 0), 0u) << row.length;
    }
    // The length is acceptable now, which leaves the family as the reason for refusal.
    storage.ss_family = AF_UNIX;
    EXPECT_STREQ(SocketAddressToString(generic, sizeof(storage)).c_str(), "xxxx:xx");
}

// Atomic because the signal handler changes it while the test's code is interrupted at an
// arbitrary point.
std::atomic<int> s_Interruptions{0};
// Global because a plain signal handler gets no argument through which it could reach the timer.
timer_t s_Timer;
// After a second of interruptions the timer stops, so that a wait that starts its whole time
// over at each one still ends (and fails the test) instead of hanging.
void CountInterruption(int)
{
    // fetch_add returns the old value, so adding 1 gives the number of this signal. At 20 ms
    // apart, the 50th comes after 1 second, and the equality makes the stop happen once.
    if (s_Interruptions.fetch_add(1) + 1 == 50)
    {
        // An all-zero first expiry disarms a POSIX timer.
        const itimerspec stop = {};
        timer_settime(s_Timer, 0, &stop, nullptr);
    }
}

TEST(SocketWaits, InterruptedWaitEndsAfterTheRequestedTime)
{
    struct sigaction action
    {
    };
    action.sa_handler = &CountInterruption;
    struct sigaction previous
    {
    };
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    // A timer that interrupts this thread every 20 ms.
    sigevent event{};
    // Directs the signal at the thread named below. A signal sent to the whole process could land
    // on another thread and leave the wait undisturbed.
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGUSR1;
    event._sigev_un._tid = gettid();
    ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &event, &s_Timer), 0);
    // The first pair is the repeat interval, the second the delay before the first signal.
    const itimerspec every20ms = {{0, 20'000'000}, {0, 20'000'000}};
    UDPSocket socket;
    // Port 0 lets the system choose, and nothing is sent to the socket, so the wait has to run
    // into its time limit.
    ASSERT_TRUE(socket.Bind("127.0.0.1", 0));
    s_Interruptions = 0;
    timer_settime(s_Timer, 0, &every20ms, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const bool readable = socket.WaitForReadable(200);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The timer goes before the old handler comes back: a late SIGUSR1 under the default action
    // would end the process.
    timer_delete(s_Timer);
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_FALSE(readable);
    // Shows that the wait really was interrupted; 200 ms leave room for about ten signals.
    EXPECT_GE(s_Interruptions.load(), 5);
    // A wait that gave up at the first signal would end after about 20 ms.
    EXPECT_GE(elapsed, 170);
    // A wait that restarted its 200 ms at each signal would last until the timer stops at 1 second
    // and then 200 ms more, about 1,200 ms.
    EXPECT_LE(elapsed, 200 + 30 * kBuildSlowdown);
}

TEST(OpenBoundDatagramSocket, SecondBindOfAPortFails)
{
    int32_t family = -1;
    const int first = OpenBoundDatagramSocket(nullptr, 0, &family);
    ASSERT_GE(first, 0);
    EXPECT_EQ(family, kSocketFamilyIPv6);
    const uint16_t port = static_cast<uint16_t>(GetSocketLocalPort(first));
    EXPECT_GT(port, 0);
    ConsoleCapture console(true);
    // Reset, so that the family found after the failed call must come from that call.
    family = -1;
    EXPECT_EQ(OpenBoundDatagramSocket(nullptr, port, &family), -1);
    // The family of the result bound is written even though its bind failed.
    EXPECT_EQ(family, kSocketFamilyIPv6);
    EXPECT_EQ(console.Text(), "Socket: bind failed, error: Only one usage of each socket address (protocol/network address/port) is "
                              "normally permitted.\n");
    // Kept open until here, since the second bind fails because this socket holds the port.
    close(first);

    family = 99;
    const int ipv4 = OpenBoundDatagramSocket("127.0.0.1", 0, &family);
    EXPECT_GE(ipv4, 0);
    EXPECT_EQ(family, kSocketFamilyIPv4);
    close(ipv4);
    // Drops the bind message, because the last check needs the resolver's text at the very start.
    console.Take();
    family = 99;
    EXPECT_EQ(OpenBoundDatagramSocket("not a host", 0, &family), -1);
    // Resolving failed before there was a result to bind, so the family is left as it was.
    EXPECT_EQ(family, 99);
    EXPECT_EQ(console.Text().rfind("getaddrinfo: ", 0), 0u);
}

TEST(GetSocketLocalPort, AnswersMinusOneForNoSocket) { EXPECT_EQ(GetSocketLocalPort(-1), -1); }

TEST(GetBroadcastAddresses, EmptyArrayIsLeftUntouched)
{
    // A pattern that a stray write would change. A count of zero or less must give 0 without
    // storing an address.
    uint32_t sentinel[2] = {0xDEADBEEF, 0xDEADBEEF};
    EXPECT_EQ(GetBroadcastAddresses(nullptr, 16), 0);
    EXPECT_EQ(GetBroadcastAddresses(sentinel, 0), 0);
    EXPECT_EQ(GetBroadcastAddresses(sentinel, -3), 0);
    EXPECT_EQ(sentinel[0], 0xDEADBEEF);
}

// The broadcast addresses `ip -j addr` lists for interfaces that are up and broadcast, each
// once, in the order of the stored (network-order) word read as a little-endian integer.
constexpr char kExpectedBroadcasts[] = R"(ip -j addr | /usr/bin/python3 -E -s -c '
import json, socket, sys
found = set()
for link in json.load(sys.stdin):
    if "UP" in link["flags"] and "BROADCAST" in link["flags"]:
        found |= {a["broadcast"] for a in link.get("addr_info", []) if a["family"] == "inet" and "broadcast" in a}
print(" ".join(sorted(found, key=lambda a: int.from_bytes(socket.inet_aton(a), "little"))))
')";

TEST(GetBroadcastAddresses, ListsEachSubnetOfTheNamespaceOnce)
{
    const struct
    {
        const char* name;
        std::vector<std::string> setup;
        int count;
    } rows[] = {
        {"loopback only", {"ip link set lo up"}, 0},
        {"two addresses on one subnet",
         {"ip link set lo up", "ip link add m0 type veth peer name m1", "ip addr add 10.1.0.1/24 brd + dev m0",
          "ip addr add 10.1.0.2/24 brd + dev m1", "ip link set m0 up", "ip link set m1 up"},
         1},
        // 10.1.0.255 is stored as a smaller word than 10.0.2.255, though it is the larger address.
        {"two subnets",
         {"ip link set lo up", "ip link add m0 type veth peer name m1", "ip addr add 10.0.2.1/24 brd + dev m0",
          "ip addr add 10.1.0.2/24 brd + dev m1", "ip link set m0 up", "ip link set m1 up"},
         2},
        {"an interface that is down",
         {"ip link set lo up", "ip link add m0 type veth peer name m1", "ip addr add 10.0.2.1/24 brd + dev m0",
          "ip addr add 10.1.0.2/24 brd + dev m1", "ip link set m0 up"},
         1},
    };
    for (const auto& row : rows)
    {
        // The body runs in a forked child, where a failed expectation would not reach this
        // process. Everything to be checked therefore travels back as text.
        const std::string answer = RunInNetworkNamespace([&row]() {
            for (const std::string& command : row.setup)
                if (!RunCommand(command))
                    return "skip: the command failed: " + command;
            uint32_t addresses[16];
            const int count = GetBroadcastAddresses(addresses, 16);
            std::string text = std::to_string(count) + "\n";
            // The stored words are already in network order, as inet_ntoa wants them. Its result
            // sits in a static buffer, so it is copied into a string before the next call
            // overwrites it.
            for (int i = 0; i < count; ++i)
                text += std::string(inet_ntoa(in_addr{addresses[i]})) + " ";
            // Makes three lines: the count, the addresses found, and the addresses the ip command
            // reports.
            return text + "\n" + CommandText(kExpectedBroadcasts);
        });
        if (answer.rfind("skip: ", 0) == 0)
            GTEST_SKIP() << answer;
        std::istringstream lines(answer);
        std::string count;
        std::string listed;
        std::string expected;
        std::getline(lines, count);
        std::getline(lines, listed);
        std::getline(lines, expected);
        EXPECT_EQ(count, std::to_string(row.count)) << row.name;
        EXPECT_EQ(listed, expected.empty() ? expected : expected + " ") << row.name;
    }
}
} // namespace MORIX_TEST_LOCAL
