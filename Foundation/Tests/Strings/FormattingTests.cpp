/*
 * Runs tables of cases through the functions that format and parse numbers, positional templates,
 * hex and byte sizes. Expected printf-style text mostly comes from snprintf through Reference, so
 * output that depends on the C library, such as %p, still compares equal. Some tests also look at
 * memory labels, at the live allocation count to tell inline from heap storage, and at errors
 * through a LogCapture created before the calls it observes. Several output buffers are prefilled
 * with a marker value, which reveals writes past the end and bytes left untouched.
 */
#include "Foundation/Strings/Formatting.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/MemoryProbes.h"

// The reference cases hand their formats to snprintf and the formatters as variables.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::LiveAllocationCount;

// Copies by length instead of up to the first null, so a wrong length() or a stray null inside the
// text makes a comparison fail.
std::string Text(const String& s) { return std::string(s.c_str(), s.length()); }

// Formats in two passes: the first call has no buffer and only returns the length, the second
// writes into a string of that size. The format must be convertible, because a negative length
// would become a huge size_t in the cast.
template<class... Args>
std::string Reference(const char* format, Args... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

template<class... Args>
void ExpectAllFormattersMatchSnprintf(const char* format, Args... args)
{
    SCOPED_TRACE(format);
    const std::string expected = Reference(format, args...);
    EXPECT_EQ(Text(FormatString(format, args...)), expected);
    EXPECT_EQ(Text(FormatTempString(format, args...)), expected);

    // The expected text has to stay below 512 characters, otherwise this buffer would hold a cut
    // text and the last comparison would fail.
    char buffer[512];
    EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), format, args...), static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(buffer), expected);
}

// FormatStringV takes a va_list, so this wrapper builds one from plain arguments. The result is
// held in a local so that va_end runs before the return.
String CallFormatStringV(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    String result = FormatStringV(format, arguments);
    va_end(arguments);
    return result;
}

int CallFormattedLengthV(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = FormattedLengthV(format, arguments);
    va_end(arguments);
    return length;
}

TEST(Formatting, PrintfStyleFormattersMatchSnprintf)
{
    ExpectAllFormattersMatchSnprintf("%d apples and %u pears", -42, 7u);
    ExpectAllFormattersMatchSnprintf("[%5d|%-5d|%05d]", 12, 12, -12);
    ExpectAllFormattersMatchSnprintf("%lld %llu", LLONG_MIN, ULLONG_MAX);
    ExpectAllFormattersMatchSnprintf("%zu %zd", SIZE_MAX, static_cast<ptrdiff_t>(-1));
    ExpectAllFormattersMatchSnprintf("%x %X %#o %#x", 0xBEEFu, 0xBEEFu, 8u, 255u);
    ExpectAllFormattersMatchSnprintf("%f %.3f %e %g %G", 3.14159, -2.5, 12345.678, 0.0001, 1e20);
    ExpectAllFormattersMatchSnprintf("%10.4f|%-10.2e|", 1.0 / 3.0, 6.02e23);
    ExpectAllFormattersMatchSnprintf("%f %f %f", std::nan(""), HUGE_VAL, -HUGE_VAL);
    ExpectAllFormattersMatchSnprintf("%s and %.3s and %10s", "text", "truncated", "right");
    ExpectAllFormattersMatchSnprintf("%c%c%c %%", 'a', 'b', 'c');
    ExpectAllFormattersMatchSnprintf("%p", static_cast<void*>(nullptr));
    ExpectAllFormattersMatchSnprintf("%s", "");
    ExpectAllFormattersMatchSnprintf("%s", "exactly fifteen");
    ExpectAllFormattersMatchSnprintf("%s", "sixteen chars ok");
    // Each star takes its width from an int ahead of the value: 6 and 42 give four spaces and
    // "42", 4 and "ab" give "ab" and two spaces.
    ExpectAllFormattersMatchSnprintf("%*d|%-*s|", 6, 42, 4, "ab");
    ExpectAllFormattersMatchSnprintf("bytes \xC3\xA9 %s", "\xE2\x82\xAC");

    EXPECT_EQ(Text(CallFormatStringV("%s-%d", "v", 5)), "v-5");
    // "value" has 5 characters, the dash 1 and "12345" 5, which makes 11; the terminator is not
    // counted.
    EXPECT_EQ(CallFormattedLengthV("%s-%d", "value", 12345), 11);
}

