/*
 * Keeps the queue of transform hierarchies that hold unread change bits and hands changed
 * elements, in batches, to the systems that ask for them. Writers mark bits in a hierarchy and
 * call QueueHierarchy. A pass splits the queue into ranges, and each range walks its trees, clears
 * the requested bits, reports the elements and keeps the hierarchies that still have bits for
 * other queued systems. The survivors are then packed together and given their new queue
 * positions. The queries that collect or test changes are passes too, so they consume what they
 * report.
 */
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"

#include <atomic>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/SingleBlockAllocation.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
// Null before CreateInstance and again after DestroyInstance.
TransformChangeDispatch* s_Dispatch = nullptr;

void CreateDispatch(void*) { TransformChangeDispatch::CreateInstance(); }
void DestroyDispatch(void*) { TransformChangeDispatch::DestroyInstance(); }

RegisterRuntimeInitializeAndCleanup s_DispatchEntry(CreateDispatch, DestroyDispatch, kRuntimeInitializeOrderDispatchers);

static_assert(TransformChangeDispatch::kMaxJobs <= static_cast<int>(kMaxJobRanges), "the range table holds every job's range");

// What every job of one pass shares. Each job reads its range and then writes only its own
// range's entries of the queue and its own kept count (the range's count).
struct PassData
{
    uint64_t systems;
    // Points at the storage of m_Queue itself: ranges compact their entries in place instead of
    // building a second list.
    TransformHierarchy** queue;
    // On entry a range's count is the number of queue entries to process; on return it is the
    // number kept at its front.
    JobRange ranges[TransformChangeDispatch::kMaxJobs];
    uint32_t rangeCount;
    void* userData;
    TransformChangeDispatch::BatchCallback batchCallback;
    TransformChangeDispatch::CompletionCallback completionCallback;
    // Systems whose bits alone never hold a hierarchy in the queue.
    uint64_t unqueuedSystems;
};

// At most this many cache lines of each array of the next hierarchy are asked for ahead.
constexpr uint64_t kPrefetchLines = 16;

// Elements the walk tests at once where the chain runs through consecutive indices.
constexpr uint32_t kScanRun = 16;

// Bit k set where the chain does not go on from element first + k to first + k + 1.
inline uint32_t ChainBreaks(const int32_t* next, int32_t first)
{
#if defined(__SSE2__)
    // Lane k holds first + k + 1, the value next[k] has when the chain simply steps to the
    // following index. All kScanRun entries from next are read, so the caller must know that many
    // slots exist.
    __m128i expected = _mm_add_epi32(_mm_set1_epi32(first + 1), _mm_setr_epi32(0, 1, 2, 3));
    uint32_t same = 0;
    for (uint32_t k = 0; k < kScanRun; k += 4)
    {
        const __m128i equal = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(next + k)), expected);
        // An equal lane is all ones, so its sign bit stands for the whole comparison; the four
        // sign bits land at positions k to k + 3.
        same |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(equal))) << k;
        expected = _mm_add_epi32(expected, _mm_set1_epi32(4));
    }
    // With first = 5 and next = 6, 7, 8, 20 and so on, entries 0 to 2 match and entry 3 does not,
    // so bit 3 is the lowest one set.
    return ~same & ((1u << kScanRun) - 1);
#else
    uint32_t breaks = 0;
    for (uint32_t k = 0; k < kScanRun; ++k)
        breaks |= static_cast<uint32_t>(next[k] != first + static_cast<int32_t>(k) + 1) << k;
    return breaks;
#endif
}

