/*
 * Checks the arithmetic that cuts a number of items into job ranges, with tables and small arrays
 * whose results can be worked out by hand. The first tests cover how many ranges are chosen and
 * how items are spread over them. The later ones work on finished ranges: closing gaps between
 * results, taking items from the end, and packing several lists into blocks of fixed capacity. No
 * test starts a job system, so splits that depend on the worker count see zero workers.
 */
#include "Foundation/Jobs/JobRanges.h"

#include <gtest/gtest.h>

#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(JobRanges, RangeCountFollowsItemsMinimumAndWorkers)
{
    struct Case
    {
        int32_t items;
        int32_t minimum;
        int32_t workers;
        uint32_t expected;
    };
    // The minimum limits the count, rounded up: 10 items at 3 each give 4 ranges. The rows with
    // 2147483647 items catch 32-bit overflow, since items + minimum - 1 does not fit in an int32_t
    // there.
    const Case cases[] = {
        // clang-format off
        {1000, 1, 8, 16}, {1000, 100, 8, 10}, {1000, 1, 1, 4}, {1000, 1, 0, 1},
        {10, 3, 8, 4},    {1, 1, 8, 1},       {2147483647, 2147483647, 8, 1}, {2147483647, 1, 128, 16},
        // clang-format on
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeJobRangeCount(c.items, c.minimum, c.workers), c.expected)
            << c.items << " items, minimum " << c.minimum << ", " << c.workers << " workers";
}

TEST(JobRanges, SplitWithoutWorkersMakesOneRangeOfAllItems)
{
    // No job system runs in this test, so there are no workers.
    JobRange ranges[kMaxJobRanges];
    ASSERT_EQ(SplitWorkIntoJobRanges(ranges, 1000, 1), 1u);
    EXPECT_EQ(ranges[0].start, 0u);
    EXPECT_EQ(ranges[0].count, 1000u);
    EXPECT_EQ(ranges[0].rangeCount, 1u);
    EXPECT_EQ(GetJobWorkerCountForRanges(1000, 1), 0u);
}

