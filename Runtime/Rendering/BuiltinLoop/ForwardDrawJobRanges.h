#pragma once
// How the forward path's sorted pass entries are cut among draw jobs, and where in the render
// queue order each job starts. Callback nodes (the nodes after a queue's ordinary nodes, in
// ascending render queue) run between the entries of their queue: each job is told the first
// callback node still to run and the queue it starts at, as the walk over every earlier entry
// leaves them, so that across jobs each callback node runs exactly once, in the job whose
// entries first pass its queue; the last job runs the ones left below the pass's queue end.
//
// Threads: the split on the main thread; ComputeChunkQueueStarts on one job after the sort
// and before the draw jobs; a job walk on the job that draws its range.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
struct ForwardPassEntry;
struct LoopDrawItem;

constexpr int32_t kMinForwardEntriesPerJob = 128;
constexpr int32_t kOpaquePassQueueStart = 0;
constexpr int32_t kOpaquePassQueueEnd = 2501;
constexpr int32_t kTransparentPassQueueStart = 2501;
constexpr int32_t kTransparentPassQueueEnd = 5000;

// One draw job's share.
struct ForwardDrawChunk
{
    int32_t firstEntry = 0;
    int32_t endEntry = 0;
    // Index in the node queue of the first callback node still to run.
    int32_t firstCallbackNode = 0;
    // The render queue the job starts at.
    int32_t startQueue = 0;
    bool lastJob = false;
};

// The callback nodes of a queue: node index of the first and the render queue of each, in
// ascending queue order.
struct ForwardCallbackNodes
{
    int32_t firstNodeIndex = 0;
    const int32_t* queues = nullptr;
    int32_t count = 0;
    // The loop state asks for callback nodes not to run between entries.
    bool suppressed = false;
};

// 1 with a grab pass, else the device's job count (at least 1).
int32_t ComputeForwardDrawJobCount(bool needsGrab, int32_t deviceJobCount);
// Consecutive ranges of max(128, entries / jobs + 1) entries, the last ending at the last
// entry; at least one (empty) range so that the trailing callback nodes run. Every chunk
// starts with the first callback node and the pass's queue start.
void SplitForwardDrawJobs(int32_t entryCount, int32_t jobCount, int32_t firstCallbackNode, int32_t queueStart,
                          dynamic_array<ForwardDrawChunk>& chunks);
// Whether the chunk starts must be computed before the jobs run.
bool NeedsChunkQueueStarts(const ForwardCallbackNodes& callbacks, int32_t entryCount, int32_t chunkCount);
// Gives every chunk the callback node and queue the walk over the entries before its first
// one reaches; chunkSize is the split's entries per job.
void ComputeChunkQueueStarts(ForwardDrawChunk* chunks, int32_t chunkCount, const ForwardPassEntry* entries, int32_t entryCount,
                             const LoopDrawItem* items, const ForwardCallbackNodes& callbacks, int32_t startQueue, int32_t chunkSize);

// What one draw job does at the points the walk decides.
class ForwardDrawJobVisitor
{
public:
    virtual ~ForwardDrawJobVisitor() = default;
    // Draw what is open (a queue boundary or the end).
    virtual void Flush() = 0;
    // Run one callback node; the job forgets its state caches afterwards.
    virtual void RunCallbackNode(int32_t nodeIndex) = 0;
    virtual void DrawEntry(int32_t entryIndex) = 0;
};

// The walk of one draw job over its range in sorted order: callback nodes run before the
// first entry whose queue passes theirs, the last job runs those left below queueEnd.
void WalkForwardDrawJob(const ForwardDrawChunk& chunk, const ForwardPassEntry* entries, const LoopDrawItem* items,
                        const ForwardCallbackNodes& callbacks, int32_t queueEnd, ForwardDrawJobVisitor& visitor);
} // namespace morix