// Bit k set where element k of the run has a bit of the systems.
inline uint32_t ChangedElements(const uint64_t* changed, uint64_t systems)
{
#if defined(__SSE2__)
    // SSE2 has no 64-bit equality test, so the loop compares 32-bit halves and combines them.
    const __m128i wanted = _mm_set1_epi64x(static_cast<long long>(systems));
    uint32_t quiet = 0;
    for (uint32_t k = 0; k < kScanRun; k += 2)
    {
        const __m128i pair = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(changed + k)), wanted);
        // A 64-bit lane is zero when both its halves are: fold each half onto the other.
        const __m128i folded = _mm_or_si128(pair, _mm_shuffle_epi32(pair, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i zero = _mm_cmpeq_epi32(folded, _mm_setzero_si128());
        // After the fold both halves of a lane are equal, so the lane's top bit answers for all 64
        // bits. Each step yields two bits, for elements k and k + 1.
        quiet |= static_cast<uint32_t>(_mm_movemask_pd(_mm_castsi128_pd(zero))) << k;
    }
    return ~quiet & ((1u << kScanRun) - 1);
#else
    uint32_t hits = 0;
    for (uint32_t k = 0; k < kScanRun; ++k)
        hits |= static_cast<uint32_t>((changed[k] & systems) != 0) << k;
    return hits;
#endif
}

