// A host's connection operations: claiming slots of the default and special configurations,
// connecting by address text and by raw socket address, disconnecting, and the queries of
// established connections, with the refusals of ids 0 and N by every per-connection operation.
// The worker's commands are collected; where a connection must be established it is made so by
// hand (the handshake itself is the host protocol's, tested there against the Python peer).
#include "Modules/MNET/Host/NetHost.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Time/NetClock.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;

ConnectionConfig Plain(uint8_t qos)
{
    ConnectionConfig config;
    config.AddChannel(qos);
    return config;
}

struct HostFixture
{
    explicit HostFixture(const HostTopology& hostTopology) : manager(GlobalConfig()), host(manager, hostTopology)
    {
        host.SetWorkerPost(WorkerPost{
            [](void* context, uint8_t, NetMessage* event) { static_cast<HostFixture*>(context)->posted.push_back(event); }, this});
        opened = host.Open("127.0.0.1", 0, HostProtocolEvents());
    }
    ~HostFixture()
    {
        for (NetMessage* event : posted)
            host.ReleaseWorkerEvent(event);
    }
    NetConnection& Establish(uint16_t id)
    {
        NetConnection& connection = *host.GetProtocol().GetConnection(id);
        connection.protocolMode = kProtocolCurrent;
        StoreConnectionState(*connection.slot, kConnEstablished);
        return connection;
    }

    NetLibraryManager manager;
    NetHost host;
    std::vector<NetMessage*> posted;
    bool opened = false;
};

TEST(NetHost, SlotsOfTheDefaultAndSpecialConfigurations)
{
    // Two default connections and one special configuration: ids 1 (special), 2 and 3.
    HostTopology topology(Plain(kQosUnreliable), 2);
    ConnectionConfig special = Plain(kQosReliable);
    special.PacketSize = 1200;
    ASSERT_EQ(topology.AddSpecialConnectionConfig(special), 1);
    HostFixture fixture(topology);
    ASSERT_TRUE(fixture.opened);
    NetHost& host = fixture.host;
    EXPECT_EQ(host.GetProtocol().GetConnection(1)->config->PacketSize, 1200) << "id 1 uses special configuration 1";
    EXPECT_EQ(host.GetProtocol().GetConnection(2)->config->PacketSize, 1500);
    struct Row
    {
        uint16_t special;
        uint16_t id;
        TransportError error;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {0, 2, kErrOk, {}},
        {0, 3, kErrOk, {}},
        {0, 0, kErrNoResources, {"No free connection"}},
        {1, 1, kErrOk, {}},
        {1, 0, kErrNoResources, {" Connection {1} has been already in use", "No free connection"}},
        {2, 0, kErrNoResources, {"connection Id {2} greater then registered amount of connection exceptions", "No free connection"}},
    };
    for (const Row& row : rows)
    {
        morix::test::LogCapture log;
        uint8_t error = 0xEE;
        EXPECT_EQ(host.Connect("127.0.0.1", 9, row.special, error), row.id) << row.special;
        EXPECT_EQ(error, row.error) << row.special;
        for (const std::string& line : row.lines)
            EXPECT_TRUE(log.Contains(line)) << line;
        if (row.id != 0)
        {
            ASSERT_FALSE(fixture.posted.empty());
            const NetMessage& event = *fixture.posted.back();
            EXPECT_EQ(event.connectionId, row.id);
            EXPECT_EQ(event.session, host.GetProtocol().GetSlot(row.id)->session);
            EXPECT_EQ(event.owner, 1);
            EXPECT_EQ(host.GetProtocol().GetSlot(row.id)->state.load(), kConnConnecting);
            EXPECT_NE(host.GetProtocol().GetSlot(row.id)->worker, kNoWorker);
        }
    }
    EXPECT_EQ(fixture.posted.size(), 3u);
}

