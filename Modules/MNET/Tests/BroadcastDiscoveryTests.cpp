// Broadcast discovery: the start checks as one table with the stop and the reactor's return to
// idle, and, in a pair of network namespaces joined by a veth link (root only), the engine's
// discovery packets as a Python receiver reads them and a Python sender's packets becoming (or
// not) broadcast events with their sender and payload.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Modules/MNET/Host/HostBroadcast.h"
#include "Modules/MNET/Host/NetHost.h"
#include "Modules/MNET/Library/BroadcastDiscovery.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Tests/NetworkLab.h"
#include "Modules/MNET/Tests/PythonPeer.h"
#include "Modules/MNET/Threads/NetTransportThreads.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;
using morix::mnet::test::NamespaceVisit;
using morix::mnet::test::PythonPeer;
using morix::mnet::test::RunCommand;
using morix::mnet::test::VethLab;

GlobalConfig DiscoveryGlobal()
{
    GlobalConfig config;
    config.ThreadPoolSize = 1;
    config.ReactorModel = kFixRateReactor;
    config.MaxPacketSize = 1200;
    return config;
}

bool WaitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct StartRow
{
    const char* name;
    int32_t port;
    int32_t key;
    int32_t version;
    int32_t subversion;
    int32_t payloadSize;
    bool started;
    uint8_t error;
    const char* line;
};

