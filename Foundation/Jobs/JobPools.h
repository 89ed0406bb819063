#pragma once
// The two process-wide pools that every job queue shares: free job nodes, and free groups
// (each travelling with its holder, the queue node that carries it through the pools and the
// deferred queues). Nodes and groups go back to the pools, never to the allocator, while any
// queue lives: a thread that lost a race may still read them.
//
// Each thread keeps a small cache in front of each pool. A thread that finishes jobs gives
// their nodes back in batches of kJobPoolBatch, and a thread that builds jobs takes a whole
// batch when its cache runs dry, so that the thread scheduling a chain of jobs and the workers
// finishing them do not take turns on one stack head for every job. Objects a thread takes
// from its cache are touched ahead of use, because the thread that freed them last wrote them:
// the next one, and the one kJobPoolLookAhead further along, which the freeing thread noted in
// each object while the chain was still in its own cache.
// A cache holds at most two batches of each kind; an idle worker hands its cache back before
// it sleeps, and a thread's cache goes back to the pools when the thread ends.
//
// Threads: acquiring and releasing from any thread while a queue lives. FreeJobPools belongs to
// the owner of the last queue, when no other thread uses the job system.

#include <cstdint>

namespace morix
{
struct JobGroup;
struct JobNode;

constexpr uint32_t kJobPoolBatch = 32;
// How far along a free chain a thread that takes an object asks for the lines it takes later:
// each link of the chain was last written by the thread that freed it, so one object ahead
// leaves the taker waiting for the next link at almost every take.
constexpr uint32_t kJobPoolLookAhead = 4;

// A free node (allocated under "Thread" when the pools are dry); null when allocation failed.
JobNode* AcquireJobNode();
void ReleaseJobNode(JobNode* node);
// Releases every node of a chain linked from first to last; nothing when either is null.
void ReleaseJobChain(JobNode* first, JobNode* last);

// A free group with its holder (both allocated under "Thread" when the pools are dry); the tag
// survives recycling. Null when allocation failed.
JobGroup* AcquireJobGroup();
void ReleaseJobGroup(JobGroup* group);

// Hands the calling thread's cached nodes and groups back to the shared pools.
void FlushJobPoolCache();

// Frees every pooled node and group: those in the shared pools and those in every thread's
// cache.
void FreeJobPools();

// Groups and job nodes the pools have allocated so far and still own; constant once the
// pools are warm.
uint32_t GetAllocatedJobGroupCount();
uint32_t GetAllocatedJobNodeCount();
} // namespace morix
