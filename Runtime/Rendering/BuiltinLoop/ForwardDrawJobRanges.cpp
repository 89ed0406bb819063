/*
 * Cuts a forward pass's sorted entries into job ranges and walks each range, running callback
 * nodes where the render queue rises. The split gives every range the same start;
 * ComputeChunkQueueStarts then replays the walk's queue and callback steps without drawing, so
 * that each range starts where the one before it stops. The replay and WalkForwardDrawJob must
 * keep the same comparisons, or a callback node would run twice or not at all at a range boundary.
 */
#include "Runtime/Rendering/BuiltinLoop/ForwardDrawJobRanges.h"

#include <algorithm>

#include "Runtime/Rendering/Drawing/ForwardPassEntry.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"

namespace morix
{
namespace
{
int32_t CallbackQueue(const ForwardCallbackNodes& callbacks, int32_t nodeIndex)
{
    return callbacks.queues[nodeIndex - callbacks.firstNodeIndex];
}

int32_t CallbackEnd(const ForwardCallbackNodes& callbacks) { return callbacks.firstNodeIndex + callbacks.count; }
} // namespace

int32_t ComputeForwardDrawJobCount(bool needsGrab, int32_t deviceJobCount)
{
    if (needsGrab)
        return 1;
    return std::max(1, deviceJobCount);
}

void SplitForwardDrawJobs(int32_t entryCount, int32_t jobCount, int32_t firstCallbackNode, int32_t queueStart,
                          dynamic_array<ForwardDrawChunk>& chunks)
{
    chunks.clear();
    entryCount = std::max(0, entryCount);
    jobCount = std::max(1, jobCount);
    // The + 1 keeps the number of ranges within jobCount: 1000 entries on 4 jobs give 251 per
    // range, the last taking 247. With 300 entries the minimum wins and three ranges result: 128,
    // 128 and 44.
    const int32_t perJob = std::max(kMinForwardEntriesPerJob, entryCount / jobCount + 1);
    int32_t first = 0;
    do
    {
        ForwardDrawChunk chunk;
        chunk.firstEntry = first;
        chunk.endEntry = std::min(entryCount, first + perJob);
        chunk.firstCallbackNode = firstCallbackNode;
        chunk.startQueue = queueStart;
        chunks.push_back(chunk);
        first = chunk.endEntry;
    } while (first < entryCount);
    chunks.back().lastJob = true;
}

bool NeedsChunkQueueStarts(const ForwardCallbackNodes& callbacks, int32_t entryCount, int32_t chunkCount)
{
    // A lone range already has its right start from the split. Without callback nodes, a start
    // queue that is too low only causes a Flush before the first entry.
    return callbacks.count > 0 && entryCount > 0 && chunkCount > 1;
}

void ComputeChunkQueueStarts(ForwardDrawChunk* chunks, int32_t chunkCount, const ForwardPassEntry* entries, int32_t entryCount,
                             const LoopDrawItem* items, const ForwardCallbackNodes& callbacks, int32_t startQueue, int32_t chunkSize)
{
    if (chunkCount <= 0 || chunkSize <= 0)
        return;
    int32_t queue = startQueue;
    int32_t callback = callbacks.firstNodeIndex;
    const int32_t callbackEnd = CallbackEnd(callbacks);
    for (int32_t entry = 0; entry < entryCount; ++entry)
    {
        const int32_t chunk = entry / chunkSize;
        if (chunk >= chunkCount)
            break;
        if (entry % chunkSize == 0)
        {
            // Recorded before this entry's own queue counts, so a range whose first entry raises
            // the queue runs the callback nodes of that rise itself.
            chunks[chunk].firstCallbackNode = callback;
            chunks[chunk].startQueue = queue;
        }
        const int32_t entryQueue = items[entries[entry].itemIndex].renderQueue;
        if (entryQueue > queue)
        {
            queue = entryQueue;
            if (!callbacks.suppressed)
                while (callback < callbackEnd && CallbackQueue(callbacks, callback) <= entryQueue)
                    ++callback;
        }
    }
}

void WalkForwardDrawJob(const ForwardDrawChunk& chunk, const ForwardPassEntry* entries, const LoopDrawItem* items,
                        const ForwardCallbackNodes& callbacks, int32_t queueEnd, ForwardDrawJobVisitor& visitor)
{
    const int32_t callbackEnd = CallbackEnd(callbacks);
    int32_t callback = std::max(chunk.firstCallbackNode, callbacks.firstNodeIndex);
    int32_t queue = chunk.startQueue;
    // Strictly less: a pass starting at 2501 skips a callback node at 2450 but keeps one at 2501,
    // which a pass ending at 2501 leaves to it.
    while (callback < callbackEnd && CallbackQueue(callbacks, callback) < queue)
        ++callback;

    for (int32_t entry = chunk.firstEntry; entry < chunk.endEntry; ++entry)
    {
        const int32_t entryQueue = items[entries[entry].itemIndex].renderQueue;
        if (entryQueue > queue)
        {
            // Draws the open entries of lower queues before the callback nodes run.
            visitor.Flush();
            queue = entryQueue;
            if (!callbacks.suppressed)
                for (; callback < callbackEnd && CallbackQueue(callbacks, callback) <= entryQueue; ++callback)
                    visitor.RunCallbackNode(callback);
        }
        visitor.DrawEntry(entry);
    }
    visitor.Flush();
    if (chunk.lastJob && !callbacks.suppressed)
        for (; callback < callbackEnd && CallbackQueue(callbacks, callback) < queueEnd; ++callback)
            visitor.RunCallbackNode(callback);
}
} // namespace morix
