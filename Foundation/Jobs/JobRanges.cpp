/*
 * Cuts a number of items into contiguous index ranges for parallel jobs and joins the jobs'
 * results afterwards. A range count is chosen first, from the items, the minimum size and the
 * workers; FillRanges then lays out equal ranges, which may come out fewer than that count.
 * AppendBlockRanges works the other way, packing many lists into blocks, and carries its position
 * from call to call in the caller's JobRangePackingState.
 */
#include "Foundation/Jobs/JobRanges.h"

#include <cstring>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
// Rounds up for a value of 0 or more and a divisor of at least 1. Callers pass 32-bit counts
// widened to 64 bits, so the sum before the division cannot overflow.
int64_t CeilDivide(int64_t value, int64_t divisor) { return (value + divisor - 1) / divisor; }

// False means there is nothing to split, but only bad arguments are logged; zero items is an
// ordinary case and stays silent.
bool AcceptSplit(int32_t itemCount, int32_t minimumPerRange)
{
    if (itemCount < 0 || minimumPerRange < 1)
    {
        MORIX_LOG_ERROR("Cannot split %d job items into ranges of at least %d", itemCount, minimumPerRange);
        return false;
    }
    return itemCount > 0;
}

// Both counts must be above 0, or a division by zero follows. Rounding the size up can use the
// items up early: 10 items in 6 ranges gives size 2 and so 5 ranges, and the 5 is what gets stored
// and returned.
uint32_t FillRanges(JobRange* ranges, int64_t itemCount, int64_t rangeCount)
{
    const int64_t size = CeilDivide(itemCount, rangeCount);
    const int64_t made = CeilDivide(itemCount, size);
    for (int64_t i = 0; i < made; ++i)
    {
        const int64_t start = i * size;
        const int64_t count = i + 1 == made ? itemCount - start : size;
        ranges[i] = JobRange{static_cast<uint64_t>(start), static_cast<uint64_t>(count), static_cast<uint64_t>(made)};
    }
    return static_cast<uint32_t>(made);
}
} // namespace

uint32_t ComputeJobRangeCount(int32_t itemCount, int32_t minimumPerRange, int32_t workerCount)
{
    if (!AcceptSplit(itemCount, minimumPerRange))
        return 0;
    if (workerCount <= 0)
        return 1;
    int64_t count = kMaxJobRanges;
    const int64_t bySize = CeilDivide(itemCount, minimumPerRange);
    // Widened before doubling so that a large worker count cannot overflow. With 100 items, a
    // minimum of 10 and 3 workers, the limits are 16, 10 and 8, so 8 wins.
    const int64_t byWorkers = 2 * static_cast<int64_t>(workerCount) + 2;
    if (bySize < count)
        count = bySize;
    if (byWorkers < count)
        count = byWorkers;
    return static_cast<uint32_t>(count);
}

uint32_t GetJobRangeCount(int32_t itemCount, int32_t minimumPerRange)
{
    return ComputeJobRangeCount(itemCount, minimumPerRange, GetJobWorkerCount());
}

uint32_t GetJobWorkerCountForRanges(int32_t itemCount, int32_t minimumPerRange)
{
    const int32_t workers = GetJobWorkerCount();
    if (workers <= 0)
        return 0;
    // Rejected or empty input yields 0 ranges here and is raised to 1, so with workers present the
    // answer is at least 1.
    uint32_t ranges = ComputeJobRangeCount(itemCount, minimumPerRange, workers);
    if (ranges < 1)
        ranges = 1;
    return static_cast<uint32_t>(workers) < ranges ? static_cast<uint32_t>(workers) : ranges;
}

uint32_t SplitWorkIntoJobRanges(JobRange* rangesOut, int32_t itemCount, int32_t minimumPerRange)
{
    if (rangesOut == nullptr)
    {
        MORIX_LOG_ERROR("SplitWorkIntoJobRanges was given no ranges to fill");
        return 0;
    }
    // An upper bound for the result: callers must loop over the returned count, which FillRanges
    // may lower.
    const uint32_t rangeCount = GetJobRangeCount(itemCount, minimumPerRange);
    if (rangeCount == 0)
        return 0;
    return FillRanges(rangesOut, itemCount, rangeCount);
}

