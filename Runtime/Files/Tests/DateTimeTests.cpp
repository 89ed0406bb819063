/*
 * Pins down a date-time type that counts ticks of 100 nanoseconds from the first instant of year
 * 1. Tables of known values go through the conversions in both directions, and a sweep over the
 * calendar compares them day by day with std::chrono. Refused input has to show up as a fallback
 * value and as a log record. The ISO 8601 checks take their expected ticks from FromComponents, so
 * they rest on the component conversion being right.
 */
#include "Runtime/Files/DateTime.h"

#include <gtest/gtest.h>

#include <chrono>

#include "Foundation/Strings/String.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct CalendarCase
{
    int32_t year, month, day, hour, minute, second;
    int64_t ticks;
};

// Ticks computed independently from Python's datetime arithmetic.
constexpr CalendarCase kCalendarCases[] = {
    {1, 1, 1, 0, 0, 0, 0LL},
    {1970, 1, 1, 0, 0, 0, 621355968000000000LL},
    {2016, 2, 29, 23, 59, 59, 635923871990000000LL},
    {2016, 3, 1, 0, 0, 0, 635923872000000000LL},
    {2100, 3, 1, 1, 2, 3, 662431429230000000LL},
    {2000, 12, 31, 12, 0, 0, 631138608000000000LL},
    {2004, 3, 5, 4, 5, 6, 632140563060000000LL},
    {1600, 12, 31, 0, 0, 0, 504910368000000000LL},
    {1601, 1, 1, 0, 0, 0, 504911232000000000LL},
    {9999, 12, 31, 23, 59, 59, 3155378975990000000LL},
    {400, 12, 31, 0, 0, 0, 126226944000000000LL},
    {1, 12, 31, 0, 0, 0, 314496000000000LL},
    {2023, 7, 15, 18, 30, 45, 638250426450000000LL},
};

TEST(DateTime, ComponentsAndTicksConvertBothWays)
{
    for (const CalendarCase& c : kCalendarCases)
    {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(DateTime::FromComponents(c.year, c.month, c.day, c.hour, c.minute, c.second, 1234).ticks, c.ticks + 1234);
        int32_t year, month, day, hour, minute, second, fraction;
        // 9999999 is the last tick before the next second. Rounding in Decompose would carry it
        // over, and for 2016-02-29 23:59:59 that would turn the date into March 1.
        DateTime::Decompose(DateTime{c.ticks + 9999999}, year, month, day, hour, minute, second, fraction);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(hour, c.hour);
        EXPECT_EQ(minute, c.minute);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(fraction, 9999999);
    }
}

TEST(DateTime, DecomposeGivesTheCivilDateOfEveryDayFromYearOneToYear9999)
{
    using namespace std::chrono;
    const int64_t ticksPerDay = 86400 * DateTime::kTicksPerSecond;
    const int64_t epochDays = DateTime::kUnixEpochTicks / ticksPerDay;
    for (int64_t d = 0; d * ticksPerDay <= DateTime::kMaxTicks; ++d)
    {
        // sys_days counts from 1970-01-01 while d counts from 0001-01-01, hence the shift: the
        // epoch lies 719162 days in, so d = 0 becomes day -719162, which chrono names 0001-01-01.
        const year_month_day expected{sys_days{days{d - epochDays}}};
        int32_t year, month, day, hour, minute, second, fraction;
        // The last tick of the day, where an estimate off by one shows first.
        DateTime::Decompose(DateTime{d * ticksPerDay + ticksPerDay - 1}, year, month, day, hour, minute, second, fraction);
        // Compared plainly first: the assertions' own cost over 3.65 million days would
        // outweigh the conversions under test; a mismatch goes through them for its message.
        const int32_t expectedYear = int32_t(expected.year());
        const int32_t expectedMonth = int32_t(unsigned(expected.month()));
        const int32_t expectedDay = int32_t(unsigned(expected.day()));
        if (year == expectedYear && month == expectedMonth && day == expectedDay && hour == 23 &&
            DateTime::FromComponents(year, month, day, 0, 0, 0, 0).ticks == d * ticksPerDay)
            continue;
        // ASSERT ends the test at the first wrong day; a broken conversion could otherwise report
        // millions of failures.
        ASSERT_EQ(year, expectedYear) << "day " << d;
        ASSERT_EQ(month, expectedMonth) << "day " << d;
        ASSERT_EQ(day, expectedDay) << "day " << d;
        ASSERT_EQ(hour, 23);
        ASSERT_EQ(DateTime::FromComponents(year, month, day, 0, 0, 0, 0).ticks, d * ticksPerDay) << "day " << d;
    }
}