TEST(Formatting, TextLongerThanTheBufferIsCutToItsSizeLessOne)
{
    // Pairs an input length with the length that survives. 10239 is the longest text kept whole;
    // at 10240 the last character is dropped, and at 20000 everything after the first 10239.
    struct Case
    {
        size_t length;
        size_t kept;
    };
    const Case cases[] = {
        // clang-format off
        {10238, 10238}, {10239, 10239}, {10240, 10239}, {20000, 10239},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        // The letters cycle through the alphabet, so text that was shifted differs from the
        // expected prefix, which a run of equal characters would hide.
        for (size_t i = 0; i < c.length; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        const String formatted = FormatString("%s", text.c_str());
        EXPECT_EQ(formatted.length(), c.kept);
        EXPECT_EQ(Text(formatted), text.substr(0, c.kept));
        EXPECT_EQ(FormatTempString("%s", text.c_str()).length(), c.kept);
    }
}

TEST(Formatting, FormatToBufferReportsTheFullLengthAndCutsSafely)
{
    char buffer[8];
    std::memset(buffer, '#', sizeof(buffer));
    // With size 5, four characters and the terminator fit, yet the return value is the full 8. A
    // caller can detect the cut because the result is not below the size.
    EXPECT_EQ(FormatToBuffer(buffer, 5, "%s", "abcdefgh"), 8);
    EXPECT_STREQ(buffer, "abcd");
    // Index 5 is the first byte past the size given; its marker proves that the argument was the
    // limit, not the real array size.
    EXPECT_EQ(buffer[5], '#');
    EXPECT_EQ(FormatToBuffer(nullptr, 0, "%d", 123456), 6);
}

TEST(Formatting, ResultsCarryTheirLabels)
{
    const String shortText = FormatString("%d", 1);
    const String longText = FormatString("%s", "a text well beyond fifteen characters");
    const String shortTemp = FormatTempString("%d", 1);
    const String longTemp = FormatTempString("%s", "a text well beyond fifteen characters");
    EXPECT_EQ(shortText.GetLabel(), kMemString);
    EXPECT_EQ(longText.GetLabel(), kMemString);
    EXPECT_EQ(shortTemp.GetLabel(), kMemTempAlloc);
    EXPECT_EQ(longTemp.GetLabel(), kMemTempAlloc);
    EXPECT_FALSE(longTemp.IsInline());
}

TEST(Formatting, OnlyTheResultsHeapBufferIsAllocated)
{
    const std::string longText(5000, 'q');
    // liveBlocks is the number of blocks still alive once the result has been returned: one for a
    // heap-held text, zero for an inline one. A working buffer that was not given back would raise
    // it.
    struct Case
    {
        const char* name;
        String (*format)(const std::string& text);
        int64_t liveBlocks;
    };
    const Case cases[] = {
        {"short FormatString", [](const std::string&) { return FormatString("%d-%s", 7, "seven"); }, 0},
        {"long FormatString", [](const std::string& t) { return FormatString("%s", t.c_str()); }, 1},
        {"short FormatTempString", [](const std::string&) { return FormatTempString("%x", 255u); }, 0},
        {"long FormatTempString", [](const std::string& t) { return FormatTempString("%s", t.c_str()); }, 1},
        {"number", [](const std::string&) { return FormatInt64(INT64_MIN); }, 1},
        {"short number", [](const std::string&) { return FormatInt32(-5); }, 0},
        {"byte size", [](const std::string&) { return FormatByteSize(1024); }, 0},
        {"hex", [](const std::string&) { return BytesToHex("\x01\x02", 2); }, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The count is read right before the call, and result is still in scope when it is read
        // again, so the difference includes what the result itself holds.
        const int64_t before = LiveAllocationCount();
        const String result = c.format(longText);
        EXPECT_EQ(LiveAllocationCount() - before, c.liveBlocks);
        EXPECT_EQ(result.IsInline(), c.liveBlocks == 0);
    }
}

TEST(Formatting, AFormatErrorGivesAnEmptyStringAndAnError)
{
    test::LogCapture capture;
    // A wide character that has no multibyte form in the C locale cannot be converted.
    const wchar_t unconvertible[] = {static_cast<wchar_t>(0xD800), 0};
    const String result = FormatString("%ls", unconvertible);
    // snprintf decides whether the case applies: where the C library can convert the character
    // there is no error to test, and the remaining expectations are skipped.
    const int referenceLength = std::snprintf(nullptr, 0, "%ls", unconvertible);
    if (referenceLength >= 0)
        GTEST_SKIP() << "the C library converts this character";
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(capture.Contains("could not be applied"));
    char buffer[16];
    EXPECT_LT(FormatToBuffer(buffer, sizeof(buffer), "%ls", unconvertible), 0);
    EXPECT_EQ(CallFormattedLengthV("%ls", unconvertible), -1);
}

TEST(Formatting, FormatPositionalSubstitutesNumberedArguments)
{
    // One digit selects the argument and the rest up to the closing brace is ignored, so "{10}"
    // gives argument 1, "b". A number without an argument is written back, closing brace included
    // even if the template lacked it: "{2" gives "{2}". Braces without a number vanish, doubled
    // braces become one, a single "}" stays and a lone "{" at the end is dropped.
    struct Case
    {
        const char* templateText;
        const char* result;
    };
    // Arguments "a" and "b".
    const Case cases[] = {
        {"Sprite {0} matches more than one atlases ({1}). Default to first atlas.",
         "Sprite a matches more than one atlases (b). Default to first atlas."},
        {"{1}{0}{1}", "bab"},
        {"{{0}}", "{0}"},
        {"{2}", "{2}"},
        {"{9} tail", "{9} tail"},
        {"{2", "{2}"},
        {"{x}", ""},
        {"before {x} after", "before  after"},
        {"{0", "a"},
        {"{0:x}", "a"},
        {"{0 and more}!", "a!"},
        {"single } brace", "single } brace"},
        {"}}", "}"},
        {"trailing {", "trailing "},
        {"", ""},
        {"{10}", "b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.templateText);
        const String result = FormatPositional(c.templateText, "a", "b", nullptr);
        EXPECT_EQ(Text(result), c.result);
        EXPECT_EQ(result.GetLabel(), kMemString);
    }
}

TEST(Formatting, FormatPositionalWithoutArgumentsCopiesTheTemplate)
{
    // Without arguments the template is not parsed: "{{0}}" keeps its doubled braces and "{x}"
    // stays, whereas the cases with arguments turn them into "{0}" and nothing.
    EXPECT_EQ(Text(FormatPositional("{{0}} and {1} and {x}", nullptr)), "{{0}} and {1} and {x}");
}

TEST(Formatting, FormatPositionalReadsAtMostTenArguments)
{
    // The eleventh argument is a pointer nobody may read.
    const char* poison = reinterpret_cast<const char*>(uintptr_t(1));
    // Ten is also as many as one digit can address, {0} to {9}. Reading has to stop by count here,
    // since the terminating null comes only after the bad pointer.
    const String result =
        FormatPositional("{0}{1}{2}{3}{4}{5}{6}{7}{8}{9}", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", poison, nullptr);
    EXPECT_EQ(Text(result), "0123456789");
}

TEST(Formatting, FormatPositionalBuildsLongTexts)
{
    // Results from 2,000 bytes up take a temporary block that is given back.
    for (size_t length : {size_t(1998), size_t(1999), size_t(2000), size_t(7000)})
    {
        SCOPED_TRACE(length);
        const std::string argument(length, 'z');
        const int64_t before = LiveAllocationCount();
        {
            // The angle brackets add two characters, so the results are 2000, 2001, 2002 and 7002
            // long. The inner scope destroys the result before the count is read again, which
            // leaves only blocks that the call failed to give back.
            const String result = FormatPositional("<{0}>", argument.c_str(), nullptr);
            EXPECT_EQ(Text(result), "<" + argument + ">");
        }
        EXPECT_EQ(LiveAllocationCount(), before);
    }
}

TEST(Formatting, SubstitutePositionalArgumentsReportsTheRequiredSize)
{
    PositionalArguments arguments{};
    arguments.arguments[0] = {"xyz", 3};
    arguments.count = 1;
    // With a null output the function only measures and stores the size in requiredSize,
    // terminator included: "[xyz] {1}" has 9 characters, so 10. The second call needs the same
    // template and arguments for that size to hold.
    SubstitutePositionalArguments("[{0}] {1}", arguments, nullptr);
    ASSERT_EQ(arguments.requiredSize, std::strlen("[xyz] {1}") + 1);
    // One byte more than required is allocated; its marker shows whether the second pass writes
    // beyond the size that the first reported.
    std::vector<char> output(arguments.requiredSize + 1, '#');
    SubstitutePositionalArguments("[{0}] {1}", arguments, output.data());
    EXPECT_STREQ(output.data(), "[xyz] {1}");
    EXPECT_EQ(output.back(), '#');
}

TEST(Formatting, NumbersFormatAsTheirPrintfConversions)
{
    const int32_t int32s[] = {0, 1, -1, INT32_MIN, INT32_MAX};
    for (int32_t v : int32s)
        EXPECT_EQ(Text(FormatInt32(v)), Reference("%i", v));
    const uint32_t uint32s[] = {0u, 1u, UINT32_MAX};
    for (uint32_t v : uint32s)
        EXPECT_EQ(Text(FormatUInt32(v)), Reference("%u", v));
    const int64_t int64s[] = {0, -1, INT64_MIN, INT64_MAX};
    for (int64_t v : int64s)
        EXPECT_EQ(Text(FormatInt64(v)), Reference("%" PRId64, v));
    const uint64_t uint64s[] = {0u, UINT64_MAX};
    for (uint64_t v : uint64s)
        EXPECT_EQ(Text(FormatUInt64(v)), Reference("%" PRIu64, v));
    // %f prints six decimals whatever the magnitude: -0.0 keeps its sign as "-0.000000", 1e-7
    // becomes "0.000000" and 1e100 has 101 digits before the point.
    const double doubles[] = {0.0, -0.0, 1.5, -123.4567891, 1e100, 1e-7};
    for (double v : doubles)
        EXPECT_EQ(Text(FormatFloat(v)), Reference("%f", v));
}

TEST(Formatting, NumberTextLongerThanItsBufferIsCut)
{
    // 1e300 with six decimals is over 300 characters.
    const String text = FormatFloat(1e300);
    // The full text is 301 digits, a point and six decimals, 308 characters. Only the first 254
    // remain, so the point and the decimals are gone.
    EXPECT_EQ(text.length(), 254u);
    EXPECT_EQ(Text(text), Reference("%f", 1e300).substr(0, 254));
}

TEST(Formatting, FormatFloatWithFormatNamesValuesBeyondTheFloatRange)
{
    // NaN and the infinities give fixed words and ignore the format: "%.2f" with minus infinity is
    // "-Infinity". FLT_MAX is still finite and must go through the format. In "value %05.1f!", 2.5
    // is padded to five characters, "002.5", and the surrounding text stays.
    struct Case
    {
        float value;
        const char* format;
        std::string text;
    };
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), "%f", "NaN"},
        {std::numeric_limits<float>::infinity(), "%f", "Infinity"},
        {-std::numeric_limits<float>::infinity(), "%.2f", "-Infinity"},
        {FLT_MAX, "%g", Reference("%g", static_cast<double>(FLT_MAX))},
        {-FLT_MAX, "%e", Reference("%e", static_cast<double>(-FLT_MAX))},
        {0.1f, "%.10f", Reference("%.10f", static_cast<double>(0.1f))},
        {2.5f, "value %05.1f!", "value 002.5!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(FormatFloatWithFormat(c.value, c.format)), c.text);
    }
}

TEST(Formatting, FormatFloatWithFormatRefusesFormatsThatAreNotOneFloatConversion)
{
    // An accepted format has exactly one conversion, and that one takes a double; flags, width,
    // precision, "l" and "%%" are allowed. A star would need an extra int argument, "%Lf" reads a
    // long double and "%n" writes through a pointer, none of which a single double can supply.
    struct Case
    {
        const char* format;
        bool accepted;
    };
    const Case cases[] = {
        // clang-format off
        {"%f", true},         {"%lf", true},       {"%+08.3e", true},  {"100%% of %g", true},  {"%A", true},
        {"%d", false},        {"%s", false},       {"%f %f", false},   {"%*f", false},         {"%.*f", false},
        {"no conversion", false}, {"%", false},    {"%Lf", false},     {"%f%n", false},        {nullptr, false},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format ? c.format : "(null)");
        test::LogCapture capture;
        const String text = FormatFloatWithFormat(1.25f, c.format);
        if (c.accepted)
        {
            // 1.25 is exact in both float and double, so the double literal gives the same text as
            // the float passed above.
            EXPECT_EQ(Text(text), Reference(c.format, 1.25));
            EXPECT_TRUE(capture.Records().empty());
        }
        else
        {
            EXPECT_TRUE(text.empty());
            EXPECT_TRUE(capture.Contains("is not a format for one floating value"));
        }
    }
}

TEST(Formatting, IntegerParsersFollowStrtoAndSaturate)
{
    // Parsing is base ten and stops at the first unusable character, so "0x10" gives 0. A minus
    // sign wraps in the unsigned parsers: "-17" is 4294967279 in 32 bits. Only a magnitude too
    // large for the type saturates, so "-2147483649" wraps to 2147483647, but "-4294967296" gives
    // UINT32_MAX and not 0.
    struct Case
    {
        const char* text;
        int32_t int32;
        uint32_t uint32;
        int64_t int64;
        uint64_t uint64;
    };
    const Case cases[] = {
        {"42", 42, 42u, 42, 42u},
        {"  -17xyz", -17, static_cast<uint32_t>(-17), -17, static_cast<uint64_t>(-17)},
        {"+8", 8, 8u, 8, 8u},
        {"abc", 0, 0u, 0, 0u},
        {"", 0, 0u, 0, 0u},
        {"0x10", 0, 0u, 0, 0u},
        {"2147483647", INT32_MAX, 2147483647u, 2147483647, 2147483647u},
        {"2147483648", INT32_MAX, 2147483648u, 2147483648, 2147483648u},
        {"-2147483649", INT32_MIN, static_cast<uint32_t>(-2147483649LL), -2147483649LL, static_cast<uint64_t>(-2147483649LL)},
        {"4294967296", INT32_MAX, UINT32_MAX, 4294967296LL, 4294967296ULL},
        {"-4294967296", INT32_MIN, UINT32_MAX, -4294967296LL, static_cast<uint64_t>(-4294967296LL)},
        {"99999999999999999999", INT32_MAX, UINT32_MAX, INT64_MAX, UINT64_MAX},
        {"-99999999999999999999", INT32_MIN, UINT32_MAX, INT64_MIN, UINT64_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseInt32(c.text), c.int32);
        EXPECT_EQ(ParseUInt32(c.text), c.uint32);
        EXPECT_EQ(ParseInt64(c.text), c.int64);
        EXPECT_EQ(ParseUInt64(c.text), c.uint64);
    }
}

TEST(Formatting, ParseSimpleFloatReadsSignDigitsAndFraction)
{
    // Exponents and leading spaces are not read: "1e5" stops at the "e" with value 1. A lone "+"
    // counts as one consumed character although the value is 0, so a nonzero count does not prove
    // that a number was found.
    struct Case
    {
        const char* text;
        float value;
        size_t consumed;
    };
    const Case cases[] = {
        // clang-format off
        {"-2.5", -2.5f, 4}, {".5", 0.5f, 2},     {"+", 0.0f, 1},       {"3.", 3.0f, 2},    {"1e5", 1.0f, 1},
        {"", 0.0f, 0},      {"abc", 0.0f, 0},    {"12.25xyz", 12.25f, 5}, {"-0.125", -0.125f, 6}, {"007", 7.0f, 3},
        // clang-format on
        {" 5", 0.0f, 0},
        {"1.5.5", 1.5f, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // No case expects 999, so a parser that left the count unset when nothing was read would
        // be caught.
        size_t consumed = 999;
        EXPECT_FLOAT_EQ(ParseSimpleFloat(c.text, &consumed), c.value);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_FLOAT_EQ(ParseSimpleFloat(c.text), c.value);
    }
}

TEST(Formatting, ParsersTakeANullTextAsZeroWithAnError)
{
    test::LogCapture capture;
    size_t consumed = 5;
    EXPECT_EQ(ParseInt32(nullptr), 0);
    EXPECT_EQ(ParseUInt64(nullptr), 0u);
    EXPECT_EQ(ParseSimpleFloat(nullptr, &consumed), 0.0f);
    EXPECT_EQ(consumed, 0u);
    // Three calls give three records, so a null text is logged exactly once per call.
    EXPECT_EQ(capture.Records().size(), 3u);
}

TEST(Formatting, HexTextRoundTripsBytes)
{
    const uint8_t bytes[] = {0x00, 0xAB, 0xFF};
    EXPECT_EQ(Text(BytesToHex(bytes, 3)), "00abff");
    EXPECT_EQ(Text(BytesToHex(bytes, 0)), "");

    char raw[7];
    std::memset(raw, '#', sizeof(raw));
    BytesToHexString(bytes, 3, raw);
    // BytesToHexString writes two characters per byte and no terminator, so the text is built with
    // an explicit length and raw[6] has to keep its marker.
    EXPECT_EQ(std::string(raw, 6), "00abff");
    EXPECT_EQ(raw[6], '#');

    uint8_t parsed[4] = {0x11, 0x11, 0x11, 0x11};
    // The count is in bytes, not digits: 3 reads six digits of either case and leaves the fourth
    // byte alone.
    EXPECT_EQ(ParseHexBytes("00ABff", 3, parsed), 3u);
    EXPECT_EQ(parsed[0], 0x00);
    EXPECT_EQ(parsed[1], 0xAB);
    EXPECT_EQ(parsed[2], 0xFF);
    EXPECT_EQ(parsed[3], 0x11);
}

TEST(Formatting, ParseHexBytesStopsAtTheEndOfShortDigits)
{
    struct Case
    {
        const char* digits;
        size_t read;
        uint8_t first;
    };
    // Three bytes asked for each time.
    const Case cases[] = {
        {"abcd", 2, 0xAB},
        {"abc", 1, 0xAB},
        {"a", 0, 0x00},
        {"", 0, 0x00},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.digits);
        test::LogCapture capture;
        uint8_t output[3] = {0x55, 0x55, 0x55};
        EXPECT_EQ(ParseHexBytes(c.digits, 3, output), c.read);
        EXPECT_EQ(output[0], c.first);
        // A byte needs two digits, so "abc" yields 0xAB and its lone "c" is dropped. Bytes that
        // could not be read are set to zero instead of keeping the 0x55 fill, here bytes 1 and 2.
        for (size_t i = c.read; i < 3; ++i)
            EXPECT_EQ(output[i], 0) << "byte " << i;
        EXPECT_TRUE(capture.Contains("the digits end after"));
    }
}

TEST(Formatting, HashTextsWriteEveryByteAsTwoDigits)
{
    uint8_t digest[20];
    // The values run from 7 to 254 and so fit a byte. The first has to appear as "07", which
    // checks the leading zero.
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<uint8_t>(i * 13 + 7);
    std::string expected;
    for (int i = 0; i < 20; ++i)
        expected += Reference("%.2x", digest[i]);
    EXPECT_EQ(Text(HashToHexString20(digest)), expected);
    EXPECT_EQ(Text(HashToHexString16(digest)), expected.substr(0, 32));
}

TEST(Formatting, FormatByteSizePicksTheUnitByRange)
{
    // The unit changes at half of the next one: 511 stays in bytes, 512 becomes "0.5 KB". Just
    // below a limit, rounding shows: 524287 / 1024 is 511.999 and prints "512.0 KB", while one
    // byte more prints "0.5 MB". The expected text for INT64_MAX shifts to whole megabytes first,
    // a number that a double holds exactly.
    struct Case
    {
        int64_t bytes;
        std::string text;
    };
    const Case cases[] = {
        {-1, "Unknown"},
        {0, "0 B"},
        {511, "511 B"},
        {512, "0.5 KB"},
        {1536, "1.5 KB"},
        {524287, "512.0 KB"},
        {524288, "0.5 MB"},
        {1048576, "1.0 MB"},
        {536870911, "512.0 MB"},
        {536870912, "0.50 GB"},
        {int64_t(3) << 30, "3.00 GB"},
        {INT64_MAX, Reference("%01.2f GB", static_cast<double>(INT64_MAX >> 20) / 1024.0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        const String text = FormatByteSize(c.bytes);
        EXPECT_EQ(Text(text), c.text);
        // The label depends on the path taken: "Unknown" for a negative size carries kMemString,
        // the computed texts kMemTempAlloc.
        EXPECT_EQ(text.GetLabel(), c.bytes < 0 ? kMemString : kMemTempAlloc);
    }
}

TEST(Formatting, FormattersRunConcurrentlyOnSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    // Each thread counts in its own element, so no lock is needed, and the counts are read only
    // after the joins.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kRounds; ++i)
            {
                // The thread and round numbers are part of the text, so a working buffer shared
                // between threads would show up as foreign numbers.
                const std::string expected = "thread " + std::to_string(t) + " round " + std::to_string(i) + " of a longer text";
                if (Text(FormatString("thread %d round %d of a longer text", t, i)) != expected ||
                    Text(FormatTempString("thread %d round %d of a longer text", t, i)) != expected ||
                    Text(FormatPositional("thread {0} round {1} of a longer text", std::to_string(t).c_str(), std::to_string(i).c_str(),
                                          nullptr)) != expected)
                    ++failures[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