TEST(BroadcastDiscovery, StartChecksItsParametersInOrderAndRunsUntilTheReactorTakesTheStop)
{
    NetLibraryManager manager(DiscoveryGlobal());
    // One broadcast address whatever the machine has: the loopback net's.
    BroadcastDiscovery& discovery = manager.GetBroadcastDiscovery();
    discovery.addresses[0] = htonl(0x7FFFFFFFu);
    discovery.addressCount = 1;
    // Declared before the threads, so that they stop before the host goes.
    const HostTopology topology(ConnectionConfig(), 2);
    NetHost host(manager, topology);
    NetTransportThreads threads(manager);
    ASSERT_TRUE(threads.Start());
    const int32_t hostId = host.OpenPublished("127.0.0.1", 0);
    ASSERT_GE(hostId, 0);
    {
        morix::test::ConsoleCapture console;
        StopBroadcastDiscovery(manager);
        EXPECT_NE(console.Text().find("Broadcasting socket doesn't exist"), std::string::npos);
        EXPECT_FALSE(IsBroadcastDiscoveryRunning(manager));
    }
    const char* kParameters =
        "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < 0xFFFFFFFF";
    const int32_t kLargest = 1200 - 49;
    const std::vector<StartRow> rows = {
        {"port 65535", 65535, 1, 1, 1, 0, false, kErrBadOperation, kParameters},
        {"port 0", 0, 1, 1, 1, 0, false, kErrBadOperation, kParameters},
        {"key 0x80000000", 9000, int32_t(0x80000000u), 1, 1, 0, false, kErrBadOperation, kParameters},
        {"version negative", 9000, 1, -1, 1, 0, false, kErrBadOperation, kParameters},
        {"subversion negative", 9000, 1, 1, -5, 0, false, kErrBadOperation, kParameters},
        {"payload one too long", 9000, 1, 1, 1, kLargest + 1, false, kErrMessageTooLong, "Broadcast message is too long to be sent"},
        {"port 65534", 65534, 1, 1, 1, 0, true, kErrOk, nullptr},
        {"key 0", 9000, 0, 0, 0, 0, true, kErrOk, nullptr},
        {"payload at the largest", 9000, 0x7FFFFFFF, 2, 3, kLargest, true, kErrOk, nullptr},
    };
    std::vector<uint8_t> payload(size_t(kLargest + 1), 0x5A);
    for (const StartRow& row : rows)
    {
        morix::test::ConsoleCapture console;
        uint8_t error = 0xEE;
        const bool started = StartBroadcastDiscoveryWithData(manager, hostId, row.port, row.key, row.version, row.subversion,
                                                             payload.data(), row.payloadSize, 10, error);
        EXPECT_EQ(started, row.started) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        EXPECT_EQ(IsBroadcastDiscoveryRunning(manager), row.started) << row.name;
        if (row.line != nullptr)
        {
            EXPECT_NE(console.Text().find(row.line), std::string::npos) << row.name << ": " << console.Text();
        }
        if (!row.started)
            continue;
        // The packet: connection 0, type 9, the host's own port, the credentials, the payload.
        const BroadcastRecord& record = *discovery.record;
        ASSERT_EQ(record.length, uint16_t(row.payloadSize + 49)) << row.name;
        EXPECT_EQ(ntohs(record.destinationPort), uint16_t(row.port)) << row.name;
        uint8_t expected[49] = {0, 0, 9};
        const uint32_t port = uint32_t(host.GetProtocol().GetLocalPort());
        expected[3] = uint8_t(port >> 8);
        expected[4] = uint8_t(port);
        const uint32_t fields[3] = {uint32_t(row.key), uint32_t(row.version), uint32_t(row.subversion)};
        const int offsets[3] = {5, 41, 45};
        for (int f = 0; f < 3; ++f)
            for (int b = 0; b < 4; ++b)
                expected[offsets[f] + b] = uint8_t(fields[f] >> (24 - 8 * b));
        EXPECT_EQ(std::memcmp(record.packet, expected, 49), 0) << row.name;
        EXPECT_EQ(std::memcmp(record.packet + 49, payload.data(), size_t(row.payloadSize)), 0) << row.name;
        // A second start while running is refused; a stop is taken by the reactor.
        EXPECT_FALSE(StartBroadcastDiscoveryWithoutData(manager, hostId, 9001, 1, 1, 1, 10, error)) << row.name;
        EXPECT_EQ(error, kErrBadOperation);
        EXPECT_NE(console.Text().find("Broadcast discovery has been already running. Stop discovery first before repeat this call"),
                  std::string::npos);
        StopBroadcastDiscovery(manager);
        EXPECT_TRUE(IsBroadcastDiscoveryRunning(manager)) << "running until the reactor takes the stop";
        ASSERT_TRUE(WaitFor([&] { return !IsBroadcastDiscoveryRunning(manager); })) << row.name;
    }
    // Hosts the check refuses: an id out of range and the web-socket id.
    for (const int32_t bad : {hostId + 5, int32_t(kWebSocketHostId)})
    {
        uint8_t error = 0;
        EXPECT_FALSE(StartBroadcastDiscoveryWithoutData(manager, bad, 9000, 1, 1, 1, 10, error));
        EXPECT_EQ(error, kErrBadHost);
    }
    // Addresses that could not be listed, and none.
    for (const int32_t count : {-1, 0})
    {
        discovery.addressCount = count;
        morix::test::ConsoleCapture console;
        uint8_t error = 0;
        EXPECT_FALSE(StartBroadcastDiscoveryWithoutData(manager, hostId, 9000, 1, 1, 1, 10, error));
        EXPECT_EQ(error, kErrBadOperation);
        EXPECT_NE(console.Text().find("By some reason host doesn't have broadcast addreses"), std::string::npos);
    }
    threads.Stop();
    host.Close();
}

TEST(BroadcastDiscovery, AMachineWithLoopbackOnlyHasNoBroadcastAddresses)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    const std::string name = "mxbl" + std::to_string(::getpid());
    if (!RunCommand("ip netns add " + name))
        GTEST_SKIP() << "no network namespace could be made";
    // The namespace goes whatever the test's end (a failed assertion included).
    struct Removal
    {
        std::string name;
        ~Removal() { RunCommand("ip netns del " + name); }
    } removal{name};
    // A root that can add a namespace but not reach into it (a chroot without its own netns
    // mount) cannot hold this test.
    if (!RunCommand("ip -n " + name + " link set lo up"))
        GTEST_SKIP() << "the namespace's loopback could not be brought up";
    {
        NamespaceVisit visit(name);
        ASSERT_TRUE(visit.entered);
        NetLibraryManager manager(DiscoveryGlobal());
        EXPECT_EQ(manager.GetBroadcastDiscovery().addressCount, 0);
        const HostTopology topology(ConnectionConfig(), 2);
        NetHost host(manager, topology);
        const int32_t hostId = host.OpenPublished("127.0.0.1", 0);
        ASSERT_GE(hostId, 0);
        morix::test::ConsoleCapture console;
        uint8_t error = 0;
        EXPECT_FALSE(StartBroadcastDiscoveryWithoutData(manager, hostId, 9000, 1, 1, 1, 10, error));
        EXPECT_EQ(error, kErrBadOperation);
        EXPECT_NE(console.Text().find("By some reason host doesn't have broadcast addreses"), std::string::npos);
        host.Close();
    }
}

