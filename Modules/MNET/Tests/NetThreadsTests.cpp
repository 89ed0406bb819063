// The transport's threads: the reactor draining, stamping, dispatching and sending under its
// three models, the workers keeping each connection for life, removals and shutdown, and the
// receive statistics and failure paths.
#include "Modules/MNET/Threads/NetTransportThreads.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Modules/MNET/Host/NetHost.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;

// These four fields are the part the tests have in common; a test that needs more, such as
// MaxHosts or ThreadAwakeTimeout, sets it on the returned copy before building its manager.
GlobalConfig Threaded(uint8_t workers, uint8_t model)
{
    GlobalConfig config;
    config.ThreadPoolSize = workers;
    config.ReactorModel = model;
    config.ReactorMaximumSentMessages = 4096;
    config.ReactorMaximumReceivedMessages = 4096;
    return config;
}

// The single channel added here is the one the tests address as channel 0 in QueueMessage.
ConnectionConfig Sequenced()
{
    ConnectionConfig config;
    config.AddChannel(kQosReliableSequenced);
    config.SendDelay = 1;
    config.ConnectTimeout = 100;
    return config;
}

// Runs until done (or 20 s), driving the reactor's passes under the poll model.
bool RunUntil(NetLibraryManager& manager, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Asked once, and from the effective model rather than the configured number, since that
    // decides who makes the reactor's passes.
    const bool poll = manager.GetGlobalConfig().EffectiveReactorModel() == kPollReactor;
    while (!done())
    {
        // done is tested before the deadline, so a condition that already holds returns true
        // without a pass or a sleep.
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Under the poll model the passes come from this loop; a loop that merely slept would wait
        // out the 20 s with nothing drained or sent.
        if (poll)
            manager.PollReactorPass();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The worker of every processed user packet, by host and receiving connection (system packets
// carry connection id 0 and belong to whichever connection they name inside).
struct WorkerRecord
{
    // Several workers can run Hook at the same time, so the map is written under this lock. The
    // test reads it without the lock, but only after the threads have stopped.
    std::mutex mutex;
    // Holds the changes of worker, not one entry per packet: packets handled by 1, 1, 2, 2, 1
    // leave {1, 2, 1}. A connection that kept its worker has a list of exactly one.
    std::map<std::pair<int32_t, uint16_t>, std::vector<uint8_t>> workers;
    // Static with a context pointer, so that it can be registered as a plain function; the context
    // is the record itself.
    static void Hook(void* context, uint8_t worker, int32_t hostId, uint16_t connectionId)
    {
        WorkerRecord& record = *static_cast<WorkerRecord*>(context);
        if (connectionId == 0)
            return;
        std::lock_guard<std::mutex> lock(record.mutex);
        std::vector<uint8_t>& seen = record.workers[{hostId, connectionId}];
        if (seen.empty() || seen.back() != worker)
            seen.push_back(worker);
    }
};

// One end of an exchange: the host and what its user has read so far. Only the test's own thread
// touches it, through Drain, so the counters need no lock.
struct Side
{
    std::unique_ptr<NetHost> host;
    int32_t id = -1;
    std::vector<int32_t> connections;
    // The sequence number due next on each connection. While nothing is lost or reordered it
    // equals the number of messages read there.
    std::map<int32_t, uint32_t> nextExpected;
    uint32_t outOfOrder = 0;
    // The progress of the slowest connection. One that has had no data yet counts as 0, so with
    // 100, 100 and nothing the result is 0. With no connections at all it is the largest uint32_t,
    // so callers wait for the connects first.
    uint32_t Least() const
    {
        uint32_t least = ~0u;
        for (int32_t c : connections)
        {
            const auto found = nextExpected.find(c);
            least = std::min(least, found == nextExpected.end() ? 0u : found->second);
        }
        return least;
    }
    int connects = 0;

    // Every waiting event taken: connects noted, data checked for its sequence number.
    void Drain()
    {
        for (;;)
        {
            uint8_t buffer[64];
            int32_t connectionId = 0, channel = 0, size = 0;
            uint8_t error = 0;
            const TransportEvent event = host->Receive(connectionId, channel, buffer, sizeof(buffer), size, error);
            if (event == kEventNothing)
                return;
            if (event == kEventConnect)
            {
                ++connects;
                connections.push_back(connectionId);
            }
            // The test messages are exactly 8 bytes, the number in the first four; data of another
            // size is taken from the queue but not checked.
            if (event == kEventData && size == 8)
            {
                uint32_t sequence = 0;
                std::memcpy(&sequence, buffer, 4);
                // The first message on a connection creates the entry as 0, which is why senders
                // must number from 0.
                uint32_t& expected = nextExpected[connectionId];
                if (sequence != expected)
                    ++outOfOrder;
                // Following the number that came, not the one expected, counts a gap once: 0, 1,
                // 3, 4 gives one out of order and leaves 5 expected.
                expected = sequence + 1;
            }
        }
    }
};

struct ModelRow
{
    uint8_t workers;
    uint8_t model;
};

class ThreadedExchange : public ::testing::TestWithParam<ModelRow>
{
};

// Two hosts under one manager talk over three connections, both ways at once, while the hook notes
// which worker handled each connection. Order is checked as the messages are read, the workers
// once everything has stopped.
TEST_P(ThreadedExchange, EveryMessageArrivesInOrderAndConnectionsKeepTheirWorker)
{
    const ModelRow row = GetParam();
    NetLibraryManager manager(Threaded(row.workers, row.model));
    const HostTopology topology(Sequenced(), 4);
    // Declared before the threads, so that they stop before the hosts go.
    Side server, client;
    // Also ahead of the threads, because the workers write into it through the hook until they
    // stop.
    WorkerRecord record;
    NetTransportThreads threads(manager);
    ASSERT_TRUE(threads.Start());
    // Set before a host is open, so that no user packet is handled unrecorded.
    threads.GetWorkers().SetPacketHook(&WorkerRecord::Hook, &record);
    server.host = std::make_unique<NetHost>(manager, topology);
    client.host = std::make_unique<NetHost>(manager, topology);
    // Port 0 lets the system pick a free port; the real one is read back with GetLocalPort when
    // connecting.
    server.id = server.host->OpenPublished("127.0.0.1", 0);
    client.id = client.host->OpenPublished("127.0.0.1", 0);
    // Ids follow the order of opening, from 0.
    ASSERT_EQ(server.id, 0);
    ASSERT_EQ(client.id, 1);
    uint8_t error = 0;
    // Several connections from the client, so that more than one worker has work.
    const int kConnections = 3;
    for (int c = 0; c < kConnections; ++c)
        ASSERT_NE(client.host->Connect("127.0.0.1", uint16_t(server.host->GetProtocol().GetLocalPort()), 0, error), 0);
    // The two ends learn of a connection separately, so both counts are awaited. Sending earlier
    // could leave out a connection that one side does not list yet.
    ASSERT_TRUE(RunUntil(manager, [&] {
        server.Drain();
        client.Drain();
        return server.connects == kConnections && client.connects == kConnections;
    }));
    // Every connection each way carries the numbered messages, in batches the window holds.
    const uint32_t kMessages = 10000;
    const uint32_t kBatch = 100;
    // Doubles as the sequence number: the inner loop raises it with each message, so all
    // connections carry the same number at the same step.
    uint32_t sentEachWay = 0;
    while (sentEachWay < kMessages)
    {
        // Each step queues six messages, three connections from either side, so a batch is 600
        // messages and the whole test 60000.
        for (uint32_t i = 0; i < kBatch; ++i, ++sentEachWay)
        {
            uint8_t message[8] = {};
            // Native byte order is enough, since Drain reads the number back in the same process.
            std::memcpy(message, &sentEachWay, 4);
            for (Side* side : {&client, &server})
                for (int32_t c : side->connections)
                    ASSERT_TRUE(side->host->QueueMessage(c, 0, message, 8, error)) << int(error);
        }
        // Asked once per connection after the batch is queued, not once per message.
        for (Side* side : {&client, &server})
            for (int32_t c : side->connections)
                ASSERT_TRUE(side->host->RequestSend(c, error));
        // The next batch waits until this one has been read at both ends, which bounds what is in
        // flight. Drain leaves the last number plus one, so after messages 0 to 99 both sides
        // stand at 100.
        ASSERT_TRUE(RunUntil(manager,
                             [&] {
                                 server.Drain();
                                 client.Drain();
                                 return server.Least() == sentEachWay && client.Least() == sentEachWay;
                             }))
            << "at " << sentEachWay << ": server " << server.Least() << ", client " << client.Least();
    }
    // Needed besides the wait above: Least only shows how far the numbers got, and a skipped or
    // swapped message could still end on the right one.
    EXPECT_EQ(server.outOfOrder, 0u);
    EXPECT_EQ(client.outOfOrder, 0u);
    // From here no worker can call the hook, so the record is read without its mutex.
    threads.Stop();
    std::set<uint8_t> used;
    ASSERT_FALSE(record.workers.empty());
    for (const auto& entry : record.workers)
    {
        ASSERT_EQ(entry.second.size(), 1u) << "host " << entry.first.first << " connection " << entry.first.second << " changed worker";
        used.insert(entry.second[0]);
    }
    // With a single worker the set can hold only one id, so the spread is checked just where three
    // connections have at least three workers to go to.
    if (row.workers >= 3)
    {
        EXPECT_GE(used.size(), 2u) << "the connections spread over the workers";
    }
    // The hosts close after the threads have stopped, so no reactor or worker is using them.
    server.host->Close();
    client.host->Close();
}

// Three worker counts under each of the three models, nine runs in all.
INSTANTIATE_TEST_SUITE_P(Models, ThreadedExchange,
                         ::testing::Values(ModelRow{1, kEpollReactor}, ModelRow{3, kEpollReactor}, ModelRow{8, kEpollReactor},
                                           ModelRow{1, kFixRateReactor}, ModelRow{3, kFixRateReactor}, ModelRow{8, kFixRateReactor},
                                           ModelRow{1, kPollReactor}, ModelRow{3, kPollReactor}, ModelRow{8, kPollReactor}),
                         [](const ::testing::TestParamInfo<ModelRow>& info) {
                             // to_string widens the uint8_t to int, so the name gets digits;
                             // appending the value directly would append a character with that
                             // code.
                             return "Workers" + std::to_string(info.param.workers) + "Model" + std::to_string(info.param.model);
                         });
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
// A plain UDP socket of the test, sending to a host's port on loopback.
struct RawSender
{
    // The struct owns the descriptor: opened with the object and closed by the destructor, so a
    // sender lives as long as its scope.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ~RawSender() { ::close(fd); }
    // Sends size bytes of the same filler, with no valid packet inside. The result of sendto is
    // not looked at: where a test waits for the datagram, a failed send shows as RunUntil giving
    // up.
    void Send(uint16_t port, size_t size) const
    {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        // The port comes in host byte order, as GetLocalPort gives it, and is turned to network
        // order here, like the address below.
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<uint8_t> bytes(size, 0x41);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
};

// A manager, one host and the threads in the order they depend on each other: the host and the
// threads are built on the manager, so it is declared first and destroyed last.
struct OneHost
{
    NetLibraryManager manager;
    HostTopology topology{Sequenced(), 5};
    NetHost host{manager, topology};
    NetTransportThreads threads{manager};
    int32_t id = -1;
    explicit OneHost(const GlobalConfig& config) : manager(config) {}
    // Stops before closing, so the host is not closed under a running reactor or worker. A test
    // may have called Stop itself already, so Stop has to accept being repeated.
    ~OneHost()
    {
        threads.Stop();
        host.Close();
    }
    // The threads start first and the host is published to them while they run. False means that
    // either step failed, and the id then stays negative.
    bool Open()
    {
        if (!threads.Start())
            return false;
        id = host.OpenPublished("127.0.0.1", 0);
        return id >= 0;
    }
    uint16_t Port() { return uint16_t(host.GetProtocol().GetLocalPort()); }
};

TEST(NetReactor, ShortDatagramsAreRefusedAndSixBytesCounted)
{
    struct Row
    {
        size_t size;
        uint32_t counted;
        bool warned;
    };
    // Six bytes is the smallest datagram that counts as received; 5 and 1 are refused with the
    // warning and leave the counter at 0.
    const Row rows[] = {{5, 0, true}, {6, 1, false}, {1, 0, true}};
    for (const Row& row : rows)
    {
        // A new fixture for each row, so the statistics start from zero and one row's datagram
        // cannot count in the next.
        OneHost fixture(Threaded(1, kPollReactor));
        ASSERT_TRUE(fixture.Open());
        // Capturing starts before the datagram goes out, so the warning cannot be missed.
        morix::test::ConsoleCapture console(true);
        RawSender sender;
        sender.Send(fixture.Port(), row.size);
        NetReceiveStatistics& statistics = fixture.threads.GetReactor().GetStatistics();
        const char* warning = "Warning: Received packet has size less than Packet header, possible hack attack\n";
        // Waits for either outcome, not the expected one, so a wrong result ends the wait early
        // and the checks below tell which of the two happened.
        const bool arrived =
            RunUntil(fixture.manager, [&] { return statistics.received.load() != 0 || console.Text().find(warning) != std::string::npos; });
        EXPECT_TRUE(arrived) << row.size;
        EXPECT_EQ(statistics.received.load(), row.counted) << row.size;
        EXPECT_EQ(console.Text().find(warning) != std::string::npos, row.warned) << row.size;
    }
}

TEST(NetReactor, WithoutHostsTheReactorBlocksUntilAHostComes)
{
    OneHost fixture(Threaded(1, kEpollReactor));
    // Starts the threads itself rather than through Open, to have a time with threads but no host.
    ASSERT_TRUE(fixture.threads.Start());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // A whole second passes without a single pass, so the epoll wait has no time limit while there
    // is no host; a periodic wake-up would show here.
    EXPECT_EQ(fixture.threads.GetReactor().GetPassCount(), 0u) << "no wake-ups without a host";
    fixture.id = fixture.host.OpenPublished("127.0.0.1", 0);
    ASSERT_EQ(fixture.id, 0);
    // Passes begin only because opening the host woke the reactor; nothing has been sent to it
    // yet.
    ASSERT_TRUE(RunUntil(fixture.manager, [&] { return fixture.threads.GetReactor().GetPassCount() >= 2; }));
    // A datagram to the new host is drained: the socket was registered.
    RawSender sender;
    sender.Send(fixture.Port(), 6);
    EXPECT_TRUE(RunUntil(fixture.manager, [&] { return fixture.threads.GetReactor().GetStatistics().received.load() == 1; }));
    fixture.threads.Stop();
    // Read after Stop, when no reactor thread is left to change the slot.
    EXPECT_EQ(fixture.manager.GetHostTable().slots[0].epollWord, 1);
}

// Follows a broken socket through its stages: the pass that notices it, the slot marked failed and
// refused to callers, then the slot freed with its generation raised.
TEST(NetReactor, ASocketInErrorFailsItsHostWhichIsThenRemoved)
{
    OneHost fixture(Threaded(2, kPollReactor));
    ASSERT_TRUE(fixture.Open());
    morix::test::LogCapture log;
    {
        morix::test::ConsoleCapture console(true);
        fixture.host.GetProtocol().BreakSocketForTesting();
        // Under the poll model the pass runs on this thread, so the console text and the slot's
        // state can be checked right after it without waiting.
        fixture.manager.PollReactorPass();
        EXPECT_NE(console.Text().find("io: socket error, host {0} will be closed\n"), std::string::npos);
    }
    EXPECT_EQ(fixture.manager.GetHostTable().slots[0].state.load(), kHostSlotFailed);
    uint8_t error = 0;
    // Between the failure and the removal the slot is still taken, yet looking the host up already
    // gives null and kErrBadHost.
    EXPECT_EQ(fixture.manager.CheckHost(0, false, error), nullptr);
    EXPECT_EQ(error, kErrBadHost);
    EXPECT_TRUE(log.Contains("host id {0} invoked wrong io operation and will be deleted"));
    // The reactor's pass lets go of the socket and each worker of its connections.
    EXPECT_TRUE(RunUntil(fixture.manager, [&] { return fixture.manager.IsSlotFree(0); }));
    // The slot began at generation 0 and one removal makes it 1, so an old reference to host 0 can
    // be told from its successor.
    EXPECT_EQ(fixture.manager.Generation(0), 1);
}

TEST(NetReactor, ConnectionsGoToTheWorkersRoundRobin)
{
    OneHost fixture(Threaded(3, kPollReactor));
    ASSERT_TRUE(fixture.Open());
    // Three workers taken in turn by connection id: (id - 1) % 3 gives 0, 1, 2 for ids 1 to 3, and
    // id 4 starts again at 0.
    const uint8_t expected[] = {0, 1, 2, 0, 1};
    for (uint16_t id = 1; id <= 5; ++id)
    {
        uint8_t error = 0;
        // Nobody needs to answer on that port. The worker is chosen within Connect, so it is read
        // at once, without a reactor pass.
        ASSERT_EQ(fixture.host.Connect("127.0.0.1", 9, 0, error), id);
        EXPECT_EQ(fixture.host.GetProtocol().GetSlot(id)->worker, expected[id - 1]) << id;
    }
}

TEST(NetReactor, FixedRateSleepsTheRestOfTheAwakeTime)
{
    struct Row
    {
        uint32_t awake;
        double elapsed;
        int32_t rest;
    };
    // The rest is the awake time less what the pass took, cut to whole milliseconds: 10 - 3.5 =
    // 6.5 gives 6. A pass that overran gives a negative number, 10 - 12 = -2, which is not clamped
    // to 0.
    const Row rows[] = {{10, 4.0, 6}, {10, 12.0, -2}, {10, 10.0, 0}, {10, 3.5, 6}};
    for (const Row& row : rows)
        EXPECT_EQ(NetReactor::FixedRateRest(row.awake, row.elapsed), row.rest) << row.elapsed;
}

TEST(NetReactor, ModelsAboveThePollModelActAsEpoll)
{
    struct Row
    {
        uint8_t configured;
        uint32_t model;
        bool epoll;
    };
    // Values 0, 1 and 2 name the models; 7 stands for a value above them and falls back to epoll
    // rather than being refused.
    const Row rows[] = {{7, kEpollReactor, true}, {0, kEpollReactor, true}, {1, kFixRateReactor, false}, {2, kPollReactor, false}};
    for (const Row& row : rows)
    {
        NetLibraryManager manager(Threaded(1, row.configured));
        NetWorkerPool workers;
        // Init alone is enough to settle the model and the descriptor, so no thread is started
        // here.
        ASSERT_TRUE(workers.Init(manager));
        NetReactor reactor;
        ASSERT_TRUE(reactor.Init(manager, workers));
        EXPECT_EQ(reactor.GetModel(), row.model) << int(row.configured);
        // The descriptor exists only under the epoll model; under the others it stays negative.
        EXPECT_EQ(reactor.GetEpollDescriptor() >= 0, row.epoll) << int(row.configured);
    }
}

TEST(NetReactor, DropPercentageOfAPeriodLongerThanASecond)
{
    struct Row
    {
        uint32_t received;
        uint32_t dropped;
        uint32_t closeAt;
        uint8_t percent;
    };
    // Periods of exactly 1000 ms are still open.
    const Row rows[] = {{100, 5, 1001, 5}, {100, 5, 1000, 0}, {3, 1, 1500, 33}, {0, 0, 2000, 0}};
    for (const Row& row : rows)
    {
        NetReceiveStatistics statistics;
        // Starting at 50 instead of 0 shows that the length is a difference: closing at 1051 is
        // 1001 ms and due, at 1050 it is 1000 ms and not.
        statistics.Reset(50);
        statistics.received.store(row.received);
        statistics.dropped.store(row.dropped);
        statistics.ClosePeriodIfDue(50 + row.closeAt);
        EXPECT_EQ(statistics.dropPercentage.load(), row.percent) << row.received << " " << row.closeAt;
    }
}

TEST(NetReactor, ShutdownJoinsTheReactorFirstUnderLoad)
{
    NetLibraryManager manager(Threaded(8, kEpollReactor));
    const HostTopology topology(Sequenced(), 2);
    std::vector<std::unique_ptr<NetHost>> hosts;
    std::vector<std::string> order;
    RawSender sender;
    {
        NetTransportThreads threads(manager);
        // The lambda captures nothing, so the vector travels as the context pointer; each join
        // adds its name to it.
        threads.SetStopHook([](void* context, const char* joined) { static_cast<std::vector<std::string>*>(context)->push_back(joined); },
                            &order);
        ASSERT_TRUE(threads.Start());
        for (int h = 0; h < 10; ++h)
        {
            hosts.push_back(std::make_unique<NetHost>(manager, topology));
            ASSERT_EQ(hosts.back()->OpenPublished("127.0.0.1", 0), h);
        }
        // Connect requests and junk to every host while the threads run.
        uint8_t error = 0;
        // A chain, each host asking the next one. The results are ignored, since these requests
        // need not complete; they are there to be in progress when the stop comes.
        for (int h = 0; h + 1 < 10; ++h)
            hosts[h]->Connect("127.0.0.1", uint16_t(hosts[h + 1]->GetProtocol().GetLocalPort()), 0, error);
        // Fifty rounds to ten hosts make 500 datagrams of 6 to 55 bytes, all long enough to pass
        // the reactor's size check and so reach further than a refusal.
        for (int round = 0; round < 50; ++round)
            for (auto& host : hosts)
                sender.Send(uint16_t(host->GetProtocol().GetLocalPort()), 6 + round);
        const auto start = std::chrono::steady_clock::now();
        threads.Stop();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(took, 2000) << "shutdown does not hang on a blocked thread";
    }
    // The reactor is what hands work to the workers, so once it is joined nothing new reaches
    // them. Checked after the block has destroyed the threads: a destructor that stopped a second
    // time would show as extra entries.
    EXPECT_EQ(order, (std::vector<std::string>{"reactor", "workers"}));
    for (auto& host : hosts)
        host->Close();
}

TEST(NetReactor, ManyStartsAndStopsLeaveNothingBehind)
{
    const uint8_t models[] = {kEpollReactor, kFixRateReactor, kPollReactor};
    // The models take turns by cycle % 3. The cycles with a host, 0, 100, 200 and so on, leave
    // remainders 0, 1, 2 in turn, so each model also gets stops with traffic.
    for (int cycle = 0; cycle < 1000; ++cycle)
    {
        GlobalConfig config = Threaded(2, models[cycle % 3]);
        // A short awake time: a stop waits at most one wait of the reactor.
        config.ThreadAwakeTimeout = 1;
        NetLibraryManager manager(config);
        NetTransportThreads threads(manager);
        ASSERT_TRUE(threads.Start());
        if (cycle % 100 == 0)
        {
            // Some cycles with a host and traffic.
            NetHost host(manager, HostTopology(Sequenced(), 2));
            ASSERT_EQ(host.OpenPublished("127.0.0.1", 0), 0);
            RawSender sender;
            for (int i = 0; i < 20; ++i)
                sender.Send(uint16_t(host.GetProtocol().GetLocalPort()), 6 + i);
            // Under the poll model nothing reads the datagrams until a pass is asked for.
            manager.PollReactorPass();
            // This host is declared after the threads and so would be destroyed before them; they
            // have to stop here, inside the block.
            threads.Stop();
            host.Close();
        }
        // A second Stop in the cycles that had a host, the only one in the others.
        threads.Stop();
    }
}

// Opens, sends to and removes a host 300 times in the same slot, under the poll model and under
// epoll, to check that a removal during traffic completes and leaves the slot usable.
TEST(NetReactor, RemovalsUnderTrafficFreeTheSlotWithTheNextGeneration)
{
    for (const bool pollModel : {true, false})
    {
        NetLibraryManager manager(Threaded(3, pollModel ? kPollReactor : kEpollReactor));
        const HostTopology topology(Sequenced(), 2);
        NetTransportThreads threads(manager);
        ASSERT_TRUE(threads.Start());
        RawSender sender;
        for (int removal = 0; removal < 300; ++removal)
        {
            auto host = std::make_unique<NetHost>(manager, topology);
            // Id 0 again in each round, which holds only because the round before waited until the
            // slot was free.
            ASSERT_EQ(host->OpenPublished("127.0.0.1", 0), 0);
            const uint8_t generation = manager.Generation(0);
            // The generation is one byte and 300 removals go past its range: round 255 ends on 0
            // and round 256 expects to find 0, hence the casts.
            EXPECT_EQ(generation, uint8_t(removal)) << "the generation rises by exactly one per removal";
            for (int i = 0; i < 5; ++i)
                sender.Send(uint16_t(host->GetProtocol().GetLocalPort()), 6 + i);
            uint8_t error = 0;
            ASSERT_TRUE(manager.RemoveHost(0, error));
            // RemoveHost only asks. The slot is free once the reactor and the workers have let go
            // of the host, and Close comes after that.
            ASSERT_TRUE(RunUntil(manager, [&] { return manager.IsSlotFree(0); })) << removal;
            EXPECT_EQ(manager.Generation(0), uint8_t(generation + 1));
            host->Close();
        }
        threads.Stop();
    }
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
TEST(NetHostThreaded, AnUnboundedReceivedPoolHoldsEveryMessageUntilReceive)
{
    NetLibraryManager manager(Threaded(2, kEpollReactor));
    HostTopology topology(Sequenced(), 2);
    topology.ReceivedPoolSize = 0;
    Side server, client;
    NetTransportThreads threads(manager);
    ASSERT_TRUE(threads.Start());
    server.host = std::make_unique<NetHost>(manager, topology);
    client.host = std::make_unique<NetHost>(manager, topology);
    ASSERT_EQ(server.host->OpenPublished("127.0.0.1", 0), 0);
    ASSERT_EQ(client.host->OpenPublished("127.0.0.1", 0), 1);
    uint8_t error = 0;
    ASSERT_EQ(client.host->Connect("127.0.0.1", uint16_t(server.host->GetProtocol().GetLocalPort()), 0, error), 1);
    // Only the client is drained. The server's own connect event stays in its queue with the
    // messages, as nothing may read there yet.
    ASSERT_TRUE(RunUntil(manager, [&] {
        client.Drain();
        return client.connects == 1;
    }));
    // A pool of size 0 makes nothing ahead and grows: three times the default 1024 messages wait
    // in the server's receive queue, nobody reading it (each batch is acknowledged, so delivered
    // there, before the next goes), and Receive then hands out every one in order.
    const uint32_t kMessages = 3072;
    // 3072 messages in batches of 96 make 32 rounds, each waiting for its acknowledgement.
    for (uint32_t sent = 0; sent < kMessages;)
    {
        for (uint32_t i = 0; i < 96; ++i, ++sent)
        {
            uint8_t message[8] = {};
            std::memcpy(message, &sent, 4);
            ASSERT_TRUE(client.host->QueueMessage(1, 0, message, 8, error)) << int(error) << " at " << sent;
        }
        ASSERT_TRUE(client.host->RequestSend(1, error));
        // Both counts must reach zero: no message still held for sending, and no sent packet still
        // waiting for its acknowledgement.
        ASSERT_TRUE(RunUntil(manager, [&] {
            return client.host->GetOutgoingPool().GetInUseCount() == 0 && client.host->GetProtocol().GetSentRecords().GetOutCount() == 0;
        })) << sent;
    }
    // The first read takes the thousands waiting; an acknowledgement can go out before its worker
    // has queued the batch, so the last one may come a moment later.
    RunUntil(manager, [&] {
        // The result is not asserted, because the checks below say more precisely what is missing
        // if the wait gives up.
        server.Drain();
        return !server.connections.empty() && server.nextExpected[server.connections[0]] >= kMessages;
    });
    EXPECT_EQ(server.connects, 1);
    ASSERT_EQ(server.connections.size(), 1u);
    EXPECT_EQ(server.nextExpected[server.connections[0]], kMessages);
    EXPECT_EQ(server.outOfOrder, 0u);
    threads.Stop();
    server.host->Close();
    client.host->Close();
}

TEST(NetHostThreaded, AHundredHostsOpenTalkAndClose)
{
    GlobalConfig config = Threaded(4, kEpollReactor);
    // The hundred hosts opened below need a limit at least that high.
    config.MaxHosts = 100;
    NetLibraryManager manager(config);
    const HostTopology topology(Sequenced(), 2);
    std::vector<std::unique_ptr<NetHost>> hosts;
    NetTransportThreads threads(manager);
    ASSERT_TRUE(threads.Start());
    for (int h = 0; h < 100; ++h)
    {
        hosts.push_back(std::make_unique<NetHost>(manager, topology));
        ASSERT_EQ(hosts.back()->OpenPublished("127.0.0.1", 0), h);
    }
    uint8_t error = 0;
    for (int h = 0; h + 1 < 100; ++h)
    {
        // The reactor may already have given the host's first slot to its neighbour's connect.
        const int32_t id = hosts[h]->Connect("127.0.0.1", uint16_t(hosts[h + 1]->GetProtocol().GetLocalPort()), 0, error);
        ASSERT_TRUE(id == 1 || id == 2) << "host " << h << " answered " << id << " (error " << int(error) << ")";
    }
    // Every host but the first is connected to by its neighbour.
    std::vector<int> connects(100, 0);
    // Each connection is reported at both its ends, so 99 connections give 198 events. Hosts 0 and
    // 99 have one neighbour and expect one; the others expect two, their own connect and their
    // neighbour's.
    ASSERT_TRUE(RunUntil(manager, [&] {
        int done = 0;
        for (int h = 0; h < 100; ++h)
        {
            uint8_t buffer[32];
            int32_t connection = 0, channel = 0, size = 0;
            // Events are handed out once, so the counts are kept outside the lambda and add up
            // over its repeated calls.
            while (hosts[h]->Receive(connection, channel, buffer, sizeof(buffer), size, error) == kEventConnect)
                ++connects[h];
            done += connects[h] == (h == 0 || h == 99 ? 1 : 2) ? 1 : 0;
        }
        return done == 100;
    }));
    // All hundred removals are asked before the first is waited for, so they are in progress
    // together.
    for (int h = 0; h < 100; ++h)
        ASSERT_TRUE(manager.RemoveHost(h, error)) << h;
    ASSERT_TRUE(RunUntil(manager, [&] {
        for (int h = 0; h < 100; ++h)
            if (!manager.IsSlotFree(h))
                return false;
        return true;
    }));
    EXPECT_FALSE(manager.AnyHostPresent());
    threads.Stop();
    for (auto& host : hosts)
        host->Close();
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
// A disconnect asked just before the client's threads stop still reaches the server as a
// disconnect (error 0), not as the connection timing out: the workers carry out what was asked
// before they end and the stop sends what they queued. Each round stops at once after asking.
TEST(NetTransportThreads, ADisconnectAskedJustBeforeTheStopStillReachesThePeer)
{
    ConnectionConfig config = Sequenced();
    // Far longer than the 20 s RunUntil allows, so a connection that merely went silent cannot
    // time out in time to pass for the disconnect.
    config.DisconnectTimeout = 60000;
    const HostTopology topology(config, 2);
    // Server and client have managers of their own, so stopping the client's threads leaves the
    // server's reactor and worker running to receive the disconnect.
    NetLibraryManager serverManager(Threaded(1, kFixRateReactor));
    Side server;
    NetTransportThreads serverThreads(serverManager);
    ASSERT_TRUE(serverThreads.Start());
    server.host = std::make_unique<NetHost>(serverManager, topology);
    ASSERT_EQ(server.host->OpenPublished("127.0.0.1", 0), 0);
    const uint16_t port = uint16_t(server.host->GetProtocol().GetLocalPort());
    for (int round = 0; round < 20; ++round)
    {
        // A new client in each round, because each round ends with its threads stopped; the server
        // and its threads last through all twenty.
        NetLibraryManager clientManager(Threaded(2, kFixRateReactor));
        NetHost client(clientManager, topology);
        NetTransportThreads clientThreads(clientManager);
        ASSERT_TRUE(clientThreads.Start());
        ASSERT_EQ(client.OpenPublished("127.0.0.1", 0), 0);
        uint8_t error = 0;
        const int32_t connection = client.Connect("127.0.0.1", port, 0, error);
        ASSERT_NE(connection, 0);
        bool clientConnected = false;
        ASSERT_TRUE(RunUntil(clientManager,
                             [&] {
                                 // Drain also takes, and ignores, events other than connects and
                                 // data. That does no harm before the disconnect is asked, but it
                                 // would swallow the one awaited below, which is why that loop
                                 // calls Receive itself.
                                 server.Drain();
                                 uint8_t buffer[64];
                                 int32_t id = 0, channel = 0, size = 0;
                                 for (TransportEvent event;
                                      (event = client.Receive(id, channel, buffer, sizeof(buffer), size, error)) != kEventNothing;)
                                     clientConnected = clientConnected || event == kEventConnect;
                                 // The server's count adds up over the rounds, so round 0 waits
                                 // for 1 and round 19 for 20.
                                 return clientConnected && server.connects == round + 1;
                             }))
            << "round " << round;
        ASSERT_TRUE(client.Disconnect(connection, error)) << int(error);
        // Nothing comes between asking and stopping, so the disconnect may still be with the
        // workers when the stop begins.
        clientThreads.Stop();
        bool disconnected = false;
        // A starting value other than kErrOk, so the check below passes only with an error code
        // taken from a real event.
        uint8_t disconnectError = 0xEE;
        ASSERT_TRUE(RunUntil(serverManager,
                             [&] {
                                 uint8_t buffer[64];
                                 int32_t id = 0, channel = 0, size = 0;
                                 uint8_t eventError = 0;
                                 for (TransportEvent event; (event = server.host->Receive(id, channel, buffer, sizeof(buffer), size,
                                                                                          eventError)) != kEventNothing;)
                                     if (event == kEventDisconnect)
                                     {
                                         disconnected = true;
                                         disconnectError = eventError;
                                     }
                                 return disconnected;
                             }))
            << "round " << round << ": the server never heard of the disconnect";
        EXPECT_EQ(disconnectError, kErrOk) << "round " << round;
        client.Close();
    }
}
} // namespace MORIX_TEST_LOCAL
