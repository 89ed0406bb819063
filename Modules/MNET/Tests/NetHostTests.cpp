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

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Time/NetClock.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;

// Builds a configuration with a single channel, number 0, of the given quality of service;
// everything else keeps its default, such as the packet size of 1500 checked below.
ConnectionConfig Plain(uint8_t qos)
{
    ConnectionConfig config;
    config.AddChannel(qos);
    return config;
}

// Opens a host on the loopback address and plays its worker: commands the host posts are kept in a
// list, where a test can inspect them or carry them out itself. Nothing runs in the background, so
// a connection changes state only when a test makes it.
struct HostFixture
{
    explicit HostFixture(const HostTopology& hostTopology) : manager(GlobalConfig()), host(manager, hostTopology)
    {
        // The context is this fixture's own address, so a fixture has to stay where it was built
        // for as long as its host can post.
        host.SetWorkerPost(WorkerPost{
            [](void* context, uint8_t, NetMessage* event) { static_cast<HostFixture*>(context)->posted.push_back(event); }, this});
        // Port 0 lets the system pick a free port, so several fixtures can be open at once; the
        // two-host test reads the chosen port back.
        opened = host.Open("127.0.0.1", 0);
    }
    ~HostFixture()
    {
        // Commands go back through the host, which is still alive here because members are
        // destroyed after the destructor's body has run.
        for (NetMessage* event : posted)
            host.ReleaseWorkerEvent(event);
    }
    // Puts a connection into the established state without any handshake. What a real exchange
    // would have filled in, such as the clock offset or the peer's address, is not set, and tests
    // that need it write it themselves. The id must be one the host has, as the result is used
    // unchecked.
    NetConnection& Establish(uint16_t id)
    {
        NetConnection& connection = *host.GetProtocol().GetConnection(id);
        connection.protocolMode = kProtocolCurrent;
        StoreConnectionState(*connection.slot, kConnEstablished);
        return connection;
    }

    // The host is built on the manager, so the manager is declared first; that also makes it
    // outlive the host on destruction.
    NetLibraryManager manager;
    NetHost host;
    std::vector<NetMessage*> posted;
    bool opened = false;
};

TEST(NetHost, SlotsOfTheDefaultAndSpecialConfigurations)
{
    // Two default connections and one special configuration: ids 1 (special), 2 and 3.
    HostTopology topology(Plain(kQosUnreliable), 2);
    // The special configuration gets a packet size unlike the default's 1500, so the size found at
    // an id shows which configuration that id uses.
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
    // The rows share one host and depend on their order: the first two use up both default slots,
    // so the third finds none free, and the fourth takes the special slot that the fifth then
    // finds in use. The last names special configuration 2 where one is registered.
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
        // Starting from a value that is no expected result shows that Connect writes the error on
        // success too.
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
    // Three of the six rows succeed, so a refused Connect has posted nothing to the worker.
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
        // The host has two slots for four refusals, so an attempt that kept its slot would show
        // here and soon leave none for the good address below.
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
    // The buffer is longer than the largest length passed below, 129, so those calls never name
    // bytes outside it.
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
    // The rows are a family that is neither IPv4 nor IPv6, an empty address, one byte more than
    // the 128 of a sockaddr_storage, and a wrong family with the length of an IPv6 address.
    const Row refused[] = {{1, 16}, {AF_INET, 0}, {AF_INET, 129}, {3, 28}};
    for (const Row& row : refused)
    {
        // Only the family at the front is overwritten; the IPv4 port and address stay behind it,
        // so family and length alone decide the refusals.
        std::memcpy(bytes, &row.family, sizeof(row.family));
        morix::test::LogCapture log;
        EXPECT_EQ(host.ConnectEndPoint(bytes, row.length, 0, error), 0) << row.family << " " << row.length;
        EXPECT_EQ(error, kErrBadOperation);
        EXPECT_TRUE(log.Contains("Invalid sockaddr object"));
    }
    const uint16_t inet6 = AF_INET6;
    std::memcpy(bytes, &inet6, sizeof(inet6));
    // 28 is the size of a sockaddr_in6. Id 2 follows directly on the id 1 claimed before the
    // refusals.
    EXPECT_EQ(host.ConnectEndPoint(bytes, 28, 0, error), 2);
    EXPECT_EQ(host.GetProtocol().GetSlot(3)->state.load(), kConnFree) << "refusals claimed nothing";
}