// One job: consumes the systems' bits of the hierarchies of its range and keeps, at the
// front of the range, those with bits left for anybody.
void ProcessChangedHierarchyRange(void* userData, uint32_t jobIndex)
{
    PassData& shared = *static_cast<PassData*>(userData);
    JobRange& range = shared.ranges[jobIndex];
    const uint64_t systems = shared.systems;
    TransformHierarchyHandle handles[TransformChangeDispatch::kBatchSize];
    uint64_t bits[TransformChangeDispatch::kBatchSize];
    uint32_t fill = 0;
    // Never exceeds the number of entries already processed, so writing a survivor at start + kept
    // cannot overwrite an entry still to be read.
    uint64_t kept = 0;
    // Taken before the walk because range.count is replaced by the kept count at the end.
    const uint64_t end = range.start + range.count;
    for (uint64_t position = range.start; position < end; ++position)
    {
        // Queued hierarchies lie anywhere in memory: while this one is walked, the records,
        // sizes and change bits of the next ones are asked for in stages.
        if (position + 3 < end)
            __builtin_prefetch(shared.queue[position + 3]);
        if (position + 2 < end)
        {
            // Reading this record is cheap now: it was asked for one step earlier, when it lay
            // three positions ahead. The next block relies in the same way on the arrays requested
            // here.
            const TransformHierarchy& later = *shared.queue[position + 2];
            __builtin_prefetch(later.subtreeSizes);
            __builtin_prefetch(later.elementChanged);
            __builtin_prefetch(later.nextIndices);
        }
        if (position + 1 < end)
        {
            const TransformHierarchy& following = *shared.queue[position + 1];
            const uint64_t used = following.subtreeSizes[0];
            const uint64_t changedLines = used * sizeof(uint64_t) / 64 < kPrefetchLines ? used * sizeof(uint64_t) / 64 : kPrefetchLines;
            for (uint64_t line = 1; line <= changedLines; ++line)
                __builtin_prefetch(reinterpret_cast<const char*>(following.elementChanged) + line * 64, 1);
            const uint64_t nextLines = used * sizeof(int32_t) / 64 < kPrefetchLines ? used * sizeof(int32_t) / 64 : kPrefetchLines;
            for (uint64_t line = 1; line <= nextLines; ++line)
                __builtin_prefetch(reinterpret_cast<const char*>(following.nextIndices) + line * 64);
        }
        TransformHierarchy& hierarchy = *shared.queue[position];
        // Bits of unqueued systems are dropped first: a pass asking for nothing else skips the
        // walk, and they cannot keep the hierarchy queued.
        uint64_t changed = hierarchy.changedSystems & ~shared.unqueuedSystems;
        if ((changed & systems) != 0)
        {
            // The root's subtree size is the number of elements in the tree. It bounds the walk
            // together with the -1 that ends the chain.
            const uint32_t count = hierarchy.subtreeSizes[0];
            const uint32_t capacity = hierarchy.capacity;
            uint64_t* const elementChanged = hierarchy.elementChanged;
            const int32_t* const nextIndices = hierarchy.nextIndices;
            // Clears the bits before the batch goes out, so the callback finds these elements
            // already consumed. The buffer is not flushed between hierarchies, so one batch can
            // mix elements of several trees. Without a callback the bits are still consumed.
            const auto report = [&](int32_t element, uint64_t elementBits) {
                elementChanged[element] &= ~elementBits;
                handles[fill] = TransformHierarchyHandle{&hierarchy, static_cast<uint32_t>(element)};
                bits[fill] = elementBits;
                if (++fill == TransformChangeDispatch::kBatchSize)
                {
                    if (shared.batchCallback != nullptr)
                        shared.batchCallback(shared.userData, jobIndex, handles, bits, fill);
                    fill = 0;
                }
            };
            int32_t element = 0;
            uint32_t visited = 0;
            while (visited < count && element != -1)
            {
                // The block test needs 16 unvisited elements and 16 array slots from here on. With
                // count and capacity 20, a consecutive chain takes one block of 16 and then the
                // last 4 singly; trees below 16 elements always go one by one.
                if (visited + kScanRun > count || static_cast<uint32_t>(element) + kScanRun > capacity)
                {
                    const uint64_t elementBits = elementChanged[element] & systems;
                    if (elementBits != 0)
                        report(element, elementBits);
                    element = nextIndices[element];
                    ++visited;
                    continue;
                }
                // Elements built or copied together follow each other in index order, and most
                // of them have not changed: a run of the chain that is consecutive in memory is
                // tested at once, and only its changed elements are visited one by one.
                const uint32_t breaks = ChainBreaks(nextIndices + element, element);
                // Covers 16 neighbours in memory, which may include elements that the chain
                // reaches later or slots it does not use; the mask below removes those past the
                // run.
                uint32_t hits = ChangedElements(elementChanged + element, systems);
                // The element at the break still belongs to the run: a lowest break at bit 3 gives
                // a run of 4. Zero is handled apart because counting its trailing zeros is
                // undefined.
                const uint32_t run = breaks != 0 ? static_cast<uint32_t>(__builtin_ctz(breaks)) + 1 : kScanRun;
                if (run < kScanRun)
                    hits &= (1u << run) - 1;
                while (hits != 0)
                {
                    const int32_t hit = element + __builtin_ctz(hits);
                    // Drops the lowest set bit, so the hits are taken in chain order.
                    hits &= hits - 1;
                    // Read again: a batch handed over meanwhile may have run code that cleared it.
                    const uint64_t hitBits = elementChanged[hit] & systems;
                    if (hitBits != 0)
                        report(hit, hitBits);
                }
                visited += run;
                // At a break the last element of the run names the next one, or -1 at the end:
                // from element 5 with a run of 4 that is nextIndices[8]. Without a break the chain
                // is known to continue at element + 16.
                element = breaks != 0 ? nextIndices[element + static_cast<int32_t>(run) - 1] : element + static_cast<int32_t>(kScanRun);
            }
            changed &= ~systems;
            // What remains belongs to other queued systems, whose element bits were not touched
            // and wait for their own pass.
            hierarchy.changedSystems = changed;
        }
        if (changed != 0)
        {
            // Kept, but its final position is unknown until the ranges are packed. QueueHierarchy
            // takes any value but -1 as queued, and RemoveHierarchy ignores negative ones, so
            // neither acts on a stale position.
            hierarchy.queueIndex = -2;
            shared.queue[range.start + kept++] = &hierarchy;
        }
        else
        {
            // Out of the queue: the next QueueHierarchy call may add it again.
            hierarchy.queueIndex = -1;
        }
    }
    // Hands over the last, partly filled batch of the range, so a callback never receives an empty
    // one.
    if (fill != 0 && shared.batchCallback != nullptr)
        shared.batchCallback(shared.userData, jobIndex, handles, bits, fill);
    range.count = kept;
}

// A job receives a single pointer, so the pass and the range number travel together.
struct JobRangeJob
{
    PassData* shared;
    uint32_t jobIndex;
};

void ProcessChangedHierarchyRangeJob(void* userData)
{
    const JobRangeJob& job = *static_cast<const JobRangeJob*>(userData);
    ProcessChangedHierarchyRange(job.shared, job.jobIndex);
}

