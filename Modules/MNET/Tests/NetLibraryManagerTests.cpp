/*
 * Checks host lookup, startup limits, send counters, the poll pass and the packet block pools
 * against fixed expected values. Apart from the check of constants, each test builds its own
 * manager or pool, so state carries over only between the steps of one test. Within a test the
 * order often matters: host checks change slot states, and pool checks depend on which blocks are
 * still held. Log text is part of the expected result, and a LogCapture's place in the code
 * decides which messages a test looks at. The threaded tests join their workers before reading
 * totals.
 */
#include "Modules/MNET/Library/NetLibraryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;
using morix::test::LogCapture;

// Makes distinct non-null addresses with no object behind them (1 gives 16, 2 gives 32), so they
// may be compared but not dereferenced. Zero would give null, which is what CheckHost returns on
// refusal.
NetHost* FakeHost(uintptr_t n) { return reinterpret_cast<NetHost*>(n * 16); }

GlobalConfig SmallConfig()
{
    GlobalConfig config;
    config.ReactorMaximumReceivedMessages = 8;
    config.ReactorMaximumSentMessages = 4;
    config.MaxPacketSize = 1000;
    config.MaxHosts = 4;
    return config;
}

TEST(TransportTypes, ErrorAndEventValues)
{
    const int errors[] = {kErrOk,      kErrBadHost,        kErrBadConnection, kErrBadChannel,      kErrNoResources,    kErrBadMessage,
                          kErrTimeout, kErrMessageTooLong, kErrBadOperation,  kErrVersionMismatch, kErrConfigMismatch, kErrBufferTooSmall};
    // The last value is 12, not 11: the numbering has a gap, so the loop index can't serve as the
    // expected value.
    const int expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(errors[i], expected[i]);
    EXPECT_EQ(kEventData, 0);
    EXPECT_EQ(kEventConnect, 1);
    EXPECT_EQ(kEventDisconnect, 2);
    EXPECT_EQ(kEventNothing, 3);
    EXPECT_EQ(kEventBroadcast, 4);
    EXPECT_EQ(kWebSocketHostId, 0xFFFE);
}

