/*
 * Derives elapsed seconds and microsecond ticks from the monotonic clock, with the launch origin
 * fixed once by whichever thread reads first.
 */
#include "Foundation/Time/Clocks.h"

#include <time.h>

namespace morix
{
namespace
{
double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

LaunchClock s_LaunchClock;
} // namespace

double LaunchClock::Read()
{
    // This acquire load pairs with the release store of 2, so a thread that sees 2 also sees the
    // finished m_Origin.
    if (m_State.load(std::memory_order_acquire) != 2)
    {
        int expected = 0;
        if (m_State.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
        {
            m_Origin = MonotonicSeconds();
            m_State.store(2, std::memory_order_release);
            return 0.0;
        }
        // Another thread is fixing the origin right now.
        while (m_State.load(std::memory_order_acquire) != 2)
        {
        }
    }
    const double elapsed = MonotonicSeconds() - m_Origin;
    return elapsed > 0.0 ? elapsed : 0.0;
}

double SecondsSinceLaunch() { return s_LaunchClock.Read(); }

uint64_t GetWallClockTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds are truncated: 2 s and 1999 ns give 2000001.
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}
} // namespace morix