TEST(JobRanges, SplitIntoRangesOfCountCoversItemsWithShortLastRange)
{
    struct Case
    {
        int32_t items;
        int32_t wanted;
        std::vector<uint64_t> counts;
    };
    // Range size is items / wanted rounded up, so the last range takes what is left: 10 over 4
    // gives 3, 3, 3, 1. Wanting 8 ranges of 4 items yields only 4, never empty ones.
    const Case cases[] = {
        {1000, 16, std::vector<uint64_t>(15, 63)}, // the sixteenth holds 55
        {10, 4, {3, 3, 3, 1}},
        {10, 3, {4, 4, 2}},
        {4, 8, {1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<JobRange> ranges;
        std::vector<uint64_t> expected = c.counts;
        // Fifteen ranges of 63 cover 945 of the 1000 items, which leaves 55.
        if (c.items == 1000)
            expected.push_back(55);
        ASSERT_EQ(SplitWorkIntoRangesOfCount(ranges, c.items, c.wanted), expected.size());
        uint64_t start = 0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(ranges[i].start, start);
            EXPECT_EQ(ranges[i].count, expected[i]);
            EXPECT_EQ(ranges[i].rangeCount, expected.size());
            start += expected[i];
        }
        EXPECT_EQ(start, static_cast<uint64_t>(c.items));
    }
}

TEST(JobRanges, BadSplitInputIsLoggedAndMakesNoRanges)
{
    test::LogCapture capture;
    JobRange ranges[kMaxJobRanges];
    EXPECT_EQ(SplitWorkIntoJobRanges(ranges, 100, 0), 0u);
    EXPECT_EQ(SplitWorkIntoJobRanges(ranges, -5, 1), 0u);
    dynamic_array<JobRange> list;
    EXPECT_EQ(SplitWorkIntoRangesOfCount(list, 10, 0), 0u);
    // One record for each rejected call: zero minimum, negative item count, zero wanted ranges.
    EXPECT_EQ(capture.Records().size(), 3u);
    EXPECT_EQ(SplitWorkIntoJobRanges(ranges, 0, 1), 0u);
}

TEST(JobRanges, CompactRangeResultsMovesResultsTogether)
{
    int buffer[30];
    for (int i = 0; i < 30; ++i)
        buffer[i] = -1;
    buffer[0] = 100;
    buffer[1] = 101;
    buffer[20] = 120;
    buffer[21] = 121;
    buffer[22] = 122;
    const JobRange ranges[3] = {{0, 10, 3}, {10, 10, 3}, {20, 10, 3}};
    // Range 1 produced nothing, so the three results at 20 to 22 must land at 2 to 4, directly
    // behind the two of range 0.
    const uint32_t counts[3] = {2, 0, 3};
    EXPECT_EQ(CompactRangeResults(buffer, sizeof(int), ranges, counts, 3), 5u);
    const int expected[5] = {100, 101, 120, 121, 122};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(buffer[i], expected[i]) << i;
}

TEST(JobRanges, TakeLastRangeItemFillsHolesFromTheEnd)
{
    JobRange ranges[3] = {{0, 4, 3}, {4, 4, 3}, {8, 2, 3}};
    EXPECT_EQ(TakeLastRangeItem(ranges, 3, 0), 9);
    EXPECT_EQ(TakeLastRangeItem(ranges, 3, 0), 8);
    EXPECT_EQ(ranges[2].count, 0u);
    // Range 2 is used up, so the item comes from the end of range 1: 4 + 4 - 1 = 7.
    EXPECT_EQ(TakeLastRangeItem(ranges, 3, 0), 7);
    EXPECT_EQ(GetRangesEnd(ranges, 3), 7u);
    // Only ranges after the lower index give items up.
    EXPECT_EQ(TakeLastRangeItem(ranges, 3, 1), -1);
    // An empty range does not count towards the end, even though the second starts at 5.
    JobRange empty[2] = {{0, 0, 2}, {5, 0, 2}};
    EXPECT_EQ(GetRangesEnd(empty, 2), 0u);
}

TEST(JobRanges, AppendBlockRangesPacksListsIntoBlocksOfCapacity)
{
    JobRangePackingState state(4);
    dynamic_array<JobRange> ranges;
    dynamic_array<uint32_t> owners;
    // A value no call here returns, so the check for 0 proves that the first call wrote it.
    uint32_t first = 99;
    EXPECT_EQ(AppendBlockRanges(first, state, 6, ranges, owners), 2u); // 4 | 2
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(AppendBlockRanges(first, state, 3, ranges, owners), 2u); // 2 fills block 1, 1 opens block 2
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(AppendBlockRanges(first, state, 0, ranges, owners), 0u);

    struct Expected
    {
        uint64_t start, count;
        uint32_t owner;
    };
    // Starts count within the owner's own list, not within the block: the second list begins at 0
    // again although it lands in the middle of block 1.
    const Expected expected[4] = {{0, 4, 0}, {4, 2, 0}, {0, 2, 1}, {2, 1, 1}};
    ASSERT_EQ(ranges.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ranges[i].start, expected[i].start) << i;
        EXPECT_EQ(ranges[i].count, expected[i].count) << i;
        EXPECT_EQ(owners[i], expected[i].owner) << i;
    }
    ASSERT_EQ(state.blocks.size(), 3u);
    EXPECT_EQ(state.blocks[0].firstRange, 0u);
    EXPECT_EQ(state.blocks[0].rangeCount, 1u);
    EXPECT_EQ(state.blocks[1].firstRange, 1u);
    EXPECT_EQ(state.blocks[1].rangeCount, 2u);
    EXPECT_EQ(state.blocks[2].firstRange, 3u);
    EXPECT_EQ(state.blocks[2].rangeCount, 1u);
    // The empty third list added no range but still used up an owner index.
    EXPECT_EQ(state.ownerIndex, 3u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
