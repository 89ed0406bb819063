#pragma once
// The engine's clocks: seconds since start-up for time keeping, and the tick unit of the
// profiler's high-resolution timestamps and the loading layer's budgets (microseconds).
// Both read the monotonic clock: only differences of readings mean anything, and a wall
// clock set back cannot make an elapsed time negative or hours long.
// Any thread.

#include <atomic>
#include <cstdint>

namespace morix
{
// The process-wide launch clock: 0.0 exactly on its first call, then the seconds elapsed
// since that call. It reads the monotonic clock, so it never runs backwards when the wall
// clock is set back.
double SecondsSinceLaunch();

// One clock of that kind; the process-wide one is a LaunchClock in static storage.
class LaunchClock
{
public:
    // The first read (from whichever thread comes first) fixes the origin and returns 0.0.
    double Read();

private:
    std::atomic<int> m_State{0}; // 0 unset, 1 being set, 2 set
    double m_Origin = 0.0;
};

// Microseconds of the monotonic clock (CLOCK_MONOTONIC), from an arbitrary origin.
uint64_t GetWallClockTicks();
constexpr uint64_t TicksToNanoseconds(uint64_t ticks) { return ticks * 1000u; }

struct TicksToNanosecondsRatio
{
    uint64_t numerator;
    uint64_t denominator;
};
// (1000, 1): written by the profiler into its stream headers.
constexpr TicksToNanosecondsRatio GetTicksToNanosecondsRatio() { return {1000u, 1u}; }
} // namespace morix
