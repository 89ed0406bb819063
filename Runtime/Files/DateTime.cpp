/*
 * Converts between tick counts, calendar fields, Unix time and ISO 8601 text. Fields become ticks
 * in ComponentsToTicks, which FromComponents and ParseISO8601 share; the first logs a refusal, the
 * second stays silent. Ticks become fields in Decompose, which FormatISO8601 builds on. Both
 * directions count whole days from 0001-01-01 and hold no state.
 */
#include "Runtime/Files/DateTime.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"

namespace morix
{
namespace
{
// Row 1 is for leap years: 1 March has 59 days before it in a common year, 60 in a leap year.
constexpr int32_t kDaysBeforeMonth[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};
constexpr int32_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The ticks of the fields, or false when they name no time the value can hold.
bool ComponentsToTicks(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, int32_t tickFraction,
                       int64_t& ticks)
{
    // The month is an index into the table below, so it must be checked first; the day and the
    // time fields may run over.
    if (year < 1 || year > 9999 || month < 1 || month > 12)
        return false;
    const int64_t y = int64_t(year) - 1;
    // Adds the leap days of the y full years before this one: for 1970, y is 1969, so 718685 + 492
    // - 19 + 4 = 719162 days, which times 864000000000 gives kUnixEpochTicks.
    const int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0][month - 1] + int64_t(day) - 1;
    int64_t value = 0;
    // Each step folds in the next smaller unit. The flag only gathers, so one overflow anywhere
    // refuses the whole, such as a day count in the hundreds of millions.
    bool overflow = __builtin_mul_overflow(days, int64_t(24), &value);
    overflow |= __builtin_add_overflow(value, int64_t(hour), &value);
    overflow |= __builtin_mul_overflow(value, int64_t(60), &value);
    overflow |= __builtin_add_overflow(value, int64_t(minute), &value);
    overflow |= __builtin_mul_overflow(value, int64_t(60), &value);
    overflow |= __builtin_add_overflow(value, int64_t(second), &value);
    overflow |= __builtin_mul_overflow(value, DateTime::kTicksPerSecond, &value);
    overflow |= __builtin_add_overflow(value, int64_t(tickFraction), &value);
    if (overflow)
        return false;
    ticks = value;
    return true;
}
} // namespace

bool IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

DateTime DateTime::FromUnixMicroseconds(int64_t microseconds)
{
    int64_t ticks = 0;
    // One microsecond is 10 ticks; both steps can overflow for extreme input, so both are checked.
    if (__builtin_mul_overflow(microseconds, int64_t(10), &ticks) || __builtin_add_overflow(ticks, kUnixEpochTicks, &ticks))
    {
        MORIX_LOG_ERROR("Unix time of %lld microseconds is out of the date-time range", static_cast<long long>(microseconds));
        return DateTime();
    }
    return DateTime{ticks};
}

DateTime DateTime::Now()
{
    // Wall-clock time: it can jump back when the system clock is set, so a later call may give an
    // earlier time.
    timeval now = {};
    gettimeofday(&now, nullptr);
    return DateTime{int64_t(now.tv_sec) * kTicksPerSecond + int64_t(now.tv_usec) * 10 + kUnixEpochTicks};
}

DateTime DateTime::FromComponents(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                                  int32_t tickFraction)
{
    int64_t ticks = 0;
    if (!ComponentsToTicks(year, month, day, hour, minute, second, tickFraction, ticks))
    {
        MORIX_LOG_ERROR("Date %d-%d-%d %d:%d:%d is out of the date-time range", year, month, day, hour, minute, second);
        return DateTime();
    }
    return DateTime{ticks};
}

