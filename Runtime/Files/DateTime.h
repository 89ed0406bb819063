#pragma once
// A point in time as signed 100-nanosecond ticks since 0001-01-01T00:00:00 UTC; 0 means
// no time. File-system handlers report file times with it.

#include <cstdint>

namespace morix
{
struct DateTime
{
    static constexpr int64_t kTicksPerSecond = 10000000;
    static constexpr int64_t kUnixEpochTicks = 621355968000000000;

    int64_t ticks = 0;

    static constexpr DateTime FromUnixSeconds(int64_t seconds) { return DateTime{seconds * kTicksPerSecond + kUnixEpochTicks}; }
    constexpr bool operator==(const DateTime& other) const { return ticks == other.ticks; }
    constexpr bool operator<(const DateTime& other) const { return ticks < other.ticks; }
};
} // namespace morix
