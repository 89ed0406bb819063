#include "Foundation/Jobs/FastSemaphore.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "Foundation/LockFree/AtomicPair.h"
#include "Foundation/Logging/Log.h"

namespace morix
{
#if defined(MORIX_THREAD_SANITIZER)
void FastSemaphore::Post(int32_t count) { m_Sleep.Signal(count); }

void FastSemaphore::WaitForPost() { m_Sleep.WaitForSignal(); }
#else
namespace
{
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the post word is waited on as a plain 32-bit futex");

long Futex(std::atomic<uint32_t>* word, int operation, uint32_t value)
{
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), operation, value, nullptr, nullptr, 0);
}
} // namespace

void FastSemaphore::Post(int32_t count)
{
    m_Posts.fetch_add(static_cast<uint32_t>(count));
    // A sleeper announces itself before it waits, and the wait returns at once when a post
    // arrived meanwhile, so no sleeper is missed when nobody is announced yet.
    if (m_Sleepers.load() == 0)
        return;
    if (Futex(&m_Posts, FUTEX_WAKE_PRIVATE, static_cast<uint32_t>(count)) < 0)
        MORIX_LOG_ERROR("Failed to %s a semaphore (%s)\n", "post to", strerror(errno));
}

void FastSemaphore::WaitForPost()
{
    for (;;)
    {
        uint32_t posts = m_Posts.load();
        while (posts != 0)
        {
            if (m_Posts.compare_exchange_weak(posts, posts - 1))
                return;
        }
        // Returns at once when a post arrived since the load; spurious returns loop.
        m_Sleepers.fetch_add(1);
        const long result = Futex(&m_Posts, FUTEX_WAIT_PRIVATE, 0);
        const int error = errno;
        m_Sleepers.fetch_sub(1);
        if (result < 0 && error != EAGAIN && error != EINTR)
        {
            MORIX_LOG_ERROR("Failed to %s a semaphore (%s)\n", "wait on", strerror(error));
            return;
        }
    }
}
#endif

void FastSemaphore::Signal(int32_t count)
{
    if (count <= 0)
        return;
    int32_t current = m_Count.load();
    int32_t updated = 0;
    for (;;)
    {
        const int64_t wanted = static_cast<int64_t>(current) + count;
        updated = static_cast<int32_t>(std::min<int64_t>(m_Bound.load(), wanted));
        if (updated <= current)
            return;
        if (m_Count.compare_exchange_weak(current, updated))
            break;
    }
    // One post for every sleeper the new count absorbed.
    const int32_t posts = std::min(updated, 0) - std::min(current, 0);
    if (posts > 0)
        Post(posts);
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
        WaitForPost();
    FullMemoryFence();
}
} // namespace morix
