// Forward draw jobs: how the sorted entries are cut among jobs, and that callback nodes run
// once each, at their place in queue order, however many jobs share the entries.
#include "Runtime/Rendering/BuiltinLoop/ForwardDrawJobRanges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Rendering/Drawing/ForwardPassEntry.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A chunk takes entries / jobs + 1 entries but not fewer than 128, and the last chunk takes what
// is left. For 1000 on 4 that is 251, 251, 251 and 247; for 300 on 4 the 76 is raised to 128, so
// three chunks are enough. Zero entries still give one empty chunk, which is also the last job.
TEST(ForwardDrawJobSplit, RangesOfAtLeast128Entries)
{
    struct Row
    {
        int32_t entries;
        int32_t jobs;
        std::vector<int32_t> sizes;
    };
    const Row rows[] = {
        {300, 4, {128, 128, 44}}, {1000, 4, {251, 251, 251, 247}}, {100, 8, {100}}, {0, 4, {0}}, {256, 2, {129, 127}}, {500, 1, {500}},
    };
    for (const Row& row : rows)
    {
        dynamic_array<ForwardDrawChunk> chunks{kMemTempAlloc};
        SplitForwardDrawJobs(row.entries, row.jobs, 17, kTransparentPassQueueStart, chunks);
        std::vector<int32_t> sizes;
        int32_t next = 0;
        for (const ForwardDrawChunk& chunk : chunks)
        {
            EXPECT_EQ(chunk.firstEntry, next);
            // The split copies the node index and the start queue unchanged into the chunks;
            // finding the right start for later chunks is left to ComputeChunkQueueStarts.
            EXPECT_EQ(chunk.firstCallbackNode, 17);
            EXPECT_EQ(chunk.startQueue, kTransparentPassQueueStart);
            EXPECT_EQ(chunk.lastJob, &chunk == &chunks.back());
            sizes.push_back(chunk.endEntry - chunk.firstEntry);
            next = chunk.endEntry;
        }
        EXPECT_EQ(sizes, row.sizes) << row.entries << " entries on " << row.jobs << " jobs";
    }
    // True as the first argument forces a single job whatever the device offers, and a device
    // count of 0 is raised to one.
    EXPECT_EQ(ComputeForwardDrawJobCount(true, 8), 1);
    EXPECT_EQ(ComputeForwardDrawJobCount(false, 8), 8);
    EXPECT_EQ(ComputeForwardDrawJobCount(false, 0), 1);
}

// Records what the jobs do, in the order the device would place their commands.
class RecordingVisitor : public ForwardDrawJobVisitor
{
public:
    // Keeps a reference, so the log has to outlive the visitor.
    explicit RecordingVisitor(std::vector<std::string>& log) : m_Log(log) {}
    // Flushes are left out of the log, so the tests fix the order of nodes and entries but not
    // where a flush falls.
    void Flush() override {}
    void RunCallbackNode(int32_t nodeIndex) override { m_Log.push_back("node " + std::to_string(nodeIndex)); }
    void DrawEntry(int32_t entryIndex) override { m_Log.push_back("entry " + std::to_string(entryIndex)); }

private:
    std::vector<std::string>& m_Log;
};

// Runs a whole pass without a device: MakeEntries sets up sorted entries, RunJobs splits and walks
// them, and Expected writes the log that must come out. As the same log is expected for different
// job counts, a node that is run twice or lost between two jobs shows up as a difference.
class ForwardCallbackNodeTest : public ::testing::Test
{
protected:
    // entryQueues: the queue of each sorted entry (one item per entry).
    void MakeEntries(const std::vector<int32_t>& entryQueues)
    {
        items.clear();
        entries.clear();
        for (int32_t queue : entryQueues)
        {
            LoopDrawItem item;
            item.renderQueue = static_cast<int16_t>(queue);
            // The item index is the size before the push below, so the entry has to be added
            // before its item.
            entries.push_back({nullptr, static_cast<int32_t>(items.size()), 0});
            items.push_back(item);
        }
    }

    // Splits among the jobs, computes the starts when needed, runs every job in order.
    std::vector<std::string> RunJobs(int32_t jobs, int32_t queueStart, int32_t queueEnd)
    {
        dynamic_array<ForwardDrawChunk> chunks{kMemTempAlloc};
        SplitForwardDrawJobs(static_cast<int32_t>(entries.size()), jobs, callbacks.firstNodeIndex, queueStart, chunks);
        // The starts are computed when the helper asks for them. The last argument is the common
        // chunk size, taken from the first chunk, which exists even without entries.
        if (NeedsChunkQueueStarts(callbacks, static_cast<int32_t>(entries.size()), static_cast<int32_t>(chunks.size())))
            ComputeChunkQueueStarts(chunks.data(), static_cast<int32_t>(chunks.size()), entries.data(),
                                    static_cast<int32_t>(entries.size()), items.data(), callbacks, queueStart,
                                    chunks[0].endEntry - chunks[0].firstEntry);
        std::vector<std::string> log;
        RecordingVisitor visitor(log);
        // The jobs run one after another into one log, so the log has the order in which their
        // commands would be placed.
        for (const ForwardDrawChunk& chunk : chunks)
            WalkForwardDrawJob(chunk, entries.data(), items.data(), callbacks, queueEnd, visitor);
        return log;
    }