TEST(NetLibraryManager, HostCheckRows)
{
    NetLibraryManager manager(SmallConfig());
    ASSERT_EQ(manager.PublishHost(FakeHost(1)), 0);
    ASSERT_EQ(manager.PublishHost(FakeHost(2)), 1);
    ASSERT_EQ(manager.PublishHost(FakeHost(3)), 2);
    uint8_t error = 0;
    // The three slots now differ on purpose: 0 stays live, 1 is removed here, and 2 is marked
    // failed next but has not yet been looked up.
    ASSERT_TRUE(manager.RemoveHost(1, error));
    manager.MarkHostFailed(2);

    struct Row
    {
        int32_t id;
        bool supportsWebSocket;
        bool webSocketHost;
        NetHost* host;
        uint8_t error;
        // Null means the lookup must log nothing at all.
        const char* message;
    };
    // Row order matters. The first lookup of failed host 2 reports the wrong operation and starts
    // its removal, so the next row, with the same id, gets the "already deleted" message. Id 3 is
    // refused although MaxHosts is 4, because only ids 0 to 2 were published. The last row
    // succeeds with a null host, so a caller has to read the error to tell success from refusal.
    const Row rows[] = {
        {0, false, false, FakeHost(1), kErrOk, nullptr},
        {3, false, false, nullptr, kErrBadHost, "host id out of bound id {3} max id should be greater 0 and less than {3}"},
        {-1, false, false, nullptr, kErrBadHost, "host id out of bound id {-1} max id should be greater 0 and less than {3}"},
        {1, false, false, nullptr, kErrBadHost, "host id {1} has been already deleted"},
        {2, false, false, nullptr, kErrBadHost, "host id {2} invoked wrong io operation and will be deleted"},
        {2, false, false, nullptr, kErrBadHost, "host id {2} has been already deleted"}, // its removal has started
        {kWebSocketHostId, true, false, nullptr, kErrBadHost, "web socket host doesn't exist"},
        {kWebSocketHostId, false, false, nullptr, kErrBadHost, "web socket host doesn't exist"},
        {kWebSocketHostId, false, true, nullptr, kErrBadHost, "the function called has not been supported for web sockets communication"},
        {kWebSocketHostId, true, true, nullptr, kErrOk, nullptr},
    };
    for (const Row& row : rows)
    {
        manager.SetWebSocketHost(row.webSocketHost ? reinterpret_cast<WebSocketHost*>(uintptr_t(64)) : nullptr);
        LogCapture log;
        // A value no row expects, so a kErrOk result shows that CheckHost wrote the error on
        // success too.
        error = 77;
        EXPECT_EQ(manager.CheckHost(row.id, row.supportsWebSocket, error), row.host) << row.id;
        EXPECT_EQ(error, row.error) << row.id;
        if (row.message)
            EXPECT_TRUE(log.Contains(row.message)) << row.id << ": " << row.message;
        else
            EXPECT_TRUE(log.Messages().empty()) << row.id;
        // Runs after the log checks, so a message of its own can't satisfy them or break the rows
        // that expect silence.
        const int32_t usable = manager.IsHostUsable(row.id, row.supportsWebSocket, error);
        EXPECT_EQ(usable, row.error == kErrOk ? 1 : 0) << row.id;
    }
    // The last row left a web socket host set; with it in place AnyHostPresent could not show the
    // effect of removing host 0 below.
    manager.SetWebSocketHost(nullptr);
    EXPECT_EQ(manager.GetHostTable().slots[2].state.load(), kHostSlotRemoving);
    // Three published, less host 1 and host 2: the count drops once removal has started, while
    // slot 2 is still in the removing state.
    EXPECT_EQ(manager.GetHostTable().activeHostCount.load(), 1);
    EXPECT_TRUE(manager.AnyHostPresent());
    ASSERT_TRUE(manager.RemoveHost(0, error));
    EXPECT_FALSE(manager.AnyHostPresent());
    // With the host table empty, a web socket host alone is enough to count as present.
    manager.SetWebSocketHost(reinterpret_cast<WebSocketHost*>(uintptr_t(64)));
    EXPECT_TRUE(manager.AnyHostPresent());
    manager.SetWebSocketHost(nullptr);
}

TEST(NetLibraryManager, StartTakesZeroWorkersAsOneAndClampsHosts)
{
    GlobalConfig config = SmallConfig();
    config.ThreadPoolSize = 0;
    config.MaxHosts = 300;
    // Must exist before the manager, since the clamping message is logged during construction.
    LogCapture log;
    NetLibraryManager manager(config);
    EXPECT_TRUE(manager.IsReady());
    EXPECT_EQ(manager.GetWorkerCount(), 1);
    EXPECT_EQ(manager.GetGlobalConfig().MaxHosts, 255);
    EXPECT_EQ(manager.GetHostTable().capacity, 255u);
    EXPECT_TRUE(log.Contains("maximum hosts should be <= 255"));
}

// A packet adds its size to systemBytes, and its size plus the last argument to fullBytes: 1200 +
// 100 = 1300, and 1228 + 148 = 1376. A null host or connection skips that level, while the
// manager's totals still rise.
TEST(NetLibraryManager, SendAccountingRaisesEveryLevel)
{
    NetLibraryManager manager(SmallConfig());
    SentTotals host, connection;
    manager.AccountSentPacket(&host, &connection, 1200, 28);
    manager.AccountSentPacket(&host, nullptr, 100, 48);
    manager.AccountSentMessage(&host, &connection, 50, true);
    // False adds the 7 user bytes without counting a message, so the totals show 57 bytes but one
    // message.
    manager.AccountSentMessage(nullptr, &connection, 7, false);
    const SentTotals totals = manager.GetSentTotals();
    EXPECT_EQ(totals.packets, 2u);
    EXPECT_EQ(totals.systemBytes, 1300u);
    EXPECT_EQ(totals.fullBytes, 1200u + 28u + 100u + 48u);
    EXPECT_EQ(totals.messages, 1u);
    EXPECT_EQ(totals.userBytes, 57u);
    EXPECT_EQ(host.packets, 2u);
    EXPECT_EQ(host.fullBytes, 1376u);
    EXPECT_EQ(host.messages, 1u);
    EXPECT_EQ(host.userBytes, 50u);
    EXPECT_EQ(connection.packets, 1u);
    EXPECT_EQ(connection.systemBytes, 1200u);
    EXPECT_EQ(connection.fullBytes, 1228u);
    EXPECT_EQ(connection.messages, 1u);
    EXPECT_EQ(connection.userBytes, 57u);
}

