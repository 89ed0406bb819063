#pragma once
// A point in time as signed 100-nanosecond ticks since 0001-01-01T00:00:00 UTC in the
// proleptic Gregorian calendar; 0 means no time. File-system handlers report file times
// with it. Calendar conversions are exact from 0001-01-01 to 9999-12-31; a time or fields
// outside that span are refused with a logged error and give 0 (or the fields of 0).
//
// Any thread: everything here is a pure function of its arguments.

#include <cstdint>

namespace morix
{
class String;

struct DateTime
{
    static constexpr int64_t kTicksPerSecond = 10000000;
    static constexpr int64_t kUnixEpochTicks = 621355968000000000;
    // 9999-12-31T23:59:59.9999999, the last tick the calendar conversions cover.
    static constexpr int64_t kMaxTicks = 3155378975999999999;

    int64_t ticks = 0;

    static constexpr DateTime FromUnixSeconds(int64_t seconds) { return DateTime{seconds * kTicksPerSecond + kUnixEpochTicks}; }
    static DateTime FromUnixMicroseconds(int64_t microseconds);
    // The system clock to the microsecond.
    static DateTime Now();
    // Month 1-12, year 1-9999; the fields are not otherwise limited (a day 32 runs into the
    // next month) as long as the result fits.
    static DateTime FromComponents(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                                   int32_t tickFraction);
    static void Decompose(DateTime time, int32_t& year, int32_t& month, int32_t& day, int32_t& hour, int32_t& minute, int32_t& second,
                          int32_t& tickFraction);
    // "YYYY-MM-DDTHH:MM:SS.fffffff", read as far as it matches; missing fields keep the
    // start of their range and a zone suffix is ignored. Text naming no valid date gives 0
    // without a report.
    static DateTime ParseISO8601(const String& text);
    // fractionDigits 1 to 7 prints that many digits of the fraction (more print 7), 0 none,
    // -1 (and below) the fraction without trailing zeros when there is one. Ends in 'Z'.
    static void FormatISO8601(DateTime time, String& out, int32_t fractionDigits);
    // Truncated toward zero; negative when later is before earlier.
    static int64_t SecondsBetween(DateTime earlier, DateTime later);
    static DateTime TruncateToSeconds(DateTime time);

    constexpr bool operator==(const DateTime& other) const { return ticks == other.ticks; }
    constexpr bool operator<(const DateTime& other) const { return ticks < other.ticks; }
};

bool IsLeapYear(int32_t year);
} // namespace morix