TEST(DateTime, OutOfRangeInputIsRefusedWithALogAndZero)
{
    // The texts stand in the order of the calls below.
    test::ExpectedLogRecords expected(
        {"Date 2004-13-1 0:0:0 is out of the date-time range", "Date 2004-0-1 0:0:0 is out of the date-time range",
         "Date 0-1-1 0:0:0 is out of the date-time range", "Date 9999-12-31 2147483647:2147483647:2147483647 is out of the date-time range",
         "Date-time of -1 ticks is out of the calendar range",
         "Unix time of 9223372036854775807 microseconds is out of the date-time range"});
    test::LogCapture log;
    EXPECT_EQ(DateTime::FromComponents(2004, 13, 1, 0, 0, 0, 0).ticks, 0);
    EXPECT_EQ(DateTime::FromComponents(2004, 0, 1, 0, 0, 0, 0).ticks, 0);
    EXPECT_EQ(DateTime::FromComponents(0, 1, 1, 0, 0, 0, 0).ticks, 0);
    // These hours, minutes and seconds come to about 7.9e19 ticks, past the 9.2e18 an int64_t
    // holds, so a range check on a wrapped tick count could let them through.
    EXPECT_EQ(DateTime::FromComponents(9999, 12, 31, INT32_MAX, INT32_MAX, INT32_MAX, 0).ticks, 0);
    EXPECT_TRUE(log.Contains("out of the date-time range"));
    log.Clear();
    int32_t year, month, day, hour, minute, second, fraction;
    // A refused count still fills the date outputs, with 0001-01-01, the date of zero ticks, so
    // the caller does not read uninitialised variables.
    DateTime::Decompose(DateTime{-1}, year, month, day, hour, minute, second, fraction);
    EXPECT_EQ(year, 1);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(day, 1);
    EXPECT_TRUE(log.Contains("out of the calendar range"));
    EXPECT_EQ(DateTime::FromUnixMicroseconds(INT64_MAX).ticks, 0);
}

struct ParseCase
{
    const char* text;
    int64_t ticks;
};

