#pragma once
// The records the job queues pass around: a job node per job, a group per scheduled set of
// jobs, and the handle through which any thread waits for a group.
//
// A group's state lives in the tag of its job list and only ever grows: T pending (the
// list holds the jobs), T + 1 running (the list holds waiters), T + 2 completed. A handle
// remembers T + 2, so a handle stays complete after its group has been reused.

#include <atomic>
#include <cstdint>

#include "Foundation/LockFree/LockFreeQueue.h"
#include "Foundation/LockFree/LockFreeStack.h"
#include "Foundation/LockFree/TaggedNodeList.h"

namespace morix
{
using JobFunction = void (*)(void* userData);
using JobForEachFunction = void (*)(void* userData, uint32_t index);

struct JobGroup;

// Bits of a job node's index word.
constexpr uint32_t kJobIndexMask = 0x3FFFFFFFu;
constexpr uint32_t kJobIndexedCall = 0x40000000u;
constexpr uint32_t kJobMadeInBulk = 0x80000000u;
// Iteration groups hold at most this many jobs: every index must fit the index bits.
constexpr uint32_t kMaxJobIterations = kJobIndexMask + 1;

struct JobNode : LockFreeNode
{
    void* function; // JobFunction, or JobForEachFunction when kJobIndexedCall is set
    void* userData;
    uint32_t indexWord;
    // On the first job of a run (jobs of one group that follow each other along the links and
    // leave the ready stack together, so that many threads taking a big group's jobs do not
    // meet on the stack's head for every one): the run's length and its last job. 1 and the
    // job itself on every other job. A thread popping the stack may read these while the
    // node's owner rewrites them, so both are read and written atomically (below).
    uint32_t runLength;
    // The indices the node runs, from the one in its index word on: an iteration group's
    // node covers a range of them. 1 on every other node.
    uint32_t indexCount = 1;
    JobNode* runLast;
    JobGroup* group; // null for waiter nodes
    // While pooled: the node kJobPoolLookAhead places further along the free chain, touched
    // ahead of use by the thread that takes this one (the chain's links are dependent loads).
    JobNode* poolLookAhead;
};

inline uint32_t GetJobRunLength(const JobNode* node) { return __atomic_load_n(&node->runLength, __ATOMIC_RELAXED); }

inline JobNode* GetJobRunLast(const JobNode* node) { return __atomic_load_n(&node->runLast, __ATOMIC_RELAXED); }

inline void MarkJobRun(JobNode* first, uint32_t length, JobNode* last)
{
    __atomic_store_n(&first->runLength, length, __ATOMIC_RELAXED);
    __atomic_store_n(&first->runLast, last, __ATOMIC_RELAXED);
}

inline void MarkSingleJob(JobNode* node) { MarkJobRun(node, 1, node); }

// Bits of a group's remaining count.
constexpr uint32_t kGroupJobCountMask = 0x7FFFFFFFu;
constexpr uint32_t kGroupQueuedReference = 0x80000000u;

struct alignas(16) JobGroup
{
    TaggedNodeList jobList;
    std::atomic<uint32_t> remaining{0};
    // Set on the groups that stand for "no dependency"; they are never scheduled.
    std::atomic<bool> isNoDependency{false};
    JobNode* lastJob = nullptr;
    JobFunction completionFunction = nullptr;
    void* completionData = nullptr;
    // The queue node that carries the group through the pool and the deferred queue; it
    // changes each time the group leaves the deferred queue.
    LockFreeQueueNode* holder = nullptr;
    JobGroup* dependency = nullptr;
    uint32_t dependencyVersion = 0;
    // The next free group while the group sits in a pool or a thread's cache of it, and the
    // group kJobPoolLookAhead places further along, touched ahead of use by its taker.
    JobGroup* nextFree = nullptr;
    JobGroup* poolLookAhead = nullptr;

    uint64_t GetTag() const { return jobList.GetTag(); }
    LockFreeQueueNode* GetHolder() const { return __atomic_load_n(&holder, __ATOMIC_ACQUIRE); }
    void SetHolder(LockFreeQueueNode* node) { __atomic_store_n(&holder, node, __ATOMIC_RELEASE); }
};

// Starts fetching a job record for writing: records that another thread wrote last are
// touched ahead of use. PREFETCHW asks for the lines in a writable state (processors without
// it treat it as a no-op); a record of up to two cache lines is covered by its first and last
// byte.
template<class Record>
inline void PrefetchJobRecordForWrite(const Record* record)
{
    static_assert(sizeof(Record) <= 128, "a job record spans at most two cache lines");
    const char* bytes = reinterpret_cast<const char*>(record);
    asm volatile("prefetchw %0" : : "m"(*bytes));
    asm volatile("prefetchw %0" : : "m"(bytes[sizeof(Record) - 1]));
}

// True when waiting for dependency/version could ever block: null and the no-dependency
// groups never do.
inline bool IsRealDependency(const JobGroup* dependency)
{
    return dependency != nullptr && !dependency->isNoDependency.load(std::memory_order_relaxed);
}
} // namespace morix