// With two default connections the valid ids are 1 and 2, so N is 3. Both valid connections are
// established first; an id check that is off by one would then reach a live connection and
// succeed, which the test would notice.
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
    // The three queries return a number, not a success flag, so their lambdas turn it into one:
    // the result is false only when the number is 0 and an error is set. The loop's single
    // EXPECT_FALSE then checks both conditions.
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
    // SendMulticast sends the message prepared here, so one has to be started before the loop gets
    // to it.
    ASSERT_TRUE(host.StartSendMulticast(0, data, 4, error));
    for (const auto& [name, call] : calls)
        for (int32_t id : {0, 3})
        {
            // Cleared for each call, so that an error left by the previous one cannot pass for
            // this one's.
            error = 0;
            EXPECT_FALSE(call(id, error)) << name << " " << id;
            // Queuing names a bad connection like a bad channel (3); the rest answer 2.
            const bool three = std::string(name) == "QueueMessage" || std::string(name) == "SendMulticast";
            EXPECT_EQ(error, three ? kErrBadChannel : kErrBadConnection) << name << " " << id;
        }
    EXPECT_TRUE(fixture.posted.empty());
    // A refused QueueMessage must not hold on to an outgoing message, or the pool would still
    // count it as in use.
    EXPECT_EQ(host.GetOutgoingPool().GetInUseCount(), 0);
}

// The first Disconnect moves the connection out of the established state, and that alone makes the
// second one fail. The test then acts as the worker and carries out the posted command.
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
    // The command is run with the session from the posted event, which ties it to this use of the
    // slot. The slot ends as disconnected, not free; it is freed when Receive reports the
    // disconnect, as the receive tests show.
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
    // These two values take the place of an answered ping, after which a delay can be computed.
    connection.smallestRoundTripTime = 4;
    connection.clockOffset = 37;
    const uint32_t stamp = NetTimeMs() - 100;
    const uint32_t delay = host.GetRemoteDelayTimeMS(1, stamp, error);
    EXPECT_EQ(error, kErrOk);
    // The delay is the age of the timestamp less the clock offset: 100 - 37 = 63. The tolerance of
    // 2 covers the time that passes between the two clock readings.
    EXPECT_NEAR(double(delay), 100.0 - 37.0, 2.0);
    // The result is held at 0; plain unsigned arithmetic would wrap to a value near 2^32.
    EXPECT_EQ(host.GetRemoteDelayTimeMS(1, NetTimeMs() + 1000, error), 0u) << "a timestamp in the future";
    EXPECT_EQ(host.GetAckBufferCount(1, error), 0u);
    EXPECT_EQ(error, kErrOk);
    uint8_t small[64];
    uint32_t length = 99;
    // The 64-byte buffer is refused before the test has stored any address, while 128 bytes are
    // accepted below.
    EXPECT_FALSE(host.GetConnectionAddress(1, small, sizeof(small), length, error));
    EXPECT_EQ(error, kErrBufferTooSmall);
    connection.peerAddressLength = 16;
    connection.peerAddress[3] = 0x7F;
    uint8_t buffer[128];
    EXPECT_TRUE(host.GetConnectionAddress(1, buffer, sizeof(buffer), length, error));
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(buffer[3], 0x7F);

    // A second host without a reliable channel shows that a count of 0 has two meanings, told
    // apart by the error: nothing waiting on the first host, and no such buffer on this one.
    HostFixture unreliable(HostTopology(Plain(kQosUnreliable), 1));
    unreliable.Establish(1);
    morix::test::LogCapture log;
    EXPECT_EQ(unreliable.host.GetAckBufferCount(1, error), 0u);
    EXPECT_EQ(error, kErrBadOperation);
    EXPECT_TRUE(log.Contains("This connection has not got reliable channels"));
}
// A delivered message as a worker leaves it: a record of the protocol's pool pointing into a
// received packet, stamped with the slot's session and the host's generation.
NetMessage* Delivered(HostFixture& fixture, uint16_t id, uint8_t channel, const std::vector<uint8_t>& bytes, bool combined = false)
{
    HostProtocol& protocol = fixture.host.GetProtocol();
    NetPacket* packet = protocol.TakeReceivePacket();
    std::memcpy(packet->Data(), bytes.data(), bytes.size());
    packet->length = static_cast<uint16_t>(bytes.size());
    NetMessage* message = protocol.GetMessagePool().Take();
    message->packet = packet;
    message->data = packet->Data();
    message->length = static_cast<uint16_t>(bytes.size());
    message->channelId = channel;
    message->connectionId = id;
    message->combined = combined;
    // Receive compares these two stamps with the slot and the host to recognise records left from
    // earlier use. Tests that want a stale record change them after this function returns.
    message->session = protocol.GetSlot(id)->session;
    message->hostGeneration = fixture.host.GetGeneration();
    return message;
}

