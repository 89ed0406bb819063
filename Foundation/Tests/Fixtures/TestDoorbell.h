#pragma once
// For tests whose threads wait on each other: a counter the thread that changes something
// rings, and that the threads waiting for the change sleep on. A waiter that spins or yields
// instead, when it shares a processor with the thread it waits for (or with another test
// program), burns that thread's time slice on every turn.
//
// The ring is relaxed and the sleep is the system's futex, so neither orders memory, for the
// thread sanitizer or for the test: what a waiter reads afterwards is ordered only by the
// atomics under test. A wake that is missed (the ring seen, the change not yet) costs a
// millisecond, not the test. Any thread.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <ctime>

namespace morix::test
{
class TestDoorbell
{
public:
    // After the change the waiters wait for.
    void Ring()
    {
        m_Rings.fetch_add(1, std::memory_order_relaxed);
        syscall(SYS_futex, reinterpret_cast<int*>(&m_Rings), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }

    // Returns once ready() answers true, calling it again after each ring (and after a short
    // spin first, since the change is often a moment away).
    template<class Ready>
    void WaitUntil(Ready ready)
    {
        for (int spin = 0; !ready(); ++spin)
        {
            if (spin < kSpins)
                continue;
            const int seen = m_Rings.load(std::memory_order_relaxed);
            if (ready())
                return;
            const timespec limit{0, 1000000};
            syscall(SYS_futex, reinterpret_cast<int*>(&m_Rings), FUTEX_WAIT_PRIVATE, seen, &limit, nullptr, 0);
        }
    }

private:
    static constexpr int kSpins = 1000;
    std::atomic<int> m_Rings{0};
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "the ring count is waited on as a plain futex word");
};
} // namespace morix::test