    static std::vector<std::string> Expected(int32_t entryCount, const std::vector<std::pair<int32_t, int32_t>>& nodesBeforeEntry)
    {
        std::vector<std::string> log;
        // Runs one step past the last entry, so that a pair such as {400, 41} logs node 41 after
        // entry 399.
        for (int32_t entry = 0; entry <= entryCount; ++entry)
        {
            for (const auto& [before, node] : nodesBeforeEntry)
                if (before == entry)
                    log.push_back("node " + std::to_string(node));
            if (entry < entryCount)
                log.push_back("entry " + std::to_string(entry));
        }
        return log;
    }

    dynamic_array<LoopDrawItem> items{kMemTempAlloc};
    dynamic_array<ForwardPassEntry> entries{kMemTempAlloc};
    // callbacks keeps a bare pointer into this vector, so callbacks has to be set again after the
    // queues are replaced.
    std::vector<int32_t> callbackQueues;
    ForwardCallbackNodes callbacks;
};

TEST_F(ForwardCallbackNodeTest, CallbackNodeRunsOnceBeforeItsQueueWithOneOrThreeJobs)
{
    // 150 entries of queue 1000, 150 of 2000, 100 of 2400; callback nodes 40.. of queues 2000,
    // 2450 (after every entry: the last job runs it) and 3000 (past the opaque pass).
    std::vector<int32_t> queues(150, 1000);
    queues.insert(queues.end(), 150, 2000);
    queues.insert(queues.end(), 100, 2400);
    MakeEntries(queues);
    // Node 42, of queue 3000, is missing from the expected log because it belongs to a later pass.
    callbackQueues = {2000, 2450, 3000};
    callbacks = {40, callbackQueues.data(), 3, false};

    const std::vector<std::string> expected = Expected(400, {{150, 40}, {400, 41}});
    EXPECT_EQ(RunJobs(1, kOpaquePassQueueStart, kOpaquePassQueueEnd), expected);
    // Three jobs take 134, 134 and 132 entries. The second starts in queue 1000 and runs node 40
    // at entry 150; the third starts at entry 268, already in queue 2000, and must not run it
    // again.
    EXPECT_EQ(RunJobs(3, kOpaquePassQueueStart, kOpaquePassQueueEnd), expected);
    // Jobs of 128: the queue rises inside the second job (entry 150) and between the third
    // and the fourth nothing changes.
    EXPECT_EQ(RunJobs(4, kOpaquePassQueueStart, kOpaquePassQueueEnd), expected);
}

TEST_F(ForwardCallbackNodeTest, QueueRiseAtAJobBoundaryRunsTheNodeInTheLaterJob)
{
    std::vector<int32_t> queues(128, 1000);
    queues.insert(queues.end(), 128, 2000);
    MakeEntries(queues);
    // No entry has queue 1500, so its node waits for the rise from 1000 to 2000 and runs just
    // ahead of the node of queue 2000, both before entry 128.
    callbackQueues = {1500, 2000};
    callbacks = {5, callbackQueues.data(), 2, false};
    const std::vector<std::string> expected = Expected(256, {{128, 5}, {128, 6}});
    EXPECT_EQ(RunJobs(1, kOpaquePassQueueStart, kOpaquePassQueueEnd), expected);
    EXPECT_EQ(RunJobs(2, kOpaquePassQueueStart, kOpaquePassQueueEnd), expected);
}

TEST_F(ForwardCallbackNodeTest, TransparentPassSkipsOpaqueNodesAndSuppressionRunsNone)
{
    std::vector<int32_t> queues(200, 3000);
    queues.insert(queues.end(), 100, 4000);
    MakeEntries(queues);
    callbackQueues = {2000, 3000, 3500, 4500};
    callbacks = {10, callbackQueues.data(), 4, false};
    const std::vector<std::string> expected = Expected(300, {{0, 11}, {200, 12}, {300, 13}});
    EXPECT_EQ(RunJobs(1, kTransparentPassQueueStart, kTransparentPassQueueEnd), expected);
    // Two jobs take 151 and 149 entries. The second starts in the middle of queue 3000, whose node
    // 11 has already run, so its first node has to be 12.
    EXPECT_EQ(RunJobs(2, kTransparentPassQueueStart, kTransparentPassQueueEnd), expected);

    callbacks.suppressed = true;
    // Suppression drops the callback nodes but leaves the 300 entries as they were.
    EXPECT_EQ(RunJobs(2, kTransparentPassQueueStart, kTransparentPassQueueEnd), Expected(300, {}));
}

TEST_F(ForwardCallbackNodeTest, QueuesThatNeverRiseLeaveEveryChunkAtTheFirstNode)
{
    MakeEntries(std::vector<int32_t>(400, 0));
    callbackQueues = {100};
    callbacks = {3, callbackQueues.data(), 1, false};
    dynamic_array<ForwardDrawChunk> chunks{kMemTempAlloc};
    // The 99 is a wrong first node on purpose: the computation has to replace it with the 3 from
    // callbacks.
    SplitForwardDrawJobs(400, 3, 99, kOpaquePassQueueStart, chunks);
    ComputeChunkQueueStarts(chunks.data(), static_cast<int32_t>(chunks.size()), entries.data(), 400, items.data(), callbacks,
                            kOpaquePassQueueStart, chunks[0].endEntry);
    for (const ForwardDrawChunk& chunk : chunks)
    {
        EXPECT_EQ(chunk.firstCallbackNode, 3);
        EXPECT_EQ(chunk.startQueue, kOpaquePassQueueStart);
    }
    // Queue 100 is above that of the entries, so node 3 is due after the last one and falls to the
    // last job.
    EXPECT_EQ(RunJobs(3, kOpaquePassQueueStart, kOpaquePassQueueEnd), Expected(400, {{400, 3}}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
