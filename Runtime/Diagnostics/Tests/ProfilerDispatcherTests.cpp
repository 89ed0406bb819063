/*
 * Feeds blocks from a small writer into a ProfilerDispatcher and checks what its receivers write,
 * keep or drop. A dispatcher built with true and started delivers on its worker, so those tests
 * poll for results; one built with false is pumped from the test thread and can be checked at
 * once. Where the pool's free bytes equal its total, no block is still referenced. ThreadBlocks
 * picks one writer's blocks out of the bytes a receiver stored.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerDispatcher.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Diagnostics/Profiler/ProfilerBlockPool.h"
#include "Runtime/Diagnostics/Profiler/ProfilerReceiver.h"
#include "Runtime/Diagnostics/Tests/Fixtures/ProfilerBlockParser.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordReader;

// A receiver whose destination fails the writes the test asks it to.
class FlakyReceiver : public ProfilerReceiver
{
public:
    explicit FlakyReceiver(ProfilerDispatcher& dispatcher) : ProfilerReceiver(nullptr, nullptr, dispatcher) {}
    ~FlakyReceiver() override { FinishStream(); }

    bool Write(const void* bytes, uint32_t size) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Refused writes count too, which lets a test see that the worker keeps retrying.
        ++attempts;
        // Returns before storing anything, so a refused write leaves no partial bytes and the same
        // data can be offered again without appearing twice.
        if (failing.load())
            return false;
        const uint8_t* data = static_cast<const uint8_t*>(bytes);
        m_Written.insert(m_Written.end(), data, data + size);
        return true;
    }

    std::vector<uint8_t> Written()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Written;
    }

    // Atomic because the test thread changes it, without taking the mutex, while the worker may be
    // inside Write.
    std::atomic<bool> failing{false};
    std::atomic<int> attempts{0};

private:
    std::mutex m_Mutex;
    std::vector<uint8_t> m_Written;
};

// A writer that enqueues its blocks with the dispatcher, as a thread buffer does.
class EnqueuingWriter : public ProfilerBlockWriter
{
public:
    EnqueuingWriter(ProfilerDispatcher& dispatcher, uint64_t threadId) : m_Dispatcher(dispatcher)
    {
        SetShared(false);
        SetThreadId(threadId);
    }
    // Closing here hands over the last open block while this class's ReleaseBlock can still be
    // reached. Tests rely on it: leaving the writer's scope is what enqueues the block.
    ~EnqueuingWriter() override { CloseBlock(); }
    ProfilerBlock* AcquireBlock(uint32_t size) override { return m_Dispatcher.AcquireBlock(size); }
    void ReleaseBlock(ProfilerBlock* block) override { m_Dispatcher.Enqueue(block); }

private:
    ProfilerDispatcher& m_Dispatcher;
};

// The thread blocks in the order the receiver wrote them, after its 36-byte header.
std::vector<test::ParsedBlock> ThreadBlocks(const std::vector<uint8_t>& written, uint64_t threadId)
{
    std::vector<test::ParsedBlock> result;
    // Without a full header there are no blocks to read, and the unsigned subtraction below would
    // wrap.
    if (written.size() < kProfilerStreamHeaderSize)
        return result;
    std::string error;
    for (const test::ParsedBlock& block :
         test::ParseBlockSequence(written.data() + kProfilerStreamHeaderSize, written.size() - kProfilerStreamHeaderSize, error))
    {
        if (block.threadId == threadId)
            result.push_back(block);
    }
    EXPECT_TRUE(error.empty()) << error;
    return result;
}

TEST(ProfilerDispatcher, WorkerRunsAtTheLowestPriorityClass)
{
    ProfilerBlockPool pool(1024, 2, kMemProfiler);
    ProfilerDispatcher dispatcher(pool, true, kMemProfiler);
    dispatcher.Start();
    EXPECT_TRUE(dispatcher.IsWorkerRunning());
    EXPECT_EQ(dispatcher.GetWorker().GetPriority(), Thread::kLowPriority);
}

TEST(ProfilerDispatcher, FailingReceiverKeepsBlocksInOrderAndDeliversThemOnceItRecovers)
{
    // Declared before the dispatcher that refers to it, so it is destroyed after it.
    ProfilerBlockPool pool(1024, 2, kMemProfiler);
    ProfilerDispatcher dispatcher(pool, true, kMemProfiler);
    FlakyReceiver receiver(dispatcher);
    dispatcher.AddReceiver(&receiver);
    receiver.SetEnabled(true, 0);
    // Set before the worker starts, so the worker's first delivery already meets a failing
    // destination.
    receiver.failing = true;
    dispatcher.Start();

    constexpr uint32_t kBlocks = 12;
    {
        EnqueuingWriter writer(dispatcher, 5);
        for (uint32_t i = 0; i < kBlocks; ++i)
        {
            writer.WriteSampleIdRecord(i);
            // Closing after each record makes twelve blocks of one record each, so block i should
            // carry both sequence i and sample id i.
            writer.CloseBlock();
        }
    }
    // The worker retries while the destination fails; nothing reaches it.
    ASSERT_TRUE(test::WaitUntil([&] { return receiver.attempts.load() > 50; }));
    EXPECT_TRUE(ThreadBlocks(receiver.Written(), 5).empty());
    const int32_t outstanding = pool.GetTotalBytes() - pool.GetFreeBytes();
    // Twelve blocks of 1024 bytes are 12,288 bytes. The check is a lower bound because the
    // receiver may hold blocks of its own as well.
    EXPECT_GE(outstanding, static_cast<int32_t>(kBlocks * 1024));

    receiver.failing = false;
    ASSERT_TRUE(test::WaitUntil([&] { return ThreadBlocks(receiver.Written(), 5).size() == kBlocks; }));
    // Read only after all twelve have arrived, so indexing up to kBlocks stays in range.
    const std::vector<test::ParsedBlock> blocks = ThreadBlocks(receiver.Written(), 5);
    for (uint32_t i = 0; i < kBlocks; ++i)
    {
        EXPECT_EQ(blocks[i].sequence, i);
        RecordReader reader(blocks[i].payload);
        EXPECT_EQ(reader.U16(), kSampleId);
        EXPECT_EQ(reader.U32(), i);
    }
    // Every delivered block went back to the pool.
    ASSERT_TRUE(test::WaitUntil([&] { return pool.GetTotalBytes() == pool.GetFreeBytes(); }));
    // Removal waits for the worker's pass; the queue is read after it.
    dispatcher.RemoveReceiver(&receiver);
    EXPECT_EQ(receiver.GetQueuedCount(), 0u);
}

TEST(ProfilerDispatcher, HeaderThatFailsIsWrittenFirstOnceTheDestinationRecovers)
{
    ProfilerBlockPool pool(1024, 2, kMemProfiler);
    ProfilerDispatcher dispatcher(pool, false, kMemProfiler);
    FlakyReceiver receiver(dispatcher);
    // Failing begins before the receiver is added and enabled, so its very first attempt at the
    // header is refused.
    receiver.failing = true;
    dispatcher.AddReceiver(&receiver);
    receiver.SetEnabled(true, 0);
    EXPECT_FALSE(receiver.IsHeaderWritten());
    EXPECT_FALSE(receiver.FlushQueued());

    receiver.failing = false;
    // There is no worker to retry, so the test asks for it. True means that nothing was left
    // behind.
    EXPECT_TRUE(dispatcher.FlushReceivers());
    const std::vector<uint8_t> written = receiver.Written();
    ASSERT_GE(written.size(), kProfilerStreamHeaderSize);
    EXPECT_EQ(test::LoadU32(written.data()), kProfilerStreamMagic);
    // The state record written while failing follows the header.
    const std::vector<test::ParsedBlock> own = ThreadBlocks(written, kProfilerReceiverThreadId);
    // One block only: the refused attempts must not have queued the state record twice.
    ASSERT_EQ(own.size(), 1u);
    RecordReader reader(own[0].payload);
    EXPECT_EQ(reader.U16(), kProfilerState);
    EXPECT_EQ(reader.U32(), 1u);
    dispatcher.RemoveReceiver(&receiver);
}

TEST(ProfilerDispatcher, DisabledReceiverDropsItsReferenceAndTheBlockReturnsToThePool)
{
    ProfilerBlockPool pool(1024, 4, kMemProfiler);
    ProfilerDispatcher dispatcher(pool, false, kMemProfiler);
    FlakyReceiver on(dispatcher);
    FlakyReceiver off(dispatcher);
    dispatcher.AddReceiver(&on);
    dispatcher.AddReceiver(&off);
    on.SetEnabled(true, 0);
    // Failing begins only after enabling, so the count of one below is expected to be the sample
    // block alone, without an earlier state record.
    on.failing = true;
    {
        EnqueuingWriter writer(dispatcher, 9);
        writer.WriteSampleIdRecord(1);
    }
    // Without a worker the block stays with the dispatcher until this call passes it to the
    // receivers.
    dispatcher.PumpIfNoThread();
    // The failing receiver holds the one reference left; the disabled one took none.
    EXPECT_EQ(on.GetQueuedCount(), 1u);
    EXPECT_EQ(off.GetQueuedCount(), 0u);
    // A disabled receiver still writes its stream header on a delivery, but not the block.
    EXPECT_TRUE(ThreadBlocks(off.Written(), 9).empty());
    // Gives up the last reference, so the block is back in the pool at once and the byte counts
    // can be compared without waiting.
    on.DropQueued();
    EXPECT_EQ(pool.GetFreeBytes(), pool.GetTotalBytes());
    dispatcher.RemoveReceiver(&on);
    dispatcher.RemoveReceiver(&off);
}

TEST(ProfilerDispatcher, NotAcceptingSendsEnqueuedBlocksStraightBack)
{
    ProfilerBlockPool pool(1024, 2, kMemProfiler);
    ProfilerDispatcher dispatcher(pool, false, kMemProfiler);
    FlakyReceiver receiver(dispatcher);
    dispatcher.AddReceiver(&receiver);
    dispatcher.EnableAll(0);
    // Enabling and then disabling leaves a registered receiver on a dispatcher that no longer
    // accepts blocks.
    dispatcher.DisableAll(0, false);
    EXPECT_FALSE(dispatcher.IsAccepting());
    {
        EnqueuingWriter writer(dispatcher, 3);
        writer.WriteSampleIdRecord(1);
    }
    // The block went back within Enqueue, when the writer left its scope. No pump was needed, and
    // the next check finds nothing queued.
    EXPECT_EQ(pool.GetFreeBytes(), pool.GetTotalBytes());
    EXPECT_FALSE(dispatcher.ProcessOneBlock());
    dispatcher.RemoveReceiver(&receiver);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