// Makes the record that announces a change of a connection. It does not say which change: the
// connect and disconnect rows below post the same kind of event, and Receive tells them apart by
// the state of the slot.
NetMessage ConnectionEvent(HostFixture& fixture, uint16_t id)
{
    NetMessage event;
    event.channelId = kEventChannelId;
    event.connectionId = id;
    event.session = fixture.host.GetProtocol().GetSlot(id)->session;
    event.hostGeneration = fixture.host.GetGeneration();
    return event;
}

// Fills a message with a pattern that depends on the seed and steps by 7, wrapping at 256:
// Bytes(5, 1) is 1, 8, 15, 22, 29. Different seeds keep the messages of one test distinguishable.
std::vector<uint8_t> Bytes(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// Parts a, b, c behind their 1-or-2-byte sub-lengths.
std::vector<uint8_t> CombinedOf(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& part : parts)
    {
        // Sizes up to 127 fit one byte whose top bit is clear, so 5 is written as 05.
        if (part.size() < 128)
            out.push_back(static_cast<uint8_t>(part.size()));
        else
        {
            // The set top bit announces a second byte: 200 becomes 80 C8. That leaves 15 bits for
            // the size, so a part must stay below 32768 bytes.
            out.push_back(static_cast<uint8_t>(0x80 | (part.size() >> 8)));
            out.push_back(static_cast<uint8_t>(part.size()));
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Runs a table of queue contents against Receive. Every row gets a fresh host with connection 1
// established, its setup fills the queue, and its calls run in order, each one seeing what the
// call before it left behind.
TEST(NetHostReceive, EventsOneAtATimeWithTheirIdsSizesAndErrors)
{
    // Channel 0 reliable, channel 1 a state update.
    ConnectionConfig config = Plain(kQosReliable);
    config.AddChannel(kQosStateUpdate);
    struct Call
    {
        int32_t bufferSize;
        uint8_t errorIn;
        TransportEvent event;
        // The full length of the message or part, reported even when the buffer was too small, so
        // that the caller knows how much room to bring next time.
        int32_t size;
        TransportError error;
        std::vector<uint8_t> bytes; // the buffer's first size bytes, for data
        const char* line;           // a log line of the call
    };
    struct Row
    {
        const char* name;
        std::function<void(HostFixture&)> setup;
        std::vector<Call> calls;
        uint32_t slotState; // slot 1 after the calls
    };
    // The 200 bytes of b serve two purposes: they need a two-byte sub-length and do not fit the
    // 64-byte buffer most calls use.
    const std::vector<uint8_t> a = Bytes(5, 1), b = Bytes(200, 2), c = Bytes(9, 3), twenty = Bytes(20, 4);
    const Row rows[] = {
        {"an empty queue", [](HostFixture&) {}, {{64, 0, kEventNothing, 0, kErrOk, {}, nullptr}}, kConnEstablished},
        {"entered with an error set",
         [](HostFixture&) {},
         {{64, 5, kEventNothing, 0, kErrOk, {}, "Before call Receive function, error should be set to OK"}},
         kConnEstablished},
        {"a buffer too small keeps the message",
         [&](HostFixture& f) { f.host.PostReceived(Delivered(f, 1, 0, twenty)); },
         {{10, 0, kEventData, 20, kErrMessageTooLong, {}, nullptr},
          {20, 0, kEventData, 20, kErrOk, twenty, nullptr},
          {20, 0, kEventNothing, 0, kErrOk, {}, nullptr}},
         kConnEstablished},
        {"a combined message part by part",
         [&](HostFixture& f) {
             // The call that is too small for b does not move on: the next one, with 256 bytes,
             // gets the same part, and c follows after it.
             f.host.PostReceived(Delivered(f, 1, 0, CombinedOf({a, b, c}), true));
         },
         {{64, 0, kEventData, 5, kErrOk, a, nullptr},
          {64, 0, kEventData, 200, kErrMessageTooLong, {}, nullptr},
          {256, 0, kEventData, 200, kErrOk, b, nullptr},
          {64, 0, kEventData, 9, kErrOk, c, nullptr},
          {64, 0, kEventNothing, 0, kErrOk, {}, nullptr}},
         kConnEstablished},
        {"a combined state update gives its last part",
         [&](HostFixture& f) {
             // The same bytes as in the row before, but on the state update channel: a and b are
             // passed over, so the 200-byte part does not raise a too-long error for the 64-byte
             // buffer.
             f.host.PostReceived(Delivered(f, 1, 1, CombinedOf({a, b, c}), true));
         },
         {{64, 0, kEventData, 9, kErrOk, c, nullptr}, {64, 0, kEventNothing, 0, kErrOk, {}, nullptr}},
         kConnEstablished},
        {"lengths that do not add up drop the rest",
         [&](HostFixture& f) {
             std::vector<uint8_t> bad = CombinedOf({a});
             // After a, the sub-length claims 40 bytes where one is left. The part already read
             // stays valid, the remainder is discarded, and the next call goes on to the following
             // message.
             bad.push_back(40); // a sub-length beyond the bytes left
             bad.push_back(1);
             f.host.PostReceived(Delivered(f, 1, 0, bad, true));
             f.host.PostReceived(Delivered(f, 1, 0, c));
         },
         {{64, 0, kEventData, 5, kErrOk, a, nullptr}, {64, 0, kEventData, 9, kErrOk, c, nullptr}},
         kConnEstablished},
        {"a record of an earlier session",
         [&](HostFixture& f) {
             NetMessage* stale = Delivered(f, 1, 0, a);
             // Flipping one bit gives a session sure to differ from the current one. The single
             // call expected to return c shows that the stale record is skipped within that call
             // and not reported as an empty queue.
             stale->session = static_cast<uint16_t>(stale->session ^ 0x0100);
             f.host.PostReceived(stale);
             f.host.PostReceived(Delivered(f, 1, 0, c));
         },
         {{64, 0, kEventData, 9, kErrOk, c, "Log: Dropping evnt belonging wrong session\n"}},
         kConnEstablished},
        {"a record of an earlier host of the slot",
         [&](HostFixture& f) {
             NetMessage* old = Delivered(f, 1, 0, a);
             // One more than the current generation always differs from it, even when 255 wraps to
             // 0.
             old->hostGeneration = static_cast<uint8_t>(f.host.GetGeneration() + 1);
             f.host.PostReceived(old);
             f.host.PostReceived(Delivered(f, 1, 0, c));
         },
         {{64, 0, kEventData, 9, kErrOk, c, nullptr}},
         kConnEstablished},
        {"data of a connection that is not live",
         [&](HostFixture& f) {
             // Slot 2 exists but was not established, so its data is dropped and the message of
             // connection 1 behind it comes out in the same call.
             f.host.PostReceived(Delivered(f, 2, 0, a));
             f.host.PostReceived(Delivered(f, 1, 0, c));
         },
         {{64, 0, kEventData, 9, kErrOk, c, nullptr}},
         kConnEstablished},
        {"a connect once",
         [&](HostFixture& f) {
             // Receive reports the connect and moves the slot on to established; the second,
             // identical event then finds nothing left to report.
             StoreConnectionState(*f.host.GetProtocol().GetSlot(1), kConnConnected);
             f.host.PostConnectionEvent(ConnectionEvent(f, 1));
             f.host.PostConnectionEvent(ConnectionEvent(f, 1));
         },
         {{64, 0, kEventConnect, 0, kErrOk, {}, nullptr}, {64, 0, kEventNothing, 0, kErrOk, {}, nullptr}},
         kConnEstablished},
        {"a disconnect with the last error",
         [&](HostFixture& f) {
             // The error set on the connection is what Receive hands out with the disconnect, and
             // reporting it also frees the slot.
             StoreConnectionState(*f.host.GetProtocol().GetSlot(1), kConnDisconnected);
             f.host.GetProtocol().GetConnection(1)->error = kErrTimeout;
             f.host.PostConnectionEvent(ConnectionEvent(f, 1));
         },
         {{64, 0, kEventDisconnect, 0, kErrTimeout, {}, nullptr}},
         kConnFree},
    };
    for (const Row& row : rows)
    {
        HostFixture fixture(HostTopology(config, 2));
        fixture.Establish(1);
        const uint16_t session = fixture.host.GetProtocol().GetSlot(1)->session;
        row.setup(fixture);
        for (const Call& call : row.calls)
        {
            morix::test::LogCapture log;
            // Some expected lines go to the log and others to the console, so both are captured
            // and a match in either counts.
            morix::test::ConsoleCapture console(true);
            // The extra byte lies outside the size given to Receive. With the 20-byte message in a
            // 20-byte buffer, it is the byte that would show a write past the end.
            std::vector<uint8_t> buffer(size_t(call.bufferSize) + 1, 0xEE);
            int32_t connectionId = -1, channelId = -1, size = -1;
            uint8_t error = call.errorIn;
            EXPECT_EQ(fixture.host.Receive(connectionId, channelId, buffer.data(), call.bufferSize, size, error), call.event) << row.name;
            EXPECT_EQ(size, call.size) << row.name;
            EXPECT_EQ(error, call.error) << row.name;
            if (call.event == kEventData && call.error == kErrOk)
            {
                EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), call.bytes) << row.name;
                EXPECT_EQ(buffer[size_t(size)], 0xEE) << row.name << ": nothing past the message";
            }
            if (call.event == kEventData || call.event == kEventConnect || call.event == kEventDisconnect)
            {
                // A message that is too long leaves the connection id untouched, so it still holds
                // the -1 set before the call.
                EXPECT_EQ(connectionId, call.error == kErrMessageTooLong ? -1 : 1) << row.name;
            }
            if (call.line != nullptr)
            {
                EXPECT_TRUE(log.Contains(call.line) || console.Text().find(call.line) != std::string::npos) << row.name;
            }
        }
        EXPECT_EQ(fixture.host.GetProtocol().GetSlot(1)->state.load(), row.slotState) << row.name;
        if (row.slotState == kConnFree)
        {
            EXPECT_NE(fixture.host.GetProtocol().GetSlot(1)->session, session) << "a freed slot draws a new session";
        }
        // Dropped, skipped and partly read records have to return to the pool just like delivered
        // ones; a path in Receive that forgot one would show here.
        EXPECT_EQ(fixture.host.GetProtocol().GetMessagePool().GetOutCount(), 0u) << row.name << ": every record back";
    }
}

// Calls with a null buffer and with a negative size must fail without consuming the message, which
// the third call then delivers whole.
TEST(NetHostReceive, ANullBufferKeepsTheMessage)
{
    HostFixture fixture(HostTopology(Plain(kQosReliable), 1));
    fixture.Establish(1);
    const std::vector<uint8_t> bytes = Bytes(12, 9);
    fixture.host.PostReceived(Delivered(fixture, 1, 0, bytes));
    int32_t connectionId = 0, channelId = 0, size = 0;
    uint8_t error = 0;
    EXPECT_EQ(fixture.host.Receive(connectionId, channelId, nullptr, 64, size, error), kEventNothing);
    EXPECT_EQ(error, kErrBadOperation);
    std::vector<uint8_t> buffer(64);
    // Cleared because Receive expects to be entered without an error set.
    error = 0;
    EXPECT_EQ(fixture.host.Receive(connectionId, channelId, buffer.data(), -1, size, error), kEventNothing);
    EXPECT_EQ(error, kErrBadOperation);
    error = 0;
    EXPECT_EQ(fixture.host.Receive(connectionId, channelId, buffer.data(), 64, size, error), kEventData);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), bytes);
}