// Without workers the ranges run one after the other on the calling thread.
void RunRangesHere(PassData* shared)
{
    // The range number is passed on as the job index, so callbacks that keep data per job work the
    // same without workers.
    for (uint32_t k = 0; k < shared->rangeCount; ++k)
        ProcessChangedHierarchyRange(shared, k);
}

// Counts batches, not elements. That is enough to tell whether anything was reported, since
// batches are never empty.
void CountBatches(void* userData, uint32_t, const TransformHierarchyHandle*, const uint64_t*, uint32_t)
{
    static_cast<std::atomic<uint32_t>*>(userData)->fetch_add(1, std::memory_order_relaxed);
}

// Output of the collecting queries: each batch reserves its slots with one atomic add.
struct CollectData
{
    // Slots claimed so far; it can run past room, which lets CollectChanged notice dropped
    // entries.
    std::atomic<uint64_t> reserved{0};
    uint64_t room = 0;
    TransformHierarchyHandle* handles = nullptr;
    // Null when the caller wants handles alone.
    uint64_t* bits = nullptr;
};

void CollectBatch(void* userData, uint32_t, const TransformHierarchyHandle* handles, const uint64_t* bits, uint32_t count)
{
    CollectData& collect = *static_cast<CollectData*>(userData);
    // The add returns the old total, so concurrent batches get separate slots: batches of 3 and 2
    // start at 0 and 3. The batches' order in the output depends on which thread arrives first.
    const uint64_t offset = collect.reserved.fetch_add(count, std::memory_order_relaxed);
    // The room is an upper bound of what a pass can report; a batch past it is dropped, not
    // written past the arrays.
    for (uint32_t i = 0; i < count && offset + i < collect.room; ++i)
    {
        collect.handles[offset + i] = handles[i];
        if (collect.bits != nullptr)
            collect.bits[offset + i] = bits[i];
    }
}
} // namespace

TransformChangeDispatch::TransformChangeDispatch() : m_Queue(kMemDynamicArray) {}

TransformChangeDispatch::~TransformChangeDispatch() = default;

void TransformChangeDispatch::CreateInstance()
{
    // A repeated call keeps the existing instance along with its queue and registered systems.
    if (s_Dispatch != nullptr)
        return;
    s_Dispatch = MORIX_NEW(TransformChangeDispatch, kMemDefault);
}

void TransformChangeDispatch::DestroyInstance()
{
    MORIX_DELETE(s_Dispatch, kMemDefault);
    s_Dispatch = nullptr;
}

TransformChangeDispatch* GetTransformChangeDispatchPtr() { return s_Dispatch; }
// Dereferences without a test, so call it only between creation and destruction; the pointer form
// above returns null outside that time.
TransformChangeDispatch& GetTransformChangeDispatch() { return *s_Dispatch; }

// Gives out the lowest free bit, so the index of an unregistered system is used again. With
// systems 0, 1 and 3 taken the result is 2. Returns -1 when all bits are taken, a case that must
// be caught first because counting the trailing zeros of 0 is undefined.
int32_t TransformChangeDispatch::RegisterSystem(TransformChangeKind kinds)
{
    if (m_UsedSystems == ~uint64_t(0))
    {
        MORIX_LOG_ERROR("Only up to %d systems are supported in TransformChangeDispatch", kMaxSystems);
        return -1;
    }
    const int32_t system = __builtin_ctzll(~m_UsedSystems);
    const uint64_t bit = uint64_t(1) << system;
    m_UsedSystems |= bit;
    for (int kind = 0; kind < kTransformChangeKindCount; ++kind)
    {
        // Bit k of kinds selects mask k: kinds 5 (binary 101) enters the system in masks 0 and 2.
        if ((kinds & (1u << kind)) != 0)
            m_InterestMasks[kind] |= bit;
    }
    return system;
}