TEST(NetLibraryManager, SendAccountingFromManyThreads)
{
    NetLibraryManager manager(SmallConfig());
    SentTotals host;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
            {
                manager.AccountSentPacket(&host, nullptr, 3, 1);
                // Only odd passes count as a message, so 80000 calls give 40000 messages, while
                // all of them add 2 user bytes, 160000 in total.
                manager.AccountSentMessage(&host, nullptr, 2, (i & 1) != 0);
            }
        });
    // The workers hold references to the manager and to host, so they must end before the totals
    // are read and before either goes out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(manager.GetSentTotals().packets, 80000u);
    EXPECT_EQ(manager.GetSentTotals().fullBytes, 320000u);
    EXPECT_EQ(manager.GetSentTotals().messages, 40000u);
    EXPECT_EQ(host.userBytes, 160000u);
}

TEST(NetLibraryManager, PollPassOutsideThePollModelLogsAndStillRuns)
{
    const uint8_t models[] = {kEpollReactor, kFixRateReactor, kPollReactor, 7};
    for (uint8_t model : models)
    {
        GlobalConfig config = SmallConfig();
        config.ReactorModel = model;
        NetLibraryManager manager(config);
        // Opened after construction, so only messages from the pass itself are examined.
        LogCapture log;
        manager.PollReactorPass();
        EXPECT_EQ(manager.GetPollPassCount(), 1u);
        // Comparing two booleans tests both directions: the message must appear for the other
        // three models and must be absent for kPollReactor.
        EXPECT_EQ(log.Contains("This function should be called with kPollReactor model only"), model != kPollReactor) << int(model);
    }
}

TEST(NetLibraryManager, PoolsAreSizedFromTheConfiguration)
{
    NetLibraryManager manager(SmallConfig());
    LibraryPools& pools = manager.GetPools();
    EXPECT_EQ(pools.receivedPackets.GetBlockSize(), 1176u);
    EXPECT_EQ(pools.receivedPackets.GetAllocatedCount(), 8u);
    EXPECT_EQ(pools.sentPackets.GetAllocatedCount(), 4u);
    EXPECT_EQ(pools.sentSystemPackets.GetAllocatedCount(), 4u);
    EXPECT_EQ(pools.largestReassembledMessage, 128000u);
    ASSERT_NE(pools.fragmentedMessages, nullptr);
    EXPECT_STREQ(pools.fragmentedMessages->GetName(), "Received fragmented message allocator");
    EXPECT_STREQ(pools.workerEvents->GetName(), "Worker events allocator");
    EXPECT_STREQ(pools.webSocketMessages->GetName(), "web socket allocator");

    // A bounded pool runs dry after its count; every block is 16-byte aligned with its header clear.
    std::vector<void*> taken;
    for (int i = 0; i < 8; ++i)
    {
        void* block = pools.receivedPackets.Take();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        for (size_t b = 0; b < kPacketBlockHeaderSize; ++b)
            ASSERT_EQ(static_cast<unsigned char*>(block)[b], 0);
        // Overwrites the header as well, so the second round can tell a header cleared by Take
        // from one that was simply still zero.
        std::memset(block, 0xAB, pools.receivedPackets.GetBlockSize());
        taken.push_back(block);
    }
    EXPECT_EQ(pools.receivedPackets.Take(), nullptr);
    for (void* block : taken)
        pools.receivedPackets.Return(block);
    // All eight came back: all eight can be taken again, each with its header cleared.
    for (void*& block : taken)
    {
        // The loop variable is a reference, so the vector now holds this round's pointers for the
        // final return.
        block = pools.receivedPackets.Take();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(static_cast<unsigned char*>(block)[0], 0) << "a reused block's header is cleared";
        EXPECT_EQ(static_cast<unsigned char*>(block)[kPacketBlockHeaderSize], 0xAB) << "only the header is cleared";
    }
    // Still exactly eight: returning blocks restores the count without raising the bound.
    EXPECT_EQ(pools.receivedPackets.Take(), nullptr);
    for (void* block : taken)
        pools.receivedPackets.Return(block);
}

