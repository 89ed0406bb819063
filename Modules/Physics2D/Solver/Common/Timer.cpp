/*
 * Reads the monotonic clock as whole seconds plus microseconds and turns the distance from a
 * stored start into milliseconds.
 */
#include "Modules/Physics2D/Solver/Common/Timer.h"

#include <time.h>

namespace morix
{
namespace
{
void Now(int64_t* seconds, int64_t* microseconds)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    *seconds = now.tv_sec;
    *microseconds = now.tv_nsec / 1000;
}
} // namespace

b2Timer::b2Timer() { Reset(); }

void b2Timer::Reset() { Now(&m_start_sec, &m_start_usec); }

float b2Timer::GetMilliseconds() const
{
    int64_t seconds, microseconds;
    Now(&seconds, &microseconds);
    // From 5 s 900000 us to 6 s 100000 us: 1000 - 800 = 200 ms.
    return 1000.0f * static_cast<float>(seconds - m_start_sec) + 0.001f * static_cast<float>(microseconds - m_start_usec);
}
} // namespace morix
