#pragma once
// The job queue's wake-up semaphore: a signed count kept in user space and a system
// semaphore that only threads finding the count below zero sleep on. Signals beyond the
// bound (the number of workers) are dropped, so a burst of scheduling wakes at most every
// worker once. Any thread.
//
// The system semaphore is a futex word of posts not yet taken, so waking n sleepers costs
// the signalling thread one system call, not n. Under the thread sanitizer it is a system
// semaphore instead: the sanitizer holds a signal back until the thread it reaches leaves
// the system call it is in, unless that call is one it knows blocks, and a raw futex wait is
// not. A sleeper would answer no signal (the managed runtime's request to stop for a
// collection, whose thread then waits for good), and the post would order nothing for it.

#include <atomic>
#include <cstdint>

#include "Foundation/LockFree/AtomicPair.h"
#if defined(MORIX_THREAD_SANITIZER)
#include "Foundation/Threads/Semaphore.h"
#endif

namespace morix
{
class FastSemaphore
{
public:
    explicit FastSemaphore(int32_t bound = 0) : m_Bound(bound) {}
    FastSemaphore(const FastSemaphore&) = delete;
    FastSemaphore& operator=(const FastSemaphore&) = delete;

    void SetBound(int32_t bound) { m_Bound.store(bound); }
    int32_t GetCount() const { return m_Count.load(); }

    void Signal(int32_t count);
    void WaitForSignal();

private:
    void Post(int32_t count);
    void WaitForPost();

    std::atomic<int32_t> m_Count{0};
    std::atomic<int32_t> m_Bound;
#if defined(MORIX_THREAD_SANITIZER)
    Semaphore m_Sleep;
#else
    std::atomic<uint32_t> m_Posts{0};
    std::atomic<int32_t> m_Sleepers{0};
#endif
};
} // namespace morix