TEST(PacketBlockPool, ZeroMeansNoPreallocationAndNoBound)
{
    PacketBlockPool pool;
    ASSERT_TRUE(pool.Init(300, 0));
    EXPECT_EQ(pool.GetAllocatedCount(), 0u);
    std::vector<void*> taken;
    for (int i = 0; i < 100; ++i)
        taken.push_back(pool.Take());
    for (void* block : taken)
        ASSERT_NE(block, nullptr);
    // With nothing preallocated, each take that finds no free block makes one, so 100 blocks held
    // at once means 100 made.
    EXPECT_EQ(pool.GetAllocatedCount(), 100u);
    for (void* block : taken)
        pool.Return(block);
    for (int i = 0; i < 100; ++i)
        taken[i] = pool.Take();
    EXPECT_EQ(pool.GetAllocatedCount(), 100u) << "returned blocks are reused before new ones are made";
    for (void* block : taken)
        pool.Return(block);
}

// Eight threads take and return blocks; each writes its own mark over the whole block while it
// holds it, so two holders of one block show as a mark changed under the other.
TEST(PacketBlockPool, EightThreadsTakeAndReturn)
{
    // Runs the same load on a bounded pool of 64 and on one that starts empty and grows.
    for (uint32_t preallocated : {64u, 0u})
    {
        PacketBlockPool pool;
        ASSERT_TRUE(pool.Init(256, preallocated));
        std::atomic<int> clashes{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&pool, &clashes, t] {
                for (int i = 0; i < 20000; ++i)
                {
                    unsigned char* block = static_cast<unsigned char*>(pool.Take());
                    // A failed take only skips this pass; the test counts clashes, not successful
                    // takes.
                    if (block == nullptr)
                        continue;
                    // Marks run from 1 to 8, one per thread, and start after the header, so the
                    // comparison covers bytes from kPacketBlockHeaderSize to 255.
                    std::memset(block + kPacketBlockHeaderSize, t + 1, 256 - kPacketBlockHeaderSize);
                    // The atomic load makes the check read memory again; with a plain read the
                    // compiler could assume the value just stored, since it may take it that no
                    // other thread writes here.
                    for (size_t b = kPacketBlockHeaderSize; b < 256; ++b)
                        if (__atomic_load_n(&block[b], __ATOMIC_RELAXED) != t + 1)
                        {
                            // Leaves the scan at the first wrong byte, so the counter holds
                            // clashing takes rather than bytes.
                            clashes.fetch_add(1);
                            break;
                        }
                    pool.Return(block);
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(clashes.load(), 0);
        // Every block came back: as many takes as blocks were made find one without making more
        // (an unbounded pool grows when a take meets a return half-way).
        const uint32_t made = pool.GetAllocatedCount();
        if (preallocated != 0)
        {
            EXPECT_EQ(made, preallocated);
        }
        std::vector<void*> all;
        for (uint32_t i = 0; i < made; ++i)
        {
            all.push_back(pool.Take());
            ASSERT_NE(all.back(), nullptr);
        }
        // An unchanged count shows that these takes were served from returned blocks; a lost block
        // would have forced the unbounded pool to make another.
        EXPECT_EQ(pool.GetAllocatedCount(), made);
        // Only the bounded pool can be shown to be empty this way; the other would answer by
        // making a new block.
        if (preallocated != 0)
        {
            EXPECT_EQ(pool.Take(), nullptr);
        }
        for (void* block : all)
            pool.Return(block);
    }
}
} // namespace MORIX_TEST_LOCAL