// Two hosts in the process, each pumped as its reactor and worker: one connects to the other,
// both report the connect through Receive, and messages queued on one come out of the other's
// Receive, a combined one part by part.
TEST(NetHostReceive, TwoHostsConnectAndExchangeMessages)
{
    ConnectionConfig config = Plain(kQosReliable);
    config.AddChannel(kQosUnreliable);
    config.SendDelay = 10;
    config.ConnectTimeout = 100;
    config.ReducedPingTimeout = 50;
    HostFixture server(HostTopology(config, 2));
    HostFixture client(HostTopology(config, 2));
    // Does the work of a host's reactor and worker on the test's own thread: read the waiting
    // datagrams, carry out the posted commands, then run the timers. Everything happens in turn,
    // so the test needs no locking.
    struct Pump
    {
        HostFixture& fixture;
        NetTimerWheel wheel;
        NetTimerHandlers handlers;
        explicit Pump(HostFixture& f) : fixture(f)
        {
            wheel.Init(1, 12000, NetTimeMs());
            handlers = f.host.GetProtocol().TimerHandlers();
        }
        void Once()
        {
            HostProtocol& protocol = fixture.host.GetProtocol();
            // A packet is taken before it is known whether a datagram is waiting, so the one that
            // stays empty is given back before the loop ends.
            while (NetPacket* received = protocol.TakeReceivePacket())
            {
                if (protocol.ReceiveDatagram(*received) <= 0)
                {
                    protocol.ReleasePacket(received);
                    break;
                }
                const uint8_t* data = received->Data();
                // Two leading zero bytes mark a system packet. The length is tested first, so a
                // datagram shorter than that goes the user packet's way without its missing bytes
                // being looked at.
                const bool system = received->length >= 2 && data[0] == 0 && data[1] == 0;
                if ((system ? protocol.DispatchSystemPacketEarly(*received) : protocol.DispatchUserPacketEarly(*received)) != kNoWorker)
                    protocol.ProcessPacket(wheel, *received);
                protocol.ReleasePacket(received);
            }
            std::vector<NetMessage*> commands;
            // Swapping empties the fixture's list, so a command posted during the loop waits for
            // the next round and does not disturb the iteration, and the fixture's destructor will
            // not release these events a second time.
            commands.swap(fixture.posted);
            for (NetMessage* event : commands)
            {
                protocol.ConnectionCommand(wheel, event->connectionId, event->session);
                fixture.host.ReleaseWorkerEvent(event);
            }
            wheel.TickTimers(handlers, NetTimeMs());
        }
    } serverPump(server), clientPump(client);
    struct Got
    {
        TransportEvent event;
        int32_t connection;
        int32_t channel;
        std::vector<uint8_t> bytes;
    };
    // Collects events until the queue is empty, copying the bytes because the buffer is reused.
    // Messages must fit its 256 bytes, since Receive reports the full size of one that does not;
    // the longest here has 30.
    auto drain = [](HostFixture& f, std::vector<Got>& out) {
        for (;;)
        {
            uint8_t buffer[256];
            int32_t connection = 0, channel = 0, size = 0;
            uint8_t error = 0;
            const TransportEvent event = f.host.Receive(connection, channel, buffer, sizeof(buffer), size, error);
            if (event == kEventNothing)
                return;
            out.push_back({event, connection, channel, std::vector<uint8_t>(buffer, buffer + size)});
        }
    };
    uint8_t error = 0;
    const uint16_t id = client.host.Connect("127.0.0.1", static_cast<uint16_t>(server.host.GetProtocol().GetLocalPort()), 0, error);
    ASSERT_EQ(id, 1);
    std::vector<Got> atServer, atClient;
    // Pumps and drains both hosts until the condition holds or five seconds have passed. The
    // condition is evaluated once more at the end, so a timeout comes back as false and fails the
    // test instead of hanging it.
    const auto until = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            serverPump.Once();
            clientPump.Once();
            drain(server, atServer);
            drain(client, atClient);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return done();
    };
    ASSERT_TRUE(until([&] { return !atServer.empty() && !atClient.empty(); }));
    EXPECT_EQ(atClient[0].event, kEventConnect);
    EXPECT_EQ(atClient[0].connection, 1);
    EXPECT_EQ(atServer[0].event, kEventConnect);
    // The server chooses its own id for the connection, which need not be the client's, so later
    // checks use the one it reported.
    const int32_t serverSide = atServer[0].connection;
    ASSERT_EQ(client.host.GetProtocol().GetSlot(1)->state.load(), kConnEstablished);
    // Three short messages on the unreliable channel travel combined (the send delay gathers
    // them); one on the reliable channel.
    const std::vector<uint8_t> m1 = Bytes(6, 1), m2 = Bytes(7, 2), m3 = Bytes(8, 3), r = Bytes(30, 4);
    for (const std::vector<uint8_t>* m : {&m1, &m2, &m3})
        ASSERT_TRUE(client.host.QueueMessage(1, 1, m->data(), static_cast<uint16_t>(m->size()), error));
    ASSERT_TRUE(client.host.QueueMessage(1, 0, r.data(), static_cast<uint16_t>(r.size()), error));
    ASSERT_TRUE(client.host.RequestSend(1, error));
    // Five events are the connect, the three unreliable messages and the reliable one.
    ASSERT_TRUE(until([&] { return atServer.size() >= 5; }));
    std::vector<std::vector<uint8_t>> unreliable;
    // Starts after the connect. No order between the two channels is assumed: the reliable message
    // is compared wherever it turns up, while the unreliable ones are gathered in order of
    // arrival.
    for (size_t i = 1; i < atServer.size(); ++i)
    {
        EXPECT_EQ(atServer[i].event, kEventData);
        EXPECT_EQ(atServer[i].connection, serverSide);
        if (atServer[i].channel == 1)
            unreliable.push_back(atServer[i].bytes);
        else
            EXPECT_EQ(atServer[i].bytes, r);
    }
    EXPECT_EQ(unreliable, (std::vector<std::vector<uint8_t>>{m1, m2, m3}));
    // A disconnect reaches the other side's Receive with the slot freed.
    ASSERT_TRUE(client.host.Disconnect(1, error));
    // Searches the whole list, as the earlier connect and data events are still in it.
    ASSERT_TRUE(until([&] {
        for (const Got& got : atServer)
            if (got.event == kEventDisconnect)
                return true;
        return false;
    }));
    // The drain inside the wait has already passed the disconnect through Receive, and that is
    // what freed the server's slot.
    EXPECT_EQ(server.host.GetProtocol().GetSlot(uint16_t(serverSide))->state.load(), kConnFree);
}
} // namespace MORIX_TEST_LOCAL