// The parser takes fields from the left and stops where the text no longer fits, keeping what it
// has: a missing month or day counts as 1, a missing time as 0. A space in place of T therefore
// leaves midnight. The zone suffix does not shift the result. A month of 13 voids the whole date
// and yields 0 rather than falling back to 2004-01-01.
TEST(DateTime, ParseISO8601ReadsAsFarAsTheTextMatches)
{
    const int64_t day2004 = DateTime::FromComponents(2004, 1, 1, 0, 0, 0, 0).ticks;
    const int64_t full = DateTime::FromComponents(2004, 3, 5, 4, 5, 6, 0).ticks;
    // Fraction digits fill seven places from the left: .25 is 2500000 ticks. An eighth digit is
    // dropped without rounding, so .12345678 equals .1234567.
    const ParseCase cases[] = {
        {"2004", day2004},
        {"2004-03", DateTime::FromComponents(2004, 3, 1, 0, 0, 0, 0).ticks},
        {"2004-03-05T04", DateTime::FromComponents(2004, 3, 5, 4, 0, 0, 0).ticks},
        {"2004-03-05T04:05:06", full},
        {"2004-03-05T04:05:06Z", full},
        {"2004-03-05T04:05:06+02:00", full},
        {"2004-03-05T04:05:06.25", full + 2500000},
        {"2004-03-05T04:05:06.1234567Z", full + 1234567},
        {"2004-03-05T04:05:06.12345678", full + 1234567},
        {"2004-03-05 04:05:06", DateTime::FromComponents(2004, 3, 5, 0, 0, 0, 0).ticks},
        {"", 0},
        {"garbage", 0},
        {"2004-13-01", 0},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(DateTime::ParseISO8601(String(c.text)).ticks, c.ticks) << c.text;
}

struct FormatCase
{
    int32_t fraction;
    // -1 prints as many digits as the value needs; 0 or more asks for a fixed count, capped at the
    // seven that ticks can express.
    int32_t digits;
    const char* text;
};

TEST(DateTime, FormatISO8601PrintsTheAskedFractionDigits)
{
    const int64_t base = DateTime::FromComponents(2004, 3, 5, 4, 5, 6, 0).ticks;
    // Digits are cut, not rounded: 1999999 ticks with one digit print .1. Leading zeros carry the
    // value and stay, so 1000 ticks print as .0001.
    const FormatCase cases[] = {
        {5000000, 3, "2004-03-05T04:05:06.500Z"},
        {5000000, 0, "2004-03-05T04:05:06Z"},
        {5000000, -1, "2004-03-05T04:05:06.5Z"},
        {0, -1, "2004-03-05T04:05:06Z"},
        {1234567, 7, "2004-03-05T04:05:06.1234567Z"},
        {1234567, 9, "2004-03-05T04:05:06.1234567Z"},
        {1999999, 1, "2004-03-05T04:05:06.1Z"},
        {1000, -1, "2004-03-05T04:05:06.0001Z"},
        {0, 2, "2004-03-05T04:05:06.00Z"},
    };
    for (const FormatCase& c : cases)
    {
        String text;
        DateTime::FormatISO8601(DateTime{base + c.fraction}, text, c.digits);
        EXPECT_STREQ(text.c_str(), c.text) << c.fraction << " with " << c.digits << " digits";
        // Fewer than seven fixed digits may lose ticks, as 1999999 printed as .1 reads back as
        // 1000000, so the return trip is checked just for formats that keep the full fraction.
        if (c.digits == -1 || c.digits >= 7)
        {
            EXPECT_EQ(DateTime::ParseISO8601(text).ticks, base + c.fraction) << "the text reads back";
        }
    }
}

TEST(DateTime, UnixConversionsSecondsBetweenAndTruncation)
{
    EXPECT_EQ(DateTime::FromUnixSeconds(0).ticks, DateTime::kUnixEpochTicks);
    EXPECT_EQ(DateTime::FromUnixMicroseconds(1500001).ticks, DateTime::kUnixEpochTicks + 15000010);
    EXPECT_EQ(DateTime::FromUnixMicroseconds(-1).ticks, DateTime::kUnixEpochTicks - 10);
    const DateTime earlier{100 * DateTime::kTicksPerSecond};
    // The gap is 25.9999999 seconds. Flooring would make the reversed difference -26; truncation
    // gives 25 and -25.
    const DateTime later{earlier.ticks + 25 * DateTime::kTicksPerSecond + 9999999};
    EXPECT_EQ(DateTime::SecondsBetween(earlier, later), 25);
    EXPECT_EQ(DateTime::SecondsBetween(later, earlier), -25) << "truncated toward zero";
    // The gap between these two is UINT64_MAX ticks, which a signed subtraction cannot hold, yet
    // its 1844674407370 seconds fit the result.
    EXPECT_EQ(DateTime::SecondsBetween(DateTime{INT64_MIN}, DateTime{INT64_MAX}), int64_t(UINT64_MAX / DateTime::kTicksPerSecond));
    EXPECT_EQ(DateTime::TruncateToSeconds(later).ticks, earlier.ticks + 25 * DateTime::kTicksPerSecond);
    EXPECT_EQ(DateTime::TruncateToSeconds(DateTime{-15000000}).ticks, -10000000);
    EXPECT_TRUE(earlier < later);
    EXPECT_TRUE(DateTime() == DateTime{0});

    const int64_t now = DateTime::Now().ticks;
    EXPECT_GT(now, DateTime::FromComponents(2020, 1, 1, 0, 0, 0, 0).ticks);
    EXPECT_LT(now, DateTime::kMaxTicks);
}

TEST(DateTime, LeapYearsFollowTheGregorianRule)
{
    const std::pair<int32_t, bool> cases[] = {{2016, true},  {2100, false}, {2000, true}, {1900, false},
                                              {2023, false}, {4, true},     {1, false}};
    for (const auto& [year, leap] : cases)
        EXPECT_EQ(IsLeapYear(year), leap) << year;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
