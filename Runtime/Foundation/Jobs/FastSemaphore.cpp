/*
 * Counts signals in an atomic and uses the underlying semaphore only when a thread has to sleep. A
 * negative count is the number of waiters that need a post.
 */
#include "Runtime/Foundation/Jobs/FastSemaphore.h"

#include <algorithm>
#include <climits>

#include "Runtime/Foundation/LockFree/AtomicPair.h"

namespace morix
{
void FastSemaphore::Signal(int32_t count)
{
    if (count <= 0)
        return;
    int32_t current = m_Count.load();
    int32_t updated = 0;
    for (;;)
    {
        // Summed in 64 bits so that a large count cannot overflow before the bound clamps it.
        const int64_t wanted = static_cast<int64_t>(current) + count;
        updated = static_cast<int32_t>(std::min<int64_t>(m_Bound.load(), wanted));
        if (updated <= current)
            return;
        if (m_Count.compare_exchange_weak(current, updated))
            break;
    }
    // One post for every sleeper the new count absorbed.
    const int32_t posts = std::min(updated, 0) - std::min(current, 0);
    // From -2, Signal(3) gives 1 and posts 0 - (-2) = 2 times.
    for (int32_t i = 0; i < posts; ++i)
        m_Semaphore.Signal();
}

void FastSemaphore::WaitForSignal()
{
    int32_t current = m_Count.load();
    for (;;)
    {
        if (current == INT32_MIN + 1)
            return;
        if (m_Count.compare_exchange_weak(current, current - 1))
            break;
    }
    if (current - 1 < 0)
        m_Semaphore.WaitForSignal();
    FullMemoryFence();
}
} // namespace morix
