/*
 * Wraps a POSIX semaphore for signalling between the threads of one process. Waits start again
 * when a system signal interrupts them, report real failures to the log, and run a full fence
 * after success that matches the fence before a post. Create has to come before any wait or
 * signal, and Destroy after the last.
 */
#include "Runtime/Foundation/Threads/Semaphore.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "Runtime/Foundation/LockFree/AtomicPair.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// Used by the untimed wait; the timed one calls sem_clockwait directly.
std::atomic<SemaphoreWaitFunction> s_WaitFunction{&sem_wait};

void ReportSemaphoreFailure(const char* operation, int errorNumber)
{
    MORIX_LOG_ERROR("Failed to %s a semaphore (%s)\n", operation, strerror(errorNumber));
}
} // namespace

void Semaphore::Create()
{
    // The count starts at 0, so a wait blocks until the first signal.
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
    // The deadline is a point in time, so a retry after EINTR does not lengthen the wait.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Negative and NaN seconds both become 0, which turns the wait into a poll.
    const double clamped = seconds > 0.0 ? seconds : 0.0;
    const long long nanoseconds = static_cast<long long>(clamped * 1.0e9);
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000LL);
    deadline.tv_nsec += static_cast<long>(nanoseconds % 1000000000LL);
    // 900000000 + 600000000 ns gives 1500000000: one second is carried and 500000000 stays. Both
    // parts are below a second, so one carry is enough.
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int result;
    do
        result = sem_clockwait(&m_Semaphore, CLOCK_MONOTONIC, &deadline);
    while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        // Running out of time is an ordinary result and is not logged.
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
    // Makes writes done before the signal visible to the thread it wakes.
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