TEST(NetHost, AddressesThatCannotBeUsedFreeTheSlot)
{
    HostFixture fixture(HostTopology(Plain(kQosUnreliable), 2));
    NetHost& host = fixture.host;
    struct Row
    {
        const char* address;
        const char* line;
    };
    const Row rows[] = {
        {"", "Wrong ip address {} or port {5}"},
        {nullptr, "Wrong ip address {} or port {5}"},
        {"not.an.address", "Wrong ip address {not.an.address} or port {5}"},
        {"300.1.1.1", "Wrong ip address {300.1.1.1} or port {5}"},
    };
    for (const Row& row : rows)
    {
        morix::test::LogCapture log;
        uint8_t error = 0;
        EXPECT_EQ(host.Connect(row.address, 5, 0, error), 0);
        EXPECT_EQ(error, kErrBadOperation);
        EXPECT_TRUE(log.Contains(row.line)) << row.line;
        EXPECT_EQ(host.GetProtocol().GetSlot(1)->state.load(), kConnFree) << row.line;
    }
    uint8_t error = 0;
    EXPECT_EQ(host.Connect("127.0.0.1", 5, 0, error), 1) << "the freed slot is the next one taken";
    EXPECT_TRUE(fixture.posted.size() == 1);
}

TEST(NetHost, ConnectEndPointTakesIPv4AndIPv6AddressesOnly)
{
    HostFixture fixture(HostTopology(Plain(kQosUnreliable), 3));
    NetHost& host = fixture.host;
    sockaddr_in v4 = {};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(7000);
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t bytes[200] = {};
    std::memcpy(bytes, &v4, sizeof(v4));
    uint8_t error = 0;
    EXPECT_EQ(host.ConnectEndPoint(bytes, 16, 0, error), 1);
    EXPECT_EQ(error, kErrOk);
    EXPECT_EQ(host.GetProtocol().GetConnection(1)->peerAddressLength, 16u);
    EXPECT_EQ(std::memcmp(host.GetProtocol().GetConnection(1)->peerAddress, &v4, 16), 0);
    struct Row
    {
        uint16_t family;
        uint32_t length;
    };
    const Row refused[] = {{1, 16}, {AF_INET, 0}, {AF_INET, 129}, {3, 28}};
    for (const Row& row : refused)
    {
        std::memcpy(bytes, &row.family, sizeof(row.family));
        morix::test::LogCapture log;
        EXPECT_EQ(host.ConnectEndPoint(bytes, row.length, 0, error), 0) << row.family << " " << row.length;
        EXPECT_EQ(error, kErrBadOperation);
        EXPECT_TRUE(log.Contains("Invalid sockaddr object"));
    }
    const uint16_t inet6 = AF_INET6;
    std::memcpy(bytes, &inet6, sizeof(inet6));
    EXPECT_EQ(host.ConnectEndPoint(bytes, 28, 0, error), 2);
    EXPECT_EQ(host.GetProtocol().GetSlot(3)->state.load(), kConnFree) << "refusals claimed nothing";
}

TEST(NetHost, IdsZeroAndNAreRefusedByEveryConnectionOperation)
{
    HostFixture fixture(HostTopology(Plain(kQosReliable), 2));
    NetHost& host = fixture.host;
    fixture.Establish(1);
    fixture.Establish(2);
    const uint8_t data[4] = {1, 2, 3, 4};
    uint8_t buffer[128];
    uint32_t length = 0;
    using Call = std::function<bool(int32_t, uint8_t&)>;
    const std::pair<const char*, Call> calls[] = {
        {"QueueMessage", [&](int32_t id, uint8_t& e) { return host.QueueMessage(id, 0, data, 4, e); }},
        {"RequestSend", [&](int32_t id, uint8_t& e) { return host.RequestSend(id, e); }},
        {"NotifyWhenSendable", [&](int32_t id, uint8_t& e) { return host.NotifyWhenSendable(id, e); }},
        {"SendMulticast", [&](int32_t id, uint8_t& e) { return host.SendMulticast(id, e); }},
        {"Disconnect", [&](int32_t id, uint8_t& e) { return host.Disconnect(id, e); }},
        {"GetRemoteDelayTimeMS", [&](int32_t id, uint8_t& e) { return host.GetRemoteDelayTimeMS(id, 0, e) != 0 || e == 0; }},
        {"GetAckBufferCount", [&](int32_t id, uint8_t& e) { return host.GetAckBufferCount(id, e) != 0 || e == 0; }},
        {"GetCurrentRtt", [&](int32_t id, uint8_t& e) { return host.GetCurrentRtt(id, e) != 0 || e == 0; }},
        {"GetConnectionAddress", [&](int32_t id, uint8_t& e) { return host.GetConnectionAddress(id, buffer, 128, length, e); }},
    };
    uint8_t error = 0;
    ASSERT_TRUE(host.StartSendMulticast(0, data, 4, error));
    for (const auto& [name, call] : calls)
        for (int32_t id : {0, 3})
        {
            error = 0;
            EXPECT_FALSE(call(id, error)) << name << " " << id;
            // Queuing names a bad connection like a bad channel (3); the rest answer 2.
            const bool three = std::string(name) == "QueueMessage" || std::string(name) == "SendMulticast";
            EXPECT_EQ(error, three ? kErrBadChannel : kErrBadConnection) << name << " " << id;
        }
    EXPECT_TRUE(fixture.posted.empty());
    EXPECT_EQ(host.GetOutgoingPool().GetInUseCount(), 0);
}

