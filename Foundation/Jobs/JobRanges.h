#pragma once
// How many jobs a data-parallel loop should use and which items each takes, and helpers
// that put the jobs' results back together. The splits read the main queue's worker count
// at the time of the call. Any thread; the arrays belong to the caller.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
struct JobRange
{
    uint64_t start;
    uint64_t count;
    uint64_t rangeCount; // ranges in the whole split
};

// SplitWorkIntoJobRanges never makes more ranges than this: callers keep them on the stack.
constexpr uint32_t kMaxJobRanges = 16;

// r = 1 without workers, else min(16, ceil(items / minimum), 2 * workers + 2). A negative
// item count or a minimum below 1 is logged and answers 0; no items answer 0.
uint32_t ComputeJobRangeCount(int32_t itemCount, int32_t minimumPerRange, int32_t workerCount);
uint32_t GetJobRangeCount(int32_t itemCount, int32_t minimumPerRange);
// min(workers, max(range count, 1)); 0 without workers.
uint32_t GetJobWorkerCountForRanges(int32_t itemCount, int32_t minimumPerRange);

// Fills rangesOut (room for kMaxJobRanges) and returns the number of ranges n: each holds
// ceil(items / r) items, the last the items left.
uint32_t SplitWorkIntoJobRanges(JobRange* rangesOut, int32_t itemCount, int32_t minimumPerRange);
// Splits into ranges of ceil(items / wantedRangeCount) items; returns how many it made.
uint32_t SplitWorkIntoRangesOfCount(dynamic_array<JobRange>& rangesOut, int32_t itemCount, int32_t wantedRangeCount);

// Each range i wrote counts[i] results of elementSize bytes at element ranges[i].start;
// moves them together from element 0 and returns their total.
uint64_t CompactRangeResults(void* buffer, size_t elementSize, const JobRange* ranges, const uint32_t* resultCounts, uint32_t rangeCount);
// Gives up the last item of the last non-empty range after lowerIndex: returns its index,
// or -1 when every later range is empty.
int64_t TakeLastRangeItem(JobRange* ranges, uint32_t rangeCount, uint32_t lowerIndex);
// start + count of the last non-empty range; 0 when all are empty.
uint64_t GetRangesEnd(const JobRange* ranges, uint32_t rangeCount);

struct JobBlockRecord
{
    uint32_t firstRange;
    uint32_t rangeCount;
    uint32_t zero;
};

// Packs items of several lists into blocks of a fixed capacity, one block per job.
// Start with fill == capacity (and no blocks) so that the first piece opens block 0.
struct JobRangePackingState
{
    explicit JobRangePackingState(uint32_t blockCapacity) : blocks(kMemDynamicArray), capacity(blockCapacity), fill(blockCapacity) {}

    int32_t currentBlock = -1;
    uint32_t ownerIndex = 0;
    dynamic_array<JobBlockRecord> blocks;
    uint32_t capacity;
    uint32_t fill;
};

// Spreads the itemCount items of the next list over the blocks: appends one range per
// piece to ranges (start within the list, count) and the list's index to owners. Returns
// the ranges appended; firstRangeOut receives the index of the first.
uint32_t AppendBlockRanges(uint32_t& firstRangeOut, JobRangePackingState& state, uint32_t itemCount, dynamic_array<JobRange>& ranges,
                           dynamic_array<uint32_t>& owners);
} // namespace morix