uint32_t SplitWorkIntoRangesOfCount(dynamic_array<JobRange>& rangesOut, int32_t itemCount, int32_t wantedRangeCount)
{
    rangesOut.clear();
    if (!AcceptSplit(itemCount, 1))
        return 0;
    if (wantedRangeCount < 1)
    {
        MORIX_LOG_ERROR("Cannot split %d job items into %d ranges", itemCount, wantedRangeCount);
        return 0;
    }
    // Repeats the sizing of FillRanges to know the array length beforehand. Passing made on
    // instead of the wanted count gives the same size again, so exactly made entries are written.
    const int64_t size = CeilDivide(itemCount, wantedRangeCount);
    const int64_t made = CeilDivide(itemCount, size);
    rangesOut.resize_uninitialized(static_cast<size_t>(made));
    // An array that did not reach the requested size is not written to.
    if (rangesOut.size() != static_cast<size_t>(made))
        return 0;
    return FillRanges(rangesOut.data(), itemCount, made);
}

uint64_t CompactRangeResults(void* buffer, size_t elementSize, const JobRange* ranges, const uint32_t* resultCounts, uint32_t rangeCount)
{
    if (rangeCount == 0)
        return 0;
    if (buffer == nullptr || ranges == nullptr || resultCounts == nullptr)
    {
        MORIX_LOG_ERROR("CompactRangeResults was given a null buffer, range list or count list");
        return 0;
    }
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    // Range 0 is taken to start at element 0, so its results are counted where they lie and the
    // loop begins at range 1.
    uint64_t total = resultCounts[0];
    for (uint32_t i = 1; i < rangeCount; ++i)
    {
        const uint32_t count = resultCounts[i];
        if (count == 0)
            continue;
        if (count > ranges[i].count)
        {
            MORIX_LOG_ERROR("Range %u reported %u results but holds %llu items; its results were left out", i, count,
                            static_cast<unsigned long long>(ranges[i].count));
            continue;
        }
        // Going in ascending order keeps the write position at or below the next range's start, so
        // results not yet moved are not overwritten. Source and destination may still overlap, as
        // when 4 results move from element 4 to element 3, hence memmove.
        if (ranges[i].start != total)
            memmove(bytes + total * elementSize, bytes + ranges[i].start * elementSize, static_cast<size_t>(count) * elementSize);
        total += count;
    }
    return total;
}

int64_t TakeLastRangeItem(JobRange* ranges, uint32_t rangeCount, uint32_t lowerIndex)
{
    if (ranges == nullptr)
        return -1;
    // i is one past the range looked at, which lets the unsigned counter run down without
    // wrapping. With 4 ranges and lowerIndex 1, ranges 3 and 2 are tried.
    for (uint32_t i = rangeCount; i > lowerIndex + 1; --i)
    {
        JobRange& range = ranges[i - 1];
        if (range.count == 0)
            continue;
        // Shrinking first makes start + count the index of the item given up: start 20 with count
        // 5 becomes count 4 and returns 24.
        --range.count;
        return static_cast<int64_t>(range.start + range.count);
    }
    return -1;
}

uint64_t GetRangesEnd(const JobRange* ranges, uint32_t rangeCount)
{
    if (ranges == nullptr)
        return 0;
    for (uint32_t i = rangeCount; i > 0; --i)
    {
        const JobRange& range = ranges[i - 1];
        if (range.count != 0)
            return range.start + range.count;
    }
    return 0;
}

uint32_t AppendBlockRanges(uint32_t& firstRangeOut, JobRangePackingState& state, uint32_t itemCount, dynamic_array<JobRange>& ranges,
                           dynamic_array<uint32_t>& owners)
{
    firstRangeOut = static_cast<uint32_t>(ranges.size());
    if (state.capacity == 0)
    {
        MORIX_LOG_ERROR("Job blocks of capacity 0 cannot hold items");
        return 0;
    }
    uint32_t taken = 0;
    uint32_t appended = 0;
    while (taken < itemCount)
    {
        // A block is opened only when a piece needs it, so no empty block is left at the end. With
        // capacity 4, lists of 6 and 3 items become pieces of 4, 2, 2 and 1 in blocks 0, 1, 1 and
        // 2.
        if (state.fill >= state.capacity)
        {
            ++state.currentBlock;
            // firstRange is an index into ranges, so the same array must be passed for every list
            // packed with one state.
            state.blocks.push_back(JobBlockRecord{static_cast<uint32_t>(ranges.size()), 0, 0});
            state.fill = 0;
        }
        const uint32_t room = state.capacity - state.fill;
        const uint32_t left = itemCount - taken;
        const uint32_t piece = room < left ? room : left;
        ranges.push_back(JobRange{taken, piece, 0});
        owners.push_back(state.ownerIndex);
        state.blocks[static_cast<size_t>(state.currentBlock)].rangeCount++;
        state.fill += piece;
        taken += piece;
        ++appended;
    }
    // Advances for an empty list too, so owner indices keep matching the order of the calls.
    ++state.ownerIndex;
    return appended;
}
} // namespace morix
