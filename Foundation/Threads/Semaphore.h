#pragma once
// A counting semaphore over an unnamed, process-private POSIX semaphore. Failures are
// logged, never fatal: a failed wait returns as if signalled, answering false, so that a
// caller whose invariants depend on the wait can stop. Signal fences before
// posting and WaitForSignal after waking, so writes before a signal are seen after the
// matching wait. Any thread.

#include <semaphore.h>

namespace morix
{
class Semaphore
{
public:
    Semaphore() { Create(); }
    ~Semaphore() { Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Create();
    void Destroy();
    // False when the wait failed (not merely interrupted) and was logged.
    bool WaitForSignal();
    void WaitForSignal(int count);
    // Waits at most the given time on the monotonic clock: true when signalled, false when
    // the time ran out or the wait failed (a failure is logged).
    bool WaitForSignalWithin(double seconds);
    void Signal();
    void Signal(int count);

private:
    sem_t m_Semaphore;
};

// The system wait behind WaitForSignal, process-wide; tests put one in that fails to see
// what callers do then. Null puts sem_wait back.
using SemaphoreWaitFunction = int (*)(sem_t* semaphore);
void SetSemaphoreWaitFunctionForTesting(SemaphoreWaitFunction function);

// Semaphores that other objects own by pointer live on the heap under "Thread".
Semaphore* CreateHeapSemaphore();
void DestroyHeapSemaphore(Semaphore* semaphore);
} // namespace morix
