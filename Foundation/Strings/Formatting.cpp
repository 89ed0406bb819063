/*
 * Converts between values and text in both directions: printf-style formatting, "{N}" templates,
 * decimal and hexadecimal parsing, and byte sizes. The printf-style String functions format into a
 * fixed stack buffer and copy the result into a String, while the positional formatter measures
 * with one pass and writes with a second. Bad input is generally answered with a fallback value,
 * such as an empty String, -1 or 0, often with a logged error as well. No state is kept between
 * calls, so the functions depend on each other only through their arguments.
 */
#include "Foundation/Strings/Formatting.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/StringUtilities.h"

namespace morix
{
namespace
{
constexpr char kFormatHexDigits[] = "0123456789abcdef";
constexpr size_t kPositionalStackBytes = 2000;

// The attribute sits on a separate declaration because GCC does not accept it after the parameter
// list of a definition. The 0 marks a va_list, whose arguments cannot be checked here.
String FormatIntoString(MemoryLabel label, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

String FormatIntoString(MemoryLabel label, const char* format, va_list arguments)
{
    if (format == nullptr)
    {
        MORIX_LOG_ERROR("FormatString: null format");
        return String(label);
    }
    char buffer[kFormatStringBufferSize];
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    if (written < 0)
    {
        MORIX_LOG_ERROR("FormatString: the format \"%s\" could not be applied", format);
        return String(label);
    }
    // vsnprintf returns the length the full text would have, not what it stored. A
    // 12,000-character result therefore returns 12000 while the buffer holds 10,239 characters and
    // the terminator, and the String must be built from the smaller number.
    const size_t length = static_cast<size_t>(written) < sizeof(buffer) ? static_cast<size_t>(written) : sizeof(buffer) - 1;
    return String(buffer, length, label);
}

// Declared with the attribute so that the compiler checks each format below against the type of
// the value passed with it.
String FormatNumber(const char* format, ...) __attribute__((format(printf, 1, 2)));

String FormatNumber(const char* format, ...)
{
    char buffer[kFormatNumberBufferSize];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    if (written < 0)
        return String();
    // Cut as in FormatIntoString, here to at most 254 characters.
    const size_t length = static_cast<size_t>(written) < sizeof(buffer) ? static_cast<size_t>(written) : sizeof(buffer) - 1;
    return String(buffer, length);
}

int HexNibble(char c)
{
    // Not a digit: the value is unspecified, any nibble will do.
    const int value = HexDigitValue(c);
    // Masking keeps the result within 0 to 15, so ParseHexBytes can combine two nibbles without
    // one spilling into the other. For example 'g' (0x67) gives 7.
    return value < 0 ? (c & 0xF) : value;
}

// Hands the text back unchanged, so a caller can log and test for null in one condition. The
// function name only serves the message.
const char* CheckedNumberText(const char* text, const char* function)
{
    if (text == nullptr)
        MORIX_LOG_ERROR("%s: null text read as 0", function);
    return text;
}

// True for a format holding exactly one floating conversion (flags, width and precision
// as digits, an optional 'l') besides "%%": anything else would make printf read arguments never passed.
bool IsSingleFloatFormat(const char* format)
{
    if (format == nullptr)
        return false;
    int conversions = 0;
    for (const char* c = format; *c != '\0'; ++c)
    {
        if (*c != '%')
            continue;
        ++c;
        if (*c == '%')
            continue;
        // strchr also finds the terminator of its own search string, so the end of the format has
        // to be excluded first or the loop would run past it.
        while (*c != '\0' && std::strchr("-+ #0", *c) != nullptr)
            ++c;
        while (*c >= '0' && *c <= '9')
            ++c;
        if (*c == '.')
        {
            ++c;
            while (*c >= '0' && *c <= '9')
                ++c;
        }
        if (*c == 'l')
            ++c;
        // Covers a format that ends inside a conversion, such as "50%". Returning here also keeps
        // the outer loop's increment from stepping over the terminator.
        if (*c == '\0' || std::strchr("fFeEgGaA", *c) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// Writes into output when it is set; counts either way.
class PositionalWriter
{
public:
    explicit PositionalWriter(char* output) : m_Output(output) {}
    void Put(char c)
    {
        if (m_Output)
            m_Output[m_Length] = c;
        ++m_Length;
    }
    void Put(const char* text, size_t length)
    {
        if (m_Output && length != 0)
            std::memcpy(m_Output + m_Length, text, length);
        m_Length += length;
    }
    size_t Finish()
    {
        // The terminator goes through Put and so is counted, which makes the returned size the
        // text length plus one.
        Put('\0');
        return m_Length;
    }

private:
    char* m_Output;
    size_t m_Length = 0;
};
} // namespace

String FormatString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    String result = FormatIntoString(kMemString, format, arguments);
    va_end(arguments);
    return result;
}

String FormatStringV(const char* format, va_list arguments) { return FormatIntoString(kMemString, format, arguments); }

String FormatTempString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    String result = FormatIntoString(kMemTempAlloc, format, arguments);
    va_end(arguments);
    return result;
}

int FormatToBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int written = FormatToBufferV(buffer, size, format, arguments);
    va_end(arguments);
    return written;
}

int FormatToBufferV(char* buffer, size_t size, const char* format, va_list arguments)
{
    // A null buffer is accepted together with size 0, the combination vsnprintf defines for
    // measuring only.
    if (format == nullptr || (buffer == nullptr && size != 0))
    {
        MORIX_LOG_ERROR("FormatToBuffer: null format or buffer");
        // Leaves a usable buffer holding an empty string, so a caller that ignores the -1 does not
        // read old contents.
        if (buffer != nullptr && size != 0)
            buffer[0] = '\0';
        return -1;
    }
    return std::vsnprintf(buffer, size, format, arguments);
}

int FormattedLengthV(const char* format, va_list arguments)
{
    if (format == nullptr)
    {
        MORIX_LOG_ERROR("FormattedLengthV: null format");
        return -1;
    }
    // This consumes the va_list. A caller that wants to format with the same arguments afterwards
    // must take a va_copy before the call.
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    return length < 0 ? -1 : length;
}

// Scans the template once from left to right. Inserted argument text is never scanned itself, so
// braces inside an argument come out as they are. "{{0}}" gives "{0}", because each doubled brace
// is consumed as a pair before placeholders are considered.
void SubstitutePositionalArguments(const char* templateText, PositionalArguments& arguments, char* output)
{
    PositionalWriter writer(output);
    const char* t = templateText != nullptr ? templateText : "";
    // The caller fills in the count, so it is clamped to the array size before any index is
    // compared with it.
    const int count = arguments.count < 0 ? 0 : (arguments.count > kMaxPositionalArguments ? kMaxPositionalArguments : arguments.count);
    while (*t != '\0')
    {
        if ((t[0] == '{' && t[1] == '{') || (t[0] == '}' && t[1] == '}'))
        {
            writer.Put(t[0]);
            t += 2;
            continue;
        }
        // A single '}' outside a placeholder also takes this path and is copied as it stands.
        if (t[0] != '{')
        {
            writer.Put(*t++);
            continue;
        }

        const char* closing = std::strchr(t + 1, '}');
        // Only the character right after the brace selects the argument; whatever follows up to
        // the closing brace is skipped. That is how "{0:x}" gives argument 0.
        if (t[1] >= '0' && t[1] <= '9')
        {
            const int index = t[1] - '0';
            if (index < count)
            {
                const PositionalArguments::Argument& argument = arguments.arguments[index];
                if (argument.text != nullptr)
                    writer.Put(argument.text, argument.length);
            }
            else
            {
                // An argument that was not given stays visible, closed even when the template ends first.
                const size_t inside = closing ? static_cast<size_t>(closing - t) : std::strlen(t);
                writer.Put(t, inside);
                writer.Put('}');
            }
        }
        // An unclosed brace ends the output, since there is no point to resume from: "a{b" gives
        // "a".
        if (closing == nullptr)
            break;
        t = closing + 1;
    }
    arguments.requiredSize = writer.Finish();
}

String FormatPositional(const char* templateText, ...)
{
    if (templateText == nullptr)
    {
        MORIX_LOG_ERROR("FormatPositional: null template");
        return String();
    }
    // Only pointers and lengths are collected, so the argument texts are not copied before the
    // substitution.
    PositionalArguments arguments;
    arguments.count = 0;
    arguments.requiredSize = 0;
    va_list list;
    va_start(list, templateText);
    while (arguments.count < kMaxPositionalArguments)
    {
        const char* text = va_arg(list, const char*);
        if (text == nullptr)
            break;
        arguments.arguments[arguments.count++] = {text, std::strlen(text)};
    }
    va_end(list);

    // The template skips substitution here, so doubled braces stay doubled.
    if (arguments.count == 0)
        return String(templateText);

    // The first pass has no output and only sets requiredSize. The second pass sees the same
    // template and arguments, so it writes exactly that many bytes.
    SubstitutePositionalArguments(templateText, arguments, nullptr);
    const size_t size = arguments.requiredSize;
    char stackBuffer[kPositionalStackBytes];
    char* buffer = stackBuffer;
    if (size >= kPositionalStackBytes)
    {
        buffer = static_cast<char*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, size, 1));
        if (buffer == nullptr)
            return String();
    }
    SubstitutePositionalArguments(templateText, arguments, buffer);
    // The size includes the terminator, which the String length must leave out. The String is
    // built before the temporary block is released, because it reads from it.
    String result(buffer, size - 1);
    if (buffer != stackBuffer)
        MORIX_FREE(kMemTempAlloc, buffer);
    return result;
}