// Resets the caller's index to -1, which makes a second call do nothing. Only the dispatcher's own
// masks are cleared here; bits already set in hierarchies are left alone.
void TransformChangeDispatch::UnregisterSystem(int32_t& systemIndex)
{
    if (systemIndex == -1)
        return;
    if (systemIndex < 0 || systemIndex >= kMaxSystems)
    {
        MORIX_LOG_ERROR("TransformChangeDispatch has no system %d to unregister", systemIndex);
        systemIndex = -1;
        return;
    }
    const uint64_t bit = uint64_t(1) << systemIndex;
    m_UsedSystems &= ~bit;
    for (uint64_t& mask : m_InterestMasks)
        mask &= ~bit;
    systemIndex = -1;
}

uint64_t TransformChangeDispatch::GetCombinedInterestMask(TransformChangeKind kinds) const
{
    uint64_t mask = 0;
    for (int kind = 0; kind < kTransformChangeKindCount; ++kind)
    {
        if ((kinds & (1u << kind)) != 0)
            mask |= m_InterestMasks[kind];
    }
    return mask;
}

// The hierarchy holds copies, so a system registered later is missing from them until they are
// copied again.
void TransformChangeDispatch::CopyInterestMasks(TransformHierarchy& hierarchy) const
{
    hierarchy.positionInterest = m_InterestMasks[0];
    hierarchy.rotationInterest = m_InterestMasks[1];
    hierarchy.scaleInterest = m_InterestMasks[2];
}

bool TransformChangeDispatch::IsSystemInterested(const TransformHierarchy& hierarchy, int32_t element, int32_t system) const
{
    // Tested before the shift, as shifting by a negative count is undefined. The element index is
    // not checked.
    if (system < 0 || system >= kMaxSystems)
        return false;
    return (hierarchy.elementInterest[element] & (uint64_t(1) << system)) != 0;
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy& hierarchy, int32_t element, int32_t system, bool on)
{
    // Runs before the index check, so the copies are refreshed even when the system is refused.
    CopyInterestMasks(hierarchy);
    if (system < 0 || system >= kMaxSystems)
    {
        MORIX_LOG_ERROR("TransformChangeDispatch has no system %d", system);
        return;
    }
    const uint64_t bit = uint64_t(1) << system;
    if (on)
    {
        hierarchy.elementInterest[element] |= bit;
    }
    else
    {
        hierarchy.elementInterest[element] &= ~bit;
        // A change marked earlier is withdrawn too, so the system no longer hears of it. The
        // hierarchy's changedSystems may keep the bit; a pass then walks the tree and finds
        // nothing here.
        hierarchy.elementChanged[element] &= ~bit;
    }
}

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy& hierarchy)
{
    // Done even for a hierarchy already queued: it may have gained bits of another system, and a
    // pass returns early when none of its systems is pending.
    m_PendingSystems |= hierarchy.changedSystems;
    if (hierarchy.queueIndex != -1 || (hierarchy.changedSystems & ~m_UnqueuedSystems) == 0)
        return;
    hierarchy.queueIndex = static_cast<int32_t>(m_Queue.size());
    m_Queue.push_back(&hierarchy);
    // If the queue could not grow, the index goes back to -1, so the hierarchy does not claim a
    // position it lacks and can be queued later.
    if (m_Queue.size() != static_cast<size_t>(hierarchy.queueIndex) + 1)
        hierarchy.queueIndex = -1;
}

void TransformChangeDispatch::RemoveHierarchy(TransformHierarchy& hierarchy)
{
    const int32_t position = hierarchy.queueIndex;
    // Covers both -1, not queued, and -2, kept by a pass that has not yet assigned positions.
    if (position < 0)
        return;
    if (static_cast<size_t>(position) >= m_Queue.size() || m_Queue[position] != &hierarchy)
    {
        MORIX_LOG_ERROR("A transform hierarchy claims queue position %d it does not hold", position);
        hierarchy.queueIndex = -1;
        return;
    }
    // The last entry moves into the hole, so removal takes constant time but does not keep the
    // queue's order.
    TransformHierarchy* last = m_Queue.back();
    m_Queue[position] = last;
    last->queueIndex = position;
    m_Queue.pop_back();
    // Must come after the last entry's index is set: when the hierarchy is itself the last entry,
    // that line has just given it a position again.
    hierarchy.queueIndex = -1;
}

