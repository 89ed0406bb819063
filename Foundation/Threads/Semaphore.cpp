#include "Foundation/Threads/Semaphore.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include <pthread.h>
#include <signal.h>

#include "Foundation/LockFree/AtomicPair.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
std::atomic<SemaphoreWaitFunction> s_WaitFunction{&sem_wait};

void ReportSemaphoreFailure(const char* operation, int errorNumber)
{
    MORIX_LOG_ERROR("Failed to %s a semaphore (%s)\n", operation, strerror(errorNumber));
}

#if defined(MORIX_THREAD_SANITIZER)
// The thread sanitizer runs a signal that came outside a call it knows to block at the end
// of the thread's next intercepted call, with every signal blocked, and keeps one mask to
// put back per thread. The managed runtime's stop handler, run that way, waits in such a
// call for its resume signal, which is run that way too: the inner run keeps the blocked
// mask as the one to put back, and the thread goes on with every signal blocked, so it
// never answers the runtime's next stop, and every thread waits for good. No thread of
// ours blocks signals on purpose: a sleeper opens them again before it sleeps.
void OpenSignalsLeftBlocked()
{
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
}
#else
void OpenSignalsLeftBlocked() {}
#endif
} // namespace

void Semaphore::Create()
{
    if (sem_init(&m_Semaphore, 0, 0) != 0)
        ReportSemaphoreFailure("open", errno);
}

void Semaphore::Destroy()
{
    if (sem_destroy(&m_Semaphore) != 0)
        ReportSemaphoreFailure("destroy", errno);
}

bool Semaphore::WaitForSignal()
{
    OpenSignalsLeftBlocked();
    int result;
    do
        result = s_WaitFunction.load(std::memory_order_acquire)(&m_Semaphore);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        ReportSemaphoreFailure("wait on", errno);
    FullMemoryFence();
    return result == 0;
}

bool Semaphore::WaitForSignalWithin(double seconds)
{
#if defined(MORIX_THREAD_SANITIZER)
    // The thread sanitizer knows sem_timedwait, not sem_clockwait: in a wait it does not know
    // a sleeper takes no signal, and the wake-up orders nothing for it. The wall clock's
    // steps do not matter in that build.
    constexpr clockid_t kDeadlineClock = CLOCK_REALTIME;
#else
    constexpr clockid_t kDeadlineClock = CLOCK_MONOTONIC;
#endif
    timespec deadline{};
    clock_gettime(kDeadlineClock, &deadline);
    const double clamped = seconds > 0.0 ? seconds : 0.0;
    const long long nanoseconds = static_cast<long long>(clamped * 1.0e9);
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000LL);
    deadline.tv_nsec += static_cast<long>(nanoseconds % 1000000000LL);
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    OpenSignalsLeftBlocked();
    int result;
    do
#if defined(MORIX_THREAD_SANITIZER)
        result = sem_timedwait(&m_Semaphore, &deadline);
#else
        result = sem_clockwait(&m_Semaphore, kDeadlineClock, &deadline);
#endif
    while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        if (errno != ETIMEDOUT)
            ReportSemaphoreFailure("wait on", errno);
        return false;
    }
    FullMemoryFence();
    return true;
}

void Semaphore::WaitForSignal(int count)
{
    for (int i = 0; i < count; ++i)
        WaitForSignal();
}

void Semaphore::Signal()
{
    FullMemoryFence();
    if (sem_post(&m_Semaphore) != 0)
        ReportSemaphoreFailure("post to", errno);
}

void Semaphore::Signal(int count)
{
    FullMemoryFence();
    for (int i = 0; i < count; ++i)
    {
        if (sem_post(&m_Semaphore) != 0)
            ReportSemaphoreFailure("post to", errno);
    }
}

void SetSemaphoreWaitFunctionForTesting(SemaphoreWaitFunction function)
{
    s_WaitFunction.store(function != nullptr ? function : &sem_wait, std::memory_order_release);
}

Semaphore* CreateHeapSemaphore() { return MORIX_NEW(Semaphore, kMemThread); }

void DestroyHeapSemaphore(Semaphore* semaphore) { MORIX_DELETE(semaphore, kMemThread); }
} // namespace morix