TEST(NetHost, DisconnectAsksTheWorkerOnce)
{
    HostFixture fixture(HostTopology(Plain(kQosUnreliable), 2));
    NetHost& host = fixture.host;
    fixture.Establish(1);
    uint8_t error = 0;
    EXPECT_TRUE(host.Disconnect(1, error));
    EXPECT_EQ(host.GetProtocol().GetSlot(1)->state.load(), kConnDisconnectRequested);
    ASSERT_EQ(fixture.posted.size(), 1u);
    EXPECT_FALSE(host.Disconnect(1, error)) << "no longer established";
    EXPECT_EQ(error, kErrBadConnection);
    // The worker sends the disconnect and resets the connection.
    NetTimerWheel wheel;
    wheel.Init(1, 1000, NetTimeMs());
    host.GetProtocol().ConnectionCommand(wheel, 1, fixture.posted[0]->session);
    EXPECT_EQ(host.GetProtocol().GetSlot(1)->state.load(), kConnDisconnected);
}

TEST(NetHost, QueriesOfAnEstablishedConnection)
{
    HostFixture fixture(HostTopology(Plain(kQosReliable), 2));
    NetHost& host = fixture.host;
    NetConnection& connection = fixture.Establish(1);
    uint8_t error = 0;
    EXPECT_EQ(host.GetRemoteDelayTimeMS(1, NetTimeMs(), error), 0u);
    EXPECT_EQ(error, kErrBadOperation) << "no clock offset before a ping";
    connection.smallestRoundTripTime = 4;
    connection.clockOffset = 37;
    const uint32_t stamp = NetTimeMs() - 100;
    const uint32_t delay = host.GetRemoteDelayTimeMS(1, stamp, error);
    EXPECT_EQ(error, kErrOk);
    EXPECT_NEAR(double(delay), 100.0 - 37.0, 2.0);
    EXPECT_EQ(host.GetRemoteDelayTimeMS(1, NetTimeMs() + 1000, error), 0u) << "a timestamp in the future";
    EXPECT_EQ(host.GetAckBufferCount(1, error), 0u);
    EXPECT_EQ(error, kErrOk);
    uint8_t small[64];
    uint32_t length = 99;
    EXPECT_FALSE(host.GetConnectionAddress(1, small, sizeof(small), length, error));
    EXPECT_EQ(error, kErrBufferTooSmall);
    connection.peerAddressLength = 16;
    connection.peerAddress[3] = 0x7F;
    uint8_t buffer[128];
    EXPECT_TRUE(host.GetConnectionAddress(1, buffer, sizeof(buffer), length, error));
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(buffer[3], 0x7F);

    HostFixture unreliable(HostTopology(Plain(kQosUnreliable), 1));
    unreliable.Establish(1);
    morix::test::LogCapture log;
    EXPECT_EQ(unreliable.host.GetAckBufferCount(1, error), 0u);
    EXPECT_EQ(error, kErrBadOperation);
    EXPECT_TRUE(log.Contains("This connection has not got reliable channels"));
}
} // namespace MORIX_TEST_LOCAL