// Calls the completion callback exactly once on each path, including when there is nothing to do
// or memory runs out. The batch callback can run on several threads at once, told apart by the job
// index.
void TransformChangeDispatch::ForEachChangedHierarchy(uint64_t systems, BatchCallback batchCallback, void* userData,
                                                      CompletionCallback completionCallback)
{
    if ((systems & m_PendingSystems) == 0 || m_Queue.empty())
    {
        if (completionCallback != nullptr)
            completionCallback(userData);
        return;
    }

    JobRange ranges[kMaxJobRanges];
    const uint32_t rangeCount = SplitWorkIntoJobRanges(ranges, static_cast<int32_t>(m_Queue.size()), 1);

    // The pass's one temporary block: what the jobs share, their ranges and kept counts.
    SingleBlockMember members[1];
    SingleBlockAllocation layout(members, 1);
    PassData* shared = nullptr;
    // The layout is given the address of shared so that the pointer leads into the block; the
    // block's own address is kept for the free at the end.
    const bool laidOut = layout.Reserve(reinterpret_cast<uintptr_t>(&shared), -1, 1, sizeof(PassData), alignof(PassData)) >= 0;
    void* block = laidOut && rangeCount > 0 ? layout.Allocate(kMemTempJobAlloc) : nullptr;
    if (block == nullptr)
    {
        // Nothing was consumed: the changes stay queued for the next pass.
        MORIX_LOG_ERROR("The transform change pass could not get its job data");
        if (completionCallback != nullptr)
            completionCallback(userData);
        return;
    }

    shared->systems = systems;
    shared->queue = m_Queue.data();
    for (uint32_t k = 0; k < rangeCount; ++k)
        shared->ranges[k] = ranges[k];
    shared->rangeCount = rangeCount;
    shared->userData = userData;
    shared->batchCallback = batchCallback;
    shared->completionCallback = completionCallback;
    shared->unqueuedSystems = m_UnqueuedSystems;

    // One job per range, handed over in one batch; the calling thread then waits for them
    // from the last range back, running itself any that no worker has started yet.
    if (JobQueueExists() && rangeCount > 1)
    {
        // The jobs point into these stack arrays, so the function must not return before every
        // range has been waited for or run.
        JobRangeJob jobs[kMaxJobs];
        JobGroupHandle handles[kMaxJobs];
        JobBatcher batcher;
        batcher.Init(JobBatcher::kFlagNoDefaultDependency, JobBatcher::kNeverFlush);
        for (uint32_t k = 0; k < rangeCount; ++k)
        {
            jobs[k] = JobRangeJob{shared, k};
            batcher.Add(handles[k], &ProcessChangedHierarchyRangeJob, &jobs[k]);
        }
        batcher.FinalFlush();
        m_PendingSystems &= ~systems;
        for (uint32_t k = rangeCount; k > 0; --k)
        {
            // A handle that is not set has no job to wait for, so its range runs here; either way
            // each range is processed once.
            if (handles[k - 1].IsSet())
                SyncJobGroup(handles[k - 1]);
            else
                ProcessChangedHierarchyRange(shared, k - 1);
        }
    }
    else
    {
        // Cleared before the ranges run: pending bits that QueueHierarchy adds from inside a
        // callback then stay set.
        m_PendingSystems &= ~systems;
        RunRangesHere(shared);
    }

    // Each range kept its survivors at its front; later survivors fill the gaps so that the
    // kept hierarchies end up contiguous from position 0.
    JobRange* table = shared->ranges;
    TransformHierarchy** queue = m_Queue.data();
    for (uint32_t k = 0; k + 1 < rangeCount; ++k)
    {
        // For ranges starting at 0, 4 and 8 that kept 2, 4 and 3 entries, the last two survivors,
        // at 10 and 9, move to 2 and 3. The queue then ends at 9.
        while (table[k].start + table[k].count < table[k + 1].start)
        {
            const int64_t from = TakeLastRangeItem(table, rangeCount, k);
            // No later range has survivors left, so the gap here is simply the end of the kept
            // part.
            if (from < 0)
                break;
            queue[table[k].start + table[k].count] = queue[from];
            ++table[k].count;
        }
    }
    const uint64_t keptTotal = GetRangesEnd(table, rangeCount);
    m_Queue.resize_uninitialized(static_cast<size_t>(keptTotal));
    // Replaces the -2 marks with real positions. This precedes the completion callback, which
    // therefore sees a consistent queue.
    for (uint64_t i = 0; i < keptTotal; ++i)
        queue[i]->queueIndex = static_cast<int32_t>(i);

    if (completionCallback != nullptr)
        completionCallback(userData);
    MORIX_FREE(kMemTempJobAlloc, block);
}