String FormatInt32(int32_t value) { return FormatNumber("%i", value); }
String FormatUInt32(uint32_t value) { return FormatNumber("%u", value); }
String FormatInt64(int64_t value) { return FormatNumber("%lli", static_cast<long long>(value)); }
String FormatUInt64(uint64_t value) { return FormatNumber("%llu", static_cast<unsigned long long>(value)); }
String FormatFloat(double value) { return FormatNumber("%f", value); }

String FormatFloatWithFormat(float value, const char* format)
{
    if (std::isnan(value))
        return String("NaN");
    if (value < -FLT_MAX)
        return String("-Infinity");
    if (value > FLT_MAX)
        return String("Infinity");
    if (!IsSingleFloatFormat(format))
    {
        MORIX_LOG_ERROR("FormatFloatWithFormat: \"%s\" is not a format for one floating value", format ? format : "(null)");
        return String();
    }
    // The check above guarantees one floating conversion, which matches the single double passed
    // below. That is why the non-literal format warning can be silenced for this call.
    char buffer[kFormatNumberBufferSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = std::snprintf(buffer, sizeof(buffer), format, static_cast<double>(value));
#pragma GCC diagnostic pop
    if (written < 0)
        return String();
    const size_t length = static_cast<size_t>(written) < sizeof(buffer) ? static_cast<size_t>(written) : sizeof(buffer) - 1;
    return String(buffer, length);
}

int32_t ParseInt32(const char* text)
{
    if (CheckedNumberText(text, "ParseInt32") == nullptr)
        return 0;
    // Where long has 64 bits the range checks below do the clamping: "3000000000" gives
    // 2147483647. Text beyond long is already held at its limit by strtol and then clamped in the
    // same way. Text without digits gives 0.
    const long value = std::strtol(text, nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

uint32_t ParseUInt32(const char* text)
{
    if (CheckedNumberText(text, "ParseUInt32") == nullptr)
        return 0;
    const unsigned long value = std::strtoul(text, nullptr, 10);
    if (value <= std::numeric_limits<uint32_t>::max())
        return static_cast<uint32_t>(value);
    // strtoul negates a "-n"; a magnitude that fits 32 bits wraps as a 32-bit strtoul would.
    const char* c = text;
    while (*c == ' ' || (*c >= '\t' && *c <= '\r'))
        ++c;
    if (*c == '-' && 0UL - value <= std::numeric_limits<uint32_t>::max())
        return static_cast<uint32_t>(value);
    return std::numeric_limits<uint32_t>::max();
}

int64_t ParseInt64(const char* text)
{
    if (CheckedNumberText(text, "ParseInt64") == nullptr)
        return 0;
    return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
}

uint64_t ParseUInt64(const char* text)
{
    if (CheckedNumberText(text, "ParseUInt64") == nullptr)
        return 0;
    return static_cast<uint64_t>(std::strtoull(text, nullptr, 10));
}

// Reads '.' as the decimal point regardless of the locale and skips no leading whitespace.
// "-1.25x" gives -1.25 with 5 characters consumed; "1e5" stops at the 'e' and gives 1 with 1
// consumed. Text without digits gives 0.
float ParseSimpleFloat(const char* text, size_t* consumed)
{
    if (text == nullptr)
    {
        MORIX_LOG_ERROR("ParseSimpleFloat: null text read as 0");
        if (consumed)
            *consumed = 0;
        return 0.0f;
    }
    const char* c = text;
    bool negative = false;
    if (*c == '+' || *c == '-')
        negative = *c++ == '-';
    double value = 0.0;
    while (*c >= '0' && *c <= '9')
        value = value * 10.0 + (*c++ - '0');
    if (*c == '.')
    {
        ++c;
        // Each fraction digit is added at a tenth of the previous weight: for ".25", 2 x 0.1 and
        // then 5 x 0.01. Summing in double keeps the rounding of these steps small before the
        // final conversion to float.
        double weight = 0.1;
        while (*c >= '0' && *c <= '9')
        {
            value += (*c++ - '0') * weight;
            weight *= 0.1;
        }
    }
    if (consumed)
        *consumed = static_cast<size_t>(c - text);
    return static_cast<float>(negative ? -value : value);
}

void BytesToHexString(const void* bytes, size_t count, char* output)
{
    if (count == 0)
        return;
    if (bytes == nullptr || output == nullptr)
    {
        MORIX_LOG_ERROR("BytesToHexString: null bytes or output for %zu bytes", count);
        return;
    }
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        // The byte 0x3F becomes "3f": the high nibble goes to the even position, the low one after
        // it.
        output[2 * i] = kFormatHexDigits[source[i] >> 4];
        output[2 * i + 1] = kFormatHexDigits[source[i] & 0xF];
    }
}

String BytesToHex(const void* bytes, size_t count)
{
    if (bytes == nullptr && count != 0)
    {
        MORIX_LOG_ERROR("BytesToHex: null bytes for %zu bytes", count);
        return String();
    }
    String result;
    // The String is sized first because BytesToHexString writes straight into its characters and
    // adds no terminator.
    result.resize(2 * count);
    BytesToHexString(bytes, count, result.GetMutableData());
    return result;
}

// The caller must supply all 20 bytes, as no length is passed; the result has 40 digits.
String HashToHexString20(const uint8_t* bytes) { return BytesToHex(bytes, 20); }
String HashToHexString16(const uint8_t* bytes) { return BytesToHex(bytes, 16); }

size_t ParseHexBytes(const char* digits, size_t count, uint8_t* output)
{
    if (count != 0 && (digits == nullptr || output == nullptr))
    {
        MORIX_LOG_ERROR("ParseHexBytes: null digits or output for %zu bytes", count);
        return 0;
    }
    for (size_t i = 0; i < count; ++i)
    {
        // Digits that end early must not be read past their terminator.
        if (digits[2 * i] == '\0' || digits[2 * i + 1] == '\0')
        {
            MORIX_LOG_ERROR("ParseHexBytes: the digits end after %zu of %zu bytes; the rest is zero", i, count);
            std::memset(output + i, 0, count - i);
            return i;
        }
        output[i] = static_cast<uint8_t>((HexNibble(digits[2 * i]) << 4) | HexNibble(digits[2 * i + 1]));
    }
    return count;
}

// Each unit takes over at half its size, so 512 bytes read "0.5 KB" and 524288 bytes "0.5 MB". For
// MB and GB the shift first drops what lies below a whole KB or MB, and the division by 1024 then
// supplies the fraction.
String FormatByteSize(int64_t bytes)
{
    if (bytes < 0)
        return String("Unknown");
    if (bytes < 512)
        return FormatTempString("%lld B", static_cast<long long>(bytes));
    if (bytes < 524288)
        return FormatTempString("%01.1f KB", static_cast<double>(bytes) / 1024.0);
    if (bytes < 536870912)
        return FormatTempString("%01.1f MB", static_cast<double>(bytes >> 10) / 1024.0);
    return FormatTempString("%01.2f GB", static_cast<double>(bytes >> 20) / 1024.0);
}
} // namespace morix