void DateTime::Decompose(DateTime time, int32_t& year, int32_t& month, int32_t& day, int32_t& hour, int32_t& minute, int32_t& second,
                         int32_t& tickFraction)
{
    int64_t ticks = time.ticks;
    // Falling back to tick 0 keeps every output set and the month walk below short.
    if (ticks < 0 || ticks > kMaxTicks)
    {
        MORIX_LOG_ERROR("Date-time of %lld ticks is out of the calendar range", static_cast<long long>(ticks));
        ticks = 0;
    }
    second = int32_t((ticks / kTicksPerSecond) % 60);
    minute = int32_t((ticks / (60 * kTicksPerSecond)) % 60);
    const int64_t hours = ticks / (3600 * kTicksPerSecond);
    hour = int32_t(hours % 24);
    const int64_t days = hours / 24;

    // Estimates the full years from the mean year of 146097 / 400 days. Day 36524 is 0101-01-01,
    // yet (36524 * 400 + 97) / 146097 gives 99, so y starts at 100 with 365 days remaining; the
    // walk takes off twelve months and ends at month count 12 with 0 days left.
    const int64_t elapsed = (days * 400 + 97) / 146097;
    int32_t y = int32_t(elapsed + 1);
    int64_t remaining = days - (elapsed * 365 + elapsed / 4 - elapsed / 100 + elapsed / 400);
    // The estimate can be one year short; the walk then runs on into the next year.
    int32_t monthCount = 0;
    for (;;)
    {
        const int32_t yearOfMonth = y + monthCount / 12;
        const int32_t index = monthCount % 12;
        const int64_t length = kMonthLengths[index] + ((index == 1 && IsLeapYear(yearOfMonth)) ? 1 : 0);
        if (remaining < length)
            break;
        remaining -= length;
        ++monthCount;
    }
    // Month count 12 becomes January of the next year.
    while (monthCount > 11)
    {
        ++y;
        monthCount -= 12;
    }
    year = y;
    month = monthCount + 1;
    day = int32_t(remaining + 1);
    tickFraction = int32_t(ticks % kTicksPerSecond);
}

DateTime DateTime::ParseISO8601(const String& text)
{
    // Month and day start at 1 and the time at 0, so "2024-03" reads as midnight of 1 March 2024.
    unsigned fields[6] = {1, 1, 1, 0, 0, 0};
    char fraction[8] = {};
    std::sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u.%7[0-9]", &fields[0], &fields[1], &fields[2], &fields[3], &fields[4], &fields[5],
                fraction);
    // Pads the fraction on the right: ".5" becomes 5000000 ticks, half a second, not 5. An eighth
    // digit is never read.
    char padded[8] = "0000000";
    std::memcpy(padded, fraction, std::strlen(fraction));
    int32_t tickFraction = 0;
    for (int i = 0; i < 7; ++i)
        tickFraction = tickFraction * 10 + (padded[i] - '0');
    int64_t ticks = 0;
    if (!ComponentsToTicks(int32_t(fields[0]), int32_t(fields[1]), int32_t(fields[2]), int32_t(fields[3]), int32_t(fields[4]),
                           int32_t(fields[5]), tickFraction, ticks))
        return DateTime();
    return DateTime{ticks};
}

void DateTime::FormatISO8601(DateTime time, String& out, int32_t fractionDigits)
{
    int32_t year, month, day, hour, minute, second, tickFraction;
    Decompose(time, year, month, day, hour, minute, second, tickFraction);
    // Sized for any value of every field, not only the calendar's, so that nothing written is
    // cut and the length snprintf answers always lies inside the buffer.
    constexpr size_t kFieldChars = 11;                           // "-2147483648"
    constexpr size_t kFractionChars = 10;                        // "4294967295"
    char text[6 * kFieldChars + 5 + 1 + kFractionChars + 1 + 1]; // fields, "--T::", '.', fraction, 'Z', NUL
    int length = std::snprintf(text, sizeof(text), "%04i-%02i-%02iT%02i:%02i:%02i", year, month, day, hour, minute, second);
    if (fractionDigits > 0 || (fractionDigits < 0 && tickFraction != 0))
    {
        char digits[kFractionChars + 1];
        std::snprintf(digits, sizeof(digits), "%07u", static_cast<uint32_t>(tickFraction));
        // Digits are cut, not rounded: 9999999 ticks at 3 digits print .999. With a negative digit
        // count trailing zeros go: 1230000 ticks print .123.
        int kept = 7;
        if (fractionDigits > 0 && fractionDigits < 7)
            kept = fractionDigits;
        else if (fractionDigits < 0)
            while (kept > 1 && digits[kept - 1] == '0')
                --kept;
        text[length++] = '.';
        std::memcpy(text + length, digits, size_t(kept));
        length += kept;
    }
    text[length++] = 'Z';
    out.AssignChars(text, size_t(length));
}

int64_t DateTime::SecondsBetween(DateTime earlier, DateTime later)
{
    // Wide enough for any two tick counts; the quotient always fits 64 bits.
    const __int128 difference = static_cast<__int128>(later.ticks) - earlier.ticks;
    return static_cast<int64_t>(difference / kTicksPerSecond);
}

// The division drops toward zero: 25000000 ticks give 20000000, and -15000000 give -10000000.
DateTime DateTime::TruncateToSeconds(DateTime time) { return DateTime{time.ticks / kTicksPerSecond * kTicksPerSecond}; }
} // namespace morix