// Not a mere peek: the pass clears the systems' bits, so a later query does not report the same
// changes again.
bool TransformChangeDispatch::AnyTransformChanged(uint64_t systems)
{
    std::atomic<uint32_t> batches{0};
    ForEachChangedHierarchy(systems, &CountBatches, &batches, nullptr);
    return batches.load(std::memory_order_relaxed) != 0;
}

uint32_t TransformChangeDispatch::GetChangedTransforms(int32_t system, dynamic_array<TransformHierarchyHandle>& handles)
{
    if (system < 0 || system >= kMaxSystems)
    {
        MORIX_LOG_ERROR("TransformChangeDispatch has no system %d", system);
        // An invalid system empties the output, so the caller cannot mistake old contents for
        // results.
        handles.resize_uninitialized(0);
        return 0;
    }
    return CollectChanged(uint64_t(1) << system, handles, nullptr);
}

// Entry i of bits holds the requested systems' bits that were set on the element in entry i of
// handles.
uint32_t TransformChangeDispatch::GetChangedTransformsWithBits(uint64_t systems, dynamic_array<TransformHierarchyHandle>& handles,
                                                               dynamic_array<uint64_t>& bits)
{
    return CollectChanged(systems, handles, &bits);
}

uint32_t TransformChangeDispatch::CollectChanged(uint64_t systems, dynamic_array<TransformHierarchyHandle>& handles,
                                                 dynamic_array<uint64_t>* bits)
{
    // Sizes the output for the case that every element of each affected tree changed: trees of 10
    // and 300 elements need 310 slots. The pass visits an element at most once, so more are not
    // expected.
    uint64_t bound = 0;
    for (const TransformHierarchy* hierarchy : m_Queue)
    {
        if ((hierarchy->changedSystems & systems) != 0)
            bound += hierarchy->subtreeSizes[0];
    }
    handles.resize_uninitialized(static_cast<size_t>(bound));
    CollectData collect;
    collect.room = handles.size();
    collect.handles = handles.data();
    if (bits != nullptr)
    {
        bits->resize_uninitialized(static_cast<size_t>(bound));
        // The smaller of the two sizes that were really obtained, so one limit protects both
        // arrays if either could not grow.
        collect.room = handles.size() < bits->size() ? handles.size() : bits->size();
        collect.bits = bits->data();
    }
    ForEachChangedHierarchy(systems, &CollectBatch, &collect, nullptr);
    const uint64_t reported = collect.reserved.load(std::memory_order_relaxed);
    if (reported > collect.room)
        MORIX_LOG_ERROR("%llu changed transforms were reported where at most %llu were expected", static_cast<unsigned long long>(reported),
                        static_cast<unsigned long long>(collect.room));
    // Trims to what was written: 12 reported with room for 310 leaves 12 entries, while a surplus
    // is cut at room.
    const uint64_t stored = reported < collect.room ? reported : collect.room;
    handles.resize_uninitialized(static_cast<size_t>(stored));
    if (bits != nullptr)
        bits->resize_uninitialized(static_cast<size_t>(stored));
    return static_cast<uint32_t>(stored);
}
} // namespace morix