TEST(BroadcastDiscovery, TheEnginesPacketsReachAReceiverOnTheLinkByteForByte)
{
    VethLab lab;
    if (!lab.ready)
        GTEST_SKIP() << "needs root and iproute2 for a veth pair in two namespaces";
    NamespaceVisit visit(lab.engine);
    ASSERT_TRUE(visit.entered);
    NetLibraryManager manager(DiscoveryGlobal());
    ASSERT_EQ(manager.GetBroadcastDiscovery().addressCount, 1);
    EXPECT_EQ(manager.GetBroadcastDiscovery().addresses[0], inet_addr((lab.subnet + ".255").c_str()));
    // Declared before the threads, so that they stop before the host goes.
    const HostTopology topology(ConnectionConfig(), 2);
    NetHost host(manager, topology);
    NetTransportThreads threads(manager);
    ASSERT_TRUE(threads.Start());
    const int32_t hostId = host.OpenPublished(nullptr, 0);
    ASSERT_GE(hostId, 0);
    const int32_t key = 0x11223344, version = 7, subversion = 0x01020304;
    const std::string payload = "discover me";
    const int32_t enginePort = host.GetProtocol().GetLocalPort();
    std::string payloadHex;
    for (unsigned char c : payload)
    {
        char two[3];
        std::snprintf(two, sizeof(two), "%02x", c);
        payloadHex += two;
    }
    PythonPeer receiver("listen " + std::to_string(key) + " " + std::to_string(version) + " " + std::to_string(subversion) + " " +
                            payloadHex + " " + std::to_string(enginePort) + " 3",
                        0, "broadcast_peer.py", "ip netns exec " + lab.peer + " ");
    ASSERT_GT(receiver.port, 0);
    uint8_t error = 0;
    ASSERT_TRUE(StartBroadcastDiscoveryWithData(manager, hostId, receiver.port, key, version, subversion,
                                                reinterpret_cast<const uint8_t*>(payload.data()), int32_t(payload.size()), 50, error));
    ASSERT_TRUE(WaitFor([&] { return receiver.Ended(); }));
    std::vector<std::string> packets;
    for (const std::string& line : receiver.Lines())
        if (line.rfind("packet ", 0) == 0)
            packets.push_back(line);
    ASSERT_EQ(packets.size(), 3u);
    for (const std::string& line : packets)
        EXPECT_EQ(line.rfind("packet " + lab.subnet + ".1 match ", 0), 0u) << line;
    StopBroadcastDiscovery(manager);
    ASSERT_TRUE(WaitFor([&] { return !IsBroadcastDiscoveryRunning(manager); }));
    threads.Stop();
    host.Close();
}

struct BroadcastEvent
{
    std::string address;
    int32_t port = 0;
    std::string payload;
};

TEST(BroadcastDiscovery, MatchingPacketsBecomeBroadcastEventsWithTheirSenderAndPayload)
{
    VethLab lab;
    if (!lab.ready)
        GTEST_SKIP() << "needs root and iproute2 for a veth pair in two namespaces";
    NamespaceVisit visit(lab.engine);
    ASSERT_TRUE(visit.entered);
    NetLibraryManager manager(DiscoveryGlobal());
    // Declared before the threads, so that they stop before the host goes.
    const HostTopology topology(ConnectionConfig(), 2);
    NetHost host(manager, topology);
    NetTransportThreads threads(manager);
    ASSERT_TRUE(threads.Start());
    const int32_t hostId = host.OpenPublished(nullptr, 0);
    ASSERT_GE(hostId, 0);
    const int32_t key = 0x0A0B0C0D, version = 3, subversion = 9;
    uint8_t error = 0;
    ASSERT_TRUE(SetBroadcastCredentials(manager, hostId, key, version, subversion, error));
    EXPECT_FALSE(SetBroadcastCredentials(manager, kWebSocketHostId, key, version, subversion, error));
    EXPECT_EQ(error, kErrBadHost);
    {
        // No broadcast event is being handed out yet.
        morix::test::ConsoleCapture console;
        char address[kBroadcastAddressTextCapacity];
        int32_t port = 0;
        EXPECT_FALSE(GetBroadcastConnectionInfo(manager, hostId, address, sizeof(address), port, error));
        EXPECT_EQ(error, kErrBadOperation);
        EXPECT_NE(console.Text().find("No diecovery message received"), std::string::npos);
    }
    morix::test::ConsoleCapture console;
    PythonPeer python("send " + lab.subnet + ".255 " + std::to_string(key) + " " + std::to_string(version) + " " +
                          std::to_string(subversion),
                      host.GetProtocol().GetLocalPort(), "broadcast_peer.py", "ip netns exec " + lab.peer + " ");
    ASSERT_TRUE(WaitFor([&] { return python.Ended(); }));
    std::vector<BroadcastEvent> events;
    ASSERT_TRUE(WaitFor([&] {
        for (;;)
        {
            uint8_t buffer[64];
            int32_t connection = -1, channel = -1, size = 0;
            uint8_t receiveError = 0;
            const TransportEvent event = host.Receive(connection, channel, buffer, sizeof(buffer), size, receiveError);
            if (event == kEventNothing)
                break;
            if (event != kEventBroadcast)
                continue;
            BroadcastEvent seen;
            char address[kBroadcastAddressTextCapacity] = {};
            EXPECT_TRUE(GetBroadcastConnectionInfo(manager, hostId, address, sizeof(address), seen.port, error));
            seen.address = address;
            uint8_t small[4];
            int32_t received = 0;
            uint8_t payload[64];
            // A buffer below the payload is refused with its size; one large enough gets it.
            if (GetBroadcastConnectionMessage(manager, hostId, payload, sizeof(payload), received, error))
                seen.payload.assign(reinterpret_cast<const char*>(payload), size_t(received));
            if (received > 4)
            {
                EXPECT_FALSE(GetBroadcastConnectionMessage(manager, hostId, small, sizeof(small), received, error));
                EXPECT_EQ(error, kErrMessageTooLong);
                EXPECT_EQ(size_t(received), seen.payload.size());
            }
            events.push_back(seen);
        }
        return events.size() >= 2;
    }));
    // Only the right credentials and the exact 49 bytes pass, each with the port it announced.
    ASSERT_EQ(events.size(), 2u);
    // A host on every interface has a dual-mode socket: IPv4 senders in their mapped form.
    const std::string sender = (host.GetProtocol().GetSocketFamily() == AF_INET6 ? "::ffff:" : "") + lab.subnet + ".2";
    EXPECT_EQ(events[0].address, sender);
    EXPECT_EQ(events[0].port, 4444);
    EXPECT_EQ(events[0].payload, "right payload");
    EXPECT_EQ(events[1].address, sender);
    EXPECT_EQ(events[1].port, 4445);
    EXPECT_EQ(events[1].payload, "");
    size_t wrong = 0;
    const std::string text = console.Text();
    for (size_t at = text.find("incoming broadcast packet has wrong credentials\n"); at != std::string::npos;
         at = text.find("incoming broadcast packet has wrong credentials\n", at + 1))
        ++wrong;
    EXPECT_EQ(wrong, 3u) << "padding, version and key";
    threads.Stop();
    host.Close();
}
} // namespace MORIX_TEST_LOCAL
